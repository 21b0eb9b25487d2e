// Block work objects: grouping the atoms of a cell-annotation pass by the
// block instance that implements them, and annotating one group.
#include "vrl/dax/dax_bcm_work_object.h"

#include "db_hep/hep_atom_util.h"
#include "vlg_molp/molp_types.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_core/j4h4_hslp_util.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_blix/blix.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_put/put_scoped_parallel_claim.h"
#include "kfm_thr/thr_mutex.h"
#include "koj_lof/lof_interface.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_bcm_annotation_profiler.h"
#include "vrl/dax/dax_bcm_worker_spares.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_lab_timing_cache.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_parallel_for.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_roz_builder.h"

#include <oneapi/tbb/spin_mutex.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

constexpr const char* DAX_BCM_WORK_SOURCE = "vrl/dax/dax_physical_timing_api";

DAX_BCM_ATOM_CALCULATOR_FACTORY& dax_bcm_calculator_factory()
{
    static DAX_BCM_ATOM_CALCULATOR_FACTORY factory = dax_get_library_bcm_atom_calculator_factory();
    return factory;
}

DAX_UNPLACED_ATOM_GROUPS_FACTORY& dax_bcm_unplaced_factory()
{
    static DAX_UNPLACED_ATOM_GROUPS_FACTORY factory = dax_get_library_unplaced_atom_groups_factory();
    return factory;
}

// The director's split flow of one pass.
class DAX_BCM_J4H4_SPLIT_FLOW : public DAX_UNPLACED_ATOM_GROUPS {
public:
    explicit DAX_BCM_J4H4_SPLIT_FLOW(J4H4_DIRECTOR& director) : m_director(director) {}
    std::vector<std::vector<int>> setup(KRB_CHIP_DB_ENTRY* chip_entry) override
    {
        std::vector<std::vector<int>> groups;
        for (const J4H4_ATOM_GRP& group : m_director.setup(chip_entry, J4H4_DIRECTOR_ARGS::get_split_flow_args()))
            groups.emplace_back(group.begin(), group.end());
        return groups;
    }
    std::unique_ptr<WAPL_CHIP> split(int group) override
    {
        const std::unique_ptr<J4H4_SPLIT_RESULT> result = m_director.create_j4h4_split_result();
        if (group < 0 || !m_director.core_work(static_cast<std::size_t>(group), *result)) return nullptr;
        return result->release_chip();
    }
    // The interface cleans the director up itself.
    void cleanup(KRB_CHIP_DB_ENTRY*) override {}

private:
    J4H4_DIRECTOR& m_director;
};

bool dax_bcm_is_miradonte(int family) { return family == 15 || family == 47; }

// Formats an internal-error or debug text; design texts are arguments.
std::string dax_bcm_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string dax_bcm_format(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

} // namespace

void dax_set_bcm_atom_calculator_factory(DAX_BCM_ATOM_CALCULATOR_FACTORY factory)
{
    dax_bcm_calculator_factory() = std::move(factory);
}

const DAX_BCM_ATOM_CALCULATOR_FACTORY& dax_get_bcm_atom_calculator_factory() { return dax_bcm_calculator_factory(); }

void dax_set_unplaced_atom_groups_factory(DAX_UNPLACED_ATOM_GROUPS_FACTORY factory)
{
    dax_bcm_unplaced_factory() = std::move(factory);
}

const DAX_UNPLACED_ATOM_GROUPS_FACTORY& dax_get_unplaced_atom_groups_factory() { return dax_bcm_unplaced_factory(); }

DAX_UNPLACED_ATOM_GROUPS_FACTORY dax_get_library_unplaced_atom_groups_factory()
{
    return [](J4H4_DIRECTOR& director) -> std::unique_ptr<DAX_UNPLACED_ATOM_GROUPS> {
        return std::make_unique<DAX_BCM_J4H4_SPLIT_FLOW>(director);
    };
}

// ---- the work object ----------------------------------------------------------

void DAX_BCM_WORK_OBJECT::run()
{
    if (m_api == nullptr) DAX_INTERNAL_ERROR("m_api", DAX_BCM_WORK_SOURCE);
    m_api->annotate_cell_timing_for_bcm(*this);
}

std::string DAX_BCM_WORK_OBJECT::get_name() const
{
    int chip = 0;
    std::optional<WAPL_INSTANCE> instance;
    if (!m_atoms.empty()) instance = dax_get_bcm_instance_for_atom(m_atoms.front(), chip);
    if (!instance) DAX_INTERNAL_ERROR("instance", DAX_BCM_WORK_SOURCE);
    return instance->get_name().cname();
}

void DAX_BCM_WORK_OBJECT::get_inputs(KEYS& keys) const
{
    keys.clear();
    for (const KRB_ATOM_NODE* atom : m_atoms)
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm != nullptr) keys.push_back(key_of(iterm));
}

void DAX_BCM_WORK_OBJECT::get_slew_outputs(KEYS& keys) const
{
    keys.clear();
    for (const KRB_ATOM_NODE* atom : m_atoms)
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            if (oterm != nullptr) keys.push_back(key_of(oterm));
}

// ---- helpers ------------------------------------------------------------------

// The arc checks of a group's atoms (those that keep their timing left out
// when asked), in the atoms' order. Without the sink's mutex, each atom is
// claimed (atoms covered already, as a visited block's are, need nothing
// more) and a claimed atom is asked whether it may lack arcs; then, under
// one hold of the mutex, each claimed atom is reported or gets its own
// timing written. A failure stops the checks where the atoms' order meets
// it: the atoms claimed after it are given back, as if never reached.
// `claimed` is scratch room.
static void dax_bcm_check_group_timing_arcs(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                                            bool skip_kept, DAX_BCM_WORKER_SPARES::CLAIMED& claimed)
{
    if (sink.m_builder == nullptr) return;
    DAX_ROZ_BUILDER& builder = *sink.m_builder;
    claimed.clear();
    // A failure before the mutex is raised after the claimed atoms before
    // it are finished: a null atom, or an atom whose question failed (that
    // atom stays claimed, as it was when the question was asked under the
    // mutex).
    bool null_atom = false;
    std::exception_ptr asked_failure;
    for (KRB_ATOM_NODE* atom : atoms) {
        if (atom == nullptr) {
            null_atom = true;
            break;
        }
        if (skip_kept && dax_atom_keeps_its_timing(atom)) continue;
        if (!builder.claim_atom_timing_arcs_check(atom)) continue;
        try {
            claimed.emplace_back(atom, dax_zero_arcs_allowed(&builder, atom));
        } catch (...) {
            claimed.emplace_back(atom, false);
            asked_failure = std::current_exception();
            break;
        }
    }
    if (claimed.empty() && !null_atom) return;
    const std::size_t answered = asked_failure ? claimed.size() - 1 : claimed.size();
    if (sink.m_mutex != nullptr) thr_mutex_lock(sink.m_mutex);
    std::size_t done = 0;
    try {
        for (; done < answered; ++done) builder.finish_atom_timing_arcs_check(claimed[done].first, claimed[done].second);
    } catch (...) {
        for (std::size_t k = done + 1; k < claimed.size(); ++k) builder.give_back_atom_timing_arcs_check(claimed[k].first);
        if (sink.m_mutex != nullptr) thr_mutex_unlock(sink.m_mutex);
        throw;
    }
    if (sink.m_mutex != nullptr) thr_mutex_unlock(sink.m_mutex);
    if (asked_failure) std::rethrow_exception(asked_failure);
    if (null_atom) builder.check_atom_timing_arcs(nullptr);
}

void dax_sink_check_atom_timing_arcs(DAX_ROZ_BUILDER_CONTEXT& sink, KRB_ATOM_NODE* atom)
{
    if (sink.m_builder == nullptr) return;
    // An atom checked already needs nothing more, and no lock.
    if (!sink.m_builder->claim_atom_timing_arcs_check(atom)) return;
    if (sink.m_mutex == nullptr) {
        sink.m_builder->finish_atom_timing_arcs_check(atom);
        return;
    }
    thr_mutex_lock(sink.m_mutex);
    try {
        sink.m_builder->finish_atom_timing_arcs_check(atom);
    } catch (...) {
        thr_mutex_unlock(sink.m_mutex);
        throw;
    }
    thr_mutex_unlock(sink.m_mutex);
}

bool dax_all_atoms_are_utpl_registers(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    if (atoms.empty()) return false;
    for (const KRB_ATOM_NODE* atom : atoms)
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) return false;
    return true;
}

bool dax_atom_keeps_its_timing(const KRB_ATOM_NODE* atom) { return atom->bit_is_legal(41) && atom->test_bit(41); }

bool dax_select_block_debug_dump(const std::vector<KRB_ATOM_NODE*>& atoms, const VIRSK_TIMING_NETLIST& netlist)
{
    const DAX_PHYSICAL_TIMING_SWITCHES& sw = dax_physical_timing_switches();
    bool dump = false;
    if (sw.dump_debug_for_atom >= 0)
        for (const KRB_ATOM_NODE* atom : atoms)
            if (atom->get_id() == sw.dump_debug_for_atom) dump = true;
    if (sw.mz_prototype_flow_dump_only_io48 && netlist.has_bcm_trait(10)) dump = true;
    if (sw.kz_prototype_flow_dump_only_clocks && netlist.has_bcm_trait(4)) dump = true;
    if (sw.mz_prototype_flow_dump_only_hssi && netlist.has_bcm_trait(11)) dump = true;
    if (sw.kz_prototype_flow_dump_only_sipstrip &&
        (netlist.has_bcm_trait(18) || netlist.has_bcm_trait(19) || netlist.has_bcm_trait(20)))
        dump = true;
    return dump;
}

// ---- the build of a pass --------------------------------------------------------


// What the grouping of one pass shares between its workers. The groups
// are spread over shards by their key, each shard under a lock of its own
// that an atom takes once, for a find-or-insert. The atoms are first sorted
// by shard (in parallel, over runs of the pass), then each shard files its
// atoms in the pass's order on one worker: its lock, its table and its
// groups stay on that worker's core, instead of moving between cores at
// every atom as they did when every worker filed into every shard, and a
// group takes its netlist type and version from its first atom in the
// pass, however many threads run.
struct DAX_PHYSICAL_TIMING_API::BCM_GROUPING {
    // A block instance's name and its chip index.
    struct KEY {
        BLIX::VALUE name;
        int chip;
        bool operator==(const KEY&) const = default;
    };
    // The chip in the high half: instances of one name on many chips spread
    // over the shards and over a shard's buckets.
    static std::uint64_t mix(const KEY& key)
    {
        const std::uint64_t packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.chip)) << 32) |
                                     static_cast<std::uint64_t>(key.name);
        return packed * 0x9E3779B97F4A7C15ull;
    }
    // The shard of a key: the high bits of its mix.
    static constexpr unsigned SHARD_BITS = 6;
    static constexpr std::size_t SHARDS = std::size_t{1} << SHARD_BITS;
    static constexpr std::uint32_t NO_GROUP = 0xFFFFFFFFu;
    static std::size_t shard_index(const KEY& key) { return static_cast<std::size_t>(mix(key) >> (64 - SHARD_BITS)); }

    // The group numbers of one shard's keys: open addressing over a power of
    // two of entries, probed from the key's mixed bits below the shard's
    // (a look-up costs no division, and most find their key in the first
    // entry).
    class NUMBERS {
    public:
        // The key's number (NO_GROUP when none) and its group's version,
        // kept beside the number so that a look-up reads one entry only.
        std::uint32_t find(const KEY& key, int* version = nullptr) const
        {
            if (m_entries.empty()) return NO_GROUP;
            for (std::size_t i = first(key);; i = (i + 1) & (m_entries.size() - 1)) {
                const ENTRY& entry = m_entries[i];
                if (entry.number == NO_GROUP) return NO_GROUP;
                if (entry.key == key) {
                    if (version != nullptr) *version = entry.version;
                    return entry.number;
                }
            }
        }
        // Files a key that is not there.
        void add(const KEY& key, std::uint32_t number, int version)
        {
            if (2 * (m_used + 1) > m_entries.size()) grow();
            std::size_t i = first(key);
            while (m_entries[i].number != NO_GROUP) i = (i + 1) & (m_entries.size() - 1);
            m_entries[i] = {key, number, version};
            ++m_used;
        }
        // Calls `visit(number)` for every key; visit may change the number
        // but not to NO_GROUP.
        template <typename VISIT>
        void for_each(VISIT&& visit)
        {
            for (ENTRY& entry : m_entries)
                if (entry.number != NO_GROUP) visit(entry.number);
        }

    private:
        struct ENTRY {
            KEY key{0, 0};
            std::uint32_t number = NO_GROUP;
            int version = -1;
        };
        std::size_t first(const KEY& key) const
        {
            return static_cast<std::size_t>((mix(key) << SHARD_BITS) >> (64 - m_bits));
        }
        void grow()
        {
            std::vector<ENTRY> old(std::size_t{1} << (m_bits + 1));
            old.swap(m_entries);
            ++m_bits;
            m_used = 0;
            for (const ENTRY& entry : old)
                if (entry.number != NO_GROUP) add(entry.key, entry.number, entry.version);
        }
        std::vector<ENTRY> m_entries;
        unsigned m_bits = 3;
        std::size_t m_used = 0;
    };

    // Each on cache lines of its own, so that workers in two shards write
    // no common line.
    struct alignas(64) SHARD {
        oneapi::tbb::spin_mutex mutex;
        NUMBERS numbers;
        // The shard's groups; they go to the pass's work list once the
        // grouping is over.
        std::vector<std::unique_ptr<DAX_BCM_WORK_OBJECT>> owned;
        // The position in the pass of each group's first atom, by number.
        std::vector<std::uint32_t> firsts;
        // The group numbers of the shard's atoms, in the order filed (kept
        // here rather than beside the atoms, whose lines another worker
        // wrote).
        std::vector<std::uint32_t> filed;
        std::set<std::string> netlist_types;
    };

    // One atom waiting to be filed: its group's key, its version, its
    // position in the pass, its netlist type (an index into its run's
    // types) and the atom itself (read with the rest, not looked up in the
    // pass at random).
    struct FILING {
        KEY key{0, 0};
        int version = -1;
        std::uint32_t atom = 0;
        std::uint32_t type = 0;
        KRB_ATOM_NODE* node = nullptr;
    };
    // A run of the pass's atoms, its atoms that join a group sorted by
    // shard (in the pass's order within a shard): shard s's are
    // filed[start[s]] to filed[start[s + 1]].
    struct RUN {
        std::vector<std::string> types;
        std::vector<FILING> filed;
        std::uint32_t start[SHARDS + 1] = {};
    };
    // A pass is cut into runs of RUN_ATOMS atoms or more (a smaller pass is
    // one run, on the calling thread), at most MAX_RUNS of them.
    static constexpr std::size_t RUN_ATOMS = 256;
    static constexpr std::size_t MAX_RUNS = 64;

    const J4H4_PORT_MAP_DB* port_map_db = nullptr;
    // "dax_configure_unplaced_atoms", read once per pass.
    bool configure_unplaced = false;
    std::unique_ptr<SHARD[]> shards{new SHARD[SHARDS]};

    // Files an atom of shard `shard_index` in the group of its key (made,
    // of type `netlist_type`, when missing) under the shard's lock, the one
    // lock the atom takes; returns the group's number in the shard.
    std::uint32_t file(DAX_PHYSICAL_TIMING_API* api, DAX_ROZ_BUILDER_CONTEXT& sink, std::size_t shard_index,
                       const std::string& netlist_type, const FILING& filing);
};

// An atom's group as found without a lock, to be filed.
struct DAX_PHYSICAL_TIMING_API::BCM_PENDING {
    BCM_GROUPING::KEY key{0, 0};
    std::string netlist_type;
    int version = -1;
};

// A pipelining register the retimer took out of its site, or put back on
// a routing element: it sits in no block.
bool dax_is_pipelining_register_in_routing(const KRB_ATOM_NODE* atom)
{
    return HEP_ATOM_UTIL::is_utpl_marked_reg(atom) &&
           (!atom->is_placed() || molp_is_router_id(atom->get_location_index()));
}

// A core register or LUT asked for before placement (the
// periphery-to-core transfers' slack estimation): it has no block yet, so
// it is timed on its own as a cell of the LAB it will sit in.
bool dax_is_unplaced_core_cell(const KRB_ATOM_NODE* atom)
{
    constexpr int ELEMENT_FF = 643;
    if (atom->is_placed() || HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) return false;
    return atom->is_lcell_comb() || (atom->is_ff() && atom->get_default_dev_element() == ELEMENT_FF);
}

void DAX_PHYSICAL_TIMING_API::renew_atom_calculators(DAX_ROZ_BUILDER* builder,
                                                     const std::vector<KRB_ATOM_NODE*>& io_atoms)
{
    const DAX_BCM_ATOM_CALCULATOR_FACTORY& factory = dax_bcm_calculator_factory();
    const bool aiot = dax_physical_timing_switches().enable_bcm_aiot;
    for (std::size_t c = 0; c < m_corners.size(); ++c) {
        std::shared_ptr<DAX_BCM_ATOM_CALCULATOR> calculator;
        if (factory) calculator = factory(*this, c, builder);
        m_corners[c].m_atom_calculator = calculator;
        if (!calculator) continue;
        if (aiot) {
            calculator->ensure_process_model();
            continue;
        }
        for (KRB_ATOM_NODE* atom : io_atoms) {
            if (atom->is_io_ibuf()) calculator->compute_ibuf_aiot_delays(atom);
            else if (atom->is_io_obuf()) calculator->compute_obuf_aiot_delays(atom);
        }
    }
}

bool DAX_PHYSICAL_TIMING_API::prepare_worker_for_one_atom(KRB_ATOM_NODE* atom, DAX_ROZ_BUILDER_CONTEXT& sink,
                                                          const BCM_GROUPING& grouping, BCM_PENDING& pending)
{
    const DAX_PHYSICAL_TIMING_SWITCHES& sw = dax_physical_timing_switches();
    if (HEP_ATOM_UTIL::is_hierarchical(atom) || atom->is_io_pad()) return false;
    int chip = 0;
    const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, chip);
    // The path is read only for a message: its name table is shared by
    // every worker.
    if (!instance && dax_is_pipelining_register_in_routing(atom)) return false; // timed on its own
    if (!instance && dax_is_unplaced_core_cell(atom)) return false; // timed on its own
    if (!instance && !atom->is_placed()) {
        // Timing asked for before placement: the atom has no block yet to
        // time it by.
        dax_debug_printf("Atom %s is not placed: no cell timing from its block", atom->get_string_hpath().c_str());
        return false;
    }
    if (!instance) {
        const std::string text =
            dax_bcm_format("Missing WAPL_INSTANCE for atom with hpath %s", atom->get_string_hpath().c_str());
        if (!(sw.korvel_ignore_missing_wapl_instance && !dax_bcm_is_miradonte(m_family)))
            DAX_INTERNAL_ERROR(text.c_str(), DAX_BCM_WORK_SOURCE);
        gen_hack_warning(DAX_BCM_WORK_SOURCE, __LINE__, "the timing team", 241048,
                         "Ignore missing WAPL_INSTANCE for Korvel bringup.");
        dax_debug_printf("%s", text.c_str());
        return false;
    }
    if (chip != 0 && grouping.configure_unplaced) {
        dax_debug_printf("Atom %s will be configured by dax", atom->get_string_hpath().c_str());
        return false;
    }
    if (!instance->is_valid()) return false;
    std::string netlist_type = m_translator->get_netlist_type(*instance, atom);
    if (netlist_type.empty()) {
        if (dax_bcm_is_miradonte(m_family)) {
            const std::string text = dax_bcm_format("Couldn't find a netlist type for atom %s (BCM: %s)",
                                                    atom->get_string_hpath().c_str(), instance->get_type().cname());
            DAX_INTERNAL_ERROR(text.c_str(), DAX_BCM_WORK_SOURCE);
        }
        if (!atom->is_io_ibuf() && !atom->is_io_obuf()) {
            dax_debug_printf("invalid netlist from atom type: %s",
                             KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type()).c_str());
            gen_hack_warning(DAX_BCM_WORK_SOURCE, __LINE__, "the timing team", 369233,
                             "hack to allow invalid tinfo netlists to go through");
        }
        dax_sink_check_atom_timing_arcs(sink, atom);
        return false;
    }
    pending.version = static_cast<int>(get_virsk_version_for_atom(atom, netlist_type));
    pending.key = BCM_GROUPING::KEY{instance->get_name().value(), chip};
    pending.netlist_type = std::move(netlist_type);
    return true;
}

std::uint32_t DAX_PHYSICAL_TIMING_API::BCM_GROUPING::file(DAX_PHYSICAL_TIMING_API* api,
                                                          DAX_ROZ_BUILDER_CONTEXT& sink, std::size_t shard_index,
                                                          const std::string& netlist_type, const FILING& filing)
{
    const KEY& key = filing.key;
    SHARD& shard = shards[shard_index];
    const oneapi::tbb::spin_mutex::scoped_lock lock(shard.mutex);
    // Fewer groups than atoms, and those fewer than NO_GROUP - 1.
    const std::uint32_t next = static_cast<std::uint32_t>(shard.owned.size());
    int found_version = -1;
    const std::uint32_t number = shard.numbers.find(key, &found_version);
    if (number == NO_GROUP) {
        // Made before it is filed: a failure leaves the shard as it was.
        auto made = std::make_unique<DAX_BCM_WORK_OBJECT>();
        made->m_api = api;
        made->m_sink = &sink;
        made->m_port_map_db = port_map_db;
        made->m_netlist_type = netlist_type;
        made->m_version = filing.version;
        shard.netlist_types.insert(netlist_type);
        shard.owned.push_back(std::move(made));
        try {
            shard.firsts.push_back(filing.atom);
            shard.numbers.add(key, next, filing.version);
        } catch (...) {
            shard.owned.pop_back();
            if (shard.firsts.size() > shard.owned.size()) shard.firsts.pop_back();
            throw;
        }
        return next;
    }
    if (found_version != filing.version) DAX_INTERNAL_ERROR("worker_obj->m_version == version", DAX_BCM_WORK_SOURCE);
    return number;
}

void DAX_PHYSICAL_TIMING_API::build_bcm_work_objects(DAX_ROZ_BUILDER* builder, DAX_ROZ_BUILDER_CONTEXT* context,
                                                     const std::vector<KRB_ATOM_NODE*>& atoms,
                                                     std::vector<DAX_PARALLEL_WORK_OBJECT*>& work, bool expand_bcms)
{
    const DAX_PHYSICAL_TIMING_SWITCHES& sw = dax_physical_timing_switches();
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr)
        DAX_INTERNAL_ERROR("WAPL chip must be loaded before running delay annotation!", DAX_BCM_WORK_SOURCE);
    if (bundle->get_chip() == nullptr) DAX_INTERNAL_ERROR("No instantiated WAPL_CHIP in DAX.", DAX_BCM_WORK_SOURCE);
    if (context == nullptr) DAX_INTERNAL_ERROR("sink", DAX_BCM_WORK_SOURCE);

    BCM_GROUPING grouping;
    grouping.port_map_db = bundle->get_port_map_db();
    grouping.configure_unplaced = sw.configure_unplaced_atoms->is_on();

    if (J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get_instance(); cfg != nullptr) {
        cfg->set_device_info(nullptr);
    } else {
        J4H4_CFG_DB_MANAGER::create()->set_atom_netlist_size(0);
    }
    m_hslp_util = J4H4_HSLP_UTIL::create_util(m_chip_db_entry);

    // Grouping: a run's worker writes only its run and its atoms' I/O
    // marks, a shard's worker only its shard and the shard's groups; the
    // groups stay with their shards until every atom has its group. One
    // claim of the threads covers the grouping and the filling of the
    // groups after it.
    const std::size_t n = atoms.size();
    if (n > std::size_t{BCM_GROUPING::NO_GROUP - 1}) DAX_INTERNAL_ERROR("too many atoms", DAX_BCM_WORK_SOURCE);
    const PUT_SCOPED_PARALLEL_CLAIM claim(0);
    // Without the director's unplaced-atom groups, which may take atoms
    // from the placed ones, a group's atoms are its filed atoms; else every
    // atom gets a slot, its group's number, and the groups take their atoms
    // by the slots once the director's groups are known.
    const bool direct = !grouping.configure_unplaced;
    std::vector<std::uint32_t> slots(direct ? 0 : n, BCM_GROUPING::NO_GROUP);
    std::vector<std::uint8_t> io(n);
    using FILING = BCM_GROUPING::FILING;
    const std::size_t run_count =
        std::clamp(n / BCM_GROUPING::RUN_ATOMS, std::size_t{1}, BCM_GROUPING::MAX_RUNS);
    std::vector<BCM_GROUPING::RUN> runs(run_count);
    const auto run_first = [&](std::size_t r) { return r * n / run_count; };
    // A run's atoms: each one's group found without a lock, then the run's
    // filings sorted by shard.
    const auto find_groups = [&](std::size_t r) {
        BCM_GROUPING::RUN& run = runs[r];
        const std::size_t first = run_first(r);
        const std::size_t last = run_first(r + 1);
        std::vector<FILING> found;
        found.reserve(last - first);
        std::uint32_t per_shard[BCM_GROUPING::SHARDS] = {};
        BCM_PENDING pending;
        for (std::size_t i = first; i < last; ++i) {
            KRB_ATOM_NODE* atom = atoms[i];
            io[i] = atom->is_io_ibuf() || atom->is_io_obuf() ? 1 : 0;
            if (!prepare_worker_for_one_atom(atom, *context, grouping, pending)) continue;
            // A run meets few netlist types, mostly the one of its last atom.
            std::size_t type = run.types.size();
            while (type > 0 && run.types[type - 1] != pending.netlist_type) --type;
            if (type == 0) {
                run.types.push_back(pending.netlist_type);
                type = run.types.size();
            }
            found.push_back(FILING{pending.key, pending.version, static_cast<std::uint32_t>(i),
                                   static_cast<std::uint32_t>(type - 1), atom});
            ++per_shard[BCM_GROUPING::shard_index(pending.key)];
        }
        for (std::size_t s = 0; s < BCM_GROUPING::SHARDS; ++s) run.start[s + 1] = run.start[s] + per_shard[s];
        run.filed.resize(found.size());
        std::uint32_t next[BCM_GROUPING::SHARDS];
        std::copy(run.start, run.start + BCM_GROUPING::SHARDS, next);
        for (const FILING& filing : found) run.filed[next[BCM_GROUPING::shard_index(filing.key)]++] = filing;
    };
    // A shard's atoms, run after run: the pass's order. Its groups then
    // take their atoms, in that order.
    const auto file_shard = [&](std::size_t s) {
        BCM_GROUPING::SHARD& shard = grouping.shards[s];
        std::size_t total = 0;
        for (const BCM_GROUPING::RUN& run : runs) total += run.start[s + 1] - run.start[s];
        shard.filed.reserve(total);
        for (const BCM_GROUPING::RUN& run : runs)
            for (std::uint32_t k = run.start[s]; k < run.start[s + 1]; ++k)
                shard.filed.push_back(grouping.file(this, *context, s, run.types[run.filed[k].type], run.filed[k]));
        if (!direct) return;
        std::vector<std::uint32_t> count(shard.owned.size(), 0);
        for (const std::uint32_t number : shard.filed) ++count[number];
        for (std::size_t g = 0; g < shard.owned.size(); ++g) shard.owned[g]->m_atoms.reserve(count[g]);
        std::size_t j = 0;
        for (const BCM_GROUPING::RUN& run : runs)
            for (std::uint32_t k = run.start[s]; k < run.start[s + 1]; ++k)
                shard.owned[shard.filed[j++]]->m_atoms.push_back(run.filed[k].node);
    };
    if (run_count > 1) {
        BLIX::s_serial = false;
        try {
            dax_parallel_for(std::size_t{0}, run_count, find_groups);
            dax_parallel_for(std::size_t{0}, BCM_GROUPING::SHARDS, file_shard);
        } catch (...) {
            BLIX::s_serial = true;
            throw;
        }
        BLIX::s_serial = true;
    } else {
        find_groups(0);
        for (std::size_t s = 0; s < BCM_GROUPING::SHARDS; ++s) file_shard(s);
    }
    {
        std::vector<KRB_ATOM_NODE*> io_atoms;
        for (std::size_t i = 0; i < n; ++i)
            if (io[i] != 0) io_atoms.push_back(atoms[i]);
        renew_atom_calculators(builder, io_atoms);
    }

    // The placed groups by number: the shards' groups one shard after the
    // other.
    std::vector<DAX_BCM_WORK_OBJECT*> groups;
    std::size_t offsets[BCM_GROUPING::SHARDS];
    for (std::size_t s = 0; s < BCM_GROUPING::SHARDS; ++s) {
        offsets[s] = groups.size();
        for (const std::unique_ptr<DAX_BCM_WORK_OBJECT>& group : grouping.shards[s].owned) groups.push_back(group.get());
    }
    const std::size_t placed = groups.size();
    // A placed group joins the work list at its first atom, so that the
    // list's order does not depend on the threads; the LAB timing cache is
    // made for the first group that may use it.
    std::vector<std::uint32_t> first_seen;
    const auto make_lab_cache = [&] {
        std::vector<ROZ_TIMING_MODEL> models;
        for (const DAX_PHYSICAL_TIMING_CORNER& corner : m_corners) models.push_back(corner.m_model);
        m_lab_timing_cache = std::make_shared<DAX_LAB_TIMING_CACHE>(models, m_chip_db_entry);
        if (builder != nullptr) builder->set_lab_timing_cache(m_lab_timing_cache);
    };
    const auto at_first_atom = [&](std::size_t i) {
        if (m_lab_timing_cache ||
            !(dax_atom_may_use_lab_timing_cache(atoms[i], m_cached_delay_usage) || sw.verify_cache_unateness))
            return;
        make_lab_cache();
    };
    if (direct) {
        // The first atoms marked in a bit per atom of the pass; a group's
        // place in the list is its first atom's rank among the marks.
        std::vector<std::uint64_t> marks((n + 63) / 64, 0);
        for (std::size_t s = 0; s < BCM_GROUPING::SHARDS; ++s)
            for (const std::uint32_t i : grouping.shards[s].firsts) marks[i / 64] |= std::uint64_t{1} << (i % 64);
        std::vector<std::uint32_t> rank(marks.size());
        std::uint32_t marked = 0;
        for (std::size_t w = 0; w < marks.size(); ++w) {
            rank[w] = marked;
            marked += static_cast<std::uint32_t>(std::popcount(marks[w]));
        }
        first_seen.resize(marked);
        std::vector<std::uint32_t> first_atom(marked);
        for (std::size_t s = 0; s < BCM_GROUPING::SHARDS; ++s) {
            const std::vector<std::uint32_t>& firsts = grouping.shards[s].firsts;
            for (std::size_t k = 0; k < firsts.size(); ++k) {
                const std::uint32_t i = firsts[k];
                const std::uint64_t below = (std::uint64_t{1} << (i % 64)) - 1;
                const std::uint32_t place =
                    rank[i / 64] + static_cast<std::uint32_t>(std::popcount(marks[i / 64] & below));
                first_seen[place] = static_cast<std::uint32_t>(offsets[s] + k);
                first_atom[place] = i;
            }
        }
        for (const std::uint32_t i : first_atom) at_first_atom(i);
    } else {
        const auto set_slots = [&](std::size_t s) {
            const std::vector<std::uint32_t>& numbers = grouping.shards[s].filed;
            std::size_t j = 0;
            for (const BCM_GROUPING::RUN& run : runs)
                for (std::uint32_t k = run.start[s]; k < run.start[s + 1]; ++k)
                    slots[run.filed[k].atom] = static_cast<std::uint32_t>(offsets[s] + numbers[j++]);
        };
        if (run_count > 1) {
            dax_parallel_for(std::size_t{0}, BCM_GROUPING::SHARDS, set_slots);
        } else {
            for (std::size_t s = 0; s < BCM_GROUPING::SHARDS; ++s) set_slots(s);
        }
    }
    runs.clear();

    // Unplaced-atom groups of the director's split flow: they take the
    // slots of their atoms and follow the placed groups.
    std::vector<std::unique_ptr<DAX_BCM_WORK_OBJECT>> unplaced;
    if (grouping.configure_unplaced) {
        m_j4h4_director = std::make_unique<J4H4_DIRECTOR>();
        m_unplaced_groups.reset();
        if (const DAX_UNPLACED_ATOM_GROUPS_FACTORY& factory = dax_bcm_unplaced_factory(); factory)
            m_unplaced_groups = factory(*m_j4h4_director);
        const std::vector<std::vector<int>> director_groups =
            m_unplaced_groups ? m_unplaced_groups->setup(m_chip_db_entry) : std::vector<std::vector<int>>();
        if (!director_groups.empty()) {
            dax_debug_printf("Building %d parallel tasks for unplaced atom groups",
                             static_cast<int>(director_groups.size()));
            std::unordered_map<int, std::size_t> position;
            position.reserve(n);
            for (std::size_t i = 0; i < n; ++i) position.emplace(atoms[i]->get_id(), i);
            for (std::size_t g = 0; g < director_groups.size(); ++g) {
                auto made = std::make_unique<DAX_BCM_WORK_OBJECT>();
                made->m_api = this;
                made->m_sink = context;
                made->m_port_map_db = grouping.port_map_db;
                made->m_unplaced_group = static_cast<int>(g);
                // An id outside the pass has no position and no slot.
                for (const int id : director_groups[g])
                    if (const auto found = position.find(id); found != position.end())
                        slots[found->second] = static_cast<std::uint32_t>(groups.size());
                groups.push_back(made.get());
                unplaced.push_back(std::move(made));
            }
        }
    }

    // With the director's groups, every group, placed or unplaced, takes
    // its atoms in the pass's order, by a counting sort over the slots.
    std::vector<std::uint32_t> count(direct ? 0 : groups.size() + 1, 0);
    if (!direct) {
        first_seen.reserve(placed);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t g = slots[i];
            if (g == BCM_GROUPING::NO_GROUP || count[g]++ != 0) continue;
            if (g < placed) first_seen.push_back(g);
            at_first_atom(i);
        }
        std::vector<std::uint32_t> start(groups.size() + 1, 0);
        for (std::size_t g = 0; g < groups.size(); ++g) start[g + 1] = start[g] + count[g];
        std::vector<KRB_ATOM_NODE*> ordered(start[groups.size()]);
        {
            std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
            for (std::size_t i = 0; i < n; ++i)
                if (slots[i] != BCM_GROUPING::NO_GROUP) ordered[next[slots[i]]++] = atoms[i];
        }
        const auto fill_one = [&](std::size_t g) {
            groups[g]->m_atoms.assign(ordered.begin() + start[g], ordered.begin() + start[g + 1]);
        };
        if (groups.size() > 1) {
            dax_parallel_for(std::size_t{0}, groups.size(), fill_one);
        } else if (groups.size() == 1) {
            fill_one(0);
        }
    }

    // A pipelining register the retimer took out of its site has no block
    // until it goes back into the routing: the LAB timing cache times it on
    // its own, with the pipelining cells, here, before any group runs. A
    // core register or LUT without a location (timing asked for before
    // placement) is timed the same way, with the cells of a LAB; one the
    // cache refuses keeps no cell timing. Without a timing netlist to write
    // to (an annotation of delays only) there is nothing to hand their
    // timing to.
    for (KRB_ATOM_NODE* atom : atoms) {
        if (context->m_builder == nullptr) break;
        const bool pipelining = dax_is_pipelining_register_in_routing(atom);
        if (!pipelining && !dax_is_unplaced_core_cell(atom)) continue;
        int chip = 0;
        if (!pipelining && dax_get_bcm_instance_for_atom(atom, chip)) continue; // its block times it
        if (!m_lab_timing_cache) make_lab_cache();
        if (pipelining) {
            m_lab_timing_cache->get_cell_timing_for_bcm(*context, {atom}, BLIX(), true);
            continue;
        }
        static const BLIX lab = BLIX::use(BLIX::VALUE{1}, "la_lab");
        if (m_lab_timing_cache->get_cell_timing_for_bcm(*context, {atom}, lab, false)) {
            context->m_builder->mark_timed_alone(atom->get_id());
            dax_debug_printf("Atom %s is not placed: timed as a LAB cell", atom->get_string_hpath().c_str());
        } else {
            dax_debug_printf("Atom %s is not placed: no cell timing from its block", atom->get_string_hpath().c_str());
        }
    }

    // The work list takes the groups over. A placed group whose atoms all
    // went to unplaced-atom groups is not listed and goes.
    constexpr std::uint32_t DROPPED = BCM_GROUPING::NO_GROUP - 1;
    work.reserve(work.size() + first_seen.size() + unplaced.size());
    for (const std::uint32_t g : first_seen) work.push_back(groups[g]);
    for (std::size_t s = 0; s < BCM_GROUPING::SHARDS; ++s) {
        BCM_GROUPING::SHARD& shard = grouping.shards[s];
        if (!direct)
            shard.numbers.for_each([&](std::uint32_t& number) {
                if (count[offsets[s] + number] == 0) number = DROPPED;
            });
        for (std::unique_ptr<DAX_BCM_WORK_OBJECT>& group : shard.owned)
            if (!group->m_atoms.empty()) static_cast<void>(group.release());
    }
    for (std::unique_ptr<DAX_BCM_WORK_OBJECT>& group : unplaced) work.push_back(group.release());

    // Atoms outside the pass that sit in a group's block join it.
    if (expand_bcms && m_chip_db_entry != nullptr && m_chip_db_entry->get_atom_netlist() != nullptr) {
        std::unordered_set<int> in_pass;
        in_pass.reserve(n);
        for (const KRB_ATOM_NODE* atom : atoms) in_pass.insert(atom->get_id());
        for (KRB_ATOM_NODE* atom : m_chip_db_entry->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            if (HEP_ATOM_UTIL::is_hierarchical(atom) || atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf())
                continue;
            if (in_pass.count(atom->get_id()) != 0) continue;
            int chip = 0;
            const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, chip);
            if (!instance) continue;
            const BCM_GROUPING::KEY key{instance->get_name().value(), chip};
            const std::size_t s = BCM_GROUPING::shard_index(key);
            const std::uint32_t number = grouping.shards[s].numbers.find(key);
            if (number != BCM_GROUPING::NO_GROUP && number != DROPPED)
                groups[offsets[s] + number]->m_atoms.push_back(atom);
        }
    }

    std::set<std::string> netlist_types;
    for (std::size_t s = 0; s < BCM_GROUPING::SHARDS; ++s) netlist_types.merge(grouping.shards[s].netlist_types);

    // Timing models of every netlist type met, loaded up front in parallel.
    if (!sw.lazy_bcm_loading && !netlist_types.empty()) {
        GEN_PROFILER profiler("DAX", "Load Cell Timing Models From Disk", "DAT - Cell Model Load");
        if (netlist_types.size() > 1 || m_corners.size() > 1) {
            const std::vector<std::string> types(netlist_types.begin(), netlist_types.end());
            BLIX::s_serial = false;
            try {
                dax_parallel_for(std::size_t{0}, types.size(),
                                 [&](std::size_t i) { lazy_load_netlist_type(types[i]); });
            } catch (...) {
                BLIX::s_serial = true;
                throw;
            }
            BLIX::s_serial = true;
        } else {
            lazy_load_netlist_type(*netlist_types.begin());
        }
    }

    lof_init_for(m_family);
    if (sw.dump_port_maps) dax_dump_port_map_db(grouping.port_map_db, m_wapl_device);
}

// ---- one group ------------------------------------------------------------------

void DAX_PHYSICAL_TIMING_API::annotate_cell_timing_for_bcm(const DAX_BCM_WORK_OBJECT& work)
{
    std::string netlist_type = work.m_netlist_type;
    int version = work.m_version;
    const std::vector<KRB_ATOM_NODE*>& atoms = work.m_atoms;
    bool all_kept = true;
    for (const KRB_ATOM_NODE* atom : atoms)
        if (!dax_atom_keeps_its_timing(atom)) {
            all_kept = false;
            break;
        }
    if (all_kept) return;
    if (work.m_sink == nullptr) DAX_INTERNAL_ERROR("sink", DAX_BCM_WORK_SOURCE);
    DAX_ROZ_BUILDER_CONTEXT& sink = *work.m_sink;
    // An annotation of delays only (no timing netlist to write to, as before
    // placement, when atoms a quickmend locked are placed already) has
    // nothing to hand a block's cell timing to.
    if (sink.m_builder == nullptr) return;
    KRB_ATOM_NODE* first = atoms.front();

    // The block instance and its chip.
    std::unique_ptr<WAPL_CHIP> split_chip;
    WAPL_INSTANCE instance;
    if (!netlist_type.empty()) {
        int chip_index = 0;
        const std::optional<WAPL_INSTANCE> found = dax_get_bcm_instance_for_atom(first, chip_index);
        if (!found || !found->is_valid()) {
            const ZAL_INSTANCE_NAME* name = first->get_instance_name();
            const std::string path = name != nullptr ? name->get_short_hpath() : first->get_string_hpath();
            DAX_INTERNAL_ERROR(dax_bcm_format("WAPL_INSTANCE missing for atom %s", path.c_str()).c_str(),
                               DAX_BCM_WORK_SOURCE);
        }
        instance = *found;
    } else {
        if (!m_unplaced_groups) DAX_INTERNAL_ERROR("m_j4h4_director", DAX_BCM_WORK_SOURCE);
        split_chip = m_unplaced_groups->split(work.m_unplaced_group);
        const std::vector<int> top = split_chip ? split_chip->get_top_level_instance_ids() : std::vector<int>();
        if (top.size() != 1) DAX_INTERNAL_ERROR("top_inst_ids.size() == 1", DAX_BCM_WORK_SOURCE);
        instance = split_chip->get_instance(top.front());
        netlist_type = m_translator->get_netlist_type(instance, first);
        if (netlist_type.empty())
            DAX_INTERNAL_ERROR(dax_bcm_format("Couldn't find a netlist type for atom %s (BCM: %s)",
                                              first->get_string_hpath().c_str(), instance.get_type().cname())
                                   .c_str(),
                               DAX_BCM_WORK_SOURCE);
        version = static_cast<int>(get_virsk_version_for_atom(first, netlist_type));
    }
    const WAPL_CHIP& chip = *instance.get_chip();

    const bool profiling = m_bcm_profiler->is_enabled();
    if (profiling) m_bcm_profiler->begin_netlist(netlist_type, static_cast<int>(atoms.size()));

    const bool all_utpl = dax_all_atoms_are_utpl_registers(atoms);
    if (m_lab_timing_cache && dax_atom_may_use_lab_timing_cache(first, m_cached_delay_usage) &&
        m_lab_timing_cache->get_cell_timing_for_bcm(sink, atoms, instance.get_type(), all_utpl))
        return;

    // The worker's spares, taken while the group uses them (see
    // DAX_BCM_WORKER_SPARES) and put back when it is done.
    DAX_BCM_WORKER_SPARES& spares = get_bcm_worker_spares();
    DAX_BCM_WORKER_SPARES::CLAIMED claimed = std::move(spares.claimed);
    const auto check_arcs = [&](bool skip_kept) {
        dax_bcm_check_group_timing_arcs(sink, atoms, skip_kept, claimed);
        spares.claimed = std::move(claimed);
    };

    lazy_load_netlist_type(netlist_type);
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = get_block_annotator(netlist_type);
    if (annotator == nullptr) {
        check_arcs(false);
        return;
    }

    // The worker's last block netlist, renewed for this block.
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = std::move(spares.netlist);
    const bool generated =
        version < 0 ? m_netlist_manager->renew_netlist(netlist, netlist_type)
                    : m_netlist_manager->renew_netlist(netlist, netlist_type, static_cast<VIRSK_TIMING_DB_VERSION_ENUM>(version));
    if (!generated) DAX_INTERNAL_ERROR("netlist", DAX_BCM_WORK_SOURCE);
    if (netlist->has_bcm_trait(16)) lazy_load_dependent_netlists(netlist_type);
    netlist->set_miradonte_family(dax_bcm_is_miradonte(m_family));
    if (all_utpl) netlist->set_register_pipelining_mode(true);
    const bool dump = dax_select_block_debug_dump(atoms, *netlist);

    std::map<int, KRB_ATOM_NODE*> atoms_by_id;
    for (KRB_ATOM_NODE* atom : atoms) atoms_by_id[atom->get_id()] = atom;

    const bool ok = annotator->annotate_cell_timing(sink, atoms, chip, instance, work.m_port_map_db, netlist.get(),
                                                    atoms_by_id, dump);
    const std::string id = netlist->get_name();
    if (!ok) {
        const std::string text = dax_bcm_format("Timing Annotation Failed on Block of Type: %s, Netlist ID: %s",
                                                netlist_type.c_str(), id.c_str());
        if (!annotator->is_debug()) DAX_INTERNAL_ERROR(text.c_str(), DAX_BCM_WORK_SOURCE);
        dax_debug_printf("%s", text.c_str());
    }
    // What the block's evaluation left in the netlist goes now; its room
    // stays for the worker's next block.
    netlist->renew(std::string(), std::string(), nullptr, 0);
    spares.netlist = std::move(netlist);
    check_arcs(true);
    if (profiling) m_bcm_profiler->end_netlist(id);
}
