// Settings of I/O pad atoms as the periphery flow records them: generic
// attributes of the atom in the current attribute interface.
#include "db_hep/hep_atom_io.h"

#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "koj_lof/lof_interface.h"

namespace {

// Shared reader for enum attributes. A null pad, a missing interface and a failed read all give
// the caller's unset value, so the getters below need no null check of their own.
int enum_of(const KRB_ATOM_NODE* pad, LOF_ENUM_DATA_ENUM attribute, int unset)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    int value = unset;
    // Returning the unset value itself keeps the result independent of anything a failed read may
    // have left in the local variable.
    if (pad == nullptr || lof == nullptr || !lof->get_enum_data(pad, attribute, &value)) return unset;
    return value;
}

int int_of(const KRB_ATOM_NODE* pad, LOF_INT_DATA_ENUM attribute, int unset)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    int value = unset;
    if (pad == nullptr || lof == nullptr || !lof->get_int_data(pad, attribute, &value)) return unset;
    return value;
}

// A flag that was never recorded and one recorded as false look the same to callers.
bool bool_of(const KRB_ATOM_NODE* pad, LOF_BOOL_DATA_ENUM attribute)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    bool value = false;
    return pad != nullptr && lof != nullptr && lof->get_bool_data(pad, attribute, &value) && value;
}

} // namespace

DEV_IO_STANDARD_ENUM HEP_ATOM_IO::get_io_standard(const KRB_ATOM_NODE* pad) const
{
    return get_atom_io_std_using_lof(pad);
}

DEV_CURRENT_STRENGTH_ENUM HEP_ATOM_IO::get_current_strength(const KRB_ATOM_NODE* pad) const
{
    return static_cast<DEV_CURRENT_STRENGTH_ENUM>(
        enum_of(pad, LOF_ENUM_IO_CURRENT_STRENGTH, DEV_CURRENT_STRENGTH_INVALID));
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM HEP_ATOM_IO::get_oct_impedance(const KRB_ATOM_NODE* pad) const
{
    return static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(
        enum_of(pad, LOF_ENUM_IO_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_INVALID));
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM HEP_ATOM_IO::get_input_oct_impedance(const KRB_ATOM_NODE* pad) const
{
    // A pad without its own record has the termination the standard
    // changer wrote on its input buffer.
    int oct = enum_of(pad, LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    // The buffer search accepts a null pad and may return null, and enum_of turns both into the
    // invalid setting. A pad with neither record therefore ends as invalid.
    if (oct == DEV_OCT_IMPEDANCE_MATCHING_INVALID)
        oct = enum_of(get_input_buffer(pad), LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    return static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct);
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM HEP_ATOM_IO::get_output_oct_impedance(const KRB_ATOM_NODE* pad) const
{
    // Same two steps on the output side: the pad's own record wins, and the record of the output
    // buffer driving the pad is read just when the first is unset.
    int oct = enum_of(pad, LOF_ENUM_IO_OUTPUT_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    if (oct == DEV_OCT_IMPEDANCE_MATCHING_INVALID)
        oct = enum_of(get_output_buffer(pad), LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    return static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct);
}

// No recorded group gives -1, so a recorded group 0 stays distinguishable.
int HEP_ATOM_IO::get_output_enable_group(const KRB_ATOM_NODE* pad) const
{
    return int_of(pad, LOF_INT_IO_OUTPUT_ENABLE_GROUP, -1);
}

bool HEP_ATOM_IO::get_bus_hold(const KRB_ATOM_NODE* pad) const { return bool_of(pad, LOF_BOOL_BUS_HOLD); }
bool HEP_ATOM_IO::get_weak_pull_up(const KRB_ATOM_NODE* pad) const { return bool_of(pad, LOF_BOOL_WEAK_PULL_UP); }
bool HEP_ATOM_IO::is_dq(const KRB_ATOM_NODE* pad) const { return bool_of(pad, LOF_BOOL_IO_DQ); }
// An unset period reads as 0, while the phase shift and delay setting below use -1. Compare each
// with its own unset value.
int HEP_ATOM_IO::get_dqs_period(const KRB_ATOM_NODE* pad) { return int_of(pad, LOF_INT_IO_DQS_PERIOD, 0); }

int HEP_ATOM_IO::get_dqs_phase_shift(const KRB_ATOM_NODE* pad) { return int_of(pad, LOF_INT_IO_DQS_PHASE_SHIFT, -1); }

int HEP_ATOM_IO::get_dqs_delay_setting(const KRB_ATOM_NODE* pad) { return int_of(pad, LOF_INT_IO_DQS_DELAY_SETTING, -1); }

int HEP_ATOM_IO::get_pin_kind(const KRB_ATOM_NODE* pad) { return enum_of(pad, LOF_ENUM_IO_PIN_KIND, -1); }

bool HEP_ATOM_IO::is_dqs(const KRB_ATOM_NODE* pad) const { return bool_of(pad, LOF_BOOL_IO_DQS); }

bool HEP_ATOM_IO::is_differential_positive(const KRB_ATOM_NODE* pad) const
{
    return bool_of(pad, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE);
}

bool HEP_ATOM_IO::is_pci_io_enabled(const KRB_ATOM_NODE* pad) const { return bool_of(pad, LOF_BOOL_PCI_IO_ENABLED); }

// Callable without an object, which the pair checks rely on; get_io_standard forwards here, so
// both give the same answer.
DEV_IO_STANDARD_ENUM HEP_ATOM_IO::get_atom_io_std_using_lof(const KRB_ATOM_NODE* pad)
{
    return static_cast<DEV_IO_STANDARD_ENUM>(enum_of(pad, LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_INVALID));
}

bool HEP_ATOM_IO::get_open_drain(const KRB_ATOM_NODE* pad) { return bool_of(pad, LOF_BOOL_OPEN_DRAIN); }

int HEP_ATOM_IO::get_io_output_load(const KRB_ATOM_NODE* pad) { return int_of(pad, LOF_INT_IO_OUTPUT_LOAD, -1); }

int HEP_ATOM_IO::get_io_input_transition_time(const KRB_ATOM_NODE* pad, bool rising)
{
    // The edge selects the attribute to read. Both edges share NO_TRANSITION_TIME as their unset
    // value.
    return int_of(pad, rising ? LOF_INT_IO_INPUT_RISE_TRANSITION_TIME : LOF_INT_IO_INPUT_FALL_TRANSITION_TIME,
                  NO_TRANSITION_TIME);
}

KRB_IO_RESERVED_TYPE_ENUM HEP_ATOM_IO::get_io_reserved_pin_type(const KRB_ATOM_NODE* pad)
{
    // An atom without a record is reported exactly like one recorded as not reserved.
    return static_cast<KRB_IO_RESERVED_TYPE_ENUM>(enum_of(pad, LOF_ENUM_IO_RESERVED_TYPE, KRB_ATOM_IO_NOT_RESERVED));
}

bool HEP_ATOM_IO::is_hssi_only_io_standard(DEV_IO_STANDARD_ENUM io_standard)
{
    // Both ends belong to the range: 96 and 107 qualify, 95 and 108 do not. The test depends on
    // these standards keeping contiguous enum values.
    return io_standard >= 96 && io_standard <= 107;
}

bool HEP_ATOM_IO::is_hssi_only_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct) { return oct == 46; }

KRB_ATOM_NODE* HEP_ATOM_IO::get_input_buffer(const KRB_ATOM_NODE* pad) const
{
    if (pad == nullptr) return nullptr;
    // The pad drives its input buffer, so the search goes through fan-outs. The first buffer in
    // terminal order is returned and further ones are ignored.
    for (const KRB_ATOM_OTERM* oterm : pad->oterms())
        for (const KRB_ATOM_ITERM* fanout : oterm->fanout())
            if (fanout->get_node()->is_io_ibuf()) return fanout->get_node();
    return nullptr;
}

// A pad answers by its direction, an input buffer by whether a pad drives one of its terminals. An
// input buffer fed from elsewhere, and an atom of another type, give false.
bool HEP_ATOM_IO::feeds_input_delay_chain(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) return false;
    if (atom->is_io_pad()) return atom->is_input();
    if (!atom->is_io_ibuf()) return false;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
        if (source != nullptr && source->get_node() != nullptr && source->get_node()->is_io_pad()) return true;
    }
    return false;
}

// Walks against the signal flow, because the output buffer is the source of one of the pad's input
// terminals. Unconnected terminals are skipped, and the first buffer found is returned.
KRB_ATOM_NODE* HEP_ATOM_IO::get_output_buffer(const KRB_ATOM_NODE* pad) const
{
    if (pad == nullptr) return nullptr;
    for (const KRB_ATOM_ITERM* iterm : pad->iterms()) {
        const KRB_ATOM_OTERM* source = iterm->get_source();
        if (source != nullptr && source->get_node()->is_io_obuf()) return source->get_node();
    }
    return nullptr;
}
