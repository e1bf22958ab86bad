/*
 * Maps a recording file type number to its label, pattern and extension, and converts between the
 * full and the simple list of types. One table holds label and pattern; the extension is cut from
 * the pattern, and the lookups share one range check. The filter strings repeat the table's texts
 * by hand, so a changed type has to be edited in both places.
 */
#include "core/FileTypes.h"

#include <array>

namespace {

struct FileTypeEntry {
    const char* label;
    const char* pattern;
};

constexpr std::array<FileTypeEntry, FileTypeCount> FileTypes { {
    { "MPEG-PS Files (*.mpg)", "*.mpg" },
    { "MPEG-TS Files (*.ts)", "*.ts" },
    { "MPEG-ES Files (*.mpv)", "*.mpv" },
    { "MPEG-1 Files (*.mpg)", "*.mpg" },
    { "MPEG-4 Files (*.mp4)", "*.mp4" },
    { "AVI Files (*.avi)", "*.avi" },
    { "OGM Files (*.ogm)", "*.ogm" },
    { "ASF Files (*.asf)", "*.asf" },
    { "MOV Files (*.mov)", "*.mov" },
    { "MP3 Audio Files (*.mp3)", "*.mp3" },
    { "WAV Audio Files (*.wav)", "*.wav" },
    { "Raw Files (*.*)", "*.*" },
} };

bool InRange(int32_t fileType)
{
    return fileType >= 1 && fileType <= FileTypeCount;
}

} // namespace

const char* const FullTypeFilter
    = "MPEG-PS Files (*.mpg)|*.mpg|MPEG-TS Files (*.ts)|*.ts|MPEG-ES Files (*.mpv)|*.mpv|MPEG-1 Files (*.mpg)|*.mpg|"
      "MPEG-4 Files (*.mp4)|*.mp4|AVI Files (*.avi)|*.avi|OGM Files (*.ogm)|*.ogm|ASF Files (*.asf)|*.asf|"
      "MOV Files (*.mov)|*.mov|MP3 Audio Files (*.mp3)|*.mp3|WAV Audio Files (*.wav)|*.wav|Raw Files (*.*)|*.*";

// The order must match SimpleToFullType: the fourth entry here is MP3, which is full type 10.
const char* const SimpleTypeFilter
    = "MPEG-PS Files (*.mpg)|*.mpg|MPEG-TS Files (*.ts)|*.ts|MPEG-ES Files (*.mpv)|*.mpv|"
      "MP3 Audio Files (*.mp3)|*.mp3|WAV Audio Files (*.wav)|*.wav|Raw Files (*.*)|*.*";

std::string FileTypeLabel(int32_t fileType)
{
    return InRange(fileType) ? FileTypes[static_cast<size_t>(fileType - 1)].label : "";
}

std::string FileTypePattern(int32_t fileType)
{
    return InRange(fileType) ? FileTypes[static_cast<size_t>(fileType - 1)].pattern : "";
}

std::string FileTypeExtension(int32_t fileType)
{
    // The pattern from its last "." on; "*.*" gives none.
    const std::string pattern = FileTypePattern(fileType);
    const size_t dot = pattern.rfind('.');
    // The npos test must come first: compare throws for a start past the end, which an empty
    // pattern would give. "*.ts" has its dot at 1 and yields ".ts".
    if (dot == std::string::npos || pattern.compare(dot, std::string::npos, ".*") == 0)
        return {};
    return pattern.substr(dot);
}

int32_t SimpleToFullType(int32_t simpleIndex)
{
    if (simpleIndex < 1 || simpleIndex > SimpleFileTypeCount)
        return 0;
    // Skips full types 4 to 9, which the simple list lacks: 4 becomes 10 and 6 becomes 12.
    return simpleIndex > 3 ? simpleIndex + 6 : simpleIndex;
}

int32_t FullToSimpleType(int32_t fullIndex)
{
    if (fullIndex >= 1 && fullIndex <= 3)
        return fullIndex;
    if (fullIndex >= 10 && fullIndex <= 12)
        return fullIndex - 6;
    return 0;
}
