// What every result cache shares: the entry table, the request flow of both
// flows, forwarding to the interface, counters and statistics.
#include "vrl/zeb/zeb_simulation_cache.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_simulation_interface.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl_werbo/werbo_netlist.h"

#include <cstdio>
#include <optional>

namespace {
// Names this module in internal errors; the request flow passes the flow's own source where the
// error belongs to one flow.
const char* const ZEB_SIMULATION_CACHE_SOURCE = "vrl/zeb/zeb_simulation_cache";

// A copy of ZEB_SIMULATION_CACHE_SOURCE of the flow's kind.
std::unique_ptr<ZEB_SIMULATION_RESULTS_DATA> copy_results(bool waveform, const ZEB_SIMULATION_RESULTS_DATA& source)
{
    // The flag alone picks the type made, whatever the type of the source, so each flow stores one
    // kind and hands out the same kind.
    if (waveform) return std::make_unique<ZEB_SIMULATION_RESULTS_WAVEFORM>(source);
    return std::make_unique<ZEB_SIMULATION_RESULTS_BODY>(source);
}
} // namespace

// Defined here because the header only forward-declares the results type, and deleting through an
// incomplete type would be undefined.
ZEB_CACHED_RESULTS_ENTRY::~ZEB_CACHED_RESULTS_ENTRY() { delete second; }

// ---- the entry table ---------------------------------------------------------------------

ZEB_CACHED_RESULTS_ENTRY* ZEB_RESULTS_HASH::find(std::uint32_t hash,
                                                 const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist) const
{
    // The hash only narrows the search to one chain; equality of the whole netlist decides. Two
    // keys that both hash to 0x1234 share a chain, and each finds its own entry.
    const CHAIN* chain = m_table.find(hash);
    if (chain == nullptr) return nullptr;
    for (const auto& entry : *chain)
        if (entry->first == netlist) return entry.get();
    return nullptr;
}

ZEB_CACHED_RESULTS_ENTRY* ZEB_RESULTS_HASH::find_any(std::uint32_t hash) const
{
    // Lets a request tell a collision from a plain miss: a non-null result here with a null one
    // from find means that another key owns the hash.
    const CHAIN* chain = m_table.find(hash);
    return chain != nullptr && !chain->empty() ? chain->front().get() : nullptr;
}

ZEB_CACHED_RESULTS_ENTRY* ZEB_RESULTS_HASH::insert(std::uint32_t hash, WERBO_SERIALIZED_WAVSIM_NETLIST netlist,
                                                   ZEB_SIMULATION_RESULTS_DATA* results)
{
    // The chain is made on first use of the hash. Growing it moves only the unique_ptrs, so entry
    // pointers handed out earlier stay valid.
    CHAIN& chain = m_table[hash];
    chain.push_back(std::make_unique<ZEB_CACHED_RESULTS_ENTRY>(std::move(netlist), results));
    ++m_count;
    return chain.back().get();
}

// ---- construction ------------------------------------------------------------------------

ZEB_SIMULATION_CACHE::ZEB_SIMULATION_CACHE() { start(nullptr, ZEB_FACTORY::get_device()); }

ZEB_SIMULATION_CACHE::ZEB_SIMULATION_CACHE(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM device)
{
    if (parent == nullptr) ZEB_INTERNAL_ERROR("parent != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    start(parent, device);
}

ZEB_SIMULATION_CACHE::ZEB_SIMULATION_CACHE(DEV_DEVICE_ENUM device) { start(nullptr, device); }

// Runs inside the base constructor, so the interface receives a cache whose derived part does not
// exist yet and whose switches still hold their defaults. It must not call the cache's virtual
// methods while it is being made. The switches are read once, so later configuration changes do
// not reach an existing cache.
void ZEB_SIMULATION_CACHE::start(ZEB_MANAGER_BODY* parent, DEV_DEVICE_ENUM device)
{
    m_parent_manager = parent;
    m_device = device;
    m_simulation_interface = ZEB_FACTORY::allocate_simulation_interface(this, device);
    m_verbose = cfg_is_on("zeb_verbose_debug_msgs", false);
    m_use_cache = cfg_is_on("zeb_use_simulation_cache", true);
}

// The interface goes first, while the table and counters it could reach through its cache pointer
// still exist; the stored entries follow after the body with m_results_hash. Everything is caught
// because an exception leaving a destructor would end the program.
ZEB_SIMULATION_CACHE::~ZEB_SIMULATION_CACHE()
{
    try {
        delete m_simulation_interface;
        m_simulation_interface = nullptr;
        const COUNTERS c = get_counters();
        // Summing in double avoids 32-bit overflow, and the test for zero below avoids dividing by
        // it. Each percentage is a share of all requests: 30 default hits, 10 user hits, 40
        // default misses and 20 user misses print as 30%, 10%, 40% and 20%.
        const double total = static_cast<double>(c.default_hits) + c.user_hits + c.default_misses + c.user_misses;
        if (total != 0 && !err_is_in_abnormal_exit()) {
            zeb_debug_printf("General default/user cache stats for this run:");
            zeb_debug_printf("\tDefault Cache Hits:      %4u (%.2f%%)\t", c.default_hits, 100.0 * c.default_hits / total);
            zeb_debug_printf("\tUser Board Cache Hits:   %4u (%.2f%%)\t", c.user_hits, 100.0 * c.user_hits / total);
            zeb_debug_printf("\tDefault Cache Misses:    %4u (%.2f%%)\t", c.default_misses,
                             100.0 * c.default_misses / total);
            zeb_debug_printf("\tUser Board Cache Misses: %4u (%.2f%%)\t", c.user_misses, 100.0 * c.user_misses / total);
        }
    } catch (...) {
    }
}

// ---- forwarding --------------------------------------------------------------------------

ZEB_SIMULATION_INTERFACE* ZEB_SIMULATION_CACHE::checked_interface() const
{
    // The forwarding methods, key building and simulation all reach the interface through this
    // check instead of testing the pointer themselves.
    if (m_simulation_interface == nullptr) ZEB_INTERNAL_ERROR("m_simulation_interface != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    return m_simulation_interface;
}

// The request methods call this on the caller's copy, outside the lock, so stored results are not
// changed for one pin or set-up and can serve others with an equal key.
void ZEB_SIMULATION_CACHE::finalize_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                            ZEB_SIMULATION_RESULTS* results)
{
    checked_interface()->finalize_results(setup, pin, results);
}

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_CACHE::get_output_enable_results(const PAK_PIN* pin)
{
    // The pin is checked before the interface, so a null pin is reported as such even when both
    // are missing.
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    return checked_interface()->get_output_enable_results(pin);
}

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_CACHE::get_input_timing_results(const PAK_PIN* pin, ZEB_PORT_ENUM port)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    return checked_interface()->get_input_timing_results(pin, port);
}

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_CACHE::get_input_timing_results(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    return checked_interface()->get_input_timing_results(pin);
}

float ZEB_SIMULATION_CACHE::get_input_cap(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    return checked_interface()->get_input_cap(pin);
}

ZEB_MICRO_TNODES_DAG* ZEB_SIMULATION_CACHE::get_simulation_models()
{
    // Asked of the interface on each call; the cache keeps no pointer of its own to the models.
    return checked_interface()->get_simulation_models();
}

ZEB_BUFFER_NETLIST_BUILDER* ZEB_SIMULATION_CACHE::get_netlist_builder()
{
    return checked_interface()->get_netlist_builder();
}

void ZEB_SIMULATION_CACHE::load_simulation_models() { checked_interface()->load_simulation_models(); }

// ---- counters ----------------------------------------------------------------------------

void ZEB_SIMULATION_CACHE::count_cache_hit(bool default_board)
{
    (default_board ? m_default_hits : m_user_hits).fetch_add(1, std::memory_order_relaxed);
}

// Hits are counted while other threads may hold the same read lock, and misses with no lock at
// all, so the increment itself has to be atomic.
void ZEB_SIMULATION_CACHE::count_cache_miss(bool default_board)
{
    (default_board ? m_default_misses : m_user_misses).fetch_add(1, std::memory_order_relaxed);
}

unsigned ZEB_SIMULATION_CACHE::get_number_of_cached_results() const
{
    // Insertions change the count under the write lock, so reading it needs the read lock. Keys
    // that share a hash count separately.
    THR_READ_WRITE_SEMAPHORE::READ_LOCK read(m_semaphore);
    return m_results_hash.size();
}

ZEB_SIMULATION_CACHE::COUNTERS ZEB_SIMULATION_CACHE::get_counters() const
{
    // The four loads are independent: while requests run, the figures may come from slightly
    // different moments.
    COUNTERS c;
    c.default_hits = m_default_hits.load(std::memory_order_relaxed);
    c.default_misses = m_default_misses.load(std::memory_order_relaxed);
    c.user_hits = m_user_hits.load(std::memory_order_relaxed);
    c.user_misses = m_user_misses.load(std::memory_order_relaxed);
    return c;
}

// ---- requests ----------------------------------------------------------------------------

struct ZEB_SIMULATION_CACHE::KEY {
    // A private copy, so that the key flags can be set without touching the caller's const set-up;
    // get_stored_results also finalizes with it.
    ZEB_SIMULATION_SETUP setup;
    std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist;
    std::uint32_t hash = 0;
};

// The key set-up differs from the caller's only in the flags that do not
// change the simulated circuit.
ZEB_SIMULATION_CACHE::KEY ZEB_SIMULATION_CACHE::make_key(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                         const char* suffix) const
{
    KEY key{*setup, nullptr, 0};
    // Fixing the edge gives rising and falling requests for the same circuit one key, and so one
    // stored entry. These flags must be set before the netlist is built from the set-up.
    key.setup.is_rise(true);
    key.setup.enable_netlist_serialization(true);
    key.setup.is_for_netlist_key(true);
    // The key takes ownership of the netlist and frees it when the request ends.
    key.netlist.reset(checked_interface()->build_netlist_key(&key.setup, pin));
    if (key.netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    key.hash = key.netlist->get_hash();
    if (m_verbose) {
        // The suffix serves only this debug label, so that pin A1 on a user board prints as
        // "A1_user"; it takes no part in the hash or the comparison.
        const std::string label = pin->get_pin_name() + suffix;
        zeb_debug_printf("Hash key for %s is: 0x%08x", label.c_str(), key.hash);
        zeb_debug_printf("Hash string for %s is: %s", label.c_str(), key.netlist->get_netlist_string().c_str());
    }
    return key;
}

// Looks up under the read lock, simulates with no lock held, then looks up again under the write
// lock before storing. The key is built before any locking, and retval owns the copy until the
// end, so an exception on the way frees it.
ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_CACHE::get_results(const FLOW& flow, const ZEB_SIMULATION_SETUP* setup,
                                                          const PAK_PIN* pin)
{
    ZEB_RESULTS_HASH& table = m_results_hash;
    THR_READ_WRITE_SEMAPHORE& lock = m_semaphore;
    // Reads as (bypass and saves waveforms) ? false : m_use_cache. False skips only the lookup:
    // the request still counts as a miss, and its results are still stored or merged.
    const bool use = flow.save_waveforms_bypass && setup->save_waveforms() ? false : m_use_cache;
    const bool default_board = setup->get_board_type() == ZEB_BOARD_MODEL_TYPE_DEFAULT;
    const KEY key = make_key(setup, pin, default_board ? "_baseline" : "_user");
    std::unique_ptr<ZEB_SIMULATION_RESULTS_DATA> retval;
    if (use) {
        // Held to the end of this block only; it has to be gone before the same thread asks for
        // the write lock below.
        THR_READ_WRITE_SEMAPHORE::READ_LOCK read(lock);
        const ZEB_CACHED_RESULTS_ENTRY* other = table.find_any(key.hash);
        // Optional so that timing starts only on a hash match; it then covers the comparison and
        // the copy until the block ends.
        std::optional<GEN_PROFILER> profiler;
        // For such a flow the hash match alone prints the hit line, so a collision prints it and
        // later the miss line too. The other flow prints it once the full key has matched.
        if (other != nullptr && flow.hit_line_before_compare) {
            profiler.emplace("ZEB", "AIOT cache hit");
            if (m_verbose) zeb_debug_printf("%s", flow.hit_line);
        }
        if (const ZEB_CACHED_RESULTS_ENTRY* entry = table.find(key.hash, key.netlist->get_serialized_netlist())) {
            if (!flow.hit_line_before_compare && m_verbose) zeb_debug_printf("%s", flow.hit_line);
            count_cache_hit(default_board);
            if (entry->second == nullptr) ZEB_INTERNAL_ERROR("old_sim_results != NULL", flow.source);
            // Copied under the read lock, because a merge on another thread may change the stored
            // results as soon as it is released.
            retval = copy_results(flow.waveform, *entry->second);
        } else if (other != nullptr) {
            // Another key with the same hash: both are kept, told apart by
            // their text.
            zeb_debug_printf("There was a hash collision on 0x%08x", key.hash);
            // The collision is printed even without the verbose switch; retval stays null, so the
            // request goes on as a miss.
            zeb_debug_printf("Pin: %s", pin->get_pin_name().c_str());
            zeb_debug_printf("New: %s", key.netlist->get_netlist_string().c_str());
            zeb_debug_printf("Old: %s", other->first.get_netlist_string().c_str());
        }
    }
    // Noted now, because the miss path fills retval too and would look like a hit afterwards.
    const bool hit = retval != nullptr;
    if (!hit) {
        if (m_verbose) zeb_debug_printf("%s", flow.miss_line);
        count_cache_miss(default_board);
        // Simulates the caller's set-up, not the key's, so the real edge and flags apply. Holding
        // no lock here lets other requests go on during a long simulation.
        ZEB_SIMULATION_RESULTS* simulated = checked_interface()->simulate(setup, pin);
        if (simulated == nullptr) ZEB_INTERNAL_ERROR("new_sim_results != NULL", flow.source);
        std::unique_ptr<ZEB_SIMULATION_RESULTS_DATA> fresh(dynamic_cast<ZEB_SIMULATION_RESULTS_DATA*>(simulated));
        // The cast gives null when the object is of another type; fresh then owns nothing, so the
        // original pointer is deleted by hand before the error.
        if (fresh == nullptr) {
            delete simulated;
            ZEB_INTERNAL_ERROR("new_sim_results != NULL", flow.source);
        }
        THR_READ_WRITE_SEMAPHORE::WRITE_LOCK write(lock);
        // Needed although the first lookup missed: two threads can miss on one key and both
        // simulate. The first inserts, the second finds that entry and merges; without this check
        // the key would be stored twice.
        ZEB_CACHED_RESULTS_ENTRY* entry = table.find(key.hash, key.netlist->get_serialized_netlist());
        if (entry == nullptr) {
            // The table now owns the results and fresh is empty, so the code below must read them
            // through entry.
            entry = table.insert(key.hash, key.netlist->get_serialized_netlist(), fresh.release());
        } else {
            // Stored meanwhile, or already while the cache was bypassed:
            // what is stored stays, what is new is added.
            if (entry->second == nullptr) ZEB_INTERNAL_ERROR("old_sim_results != NULL", flow.source);
            entry->second->merge(*fresh, 0);
        }
        // Taken from the stored entry and not from the new results, so that after a merge the
        // caller gets the combined set.
        retval = copy_results(flow.waveform, *entry->second);
    }
    // Set on the copy, so the stored entry carries no trace of how one request was served.
    retval->set_cached(hit);
    // Runs after the locks are released. A failed simulation is handed out as it is, without
    // finalizing.
    if (flow.finalize && retval->get_simulation_success()) finalize_results(setup, pin, retval.get());
    return retval.release();
}

// Does not consult the cache switch, so stored entries are found even when get_results would skip
// its lookup. A missing entry gives null and starts no simulation.
ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_CACHE::get_stored_results(const FLOW& flow, const ZEB_SIMULATION_SETUP* setup,
                                                                 const PAK_PIN* pin)
{
    const ZEB_RESULTS_HASH& table = m_results_hash;
    THR_READ_WRITE_SEMAPHORE& lock = m_semaphore;
    // Checked before make_key, which reads the pin's name when verbose.
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    const KEY key = make_key(setup, pin, "_cached");
    std::unique_ptr<ZEB_SIMULATION_RESULTS_DATA> retval;
    {
        // The inner block ends the read lock once the copy is made, so finalizing does not hold up
        // writers.
        THR_READ_WRITE_SEMAPHORE::READ_LOCK read(lock);
        const ZEB_CACHED_RESULTS_ENTRY* entry = table.find(key.hash, key.netlist->get_serialized_netlist());
        if (entry != nullptr && entry->second != nullptr) retval = copy_results(flow.waveform, *entry->second);
    }
    // Finalized with the key set-up, whose edge is rising whatever the caller passed; unlike in
    // get_results, neither the flow's finalize flag nor the success state is consulted.
    if (retval != nullptr) finalize_results(&key.setup, pin, retval.get());
    return retval.release();
}

bool ZEB_SIMULATION_CACHE::add_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, ZEB_SIMULATION_RESULTS* results)
{
    ZEB_RESULTS_HASH& table = m_results_hash;
    THR_READ_WRITE_SEMAPHORE& lock = m_semaphore;
    // A null argument and an object of another type both give null here, so one check covers them.
    auto* data = dynamic_cast<ZEB_SIMULATION_RESULTS_DATA*>(results);
    if (data == nullptr) ZEB_INTERNAL_ERROR("results != NULL", ZEB_SIMULATION_CACHE_SOURCE);
    // Must equal the hash make_key gets from the unserialized netlist of the same circuit, or
    // later requests would search another chain and miss the entry.
    const std::uint32_t hash = netlist.get_hash();
    // Held across both the lookup and the insertion, so no other thread can store the same key in
    // between.
    THR_READ_WRITE_SEMAPHORE::WRITE_LOCK write(lock);
    if (const ZEB_CACHED_RESULTS_ENTRY* stored = table.find(hash, netlist)) {
        // Prints both keys ahead of the error so that they can be compared.
        std::printf("Before: %s\n", stored->first.get_netlist_string().c_str());
        std::printf("After:  %s\n", netlist.get_netlist_string().c_str());
        ZEB_INTERNAL_ERROR("Adding results that already exist", ZEB_SIMULATION_CACHE_SOURCE);
    }
    // Ownership passes here; when an error stops the call earlier, the results have not been taken
    // over.
    table.insert(hash, netlist, data);
    return true;
}
