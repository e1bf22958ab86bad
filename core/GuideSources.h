#pragma once

// Where the guide's bytes come from: each address of the guide setting (or
// of the channel list's header) in turn. A local path or file:// address is
// read where it is; an http(s):// or ftp:// one is downloaded through the
// network module into the cache folder, asked only for what changed since
// the last download (ETag / Last-Modified), and kept there compressed, so a
// changed channel list is matched again without fetching anything. A
// download that fails leaves the last good copy in use.

#include "platform/HttpFtpTransfer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GuideFetchOptions {
    long stallSeconds = StallTimeoutSeconds;
    long totalSeconds = 3600;
    uint64_t maxBytes = 4ULL << 30; // as received
    bool download = true; // false: only what the cache already holds
    // Bytes so far and in all (0 when unknown) of the address being fetched.
    std::function<void(const std::string& address, uint64_t done, uint64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

struct GuideSourceFile {
    std::string address;
    std::string path; // the file to read: the local file, or the cached download
    bool changed = false; // differs from what the last build read
    std::string problem; // why the address could not be fetched now (the last good copy may still be used)
};

struct GuideFetchResult {
    std::vector<GuideSourceFile> files; // the readable ones, in address order
    std::vector<std::string> problems; // "address: cause", for every address with a problem
    bool cancelled = false;
};

GuideFetchResult FetchGuideSources(
    const std::vector<std::string>& addresses, const std::string& cacheFolder, const GuideFetchOptions& options);

// Notes in the cache folder's record that the last build read these files,
// so that the next fetch can tell what changed.
void RememberGuideSourcesRead(const std::vector<GuideSourceFile>& files, const std::string& cacheFolder);

// Whether an address is remote (http, https, ftp) as opposed to a local file.
bool IsRemoteGuideAddress(const std::string& address);
