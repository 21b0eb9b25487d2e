#include "db_krb_atom/krb_atom_pool.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KRB_ATOM_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRB_ATOM_POOL_OFF 1
#endif
#endif

#ifndef KRB_ATOM_POOL_OFF
namespace {

constexpr std::size_t GRAIN = 8; // cells are sizes rounded up to this
constexpr std::size_t BLOCK = 64 * 1024;

struct FREE_CELL {
    FREE_CELL* next;
};

// One size of cell. Blocks are never handed back: what a netlist frees, the
// next one reuses.
struct SIZE_POOL {
    std::mutex mutex;
    FREE_CELL* free = nullptr;
    char* fresh = nullptr; // the uncut rest of the newest block
    char* fresh_end = nullptr;
};

std::array<SIZE_POOL, KRB_ATOM_POOL::MAX_SIZE / GRAIN + 1>& pools()
{
    // Left alive at exit: objects may be freed by other static destructors.
    static auto* p = new std::array<SIZE_POOL, KRB_ATOM_POOL::MAX_SIZE / GRAIN + 1>;
    return *p;
}

std::size_t class_of(std::size_t size)
{
    return (size + GRAIN - 1) / GRAIN;
}

} // namespace
#endif

void* KRB_ATOM_POOL::allocate(std::size_t size)
{
#ifndef KRB_ATOM_POOL_OFF
    if (size != 0 && size <= MAX_SIZE) {
        const std::size_t c = class_of(size);
        SIZE_POOL& pool = pools()[c];
        std::lock_guard lock(pool.mutex);
        if (FREE_CELL* cell = pool.free) {
            pool.free = cell->next;
            return cell;
        }
        const std::size_t bytes = c * GRAIN;
        if (pool.fresh == nullptr || static_cast<std::size_t>(pool.fresh_end - pool.fresh) < bytes) {
            pool.fresh = static_cast<char*>(::operator new(BLOCK));
            pool.fresh_end = pool.fresh + BLOCK;
        }
        void* cell = pool.fresh;
        pool.fresh += bytes;
        return cell;
    }
#endif
    return ::operator new(size);
}

void KRB_ATOM_POOL::release(void* cell, std::size_t size) noexcept
{
    if (cell == nullptr) return;
#ifndef KRB_ATOM_POOL_OFF
    if (size != 0 && size <= MAX_SIZE) {
        SIZE_POOL& pool = pools()[class_of(size)];
        std::lock_guard lock(pool.mutex);
        pool.free = new (cell) FREE_CELL{pool.free};
        return;
    }
#else
    static_cast<void>(size);
#endif
    ::operator delete(cell);
}
