#pragma once
// Input stream over a gzip-compressed file. A file that is not compressed is
// read as it stands. A file that cannot be opened leaves the stream failed;
// a damaged compressed file makes the stream bad when the damage is read.
#include <istream>
#include <memory>
#include <string>

class VEK_ZIFSTREAM : public std::istream {
public:
    VEK_ZIFSTREAM();
    explicit VEK_ZIFSTREAM(const std::string& path);
    ~VEK_ZIFSTREAM() override;
    VEK_ZIFSTREAM(const VEK_ZIFSTREAM&) = delete;
    VEK_ZIFSTREAM& operator=(const VEK_ZIFSTREAM&) = delete;

    // Opens PATH for reading; false (and the stream failed) when it cannot.
    bool open(const std::string& path);
    bool is_open() const;
    void close();

private:
    class BUFFER;
    std::unique_ptr<BUFFER> m_buffer;
};
