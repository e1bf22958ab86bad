/*
 * Keeps the links between tasks and guide programmes in a JSON file and finds a link's task again.
 * Saving and loading turn the links into a "links" array and back, with each task's raw record as
 * base64 text. FindLinkedTask compares a link with the rows of a task table, while
 * GuideTaskProblem goes the other way and looks for a task's bytes among the links whose programme
 * is gone. That second lookup keeps its links in static storage shared by its callers under a
 * mutex, and loads them again when the file's stat data differ.
 */
#include "core/GuideTaskLinks.h"

#include "core/Texts.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

std::string GuideTaskLinksPath()
{
    return DataFolderPath() + "guide-tasks.json";
}

// Copies the record's whole memory, so two results are equal only when every byte of the records
// is, not just the fields a user sees.
std::string TaskRecordBytes(const TTaskRecord& task)
{
    return std::string(reinterpret_cast<const char*>(&task), sizeof task);
}

std::vector<GuideTaskLink> LoadGuideTaskLinks(const std::string& path)
{
    std::vector<GuideTaskLink> links;
    QFile file(q(path));
    // Asked first: a failed open words its error through Qt's catalogue,
    // which a start that needs no Qt word then does not load.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return links;
    // Text that does not parse gives a null document; the chain below then walks an empty array
    // and the caller gets an empty list, as for a file that does not exist.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024 * 1024));
    for (const QJsonValue value : document.object().value("links").toArray()) {
        const QJsonObject object = value.toObject();
        GuideTaskLink link;
        link.record = QByteArray::fromBase64(object.value("record").toString().toLatin1()).toStdString();
        // Base64 decoding skips characters it does not know, so the length is the test here.
        // FindLinkedTask needs exactly this size for its memcmp and memcpy.
        if (link.record.size() != sizeof(TTaskRecord))
            continue; // not a link we can follow
        link.file = object.value("file").toString().toStdString();
        link.channel = object.value("channel").toString().toStdString();
        link.title = object.value("title").toString().toStdString();
        // JSON numbers are doubles, which hold whole seconds exactly up to 2^53. A missing value
        // reads as 0.
        link.start = static_cast<int64_t>(object.value("start").toDouble());
        link.stop = static_cast<int64_t>(object.value("stop").toDouble());
        link.programme = object.value("programme").toString().toStdString();
        link.key = object.value("key").toString().toStdString();
        link.ruleId = object.value("rule").toInt();
        link.edited = object.value("edited").toBool();
        link.gone = object.value("gone").toBool();
        link.done = object.value("done").toBool();
        links.push_back(std::move(link));
    }
    return links;
}

std::string SaveGuideTaskLinks(const std::vector<GuideTaskLink>& links, const std::string& path)
{
    QJsonArray array;
    for (const GuideTaskLink& link : links)
        array.append(QJsonObject { { "record", QString::fromLatin1(QByteArray::fromStdString(link.record).toBase64()) },
            { "file", q(link.file) }, { "channel", q(link.channel) }, { "title", q(link.title) },
            { "start", static_cast<double>(link.start) }, { "stop", static_cast<double>(link.stop) },
            { "programme", q(link.programme) }, { "key", q(link.key) }, { "rule", link.ruleId },
            { "edited", link.edited }, { "gone", link.gone }, { "done", link.done } });
    const int error = WriteFileAtomically(
        path, QJsonDocument(QJsonObject { { "links", array } }).toJson(QJsonDocument::Indented).toStdString());
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

std::optional<LinkedTask> FindLinkedTask(const GuideTaskLink& link, const TTaskRecord* tasks, int32_t count)
{
    if (link.record.size() != sizeof(TTaskRecord))
        return std::nullopt;
    // Rows count from 1 and count itself is a valid row, so the array needs count + 1 elements;
    // tasks[0] is not looked at.
    for (int32_t row = 1; row <= count; ++row)
        if (std::memcmp(&tasks[row], link.record.data(), sizeof(TTaskRecord)) == 0)
            return LinkedTask { row, true };
    // Changed: the same output file, or the same channel and start.
    TTaskRecord made;
    // The string's buffer is only bytes; copying them into a real TTaskRecord lets the fields be
    // read with proper alignment.
    std::memcpy(&made, link.record.data(), sizeof made);
    // Runs only after no row matched exactly. If row 2 shares the file name but row 5 has the same
    // bytes, the first loop has already answered row 5, unchanged.
    for (int32_t row = 1; row <= count; ++row) {
        const TTaskRecord& task = tasks[row];
        if (task.FileName.str() == made.FileName.str()
            || (task.Channel == made.Channel && task.StartTime == made.StartTime))
            return LinkedTask { row, false };
    }
    return std::nullopt;
}

std::string GuideTaskProblem(const TTaskRecord& task, int32_t languageBase)
{
    // The check runs for every task on every look: the file is read again
    // only when it has changed.
    static std::mutex mutex;
    static std::string path;
    static struct stat seen {
    };
    static std::vector<GuideTaskLink> gone;
    std::lock_guard lock(mutex);
    const std::string now = GuideTaskLinksPath();
    struct stat info { };
    // A missing file counts as an all-zero state, so its disappearance is noticed once, empties
    // the list, and is not looked into again until a file appears.
    if (::stat(now.c_str(), &info) != 0)
        info = {};
    // An atomic save puts a new file in place, so the inode is compared as well as the size and
    // the time to the nanosecond.
    if (now != path || info.st_ino != seen.st_ino || info.st_size != seen.st_size
        || info.st_mtim.tv_sec != seen.st_mtim.tv_sec || info.st_mtim.tv_nsec != seen.st_mtim.tv_nsec) {
        path = now;
        seen = info;
        gone.clear();
        for (GuideTaskLink& link : LoadGuideTaskLinks(now))
            if (link.gone && !link.done)
                gone.push_back(std::move(link));
    }
    const std::string bytes = TaskRecordBytes(task);
    // The bytes must match in full, so a task edited since its link was made gets no text here.
    for (const GuideTaskLink& link : gone)
        if (link.record == bytes)
            return languageBase != 0 ? TextIn(languageBase, "rules.task.gone", { link.title })
                                     : Text("rules.task.gone", { link.title });
    return {};
}
