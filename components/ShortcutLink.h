#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// The shell shortcut of this platform: an XDG desktop entry (Desktop Entry
// Specification 1.4). Target and Arguments make its Exec line, WorkingDir
// its Path, Description its Comment, IconLocation its Icon. HotKey and
// ShowCmd have no standard key; they are kept as X-Velnaro- keys so the
// entry says what was asked for.

class EShortcutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TShowCmd {
    scShowMaximized = 0,
    scShowMinimized = 1,
    scShowNormal = 2,
};

class TShortcutLink : public QObject {
    Q_OBJECT

public:
    explicit TShortcutLink(QObject* owner = nullptr);

    std::string ShortcutFile; // the .desktop file to write
    std::string Target; // the program it starts
    std::string WorkingDir;
    std::string Description;
    std::string Arguments; // appended to the quoted Target as they stand
    std::string IconLocation;
    uint16_t IconNumber = 0; // an icon file has one icon here: kept, not written

    // One character, upper-cased; a blank means none.
    std::string HotKey() const;
    void SetHotKey(const std::string& value);
    TShowCmd ShowCmd() const;
    void SetShowCmd(TShowCmd value);
    // The stored codes behind the two (a character code; 3, 7 or 9).
    uint16_t HotKeyCode() const { return m_hotKeyCode; }
    int32_t ShowCode() const { return m_showCode; }

    // The text of the desktop entry that CreateLink writes.
    std::string DesktopEntryText() const;

    // Writes ShortcutFile; throws EShortcutError "Unable to create .desktop file"
    // when it cannot be written (a missing folder included).
    void CreateLink();

    // The folder of that shell number (see platform/SpecialFolders.h), or
    // nothing when it cannot be resolved.
    std::optional<std::string> GetSpecialFolder(int folderId) const;
    // $XDG_CONFIG_HOME/autostart; empty when it cannot be determined.
    std::string GetStartupFolder() const;

private:
    uint16_t m_hotKeyCode = 0;
    int32_t m_showCode = 9;
};

// One Exec argument quoted as the Desktop Entry rules say (before the
// value's own escaping), with "%" doubled.
std::string QuoteExecArgument(const std::string& argument);

// A desktop entry string value escaped: "\\", "\n", "\t", "\r".
std::string EscapeDesktopValue(const std::string& value);
