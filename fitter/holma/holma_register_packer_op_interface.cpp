/*
 * Supplies the outside packer with family-specific parts and with a rough cost for a connection.
 * The create methods build a packer, remember it in a field and return the same pointer, so the
 * caller and this object refer to one packer until delete_register_packers releases it. The DSP
 * packer comes from an intermediate interface object that has to outlive it. The delay estimate
 * keeps no state: it depends on the kinds of the two atoms and, for some pairs, on the port types
 * of the terminals.
 */
#include "fitter/holma/holma_register_packer_op_interface.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_register_packer_clk_region_callback.h"
#include "kfm_gen/gen_process.h"

#include <cmath>

namespace {

constexpr const char* PACKER_OP_SOURCE = "fitter/holma/holma_register_packer_op_interface";

int delay_scaled(double factor)
{
    return static_cast<int>(std::floor(factor * 208.0));
}

// Comes to 676 after scaling; used for pairs of atoms that the table does not list.
constexpr double DELAY_DEFAULT_FACTOR = 3.25;

} // namespace

HOLMA_REGISTER_PACKER_OP_INTERFACE::~HOLMA_REGISTER_PACKER_OP_INTERFACE() = default;

VOSK_IO_REGISTER_PACKER_INTERFACE* HOLMA_REGISTER_PACKER_OP_INTERFACE::create_io_register_packer(GANDE_ENV* env,
                                                                                               GANDE_DESIGN* design)
{
    m_io_register_packer = new VOSK_LORMA_IO_REGISTER_PACKER_OP(env, design);
    return m_io_register_packer;
}

VOSK_FF_RAM_REGISTER_PACKER* HOLMA_REGISTER_PACKER_OP_INTERFACE::create_ram_register_packer(GANDE_ENV* env)
{
    m_ram_register_packer = new VOSK_FF_RAM_REGISTER_PACKER(env);
    return m_ram_register_packer;
}

VOSK_FF_DSP_REGISTER_PACKER* HOLMA_REGISTER_PACKER_OP_INTERFACE::create_mac_register_packer(GANDE_ENV* env)
{
    m_qdsp_interface = new VOSK_MZ_QDSP_REGISTER_PACKER_INTERFACE(env);
    // The interface is kept in its own field because it makes the DSP packer here and is needed
    // again to delete it.
    if (m_qdsp_interface == nullptr) HOLMA_INTERNAL_ERROR("qdsp_interface", PACKER_OP_SOURCE);
    m_dsp_register_packer = m_qdsp_interface->create_dsp_register_packer();
    if (m_dsp_register_packer == nullptr) HOLMA_INTERNAL_ERROR("m_dsp_register_packer != NULL", PACKER_OP_SOURCE);
    return m_dsp_register_packer;
}

void HOLMA_REGISTER_PACKER_OP_INTERFACE::create_register_packer_legality_listeners(
    std::vector<VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*>& listeners)
{
    if (!listeners.empty()) HOLMA_INTERNAL_ERROR("listeners.empty()", PACKER_OP_SOURCE);
    // The listener's constructor reads the current environment to choose its legality engine, so
    // the environment should be in place before this call.
    auto* listener = new HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK();
    if (listener == nullptr) HOLMA_INTERNAL_ERROR("listener", PACKER_OP_SOURCE);
    listeners.push_back(listener);
}

// Each field is set to null after its release, so a second call finds nothing to do and the create
// methods can be used again.
void HOLMA_REGISTER_PACKER_OP_INTERFACE::delete_register_packers()
{
    if (m_io_register_packer != nullptr) {
        delete m_io_register_packer;
        m_io_register_packer = nullptr;
    }
    if (m_dsp_register_packer != nullptr) {
        // The DSP packer goes back to the interface that made it, and only then is the interface
        // itself deleted; the reverse order would call through a dead object.
        m_qdsp_interface->delete_dsp_register_packer(m_dsp_register_packer);
        m_dsp_register_packer = nullptr;
        delete m_qdsp_interface;
        m_qdsp_interface = nullptr;
    }
    if (m_ram_register_packer != nullptr) {
        delete m_ram_register_packer;
        m_ram_register_packer = nullptr;
    }
}

// Tests the driver's kind first and then the sink's, and the first match wins. The flag is left
// untouched for ordinary connections, so a caller must set it to false beforehand to read it
// afterwards.
int HOLMA_REGISTER_PACKER_OP_INTERFACE::get_delay_for_connection(const KRB_ATOM_OTERM* driver,
                                                                 const KRB_ATOM_ITERM* sink,
                                                                 bool* is_dedicated) const
{
    gen_hack_warning(PACKER_OP_SOURCE, 155, "holma", 19515,
                     "HOLMA_REGISTER_PACKER_OP_INTERFACE::get_delay_for_connection gives fixed delays and is still "
                     "to be implemented");
    const KRB_ATOM_NODE* from = driver->get_node();
    const KRB_ATOM_NODE* to = sink->get_node();
    const DB_OUTPUT_PORT_TYPE u_out = driver->get_any_usage_as();
    const DB_INPUT_PORT_TYPE u_in = sink->get_any_usage_as();
    auto dedicated = [is_dedicated] {
        if (is_dedicated != nullptr) *is_dedicated = true;
        return 0;
    };

    if (from->is_lcell_comb()) {
        if (to->is_pin() || to->is_io_ibuf()) HOLMA_INTERNAL_ERROR("lcell cannot drive pads or ibufs, only obufs", PACKER_OP_SOURCE);
        if (to->is_io_obuf()) return delay_scaled(6.175);
        if (to->is_ram()) return delay_scaled(3.451);
        if (to->is_mac_mult()) return delay_scaled(3.509);
        // The two special output port types return final delays, 45 and 320, that do not pass
        // through the scaling; other outputs cost 488.
        if (to->is_lcell_comb()) {
            if (u_out == 0) return 45;
            if (u_out == 252) return 320;
            return delay_scaled(2.349);
        }
        // The input port decides: types 0 and 32 cost 416, type 20 costs 104, the rest 488. These
        // three types are the ones get_packing_input_ports_for_register hands out.
        if (to->is_ff()) {
            if (u_in == 0 || u_in == 32) return delay_scaled(2.0);
            if (u_in == 20) return delay_scaled(0.5);
            return delay_scaled(2.349);
        }
        return delay_scaled(DELAY_DEFAULT_FACTOR);
    }
    // Same figures as for a logic cell driver, but ports are not told apart: a logic cell or
    // register sink costs 488 whatever its port.
    if (from->is_ff()) {
        if (to->is_pin() || to->is_io_ibuf()) HOLMA_INTERNAL_ERROR("ff cannot drive pads or ibufs, only obufs", PACKER_OP_SOURCE);
        if (to->is_io_obuf()) return delay_scaled(6.175);
        if (to->is_ram()) return delay_scaled(3.451);
        if (to->is_mac_mult()) return delay_scaled(3.509);
        if (to->is_lcell_comb() || to->is_ff()) return delay_scaled(2.349);
        return delay_scaled(DELAY_DEFAULT_FACTOR);
    }
    if (from->is_pin()) {
        if (to->is_io_ibuf()) return dedicated();
        HOLMA_INTERNAL_ERROR("Pad should only drive ibufs", PACKER_OP_SOURCE);
    }
    if (from->is_io_ibuf()) {
        if (to->is_pin()) HOLMA_INTERNAL_ERROR("Lorma IBUF cannot drive a pad", PACKER_OP_SOURCE);
        if (to->is_io_obuf()) return delay_scaled(4.884);
        if (to->is_ram()) return delay_scaled(7.298);
        if (to->is_mac_mult()) return delay_scaled(6.652);
        if (to->is_lcell_comb() || to->is_ff()) return delay_scaled(4.911);
        return delay_scaled(DELAY_DEFAULT_FACTOR);
    }
    if (from->is_io_obuf()) {
        if (to->is_pin()) return dedicated();
        HOLMA_INTERNAL_ERROR("Pelo IO output buffer should only drive pads", PACKER_OP_SOURCE);
    }
    // A multiplier or another RAM as the sink has no entry of its own here and gets the default
    // 676.
    if (from->is_ram()) {
        if (to->is_pin() || to->is_io_ibuf()) HOLMA_INTERNAL_ERROR("lcell cannot drive pads or ibufs, only obufs", PACKER_OP_SOURCE);
        if (to->is_io_obuf()) return delay_scaled(7.605);
        if (to->is_lcell_comb() || to->is_ff()) return delay_scaled(3.396);
        return delay_scaled(DELAY_DEFAULT_FACTOR);
    }
    if (from->is_mac_out()) {
        if (to->is_lcell_comb() || to->is_ff()) return delay_scaled(2.304);
        return delay_scaled(DELAY_DEFAULT_FACTOR);
    }
    if (from->is_mac_mult()) {
        // Output port types 106 and 107 count as dedicated whatever the sink is; other outputs do
        // so only towards a MAC output atom.
        if (to->is_mac_out() || u_out == 106 || u_out == 107) return dedicated();
        return delay_scaled(DELAY_DEFAULT_FACTOR);
    }
    return delay_scaled(DELAY_DEFAULT_FACTOR);
}

// Clears the vector first, so anything the caller had in it is lost.
void HOLMA_REGISTER_PACKER_OP_INTERFACE::get_packing_input_ports_for_register(std::vector<DB_INPUT_PORT_TYPE>* ports)
{
    ports->clear();
    ports->push_back(static_cast<DB_INPUT_PORT_TYPE>(20));
    ports->push_back(static_cast<DB_INPUT_PORT_TYPE>(32));
    ports->push_back(static_cast<DB_INPUT_PORT_TYPE>(0));
}
