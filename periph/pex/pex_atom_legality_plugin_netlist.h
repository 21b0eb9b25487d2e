/*
 * Inline helpers that walk the atom netlist from a port to its neighbours, plus the numeric codes
 * they are called with. Inputs are looked up backwards, from input terminal to driving output
 * terminal to its atom, and outputs forwards to their fan-outs. The helpers build on one another
 * and turn a missing atom or port into null, false or an empty list, so calls can be chained
 * without a test at each step. The rest are bounds-checked table lookups and message texts that
 * fall back to the number.
 */
#pragma once
// The netlist vocabulary of the I/O legality plug-ins: the port types and
// codes of the I/O cell, sources and first fan-outs of ports (traversal 1),
// ports tied to a constant, and the value texts of messages. Private to the
// plug-in sources.
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_periphery_types.h"
#include "db_krb_atom/krb_hier.h"
#include "periph/pex/pex_io_standard_util.h"
#include "vlg_kolv/kolv.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// Shared by the source, connection and fan-out helpers, so that a connection test and the walk
// after it see the same connections.
inline constexpr KRB_TRAVERSE PEXLP_TRAVERSE = KRB_TRAVERSE::HIERARCHICAL;

// Port types and codes of the I/O cell.
inline constexpr auto PEXLP_IN_DATA = static_cast<DB_INPUT_PORT_TYPE>(10);
inline constexpr auto PEXLP_IN_NDATA = static_cast<DB_INPUT_PORT_TYPE>(11);
inline constexpr auto PEXLP_IN_BUFFER = static_cast<DB_INPUT_PORT_TYPE>(9);
inline constexpr auto PEXLP_IN_OE = static_cast<DB_INPUT_PORT_TYPE>(22);
inline constexpr auto PEXLP_IN_PAD = static_cast<DB_INPUT_PORT_TYPE>(25);
inline constexpr auto PEXLP_IN_REG_DATA = static_cast<DB_INPUT_PORT_TYPE>(20);
inline constexpr auto PEXLP_IN_SERIES_BUS = static_cast<DB_INPUT_PORT_TYPE>(392);
inline constexpr auto PEXLP_IN_PARALLEL_BUS = static_cast<DB_INPUT_PORT_TYPE>(570);
inline constexpr auto PEXLP_IN_TERM_CTRL = static_cast<DB_INPUT_PORT_TYPE>(569);
inline constexpr auto PEXLP_IN_PDO_OE = static_cast<DB_INPUT_PORT_TYPE>(842);
inline constexpr auto PEXLP_IN_PDO_3635 = static_cast<DB_INPUT_PORT_TYPE>(3635);
inline constexpr auto PEXLP_IN_PDO_3634 = static_cast<DB_INPUT_PORT_TYPE>(3634);
inline constexpr auto PEXLP_IN_PARTITION = static_cast<DB_INPUT_PORT_TYPE>(3649);
inline constexpr auto PEXLP_IN_PLL_REFCLK = static_cast<DB_INPUT_PORT_TYPE>(3156);
// These codes have the output port type, so passing one where an input port is expected does not
// compile.
inline constexpr auto PEXLP_OUT_BUFFER = static_cast<DB_OUTPUT_PORT_TYPE>(114);
inline constexpr auto PEXLP_OUT_NBUFFER = static_cast<DB_OUTPUT_PORT_TYPE>(115);
inline constexpr auto PEXLP_OUT_PAD = static_cast<DB_OUTPUT_PORT_TYPE>(116);
inline constexpr auto PEXLP_OUT_PDO_OE = static_cast<DB_OUTPUT_PORT_TYPE>(718);
inline constexpr auto PEXLP_OUT_PDO_NOE = static_cast<DB_OUTPUT_PORT_TYPE>(717);
inline constexpr auto PEXLP_OUT_PARTITION = static_cast<DB_OUTPUT_PORT_TYPE>(4821);
inline constexpr auto PEXLP_OUT_DDIO_IN_HI = static_cast<DB_OUTPUT_PORT_TYPE>(510);
inline constexpr auto PEXLP_OUT_DDIO_IN_LO = static_cast<DB_OUTPUT_PORT_TYPE>(509);
inline constexpr auto PEXLP_IN_DDIO_OUT_HI = static_cast<DB_INPUT_PORT_TYPE>(551);
inline constexpr auto PEXLP_IN_DDIO_OUT_LO = static_cast<DB_INPUT_PORT_TYPE>(550);

// From here on the codes are plain ints: the compiler cannot tell a mode from an attribute or an
// I/O standard, so take care which one is passed.
inline constexpr int PEXLP_MODE_INPUT_REG = 396;
inline constexpr int PEXLP_MODE_OUTPUT_REG = 397;
inline constexpr int PEXLP_MODE_OE_REG = 398;
inline constexpr int PEXLP_BASIC_TERMINATION = 432;
inline constexpr int PEXLP_BASIC_TERM_BRIDGE = 375;
inline constexpr int PEXLP_ATTR_SLEW = 285;
inline constexpr int PEXLP_ATTR_PRE_EMPHASIS = 99;
inline constexpr int PEXLP_ATTR_VOD = 100;
inline constexpr int PEXLP_ATTR_OE_TIED = 24;
inline constexpr int PEXLP_ATTR_FEEDTHROUGH = 556; // its user text below
inline constexpr int PEXLP_IO_STANDARD_LVDS = 54;
inline constexpr int PEXLP_VARIABLE_SLEW_LIMIT = 1104;


// Start of the backward walk. A null atom gives null, which lets the result of one lookup be
// passed straight into the next.
inline KRB_ATOM_ITERM* pexlp_source_iterm(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    return atom == nullptr ? nullptr : atom->get_input_term_by_type(port, index);
}

// The output terminal driving the port; null when the port is missing,
// unconnected or tied to a constant.
inline KRB_ATOM_OTERM* pexlp_source_oterm(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    const KRB_ATOM_ITERM* iterm = pexlp_source_iterm(atom, port, index);
    // A port tied to a constant gives null just like an unconnected one; callers that must tell
    // the two apart ask pexlp_tied as well.
    if (iterm == nullptr || iterm->is_vcc_or_gnd()) return nullptr;
    return iterm->get_source(PEXLP_TRAVERSE);
}

// The atom behind pexlp_source_oterm, null in the same cases.
inline KRB_ATOM_NODE* pexlp_source(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    const KRB_ATOM_OTERM* oterm = pexlp_source_oterm(atom, port, index);
    return oterm == nullptr ? nullptr : oterm->get_node();
}

// False also covers a missing port, so it does not mean that the port is driven.
inline bool pexlp_tied(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    const KRB_ATOM_ITERM* iterm = pexlp_source_iterm(atom, port, index);
    return iterm != nullptr && iterm->is_vcc_or_gnd();
}

// Driven or tied to a constant.
inline bool pexlp_connected(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
{
    // Both tests are needed, because pexlp_source_oterm returns null for a tied port. Only index 0
    // of the port is looked at.
    return pexlp_tied(atom, port) || pexlp_source_oterm(atom, port) != nullptr;
}

inline KRB_ATOM_ITERM* pexlp_first_fanout(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_OTERM* oterm = atom == nullptr ? nullptr : atom->get_output_term_by_type(port);
    // The connection test comes before the iterator is dereferenced, and the end test below still
    // guards against an empty range.
    if (oterm == nullptr || !krb_is_connected(oterm, PEXLP_TRAVERSE)) return nullptr;
    auto it = oterm->begin_iterm_fanout(PEXLP_TRAVERSE);
    return it == oterm->end_iterm_fanout() ? nullptr : *it;
}

inline KRB_ATOM_NODE* pexlp_first_fanout_atom(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_ITERM* iterm = pexlp_first_fanout(atom, port);
    return iterm == nullptr ? nullptr : iterm->get_node();
}

// Collects the fan-outs in iteration order. The vector holds plain pointers to the netlist's
// terminals, and it is empty for a null atom or a missing port.
inline std::vector<KRB_ATOM_ITERM*> pexlp_fanouts(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    std::vector<KRB_ATOM_ITERM*> out;
    const KRB_ATOM_OTERM* oterm = atom == nullptr ? nullptr : atom->get_output_term_by_type(port);
    if (oterm == nullptr) return out;
    for (auto it = oterm->begin_iterm_fanout(PEXLP_TRAVERSE); it != oterm->end_iterm_fanout(); ++it)
        out.push_back(*it);
    return out;
}

inline bool pexlp_oport_connected(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_OTERM* oterm = atom == nullptr ? nullptr : atom->get_output_term_by_type(port);
    return oterm != nullptr && krb_is_connected(oterm, PEXLP_TRAVERSE);
}

// The flip-flop test runs before the mode is read, so another kind of atom that happens to have
// the same mode number does not match.
inline bool pexlp_is_ff_with_mode(const KRB_ATOM_NODE* atom, int mode)
{
    return atom != nullptr && atom->is_ff() && atom->get_mode() == mode;
}

inline bool pexlp_is_ddio_in(const KRB_ATOM_NODE* atom) { return krb_is_ddio_in(atom); }
inline bool pexlp_is_ddio_out(const KRB_ATOM_NODE* atom) { return krb_is_ddio_out(atom); }

inline bool pexlp_in_table(const std::optional<std::array<bool, PEX_NUM_DRIVE_SETTINGS>>& table, int value)
{
    // The range is tested before the table is indexed, so a negative or too large setting is
    // simply not in the table, and neither is any value when the optional is empty.
    return value >= 0 && value < PEX_NUM_DRIVE_SETTINGS && table.has_value() && (*table)[value];
}

// Same rule for tables of other sizes. When both overloads fit equally well, the compiler picks
// the one that is not a template. With N = 4, values 0 to 3 are looked up, while -1 and 4 give
// false.
template <size_t N>
inline bool pexlp_in_table(const std::optional<std::array<bool, N>>& table, int value)
{
    return value >= 0 && value < static_cast<int>(N) && table.has_value() && (*table)[value];
}

inline std::string pexlp_text(const char* text, int value)
{
    // Building a std::string from a null pointer is undefined, hence the test. A value without a
    // text is shown as its decimal number, so 54 becomes "54".
    return text != nullptr ? std::string(text) : std::to_string(value);
}
inline std::string pexlp_std_text(int io_standard)
{
    // The cast serves only the lookup; the original int is passed along so that the fallback
    // prints the number the caller gave.
    return pexlp_text(kolv_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(io_standard)), io_standard);
}
inline std::string pexlp_cs_text(int current_strength)
{
    return pexlp_text(kolv_get_user_string(static_cast<DEV_CURRENT_STRENGTH_ENUM>(current_strength)), current_strength);
}
inline std::string pexlp_oct_text(int oct)
{
    return pexlp_text(kolv_get_user_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct)), oct);
}

// Forgets the once-read PSEUDO_DIFF_OUT switch of both plug-ins (tests).
void pexlp_reset_pseudo_diff_switch();
