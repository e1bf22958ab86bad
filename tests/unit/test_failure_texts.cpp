// The causes of failed downloads and of a computer that cannot be woken, told
// in the interface language: every mapped cause in all three languages, then
// the causes the real wake timer layer gives.
#include "TestEnvironment.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "core/TransferFailureText.h"
#include "platform/WakeTimer.h"
#include "sched/WakeNotice.h"

#include <cerrno>
#include <cstring>

namespace {

// Sets the language for the whole process, not just for one test. Tests that call it go back to
// ENU at their end, so that later tests do not run in Slovenian or Croatian.
void useLanguage(const char* code)
{
    // The code alone is only the setting; ApplyLanguageSetting has to follow for the texts to
    // change.
    GUILng = code;
    ApplyLanguageSetting();
}

// Builds the result of a failed download without any network. The default detail is a marker word
// that the test below searches for in the finished text, to catch a named cause that lets it
// through.
TransferResult failed(TransferFailure failure, long httpStatus = 0, const std::string& detail = "detail")
{
    TransferResult result;
    result.failure = failure;
    result.httpStatus = httpStatus;
    result.error = detail;
    return result;
}

} // namespace

TEST(TransferFailureText, EveryCauseInEachLanguage)
{
    struct Case {
        TransferResult result;
        const char* english;
        const char* slovenian;
        const char* croatian;
    };
    // One row for each named cause, with the full sentence in each language. The status 404 and
    // the text "Unsupported protocol" must reappear inside the sentence, so those rows also prove
    // that the values are filled in for every language.
    const Case cases[] = {
        { failed(TransferFailure::Unavailable),
            "the network functions cannot be used (the module libvelnaro-net.so or libcurl cannot be loaded)",
            "omrežnih funkcij ni mogoče uporabiti (modula libvelnaro-net.so ali knjižnice libcurl ni mogoče naložiti)",
            "mrežne funkcije ne mogu se koristiti (modul libvelnaro-net.so ili biblioteka libcurl ne može se "
            "učitati)" },
        { failed(TransferFailure::ResolveHost), "the server's name could not be found",
            "imena strežnika ni bilo mogoče najti", "naziv poslužitelja nije pronađen" },
        { failed(TransferFailure::Connect),
            "could not connect to the server (nothing answers at that address and port)",
            "povezava s strežnikom ni uspela (na tem naslovu in vratih se nič ne odziva)",
            "povezivanje s poslužiteljem nije uspjelo (na toj adresi i portu ništa ne odgovara)" },
        { failed(TransferFailure::TimedOut), "the server took too long to answer", "strežnik se ni odzval dovolj hitro",
            "poslužitelj nije odgovorio dovoljno brzo" },
        { failed(TransferFailure::ConnectionLost), "the server broke off the connection",
            "strežnik je prekinil povezavo", "poslužitelj je prekinuo vezu" },
        { failed(TransferFailure::HttpStatus, 404), "the server answered with HTTP error 404",
            "strežnik je odgovoril z napako HTTP 404", "poslužitelj je odgovorio HTTP pogreškom 404" },
        { failed(TransferFailure::LoginDenied), "the server refused the login", "strežnik je zavrnil prijavo",
            "poslužitelj je odbio prijavu" },
        { failed(TransferFailure::AccessDenied), "the server refused access to the file",
            "strežnik je zavrnil dostop do datoteke", "poslužitelj je odbio pristup datoteci" },
        { failed(TransferFailure::FileMissing), "the file does not exist on the server",
            "datoteka na strežniku ne obstaja", "datoteka ne postoji na poslužitelju" },
        { failed(TransferFailure::Tls), "the secure connection to the server failed (certificate or encryption)",
            "varna povezava s strežnikom ni uspela (potrdilo ali šifriranje)",
            "sigurna veza s poslužiteljem nije uspjela (certifikat ili šifriranje)" },
        { failed(TransferFailure::TooLarge), "the file on the server is larger than Velnaro accepts",
            "datoteka na strežniku je večja, kot jo Velnaro sprejme",
            "datoteka na poslužitelju veća je nego što Velnaro prihvaća" },
        { failed(TransferFailure::WriteFailed), "the received data could not be saved",
            "prejetih podatkov ni bilo mogoče shraniti", "primljeni podaci nisu se mogli spremiti" },
        // Only here does libcurl's own text say what happened.
        { failed(TransferFailure::Other, 0, "Unsupported protocol"), "the transfer failed (Unsupported protocol)",
            "prenos ni uspel (Unsupported protocol)", "prijenos nije uspio (Unsupported protocol)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        // The language is passed as a number, 100 for English, 200 for Slovenian and 300 for
        // Croatian, so this test neither reads nor changes the current language.
        EXPECT_EQ(TransferFailureTextIn(100, c.result), c.english);
        EXPECT_EQ(TransferFailureTextIn(200, c.result), c.slovenian);
        EXPECT_EQ(TransferFailureTextIn(300, c.result), c.croatian);
        // The detail of a named cause stays out of the user's text.
        if (c.result.failure != TransferFailure::Other) {
            EXPECT_EQ(TransferFailureTextIn(200, c.result).find("detail"), std::string::npos);
        }
    }
    // No failure gives an empty text, even though the result still carries the detail "detail".
    EXPECT_EQ(TransferFailureTextIn(200, failed(TransferFailure::None)), "");
}

TEST(WakeCauseText, EveryCauseInEachLanguage)
{
    struct Case {
        // A std::string and not a pointer, because some causes are put together at run time from a
        // path or prefix and the system's error text.
        std::string cause;
        const char* english;
        const char* slovenian;
        const char* croatian;
    };
    const std::string helper = "/usr/libexec/velnaro/velnaro-wake-helper";
    // The causes are plain English texts and are recognised by their wording. The rows with
    // strerror expect the C library's English messages, so they depend on the process running with
    // untranslated system messages. In a composed cause the parts are handled separately: the path
    // before ": " stays, and "No such file or directory" after it is translated.
    const Case cases[] = {
        { WakeCauseNoHelper, "the wake helper is not installed", "pomočnik za bujenje ni nameščen",
            "pomoćnik za buđenje nije instaliran" },
        { WakeCauseHelperSilent, "the wake helper did not answer", "pomočnik za bujenje se ni odzval",
            "pomoćnik za buđenje nije odgovorio" },
        { std::strerror(EPERM), "Operation not permitted", "Dejanje ni dovoljeno", "Radnja nije dopuštena" },
        // A helper that could not be started keeps its path.
        { helper + ": " + std::strerror(ENOENT), "/usr/libexec/velnaro/velnaro-wake-helper: No such file or directory",
            "/usr/libexec/velnaro/velnaro-wake-helper: Datoteka ali mapa ne obstaja",
            "/usr/libexec/velnaro/velnaro-wake-helper: Datoteka ili mapa ne postoji" },
        { WakeCauseNoTimer + std::string(std::strerror(EMFILE)), "no timer can be made at all: Too many open files",
            "ni mogoče ustvariti nobenega časovnika: Preveč odprtih datotek",
            "ne može se stvoriti nijedan mjerač vremena: Previše otvorenih datoteka" },
        // Words of nobody's making stay as they are.
        { "something else", "something else", "something else", "something else" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        // WakeCauseText takes no language and uses the current one, so it has to be switched
        // before each comparison.
        useLanguage("ENU");
        EXPECT_EQ(WakeCauseText(c.cause), c.english);
        useLanguage("SLV");
        EXPECT_EQ(WakeCauseText(c.cause), c.slovenian);
        useLanguage("HRV");
        EXPECT_EQ(WakeCauseText(c.cause), c.croatian);
    }
    useLanguage("ENU");
}

// The causes as the real helper timer gives them: a helper that is not
// there, and one that ends without a word.
TEST(WakeCauseText, CausesOfTheRealHelperTimer)
{
    std::string missing;
    // The path does not exist, so starting it fails with ENOENT, and the cause holds both the path
    // and the system's text.
    EXPECT_EQ(CreateHelperWakeTimer({ "/nonexistent/velnaro-wake-helper" }, &missing), nullptr);
    std::string silent;
    // /bin/true starts properly and ends at once without output, which stands for an installed
    // helper that gives no answer.
    EXPECT_EQ(CreateHelperWakeTimer({ "/bin/true" }, &silent), nullptr);
    std::string none;
    // An empty command means that there is no helper to start at all, a different cause from a
    // path that fails.
    EXPECT_EQ(CreateHelperWakeTimer({}, &none), nullptr);
    // The language is chosen only after the causes were collected: they are kept in English and
    // translated when shown.
    useLanguage("SLV");
    EXPECT_EQ(WakeCauseText(missing), "/nonexistent/velnaro-wake-helper: Datoteka ali mapa ne obstaja");
    EXPECT_EQ(WakeCauseText(silent), "pomočnik za bujenje se ni odzval");
    EXPECT_EQ(WakeCauseText(none), "pomočnik za bujenje ni nameščen");
    // Two causes joined by "; " must each be translated on their own. Looked up as one text, the
    // pair would match no known cause and stay in English.
    const std::string notice = WakeNoticeText(std::string(std::strerror(EPERM)) + "; " + silent);
    // Only the part in brackets is compared, so the sentence around it can change without breaking
    // this test.
    EXPECT_NE(notice.find("(Dejanje ni dovoljeno; pomočnik za bujenje se ni odzval)"), std::string::npos) << notice;
    useLanguage("ENU");
}
