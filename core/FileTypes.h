#pragma once

#include <cstdint>
#include <string>

// The twelve recording file types of the task editor's save dialog. A task's
// FileType is always a 1-based index into this full list; the simple list
// offers six of them (full 1, 2, 3, 10, 11, 12 as simple 1..6).

constexpr int32_t FileTypeCount = 12;
constexpr int32_t SimpleFileTypeCount = 6;

// "description|pattern|description|pattern..." as the save dialog takes it.
extern const char* const FullTypeFilter;
extern const char* const SimpleTypeFilter;

// Entry fileType (1..12) of the full list: "MPEG-TS Files (*.ts)", "*.ts",
// ".ts". Outside 1..12 all three are empty; Raw (12) has the pattern "*.*"
// and no extension.
std::string FileTypeLabel(int32_t fileType);
std::string FileTypePattern(int32_t fileType);
std::string FileTypeExtension(int32_t fileType);

// Simple index (1..6) to full index and back; 0 where there is none.
int32_t SimpleToFullType(int32_t simpleIndex);
int32_t FullToSimpleType(int32_t fullIndex);
