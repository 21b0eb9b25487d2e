/*
 * Reads and writes delay chain settings of atoms through the current LOF interface, which is
 * fetched anew in each method that needs it. Integer settings, time values and boolean marks go by
 * separate enums, and one method maps certain integer kinds to time kinds. Missing atoms, a
 * missing interface or out-of-range kinds give 0 or false instead of an access.
 */
#include "fitter_vosk/vosk_utility_bodies.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_delay_chain_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_big/big_time.h"
#include "koj_lof/lof_interface.h"

unsigned VOSK_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(std::uint32_t kind) const
{
    // The limit comes from the delay chain table, not from an atom; a kind without a row has limit
    // 0.
    const HEP_DELAY_CHAIN_ROW* row = hep_find_delay_chain_row(static_cast<LOF_UINT_DATA_ENUM>(kind));
    return row != nullptr ? row->max_setting : 0;
}

unsigned VOSK_DELAY_CHAIN_UTIL_BODY::get_delay_chain_unit_value_on_atom(const KRB_ATOM_NODE* atom,
                                                                       std::uint32_t kind) const
{
    const LOF_INTERFACE* lof = lof_current_interface();
    std::uint32_t value = 0;
    if (atom == nullptr || lof == nullptr || kind >= LOF_UINT_DATA_COUNT) return 0;
    // An unset value reads as 0, so the result does not tell it from a setting of 0.
    return lof->get_uint_data(atom, static_cast<LOF_UINT_DATA_ENUM>(kind), &value) ? value : 0;
}

bool VOSK_DELAY_CHAIN_UTIL_BODY::set_delay_chain_uint_value_on_atom(const KRB_ATOM_NODE* atom, std::uint32_t kind,
                                                                    unsigned value) const
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (atom == nullptr || lof == nullptr || kind >= LOF_UINT_DATA_COUNT) return false;
    // The value is passed on without a comparison to the maximum setting; a caller that needs the
    // limit must ask for it.
    return lof->set_uint_data(atom, static_cast<LOF_UINT_DATA_ENUM>(kind), value);
}

std::uint32_t VOSK_DELAY_CHAIN_UTIL_BODY::convert_fake_uint_enum_to_time_enum(std::uint32_t kind)
{
    // Kind 414 maps to the first time entry and kind 417 to the fourth (first + 3). Other kinds
    // give LOF_TIME_DATA_COUNT, which the time methods below reject as out of range.
    return is_fake_pll_enum(kind) ? LOF_TIME_FPLL_DELAY_CHAIN_FIRST + (kind - 414) : LOF_TIME_DATA_COUNT;
}

bool VOSK_DELAY_CHAIN_UTIL_BODY::set_delay_chain_time_value_on_atom(const KRB_ATOM_NODE* atom,
                                                                    std::uint32_t time_enum, int value) const
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (atom == nullptr || lof == nullptr || time_enum >= LOF_TIME_DATA_COUNT) return false;
    // The integer is taken as picoseconds.
    return lof->set_time_data(atom, static_cast<LOF_TIME_DATA_ENUM>(time_enum), BIG_TIME(value, BIG_TIME_UNIT_PS));
}

unsigned VOSK_DELAY_CHAIN_UTIL_BODY::get_delay_chain_setting_for_time_data(const KRB_ATOM_NODE* atom,
                                                                          std::uint32_t time_enum) const
{
    const LOF_INTERFACE* lof = lof_current_interface();
    BIG_TIME value;
    if (atom == nullptr || lof == nullptr || time_enum >= LOF_TIME_DATA_COUNT) return 0;
    if (!lof->get_time_data(atom, static_cast<LOF_TIME_DATA_ENUM>(time_enum), &value)) return 0;
    // Zero and negative delays both become 0, since casting a negative number to unsigned would
    // give a huge setting.
    const int ps = value.convert_to_vrl_delay();
    return ps <= 0 ? 0u : static_cast<unsigned>(ps);
}

KRB_ATOM_NODE* VOSK_DELAY_CHAIN_UTIL_BODY::get_atom_with_delay_chain_property(KRB_ATOM_NODE* atom,
                                                                              std::uint32_t) const
{
    if (atom == nullptr) return nullptr;
    // For an input or output buffer the answer is the pad found from it; any other atom stands for
    // itself.
    if (atom->is_io_ibuf() || atom->is_io_obuf()) return HEP_ATOM_IO::get_pad_from_buffer(atom, true);
    return atom;
}

bool VOSK_DELAY_CHAIN_UTIL_BODY::is_dq(const KRB_ATOM_NODE* atom) const
{
    const LOF_INTERFACE* lof = lof_current_interface();
    bool value = false;
    return atom != nullptr && lof != nullptr && lof->get_bool_data(atom, LOF_BOOL_IO_DQ, &value) && value;
}

bool VOSK_DELAY_CHAIN_UTIL_BODY::has_user_uint_setting(const KRB_ATOM_NODE* atom, std::uint32_t kind) const
{
    // A negative mark means the kind has no boolean to look up, so it is tested before the cast to
    // the enum.
    const int mark = HEP_ATOM_IO::get_delay_chain_lof_bool_enum(kind);
    const LOF_INTERFACE* lof = lof_current_interface();
    bool value = false;
    return atom != nullptr && lof != nullptr && mark >= 0 &&
           lof->get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(mark), &value) && value;
}
