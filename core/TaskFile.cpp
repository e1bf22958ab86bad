#include "core/TaskFile.h"

#include "platform/DataFolder.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

std::array<TTaskRecord, MaxTasks + 1> TaskTable{};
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

// Keeps a file that is not ours aside, replacing an older copy.
void moveAside(const std::string& path)
{
    const QString bad = qPath(path + ".bad");
    QFile::remove(bad);
    QFile::rename(qPath(path), bad);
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
    QFile file(qPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return;

    char header[recordSize];
    if (file.read(header, recordSize) != recordSize)
        return;
    if (std::memcmp(header, magic, magicSize) != 0) {
        file.close();
        moveAside(path);
        loadWarning = "The task file " + path + " is not a Velnaro task file; it was kept as " + path + ".bad.";
        return;
    }

    TaskCount = 0;
    while (!file.atEnd()) {
        if (TaskCount == MaxTasks) {
            loadWarning = "The task file holds more than " + std::to_string(MaxTasks) + " tasks; only the first "
                          + std::to_string(MaxTasks) + " were read.";
            break;
        }
        TTaskRecord record;
        if (file.read(reinterpret_cast<char*>(&record), recordSize) != recordSize) {
            loadWarning = "The last task of the task file is incomplete and was left out.";
            break;
        }
        TaskTable[++TaskCount] = record;
    }
}

void SaveTaskFile()
{
    const std::string path = TaskFilePath();
    QSaveFile file(qPath(path));
    auto fail = [&](const QString& what) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EInOutError(QStringLiteral("Cannot %1 the task file %2: %3").arg(what, qPath(path), reason).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("create"));

    char header[recordSize] = {};
    std::memcpy(header, magic, magicSize);
    if (file.write(header, recordSize) != recordSize)
        fail(QStringLiteral("write"));
    for (int32_t i = 1; i <= TaskCount; ++i) {
        TTaskRecord record = TaskTable[i];
        // Bytes that carry nothing are written as zeros.
        const std::string name = record.FileName.str();
        record.FileName.assign(name);
        std::memset(record.Reserved, 0, sizeof(record.Reserved));
        if (file.write(reinterpret_cast<const char*>(&record), recordSize) != recordSize)
            fail(QStringLiteral("write"));
    }
    if (!file.commit())
        fail(QStringLiteral("write"));
}
