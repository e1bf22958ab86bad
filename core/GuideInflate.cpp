/*
 * Passes a guide's bytes on to a callback, inflating them on the way if they are gzip. feed()
 * settles the mode from the first two bytes, then sends data through inflateSome() or straight to
 * emit(), the one place that counts output and calls the callback. The first failure stays in
 * m_error and makes later calls to feed() and finish() return false. finish() has to follow the
 * last feed(), since it releases a lone held byte and notices a cut-off member.
 */
#include "core/GuideInflate.h"

#include <zlib.h>

#include <vector>

// ready records that inflateInit2 succeeded; only then does z hold anything for inflateEnd to
// release.
struct GuideInflater::Stream {
    z_stream z {};
    bool ready = false;
    std::vector<char> buffer = std::vector<char>(256 * 1024);
    ~Stream()
    {
        if (ready)
            inflateEnd(&z);
    }
};

bool LooksGzip(const char* data, size_t size)
{
    return size >= 2 && static_cast<unsigned char>(data[0]) == 0x1F && static_cast<unsigned char>(data[1]) == 0x8B;
}

GuideInflater::GuideInflater(Output output, uint64_t maxOutputBytes)
    : m_output(std::move(output))
    , m_max(maxOutputBytes)
{
}

// Defined here, where Stream is complete, because the unique_ptr must be able to delete it.
GuideInflater::~GuideInflater() = default;

bool GuideInflater::emit(const char* data, size_t size)
{
    if (size == 0)
        return true;
    // Checked before the bytes are handed on, so m_output never gets more than m_max in all; a
    // block that would cross the bound is refused whole.
    if (m_out + size > m_max) {
        m_error = "the guide is larger than " + std::to_string(m_max) + " bytes";
        return false;
    }
    m_out += size;
    if (!m_output(data, size)) {
        if (m_error.empty())
            m_error = "stopped";
        return false;
    }
    return true;
}

bool GuideInflater::feed(const char* data, size_t size)
{
    if (!m_error.empty())
        return false;
    if (size == 0)
        return true;
    if (m_mode == Mode::Unknown) {
        // A chunk may be a single byte, too little to recognise gzip, so the first byte is held
        // back until the second arrives.
        if (!m_haveFirst) {
            m_first = static_cast<unsigned char>(data[0]);
            m_haveFirst = true;
            ++data;
            --size;
            if (size == 0)
                return true;
        }
        const char head[2] = { static_cast<char>(m_first), data[0] };
        if (LooksGzip(head, 2)) {
            m_mode = Mode::Gzip;
            m_stream = std::make_unique<Stream>();
            // data still begins with the second byte, so only the held one is passed from head.
            return inflateSome(head, 1) && inflateSome(data, size);
        }
        m_mode = Mode::Plain;
        if (!emit(head, 1))
            return false;
    }
    if (m_mode == Mode::Plain)
        return emit(data, size);
    return inflateSome(data, size);
}

bool GuideInflater::inflateSome(const char* data, size_t size)
{
    Stream& s = *m_stream;
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.z.avail_in = static_cast<uInt>(size);
    for (;;) {
        if (!m_inMember) {
            if (s.z.avail_in == 0)
                return true;
            // Another member follows; anything else after the last one is ignored, as gzip -d does.
            if (s.ready && static_cast<unsigned char>(*s.z.next_in) != 0x1F)
                return true;
            // 16 + MAX_WBITS makes zlib expect a gzip header and trailer; inflateReset keeps that
            // setting for the next member.
            const int rc = s.ready ? inflateReset(&s.z) : inflateInit2(&s.z, 16 + MAX_WBITS);
            if (rc != Z_OK) {
                m_error = "zlib cannot be used";
                return false;
            }
            s.ready = true;
            m_inMember = true;
        }
        s.z.next_out = reinterpret_cast<Bytef*>(s.buffer.data());
        s.z.avail_out = static_cast<uInt>(s.buffer.size());
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible, as when the round before filled
        // the buffer exactly and no input is left.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            m_error = std::string("the gzip data is broken") + (s.z.msg ? std::string(": ") + s.z.msg : std::string());
            return false;
        }
        if (!emit(s.buffer.data(), s.buffer.size() - s.z.avail_out))
            return false;
        // Tested after emit() so that the member's last bytes go out; input still left may begin
        // another member.
        if (rc == Z_STREAM_END) {
            m_inMember = false;
            continue;
        }
        // Room left in the output: the input is used up; else drain what zlib still holds.
        if (s.z.avail_out != 0)
            return true;
    }
}

bool GuideInflater::finish()
{
    if (!m_error.empty())
        return false;
    // A document of one byte never got a mode, and its byte is still held.
    if (m_mode == Mode::Unknown && m_haveFirst) {
        const char single = static_cast<char>(m_first);
        m_mode = Mode::Plain;
        return emit(&single, 1);
    }
    if (m_mode == Mode::Gzip && m_inMember) {
        m_error = "the gzip data ends in the middle";
        return false;
    }
    return true;
}
