#pragma once
// SHA-256 digest of a byte sequence: every digest of the fitter's region
// masks and programming-file identifiers goes through it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class VEK_SHA256 {
public:
    static constexpr std::size_t DIGEST_LENGTH = 32;

    VEK_SHA256();
    explicit VEK_SHA256(std::string_view bytes);
    ~VEK_SHA256();
    VEK_SHA256(const VEK_SHA256& other);
    VEK_SHA256& operator=(const VEK_SHA256& other);

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // A 32-bit word as 4 bytes, least significant first.
    void update_le32(std::uint32_t word);

    // The digest of everything added so far; more may be added afterwards.
    std::array<unsigned char, DIGEST_LENGTH> digest() const;
    // The 32 raw digest bytes into OUT; false (OUT untouched) when the
    // digest could not be finished.
    bool finish(std::string* out) const;
    // The digest as 64 lower-case hexadecimal digits.
    std::string hex_digest() const;
    // The SHA-256 of BYTES as 32 raw bytes.
    static std::string of(std::string_view bytes);

private:
    void* m_context; // EVP_MD_CTX
};
