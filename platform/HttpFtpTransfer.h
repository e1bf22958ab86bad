#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// HTTP and FTP client for the remote channel list, on libcurl.
//
// Every transfer follows redirects to HTTP and HTTPS addresses only, logs in
// to FTP servers anonymously in passive mode, sends the executable's file name
// as its agent, and gives up on a server that does not connect within
// ConnectTimeoutSeconds or sends nothing for StallTimeoutSeconds, so that a
// silent server cannot keep its caller waiting.

constexpr long ConnectTimeoutSeconds = 10;
constexpr long StallTimeoutSeconds = 20;
// Below this many bytes a second for StallTimeoutSeconds a transfer counts as stalled.
constexpr long StallBytesPerSecond = 64;
// Small things (a query, the notes) get this long in all.
constexpr long SmallTransferSeconds = 30;

// False when libcurl could not be initialised (no transfer is possible).
bool TransferAvailable();

// Why a transfer failed: the program names it in the user's language
// (core/TransferFailureText.h); libcurl's own words stay a detail.
enum class TransferFailure {
    None,
    Unavailable, // libcurl (or the network module) cannot be used
    ResolveHost, // the server's name is not known
    Connect, // nobody answers at the server's address and port
    TimedOut,
    ConnectionLost, // the server broke off or sent nothing
    HttpStatus, // an HTTP status other than 200 (httpStatus)
    LoginDenied,
    AccessDenied,
    FileMissing, // no such file on the FTP server
    Tls, // the secure connection failed (certificate, handshake)
    TooLarge, // more than the caller's bound
    WriteFailed, // the caller's sink refused a block
    Other, // anything else: only the detail says what
};

struct TransferResult {
    bool ok = false;
    std::string error; // libcurl's (or this module's) own words, in English: a detail
    TransferFailure failure = TransferFailure::None;
    long httpStatus = 0; // with TransferFailure::HttpStatus
};

struct RemoteFileInfo {
    bool exists = false; // HTTP status 200, or the FTP file found
    std::optional<int64_t> modified; // Last-Modified or MDTM, seconds since 1970 (UTC)
    TransferResult query; // how the question went: why it failed when it did
};

// Asks the server whether the address names a file and when it was changed.
// An HTTP body is not downloaded beyond its first block.
RemoteFileInfo QueryRemoteFile(const std::string& url);

// Receives the body block by block; false stops the transfer as failed.
using ByteSink = std::function<bool(const char* data, size_t size)>;

enum class OverLimit {
    Fail, // a body longer than maxBytes fails the transfer
    Truncate, // the first maxBytes are delivered and the transfer ends well
};

// Streams the file at the address into the sink. Fails on a transport error,
// an HTTP status other than 200, or a sink that refuses a block.
// totalSeconds bounds the whole transfer (0: only the stall bound).
TransferResult DownloadUrl(const std::string& url, const ByteSink& sink, uint64_t maxBytes,
    OverLimit overLimit = OverLimit::Fail, long totalSeconds = 0);

// A download that is skipped when the file has not changed since the last
// one (HTTP ETag / Last-Modified, FTP MDTM), with progress and a way to stop.
struct ConditionalRequest {
    std::string etag; // from the last download; empty when none
    std::string lastModified; // HTTP: the header as sent; FTP: seconds since 1970 as text
    long stallSeconds = StallTimeoutSeconds;
    long totalSeconds = 0; // 0: only the stall bound
    // Called about once a second and per block: bytes so far and in all (0
    // when unknown); false stops the transfer as failed.
    std::function<bool(uint64_t done, uint64_t total)> progress;
};

struct ConditionalResult {
    TransferResult transfer;
    bool notModified = false; // nothing was sent: the last download is current
    std::string etag, lastModified; // to send next time
};

ConditionalResult DownloadIfChanged(
    const std::string& url, const ConditionalRequest& request, const ByteSink& sink, uint64_t maxBytes);

// "YYYY-MM-DD hh:mm:ss" of a time in seconds since 1970, in UTC.
std::string FormatStamp(int64_t secondsSinceEpoch);
