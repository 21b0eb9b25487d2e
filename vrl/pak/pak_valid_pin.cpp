#include "vrl/pak/pak_valid_pin.h"

#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/pak/pak_debug.h"

namespace {

const char* const SOURCE = "pak_valid_pin";

bool is_miradonte(DEV_FAMILY_ENUM family) { return family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_MIRADONTE; }

DEV_FAMILY_ENUM family_of(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, SOURCE);
    return pin->get_family();
}

// All ones in the low `bits` bits; the count is taken modulo 32.
int all_ones(int bits) { return static_cast<int>((1u << (static_cast<unsigned int>(bits) & 31u)) - 1u); }

} // namespace

PAK_INT_PAIR PAK_VALID_PIN::get_all_bits(const PAK_PIN* pin)
{
    switch (static_cast<int>(family_of(pin))) {
    case 8: case 12: case 19: case 50: {
        const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
        bool high_voltage = desc != nullptr && desc->get_voltage_enum() == DEV_VOLTAGE_3_3V;
        return high_voltage ? PAK_INT_PAIR(768, 768) : PAK_INT_PAIR(255, 255);
    }
    default:
        return {all_ones(pin->get_pad_property(static_cast<DEV_PAD_INT_DATA_ENUM>(30))),
                all_ones(pin->get_pad_property(static_cast<DEV_PAD_INT_DATA_ENUM>(31)))};
    }
}

int PAK_VALID_PIN::get_kicker_delay_bit(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family)) return -1;
    if (family == DEV_FAMILY_KORVEL) return 2;
    PAK_INTERNAL_ERROR("Unknown family", SOURCE);
}

PAK_INT_PAIR PAK_VALID_PIN::get_linearization_bit(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family)) return {-1, -1};
    if (family == DEV_FAMILY_KORVEL) return {0, 0};
    PAK_INTERNAL_ERROR("Unknown family", SOURCE);
}

PAK_INT_PAIR PAK_VALID_PIN::get_rt_bit_settings(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family)) return {-1, -1};
    if (family == DEV_FAMILY_KORVEL) return {0, 0};
    PAK_INTERNAL_ERROR("Unknown family", SOURCE);
}

PAK_INT_PAIR PAK_VALID_PIN::get_slew_bit(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family) || family == DEV_FAMILY_KORVEL) return {0, 0};
    PAK_INTERNAL_ERROR("Unknown family", SOURCE);
}

int PAK_VALID_PIN::get_termination(const PAK_PIN* pin)
{
    DEV_FAMILY_ENUM family = family_of(pin);
    if (is_miradonte(family) || family == DEV_FAMILY_KORVEL) return 2;
    PAK_INTERNAL_ERROR("Unknown family", SOURCE);
}

bool PAK_VALID_PIN::is_hps_pin(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, SOURCE);
    return pin->get_pad_property(DEV_PAD_BOOL_HPS) || pin->get_pad_property(DEV_PAD_BOOL_HPS_SHARED);
}
