// A refused power request: the cause the platform layer reads from logind's
// D-Bus error, and its words in the three languages with logind's detail.
#include "TestEnvironment.h"

#include "core/PowerRefusalText.h"
#include "platform/LogindPower.h"

// Two pairs of names share a cause: ServiceUnknown with NameHasNoOwner, and NoReply with Timeout.
// A name without a cause of its own, such as logind's OperationInProgress or an empty one, gives
// Other, so the refusal still has a cause to report.
TEST(PowerRefusal, CauseOfEachDBusError)
{
    const struct {
        const char* name;
        PowerFailure failure;
    } cases[] = {
        { "org.freedesktop.DBus.Error.AccessDenied", PowerFailure::NotAllowed },
        { "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", PowerFailure::NeedsPassword },
        { "org.freedesktop.DBus.Error.ServiceUnknown", PowerFailure::NoLoginManager },
        { "org.freedesktop.DBus.Error.NameHasNoOwner", PowerFailure::NoLoginManager },
        { "org.freedesktop.DBus.Error.NoReply", PowerFailure::NoAnswer },
        { "org.freedesktop.DBus.Error.Timeout", PowerFailure::NoAnswer },
        { "org.freedesktop.login1.OperationInProgress", PowerFailure::Other },
        { "", PowerFailure::Other },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PowerFailureOfDBusError(c.name), c.failure) << c.name;
}

TEST(PowerRefusal, EveryCauseInEachLanguage)
{
    // The detail is treated in three ways. NotAllowed and NeedsPassword append it in brackets,
    // untranslated; NoLoginManager leaves it out, so "The name is not activatable" is not shown;
    // Other has no words of its own and gives the detail as it stands in all three languages. None
    // gives an empty text.
    const struct {
        PowerRefusal refusal;
        const char* english;
        const char* slovenian;
        const char* croatian;
    } cases[] = {
        { { PowerFailure::None, "" }, "", "", "" },
        { { PowerFailure::NoBus, "" }, "the system bus is not available", "sistemsko vodilo ni na voljo",
            "sustavna sabirnica nije dostupna" },
        { { PowerFailure::NoLoginManager, "The name is not activatable" },
            "the login manager (systemd-logind) is not running", "upravitelj prijav (systemd-logind) ne teče",
            "upravitelj prijava (systemd-logind) nije pokrenut" },
        { { PowerFailure::NoAnswer, "" }, "the login manager (systemd-logind) did not answer",
            "upravitelj prijav (systemd-logind) se ni odzval", "upravitelj prijava (systemd-logind) nije odgovorio" },
        { { PowerFailure::NotAllowed, "Refused by policy" }, "the system did not allow it (Refused by policy)",
            "sistem tega ni dovolil (Refused by policy)", "sustav to nije dopustio (Refused by policy)" },
        { { PowerFailure::NeedsPassword, "Interactive authentication required." },
            "the system asks for a password first, which a scheduled action cannot give (Interactive "
            "authentication required.)",
            "sistem najprej zahteva geslo, ki ga načrtovano dejanje ne more vnesti (Interactive authentication "
            "required.)",
            "sustav najprije traži lozinku, koju zakazana radnja ne može unijeti (Interactive authentication "
            "required.)" },
        { { PowerFailure::Other, "There is already a shutdown operation in progress" },
            "There is already a shutdown operation in progress", "There is already a shutdown operation in progress",
            "There is already a shutdown operation in progress" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // The number picks the language: 100 is English, 200 Slovenian and 300 Croatian.
        EXPECT_EQ(PowerRefusalTextIn(100, c.refusal), c.english);
        EXPECT_EQ(PowerRefusalTextIn(200, c.refusal), c.slovenian);
        EXPECT_EQ(PowerRefusalTextIn(300, c.refusal), c.croatian);
    }
}

// Without a system bus the real logind client says so, as a cause.
TEST(PowerRefusal, NoSystemBus)
{
    // The value is copied at once because setenv may invalidate the pointer that getenv returned;
    // afterwards old only tells whether the variable was set.
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velnaro-test-bus", 1);
    PowerRefusal refusal;
    // The address names a socket that does not exist, so the failure comes from connecting and not
    // from a refused suspend. EXPECT instead of ASSERT lets a failing test go on to restore the
    // variable.
    EXPECT_FALSE(LogindPower().Suspend(&refusal));
    EXPECT_EQ(refusal.failure, PowerFailure::NoBus);
    // saved is empty both for an unset and for an empty variable, so old decides between putting
    // the value back and removing it.
    if (old)
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
