// The entry point of libvelnaro-net.so; everything else in the module is hidden.
#include "platform/NetworkModule.h"

extern "C" __attribute__((visibility("default"))) const VelnaroNetworkApi* velnaro_network_api()
{
    static const VelnaroNetworkApi api {
        VelnaroNetworkApiVersion,
        &TransferAvailable,
        &QueryRemoteFile,
        &DownloadUrl,
        &FormatStamp,
        &IsSafeMemberName,
        &ExtractZipMember,
        &DownloadIfChanged,
    };
    return &api;
}
