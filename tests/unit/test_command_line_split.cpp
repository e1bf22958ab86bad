/*
 * Checks that a command line is split into arguments by Microsoft's rules and that quoting is the
 * exact reverse. A table feeds fixed lines to SplitCommandLine and compares the whole list,
 * program name included. The quoting tests first pin down the exact text for chosen arguments,
 * then send texts through QuoteArgument or EscapeInsideQuotes and back through SplitCommandLine. A
 * change to one side therefore has to be matched on the other.
 */
#include "platform/CommandLineSplit.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string line;
    Args expected;
};

// Microsoft's "Parsing C++ command-line arguments" table (the program is "p"),
// and the rules it states, one row per rule.
const SplitCase SplitCases[] = {
    { "quoted_blanks_one_argument", R"(p "a b c" d e)", { "p", "a b c", "d", "e" } },
    { "escaped_quote_and_lone_backslash", R"(p "ab\"c" "\\" d)", { "p", "ab\"c", "\\", "d" } },
    { "backslashes_literal_and_quotes_mid_argument", R"(p a\\\b d"e f"g h)", { "p", R"(a\\\b)", "de fg", "h" } },
    { "odd_backslashes_before_quote", R"(p a\\\"b c d)", { "p", R"(a\"b)", "c", "d" } },
    { "even_backslashes_before_quote", R"(p a\\\\"b c" d e)", { "p", R"(a\\b c)", "d", "e" } },
    { "doubled_quote_inside_quotes", R"(p a"b"" c d)", { "p", "ab\" c d" } },
    { "tabs_and_runs_of_blanks_separate", "p \t a  \t b\t", { "p", "a", "b" } },
    { "empty_quoted_argument", R"(p "" x)", { "p", "", "x" } },
    { "unclosed_quote_runs_to_end", R"(p "a b)", { "p", "a b" } },
    { "backslashes_at_end_literal", R"(p a\\)", { "p", R"(a\\)" } },
    { "program_quotes_removed_backslashes_literal", R"("C:\Program Files\x\" arg)",
        { R"(C:\Program Files\x\)", "arg" } },
    { "program_quoted_in_the_middle", R"(/opt/my" "vlc/vlc x)", { "/opt/my vlc/vlc", "x" } },
    { "program_only", "/usr/bin/vlc", { "/usr/bin/vlc" } },
    { "leading_blank_gives_empty_program", " x", { "", "x" } },
    { "empty_line_gives_nothing", "", {} },
    { "newline_is_not_a_separator", "p a\nb", { "p", "a\nb" } },
    { "stream_output_chain_loses_its_quotes",
        R"(vlc udp://@:1 :sout=#duplicate{dst=std{access=file,mux=ts,dst="/home/u/Videos/my news.ts"}})",
        { "vlc", "udp://@:1", ":sout=#duplicate{dst=std{access=file,mux=ts,dst=/home/u/Videos/my news.ts}}" } },
};

class SplitTable : public ::testing::TestWithParam<SplitCase> { };

TEST_P(SplitTable, GivesTheDocumentedArguments)
{
    EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().expected) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(MicrosoftRules, SplitTable, ::testing::ValuesIn(SplitCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuoteArgument, PlainArgumentsStayAsTheyAre)
{
    EXPECT_EQ(QuoteArgument("udp://239.0.0.1:1234"), "udp://239.0.0.1:1234");
    EXPECT_EQ(QuoteArgument(R"(a\b)"), R"(a\b)");
    EXPECT_EQ(QuoteArgument("rtsp://host/my channel"), "\"rtsp://host/my channel\"");
    // Without the quotes an empty argument would vanish between two blanks when the line is split.
    EXPECT_EQ(QuoteArgument(""), "\"\"");
    EXPECT_EQ(QuoteArgument(R"(say "hi")"), R"("say \"hi\"")");
    // The backslash before the blank stays single, while the last one is doubled because the
    // closing quote follows it.
    EXPECT_EQ(QuoteArgument(R"(dir\ x\)"), R"("dir\ x\\")");
}

TEST(EscapeInsideQuotes, SplitsBackBetweenQuotes)
{
    for (const std::string text : { "", "plain", R"(a"b)", R"(end\)", R"(\\")", R"(\"\)", "x y\t z", R"(\\\\)" }) {
        // EscapeInsideQuotes adds no surrounding quotes, so they are put on here. A text ending in
        // a backslash would otherwise escape the closing one.
        const Args args = SplitCommandLine("p \"" + EscapeInsideQuotes(text) + "\"");
        ASSERT_EQ(args.size(), 2u) << text;
        EXPECT_EQ(args[1], text);
    }
    EXPECT_EQ(EscapeInsideQuotes("/home/u/Videos/news.ts"), "/home/u/Videos/news.ts");
}

// Every argument, however odd, survives quoting and splitting unchanged, and
// a list of them keeps its length.
TEST(QuoteArgument, RoundTripsRandomArguments)
{
    // The fixed seed gives the same arguments on each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    // Mostly characters with a meaning to the splitter or to stream output chains, so that awkward
    // runs such as backslashes before a quote come up often.
    const std::string alphabet = "ab \t\"\\:{}=,\n'";
    for (int round = 0; round < 20000; ++round) {
        Args args { "/opt/vlc/vlc" };
        // The program stands unquoted, since its part of the line follows other rules: backslashes
        // there are literal even before a quote.
        std::string line = args[0];
        const int count = static_cast<int>(random() % 5);
        for (int k = 0; k < count; ++k) {
            std::string arg;
            // Lengths run from 0 to 7, so empty arguments are covered too.
            const int length = static_cast<int>(random() % 8);
            for (int c = 0; c < length; ++c)
                arg += alphabet[random() % alphabet.size()];
            args.push_back(arg);
            line += " " + QuoteArgument(arg);
        }
        ASSERT_EQ(SplitCommandLine(line), args) << line;
    }
}

} // namespace
