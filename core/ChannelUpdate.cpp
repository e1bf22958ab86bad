#include "core/ChannelUpdate.h"

#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "core/TransferFailureText.h"
#include "core/ZipRefusalText.h"
#include "platform/AtomicFile.h"
#include "platform/HttpFtpTransfer.h"
#include "platform/ZipExtract.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

std::string ZipMemberName;
std::string NotesFileName;

namespace {

std::mutex questionMutex;
UpdateQuestion updateQuestion;
std::atomic<bool> updateRunning { false };
std::atomic<bool> cancelRequested { false };
// The session ends: the caller stops waiting for a transfer almost at once.
std::atomic<bool> endRequested { false };
std::atomic<bool> questionOpen { false };
std::mutex problemMutex;
std::string updateProblem;
std::string updateRefusal;

// A cancelled update is no failure to tell: its caller has gone on.
void setProblem(const std::string& listAddress, const TransferResult& result)
{
    if (cancelRequested)
        return;
    std::lock_guard<std::mutex> lock(problemMutex);
    updateProblem = Text("ui.update_failed", { listAddress, TransferFailureText(result) });
}

// A list that was fetched but could not be used: told also in the window,
// since the user asked for it.
void setRefusal(const std::string& listAddress, const std::string& reason)
{
    if (cancelRequested)
        return;
    std::lock_guard<std::mutex> lock(problemMutex);
    updateProblem = Text("update.refused", { listAddress, reason });
    updateRefusal = updateProblem;
}

void clearProblem()
{
    std::lock_guard<std::mutex> lock(problemMutex);
    updateProblem.clear();
    updateRefusal.clear();
}

// At most 255 characters of UTF-8 text, cut at a character boundary.
std::string firstCharacters(const std::string& text, size_t count)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count)
                return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The notes as UTF-8: taken as they are when they are UTF-8, else read as
// Windows-1250, the encoding such files were written in. A cut at the size
// bound may have split the last character; that part is dropped.
std::string notesAsUtf8(std::string bytes, bool cut)
{
    auto validUtf8 = [](const std::string& text) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        return !decoder.hasError();
    };
    if (cut) {
        for (size_t drop = 0; drop <= 3 && drop < bytes.size(); ++drop) {
            const std::string head = bytes.substr(0, bytes.size() - drop);
            if (validUtf8(head))
                return head;
        }
    } else if (validUtf8(bytes)) {
        return bytes;
    }
    QStringDecoder windows1250("windows-1250");
    if (!windows1250.isValid())
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
    return QString(windows1250(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))).toStdString();
}

bool askUser(const std::string& caption, const std::string& text)
{
    UpdateQuestion question;
    {
        std::lock_guard<std::mutex> lock(questionMutex);
        question = updateQuestion;
    }
    if (!question || cancelRequested)
        return false;
    // The time the user takes to answer does not count against the bound.
    questionOpen = true;
    struct Closed {
        ~Closed() { questionOpen = false; }
    } closed;
    QCoreApplication* app = QCoreApplication::instance();
    // The question belongs to the UI thread; the worker waits for the answer.
    if (!app || QThread::currentThread() == app->thread())
        return question(caption, text);
    bool answer = false;
    QMetaObject::invokeMethod(
        app, [&] { answer = question(caption, text); }, Qt::BlockingQueuedConnection);
    return answer;
}

void readNotes(const std::string& notesAddress, std::string& notes)
{
    std::string bytes;
    const TransferResult result = DownloadUrl(
        notesAddress,
        [&](const char* data, size_t size) {
            bytes.append(data, size);
            return !cancelRequested;
        },
        MaxNotesBytes, OverLimit::Truncate, SmallTransferSeconds);
    // A broken read keeps what arrived, as a read that delivers nothing more.
    (void)result;
    notes = notesAsUtf8(bytes, bytes.size() >= MaxNotesBytes);
}

// Moves a finished file over the local copy in one step; a cancelled update
// (its caller has gone on) never does.
void replaceLocalCopy(const QString& from, const std::string& localPath)
{
    if (cancelRequested)
        throw std::runtime_error("The update was cancelled");
    if (std::rename(from.toLocal8Bit().constData(), localPath.c_str()) != 0)
        throw std::runtime_error("Cannot create file " + localPath);
}

// A server that trickles just above the stall rate must not hold start-up or
// the settings dialog for days: the whole download gets five minutes.
constexpr long MaxChannelListSeconds = 300;

// Downloads into a temporary file beside the local copy and puts the list in
// place only when the transfer is complete. False when the transfer failed;
// the old copy is then untouched.
bool downloadAndReplace(const std::string& listAddress, const std::string& linkedPath)
{
    // A local copy that is a link (a list kept in a synced folder) is
    // replaced at its target, and the link stays.
    const std::string localPath = LinkTarget(linkedPath);
    const QString folder = QFileInfo(QString::fromStdString(localPath)).absolutePath();
    QDir().mkpath(folder);
    QTemporaryFile download(folder + QStringLiteral("/.velnaro-download-XXXXXX"));
    if (!download.open())
        throw std::runtime_error("Cannot create file " + localPath);
    const TransferResult result = DownloadUrl(
        listAddress,
        [&](const char* data, size_t size) {
            return !cancelRequested && download.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
        },
        MaxChannelListBytes, OverLimit::Fail, MaxChannelListSeconds);
    if (!result.ok || cancelRequested) {
        setProblem(listAddress, result);
        return false;
    }
    // Every byte on the disk before anything replaces the local copy: a full
    // disk shows here (or in the sync), never as a cut-off list.
    if (!download.flush() || ::fsync(download.handle()) != 0)
        throw std::runtime_error("Cannot create file " + localPath);

    if (!ZipMemberName.empty()) {
        // The member goes to a private folder first, so that whatever it is
        // named it cannot overwrite another file of the data folder.
        QTemporaryDir unpacked(folder + QStringLiteral("/.velnaro-unzip-XXXXXX"));
        if (!unpacked.isValid())
            throw std::runtime_error("Cannot create file " + localPath);
        ZipBounds bounds;
        bounds.maxBytes = MaxChannelListBytes;
        const ZipExtractResult extracted
            = ExtractZipMember(download.fileName().toStdString(), unpacked.path().toStdString(), ZipMemberName, bounds);
        // A member that could not be written whole (a full disk) ends the
        // update: the old copy and its stamp stay.
        if (extracted.status == ZipExtractStatus::WriteFailed)
            throw std::runtime_error("Cannot create file " + localPath);
        if (extracted.status != ZipExtractStatus::Extracted) {
            // The archive is never read as the list: the old copy and its
            // stamp stay, and the user is told why.
            setRefusal(listAddress, ZipRefusalText(extracted.status, ZipMemberName, bounds));
            return false;
        }
        replaceLocalCopy(unpacked.path() + QLatin1Char('/') + QString::fromStdString(ZipMemberName), localPath);
        return true;
    }
    download.setAutoRemove(false);
    try {
        replaceLocalCopy(download.fileName(), localPath);
    } catch (...) {
        download.setAutoRemove(true);
        throw;
    }
    return true;
}

} // namespace

int32_t GetUrlKind(const std::string& text)
{
    if (startsWithNoCase(text, "HTTP://"))
        return 1;
    if (startsWithNoCase(text, "FTP://"))
        return 2;
    return 0;
}

ChannelFileParts SplitChannelFile(const std::string& channelFile)
{
    ChannelFileParts parts;
    std::string s = channelFile;
    const size_t bar = s.rfind('|');
    if (bar != std::string::npos) {
        parts.notes = firstCharacters(s.substr(bar + 1), 255);
        s.erase(bar);
    }
    // A colon at 1-based position 6 or less is the scheme's ("http:", "ftp:"),
    // and one before the path's first "/" is the port's ("ftp://host:2121/tv.m3u"
    // names no member): only a colon inside the path names the ZIP member.
    const size_t colon = s.rfind(':');
    const size_t hostStart = s.find("://");
    const size_t pathStart = s.find('/', hostStart == std::string::npos ? 0 : hostStart + 3);
    if (colon != std::string::npos && colon + 1 > 6 && pathStart != std::string::npos && colon > pathStart) {
        parts.member = firstCharacters(s.substr(colon + 1), 255);
        s.erase(colon);
    }
    parts.listAddress = s;
    return parts;
}

std::string NotesAddress(const std::string& listAddress, const std::string& notesName)
{
    const size_t slash = listAddress.rfind('/');
    return listAddress.substr(0, slash == std::string::npos ? 0 : slash + 1) + notesName;
}

bool UrlExists(const std::string& address)
{
    return QueryRemoteFile(address).exists;
}

void SetUpdateQuestion(UpdateQuestion question)
{
    std::lock_guard<std::mutex> lock(questionMutex);
    updateQuestion = std::move(question);
}

void UpdateChannelList(const std::string& listAddress, const std::string& localPath)
{
    clearProblem();
    if (!TransferAvailable()) {
        TransferResult unavailable;
        unavailable.failure = TransferFailure::Unavailable;
        setProblem(listAddress, unavailable);
        SavePlaylistDate();
        return;
    }
    // One request tells both whether the file exists and its time stamp.
    const RemoteFileInfo remote = QueryRemoteFile(listAddress);
    if (!remote.exists) {
        setProblem(listAddress, remote.query);
        return;
    }
    if (!QFileInfo::exists(QString::fromStdString(localPath)))
        PlaylistDate.clear();

    // Without a time from the server the stamp is empty and never counts as
    // current: the user is asked at every check.
    const std::string stamp = remote.modified ? FormatStamp(*remote.modified) : std::string();
    if (stamp.empty() || stamp != PlaylistDate) {
        std::string notes;
        if (!NotesFileName.empty()) {
            const std::string notesAddress = NotesAddress(listAddress, NotesFileName);
            if (UrlExists(notesAddress)) {
                readNotes(notesAddress, notes);
                notes = "\r\n\r\n" + notes;
            }
        }
        if (askUser(UpdatePromptCaption, UpdatePromptText + notes)) {
            // A failed transfer keeps the old copy and the old stamp, so the
            // update is offered again next time.
            if (downloadAndReplace(listAddress, localPath))
                PlaylistDate = stamp;
        }
    }
    // A cancelled update leaves the stored stamp alone: its caller may
    // already be reading the settings again.
    if (cancelRequested)
        return;
    SavePlaylistDate();
}

std::string LastChannelUpdateProblem()
{
    std::lock_guard<std::mutex> lock(problemMutex);
    return updateProblem;
}

std::string LastChannelUpdateRefusal()
{
    std::lock_guard<std::mutex> lock(problemMutex);
    return updateRefusal;
}

void ChannelUpdateWorker()
{
    try {
        const ChannelFileParts parts = SplitChannelFile(ChannelFile);
        NotesFileName = parts.notes;
        ZipMemberName = parts.member;
        UpdateChannelList(parts.listAddress, ChannelListPath);
    } catch (...) {
        // The update ends quietly; the caller reads whatever is in place.
    }
}

bool RunChannelUpdate(const std::function<void()>& body, int boundSeconds)
{
    bool expected = false;
    if (!updateRunning.compare_exchange_strong(expected, true))
        return false;
    cancelRequested = false;
    clearProblem();
    QThread* worker = QThread::create([body] {
        if (body)
            body();
        else
            ChannelUpdateWorker();
    });
    // The worker's end frees it and lets the next update start, also when
    // the caller has stopped waiting (a bound or Cancel).
    QObject::connect(worker, &QThread::finished, worker, [worker] {
        worker->deleteLater();
        updateRunning = false;
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // Wakes the wait below now and then, to look at the bound and at Cancel.
    QTimer tick;
    tick.start(100);
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 askingMs = 0;
    qint64 lastMs = 0;
    qint64 cancelledAtMs = -1;
    constexpr qint64 graceMs = 3000;
    constexpr qint64 endGraceMs = 300;
    worker->start();
    // The worker may be waiting for the user's answer on this thread, so
    // keep serving events rather than block in wait(). processEvents, not a
    // nested exec(): once the application quits, exec() returns at once
    // without serving anything, which would spin and never answer.
    while (!worker->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const qint64 now = elapsed.elapsed();
        if (questionOpen)
            askingMs += now - lastMs;
        lastMs = now;
        if (cancelledAtMs < 0 && boundSeconds > 0 && now - askingMs > boundSeconds * 1000LL)
            RequestChannelUpdateCancel();
        if (cancelledAtMs < 0 && cancelRequested)
            cancelledAtMs = now;
        // A transfer that sends nothing ends only at its own time-out: the
        // caller goes on without it, and the worker changes nothing.
        if (cancelledAtMs >= 0 && now - cancelledAtMs > (endRequested ? endGraceMs : graceMs))
            return true;
    }
    // The end report is queued to this thread: deliver it now, so that the
    // update counts as ended when this returns.
    worker->wait();
    QCoreApplication::sendPostedEvents(worker, QEvent::MetaCall);
    return true;
}

void RequestChannelUpdateCancel()
{
    cancelRequested = true;
}

void RequestChannelUpdateEnd()
{
    endRequested = true;
    cancelRequested = true;
}

bool ChannelUpdateCancelled()
{
    return cancelRequested;
}

bool ChannelUpdateRunning()
{
    return updateRunning;
}
