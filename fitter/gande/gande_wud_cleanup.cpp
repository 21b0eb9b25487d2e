// Clean-ups of what preserved post-fit netlists bring along: delay chains
// and globals that no longer hold, the properties netlist-only partitions
// cannot keep, and post-fit clock buffers left without loads.
#include "fitter/gande/gande_wud_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_clkbuf_util.h"
#include "db_hep/hep_pll_computation_util.h"
#include "db_hep/hep_ram_util.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_rifka/rifka_database_interface_helper.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_pad.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

constexpr const char* WUD_CLEANUP_SOURCE = "fitter/gande/gande_wud_utility";
constexpr int DELAY_CHAIN_INPUT = 8;
// A family with this trait keeps its unplaced clock buffers in the netlist-only fixup unless a
// switch forces the demotion, and sweep_unused_postfit_clkbufs leaves it alone altogether.
constexpr int TRAIT_NO_GLOBAL_DEMOTION = 151;
// A clock buffer's clock input and its output.
constexpr DB_INPUT_PORT_TYPE CLKBUF_CLOCK_INPUT = DB_CLOCK0;
constexpr DB_OUTPUT_PORT_TYPE CLKBUF_OUTPUT = DB_COMB_OUT;

// The bit is tested only on atoms for which it is legal; the others count as not post-fit.
bool post_fit_atom(const KRB_ATOM_NODE* atom)
{
    return atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) && atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
}

// Null terminals are passed over, so an atom with no output terminal at all also counts as having
// no fan-out.
bool has_no_fanout(const KRB_ATOM_NODE* atom)
{
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (oterm != nullptr && oterm->has_fanout()) return false;
    return true;
}


} // namespace

// The compile kinds listed first keep the post-fit properties as they are. Otherwise the atom
// properties are cleaned before the routing-element network of the netlist reuse utility is
// cleared. The result is true on each path, so it does not tell whether anything was changed.
bool GANDE_WUD_UTILITY::cleanup_postfit_properties()
{
    if (m_facade->is_castweld_compile_using_post_fit_netlist() || m_facade->is_fast_recompile() ||
        m_facade->is_eco_compile() || m_facade->is_fitter_post_operations_only())
        return true;
    if (m_facade->is_castweld_compile_using_post_fit_netlist() && m_env->get_eco() != nullptr &&
        m_env->get_eco()->eco_skip_vpr())
        return true;
    clear_invalid_atom_properties();
    if (GANDE_INCREMENTAL_UTILITY* incremental = m_env->get_netlist_reuse_utility())
        incremental->clear_re_network(false);
    return true;
}

// Makes one pass over the post-fit atoms, first correcting each input's delay chain and global,
// then the atom as a whole if its partition keeps no placement. Clock buffers to be bypassed are
// only collected during the pass and taken out after it, since bypass_clkbuf deletes atoms of the
// very netlist being traversed.
void GANDE_WUD_UTILITY::clear_invalid_atom_properties()
{
    const DEV_FAMILY_ENUM family = m_env->get_internal_family_code();
    std::unique_ptr<HEP_PLL_COMPUTATION_UTIL> pll_checker;
    if (HEP_PLL_COMPUTATION_UTIL::is_family_supported(family)) {
        pll_checker = std::make_unique<HEP_PLL_COMPUTATION_UTIL>(family);
        pll_checker->set_is_force_user_counter_order_for_all_plls(true);
    }
    // In these compile kinds the partition test on globals and the whole netlist-only fixup are
    // left out. Delay chains, globals on inputs without a source and PLL parameters are still
    // handled.
    const bool skip_globals = m_facade->is_eco_compile() || m_facade->is_fast_recompile() ||
                              m_facade->is_castweld_compile_using_post_fit_netlist();
    // Demotion is the default; only a family with the trait goes without it, and the switch
    // overrides the trait. With demotion off, inputs fed by such buffers lose their global setting
    // but the buffers stay.
    const bool demote_netlist_only =
        cfg_is_on("gande_wud_force_global_demotion_for_netlist_only_partitions", false) ||
        !GANDE_ENV::family_has_trait(m_env->get_base_family_code(), TRAIT_NO_GLOBAL_DEMOTION);
    const bool fixup_disabled = cfg_is_on("wud_disable_netlist_only_fixup", false);
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) GANDE_INTERNAL_ERROR("lof_iface != NULL", WUD_CLEANUP_SOURCE);
    if (m_netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", WUD_CLEANUP_SOURCE);
    GANDE_DESIGN* design = m_env->get_design();
    const RIFKA_DATABASE_INTERFACE_HELPER database;

    // Pure clock buffers of netlist-only partitions to take out, in the
    // order found.
    std::vector<KRB_ATOM_NODE*> bypass;
    // The I/O library's answer per source atom: does a delay chain of its
    // I/O block follow it.
    const HEP_ATOM_IO* io = m_env->get_hep_atom_io();
    std::unordered_map<const KRB_ATOM_NODE*, bool> io_answers;
    int delay_chains = 0;
    // Counts the clear_global calls only. Globals dropped by the netlist-only fixup through
    // set_global, or together with a bypassed buffer, are not in the printed number.
    int globals = 0;
    int local_lines = 0;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!post_fit_atom(atom)) continue;
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm == nullptr) continue;
            const KRB_ATOM_OTERM* source = iterm->get_source();
            if (iterm->is_connected_to_delay_chain(DELAY_CHAIN_INPUT)) {
                // The setting goes when any one of the tests in this block finds that the chain
                // cannot hold. They run in order, each only while the earlier ones found nothing:
                // no source or a registered one, a source atom that is neither an input nor an I/O
                // input buffer, a no from the I/O library, and finally the pad's data.
                bool clear = source == nullptr || source->is_registered();
                KRB_ATOM_NODE* source_atom = source != nullptr ? source->get_node() : nullptr;
                if (!clear) {
                    if (source_atom == nullptr) GANDE_INTERNAL_ERROR("src_atom", WUD_CLEANUP_SOURCE);
                    clear = !source_atom->is_input() && !source_atom->is_io_ibuf();
                }
                if (!clear && io != nullptr) {
                    // One input atom may feed many terminals, so the library is asked once per
                    // source atom and the answer is reused.
                    auto known = io_answers.find(source_atom);
                    if (known == io_answers.end())
                        known = io_answers.emplace(source_atom, io->feeds_input_delay_chain(source_atom)).first;
                    clear = !known->second;
                }
                if (!clear && design != nullptr) {
                    const DEV_PAD* pad = design->get_pad_from_atom(source_atom, 14);
                    // Both data must be valid on the pad for it to decide: datum 9 true with datum
                    // 6 false clears the setting, any other combination keeps it, and so does a
                    // missing pad.
                    clear = pad != nullptr && pad->is_valid_bool_enum(9) && pad->get_bool_data(9) &&
                            pad->is_valid_bool_enum(6) && !pad->get_bool_data(6);
                }
                if (clear) {
                    iterm->set_connected_to_delay_chain(0);
                    ++delay_chains;
                }
            }
            // A global without a driver carries nothing. The tests below need a source atom, so
            // the loop goes straight on to the next input.
            if (source == nullptr && iterm->get_global() != KRB_ATOM_ITERM_GLOBAL_TYPE_NONE) {
                gande_debug_printf("Clearing global for iterm on atom %d", atom->get_id());
                iterm->clear_global();
                ++globals;
                continue;
            }
            const KRB_ATOM_NODE* source_atom = source != nullptr ? source->get_node() : nullptr;
            // Only non-clock globals driven by a PLL or clock buffer are questioned here; clock
            // globals stay. The boundary walk comes last because it is the costly part and needs
            // the port manager.
            if (!skip_globals && m_bp_manager != nullptr && source_atom != nullptr &&
                (source_atom->is_pll() || source_atom->is_clkbuf()) &&
                iterm->get_global() == KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK &&
                global_reaches_partition_without_placement(atom, iterm)) {
                gande_debug_printf("Clearing global for iterm on atom %d", atom->get_id());
                iterm->clear_global();
                ++globals;
            }
        }
        // Runs after the atom's inputs have been corrected. The checker exists only for supported
        // families, so on others PLL atoms are passed over.
        if (atom->is_pll() && pll_checker) pll_checker->calculate_real_parameters(atom, &database, false);

        // From here on the atom is treated by its partition, which takes the boundary port
        // manager; without one nothing below applies.
        if (skip_globals || m_bp_manager == nullptr || fixup_disabled) continue;
        const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
        // Two ways lead to the fixup: the partition setting is 0, or the partition's own record
        // says that its placement is invalid or that none of its atoms is placed. The size test
        // keeps an id without a record from indexing past the end.
        bool fixup = pid != KSH_OPEN && m_bp_manager->get_partition_setting(pid) == 0;
        if (!fixup && pid < m_partition_info.size())
            fixup = m_partition_info[pid].invalid_placement || m_partition_info[pid].num_placed_atoms == 0;
        if (!fixup) continue;
        // Terminals are gathered first and removed afterwards, because removing one while walking
        // the atom's terminals would change the list under the loop.
        std::vector<KRB_ATOM_ITERM*> removals;
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm == nullptr) continue;
            KRB_ATOM_NODE* buffer = iterm->get_source() != nullptr ? iterm->get_source()->get_node() : nullptr;
            // A buffer qualifies only if it is pure, bypassable and has no location. An input
            // whose buffer fails one of these keeps its connection and loses just the global
            // setting.
            if (demote_netlist_only && buffer != nullptr && buffer->is_clkbuf() &&
                HEP_CLKBUF_UTIL::is_pure_clkbuf(buffer) && m_bp_manager->is_bypassable_node(buffer) &&
                buffer->get_location_index() == static_cast<std::uint32_t>(-1)) {
                // Each buffer may be listed only once: bypass_clkbuf deletes it, so a second entry
                // would point to a deleted atom. A buffer feeding 200 such inputs is found 200
                // times but added on the first.
                if (std::find(bypass.begin(), bypass.end(), buffer) == bypass.end()) bypass.push_back(buffer);
            } else if (iterm->get_global() != KRB_ATOM_ITERM_GLOBAL_TYPE_NONE) {
                iterm->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_NONE);
            }
            const int usage = static_cast<int>(iterm->get_any_usage_as());
            if (atom->is_ram() && (usage == 367 || usage == 368 || usage == 369 || usage == 370 || usage == 375 ||
                                   usage == 376))
                removals.push_back(iterm);
        }
        for (KRB_ATOM_ITERM* iterm : removals) {
            if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", WUD_CLEANUP_SOURCE);
            // The terminal is cut from its driver and its boundary port before it leaves the atom,
            // so neither still refers to it when it is deleted. It is deleted here only when
            // remove_iterm returns true.
            iterm->remove_fanin();
            m_bp_manager->set_boundary_port_id(iterm, KSH_OPEN);
            if (atom->remove_iterm(iterm)) delete iterm;
        }
        // Turns four mode flags off on both ports, eight settings in all.
        if (atom->is_ram())
            for (int port : {0, 1})
                for (int flag : {60, 61, 64, 65}) krb_set_ram_mode(atom, flag, port, false);
        // The write is made only where the datum can be read and is true, so atoms that do not
        // have it are no error; a refused write is.
        bool local_line = false;
        if (lof->get_bool_data(atom, LOF_BOOL_LOCAL_LINE_DELAY_CHAIN, &local_line) && local_line) {
            if (!lof->set_bool_data(atom, LOF_BOOL_LOCAL_LINE_DELAY_CHAIN, false))
                GANDE_INTERNAL_ERROR("lof_iface->set_bool_data( atom, LOF_BOOL_LOCAL_LINE_DELAY_CHAIN, false)",
                                     WUD_CLEANUP_SOURCE);
            ++local_lines;
        }
    }
    if (m_bp_manager == nullptr && !bypass.empty()) GANDE_INTERNAL_ERROR("clkbuf_set.empty()", WUD_CLEANUP_SOURCE);
    for (KRB_ATOM_NODE* buffer : bypass) bypass_clkbuf(buffer);
    pll_checker.reset();
    // The fixup above is skipped in this compile kind, so local-line delay chains are cleared here
    // instead, on registers marked as bypassed. Neither the post-fit bit nor the partition matters
    // for them.
    if (m_facade->is_castweld_compile_using_post_fit_netlist()) {
        for (KRB_ATOM_NODE* node : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (!(node->bit_is_legal(KRB_ATOM_BITS_FF_BYPASSED) && node->test_bit(KRB_ATOM_BITS_FF_BYPASSED))) continue;
            bool local_line = false;
            if (!lof->get_bool_data(node, LOF_BOOL_LOCAL_LINE_DELAY_CHAIN, &local_line) || !local_line) continue;
            if (!lof->set_bool_data(node, LOF_BOOL_LOCAL_LINE_DELAY_CHAIN, false))
                GANDE_INTERNAL_ERROR("lof_iface->set_bool_data( node, LOF_BOOL_LOCAL_LINE_DELAY_CHAIN, false)",
                                     WUD_CLEANUP_SOURCE);
            ++local_lines;
        }
    }
    gande_debug_printf("clear_invalid_atom_properties(): %d %d %d", delay_chains, globals, local_lines);
}

// True tells the caller to clear the global. An input without a boundary port crosses nothing, so
// the answer is false at once; so it is when the walk meets a port of kind 3 or runs out of ports
// before finding a partition of source 1 or 2.
bool GANDE_WUD_UTILITY::global_reaches_partition_without_placement(const KRB_ATOM_NODE* atom,
                                                                   const KRB_ATOM_ITERM* iterm) const
{
    // Walk up the boundary ports the global crosses into the loading atom:
    // a partition on the way that keeps no placement can't keep it.
    std::uint32_t bpid = m_bp_manager->get_boundary_port_id(iterm);
    gande_debug_printf("Checking bpid %d", static_cast<int>(bpid));
    while (bpid != KSH_OPEN) {
        if (m_bp_manager->get_port_kind(bpid) == 3) return false;
        const std::uint32_t parent = m_bp_manager->get_parent_port(bpid);
        // The parent port, where there is one, names the partition to look at. For a port of kind
        // 0 the enclosing partition counts instead: port 7 with parent 4 of kind 0 in partition 3,
        // enclosed by partition 1, asks for the source of partition 1. The walk itself goes on
        // from the original port.
        const std::uint32_t port = parent != KSH_OPEN ? parent : bpid;
        std::uint32_t pid = m_bp_manager->get_port_partition(port);
        if (m_bp_manager->get_port_kind(port) == 0) pid = m_bp_manager->get_enclosing_partition(pid);
        if (pid == KSH_OPEN) GANDE_INTERNAL_ERROR("pid != KSH_OPEN", WUD_CLEANUP_SOURCE);
        gande_debug_printf("Node %d: Checking partition %d", atom->get_id(), static_cast<int>(pid));
        const int kind = m_bp_manager->get_partition_source(pid);
        if (kind == 1 || kind == 2) return true;
        bpid = m_bp_manager->get_next_port_up(bpid);
    }
    return false;
}

// Connects the buffer's loads straight to its driver, hands the boundary ports over and deletes
// the buffer, so the caller's pointer is dead afterwards. The port manager must exist, and the
// buffer needs a clock input, an output and a driver.
void GANDE_WUD_UTILITY::bypass_clkbuf(KRB_ATOM_NODE* buffer)
{
    if (buffer == nullptr) GANDE_INTERNAL_ERROR("atom", WUD_CLEANUP_SOURCE);
    KRB_ATOM_ITERM* in = buffer->get_input_term_by_type(CLKBUF_CLOCK_INPUT);
    if (in == nullptr) GANDE_INTERNAL_ERROR("iterm", WUD_CLEANUP_SOURCE);
    KRB_ATOM_OTERM* out = buffer->get_output_term_by_type(CLKBUF_OUTPUT);
    if (out == nullptr) GANDE_INTERNAL_ERROR("oterm", WUD_CLEANUP_SOURCE);
    // Ports are read before any rewiring. The input's port matters only when the output has none,
    // so at most one of the two is set from here on.
    const std::uint32_t out_port = m_bp_manager->get_boundary_port_id(out);
    const std::uint32_t in_port = out_port != KSH_OPEN ? KSH_OPEN : m_bp_manager->get_boundary_port_id(in);
    KRB_ATOM_OTERM* source = in->get_source();
    if (source == nullptr) GANDE_INTERNAL_ERROR("src_oterm", WUD_CLEANUP_SOURCE);

    // A copy is needed because remove_fanin below takes each load out of the fan-out being walked.
    std::vector<KRB_ATOM_ITERM*> loads;
    for (KRB_ATOM_ITERM* load : out->fanout()) loads.push_back(load);
    in->remove_fanin();
    for (KRB_ATOM_ITERM* load : loads) {
        if (load == nullptr) GANDE_INTERNAL_ERROR("dst_iterm", WUD_CLEANUP_SOURCE);
        const std::uint32_t load_port = m_bp_manager->get_boundary_port_id(load);
        if (load_port != KSH_OPEN && m_bp_manager->get_parent_port(load_port) != KSH_OPEN)
            m_bp_manager->set_boundary_port_id(load, m_bp_manager->get_parent_port(load_port));
        // With no port on the output, the crossing into the partition was on the buffer's input.
        // Each load now makes that crossing itself: if the input had port 12, three loads all get
        // 12. A load that already had a port of its own would lose it, hence the error.
        if (in_port != KSH_OPEN) {
            if (load_port != KSH_OPEN) GANDE_INTERNAL_ERROR("bpid == KSH_OPEN", WUD_CLEANUP_SOURCE);
            m_bp_manager->set_boundary_port_id(load, in_port);
        }
        load->remove_fanin();
        source->insert_fanout(load);
    }
    if (out_port != KSH_OPEN) {
        // A driver without a port takes over the output's port. One that has a port keeps it, and
        // child ports of the output that are left without a parent are attached to the driver
        // instead.
        if (m_bp_manager->get_boundary_port_id(source) == KSH_OPEN) {
            m_bp_manager->set_bp_index(source, out_port);
        } else {
            for (const std::uint32_t child : m_bp_manager->get_child_ports(out_port)) {
                if (child == KSH_OPEN) GANDE_INTERNAL_ERROR("bpid != KSH_OPEN", WUD_CLEANUP_SOURCE);
                if (m_bp_manager->get_parent_port(child) == KSH_OPEN) m_bp_manager->attach_boundary_port(source, child);
            }
        }
    }
    // The source took the output's port over when it had none: only a
    // port nobody drives any more is released.
    if (out_port != KSH_OPEN && m_bp_manager->get_boundary_port_id(source) != out_port)
        m_bp_manager->release_boundary_port(out_port);
    // The buffer's terminals give up their ports before the atom is deleted, so that a port now
    // used by the driver or the loads is no longer tied to the buffer.
    m_bp_manager->set_boundary_port_id(in, KSH_OPEN);
    m_bp_manager->set_bp_index(out, KSH_OPEN);
    m_env->get_design()->delete_atom(buffer, true);
    m_env->indicate_that_atom_netlist_is_modified();
}

// Removes post-fit clock buffers that drive nothing, unless the switch keeps them or the family
// has the trait against demotion.
void GANDE_WUD_UTILITY::sweep_unused_postfit_clkbufs()
{
    if (cfg_is_on("wud_keep_unused_postfit_clkbufs", false) ||
        GANDE_ENV::family_has_trait(m_env->get_internal_family_code(), TRAIT_NO_GLOBAL_DEMOTION))
        return;
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", WUD_CLEANUP_SOURCE);
    GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("design", WUD_CLEANUP_SOURCE);
    if (m_netlist == nullptr) GANDE_INTERNAL_ERROR("m_netlist", WUD_CLEANUP_SOURCE);
    const BOXAL_CLKBUF_FIX_ATOM_NETLIST* fixer = BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist();
    // Candidates are gathered before any is deleted, so the traversal and the fan-out tests see an
    // unchanged netlist.
    std::vector<KRB_ATOM_NODE*> taken;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_clkbuf() || !post_fit_atom(atom) || !has_no_fanout(atom)) continue;
        // An alternate buffer protects its partner: if it still drives something or is not
        // post-fit, this one stays as well. An answer of -1, also used without a fixer, means no
        // alternate, and the buffer goes on its own merits. The alternate is not added here; it
        // has to qualify on its own visit.
        const int partner = fixer != nullptr ? fixer->get_alternate_clkbuf(atom->get_id()) : -1;
        if (partner != -1) {
            const KRB_ATOM_NODE* alternate = design->get_krb_atom_node(partner);
            if (alternate == nullptr) GANDE_INTERNAL_ERROR("alt_node", WUD_CLEANUP_SOURCE);
            if (!post_fit_atom(alternate) || !has_no_fanout(alternate)) continue;
        }
        taken.push_back(atom);
    }
    gande_debug_printf("Found %d unused post-fit clkbufs", static_cast<int>(taken.size()));
    // Deletes in the reverse of the order found, working on the gathered list and not on the
    // netlist's own traversal.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        if (*it == nullptr) GANDE_INTERNAL_ERROR("node", WUD_CLEANUP_SOURCE);
        gande_debug_printf("Removing unused-post-fit clkbuf %d %s", (*it)->get_id(), (*it)->get_string_hpath().c_str());
        design->delete_atom(*it, true);
    }
}
