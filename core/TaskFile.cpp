#include "core/TaskFile.h"

#include "core/SystemErrorText.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::array<TTaskRecord, MaxTasks + 1> TaskTable {};
int32_t TaskCount = 0;

namespace {

constexpr int recordSize = sizeof(TTaskRecord);
// Byte 0 is the length, then "VELNARO15": the task file's magic.
constexpr char magic[] = "\x09VELNARO15";
constexpr int magicSize = 10;

// A file holds at most the header and 999 records.
constexpr off_t maxFileBytes = static_cast<off_t>(recordSize) * (MaxTasks + 1);

std::string loadWarning;

// A task file read only in part (a cut last record): a copy is kept aside
// before the first save replaces it. Only a copy that saves ever writes it,
// so commands that only read leave every file as it is.
struct PartlyRead {
    bool pending = false;
    dev_t device = 0;
    ino_t inode = 0;
};
PartlyRead partlyRead;

std::string badPath(const std::string& path, int generation = 0)
{
    return generation == 0 ? path + ".bad" : path + ".bad." + std::to_string(generation);
}

bool isFolder(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A file in our place that is not a task file: anything but a regular file
// (a FIFO, a device, also behind a link), a regular file that is not empty
// and too short for the header or with another header, or one larger than
// the format can hold (never read: it would take seconds to read gigabytes).
enum class Foreign { No, Yes, TooLarge };

Foreign foreignFile(const std::string& path)
{
    const RegularFile file = OpenRegularFile(path);
    // A folder is not moved aside: nothing can be saved in its place anyway,
    // and the save says so.
    if (file.state == RegularFile::State::NotRegular)
        return isFolder(path) ? Foreign::No : Foreign::Yes;
    if (file.state != RegularFile::State::Opened)
        return Foreign::No;
    struct stat status { };
    ::fstat(file.fd, &status);
    if (status.st_size > maxFileBytes) {
        ::close(file.fd);
        return Foreign::TooLarge;
    }
    char head[magicSize] = {};
    const ssize_t got = status.st_size > 0 ? ::read(file.fd, head, magicSize) : 0;
    ::close(file.fd);
    if (status.st_size == 0)
        return Foreign::No;
    const bool foreign = status.st_size < recordSize || got != magicSize || std::memcmp(head, magic, magicSize) != 0;
    return foreign ? Foreign::Yes : Foreign::No;
}

bool isForeignFile(const std::string& path)
{
    return foreignFile(path) != Foreign::No;
}

// Makes room for a new velnaro.dat.bad: the earlier ones move up a number
// (velnaro.dat.bad.1, .2, ...) and only the oldest beyond the bound is dropped.
void shiftKeptFiles(const std::string& path)
{
    ::unlink(badPath(path, MaxKeptBadTaskFiles - 1).c_str());
    for (int generation = MaxKeptBadTaskFiles - 2; generation >= 0; --generation)
        std::rename(badPath(path, generation).c_str(), badPath(path, generation + 1).c_str());
}

// A kept file holds the user's tasks: never writable by others.
void keepPrivate(const std::string& kept)
{
    struct stat status { };
    if (::lstat(kept.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        ::chmod(kept.c_str(), status.st_mode & 07755 & ~0022);
}

// Moves a file that is not ours aside, keeping the earlier ones.
bool moveAside(const std::string& path)
{
    shiftKeptFiles(path);
    if (std::rename(path.c_str(), badPath(path).c_str()) != 0)
        return false;
    keepPrivate(badPath(path));
    return true;
}

// Keeps a copy of a task file that could not be read whole, since the save
// writes only what was read. At most the size of a whole task file.
bool copyAside(const std::string& path)
{
    std::string bytes;
    if (!ReadRegularFile(path, bytes))
        return false;
    shiftKeptFiles(path);
    if (WriteFileAtomically(badPath(path), bytes) != 0)
        return false;
    keepPrivate(badPath(path));
    return true;
}

// Whether the file at path is still the one that was read in part.
bool isThePartlyReadFile(const std::string& path)
{
    struct stat status { };
    return partlyRead.pending && ::stat(path.c_str(), &status) == 0 && status.st_dev == partlyRead.device
        && status.st_ino == partlyRead.inode;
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
    partlyRead = {};
    TaskCount = 0;
    const std::string path = TaskFilePath();
    if (isFolder(path)) {
        loadWarning = Text("ui.taskfile_foreign", { path });
        return;
    }
    switch (foreignFile(path)) {
    case Foreign::No:
        break;
    case Foreign::Yes:
        loadWarning = Text("taskfile.foreign_keep", { path, badPath(path) });
        return;
    case Foreign::TooLarge:
        loadWarning = Text("taskfile.too_large", { path, std::to_string(MaxTasks), badPath(path) });
        return;
    }
    // Never blocks: a special file put here since the check above is refused.
    const RegularFile opened = OpenRegularFile(path);
    if (opened.state != RegularFile::State::Opened)
        return;
    QFile file;
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return;
    }
    struct stat status { };
    ::fstat(opened.fd, &status);
    char header[recordSize];
    if (file.read(header, recordSize) != recordSize)
        return;

    // Whole records are kept, up to the size of the table and never beyond
    // what the size checked above allows (the file may grow meanwhile); a
    // cut-off last record is reported, and the file is kept as it was beside
    // the new one by the first save.
    std::string problem;
    while (!file.atEnd() && TaskCount < MaxTasks) {
        TTaskRecord record;
        if (file.read(reinterpret_cast<char*>(&record), recordSize) != recordSize) {
            problem = Text("ui.taskfile_cut", { path, std::to_string(TaskCount) });
            break;
        }
        TaskTable[++TaskCount] = record;
    }
    file.close();
    if (!problem.empty()) {
        partlyRead = { true, status.st_dev, status.st_ino };
        loadWarning = Text("taskfile.keep_later", { problem, badPath(path) });
    }
}

void SaveTaskFile()
{
    const std::string path = TaskFilePath();
    // A save cut short by a kill or a power cut left its temporary file.
    RemoveUnfinishedTemporaries(LinkTarget(path));
    // Never replace a file that is not ours (found at the start, or put there
    // while we ran), nor one that was read only in part.
    if (isThePartlyReadFile(path)) {
        if (!copyAside(path))
            throw EInOutError(Text("fault.save.moveAside", { path, badPath(path), SystemErrorText(errno) }));
        partlyRead = {};
    }
    if (isForeignFile(path) && !moveAside(path))
        throw EInOutError(Text("fault.save.moveAside", { path, badPath(path), SystemErrorText(errno) }));

    // The whole file is built first and written in one pass; nothing of it
    // replaces the old file unless every byte reached the disk.
    std::string bytes(static_cast<size_t>(recordSize) * static_cast<size_t>(TaskCount + 1), '\0');
    std::memcpy(bytes.data(), magic, magicSize);
    for (int32_t i = 1; i <= TaskCount; ++i) {
        TTaskRecord record = TaskTable[i];
        // Bytes that carry nothing are written as zeros.
        const std::string name = record.FileName.str();
        record.FileName.assign(name);
        // The first reserved byte keeps the repeat days; the others stay zero.
        record.Reserved[0] &= RepeatDaysMask;
        record.Reserved[1] = record.Reserved[2] = 0;
        std::memcpy(bytes.data() + static_cast<size_t>(recordSize) * static_cast<size_t>(i), &record, recordSize);
    }
    // The list may be a link into another folder (a synced one): the file is
    // replaced at the link's target, and the link stays.
    const int error = WriteFileAtomically(LinkTarget(path), bytes);
    if (error != 0)
        throw EInOutError(Text("fault.save.write", { path, SystemErrorText(error) }));
}

void TaskTableChanged()
{
    SaveTaskFile();
}
