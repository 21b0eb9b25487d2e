// GANDE_DESIGN: LAB registers that power up high turn into registers that
// power up low between two inverters, and registers the pipelining fabric
// bypasses are brought back or swept away after early retiming.
#include "fitter/gande/gande_design.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_register_terms.h"

#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_lof/lof_interface.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* GANDE_POWER_UP_SOURCE = "fitter/gande/gande_design_netlist_routines";
// Selects which registers the power-up conversion looks at: a register in another mode keeps its
// high power-up and gets no inverters.
constexpr int POWER_UP_LAB_FF_MODE = 392;
constexpr int INVERTER_FAMILY = 45;
// The internal error that names a register's stray input is cut here.
constexpr std::size_t MAX_ERROR_TEXT = 4096;
// Clears the top bit of a location index before a place block is looked up, so 0x80000005 is
// looked up as 5.
constexpr std::uint32_t LOCATION_INDEX_BITS = 0x7fffffffu;

// True only when the flag could be read and is set. Without a LOF interface, or when the read
// fails, the register counts as one whose power-up value matters, which is the stricter path in
// the callers.
bool attribute_set(const LOF_INTERFACE* lof, const KRB_ATOM_NODE* ff)
{
    bool value = false;
    return lof != nullptr && lof->get_bool_data(ff, LOF_BOOL_POWER_UP_DONT_CARE, &value) && value;
}

// Ports that may stay connected on a register to be converted. The conversion inverts data on the
// way in and out, while clock and enable only decide when data is taken. A port that forces a
// value, such as a clear, would show up inverted behind the output inverter.
bool is_power_up_port(const KRB_ATOM_ITERM* iterm)
{
    const DB_INPUT_PORT_TYPE usage = iterm->get_any_usage_as();
    return usage == DB_CLK || usage == DB_DATA_IN || usage == DB_ENA;
}

// Returns the registers as a separate list, so a caller can insert inverters into the netlist
// without disturbing the traversal that found them. A null netlist gives an empty list.
std::vector<KRB_ATOM_NODE*> power_up_high_lab_ffs(KRB_ATOM_NETLIST* netlist)
{
    std::vector<KRB_ATOM_NODE*> high;
    if (netlist != nullptr)
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (atom->is_ff() && atom->powers_up() && atom->get_mode() == POWER_UP_LAB_FF_MODE) high.push_back(atom);
    return high;
}

// The constants are tested first, since a tied terminal has no driving oterm to name. A terminal
// with neither gives "oterm " followed by nothing.
std::string source_text(const KRB_ATOM_ITERM* iterm)
{
    if (iterm->is_vcc()) return "VCC";
    if (iterm->is_gnd()) return "GND";
    const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
    return "oterm " + (source != nullptr ? source->get_string_hpath() : std::string());
}

} // namespace

// Reports at most one port per register, the first that find_power_up_blocking_port meets, and
// changes nothing. A register with two stray inputs therefore shows the second only after the
// first is gone.
std::vector<const KRB_ATOM_ITERM*> GANDE_DESIGN::find_power_up_blocking_ports() const
{
    std::vector<const KRB_ATOM_ITERM*> ports;
    const LOF_INTERFACE* lof = lof_current_interface();
    for (const KRB_ATOM_NODE* ff : power_up_high_lab_ffs(m_env->get_atom_netlist()))
        if (const KRB_ATOM_ITERM* port = find_power_up_blocking_port(ff, lof)) ports.push_back(port);
    return ports;
}


// A null result means "nothing blocks", which also covers a null node, a node that is not a
// register, one that powers up low and one marked don't-care. The mode is not tested here; the
// list from power_up_high_lab_ffs has already filtered on it.
const KRB_ATOM_ITERM* GANDE_DESIGN::find_power_up_blocking_port(const KRB_ATOM_NODE* ff, const LOF_INTERFACE* lof)
{
    if (ff == nullptr || !ff->is_ff() || !ff->powers_up() || attribute_set(lof, ff)) return nullptr;
    for (const KRB_ATOM_ITERM* iterm : ff->iterms())
        if (gande_iterm_is_connected(iterm) && !is_power_up_port(iterm)) return iterm;
    return nullptr;
}

// Converts the registers found before the first edit. The count in the debug line is the length of
// that list, so it includes don't-care registers that had their flag cleared but got no inverters.
void GANDE_DESIGN::fix_power_up_of_lab_ffs(LUZ_ATOM_MOD_UTILITY* amu)
{
    GEN_PROFILER bin("GANDE", "Register Power-Up Fixing Early Retimer");
    const std::vector<KRB_ATOM_NODE*> high = power_up_high_lab_ffs(m_env->get_atom_netlist());
    LOF_INTERFACE* lof = lof_current_interface();
    for (KRB_ATOM_NODE* ff : high) change_power_up_of_lab_ff(ff, amu, lof);
    gande_debug_printf("Early Retimer.  Converted %d FFs for power-up.", static_cast<int>(high.size()));
}

// Makes the register store the complement of its old value, with one inverter before data and one
// after the output. At power-up it now holds 0 and the output inverter gives the old 1; later a
// data value of 0 is stored as 1 and read as 0 again. Loads see the same values as before, one
// register stage included.
void GANDE_DESIGN::change_power_up_of_lab_ff(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu, LOF_INTERFACE* lof)
{
    // The pointers are dereferenced right after these checks, so the method relies on
    // GANDE_INTERNAL_ERROR not returning.
    if (!(ff != nullptr && ff->is_ff())) GANDE_INTERNAL_ERROR("ff_node && ff_node->is_ff()", GANDE_POWER_UP_SOURCE);
    if (!ff->powers_up()) GANDE_INTERNAL_ERROR("ff_node->powers_up()", GANDE_POWER_UP_SOURCE);
    KRB_ATOM_ITERM* ff_iterm = ff->get_input_term_by_type(DB_DATA_IN);
    KRB_ATOM_OTERM* ff_oterm = ff->get_output_term_by_type(DB_REG_OUT);
    if (!(ff_iterm != nullptr && ff_oterm != nullptr))
        GANDE_INTERNAL_ERROR("ff_iterm != nullptr && ff_oterm != nullptr", GANDE_POWER_UP_SOURCE);
    if (ff->get_atom_type() != KRB_ATOM_KORVEL_FF_ENUM)
        GANDE_INTERNAL_ERROR("ff_node->get_atom_type() == KRB_ATOM_KORVEL_FF_ENUM", GANDE_POWER_UP_SOURCE);

    // For a don't-care register either starting value will do, so clearing the flag at the end is
    // enough and no inverter is spent.
    if (!attribute_set(lof, ff)) {
        // The fit refuses such a register before early retiming; one here
        // was made by the fit itself.
        if (const KRB_ATOM_ITERM* iterm = find_power_up_blocking_port(ff, lof)) {
            char text[MAX_ERROR_TEXT];
            std::snprintf(text, sizeof text,
                          "Register %s with power-up high has port %s connected to %s. Expected it to not be connected",
                          ff->get_string_hpath().c_str(), krb_get_wysiwyg_port_name(iterm).c_str(),
                          source_text(iterm).c_str());
            GANDE_INTERNAL_ERROR(text, GANDE_POWER_UP_SOURCE);
        }

        ZAL_INSTANCE_NAME* ff_name = ff->get_instance_name();
        KRB_ATOM_OTERM* data_source = ff_iterm->get_source(KRB_TRAVERSE::LOCAL);
        // Without a driving oterm the data input has to be tied to VCC. Such a register is 1 at
        // power-up and after each clock; with data at ground it holds 0 and the output inverter
        // still delivers 1. Data tied low would be a register that falls from 1 to 0, and that
        // case is refused.
        if (data_source == nullptr) {
            gande_debug_printf("data iterm on ff %s is constant %s",
                               ff_name != nullptr ? ff_name->get_short_hpath().c_str() : ff->get_string_hpath().c_str(),
                               ff_iterm->is_vcc() ? "VCC" : "GND");
            if (!ff_iterm->is_vcc()) GANDE_INTERNAL_ERROR("ff_iterm->is_vcc()", GANDE_POWER_UP_SOURCE);
            disconnect_iterm(ff_iterm);
            amu->tie_to_ground(ff_iterm);
        } else {
            ZAL_INSTANCE_NAME* name = ff_name != nullptr ? ff_name->create_synthesized_name("_INV", true, false) : nullptr;
            // The inverter is built on the old data source first; only then is the register's data
            // input moved over to the inverter's output.
            KRB_ATOM_NODE* inverter = HEP_LCELL_UTIL::create_inverter_lcell_atom(
                INVERTER_FAMILY, name, ff->get_hierarchy(), data_source, nullptr, ff->get_parent_netlist());
            if (inverter == nullptr) GANDE_INTERNAL_ERROR("inverter != 0", GANDE_POWER_UP_SOURCE);
            amu->change_source(ff_iterm, inverter->get_output_term_by_type(DB_COMB_OUT), 0);
            insert_atom(inverter, true);
        }

        // The loads are copied before the output inverter exists. That inverter becomes a load of
        // ff_oterm too, and if it were in the list it would be rewired to its own output. If the
        // register feeds itself, the input of the first inverter is in the list, so the loop then
        // runs through both inverters and keeps its value.
        std::vector<KRB_ATOM_ITERM*> loads;
        for (KRB_ATOM_ITERM* load : ff_oterm->fanout(KRB_TRAVERSE::LOCAL)) loads.push_back(load);
        ZAL_INSTANCE_NAME* name = ff_name != nullptr ? ff_name->create_synthesized_name("_INV", true, false) : nullptr;
        KRB_ATOM_NODE* inverter = HEP_LCELL_UTIL::create_inverter_lcell_atom(INVERTER_FAMILY, name, ff->get_hierarchy(),
                                                                             ff_oterm, nullptr, ff->get_parent_netlist());
        if (inverter == nullptr) GANDE_INTERNAL_ERROR("inverter != 0", GANDE_POWER_UP_SOURCE);
        KRB_ATOM_OTERM* inverted = inverter->get_output_term_by_type(DB_COMB_OUT);
        for (KRB_ATOM_ITERM* load : loads) amu->change_source(load, inverted, 0);
        insert_atom(inverter, true);
    }
    // Cleared after the blocking-port check, because find_power_up_blocking_port answers null for
    // a register that powers up low and would let a stray connection through.
    ff->set_powers_up(false);
    m_env->indicate_that_atom_netlist_is_modified(ff->get_id(), false);
}

// Brings a bypassed register back by letting it replace the marked registers it feeds. The path
// source, bypassed register, marked register, loads becomes source, register, loads, so one stage
// remains. The checks come before the first edit, so a false result leaves the netlist as it was.
bool GANDE_DESIGN::resurrect_bypassed_ff(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu)
{
    if (!cfg_is_on("gande_ppr_resurrect_bypass_ff", false)) return false;
    KRB_ATOM_OTERM* q = ff->get_output_term_by_type(DB_REG_OUT);
    if (q == nullptr || !q->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) return false;
    const KRB_ATOM_ITERM* clock = ff->get_input_term_by_type(DB_CLK);
    // A missing clock and an undriven clock both give null here, and the comparison below treats
    // two nulls as the same clock.
    const KRB_ATOM_OTERM* clock_source = clock != nullptr ? clock->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    std::vector<KRB_ATOM_NODE*> utpl_regs;
    for (const KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
        KRB_ATOM_NODE* reg = load->get_node();
        // One load that is not a marked register ends the attempt: it would otherwise see its data
        // a clock later once the register is enabled.
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg(reg)) return false;
        const KRB_ATOM_ITERM* reg_clock = reg->get_input_term_by_type(DB_CLK);
        if ((reg_clock != nullptr ? reg_clock->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr) != clock_source)
            return false;
        // A register can be reached through more than one of its inputs. It is kept once, so that
        // it is not removed twice below.
        if (std::find(utpl_regs.begin(), utpl_regs.end(), reg) == utpl_regs.end()) utpl_regs.push_back(reg);
    }
    for (KRB_ATOM_NODE* reg : utpl_regs) {
        if (KRB_ATOM_OTERM* reg_q = reg->get_output_term_by_type(DB_REG_OUT)) {
            // change_source alters the fanout being walked, so the loads are copied first.
            std::vector<KRB_ATOM_ITERM*> loads;
            for (KRB_ATOM_ITERM* load : reg_q->fanout(KRB_TRAVERSE::HIERARCHICAL)) loads.push_back(load);
            for (KRB_ATOM_ITERM* load : loads) amu->change_source(load, q, 0);
        }
        // Removed only after its loads have moved to q, as they would otherwise lose their driver.
        amu->remove_atom(reg, 0);
    }
    HEP_UTPL_UTIL::enable_ff(ff);
    m_env->indicate_that_atom_netlist_is_modified(ff->get_id(), false);
    return true;
}

// Decides whether a bypassed register can go. One that is not simple stays, one without a location
// may go, and a placed one depends on an option that is off by default and on where its driver
// sits.
bool GANDE_DESIGN::bypassed_ff_may_be_swept(const KRB_ATOM_NODE* ff, const MOLP_PLACE_INFO* place_info) const
{
    if (!HEP_UTPL_UTIL::is_ff_atom_a_simple_ff(ff)) return false;
    if (ff->get_location_index() == NO_LOCATION) return true;
    if (!cfg_is_on("gande_ppr_sweep_bypass_ff", false)) return false;
    const KRB_ATOM_ITERM* data = ff->get_input_term_by_type(DB_DATA_IN);
    const KRB_ATOM_OTERM* source = data != nullptr ? data->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
    // With no placed combinational driver there is no shared position to compare, so the register
    // may go.
    if (driver == nullptr || driver->get_location_index() == NO_LOCATION || driver->is_ff()) return true;
    const MOLP_PLACE_BLOCK* mine = place_info->get_place_block(ff->get_location_index() & LOCATION_INDEX_BITS);
    const MOLP_PLACE_BLOCK* theirs = place_info->get_place_block(driver->get_location_index() & LOCATION_INDEX_BITS);
    if (mine == nullptr || theirs == nullptr) return true;
    // Swept when it sits apart from its driver. Integer division puts z 0 to 5 in one group and 6
    // to 11 in the next, so at the same x and y a pair at z 4 and 5 keeps the register, while a
    // pair at 5 and 6 lets it go.
    return mine->get_x() != theirs->get_x() || mine->get_y() != theirs->get_y() ||
           mine->get_z() / 6 != theirs->get_z() / 6;
}

// Joins the loads of the register directly to whatever drives its data input and then removes it.
// This suits only a register that passes its data through; on a working one it would take away a
// clock of delay.
void GANDE_DESIGN::sweep_bypassed_ff(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu)
{
    KRB_ATOM_OTERM* bypass_q = ff->get_output_term_by_type(DB_REG_OUT);
    if (bypass_q == nullptr) GANDE_INTERNAL_ERROR("bypass_q != 0", GANDE_POWER_UP_SOURCE);
    const KRB_ATOM_ITERM* data = ff->get_input_term_by_type(DB_DATA_IN);
    KRB_ATOM_OTERM* source = data != nullptr ? data->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    std::vector<KRB_ATOM_ITERM*> loads;
    for (KRB_ATOM_ITERM* load : bypass_q->fanout(KRB_TRAVERSE::HIERARCHICAL)) loads.push_back(load);
    for (KRB_ATOM_ITERM* load : loads) {
        if (source != nullptr) {
            amu->change_source(load, source, 0);
        } else {
            // A register that passes a constant leaves its loads tied to it.
            disconnect_iterm(load);
            // If the data input is missing or not tied to a constant, neither branch applies and
            // the load stays disconnected.
            if (data != nullptr && data->is_vcc()) load->set_vcc();
            else if (data != nullptr && data->is_gnd()) amu->tie_to_ground(load);
        }
    }
    amu->remove_atom(ff, 1);
}
