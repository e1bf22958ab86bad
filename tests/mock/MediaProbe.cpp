/*
 * Examines media files by running ffprobe and ffmpeg as child processes and reading their output.
 * ProbeMedia() asks only for the container and its streams, AudioToneHz() measures the pitch of
 * decoded samples, and DecodeMedia() decodes the file in three separate runs to get pictures,
 * sound and complaints. The functions share no state and block until their processes are done.
 * Where a tool cannot be started, the fields it would fill keep their defaults.
 */
#include "MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdint>
#include <cstring>

int ProbedMedia::count(const std::string& type) const
{
    int n = 0;
    for (const ProbedStream& stream : streams)
        n += stream.type == type ? 1 : 0;
    return n;
}

std::string ProbedMedia::summary() const
{
    if (!readable)
        return "(not readable)";
    // A readable file without streams gives just the format and a colon.
    std::string text = format + ":";
    for (const ProbedStream& stream : streams)
        text += " " + stream.type + "/" + stream.codec;
    return text;
}

ProbedMedia ProbeMedia(const std::string& path)
{
    ProbedMedia media;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json"),
            QStringLiteral("-show_format"), QStringLiteral("-show_streams"), QString::fromStdString(path) });
    // A missing ffprobe, a timeout and a file it rejects all end here, with readable still false.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return media;
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    media.readable = root.contains(QStringLiteral("format"));
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    media.format = format.value(QStringLiteral("format_name")).toString().toStdString();
    // ffprobe writes the duration as a JSON string, hence the detour through text; a missing one
    // becomes 0.
    media.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        media.streams.push_back({ stream.value(QStringLiteral("codec_type")).toString().toStdString(),
            stream.value(QStringLiteral("codec_name")).toString().toStdString() });
    }
    return media;
}

double AudioToneHz(const std::string& path)
{
    constexpr int rate = 48000;
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
            QString::fromStdString(path), QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-ar"), QString::number(rate), QStringLiteral("-f"),
            QStringLiteral("s16le"), QStringLiteral("-") });
    // The exit code is not looked at, so a file with damaged parts is still measured by what could
    // be decoded.
    if (!decode.waitForFinished(60000))
        return 0;
    const QByteArray bytes = decode.readAllStandardOutput();
    // Each mono sample takes two bytes. Fewer than 4800 samples, a tenth of a second, are too few
    // to measure.
    const size_t count = static_cast<size_t>(bytes.size()) / 2;
    if (count < rate / 10)
        return 0;
    // Skip the first tenth of a second: a transcoder's start may be silent or ramp up.
    long crossings = 0;
    int16_t previous = 0;
    size_t used = 0;
    for (size_t i = rate / 10; i < count; ++i) {
        int16_t sample;
        // Copied rather than cast, as the byte buffer promises no alignment for int16_t. The bytes
        // are taken in host order, which matches s16le on a little-endian machine.
        std::memcpy(&sample, bytes.constData() + 2 * i, sizeof(sample));
        // Zero counts as positive, so a wave that passes exactly through zero is counted once, not
        // twice.
        if ((previous < 0 && sample >= 0) || (previous >= 0 && sample < 0))
            ++crossings;
        previous = sample;
        ++used;
    }
    // A sine crosses zero twice per period. One second of 440 Hz leaves 43200 samples after the
    // skipped part, or 0.9 s, with about 792 crossings: 792 / 2 / 0.9 = 440.
    return static_cast<double>(crossings) / 2.0 / (static_cast<double>(used) / rate);
}

DecodedMedia DecodeMedia(const std::string& path)
{
    DecodedMedia media;
    QProcess frames;
    frames.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
            QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
            QString::fromStdString(path) });
    // Only the field before the first comma is the count, so "250," gives 250.
    if (frames.waitForFinished(120000) && frames.exitCode() == 0)
        media.videoFrames
            = QString::fromUtf8(frames.readAllStandardOutput()).section(QLatin1Char(','), 0, 0).trimmed().toLongLong();
    // Only the length of the sound matters here, so a low rate keeps the amount of data small.
    constexpr int rate = 8000;
    QProcess sound;
    sound.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
            QString::fromStdString(path), QStringLiteral("-map"), QStringLiteral("0:a:0?"), QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-ar"), QString::number(rate), QStringLiteral("-f"),
            QStringLiteral("s16le"), QStringLiteral("-") });
    qint64 bytes = 0;
    // Output is counted and thrown away as it arrives, so a long recording is not held in memory.
    // The loop goes on after the process has ended until its buffered output is read too.
    while (sound.state() != QProcess::NotRunning || sound.bytesAvailable() > 0) {
        sound.waitForReadyRead(100);
        bytes += sound.readAllStandardOutput().size();
        if (sound.state() == QProcess::NotRunning && sound.bytesAvailable() == 0)
            break;
    }
    sound.waitForFinished(1000);
    // Two bytes a sample at 8000 a second: 16000 bytes are one second.
    media.audioSeconds = static_cast<double>(bytes) / 2.0 / rate;
    // This run maps all streams and discards the result, so complaints about any of them count,
    // not just those about the first picture or sound stream.
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
            QString::fromStdString(path), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-") });
    if (decode.waitForFinished(120000))
        media.errors = decode.readAllStandardError().count('\n');
    return media;
}
