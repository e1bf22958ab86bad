#include "core/Settings.h"

#include "platform/DataFolder.h"
#include "platform/ExecutableSearch.h"
#include "platform/LocaleInfo.h"
#include "platform/RegularFile.h"

#include "core/Texts.h"

#include <QFileInfo>
#include <QSettings>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

std::string VLCLocation;
std::string ChannelFile;
bool DisplayRec = false;
bool StartMinimized = false;
bool AdvancedMode = false;
bool UpdatePlaylist = false;
std::string PlaylistDate;
int32_t SuspendMode = 0;
std::string GUILng;
int32_t StartEarly = 0;
int32_t EndLate = 0;
std::string GuideUrl;
int32_t MaxRecordings = 1;

namespace {

std::string settingsWarning;

// Something else than a regular file in the settings file's place (a FIFO, a
// link to a device): QSettings would block on it or read endless bytes.
bool settingsFileIsSpecial()
{
    const RegularFile file = OpenRegularFile(SettingsFilePath());
    if (file.fd >= 0)
        ::close(file.fd);
    // A folder blocks nothing, and a save in its place says why it fails.
    return file.state == RegularFile::State::NotRegular
        && !QFileInfo(QString::fromStdString(SettingsFilePath())).isDir();
}

// Before a save: such a file is kept aside as Velnaro.conf.bad, so that the
// save writes a real settings file in its place.
void moveSpecialSettingsFileAside()
{
    if (settingsFileIsSpecial())
        std::rename(SettingsFilePath().c_str(), (SettingsFilePath() + ".bad").c_str());
}

QSettings openSettingsFile()
{
    // The native format of QSettings on Linux is the INI file; keys without a
    // group land in its [General] section.
    return QSettings(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat);
}

void noteWrongType(const char* name)
{
    if (!settingsWarning.empty())
        settingsWarning += ", ";
    settingsWarning += name;
}

std::string readString(const QSettings& store, const char* name, const std::string& fallback)
{
    const QVariant value = store.value(QLatin1String(name));
    if (!value.isValid())
        return fallback;
    // A list ("a, b" unquoted in the file) is not a string.
    if (value.typeId() == QMetaType::QStringList) {
        noteWrongType(name);
        return fallback;
    }
    return value.toString().toStdString();
}

int32_t readInteger(const QSettings& store, const char* name, int32_t fallback)
{
    const QVariant value = store.value(QLatin1String(name));
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    // REG_DWORD holds 32 bits: anything else is a value of the wrong type.
    if (!ok || number < INT32_MIN || number > UINT32_MAX) {
        noteWrongType(name);
        return fallback;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(number));
}

// Padding outside 0..MaxPaddingSeconds is a value of the wrong kind.
int32_t readPadding(const QSettings& store, const char* name)
{
    const int32_t seconds = readInteger(store, name, 0);
    if (seconds < 0 || seconds > MaxPaddingSeconds) {
        noteWrongType(name);
        return 0;
    }
    return seconds;
}

// A limit outside 1..MaxRecordingsLimit is a value of the wrong kind.
int32_t readRecordingLimit(const QSettings& store)
{
    const int32_t limit = readInteger(store, "MaxRecordings", 1);
    if (limit < 1 || limit > MaxRecordingsLimit) {
        noteWrongType("MaxRecordings");
        return 1;
    }
    return limit;
}

bool readFlag(const QSettings& store, const char* name, bool fallback)
{
    return readInteger(store, name, fallback ? 1 : 0) != 0;
}

} // namespace

void ResetSettings()
{
    VLCLocation.clear();
    ChannelFile.clear();
    DisplayRec = false;
    StartMinimized = false;
    AdvancedMode = false;
    UpdatePlaylist = false;
    PlaylistDate.clear();
    SuspendMode = 0;
    GUILng.clear();
    StartEarly = 0;
    EndLate = 0;
    GuideUrl.clear();
    MaxRecordings = 1;
    settingsWarning.clear();
}

const std::string& LastSettingsWarning()
{
    return settingsWarning;
}

std::string GetLocaleText()
{
    return LocaleLanguageAbbreviation();
}

void LoadSettings()
{
    settingsWarning.clear();
    // A file that is not a regular file is never read: every value takes its
    // default, and the next save replaces it.
    const bool special = settingsFileIsSpecial();
    if (special)
        settingsWarning = Text("fault.settings.notRegular");
    QSettings store = special
        ? QSettings(QString::fromStdString(SettingsFilePath() + ".unread"), QSettings::NativeFormat)
        : openSettingsFile();
    VLCLocation = readString(store, "VLCLocation", "");
    ChannelFile = readString(store, "ChannelFile", "");
    DisplayRec = readFlag(store, "DisplayRec", true);
    StartMinimized = readFlag(store, "StartMinimized", false);
    AdvancedMode = readFlag(store, "AdvancedMode", false);
    UpdatePlaylist = readFlag(store, "UpdatePlaylist", false);
    PlaylistDate = readString(store, "PlaylistDate", "");
    SuspendMode = readInteger(store, "SuspendMode", 0);
    GUILng = readString(store, "GUILng", GetLocaleText());
    StartEarly = readPadding(store, "StartEarly");
    EndLate = readPadding(store, "EndLate");
    GuideUrl = readString(store, "GuideUrl", "");
    MaxRecordings = readRecordingLimit(store);

    if (GUILng == "HRB")
        GUILng = "HRV";
    // Used for this run only; stored when the user confirms the settings.
    if (VLCLocation.empty())
        VLCLocation = FindExecutableOnPath("vlc");
}

void SaveSettings()
{
    moveSpecialSettingsFileAside();
    QSettings store = openSettingsFile();
    store.setValue(QStringLiteral("VLCLocation"), QString::fromStdString(VLCLocation));
    store.setValue(QStringLiteral("ChannelFile"), QString::fromStdString(ChannelFile));
    store.setValue(QStringLiteral("DisplayRec"), DisplayRec ? 1 : 0);
    store.setValue(QStringLiteral("StartMinimized"), StartMinimized ? 1 : 0);
    store.setValue(QStringLiteral("AdvancedMode"), AdvancedMode ? 1 : 0);
    store.setValue(QStringLiteral("UpdatePlaylist"), UpdatePlaylist ? 1 : 0);
    store.setValue(QStringLiteral("SuspendMode"), SuspendMode);
    store.setValue(QStringLiteral("GUILng"), QString::fromStdString(GUILng));
    store.setValue(QStringLiteral("StartEarly"), StartEarly);
    store.setValue(QStringLiteral("EndLate"), EndLate);
    store.setValue(QStringLiteral("GuideUrl"), QString::fromStdString(GuideUrl));
    store.setValue(QStringLiteral("MaxRecordings"), MaxRecordings);
    store.sync();
    // The user confirmed these settings: a file that cannot be written is an
    // error they must see, not a silent loss.
    if (store.status() != QSettings::NoError)
        throw std::runtime_error(Text("ui.settings_not_written", { SettingsFilePath() }));
}

void SavePlaylistDate()
{
    moveSpecialSettingsFileAside();
    QSettings store = openSettingsFile();
    store.setValue(QStringLiteral("PlaylistDate"), QString::fromStdString(PlaylistDate));
    store.sync();
}
