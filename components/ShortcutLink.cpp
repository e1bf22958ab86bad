/*
 * Builds the text of a desktop entry from a shortcut's public fields and stored codes, and writes
 * it to disk. CreateLink takes the whole text from DesktopEntryText, which passes the program
 * through two layers: QuoteExecArgument for the Exec rules, then EscapeDesktopValue for the file
 * format. The setters only change codes in memory, so fields and setters must be filled in before
 * CreateLink runs.
 */
#include "components/ShortcutLink.h"

#include "platform/SpecialFolders.h"

#include <QSaveFile>
#include <QString>

namespace {

constexpr const char* createError = "Unable to create .desktop file";

// The entry's Name: the file name without ".desktop".
std::string entryName(const std::string& shortcutFile)
{
    const size_t slash = shortcutFile.rfind('/');
    std::string name = slash == std::string::npos ? shortcutFile : shortcutFile.substr(slash + 1);
    const std::string suffix = ".desktop";
    // The strict size test keeps a file named just ".desktop" from ending up with an empty name.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return name.empty() ? std::string("Velnaro") : name;
}

} // namespace

TShortcutLink::TShortcutLink(QObject* owner)
    : QObject(owner)
{
}

std::string TShortcutLink::HotKey() const
{
    // Code 0 (never set) reads as a blank, the same as the 32 that SetHotKey stores for none.
    uint16_t code = m_hotKeyCode == 0 ? uint16_t(32) : m_hotKeyCode;
    return std::string(1, static_cast<char>(code));
}

void TShortcutLink::SetHotKey(const std::string& value)
{
    unsigned char c = value.empty() ? ' ' : static_cast<unsigned char>(value.front());
    if (c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 'a' + 'A');
    // One key of the ASCII range; a byte of a longer UTF-8 character is none.
    if (c < 32 || c > 126)
        c = ' ';
    m_hotKeyCode = c;
}

TShowCmd TShortcutLink::ShowCmd() const
{
    // Codes other than 3 and 7, the initial 9 included, count as normal.
    switch (m_showCode) {
    case 3:
        return scShowMaximized;
    case 7:
        return scShowMinimized;
    default:
        return scShowNormal;
    }
}

void TShortcutLink::SetShowCmd(TShowCmd value)
{
    switch (value) {
    case scShowMaximized:
        m_showCode = 3;
        break;
    case scShowMinimized:
        m_showCode = 7;
        break;
    case scShowNormal:
        m_showCode = 9;
        break;
    }
}

std::string QuoteExecArgument(const std::string& argument)
{
    // Reserved characters of the Exec key; an argument holding one is quoted.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    // A "%" starts a field code in Exec, so a literal one is written twice: "50%" becomes "50%%".
    std::string doubled;
    for (char c : argument) {
        doubled += c;
        if (c == '%')
            doubled += '%';
    }
    // An empty argument falls through to the quotes, since unquoted it would vanish from the
    // command line.
    if (!doubled.empty() && doubled.find_first_of(reserved) == std::string::npos)
        return doubled;
    std::string quoted = "\"";
    for (char c : doubled) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string EscapeDesktopValue(const std::string& value)
{
    // One pass over the input, so added backslashes are not escaped again. The "\$" from
    // QuoteExecArgument becomes "\\$" in the file, and a reader undoes the layers in reverse.
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string TShortcutLink::DesktopEntryText() const
{
    std::string exec = QuoteExecArgument(Target);
    if (!Arguments.empty()) {
        std::string arguments;
        // Only "%" is doubled here; quoting would merge several arguments into one.
        for (char c : Arguments) {
            arguments += c;
            if (c == '%')
                arguments += '%';
        }
        exec += " " + arguments;
    }
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.4\n"
                       "Name="
        + EscapeDesktopValue(entryName(ShortcutFile)) + "\n" + "Exec=" + EscapeDesktopValue(exec) + "\n";
    if (!WorkingDir.empty())
        text += "Path=" + EscapeDesktopValue(WorkingDir) + "\n";
    if (!Description.empty())
        text += "Comment=" + EscapeDesktopValue(Description) + "\n";
    if (!IconLocation.empty())
        text += "Icon=" + EscapeDesktopValue(IconLocation) + "\n";
    text += "Terminal=false\n";
    // Both 0 and 32 mean no key, so the line is left out.
    if (m_hotKeyCode > 32)
        text += "X-Velnaro-HotKey=Ctrl+Alt+" + std::string(1, static_cast<char>(m_hotKeyCode)) + "\n";
    text += "X-Velnaro-ShowCmd=" + std::to_string(m_showCode) + "\n";
    return text;
}

void TShortcutLink::CreateLink()
{
    if (ShortcutFile.empty())
        throw EShortcutError(createError);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
    // leaves an existing shortcut as it was.
    QSaveFile file(QString::fromStdString(ShortcutFile));
    if (!file.open(QIODevice::WriteOnly))
        throw EShortcutError(createError);
    const std::string text = DesktopEntryText();
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit())
        throw EShortcutError(createError);
}

std::optional<std::string> TShortcutLink::GetSpecialFolder(int folderId) const
{
    return SpecialFolderPath(folderId);
}

std::string TShortcutLink::GetStartupFolder() const
{
    return GetSpecialFolder(static_cast<int>(SpecialFolder::Startup)).value_or(std::string());
}
