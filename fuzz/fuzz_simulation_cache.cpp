// A stored result cache over any bytes: the bytes are read as the entries of
// a cache (its part after the owning body's reference), the cache being the
// root of a segment as a body's cache is in an archive. A damaged input
// makes nothing; a cache read must be consistent: every entry under the hash
// of its own key, findable by that key, with results of either kind; and the
// cache streams out and back into as many entries.
#include "fuzz_support.h"

#include "db_yem/yem_archive.h"
#include "db_yem/yem_segment.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
void check(const ZEB_SIMULATION_CACHE& cache)
{
    unsigned count = 0;
    cache.get_results_hash().for_each([&](std::uint32_t hash, const ZEB_CACHED_RESULTS_ENTRY& entry) {
        ++count;
        if (hash != entry.first.get_hash() || cache.get_results_hash().find(hash, entry.first) != &entry ||
            entry.second == nullptr) {
            std::fprintf(stderr, "an entry read is out of place\n");
            std::abort();
        }
    });
    if (count != cache.get_number_of_cached_results()) {
        std::fprintf(stderr, "the entry count is wrong\n");
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    // No family is current: the caches read here get no interface.
    static const bool no_interfaces =
        (ZEB_FACTORY::set_simulation_interface_maker([](ZEB_SIMULATION_CACHE*, DEV_DEVICE_ENUM) { return nullptr; }),
         true);
    static_cast<void>(no_interfaces);
    // The root object (a revision-A IBIS cache), a null reference to the
    // owning body, then the bytes.
    YEM_SEGMENT prefix;
    static const std::uint32_t cache_class =
        ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE().yem_thunk_info()->get_checksum();
    std::uint32_t id = 1, checksum = cache_class, parent = 0;
    prefix.stream(id);
    prefix.stream(checksum);
    prefix.stream(parent);
    std::vector<unsigned char> bytes = prefix.get_bytes();
    bytes.insert(bytes.end(), data, data + size);
    std::unique_ptr<ZEB_SIMULATION_CACHE> cache;
    try {
        YEM_SEGMENT in(bytes);
        ZEB_SIMULATION_CACHE* root = nullptr;
        in.stream_ptr(root);
        in.finish();
        cache.reset(root);
    } catch (const YEM_DATABASE_EXCEPTION&) {
        return 0; // damaged: nothing made
    }
    check(*cache);

    YEM_SEGMENT out;
    ZEB_SIMULATION_CACHE* root = cache.get();
    out.stream_ptr(root);
    YEM_SEGMENT in(out.get_bytes());
    ZEB_SIMULATION_CACHE* read = nullptr;
    in.stream_ptr(read);
    in.finish();
    const std::unique_ptr<ZEB_SIMULATION_CACHE> back(read);
    check(*back);
    if (back->get_number_of_cached_results() != cache->get_number_of_cached_results()) {
        std::fprintf(stderr, "the cache read back differs\n");
        std::abort();
    }
    return 0;
}
