// The user locale's three-letter language abbreviation, as Windows names it.
#include "TestEnvironment.h"

#include "platform/LocaleInfo.h"

#include <cstdlib>

TEST(LocaleInfo, LocaleNamesGiveWindowsAbbreviations)
{
    struct Case {
        const char* locale;
        const char* abbreviation;
    };
    // The region picks the variant (hr_HR gives HRV, hr_BA gives HRB), and a language alone takes
    // a default one (hr gives HRV). An encoding suffix changes nothing. Names without a language,
    // C, POSIX and the empty one, give ENU.
    const Case cases[] = {
        { "sl", "SLV" },
        { "sl_SI", "SLV" },
        { "sl_SI.UTF-8", "SLV" },
        { "hr_BA", "HRB" },
        { "hr_BA.UTF-8", "HRB" },
        { "hr_HR", "HRV" },
        { "hr_HR.UTF-8", "HRV" },
        { "hr", "HRV" },
        { "en_US", "ENU" },
        { "en_US.UTF-8", "ENU" },
        { "en", "ENU" },
        { "en_GB", "ENG" },
        { "en_GB.UTF-8", "ENG" },
        { "de", "DEU" },
        { "de_DE.UTF-8", "DEU" },
        { "de_AT", "DEA" },
        { "sr_RS@latin", "SRB" },
        { "C", "ENU" },
        { "C.UTF-8", "ENU" },
        { "POSIX", "ENU" },
        { "", "ENU" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageAbbreviationFor(c.locale), c.abbreviation) << '"' << c.locale << '"';
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG; empty ones do not count.
TEST(LocaleInfo, TheEnvironmentIsReadInThePosixOrder)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* abbreviation;
    };
    // The second row shows an empty LC_ALL falling through to LC_MESSAGES; the last, with nothing
    // set, ends at ENU.
    const Case cases[] = {
        { "hr_HR.UTF-8", "sl_SI.UTF-8", "de_DE.UTF-8", "HRV" },
        { "", "sl_SI.UTF-8", "de_DE.UTF-8", "SLV" },
        { nullptr, nullptr, "en_GB.UTF-8", "ENG" },
        { nullptr, nullptr, nullptr, "ENU" },
    };
    // Null removes the variable and "" leaves it present but empty; the lookup must pass over
    // both.
    auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    // Each row sets all three variables, so nothing from the row before leaks in; the last row
    // leaves them unset for the process.
    for (const Case& c : cases) {
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
        EXPECT_EQ(LocaleLanguageAbbreviation(), c.abbreviation) << c.abbreviation;
    }
}
