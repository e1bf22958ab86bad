/*
 * Splits a command line into arguments and quotes single arguments so that they can be read back.
 * The two directions mirror each other: what QuoteArgument writes, the argument loop of
 * SplitCommandLine turns back into the same text. This does not hold for the first word, the
 * program, where a backslash never escapes a quote.
 */
#include "platform/CommandLineSplit.h"

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> args;
    const size_t n = commandLine.size();
    size_t i = 0;

    // The program: quotes group, backslashes are literal, no escapes.
    {
        std::string program;
        bool quoted = false;
        while (i < n && (quoted || !IsSeparator(commandLine[i]))) {
            if (commandLine[i] == '"')
                quoted = !quoted;
            else
                program += commandLine[i];
            ++i;
        }
        // An empty line gives no arguments at all, while a line that starts with a blank gives an
        // empty program name.
        if (n == 0)
            return args;
        args.push_back(std::move(program));
    }

    for (;;) {
        while (i < n && IsSeparator(commandLine[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsSeparator(commandLine[i]))) {
            if (commandLine[i] == '\\') {
                size_t backslashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                // Backslashes count as escapes only before a quote. Three and a quote give one
                // backslash and a literal quote; two and a quote give one backslash, and the quote
                // then opens or closes a part.
                if (i < n && commandLine[i] == '"') {
                    arg.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                    // An even count leaves the quote to delimit below.
                } else {
                    arg.append(backslashes, '\\');
                }
                continue;
            }
            if (commandLine[i] == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    // "" inside a quoted part: one literal quote, still quoted.
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            arg += commandLine[i];
            ++i;
        }
        // Added even when empty, so that "" on the line arrives as an empty argument.
        args.push_back(std::move(arg));
    }
    return args;
}

std::string EscapeInsideQuotes(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The run before a quote is doubled and one more escapes the quote: one backslash and
            // a quote become three backslashes and a quote.
            out.append(2 * backslashes + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        // Only backslashes directly before a quote matter, so any other character ends the run.
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so that they stay literal.
    out.append(2 * backslashes, '\\');
    return out;
}

std::string QuoteArgument(const std::string& argument)
{
    // An empty argument must be quoted, or it would vanish between the separators.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    return '"' + EscapeInsideQuotes(argument) + '"';
}
