/*
 * Builds and reads the JSON lines that two copies of the program exchange. AnswerControlRequest
 * checks the version, then either calls show or parses the arguments and runs a task command on
 * the host. Its results and its refusals alike go back through AnswerLine, so the asking side can
 * read both with ParseAnswer.
 */
#include "sched/ControlRequests.h"

#include "core/Texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray compact(const QJsonObject& object)
{
    // Compact output has no line breaks, and those inside strings are escaped, so the object stays
    // on one line; the line end is not added here.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray CommandRequest(const std::vector<std::string>& arguments)
{
    QJsonArray args;
    for (const std::string& argument : arguments)
        args.append(QString::fromStdString(argument));
    return compact({ { "v", 1 }, { "kind", "command" }, { "args", args } });
}

QByteArray ShowRequest()
{
    return compact({ { "v", 1 }, { "kind", "show" } });
}

QByteArray AnswerLine(const CommandResult& result)
{
    return compact({ { "exit", result.exitCode }, { "out", QString::fromStdString(result.out) },
        { "err", QString::fromStdString(result.err) } });
}

CommandResult ParseAnswer(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject object = document.object();
    if (!document.isObject() || !object.value(QLatin1String("exit")).isDouble())
        return { ExitNotDone, {}, Text("cli.bad-answer") + "\n" };
    // toInt falls back to ExitNotDone for a number that is not whole, such as 1.5, so it cannot
    // read as success.
    return { object.value(QLatin1String("exit")).toInt(ExitNotDone),
        object.value(QLatin1String("out")).toString().toStdString(),
        object.value(QLatin1String("err")).toString().toStdString() };
}

QByteArray AnswerControlRequest(
    const QByteArray& line, TaskCommandHost& host, const std::function<CommandResult()>& show)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject object = document.object();
    const QString kind = object.value(QLatin1String("kind")).toString();
    // A missing or non-numeric "v" reads as 0 and is refused here as well.
    if (!document.isObject() || object.value(QLatin1String("v")).toInt() != 1)
        return AnswerLine({ ExitUsage, {}, Text("cli.bad-request") + "\n" });
    if (kind == QLatin1String("show"))
        return AnswerLine(show());
    if (kind != QLatin1String("command") || !object.value(QLatin1String("args")).isArray())
        return AnswerLine({ ExitUsage, {}, Text("cli.bad-request") + "\n" });
    std::vector<std::string> arguments;
    for (const QJsonValue& value : object.value(QLatin1String("args")).toArray()) {
        // One argument that is no string refuses the whole request; toString() would turn a number
        // into an empty argument.
        if (!value.isString())
            return AnswerLine({ ExitUsage, {}, Text("cli.bad-request") + "\n" });
        arguments.push_back(value.toString().toStdString());
    }
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    // Only the task commands run here: never the window, the headless mode or anything else.
    if (parsed.mode != RunMode::Command)
        return AnswerLine({ ExitUsage, {}, Text("cli.bad-request") + "\n" });
    return AnswerLine(RunTaskCommand(parsed, host));
}

QByteArray StartingAnswer(const QByteArray& line)
{
    // A line that does not parse gives an empty object, so it is answered like a command: not
    // done.
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.value(QLatin1String("kind")).toString() == QLatin1String("show"))
        return AnswerLine({});
    return AnswerLine({ ExitNotDone, {}, Text("cli.starting") + "\n" });
}

QByteArray RefusalAnswer()
{
    return AnswerLine({ ExitNotDone, {}, Text("cli.refused") + "\n" });
}
