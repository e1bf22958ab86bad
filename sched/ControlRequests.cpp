/*
 * Builds and reads the one-line JSON messages exchanged with the running copy. On the receiving
 * side a line goes to AnswerControlRequestLater first and, when that returns false, to
 * AnswerControlRequest; both take the arguments out with commandArguments and parse them as a
 * command line. Results go back through AnswerLine, which ParseAnswer reverses. Arguments and
 * output pass through bytesValue on the way out and readBytes on the way in, so those two have to
 * change together.
 */
#include "sched/ControlRequests.h"

#include "core/Texts.h"
#include "sched/GuideExplain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// The compact form has no line breaks of its own, and a newline inside a string is written as an
// escape, so a message stays on one line. The line's ending is not added here.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text as a JSON string; bytes that are not UTF-8 (a file name as typed) as
// {"bytes": base64}, so that they arrive exactly as they left.
QJsonValue bytesValue(const std::string& bytes)
{
    const QByteArray raw = QByteArray::fromStdString(bytes);
    const QString text = QString::fromUtf8(raw);
    // Invalid bytes decode to U+FFFD and do not encode back to themselves: FF would return as EF
    // BF BD, so the comparison fails and the base64 form is used.
    if (text.toUtf8() == raw)
        return text;
    return QJsonObject { { "bytes", QString::fromLatin1(raw.toBase64()) } };
}

// Reverses bytesValue. On false, bytes is left as it was, so ParseAnswer ends up with an empty
// string for a missing or malformed field.
bool readBytes(const QJsonValue& value, std::string& bytes)
{
    if (value.isString()) {
        bytes = value.toString().toStdString();
        return true;
    }
    const QJsonValue encoded = value.toObject().value(QLatin1String("bytes"));
    if (!value.isObject() || !encoded.isString())
        return false;
    // Without the abort option Qt skips invalid characters, and a damaged value would turn into
    // different bytes instead of being refused.
    const auto decoded
        = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    bytes = decoded.decoded.toStdString();
    return true;
}

} // namespace

QByteArray CommandRequest(const std::vector<std::string>& arguments)
{
    QJsonArray args;
    for (const std::string& argument : arguments)
        args.append(bytesValue(argument));
    return compact({ { "v", 1 }, { "kind", "command" }, { "args", args } });
}

QByteArray ShowRequest()
{
    return compact({ { "v", 1 }, { "kind", "show" } });
}

QByteArray StandDownRequest()
{
    return compact({ { "v", 1 }, { "kind", "stand-down" } });
}

bool IsStandDownRequest(const QByteArray& line)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    return object.value(QLatin1String("v")).toInt() == 1
        && object.value(QLatin1String("kind")).toString() == QLatin1String("stand-down");
}

QByteArray AnswerLine(const CommandResult& result)
{
    return compact(
        { { "exit", result.exitCode }, { "out", bytesValue(result.out) }, { "err", bytesValue(result.err) } });
}

CommandResult ParseAnswer(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject object = document.object();
    if (!document.isObject() || !object.value(QLatin1String("exit")).isDouble())
        return { ExitNotDone, {}, Text("cli.bad-answer") + "\n" };
    // toInt falls back when the number is not whole: an exit of 1.5 passes isDouble above but
    // becomes ExitNotDone.
    CommandResult result { object.value(QLatin1String("exit")).toInt(ExitNotDone), {}, {} };
    readBytes(object.value(QLatin1String("out")), result.out);
    readBytes(object.value(QLatin1String("err")), result.err);
    return result;
}

namespace {

// The arguments of a well-formed command request; none for anything else.
std::optional<std::vector<std::string>> commandArguments(const QJsonObject& object)
{
    if (object.value(QLatin1String("v")).toInt() != 1
        || object.value(QLatin1String("kind")).toString() != QLatin1String("command")
        || !object.value(QLatin1String("args")).isArray())
        return std::nullopt;
    std::vector<std::string> arguments;
    for (const QJsonValue& value : object.value(QLatin1String("args")).toArray()) {
        std::string argument;
        // One unreadable argument rejects the whole request, so a command does not run with an
        // argument missing.
        if (!readBytes(value, argument))
            return std::nullopt;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

} // namespace

QByteArray AnswerControlRequest(
    const QByteArray& line, TaskCommandHost& host, const std::function<CommandResult()>& show)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject object = document.object();
    const QString kind = object.value(QLatin1String("kind")).toString();
    if (!document.isObject() || object.value(QLatin1String("v")).toInt() != 1)
        return AnswerLine({ ExitUsage, {}, Text("cli.bad-request") + "\n" });
    if (kind == QLatin1String("show"))
        return AnswerLine(show());
    // A stand-down line also ends as a bad request, since only the kind "command" gives arguments;
    // it has to be picked out with IsStandDownRequest beforehand.
    const std::optional<std::vector<std::string>> arguments = commandArguments(object);
    if (!arguments)
        return AnswerLine({ ExitUsage, {}, Text("cli.bad-request") + "\n" });
    const ParsedCommandLine parsed = ParseCommandLine(*arguments);
    // Only the task commands run here: never the window, the headless mode or anything else.
    if (parsed.mode != RunMode::Command)
        return AnswerLine({ ExitUsage, {}, Text("cli.bad-request") + "\n" });
    return AnswerLine(RunTaskCommand(parsed, host));
}

bool AnswerControlRequestLater(
    const QByteArray& line, const std::function<void(const QByteArray&)>& reply, QObject* owner)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const std::optional<std::vector<std::string>> arguments = commandArguments(document.object());
    if (!document.isObject() || !arguments)
        return false;
    const ParsedCommandLine parsed = ParseCommandLine(*arguments);
    // A faulty --explain line, or one that asks for help, is left to AnswerControlRequest, so no
    // worker is started for it.
    if (parsed.mode != RunMode::Command || !parsed.error.empty() || parsed.commandHelp
        || parsed.command != CommandKind::Explain)
        return false;
    // reply is captured by copy because it is called after this function has returned.
    GuideExplainer::start(
        parsed.programmeId, [reply](const CommandResult& result) { reply(AnswerLine(result)); }, owner);
    return true;
}

QByteArray StartingAnswer(const QByteArray& line)
{
    // The version is not looked at: a line other than a show request, even one that does not
    // parse, gets the still-starting failure.
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.value(QLatin1String("kind")).toString() == QLatin1String("show"))
        return AnswerLine({});
    return AnswerLine({ ExitNotDone, {}, Text("cli.starting") + "\n" });
}

QByteArray RefusalAnswer()
{
    return AnswerLine({ ExitNotDone, {}, Text("cli.refused") + "\n" });
}
