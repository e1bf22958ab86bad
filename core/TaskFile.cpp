#include "core/TaskFile.h"

#include "platform/DataFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

std::array<TTaskRecord, MaxTasks + 1> TaskTable {};
int32_t TaskCount = 0;

namespace {

constexpr int recordSize = sizeof(TTaskRecord);
// Byte 0 is the length, then "VELNARO15": the task file's magic.
constexpr char magic[] = "\x09VELNARO15";
constexpr int magicSize = 10;

std::string loadWarning;

QString qPath(const std::string& path)
{
    return QString::fromStdString(path);
}

std::string badPath(const std::string& path)
{
    return path + ".bad";
}

// A file in our place that is not a task file: not empty, and too short for
// the header or with another header.
bool isForeignFile(const std::string& path)
{
    QFile file(qPath(path));
    if (!QFileInfo(file).isFile() || file.size() == 0 || !file.open(QIODevice::ReadOnly))
        return false;
    return file.size() < recordSize || file.read(magicSize) != QByteArray(magic, magicSize);
}

// Moves a file that is not ours aside, replacing an older copy.
bool moveAside(const std::string& path)
{
    QFile::remove(qPath(badPath(path)));
    return QFile::rename(qPath(path), qPath(badPath(path)));
}

// Keeps a copy of a task file that could not be read whole, since the next
// save writes only what was read.
bool copyAside(const std::string& path)
{
    QFile::remove(qPath(badPath(path)));
    return QFile::copy(qPath(path), qPath(badPath(path)));
}

} // namespace

std::string ShortString255::str() const
{
    return std::string(chars, length);
}

void ShortString255::assign(const std::string& text)
{
    size_t size = std::min<size_t>(text.size(), sizeof(chars));
    // Step back over UTF-8 continuation bytes so no character is cut.
    if (size < text.size())
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
            --size;
    std::memset(chars, 0, sizeof(chars));
    std::memcpy(chars, text.data(), size);
    length = static_cast<uint8_t>(size);
}

TTaskRecord EmptyTaskRecord()
{
    TTaskRecord record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

std::string TaskFilePath()
{
    return DataFolderPath() + "velnaro.dat";
}

const std::string& LastTaskFileWarning()
{
    return loadWarning;
}

void LoadTaskFile()
{
    loadWarning.clear();
    const std::string path = TaskFilePath();
    if (isForeignFile(path)) {
        if (moveAside(path))
            loadWarning = "The file " + path + " is not a Velnaro task file. It was kept as " + badPath(path)
                + " and the task list starts empty";
        else
            loadWarning = "The file " + path + " is not a Velnaro task file and the task list starts empty";
        return;
    }
    QFile file(qPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return;
    char header[recordSize];
    if (file.read(header, recordSize) != recordSize)
        return;

    // Whole records are kept, up to the size of the table; what is left over
    // (a cut-off last record, records beyond 999) is reported, and the file is
    // kept as it was beside the new one.
    TaskCount = 0;
    std::string problem;
    while (!file.atEnd()) {
        if (TaskCount == MaxTasks) {
            problem = "holds more than " + std::to_string(MaxTasks) + " tasks; the first " + std::to_string(MaxTasks)
                + " were read";
            break;
        }
        TTaskRecord record;
        if (file.read(reinterpret_cast<char*>(&record), recordSize) != recordSize) {
            problem = "ends in the middle of a task; the " + std::to_string(TaskCount) + " whole tasks were read";
            break;
        }
        TaskTable[++TaskCount] = record;
    }
    file.close();
    if (!problem.empty()) {
        loadWarning = "The task file " + path + " " + problem;
        if (copyAside(path))
            loadWarning += ". The file as it was is kept as " + badPath(path);
    }
}

void SaveTaskFile()
{
    const std::string path = TaskFilePath();
    // Never replace a file that is not ours (put there while we ran).
    if (isForeignFile(path) && !moveAside(path))
        throw EInOutError(
            "Cannot move the file " + path + " aside to " + badPath(path) + ", which is not a Velnaro task file");
    QSaveFile file(qPath(path));
    auto fail = [&](const QString& what) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EInOutError(
            QStringLiteral("Cannot %1 the task file %2: %3").arg(what, qPath(path), reason).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("create"));

    char header[recordSize] = {};
    std::memcpy(header, magic, magicSize);
    if (file.write(header, recordSize) != recordSize)
        fail(QStringLiteral("write"));
    for (int32_t i = 1; i <= TaskCount; ++i) {
        TTaskRecord record = TaskTable[i];
        // Bytes that carry nothing are written as zeros; the first reserved byte is the repeat mask.
        const std::string name = record.FileName.str();
        record.FileName.assign(name);
        const uint8_t repeatMask = record.Reserved[0] & 0x7F;
        std::memset(record.Reserved, 0, sizeof(record.Reserved));
        record.Reserved[0] = repeatMask;
        if (file.write(reinterpret_cast<const char*>(&record), recordSize) != recordSize)
            fail(QStringLiteral("write"));
    }
    if (!file.commit())
        fail(QStringLiteral("write"));
}
