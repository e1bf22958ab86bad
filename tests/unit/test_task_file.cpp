// The task file velnaro.dat at byte level: a 308-byte header (length byte 9,
// "VELNARO15", zeros), then one 308-byte record per task.
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Pins what loading and saving the task file do to the bytes on disk and to the global TaskTable
// and TaskCount. Hand-built bytes from header() and recordBytes() go through LoadTaskFile(), and
// tasks from makeTask() go through SaveTaskFile(), so reader and writer are checked against a
// fixed layout and not just against each other. Table, count and last warning are shared by the
// whole process, and tasks are numbered from 1. A test that loads repeatedly, or reloads what it
// saved, calls ResetProgramState() in between, so that values left in memory cannot pass for
// values read from disk.
constexpr size_t recordSize = 308;

// The magic is passed with an explicit length, so its size does not depend on a terminating zero.
// The tail character fills whatever the magic leaves of the 308 bytes, 298 of them for the default
// magic.
std::string header(const std::string& magic = std::string("\x09VELNARO15", 10), char tail = '\0')
{
    std::string bytes = magic;
    bytes.resize(recordSize, tail);
    return bytes;
}

// Overwrites bytes in place and never grows the string, so offset + sizeof(T) must lie within it.
// There is no check.
template <typename T> void putLittleEndian(std::string& bytes, size_t offset, T value)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    // The host is little-endian like the file; the copy keeps the byte order.
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[offset + i] = static_cast<char>(raw[i]);
}

template <typename T> T getLittleEndian(const std::string& bytes, size_t offset)
{
    T value;
    // The copy is needed because the offset may not suit the alignment of T: the doubles sit at
    // 268 and 276, neither a multiple of 8.
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A record as another writer would lay it out, field by field.
std::string recordBytes(const std::string& name, int32_t fileType, double start, double end)
{
    // Starting from 308 zeros leaves the unused name bytes and the reserved bytes 305 to 307 at
    // zero, which is also what a save writes for such a task. Tests that compare a saved file with
    // these records rely on that.
    std::string bytes(recordSize, '\0');
    // One byte holds the length, so names must be at most 255 bytes. A longer one would wrap the
    // length and run into the file type at offset 256.
    bytes[0] = static_cast<char>(name.size());
    bytes.replace(1, name.size(), name);
    putLittleEndian<int32_t>(bytes, 256, fileType);
    putLittleEndian<int32_t>(bytes, 260, 7); // Channel
    putLittleEndian<int32_t>(bytes, 264, 2); // AudioTrack
    putLittleEndian<double>(bytes, 268, start);
    putLittleEndian<double>(bytes, 276, end);
    putLittleEndian<int32_t>(bytes, 284, 8); // VideoCodec
    putLittleEndian<int32_t>(bytes, 288, 3); // AudioCodec
    putLittleEndian<int32_t>(bytes, 292, 2500);
    putLittleEndian<int32_t>(bytes, 296, 192);
    putLittleEndian<int32_t>(bytes, 300, 2);
    bytes[304] = 1;
    return bytes;
}

// Gives each record its own name and times. The 0.125 day (3 hours) is exact in binary, so times
// can be compared with ==: record 2 ends at exactly 45002.125.
std::string numberedRecord(int n)
{
    return recordBytes("/video/task" + std::to_string(n) + ".ts", 2, 45000.0 + n, 45000.0 + n + 0.125);
}

// A task with its transcoding fields set as well.
TTaskRecord makeTask(const std::string& name, double start, double end)
{
    // The 5 and the 12 are the file type and the channel, which the layout test expects at offsets
    // 256 and 260.
    TTaskRecord task = TestTask(name, start, end, 5, 12);
    task.VideoCodec = 14;
    task.AudioCodec = 10;
    task.VideoBitrate = 1024;
    task.AudioBitrate = 128;
    task.AudioChannels = 6;
    task.Deinterlace = 1;
    return task;
}

// Decodes and encodes again: a broken sequence decodes to the replacement character, which encodes
// to other bytes. A lone C3, for example, comes back as EF BF BD, so the comparison fails.
bool isValidUtf8(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

class TaskFileTest : public ProgramTest {
protected:
    // The folder string already ends in a slash, so the name is appended directly.
    std::string path() const { return env.dataFolder() + "velnaro.dat"; }
    std::string badPath() const { return path() + ".bad"; }
    // The path is relative to the root of the test environment and must name the same file as
    // path(), or the loads would not see what was written.
    void writeTaskFile(const std::string& bytes) const { env.writeFile("data/Velnaro/velnaro.dat", bytes); }
    bool exists(const std::string& file) const { return QFileInfo::exists(QString::fromStdString(file)); }
    // Files in the data folder other than velnaro.dat and velnaro.dat.bad (a
    // temporary file left behind by a failed save would show here).
    QStringList strayFiles() const
    {
        // Hidden files are included because a temporary file whose name starts with a dot would
        // otherwise go unnoticed. Folders are not listed.
        QStringList files = QDir(QString::fromStdString(env.dataFolder())).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("velnaro.dat"));
        files.removeAll(QStringLiteral("velnaro.dat.bad"));
        return files;
    }
};

} // namespace

// Where a user looks for the list: $XDG_DATA_HOME/Velnaro/velnaro.dat, or ~/.local/share/Velnaro/ without
// it (or with a relative one, which the XDG rules ignore); the folder is made when it is missing, and the
// next run reads back what this one saved.
TEST_F(TaskFileTest, TheListIsWhereTheUserLooksForIt)
{
    struct Case {
        const char* name;
        std::string dataHome; // empty: unset
        std::string expectedFile;
    };
    const std::string root = env.root().toStdString();
    const Case cases[] = {
        { "XDG_DATA_HOME", root + "/fresh/share", root + "/fresh/share/Velnaro/velnaro.dat" },
        { "no XDG_DATA_HOME", "", root + "/home/.local/share/Velnaro/velnaro.dat" },
        { "a relative XDG_DATA_HOME", "relative/share", root + "/home/.local/share/Velnaro/velnaro.dat" },
    };
    const QByteArray home = qgetenv("HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QByteArray::fromStdString(root + "/home"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(root)).removeRecursively(); // nothing there before
        QDir().mkpath(QString::fromStdString(root + "/home"));
        if (c.dataHome.empty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", QByteArray::fromStdString(c.dataHome));
        TaskCount = 1;
        TaskTable[1] = makeTask("/video/news.ts", 45000.0, 45000.125);
        SaveTaskFile();
        EXPECT_TRUE(exists(c.expectedFile));
        EXPECT_EQ(ReadFileBytes(c.expectedFile).size(), 2 * sizeof(TTaskRecord));
        TaskCount = 0;
        TaskTable[1] = EmptyTaskRecord();
        LoadTaskFile();
        ASSERT_EQ(TaskCount, 1);
        EXPECT_EQ(TaskTable[1].FileName.str(), "/video/news.ts");
    }
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", dataHome);
}

TEST_F(TaskFileTest, NoFileGivesNoTasksAndTheFirstSaveWritesTheHeaderOnly)
{
    LoadTaskFile();
    EXPECT_EQ(TaskCount, 0);
    EXPECT_EQ(LastTaskFileWarning(), "");
    // Loading must not create the file; only a save does.
    EXPECT_FALSE(exists(path()));

    SaveTaskFile();
    EXPECT_EQ(ReadFileBytes(path()), header());
    EXPECT_FALSE(exists(badPath()));
}

// Files that are read as an empty list; those that are not ours are kept aside.
TEST_F(TaskFileTest, FilesWithoutTasks)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool keptAside;
    };
    const Case cases[] = {
        { "header only", header(), false },
        { "empty file", "", false },
        { "last digit of the magic differs", header(std::string("\x09VELNARO14", 10)) + numberedRecord(1), true },
        { "length byte 10", header(std::string("\x0AVELNARO15X", 11)) + numberedRecord(1), true },
        { "length byte 8", header(std::string("\x08VELNARO1", 9)), true },
        { "shorter than a header", std::string("\x09VELNARO15", 10) + std::string(90, '\0'), true },
        { "someone else's file", std::string(2000, 'x'), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        QFile::remove(QString::fromStdString(badPath()));
        writeTaskFile(c.bytes);

        LoadTaskFile();
        EXPECT_EQ(TaskCount, 0);
        // The load itself writes nothing; the save keeps what is not ours.
        EXPECT_FALSE(exists(badPath()));
        EXPECT_EQ(ReadFileBytes(path()), c.bytes);
        if (c.keptAside) {
            EXPECT_NE(LastTaskFileWarning().find("velnaro.dat.bad"), std::string::npos) << LastTaskFileWarning();
        } else {
            EXPECT_EQ(LastTaskFileWarning(), "");
        }
        SaveTaskFile();
        EXPECT_EQ(exists(badPath()), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(ReadFileBytes(badPath()), c.bytes);
        }
    }
}

TEST_F(TaskFileTest, AForeignFileIsKeptAndTheNextSaveWritesAFreshFile)
{
    const std::string foreign = header(std::string("\x09VELNARO14", 10)) + numberedRecord(1) + numberedRecord(2);
    writeTaskFile(foreign);
    LoadTaskFile();
    ASSERT_EQ(TaskCount, 0);

    TaskTable[1] = makeTask("/video/new.mp4", 45100.5, 45100.75);
    TaskCount = 1;
    SaveTaskFile();

    const std::string saved = ReadFileBytes(path());
    ASSERT_EQ(saved.size(), 2 * recordSize);
    EXPECT_EQ(saved.substr(0, recordSize), header());
    // The length byte 0x0E is 14, the size of "/video/new.mp4", which makes 15 bytes with the
    // name.
    EXPECT_EQ(saved.substr(recordSize, 15), "\x0E/video/new.mp4");
    // The load set the foreign file aside; the save that follows must not replace that copy with
    // anything else.
    EXPECT_EQ(ReadFileBytes(badPath()), foreign);
}

// A file that is not ours and appears while the program runs is not
// destroyed by the save either.
TEST_F(TaskFileTest, SaveMovesAForeignFileInItsPlaceAside)
{
    // Loading before the file exists means that the load cannot have set it aside, so the save has
    // to look at what is in its place.
    LoadTaskFile();
    writeTaskFile("not a task file");
    SaveTaskFile();
    EXPECT_EQ(ReadFileBytes(path()), header());
    EXPECT_EQ(ReadFileBytes(badPath()), "not a task file");
}

TEST_F(TaskFileTest, ThreeRecordsAreReadInFileOrderFieldByField)
{
    // The start times are deliberately out of order (the second record is the earliest), so a load
    // that sorted by time would fail here.
    writeTaskFile(header() + recordBytes("/video/News.mpg", 1, 45000.75, 45000.8125)
        + recordBytes("/video/Show.ts", 2, 44999.25, 44999.5) + recordBytes("Film", 12, 45001.0, 45001.5));
    LoadTaskFile();
    ASSERT_EQ(TaskCount, 3);
    EXPECT_EQ(LastTaskFileWarning(), "");
    EXPECT_EQ(TaskTable[1].FileName.str(), "/video/News.mpg");
    EXPECT_EQ(TaskTable[2].FileName.str(), "/video/Show.ts");
    EXPECT_EQ(TaskTable[3].FileName.str(), "Film");

    const TTaskRecord& first = TaskTable[1];
    EXPECT_EQ(first.FileType, 1);
    EXPECT_EQ(first.Channel, 7);
    EXPECT_EQ(first.AudioTrack, 2);
    // The unary plus passes a copy of the value. The field lies at offset 268 in a packed record,
    // and a reference to it could be a misaligned double.
    EXPECT_EQ(+first.StartTime, 45000.75);
    EXPECT_EQ(+first.EndTime, 45000.8125);
    EXPECT_EQ(first.VideoCodec, 8);
    EXPECT_EQ(first.AudioCodec, 3);
    EXPECT_EQ(first.VideoBitrate, 2500);
    EXPECT_EQ(first.AudioBitrate, 192);
    EXPECT_EQ(first.AudioChannels, 2);
    EXPECT_EQ(first.Deinterlace, 1);
    EXPECT_EQ(TaskTable[3].FileType, 12);
}

TEST_F(TaskFileTest, AnyHeaderTailIsAccepted)
{
    for (char tail : { '\0', '\xFF', 'A' }) {
        // The cast shows the tail as a number in the trace, since a zero or 0xFF character would
        // not be readable.
        SCOPED_TRACE(static_cast<int>(tail));
        ResetProgramState();
        // Only the ten magic bytes may decide whether the file is accepted; the valid record
        // behind them must still be found at offset 308.
        writeTaskFile(header(std::string("\x09VELNARO15", 10), tail) + numberedRecord(1));
        LoadTaskFile();
        EXPECT_EQ(TaskCount, 1);
        EXPECT_FALSE(exists(badPath()));
    }
}

TEST_F(TaskFileTest, SaveWritesTheLayoutWithZerosWhereNothingIsCarried)
{
    TTaskRecord task = makeTask("/video/a.mp4", 45123.5, 45123.625);
    // Leftovers of a longer name and junk in the reserved bytes must not reach the file.
    std::memset(task.FileName.chars + 12, 'Z', 20);
    std::memset(task.Reserved, 0xEE, sizeof(task.Reserved));
    // A value other than 0 or 1 shows that the byte is written as it is and not reduced to a yes
    // or no.
    task.Deinterlace = 7;
    TaskTable[1] = task;
    TaskCount = 1;
    SaveTaskFile();

    const std::string bytes = ReadFileBytes(path());
    ASSERT_EQ(bytes.size(), 2 * recordSize);
    const std::string record = bytes.substr(recordSize);
    EXPECT_EQ(static_cast<unsigned char>(record[0]), 12);
    EXPECT_EQ(record.substr(1, 12), "/video/a.mp4");
    // The 12-byte name ends before offset 13 and the next field starts at 256, which leaves 243
    // bytes. The 20 leftover letters would show at 13 to 32.
    EXPECT_EQ(record.substr(13, 243), std::string(243, '\0'));
    EXPECT_EQ(getLittleEndian<int32_t>(record, 256), 5);
    EXPECT_EQ(getLittleEndian<int32_t>(record, 260), 12);
    EXPECT_EQ(getLittleEndian<int32_t>(record, 264), 1);
    EXPECT_EQ(getLittleEndian<double>(record, 268), 45123.5);
    EXPECT_EQ(getLittleEndian<double>(record, 276), 45123.625);
    EXPECT_EQ(getLittleEndian<int32_t>(record, 284), 14);
    EXPECT_EQ(getLittleEndian<int32_t>(record, 288), 10);
    EXPECT_EQ(getLittleEndian<int32_t>(record, 292), 1024);
    EXPECT_EQ(getLittleEndian<int32_t>(record, 296), 128);
    EXPECT_EQ(getLittleEndian<int32_t>(record, 300), 6);
    EXPECT_EQ(static_cast<unsigned char>(record[304]), 7);
    // Byte 305 is the repeat mask (its seven day bits); the other two carry nothing.
    EXPECT_EQ(static_cast<unsigned char>(record[305]), 0xEE & 0x7F);
    EXPECT_EQ(record.substr(306), std::string(2, '\0'));
}

TEST_F(TaskFileTest, SaveAndLoadKeepTheTasksInOrder)
{
    for (int i = 1; i <= 5; ++i)
        TaskTable[i] = makeTask("/video/" + std::to_string(i) + ".ts", 45000.0 + i, 45000.5 + i);
    TaskCount = 5;
    SaveTaskFile();
    // Without this the names and times from the loop above would still be in the table, and the
    // checks would pass even if nothing were loaded.
    ResetProgramState();
    LoadTaskFile();
    ASSERT_EQ(TaskCount, 5);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(TaskTable[i].FileName.str(), "/video/" + std::to_string(i) + ".ts");
        EXPECT_EQ(+TaskTable[i].StartTime, 45000.0 + i);
    }
}

// Names are UTF-8 in a 255-byte field: a longer name is cut, never inside a character.
TEST_F(TaskFileTest, NamesAreStoredWholeOrCutAtACharacterBoundary)
{
    const std::string e = "\xC3\xA9"; // é, 2 bytes
    const std::string euro = "\xE2\x82\xAC"; // €, 3 bytes
    const std::string tv = "\xF0\x9F\x93\xBA"; // 📺, 4 bytes
    auto repeat = [](const std::string& piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    struct Case {
        const char* name;
        std::string given;
        std::string stored;
    };
    // The cut cases are each 256 bytes long, one too many, so the character that crosses the limit
    // goes as a whole. "aa" and 127 two-byte letters shrink to 2 + 126 * 2 = 254 bytes, the
    // three-byte case to 1 + 84 * 3 = 253 and the four-byte case to 4 + 62 * 4 = 252. The 255-byte
    // cases must stay untouched.
    const Case cases[] = {
        { "255 ASCII characters", std::string(255, 'n'), std::string(255, 'n') },
        { "256 ASCII characters", std::string(256, 'n'), std::string(255, 'n') },
        { "255 bytes of two-byte letters", "a" + repeat(e, 127), "a" + repeat(e, 127) },
        { "a two-byte letter across byte 255", "aa" + repeat(e, 127), "aa" + repeat(e, 126) },
        { "a three-byte sign across byte 255", "a" + repeat(euro, 85), "a" + repeat(euro, 84) + "" },
        { "a four-byte sign across byte 255", "abcd" + repeat(tv, 63), "abcd" + repeat(tv, 62) },
        { "empty", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        TaskTable[1] = makeTask(c.given, 45000.0, 45000.1);
        TaskCount = 1;
        SaveTaskFile();
        ResetProgramState();
        LoadTaskFile();
        ASSERT_EQ(TaskCount, 1);
        // The name has been through both the save and the load, so the check holds wherever on
        // that way the cut is made.
        const std::string stored = TaskTable[1].FileName.str();
        EXPECT_EQ(stored, c.stored);
        EXPECT_LE(stored.size(), 255u);
        EXPECT_TRUE(isValidUtf8(stored));
        // The first byte of the first record is the stored length. It is read as unsigned because
        // 255 would be -1 in a signed char.
        EXPECT_EQ(static_cast<unsigned char>(ReadFileBytes(path())[recordSize]), c.stored.size());
    }
}

TEST_F(TaskFileTest, ARecordingAcrossMidnightIsStoredUnchanged)
{
    // 30 March 2024 23:30 to 31 March 01:15, the night the clocks go forward in Europe.
    const double start = 45381.0 + 23.5 / 24.0;
    // The whole part counts days and the fraction is the time of day, so 1.25 / 24 is 01:15.
    // Neither fraction here is exact in binary, so any conversion on the way could change the last
    // bits.
    const double end = 45382.0 + 1.25 / 24.0;
    TaskTable[1] = makeTask("/video/late.ts", start, end);
    TaskCount = 1;
    SaveTaskFile();
    ResetProgramState();
    LoadTaskFile();
    ASSERT_EQ(TaskCount, 1);
    // Compares the eight bytes and not just the value, so even a rounding in the last bit is
    // noticed.
    EXPECT_EQ(std::memcmp(&TaskTable[1].StartTime, &start, sizeof start), 0);
    EXPECT_EQ(std::memcmp(&TaskTable[1].EndTime, &end, sizeof end), 0);
    EXPECT_EQ(getLittleEndian<double>(ReadFileBytes(path()), recordSize + 276), end);
}

TEST_F(TaskFileTest, ACutOffLastRecordKeepsTheWholeOnesAndTheFile)
{
    const std::string original = header() + numberedRecord(1) + numberedRecord(2) + numberedRecord(3).substr(0, 100);
    writeTaskFile(original);
    LoadTaskFile();
    ASSERT_EQ(TaskCount, 2);
    EXPECT_EQ(TaskTable[1].FileName.str(), "/video/task1.ts");
    EXPECT_EQ(TaskTable[2].FileName.str(), "/video/task2.ts");
    EXPECT_EQ(+TaskTable[2].EndTime, 45002.125);
    EXPECT_NE(LastTaskFileWarning().find("2 whole tasks"), std::string::npos) << LastTaskFileWarning();
    EXPECT_NE(LastTaskFileWarning().find("velnaro.dat.bad"), std::string::npos) << LastTaskFileWarning();

    SaveTaskFile();
    EXPECT_EQ(ReadFileBytes(path()), header() + numberedRecord(1) + numberedRecord(2));
    EXPECT_EQ(ReadFileBytes(badPath()), original);
    // Once: later saves keep no more copies.
    SaveTaskFile();
    EXPECT_EQ(ReadFileBytes(badPath()), original);
    EXPECT_FALSE(exists(path() + ".bad.1"));
}

// Regression test: loading a task file that ends in a cut record copied it
// to velnaro.dat.bad and shifted the kept ones, also in commands that only
// read: eleven "--list" runs deleted the only copy of an old task list.
TEST_F(TaskFileTest, LoadingACutFileWritesNothing)
{
    const std::string kept = "an old task list, kept";
    env.writeFile("data/Velnaro/velnaro.dat.bad", kept);
    const std::string original = header() + numberedRecord(1) + numberedRecord(2).substr(0, 200);
    writeTaskFile(original);
    for (int run = 0; run < 12; ++run) {
        LoadTaskFile();
        EXPECT_EQ(TaskCount, 1);
    }
    EXPECT_EQ(ReadFileBytes(path()), original);
    EXPECT_EQ(ReadFileBytes(badPath()), kept);
    EXPECT_FALSE(exists(path() + ".bad.1"));
    // The copy that saves keeps the file, and the older one moves up.
    SaveTaskFile();
    EXPECT_EQ(ReadFileBytes(badPath()), original);
    EXPECT_EQ(ReadFileBytes(path() + ".bad.1"), kept);
}

// Regression test: a 2 GB file with a valid header was read (9.7 s) and
// copied whole to velnaro.dat.bad. A file larger than the header and 999
// records cannot be a task file: it is not read, and the save moves it aside
// in one step.
TEST_F(TaskFileTest, AFileLargerThanTheFormatHoldsIsNotRead)
{
    std::string original = header();
    for (int n = 1; n <= 1001; ++n)
        original += numberedRecord(n);
    writeTaskFile(original);
    // And one of 2 GB that takes no room: only its size is looked at.
    const std::string huge = env.dataFolder() + "huge.dat";
    {
        QFile file(QString::fromStdString(huge));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(header().data(), static_cast<qint64>(header().size()));
        ASSERT_TRUE(file.resize(2LL << 30));
    }
    const TTaskRecord untouched = TaskTable[0];

    LoadTaskFile();
    EXPECT_EQ(TaskCount, 0);
    EXPECT_EQ(std::memcmp(&TaskTable[0], &untouched, sizeof untouched), 0);
    EXPECT_NE(LastTaskFileWarning().find("larger than a task file of 999 tasks"), std::string::npos)
        << LastTaskFileWarning();
    EXPECT_FALSE(exists(badPath()));

    SaveTaskFile();
    EXPECT_EQ(ReadFileBytes(path()), header());
    EXPECT_EQ(ReadFileBytes(badPath()), original);

    // Exactly the header and 999 records is a whole task file.
    writeTaskFile(original.substr(0, 1000 * recordSize));
    LoadTaskFile();
    EXPECT_EQ(TaskCount, MaxTasks);
    EXPECT_EQ(LastTaskFileWarning(), "");

    ASSERT_EQ(std::rename(huge.c_str(), path().c_str()), 0);
    struct stat before { };
    ASSERT_EQ(::stat(path().c_str(), &before), 0);
    LoadTaskFile();
    EXPECT_EQ(TaskCount, 0);
    SaveTaskFile();
    // Moved, not copied: the kept file is the same file.
    struct stat kept { };
    ASSERT_EQ(::stat(badPath().c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, before.st_ino);
    EXPECT_EQ(kept.st_size, 2LL << 30);
}

// A directory where the file should be: a save fails even for root.
TEST_F(TaskFileTest, ASaveThatCannotReplaceTheFileReportsAnInOutError)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path())));
    TaskTable[1] = makeTask("/video/a.ts", 45000.0, 45000.1);
    TaskCount = 1;
    try {
        SaveTaskFile();
        FAIL() << "the save reported success";
    } catch (const EInOutError& error) {
        EXPECT_NE(std::string(error.what()).find("velnaro.dat"), std::string::npos) << error.what();
    }
    // The failed save must leave what is in its way as it was, and the next check shows that it
    // also cleaned up after itself.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path())).isDir());
    EXPECT_EQ(strayFiles(), QStringList());
}

// A save that fails half-way (here the file size limit stops the writes, as a
// full disk would; it stops root too) leaves the previous file whole.
TEST_F(TaskFileTest, ASaveThatFailsHalfWayLeavesThePreviousFileWhole)
{
    const std::string previous = header() + numberedRecord(1) + numberedRecord(2) + numberedRecord(3);
    writeTaskFile(previous);
    LoadTaskFile();
    ASSERT_EQ(TaskCount, 3);
    // Entries 1 to 3 stay as loaded. The full table needs 1000 * 308 = 308000 bytes, far more than
    // the limit set below, while the file on disk has only 1232.
    for (int i = 4; i <= MaxTasks; ++i)
        TaskTable[i] = makeTask("/video/more.ts", 45000.0, 45000.1);
    TaskCount = MaxTasks;

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, so the process may raise it again without special rights. At
    // 65536 bytes the writes stop after the header and 211 whole records, well into the file.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The outcome is only noted here and checked once the limit is back, because the limit holds
    // for the whole process and would also hit other files the test run writes.
    bool reported = false;
    std::string message;
    try {
        SaveTaskFile();
    } catch (const EInOutError& error) {
        reported = true;
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(reported) << "the save reported success";
    EXPECT_NE(message.find("velnaro.dat"), std::string::npos) << message;
    // The file must still hold its three records, so the new content cannot have been written over
    // it in place.
    EXPECT_EQ(ReadFileBytes(path()), previous);
    EXPECT_EQ(strayFiles(), QStringList());
}
