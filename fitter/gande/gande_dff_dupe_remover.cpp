/*
 * Merges registers that behave identically, moving the fan-out of a newly created register onto an
 * equivalent one and removing the first. A pass buckets registers by the signal their data comes
 * from, fingerprints the bucket members, splits them into equivalence classes and then merges
 * inside the classes. Fingerprinting and classing run in parallel and write only per-group slots,
 * while merging edits the netlist serially. The stages hand data on through member containers, so
 * they must run in the order used by run(), starting from cleared containers. Passes repeat until
 * one removes nothing, because a merge can give further registers a common driver.
 */
#include "fitter/gande/gande_dff_dupe_remover.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_register_terms.h"

#include "db_hep/hep_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_put/put_hand_off.h"
#include "koj_lof/lof_interface.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace {

constexpr const char* GANDE_DFF_DUPE_REMOVER_SOURCE = "fitter/gande/gande_dff_dupe_remover";
constexpr int DUPE_REMOVER_LAB_FF_MODE = 392;
// The control inputs of a fingerprint: enable, synchronous clear,
// asynchronous clear, clock.
constexpr DB_INPUT_PORT_TYPE CONTROL_PORTS[GANDE_DFF_DUPE_REMOVER::NUM_CONTROL_PORTS] = {DB_ENA, DB_SCLR, DB_ACLR,
                                                                                          DB_CLK};

// Folds one value into the running seed. The shifted seed is part of the sum, so the result
// depends on the order of calls, and equal objects must feed their fields in the same order.
void hash_combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 2654435769u + (seed << 6) + (seed >> 2);
}

struct DRIVER_KEY_HASH {
    std::size_t operator()(const GANDE_DFF_DUPE_REMOVER::DRIVER_KEY& key) const
    {
        std::size_t seed = 0;
        hash_combine(seed, std::hash<const void*>()(key.oterm));
        hash_combine(seed, std::hash<int>()(key.depth));
        return seed;
    }
};

// BODY for each group index 0 .. COUNT-1, on worker threads under a task
// group context of its own; each index writes only its own slot.
template <typename BODY>
void for_each_group_in_parallel(std::size_t count, const BODY& body)
{
    tbb::task_group_context context;
    const auto run = [&body](const tbb::blocked_range<std::size_t>& range) {
        // One hand-off body is built per range, on the thread that runs that range, and covers all
        // the indices in it.
        const PUT_PARALLEL_HAND_OFF::BODY hand_off;
        for (std::size_t g = range.begin(); g != range.end(); ++g) body(g);
    };
    // Declared before the loop and destroyed after parallel_for has returned, so it outlives every
    // range body that runs under it.
    const PUT_PARALLEL_HAND_OFF hand_off;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), run, tbb::auto_partitioner(), context);
}

bool dupe_removal_verbose()
{
    return cfg_is_on("gande_new_dupe_removal_verbose", false);
}

} // namespace

GANDE_DFF_DUPE_REMOVER::GANDE_DFF_DUPE_REMOVER(LUZ_ATOM_MOD_UTILITY* amu, LOF_INTERFACE* lof,
                                               KRB_ATOM_NETLIST* netlist, std::vector<KRB_ATOM_NODE*>& new_atom_list,
                                               int pipeline_depth_limit)
    : m_amu(amu), m_lof(lof), m_netlist(netlist), m_new_atom_list(new_atom_list),
      m_pipeline_depth_limit(pipeline_depth_limit)
{
}

// Accepts null and answers false for it, so callers can pass list entries unchecked. Old and new
// registers go through this same filter.
bool GANDE_DFF_DUPE_REMOVER::is_candidate(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->get_mode() == DUPE_REMOVER_LAB_FF_MODE && !HEP_UTPL_UTIL::is_ff_bypassed(atom);
}

int GANDE_DFF_DUPE_REMOVER::run()
{
    // Every pass that continues the loop has removed at least one new register, so the loop ends.
    // The last pass removes nothing, which means its opening cleanup has already taken the earlier
    // removals out of m_new_atom_list.
    int total = 0;
    for (;;) {
        ++m_num_iterations;
        // Must come first: group_registers dereferences the atoms in the list, so the ones merged
        // away in the previous pass have to be gone by then.
        drop_removed_and_clear();
        group_registers();
        compute_fingerprints();
        compute_classes();
        const int removed = merge_classes();
        gande_debug_printf("Removed %d duplicate registers in iteration %d", removed, m_num_iterations);
        total += removed;
        // Only the first pass looks through register chains. Later passes compare direct drivers,
        // and calling run() again on the same object also starts with a limit of 0.
        m_pipeline_depth_limit = 0;
        if (removed == 0) break;
    }
    gande_debug_printf("Removed total of %d duplicate registers in %d iterations", total, m_num_iterations);
    gande_debug_printf("Max size of fingerprint vec = %d. Max non-removed new ffs = %d", m_max_fingerprint_vec_size,
                       m_max_non_removed_new_ffs);
    return total;
}

void GANDE_DFF_DUPE_REMOVER::drop_removed_and_clear()
{
    // Matches by pointer value alone, without touching the removed atoms. It has to happen before
    // m_removed_ff_hash is cleared below.
    if (!m_removed_ff_hash.empty())
        std::erase_if(m_new_atom_list, [this](const KRB_ATOM_NODE* atom) {
            return m_removed_ff_hash.find(atom) != m_removed_ff_hash.end();
        });
    m_equiv_classes.clear();
    m_vec_of_shared_dff_vec.clear();
    m_same_driver_vec_dffs.clear();
    m_new_ff_hash.clear();
    m_removed_ff_hash.clear();
}

// Walks back from the data input through plain new registers and returns the signal reached plus
// the number of registers crossed. With x feeding a0, a0 feeding a1 and a1 feeding a2, all new and
// without controls, a limit of 2 or more gives a2 the key (x, 2) and a0 the key (x, 0). A limit of
// 0 skips the walk, so the key is the direct driver at depth 0.
GANDE_DFF_DUPE_REMOVER::DRIVER_KEY GANDE_DFF_DUPE_REMOVER::get_driver_key(const KRB_ATOM_NODE* ff) const
{
    const KRB_ATOM_ITERM* iterm = ff->get_input_term_by_type(DB_DATA_IN);
    int depth = 0;
    while (depth < m_pipeline_depth_limit) {
        // An inverted input ends the walk because the key has no field for polarity, and stepping
        // past it would lose the inversion. Unconnected and constant inputs have no register
        // behind them to step through.
        if (iterm == nullptr || !iterm->is_connected() || iterm->is_vcc_or_gnd() || iterm->is_inverted()) break;
        const KRB_ATOM_NODE* driver = iterm->get_source(KRB_TRAVERSE::LOCAL)->get_node();
        if (driver == nullptr || !is_new(driver)) break;
        // The key records only a count of stages, so a driver is crossed only if it is a pure
        // delay. A clear or enable would change what it outputs, and that could not be told from
        // the depth.
        bool controlled = false;
        for (DB_INPUT_PORT_TYPE port : {DB_ACLR, DB_SCLR, DB_ENA}) {
            const KRB_ATOM_ITERM* control = driver->get_input_term_by_type(port);
            if (control != nullptr && control->is_connected()) controlled = true;
        }
        if (controlled) break;
        ++depth;
        iterm = driver->get_input_term_by_type(DB_DATA_IN);
    }
    // The signal is null when the walk ends at a missing or unconnected input, so registers of
    // that kind share a key at equal depth.
    const KRB_ATOM_OTERM* oterm =
        iterm != nullptr && iterm->is_connected() ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    return {oterm, depth};
}

// A missing interface or a failed lookup counts as 0, the same as an explicit false, so such
// registers can still match each other.
std::uint8_t GANDE_DFF_DUPE_REMOVER::attribute_of(const KRB_ATOM_NODE* ff) const
{
    bool value = false;
    if (m_lof != nullptr && m_lof->get_bool_data(ff, LOF_BOOL_POWER_UP_DONT_CARE, &value)) return value ? 1 : 0;
    return 0;
}

GANDE_DFF_DUPE_REMOVER::FINGERPRINT GANDE_DFF_DUPE_REMOVER::make_fingerprint(KRB_ATOM_NODE* ff) const
{
    FINGERPRINT f;
    f.ff = ff;
    f.key = get_driver_key(ff);
    // Keeps pointers to the terms, not a copy of their connections, so comparing fingerprints
    // reads the netlist as it is at that moment.
    for (int i = 0; i < NUM_CONTROL_PORTS; ++i) f.controls[i] = ff->get_input_term_by_type(CONTROL_PORTS[i]);
    f.powers_up = ff->powers_up();
    f.attribute = attribute_of(ff);
    return f;
}

// Compares the cheap scalar fields before the control terms. The data input is represented only by
// the driver key, which is why may_merge examines the actual terms again before anything is
// changed.
bool GANDE_DFF_DUPE_REMOVER::fingerprints_are_equal(const FINGERPRINT& a, const FINGERPRINT& b)
{
    if (a.powers_up != b.powers_up || a.attribute != b.attribute || !(a.key == b.key)) return false;
    for (int i = 0; i < NUM_CONTROL_PORTS; ++i)
        if (!gande_iterms_are_equivalent(a.controls[i], b.controls[i])) return false;
    return true;
}

// Leaves the controls out on purpose. They are compared by equivalence, so two equal fingerprints
// may hold different term pointers, and hashing those would send equal fingerprints to different
// slots. Registers that differ only in controls collide here and are separated by
// fingerprints_are_equal.
std::size_t GANDE_DFF_DUPE_REMOVER::hash_fingerprint(const FINGERPRINT& f)
{
    std::size_t seed = 0;
    hash_combine(seed, std::hash<const void*>()(f.key.oterm));
    hash_combine(seed, std::hash<int>()(f.key.depth));
    hash_combine(seed, std::hash<std::uint8_t>()(f.powers_up ? 1 : 0));
    hash_combine(seed, std::hash<std::uint8_t>()(f.attribute));
    return seed;
}

void GANDE_DFF_DUPE_REMOVER::group_registers()
{
    if (!(m_vec_of_shared_dff_vec.empty() && m_new_ff_hash.empty()))
        GANDE_INTERNAL_ERROR("m_vec_of_shared_dff_vec.empty() && m_new_ff_hash.empty()", GANDE_DFF_DUPE_REMOVER_SOURCE);
    // Per driver key: the first register seen, and its group once a second
    // register has the key.
    struct SEEN {
        KRB_ATOM_NODE* first = nullptr;
        int group = -1;
    };
    std::unordered_map<DRIVER_KEY, SEEN, DRIVER_KEY_HASH> by_key;
    // Opens a group only when a second register arrives, so a key with one register costs no
    // vector. For a then b on one key, the group is created as {a} and b is appended; a later c
    // finds the stored index.
    auto join = [this](SEEN& seen, KRB_ATOM_NODE* ff) {
        if (seen.group < 0) {
            seen.group = static_cast<int>(m_vec_of_shared_dff_vec.size());
            m_vec_of_shared_dff_vec.push_back({seen.first});
        }
        m_vec_of_shared_dff_vec[seen.group].push_back(ff);
    };
    for (KRB_ATOM_NODE* atom : m_new_atom_list) {
        // The insert result also filters repeated list entries, so a register that is listed twice
        // is not grouped with itself.
        if (!is_candidate(atom) || !m_new_ff_hash.insert(atom)) continue;
        SEEN& seen = by_key[get_driver_key(atom)];
        if (seen.first == nullptr) seen.first = atom;
        else join(seen, atom);
    }
    // Old registers are only looked up, never entered as a first register, so each group contains
    // at least one new register. The netlist walk also meets the new ones, which is_new filters
    // out.
    if (!cfg_is_on("gande_new_dupe_removal_allow_merge_with_old_ffs", true) || m_netlist == nullptr) return;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!is_candidate(atom) || is_new(atom)) continue;
        auto found = by_key.find(get_driver_key(atom));
        if (found != by_key.end()) join(found->second, atom);
    }
}

void GANDE_DFF_DUPE_REMOVER::compute_fingerprints()
{
    if (!m_same_driver_vec_dffs.empty())
        GANDE_INTERNAL_ERROR("m_same_driver_vec_dffs.empty()", GANDE_DFF_DUPE_REMOVER_SOURCE);
    // Sized before the parallel loop so that workers fill existing slots and the outer vector
    // never reallocates under them. Registers with an unconnected data input are dropped here, so
    // a slot can end up with fewer entries than its group, or none.
    m_same_driver_vec_dffs.resize(m_vec_of_shared_dff_vec.size());
    for_each_group_in_parallel(m_vec_of_shared_dff_vec.size(), [this](std::size_t g) {
        FINGERPRINT_VEC& slot = m_same_driver_vec_dffs[g];
        slot.reserve(m_vec_of_shared_dff_vec[g].size());
        for (KRB_ATOM_NODE* ff : m_vec_of_shared_dff_vec[g])
            if (gande_iterm_is_connected(ff->get_input_term_by_type(DB_DATA_IN))) slot.push_back(make_fingerprint(ff));
    });
}

void GANDE_DFF_DUPE_REMOVER::compute_classes()
{
    if (!m_equiv_classes.empty()) GANDE_INTERNAL_ERROR("m_equiv_classes.empty()", GANDE_DFF_DUPE_REMOVER_SOURCE);
    m_equiv_classes.resize(m_same_driver_vec_dffs.size());
    for_each_group_in_parallel(m_same_driver_vec_dffs.size(), [this](std::size_t g) {
        const FINGERPRINT_VEC& fingerprints = m_same_driver_vec_dffs[g];
        // Leaves the class list empty, so merge_classes finds nothing to do for this group.
        if (fingerprints.size() < 2) return;
        std::vector<FINGERPRINT_VEC>& classes = m_equiv_classes[g];
        // The fingerprint map: open addressing over a table of class
        // indices (-1 empty) that each worker thread keeps between groups.
        thread_local std::vector<std::int32_t> table;
        // A power of two lets the mask stand in for a modulo, and at least twice the entry count
        // keeps half the table empty, so probing always reaches a free slot. Five fingerprints
        // give 4, 8, then 16.
        std::size_t size = 4;
        while (size < 2 * fingerprints.size()) size *= 2;
        table.assign(size, -1);
        for (const FINGERPRINT& f : fingerprints) {
            std::size_t slot = hash_fingerprint(f) & (size - 1);
            // Probes linearly past classes that do not match. Comparing with the first member is
            // enough, since every member was admitted by matching it. The table holds indices
            // because the class vector may move its elements as it grows.
            while (table[slot] >= 0 && !fingerprints_are_equal(classes[table[slot]].front(), f))
                slot = (slot + 1) & (size - 1);
            if (table[slot] < 0) {
                table[slot] = static_cast<std::int32_t>(classes.size());
                classes.emplace_back();
            }
            classes[table[slot]].push_back(f);
        }
    });
}

// Final check against the current netlist, needed because earlier merges in the same pass may have
// rewired inputs since the fingerprints were taken. Input terms are compared pairwise in order,
// and both lists must end together, so differing term counts refuse the merge.
bool GANDE_DFF_DUPE_REMOVER::may_merge(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const
{
    if (a->powers_up() != b->powers_up() || attribute_of(a) != attribute_of(b)) return false;
    auto ia = a->iterms().begin(), ea = a->iterms().end();
    auto ib = b->iterms().begin(), eb = b->iterms().end();
    for (; ia != ea && ib != eb; ++ia, ++ib)
        if ((*ia)->get_any_usage_as() != (*ib)->get_any_usage_as() || !gande_iterms_are_equivalent(*ia, *ib))
            return false;
    return ia == ea && ib == eb;
}

// Moves the loads of from onto into and removes from. Returns false with nothing changed if the
// registers are not equivalent now. The caller must ensure that from has a registered output,
// since its fan-out is read without a null check.
bool GANDE_DFF_DUPE_REMOVER::merge(KRB_ATOM_NODE* from, KRB_ATOM_NODE* into)
{
    if (!may_merge(from, into)) return false;
    if (cfg_is_on("gande_new_dupe_removal_paranoid_equiv_check", false)) {
        if (!m_amu->merge_atoms(from, into, true)) GANDE_INTERNAL_ERROR("success", GANDE_DFF_DUPE_REMOVER_SOURCE);
    } else {
        KRB_ATOM_OTERM* from_q = from->get_output_term_by_type(DB_REG_OUT);
        KRB_ATOM_OTERM* into_q = into->get_output_term_by_type(DB_REG_OUT);
        // The surviving register may have had no registered output in use, so one is created to
        // carry the loads.
        if (into_q == nullptr) into_q = into->create_oterm_by_type(DB_REG_OUT);
        // The fan-out is copied first because change_source alters the very list being walked.
        std::vector<KRB_ATOM_ITERM*> loads;
        for (KRB_ATOM_ITERM* load : from_q->fanout(KRB_TRAVERSE::HIERARCHICAL)) loads.push_back(load);
        for (KRB_ATOM_ITERM* load : loads) m_amu->change_source(load, into_q, 0);
        m_amu->remove_atom(from, 1);
    }
    m_removed_ff_hash.insert(from);
    return true;
}

int GANDE_DFF_DUPE_REMOVER::merge_classes()
{
    GEN_PROFILER bin("GANDE", "merge_duplicates");
    const bool talk = dupe_removal_verbose();
    std::vector<std::size_t> order(m_equiv_classes.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    auto depth_of_group = [this](std::size_t g) {
        return m_same_driver_vec_dffs[g].empty() ? 0 : m_same_driver_vec_dffs[g].front().key.depth;
    };
    // Shallow groups go first because a merge there makes the next stage equivalent. Take chains
    // a0 to a1 and b0 to b1, both fed by x: once a0 is merged into b0, a1 and b1 share the driver
    // b0 and pass may_merge in the same pass. With a limit of 0 every depth is 0, so sorting is
    // pointless.
    if (m_pipeline_depth_limit != 0)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return depth_of_group(a) < depth_of_group(b); });
    int removed = 0;
    int sanity_depth = 0;
    if (talk) gande_debug_printf("Depth 0...");
    for (std::size_t g : order) {
        for (FINGERPRINT_VEC& fingerprints : m_equiv_classes[g]) {
            if (fingerprints.size() < 2) continue;
            const int new_depth = fingerprints.front().key.depth;
            // Raises an internal error if a class is shallower than one already handled, since the
            // merge order relies on rising depth.
            if (!(new_depth >= sanity_depth)) GANDE_INTERNAL_ERROR("new_depth >= sanity_depth", GANDE_DFF_DUPE_REMOVER_SOURCE);
            if (new_depth > sanity_depth && talk) gande_debug_printf("Depth %d...", new_depth);
            sanity_depth = new_depth;
            m_max_fingerprint_vec_size = std::max(m_max_fingerprint_vec_size, static_cast<int>(fingerprints.size()));

            // New registers first, the old ones at the end.
            int swaps = 0;
            // Partitions in place from both ends. For old, new1, new2 the outer two are swapped,
            // giving new2, new1, old after one swap. The scans then meet and the loop stops.
            std::size_t front = 0, back = fingerprints.size();
            while (true) {
                while (front < back && is_new(fingerprints[front].ff)) ++front;
                while (back > front && !is_new(fingerprints[back - 1].ff)) --back;
                if (front + 1 >= back) break;
                std::swap(fingerprints[front], fingerprints[back - 1]);
                ++swaps;
            }
            int num_new = 0;
            for (const FINGERPRINT& f : fingerprints) num_new += is_new(f.ff) ? 1 : 0;
            if (talk || swaps > 0)
                gande_debug_printf("Fingerprint vec of size %d with %d new and %d old had to swap %d elements to get "
                                   "old at the end",
                                   static_cast<int>(fingerprints.size()), num_new,
                                   static_cast<int>(fingerprints.size()) - num_new, swaps);
            if (talk) gande_debug_printf("Finger print vector size = %d", static_cast<int>(fingerprints.size()));

            int merged_here = 0;
            for (std::size_t i = 0; i + 1 < fingerprints.size(); ++i) {
                KRB_ATOM_NODE* ff = fingerprints[i].ff;
                // Only new registers are ever removed. They come first, so the first old one ends
                // the search for this class.
                if (!is_new(ff)) break;
                const KRB_ATOM_OTERM* q = ff->get_output_term_by_type(DB_REG_OUT);
                // A register without fan-out has no loads to move and is left alone. This check
                // also provides the non-null output that merge() relies on.
                if (q == nullptr || !q->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) continue;
                // Tries targets from the back, so old registers are preferred over new ones.
                // Targets always lie after i, and registers already removed lie before it, so none
                // of those is picked. For new n1, n2, n3, both n1 and n2 go into n3 if the checks
                // pass.
                for (std::size_t j = fingerprints.size() - 1; j > i; --j) {
                    KRB_ATOM_NODE* into = fingerprints[j].ff;
                    const bool success = merge(ff, into);
                    if (talk)
                        gande_debug_printf("Merging %d %s with %d %s: %s", ff->get_id(),
                                           ff->get_string_hpath().c_str(), into->get_id(),
                                           into->get_string_hpath().c_str(), success ? "success" : "fail");
                    if (success) {
                        ++merged_here;
                        // A register can be merged away only once, so the search stops at the
                        // first target that accepts it.
                        break;
                    }
                }
            }
            removed += merged_here;
            // New registers left in this class: three new ones with two merges leave 1, and two
            // new ones both merged into an old one leave 0.
            m_max_non_removed_new_ffs = std::max(m_max_non_removed_new_ffs, num_new - merged_here);
        }
    }
    // Called once after the last merge, also when nothing was removed. The loops above still read
    // a register after merging it, for the verbose message.
    m_amu->finish_removals();
    return removed;
}
