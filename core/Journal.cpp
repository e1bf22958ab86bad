/*
 * Keeps the journal as a file of JSON lines and turns entries into lines and back. An append
 * rotates the file if it is large, formats the entry, opens and checks the file, then writes and
 * syncs. Reading takes the tail of the rotated file and then of the current one, splits each into
 * lines and tries the quick reader before Qt's JSON parser. The calls share no state in memory,
 * only the files.
 */
#include "core/Journal.h"

#include "core/JournalLine.h"
#include "platform/DataFolder.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt writes no offset for a local date-time, so the value is first moved to a fixed offset, which
// gives an ending such as "+02:00". Qt::ISODate drops milliseconds, so they do not survive a round
// trip.
QJsonValue dateValue(const std::optional<QDateTime>& when)
{
    if (!when || !when->isValid())
        return QJsonValue::Null;
    return when->toOffsetFromUtc(when->offsetFromUtc()).toString(Qt::ISODate);
}

// A null or missing value is a valid "none" and leaves ok alone. Anything else that is not an ISO
// date clears it. ok is never set to true here, so one flag can gather the verdict of several
// calls.
std::optional<QDateTime> dateFrom(const QJsonValue& value, bool* ok)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!when.isValid())
        *ok = false;
    return when.toLocalTime();
}

std::string text(const QJsonValue& value)
{
    return value.toString().toStdString();
}

// The size is checked before the append, so a file one byte under the bound still takes a whole
// line and moves only at the next call. A failed rename is ignored and the append goes on in the
// grown file.
void rotateIfLarge(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0 && info.st_size >= JournalRotateBytes)
        std::rename(path.c_str(), (path + ".1").c_str());
}

} // namespace

std::string JournalPath()
{
    return DataFolderPath() + "recordings.jsonl";
}

// The compact form holds no line break, and breaks inside strings are escaped, so an entry stays
// on one line. QJsonObject sorts its keys, so the order of the inserts does not show in the
// output.
std::string FormatJournalEntry(const JournalEntry& e)
{
    QJsonArray files;
    for (const std::string& f : e.files)
        files.append(QString::fromStdString(f));
    QJsonObject o;
    o.insert(QStringLiteral("task"), QString::fromStdString(e.task));
    o.insert(QStringLiteral("file"), QString::fromStdString(e.file));
    o.insert(QStringLiteral("files"), files);
    o.insert(QStringLiteral("channel"), QString::fromStdString(e.channel));
    o.insert(QStringLiteral("url"), QString::fromStdString(e.url));
    o.insert(QStringLiteral("scheduled_start"), dateValue(e.scheduledStart));
    o.insert(QStringLiteral("scheduled_end"), dateValue(e.scheduledEnd));
    o.insert(QStringLiteral("started"), dateValue(e.started));
    o.insert(QStringLiteral("ended"), dateValue(e.ended));
    o.insert(QStringLiteral("bytes"), static_cast<qint64>(e.bytes));
    // Tenths of a second are as exact as the judgement behind them.
    o.insert(QStringLiteral("covered_seconds"), std::round(e.coveredSeconds * 10) / 10);
    o.insert(QStringLiteral("restarts"), e.restarts);
    o.insert(QStringLiteral("outcome"), QString::fromStdString(e.outcome));
    o.insert(QStringLiteral("reason"), QString::fromStdString(e.reason));
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<JournalEntry> ParseJournalEntry(const std::string& line)
{
    // Lines the quick reader refuses, such as those with unknown keys, go through the full parser
    // below.
    if (std::optional<JournalEntry> quick = ReadJournalLineQuickly(line))
        return quick;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    // Only task and outcome are required. Other absent fields fall back to an empty string, 0 or
    // no date.
    if (!o.value(QStringLiteral("task")).isString() || !o.value(QStringLiteral("outcome")).isString())
        return std::nullopt;
    JournalEntry e;
    bool ok = true;
    e.task = text(o.value(QStringLiteral("task")));
    e.file = text(o.value(QStringLiteral("file")));
    for (const QJsonValue& f : o.value(QStringLiteral("files")).toArray())
        e.files.push_back(text(f));
    e.channel = text(o.value(QStringLiteral("channel")));
    e.url = text(o.value(QStringLiteral("url")));
    e.scheduledStart = dateFrom(o.value(QStringLiteral("scheduled_start")), &ok);
    e.scheduledEnd = dateFrom(o.value(QStringLiteral("scheduled_end")), &ok);
    e.started = dateFrom(o.value(QStringLiteral("started")), &ok);
    e.ended = dateFrom(o.value(QStringLiteral("ended")), &ok);
    e.bytes = o.value(QStringLiteral("bytes")).toInteger();
    e.coveredSeconds = o.value(QStringLiteral("covered_seconds")).toDouble();
    e.restarts = o.value(QStringLiteral("restarts")).toInt();
    e.outcome = text(o.value(QStringLiteral("outcome")));
    e.reason = text(o.value(QStringLiteral("reason")));
    // One unreadable date rejects the whole entry.
    if (!ok)
        return std::nullopt;
    return e;
}

bool AppendJournalEntryTo(const std::string& path, const JournalEntry& entry, std::string* error)
{
    // Must come before the open: a descriptor follows its file through a rename, so the line would
    // land in the rotated file.
    rotateIfLarge(path);
    const std::string line = FormatJournalEntry(entry) + "\n";
    // O_NONBLOCK: a FIFO in the journal's place must not hold the recording's
    // end; anything but a regular file is refused.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    // Checks the file actually opened, not whatever the path names by now. A FIFO without a reader
    // already fails in open; one with a reader is caught here.
    struct stat status { };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        // No call has failed with a fitting errno, so one is supplied.
        if (error)
            *error = std::strerror(ENXIO);
        return false;
    }
    // One write: lines of two writers never interleave.
    const ssize_t written = ::write(fd, line.data(), line.size());
    // Saved at once, since fdatasync and close may overwrite errno.
    const int writeErrno = errno;
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    if (written != static_cast<ssize_t>(line.size()) || !synced) {
        // A short write sets no errno, so it is reported as a full disk; a failed sync gets the
        // same text.
        if (error)
            *error = std::strerror(written < 0 ? writeErrno : ENOSPC);
        return false;
    }
    return true;
}

namespace {

// The last JournalReadBytes of the file at most, from the start of a line.
bool readTail(int fd, std::string& bytes)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return false;
    const int64_t size = status.st_size;
    // With a bound of 2097152, a file of 5000000 bytes is read from offset 2902848, and a smaller
    // one from 0.
    const int64_t from = size > JournalReadBytes ? size - JournalReadBytes : 0;
    bytes.resize(static_cast<size_t>(size - from));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n
            = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file (the file shrank after fstat) or a read error: what was read so far is kept,
        // and the resize below cuts off the unfilled rest.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    // Started inside a line: that line is not whole.
    if (from > 0) {
        // If no line break is found, the whole tail is part of one line and nothing is kept. A
        // tail that happens to begin exactly at a line's start loses that line too.
        const size_t first = bytes.find('\n');
        bytes.erase(0, first == std::string::npos ? bytes.size() : first + 1);
    }
    return true;
}

} // namespace

std::vector<JournalEntry> ReadJournalFrom(const std::string& path)
{
    std::vector<JournalEntry> entries;
    std::string bytes;
    for (const std::string& name : { path + ".1", path }) {
        // Never blocks: anything but a regular file reads as no journal.
        const RegularFile opened = OpenRegularFile(name);
        if (opened.state != RegularFile::State::Opened)
            continue;
        const bool read = readTail(opened.fd, bytes);
        ::close(opened.fd);
        if (!read)
            continue;
        // A view into bytes, which the next file overwrites; the entries own their strings, so
        // they outlive it.
        const std::string_view text(bytes);
        size_t begin = 0;
        while (begin < text.size()) {
            size_t end = text.find('\n', begin);
            // A last line without its line break is still tried.
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(begin, end - begin);
            begin = end + 1;
            if (line.empty())
                continue;
            // Works on the view, so only a refused line costs a string copy.
            std::optional<JournalEntry> entry = ReadJournalLineQuickly(line);
            if (!entry)
                entry = ParseJournalEntry(std::string(line));
            if (entry)
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

bool AppendJournalEntry(const JournalEntry& entry, std::string* error)
{
    return AppendJournalEntryTo(JournalPath(), entry, error);
}

std::vector<JournalEntry> ReadJournal()
{
    return ReadJournalFrom(JournalPath());
}
