/*
 * Translates atom types and port types between codes, names and interned symbols, using the lookup
 * functions of the atom database. A failed lookup gives -1 for atom types and the maximum code for
 * port types, so callers have to test for those values. Symbols are made and checked in a separate
 * namespace per direction, which keeps an input port symbol from being read as an output port.
 */
#include "db_kip/kip_translator.h"

#include <cstdlib>

namespace {
constexpr BLIX::VALUE INPUT_NS = 8;
constexpr BLIX::VALUE OUTPUT_NS = 9;
} // namespace

int KIP_TRANSLATOR::get_atom_type_by_string(const std::string& name)
{
    const KRB_ATOM_TYPE_INFO* info = krb_find_atom_type_info(name);
    return info ? info->type : -1;
}

int KIP_TRANSLATOR::get_atom_basic_type_by_string(const std::string& name)
{
    // A known type name wins; the numeric reading is tried just when the name lookup fails.
    if (const KRB_ATOM_TYPE_INFO* info = krb_find_atom_type_info(name)) return info->basic_type;
    char* end = nullptr;
    long v = std::strtol(name.c_str(), &end, 10);
    // The number has to reach the end of the text: "12" gives 12, while "12x" and "-3" give -1.
    // The empty name needs its own test, since strtol would return 0 with end already on the
    // terminator.
    if (!name.empty() && end && *end == '\0' && v >= 0) return static_cast<int>(v);
    return -1;
}

int KIP_TRANSLATOR::get_atom_type_by_wysiwyg_type(int wysiwyg_type)
{
    for (const KRB_ATOM_TYPE_INFO* info : krb_get_all_atom_type_infos())
        if (info->wysiwyg_type == wysiwyg_type) return info->type;
    return -1;
}

std::string KIP_TRANSLATOR::get_debug_string_name(KRB_ATOM_TYPE type)
{
    const KRB_ATOM_TYPE_INFO* info = krb_get_atom_type_info(type);
    return info ? info->name : "ATOM_TYPE_" + std::to_string(static_cast<int>(type));
}

std::string KIP_TRANSLATOR::get_debug_string_name(DB_INPUT_PORT_TYPE type) { return krb_input_port_type_name(type); }

std::string KIP_TRANSLATOR::get_debug_string_name(DB_OUTPUT_PORT_TYPE type) { return krb_output_port_type_name(type); }

DB_INPUT_PORT_TYPE KIP_TRANSLATOR::get_input_port_type_by_string(const std::string& name)
{
    return krb_input_port_type_by_name(name).value_or(DB_MAX_INPUT_PORT_TYPE);
}

DB_OUTPUT_PORT_TYPE KIP_TRANSLATOR::get_output_port_type_by_string(const std::string& name)
{
    return krb_output_port_type_by_name(name).value_or(DB_MAX_OUTPUT_PORT_TYPE);
}

BLIX KIP_TRANSLATOR::get_iport_symbol_by_type(DB_INPUT_PORT_TYPE type)
{
    return BLIX::use(INPUT_NS, krb_input_port_type_name(type));
}

BLIX KIP_TRANSLATOR::get_oport_symbol_by_type(DB_OUTPUT_PORT_TYPE type)
{
    return BLIX::use(OUTPUT_NS, krb_output_port_type_name(type));
}

DB_INPUT_PORT_TYPE KIP_TRANSLATOR::get_input_port_type_by_symbol(BLIX symbol)
{
    // The null test comes first, so the namespace is read just from a real symbol.
    if (symbol.is_null() || symbol.get_namespace() != BLIX(INPUT_NS)) return DB_MAX_INPUT_PORT_TYPE;
    // The port maps name ports "DB_IPORT_<type>"; the type name itself also
    // stands.
    if (const auto type = krb_input_port_type_by_symbol_name(symbol.cname())) return *type;
    // Fallback for a symbol named by the plain type name; a name unknown here too ends as the
    // maximum.
    return get_input_port_type_by_string(symbol.cname());
}

DB_OUTPUT_PORT_TYPE KIP_TRANSLATOR::get_output_port_type_by_symbol(BLIX symbol)
{
    if (symbol.is_null() || symbol.get_namespace() != BLIX(OUTPUT_NS)) return DB_MAX_OUTPUT_PORT_TYPE;
    // Same order as for input ports: the symbol-name form first, then the plain type name.
    if (const auto type = krb_output_port_type_by_symbol_name(symbol.cname())) return *type;
    return get_output_port_type_by_string(symbol.cname());
}

// The maximum goes through the same naming as a real port type, so the result carries the output
// namespace.
BLIX KIP_TRANSLATOR::get_max_oport_symbol() { return get_oport_symbol_by_type(DB_MAX_OUTPUT_PORT_TYPE); }

BLIX KIP_TRANSLATOR::get_max_iport_symbol() { return get_iport_symbol_by_type(DB_MAX_INPUT_PORT_TYPE); }
