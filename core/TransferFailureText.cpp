/*
 * Turns the failure kind of a transfer result into a text for the user. TransferFailureText
 * supplies the current language and TransferFailureTextIn does the mapping, with one text key for
 * each kind.
 */
#include "core/TransferFailureText.h"

#include "core/Language.h"
#include "core/Texts.h"

std::string TransferFailureTextIn(int32_t languageBase, const TransferResult& result)
{
    // Binds the language once, so that each case below names only its key and arguments.
    auto text = [&](const char* key, const std::vector<std::string>& arguments = {}) {
        return TextIn(languageBase, key, arguments);
    };
    switch (result.failure) {
    case TransferFailure::None:
        // No failure gives an empty string, not a text that says so.
        return {};
    case TransferFailure::Unavailable:
        return text("fault.transfer.unavailable");
    case TransferFailure::ResolveHost:
        return text("fault.transfer.resolve_host");
    case TransferFailure::Connect:
        return text("fault.transfer.connect");
    case TransferFailure::TimedOut:
        return text("fault.transfer.timed_out");
    case TransferFailure::ConnectionLost:
        return text("fault.transfer.connection_lost");
    case TransferFailure::HttpStatus:
        // The status number fills %1, since the kind alone does not tell a 404 from a 500.
        return text("fault.transfer.http_status", { std::to_string(result.httpStatus) });
    case TransferFailure::LoginDenied:
        return text("fault.transfer.login_denied");
    case TransferFailure::AccessDenied:
        return text("fault.transfer.access_denied");
    case TransferFailure::FileMissing:
        return text("fault.transfer.file_missing");
    case TransferFailure::Tls:
        return text("fault.transfer.tls");
    case TransferFailure::TooLarge:
        return text("fault.transfer.too_large");
    case TransferFailure::WriteFailed:
        return text("fault.transfer.write_failed");
    case TransferFailure::Other:
        break;
    }
    // Reached by Other, and by a value that has no case above. The switch has no default, so a
    // compiler can warn when a new kind is left out.
    return text("fault.transfer.other", { result.error });
}

std::string TransferFailureText(const TransferResult& result)
{
    return TransferFailureTextIn(LanguageBase, result);
}
