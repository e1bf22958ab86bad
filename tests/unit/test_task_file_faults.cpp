// The task file under attack: a full disk, files that are not files, earlier
// bad files, damaged dates, and saves after every change.
#include "SmallTmpfs.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/Language.h"
#include "core/SystemErrorText.h"
#include "core/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr size_t recordSize = 308;

void fillTable(int count)
{
    for (int i = 1; i <= count; ++i)
        TaskTable[i] = TestTask("/video/task" + std::to_string(i) + ".ts", 47000.0 + i, 47000.0 + i + 0.1);
    TaskCount = count;
}

class TaskFileFaultTest : public ProgramTest {
protected:
    std::string path() const { return env.dataFolder() + "velnaro.dat"; }
    void makeDataFolder() const { QDir().mkpath(QString::fromStdString(env.dataFolder())); }
    QStringList dataFiles() const
    {
        return QDir(QString::fromStdString(env.dataFolder())).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

} // namespace

// Regression test: with less room than the new file needs, a small list was
// replaced by an empty or a cut-off file and the save reported success: the
// write error was lost in a buffer and the commit went ahead. Files smaller
// and larger than the room left, on a real small file system.
TEST_F(TaskFileFaultTest, AFullDiskNeverCutsOrEmptiesTheTaskFile)
{
    struct Case {
        int before; // tasks in the file on disk
        int after; // tasks in the table when saving
        size_t free; // bytes left on the disk
    };
    const Case cases[] = {
        { 1, 10, 0 },
        { 1, 50, 0 },
        { 3, 50, 4096 },
        { 10, 50, 4096 },
        { 50, 999, 65536 },
        { 1, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("before " + std::to_string(c.before) + ", after " + std::to_string(c.after) + ", free "
            + std::to_string(c.free));
        makeDataFolder();
        SmallTmpfs disk(env.dataFolder(), 512 * 1024);
        if (!disk.available())
            GTEST_SKIP() << disk.reason();
        fillTable(c.before);
        SaveTaskFile();
        const std::string previous = ReadFileBytes(path());
        ASSERT_EQ(previous.size(), recordSize * (c.before + 1));

        disk.fillLeaving(c.free);
        ASSERT_LE(disk.freeBytes(), c.free);
        fillTable(c.after);
        std::string message;
        try {
            SaveTaskFile();
        } catch (const EInOutError& error) {
            message = error.what();
        }
        EXPECT_NE(message, "") << "the save reported success";
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        EXPECT_EQ(message.find("Unknown error"), std::string::npos) << message;
        const std::string now = ReadFileBytes(path());
        EXPECT_EQ(now.size(), previous.size());
        EXPECT_TRUE(now == previous) << "the task file was changed";
        QStringList left = dataFiles().filter(QStringLiteral("velnaro"));
        EXPECT_EQ(left, QStringList { QStringLiteral("velnaro.dat") });
    }
}

// A save that fits the room left goes through on the same small disk.
TEST_F(TaskFileFaultTest, ASaveThatFitsTheRoomLeftGoesThrough)
{
    makeDataFolder();
    SmallTmpfs disk(env.dataFolder(), 256 * 1024);
    if (!disk.available())
        GTEST_SKIP() << disk.reason();
    fillTable(1);
    SaveTaskFile();
    disk.fillLeaving(8192);
    fillTable(10);
    SaveTaskFile();
    EXPECT_EQ(ReadFileBytes(path()).size(), recordSize * 11);
}

// Regression test: a second foreign task file replaced the first
// velnaro.dat.bad. Each is kept, newest as velnaro.dat.bad, never writable by others.
TEST_F(TaskFileFaultTest, EveryForeignFileIsKeptAside)
{
    const mode_t savedMask = ::umask(0);
    std::vector<std::string> foreign;
    for (int i = 0; i < 3; ++i) {
        foreign.push_back("not a task file, number " + std::to_string(i) + std::string(400, 'x'));
        env.writeFile("data/Velnaro/velnaro.dat", foreign.back());
        ::chmod(path().c_str(), 0666);
        LoadTaskFile();
        EXPECT_EQ(TaskCount, 0);
        SaveTaskFile();
    }
    ::umask(savedMask);
    EXPECT_TRUE(ReadFileBytes(path() + ".bad") == foreign[2]);
    EXPECT_TRUE(ReadFileBytes(path() + ".bad.1") == foreign[1]);
    EXPECT_TRUE(ReadFileBytes(path() + ".bad.2") == foreign[0]);
    for (const char* name : { ".bad", ".bad.1", ".bad.2" }) {
        struct stat status { };
        ASSERT_EQ(::stat((path() + name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0022, 0u) << name << " is writable by others";
    }
}

// The bound on kept bad files: the oldest goes, the newest ten stay.
TEST_F(TaskFileFaultTest, KeptBadFilesAreBounded)
{
    for (int i = 0; i < 14; ++i) {
        env.writeFile("data/Velnaro/velnaro.dat", "foreign " + std::to_string(i) + std::string(400, 'y'));
        LoadTaskFile();
        SaveTaskFile();
    }
    EXPECT_EQ(dataFiles().filter(QStringLiteral(".bad")).size(), MaxKeptBadTaskFiles);
    EXPECT_EQ(ReadFileBytes(path() + ".bad").substr(0, 10), "foreign 13");
}

// Regression test: a task file that is a FIFO hung the load for ever; one
// that is a link to a device read as 999 blank tasks. Anything but a regular
// file is a foreign file: no tasks, the message of a foreign file, and the
// next save writes a real task file in its place.
TEST_F(TaskFileFaultTest, SpecialFilesAreForeignFiles)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool replacedBySave; // a folder stays and the save says why
    };
    const Case cases[] = {
        { "FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true },
        { "link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, true },
        { "link to a FIFO",
            [](const std::string& p) {
                ASSERT_EQ(::mkfifo((p + ".fifo").c_str(), 0600), 0);
                ASSERT_EQ(::symlink((p + ".fifo").c_str(), p.c_str()), 0);
            },
            true },
        { "folder", [](const std::string& p) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(p))); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeDataFolder();
        QDir(QString::fromStdString(env.dataFolder())).removeRecursively();
        makeDataFolder();
        c.make(path());
        TaskCount = 5;
        LoadTaskFile();
        EXPECT_EQ(TaskCount, 0);
        EXPECT_NE(LastTaskFileWarning().find("is not a Velnaro task file"), std::string::npos) << LastTaskFileWarning();
        fillTable(2);
        if (c.replacedBySave) {
            SaveTaskFile();
            EXPECT_EQ(ReadFileBytes(path()).size(), 3 * recordSize);
        } else {
            EXPECT_THROW(SaveTaskFile(), EInOutError);
        }
    }
}

// A save names the cause of its failure in the user's language.
TEST_F(TaskFileFaultTest, ASaveErrorNamesItsCauseInTheUsersLanguage)
{
    makeDataFolder();
    ASSERT_EQ(::chmod(env.dataFolder().c_str(), 0500), 0);
    // Root ignores modes: a folder in the way stops root as well.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path())));
    }
    LanguageBase = 200;
    std::string message;
    try {
        fillTable(1);
        SaveTaskFile();
    } catch (const EInOutError& error) {
        message = error.what();
    }
    LanguageBase = 100;
    ::chmod(env.dataFolder().c_str(), 0700);
    const std::string cause = ::geteuid() == 0 ? SystemErrorTextIn(200, EISDIR) : SystemErrorTextIn(200, EACCES);
    EXPECT_NE(message.find(cause), std::string::npos) << message;
    EXPECT_NE(message.find("velnaro.dat"), std::string::npos) << message;
}

TEST(SystemErrorText, CommonCausesInEachLanguage)
{
    EXPECT_EQ(SystemErrorTextIn(100, ENOSPC), "No space left on device");
    EXPECT_EQ(SystemErrorTextIn(200, ENOSPC), "V napravi ni več prostora");
    EXPECT_EQ(SystemErrorTextIn(300, ENOSPC), "Na uređaju nema više mjesta");
    EXPECT_EQ(SystemErrorTextIn(300, EACCES), "Pristup odbijen");
    EXPECT_EQ(SystemErrorName(EDQUOT), "EDQUOT");
    // Causes without a keyed text still name the cause, in English.
    EXPECT_EQ(SystemErrorTextIn(200, EPIPE), "Broken pipe");
}

// A save cut short by a kill leaves its temporary file; the next save removes
// it (and nothing else). A load leaves it: a command that only reads writes
// nothing.
TEST_F(TaskFileFaultTest, SavingRemovesTheTemporariesOfKilledSaves)
{
    fillTable(2);
    SaveTaskFile();
    env.writeFile("data/Velnaro/.velnaro.dat.tmp-1a2b3c4d", std::string(300, 'x'));
    env.writeFile("data/Velnaro/.velnaro.dat.tmp-deadbeef", "");
    env.writeFile("data/Velnaro/velnaro.m3u", "#EXTM3U\n");
    LoadTaskFile();
    EXPECT_EQ(TaskCount, 2);
    EXPECT_EQ(dataFiles().size(), 4);
    SaveTaskFile();
    QStringList files = dataFiles();
    files.sort();
    EXPECT_EQ(files, QStringList({ QStringLiteral("velnaro.dat"), QStringLiteral("velnaro.m3u") }));
}
