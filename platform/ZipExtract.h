#pragma once

#include <cstdint>
#include <string>

// Extraction of one member from a ZIP archive (PKWARE APPNOTE), on libzip.

// True when the member name is a relative path that stays inside the folder
// it is extracted to: not empty, not absolute, no "." or ".." component, no
// backslash (ZIP names use "/"), no NUL.
bool IsSafeMemberName(const std::string& member);

// Writes exactly the named member (found by its exact name) to targetFolder +
// member, creating the folders of the name. Returns the number of files
// extracted: 1, or 0 when the archive cannot be read, does not hold the
// member, names it unsafely, or it is larger than maxBytes; ExtractWriteFailed
// when the member could not be written whole (a full disk): the errno value
// is then in *writeError. The file appears only when every byte of it
// reached the disk.
constexpr int ExtractWriteFailed = -1;
int ExtractZipMember(const std::string& archivePath, const std::string& targetFolder, const std::string& member,
    uint64_t maxBytes, int* writeError = nullptr);
