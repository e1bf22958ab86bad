/*
 * Turns a list of guide addresses into files that can be read, and keeps a JSON record in the
 * cache folder of what was downloaded and what was last read. Addresses are taken in order: local
 * ones are resolved to a path, remote ones go through CacheWriter into a ".part" file that is
 * renamed over the cached copy only once it is complete. A file counts as changed when its size
 * and modification time differ from the "read" value in the record. Only RememberGuideSourcesRead
 * writes that value, so it has to be called after the files were read, or they are reported as
 * changed again.
 */
#include "core/GuideSources.h"

#include "core/GuideInflate.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const stateName = "guide-sources.json";

// A record that cannot be read or parsed gives an empty object. Nothing is lost by that but time:
// remote addresses are then asked for without validators, and the files count as changed.
QJsonObject loadState(const std::string& folder)
{
    std::string bytes;
    if (!ReadRegularFile(folder + "/" + stateName, bytes, nullptr, 1024 * 1024))
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object();
}

void saveState(const std::string& folder, const QJsonObject& state)
{
    // QSaveFile writes beside the target and replaces it on commit, so an interrupted save leaves
    // the old record whole.
    QSaveFile file(QString::fromStdString(folder + "/" + stateName));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(state).toJson());
        file.commit();
    }
}

// A file's identity for "has it changed": size and modification time.
QString identity(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    // A file of 1000 bytes modified at 5 s and 7 ns gives "1000:5.7". A failing stat gives an
    // empty string instead.
    return QStringLiteral("%1:%2.%3")
        .arg(static_cast<qlonglong>(info.st_size))
        .arg(static_cast<qlonglong>(info.st_mtim.tv_sec))
        .arg(static_cast<qlonglong>(info.st_mtim.tv_nsec));
}

std::string cacheName(const std::string& address)
{
    // 64-bit FNV-1a over the bytes of the address. The result has to stay the same from run to
    // run, because it is the only link between an address and its cached copy; another hash would
    // leave the present copies unfound.
    uint64_t hash = 14695981039346656037ULL;
    for (char c : address) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char name[48];
    std::snprintf(name, sizeof name, "guide-source-%016llx.gz", static_cast<unsigned long long>(hash));
    return name;
}

// Writes a download into the cache compressed: gzip as it came, anything
// else through a fast deflate.
class CacheWriter {
public:
    explicit CacheWriter(const std::string& path)
        : m_path(path)
    {
        // A failed open leaves m_fd at -1, which write() and finish() both report as false.
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~CacheWriter()
    {
        // gzclose also closes the descriptor handed to gzdopen, so only one of the two may be
        // closed here. After finish() neither is left.
        if (m_gz)
            gzclose(m_gz);
        else if (m_fd >= 0)
            ::close(m_fd);
    }
    bool write(const char* data, size_t size)
    {
        if (m_fd < 0 || size == 0)
            return m_fd >= 0;
        if (!m_decided) {
            // Two bytes are needed to tell gzip from anything else. A first chunk of a single byte
            // is held in m_head until more arrives.
            if (m_head.size() + size < 2) {
                m_head.append(data, size);
                return true;
            }
            m_decided = true;
            // The held byte, if there is one, is put before the new ones: 0x1f held and a chunk
            // that begins with 0x8b are judged together as 1f 8b.
            const std::string head = m_head + std::string(data, std::min<size_t>(size, 2));
            if (!LooksGzip(head.data(), head.size())) {
                m_gz = gzdopen(m_fd, "wb1");
                if (!m_gz)
                    return false;
            }
            // The held byte goes out before the new chunk, or the stream would lose its first
            // byte.
            if (!m_head.empty() && !raw(m_head.data(), m_head.size()))
                return false;
        }
        return raw(data, size);
    }
    bool finish()
    {
        // A download of one byte in all never reached the decision in write(). It is too short to
        // be gzip, so it is compressed.
        if (!m_decided && !m_head.empty()) {
            m_decided = true;
            m_gz = gzdopen(m_fd, "wb1");
            if (!m_gz || !raw(m_head.data(), m_head.size()))
                return false;
        }
        bool ok = m_fd >= 0;
        if (m_gz) {
            // gzclose writes out what zlib still holds, so a full disk may show only here. The
            // pointer is cleared to keep the destructor from closing it again.
            ok = gzclose(m_gz) == Z_OK && ok;
            m_gz = nullptr;
        } else if (m_fd >= 0) {
            ok = ::fsync(m_fd) == 0 && ok;
            ok = ::close(m_fd) == 0 && ok;
        }
        m_fd = -1;
        return ok;
    }

private:
    bool raw(const char* data, size_t size)
    {
        if (m_gz)
            return gzwrite(m_gz, data, static_cast<unsigned>(size)) == static_cast<int>(size);
        // A write may take fewer bytes than offered: when 600 of 1000 are taken, the loop goes on
        // with the remaining 400.
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    std::string m_path;
    int m_fd = -1;
    gzFile m_gz = nullptr;
    bool m_decided = false;
    std::string m_head;
};

std::string localPath(const std::string& address)
{
    if (address.rfind("file://", 0) == 0)
        return QUrl(QString::fromStdString(address)).toLocalFile().toStdString();
    if (address.rfind("~/", 0) == 0)
        return QDir::homePath().toStdString() + address.substr(1);
    return address;
}

} // namespace

bool IsRemoteGuideAddress(const std::string& address)
{
    const QString lower = QString::fromStdString(address).left(8).toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
        || lower.startsWith(QLatin1String("ftp://"));
}

GuideFetchResult FetchGuideSources(
    const std::vector<std::string>& addresses, const std::string& cacheFolder, const GuideFetchOptions& options)
{
    GuideFetchResult result;
    QDir().mkpath(QString::fromStdString(cacheFolder));
    QJsonObject state = loadState(cacheFolder);
    for (const std::string& address : addresses) {
        if (options.cancel && options.cancel->load()) {
            result.cancelled = true;
            return result;
        }
        const QString key = QString::fromStdString(address);
        QJsonObject entry = state.value(key).toObject();
        GuideSourceFile file;
        file.address = address;
        if (!IsRemoteGuideAddress(address)) {
            if (address.find("://") != std::string::npos && address.rfind("file://", 0) != 0) {
                result.problems.push_back(address + ": not an address the guide can be read from");
                continue;
            }
            file.path = localPath(address);
            if (!QFileInfo(QString::fromStdString(file.path)).isFile()) {
                result.problems.push_back(address + ": no such file");
                continue;
            }
        } else {
            file.path = cacheFolder + "/" + cacheName(address);
            const bool cached = QFileInfo::exists(QString::fromStdString(file.path));
            if (options.download) {
                const std::string part = file.path + ".part";
                ConditionalRequest request;
                // The validators are sent only while the copy they describe exists. Otherwise a
                // "not modified" answer would leave nothing to read.
                if (cached) {
                    request.etag = entry.value(QLatin1String("etag")).toString().toStdString();
                    request.lastModified = entry.value(QLatin1String("lastModified")).toString().toStdString();
                }
                request.stallSeconds = options.stallSeconds;
                request.totalSeconds = options.totalSeconds;
                request.progress = [&](uint64_t done, uint64_t total) {
                    if (options.progress)
                        options.progress(address, done, total);
                    return !(options.cancel && options.cancel->load());
                };
                // Tells a failure to write locally from a failure of the transfer, since the
                // refused chunk ends the transfer as well and its error would not name the cause.
                bool written = true;
                ConditionalResult got;
                {
                    // The inner scope ends the writer, and so closes the part file, before that
                    // file is removed or renamed below.
                    CacheWriter writer(part);
                    got = DownloadIfChanged(
                        address, request,
                        [&](const char* data, size_t size) {
                            written = writer.write(data, size);
                            return written && !(options.cancel && options.cancel->load());
                        },
                        options.maxBytes);
                    // A failed finish is turned into a failed transfer, so that the steps below
                    // drop the part file and keep the old copy.
                    if (got.transfer.ok && !got.notModified && !writer.finish()) {
                        got.transfer.ok = false;
                        got.transfer.error = "the download could not be kept in " + cacheFolder;
                    }
                }
                if (options.cancel && options.cancel->load()) {
                    std::remove(part.c_str());
                    result.cancelled = true;
                    return result;
                }
                if (!got.transfer.ok || got.notModified)
                    std::remove(part.c_str());
                if (got.transfer.ok && !got.notModified) {
                    // The new validators are noted only after the rename succeeded; after a failed
                    // one the entry still describes the copy that stayed.
                    if (std::rename(part.c_str(), file.path.c_str()) != 0) {
                        std::remove(part.c_str());
                        file.problem = "the download could not be kept in " + cacheFolder;
                    } else {
                        entry.insert(QStringLiteral("etag"), QString::fromStdString(got.etag));
                        entry.insert(QStringLiteral("lastModified"), QString::fromStdString(got.lastModified));
                    }
                } else if (!got.transfer.ok) {
                    file.problem = !written ? "the download could not be kept in " + cacheFolder : got.transfer.error;
                }
            }
            if (!file.problem.empty())
                result.problems.push_back(address + ": " + file.problem);
            // An address whose download failed but which has an older copy gets past this, and is
            // returned with its problem set.
            if (!QFileInfo::exists(QString::fromStdString(file.path)))
                continue; // nothing good to read
        }
        file.changed = identity(file.path) != entry.value(QLatin1String("read")).toString();
        state.insert(key, entry);
        result.files.push_back(file);
    }
    saveState(cacheFolder, state);
    return result;
}

void RememberGuideSourcesRead(const std::vector<GuideSourceFile>& files, const std::string& cacheFolder)
{
    // The record is loaded afresh and only "read" is replaced in each entry, so the validators,
    // and the entries of addresses not in files, are kept.
    QJsonObject state = loadState(cacheFolder);
    for (const GuideSourceFile& file : files) {
        const QString key = QString::fromStdString(file.address);
        QJsonObject entry = state.value(key).toObject();
        entry.insert(QStringLiteral("read"), identity(file.path));
        state.insert(key, entry);
    }
    saveState(cacheFolder, state);
}
