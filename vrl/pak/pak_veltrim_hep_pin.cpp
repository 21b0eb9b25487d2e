#include "vrl/pak/pak_veltrim_hep_pin.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_cdr_util.h"
#include "db_hep/hep_wob_assignment_util.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_valid_pin.h"

#include <vector>

namespace {

const char* const PAK_VELTRIM_HEP_PIN_SOURCE = "pak_veltrim_hep_pin";
const auto DQS_WIDTH_VARIABLE = static_cast<WOB_VARIABLE_TYPE_ENUM>(978);

} // namespace

PAK_VELTRIM_HEP_PIN::PAK_VELTRIM_HEP_PIN(KRB_ATOM_NODE* atom, PAK_ORACLE* oracle) : PAK_VELTRIM_PIN(atom, oracle) {}

PAK_VELTRIM_HEP_PIN::~PAK_VELTRIM_HEP_PIN() = default;

bool PAK_VELTRIM_HEP_PIN::get_ram_bus_hold() const { return m_hep_io->get_bus_hold(m_pad_atom); }

bool PAK_VELTRIM_HEP_PIN::get_weak_pull_up() const { return m_hep_io->get_weak_pull_up(m_pad_atom); }

bool PAK_VELTRIM_HEP_PIN::get_open_drain() const { return open_drain_rule(PAK_VELTRIM_HEP_PIN_SOURCE); }

KRB_ATOM_NODE* PAK_VELTRIM_HEP_PIN::get_complement() const { return complement_rule(PAK_VELTRIM_HEP_PIN_SOURCE, "PAK_VELTRIM_HEP_PIN"); }

PAK_INT_PAIR PAK_VELTRIM_HEP_PIN::get_bit_settings() const
{
    if (!is_split_output()) return {-1, -1};
    return bit_settings_from_attributes(PAK_VELTRIM_HEP_PIN_SOURCE);
}

PAK_SLEW_CONTROL_ENUM PAK_VELTRIM_HEP_PIN::get_slew_rate() const
{
    const LOF_INTERFACE* lof_iface = lof_current_interface();
    PAK_ASSERT(lof_iface != nullptr, PAK_VELTRIM_HEP_PIN_SOURCE);
    std::uint32_t raw = static_cast<std::uint32_t>(-1);
    bool has_slew_rate = lof_iface->get_uint_data(m_buf_atom, LOF_UINT_IO_SLEW_RATE_SETTING, &raw);
    PAK_ASSERT(has_slew_rate == true, PAK_VELTRIM_HEP_PIN_SOURCE);
    return get_slew_control_enum(static_cast<int>(raw));
}

PAK_INT_PAIR PAK_VELTRIM_HEP_PIN::get_slew_bit() const { return PAK_VALID_PIN::get_slew_bit(this); }

bool PAK_VELTRIM_HEP_PIN::get_differential_positive() const
{
    if (!is_differential()) return false;
    if (m_hep_io->is_differential_positive(m_pad_atom)) return true;
    PAK_IO_DIRECTION_ENUM direction = get_io_direction();
    if (direction == PAK_IO_DIRECTION_OUTPUT || direction == PAK_IO_DIRECTION_BIDIR)
        return driven_by_positive_pseudo_output(PAK_VELTRIM_HEP_PIN_SOURCE);
    return is_positive_input(PAK_VELTRIM_HEP_PIN_SOURCE);
}

PAK_VOD_SELECT_ENUM PAK_VELTRIM_HEP_PIN::get_vod() const
{
    if (!is_split_output() || !is_differential() || !is_true_differential()) return PAK_VOD_SELECT_INVALID;
    const LOF_INTERFACE* lof_iface = lof_current_interface();
    PAK_ASSERT(lof_iface != nullptr, PAK_VELTRIM_HEP_PIN_SOURCE);
    std::uint32_t raw = static_cast<std::uint32_t>(-1);
    bool has_vod_setting = lof_iface->get_uint_data(m_buf_atom, LOF_UINT_IO_VOD_SETTING, &raw);
    PAK_ASSERT(has_vod_setting == true, PAK_VELTRIM_HEP_PIN_SOURCE);
    return get_vod_select_enum(static_cast<int>(raw));
}

int PAK_VELTRIM_HEP_PIN::raw_preemphasis() const
{
    if (!is_split_output()) return -1;
    const DEV_IO_STANDARD_DESC* desc = get_io_standard_desc();
    PAK_ASSERT(desc != nullptr, PAK_VELTRIM_HEP_PIN_SOURCE);
    if (!desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PRE_EMPHASIS) &&
        !(is_differential() && is_true_differential()))
        return -1;
    const LOF_INTERFACE* lof_iface = lof_current_interface();
    PAK_ASSERT(lof_iface != nullptr, PAK_VELTRIM_HEP_PIN_SOURCE);
    std::uint32_t raw = static_cast<std::uint32_t>(-1);
    bool has_preemphasis_setting = lof_iface->get_uint_data(m_buf_atom, LOF_UINT_IO_PRE_EMPHASIS_SETTING, &raw);
    PAK_ASSERT(has_preemphasis_setting == true, PAK_VELTRIM_HEP_PIN_SOURCE);
    return static_cast<int>(raw);
}

PAK_PREEMPHASIS_SELECT_ENUM PAK_VELTRIM_HEP_PIN::get_preemphasis() const
{
    int raw = raw_preemphasis();
    return raw == -1 ? PAK_PREEMPHASIS_SELECT_INVALID : get_preemphasis_select_enum(raw);
}

PAK_PREEMPHASIS_STRENGTH_ENUM PAK_VELTRIM_HEP_PIN::get_preemphasis_strength() const
{
    int raw = raw_preemphasis();
    return raw == -1 ? PAK_PREEMPHASIS_STRENGTH_INVALID : get_preemphasis_strength_enum(raw);
}

PAK_PREEMPHASIS_DURATION_ENUM PAK_VELTRIM_HEP_PIN::get_preemphasis_duration() const
{
    return PAK_PREEMPHASIS_DURATION_INVALID;
}

int PAK_VELTRIM_HEP_PIN::get_kicker_delay_bit() const { return PAK_VALID_PIN::get_kicker_delay_bit(this); }
int PAK_VELTRIM_HEP_PIN::get_termination() const { return PAK_VALID_PIN::get_termination(this); }
PAK_INT_PAIR PAK_VELTRIM_HEP_PIN::get_linearization_bit() const { return PAK_VALID_PIN::get_linearization_bit(this); }
PAK_INT_PAIR PAK_VELTRIM_HEP_PIN::get_rt_bit_settings() const { return PAK_VALID_PIN::get_rt_bit_settings(this); }
PAK_DELAY_CHAIN_ENUM PAK_VELTRIM_HEP_PIN::get_delay_chain() const { return PAK_DELAY_CHAIN_NODELAY; }

bool PAK_VELTRIM_HEP_PIN::is_hssi_pin() const
{
    return HEP_CDR_UTIL::is_hssi_differential_pin(m_pad_atom) ||
           HEP_ATOM_IO::is_hssi_only_io_standard(get_io_standard()) ||
           HEP_ATOM_IO::is_hssi_only_oct_impedance(get_oct_impedance());
}

bool PAK_VELTRIM_HEP_PIN::is_dq_signal() const { return m_hep_io->is_dq(m_pad_atom); }

bool PAK_VELTRIM_HEP_PIN::is_dqs_signal() const { return m_hep_io->is_dqs(m_pad_atom); }

int PAK_VELTRIM_HEP_PIN::get_dqs_width() const
{
    const KRB_CHIP_DB_ENTRY* chip = m_pad_atom->get_chip_entry();
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    PAK_ASSERT(netlist != nullptr, PAK_VELTRIM_HEP_PIN_SOURCE);

    std::vector<const KRB_ATOM_OTERM*> terminals;
    for (KRB_ATOM_ITERATOR it(netlist, KRB_TRAVERSE::HIERARCHICAL); !it.at_end(); ++it) {
        const KRB_ATOM_NODE* atom = *it;
        PAK_ASSERT(atom != nullptr, PAK_VELTRIM_HEP_PIN_SOURCE);
        if (atom->is_pin() || atom->is_io_ibuf() || atom->is_io_obuf())
            terminals.push_back(atom->get_preferred_oterm());
    }
    const KRB_ATOM_OTERM* oterm = m_pad_atom->get_preferred_oterm();
    PAK_ASSERT(oterm != nullptr, PAK_VELTRIM_HEP_PIN_SOURCE);

    HEP_WOB_ASSIGNMENT_LIST assignments;
    HEP_WOB_ASSIGNMENT_UTIL::get_wob_assignments(DQS_WIDTH_VARIABLE, true, terminals, oterm, assignments);
    if (assignments.empty()) return -1;
    PAK_ASSERT(assignments.size() == 1, PAK_VELTRIM_HEP_PIN_SOURCE);
    return assignments.front().second;
}
