// GANDE_ENV: reports of atom-netlist edits to the hub's listeners, the
// port-map rebuilds, and the widening of a set of changed atoms.
#include "comp_quickmend/quickmend_values.h"
#include "db_hep/hep_atom_io.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_atom_netlist_state.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/gande/gande_register_packing_hints_for_vpr.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "periph_jov/jov_env.h"
#include "vrl_muv/muv_accessories.h"

#include <algorithm>

namespace {

constexpr const char* GANDE_ENV_NETLIST_CHANGES_SOURCE = "fitter/gande/gande_env";

// Port types that chain combinational cells: the carry input and output.
constexpr DB_INPUT_PORT_TYPE CHAIN_INPUT = DB_CARRY_IN;
constexpr DB_OUTPUT_PORT_TYPE CHAIN_OUTPUT = DB_CARRY_OUT;

} // namespace

// ---- netlist-change notifications ------------------------------------------

void GANDE_ENV::taint_atom_and_pad_buffers(MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager, int atom_id)
{
    // The calling overloads have already tainted the atom itself, so an early return here only
    // leaves out the pad buffers. That happens without a design, for an id above the design's
    // largest, for an id with no atom, for an atom that is no I/O pad, and when there is no
    // pad-to-buffer lookup.
    if (m_design == nullptr || atom_id > m_design->get_max_atom_id(false)) return;
    const KRB_ATOM_NODE* atom = m_design->get_krb_atom_node(atom_id);
    if (atom == nullptr || !atom->is_io_pad() || m_hep_atom_io == nullptr) return;
    // Each buffer is tainted only if the pad has one, so an edit to a pad with both an input and
    // an output buffer taints three atoms in total.
    if (const KRB_ATOM_NODE* ibuf = m_hep_atom_io->get_input_buffer(atom))
        taint_manager->indicate_that_atom_netlist_is_modified(ibuf->get_id());
    if (const KRB_ATOM_NODE* obuf = m_hep_atom_io->get_output_buffer(atom))
        taint_manager->indicate_that_atom_netlist_is_modified(obuf->get_id());
}

// Shared tail of the three tainting overloads. The design-rule checker and the periphery utility,
// if there is one, hear of every edit, while the JOV environment is left out of placement-only
// edits and is not created just to be told.
void GANDE_ENV::notify_netlist_listeners(bool placement_only)
{
    get_atom_mod_drc()->indicate_that_atom_netlist_is_modified();
    if (BOXAL_PDC_UTILITY* pdc = BOXAL_ENV::get_boxal_pdc_utility()) pdc->indicate_atom_netlist_is_modified();
    if (!placement_only && JOV_ENV::exists()) JOV_ENV::get()->indicate_atom_netlist_changed();
}

void GANDE_ENV::indicate_that_atom_netlist_is_modified(int atom_id, bool placement_only)
{
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager = muv_get_atom_netlist_taint_manager();
    // The exact-match question is asked before the taint is recorded. With m_taint_debug off, the
    // message therefore appears only for an edit that finds the timing netlist still in step with
    // the atoms, not for later edits on top of it.
    if (taint_manager->muv_reflects_atom_netlist_exactly() || m_taint_debug)
        gande_debug_printf(" Tainting the atom netlist: %d placement_only=%d", atom_id, placement_only ? 1 : 0);
    taint_manager->indicate_that_atom_netlist_is_modified(atom_id);
    taint_atom_and_pad_buffers(taint_manager, atom_id);
    notify_netlist_listeners(placement_only);
}

void GANDE_ENV::indicate_that_atom_netlist_is_modified(const std::vector<int>* atom_ids, bool placement_only)
{
    // The vector is passed by pointer but must not be null. An empty one is accepted, and the
    // listeners are still notified.
    if (atom_ids == nullptr) GANDE_INTERNAL_ERROR("atom_id_vec != 0", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager = muv_get_atom_netlist_taint_manager();
    if (taint_manager->muv_reflects_atom_netlist_exactly() || m_taint_debug)
        gande_debug_printf(" Tainting the atom netlist: %u atoms (placement_only=%d)",
                           static_cast<unsigned>(atom_ids->size()), placement_only ? 1 : 0);
    taint_manager->indicate_that_atom_netlist_is_modified(*atom_ids);
    // Pad buffers are looked up atom by atom, but the listeners are called once for the whole
    // batch: a thousand edited atoms cost one round of notifications, which makes this overload
    // cheaper than a loop over the single-atom one.
    for (int atom_id : *atom_ids) taint_atom_and_pad_buffers(taint_manager, atom_id);
    notify_netlist_listeners(placement_only);
}

// Taints the netlist as a whole, for edits that can't be pinned to particular atoms. No pad
// buffers are looked up, the register-packing hints are told as well, which the per-atom overloads
// don't do, and the JOV environment is notified because this counts as more than a placement
// change.
void GANDE_ENV::indicate_that_atom_netlist_is_modified()
{
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager = muv_get_atom_netlist_taint_manager();
    if (taint_manager->muv_reflects_atom_netlist_exactly() || m_taint_debug)
        gande_debug_printf(" Tainting the atom netlist: netlist-level taint!");
    taint_manager->indicate_that_atom_netlist_is_modified();
    if (m_rp_hints != nullptr) m_rp_hints->indicate_atom_netlist_is_modified();
    notify_netlist_listeners(false);
}

// ---- port-map rebuilds ------------------------------------------------------

bool GANDE_ENV::run_j4h4(MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager)
{
    // The taint level picks the work: none does nothing, a netlist-level taint rebuilds
    // everything, and an atom-level taint rebuilds only around the changed atoms. The taint itself
    // is not cleared here; the incremental rebuild does that after the timing update has used it.
    if (m_j4h4_director == nullptr) GANDE_INTERNAL_ERROR("Cannot run J4H on a non-compliant family", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    R9W_INTERFACE* clusters = R9W_INTERFACE::get_or_create_instance();
    const MUV_ATOM_NETLIST_TAINT_LEVEL level = taint_manager->get_atom_netlist_taint_level();
    // Tested first, so an untainted netlist skips the rebuild even in the hold-fixup flow, which
    // otherwise forces a full one.
    if (level == MUV_ATOM_NETLIST_TAINT_LEVEL_NONE) {
        gande_debug_printf("run_j4h4(): untainted netlist, doing nothing.");
    } else if (level == MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST || QUICKMEND_OP::is_recompile_hold_fixup_flow()) {
        gande_debug_printf("run_j4h4(): global taint, doing a full J4H4 rebuild.");
        // Routing mode has to be asked for through the arguments; without it the director runs on
        // its defaults.
        if (m_j4h4_routing) {
            J4H4_DIRECTOR_ARGS args = J4H4_DIRECTOR_ARGS::get_default_args();
            args.set_routing(true);
            m_j4h4_director->work(m_chip_db_entry, args);
        } else {
            m_j4h4_director->work(m_chip_db_entry);
        }
    } else if (level == MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS) {
        gande_debug_printf("run_j4h4(): atom-level taint, doing an incremental J4H4 rebuild.");
        const std::vector<int>& tainted = taint_manager->get_vec_of_tainted_atom_ids();
        // The ids are copied into a set, which drops duplicates and keeps the working set apart
        // from the manager's own list. That list is added to again further down.
        std::set<int> atoms(tainted.begin(), tainted.end());
        if (!atoms.empty()) {
            // Widening comes before the director runs, so that whole carry chains and the blocks
            // sharing a location are rebuilt together rather than only the edited cells.
            widen_taint_set(atoms);
            J4H4_DIRECTOR_ARGS args = J4H4_DIRECTOR_ARGS::get_default_args();
            args.set_incremental(true);
            args.set_incremental_atoms(atoms);
            args.set_routing(m_j4h4_routing);
            m_j4h4_director->work(m_chip_db_entry, args);
            // Clusters are read after the director has run and before they are cleared below. A
            // cluster with at least one atom in the set joins it whole: with atoms {4, 9} and
            // clusters {4, 5} and {6, 7}, the set becomes {4, 5, 9}.
            std::set<int> clustered;
            for (unsigned c = 0; c < clusters->get_num_clusters(); ++c) {
                const std::vector<int>& cluster = clusters->get_cluster_of_atoms(c);
                // Matches are gathered in a separate set, so the test sees only the widened atoms.
                // Adding straight to atoms would let one cluster pull in the next through a shared
                // member, with a result that depends on cluster order.
                if (std::any_of(cluster.begin(), cluster.end(), [&](int id) { return atoms.count(id) != 0; }))
                    clustered.insert(cluster.begin(), cluster.end());
            }
            atoms.insert(clustered.begin(), clustered.end());
            // The grown set is handed back to the taint manager because the timing update that
            // follows, and run_j4h4_and_expand_taint_list, work from the manager's taint and not
            // from this local set.
            taint_manager->indicate_that_atom_netlist_is_modified(std::vector<int>(atoms.begin(), atoms.end()));
        }
    } else {
        GANDE_INTERNAL_ERROR("Unexpected taint manager state.", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    }
    // Cleared on every path, including the untainted one, so that clusters from this run can't
    // widen the taint of a later one.
    clusters->clear_atom_clusters();
    return true;
}

void GANDE_ENV::run_j4h4_and_expand_taint_list(MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager,
                                               std::vector<KRB_ATOM_NODE*>* atoms)
{
    if (taint_manager == nullptr) GANDE_INTERNAL_ERROR("taint_manager!=0", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    // Each listed atom is tainted directly on the manager, without the pad buffers or the listener
    // calls that indicate_that_atom_netlist_is_modified on this class would add.
    for (const KRB_ATOM_NODE* atom : *atoms) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_ENV_NETLIST_CHANGES_SOURCE);
        taint_manager->indicate_that_atom_netlist_is_modified(atom->get_id());
    }
    gande_debug_printf("%d atoms are tainted before calling j4h4.\n", static_cast<int>(atoms->size()));
    run_j4h4(taint_manager);
    // The caller's vector is both input and output. Its nodes are replaced by those of the atoms
    // the manager holds as tainted after the rebuild, which can include atoms tainted before this
    // call.
    atoms->clear();
    for (int id : taint_manager->get_vec_of_tainted_atom_ids()) atoms->push_back(m_design->get_krb_atom_node(id));
    gande_debug_printf("%d atoms are tainted after calling j4h4.\n", static_cast<int>(atoms->size()));
}

bool GANDE_ENV::run_j4h4_prefit()
{
    if (m_j4h4_director == nullptr) GANDE_INTERNAL_ERROR("Cannot run J4H on a non-compliant family", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    if (m_chip_db_entry == nullptr) GANDE_INTERNAL_ERROR("Invalid chip entry", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    R9W_INTERFACE* clusters = R9W_INTERFACE::get_or_create_instance();
    if (clusters == nullptr) GANDE_INTERNAL_ERROR("r9w != NULL", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    // Always a full rebuild with default arguments: the taint level is neither read nor changed,
    // and m_j4h4_routing is not consulted. The clusters are dropped afterwards, as in run_j4h4.
    m_j4h4_director->work(m_chip_db_entry);
    clusters->clear_atom_clusters();
    return true;
}

// ---- incremental timing rebuilds ----------------------------------------------

void GANDE_ENV::incremental_taint_rebuild()
{
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager = muv_get_atom_netlist_taint_manager();
    // Callers must have an atom-level taint pending. Unlike the variant without the port-map
    // rebuild, which returns quietly, any other level is an internal error here.
    if (taint_manager->get_atom_netlist_taint_level() != MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS)
        GANDE_INTERNAL_ERROR("taint_mgr->get_atom_netlist_taint_level() == MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS",
                             GANDE_ENV_NETLIST_CHANGES_SOURCE);
    // The order matters: the port-map rebuild can add atoms to the taint, the timing update then
    // has the complete set, and only after that may the taint be cleared and the timing netlist
    // declared in step. Clearing earlier would lose the list of atoms to update.
    run_j4h4(taint_manager);
    if (m_muv_utility == nullptr) GANDE_INTERNAL_ERROR("m_muv_utility", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    m_muv_utility->incremental_dat(true);
    taint_manager->clear_tainted_atom_ids();
    taint_manager->indicate_muv_reflects_atom_netlist_exactly();
}

void GANDE_ENV::incremental_taint_rebuild_skip_j4h4()
{
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager = muv_get_atom_netlist_taint_manager();
    if (taint_manager->get_atom_netlist_taint_level() != MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS) return;
    const std::vector<int>& tainted = taint_manager->get_vec_of_tainted_atom_ids();
    if (tainted.empty()) return;
    // Copied before the taint manager is written to again, since tainted refers to the manager's
    // own list.
    std::set<int> atoms(tainted.begin(), tainted.end());
    // With no port-map rebuild to do it, the widening has to happen here. The clusters are not
    // consulted, so the set can end up smaller than the one run_j4h4 would produce.
    widen_taint_set(atoms);
    taint_manager->indicate_that_atom_netlist_is_modified(std::vector<int>(atoms.begin(), atoms.end()));
    if (m_muv_utility == nullptr) GANDE_INTERNAL_ERROR("m_muv_utility", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    m_muv_utility->incremental_dat(true);
    taint_manager->clear_tainted_atom_ids();
    taint_manager->indicate_muv_reflects_atom_netlist_exactly();
}

void GANDE_ENV::reset_atom_netlist_state()
{
    // State is replaced only if it already exists; a hub that has none stays without it. Pointers
    // to the old object are invalid after this call.
    if (m_atom_netlist_state == nullptr) return;
    delete m_atom_netlist_state;
    m_atom_netlist_state = new GANDE_ATOM_NETLIST_STATE(this);
}

// ---- widening a set of changed atoms ------------------------------------------

std::vector<KRB_ATOM_NODE*> GANDE_ENV::index_atoms_by_id() const
{
    const KRB_ATOM_NETLIST* netlist = get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist != NULL", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    // Starting at -1 makes the table empty for a netlist without atoms. The first pass finds the
    // largest id and the second fills the slots, so ids 2 and 5 give six entries with 0, 1, 3 and
    // 4 left null. Users must check both the range and the pointer.
    int max_id = -1;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) max_id = std::max(max_id, atom->get_id());
    std::vector<KRB_ATOM_NODE*> table(static_cast<std::size_t>(max_id + 1), nullptr);
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (atom->get_id() >= 0) table[atom->get_id()] = atom;
    return table;
}

// A changed combinational cell drags its whole carry chain along, and every
// atom placed in the same top-level block, now or at the last
// synchronisation, may see different delays.
void GANDE_ENV::widen_taint_set(std::set<int>& atom_ids)
{
    if (m_atom_netlist_state == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist_state", GANDE_ENV_NETLIST_CHANGES_SOURCE);
    const auto before = static_cast<unsigned>(atom_ids.size());
    gande_debug_printf("Incremental taint set has %u atoms", before);
    const std::vector<KRB_ATOM_NODE*> table = index_atoms_by_id();
    // The location tables and block maps read further down come from this state object, so it is
    // refreshed first, for as many ids as the table covers.
    m_atom_netlist_state->refresh(table.size());

    std::set<int> chained;
    std::vector<bool> visited(table.size(), false);
    // Returns false for an atom already seen, which ends a chain walk and also keeps a looped
    // chain from running forever.
    const auto visit = [&](const KRB_ATOM_NODE* atom) {
        if (visited[atom->get_id()]) return false;
        visited[atom->get_id()] = true;
        chained.insert(atom->get_id());
        return true;
    };
    for (int id : atom_ids) {
        // The id is kept even if it is out of range, has no atom or is not a combinational cell,
        // so no changed atom is lost from the result.
        chained.insert(id);
        if (id < 0 || static_cast<std::size_t>(id) >= table.size()) continue;
        KRB_ATOM_NODE* atom = table[id];
        // A cell reached by an earlier walk is skipped, because its chain was followed then. For a
        // chain 3, 4, 5 with 4 and 5 changed, starting at 4 walks up to 3 and down to 5, and the
        // later turn of 5 does nothing.
        if (atom == nullptr || !atom->is_lcell_comb() || visited[id]) continue;
        const KRB_ATOM_ITERM* chain_in = atom->get_input_term_by_type(CHAIN_INPUT, 0);
        const KRB_ATOM_OTERM* chain_out = atom->get_output_term_by_type(CHAIN_OUTPUT, 0);
        const bool in_chain = (chain_in != nullptr && krb_is_connected(chain_in, KRB_TRAVERSE::HIERARCHICAL)) ||
                              (chain_out != nullptr && krb_is_connected(chain_out, KRB_TRAVERSE::HIERARCHICAL));
        if (!in_chain) continue;
        visited[id] = true;
        // Walks towards the head of the chain, from carry input to the cell driving it. A carry
        // input tied to a constant ends the walk, as there is no further chain cell behind it.
        for (const KRB_ATOM_ITERM* in = chain_in;
             in != nullptr && krb_is_connected(in, KRB_TRAVERSE::HIERARCHICAL) && !in->is_vcc_or_gnd();) {
            const KRB_ATOM_OTERM* source = in->get_source(KRB_TRAVERSE::HIERARCHICAL);
            if (source == nullptr || !visit(source->get_node())) break;
            in = source->get_node()->get_input_term_by_type(CHAIN_INPUT, 0);
        }
        for (const KRB_ATOM_OTERM* out = chain_out;
             out != nullptr && krb_is_connected(out, KRB_TRAVERSE::HIERARCHICAL);) {
            // Towards the tail, only the first fanout of each carry output is followed.
            const KRB_ATOM_ITERM* fanout = out->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
            if (fanout == nullptr || !visit(fanout->get_node())) break;
            out = fanout->get_node()->get_output_term_by_type(CHAIN_OUTPUT, 0);
        }
    }

    const std::vector<std::uint32_t>& current = m_atom_netlist_state->get_current_locations();
    const std::vector<std::uint32_t>& previous = m_atom_netlist_state->get_previous_locations();
    std::set<int> widened;
    const auto add_block = [&](std::uint32_t location, const GANDE_ATOM_NETLIST_STATE::BLOCK_MAP& blocks) {
        // Atoms without a location add no block. A value with its top bit set turns negative as a
        // signed number and is passed over in the same way.
        if (location == GANDE_ATOM_NETLIST_STATE::NO_LOCATION || static_cast<std::int32_t>(location) < 0) return;
        const auto it = blocks.find(m_atom_netlist_state->get_block(location));
        if (it != blocks.end()) widened.insert(it->second.begin(), it->second.end());
    };
    // Blocks are looked up for the chain cells as well as for the changed atoms. Both the current
    // and the previous place count, so an atom that moved from block A to block B brings in its
    // neighbours in both.
    for (int id : chained) {
        widened.insert(id);
        if (id < 0) continue;
        const auto index = static_cast<std::size_t>(id);
        // The location vectors may be shorter than the id range, so an id beyond the end is
        // treated as having no location.
        add_block(index < current.size() ? current[index] : GANDE_ATOM_NETLIST_STATE::NO_LOCATION,
                  m_atom_netlist_state->get_current_block_map());
        add_block(index < previous.size() ? previous[index] : GANDE_ATOM_NETLIST_STATE::NO_LOCATION,
                  m_atom_netlist_state->get_previous_block_map());
    }
    // Every incoming id went into chained and from there into widened, so the new set contains the
    // old one and the unsigned difference in the message can't wrap.
    atom_ids = std::move(widened);
    const auto after = static_cast<unsigned>(atom_ids.size());
    gande_debug_printf("Incremental taint set grew from %u to %u atoms (delta: %u)", before, after, after - before);
}

void GANDE_ENV::replace_netlist_reuse_utility(GANDE_INCREMENTAL_UTILITY* utility)
{
    if (utility == nullptr) GANDE_INTERNAL_ERROR("utility", "fitter/gande/gande_env");
    // Handing in the utility already held is a no-op; without this test it would be deleted and
    // then kept as a dangling pointer. Otherwise the hub takes ownership and deletes the old one.
    if (utility == m_netlist_reuse_utility) return;
    delete m_netlist_reuse_utility;
    m_netlist_reuse_utility = utility;
}
