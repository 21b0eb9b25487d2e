/*
 * Computes SHA-256 through OpenSSL's EVP interface, with one context owned by each object. Every
 * way to a result runs through finish(), which works on a copy of the context: digest() turns its
 * failure into an exception, hex_digest() formats what digest() gives, and of() does it all for
 * one byte string.
 */
#include "kfm_vek/vek_sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace {

// Returns a context ready for input that the caller must free; when initialisation fails it is
// freed here before the throw.
EVP_MD_CTX* new_sha256_context()
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) throw std::bad_alloc();
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        throw std::runtime_error("SHA-256 digest is not available");
    }
    return context;
}

EVP_MD_CTX* sha_context(void* p) { return static_cast<EVP_MD_CTX*>(p); }

} // namespace

VEK_SHA256::VEK_SHA256() : m_context(new_sha256_context()) {}

VEK_SHA256::VEK_SHA256(std::string_view bytes) : VEK_SHA256() { update(bytes); }

VEK_SHA256::~VEK_SHA256() { EVP_MD_CTX_free(sha_context(m_context)); }

// Duplicates the running state, so both objects can go on separately. The destructor does not run
// when a constructor throws, hence the free here.
VEK_SHA256::VEK_SHA256(const VEK_SHA256& other) : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_MD_CTX_copy_ex(sha_context(m_context), sha_context(other.m_context)) != 1) {
        EVP_MD_CTX_free(sha_context(m_context));
        throw std::bad_alloc();
    }
}

VEK_SHA256& VEK_SHA256::operator=(const VEK_SHA256& other)
{
    // Self-assignment is skipped, leaving the state as it is.
    if (this != &other && EVP_MD_CTX_copy_ex(sha_context(m_context), sha_context(other.m_context)) != 1)
        throw std::bad_alloc();
    return *this;
}

void VEK_SHA256::update(const void* data, std::size_t size)
{
    if (size != 0) EVP_DigestUpdate(sha_context(m_context), data, size);
}

void VEK_SHA256::update_le32(std::uint32_t word)
{
    // Shifting fixes the byte order whatever the host's own is: 0x01020304 is fed as 04 03 02 01.
    // The digest therefore agrees between machines.
    const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                    static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    update(bytes, 4);
}

bool VEK_SHA256::finish(std::string* out) const
{
    // Finish a copy so that the running state stays open for more input.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    if (!copy || EVP_MD_CTX_copy_ex(copy, sha_context(m_context)) != 1) {
        EVP_MD_CTX_free(copy);
        return false;
    }
    // EVP_MAX_MD_SIZE holds the largest digest the library makes; the length test below then
    // insists on exactly 32 bytes.
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = EVP_DigestFinal_ex(copy, bytes, &length) == 1 && length == DIGEST_LENGTH;
    EVP_MD_CTX_free(copy);
    // Written only on success, which keeps the caller's string intact on failure.
    if (ok) out->assign(reinterpret_cast<const char*>(bytes), length);
    return ok;
}

std::array<unsigned char, VEK_SHA256::DIGEST_LENGTH> VEK_SHA256::digest() const
{
    std::string raw;
    if (!finish(&raw)) throw std::runtime_error("SHA-256 digest could not be finished");
    std::array<unsigned char, DIGEST_LENGTH> out{};
    // The index stays in range because a successful finish() has set raw to exactly DIGEST_LENGTH
    // bytes.
    for (std::size_t i = 0; i < DIGEST_LENGTH; ++i) out[i] = static_cast<unsigned char>(raw[i]);
    return out;
}

std::string VEK_SHA256::hex_digest() const
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * DIGEST_LENGTH);
    for (unsigned char byte : digest()) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::string VEK_SHA256::of(std::string_view bytes)
{
    std::string raw;
    if (!VEK_SHA256(bytes).finish(&raw)) throw std::runtime_error("SHA-256 digest could not be finished");
    return raw;
}
