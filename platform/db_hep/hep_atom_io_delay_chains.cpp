// The I/O atom utility's delay-chain queries.
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_delay_chain_util.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_port_type.h"
#include "koj_lof/lof_interface.h"

namespace {

// The two side sets do not overlap: kind 15 is on the input side, while 14 and 16 are on the
// output side. A kind in neither set counts as unused in is_delay_chain_used.
bool is_input_side_kind(std::uint32_t kind)
{
    return kind == 12 || kind == 13 || kind == 15 || (kind >= 144 && kind <= 147) || kind == 294 || kind == 296 ||
           kind == 300 || (kind >= 446 && kind <= 449);
}

bool is_output_side_kind(std::uint32_t kind)
{
    return kind == 14 || kind == 16 || (kind >= 148 && kind <= 158) || kind == 298 || kind == 299 ||
           (kind >= 301 && kind <= 305) || kind == 430 || kind == 431;
}

} // namespace

// The three table lookups share one convention: a kind without a row gives -1, so test for that
// before using the result as an enum value.
int HEP_ATOM_IO::get_delay_chain_wob_variable(std::uint32_t kind)
{
    const HEP_DELAY_CHAIN_ROW* row = hep_find_delay_chain_row(static_cast<LOF_UINT_DATA_ENUM>(kind));
    return row != nullptr ? row->wob_variable : -1;
}

int HEP_ATOM_IO::get_delay_chain_dev_bool_enum(std::uint32_t kind)
{
    const HEP_DELAY_CHAIN_ROW* row = hep_find_delay_chain_row(static_cast<LOF_UINT_DATA_ENUM>(kind));
    return row != nullptr ? row->dev_bool : -1;
}

int HEP_ATOM_IO::get_delay_chain_lof_bool_enum(std::uint32_t kind)
{
    const HEP_DELAY_CHAIN_ROW* row = hep_find_delay_chain_row(static_cast<LOF_UINT_DATA_ENUM>(kind));
    return row != nullptr ? row->user_set_bool : -1;
}

// The family argument is ignored; the result is simply the number of table rows of kind 12 or 13.
int HEP_ATOM_IO::get_max_pad_to_core_delay_chains(DEV_FAMILY_ENUM)
{
    int count = 0;
    for (const HEP_DELAY_CHAIN_ROW& row : hep_delay_chain_rows())
        if (row.kind == 12 || row.kind == 13) ++count;
    return count;
}

bool HEP_ATOM_IO::is_delay_chain_used(const KRB_ATOM_NODE* atom, std::uint32_t kind) const
{
    if (atom == nullptr) return false;
    // A buffer is first traced to its pad, so the tests below start from the pad either way.
    const KRB_ATOM_NODE* pad = atom->is_io_pad() ? atom : get_pad_from_buffer(atom, true);
    if (pad == nullptr) return false;
    if (is_input_side_kind(kind)) return get_input_buffer(pad) != nullptr;
    if (!is_output_side_kind(kind)) return false;
    const KRB_ATOM_NODE* obuf = get_output_buffer(pad);
    if (obuf == nullptr) return false;
    // Kinds 16 and 431 also need a driven output enable. With that terminal unconnected they are
    // unused, while kind 14 on the same pad still counts as used.
    if (kind != 16 && kind != 431) return true;
    const KRB_ATOM_ITERM* oe = obuf->get_input_term_by_type(DB_OUTPUT_ENABLE);
    return oe != nullptr && oe->get_source() != nullptr;
}

// The polarity is dropped here; call get_complement_pad_atom_if_exists directly when it matters.
KRB_ATOM_NODE* HEP_ATOM_IO::get_delay_chain_partner(const KRB_ATOM_NODE* atom) const
{
    bool reversed = false;
    return atom != nullptr ? get_complement_pad_atom_if_exists(atom, &reversed) : nullptr;
}

bool HEP_ATOM_IO::is_pll_compensated(const KRB_ATOM_NODE* atom) const
{
    const LOF_INTERFACE* lof = lof_current_interface();
    bool value = false;
    // A missing record, like a missing interface, reads as false.
    return atom != nullptr && lof != nullptr && lof->get_bool_data(atom, LOF_BOOL_IO_PLL_COMPENSATED, &value) && value;
}
