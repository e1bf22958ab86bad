// OLE Automation dates (days since 30 December 1899, local wall-clock time),
// in a zone with daylight saving time.
#include "TestEnvironment.h"

#include "MockClock.h"
#include "core/Language.h"
#include "core/OleDate.h"

#include <QLocale>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

namespace {

class OleDateTest : public ::testing::Test {
protected:
    // Europe/Ljubljana: CET (UTC+1), CEST (UTC+2) from the last Sunday of
    // March 02:00 to the last Sunday of October 03:00.
    static void SetUpTestSuite()
    {
        ::setenv("TZ", "Europe/Ljubljana", 1);
        ::tzset();
    }
};

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

constexpr double hour = 1.0 / 24.0;

} // namespace

TEST_F(OleDateTest, TheZoneHasDaylightSavingTime)
{
    ASSERT_EQ(local(2024, 1, 15, 12, 0).offsetFromUtc(), 3600);
    ASSERT_EQ(local(2024, 7, 15, 12, 0).offsetFromUtc(), 7200);
}

TEST_F(OleDateTest, KnownDates)
{
    struct Case {
        QDateTime time;
        double ole;
    };
    const Case cases[] = {
        { local(1899, 12, 30, 0, 0), 0.0 },
        { local(1899, 12, 31, 18, 0), 1.75 },
        { local(1900, 1, 1, 0, 0), 2.0 },
        { local(2000, 1, 1, 12, 0), 36526.5 },
        { local(2024, 3, 31, 6, 0), 45382.25 },
        { local(2024, 7, 15, 18, 0), 45488.75 },
        { local(2099, 11, 11, 0, 0), FarFuture },
        // Before the epoch the time of day counts away from zero.
        { local(1899, 12, 29, 6, 0), -1.25 },
        { local(1899, 12, 30, 12, 0), 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString(Qt::ISODate).toStdString());
        EXPECT_DOUBLE_EQ(ToOleDate(c.time), c.ole);
        EXPECT_EQ(FromOleDate(c.ole), c.time);
    }
    EXPECT_EQ(FromOleDate(-0.5), local(1899, 12, 30, 12, 0));
}

TEST_F(OleDateTest, RoundTripsToTheMillisecond)
{
    for (const QDateTime& time : { local(2024, 7, 15, 13, 45, 30, 123), local(2024, 12, 31, 23, 59, 59, 999),
             local(2024, 10, 27, 2, 30), local(1970, 1, 1, 0, 0, 1), local(2038, 1, 19, 4, 14, 8) })
        EXPECT_EQ(FromOleDate(ToOleDate(time)), time) << time.toString(Qt::ISODateWithMs).toStdString();
}

TEST_F(OleDateTest, AValueAThousandthOfAMillisecondBeforeMidnightIsTheNextDay)
{
    EXPECT_EQ(FromOleDate(45382.0 - 1e-11), local(2024, 3, 31, 0, 0));
}

// Tasks store wall-clock times; turning one into an instant uses the offset
// in force at that instant, not the one in force now.
TEST_F(OleDateTest, InstantsUseTheOffsetInForceAtThatTime)
{
    MockClock clock(local(2024, 1, 10, 12, 0)); // winter "now"
    const double springDay = 45382.0; // 31 March 2024
    const double autumnDay = 45592.0; // 27 October 2024
    struct Case {
        const char* name;
        double from;
        double to;
        qint64 seconds;
    };
    const Case cases[] = {
        { "spring 01:00 to 04:00 wall clock", springDay + 1 * hour, springDay + 4 * hour, 2 * 3600 },
        { "autumn 01:00 to 04:00 wall clock", autumnDay + 1 * hour, autumnDay + 4 * hour, 4 * 3600 },
        { "winter evening to summer evening", 45300.0 + 20 * hour, 45500.0 + 20 * hour, 200 * 86400 - 3600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromOleDate(c.from).secsTo(FromOleDate(c.to)), c.seconds);
    }
    EXPECT_EQ(FromOleDate(45488.75).offsetFromUtc(), 7200);
    EXPECT_EQ(FromOleDate(45300.75).offsetFromUtc(), 3600);
    EXPECT_EQ(FromOleDate(45488.75).toSecsSinceEpoch(),
        QDateTime(QDate(2024, 7, 15), QTime(16, 0), Qt::UTC).toSecsSinceEpoch());
}

// Regression test: 02:30 on the spring day does not exist on the clock, and
// Qt 6.4 gives an invalid date-time for it. It reads as 03:30, as mktime does.
TEST_F(OleDateTest, ATimeInTheSpringGapGivesTheInstantAfterIt)
{
    const QDateTime inGap = FromOleDate(45382.0 + 2.5 * hour);
    ASSERT_TRUE(inGap.isValid());
    EXPECT_EQ(inGap, local(2024, 3, 31, 3, 30));
    EXPECT_EQ(inGap.toSecsSinceEpoch(), QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC).toSecsSinceEpoch());
    EXPECT_EQ(FromOleDate(45382.0 + 2 * hour), local(2024, 3, 31, 3, 0));
}

TEST_F(OleDateTest, OtherZonesAreTakenToLocalTime)
{
    EXPECT_DOUBLE_EQ(ToOleDate(QDateTime(QDate(2024, 7, 15), QTime(16, 0), Qt::UTC)), 45488.75);
    EXPECT_DOUBLE_EQ(ToOleDate(QDateTime(QDate(2024, 1, 15), QTime(11, 0), Qt::UTC)), 45306.5);
}

TEST_F(OleDateTest, IntAndFracGoTowardZero)
{
    EXPECT_EQ(OleInt(45382.75), 45382.0);
    EXPECT_DOUBLE_EQ(OleFrac(45382.75), 0.75);
    EXPECT_EQ(OleInt(-1.25), -1.0);
    EXPECT_DOUBLE_EQ(OleFrac(-1.25), -0.25);
}

TEST_F(OleDateTest, NowComesFromTheClock)
{
    MockClock clock(local(2024, 3, 31, 3, 0));
    EXPECT_DOUBLE_EQ(OleNow(), 45382.0 + 3 * hour);
    clock.advanceMSecs(90 * 60 * 1000);
    EXPECT_DOUBLE_EQ(OleNow(), 45382.0 + 4.5 * hour);
}

// The grid shows times with seconds and without a time-zone name.
TEST_F(OleDateTest, TimeFormatsLoseOnlyTheTimeZone)
{
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        { "HH:mm:ss t", "HH:mm:ss" },
        { "h:mm:ss AP t", "h:mm:ss AP" },
        { "HH:mm:ss (t)", "HH:mm:ss" },
        { "t HH:mm:ss", "HH:mm:ss" },
        { "H:mm:ss 'ч'. t", "H:mm:ss 'ч'." },
        { "'at' HH:mm:ss tttt", "'at' HH:mm:ss" },
        { "HH 'o''clock' mm", "HH 'o''clock' mm" },
        { "HH:mm:ss", "HH:mm:ss" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutTimeZone(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected)) << c.given;
}

TEST_F(OleDateTest, EveryLocaleShowsSecondsAndNoZone)
{
    const QTime time(13, 45, 30);
    for (const char* name : { "C", "en_US", "en_GB", "sl_SI", "hr_HR", "hr_BA", "de_DE", "es_ES", "fa_IR", "zh_CN",
             "bg_BG", "ja_JP", "fi_FI" }) {
        const QLocale locale { QString::fromLatin1(name) };
        const QString shown = locale.toString(time, WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
        SCOPED_TRACE(name);
        EXPECT_TRUE(shown.contains(locale.toString(30)) || shown.contains(QStringLiteral("30"))) << shown.toStdString();
        for (const char* zone : { "CET", "CEST", "GMT", "UTC", "+01", "()" })
            EXPECT_FALSE(shown.contains(QLatin1String(zone))) << shown.toStdString();
        EXPECT_EQ(shown, shown.trimmed());
    }
}

// The tests run with LC_ALL=C.UTF-8: the POSIX short date, which fits the
// grid's date column where Qt's "31 Mar 2024" does not, and Qt's long time.
TEST_F(OleDateTest, GridTextsInTheCLocale)
{
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("C"));
    EXPECT_EQ(FormatShortDate(45382.0 + 23.5 * hour), QStringLiteral("03/31/24"));
    EXPECT_EQ(FormatLongTime(45382.0 + 23.5 * hour + 5.0 / 86400), QStringLiteral("23:30:05"));
    EXPECT_EQ(FormatLongTime(45382.0 + 0.25 * hour), QStringLiteral("00:15:00"));
}

// Regression test: "Sat" stood in a Croatian sentence when the user's locale spoke English (the C locale).
TEST_F(OleDateTest, TheDaysNameSpeaksTheInterfaceLanguage)
{
    const TDateTime saturday = ToOleDate(QDateTime(QDate(2027, 1, 2), QTime(22, 45)));
    struct Case {
        const char* locale;
        int32_t languageBase;
        const char* day;
    };
    const Case cases[] = {
        { "C", 300, "sub " },
        { "C", 200, "sob. " },
        { "C", 100, "Sat " },
        { "hr_HR", 300, "sub " },
        { "en_GB", 100, "Sat " },
        { "sl_SI", 300, "sub " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.languageBase));
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        LanguageBase = c.languageBase;
        const QString text = FormatWeekdayDateTime(saturday);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.day))) << text.toStdString();
        // The date and the time keep the user's own formats.
        EXPECT_TRUE(text.endsWith(QLocale().toString(QTime(22, 45), LongTimeFormat()))) << text.toStdString();
    }
    QLocale::setDefault(QLocale::system());
    LanguageBase = 100;
}
