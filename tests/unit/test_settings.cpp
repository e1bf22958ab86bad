// The settings in $XDG_CONFIG_HOME/Velnaro/Velnaro.conf, [General] section.
#include "TestEnvironment.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "platform/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdlib>
#include <optional>

namespace {

// Sets an environment variable for the life of the object, then puts it back.
class ScopedEnv {
public:
    // The old value is read and copied into a string before setenv runs, because the pointer from
    // getenv refers to the environment itself and may no longer be valid once the variable
    // changes.
    ScopedEnv(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    // An unset variable and one set to an empty string are restored differently: no stored value
    // means unsetenv, while a stored "" is set again as "". Nested objects for the same name
    // unwind correctly because locals are destroyed in reverse order.
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// QSettings keeps files it has read and notices a change by size and time
// stamp, so cases that rewrite the file give each case its own folders.
void writeSettingsIn(const TestEnvironment& place, const std::string& generalSection)
{
    // LoadSettings takes no path, so a case has to construct its TestEnvironment and write the
    // file through it before loading.
    place.writeFile("config/Velnaro/Velnaro.conf", "[General]\n" + generalSection);
}

// The helpers build their files and folders under the fixture's own env. A test that makes a
// further TestEnvironment for its settings file can still point PATH at the folders made here.
class SettingsTest : public ProgramTest {
protected:
    std::string settingsPath() const { return env.configHome() + "/Velnaro/Velnaro.conf"; }
    void writeSettings(const std::string& generalSection) const
    {
        env.writeFile("config/Velnaro/Velnaro.conf", "[General]\n" + generalSection);
    }
    // A PATH that holds only a folder with a fake "vlc" program in it.
    std::string makeFakeVlc() const
    {
        const std::string path = env.writeFile("bin/vlc", "#!/bin/sh\nexit 0\n");
        // setPermissions replaces the whole set of permissions. The execute bit matters because a
        // search of PATH conventionally counts only executable files; the script itself is not run
        // by these tests.
        QFile::setPermissions(
            QString::fromStdString(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    std::string binFolder() const { return env.root().toStdString() + "/bin"; }
    std::string emptyFolder() const
    {
        // mkpath also succeeds when the folder is already there, so a test may call this more than
        // once.
        QDir(env.root()).mkpath(QStringLiteral("empty"));
        return env.root().toStdString() + "/empty";
    }
};

} // namespace

TEST_F(SettingsTest, ACleanProfileStartsWithTheDefaults)
{
    // Both variables are pinned because the defaults depend on them: the locale decides GUILng,
    // and a player installed on the test machine would otherwise turn up in VLCLocation.
    ScopedEnv locale("LC_ALL", "sl_SI.UTF-8");
    ScopedEnv path("PATH", emptyFolder());
    LoadSettings();
    EXPECT_EQ(VLCLocation, "");
    EXPECT_EQ(ChannelFile, "");
    EXPECT_TRUE(DisplayRec);
    EXPECT_FALSE(StartMinimized);
    EXPECT_FALSE(AdvancedMode);
    EXPECT_FALSE(UpdatePlaylist);
    EXPECT_EQ(PlaylistDate, "");
    EXPECT_EQ(SuspendMode, 0);
    EXPECT_EQ(GUILng, "SLV");
    EXPECT_EQ(LastSettingsWarning(), "");
    // Defaults are not written back.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(settingsPath())));
}

TEST_F(SettingsTest, TheLanguageDefaultsToTheLocale)
{
    struct Case {
        const char* locale;
        const char* guiLng;
        // The number LanguageBaseFor gives for the resulting code. DEU and ENU share 100, which is
        // how an unsupported language ends up with English while its code is kept.
        int32_t languageBase;
    };
    // "HRB" (Croatian of Bosnia and Herzegovina) means Croatian; a code such
    // as "DEU" stays as it is and gives English.
    const Case cases[] = {
        { "sl_SI.UTF-8", "SLV", 200 },
        { "hr_HR.UTF-8", "HRV", 300 },
        { "hr_BA.UTF-8", "HRV", 300 },
        { "en_US.UTF-8", "ENU", 100 },
        { "de_DE.UTF-8", "DEU", 100 },
        { "C.UTF-8", "ENU", 100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The settings are globals, so without the reset a language left by the previous case
        // could pass for this one's. No settings file is written here, which leaves the locale as
        // the only source of GUILng.
        ResetProgramState();
        ScopedEnv locale("LC_ALL", c.locale);
        LoadSettings();
        EXPECT_EQ(GUILng, c.guiLng);
        EXPECT_EQ(LanguageBaseFor(GUILng), c.languageBase);
    }
}

TEST_F(SettingsTest, StoredLanguageCodes)
{
    struct Case {
        const char* stored;
        const char* guiLng;
    };
    // The mapping to HRV matches "HRB" by exact case, so "hrb" is kept as stored. The last case
    // tells a stored empty code from a missing one: it stays empty, although the Slovenian locale
    // set below would give SLV as a default.
    const Case cases[] = { { "HRB", "HRV" }, { "hrb", "hrb" }, { "SLV", "SLV" }, { "DEU", "DEU" }, { "", "" } };
    ScopedEnv locale("LC_ALL", "sl_SI.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ResetProgramState();
        TestEnvironment place;
        writeSettingsIn(place, std::string("GUILng=") + c.stored + "\n");
        LoadSettings();
        EXPECT_EQ(GUILng, c.guiLng);
    }
}

TEST_F(SettingsTest, FlagsAndNumbers)
{
    struct Case {
        const char* value;
        bool flag;
    };
    // Any number other than zero reads as true, up to 4294967295, the largest unsigned 32-bit
    // value. The same value goes into all four flags, while SuspendMode stays 2 to show that it is
    // read on its own.
    for (const Case& c : { Case { "0", false }, Case { "1", true }, Case { "7", true }, Case { "4294967295", true } }) {
        SCOPED_TRACE(c.value);
        ResetProgramState();
        TestEnvironment place;
        writeSettingsIn(place,
            std::string("DisplayRec=") + c.value + "\nStartMinimized=" + c.value + "\nAdvancedMode=" + c.value
                + "\nUpdatePlaylist=" + c.value + "\nSuspendMode=2\n");
        LoadSettings();
        EXPECT_EQ(DisplayRec, c.flag);
        EXPECT_EQ(StartMinimized, c.flag);
        EXPECT_EQ(AdvancedMode, c.flag);
        EXPECT_EQ(UpdatePlaylist, c.flag);
        EXPECT_EQ(SuspendMode, 2);
        EXPECT_EQ(LastSettingsWarning(), "");
    }
}

TEST_F(SettingsTest, AnEmptyPlayerLocationIsLookedUpOnPath)
{
    const std::string vlc = makeFakeVlc();
    // The folder without a player comes first, so the lookup has to go on to the second entry to
    // find the fake one.
    ScopedEnv path("PATH", emptyFolder() + ":" + binFolder());

    LoadSettings(); // missing
    EXPECT_EQ(VLCLocation, vlc);

    ResetProgramState();
    TestEnvironment storedEmpty;
    writeSettingsIn(storedEmpty, "VLCLocation=\n");
    LoadSettings(); // stored empty
    EXPECT_EQ(VLCLocation, vlc);

    ResetProgramState();
    TestEnvironment stored;
    // The test creates no file at this location, and PATH still leads to the fake player. Getting
    // the stored text back therefore shows that a stored location wins over the lookup and is not
    // checked for existence.
    writeSettingsIn(stored, "VLCLocation=/opt/vlc/bin/vlc\n");
    LoadSettings(); // stored: kept, even if it is not on PATH
    EXPECT_EQ(VLCLocation, "/opt/vlc/bin/vlc");
}

TEST_F(SettingsTest, TheLookedUpPlayerIsNotStoredByLoading)
{
    makeFakeVlc();
    ScopedEnv path("PATH", binFolder());
    writeSettings("ChannelFile=/tv/list.m3u\n");
    LoadSettings();
    // Without this check the test could pass for the wrong reason: if the lookup had found
    // nothing, there would be nothing to store.
    EXPECT_FALSE(VLCLocation.empty());
    QSettings stored(QString::fromStdString(settingsPath()), QSettings::IniFormat);
    EXPECT_FALSE(stored.contains(QStringLiteral("VLCLocation")));
}

TEST_F(SettingsTest, NoPlayerAnywhereLeavesTheLocationEmpty)
{
    ScopedEnv path("PATH", emptyFolder());
    LoadSettings();
    EXPECT_EQ(VLCLocation, "");
}

// A value that does not convert to its type takes its default; the other
// values are still read and the warning names the bad ones.
TEST_F(SettingsTest, AValueOfTheWrongTypeTakesItsDefault)
{
    ScopedEnv locale("LC_ALL", "hr_HR.UTF-8");
    // The comma in the GUILng line makes QSettings read a list of strings instead of one string.
    // The stored codes start with SLV and the locale gives HRV, so the result shows which one was
    // used. DisplayRec is true by default, so for that flag only the warning shows that "yes" was
    // rejected.
    writeSettings("VLCLocation=/usr/bin/vlc\n"
                  "ChannelFile=http://tv.example/list.m3u\n"
                  "DisplayRec=yes\n"
                  "StartMinimized=1\n"
                  "AdvancedMode=1.5\n"
                  "UpdatePlaylist=1\n"
                  "PlaylistDate=2024-05-06 07:08:09\n"
                  "SuspendMode=standby\n"
                  "GUILng=SLV, HRV\n");
    LoadSettings();
    EXPECT_TRUE(DisplayRec); // default
    EXPECT_FALSE(AdvancedMode); // default
    EXPECT_EQ(SuspendMode, 0); // default
    EXPECT_EQ(GUILng, "HRV"); // default: the locale's
    EXPECT_EQ(VLCLocation, "/usr/bin/vlc");
    EXPECT_EQ(ChannelFile, "http://tv.example/list.m3u");
    EXPECT_TRUE(StartMinimized);
    EXPECT_TRUE(UpdatePlaylist);
    EXPECT_EQ(PlaylistDate, "2024-05-06 07:08:09");
    EXPECT_EQ(LastSettingsWarning(), "DisplayRec, AdvancedMode, SuspendMode, GUILng");
}

TEST_F(SettingsTest, NumbersOutside32BitsAreOfTheWrongType)
{
    // 4294967296 is 2^32, one more than 32 bits can hold. Cut down to 32 bits it would be 0, the
    // same as the default, so only the warning proves the rejection. In the same way -1 gives
    // true, which is also the default, and its absence from the warning shows that it was
    // accepted.
    writeSettings("SuspendMode=4294967296\nDisplayRec=-1\n");
    LoadSettings();
    EXPECT_EQ(SuspendMode, 0);
    EXPECT_TRUE(DisplayRec);
    EXPECT_EQ(LastSettingsWarning(), "SuspendMode");
}

TEST_F(SettingsTest, SavedSettingsLandInTheGeneralSectionOfTheFixedFile)
{
    // The comma and blanks would turn this path into a list if it were written without quoting, so
    // reading it back tests the escaping too. The flags and numbers below all differ from their
    // defaults, so a value that was not saved cannot pass.
    VLCLocation = "/opt/my player, 3/vlc";
    ChannelFile = "ftp://tv.example/lists.zip:list.m3u|notes.txt";
    DisplayRec = false;
    StartMinimized = true;
    AdvancedMode = true;
    UpdatePlaylist = true;
    SuspendMode = 3;
    GUILng = "HRV";
    SaveSettings();

    const std::string text = ReadFileBytes(settingsPath());
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(text.rfind("[General]\n", 0), 0u) << text;
    for (const char* line : { "DisplayRec=0\n", "StartMinimized=1\n", "AdvancedMode=1\n", "UpdatePlaylist=1\n",
             "SuspendMode=3\n", "GUILng=HRV\n" })
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // SaveSettings leaves this key out; SavePlaylistDate is what writes it.
    EXPECT_EQ(text.find("PlaylistDate"), std::string::npos) << text;

    // Clearing the globals makes sure the values checked below come from the file and not from the
    // assignments above.
    ResetProgramState();
    LoadSettings();
    EXPECT_EQ(VLCLocation, "/opt/my player, 3/vlc");
    EXPECT_EQ(ChannelFile, "ftp://tv.example/lists.zip:list.m3u|notes.txt");
    EXPECT_FALSE(DisplayRec);
    EXPECT_TRUE(StartMinimized);
    EXPECT_TRUE(AdvancedMode);
    EXPECT_TRUE(UpdatePlaylist);
    EXPECT_EQ(SuspendMode, 3);
    EXPECT_EQ(GUILng, "HRV");
    EXPECT_EQ(LastSettingsWarning(), "");
}

TEST_F(SettingsTest, SaveSettingsLeavesPlaylistDateAlone)
{
    writeSettings("PlaylistDate=2023-12-24 18:00:00\n");
    LoadSettings();
    // The date changes in memory only after loading, so the old date coming back shows that
    // SaveSettings neither writes the new one nor drops the stored key.
    PlaylistDate = "2099-01-01 00:00:00";
    SaveSettings();
    ResetProgramState();
    LoadSettings();
    EXPECT_EQ(PlaylistDate, "2023-12-24 18:00:00");
}

TEST_F(SettingsTest, SavePlaylistDateWritesOnlyThatValueAndKeepsAnEmptyOne)
{
    writeSettings("SuspendMode=2\nPlaylistDate=2023-12-24 18:00:00\n");
    LoadSettings();
    SuspendMode = 1; // not confirmed: must not be written
    PlaylistDate = "2024-02-29 23:59:59";
    SavePlaylistDate();
    ResetProgramState();
    LoadSettings();
    EXPECT_EQ(PlaylistDate, "2024-02-29 23:59:59");
    EXPECT_EQ(SuspendMode, 2);

    // An empty date is stored as an empty value and its key is not removed. A missing key would
    // also read as an empty string, so contains() is the check that tells the two apart.
    PlaylistDate.clear();
    SavePlaylistDate();
    QSettings stored(QString::fromStdString(settingsPath()), QSettings::IniFormat);
    EXPECT_TRUE(stored.contains(QStringLiteral("PlaylistDate")));
    EXPECT_EQ(stored.value(QStringLiteral("PlaylistDate")).toString(), QString());
}

// A directory in place of the file: the write fails (for root too) and says so.
TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenIsReported)
{
    // mkpath creates a directory at the full path of the settings file, including its last part.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(settingsPath())));
    GUILng = "SLV";
    EXPECT_THROW(SaveSettings(), std::runtime_error);
}

// Padding is stored in seconds; a value outside 0..6 h is of the wrong kind.
TEST_F(SettingsTest, PaddingIsReadInSecondsWithinItsBounds)
{
    struct Case {
        const char* name;
        const char* stored;
        int32_t startEarly;
        int32_t endLate;
        const char* warning;
    };
    // The bound is 6 * 3600 = 21600 seconds and is itself allowed; 21601 is not. Each value is
    // judged alone: with -60 and 60, StartEarly falls back to 0 while EndLate keeps 60.
    const Case cases[] = {
        { "missing", "", 0, 0, "" },
        { "minutes as seconds", "StartEarly=120\nEndLate=300\n", 120, 300, "" },
        { "the bound", "StartEarly=21600\nEndLate=0\n", 21600, 0, "" },
        { "negative", "StartEarly=-60\nEndLate=60\n", 0, 60, "StartEarly" },
        { "past the bound", "StartEarly=0\nEndLate=21601\n", 0, 0, "EndLate" },
        { "not a number", "StartEarly=ten\nEndLate=1.5\n", 0, 0, "StartEarly, EndLate" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        TestEnvironment place;
        writeSettingsIn(place, c.stored);
        LoadSettings();
        EXPECT_EQ(StartEarly, c.startEarly);
        EXPECT_EQ(EndLate, c.endLate);
        EXPECT_EQ(LastSettingsWarning(), c.warning);
    }
    ResetProgramState();
    TestEnvironment place;
    // 90 seconds is not a whole number of minutes, so a value rounded to minutes on the way to the
    // file or back would show.
    StartEarly = 90;
    EndLate = 600;
    SaveSettings();
    ResetProgramState();
    LoadSettings();
    EXPECT_EQ(StartEarly, 90);
    EXPECT_EQ(EndLate, 600);
}

// How many recordings run at once: 1..16, default 1; anything else is of the wrong kind and reads as 1.
TEST_F(SettingsTest, RecordingLimitIsReadWithinItsBounds)
{
    struct Case {
        const char* name;
        const char* stored;
        int32_t limit;
        const char* warning;
    };
    // A value out of bounds falls back to 1 and is not clamped to the nearest bound, so 17 gives
    // 1, not 16. 4294967295 is accepted for a flag but wraps to -1 as a signed number, which is
    // below the lowest limit of 1.
    const Case cases[] = {
        { "missing: one at a time", "", 1, "" },
        { "two", "MaxRecordings=2\n", 2, "" },
        { "the bound", "MaxRecordings=16\n", 16, "" },
        { "blanks around the number", "MaxRecordings= 3 \n", 3, "" },
        { "zero", "MaxRecordings=0\n", 1, "MaxRecordings" },
        { "negative", "MaxRecordings=-2\n", 1, "MaxRecordings" },
        { "past the bound", "MaxRecordings=17\n", 1, "MaxRecordings" },
        { "a DWORD that wraps to a negative number", "MaxRecordings=4294967295\n", 1, "MaxRecordings" },
        { "not a number", "MaxRecordings=two\n", 1, "MaxRecordings" },
        { "a fraction", "MaxRecordings=2.5\n", 1, "MaxRecordings" },
        { "a list", "MaxRecordings=2, 3\n", 1, "MaxRecordings" },
        { "beside another wrong value", "EndLate=x\nMaxRecordings=99\n", 1, "EndLate, MaxRecordings" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        TestEnvironment place;
        writeSettingsIn(place, c.stored);
        LoadSettings();
        EXPECT_EQ(MaxRecordings, c.limit);
        EXPECT_EQ(LastSettingsWarning(), c.warning);
    }
    // Saved as an integer of [General] and read back.
    ResetProgramState();
    TestEnvironment place;
    MaxRecordings = 4;
    SaveSettings();
    // SettingsFilePath() is used here because the file belongs to the new place, whereas the
    // fixture's settingsPath() points into env. On Unix the native format is an INI file, and keys
    // of its [General] section are read without a prefix.
    EXPECT_EQ(QSettings(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat)
                  .value(QStringLiteral("MaxRecordings"))
                  .toString(),
        QStringLiteral("4"));
    ResetProgramState();
    // This confirms that the reset brought back the default, so the 4 read next can come only from
    // the file.
    EXPECT_EQ(MaxRecordings, 1);
    LoadSettings();
    EXPECT_EQ(MaxRecordings, 4);
}
