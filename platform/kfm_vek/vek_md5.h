#pragma once
// MD5 digest of a byte sequence, for names derived from text (not for
// anything that must resist an attacker).
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class VEK_MD5 {
public:
    VEK_MD5();
    explicit VEK_MD5(std::string_view text);
    ~VEK_MD5();
    VEK_MD5(const VEK_MD5& other);
    VEK_MD5& operator=(const VEK_MD5& other);

    void update(const void* data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }

    // The digest of everything added so far; more may be added afterwards.
    std::array<unsigned char, 16> digest() const;
    // The digest as 32 lower-case hexadecimal digits.
    std::string hex_digest() const;

private:
    void* m_context; // EVP_MD_CTX
};
