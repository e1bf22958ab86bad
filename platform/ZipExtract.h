#pragma once

#include <cstdint>
#include <string>

// Extraction of one member from a ZIP archive (PKWARE APPNOTE), on libzip.

// True when the member name is a relative path that stays inside the folder
// it is extracted to: not empty, not absolute, no "." or ".." component, no
// backslash (ZIP names use "/"), no NUL.
bool IsSafeMemberName(const std::string& member);

// How an extraction ended. Only Extracted put a file in place; every other
// outcome leaves nothing behind in the target folder.
enum class ZipExtractStatus {
    Extracted,
    NotAnArchive, // no ZIP archive could be read from the file
    NoSuchMember, // the archive holds no member of exactly that name
    UnsafeName, // the name would lead outside the target folder
    TooLarge, // the member unpacks to more than maxBytes
    TooDense, // the member unpacks to more than maxRatio times its packed size
    Damaged, // the member's data cannot be unpacked (bad data, wrong checksum)
    WriteFailed, // the member could not be written whole (a full disk)
};

struct ZipExtractResult {
    ZipExtractStatus status = ZipExtractStatus::NotAnArchive;
    int writeError = 0; // the errno value for WriteFailed
};

// Bounds on what one member may unpack to. A zip bomb packs gigabytes into a
// few kilobytes; a channel list packs at most a few dozen times. The ratio is
// looked at only beyond ratioFloorBytes, where a false alarm would cost
// nothing worth having.
struct ZipBounds {
    uint64_t maxBytes = 64ull * 1024 * 1024;
    uint64_t maxRatio = 200;
    uint64_t ratioFloorBytes = 1024 * 1024;
};

// Writes exactly the named member (found by its exact name) to targetFolder +
// member, creating the folders of the name. The bounds are checked against
// the archive's directory and again against the bytes as they unpack (a
// directory may lie). The file appears only when every byte of it reached
// the disk.
ZipExtractResult ExtractZipMember(const std::string& archivePath, const std::string& targetFolder,
    const std::string& member, const ZipBounds& bounds = {});
