// The RAM-enable conversion of the fitter-operations library (see
// VOSK_RAM_ENABLE_CONVERSION_UTIL in vosk_utility_bodies.h).
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_env.h"
#include "fitter_vosk/vosk_utility_bodies.h"

#include <vector>

namespace {

// The RAM block's enables, as the RAM atoms of the design files name them.
constexpr auto RAM_WRITE_ENABLE = static_cast<DB_INPUT_PORT_TYPE>(86);
constexpr auto RAM_READ_ENABLE = static_cast<DB_INPUT_PORT_TYPE>(87);
constexpr auto RAM_CLOCK_ENABLE = DB_ENA;
// Cell inputs in the order gate_port() fills them. Its input list may hold at most three ports,
// because the slot index is not checked.
constexpr DB_INPUT_PORT_TYPE GATE_INPUTS[] = {DB_DATA_A, DB_DATA_B, DB_DATA_C};

// True only for a real signal: a missing, open or constant input counts as not driven. gate_port()
// relies on this, since it uses the terminal and its source without testing either for null.
bool ram_port_driven(const KRB_ATOM_NODE* ram, DB_INPUT_PORT_TYPE port)
{
    const KRB_ATOM_ITERM* iterm = ram->get_input_term_by_type(port);
    return iterm != nullptr && iterm->is_connected() && !iterm->is_vcc_or_gnd();
}

// A RAM qualifies when its clock enable and at least one of the write and read enables carry
// signals. With the write enable driven but the clock enable tied high, it is left alone.
bool ram_needs_enable_update(const KRB_ATOM_NODE* ram)
{
    return ram->is_ram() && ram_port_driven(ram, RAM_CLOCK_ENABLE) &&
           (ram_port_driven(ram, RAM_WRITE_ENABLE) || ram_port_driven(ram, RAM_READ_ENABLE));
}

} // namespace

// Uses the same test as the conversion, so true means that perform_ram_enable_conversion() would
// find at least one RAM to convert.
bool VOSK_RAM_ENABLE_CONVERSION_UTIL::do_any_block_rams_need_netlist_updates()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr || env->get_atom_netlist() == nullptr) return false;
    for (const KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (ram_needs_enable_update(atom)) return true;
    return false;
}

bool VOSK_RAM_ENABLE_CONVERSION_UTIL::perform_ram_enable_conversion()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr || env->get_atom_netlist() == nullptr) return false;
    // The RAMs are collected first, so the netlist is not being walked while cells are created and
    // nets rewired.
    std::vector<KRB_ATOM_NODE*> rams;
    for (KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (ram_needs_enable_update(atom)) rams.push_back(atom);
    bool ok = true;
    for (KRB_ATOM_NODE* ram : rams) {
        // The conversion stands left of the && so that it runs even after an earlier RAM has
        // failed. The last branch needs no test: a collected RAM without a driven write enable has
        // a driven read enable.
        if (ram_port_driven(ram, RAM_WRITE_ENABLE) && ram_port_driven(ram, RAM_READ_ENABLE))
            ok = do_dual_conversion(ram) && ok;
        else if (ram_port_driven(ram, RAM_WRITE_ENABLE))
            ok = do_wren_conversion(ram) && ok;
        else
            ok = do_rden_conversion(ram) && ok;
    }
    return ok;
}

// Feeds the sources of the listed ports into the cell and puts the cell's output in front of one
// port. With the write enable driven by W and the clock enable by C, the cell gets W on its first
// input and C on its second, and then drives the write enable. A missing cell or output returns
// false before any net is changed.
bool VOSK_RAM_ENABLE_CONVERSION_UTIL::gate_port(KRB_ATOM_NODE* ram, KRB_ATOM_NODE* gate, DB_INPUT_PORT_TYPE port,
                                                std::initializer_list<DB_INPUT_PORT_TYPE> inputs)
{
    if (gate == nullptr) return false;
    KRB_ATOM_OTERM* out = gate->get_output_term_by_type(DB_COMB_OUT);
    if (out == nullptr) return false;
    std::size_t slot = 0;
    for (DB_INPUT_PORT_TYPE input : inputs) {
        KRB_ATOM_OTERM* source = ram->get_input_term_by_type(input)->get_source();
        KRB_ATOM_ITERM* gate_input = gate->create_iterm_by_type(GATE_INPUTS[slot++]);
        source->insert_fanout(gate_input);
        // The gate uses what it is driven by: timing reads the flag.
        gate_input->set_used(true);
    }
    // This comes after the loop because the port is itself among the inputs: its old driver has to
    // be read for the cell before the port is taken off it.
    KRB_ATOM_ITERM* sink = ram->get_input_term_by_type(port);
    sink->get_source()->delete_fanout(sink);
    out->insert_fanout(sink);
    return true;
}

bool VOSK_RAM_ENABLE_CONVERSION_UTIL::do_wren_conversion(KRB_ATOM_NODE* ram)
{
    return gate_port(ram, create_ram_enable_and_lcell(ram), RAM_WRITE_ENABLE, {RAM_WRITE_ENABLE, RAM_CLOCK_ENABLE});
}

bool VOSK_RAM_ENABLE_CONVERSION_UTIL::do_rden_conversion(KRB_ATOM_NODE* ram)
{
    return gate_port(ram, create_ram_enable_or_lcell(ram), RAM_READ_ENABLE, {RAM_READ_ENABLE, RAM_CLOCK_ENABLE});
}

// All three enables feed the cell, but only the write enable port is reconnected; the read enable
// keeps its driver.
bool VOSK_RAM_ENABLE_CONVERSION_UTIL::do_dual_conversion(KRB_ATOM_NODE* ram)
{
    return gate_port(ram, create_ram_enable_dual_lcell(ram), RAM_WRITE_ENABLE,
                     {RAM_WRITE_ENABLE, RAM_READ_ENABLE, RAM_CLOCK_ENABLE});
}
