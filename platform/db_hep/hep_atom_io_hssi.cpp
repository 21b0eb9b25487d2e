/*
 * Finds the transceiver receiver or transmitter atom connected to an I/O pad, and tells which
 * voltages a power supply can have on the current device. The receiver search follows fan-outs
 * away from the pad and the transmitter search follows sources back towards the drivers, in both
 * cases directly or through one I/O buffer. The termination getters run such a search first and
 * then read the setting from the atom found, not from the pad. The supply query is independent of
 * the netlist and works from package and device data.
 */
#include "db_hep/hep_atom_io.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_dev/dev_power_supply_info.h"
#include "vlg_yust/yust_utility.h"

#include <tuple>

bool HEP_ATOM_IO::is_hssi_pma_rx(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    const KRB_ATOM_TYPE type = atom->get_atom_type();
    return type == KRB_ATOM_MIRADONTE_HSSI_PMA_RX_ENUM || type == KRB_ATOM_KORVEL_HSSI_PMA_RX_ENUM;
}

bool HEP_ATOM_IO::is_hssi_pma_tx(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    const KRB_ATOM_TYPE type = atom->get_atom_type();
    return type == KRB_ATOM_MIRADONTE_HSSI_PMA_TX_ENUM || type == KRB_ATOM_KORVEL_HSSI_PMA_TX_ENUM;
}

KRB_ATOM_NODE* HEP_ATOM_IO::get_hssi_rx_pma_from_pad(const KRB_ATOM_NODE* pad)
{
    if (pad == nullptr || !pad->is_io_pad()) return nullptr;
    // The pad itself, then its input buffers: the receiver sits on one of
    // their fan-outs.
    std::vector<const KRB_ATOM_NODE*> readers{pad};
    for (const KRB_ATOM_OTERM* oterm : pad->oterms())
        for (const KRB_ATOM_ITERM* fanout : oterm->fanout())
            if (fanout->get_node()->is_io_ibuf()) readers.push_back(fanout->get_node());
    // The pad is first in the list, so a receiver it feeds directly wins over one behind an input
    // buffer.
    for (const KRB_ATOM_NODE* reader : readers)
        for (const KRB_ATOM_OTERM* oterm : reader->oterms())
            for (const KRB_ATOM_ITERM* fanout : oterm->fanout())
                if (is_hssi_pma_rx(fanout->get_node())) return fanout->get_node();
    return nullptr;
}

KRB_ATOM_NODE* HEP_ATOM_IO::get_hssi_tx_pma_from_pad(const KRB_ATOM_NODE* pad)
{
    if (pad == nullptr || !pad->is_io_pad()) return nullptr;
    // Same scheme as the receiver search but against the signal flow: the pad first, then the
    // output buffers that drive it.
    std::vector<const KRB_ATOM_NODE*> drivers{pad};
    for (const KRB_ATOM_ITERM* iterm : pad->iterms()) {
        const KRB_ATOM_OTERM* source = iterm->get_source();
        if (source != nullptr && source->get_node()->is_io_obuf()) drivers.push_back(source->get_node());
    }
    for (const KRB_ATOM_NODE* driven : drivers) {
        for (const KRB_ATOM_ITERM* iterm : driven->iterms()) {
            const KRB_ATOM_OTERM* source = iterm->get_source();
            if (source != nullptr && is_hssi_pma_tx(source->get_node())) return source->get_node();
        }
    }
    return nullptr;
}

bool HEP_ATOM_IO::get_hssi_rx_pma_oct_setting_from_pad(const KRB_ATOM_NODE* pad,
                                                       DEV_OCT_IMPEDANCE_MATCHING_ENUM* oct) const
{
    const KRB_ATOM_NODE* rx = get_hssi_rx_pma_from_pad(pad);
    if (rx == nullptr) return false;
    // True means that a receiver was found, even when its termination reads as invalid. Pass a
    // null oct to ask just that.
    if (oct != nullptr) *oct = get_input_oct_impedance(rx);
    return true;
}

bool HEP_ATOM_IO::get_hssi_tx_pma_oct_setting_from_pad(const KRB_ATOM_NODE* pad,
                                                       DEV_OCT_IMPEDANCE_MATCHING_ENUM* oct) const
{
    const KRB_ATOM_NODE* tx = get_hssi_tx_pma_from_pad(pad);
    if (tx == nullptr) return false;
    if (oct != nullptr) *oct = get_output_oct_impedance(tx);
    return true;
}

// The caller's array is indexed by voltage and needs room for DEV_VOLTAGE_MAX entries. Entries are
// set to true but not cleared here, so initialise it before the call.
bool HEP_ATOM_IO::get_power_supply_voltage(const DEV_PKG_INFO* pkg_info, DEV_POWER_SUPPLY_ENUM supply,
                                           bool* supported) const
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // The voltages below come from the current device, so the package must be that device's own.
    if (pkg_info == nullptr || supported == nullptr || device == nullptr || device->get_pkg_info() != pkg_info)
        return false;
    bool has_pin = false;
    for (unsigned int pin = 0; pin < pkg_info->get_number_of_pins() && !has_pin; ++pin) {
        has_pin = pkg_info->is_valid_pin_int_enum(pin, DEV_PIN_INT_SUPPLY_TYPE) &&
                  pkg_info->get_pin_int_data(pin, DEV_PIN_INT_SUPPLY_TYPE) == supply;
    }
    // A supply that no package pin carries has no voltage to report, whatever the device tables
    // list.
    if (!has_pin) return false;
    const DEV_POWER_SUPPLY_INFO* supplies = device->get_power_supply_info();
    bool found = false;
    auto mark = [&](DEV_VOLTAGE_ENUM voltage) {
        // The bounds check protects the array index: a millivolt value with no matching enum must
        // not mark an entry.
        if (voltage <= DEV_VOLTAGE_INVALID || voltage >= DEV_VOLTAGE_MAX) return;
        supported[voltage] = true;
        found = true;
    };
    // VCCPGM takes the union of the voltages over all configuration modes; the other supplies are
    // looked up by the first element of the table key.
    if (supply == DEV_POWER_SUPPLY_VCCPGM) {
        for (const auto& [mode, voltages] : supplies->get_all_configuration_voltages())
            for (DEV_VOLTAGE_ENUM voltage : voltages) mark(voltage);
    } else {
        for (const auto& [key, mv] : supplies->get_voltages())
            if (std::get<0>(key) == supply) mark(DEV_OPERATING_CONDITIONS::voltage_mv_to_enum(mv));
    }
    return found;
}
