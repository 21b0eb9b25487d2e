/*
 * Answers what an input port of an atom type can do, as a mask of KRB_PORT_CAP bits. A query looks
 * first in a process-wide override table keyed by atom type and port, then falls back on defaults
 * derived from the type's kind. The per-atom questions test one bit of that mask. The inverted
 * flag of output terminals is separate and lives in the terminal's own flag word.
 */
#include "db_krb_atom/krb_atom_port_caps.h"

#include "db_krb_atom/krb_atom_node.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

using KRB_PORT_CAP_KEY = std::pair<int, int>;

std::mutex& krb_port_caps_mutex()
{
    static std::mutex m;
    return m;
}

// The caller must hold krb_port_caps_mutex for as long as it uses the returned reference.
std::map<KRB_PORT_CAP_KEY, unsigned>& krb_port_caps_overrides()
{
    static auto* table = new std::map<KRB_PORT_CAP_KEY, unsigned>;
    return *table;
}

unsigned krb_port_caps_default(int atom_type, DB_INPUT_PORT_TYPE port)
{
    const KRB_ATOM_TYPE_INFO* info = krb_get_atom_type_info(atom_type);
    if (info == nullptr) return 0;
    // Matching the kind rather than the type covers the output buffers of each family at once.
    if (info->has_kind(KRB_KIND_IO_OBUF)) {
        if (port == DB_OUTPUT_ENABLE)
            return KRB_PORT_CAP_TIE_OFF_VCC | KRB_PORT_CAP_TIE_OFF_GND | KRB_PORT_CAP_PROGRAMMABLE_INVERT;
        if (port == DB_BUFFER_IN) return KRB_PORT_CAP_PROGRAMMABLE_INVERT;
    }
    return 0;
}

} // namespace

unsigned krb_get_port_capabilities(int atom_type, DB_INPUT_PORT_TYPE port)
{
    {
        std::lock_guard<std::mutex> lock(krb_port_caps_mutex());
        const auto& table = krb_port_caps_overrides();
        auto it = table.find({atom_type, static_cast<int>(port)});
        // An override of 0 is still an entry and wins: set on an output enable, it hides the
        // default mask 7 (1 | 2 | 4).
        if (it != table.end()) return it->second;
    }
    return krb_port_caps_default(atom_type, port);
}

void krb_set_port_capabilities(int atom_type, DB_INPUT_PORT_TYPE port, unsigned caps)
{
    std::lock_guard<std::mutex> lock(krb_port_caps_mutex());
    // Overwrites the whole mask; to add one bit, pass the current capabilities with that bit
    // included.
    krb_port_caps_overrides()[{atom_type, static_cast<int>(port)}] = caps;
}

void krb_reset_port_capabilities()
{
    std::lock_guard<std::mutex> lock(krb_port_caps_mutex());
    krb_port_caps_overrides().clear();
}

namespace {

bool krb_port_caps_has(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type, unsigned cap)
{
    // A null atom has no capabilities, so the questions below answer false for it.
    return atom != nullptr && (krb_get_port_capabilities(atom->get_atom_type(), type) & cap) != 0;
}

} // namespace

bool krb_has_tie_off_vcc(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return krb_port_caps_has(atom, type, KRB_PORT_CAP_TIE_OFF_VCC);
}

bool krb_has_tie_off_gnd(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return krb_port_caps_has(atom, type, KRB_PORT_CAP_TIE_OFF_GND);
}

bool krb_has_programmable_invert(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return krb_port_caps_has(atom, type, KRB_PORT_CAP_PROGRAMMABLE_INVERT);
}

bool krb_floats_high(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return krb_port_caps_has(atom, type, KRB_PORT_CAP_FLOATS_HIGH);
}

bool krb_float_has_programmable_invert(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return krb_port_caps_has(atom, type, KRB_PORT_CAP_FLOAT_PROGRAMMABLE_INVERT);
}

bool krb_oterm_is_inverted(const KRB_ATOM_OTERM* oterm)
{
    return oterm != nullptr && oterm->test_flag_bits(KRB_ATOM_OTERM_FLAG_INVERTED);
}

void krb_oterm_set_inverted(KRB_ATOM_OTERM* oterm, bool inverted)
{
    if (oterm == nullptr) return;
    if (inverted) oterm->set_flag_bits(KRB_ATOM_OTERM_FLAG_INVERTED);
    else oterm->clear_flag_bits(KRB_ATOM_OTERM_FLAG_INVERTED);
}
