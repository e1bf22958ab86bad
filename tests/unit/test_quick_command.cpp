// The quick way of a command (app/QuickCommand.h, app/QuickJson.h) against
// the forms the running copy reads and writes (sched/ControlRequests.h): a
// request it builds must read as the full client's, an answer must read as
// the full client reads it.
#include "app/QuickCommand.h"
#include "app/QuickJson.h"
#include "core/CommandLine.h"
#include "sched/ControlRequests.h"
#include "sched/GuideCommands.h"

#include <QJsonDocument>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Text of every kind an argument or an answer carries: JSON's special
// characters, UTF-8 of two, three and four bytes, and bytes that are not
// UTF-8 (a stray byte, an overlong form, a surrogate, a cut sequence, a code
// point above U+10FFFF).
const std::vector<std::string> Texts = {
    "",
    "News One",
    "quote \" backslash \\ slash /",
    "tab\tline\nreturn\rbell\x07 unit\x1f del\x7f",
    "Dnevnik \xc4\x8d\xc5\xa1\xc5\xbe \xc4\x86\xc4\x90",
    "\xe2\x82\xac 100 \xf0\x9f\x93\xba",
    "/video/\xff\xfe.ts",
    "overlong \xc0\xaf",
    "surrogate \xed\xa0\x80",
    "cut \xe2\x82",
    "above \xf4\x90\x80\x80",
    "noncharacter \xef\xbf\xbe",
    "latin-1 caf\xe9",
};

QJsonDocument parsed(const std::string& line)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document;
}

TEST(QuickCommand, RequestReadsAsTheFullClientsRequest)
{
    for (const std::string& text : Texts) {
        const std::vector<std::string> arguments = { "--add", "--channel", text, "--file=" + text };
        EXPECT_EQ(parsed(QuickCommandRequest(arguments)), parsed(CommandRequest(arguments).toStdString()))
            << "argument: " << text;
    }
}

TEST(QuickCommand, DoneAnswerReadsAsTheFullClientReadsIt)
{
    for (const std::string& out : Texts)
        for (const std::string& err : { std::string(), std::string("Task 3 added.\nsecond line\n"), out }) {
            const std::string line = AnswerLine({ ExitDone, out, err }).toStdString();
            std::string gotOut = "stale";
            std::string gotErr = "stale";
            ASSERT_TRUE(ReadDoneAnswer(line, gotOut, gotErr)) << line;
            EXPECT_EQ(gotOut, out) << line;
            EXPECT_EQ(gotErr, err) << line;
        }
}

TEST(QuickCommand, OtherAnswersAreLeftToTheFullClient)
{
    const std::vector<std::string> lines = {
        AnswerLine({ ExitNotDone, "", "still starting\n" }).toStdString(),
        AnswerLine({ ExitUsage, "", "bad\n" }).toStdString(),
        RefusalAnswer().toStdString(),
        "",
        "{",
        "[]",
        "{\"exit\":0,\"out\":\"a\"}",
        "{\"exit\":0,\"out\":\"a\",\"err\":\"b\"",
        "{\"exit\":0,\"out\":\"a\",\"err\":\"b\"} trailing",
        "{\"exit\":\"0\",\"out\":\"a\",\"err\":\"b\"}",
        "{\"exit\":0,\"out\":\"\\ud800\",\"err\":\"\"}",
        "{\"exit\":0,\"out\":\"\\udc00\\ud800\",\"err\":\"\"}",
        "{\"exit\":0,\"out\":\"\\x41\",\"err\":\"\"}",
        "{\"exit\":0,\"out\":{\"bytes\":\"not base64!\"},\"err\":\"\"}",
        "{\"exit\":0,\"out\":{\"bytes\":\"QQ=A\"},\"err\":\"\"}",
        "{\"exit\":0,\"out\":{\"bytes\":\"QQ\"},\"err\":\"\"}",
        "{\"exit\":0,\"out\":\"raw \xff byte\",\"err\":\"\"}",
        "{\"exit\":0,\"exit\":1,\"out\":\"\",\"err\":\"\"}",
    };
    for (const std::string& line : lines) {
        std::string out;
        std::string err;
        EXPECT_FALSE(ReadDoneAnswer(line, out, err)) << line;
    }
}

TEST(QuickCommand, CommandsForTheRunningCopy)
{
    for (const char* first : { "--list", "--add", "--add=x", "--remove", "--record", "--stop", "--check", "--history",
             "--record-programme" })
        EXPECT_TRUE(GoesToRunningCopy({ first, "--help" })) << first;
    // The guide's commands run in the command process; the rest is not a command for it.
    for (const char* first : { "--guide-update", "--guide", "--guide-search", "--headless", "--help", "--version",
             "/MIN", "--lists", "--unknown", "list" })
        EXPECT_FALSE(GoesToRunningCopy({ first })) << first;
    EXPECT_FALSE(GoesToRunningCopy({}));
}

// Every command of the command line: the quick way takes exactly those that
// the full client gives to the running copy.
TEST(QuickCommand, TakesEveryCommandTheRunningCopyCarriesOut)
{
    int commands = 0;
    for (int kind = static_cast<int>(CommandKind::List);; ++kind) {
        const std::string name = CommandName(static_cast<CommandKind>(kind));
        if (name.empty())
            break;
        ++commands;
        ASSERT_EQ(ParseCommandLine({ name }).mode, RunMode::Command) << name;
        EXPECT_EQ(GoesToRunningCopy({ name }), !RunsInCommandProcess(static_cast<CommandKind>(kind))) << name;
    }
    EXPECT_GE(commands, 11);
}

// Regression test: a file name that is not UTF-8 lost its bytes when it was
// made absolute (through QString); it keeps them now.
TEST(QuickCommand, FileMadeAbsoluteFromTheCurrentFolderWithItsBytes)
{
    char* folder = ::getcwd(nullptr, 0);
    ASSERT_NE(folder, nullptr);
    const std::string current = std::string(folder) + (std::string(folder) == "/" ? "" : "/");
    std::free(folder);
    std::vector<std::string> arguments = { "--add", "--file", "rec/\xff\xe9.ts", "--file=sub/a.ts", "--file", "bare.ts",
        "--file=/abs/b.ts", "--channel", "x/y", "--file" };
    ASSERT_TRUE(WithAbsoluteFile(arguments));
    const std::vector<std::string> expected = { "--add", "--file", current + "rec/\xff\xe9.ts",
        "--file=" + current + "sub/a.ts", "--file", "bare.ts", "--file=/abs/b.ts", "--channel", "x/y", "--file" };
    EXPECT_EQ(arguments, expected);
}

} // namespace
