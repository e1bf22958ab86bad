#pragma once

// The parts of a recording that was started again, and joining them.
//
// Each new start of the player writes the next part beside the first file,
// "<stem> (2).<ext>", "<stem> (3).<ext>", ...: appending would restart the
// timestamps inside one file, which then reports a wrong length and seeks
// badly. When the window has ended and ffmpeg is installed, the parts are
// joined into the first file with continuous timestamps (ffmpeg's concat
// demuxer, streams copied), for the containers where that is sound; the parts
// are removed only once the joined file holds their length within 1 s.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QProcess;

// The n-th part (n >= 2) of a recording whose first file is firstPath.
std::string PartPath(const std::string& firstPath, int n);

// Whether parts of this file type join soundly by stream copy: MPEG-PS,
// MPEG-TS, MPEG-1, MP4, MOV and MP3. Not the elementary streams (two files a
// part), AVI, OGM and ASF (their indexes and granule positions do not carry
// over a copy), WAV (its header holds one length) or a raw dump (unknown).
bool JoinIsSound(int32_t fileType);

// The ffmpeg on PATH, or empty.
std::string JoinProgram();

// One join, run in the background. Done gets whether the parts are now one
// file (the first part's path) and, when not, why.
class PartJoin : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool joined, const std::string& error)>;
    static constexpr int TimeLimitMs = 30 * 60 * 1000;

    PartJoin(std::vector<std::string> parts, double partsSeconds, Done done);
    ~PartJoin() override;
    // False (and Done not called) when ffmpeg cannot be started.
    bool Start();

private:
    void finished(bool ran);

    std::vector<std::string> m_parts;
    double m_partsSeconds;
    Done m_done;
    std::string m_listPath;
    std::string m_outputPath;
    QProcess* m_process = nullptr;
};
