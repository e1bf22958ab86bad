// XMLTV times: offsets, none (UTC), and a daylight-saving change.
#include "core/GuideTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// 2027-01-01 12:00:00 UTC.
constexpr int64_t noonUtc = 1798804800;

// Switches the process's time zone for the lifetime of the object and puts the old one back
// afterwards. TZ belongs to the whole process, so lifetimes must nest and no other thread may be
// using local time. Hold it in a named variable: a temporary would restore the zone at the end of
// its own statement.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Copied at once, because the later setenv may invalidate the pointer that getenv
        // returned.
        m_old = old ? old : "";
        // Kept apart from the text because an unset TZ and an empty one are different states, and
        // both leave m_old empty.
        m_had = old != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

} // namespace

TEST(GuideTime, OffsetsAndNone)
{
    struct Case {
        const char* text;
        // The offset is subtracted to reach UTC: 12:00 at +0100 is 11:00 UTC, hence noonUtc -
        // 3600.
        int64_t instant;
    } const cases[] = {
        { "20270101120000 +0000", noonUtc }, { "20270101120000 +0100", noonUtc - 3600 },
        { "20270101120000 -0500", noonUtc + 5 * 3600 }, { "20270101120000", noonUtc }, // no offset: UTC
        { "20270101120000 +01:00", noonUtc - 3600 }, { "20270101120000Z", noonUtc }, { "20270101120000 UTC", noonUtc },
        { "202701011200 +0100", noonUtc - 3600 }, // without seconds
        { "2027010112", noonUtc }, { "20270101", noonUtc - 12 * 3600 },
        { "  20270101120000 +0530 ", noonUtc - 5 * 3600 - 1800 }, { "20280229000000", 1835395200 }, // a leap day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<int64_t> parsed = ParseXmltvTime(c.text);
        // Ends the test on a failed parse, since the next line dereferences the optional.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, c.instant);
    }
}

TEST(GuideTime, NonsenseIsRefused)
{
    for (const char* text : { "", "2027", "20271301120000", "20270230120000", "20270101250000", "20270101120000 +2500",
             "20270101120000 0100", "20270101120000 +01x0", "tomorrow", "2027-01-01 12:00:00",
             "20270101120000 +0100 x" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseXmltvTime(text));
    }
}

// Across the spring change a programme from 01:30 (+0100) to 03:30 (+0200)
// lasts one hour, and prints in local time as written.
TEST(GuideTime, DaylightSavingChangeKeepsTheTrueLength)
{
    const LocalZone zone("Europe/Ljubljana");
    const std::optional<int64_t> start = ParseXmltvTime("20270328013000 +0100");
    const std::optional<int64_t> stop = ParseXmltvTime("20270328033000 +0200");
    ASSERT_TRUE(start && stop);
    // 01:30 +0100 is 00:30 UTC and 03:30 +0200 is 01:30 UTC, although the wall clock moves two
    // hours.
    EXPECT_EQ(*stop - *start, 3600);
    EXPECT_EQ(FormatLocalInstant(*start), "2027-03-28 01:30:00");
    EXPECT_EQ(FormatLocalInstant(*stop), "2027-03-28 03:30:00");
    // In autumn the hour from 02:00 comes twice: two programmes of an hour each.
    const std::optional<int64_t> first = ParseXmltvTime("20271031020000 +0200");
    const std::optional<int64_t> second = ParseXmltvTime("20271031020000 +0100");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*second - *first, 3600);
    // 00:00 and 01:00 UTC both print as 02:00, so the printed text alone can't tell the two
    // instants apart.
    EXPECT_EQ(FormatLocalInstant(*first), FormatLocalInstant(*second));
    // Times given in UTC print in local time.
    EXPECT_EQ(FormatLocalInstant(*ParseXmltvTime("20270701100000")), "2027-07-01 12:00:00");
    EXPECT_EQ(FormatLocalInstant(*ParseXmltvTime("20270101100000")), "2027-01-01 11:00:00");
}

TEST(GuideTime, LocalTimesOfTheCommandLine)
{
    const LocalZone zone("Europe/Ljubljana");
    EXPECT_EQ(ParseLocalInstant("2027-01-01 13:00:00"), noonUtc);
    // Summer time is +0200, so 14:00 is 12:00 UTC; seconds may be left out. An empty result would
    // compare unequal and fail here.
    EXPECT_EQ(ParseLocalInstant("2027-07-01 14:00"), *ParseXmltvTime("20270701120000"));
    EXPECT_FALSE(ParseLocalInstant("2027-03-28 02:30:00")); // the clock skips it
    EXPECT_FALSE(ParseLocalInstant("now"));
}
