// The pin's life cycle, the setters a pin kind must override to support,
// and the constant answers of the base class.
#include "vrl/h/pak_pin_sys.h"

#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_oracle.h"

namespace {

const char* const PAK_PIN_SYS_SOURCE = "pak_pin_sys";

// Ends in an internal error for an operation the pin kind has not overridden. [[noreturn]] lets
// value-returning bodies such as get_dqs_width() stop here without a return statement.
[[noreturn]] void not_implemented() { PAK_INTERNAL_ERROR("Function is not implemented", PAK_PIN_SYS_SOURCE); }

} // namespace

// Registers the pin with its oracle. The destructor makes the matching remove_pin() call, so every
// constructor must call add_pin() exactly once. A null oracle is accepted and leaves the pin
// unregistered.
PAK_PIN::PAK_PIN(PAK_ORACLE* oracle) : m_oracle(oracle)
{
    if (m_oracle != nullptr) m_oracle->add_pin();
}

// A copy registers separately from its source. A defaulted copy constructor would skip add_pin(),
// and the copy's destructor would then remove a registration that was never made.
PAK_PIN::PAK_PIN(const PAK_PIN& other) : m_oracle(other.m_oracle)
{
    if (m_oracle != nullptr) m_oracle->add_pin();
}

PAK_PIN& PAK_PIN::operator=(const PAK_PIN& other)
{
    // Assignment between pins of the same oracle, self-assignment included, changes no
    // registration. Otherwise the old oracle is told first, while m_oracle still points to it.
    if (m_oracle != other.m_oracle) {
        if (m_oracle != nullptr) m_oracle->remove_pin();
        m_oracle = other.m_oracle;
        if (m_oracle != nullptr) m_oracle->add_pin();
    }
    return *this;
}

PAK_PIN::~PAK_PIN()
{
    // The oracle is called here, so a pin that has one must be destroyed while that oracle still
    // exists.
    if (m_oracle != nullptr) m_oracle->remove_pin();
}

void PAK_PIN::set_io_standard(DEV_IO_STANDARD_ENUM) { not_implemented(); }
void PAK_PIN::set_current_strength(DEV_CURRENT_STRENGTH_ENUM) { not_implemented(); }
void PAK_PIN::set_input_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM) { not_implemented(); }
void PAK_PIN::set_output_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM) { not_implemented(); }
void PAK_PIN::set_drive_strength(const PAK_DRIVE_STRENGTH&) { not_implemented(); }
void PAK_PIN::set_all_bits() { not_implemented(); }
void PAK_PIN::set_no_bits() { not_implemented(); }
void PAK_PIN::set_vbias_bit_settings(PAK_INT_PAIR) { not_implemented(); }
void PAK_PIN::set_hssi_pin(bool) { not_implemented(); }
bool PAK_PIN::is_dq_signal() const { not_implemented(); }
bool PAK_PIN::is_dqs_signal() const { not_implemented(); }
int PAK_PIN::get_dqs_width() const { not_implemented(); }
void PAK_PIN::set_package_type(ZEB_PACKAGE_MODEL_TYPE_ENUM) { not_implemented(); }
void PAK_PIN::set_package_r(double) { not_implemented(); }
void PAK_PIN::set_package_l(double) { not_implemented(); }
void PAK_PIN::set_package_c(double) { not_implemented(); }
void PAK_PIN::set_ibis_complement_pin(PAK_PIN*) { not_implemented(); }
std::string PAK_PIN::get_wapl_attribute(PAK_WAPL_KEYWORD_ENUM) const { not_implemented(); }

// Unlike the functions above, these base answers are usable defaults: a pin kind without such bits
// reports zero instead of stopping with an error.
PAK_INT_PAIR PAK_PIN::get_vbias_bit_settings() const { return {0, 0}; }
int PAK_PIN::get_lvrten_bit() const { return 0; }
int PAK_PIN::get_rbiasen_bit() const { return 0; }

bool PAK_PIN::is_virtual_pin() const { return false; }
bool PAK_PIN::is_veltrim_pin() const { return false; }
bool PAK_PIN::is_veltrim_hep_pin() const { return false; }
bool PAK_PIN::is_veltrim_bcm_pin() const { return false; }
bool PAK_PIN::is_valid_pin() const { return false; }
PAK_PIN* PAK_PIN::get_ibis_complement_pin() const { return nullptr; }

bool PAK_PIN::is_input() const
{
    // A bidirectional pin counts as input and as output, so an input-only test needs is_input() &&
    // !is_output().
    PAK_IO_DIRECTION_ENUM direction = get_io_direction();
    return direction == PAK_IO_DIRECTION_INPUT || direction == PAK_IO_DIRECTION_BIDIR;
}

bool PAK_PIN::is_output() const
{
    PAK_IO_DIRECTION_ENUM direction = get_io_direction();
    return direction == PAK_IO_DIRECTION_OUTPUT || direction == PAK_IO_DIRECTION_BIDIR;
}

bool PAK_PIN::is_bidir() const { return get_io_direction() == PAK_IO_DIRECTION_BIDIR; }
bool PAK_PIN::is_left() const { return get_location() == DEV_PAD_BOOL_LEFT; }
bool PAK_PIN::is_right() const { return get_location() == DEV_PAD_BOOL_RIGHT; }
bool PAK_PIN::is_top() const { return get_location() == DEV_PAD_BOOL_TOP; }
bool PAK_PIN::is_bottom() const { return get_location() == DEV_PAD_BOOL_BOTTOM; }
