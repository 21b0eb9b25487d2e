// A stored result cache over any bytes: the bytes are read as the entries of
// a cache (its part after the owning body's reference). Whatever a damaged
// input leaves in the cache must be consistent: every entry under the hash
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
    // A null reference to the owning body, then the bytes.
    std::vector<unsigned char> bytes(4, 0);
    bytes.insert(bytes.end(), data, data + size);
    ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE cache;
    try {
        YEM_SEGMENT in(bytes);
        cache.serialize(in);
    } catch (const YEM_DATABASE_EXCEPTION&) {
        // Damaged: what was read so far must still hold.
    }
    check(cache);

    YEM_SEGMENT out;
    cache.serialize(out);
    ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE back;
    YEM_SEGMENT in(out.get_bytes());
    back.serialize(in);
    check(back);
    if (back.get_number_of_cached_results() != cache.get_number_of_cached_results()) {
        std::fprintf(stderr, "the cache read back differs\n");
        std::abort();
    }
    return 0;
}
