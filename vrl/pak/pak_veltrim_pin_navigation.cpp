// How a netlist-backed pin finds its way between pads, buffers and
// pseudo-differential outputs, and the connectivity rules its two kinds
// share. Connections are followed through blackbox boundaries.
#include "vrl/pak/pak_veltrim_pin.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_kolv/kolv.h"
#include "vrl/pak/pak_debug.h"

#include <string>

namespace {

// Same name as in the main source of the class, so errors from both places report under one
// source.
const char* const PAK_VELTRIM_PIN_NAVIGATION_SOURCE = "pak_veltrim_pin";
// Passed to every source and fan-out query below, so that a connectivity test and the walk after
// it see the same connections.
const KRB_TRAVERSE HIER = KRB_TRAVERSE::HIERARCHICAL;

// The result may be null when the atom has no such port; source_of() and is_connected() accept
// that.
KRB_ATOM_ITERM* input(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return atom->get_input_term_by_type(type);
}

KRB_ATOM_OTERM* output(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type)
{
    return atom->get_output_term_by_type(type);
}

// Returns null both for a missing terminal and for an undriven one. Callers that must tell the two
// apart test the terminal first, as get_io_pad() does for DB_BUFFER_IN.
KRB_ATOM_OTERM* source_of(const KRB_ATOM_ITERM* iterm) { return iterm != nullptr ? iterm->get_source(HIER) : nullptr; }

bool is_connected(const KRB_ATOM_ITERM* iterm) { return source_of(iterm) != nullptr; }

bool is_connected(const KRB_ATOM_OTERM* oterm) { return oterm != nullptr && oterm->has_fanout(HIER); }

// The one fan-out of an output; null without fan-out (several are the atom
// library's internal error).
KRB_ATOM_ITERM* only_fanout(const KRB_ATOM_OTERM* oterm)
{
    // Tested first, so an output without fan-out gives null instead of reaching the call that
    // demands exactly one.
    if (!is_connected(oterm)) return nullptr;
    return oterm->get_only_fanout_or_die(HIER);
}

// Passes null through, so a chain such as atom_of(source_of(input(...))) needs a single check at
// its end.
KRB_ATOM_NODE* atom_of(const KRB_ATOM_TERM* term) { return term != nullptr ? term->get_node() : nullptr; }

// The atom at the other end of an output's only fan-out.
KRB_ATOM_NODE* fanout_atom(const KRB_ATOM_OTERM* oterm) { return atom_of(only_fanout(oterm)); }

// The families that complement_rule() accepts; it stops with an error for others before following
// any connection.
bool pak_veltrim_pin_navigation_is_known_family(DEV_FAMILY_ENUM family)
{
    return family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_MIRADONTE || family == DEV_FAMILY_KORVEL;
}

} // namespace

// ---- buffers and pads -----------------------------------------------------------------

KRB_ATOM_NODE* PAK_VELTRIM_PIN::get_io_buffer(KRB_ATOM_NODE* atom) const
{
    PAK_ASSERT(atom != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    PAK_ASSERT(atom->is_pin() || atom->is_io_obuf() || atom->is_io_ibuf(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    // Without split atoms the pin atom is its own buffer, and in a split family a buffer passed in
    // is already the answer. Only a split pad needs a walk.
    if (!has_split_io_atom() || !atom->is_io_pad()) return atom;
    // Output is tested before input, so a pad that answers both gets its output buffer as
    // m_buf_atom.
    if (atom->is_output()) return get_obuf(atom);
    if (atom->is_input()) return get_ibuf(atom);
    PAK_INTERNAL_ERROR("Atom is neither an input nor an output", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
}

KRB_ATOM_NODE* PAK_VELTRIM_PIN::get_obuf(KRB_ATOM_NODE* atom) const
{
    PAK_ASSERT(atom != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    PAK_ASSERT(atom->is_pin() || atom->is_io_obuf(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    if (!has_split_io_atom() || !atom->is_io_pad()) return atom;
    KRB_ATOM_ITERM* pad_in = input(atom, DB_PAD_IN);
    // An undriven pad input is reported here as a connectivity error, before its source is used.
    if (!is_connected(pad_in)) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    KRB_ATOM_OTERM* obuf_oterm = source_of(pad_in);
    PAK_ASSERT(obuf_oterm != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    KRB_ATOM_NODE* output_buffer = obuf_oterm->get_node();
    PAK_ASSERT(output_buffer != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    return output_buffer;
}

KRB_ATOM_NODE* PAK_VELTRIM_PIN::get_ibuf(KRB_ATOM_NODE* atom) const
{
    PAK_ASSERT(atom != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    PAK_ASSERT(atom->is_pin() || atom->is_io_ibuf(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    if (!has_split_io_atom() || !atom->is_io_pad()) return atom;
    // An output-only pad has no input buffer to find, so asking for one is a caller error.
    PAK_ASSERT(atom->is_input(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    KRB_ATOM_OTERM* pad_out = output(atom, DB_PAD_OUT);
    if (!is_connected(pad_out)) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    // A pad output is expected to feed exactly one input buffer. More than one fan-out is an error
    // inside the call, and none was ruled out above.
    KRB_ATOM_ITERM* ibuf_iterm = only_fanout(pad_out);
    PAK_ASSERT(ibuf_iterm != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    KRB_ATOM_NODE* input_buffer = ibuf_iterm->get_node();
    PAK_ASSERT(input_buffer != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    return input_buffer;
}

KRB_ATOM_NODE* PAK_VELTRIM_PIN::get_io_pad(KRB_ATOM_NODE* atom) const
{
    PAK_ASSERT(atom != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    PAK_ASSERT(atom->is_pin() || atom->is_io_obuf() || atom->is_io_ibuf(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    // A single atom plays both parts in these families, so there is nothing to follow.
    if (!has_split_io_atom()) return atom;
    // A pad passed in stays as it is. An output buffer leads forward from DB_BUFFER_OUT and an
    // input buffer leads back from DB_DATA, so a differential input buffer gives the pad on its
    // positive input.
    KRB_ATOM_NODE* pad = atom;
    if (atom->is_io_obuf())
        pad = fanout_atom(output(atom, DB_BUFFER_OUT));
    else if (atom->is_io_ibuf())
        pad = atom_of(source_of(input(atom, DB_DATA)));
    // A buffer that leads to no pad is no pin of this netlist.
    if (pad == nullptr) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    return pad;
}

KRB_ATOM_NODE* PAK_VELTRIM_PIN::get_io_pad(KRB_ATOM_NODE* atom, bool positive) const
{
    // The two ports for the wanted polarity: p_port is used on the output side and n_port on the
    // input side, where its name does not mean negative.
    const DB_OUTPUT_PORT_TYPE p_port = positive ? DB_BUFFER_OUT : DB_BUFFER_OUT_BAR;
    const DB_INPUT_PORT_TYPE n_port = positive ? DB_DATA : DB_NDATA;
    PAK_ASSERT(atom != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    PAK_ASSERT(atom->is_pin() || atom->is_io_obuf() || atom->is_io_ibuf() || atom->is_pseudo_diff_out(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);

    if (atom->is_pseudo_diff_out()) {
        KRB_ATOM_NODE* output_buffer = fanout_atom(output(atom, p_port));
        if (output_buffer == nullptr) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
        return fanout_atom(output(output_buffer, p_port));
    }
    if (atom->is_io_obuf() || atom->is_io_ibuf()) return get_io_pad(atom);
    // Finds the wanted pad by going back to the buffer and out again. Take the negative pad of a
    // pseudo-differential pair with positive true: its buffer's DB_BUFFER_IN leads to the driver,
    // the driver's DB_BUFFER_OUT leads to the positive buffer, and that buffer's DB_BUFFER_OUT
    // leads to the positive pad.
    if (atom->is_io_pad() && atom->is_output()) {
        KRB_ATOM_NODE* output_buffer = atom_of(source_of(input(atom, DB_PAD_IN)));
        if (output_buffer == nullptr) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
        KRB_ATOM_ITERM* buffer_in = input(output_buffer, DB_BUFFER_IN);
        // A buffer without this port cannot be part of a pseudo-differential pair, and the pad is
        // returned for either polarity.
        if (buffer_in == nullptr) return atom;
        DB_OUTPUT_PORT_TYPE port = p_port;
        // An unconnected input is accepted here; the walk then goes on with the pad's own buffer.
        if (is_connected(buffer_in)) {
            KRB_ATOM_NODE* driver = atom_of(source_of(buffer_in));
            if (driver == nullptr) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
            if (driver->is_pseudo_diff_out()) {
                output_buffer = fanout_atom(output(driver, p_port));
                if (output_buffer == nullptr) return nullptr;
                // Each buffer of a pseudo-differential pair drives its pad from DB_BUFFER_OUT. The
                // polarity was already settled by choosing the driver's output.
                port = DB_BUFFER_OUT;
            }
        }
        // For a single-ended buffer the negative request finds no fan-out on DB_BUFFER_OUT_BAR and
        // gives null.
        return fanout_atom(output(output_buffer, port));
    }
    if (atom->is_io_pad() && atom->is_input()) {
        KRB_ATOM_NODE* input_buffer = fanout_atom(output(atom, DB_PAD_OUT));
        if (input_buffer == nullptr) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
        // Null when that input has no source, as for the negative pad of a single-ended input.
        return atom_of(source_of(input(input_buffer, n_port)));
    }
    // A pin atom that is not a separate pad counts as its own pad for both polarities.
    if (atom->is_pin() && (atom->is_output() || atom->is_input())) return atom;
    PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
}

KRB_ATOM_NODE* PAK_VELTRIM_PIN::get_buffer_from_pad(KRB_ATOM_NODE* pad_atom) const
{
    PAK_ASSERT(pad_atom != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    PAK_ASSERT(pad_atom->is_pin() || pad_atom->is_io_pad(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    if (!has_split_io_atom()) return pad_atom;
    KRB_ATOM_NODE* buffer = nullptr;
    // Output comes first, as in get_io_buffer(), so both give the output buffer for a pad that
    // answers both directions.
    if (pad_atom->is_output())
        buffer = atom_of(source_of(input(pad_atom, DB_PAD_IN)));
    else if (pad_atom->is_input())
        buffer = fanout_atom(output(pad_atom, DB_PAD_OUT));
    // One check covers a missing port, a missing connection and a pad that is neither input nor
    // output.
    if (buffer == nullptr) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    return buffer;
}

bool PAK_VELTRIM_PIN::is_positive_pad(KRB_ATOM_NODE* atom) const
{
    PAK_ASSERT(atom != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    PAK_ASSERT(atom->is_pin(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    // Compares identity. A single-ended output pad whose buffer has a DB_BUFFER_IN port counts as
    // positive, because DB_BUFFER_OUT leads back to it, so true does not prove that the pin is
    // differential.
    return get_io_pad(atom, true) == atom;
}

bool PAK_VELTRIM_PIN::is_negative_pad(KRB_ATOM_NODE* atom) const
{
    PAK_ASSERT(atom != nullptr, PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    PAK_ASSERT(atom->is_pin(), PAK_VELTRIM_PIN_NAVIGATION_SOURCE);
    // A pair without a negative pad gives null, which cannot equal the atom checked above, so the
    // answer is false.
    return get_io_pad(atom, false) == atom;
}

// ---- rules of the two pin kinds ------------------------------------------------------

bool PAK_VELTRIM_PIN::is_split_output() const { return has_split_io_atom() && m_pad_atom->is_output(); }

bool PAK_VELTRIM_PIN::open_drain_rule(const char* source) const
{
    if (!m_pad_atom->is_output()) return false;
    // Split families are asked through the pad atom; the others keep the setting as a bit of the
    // combined atom.
    if (has_split_io_atom()) return HEP_ATOM_IO::get_open_drain(m_pad_atom);
    // The bit has to be legal for this kind of atom before it is tested.
    PAK_ASSERT(m_buf_atom->bit_is_legal(KRB_ATOM_BITS_OPEN_DRAIN), source);
    return m_buf_atom->test_bit(KRB_ATOM_BITS_OPEN_DRAIN);
}

PAK_INT_PAIR PAK_VELTRIM_PIN::bit_settings_from_attributes(const char* source) const
{
    const LOF_INTERFACE* lof_iface = lof_current_interface();
    PAK_ASSERT(lof_iface != nullptr, source);
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    // Both attributes are required. If the first is absent the second is not read, and the
    // assertion below fails instead of the initial zeros being taken for settings.
    bool has_bits = lof_iface->get_uint_data(m_buf_atom, LOF_UINT_IO_DRIVE_STRENGTH_BITS_FIRST, &first) &&
                    lof_iface->get_uint_data(m_buf_atom, LOF_UINT_IO_DRIVE_STRENGTH_BITS_SECOND, &second);
    PAK_ASSERT(has_bits == true, source);
    return {static_cast<int>(first), static_cast<int>(second)};
}

bool PAK_VELTRIM_PIN::driven_by_positive_pseudo_output(const char* source) const
{
    KRB_ATOM_ITERM* buffer_in = input(m_buf_atom, DB_BUFFER_IN);
    // Needs an output buffer with a driven input. An input buffer has no such terminal and ends
    // here as well.
    if (!is_connected(buffer_in)) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", source);
    KRB_ATOM_NODE* driver = atom_of(source_of(buffer_in));
    if (driver == nullptr || !driver->is_pseudo_diff_out()) return false;
    // False when this buffer hangs on the driver's DB_BUFFER_OUT_BAR, so false alone does not
    // distinguish the negative half from a single-ended output.
    return fanout_atom(output(driver, DB_BUFFER_OUT)) == m_buf_atom;
}

bool PAK_VELTRIM_PIN::is_positive_input(const char* source) const
{
    KRB_ATOM_ITERM* negative_in = input(m_buf_atom, DB_NDATA);
    KRB_ATOM_ITERM* positive_in = input(m_buf_atom, DB_DATA);
    // Both inputs must be driven, so a single-ended input gives false even though its pad feeds
    // DB_DATA.
    if (!is_connected(negative_in) || !is_connected(positive_in)) return false;
    KRB_ATOM_OTERM* pad_oterm = source_of(positive_in);
    PAK_ASSERT(pad_oterm != nullptr, source);
    return pad_oterm->get_node() == m_pad_atom;
}

KRB_ATOM_NODE* PAK_VELTRIM_PIN::complement_rule(const char* source, const char* class_name) const
{
    DEV_FAMILY_ENUM family = get_family();
    // Tested before the walk, which assumes separate pad and buffer atoms. The debug line is
    // printed first, with an empty name if the family has none.
    if (!pak_veltrim_pin_navigation_is_known_family(family)) {
        const char* name = kolv_get_debug_string(family);
        pak_debug_printf("%s::get_complement_pin unsupported for '%s'", class_name, name != nullptr ? name : "");
        PAK_INTERNAL_ERROR(std::string("Family unsupported by ") + class_name, source);
    }

    if (m_pad_atom->is_output()) {
        KRB_ATOM_OTERM* obuf_node_oterm = source_of(input(m_pad_atom, DB_PAD_IN));
        PAK_ASSERT(obuf_node_oterm != 0, source);
        KRB_ATOM_NODE* output_buffer = obuf_node_oterm->get_node();
        // A connected DB_BUFFER_OUT_BAR is what marks a true differential output; without it the
        // pair can only be a pseudo-differential one.
        if (is_connected(output(output_buffer, DB_BUFFER_OUT_BAR))) {
            // A true differential buffer drives both pads.
            KRB_ATOM_OTERM* other = output(output_buffer, is_negative_pad() ? DB_BUFFER_OUT : DB_BUFFER_OUT_BAR);
            // Can be null only for a negative pad, which asks for DB_BUFFER_OUT; the bar output
            // was just found connected.
            if (other == nullptr)
                PAK_INTERNAL_ERROR("Inputted pad is not a positive or negative complement to a diff pair.", source);
            KRB_ATOM_ITERM* pad_iterm = only_fanout(other);
            if (pad_iterm == nullptr) PAK_INTERNAL_ERROR("Differential pad not found.", source);
            return pad_iterm->get_node();
        }
        KRB_ATOM_ITERM* buffer_in = input(output_buffer, DB_BUFFER_IN);
        // Stricter than get_io_pad(): an output buffer with an undriven input is an error here,
        // not a single-ended pin.
        if (!is_connected(buffer_in)) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", source);
        KRB_ATOM_NODE* driver = atom_of(source_of(buffer_in));
        // An ordinary driver means a single-ended output, which has no complement.
        if (driver == nullptr || !driver->is_pseudo_diff_out()) return nullptr;
        KRB_ATOM_NODE* positive_buffer = fanout_atom(output(driver, DB_BUFFER_OUT));
        KRB_ATOM_NODE* negative_buffer = fanout_atom(output(driver, DB_BUFFER_OUT_BAR));
        KRB_ATOM_NODE* other_buffer = nullptr;
        // Finds which half this pad's buffer is and takes the other. If it is the one on
        // DB_BUFFER_OUT, the complement's buffer is the one on DB_BUFFER_OUT_BAR.
        if (positive_buffer == output_buffer)
            other_buffer = negative_buffer;
        else if (negative_buffer == output_buffer)
            other_buffer = positive_buffer;
        // Catches both a buffer that matches neither output and a pair whose other output feeds
        // nothing.
        if (other_buffer == nullptr) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", source);
        KRB_ATOM_NODE* complement = fanout_atom(output(other_buffer, DB_BUFFER_OUT));
        if (complement == nullptr) PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", source);
        return complement;
    }

    // Reached only by pads that are not outputs, so a pad answering both directions is judged by
    // its output side.
    if (m_pad_atom->is_input()) {
        KRB_ATOM_ITERM* ibuf_node_iterm = only_fanout(output(m_pad_atom, DB_PAD_OUT));
        PAK_ASSERT(ibuf_node_iterm != 0, source);
        KRB_ATOM_NODE* input_buffer = ibuf_node_iterm->get_node();
        KRB_ATOM_OTERM* pad_oterm_p = source_of(input(input_buffer, DB_DATA));
        PAK_ASSERT(pad_oterm_p != 0, source);
        KRB_ATOM_ITERM* negative_in = input(input_buffer, DB_NDATA);
        // Without a source on DB_NDATA the input is single-ended.
        if (!is_connected(negative_in)) return nullptr;
        KRB_ATOM_OTERM* pad_oterm_n = source_of(negative_in);
        PAK_ASSERT(pad_oterm_n != 0, source);
        // Returns the pad on the opposite input. For the pad on DB_NDATA the first test fails, the
        // second matches, and the pad on DB_DATA is returned.
        if (pad_oterm_p->get_node() == m_pad_atom) return pad_oterm_n->get_node();
        if (pad_oterm_n->get_node() == m_pad_atom) return pad_oterm_p->get_node();
        PAK_INTERNAL_ERROR("Invalid I/O buffer connectivity", source);
    }
    // A pad that is neither output nor input is treated as having no complement.
    return nullptr;
}
