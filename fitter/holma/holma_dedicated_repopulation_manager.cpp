/*
 * Picks registers that sit between a placed periphery atom and the core, has the NUB utility
 * depopulate them, and can then have it repopulate them at the ports of their periphery
 * neighbours. is_candidate makes the choice and also files the register as P2C or C2P together
 * with its partner atom and terminal. depopulate drives that test over the netlist, and repopulate
 * reads the lists and maps it left, so both must run in this order on the same manager. The
 * retimer's entry point creates a manager for each call and leaves the sequence to run.
 */
#include "fitter/holma/holma_dedicated_repopulation_manager.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_r9w/r9w_directives.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_nub_env.h"
#include "fitter/holma/holma_port_translation_util.h"
#include "fitter/holma/holma_retimer.h"
#include "fitter/holma/holma_retimer_support.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vrl_muv/muv_accessories.h"

#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* DEDICATED_SOURCE = "fitter/holma/holma_dedicated_repopulation_manager";
constexpr int VARIABLE_P2C_DEPOPULATION = 785;
constexpr int VARIABLE_C2P_DEPOPULATION = 786;
constexpr int DEDICATED_BASIC_TYPE_BLACKBOX = 5;
constexpr int DEDICATED_BASIC_TYPE_BOUNDARY_PORT = 371;
constexpr int DEDICATED_DONT_TOUCH_BIT = 42;

// The optionals start empty and are handed to holma_retimer_switch_once together with the
// setting's name and default.
struct DEDICATED_SWITCHES {
    std::optional<bool> disable_p2c;
    std::optional<bool> disable_c2p;
    std::optional<bool> every_p2c;
    std::optional<bool> skip_boundary_port;
    std::optional<bool> depop_p2c_ff;
    std::optional<bool> repop_in_post_plan;
};

DEDICATED_SWITCHES& dedicated_switches()
{
    // One static set serves all managers, so the switches outlive any single run.
    static DEDICATED_SWITCHES s;
    return s;
}

// Value 2 counts as on; a missing instance name, a missing option or another value counts as off.
bool dedicated_has_wob_on(const KRB_ATOM_NODE* atom, int variable)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    if (name == nullptr) return false;
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_ENUM, 0>::get_single_option(name, variable, true);
    return option != nullptr && option->get_value() == 2;
}

bool has_p2c_depopulation_wob_on(const KRB_ATOM_NODE* atom)
{
    return dedicated_has_wob_on(atom, VARIABLE_P2C_DEPOPULATION);
}

bool has_c2p_depopulation_wob_on(const KRB_ATOM_NODE* atom)
{
    return dedicated_has_wob_on(atom, VARIABLE_C2P_DEPOPULATION);
}

// is_candidate uses this to turn down registers whose core side ends at a black box or boundary
// port.
bool dedicated_is_boundary(const KRB_ATOM_NODE* atom)
{
    const int basic = atom->get_basic_type();
    return basic == DEDICATED_BASIC_TYPE_BLACKBOX || basic == DEDICATED_BASIC_TYPE_BOUNDARY_PORT;
}

// The routing-graph id of the block port a periphery terminal is mapped to,
// -1 unless it is mapped to exactly one.
template <class TERM> int dedicated_top_level_port_gid(GANDE_ENV* env, const TERM* term, const KRB_ATOM_NODE* src_atom)
{
    // The terminal must belong to the atom it was stored with; a mixed-up pair stops here, after
    // both ids are printed.
    if (term->get_node() != src_atom) {
        holma_debug_printf("term node is %d, src_atom is %d", term->get_node() != nullptr ? term->get_node()->get_id() : -1,
                           src_atom != nullptr ? src_atom->get_id() : -1);
        HOLMA_INTERNAL_ERROR("term->get_my_node() == src_atom", DEDICATED_SOURCE);
    }
    const KRB_ATOM_LOGICAL_PORT port = J4H4_LOGICAL_PORT_FACTORY::create(term);
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    const J4H4_PORT_MAP_DB* db = bundle != nullptr ? bundle->get_port_map_db() : nullptr;
    // A missing bundle or port map counts as zero mappings and gives -1, just as a terminal with
    // two or more mappings does.
    const std::size_t mappings = db != nullptr ? db->get_physical_ports(port, J4H4_PORT_MAP_TOP_LEVEL).size() : 0;
    if (mappings == 1) return HOLMA_PORT_TRANSLATION_UTIL(env).get_only_port_gid(term);
    holma_debug_printf("Ignoring P2C/C2P repopulation for TERM %s of atom %i (%s) of type = %s: it has %d port "
                       "mappings, but we only deal with TERM with exact 1 port mapping",
                       KIP_TRANSLATOR::get_debug_string_name(term->get_port_type()).c_str(), src_atom->get_id(),
                       src_atom->get_string_hpath().c_str(),
                       KIP_TRANSLATOR::get_debug_string_name(src_atom->get_atom_type()).c_str(),
                       static_cast<int>(mappings));
    return -1;
}

} // namespace

HOLMA_DEDICATED_REPOPULATION_MANAGER::HOLMA_DEDICATED_REPOPULATION_MANAGER(GANDE_ENV* env)
    : m_verbose(cfg_is_on("holma_dedicated_repopulation_verbose_debug", false)), m_env(env),
      m_r9w(R9W_INTERFACE::get_or_create_instance())
{
    if (m_r9w == nullptr) HOLMA_INTERNAL_ERROR("m_r9w", DEDICATED_SOURCE);
}

bool HOLMA_DEDICATED_REPOPULATION_MANAGER::run()
{
    GEN_PROFILER bin("HOLMA", "P2C Dedicated Depopulation", "VPR - Other");
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", DEDICATED_SOURCE);
    // Other devices count as success with nothing changed, so the caller's flow goes on.
    if (!HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), false)) {
        holma_debug_printf("DEDICATED_REPOPULATION: not a real utpl device, skip");
        return true;
    }
    bool ok = depopulate();
    // The && keeps repopulate from running after a failed depopulation. With the switch off, run
    // ends after the depopulation and its result is returned.
    if (holma_retimer_switch_once(dedicated_switches().repop_in_post_plan, "nub_do_p2c_repopulation_in_post_plan", true)) ok = ok && repopulate();
    return ok;
}

bool HOLMA_DEDICATED_REPOPULATION_MANAGER::depopulate()
{
    if (m_env == nullptr) HOLMA_INTERNAL_ERROR("m_env", DEDICATED_SOURCE);
    const BLIX no_touch = holma_retimer_symbol("RETIMER_NO_TOUCH");
    const BLIX locked = holma_retimer_symbol("LOCKED");
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // The test also fills the lists and maps that repopulate needs, so it is not a plain query
        // and is asked once for each atom.
        if (!is_candidate(atom)) continue;
        m_candidates.push_back(atom);
        m_r9w->set_atom_metadata(atom->get_id(), no_touch, locked);
        atom->set_bit(DEDICATED_DONT_TOUCH_BIT);
    }
    // Without candidates the NUB utility is not even created, and the step counts as success.
    if (m_candidates.empty()) return true;
    holma_debug_printf("P2C dedicated depopulation depops %d core ff", static_cast<int>(m_candidates.size()));
    // Declared before the utility so that it is destroyed after it, because the utility is given
    // its address.
    HOLMA_NUB_ENV nub_env;
    std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, nullptr, DEDICATED_SOURCE));
    return util->force_depopulate(m_candidates, muv_get_atom_netlist_taint_manager());
}

bool HOLMA_DEDICATED_REPOPULATION_MANAGER::has_secondary_signal(const KRB_ATOM_NODE* reg) const
{
    if (reg == nullptr) HOLMA_INTERNAL_ERROR("atom", DEDICATED_SOURCE);
    if (!reg->is_ff()) HOLMA_INTERNAL_ERROR("atom->is_ff()", DEDICATED_SOURCE);
    for (const KRB_ATOM_ITERM* iterm : reg->iterms()) {
        // Open inputs and those tied to logical ground count as unused; an input tied to the other
        // constant is still examined below.
        if (!iterm->is_connected() || iterm->is_logical_gnd()) continue;
        const DB_INPUT_PORT_TYPE usage = iterm->get_any_usage_as();
        // One connected terminal other than clock and data, such as an enable or a clear, settles
        // the answer.
        if (usage != DB_CLK && usage != DB_DATA_IN) return true;
    }
    return false;
}

// The traces of the candidate test, written only with the verbose switch.
#define HOLMA_CANDIDATE_TRACE(...)                         \
    do {                                                   \
        if (m_verbose) holma_debug_printf(__VA_ARGS__);    \
    } while (0)

// Tries P2C first, where a periphery atom drives the register's data input, and then C2P, where
// the register drives a periphery atom. Once the P2C conditions apply, a failed check rejects the
// register outright and C2P is not tried. An accepted register goes into one list and one map, and
// accepting it again in the same direction is an internal error.
bool HOLMA_DEDICATED_REPOPULATION_MANAGER::is_candidate(KRB_ATOM_NODE* reg)
{
    if (m_r9w == nullptr) HOLMA_INTERNAL_ERROR("m_r9w", DEDICATED_SOURCE);
    if (reg == nullptr) HOLMA_INTERNAL_ERROR("atom", DEDICATED_SOURCE);
    DEDICATED_SWITCHES& s = dedicated_switches();
    // With the defaults both directions are tried, atoms need a depopulation setting to qualify,
    // and registers next to a boundary port are skipped.
    const bool disable_p2c = holma_retimer_switch_once(s.disable_p2c, "kz_disable_depop_emif_p2c", false);
    const bool disable_c2p = holma_retimer_switch_once(s.disable_c2p, "kz_disable_depop_emif_c2p", false);
    const bool every = holma_retimer_switch_once(s.every_p2c, "kz_emif_depop_ff_for_every_p2c", false);
    const bool skip_boundary = holma_retimer_switch_once(s.skip_boundary_port, "kz_p2c_dedicated_depopulation_skip_boundary_port", true);
    if (!reg->is_ff()) return false;
    const int id = reg->get_id();
    // A location element of 0 means not placed. Registers must be unplaced here, while the
    // periphery partners below must be placed.
    if (reg->get_location_element() != 0) {
        HOLMA_CANDIDATE_TRACE("Dedicated Repopulation: found one candiadte but already placed %d", id);
        return false;
    }
    HOLMA_CANDIDATE_TRACE("Dedicated Repopulation: working on core ff %d - %s", id, reg->get_string_hpath().c_str());
    const bool p2c_set = has_p2c_depopulation_wob_on(reg);
    // A setting on the register itself brings the secondary signal check forward, so such a
    // register is turned down before its neighbours are looked at.
    if (p2c_set) {
        if (has_secondary_signal(reg)) {
            HOLMA_CANDIDATE_TRACE("Skip depopulation on core atom %d due to secondary signal", id);
            return false;
        }
        HOLMA_CANDIDATE_TRACE("   has_p2c_depopulation_wob_on on it");
    }
    const bool c2p_set = has_c2p_depopulation_wob_on(reg);
    if (c2p_set) {
        if (has_secondary_signal(reg)) {
            HOLMA_CANDIDATE_TRACE("Skip depopulation on core atom %d due to secondary signal", id);
            return false;
        }
        HOLMA_CANDIDATE_TRACE("   has_c2p_depopulation_wob_on on it");
    }
    // A register can be asked to go one way but not both. This is reached only by registers
    // without a secondary signal, since the checks above return first.
    if (p2c_set && c2p_set) HOLMA_INTERNAL_ERROR("(p2c_wob_set_on_core && c2p_wob_set_on_core) == false", DEDICATED_SOURCE);
    KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
    KRB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_REG_OUT);

    // An open or constant data input has no periphery driver, so the test goes straight on to C2P.
    if (!disable_p2c && data != nullptr && data->is_connected() && !data->is_vcc_or_gnd()) {
        KRB_ATOM_OTERM* o = data->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL);
        KRB_ATOM_NODE* p = o != nullptr ? o->get_node() : nullptr;
        // The driver must be placed, and one of three things must hold: the switch for every P2C
        // is on, this register has the setting, or the driver has it and is not a register itself.
        const bool applies = p != nullptr && p->get_location_element() != 0 &&
                             (every || p2c_set || (has_p2c_depopulation_wob_on(p) && !p->is_ff()));
        if (applies) {
            const int pid = p->get_id();
            const unsigned ploc = p->get_location_index();
            if (has_secondary_signal(reg)) {
                HOLMA_CANDIDATE_TRACE("Skip depopulation on P2C from Periphery atom %d placed on %u to core ff %d due to secondary "
                      "signal", pid, ploc, id);
                return false;
            }
            // A register without loads has no core side to serve, so there is nothing to gain from
            // moving it.
            if (q == nullptr || q->get_number_of_fanout(KRB_TRAVERSE::FULL_HIERARCHICAL) == 0) {
                HOLMA_CANDIDATE_TRACE("Skip depopulation on P2C from Periphery atom %d placed on %u to core ff %d due to 0 fanout", pid,
                      ploc, id);
                return false;
            }
            if (skip_boundary)
                for (const KRB_ATOM_ITERM* load : q->fanout())
                    if (dedicated_is_boundary(load->get_node())) {
                        HOLMA_CANDIDATE_TRACE("Skip depopulation on P2C from Periphery atom %d placed on %u to core ff %d due to "
                              "boundary port", pid, ploc, id);
                        return false;
                    }
            // The periphery output must feed this register alone. With two registers on one output
            // the count is 2, and both are turned down.
            if (o->get_number_of_fanout(KRB_TRAVERSE::FULL_HIERARCHICAL) > 1) {
                HOLMA_CANDIDATE_TRACE("Skip depopulation on P2C from Periphery atom %d placed on %u to core ff %d due to the periphery "
                      "has more than 1 fanout", pid, ploc, id);
                return false;
            }
            m_r9w->set_atom_metadata(id, holma_retimer_symbol("P2C_UTPL"), holma_retimer_symbol("P2C"));
            HOLMA_CANDIDATE_TRACE("Depopulation on P2C from Periphery atom %d placed on %u to core ff %d", pid, ploc, id);
            m_p2c_list.push_back(reg);
            if (m_candidate_to_p2c_periphery_atom_oterm_map.count(reg) != 0)
                HOLMA_INTERNAL_ERROR("m_candidate_to_p2c_periphery_atom_oterm_map.count(atom) == 0", DEDICATED_SOURCE);
            // The driver and its output terminal are kept because repopulate finds the port from
            // them.
            m_candidate_to_p2c_periphery_atom_oterm_map[reg] = {p, o};
            return true;
        }
    }

    if (disable_c2p || q == nullptr) return false;
    KRB_ATOM_NODE* x = nullptr;
    KRB_ATOM_ITERM* i = nullptr;
    int qualifying = 0;
    for (KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        KRB_ATOM_NODE* atom = load->get_node();
        if (atom == nullptr || atom->get_location_element() == 0) continue;
        // The same three alternatives as for P2C, now applied to the load in place of the driver.
        if (!every && !c2p_set && !(has_c2p_depopulation_wob_on(atom) && !atom->is_ff())) continue;
        HOLMA_CANDIDATE_TRACE("Dedicated Repopulation:  wob on fanout %d - %s", atom->get_id(), atom->get_string_hpath().c_str());
        // The second match is enough to reject the register, so the walk stops; x and i are used
        // further down only if the count ended at 1.
        if (++qualifying == 2) {
            HOLMA_CANDIDATE_TRACE("Dedicated Repopulation: found one to many c2p connection on core ff %d", id);
            break;
        }
        x = atom;
        i = load;
    }
    if (qualifying != 1) return false;
    // One qualifying load is not enough, it must also be the sole load. With one placed periphery
    // load and one core load, qualifying is 1 but the fanout is 2, and the register is rejected.
    if (q->get_number_of_fanout(KRB_TRAVERSE::FULL_HIERARCHICAL) != 1) return false;
    const int xid = x->get_id();
    const unsigned xloc = x->get_location_index();
    if (has_secondary_signal(reg)) {
        HOLMA_CANDIDATE_TRACE("Skip depopulation on C2P from Periphery atom %d placed on %u to core ff %d due to secondary control "
              "signal", xid, xloc, id);
        return false;
    }
    // The counterpart of the zero fanout check for P2C: without a driver there is no core side.
    if (data == nullptr || data->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) == nullptr) {
        HOLMA_CANDIDATE_TRACE("Skip depopulation on C2P from Periphery atom %d placed on %u to core ff %d due to no fanin", xid, xloc, id);
        return false;
    }
    // The driver is looked up again with the default traversal, which need not give the same
    // result as the full one above, hence the separate null test.
    if (skip_boundary && data->get_source() != nullptr && dedicated_is_boundary(data->get_source()->get_node())) {
        HOLMA_CANDIDATE_TRACE("Skip depopulation on C2P from Periphery atom %d placed on %u to core ff %d due to boundary port", xid,
              xloc, id);
        return false;
    }
    m_c2p_list.push_back(reg);
    if (m_candidate_to_c2p_periphery_atom_iterm_map.count(reg) != 0)
        HOLMA_INTERNAL_ERROR("m_candidate_to_c2p_periphery_atom_iterm_map.count(atom) == 0", DEDICATED_SOURCE);
    // The load and its input terminal are the C2P counterpart of the stored driver pair, and
    // repopulate finds the port from them.
    m_candidate_to_c2p_periphery_atom_iterm_map[reg] = {x, i};
    m_r9w->set_atom_metadata(id, holma_retimer_symbol("P2C_UTPL"), holma_retimer_symbol("C2P"));
    HOLMA_CANDIDATE_TRACE("Depopulation on C2P from Periphery atom %d placed on %u to core ff %d", xid, xloc, id);
    return true;
}

#undef HOLMA_CANDIDATE_TRACE

bool HOLMA_DEDICATED_REPOPULATION_MANAGER::repopulate()
{
    if (m_candidates.empty()) return true;
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("WAPL chip must be loaded before running p2c flow", DEDICATED_SOURCE);
    // The port lookups below need the map. Without it a terminal would show zero mappings and end
    // in the internal error for a missing port.
    if (bundle->get_port_map_db() == nullptr || bundle->get_port_map_db()->empty()) {
        holma_debug_printf("running j4h4 for p2c/c2p utpl repop at post-plan");
        m_env->run_j4h4_prefit();
    }
    // As in depopulate, the environment has to outlive the utility that holds its address.
    HOLMA_NUB_ENV nub_env;
    std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, nullptr, DEDICATED_SOURCE));
    std::unordered_map<KRB_ATOM_NODE*, int> ports;
    for (KRB_ATOM_NODE* reg : m_p2c_list) {
        const auto found = m_candidate_to_p2c_periphery_atom_oterm_map.find(reg);
        if (found == m_candidate_to_p2c_periphery_atom_oterm_map.end())
            HOLMA_INTERNAL_ERROR("find_it != m_candidate_to_p2c_periphery_atom_oterm_map.end()", DEDICATED_SOURCE);
        const auto [p, o] = found->second;
        const int gid = get_top_level_port_gid(o, p);
        // The result is -1 unless the terminal has exactly one port mapping. is_candidate does not
        // test this, and the register is already depopulated by now, so a failure here is an
        // internal error and not a skip.
        if (gid == -1) {
            holma_debug_printf("failed to get top level port for TERM %s of atom %i (%s)",
                               KIP_TRANSLATOR::get_debug_string_name(o->get_port_type()).c_str(), p->get_id(),
                               p->get_string_hpath().c_str());
            HOLMA_INTERNAL_ERROR("top_level_port_gid != DEV_ILLEGAL_GLOBAL_ID", DEDICATED_SOURCE);
        }
        ports[reg] = gid;
    }
    // The last argument tells the directions apart, true for P2C and false for C2P.
    bool ok = util->repopulate_to_ports(m_p2c_list, ports, true);
    // Emptied so that the second call gets the ports of the C2P registers alone.
    ports.clear();
    for (KRB_ATOM_NODE* reg : m_c2p_list) {
        const auto found = m_candidate_to_c2p_periphery_atom_iterm_map.find(reg);
        if (found == m_candidate_to_c2p_periphery_atom_iterm_map.end())
            HOLMA_INTERNAL_ERROR("find_it != m_candidate_to_c2p_periphery_atom_iterm_map.end()", DEDICATED_SOURCE);
        const auto [x, i] = found->second;
        const int gid = get_top_level_port_gid(i, x);
        if (gid == -1) HOLMA_INTERNAL_ERROR("top_level_port_gid != DEV_ILLEGAL_GLOBAL_ID", DEDICATED_SOURCE);
        ports[reg] = gid;
    }
    // Skipped when the P2C call failed, although the C2P ports have been looked up by then and can
    // still raise their internal errors.
    if (ok) ok = util->repopulate_to_ports(m_c2p_list, ports, false);
    return ok;
}

int HOLMA_DEDICATED_REPOPULATION_MANAGER::get_top_level_port_gid(const KRB_ATOM_ITERM* term,
                                                                 const KRB_ATOM_NODE* src_atom) const
{
    return dedicated_top_level_port_gid(m_env, term, src_atom);
}

int HOLMA_DEDICATED_REPOPULATION_MANAGER::get_top_level_port_gid(const KRB_ATOM_OTERM* term,
                                                                 const KRB_ATOM_NODE* src_atom) const
{
    return dedicated_top_level_port_gid(m_env, term, src_atom);
}

bool HOLMA_RETIMER::dedicated_depop_repop_for_utpl(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "P2C Depopulation");
    // With the switch off the step reports success without building a manager.
    if (!holma_retimer_switch_once(dedicated_switches().depop_p2c_ff, "holma_depop_p2c_ff", true)) return true;
    // The manager lives for this call alone and its lists go with it, so a repopulation has to
    // happen inside the same run.
    HOLMA_DEDICATED_REPOPULATION_MANAGER manager(env);
    return manager.run();
}

// Assigning a fresh struct empties all the shared switches at once, so one test's values do not
// carry over into the next.
void holma_dedicated_repopulation_reset_switches_for_test()
{
    dedicated_switches() = DEDICATED_SWITCHES{};
}
