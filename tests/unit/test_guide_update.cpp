// A whole guide update on local files: repairs, several sources, matching,
// shifts, stable IDs, and the store's answers.
#include "GuideFixture.h"

#include "core/GuideText.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

namespace {

std::vector<std::string> titles(const std::vector<GuideEntry>& entries)
{
    std::vector<std::string> out;
    for (const GuideEntry& entry : entries)
        out.push_back(entry.title);
    return out;
}

int64_t at(const char* xmltv)
{
    return *ParseXmltvTime(xmltv);
}

} // namespace

// The store's repairs, each a row of this guide (now: 2027-01-01 12:00 UTC).
TEST(GuideUpdate, RepairsOnImport)
{
    GuideWorld world;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"one\",One\nudp://@239.0.0.1:1234\n");
    const std::string body = GuideChannelXml("one", "One")
        + GuideProgrammeXml("one", "20270101100000", "20270101110000", "Plain")
        + GuideProgrammeXml("one", "20270101110000", "", "No stop") // stop: the next one's start
        + GuideProgrammeXml("one", "20270101120000", "20270101130000", "Next")
        + GuideProgrammeXml("one", "20270101120000", "20270101130000", "Next") // exact duplicate
        + GuideProgrammeXml("one", "20270101123000", "20270101133000", "Overlap") // kept as given
        + GuideProgrammeXml("one", "20270101150000", "20270101140000", "Backwards") // stop before start
        + GuideProgrammeXml("one", "20261230100000", "20261230110000", "Long ago") // ended two days ago
        + GuideProgrammeXml("one", "20261231130000", "20261231140000", "Yesterday") // less than a day ago
        + GuideProgrammeXml("one", "20270101160000", "", "Last, open"); // no stop and nothing after it
    world.write("guide.xml", GuideXml(body));
    world.options.guideAddresses = world.path("guide.xml");
    const GuideUpdateResult result = world.update();
    ASSERT_TRUE(result.ok) << result.error;
    const auto store = world.store();
    ASSERT_TRUE(store);
    const std::vector<GuideEntry> entries = store->onChannelBetween(1, at("20261201000000"), at("20270201000000"));
    EXPECT_EQ(titles(entries), (std::vector<std::string> { "Yesterday", "Plain", "No stop", "Next", "Overlap" }));
    const auto noStop
        = std::find_if(entries.begin(), entries.end(), [](const GuideEntry& e) { return e.title == "No stop"; });
    ASSERT_NE(noStop, entries.end());
    EXPECT_EQ(noStop->stop, at("20270101120000"));
    EXPECT_EQ(result.summary.programmes, 5);
    EXPECT_EQ(store->span().first, at("20261231130000"));
    EXPECT_EQ(store->span().last, at("20270101133000"));
}

// Several addresses, merged: a plain file and a gzipped one whose name says
// nothing of gzip; a programme in both is stored once.
TEST(GuideUpdate, SeveralSourcesAreMerged)
{
    GuideWorld world;
    world.list(
        "#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@239.0.0.1:1\n#EXTINF:-1 tvg-id=\"b\",B\nudp://@239.0.0.2:1\n");
    world.write("first.xml",
        GuideXml(GuideChannelXml("a", "A")
            + GuideProgrammeXml("a", "20270101120000", "20270101130000", "From the first")
            + GuideProgrammeXml("b", "20270101140000", "20270101150000", "In both")));
    world.writeGzip("second-without-extension",
        GuideXml(GuideChannelXml("b", "B")
            + GuideProgrammeXml("b", "20270101120000", "20270101130000", "From the second")
            + GuideProgrammeXml("b", "20270101140000", "20270101150000", "In both")));
    world.options.guideAddresses = world.path("first.xml") + " , file://" + world.path("second-without-extension");
    const GuideUpdateResult result = world.update();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.problems.empty());
    const auto store = world.store();
    EXPECT_EQ(titles(store->onChannelBetween(1, at("20270101000000"), at("20270102000000"))),
        std::vector<std::string> { "From the first" });
    EXPECT_EQ(titles(store->onChannelBetween(2, at("20270101000000"), at("20270102000000"))),
        (std::vector<std::string> { "From the second", "In both" }));
}

// The list's header names the guide when the setting is empty; an address
// that cannot be read is reported and the others still make the guide.
TEST(GuideUpdate, HeaderAddressesAndAMissingOne)
{
    GuideWorld world;
    const std::string guide = world.write("g.xml",
        GuideXml(GuideChannelXml("a", "A") + GuideProgrammeXml("a", "20270101120000", "20270101130000", "Shown")));
    world.list("#EXTM3U url-tvg=\"" + world.path("missing.xml") + "," + guide
        + "\"\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@239.0.0.1:1\n");
    const GuideUpdateResult result = world.update();
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_NE(result.problems[0].find("missing.xml"), std::string::npos);
    EXPECT_EQ(result.summary.programmes, 1);

    world.list("#EXTM3U\n#EXTINF:-1,A\nudp://@239.0.0.1:1\n");
    const GuideUpdateResult none = world.update();
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.find("no guide address"), std::string::npos);
}

// Each rule of matching, in its order, and a channel left unmatched.
TEST(GuideUpdate, MatchingByEachRule)
{
    GuideWorld world;
    world.list("#EXTM3U\n"
               "#EXTINF:-1 tvg-id=\"news.si\",Exact\nudp://@1:1\n"
               "#EXTINF:-1 tvg-id=\"SPORT.SI\",Case\nudp://@2:1\n"
               "#EXTINF:-1 tvg-name=\"Kino Klub\",By tvg-name\nudp://@3:1\n"
               "#EXTINF:-1,ČT-1 HD\nudp://@4:1\n"
               "#EXTINF:-1,Nowhere TV\nudp://@5:1\n"
               "#EXTINF:-1 tvg-id=\"music\" tvg-name=\"Wrong\",Id wins\nudp://@6:1\n");
    const std::string body = GuideChannelXml("news.si", "News") + GuideChannelXml("sport.si", "Sport")
        + GuideChannelXml("kino", "kino-klub") + GuideChannelXml("ct1", "čt 1 hd") + GuideChannelXml("wrong", "Wrong")
        + GuideChannelXml("music", "Music") + GuideProgrammeXml("news.si", "20270101120000", "20270101130000", "N")
        + GuideProgrammeXml("sport.si", "20270101120000", "20270101130000", "S")
        + GuideProgrammeXml("kino", "20270101120000", "20270101130000", "K")
        + GuideProgrammeXml("ct1", "20270101120000", "20270101130000", "C")
        + GuideProgrammeXml("wrong", "20270101120000", "20270101130000", "W")
        + GuideProgrammeXml("music", "20270101120000", "20270101130000", "M");
    world.options.guideAddresses = world.write("g.xml", GuideXml(body));
    const GuideUpdateResult result = world.update();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.unmatched, std::vector<std::string> { "Nowhere TV" });
    const auto store = world.store();
    const std::vector<GuideChannelRow> channels = store->listChannels();
    ASSERT_EQ(channels.size(), 6u);
    const std::pair<const char*, const char*> expected[] = { { "tvg-id", "news.si" }, { "tvg-id-case", "sport.si" },
        { "tvg-name", "kino" }, { "name", "ct1" }, { "", "" }, { "tvg-id", "music" } };
    for (size_t i = 0; i < channels.size(); ++i) {
        SCOPED_TRACE(channels[i].name);
        EXPECT_EQ(channels[i].matchedBy, expected[i].first);
        EXPECT_EQ(channels[i].guideId, expected[i].second);
    }
    EXPECT_EQ(titles(store->onChannelBetween(6, at("20270101000000"), at("20270102000000"))),
        std::vector<std::string> { "M" });
    // "wrong" was a candidate of a channel that took a better match: not stored.
    EXPECT_TRUE(store->searchTitles("W", at("20270101000000")).empty());
    EXPECT_EQ(store->searchTitles("m", at("20270101000000")).size(), 1u);
}

// tvg-shift: in the header for every channel, on a channel for that one.
TEST(GuideUpdate, TvgShiftMovesTheTimes)
{
    GuideWorld world;
    world.list("#EXTM3U tvg-shift=\"+1\"\n#EXTINF:-1 tvg-id=\"a\",Header shift\nudp://@1:1\n"
               "#EXTINF:-1 tvg-id=\"a\" tvg-shift=\"-2.5\",Own shift\nudp://@2:1\n"
               "#EXTINF:-1 tvg-id=\"a\" tvg-shift=\"0\",No shift\nudp://@3:1\n");
    world.options.guideAddresses = world.write("g.xml",
        GuideXml(GuideChannelXml("a", "A") + GuideProgrammeXml("a", "20270101120000", "20270101130000", "Show")));
    ASSERT_TRUE(world.update().ok);
    const auto store = world.store();
    const int64_t from = at("20270101000000"), to = at("20270102000000");
    ASSERT_EQ(store->onChannelBetween(1, from, to).size(), 1u);
    EXPECT_EQ(store->onChannelBetween(1, from, to)[0].start, at("20270101130000"));
    EXPECT_EQ(store->onChannelBetween(2, from, to)[0].start, at("20270101093000"));
    EXPECT_EQ(store->onChannelBetween(3, from, to)[0].start, at("20270101120000"));
    EXPECT_EQ(store->onChannelBetween(3, from, to)[0].stop, at("20270101130000"));
}

// IDs stay the same across builds of an unchanged guide and find their programme.
TEST(GuideUpdate, StableIdsAndLookUp)
{
    GuideWorld world;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n");
    world.options.guideAddresses = world.write("g.xml",
        GuideXml(GuideChannelXml("a", "A") + GuideProgrammeXml("a", "20270101120000", "20270101130000", "One")
            + GuideProgrammeXml("a", "20270101130000", "20270101140000", "Two")));
    ASSERT_TRUE(world.update().ok);
    const std::vector<GuideEntry> first
        = world.store()->onAllChannelsBetween(at("20270101000000"), at("20270102000000"));
    world.options.force = true;
    ASSERT_TRUE(world.update().ok);
    const auto store = world.store();
    const std::vector<GuideEntry> second = store->onAllChannelsBetween(at("20270101000000"), at("20270102000000"));
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0].id, second[0].id);
    EXPECT_EQ(first[1].id, second[1].id);
    EXPECT_NE(first[0].id, first[1].id);
    const std::optional<GuideEntry> found = store->programmeById(second[1].id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Two");
    EXPECT_EQ(found->channel, "A");
    EXPECT_FALSE(store->programmeById("0000000000000000"));
    EXPECT_FALSE(store->programmeById("not-an-id"));
}

// Nothing changed: the store is kept as it is; a changed list is matched again.
TEST(GuideUpdate, UnchangedSourcesKeepTheStoreAndAChangedListIsMatchedAgain)
{
    GuideWorld world;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n");
    world.options.guideAddresses = world.write("g.xml",
        GuideXml(GuideChannelXml("a", "A") + GuideChannelXml("b", "Bee")
            + GuideProgrammeXml("a", "20270101120000", "20270101130000", "On A")
            + GuideProgrammeXml("b", "20270101120000", "20270101130000", "On B")));
    ASSERT_TRUE(world.update().ok);
    const GuideUpdateResult again = world.update();
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.unchanged);
    EXPECT_EQ(again.summary.programmes, 1);
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n#EXTINF:-1,BEE\nudp://@2:1\n");
    const GuideUpdateResult rematched = world.update();
    ASSERT_TRUE(rematched.ok);
    EXPECT_FALSE(rematched.unchanged);
    EXPECT_EQ(rematched.summary.matchedChannels, 2);
    EXPECT_EQ(titles(world.store()->onChannelBetween(2, at("20270101000000"), at("20270102000000"))),
        std::vector<std::string> { "On B" });
}

// What the guide window and the tooltips ask: now and next, and title search
// as the user types (folded: case and letters beyond ASCII).
TEST(GuideUpdate, NowNextAndSearch)
{
    GuideWorld world;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n#EXTINF:-1 tvg-id=\"b\",B\nudp://@2:1\n");
    const std::string body = GuideChannelXml("a", "A") + GuideChannelXml("b", "B")
        + GuideProgrammeXml("a", "20270101110000", "20270101123000", "Šport danes")
        + GuideProgrammeXml("a", "20270101123000", "20270101130000", "Vreme")
        + GuideProgrammeXml("b", "20270101130000", "20270101140000", "ŠPORTNI pregled")
        + "<programme start=\"20270101140000\" stop=\"20270101150000\" channel=\"b\"><title>Film</title>"
          "<sub-title>Šport in igra</sub-title></programme>\n"
        + GuideProgrammeXml("a", "20270101080000", "20270101090000", "Šport zjutraj"); // over before now
    world.options.guideAddresses = world.write("g.xml", GuideXml(body));
    ASSERT_TRUE(world.update().ok);
    const auto store = world.store();
    const std::vector<NowAndNext> now = store->nowAndNextEverywhere(world.options.now);
    ASSERT_EQ(now.size(), 2u);
    ASSERT_TRUE(now[0].now && now[0].next);
    EXPECT_EQ(now[0].now->title, "Šport danes");
    EXPECT_EQ(now[0].next->title, "Vreme");
    EXPECT_FALSE(now[1].now);
    ASSERT_TRUE(now[1].next);
    EXPECT_EQ(now[1].next->title, "ŠPORTNI pregled");
    EXPECT_EQ(titles(store->searchTitles("šport", world.options.now)),
        (std::vector<std::string> { "Šport danes", "ŠPORTNI pregled", "Film" }));
    EXPECT_EQ(titles(store->searchTitles("ŠPORT", world.options.now, 2)),
        (std::vector<std::string> { "Šport danes", "ŠPORTNI pregled" }));
    EXPECT_TRUE(store->searchTitles("nothing like it", world.options.now).empty());
}

// A build that cannot finish leaves the last good store as it was.
TEST(GuideUpdate, AFailedBuildLeavesTheOldStore)
{
    GuideWorld world;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n");
    world.options.guideAddresses = world.write("g.xml",
        GuideXml(GuideChannelXml("a", "A") + GuideProgrammeXml("a", "20270101120000", "20270101130000", "Good")));
    ASSERT_TRUE(world.update().ok);
    world.write("g.xml", "\x1f\x8b broken gzip");
    const GuideUpdateResult broken = world.update();
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.error.find("gzip"), std::string::npos);
    std::atomic<bool> cancel { true };
    world.options.cancel = &cancel;
    world.write("g.xml", GuideXml(GuideChannelXml("a", "A")));
    EXPECT_TRUE(world.update().cancelled);
    const auto store = world.store();
    ASSERT_TRUE(store);
    EXPECT_EQ(titles(store->onChannelBetween(1, at("20270101000000"), at("20270102000000"))),
        std::vector<std::string> { "Good" });
    EXPECT_TRUE(QDir(QString::fromStdString(world.path("cache"))).entryList({ "guide.db.new-*" }).isEmpty());
}

// A store written in another format (an older Velnaro's, or one that notes
// none) is not read, with a cause that names the way out, and the next
// update builds it again although the guide has not changed.
TEST(GuideUpdate, AStoreOfAnotherFormatIsBuiltAgain)
{
    for (const char* change : { "UPDATE meta SET value = '1' WHERE key = 'format'",
             "DELETE FROM meta WHERE key = 'format'", "UPDATE meta SET value = '99' WHERE key = 'format'" }) {
        SCOPED_TRACE(change);
        GuideWorld world;
        world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n");
        world.options.guideAddresses = world.write("g.xml",
            GuideXml(GuideChannelXml("a", "A") + GuideProgrammeXml("a", "20270101120000", "20270101130000", "On A")));
        ASSERT_TRUE(world.update().ok);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(world.options.storePath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        std::string error;
        EXPECT_FALSE(GuideStore::open(world.options.storePath, error));
        EXPECT_NE(error.find("--guide-update"), std::string::npos) << error;
        const GuideUpdateResult again = world.update();
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_FALSE(again.unchanged);
        const auto store = world.store();
        ASSERT_TRUE(store);
        EXPECT_EQ(titles(store->onChannelBetween(1, at("20270101000000"), at("20270102000000"))),
            std::vector<std::string> { "On A" });
    }
}

// What the guide says of a programme's airing is stored and read back with
// its details (and --explain and the rules read it from there).
TEST(GuideUpdate, NewAndRepeatMarksAreStored)
{
    GuideWorld world;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n");
    const std::string body = GuideChannelXml("a", "A")
        + "<programme start=\"20270101120000\" stop=\"20270101130000\" channel=\"a\"><title>Fresh</title><new/>"
          "</programme>\n"
          "<programme start=\"20270101130000\" stop=\"20270101140000\" channel=\"a\"><title>Again</title>"
          "<previously-shown start=\"20261220120000\"/></programme>\n"
        + GuideProgrammeXml("a", "20270101140000", "20270101150000", "Unsaid");
    world.options.guideAddresses = world.write("g.xml", GuideXml(body));
    ASSERT_TRUE(world.update().ok);
    const auto store = world.store();
    ASSERT_TRUE(store);
    const std::vector<GuideEntry> entries = store->onChannelBetween(1, at("20270101000000"), at("20270102000000"));
    ASSERT_EQ(titles(entries), (std::vector<std::string> { "Fresh", "Again", "Unsaid" }));
    EXPECT_EQ(entries[0].airing, GuideAiring::New);
    EXPECT_EQ(entries[1].airing, GuideAiring::Repeat);
    EXPECT_EQ(entries[2].airing, GuideAiring::Unknown);
    EXPECT_EQ(store->programmeById(entries[1].id)->airing, GuideAiring::Repeat);
    const std::vector<GuideEntry> byTitle = store->withTitles({ 1, 2, 3 }, at("20270101000000"));
    ASSERT_EQ(byTitle.size(), 3u);
    EXPECT_EQ(byTitle[0].airing, GuideAiring::New);
    EXPECT_EQ(byTitle[1].airing, GuideAiring::Repeat);
}

namespace {

// The descriptors of this process open on the store's file (or on a file
// that was the store before a rebuild replaced it).
int descriptorsOn(const std::string& path)
{
    int count = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget().startsWith(QString::fromStdString(path)))
            ++count;
    return count;
}

} // namespace

// Regression test: a store let go of kept its connection (one statement was
// left unfinalized, so the connection refused to close), and with it the
// file: every rule run and --explain held one more descriptor, and a store
// replaced by a rebuild stayed on disk until Velnaro ended.
TEST(GuideUpdate, AStoreLetGoOfReleasesItsFile)
{
    GuideWorld world;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n");
    world.options.guideAddresses = world.write("g.xml",
        GuideXml(GuideChannelXml("a", "A") + GuideProgrammeXml("a", "20270101120000", "20270101130000", "One")));
    ASSERT_TRUE(world.update().ok);
    for (int i = 0; i < 3; ++i) {
        auto store = world.store();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->titles().size(), 1u);
        EXPECT_EQ(descriptorsOn(world.options.storePath), 1);
    }
    EXPECT_EQ(descriptorsOn(world.options.storePath), 0);

    // A rebuild replaces the file: reopening lets go of the old one.
    auto store = world.store();
    ASSERT_TRUE(store);
    world.options.force = true;
    ASSERT_TRUE(world.update().ok);
    ASSERT_TRUE(store->reopenIfReplaced());
    EXPECT_EQ(descriptorsOn(world.options.storePath), 1);
    store.reset();
    EXPECT_EQ(descriptorsOn(world.options.storePath), 0);
}
