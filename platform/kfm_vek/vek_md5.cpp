/*
 * Computes MD5 through OpenSSL's EVP interface, with one context per object that the object owns.
 * Updates feed that context, while digest() finishes a copy of it, so reading a digest and adding
 * input can alternate freely.
 */
#include "kfm_vek/vek_md5.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace {

EVP_MD_CTX* new_md5_context()
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) throw std::bad_alloc();
    if (EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        throw std::runtime_error("MD5 digest is not available");
    }
    return context;
}

EVP_MD_CTX* as_context(void* p)
{
    return static_cast<EVP_MD_CTX*>(p);
}

} // namespace

VEK_MD5::VEK_MD5() : m_context(new_md5_context()) {}

// Delegating first makes the object complete, so its destructor frees the context should the body
// throw.
VEK_MD5::VEK_MD5(std::string_view text) : VEK_MD5()
{
    update(text);
}

VEK_MD5::~VEK_MD5()
{
    EVP_MD_CTX_free(as_context(m_context));
}

// Copies the running state, not the handle. A throwing constructor runs no destructor, so the new
// context is freed here; EVP_MD_CTX_free accepts null.
VEK_MD5::VEK_MD5(const VEK_MD5& other) : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_MD_CTX_copy_ex(as_context(m_context), as_context(other.m_context)) != 1) {
        EVP_MD_CTX_free(as_context(m_context));
        throw std::bad_alloc();
    }
}

VEK_MD5& VEK_MD5::operator=(const VEK_MD5& other)
{
    if (this != &other && EVP_MD_CTX_copy_ex(as_context(m_context), as_context(other.m_context)) != 1)
        throw std::bad_alloc();
    return *this;
}

void VEK_MD5::update(const void* data, std::size_t size)
{
    // An empty string_view may carry a null pointer, which is thus not passed on.
    if (size != 0) EVP_DigestUpdate(as_context(m_context), data, size);
}

std::array<unsigned char, 16> VEK_MD5::digest() const
{
    // Finish a copy so that the running state stays open for more input.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    if (!copy || EVP_MD_CTX_copy_ex(copy, as_context(m_context)) != 1) {
        EVP_MD_CTX_free(copy);
        throw std::bad_alloc();
    }
    std::array<unsigned char, 16> out{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(copy, out.data(), &length);
    EVP_MD_CTX_free(copy);
    return out;
}

std::string VEK_MD5::hex_digest() const
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (unsigned char byte : digest()) {
        // High half first: byte 0xd4 gives "d4".
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}
