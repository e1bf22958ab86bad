// The XMLTV reader: dirty guides keep every programme a person can read,
// however the bytes arrive; bombs and bounds cost nothing.
#include "core/GuideReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds small XMLTV documents to GuideReader and checks what it hands to its sink and what it
// counts as refused, cut or skipped. The sink here stores each channel and programme in the order
// they come. The helpers nest: programme() wraps inner markup in an element, guide() puts that
// into a document with one channel, and readAll() runs the document through a fresh reader. Tests
// that need the reader's counts, or a sink of their own, drive the reader themselves with feed()
// and then finish().
struct Collected : GuideSink {
    std::vector<GuideChannel> channels;
    std::vector<GuideProgramme> programmes;
    void channel(const GuideChannel& channel) override { channels.push_back(channel); }
    // The programme comes as a reference that may be changed, so a copy is kept; what happens to
    // the reader's object afterwards does not reach the stored one.
    void programme(GuideProgramme& programme) override { programmes.push_back(programme); }
};

// A chunk of 0 feeds the document in one call; any other value cuts it into blocks of that many
// bytes, without regard to letters or tags.
Collected readAll(const std::string& document, size_t chunk = 0)
{
    Collected sink;
    GuideReader reader(sink);
    if (chunk == 0) {
        reader.feed(document.data(), document.size());
    } else {
        // The last block is shortened to what is left: 10 bytes in blocks of 3 go in as 3, 3, 3
        // and 1.
        for (size_t at = 0; at < document.size(); at += chunk)
            reader.feed(document.data() + at, std::min(chunk, document.size() - at));
    }
    reader.finish();
    return sink;
}

// The attributes given replace the default ones altogether, so a caller that passes only a start
// gets a programme without a channel. Nothing is escaped, which lets the cases put broken markup
// in.
std::string programme(const std::string& inner,
    const std::string& attributes = R"(start="20270101120000 +0000" stop="20270101130000 +0000" channel="one")")
{
    return "<programme " + attributes + ">" + inner + "</programme>\n";
}

// The header declares UTF-8 and the one channel has the id "one", the same as in programme()'s
// default attributes. A test of another encoding has to build its own document.
std::string guide(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"one\"><display-name>One</display-name>"
           "</channel>\n"
        + body + "</tv>\n";
}

// The title is the expected text in UTF-8, after entities are resolved and blanks tidied.
struct DirtyCase {
    const char* name;
    std::string body;
    std::string title; // of the one programme it must give
};

} // namespace

// Every case a strict XML parser gives up on: each keeps its programme.
TEST(GuideReader, DirtyGuidesKeepTheirProgramme)
{
    // The stray byte 0xe8 must come out as "č" although the header says UTF-8. Its literal is
    // split in pieces because a hex escape takes in every hex digit that follows, and the "e" and
    // "a" after it are such digits. Entities that cannot be resolved, such as "&bogus;" or "&amp"
    // without its semicolon, stay in the title as they were written.
    const std::vector<DirtyCase> cases = {
        { "bare ampersand", programme("<title>Tom & Jerry</title>"), "Tom & Jerry" },
        { "ampersand without semicolon", programme("<title>Q&A &amp time</title>"), "Q&A &amp time" },
        { "HTML entities", programme("<title>Caf&eacute; Noir&nbsp;Live</title>"), "Café Noir Live" },
        { "numeric entities", programme("<title>&#268;as &#x4E2D;</title>"), "Čas 中" },
        { "unknown entity kept", programme("<title>&bogus; news</title>"), "&bogus; news" },
        { "byte that is not UTF-8",
            programme("<title>\xe8"
                      "evapi \xe8"
                      "as</title>"),
            "čevapi čas" },
        { "control characters", programme("<title>News\x01\x02 at\x1b Night</title>"), "News at Night" },
        { "missing stop", programme("<title>Open end</title>", R"(start="20270101120000" channel="one")"), "Open end" },
        { "programme left open", "<programme start=\"20270101120000\" channel=\"one\"><title>Unclosed</title>\n",
            "Unclosed" },
        { "title left open", programme("<title>Half <desc>text</desc>"), "Half" },
        { "bare less-than", programme("<title>a < b</title>"), "a < b" },
        { "unquoted attributes", "<programme start=20270101120000 channel=one><title>Plain</title></programme>",
            "Plain" },
        { "CDATA", programme("<title><![CDATA[Fish & <Chips>]]></title>"), "Fish & <Chips>" },
        { "comment with markup", "<!-- <programme channel=\"one\" start=\"1\"> -->" + programme("<title>Real</title>"),
            "Real" },
        { "apostrophe in a tag", programme("<title lang=en it's>Odd tag</title>"), "Odd tag" },
        { "blanks tidied", programme("<title>\n   Many\t\tblanks  \r\n</title>"), "Many blanks" },
        { "line of 1.5 million characters",
            programme("<desc>" + std::string(1500000, 'x') + "</desc><title>After the long line</title>"),
            "After the long line" },
    };
    for (const DirtyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Collected read = readAll(guide(c.body));
        // Exactly one is required: the programme inside the comment must not be counted, and the
        // index 0 below needs an entry to exist.
        ASSERT_EQ(read.programmes.size(), 1u);
        EXPECT_EQ(read.programmes[0].title, c.title);
        EXPECT_EQ(read.programmes[0].channel, "one");
    }
}

TEST(GuideReader, ReadsEveryFieldOfAProgramme)
{
    // The fields that come twice show the rules apart: of two titles the first stays, while both
    // categories and both episode numbers are kept.
    const Collected read = readAll(guide(programme(R"(<title lang="en">First</title><title lang="sl">Prvi</title>
        <sub-title>The Pilot</sub-title><desc>Line one.
        Line two.</desc><category>Drama</category><category>Series</category>
        <episode-num system="xmltv_ns">0.1.0/1</episode-num><episode-num system="onscreen">S01E02</episode-num>
        <credits><actor>Somebody</actor></credits>)")));
    ASSERT_EQ(read.programmes.size(), 1u);
    const GuideProgramme& p = read.programmes[0];
    EXPECT_EQ(p.title, "First");
    EXPECT_EQ(p.subTitle, "The Pilot");
    // The line break inside a description survives and only the indentation after it goes, whereas
    // in a title a line break is tidied away like any other blank.
    EXPECT_EQ(p.description, "Line one.\nLine two.");
    EXPECT_EQ(p.categories, (std::vector<std::string> { "Drama", "Series" }));
    // The on-screen form is the one chosen for showing, although the xmltv_ns number stands before
    // it in the document.
    EXPECT_EQ(p.episode, "S01E02");
    EXPECT_EQ(p.episodeNumbers, "xmltv_ns=0.1.0/1\nonscreen=S01E02\n");
    // The time is still the guide's own text, offset included; it has not been converted at this
    // stage.
    EXPECT_EQ(p.start, "20270101120000 +0000");
    ASSERT_EQ(read.channels.size(), 1u);
    EXPECT_EQ(read.channels[0].displayNames, std::vector<std::string> { "One" });
}

TEST(GuideReader, DeclaredWesternEncodingIsHonoured)
{
    // The byte 0x80 is a control character in strict ISO-8859-1 but the euro sign in Windows-1252,
    // and the euro sign is expected. So the declared name is read as its Windows superset.
    const std::string document
        = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv>" + programme("<title>Caf\xe9 \x80</title>") + "</tv>";
    const Collected read = readAll(document);
    ASSERT_EQ(read.programmes.size(), 1u);
    EXPECT_EQ(read.programmes[0].title, "Café €");
}

// The same document cut into blocks anywhere reads the same.
TEST(GuideReader, BlockBoundariesChangeNothing)
{
    // Each programme holds the things a cut can split: an entity, the two bytes of "š", the end of
    // a CDATA section and a comment. The section's "]]]>" is one bracket of text followed by the
    // end mark, so the description becomes "a]b".
    std::string body;
    for (int i = 0; i < 20; ++i)
        body += programme("<title>T&amp;" + std::to_string(i)
            + " &eacute;\xc5\xa1</title><desc><![CDATA[a]]]>b"
              "</desc><!-- c --><category>K</category>");
    const std::string document = guide(body);
    const Collected whole = readAll(document);
    ASSERT_EQ(whole.programmes.size(), 20u);
    // Blocks of one byte put a boundary at every possible place; the larger sizes make the cuts
    // fall at shifting places in the repeated markup.
    for (size_t chunk : { 1, 2, 3, 7, 64, 1000 }) {
        SCOPED_TRACE(chunk);
        const Collected cut = readAll(document, chunk);
        ASSERT_EQ(cut.programmes.size(), whole.programmes.size());
        for (size_t i = 0; i < cut.programmes.size(); ++i) {
            EXPECT_EQ(cut.programmes[i].title, whole.programmes[i].title);
            EXPECT_EQ(cut.programmes[i].description, whole.programmes[i].description);
            EXPECT_EQ(cut.programmes[i].categories, whole.programmes[i].categories);
        }
    }
    // The loop only shows that both ways of reading agree. These two lines pin the actual text, so
    // an error common to both would be noticed.
    EXPECT_EQ(whole.programmes[3].title, "T&3 éš");
    EXPECT_EQ(whole.programmes[3].description, "a]b");
}

// Regression test: a field cut at its bound in the middle of a letter must not
// end in a stray byte read as another letter.
TEST(GuideReader, FieldCutAtItsBoundEndsOnALetter)
{
    const std::string letters(GuideMaxFieldBytes + 10, 'a');
    // The two bytes of "š" take the last place within the bound and the first one past it, so the
    // cut falls between them.
    std::string title = std::string(GuideMaxFieldBytes - 1, 'a') + "\xc5\xa1" + letters;
    const Collected read = readAll(guide(programme("<title>" + title + "</title>")));
    ASSERT_EQ(read.programmes.size(), 1u);
    // The result is one byte shorter than the bound: the half letter is given up, and the letters
    // that follow must not slip into the free place.
    EXPECT_EQ(read.programmes[0].title, std::string(GuideMaxFieldBytes - 1, 'a'));
}

// An entity bomb ("billion laughs") and an external entity: nothing is
// expanded and nothing is fetched; the declarations are counted as refused,
// the programmes after them read as usual, in a moment.
TEST(GuideReader, EntityBombsAndExternalEntitiesAreRefused)
{
    std::string doctype = "<!DOCTYPE tv [\n<!ENTITY lol \"lol\">\n";
    // Each entity names the one before it ten times: lol1 holds ten of "&lol;", lol2 ten of
    // "&lol1;". Expanded, a single "&lol9;" would be 10^9 copies of "lol", about 3 GB.
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doctype += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        doctype += "\">\n";
    }
    doctype += "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">\n]>\n";
    const std::string document = "<?xml version=\"1.0\"?>\n" + doctype + "<tv>"
        + programme("<title>&lol9; &xxe;</title><desc>&lol9;&lol9;&lol9;</desc>") + "</tv>";
    const auto start = std::chrono::steady_clock::now();
    Collected sink;
    GuideReader reader(sink);
    reader.feed(document.data(), document.size());
    reader.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Eleven declarations: lol, lol1 to lol9, and the external xxe.
    EXPECT_EQ(reader.counts().refusedEntities, 11u);
    ASSERT_EQ(sink.programmes.size(), 1u);
    // A reference to a refused entity is treated like an unknown one and stays in the text as
    // written.
    EXPECT_EQ(sink.programmes[0].title, "&lol9; &xxe;");
    EXPECT_EQ(sink.programmes[0].description, "&lol9;&lol9;&lol9;");
}

// A tag that never ends, or a text of hundreds of megabytes, is held to its
// bound: the reader's memory does not grow with the document.
TEST(GuideReader, EndlessTagsAndTextsStayWithinBounds)
{
    Collected sink;
    GuideReader reader(sink);
    const std::string open = "<tv>" + std::string("<programme channel=\"one\" start=\"20270101120000\"><title>");
    reader.feed(open.data(), open.size());
    const std::string block(1 << 20, 'y');
    // 64 blocks of 1 MiB make a title of 64 MiB, all of it inside one element that is still open.
    for (int i = 0; i < 64; ++i)
        reader.feed(block.data(), block.size());
    // Closes the long title, then opens a tag whose last attribute value has no closing quote, so
    // the next 64 MiB belong to that tag.
    const std::string endless = "</title></programme><programme channel=\"two\" start=\"20270101120000\" x=\"";
    reader.feed(endless.data(), endless.size());
    for (int i = 0; i < 64; ++i)
        reader.feed(block.data(), block.size());
    // The quote and bracket end the endless tag at last; the programme after it shows that the
    // reader finds its way back to normal markup.
    const std::string after = "\">" + programme("<title>Next</title>");
    reader.feed(after.data(), after.size());
    reader.finish();
    // The two are the cut title and "Next". The programme of channel "two" is lost with its tag
    // and shows up only in the count of unreadable tags.
    ASSERT_EQ(sink.programmes.size(), 2u);
    // The bound is reached exactly because "y" is a single byte, so no split letter has to be
    // given up here.
    EXPECT_EQ(sink.programmes[0].title.size(), GuideMaxFieldBytes);
    EXPECT_EQ(sink.programmes[1].title, "Next");
    EXPECT_EQ(reader.counts().cutFields, 1u);
    EXPECT_EQ(reader.counts().unreadableTags, 1u);
}

TEST(GuideReader, ProgrammesWithoutChannelOrStartAreCounted)
{
    Collected sink;
    GuideReader reader(sink);
    // A start and a channel are both required, while a missing stop is accepted, as the dirty
    // guide cases show. The good programme comes last to prove that the two before it leave
    // nothing behind.
    const std::string document = guide(programme("<title>No channel</title>", R"(start="20270101120000")")
        + programme("<title>No start</title>", R"(channel="one")") + programme("<title>Good</title>"));
    reader.feed(document.data(), document.size());
    reader.finish();
    ASSERT_EQ(sink.programmes.size(), 1u);
    EXPECT_EQ(sink.programmes[0].title, "Good");
    EXPECT_EQ(reader.counts().incompleteProgrammes, 2u);
}

// The programmes of a channel nobody wants are skipped unread, and counted.
TEST(GuideReader, UnwantedChannelsAreSkipped)
{
    // Only this sink overrides wants(); the plain Collected keeps the behaviour it inherits from
    // GuideSink.
    struct OnlyOne : Collected {
        bool wants(const std::string& channel) override { return channel == "one"; }
    } sink;
    GuideReader reader(sink);
    const std::string document = guide(programme("<title>Wanted</title>")
        + programme("<title>Other</title><desc>long</desc>", R"(start="20270101120000" channel="two")"));
    reader.feed(document.data(), document.size());
    reader.finish();
    ASSERT_EQ(sink.programmes.size(), 1u);
    EXPECT_EQ(sink.programmes[0].title, "Wanted");
    EXPECT_EQ(reader.counts().unwantedProgrammes, 1u);
}

// Whether a programme is new: <new/> says it is, <previously-shown> (with or
// without its start and channel) says it is not, <new/> wins over both
// orders, neither leaves it unknown; a mark is the programme's own and does
// not carry over to the next one.
TEST(GuideReader, NewAndPreviouslyShownAreRead)
{
    struct Case {
        const char* what;
        std::string inner;
        GuideAiring airing;
    };
    // The marks stand before, after and inside the title, since their place must not matter. The
    // <premiere> case makes sure that a similar element is not taken for <new/>.
    const std::vector<Case> cases = {
        { "new, empty element", "<title>A</title><new/>", GuideAiring::New },
        { "new, open and closed", "<title>A</title><new></new>", GuideAiring::New },
        { "new before the title", "<new /><title>A</title>", GuideAiring::New },
        { "previously shown with its airing",
            "<title>A</title><previously-shown start=\"20261201200000 +0000\" channel=\"two\" />",
            GuideAiring::Repeat },
        { "previously shown, open and closed", "<title>A</title><previously-shown></previously-shown>",
            GuideAiring::Repeat },
        { "both, new first", "<title>A</title><new/><previously-shown/>", GuideAiring::New },
        { "both, new last", "<title>A</title><previously-shown/><new/>", GuideAiring::New },
        { "neither", "<title>A</title><premiere>First on TV</premiere>", GuideAiring::Unknown },
        { "inside a title left open", "<title>A<new/>", GuideAiring::New },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second programme has no mark, so a state left over from the first would show in it.
        // Both have the same channel and start, and the reader still delivers both.
        const Collected got = readAll(guide(programme(c.inner) + programme("<title>After</title>")));
        ASSERT_EQ(got.programmes.size(), 2u);
        // In the case with the open title, <new/> must be seen as markup and not end up in the
        // title's text.
        EXPECT_EQ(got.programmes[0].title, "A");
        EXPECT_EQ(got.programmes[0].airing, c.airing);
        EXPECT_EQ(got.programmes[1].airing, GuideAiring::Unknown);
    }
}
