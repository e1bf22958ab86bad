// Series and keyword rules: each option of a rule, and its file.
#include "core/SeriesRule.h"

#include "TestEnvironment.h"
#include "core/GuideTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Makes a guide entry that lasts one hour: "20270104190000" runs from 19:00 to 20:00. The start
// must be text that ParseXmltvTime accepts, because its result is dereferenced without a check.
GuideEntry programme(const std::string& title, const std::string& channel, const char* start)
{
    GuideEntry entry;
    entry.title = title;
    entry.channel = channel;
    entry.start = *ParseXmltvTime(start);
    entry.stop = entry.start + 3600;
    return entry;
}

// Sets just the match kind and the title. Every other option keeps its default, so a test changes
// one option at a time on top of a rule that would otherwise match.
SeriesRule rule(SeriesRule::TitleMatch match, const std::string& title)
{
    SeriesRule r;
    r.match = match;
    r.title = title;
    return r;
}

} // namespace

// Pins the process to UTC for each test, so that the weekdays and hours expected below do not
// depend on the zone of the machine. The environment is shared by the whole process, so TearDown
// removes TZ again, and tzset makes the C library take up each change.
class SeriesRuleTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        ::unsetenv("TZ");
        ::tzset();
    }
};

// 2027-01-04 is a Monday.
TEST_F(SeriesRuleTest, EachOptionOfARule)
{
    using M = SeriesRule::TitleMatch;
    SeriesRule channels = rule(M::Exact, "Doctor Who");
    channels.channels = { "BBC One" };
    SeriesRule days = rule(M::Exact, "Doctor Who");
    // Bit 0 is Monday, so bits 5 and 6 are Saturday and Sunday. 2027-01-09 is a Saturday and
    // matches; 2027-01-04 has bit 0 and gives OtherDay.
    days.days = 1u << 5 | 1u << 6; // the weekend
    SeriesRule evening = rule(M::Exact, "Doctor Who");
    // Minutes since midnight, 1080 to 1380. The start belongs to the range and the end does not:
    // 18:00 matches, 23:00 gives OtherTime.
    evening.fromMinute = 18 * 60;
    evening.toMinute = 23 * 60;
    SeriesRule night = rule(M::Exact, "Doctor Who");
    // A start later than the end wraps over midnight: 1380 to 120 takes in 01:30 (minute 90) but
    // not 22:00 (minute 1320).
    night.fromMinute = 23 * 60;
    night.toMinute = 2 * 60; // past midnight
    SeriesRule fresh = rule(M::Exact, "Doctor Who");
    fresh.newOnly = true;
    SeriesRule off = rule(M::Exact, "Doctor Who");
    off.enabled = false;
    // Each row that is turned down breaks a single condition, so its verdict does not depend on
    // the order in which the conditions are checked. The broken pattern meets a title with the
    // very same text, so falling back to a plain comparison would show up as Matches.
    const struct {
        const char* name;
        SeriesRule rule;
        GuideEntry programme;
        bool isNew;
        RuleVerdict verdict;
    } cases[] = {
        { "exact after folding", rule(M::Exact, "doctor who"), programme("Doctor Who!", "BBC One", "20270104190000"),
            true, RuleVerdict::Matches },
        { "exact: the episode in the title", rule(M::Exact, "Doctor Who"),
            programme("Doctor Who: Flux", "BBC One", "20270104190000"), true, RuleVerdict::TitleDiffers },
        { "contains: the episode in the title", rule(M::Contains, "doctor who"),
            programme("Doctor Who: Flux", "BBC One", "20270104190000"), true, RuleVerdict::Matches },
        { "contains, Unicode folded", rule(M::Contains, "ŠPORT"), programme("Večerni šport", "TV", "20270104190000"),
            true, RuleVerdict::Matches },
        { "pattern", rule(M::Pattern, "^news( at \\d+)?$"), programme("News at 10", "TV", "20270104220000"), true,
            RuleVerdict::Matches },
        { "pattern that does not match", rule(M::Pattern, "^news$"), programme("News at 10", "TV", "20270104220000"),
            true, RuleVerdict::TitleDiffers },
        { "broken pattern", rule(M::Pattern, "(unclosed"), programme("(unclosed", "TV", "20270104220000"), true,
            RuleVerdict::BadPattern },
        { "its channel", channels, programme("Doctor Who", "bbc one", "20270104190000"), true, RuleVerdict::Matches },
        { "another channel", channels, programme("Doctor Who", "BBC Two", "20270104190000"), true,
            RuleVerdict::OtherChannel },
        { "its day", days, programme("Doctor Who", "BBC One", "20270109190000"), true, RuleVerdict::Matches },
        { "another day", days, programme("Doctor Who", "BBC One", "20270104190000"), true, RuleVerdict::OtherDay },
        { "its hours", evening, programme("Doctor Who", "BBC One", "20270104180000"), true, RuleVerdict::Matches },
        { "end of its hours", evening, programme("Doctor Who", "BBC One", "20270104230000"), true,
            RuleVerdict::OtherTime },
        { "past midnight", night, programme("Doctor Who", "BBC One", "20270105013000"), true, RuleVerdict::Matches },
        { "before the night", night, programme("Doctor Who", "BBC One", "20270104220000"), true,
            RuleVerdict::OtherTime },
        { "new only: new", fresh, programme("Doctor Who", "BBC One", "20270104190000"), true, RuleVerdict::Matches },
        { "new only: a repeat", fresh, programme("Doctor Who", "BBC One", "20270104190000"), false,
            RuleVerdict::NotNew },
        { "rule off", off, programme("Doctor Who", "BBC One", "20270104190000"), true, RuleVerdict::Off },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the names rather than the enum values makes a failure print readable verdicts.
        EXPECT_STREQ(RuleVerdictName(JudgeProgramme(c.rule, c.programme, c.isNew)), RuleVerdictName(c.verdict));
    }
}

// Writes two rules and reads them back, in order, then looks at the raw text of the file for the
// form of the days.
TEST_F(SeriesRuleTest, TheRuleFileKeepsEveryOption)
{
    SeriesRule all;
    all.name = "Doctor";
    all.match = SeriesRule::TitleMatch::Pattern;
    all.title = "^Doctor Who";
    all.channels = { "BBC One", "BBC One HD" };
    all.days = 1u << 0 | 1u << 4;
    // 23:30 to 01:30, so the file must keep a start (1410) that is greater than the end (90).
    all.fromMinute = 23 * 60 + 30;
    all.toMinute = 90;
    all.newOnly = true;
    all.enabled = false;
    // A rule left at its defaults follows the full one, which shows that settings such as the off
    // switch do not carry over from one rule to the next.
    const SeriesRule plain = rule(SeriesRule::TitleMatch::Contains, "news");
    const std::string path = env.dataFolder() + "rules.json";
    WriteRules(path, { all, plain });
    const RuleFile read = ReadRules(path);
    EXPECT_TRUE(read.warning.empty()) << read.warning;
    ASSERT_EQ(read.rules.size(), 2u);
    const SeriesRule& back = read.rules[0];
    EXPECT_EQ(back.name, "Doctor");
    EXPECT_EQ(back.match, SeriesRule::TitleMatch::Pattern);
    EXPECT_EQ(back.title, "^Doctor Who");
    EXPECT_EQ(back.channels, all.channels);
    EXPECT_EQ(back.days, all.days);
    EXPECT_EQ(back.fromMinute, all.fromMinute);
    EXPECT_EQ(back.toMinute, all.toMinute);
    EXPECT_TRUE(back.newOnly);
    EXPECT_FALSE(back.enabled);
    EXPECT_EQ(read.rules[1].match, SeriesRule::TitleMatch::Contains);
    EXPECT_TRUE(read.rules[1].enabled);
    // The days are stored as names in a list, not as the bit mask: bits 0 and 4 become "mon" and
    // "fri". The search text includes the line breaks and indentation, so a change of layout fails
    // here too.
    EXPECT_NE(
        ReadFileBytes(path).find("\"days\": [\n                \"mon\",\n                \"fri\""), std::string::npos);
}

TEST_F(SeriesRuleTest, ABrokenRuleFileIsReportedNotFatal)
{
    const std::string path = env.writeFile("data/Velnaro/rules.json", "{ not json");
    EXPECT_TRUE(ReadRules(path).rules.empty());
    EXPECT_FALSE(ReadRules(path).warning.empty());
    // This text is valid JSON with unusable values inside. One bad entry must not cost the whole
    // file: of the two entries, one is still read.
    env.writeFile("data/Velnaro/rules.json",
        R"({"rules":[{"title":""},{"title":"News","match":"contains","from":"25:00","to":"26:00"}]})");
    const RuleFile read = ReadRules(path);
    ASSERT_EQ(read.rules.size(), 1u);
    // There is no hour 25, so the start time stays unset while the rule itself is kept.
    EXPECT_FALSE(read.rules[0].fromMinute);
    EXPECT_NE(read.warning.find("1 rules"), std::string::npos);
    // A file that does not exist is no error and gives no warning, unlike one that cannot be
    // parsed.
    EXPECT_TRUE(ReadRules(env.dataFolder() + "missing.json").warning.empty());
}
