// The functions of HttpFtpTransfer.h and ZipExtract.h in the program: each
// loads the network module on first use (see NetworkModule.h) and forwards
// to it. A module that cannot be loaded counts as a transfer that is not
// available, and as an archive that cannot be read.
#include "platform/NetworkModule.h"

#include "platform/SpecialFolders.h"

#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

#ifndef VELNARO_MODULE_SUBDIR
#define VELNARO_MODULE_SUBDIR "lib/velnaro/modules"
#endif

namespace {

const VelnaroNetworkApi* LoadModule()
{
    // Beside the executable (a build tree), else where the install put it
    // relative to the executable, else where the package puts it.
    std::vector<std::string> candidates;
    const std::string own = OwnExecutablePath();
    if (!own.empty()) {
        const std::string folder = own.substr(0, own.rfind('/') + 1);
        candidates.push_back(folder + VELNARO_NETWORK_MODULE);
        candidates.push_back(folder + "../" VELNARO_MODULE_SUBDIR "/" VELNARO_NETWORK_MODULE);
    }
    candidates.push_back("/usr/" VELNARO_MODULE_SUBDIR "/" VELNARO_NETWORK_MODULE);
    for (const std::string& candidate : candidates) {
        // Loaded for good: libcurl keeps global state and threads of its own.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!module)
            continue;
        using Entry = const VelnaroNetworkApi* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(module, VELNARO_NETWORK_ENTRY));
        const VelnaroNetworkApi* api = entry ? entry() : nullptr;
        if (api && api->version == VelnaroNetworkApiVersion)
            return api;
        ::dlclose(module);
    }
    return nullptr;
}

const VelnaroNetworkApi* Module()
{
    static std::once_flag once;
    static const VelnaroNetworkApi* api = nullptr;
    std::call_once(once, [] { api = LoadModule(); });
    return api;
}

TransferResult moduleMissing()
{
    TransferResult result;
    result.error = "the network module " VELNARO_NETWORK_MODULE " cannot be loaded";
    result.failure = TransferFailure::Unavailable;
    return result;
}

} // namespace

bool TransferAvailable()
{
    const VelnaroNetworkApi* api = Module();
    return api && api->transferAvailable();
}

RemoteFileInfo QueryRemoteFile(const std::string& url)
{
    const VelnaroNetworkApi* api = Module();
    if (!api) {
        RemoteFileInfo info;
        info.query = moduleMissing();
        return info;
    }
    return api->queryRemoteFile(url);
}

TransferResult DownloadUrl(
    const std::string& url, const ByteSink& sink, uint64_t maxBytes, OverLimit overLimit, long totalSeconds)
{
    const VelnaroNetworkApi* api = Module();
    if (!api)
        return moduleMissing();
    return api->downloadUrl(url, sink, maxBytes, overLimit, totalSeconds);
}

ConditionalResult DownloadIfChanged(
    const std::string& url, const ConditionalRequest& request, const ByteSink& sink, uint64_t maxBytes)
{
    const VelnaroNetworkApi* api = Module();
    if (!api) {
        ConditionalResult result;
        result.transfer = moduleMissing();
        return result;
    }
    return api->downloadIfChanged(url, request, sink, maxBytes);
}

std::string FormatStamp(int64_t secondsSinceEpoch)
{
    const VelnaroNetworkApi* api = Module();
    return api ? api->formatStamp(secondsSinceEpoch) : std::string();
}

bool IsSafeMemberName(const std::string& member)
{
    const VelnaroNetworkApi* api = Module();
    return api && api->isSafeMemberName(member);
}

ZipExtractResult ExtractZipMember(
    const std::string& archivePath, const std::string& targetFolder, const std::string& member, const ZipBounds& bounds)
{
    const VelnaroNetworkApi* api = Module();
    // Without the module nothing can be unpacked: the archive is not read as a list.
    return api ? api->extractZipMember(archivePath, targetFolder, member, bounds)
               : ZipExtractResult { ZipExtractStatus::NotAnArchive, 0 };
}
