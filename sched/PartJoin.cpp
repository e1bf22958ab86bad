/*
 * Joins the separately written parts of one recording into its first file by running ffmpeg in the
 * background. Start writes a list of the parts and launches the process; process exit, launch
 * failure and the time limit all lead to finished, which checks the result and calls Done. The
 * parts stay untouched until the joined file has passed a length check, so a failed join loses no
 * recording. Destroying the object during a join kills ffmpeg and drops its temporary files
 * without calling Done.
 */
#include "sched/PartJoin.h"

#include "platform/ExecutableSearch.h"
#include "sched/OutcomeJudge.h"

#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

size_t componentStart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// path with text put before its extension (or at its end).
std::string beforeExtension(const std::string& path, const std::string& text)
{
    // A dot counts only after the first character of the last component: "/rec.d/News" with " (2)"
    // gives "/rec.d/News (2)", and a leading dot as in ".news" starts no extension.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= componentStart(path))
        return path + text;
    return path.substr(0, dot) + text + path.substr(dot);
}

// A line of the concat demuxer's list: file '<path>', with ' written '\''.
std::string listLine(const std::string& path)
{
    std::string quoted;
    for (char c : path) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return "file '" + quoted + "'\n";
}

} // namespace

std::string PartPath(const std::string& firstPath, int n)
{
    return beforeExtension(firstPath, " (" + std::to_string(n) + ")");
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
    // waitForFinished can still deliver the finished signal; with m_done already cleared, that
    // call returns at once.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(2000);
        std::remove(m_outputPath.c_str());
    }
    if (!m_listPath.empty())
        std::remove(m_listPath.c_str());
}

bool PartJoin::Start()
{
    const std::string ffmpeg = JoinProgram();
    if (ffmpeg.empty() || m_parts.size() < 2)
        return false;
    // The extension stays last because ffmpeg picks the output container from it: "News.ts"
    // becomes "News.joining.ts".
    m_outputPath = beforeExtension(m_parts.front(), ".joining");
    m_listPath = m_outputPath + ".list";
    {
        // The enclosing block closes the file, and so flushes it, before ffmpeg reads it.
        QFile list(QString::fromStdString(m_listPath));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        for (const std::string& part : m_parts)
            list.write(QByteArray::fromStdString(listLine(part)));
    }
    m_process = new QProcess(this);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this,
        [this](int code, QProcess::ExitStatus status) { finished(status == QProcess::NormalExit && code == 0); });
    // QProcess emits no finished signal when the program fails to start, so this case is reported
    // here.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished(false);
    });
    auto* limit = new QTimer(this);
    limit->setSingleShot(true);
    // A killed process ends with CrashExit, so a timeout arrives in finished as a failed run.
    connect(limit, &QTimer::timeout, m_process, &QProcess::kill);
    limit->start(TimeLimitMs);
    // "-safe 0" admits absolute paths in the list, and "-map 0" keeps all streams instead of one
    // of each kind.
    m_process->start(QString::fromStdString(ffmpeg),
        { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
            QStringLiteral("-i"), QString::fromStdString(m_listPath), QStringLiteral("-map"), QStringLiteral("0"),
            QStringLiteral("-c"), QStringLiteral("copy"), QString::fromStdString(m_outputPath) });
    return true;
}

void PartJoin::finished(bool ran)
{
    if (!m_done)
        return;
    // Clearing m_done before the call ensures that Done runs at most once.
    Done done = std::move(m_done);
    m_done = nullptr;
    std::remove(m_listPath.c_str());
    m_listPath.clear();
    std::string error = "ffmpeg could not join the parts";
    if (ran) {
        const std::optional<double> seconds = ProbeMediaSeconds(m_outputPath);
        // Without ffprobe there is no length to compare, so the join is rejected. For parts
        // totalling 3000 s, 2999.2 passes and 2998.5 does not.
        if (seconds && *seconds > 0 && std::fabs(*seconds - m_partsSeconds) <= 1.0) {
            // Only now is anything removed: the joined file replaces the first.
            if (std::rename(m_outputPath.c_str(), m_parts.front().c_str()) == 0) {
                // Starts at 1 because the first path now holds the joined file.
                for (size_t i = 1; i < m_parts.size(); ++i)
                    std::remove(m_parts[i].c_str());
                done(true, {});
                return;
            }
            error = "the joined file could not replace the first part";
        } else {
            error = "the joined file does not hold the parts' length";
        }
    }
    std::remove(m_outputPath.c_str());
    done(false, error);
}
