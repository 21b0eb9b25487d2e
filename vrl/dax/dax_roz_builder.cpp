/*
 * Builds or refreshes the timing netlist for a list of atoms. The constructor sets up a corner for
 * each timing model and reads the configuration switches; build_or_update_roz_netlist then drives
 * the work. It passes the atoms to build_atom_timing, which picks an action by type code from a
 * sorted table, and afterwards connects inputs, applies spread and clock constraints and converts
 * latches. An update pass leaves out connecting and converting but still refreshes converted
 * latches. Atoms marked as supported are passed over by the dispatch, so marking has to come
 * before the build reaches them.
 */
#include "vrl/dax/dax_roz_builder.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_thr/thr_mutex.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_wapl/wapl_instance.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_physical_timing_delay_cache.h"
#include "vrl/dax/dax_roz_builder_checks.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

namespace {

constexpr const char* DAX_RB_SOURCE = "vrl/dax/dax_roz_builder";

// Both ends are inclusive. The lookup relies on the ranges being sorted by first and not
// overlapping, so a new entry has to go in its place by number.
struct DAX_RB_TYPE_RANGE {
    int first;
    int last;
    DAX_ROZ_BUILDER::ATOM_ACTION action;
};

// The per-atom dispatch, sorted by type code; types outside every range are
// unsupported.
constexpr DAX_RB_TYPE_RANGE DAX_RB_DISPATCH[] = {
    {309, 309, DAX_ROZ_BUILDER::ACTION_NOTHING},
    {420, 420, DAX_ROZ_BUILDER::ACTION_BOUNDARY_PORT},
    {426, 426, DAX_ROZ_BUILDER::ACTION_PAD},
    {427, 427, DAX_ROZ_BUILDER::ACTION_INPUT_BUFFER},
    {428, 428, DAX_ROZ_BUILDER::ACTION_OUTPUT_BUFFER},
    {438, 440, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {459, 459, DAX_ROZ_BUILDER::ACTION_PAD},
    {460, 460, DAX_ROZ_BUILDER::ACTION_INPUT_BUFFER},
    {461, 461, DAX_ROZ_BUILDER::ACTION_OUTPUT_BUFFER},
    {464, 467, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {469, 469, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {473, 473, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {483, 483, DAX_ROZ_BUILDER::ACTION_PAD},
    {654, 656, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {658, 658, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {661, 664, DAX_ROZ_BUILDER::ACTION_NOTHING},
    {668, 670, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {672, 673, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {675, 677, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {680, 680, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {682, 690, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {692, 693, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {697, 709, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {712, 715, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {740, 741, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {743, 748, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {750, 750, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {752, 756, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {758, 761, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {764, 765, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {767, 767, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {769, 769, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {771, 771, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {773, 776, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {778, 785, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {791, 791, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {794, 794, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {802, 804, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {806, 807, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {809, 814, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {816, 818, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {820, 821, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {823, 824, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
    {862, 873, DAX_ROZ_BUILDER::ACTION_NOTHING},
    {917, 917, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
};

std::string dax_rb_type_name(const KRB_ATOM_NODE* atom)
{
    return KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type());
}

// Without a current device the answer is false, so a special case that depends on a trait stays
// off.
bool dax_rb_device_trait(int trait)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return false;
    return DEV_PART_MANAGER().test_device_trait_of(device->get_device_enum(),
                                                   static_cast<DEV_DEVICE_TRAIT_ENUM>(trait));
}

} // namespace

// State held for one timing model. Corners are held by pointer, so a delay cache handed out by
// get_delay_cache keeps its address when the list of corners grows.
struct DAX_ROZ_BUILDER::CORNER {
    // Index given by the netlist's corner manager; it is not the position in m_corners, which is
    // what callers pass in.
    int m_internal = -1;
    int m_model = 0; // dat_timing_models of the corner's timing model
    std::unique_ptr<DAX_PHYSICAL_TIMING_DELAY_CACHE> m_cache = std::make_unique<DAX_PHYSICAL_TIMING_DELAY_CACHE>();
};

DAX_ROZ_BUILDER::DAX_ROZ_BUILDER() = default;

// A corner out of range gives 0 here, whereas get_internal_corner and get_delay_cache report an
// internal error for it.
int DAX_ROZ_BUILDER::get_corner_model(std::size_t corner) const
{
    return corner < m_corners.size() ? m_corners[corner]->m_model : 0;
}

// Connections are built only if routing is in scope, and an update also puts the writer into its
// update mode. Corners keep the order of the given timing models, so position n in that list is
// the corner index n used by the getters.
DAX_ROZ_BUILDER::DAX_ROZ_BUILDER(const ARGS& args)
    : m_netlist(args.m_netlist), m_atom_netlist(args.m_atom_netlist), m_facade(args.m_facade),
      m_build_connectivity(args.m_routing_in_scope), m_writer(args.m_netlist), m_update_pass(args.m_update),
      m_build_writer(args.m_netlist)
{
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist != 0", DAX_RB_SOURCE);
    if (m_facade == nullptr) DAX_INTERNAL_ERROR("m_facade != 0", DAX_RB_SOURCE);
    m_writer.set_update_roz_only(args.m_update);
    m_clk_constraint_gen.set_atom_netlist(m_atom_netlist);
    m_family_code = m_netlist->get_family_code();
    for (const ROZ_TIMING_MODEL& model : args.m_timing_models) {
        auto corner = std::make_unique<CORNER>();
        corner->m_internal = m_netlist->get_corner_manager()->get_internal_corner(model);
        // A model the netlist already knows keeps its internal corner; one is inserted only when
        // the lookup gives a negative index. Builders sharing a netlist thus share corners too.
        if (corner->m_internal < 0) corner->m_internal = m_netlist->get_corner_manager()->insert_corner(model, m_netlist);
        corner->m_model = static_cast<int>(model.get_id());
        m_corners.push_back(std::move(corner));
    }
    // Reserving is for a full build; an update skips the walk over the whole hierarchy.
    if (!args.m_update && m_atom_netlist != nullptr) {
        // Blocks fill the netlist's maps from several threads at once: each
        // shard gets room for the keys that go to it.
        ROZ_NETLIST::ATOM_KEYS keys;
        // Counts the atom and each of its input and output terminals, since all three kinds of key
        // are reserved for.
        for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            keys.add_atom(static_cast<int>(atom->get_id()));
            for (const KRB_ATOM_ITERM* iterm : atom->iterms()) keys.add(iterm);
            for (const KRB_ATOM_OTERM* oterm : atom->oterms()) keys.add(oterm);
        }
        m_netlist->reserve_for_atoms(keys);
    }
    // These switches are read once, so changing the configuration later does not affect this
    // builder. The per-type switches in check_unsupported_atom_type are read at the time of the
    // check instead.
    m_switches.m_hold_reduction = cfg_get_int_value("roz_global_hold_reduction", 0);
    m_switches.m_bypass_missing_pulse_ie = cfg_is_on("dax_bypass_missing_pulse_ie", false);
    m_switches.m_dump_before_convert_latches = cfg_is_on("roz_dump_netlist_before_convert_latches", false);
    m_switches.m_dump_after_convert_latches = cfg_is_on("roz_dump_netlist_after_convert_latches", false);
    m_skip_missing_clock_out_node = cfg_is_on("a2t_skip_ie_applying_clock_constraint_on_missing_roz_node", false);
    m_switches.m_force_true_latch_support = cfg_is_on("dax_force_true_latch_support", false);
    m_switches.m_dump_bcm_messages = cfg_is_on("a2t_dump_bcm_supported_atom_messages", false);
    m_switches.m_strict_timing_checks = cfg_is_on("enable_strict_timing_checks", false);
    m_switches.m_enable_tborrow = cfg_is_on("a2t_enable_miradonte_tborrow", true);
    m_switches.m_debug_tdq_min_max = cfg_is_on("dax_debug_tdq_min_max", false);
    m_switches.m_fix_lutram_nff = cfg_is_on("a2t_utpl_fix_lutram_nff_deprecated", false);
    m_switches.m_detailed_timing = cfg_is_on("virsk_enable_detailed_timing_flow", false);
    m_switches.m_debug_msgs = cfg_is_on("a2t_debug_msgs", false);
    m_switches.m_crpr_pre_route = cfg_is_on("dax_enable_crpr_pre_route", false);
    m_switches.m_utpl_ff_delay_hack = cfg_is_on("korvel_ea_utpl_ff_delay_hack", false);
    m_switches.m_verify_cache_unateness = cfg_is_on("dax_verify_cache_unateness", false);
    // Has to follow the switches above, because it passes on the debug setting read there.
    dax_set_oterm_connection_context(HEP_UTIL::get_boundary_port_manager(false), cfg_is_on("a2t_bp_aware", true),
                                     m_switches.m_debug_msgs);
}

// Defined here and not in the header because destroying the corners needs the complete CORNER
// type, which only this source file has.
DAX_ROZ_BUILDER::~DAX_ROZ_BUILDER() = default;

// Takes ownership of util; a helper set earlier is released.
void DAX_ROZ_BUILDER::set_io_util(HEP_ATOM_IO* util) { m_io_util.reset(util); }

int DAX_ROZ_BUILDER::get_internal_corner(std::size_t corner) const
{
    if (corner >= m_corners.size()) DAX_INTERNAL_ERROR("corner < m_corners.size()", DAX_RB_SOURCE);
    return m_corners[corner]->m_internal;
}

// The cache stays owned by the builder, so the pointer must not be deleted or used after the
// builder is gone.
DAX_PHYSICAL_TIMING_DELAY_CACHE* DAX_ROZ_BUILDER::get_delay_cache(std::size_t corner) const
{
    if (corner >= m_corners.size()) DAX_INTERNAL_ERROR("corner < m_corners.size()", DAX_RB_SOURCE);
    return m_corners[corner]->m_cache.get();
}

// Marks are kept by atom id. A marked atom gets nothing further from build_atom_timing.
bool DAX_ROZ_BUILDER::is_cell_supported(int atom_id) const
{
    return m_cell_supported.test(static_cast<std::uint32_t>(atom_id));
}

bool DAX_ROZ_BUILDER::mark_cell_supported(int atom_id)
{
    return m_cell_supported.set(static_cast<std::uint32_t>(atom_id));
}

// Bit 41 does not exist for every atom, so its legality is checked before it is read. A null atom
// counts as not virtual.
bool DAX_ROZ_BUILDER::is_virtual_io(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->bit_is_legal(41) && atom->test_bit(41);
}

// ---- virtual operations with a base behaviour ---------------------------------

bool DAX_ROZ_BUILDER::has_family_timing(const KRB_ATOM_NODE*) const { return true; }

// While this answers false the post-processing list stays empty, which is what the base
// post_process_atoms insists on.
bool DAX_ROZ_BUILDER::requires_compensation_update(const KRB_ATOM_NODE*) const { return false; }

// The base has no post-processing and reports an internal error if given atoms. A class that
// answers true in requires_compensation_update must therefore override this one as well.
void DAX_ROZ_BUILDER::post_process_atoms(const std::vector<KRB_ATOM_NODE*>* atoms, int)
{
    if (atoms != nullptr && !atoms->empty()) DAX_INTERNAL_ERROR("atom_vec == NULL || atom_vec->empty()", DAX_RB_SOURCE);
}

void DAX_ROZ_BUILDER::annotate_input_buffer(KRB_ATOM_NODE*, const DAX_ATOM_TIMING_GRAPH&) {}

void DAX_ROZ_BUILDER::annotate_output_buffer(KRB_ATOM_NODE*, const DAX_ATOM_TIMING_GRAPH&) {}

// A null result means no edge was made, and the node reference is left as the caller set it.
ROZ_EDGE* DAX_ROZ_BUILDER::create_register_output_edge(KRB_ATOM_NODE*, KRB_ATOM_NODE*, ROZ_NODE*, ROZ_NODE*&, int)
{
    return nullptr;
}

// Makes sure each terminal has a node and returns the first one, inputs before outputs. An atom
// without terminals gives null.
ROZ_NODE* DAX_ROZ_BUILDER::create_terminal_nodes(KRB_ATOM_NODE* atom)
{
    ROZ_NODE* first = nullptr;
    for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
        ROZ_NODE* node = m_netlist->get_node_for_iterm(iterm);
        // A full build reuses a node that exists. An update goes through the writer even then, so
        // that the writer sees each terminal it is to refresh.
        if (node == nullptr || update_roz_only()) node = m_writer.get_iterm_node(iterm);
        if (first == nullptr) first = node;
    }
    for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
        ROZ_NODE* node = m_netlist->get_node_for_oterm(oterm);
        if (node == nullptr || update_roz_only()) node = m_writer.get_oterm_node(oterm);
        if (first == nullptr) first = node;
    }
    return first;
}

ROZ_NODE* DAX_ROZ_BUILDER::create_virtual_pin_node(KRB_ATOM_NODE* atom) { return get_virtual_pin_node(atom); }

// The flag chooses between the two buffer builders: true for an input buffer, false for an output
// buffer.
void DAX_ROZ_BUILDER::create_io_buffer_nodes(KRB_ATOM_NODE* atom, bool input)
{
    if (input) build_input_buffer_timing(atom);
    else build_output_buffer_timing(atom);
}

void DAX_ROZ_BUILDER::create_pad_nodes(KRB_ATOM_NODE* atom) { get_pad_node(atom); }

// ---- the build road -------------------------------------------------------------

DAX_ROZ_BUILDER::ATOM_ACTION DAX_ROZ_BUILDER::get_atom_action(int atom_type)
{
    // Finds the first range that starts after the type; the one before it is the only range that
    // can hold the type. For 439 that is 438 to 440, so the atom is block only. For 441 it is the
    // same range, but 441 lies past its end and is unsupported.
    const auto it = std::upper_bound(std::begin(DAX_RB_DISPATCH), std::end(DAX_RB_DISPATCH), atom_type,
                                     [](int type, const DAX_RB_TYPE_RANGE& range) { return type < range.first; });
    // A type below the first range, such as 300, has no range before it, and stepping back would
    // leave the table.
    if (it == std::begin(DAX_RB_DISPATCH)) return ACTION_UNSUPPORTED;
    const DAX_RB_TYPE_RANGE& range = *(it - 1);
    return atom_type <= range.last ? range.action : ACTION_UNSUPPORTED;
}

// Tells whether the atom sits in an IO48 tile, judged by the type name of its placed instance.
// build_atom_timing uses it to stop on buffers that should not take the generic path.
bool DAX_ROZ_BUILDER::is_io48_related(const KRB_ATOM_NODE* atom) const
{
    int chip = 0;
    const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, chip);
    // Timing asked for before placement: an unplaced buffer sits in no tile
    // yet, so in no IO48 tile either.
    if (!instance && !atom->is_placed()) return false;
    // Past this point the atom is placed, so a missing instance is an inconsistency and not a
    // matter of timing.
    if (!instance) DAX_INTERNAL_ERROR("instance", DAX_RB_SOURCE);
    if (!instance->is_valid()) DAX_INTERNAL_ERROR("instance->is_valid()", DAX_RB_SOURCE);
    const char* type = instance->get_type().cname();
    // The name may be null, and a std::string must not be built from a null pointer.
    const std::string type_name = type != nullptr ? type : "";
    // This family is matched by whole names, the others by a part of the name, so a new tile
    // variant is picked up by itself only in the second case.
    if (is_miradonte()) {
        return type_name == "io_48_lvds_tile" || type_name == "io_48_lvds_tile_hps" ||
               type_name == "io_48_lvds_tile_edge" || type_name == "io_48_3v_tile";
    }
    if (type_name.find("io48tilelvds") == std::string::npos) return false;
    const int atom_type = static_cast<int>(atom->get_atom_type());
    // An exception for one family and device trait: these four buffer types are let through as if
    // outside an IO48 tile, with a warning, so the caller goes on to annotate them.
    if (m_family_code == 25 && dax_rb_device_trait(41) &&
        (atom_type == 460 || atom_type == 461 || atom_type == 477 || atom_type == 478)) {
        gen_hack_warning(DAX_RB_SOURCE, __LINE__, "timing team", 496866,
                         "Hack to allow annotation for RW  logical IO buffs");
        return false;
    }
    return true;
}

// Handles two degrees of severity. A block-only type is logged and becomes an internal error only
// under strict timing checks without the bypass. A type with no entry in the dispatch is an
// internal error unless a configuration switch turns it into a log line.
void DAX_ROZ_BUILDER::check_unsupported_atom_type(const KRB_ATOM_NODE* atom, bool block_only) const
{
    const std::string type_name = dax_rb_type_name(atom);
    if (block_only) {
        const std::string message = "TIMING CHECK FAILED: Unsupported ATOM Type: " + type_name;
        dax_debug_printf("%s", message.c_str());
        if (!m_switches.m_strict_timing_checks) return;
        if (dax_bypass_ie_on_timing_checks()) {
            dax_debug_printf("%s", message.c_str());
            return;
        }
        DAX_INTERNAL_ERROR(message, DAX_RB_SOURCE);
    }
    const std::string message = "Unsupported ATOM Type: " + type_name + " Name: " + atom->get_string_hpath() +
                                " ID: " + std::to_string(atom->get_id());
    // The switch name is put together from the type's debug name, so one type can be excused by
    // itself; the second switch excuses them all.
    if (cfg_is_on("A2T_DISABLE_CHECK_FOR_ATOM_" + type_name, false) ||
        cfg_is_on("A2T_DISABLE_CHECK_FOR_ALL_UNSUPPORTED_ATOMS", false)) {
        dax_debug_printf("%s", message.c_str());
        return;
    }
    DAX_INTERNAL_ERROR(message + "\n", DAX_RB_SOURCE);
}

// Gives one atom its nodes, with the tests in order of precedence: already supported, virtual,
// unsupported but unplaced, then the dispatch by type.
void DAX_ROZ_BUILDER::build_atom_timing(KRB_ATOM_NODE* atom)
{
    if (is_cell_supported(atom->get_id())) return;
    const int type = static_cast<int>(atom->get_atom_type());
    // Virtual atoms are settled before the table is consulted, because their type code would
    // otherwise send them to the buffer or pad actions. Type 420 keeps its boundary port treatment
    // either way.
    if (is_virtual_io(atom)) {
        if (type == 420) create_boundary_port_nodes(atom);
        else create_virtual_pin_node(atom);
        return;
    }
    // Acts as a guard: it returns false for an ordinary buffer and reports an internal error for
    // one in an IO48 tile, so the callers below ignore the result.
    const auto io48 = [&](const char* kind) {
        if (!is_io48_related(atom)) return false;
        DAX_INTERNAL_ERROR(std::string("IO48 ") + kind + " with no Liberty: " + atom->get_string_hpath() +
                               " ID: " + std::to_string(atom->get_id()) + "\n",
                           DAX_RB_SOURCE);
    };
    const ATOM_ACTION action = get_atom_action(type);
    // Applies to unsupported types alone. An unplaced atom of a block-only type still goes to the
    // check below, which may raise an error under strict checks.
    if (action == ACTION_UNSUPPORTED && !atom->is_placed()) {
        // Timing asked for before placement: the cell pass had no block to
        // time the atom by, so it gets no cell nodes (its connections are
        // not timed) rather than stopping the build.
        dax_debug_printf("Atom %s is not placed: no cell timing", atom->get_string_hpath().c_str());
        return;
    }
    switch (action) {
    case ACTION_NOTHING: break;
    case ACTION_BOUNDARY_PORT: create_boundary_port_nodes(atom); break;
    case ACTION_INPUT_BUFFER:
        // The guard must run before the nodes are made, so that no generic timing is built for an
        // IO48 buffer.
        io48("IBUF");
        create_io_buffer_nodes(atom, true);
        break;
    case ACTION_OUTPUT_BUFFER:
        io48("OBUF");
        create_io_buffer_nodes(atom, false);
        break;
    case ACTION_PAD: create_pad_nodes(atom); break;
    case ACTION_BLOCK_ONLY: check_unsupported_atom_type(atom, true); break;
    case ACTION_UNSUPPORTED: check_unsupported_atom_type(atom, false); break;
    }
}

// Runs the whole sequence for the given atoms. The order matters: nodes come first, then
// connections between them, then constraints, then latch conversion. A deleter marks a rebuild, in
// which the fan-out of the atoms has to be connected again as well as their inputs.
void DAX_ROZ_BUILDER::build_or_update_roz_netlist(const std::vector<KRB_ATOM_NODE*>& atoms,
                                                  ROZ_NETLIST_ATOM_DELETOR* deleter, bool reorder)
{
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist != 0", DAX_RB_SOURCE);
    // Null entries are dropped once here, so the later steps can dereference every atom.
    std::vector<KRB_ATOM_NODE*> live;
    live.reserve(atoms.size());
    for (KRB_ATOM_NODE* atom : atoms)
        if (atom != nullptr) live.push_back(atom);

    std::vector<KRB_ATOM_NODE*> post_process;
    for (KRB_ATOM_NODE* atom : live) {
        build_atom_timing(atom);
        if (requires_compensation_update(atom)) {
            dax_debug_printf("PLL: DAX_ROZ_BUILDER::build_or_update_roz_netlist: add |%d| for post processing",
                             atom->get_id());
            post_process.push_back(atom);
        }
    }
    // Reordering follows the order of the live atoms and is done after their nodes exist but
    // before connecting.
    if (reorder) {
        std::vector<int> ids;
        ids.reserve(live.size());
        for (const KRB_ATOM_NODE* atom : live) ids.push_back(atom->get_id());
        m_netlist->reorder_nodes_and_edges_by_cell(ids);
    }
    if (!update_roz_only() && m_build_connectivity) {
        connect_atoms(live);
        // A rebuild replaced atoms: their fan-out connects anew, the
        // boundary terminals of the boxes it passes through included (a full
        // build connects those as it connects every atom's inputs).
        if (deleter != nullptr) {
            // A worklist of outputs whose loads need connecting. The seen set keeps an output from
            // being queued twice, which also ends the walk if the same output is reached by
            // several ways.
            std::vector<const KRB_ATOM_OTERM*> pending;
            std::unordered_set<const KRB_ATOM_OTERM*> seen;
            for (KRB_ATOM_NODE* atom : live) {
                // Atoms of type 309 do not start a walk; the dispatch gives them no nodes either.
                if (static_cast<int>(atom->get_atom_type()) == 309) continue;
                for (KRB_ATOM_OTERM* oterm : atom->oterms())
                    if (seen.insert(oterm).second) pending.push_back(oterm);
            }
            while (!pending.empty()) {
                const KRB_ATOM_OTERM* oterm = pending.back();
                pending.pop_back();
                // The fan-out is local to one level of hierarchy. Where a load is the boundary of
                // a box, the equivalent output inside is queued, so the walk goes on down: a
                // driver outside, the box terminal, then the loads within.
                for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::LOCAL)) {
                    // If one live atom feeds another, this terminal was already passed to
                    // connect_iterm by connect_atoms and comes here a second time.
                    connect_iterm(iterm);
                    if (const KRB_ATOM_OTERM* inside = krb_hier_get_equivalent_oterm(iterm))
                        if (seen.insert(inside).second) pending.push_back(inside);
                }
            }
        }
    }
    // Called for each corner even when nothing was collected, so an override must accept an empty
    // list.
    for (std::size_t corner = 0; corner < m_corners.size(); ++corner)
        post_process_atoms(&post_process, static_cast<int>(corner));
    add_psij_spread(live);
    apply_clock_constraints(live);
    if (!update_roz_only() && m_build_connectivity) {
        // The dump needs a corner to report on and takes the first, hence the test for an empty
        // list.
        if (m_switches.m_dump_before_convert_latches && !m_corners.empty())
            m_netlist->dump_sequential_netlist("before_convert_latches", m_corners[0]->m_internal, 0);
        roz_convert_latches(m_netlist, live, true, true);
        if (m_switches.m_dump_after_convert_latches && !m_corners.empty())
            m_netlist->dump_sequential_netlist("after_convert_latches", m_corners[0]->m_internal, 0);
        // Comes after conversion, the last step of this block that works on the netlist, so that
        // memory is not trimmed and then grown again.
        m_netlist->shrink_to_fit();
    }
    // Runs in an update too, where the conversion above is skipped: latches converted by an
    // earlier build need their values refreshed in each corner.
    for (const auto& corner : m_corners) roz_update_converted_latches(m_netlist, corner->m_internal, live);
}

// Works from the inputs, so a connection is made when its load is in the list. Loads outside the
// list are not reached, which is why a rebuild follows the fan-out separately.
void DAX_ROZ_BUILDER::connect_atoms(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    for (KRB_ATOM_NODE* atom : atoms)
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) connect_iterm(iterm);
}
