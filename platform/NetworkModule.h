#pragma once

// The network and ZIP code (libcurl, libzip and the TLS, Kerberos, LDAP and
// SSH libraries behind them) lives in a module of its own,
// libvelnaro-net.so, which the program loads the first time a remote
// channel list needs it: a local list costs none of it.
//
// The module hands out this table of the functions of HttpFtpTransfer.h and
// ZipExtract.h; NetworkLoader.cpp forwards those functions to it.

#include "platform/HttpFtpTransfer.h"
#include "platform/ZipExtract.h"

struct VelnaroNetworkApi {
    int version;
    decltype(&TransferAvailable) transferAvailable;
    decltype(&QueryRemoteFile) queryRemoteFile;
    decltype(&DownloadUrl) downloadUrl;
    decltype(&FormatStamp) formatStamp;
    decltype(&IsSafeMemberName) isSafeMemberName;
    decltype(&ExtractZipMember) extractZipMember;
    decltype(&DownloadIfChanged) downloadIfChanged;
};

// Bumped with any change of the table, so that a module of another build is refused.
constexpr int VelnaroNetworkApiVersion = 3;

#define VELNARO_NETWORK_ENTRY "velnaro_network_api"
#define VELNARO_NETWORK_MODULE "libvelnaro-net.so"
