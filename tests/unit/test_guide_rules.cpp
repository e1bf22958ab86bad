// Series and keyword rules: episode numbers in the forms guides write them,
// which airings are the same episode, each option of a rule, the rules file,
// and the reason every decision gives.
#include "TestEnvironment.h"

#include "core/EpisodeNumber.h"
#include "core/GuideRule.h"
#include "core/GuideRuleEvaluation.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// One row of the episode number table. An episode of 0 means that no number may be found at all; a
// season of 0 beside a real episode means a number without a season.
struct EpisodeCase {
    const char* system; // "" for the episode text as shown
    const char* value;
    int season, episode; // 0, 0: none
};

// Local time, so days and times of day read as a user sets them.
int64_t at(const char* text)
{
    // The text is read as local time and has to fit this pattern exactly, since nothing here
    // checks that the result is valid.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")).toSecsSinceEpoch();
}

// Builds an entry from what the tests vary. Description and airing mark stay at their defaults
// until a test sets them, and numbers takes stored lines of the form "system=value\n".
GuideEntry programme(const std::string& id, const std::string& channel, const char* start, int minutes,
    const std::string& title, const std::string& subTitle = {}, const std::string& numbers = {})
{
    GuideEntry entry;
    entry.id = id;
    entry.channel = channel;
    entry.start = at(start);
    // Minutes become seconds: 30 gives a stop 1800 seconds after the start.
    entry.stop = entry.start + minutes * 60;
    entry.title = title;
    entry.subTitle = subTitle;
    entry.episodeNumbers = numbers;
    return entry;
}

// The options not set here keep their defaults, and the tests count on those: such a rule is on
// and takes each channel, day and time of day.
GuideRule rule(int id, const std::string& title, TitleMatch match = TitleMatch::Exact)
{
    GuideRule out;
    out.id = id;
    out.title = title;
    out.match = match;
    return out;
}

// Compiles the rules in the order given and decides them in one run. The order matters: when two
// rules match a programme, the earlier one gets to make the task and the later one finds it
// planned.
std::vector<RuleDecision> evaluate(
    const std::vector<GuideRule>& rules, const std::vector<GuideEntry>& programmes, const RuleContext& context)
{
    std::vector<CompiledRule> compiled;
    for (const GuideRule& r : rules)
        compiled.push_back(CompileRule(r));
    return EvaluateRules(compiled, programmes, context);
}

// The key sets and the planned times start empty, so nothing counts as recorded, planned or shown
// until a test adds it.
RuleContext contextAt(const char* now, int maxRecordings = 4)
{
    RuleContext context;
    context.now = at(now);
    context.maxRecordings = maxRecordings;
    return context;
}

// The decisions for one programme index, as (rule id, reason).
std::vector<std::pair<int, RuleReason>> of(const std::vector<RuleDecision>& decisions, size_t index)
{
    // Decisions keep their order, so an expected list has to name the rules in the order they were
    // evaluated. An empty result means that no rule's title matched.
    std::vector<std::pair<int, RuleReason>> out;
    for (const RuleDecision& d : decisions)
        if (d.programme == index)
            out.emplace_back(d.ruleId, d.reason);
    return out;
}

} // namespace

TEST(EpisodeNumber, FormsGuidesWrite)
{
    // xmltv_ns counts from zero and may carry totals after a slash: "2/5.11/24." is season 2 + 1 =
    // 3 and episode 11 + 1 = 12. Onscreen numbers are taken as written, so "S2 E24/24" stays
    // season 2, episode 24. Letters, a fourth part, a number too big for an int and an episode
    // zero on screen all give no number.
    const EpisodeCase cases[] = {
        { "xmltv_ns", "0.1.", 1, 2 },
        { "xmltv_ns", "0.1/2.", 1, 2 },
        { "xmltv_ns", "1 . 4 . 0/1", 2, 5 },
        { "xmltv_ns", "2/5.11/24.", 3, 12 },
        { "xmltv_ns", ".3.", 0, 4 }, // no season
        { "xmltv_ns", "1..", 0, 0 }, // a season without an episode
        { "xmltv_ns", "", 0, 0 },
        { "xmltv_ns", "a.b.c", 0, 0 },
        { "xmltv_ns", "0.1.2.3", 0, 0 },
        { "xmltv_ns", "0.99999999999.", 0, 0 },
        { "onscreen", "S01E02", 1, 2 },
        { "onscreen", "s1e2", 1, 2 },
        { "onscreen", "S2 E24/24", 2, 24 },
        { "onscreen", "Season 2 Episode 3", 2, 3 },
        { "onscreen", "2x05", 2, 5 },
        { "onscreen", "Ep. 7", 0, 7 },
        { "onscreen", "", 0, 0 },
        { "onscreen", "Episode", 0, 0 },
        { "onscreen", "Press 1999", 0, 0 },
        { "onscreen", "S00E00", 0, 0 },
        { "", "S03E04", 3, 4 }, // the episode text when no system is stored
        { "", "2.3.", 3, 4 },
    };
    for (const EpisodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.system) + "=" + c.value);
        // The value goes either into the stored numbers or into the episode text, with the other
        // left empty, so a row cannot pass by way of the wrong source.
        const std::string numbers = *c.system ? std::string(c.system) + "=" + c.value + "\n" : std::string();
        const auto found = ProgrammeEpisode(numbers, *c.system ? std::string() : std::string(c.value));
        if (c.episode == 0) {
            // The message is built only when the check fails, which is when found holds a value to
            // read.
            EXPECT_FALSE(found) << found->text();
            continue;
        }
        // Ends the test here when nothing was found, as the checks below read through the
        // optional.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->season, c.season);
        EXPECT_EQ(found->episode, c.episode);
    }
}

// The onscreen line is stored first and the episode text agrees with it, so the result shows that
// neither order nor majority decides.
TEST(EpisodeNumber, XmltvNsComesBeforeOnscreen)
{
    // Both given and disagreeing: the machine form wins.
    const auto found = ProgrammeEpisode("onscreen=S05E05\nxmltv_ns=0.1.\n", "S05E05");
    ASSERT_TRUE(found);
    // The text form is written with two digits each: "0.1." becomes season 1, episode 2, so
    // S01E02.
    EXPECT_EQ(found->text(), "S01E02");
    // A broken xmltv_ns falls back to the onscreen form.
    EXPECT_EQ(ProgrammeEpisode("xmltv_ns=x.y.\nonscreen=S05E06\n", "")->text(), "S05E06");
}

// The airings of a pair differ in day, and in one row in channel too, so a key that took in either
// would fail the rows that expect the same episode.
TEST(EpisodeKey, SameEpisodeCases)
{
    struct Case {
        const char* what;
        GuideEntry a, b;
        bool same;
    };
    // Works on its own copy of the entry and returns it, so a description can be added inside the
    // table's initialisers.
    auto withDescription = [](GuideEntry entry, const std::string& description) {
        entry.description = description;
        return entry;
    };
    // The first row joins three things: "Show" and "SHOW" fold to one title, "0.1." counts from
    // zero, and S01E02 counts from one, yet both airings are season 1, episode 2.
    const Case cases[] = {
        { "one episode, the two forms", programme("1", "A", "2027-01-04 20:00", 30, "Show", "", "xmltv_ns=0.1.\n"),
            programme("2", "B", "2027-01-05 20:00", 30, "SHOW", "", "onscreen=S01E02\n"), true },
        { "other episode", programme("1", "A", "2027-01-04 20:00", 30, "Show", "", "xmltv_ns=0.1.\n"),
            programme("2", "A", "2027-01-05 20:00", 30, "Show", "", "xmltv_ns=0.2.\n"), false },
        { "same number, other series", programme("1", "A", "2027-01-04 20:00", 30, "Show", "", "xmltv_ns=0.1.\n"),
            programme("2", "A", "2027-01-05 20:00", 30, "Other", "", "xmltv_ns=0.1.\n"), false },
        { "by sub-title", programme("1", "A", "2027-01-04 20:00", 30, "Show", "The Pilot"),
            programme("2", "A", "2027-01-05 20:00", 30, "Show", "the pilot"), true },
        { "other sub-title", programme("1", "A", "2027-01-04 20:00", 30, "Show", "The Pilot"),
            programme("2", "A", "2027-01-05 20:00", 30, "Show", "The End"), false },
        { "by description", withDescription(programme("1", "A", "2027-01-04 20:00", 30, "Show"), "Ann meets Bob."),
            withDescription(programme("2", "A", "2027-01-05 20:00", 30, "Show"), "Ann meets Bob."), true },
        { "other description", withDescription(programme("1", "A", "2027-01-04 20:00", 30, "Show"), "Ann."),
            withDescription(programme("2", "A", "2027-01-05 20:00", 30, "Show"), "Bob."), false },
        { "nothing to compare", programme("1", "A", "2027-01-04 20:00", 30, "Show"),
            programme("2", "A", "2027-01-05 20:00", 30, "Show"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string a = EpisodeKey(c.a), b = EpisodeKey(c.b);
        // An empty key means the episode cannot be told. Without the test for empty, two such
        // airings would pass as the same one.
        EXPECT_EQ(!a.empty() && a == b, c.same) << a << " / " << b;
    }
}

// Each rule is evaluated alone, so no decision depends on another rule's tasks. The programmes
// carry no episode data, which keeps the repeated "News" airings from counting as duplicates of
// each other.
TEST(GuideRules, EachOptionDecides)
{
    // Monday 4 January 2027.
    const std::vector<GuideEntry> programmes = {
        programme("p0", "One", "2027-01-04 20:00", 30, "News"), // Monday
        programme("p1", "Two", "2027-01-04 20:00", 30, "News"), // other channel
        programme("p2", "One", "2027-01-05 20:00", 30, "News"), // Tuesday
        programme("p3", "One", "2027-01-04 06:00", 30, "News"), // morning
        programme("p4", "One", "2027-01-04 23:30", 30, "Late News"), // contains, late
        programme("p5", "One", "2027-01-04 21:00", 30, "Weather"),
    };
    // Written in lower case while the guide has "News": an exact match still ignores case.
    GuideRule exact = rule(1, "news");
    GuideRule contains = rule(2, "NEWS", TitleMatch::Contains);
    GuideRule regex = rule(3, "^(late )?news$", TitleMatch::Regex);
    GuideRule channel = rule(4, "News");
    channel.channels = { "one" };
    GuideRule days = rule(5, "News");
    // A bit mask with Monday as the lowest bit, so p2 on Tuesday is refused with DayOff.
    days.days = 1; // Monday
    GuideRule evening = rule(6, "News");
    // Minutes from midnight: 1140 to 1320. A start at 20:00 is 1200 and fits, one at 06:00 is 360
    // and does not.
    evening.fromMinute = 19 * 60;
    evening.toMinute = 22 * 60;
    GuideRule night = rule(7, "News", TitleMatch::Contains);
    // A start limit later than the end limit wraps around midnight: 1380 to 420 takes 23:30 (1410)
    // and 06:00 (360), but not 20:00 (1200).
    night.fromMinute = 23 * 60;
    night.toMinute = 7 * 60; // over midnight
    GuideRule off = rule(8, "News");
    // A rule that is off still gives a decision for the titles it matches, so the reason can be
    // shown.
    off.on = false;

    const RuleReason M = RuleReason::Make;
    struct Expect {
        GuideRule rule;
        std::vector<std::optional<RuleReason>> reasons;
    };
    // Stands for no decision at all, which is what a title that does not match gives; a refusal by
    // an option has a reason instead.
    const std::optional<RuleReason> none;
    // The columns follow the programmes, p0 to p5.
    const std::vector<Expect> table = {
        { exact, { M, M, M, M, none, none } },
        { contains, { M, M, M, M, M, none } },
        { regex, { M, M, M, M, M, none } },
        { channel, { M, RuleReason::OtherChannel, M, M, none, none } },
        { days, { M, M, RuleReason::DayOff, M, none, none } },
        { evening, { M, M, M, RuleReason::OutsideTime, none, none } },
        { night, { RuleReason::OutsideTime, RuleReason::OutsideTime, RuleReason::OutsideTime, M, M, none } },
        { off, { RuleReason::RuleOff, RuleReason::RuleOff, RuleReason::RuleOff, RuleReason::RuleOff, none, none } },
    };
    for (const Expect& e : table) {
        SCOPED_TRACE("rule " + std::to_string(e.rule.id));
        // The time lies days before the first programme, and at most two of them run at once
        // against a limit of four, so neither Started nor Overlap can hide the option under test.
        const auto decisions = evaluate({ e.rule }, programmes, contextAt("2027-01-01 12:00"));
        for (size_t i = 0; i < programmes.size(); ++i) {
            SCOPED_TRACE(programmes[i].id);
            const auto got = of(decisions, i);
            if (!e.reasons[i]) {
                EXPECT_TRUE(got.empty());
                continue;
            }
            // One rule gives one decision per matching programme; the size has to hold before the
            // first element is read.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].second, *e.reasons[i]);
        }
    }
}

TEST(GuideRules, NotRecordedTwice)
{
    const std::vector<GuideEntry> programmes = {
        programme("a1", "One", "2027-01-04 20:00", 30, "Show", "", "xmltv_ns=0.0.\n"),
        programme("a2", "Two", "2027-01-05 20:00", 30, "Show", "", "onscreen=S01E01\n"), // repeat of a1
        programme("a3", "One", "2027-01-06 20:00", 30, "Show", "", "xmltv_ns=0.1.\n"), // recorded before
        programme("a4", "One", "2027-01-07 20:00", 30, "Show", "", "xmltv_ns=0.2.\n"), // another airing has a task
        programme("a5", "One", "2027-01-08 20:00", 30, "Show", "", "xmltv_ns=0.3.\n"), // this one has a task
        programme("a6", "One", "2027-01-09 20:00", 30, "Show", "", "xmltv_ns=0.4.\n"),
    };
    // The context covers three cases: a3's episode is already recorded, a4's episode has a task
    // for some other airing, and a5 itself has a task.
    RuleContext context = contextAt("2027-01-01 12:00");
    context.recordedKeys.insert(EpisodeKey(programmes[2]));
    context.plannedKeys.insert(EpisodeKey(programmes[3]));
    // The id is what tells a5 from a4: with the key alone it would be a Duplicate, with its own id
    // it is Planned.
    context.plannedIds.insert("a5");
    context.plannedKeys.insert(EpisodeKey(programmes[4]));
    const auto decisions = evaluate({ rule(1, "Show"), rule(2, "Sh", TitleMatch::Contains) }, programmes, context);
    using R = RuleReason;
    // A task made during the run counts at once. Rule 1 makes a1, so rule 2 finds it Planned, and
    // a2, whose S01E01 is the same episode as "0.0.", is a Duplicate for both rules.
    const std::vector<std::vector<std::pair<int, R>>> expected = {
        { { 1, R::Make }, { 2, R::Planned } },
        { { 1, R::Duplicate }, { 2, R::Duplicate } },
        { { 1, R::Recorded }, { 2, R::Recorded } },
        { { 1, R::Duplicate }, { 2, R::Duplicate } },
        { { 1, R::Planned }, { 2, R::Planned } },
        { { 1, R::Make }, { 2, R::Planned } },
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(of(decisions, i), expected[i]) << programmes[i].id;
    // The repeat names the airing that is recorded.
    for (const RuleDecision& d : decisions) {
        // Index 1 is a2, and the decisions of both rules have to name a1.
        if (d.programme == 1) {
            EXPECT_EQ(d.other, "a1");
        }
    }
}

TEST(GuideRules, NewOnlyAndOverlapAndStarted)
{
    const std::vector<GuideEntry> programmes = {
        programme("n1", "One", "2027-01-01 11:30", 60, "Film"), // begun at noon
        programme("n2", "One", "2027-01-04 20:00", 30, "Film", "Part one"),
        programme("n3", "Two", "2027-01-05 20:00", 30, "Film", "Part one"), // shown before (n2)
        programme("n4", "One", "2027-01-06 20:00", 60, "Film", "Part two"), // overlaps two tasks
        programme("n5", "One", "2027-01-07 20:00", 30, "Film"), // nothing to tell it by
    };
    RuleContext context = contextAt("2027-01-01 12:00", 2);
    // The two tasks overlap from 20:30 to 21:00. n4 runs from 20:00 to 21:00 and would be the
    // third recording in that half hour, over the limit of 2.
    context.planned
        = { { at("2027-01-06 19:00"), at("2027-01-06 21:00") }, { at("2027-01-06 20:30"), at("2027-01-06 22:00") } };
    GuideRule newOnly = rule(1, "Film");
    newOnly.newOnly = true;
    // Leaves out n3, which is on channel Two. It also repeats n2's episode, yet the reason is
    // OtherChannel, so the channel is judged before the episode.
    newOnly.channels = { "One" };
    const auto decisions = evaluate({ newOnly }, programmes, context);
    using R = RuleReason;
    EXPECT_EQ(of(decisions, 0), (std::vector<std::pair<int, R>> { { 1, R::Started } }));
    EXPECT_EQ(of(decisions, 1), (std::vector<std::pair<int, R>> { { 1, R::Make } }));
    EXPECT_EQ(of(decisions, 2), (std::vector<std::pair<int, R>> { { 1, R::OtherChannel } }));
    EXPECT_EQ(of(decisions, 3), (std::vector<std::pair<int, R>> { { 1, R::Overlap } }));
    EXPECT_EQ(of(decisions, 4), (std::vector<std::pair<int, R>> { { 1, R::NotNew } }));

    // Two tasks at once are allowed: back to back they are not an overlap.
    RuleContext roomy = contextAt("2027-01-01 12:00", 2);
    // The first task now ends at 20:00, just as n4 starts. From 20:30 n4 shares the time with the
    // second task only, which makes two at once and stays within the limit.
    roomy.planned
        = { { at("2027-01-06 19:00"), at("2027-01-06 20:00") }, { at("2027-01-06 20:30"), at("2027-01-06 22:00") } };
    EXPECT_EQ(
        of(evaluate({ rule(1, "Film") }, programmes, roomy), 3), (std::vector<std::pair<int, R>> { { 1, R::Make } }));
}

// "New episodes only" with what the guide says: <new/> makes a programme new
// even when its episode was seen before (or cannot be told apart), one the
// guide marks as shown before is not, and one it says nothing about is new
// when its episode was not seen before.
TEST(GuideRules, NewOnlyFollowsTheGuidesMarks)
{
    using R = RuleReason;
    struct Case {
        const char* what;
        const char* subTitle; // "" : nothing to tell the episode by
        bool seenBefore; // its episode is in the shown keys
        GuideAiring airing;
        R reason;
    };
    // Each mark is tried with the episode seen and not seen, which shows that the mark outranks
    // the shown keys; only for Unknown do the keys decide. The rows without a sub-title have no
    // key to look up.
    const std::vector<Case> cases = {
        { "marked new", "Part one", false, GuideAiring::New, R::Make },
        { "marked new, seen before", "Part one", true, GuideAiring::New, R::Make },
        { "marked new, nothing to tell it by", "", false, GuideAiring::New, R::Make },
        { "marked shown before", "Part one", false, GuideAiring::Repeat, R::MarkedRepeat },
        { "marked shown before, seen before", "Part one", true, GuideAiring::Repeat, R::MarkedRepeat },
        { "unmarked, not seen", "Part one", false, GuideAiring::Unknown, R::Make },
        { "unmarked, seen before", "Part one", true, GuideAiring::Unknown, R::NotNew },
        { "unmarked, nothing to tell it by", "", false, GuideAiring::Unknown, R::NotNew },
    };
    GuideRule newOnly = rule(1, "Film");
    newOnly.newOnly = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuideEntry film = programme("f1", "One", "2027-01-04 20:00", 30, "Film", c.subTitle);
        film.airing = c.airing;
        // A new context for each row, so a key marked as shown in one row does not reach the next.
        RuleContext context = contextAt("2027-01-01 12:00");
        if (c.seenBefore)
            context.shownKeys.insert(EpisodeKey(film));
        const auto decisions = evaluate({ newOnly }, { film }, context);
        EXPECT_EQ(of(decisions, 0), (std::vector<std::pair<int, R>> { { 1, c.reason } }));
        // A rule for every episode records it whatever the guide says.
        EXPECT_EQ(of(evaluate({ rule(2, "Film") }, { film }, context), 0),
            (std::vector<std::pair<int, R>> { { 2, R::Make } }));
    }
    // The reason tells that the guide said so.
    RuleDecision marked { 0, 1, R::MarkedRepeat, {} };
    // The decision was built by hand, so this checks the wording alone, apart from the evaluation.
    EXPECT_NE(RuleReasonText(marked, newOnly).find("repeat"), std::string::npos) << RuleReasonText(marked, newOnly);
}

TEST(GuideRules, FileKeepsRulesAndLeavesOutBadOnes)
{
    TestEnvironment env;
    // Sets the options away from their defaults, so one that the file loses or changes breaks the
    // comparison after loading.
    GuideRule full = rule(3, "Doctor.*", TitleMatch::Regex);
    full.channels = { "BBC One", "Kanal Ž" };
    full.days = 0b1000001;
    // From 23:00 to 00:30, a window over midnight: a start greater than the end has to survive the
    // file as it is.
    full.fromMinute = 23 * 60;
    full.toMinute = 30;
    full.newOnly = true;
    full.on = false;
    const std::vector<GuideRule> rules = { rule(1, "News"), full };
    ASSERT_EQ(SaveRules(rules), "");
    std::vector<std::string> problems;
    EXPECT_EQ(LoadRules(problems), rules);
    EXPECT_TRUE(problems.empty());
    // One above the highest id in use, 3 + 1 = 4; the free id 2 is not filled.
    EXPECT_EQ(NextRuleId(rules), 4);

    // Seven of the nine entries are bad, each in its own way: an unclosed pattern, an empty title,
    // an id already taken, an unknown match word, a day name that is not accepted, an hour past
    // the end of the day, and a start time without an end.
    const std::string json = R"json({"rules":[
        {"id":1,"title":"ok"},
        {"id":2,"title":"(unclosed","match":"regex"},
        {"id":3,"title":""},
        {"id":1,"title":"same id"},
        {"id":4,"title":"x","match":"sounds-like"},
        {"id":5,"title":"x","days":["monday"]},
        {"id":6,"title":"x","from":"25:00","to":"01:00"},
        {"id":7,"title":"x","from":"20:00"},
        {"id":8,"title":")" }
    ]})json";
    problems.clear();
    const std::vector<GuideRule> read = ParseRules(json, problems);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].title, "ok");
    EXPECT_EQ(read[1].id, 8); // ")" is a plain title, exact
    // One problem for each entry left out, 9 - 2 = 7; a bad entry does not stop the ones after it
    // from being read.
    EXPECT_EQ(problems.size(), 7u);
    problems.clear();
    // Text that is no JSON at all gives no rules and a single problem for the whole.
    EXPECT_TRUE(ParseRules("not json", problems).empty());
    EXPECT_EQ(problems.size(), 1u);

    // A pattern past the bound is refused, not compiled.
    GuideRule huge = rule(9, std::string(MaxRulePatternBytes + 1, 'a'), TitleMatch::Regex);
    // The pattern is plain letters, valid but for its length of one byte over the bound, so only
    // the length can be the reason.
    EXPECT_FALSE(RuleProblem(huge).empty());
    // Compiling keeps to the bound by itself and leaves the expression empty, even when
    // RuleProblem was not asked first.
    EXPECT_FALSE(CompileRule(huge).expression);
}
