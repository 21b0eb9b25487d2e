#pragma once
// Capabilities of the input ports of atom types: tie-offs, programmable
// inversion and the floating value. The I/O buffers have a default table
// (an output buffer's output enable ties to VCC or GND and inverts, its data
// input inverts; an input buffer's inputs float low); anything else can do
// nothing by itself unless a caller (a device description, a test) sets it.
#include "db_krb_atom/krb_port_type.h"

#include <cstdint>

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

enum KRB_PORT_CAP : unsigned {
    KRB_PORT_CAP_TIE_OFF_VCC = 1u << 0,
    KRB_PORT_CAP_TIE_OFF_GND = 1u << 1,
    KRB_PORT_CAP_PROGRAMMABLE_INVERT = 1u << 2,
    KRB_PORT_CAP_FLOATS_HIGH = 1u << 3,
    KRB_PORT_CAP_FLOAT_PROGRAMMABLE_INVERT = 1u << 4,
};

// The capabilities of input port `port` on atoms of type `atom_type`.
unsigned krb_get_port_capabilities(int atom_type, DB_INPUT_PORT_TYPE port);
// Replaces them (process-wide); krb_reset_port_capabilities restores the
// default table.
void krb_set_port_capabilities(int atom_type, DB_INPUT_PORT_TYPE port, unsigned caps);
void krb_reset_port_capabilities();

// The questions above asked of an atom for one of its input ports.
bool krb_has_tie_off_vcc(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type);
bool krb_has_tie_off_gnd(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type);
bool krb_has_programmable_invert(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type);
bool krb_floats_high(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type);
bool krb_float_has_programmable_invert(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type);

// The inverted flag of an output terminal (a programmable inversion of the
// port), bit 5 of its flag word.
constexpr std::uint32_t KRB_ATOM_OTERM_FLAG_INVERTED = 1u << 5;
bool krb_oterm_is_inverted(const KRB_ATOM_OTERM* oterm);
void krb_oterm_set_inverted(KRB_ATOM_OTERM* oterm, bool inverted);
