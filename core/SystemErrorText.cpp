/*
 * Turns an errno value into text for the user. A value found in the table gives its symbolic name,
 * which becomes the tail of a text key looked up in the wanted language; any other value goes to
 * the C library. The name lookup alone decides between the two, so a value added to the table
 * needs a keyed text too.
 */
#include "core/SystemErrorText.h"

#include "core/Language.h"
#include "core/Texts.h"

#include <cerrno>
#include <cstring>
#include <locale.h>

namespace {

struct Known {
    int value;
    const char* name;
};

// The causes a user of Velnaro meets: saving, loading, locking, downloading.
constexpr Known known[] = {
    { ENOSPC, "ENOSPC" },
    { EDQUOT, "EDQUOT" },
    { EACCES, "EACCES" },
    { EPERM, "EPERM" },
    { ENOENT, "ENOENT" },
    { EROFS, "EROFS" },
    { EIO, "EIO" },
    { EEXIST, "EEXIST" },
    { EISDIR, "EISDIR" },
    { ENOTDIR, "ENOTDIR" },
    { ELOOP, "ELOOP" },
    { ENAMETOOLONG, "ENAMETOOLONG" },
    { EMFILE, "EMFILE" },
    { ENFILE, "ENFILE" },
    { EFBIG, "EFBIG" },
    { EBUSY, "EBUSY" },
    { ENOMEM, "ENOMEM" },
    { ENXIO, "ENXIO" },
    { EXDEV, "EXDEV" },
    { EAGAIN, "EAGAIN" },
    { ETXTBSY, "ETXTBSY" },
    { ESRCH, "ESRCH" },
    { EINVAL, "EINVAL" },
    { ETIMEDOUT, "ETIMEDOUT" },
    { ECONNREFUSED, "ECONNREFUSED" },
    { EHOSTUNREACH, "EHOSTUNREACH" },
    { ENETUNREACH, "ENETUNREACH" },
};

std::string libraryText(int errorNumber)
{
    // The C locale's text: English, whatever locale the process runs in.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // Null when newlocale failed; strerror_r then answers in the process's own locale.
    if (c)
        return ::strerror_l(errorNumber, c);
    char buffer[256];
    // The GNU strerror_r may return a text outside buffer, so its result is used.
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

} // namespace

std::string SystemErrorName(int errorNumber)
{
    for (const Known& entry : known)
        if (entry.value == errorNumber)
            return entry.name;
    return {};
}

std::string SystemErrorTextIn(int languageBase, int errorNumber)
{
    const std::string name = SystemErrorName(errorNumber);
    // ENOSPC leads to "fault.errno.ENOSPC"; 0 has no entry and goes to the library.
    if (name.empty())
        return libraryText(errorNumber);
    return TextIn(languageBase, "fault.errno." + name);
}

std::string SystemErrorText(int errorNumber)
{
    return SystemErrorTextIn(LanguageBase, errorNumber);
}
