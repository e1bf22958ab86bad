/*
 * Runs blocking libcurl transfers: a query about a remote file, a plain download, and a download
 * that is skipped when the file is unchanged. newHandle sets the common limits and ties the handle
 * to a WriteState; the caller adds its own options and performs the transfer. Meanwhile
 * writeCallback passes blocks to the sink and leaves flags that say why it stopped. The downloads
 * check those flags before falling back on libcurl's code, because a full limit and a refusing
 * sink both end in the same write error.
 */
#include "platform/HttpFtpTransfer.h"

#include "platform/SpecialFolders.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

// call_once makes threads that arrive together wait for the one initialisation. Its outcome is
// kept, so a failure is not tried again.
bool globalInitDone()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// What the write callback sees of one transfer.
struct WriteState {
    const ByteSink* sink = nullptr; // nullptr: discard everything (queries)
    uint64_t maxBytes = 0;
    OverLimit overLimit = OverLimit::Fail;
    uint64_t received = 0;
    bool stopAtFirstBlock = false; // an HTTP query needs the headers only
    // Tells a wanted stop from a real failure, as libcurl reports CURLE_WRITE_ERROR for both.
    bool stoppedOnPurpose = false;
    bool overLimitHit = false;
    bool sinkFailed = false;
};

// Returning a number other than the bytes offered makes libcurl abort the transfer, so 0 serves as
// the stop signal for a non-empty block. The flag set beforehand records the reason.
size_t writeCallback(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<WriteState*>(user);
    const size_t bytes = size * count;
    if (state->stopAtFirstBlock) {
        state->stoppedOnPurpose = true;
        return 0;
    }
    // A query never hands anything on: FTP with NOBODY writes made-up header
    // lines here, which must not reach a file.
    if (!state->sink)
        return bytes;
    // Counted here, because CURLOPT_MAXFILESIZE is not enforced on chunked
    // replies or on servers that announce no size.
    size_t accepted = bytes;
    // With maxBytes 100 and 80 received, a block of 50 is cut to 20. A body of exactly 100 bytes
    // does not trip the limit.
    if (state->received + bytes > state->maxBytes) {
        state->overLimitHit = true;
        accepted = static_cast<size_t>(state->maxBytes - state->received);
    }
    // The part that still fits is delivered even under OverLimit::Fail, so a sink can hold data
    // from a transfer that then fails. The size check spares the sink an empty block when the
    // limit was already reached exactly.
    if (accepted > 0 && !(*state->sink)(data, accepted)) {
        state->sinkFailed = true;
        return 0;
    }
    state->received += accepted;
    if (state->overLimitHit) {
        if (state->overLimit == OverLimit::Truncate)
            state->stoppedOnPurpose = true;
        return 0;
    }
    return bytes;
}

// libcurl keeps the address of state, not a copy, so state must outlive the handle. Callers
// declare it before the handle, which destroys it after. Returns null when libcurl cannot be
// initialised or gives no handle.
CurlHandle newHandle(const std::string& url, WriteState& state)
{
    if (!globalInitDone())
        return nullptr;
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return nullptr;
    CURL* h = handle.get();
    static const std::string agent = OwnExecutableName().empty() ? std::string("velnaro") : OwnExecutableName();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    // Keeps libcurl from using signals for its timeouts, which is not safe in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    // A trickle below the stall rate for the stall time ends the transfer;
    // FTP replies on the control connection have the same bound.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, StallBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, StallTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, StallTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    return handle;
}

// Reads the scheme libcurl last used, so it is meaningful after a transfer. An ftp address sent
// through an HTTP proxy can therefore count as HTTP, unlike in the checks on the address text.
bool isFtp(CURL* handle)
{
    const char* scheme = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme)
        return false;
    return curl_strequal(scheme, "ftp") != 0;
}

// Stays 0 when no response arrived. After redirects it is the code of the last response.
long responseCode(CURL* handle)
{
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Codes without a case, among them CURLE_WRITE_ERROR and the abort by a progress callback, become
// Other. That is why the downloads look at the WriteState flags first.
TransferFailure failureOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return TransferFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransferFailure::ResolveHost;
    case CURLE_COULDNT_CONNECT:
        return TransferFailure::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return TransferFailure::TimedOut;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return TransferFailure::ConnectionLost;
    case CURLE_HTTP_RETURNED_ERROR:
        return TransferFailure::HttpStatus;
    case CURLE_LOGIN_DENIED:
        return TransferFailure::LoginDenied;
    case CURLE_REMOTE_ACCESS_DENIED:
        return TransferFailure::AccessDenied;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return TransferFailure::FileMissing;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return TransferFailure::Tls;
    case CURLE_FILESIZE_EXCEEDED:
        return TransferFailure::TooLarge;
    default:
        return TransferFailure::Other;
    }
}

// A failed transfer: the cause for the user, libcurl's text as the detail.
void noteFailure(TransferResult& result, CURL* handle, CURLcode code)
{
    result.ok = false;
    result.failure = failureOf(code);
    result.error = curl_easy_strerror(code);
    if (result.failure == TransferFailure::HttpStatus)
        result.httpStatus = responseCode(handle);
}

// For failures that libcurl's code does not express, such as a missing handle or an unexpected
// status. A caller that has an HTTP status must set httpStatus itself afterwards.
void noteFailure(TransferResult& result, TransferFailure failure, std::string detail)
{
    result.ok = false;
    result.failure = failure;
    result.error = std::move(detail);
}

} // namespace

bool TransferAvailable()
{
    return globalInitDone();
}

RemoteFileInfo QueryRemoteFile(const std::string& url)
{
    RemoteFileInfo info;
    WriteState state;
    CurlHandle handle = newHandle(url, state);
    if (!handle) {
        noteFailure(info.query, TransferFailure::Unavailable, "libcurl is not available");
        return info;
    }
    CURL* h = handle.get();
    // Headers dripped slowly enough to pass the stall check still end here.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, SmallTransferSeconds);
    // isFtp has nothing to read before the transfer, so the address text decides. The comparison
    // ignores case.
    const bool ftpAddress = url.size() >= 6 && curl_strnequal(url.c_str(), "ftp://", 6);
    if (ftpAddress) {
        // MDTM and SIZE on the control connection: a missing file fails SIZE.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // A GET that stops at the first block of the body: some servers answer
        // HEAD differently from GET.
        state.stopAtFirstBlock = true;
    }
    const CURLcode code = curl_easy_perform(h);
    // An HTTP reply with a body ends in the deliberate write error, while one with an empty body
    // never stops early and ends in CURLE_OK. Both count as an answer.
    const bool transportOk = code == CURLE_OK || (code == CURLE_WRITE_ERROR && state.stoppedOnPurpose);
    if (!transportOk) {
        noteFailure(info.query, h, code);
        return info;
    }
    // CURLOPT_FAILONERROR is not set here, so a 404 gets this far as a normal answer and is judged
    // by its status. An FTP failure has already returned above.
    info.exists = isFtp(h) ? true : responseCode(h) == 200;
    if (info.exists) {
        info.query.ok = true;
    } else {
        noteFailure(info.query, TransferFailure::HttpStatus, "HTTP status " + std::to_string(responseCode(h)));
        info.query.httpStatus = responseCode(h);
    }
    // libcurl gives -1 when the server told no time; modified then stays empty although the file
    // exists.
    curl_off_t filetime = -1;
    if (info.exists && curl_easy_getinfo(h, CURLINFO_FILETIME_T, &filetime) == CURLE_OK && filetime >= 0)
        info.modified = static_cast<int64_t>(filetime);
    return info;
}

TransferResult DownloadUrl(
    const std::string& url, const ByteSink& sink, uint64_t maxBytes, OverLimit overLimit, long totalSeconds)
{
    TransferResult result;
    WriteState state;
    // Borrowing the caller's sink is enough, because curl_easy_perform blocks until the transfer
    // is over.
    state.sink = &sink;
    state.maxBytes = maxBytes;
    state.overLimit = overLimit;
    CurlHandle handle = newHandle(url, state);
    if (!handle) {
        noteFailure(result, TransferFailure::Unavailable, "libcurl is not available");
        return result;
    }
    CURL* h = handle.get();
    // Undoes the setting from newHandle: no date is reported here, and on FTP asking for it costs
    // an extra command.
    curl_easy_setopt(h, CURLOPT_FILETIME, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, totalSeconds);
    // An HTTP error page is not the file.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    const CURLcode code = curl_easy_perform(h);
    // Must come before the overLimitHit check: a truncated transfer sets both flags and would
    // otherwise be reported as TooLarge.
    if (code == CURLE_WRITE_ERROR && state.stoppedOnPurpose) {
        result.ok = true;
        return result;
    }
    if (state.overLimitHit) {
        noteFailure(
            result, TransferFailure::TooLarge, "the file is larger than " + std::to_string(maxBytes) + " bytes");
        return result;
    }
    if (state.sinkFailed) {
        noteFailure(result, TransferFailure::WriteFailed, "the received data could not be written");
        return result;
    }
    if (code != CURLE_OK) {
        noteFailure(result, h, code);
        return result;
    }
    // CURLOPT_FAILONERROR catches statuses from 400 up. Others that are not 200, such as 204, end
    // in CURLE_OK and are turned down here.
    if (!isFtp(h) && responseCode(h) != 200) {
        noteFailure(result, TransferFailure::HttpStatus, "HTTP status " + std::to_string(responseCode(h)));
        result.httpStatus = responseCode(h);
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

struct HeaderState {
    std::string etag, lastModified;
};

// Keeps the validators of the last response (a redirect's are dropped).
size_t headerCallback(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<HeaderState*>(user);
    const size_t bytes = size * count;
    // libcurl's header data is not null-terminated, so the line is copied by its length.
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (curl_strnequal(line.c_str(), "HTTP/", 5)) {
        *state = {};
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
        // Splits at the first colon, since values hold colons too: "Last-Modified: Tue, 01 Jan
        // 2030 10:00:00 GMT" keeps its whole time.
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        const std::string name = line.substr(0, colon);
        if (curl_strequal(name.c_str(), "ETag"))
            state->etag = value;
        else if (curl_strequal(name.c_str(), "Last-Modified"))
            state->lastModified = value;
    }
    return bytes;
}

// A non-zero return makes libcurl abort. It is installed when request.progress is set, because
// calling an empty std::function throws.
int progressCallback(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
{
    const auto* request = static_cast<const ConditionalRequest*>(user);
    return request->progress(static_cast<uint64_t>(done), static_cast<uint64_t>(total)) ? 0 : 1;
}

} // namespace

ConditionalResult DownloadIfChanged(
    const std::string& url, const ConditionalRequest& request, const ByteSink& sink, uint64_t maxBytes)
{
    ConditionalResult result;
    WriteState state;
    state.sink = &sink;
    // Limits the decoded size: libcurl unpacks a compressed reply before writeCallback counts it.
    // overLimit keeps its default, Fail.
    state.maxBytes = maxBytes;
    HeaderState headers;
    CurlHandle handle = newHandle(url, state);
    if (!handle) {
        noteFailure(result.transfer, TransferFailure::Unavailable, "libcurl is not available");
        return result;
    }
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_TIMEOUT, request.totalSeconds);
    // Replaces the stall times set by newHandle; the connect timeout and the stall rate stay.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, request.stallSeconds);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
    // Guides are often served compressed in transit too.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (request.progress) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progressCallback);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request);
    }
    const bool ftpAddress = url.size() >= 6 && curl_strnequal(url.c_str(), "ftp://", 6);
    curl_slist* sent = nullptr;
    if (ftpAddress && !request.lastModified.empty()) {
        curl_easy_setopt(h, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
        // The FTP stamp is the decimal text stored in result.lastModified by an earlier download,
        // not an HTTP date.
        curl_easy_setopt(h, CURLOPT_TIMEVALUE_LARGE, static_cast<curl_off_t>(std::atoll(request.lastModified.c_str())));
    } else if (!ftpAddress) {
        if (!request.etag.empty())
            sent = curl_slist_append(sent, ("If-None-Match: " + request.etag).c_str());
        if (!request.lastModified.empty())
            sent = curl_slist_append(sent, ("If-Modified-Since: " + request.lastModified).c_str());
        // sent stays null when there are no validators, which adds no headers and makes the
        // request unconditional.
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, sent);
    }
    const CURLcode code = curl_easy_perform(h);
    // libcurl uses the list without copying it, so it may be freed only once the transfer has
    // ended.
    curl_slist_free_all(sent);
    if (state.overLimitHit) {
        noteFailure(result.transfer, TransferFailure::TooLarge,
            "the file is larger than " + std::to_string(maxBytes) + " bytes");
        return result;
    }
    if (state.sinkFailed) {
        noteFailure(result.transfer, TransferFailure::WriteFailed, "the received data could not be written");
        return result;
    }
    if (code != CURLE_OK) {
        noteFailure(result.transfer, h, code);
        return result;
    }
    // Set when libcurl skipped the body because the time condition failed. It decides for FTP;
    // HTTP goes by status 304, which CURLOPT_FAILONERROR lets through.
    long unmet = 0;
    curl_easy_getinfo(h, CURLINFO_CONDITION_UNMET, &unmet);
    if (isFtp(h)) {
        curl_off_t filetime = -1;
        if (curl_easy_getinfo(h, CURLINFO_FILETIME_T, &filetime) == CURLE_OK && filetime >= 0)
            result.lastModified = std::to_string(static_cast<long long>(filetime));
        result.notModified = unmet != 0;
    } else {
        const long status = responseCode(h);
        result.notModified = status == 304;
        if (status != 200 && status != 304) {
            noteFailure(result.transfer, TransferFailure::HttpStatus, "HTTP status " + std::to_string(status));
            result.transfer.httpStatus = status;
            return result;
        }
        result.etag = headers.etag;
        result.lastModified = headers.lastModified;
    }
    // A 304 reply may leave out validators. Carrying over the ones that were sent keeps the next
    // request conditional.
    if (result.notModified) {
        result.etag = request.etag;
        result.lastModified = request.lastModified;
    }
    result.transfer.ok = true;
    return result;
}

// tm_year counts from 1900 and tm_mon from 0, hence the additions: 86400 gives "1970-01-02
// 00:00:00". gmtime_r fills a local struct, so threads do not share a result.
std::string FormatStamp(int64_t secondsSinceEpoch)
{
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm parts {};
    gmtime_r(&time, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%4d-%.2d-%.2d %.2d:%.2d:%.2d", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}
