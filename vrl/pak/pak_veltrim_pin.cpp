/*
 * Answers questions about one pin of an atom netlist by passing the pad atom, found once by the
 * constructor, to an atom-utility object and to assignment lookups. Board-model and timing queries
 * look first for an assignment on the pin and then fall back to an I/O standard default or a
 * project-wide setting. What depends on the pin kind ends in not_implemented(), which reports
 * under the virtual source_path(), so a derived class has to override such a method before it can
 * be called. Several getters here build on those virtual methods, so their answers also depend on
 * the derived kind.
 */
#include "vrl/pak/pak_veltrim_pin.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_thr/thr_mutex.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_module.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

const char* const PAK_VELTRIM_PIN_SOURCE = "pak_veltrim_pin";

// Chosen by get_board_model_parameter() when OCT is off but a current strength is set, so that
// this case too can be turned into text by the OCT value lookup.
const auto OCT_WITH_CURRENT_STRENGTH = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(29);
// Both bounds are inclusive. A variable from 1744 to 1747 is answered without asking for a
// default, so widening the range takes the fallback away from the variables added.
const int PAK_VELTRIM_PIN_FIRST_BOARD_TRACE_MODEL_VARIABLE = 1744;
const int PAK_VELTRIM_PIN_LAST_BOARD_TRACE_MODEL_VARIABLE = 1747;

// Takes its argument by value and changes that copy, so the caller's string keeps its case.
std::string pak_veltrim_pin_lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Destroys a pin made for one query when the query ends, however it ends.
class TEMPORARY_PIN {
public:
    // The guard takes over the duty to destroy the pin but does not own the oracle, which must
    // outlive it.
    TEMPORARY_PIN(PAK_ORACLE* oracle, PAK_PIN* pin) : m_oracle(oracle), m_pin(pin) {}
    ~TEMPORARY_PIN() { m_oracle->destroy_pak_pin(m_pin); }
    // A copy would hand the same pin to destroy_pak_pin() twice.
    TEMPORARY_PIN(const TEMPORARY_PIN&) = delete;
    TEMPORARY_PIN& operator=(const TEMPORARY_PIN&) = delete;

private:
    PAK_ORACLE* m_oracle;
    PAK_PIN* m_pin;
};

} // namespace

// The base is built first because the navigation calls below ask it whether the family has split
// I/O atoms. With split atoms, an output pad gives itself as m_pad_atom and the buffer driving it
// as m_buf_atom; an output buffer gives itself as m_buf_atom and the pad it drives as m_pad_atom.
// Without split atoms, both members are the atom passed in.
PAK_VELTRIM_PIN::PAK_VELTRIM_PIN(KRB_ATOM_NODE* atom, PAK_ORACLE* oracle) : PAK_PIN(oracle)
{
    // Checked before either navigation call, since both start by querying the atom.
    PAK_ASSERT(atom != nullptr, PAK_VELTRIM_PIN_SOURCE);
    m_buf_atom = get_io_buffer(atom);
    m_pad_atom = get_io_pad(atom);
    // This object is owned by the pin and released in the destructor. The getters that go through
    // m_hep_io rely on it being set here.
    m_hep_io = allocate_hep_io();
}

PAK_VELTRIM_PIN::~PAK_VELTRIM_PIN()
{
    delete m_hep_io;
    m_hep_io = nullptr;
}

// Does not return, which is why the non-void methods below can consist of this call alone. The
// path comes from the virtual source_path(), so the error names the derived kind rather than this
// base.
void PAK_VELTRIM_PIN::not_implemented() const { PAK_INTERNAL_ERROR("Function is not implemented", source_path()); }

// ---- read from the pad atom --------------------------------------------------------

DEV_IO_STANDARD_ENUM PAK_VELTRIM_PIN::get_io_standard() const
{
    return auto_convert_io_standard(m_hep_io->get_io_standard(m_pad_atom));
}

DEV_CURRENT_STRENGTH_ENUM PAK_VELTRIM_PIN::get_current_strength() const
{
    return m_hep_io->get_current_strength(m_pad_atom);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VELTRIM_PIN::get_input_oct_impedance() const
{
    // Split families hold separate input and output OCT values. The others hold one, so there this
    // getter and get_output_oct_impedance() give the same answer.
    return has_split_io_atom() ? m_hep_io->get_input_oct_impedance(m_pad_atom)
                               : m_hep_io->get_oct_impedance(m_pad_atom);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_VELTRIM_PIN::get_output_oct_impedance() const
{
    return has_split_io_atom() ? m_hep_io->get_output_oct_impedance(m_pad_atom)
                               : m_hep_io->get_oct_impedance(m_pad_atom);
}

PAK_DRIVE_STRENGTH PAK_VELTRIM_PIN::get_drive_strength() const
{
    // The pair is returned as assigned, without resolving it against the I/O standard;
    // get_board_model_parameter() does that on its own copy.
    return PAK_DRIVE_STRENGTH(get_current_strength(), get_output_oct_impedance());
}

PAK_IO_DIRECTION_ENUM PAK_VELTRIM_PIN::get_io_direction() const
{
    // Bidirectional is tested first, so a pad that also answers is_input() or is_output() is still
    // reported as bidirectional.
    if (m_pad_atom->is_bidir()) return PAK_IO_DIRECTION_BIDIR;
    if (m_pad_atom->is_input()) return PAK_IO_DIRECTION_INPUT;
    if (m_pad_atom->is_output()) return PAK_IO_DIRECTION_OUTPUT;
    PAK_INTERNAL_ERROR("Unknown I/O direction", PAK_VELTRIM_PIN_SOURCE);
}

std::string PAK_VELTRIM_PIN::get_pin_name() const
{
    const ZAL_INSTANCE_NAME* iname = m_pad_atom->get_instance_name();
    // An atom outside any name space still has its path text.
    return iname != nullptr ? iname->get_short_hpath(0) : m_pad_atom->get_string_hpath();
}

std::string PAK_VELTRIM_PIN::get_complement_pin_name() const
{
    // Virtual call: the derived kind decides what the complement is, and this class's own version
    // is an error.
    KRB_ATOM_NODE* complement = get_complement();
    if (complement == nullptr) return std::string();
    PAK_ORACLE* oracle = get_oracle_object();
    PAK_PIN* comp_pak_pin = oracle->create_pak_pin(complement);
    PAK_ASSERT(comp_pak_pin != nullptr, PAK_VELTRIM_PIN_SOURCE);
    // The guard is set up straight after the null check, so the temporary pin is destroyed even if
    // the name query leaves by an exception. The returned string is built before the guard runs.
    TEMPORARY_PIN guard(oracle, comp_pak_pin);
    return comp_pak_pin->get_user_pin_name();
}

int PAK_VELTRIM_PIN::get_user_report_load() const { return HEP_ATOM_IO::get_io_output_load(m_pad_atom); }

int PAK_VELTRIM_PIN::get_default_report_load(DEV_IO_STANDARD_ENUM io_standard) const
{
    return get_io_std_reporting_default_output_load(io_standard);
}

unsigned int PAK_VELTRIM_PIN::get_location_index() const { return m_pad_atom->get_location_index(); }

bool PAK_VELTRIM_PIN::get_pci_io_enabled() const
{
    return m_hep_io->is_pci_io_enabled(m_pad_atom);
}

std::string PAK_VELTRIM_PIN::get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item,
                                                       bool keep_case) const
{
    // Works in three steps: the user's assignment or the default, then the replacement of the
    // drive-strength keyword, then the case change.
    std::string result;
    DEV_IO_STANDARD_ENUM io_standard = get_io_standard();
    WOB_VARIABLE_TYPE_ENUM variable = PAK_UTILS::translate_to_wob_enum(item);
    if (!PAK_UTILS::get_user_wob_assignment_as_string(m_pad_atom, variable, io_standard, &result))
        result = get_default_board_model_parameter(item);

    // The match is exact and in upper case, so it has to come before the text is lowered at the
    // end.
    if (result == "DRIVE STRENGTH") {
        const DEV_IO_STANDARD_DESC* iostd_desc = get_io_standard_desc();
        PAK_ASSERT(iostd_desc != nullptr, PAK_VELTRIM_PIN_SOURCE);
        PAK_DRIVE_STRENGTH drive_strength = get_drive_strength();
        PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
        // With OCT off there are three outcomes. A valid current strength selects
        // OCT_WITH_CURRENT_STRENGTH. Without one, the standard's default OCT is used if it defines
        // one; otherwise the value stays off. An OCT that is already on skips this block and is
        // converted as it is.
        if (drive_strength.m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF) {
            if (drive_strength.m_current_strength == DEV_CURRENT_STRENGTH_INVALID) {
                if (iostd_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT)) {
                    drive_strength.m_oct_impedance = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(
                        iostd_desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT));
                    // Resolved again because the default OCT was put in after the first
                    // resolution.
                    PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
                }
            } else {
                drive_strength.m_oct_impedance = OCT_WITH_CURRENT_STRENGTH;
            }
        }
        result = HEP_ATOM_IO::get_oct_value_string(drive_strength.m_oct_impedance);
    }
    return keep_case ? result : pak_veltrim_pin_lower(result);
}

std::string PAK_VELTRIM_PIN::get_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool keep_case) const
{
    std::string result;
    bool found = PAK_UTILS::get_user_wob_assignment_as_string(m_pad_atom, variable, get_io_standard(), &result);
    if (!keep_case) result = pak_veltrim_pin_lower(result);
    // An assigned variable returns its own text. An unassigned 1745 also returns here, with
    // whatever the lookup left in result, while an unassigned 1748 goes on to the standard's
    // default.
    if (found || (variable >= PAK_VELTRIM_PIN_FIRST_BOARD_TRACE_MODEL_VARIABLE && variable <= PAK_VELTRIM_PIN_LAST_BOARD_TRACE_MODEL_VARIABLE))
        return result;
    return get_default_board_model_parameter(PAK_UTILS::translate_to_dev_enum(variable));
}

bool PAK_VELTRIM_PIN::is_board_model_parameter_set_by_user(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const
{
    // Passes no result string, since only the existence of an assignment matters.
    return PAK_UTILS::get_user_wob_assignment_as_string(m_pad_atom, PAK_UTILS::translate_to_wob_enum(item),
                                                        get_io_standard(), nullptr);
}

std::string PAK_VELTRIM_PIN::get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool second) const
{
    std::string result;
    if (!PAK_UTILS::get_user_multi_wob_assignment_as_string(m_pad_atom, variable, get_io_standard(), second,
                                                            &result)) {
        // The global lookup reports success through this flag, so it starts as false and is read
        // after the call.
        bool found = false;
        PAK_UTILS::get_global_multi_string_setting_from_wob(variable, second, found, result);
        // Drops anything a failed lookup may have written, so that no setting reads as an empty
        // string.
        if (!found) result.clear();
    }
    return pak_veltrim_pin_lower(result);
}

int PAK_VELTRIM_PIN::get_input_transition_time(bool rising) const
{
    return HEP_ATOM_IO::get_io_input_transition_time(m_pad_atom, rising);
}

KRB_IO_RESERVED_TYPE_ENUM PAK_VELTRIM_PIN::get_reserved_type() const
{
    return HEP_ATOM_IO::get_io_reserved_pin_type(m_pad_atom);
}

ZEB_PACKAGE_MODEL_TYPE_ENUM PAK_VELTRIM_PIN::get_package_type() const
{
    // A constant with no netlist read behind it, so it must not be used as an index or looked up
    // as a real package type.
    return static_cast<ZEB_PACKAGE_MODEL_TYPE_ENUM>(-1);
}

// A marker, not a measured value. Arithmetic on it can overflow to infinity, so test for it before
// calculating.
double PAK_VELTRIM_PIN::get_package_r() const { return std::numeric_limits<double>::max(); }
double PAK_VELTRIM_PIN::get_package_l() const { return std::numeric_limits<double>::max(); }
double PAK_VELTRIM_PIN::get_package_c() const { return std::numeric_limits<double>::max(); }

bool PAK_VELTRIM_PIN::is_positive_pad() const { return is_positive_pad(m_pad_atom); }
bool PAK_VELTRIM_PIN::is_negative_pad() const { return is_negative_pad(m_pad_atom); }

int PAK_VELTRIM_PIN::get_output_enable_group_id() const
{
    // The assignment mutex is held for the whole lookup and released when the function returns.
    THR_SCOPED_MUTEX lock(pak_get_assignment_mutex());
    return m_hep_io->get_output_enable_group(m_pad_atom);
}

// ---- left to the pin kinds ----------------------------------------------------------

bool PAK_VELTRIM_PIN::get_ram_bus_hold() const { not_implemented(); }
bool PAK_VELTRIM_PIN::get_weak_pull_up() const { not_implemented(); }
bool PAK_VELTRIM_PIN::get_open_drain() const { not_implemented(); }
// get_complement_pin_name() calls this, so a kind that leaves it open loses that query as well.
KRB_ATOM_NODE* PAK_VELTRIM_PIN::get_complement() const { not_implemented(); }
PAK_INT_PAIR PAK_VELTRIM_PIN::get_bit_settings() const { not_implemented(); }
PAK_SLEW_CONTROL_ENUM PAK_VELTRIM_PIN::get_slew_rate() const { not_implemented(); }
PAK_INT_PAIR PAK_VELTRIM_PIN::get_slew_bit() const { not_implemented(); }
bool PAK_VELTRIM_PIN::get_differential_positive() const { not_implemented(); }
PAK_VOD_SELECT_ENUM PAK_VELTRIM_PIN::get_vod() const { not_implemented(); }
PAK_PREEMPHASIS_SELECT_ENUM PAK_VELTRIM_PIN::get_preemphasis() const { not_implemented(); }
PAK_PREEMPHASIS_STRENGTH_ENUM PAK_VELTRIM_PIN::get_preemphasis_strength() const { not_implemented(); }
PAK_PREEMPHASIS_DURATION_ENUM PAK_VELTRIM_PIN::get_preemphasis_duration() const { not_implemented(); }
int PAK_VELTRIM_PIN::get_kicker_delay_bit() const { not_implemented(); }
int PAK_VELTRIM_PIN::get_termination() const { not_implemented(); }
PAK_INT_PAIR PAK_VELTRIM_PIN::get_linearization_bit() const { not_implemented(); }
PAK_INT_PAIR PAK_VELTRIM_PIN::get_rt_bit_settings() const { not_implemented(); }
// PAK_VELTRIM_HEP_PIN does not override this, so calling it on that kind raises the error under
// that kind's source path.
int PAK_VELTRIM_PIN::get_differential_termination() const { not_implemented(); }
PAK_DELAY_CHAIN_ENUM PAK_VELTRIM_PIN::get_delay_chain() const { not_implemented(); }
// The three input selects are likewise not overridden by PAK_VELTRIM_HEP_PIN.
PAK_INPUT_SELECT_ENUM PAK_VELTRIM_PIN::get_lvdsin_select() const { not_implemented(); }
PAK_INPUT_SELECT_ENUM PAK_VELTRIM_PIN::get_se_input_select() const { not_implemented(); }
PAK_INPUT_SELECT_ENUM PAK_VELTRIM_PIN::get_dqsin_select() const { not_implemented(); }
bool PAK_VELTRIM_PIN::is_hssi_pin() const { not_implemented(); }
bool PAK_VELTRIM_PIN::is_dq_signal() const { not_implemented(); }
bool PAK_VELTRIM_PIN::is_dqs_signal() const { not_implemented(); }
int PAK_VELTRIM_PIN::get_dqs_width() const { not_implemented(); }
const std::string& PAK_VELTRIM_PIN::get_tag_data(const std::string&) { not_implemented(); }

// ---- setters ------------------------------------------------------------------------------

void PAK_VELTRIM_PIN::set_io_direction(PAK_IO_DIRECTION_ENUM) { not_implemented(); }
// An error rather than a silent no-op, because the getters read the atoms and would not show a
// value stored in the pin.
void PAK_VELTRIM_PIN::set_ram_bus_hold(bool) { not_implemented(); }
void PAK_VELTRIM_PIN::set_weak_pull_up(bool) { not_implemented(); }
void PAK_VELTRIM_PIN::set_open_drain(bool) { not_implemented(); }
void PAK_VELTRIM_PIN::set_pin_name(std::string) { not_implemented(); }
void PAK_VELTRIM_PIN::set_bit_settings(PAK_INT_PAIR) { not_implemented(); }
void PAK_VELTRIM_PIN::set_slew_rate(PAK_SLEW_CONTROL_ENUM) { not_implemented(); }
void PAK_VELTRIM_PIN::set_location_index(unsigned int) { not_implemented(); }
void PAK_VELTRIM_PIN::set_pci_io_enabled(bool) { not_implemented(); }
void PAK_VELTRIM_PIN::set_vod(PAK_VOD_SELECT_ENUM) { not_implemented(); }
void PAK_VELTRIM_PIN::set_preemphasis(PAK_PREEMPHASIS_SELECT_ENUM) { not_implemented(); }
void PAK_VELTRIM_PIN::set_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_ENUM) { not_implemented(); }
void PAK_VELTRIM_PIN::set_preemphasis_duration(PAK_PREEMPHASIS_DURATION_ENUM) { not_implemented(); }
void PAK_VELTRIM_PIN::set_termination(int) { not_implemented(); }
void PAK_VELTRIM_PIN::set_differential_termination(int) { not_implemented(); }
void PAK_VELTRIM_PIN::set_delay_chain(PAK_DELAY_CHAIN_ENUM) { not_implemented(); }
void PAK_VELTRIM_PIN::set_board_model_parameter(WOB_VARIABLE_TYPE_ENUM, std::string) { not_implemented(); }
void PAK_VELTRIM_PIN::set_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM, std::string, bool) { not_implemented(); }
void PAK_VELTRIM_PIN::set_input_transition_time(int, bool) { not_implemented(); }
void PAK_VELTRIM_PIN::set_tag_data(const std::string&, const std::string&) { not_implemented(); }
void PAK_VELTRIM_PIN::set_cell_name(ZEB_MICRO_TNODES_ENUM) { not_implemented(); }
void PAK_VELTRIM_PIN::set_decoder_name(ZEB_MICRO_TNODES_ENUM) { not_implemented(); }

void PAK_VELTRIM_PIN::set_output_enable_group_id(int)
{
    // Raised directly because the message differs from the one in not_implemented(); the derived
    // kind is still named through source_path().
    PAK_INTERNAL_ERROR("Function is not supported", source_path());
}
