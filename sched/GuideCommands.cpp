/*
 * Reads the guide store for listings and searches, has it built anew on an update, and turns a
 * programme into a recording task. RunGuideCommandHere carries out an update itself and passes the
 * other commands to RunGuideQuery, which gives its listings as text or JSON. RecordProgramme looks
 * the programme up, has ProgrammeTask build the record, appends it to the task table and then
 * links the two. That path uses the global channel and task tables, so it belongs in the process
 * that holds the tasks.
 */
#include "sched/GuideCommands.h"

#include "core/ChannelList.h"
#include "core/ChannelSource.h"
#include "core/Clock.h"
#include "core/FileTypes.h"
#include "core/GuideText.h"
#include "core/GuideTime.h"
#include "core/GuideUpdate.h"
#include "core/GuideUpdateSetup.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/GuideRuleTasks.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>

namespace {

int64_t nowSeconds()
{
    return Clock::currentDateTime().toSecsSinceEpoch();
}

CommandResult failed(int code, const std::string& message)
{
    return { code, {}, message + "\n" };
}

// With no entries the JSON form still prints an empty array, while the plain form prints nothing
// at all.
CommandResult printed(const std::vector<GuideEntry>& entries, bool json)
{
    CommandResult result;
    if (json) {
        result.out = GuideJson(entries) + "\n";
        return result;
    }
    for (const GuideEntry& entry : entries)
        result.out += GuideLine(entry) + "\n";
    return result;
}

// The list channel by its name in the store: as written, then folded.
const GuideChannelRow* findChannel(const std::vector<GuideChannelRow>& channels, const std::string& name)
{
    // An exact match anywhere in the list wins over a folded one: with arte before ARTE, asking
    // for ARTE gives the second. The result points into channels, so that vector has to outlive
    // it.
    for (const GuideChannelRow& channel : channels)
        if (channel.name == name)
            return &channel;
    const std::string folded = FoldCase(name);
    for (const GuideChannelRow& channel : channels)
        if (FoldCase(channel.name) == folded)
            return &channel;
    return nullptr;
}

} // namespace

bool RunsInCommandProcess(CommandKind command)
{
    return command == CommandKind::GuideUpdate || command == CommandKind::Guide || command == CommandKind::GuideSearch;
}

std::string GuideLine(const GuideEntry& entry)
{
    std::string line = entry.id;
    // The channel and title are free text and pass through EscapedField, as a raw tab inside one
    // would shift the fields after it.
    for (const std::string& field : { EscapedField(entry.channel), FormatLocalInstant(entry.start),
             FormatLocalInstant(entry.stop), EscapedField(entry.title) })
        line.append("\t").append(field);
    return line;
}

std::string GuideJson(const std::vector<GuideEntry>& entries)
{
    QJsonArray array;
    for (const GuideEntry& entry : entries) {
        QJsonArray categories;
        for (const std::string& category : entry.categories)
            categories.append(QString::fromStdString(category));
        array.append(QJsonObject { { "id", QString::fromStdString(entry.id) },
            { "channel", QString::fromStdString(entry.channel) },
            { "start", QString::fromStdString(FormatLocalInstant(entry.start)) },
            { "stop", QString::fromStdString(FormatLocalInstant(entry.stop)) },
            { "title", QString::fromStdString(entry.title) }, { "subtitle", QString::fromStdString(entry.subTitle) },
            { "description", QString::fromStdString(entry.description) }, { "categories", categories },
            { "episode", QString::fromStdString(entry.episode) } });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

std::string ProgrammeFileName(const GuideEntry& entry, int32_t fileType)
{
    std::string title;
    // What no file system takes, and what the player's chain cannot hold.
    for (char c : Utf8Prefix(entry.title, 100)) {
        // With a signed char the bytes of non-ASCII letters would be negative, count as below 0x20
        // and be replaced.
        const auto byte = static_cast<unsigned char>(c);
        const bool bad = byte < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"'
            || c == '<' || c == '>' || c == '|' || c == '{' || c == '}';
        // Each bad byte becomes one underscore, so the title does not grow beyond the prefix taken
        // above: "News: 10/12." becomes "News_ 10_12." and loses its final dot below.
        title += bad ? '_' : c;
    }
    while (!title.empty() && (title.back() == ' ' || title.back() == '.'))
        title.pop_back();
    while (!title.empty() && (title.front() == ' ' || title.front() == '.' || title.front() == '-'))
        title.erase(0, 1);
    if (title.empty())
        title = "programme";
    const QDateTime start = QDateTime::fromSecsSinceEpoch(entry.start);
    return title + " " + start.toString(QStringLiteral("yyyy-MM-dd HHmm")).toStdString() + FileTypeExtension(fileType);
}

CommandResult RunGuideQuery(const ParsedCommandLine& command)
{
    const GuideCommandOptions& options = command.guide;
    if (command.command == CommandKind::GuideUpdate) {
        const GuideUpdateResult result = UpdateGuide(GuideUpdateFromSettings(nowSeconds()));
        if (!result.ok)
            return failed(ExitNotDone, Text("guide.update.failed", { result.error }));
        return { ExitDone, GuideSummaryLine(result) + "\n", {} };
    }
    std::string error;
    const std::unique_ptr<GuideStore> store = GuideStore::open(GuideStorePath(), error);
    if (!store)
        return failed(ExitNotDone, Text("guide.no-store", { error }));
    const int64_t from = options.from.value_or(nowSeconds());
    if (command.command == CommandKind::GuideSearch)
        return printed(store->searchTitles(options.text, from, 100000), options.json);
    // The cast comes before the multiplication, so the product is worked out in 64 bits. With 3
    // hours the window ends at from + 10800.
    const int64_t to = from + static_cast<int64_t>(options.hours) * 3600;
    if (options.channel.empty())
        return printed(store->onAllChannelsBetween(from, to), options.json);
    const std::vector<GuideChannelRow> channels = store->listChannels();
    const GuideChannelRow* channel = findChannel(channels, options.channel);
    if (!channel)
        return failed(ExitUsage, Text("cli.no-such-channel", { options.channel }));
    CommandResult result = printed(store->onChannelBetween(channel->row, from, to), options.json);
    // The note goes to err beside the listing and the exit code stays as it was; a name that is
    // not in the store's channel list fails above instead.
    if (channel->matchedBy.empty())
        result.err = Text("guide.channel-unmatched", { channel->name }) + "\n";
    return result;
}

int RunGuideCommandHere(const ParsedCommandLine& command)
{
    if (command.command != CommandKind::GuideUpdate) {
        const CommandResult result = RunGuideQuery(command);
        std::fputs(result.out.c_str(), stdout);
        std::fputs(result.err.empty() ? "" : ("velnaro: " + result.err).c_str(), stderr);
        return result.exitCode;
    }
    // A guide update is work in the background: the recordings come first.
    setpriority(PRIO_PROCESS, 0, 10);
    GuideUpdateOptions update = GuideUpdateFromSettings(nowSeconds());
    std::mutex mutex;
    // Set ten seconds back so that the first progress line passes the one-second test below.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    update.progress = [&](const GuideProgress& progress) {
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (progress.stage != GuideProgress::Stage::Storing && now - last < std::chrono::seconds(1))
            return;
        last = now;
        std::fprintf(stderr, "velnaro: %s\n", GuideProgressLine(progress).c_str());
    };
    const GuideUpdateResult result = UpdateGuide(update);
    // Source problems are printed whether or not the update succeeded. Neither they nor unmatched
    // channels change the exit code, which follows result.ok.
    for (const std::string& problem : result.problems)
        std::fprintf(stderr, "velnaro: %s\n", Text("guide.source-problem", { problem }).c_str());
    if (!result.ok) {
        std::fprintf(stderr, "velnaro: %s\n", Text("guide.update.failed", { result.error }).c_str());
        return ExitNotDone;
    }
    if (!result.unmatched.empty()) {
        std::string names;
        for (const std::string& name : result.unmatched)
            names.append(names.empty() ? "" : ", ").append(name);
        std::fprintf(stderr, "velnaro: %s\n",
            Text("guide.unmatched", { std::to_string(result.unmatched.size()), names }).c_str());
    }
    std::printf("%s\n", GuideSummaryLine(result).c_str());
    return ExitDone;
}

BuiltTask ProgrammeTask(const GuideEntry& entry, const std::string& file, bool* badFile)
{
    BuiltTask built;
    // The list may have changed since the guide was built: the channel by its name then.
    int32_t row = entry.row;
    // The stored row is kept only if it is in range and still carries the name. If a channel moved
    // from row 5 to row 7, the name at 5 differs and the loop finds 7; with a name used twice, the
    // first row wins. Rows begin at 1, which leaves 0 to mean not found.
    if (row < 1 || row > ChannelCount || ChannelTable[static_cast<size_t>(row)].Name != entry.channel) {
        row = 0;
        for (int32_t i = 1; i <= ChannelCount && row == 0; ++i)
            if (ChannelTable[static_cast<size_t>(i)].Name == entry.channel)
                row = i;
    }
    if (row == 0) {
        built.error = Text("cli.no-such-channel", { entry.channel });
        return built;
    }
    // 86400 seconds is a full day: a programme of exactly 24 hours is refused, one of 86399
    // seconds goes on.
    if (entry.stop - entry.start >= 86400) {
        built.error = Text("guide.too-long", { entry.title });
        return built;
    }
    AddTaskOptions add;
    add.channel = std::to_string(row);
    add.start = ToOleDate(QDateTime::fromSecsSinceEpoch(entry.start));
    add.end = ToOleDate(QDateTime::fromSecsSinceEpoch(entry.stop));
    add.fileType = file.empty() ? 1 : FileTypeByExtension(file).value_or(1);
    add.file = file.empty() ? ProgrammeFileName(entry, *add.fileType) : file;
    built = BuildTaskRecord(add);
    // Written only once BuildTaskRecord has run: the returns above leave it untouched, so the
    // caller has to start it at false.
    if (badFile)
        *badFile = !built.error.empty();
    // Sets the row found above directly, so the task's channel does not depend on how the text in
    // add.channel was read.
    built.task.Channel = row;
    return built;
}

CommandResult RecordProgramme(const GuideCommandOptions& options, TaskCommandHost& host, int ruleId)
{
    std::string error;
    const std::unique_ptr<GuideStore> store = GuideStore::open(GuideStorePath(), error);
    if (!store)
        return failed(ExitNotDone, Text("guide.no-store", { error }));
    const std::optional<GuideEntry> entry = store->programmeById(options.programmeId);
    if (!entry)
        return failed(ExitNotDone, Text("guide.no-such-programme", { options.programmeId }));
    bool badFile = false;
    const BuiltTask built = ProgrammeTask(*entry, options.file, &badFile);
    // A refusal by BuildTaskRecord counts as wrong usage; a channel that is gone or a programme
    // that is too long counts as not done.
    if (!built.error.empty())
        return failed(badFile ? ExitUsage : ExitNotDone, built.error);
    // TaskCount is taken below as the row of the task just appended, so nothing may add or remove
    // tasks between this call and the link. A failed append leaves nothing to link.
    const CommandResult result = AppendTask(built.task, host);
    // The task follows its programme when a refresh moves it.
    if (result.exitCode == ExitDone)
        LinkTaskToProgramme(TaskCount, *entry, ruleId);
    return result;
}
