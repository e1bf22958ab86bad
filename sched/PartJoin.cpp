#include "sched/PartJoin.h"

#include "platform/ExecutableSearch.h"
#include "sched/OutputNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

// The extension of path (".ts"), when it is plain letters and digits.
std::string plainExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= LastComponentStart(path))
        return {};
    const std::string extension = path.substr(dot);
    for (size_t i = 1; i < extension.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(extension[i])))
            return {};
    return extension;
}

QString fileArgument(const std::string& path)
{
    // "file:" keeps a name such as "x:y.ts" from being read as a protocol.
    return QStringLiteral("file:") + QString::fromStdString(path);
}

// Runs a tool to its end, cut off when cancel is set or the deadline passes.
// Counts the lines it writes to standard error (its errors at "-v error"),
// but those of the null output's muxer: the timestamps at a seam, not errors
// of the pictures or the sound.
struct ToolRun {
    bool ok = false;
    int64_t errorLines = 0;
};
int64_t errorLines(QByteArray& pending, bool all)
{
    int64_t count = 0;
    qsizetype from = 0;
    for (qsizetype newline; (newline = pending.indexOf('\n', from)) >= 0; from = newline + 1)
        count += !pending.sliced(from, newline - from).startsWith("[null @");
    pending.remove(0, from);
    if (all && !pending.isEmpty()) {
        count += !pending.startsWith("[null @");
        pending.clear();
    }
    return count;
}
ToolRun runTool(const std::string& program, const QStringList& arguments, const std::atomic<bool>& cancel,
    const QElapsedTimer& clock, int limitMs)
{
    QByteArray pending;
    ToolRun result;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), arguments);
    if (!process.waitForStarted(10000))
        return result;
    while (process.state() != QProcess::NotRunning) {
        if (cancel || clock.elapsed() > limitMs) {
            process.kill();
            process.waitForFinished(2000);
            return result;
        }
        process.waitForFinished(100);
        pending += process.readAllStandardError();
        result.errorLines += errorLines(pending, false);
    }
    pending += process.readAllStandardError();
    result.errorLines += errorLines(pending, true);
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

// The streams of a scan that hold packets.
std::vector<const ScannedStream*> streamsWithPackets(const MediaScan& scan)
{
    std::vector<const ScannedStream*> streams;
    for (const ScannedStream& s : scan.streams)
        if (s.packets > 0)
            streams.push_back(&s);
    return streams;
}

// The joined file decodes with no more errors than its parts: a few more
// are allowed at each seam, where a cut picture may lose its references.
constexpr int64_t ErrorsAllowedPerSeam = 4;
// Each stream holds the parts' packets: a part cut off by a killed player
// may end in a packet that is not whole, which the copy leaves out.
constexpr int64_t PacketsLostPerSeam = 2;

} // namespace

std::string PartPath(const std::string& firstPath, int n)
{
    return WithBeforeExtension(firstPath, " (" + std::to_string(n) + ")");
}

bool JoinIsSound(int32_t fileType)
{
    switch (fileType) {
    case 1: // MPEG-PS
    case 2: // MPEG-TS
    case 4: // MPEG-1
    case 5: // MP4
    case 9: // MOV
    case 10: // MP3
        return true;
    default:
        return false;
    }
}

std::string JoinProgram()
{
    return FindExecutableOnPath("ffmpeg");
}

std::optional<std::vector<std::vector<int>>> JoinStreamOrder(const std::vector<MediaScan>& parts)
{
    if (parts.empty())
        return std::nullopt;
    const std::vector<const ScannedStream*> layout = streamsWithPackets(parts.front());
    if (layout.empty())
        return std::nullopt;
    std::vector<std::vector<int>> orders;
    for (const MediaScan& part : parts) {
        const std::vector<const ScannedStream*> streams = streamsWithPackets(part);
        if (streams.size() != layout.size())
            return std::nullopt;
        std::vector<int> order;
        std::vector<bool> taken(streams.size(), false);
        for (const ScannedStream* wanted : layout) {
            size_t i = 0;
            while (i < streams.size()
                && (taken[i] || streams[i]->kind != wanted->kind || streams[i]->codec != wanted->codec))
                ++i;
            if (i == streams.size())
                return std::nullopt;
            taken[i] = true;
            order.push_back(streams[i]->index);
        }
        orders.push_back(std::move(order));
    }
    return orders;
}

PartJoin::PartJoin(std::vector<std::string> parts, double partsSeconds, Done done)
    : m_parts(std::move(parts))
    , m_partsSeconds(partsSeconds)
    , m_done(std::move(done))
{
}

PartJoin::~PartJoin()
{
    // A join cut off (Velnaro closing) reports nothing and leaves the parts.
    m_done = nullptr;
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

bool PartJoin::Start()
{
    m_ffmpeg = JoinProgram();
    if (m_ffmpeg.empty() || m_parts.size() < 2)
        return false;
    m_worker = std::thread([this] {
        const std::string error = run();
        if (m_cancel)
            return;
        // Queued to this object: dropped if it is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, error] { finished(error); }, Qt::QueuedConnection);
    });
    return true;
}

std::string PartJoin::run()
{
    QElapsedTimer clock;
    clock.start();
    const std::string output = WithBeforeExtension(m_parts.front(), ".joining");
    std::vector<std::string> temporary { output };
    const auto fail = [&](const std::string& why) {
        for (const std::string& file : temporary)
            std::remove(file.c_str());
        return why;
    };

    // What each part holds, and how its streams pair with the first part's.
    std::vector<MediaScan> scans;
    for (const std::string& part : m_parts) {
        scans.push_back(ScanMediaFile(part, &m_cancel, TimeLimitMs));
        if (!scans.back().complete || !scans.back().judged())
            return fail("a part cannot be read: " + part);
    }
    const std::optional<std::vector<std::vector<int>>> orders = JoinStreamOrder(scans);
    if (!orders)
        return fail("the parts do not hold the same streams");

    // The parts as the concat demuxer reads them: each in the first part's
    // stream order (copied into that order where it is not), named in a
    // private folder by number, so that no file name reaches the list.
    QTemporaryDir listFolder(QDir::tempPath() + QStringLiteral("/velnaro-join-XXXXXX"));
    if (!listFolder.isValid())
        return fail("no temporary folder for the list");
    const std::string extension = plainExtension(m_parts.front());
    std::string list = "ffconcat version 1.0\n";
    for (size_t p = 0; p < m_parts.size(); ++p) {
        std::string source = m_parts[p];
        const std::vector<int>& order = (*orders)[p];
        bool inOrder = order.size() == scans[p].streams.size();
        for (size_t k = 0; inOrder && k < order.size(); ++k)
            inOrder = order[k] == static_cast<int>(k);
        if (!inOrder) {
            source = WithBeforeExtension(m_parts[p], ".joining-" + std::to_string(p + 1));
            temporary.push_back(source);
            QStringList arguments { "-nostdin", "-v", "error", "-y", "-i", fileArgument(m_parts[p]) };
            for (int index : order)
                arguments << "-map" << QStringLiteral("0:%1").arg(index);
            arguments << "-c"
                      << "copy" << fileArgument(source);
            if (!runTool(m_ffmpeg, arguments, m_cancel, clock, TimeLimitMs).ok)
                return fail("a part could not be put in the first part's stream order");
        }
        const std::string link = std::to_string(p + 1) + extension;
        const QString target = QFileInfo(QString::fromStdString(source)).absoluteFilePath();
        if (!QFile::link(target, listFolder.filePath(QString::fromStdString(link))))
            return fail("the list of parts could not be written");
        list += "file '" + link + "'\n";
    }
    const QString listPath = listFolder.filePath(QStringLiteral("parts.ffconcat"));
    {
        QFile file(listPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(list.data(), static_cast<qint64>(list.size())) < 0)
            return fail("the list of parts could not be written");
    }
    if (!runTool(m_ffmpeg,
            { "-nostdin", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", listPath, "-map", "0", "-c", "copy",
                fileArgument(output) },
            m_cancel, clock, TimeLimitMs)
             .ok)
        return fail("ffmpeg could not join the parts");

    // The check: the same streams, each with the parts' packets, their length...
    const MediaScan joined = ScanMediaFile(output, &m_cancel, TimeLimitMs);
    if (!joined.complete || !joined.judged())
        return fail("the joined file cannot be read");
    const std::vector<const ScannedStream*> joinedStreams = streamsWithPackets(joined);
    const int64_t seams = static_cast<int64_t>(m_parts.size()) - 1;
    const std::vector<const ScannedStream*> layout = streamsWithPackets(scans.front());
    if (joinedStreams.size() != layout.size())
        return fail("the joined file does not hold the parts' streams");
    for (size_t k = 0; k < layout.size(); ++k) {
        int64_t packets = 0;
        for (size_t p = 0; p < scans.size(); ++p)
            for (const ScannedStream& s : scans[p].streams)
                if (s.index == (*orders)[p][k])
                    packets += s.packets;
        const int64_t lost = packets - joinedStreams[k]->packets;
        if (joinedStreams[k]->kind != layout[k]->kind || joinedStreams[k]->codec != layout[k]->codec || lost < 0
            || lost > seams * PacketsLostPerSeam)
            return fail("the joined file does not hold the parts' " + layout[k]->kind);
    }
    if (std::fabs(joined.coveredSeconds() - m_partsSeconds) > 1.0)
        return fail("the joined file does not hold the parts' length");
    // ...and it decodes as well as they did.
    const auto decodingErrors = [&](const std::string& file) -> std::optional<int64_t> {
        const ToolRun run
            = runTool(m_ffmpeg, { "-nostdin", "-v", "error", "-i", fileArgument(file), "-map", "0", "-f", "null", "-" },
                m_cancel, clock, TimeLimitMs);
        return run.ok ? std::optional<int64_t>(run.errorLines) : std::nullopt;
    };
    int64_t partErrors = 0;
    for (const std::string& part : m_parts) {
        const std::optional<int64_t> errors = decodingErrors(part);
        if (!errors)
            return fail("a part cannot be decoded: " + part);
        partErrors += *errors;
    }
    const std::optional<int64_t> joinedErrors = decodingErrors(output);
    if (!joinedErrors || *joinedErrors > partErrors + seams * ErrorsAllowedPerSeam)
        return fail("the joined file decodes with errors its parts do not have");

    // Only now is anything removed: the joined file replaces the first.
    for (size_t i = 1; i < temporary.size(); ++i)
        std::remove(temporary[i].c_str());
    temporary.resize(1);
    if (m_cancel)
        return fail("cut off");
    if (std::rename(output.c_str(), m_parts.front().c_str()) != 0)
        return fail("the joined file could not replace the first part");
    for (size_t i = 1; i < m_parts.size(); ++i)
        std::remove(m_parts[i].c_str());
    return {};
}

void PartJoin::finished(const std::string& error)
{
    if (!m_done)
        return;
    std::exchange(m_done, nullptr)(error.empty(), error);
}
