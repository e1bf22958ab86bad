#pragma once

#include <string>
#include <vector>

// Splits a command line into arguments by the rules Microsoft documents for
// the C runtime (and CommandLineToArgvW):
// - the first argument (the program) ends at the first blank or tab outside
//   double quotes; its quotes are removed and backslashes are literal there;
// - the other arguments are separated by blanks and tabs outside quotes; a
//   double quote opens or closes a quoted part anywhere in an argument;
// - 2n backslashes before a double quote give n backslashes and the quote
//   delimits; 2n+1 give n backslashes and a literal quote; backslashes not
//   before a quote are literal;
// - inside a quoted part, two double quotes give one literal quote.
// The command lines the program builds reach the player exactly as they
// would on Windows.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The text of one argument (not the program) that SplitCommandLine turns back
// into exactly that argument: unchanged when it is not empty and holds no
// blank, tab, newline or double quote; otherwise in double quotes, with
// backslashes doubled before a quote and at the end and quotes escaped.
std::string QuoteArgument(const std::string& argument);

// The text that, put between two double quotes of a command line, splits
// back into exactly this text (quotes escaped, backslashes before a quote or
// at the end doubled). Plain text without quotes or backslashes stays as it is.
std::string EscapeInsideQuotes(const std::string& text);
