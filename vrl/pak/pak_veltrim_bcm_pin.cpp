#include "vrl/pak/pak_veltrim_bcm_pin.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_enum_translators.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_valid_pin.h"
#include "vrl/pak/pak_wapl_util.h"

#include <boost/regex.hpp>

namespace {

const char* const PAK_VELTRIM_BCM_PIN_SOURCE = "pak_veltrim_bcm_pin";

const auto PAD_INT_RT_PRESET_P_WIDTH = static_cast<DEV_PAD_INT_DATA_ENUM>(30);
const auto PAD_INT_RT_PRESET_N_WIDTH = static_cast<DEV_PAD_INT_DATA_ENUM>(31);

} // namespace

PAK_VELTRIM_BCM_PIN::PAK_VELTRIM_BCM_PIN(KRB_ATOM_NODE* atom, PAK_ORACLE* oracle) : PAK_VELTRIM_PIN(atom, oracle) {}

PAK_VELTRIM_BCM_PIN::~PAK_VELTRIM_BCM_PIN() = default;

void PAK_VELTRIM_BCM_PIN::require_korvel() const
{
    if (get_family() != DEV_FAMILY_KORVEL) PAK_INTERNAL_ERROR("Family unsupported by PAK_VELTRIM_BCM_PIN", PAK_VELTRIM_BCM_PIN_SOURCE);
}

std::string PAK_VELTRIM_BCM_PIN::get_wapl_attribute(PAK_WAPL_KEYWORD_ENUM keyword) const
{
    return PAK_WAPL_UTIL::get_wapl_attribute(*this, keyword);
}

bool PAK_VELTRIM_BCM_PIN::get_ram_bus_hold() const { return m_hep_io->get_bus_hold(m_pad_atom); }

bool PAK_VELTRIM_BCM_PIN::get_weak_pull_up() const { return m_hep_io->get_weak_pull_up(m_pad_atom); }

bool PAK_VELTRIM_BCM_PIN::get_open_drain() const { return open_drain_rule(PAK_VELTRIM_BCM_PIN_SOURCE); }

KRB_ATOM_NODE* PAK_VELTRIM_BCM_PIN::get_complement() const { return complement_rule(PAK_VELTRIM_BCM_PIN_SOURCE, "PAK_VELTRIM_BCM_PIN"); }

PAK_INT_PAIR PAK_VELTRIM_BCM_PIN::get_bit_settings() const
{
    if (!is_split_output()) return {-1, -1};
    PAK_ORACLE* oracle = get_oracle_object();
    if (!oracle->is_bcm_based_flow()) return bit_settings_from_attributes(PAK_VELTRIM_BCM_PIN_SOURCE);
    return PAK_WAPL_UTIL::get_drive_strength_bit_setting(*this, oracle->get_family_enum());
}

int PAK_VELTRIM_BCM_PIN::get_lvrten_bit() const { return PAK_WAPL_UTIL::get_bits_as_int(*this, PAK_BIT_LVRTEN); }

int PAK_VELTRIM_BCM_PIN::get_rbiasen_bit() const { return PAK_WAPL_UTIL::get_bits_as_int(*this, PAK_BIT_RBIASEN); }

PAK_SLEW_CONTROL_ENUM PAK_VELTRIM_BCM_PIN::get_slew_rate() const
{
    return get_slew_control_enum(get_wapl_attribute(PAK_WAPL_KEYWORD_SE_SLEW_RATE));
}

PAK_INT_PAIR PAK_VELTRIM_BCM_PIN::get_slew_bit() const
{
    require_korvel();
    return {PAK_WAPL_UTIL::get_bits(*this, PAK_BIT_SE_SLEW, "rslewp"),
            PAK_WAPL_UTIL::get_bits(*this, PAK_BIT_SE_SLEW, "rslewn")};
}

bool PAK_VELTRIM_BCM_PIN::get_differential_positive() const
{
    if (!is_differential()) return false;
    if (m_hep_io->is_differential_positive(m_pad_atom)) return true;
    PAK_IO_DIRECTION_ENUM direction = get_io_direction();
    if (direction == PAK_IO_DIRECTION_OUTPUT || direction == PAK_IO_DIRECTION_BIDIR) {
        const KRB_ATOM_OTERM* positive_out = m_buf_atom->get_output_term_by_type(DB_BUFFER_OUT);
        if (positive_out != nullptr && positive_out->has_fanout(KRB_TRAVERSE::HIERARCHICAL))
            return is_positive_pad(m_pad_atom);
        return driven_by_positive_pseudo_output(PAK_VELTRIM_BCM_PIN_SOURCE);
    }
    return is_positive_input(PAK_VELTRIM_BCM_PIN_SOURCE);
}

PAK_VOD_SELECT_ENUM PAK_VELTRIM_BCM_PIN::get_vod() const
{
    if (!is_split_output() || !is_differential() || !is_true_differential()) return PAK_VOD_SELECT_INVALID;
    return get_vod_select_enum(get_wapl_attribute(PAK_WAPL_KEYWORD_VOD));
}

PAK_PREEMPHASIS_SELECT_ENUM PAK_VELTRIM_BCM_PIN::get_preemphasis() const
{
    if (!is_split_output() || !is_differential() || !is_true_differential()) return PAK_PREEMPHASIS_SELECT_INVALID;
    return get_preemphasis_select_enum(get_wapl_attribute(PAK_WAPL_KEYWORD_LVDS_PRE_EMPHASIS));
}

PAK_PREEMPHASIS_STRENGTH_ENUM PAK_VELTRIM_BCM_PIN::get_preemphasis_strength() const
{
    if (!is_split_output() || is_true_differential()) return PAK_PREEMPHASIS_STRENGTH_INVALID;
    return get_preemphasis_strength_enum(get_wapl_attribute(PAK_WAPL_KEYWORD_SE_PRE_EMPHASIS));
}

PAK_PREEMPHASIS_DURATION_ENUM PAK_VELTRIM_BCM_PIN::get_preemphasis_duration() const
{
    if (!is_split_output() || is_true_differential()) return PAK_PREEMPHASIS_DURATION_INVALID;
    return get_preemphasis_duration_enum(get_wapl_attribute(PAK_WAPL_KEYWORD_SE_PRE_EMPHASIS_DURATION));
}

int PAK_VELTRIM_BCM_PIN::get_kicker_delay_bit() const
{
    require_korvel();
    return PAK_WAPL_UTIL::get_bits_as_int(*this, PAK_BIT_SE_KICKER_DELAY) / 2;
}

int PAK_VELTRIM_BCM_PIN::get_termination() const { return PAK_VALID_PIN::get_termination(this); }

PAK_INT_PAIR PAK_VELTRIM_BCM_PIN::get_linearization_bit() const
{
    require_korvel();
    bool odd = get_io_decoder_number() % 2 == 1;
    int p_side =
        PAK_WAPL_UTIL::get_bits(*this, PAK_BIT_LINEARIZATION_CTRL, odd ? "rlinp1" : "rlinp0_wire", odd ? 4 : 8);
    int n_side = PAK_WAPL_UTIL::get_bits(*this, PAK_BIT_LINEARIZATION_CTRL, "rlinn", 4);
    return {p_side & 0xF, n_side & 0xF};
}

PAK_INT_PAIR PAK_VELTRIM_BCM_PIN::get_rt_bit_settings() const
{
    int p_width = get_pad_property(PAD_INT_RT_PRESET_P_WIDTH);
    int n_width = get_pad_property(PAD_INT_RT_PRESET_N_WIDTH);
    require_korvel();
    return {PAK_WAPL_UTIL::get_bits(*this, PAK_BIT_RT_PRESETP, "rpcrtp", p_width),
            PAK_WAPL_UTIL::get_bits(*this, PAK_BIT_RT_PRESETN, "rpcrtn", n_width)};
}

int PAK_VELTRIM_BCM_PIN::get_differential_termination() const
{
    static const boost::regex on_setting("(\\w+)_ON");
    return boost::regex_match(get_wapl_attribute(PAK_WAPL_KEYWORD_DIFF_OUTPUT_TERMINATION), on_setting) ? 1 : 0;
}

PAK_DELAY_CHAIN_ENUM PAK_VELTRIM_BCM_PIN::get_delay_chain() const { return PAK_DELAY_CHAIN_NODELAY; }

PAK_INPUT_SELECT_ENUM PAK_VELTRIM_BCM_PIN::input_select(PAK_WAPL_KEYWORD_ENUM keyword) const
{
    if (!m_pad_atom->is_input()) PAK_INTERNAL_ERROR("Pin is not input", PAK_VELTRIM_BCM_PIN_SOURCE);
    std::string text = get_wapl_attribute(keyword);
    PAK_INPUT_SELECT_ENUM retval = PAK_INPUT_SELECT_INVALID;
    if (pak_exists_pak_input_select_enum_by_string(text.c_str()))
        retval = pak_get_pak_input_select_enum_by_string(text.c_str());
    PAK_ASSERT(retval != PAK_INPUT_SELECT_INVALID, PAK_VELTRIM_BCM_PIN_SOURCE);
    return retval;
}

PAK_INPUT_SELECT_ENUM PAK_VELTRIM_BCM_PIN::get_lvdsin_select() const
{
    return input_select(PAK_WAPL_KEYWORD_LVDS_INPUT_SELECT);
}

PAK_INPUT_SELECT_ENUM PAK_VELTRIM_BCM_PIN::get_se_input_select() const
{
    return input_select(PAK_WAPL_KEYWORD_SE_INPUT_SELECT);
}

PAK_INPUT_SELECT_ENUM PAK_VELTRIM_BCM_PIN::get_dqsin_select() const
{
    return input_select(PAK_WAPL_KEYWORD_DQSIN_SELECT);
}

bool PAK_VELTRIM_BCM_PIN::is_hssi_pin() const
{
    return m_pad_atom->is_hssi() || HEP_ATOM_IO::is_hssi_only_io_standard(get_io_standard()) ||
           HEP_ATOM_IO::is_hssi_only_oct_impedance(get_oct_impedance());
}
