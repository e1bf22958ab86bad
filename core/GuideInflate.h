#pragma once

// Reads a guide's bytes as they come: gzip (recognised by its first two
// bytes, whatever the file is called; members one after another read as
// one) is inflated as a stream with zlib, anything else is handed on as it
// is. The output is bounded, so that a small file that inflates to
// terabytes cannot keep its reader busy for ever.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class GuideInflater {
public:
    // Receives the document's bytes; false stops (feed() then returns false).
    using Output = std::function<bool(const char* data, size_t size)>;

    GuideInflater(Output output, uint64_t maxOutputBytes);
    ~GuideInflater();
    GuideInflater(const GuideInflater&) = delete;
    GuideInflater& operator=(const GuideInflater&) = delete;

    // False on broken gzip data, more output than the bound, or an output that stopped.
    bool feed(const char* data, size_t size);
    // False when the gzip data ended in the middle.
    bool finish();

    bool compressed() const { return m_mode == Mode::Gzip; }
    const std::string& error() const { return m_error; }
    uint64_t outputBytes() const { return m_out; }

private:
    enum class Mode { Unknown, Plain, Gzip };
    bool emit(const char* data, size_t size);
    bool inflateSome(const char* data, size_t size);

    Output m_output;
    uint64_t m_max;
    uint64_t m_out = 0;
    Mode m_mode = Mode::Unknown;
    unsigned char m_first = 0;
    bool m_haveFirst = false;
    bool m_inMember = false;
    std::string m_error;
    struct Stream;
    std::unique_ptr<Stream> m_stream;
};

// Whether bytes begin as gzip does (1F 8B).
bool LooksGzip(const char* data, size_t size);
