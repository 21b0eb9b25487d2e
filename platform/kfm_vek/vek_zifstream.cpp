/*
 * Reads gzip or plain files as a standard istream. The stream class only manages state flags; its
 * BUFFER owns the zlib handle and refills a 64 KiB block whenever the reader has used it up.
 */
#include "kfm_vek/vek_zifstream.h"

#include <zlib.h>

#include <ios>
#include <string>

class VEK_ZIFSTREAM::BUFFER : public std::streambuf {
public:
    ~BUFFER() override { close(); }

    bool open(const std::string& path)
    {
        close();
        m_file = gzopen(path.c_str(), "rb");
        // An empty get area drops bytes left from an earlier file and makes the first read call
        // underflow().
        setg(m_data, m_data, m_data);
        return m_file != nullptr;
    }

    bool is_open() const { return m_file != nullptr; }

    void close()
    {
        if (m_file) gzclose(m_file);
        m_file = nullptr;
        setg(m_data, m_data, m_data);
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (!m_file) return traits_type::eof();
        int got = gzread(m_file, m_data, sizeof m_data);
        if (got <= 0) {
            // A read error, or an end of input inside a compressed stream
            // (a cut file), becomes badbit: damaged input is never mistaken
            // for a clean end of file.
            int code = Z_OK;
            const char* text = gzerror(m_file, &code);
            // Zero bytes with Z_OK or Z_STREAM_END is a true end; other codes throw, and istream's
            // read functions turn that into badbit.
            if (got < 0 || (code != Z_OK && code != Z_STREAM_END))
                throw std::ios_base::failure(std::string("compressed stream: ") + (text ? text : "read error"));
            return traits_type::eof();
        }
        setg(m_data, m_data, m_data + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    gzFile m_file = nullptr;
    char m_data[1 << 16];
};

// The istream base is built before m_buffer exists, so it starts with null; rdbuf() then attaches
// the buffer and clears the badbit that null had set.
VEK_ZIFSTREAM::VEK_ZIFSTREAM() : std::istream(nullptr), m_buffer(std::make_unique<BUFFER>())
{
    rdbuf(m_buffer.get());
}

VEK_ZIFSTREAM::VEK_ZIFSTREAM(const std::string& path) : VEK_ZIFSTREAM()
{
    open(path);
}

VEK_ZIFSTREAM::~VEK_ZIFSTREAM() = default;

bool VEK_ZIFSTREAM::open(const std::string& path)
{
    if (m_buffer->open(path)) {
        // Removes the end-of-file or error flags of a file read before, which would block all
        // reading.
        clear();
        return true;
    }
    setstate(std::ios_base::failbit);
    return false;
}

bool VEK_ZIFSTREAM::is_open() const
{
    return m_buffer->is_open();
}

void VEK_ZIFSTREAM::close()
{
    m_buffer->close();
}
