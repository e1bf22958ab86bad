// What the rules read of the guide store: every title a rule matches, found
// among the store's distinct titles (several regular expressions matched as
// one where that keeps their meaning), and the programmes of those titles
// read back through the store, as a pass over every programme would find them.
#include "GuideFixture.h"

#include "core/GuideRuleEvaluation.h"
#include "core/GuideRuleSource.h"
#include "core/GuideText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

GuideRule rule(int id, const std::string& title, TitleMatch match)
{
    GuideRule out;
    out.id = id;
    out.title = title;
    out.match = match;
    return out;
}

std::vector<CompiledRule> compile(const std::vector<GuideRule>& rules)
{
    std::vector<CompiledRule> out;
    for (const GuideRule& r : rules)
        out.push_back(CompileRule(r));
    return out;
}

// The titles any rule matches, rule by rule and title by title.
std::vector<int64_t> oneByOne(const std::vector<CompiledRule>& rules, const std::vector<GuideTitle>& titles)
{
    std::vector<int64_t> out;
    for (const GuideTitle& title : titles)
        if (std::any_of(rules.begin(), rules.end(),
                [&](const CompiledRule& r) { return r.titleMatches(title.folded, title.folded); }))
            out.push_back(title.id);
    return out;
}

} // namespace

TEST(GuideRuleSource, TitlesMatchAsRuleByRule)
{
    std::vector<GuideTitle> titles;
    for (const char* folded : { "news", "late news", "the news hour", "night river", "night night", "night owl", "aa",
             "abab", "xx", "x y", "čaj ob petih", "ćevapi i čaj", "ニュース 夜", "match of the day", "football",
             "summer of news", "a#b", "(*ucp)", "" })
        titles.push_back({ static_cast<int64_t>(titles.size()) + 1, folded });
    struct Case {
        const char* what;
        std::vector<GuideRule> rules;
        std::vector<std::string> expected; // the titles matched
    };
    const auto R = TitleMatch::Regex, C = TitleMatch::Contains, E = TitleMatch::Exact;
    const std::vector<Case> cases = {
        { "exact titles, folded", { rule(1, "NEWS", E), rule(2, "Football", E) }, { "news", "football" } },
        { "contains, also at the start and the end of a title", { rule(1, "news", C) },
            { "news", "late news", "the news hour", "summer of news" } },
        { "contains across two titles matches neither", { rule(1, "news\nlate", C) }, {} },
        { "contains beyond ASCII", { rule(1, "ČAJ", C) }, { "čaj ob petih", "ćevapi i čaj" } },
        { "regular expressions joined",
            { rule(1, "^night (river|night)$", R), rule(2, "^match", R), rule(3, "夜$", R) },
            { "night river", "night night", "match of the day", "ニュース 夜" } },
        { "a back reference is matched on its own",
            { rule(1, "^(a|x)\\1$", R), rule(2, "^(ab)\\1$", R), rule(3, "owl", R) },
            { "night owl", "aa", "abab", "xx" } },
        { "named groups of the same name in two rules", { rule(1, "^(?<w>x) (?<v>y)$", R), rule(2, "^(?<w>a)+$", R) },
            { "aa", "x y" } },
        { "a comment of the extended syntax", { rule(1, "(?x) ^ a \\# b  # a comment", R), rule(2, "^xx$", R) },
            { "a#b", "xx" } },
        { "a verb at the start", { rule(1, "(*UCP)^\\w\\w$", R), rule(2, "^x y$", R) }, { "aa", "xx", "x y" } },
        { "a branch reset", { rule(1, "^(?|(a)a|(x)x)$", R), rule(2, "^x y$", R) }, { "aa", "xx", "x y" } },
        { "all kinds at once", { rule(1, "football", E), rule(2, "of", C), rule(3, "^night", R) },
            { "football", "match of the day", "summer of news", "night river", "night night", "night owl" } },
        { "an empty contains matches nothing", { rule(1, "", C) }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CompiledRule> rules = compile(c.rules);
        const std::vector<int64_t> got = TitlesAnyRuleMatches(rules, titles);
        EXPECT_EQ(got, oneByOne(rules, titles));
        std::vector<std::string> names;
        for (int64_t id : got)
            names.push_back(titles[static_cast<size_t>(id - 1)].folded);
        std::vector<std::string> expected = c.expected;
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

// Over a real store: the same programmes, in the same order, as reading every
// programme and matching its title; the ones that ended before from are left
// out, one still on at from is in; a guide channel that serves two list
// channels gives the programme on both.
TEST(GuideRuleSource, ReadsWhatAPassOverEveryProgrammeFinds)
{
    GuideWorld world;
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n#EXTINF:-1 tvg-id=\"b\",B\nudp://@2:1\n"
               "#EXTINF:-1 tvg-id=\"a\",A again\nudp://@3:1\n");
    std::string body = GuideChannelXml("a", "A") + GuideChannelXml("b", "B");
    const int64_t now = world.options.now;
    const char* names[] = { "News", "NEWS", "Late News", "Night River", "Čaj ob petih", "Film", "news" };
    for (int i = 0; i < 40; ++i) {
        const int64_t start = now - 3 * 3600 + i * 1800;
        body += GuideProgrammeXml(i % 3 ? "a" : "b", XmltvTime(start), XmltvTime(start + 6000), names[i % 7]);
    }
    world.write("g.xml", GuideXml(body));
    world.options.guideAddresses = world.path("g.xml");
    ASSERT_TRUE(world.update().ok);
    const auto store = world.store();
    ASSERT_TRUE(store);

    const std::vector<CompiledRule> rules = compile({ rule(1, "news", TitleMatch::Exact),
        rule(2, "čaj", TitleMatch::Contains), rule(3, "^night", TitleMatch::Regex) });
    std::string error;
    const auto source = GuideRuleSource::open(world.options.storePath, error);
    ASSERT_TRUE(source) << error;
    const std::vector<GuideEntry> got = source->matching(rules, now);

    std::vector<GuideEntry> all = store->onAllChannelsBetween(now, now + 30 * 86400);
    std::vector<GuideEntry> expected;
    for (size_t i : TitleMatches(rules, all))
        expected.push_back(all[i]);
    ASSERT_FALSE(expected.empty());
    auto keys = [](const std::vector<GuideEntry>& entries) {
        std::vector<std::string> out;
        for (const GuideEntry& e : entries)
            out.push_back(e.id + " " + std::to_string(e.row) + " " + e.title);
        return out;
    };
    EXPECT_EQ(keys(got), keys(expected));
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const GuideEntry& e) { return e.start < now; }));
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const GuideEntry& e) { return e.row == 3; }));
    EXPECT_TRUE(std::none_of(got.begin(), got.end(), [&](const GuideEntry& e) { return e.stop <= now; }));

    // Rules limited to channels: a title only such rules match is read on
    // their channels only, one that a rule for every channel matches too on
    // all of them; the rest is what the pass finds on those channels.
    std::vector<GuideRule> limited
        = { rule(1, "news", TitleMatch::Exact), rule(2, ".", TitleMatch::Regex), rule(3, "^night", TitleMatch::Regex) };
    limited[0].channels = { "b" }; // folded like the list's names
    limited[1].channels = { "A again", "Not in the list" };
    const std::vector<CompiledRule> onChannels = compile(limited);
    const std::vector<GuideEntry> some = source->matching(onChannels, now);
    std::vector<GuideEntry> expectedSome;
    for (size_t i : TitleMatches(onChannels, all)) {
        const GuideEntry& e = all[i];
        const std::string title = FoldCase(e.title);
        const bool taken = e.row == 3 || (e.row == 2 && title == "news") || title.rfind("night", 0) == 0;
        if (taken)
            expectedSome.push_back(e);
    }
    ASSERT_FALSE(expectedSome.empty());
    EXPECT_EQ(keys(some), keys(expectedSome));
    EXPECT_TRUE(std::any_of(some.begin(), some.end(), [](const GuideEntry& e) { return e.row == 1; })); // night
}
