/*
 * Answers questions about primitives from a table built once, on first use, out of the atom type
 * descriptions. The table is keyed by WYSIWYG type and holds the description and port map of each
 * primitive. Name, family and port queries all go through it, and an unknown type yields an empty
 * name, null, false or an entry of size 0. The table never changes after it is built, so pointers
 * into it stay valid.
 */
#include "db_nep/nep_info.h"

#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "vlg_dev/dev_enums.h"

#include <cctype>
#include <map>

namespace {

// The description is only referenced, so it must outlive the table.
struct PRIMITIVE {
    const KRB_ATOM_TYPE_INFO* info = nullptr;
    NEP_PORT_MAP port_map;
};

std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string port_name(const std::string& type_name)
{
    return krb_primitive_port_name(type_name);
}

const char* family_name(int family)
{
    // Variants share the name of their base family, so primitives of MIRADONTE are legal for
    // MIRADONTEA too. An unknown family gives an empty name, which callers treat as no prefix.
    switch (family) {
    case DEV_FAMILY_KORVEL:
    case DEV_FAMILY_KORVELA: return "KORVEL";
    case DEV_FAMILY_MIRADONTE:
    case DEV_FAMILY_MIRADONTEA: return "MIRADONTE";
    default: return "";
    }
}

// The primitive name without the family prefix.
std::string bare_name(const KRB_ATOM_TYPE_INFO* info)
{
    std::string name = info->name;
    std::string family = info->family;
    // The prefix is cut only when the name really starts with it: MIRADONTE_IO_PAD of family
    // MIRADONTE becomes io_pad.
    if (family != "GENERIC" && name.rfind(family + "_", 0) == 0) name = name.substr(family.size() + 1);
    return lower(name);
}

// The cascade ports of a DSP block: input and output of each chain pair
// have the same width. They are no probe taps.
void add_dsp_chain_ports(NEP_PORT_MAP& port_map)
{
    struct CHAIN {
        int input;
        int output;
        int width;
    };
    static constexpr CHAIN chains[] = {{2, 0, 1}, {244, 223, 2}, {543, 800, 1}};
    for (const CHAIN& c : chains) {
        port_map.push_back({c.input, 0, c.width, port_name(krb_input_port_type_name(c.input)), false});
        port_map.push_back({c.output, 1, c.width, port_name(krb_output_port_type_name(c.output)), false});
    }
}

const std::map<int, PRIMITIVE>& primitives()
{
    static const std::map<int, PRIMITIVE> table = [] {
        std::map<int, PRIMITIVE> t;
        for (const KRB_ATOM_TYPE_INFO* info : krb_get_all_atom_type_infos()) {
            // Several atom types can share a WYSIWYG type; the first one listed supplies the
            // entry. Types from the maximum upwards are left out and so count as unknown.
            if (info->wysiwyg_type >= KRB_MAXIMUM_WYSIWYG_TYPE_ENUM || t.count(info->wysiwyg_type)) continue;
            PRIMITIVE p;
            p.info = info;
            // These kinds have no tappable outputs. Inputs are never tappable, whatever the kind.
            bool untappable = info->has_kind(KRB_KIND_IO_PAD) || info->has_kind(KRB_KIND_PORT) ||
                              info->has_kind(KRB_KIND_BOX);
            for (DB_INPUT_PORT_TYPE in : info->ordered_inputs)
                p.port_map.push_back({in, 0, 1, port_name(krb_input_port_type_name(in)), false});
            for (DB_OUTPUT_PORT_TYPE out : info->outputs)
                p.port_map.push_back({out, 1, 1, port_name(krb_output_port_type_name(out)), !untappable});
            // Chain ports come after the ordinary ones, so a lookup would meet an ordinary port of
            // the same number and direction first.
            if (info->has_kind(KRB_KIND_MAC)) add_dsp_chain_ports(p.port_map);
            t.emplace(info->wysiwyg_type, std::move(p));
        }
        return t;
    }();
    return table;
}

const PRIMITIVE* find(int wysiwyg_type)
{
    auto it = primitives().find(wysiwyg_type);
    return it == primitives().end() ? nullptr : &it->second;
}

NEP_PORT_MAP_ENTRY entry(int wysiwyg_type, int port_type, int direction)
{
    // Direction is part of the match because input and output port types are numbered separately,
    // so a number alone does not identify a port.
    if (const PRIMITIVE* p = find(wysiwyg_type))
        for (const NEP_PORT_MAP_ENTRY& e : p->port_map)
            if (e.port_type == port_type && e.direction == direction) return e;
    // The result echoes the requested port but keeps size 0 and tappable false, which is how
    // callers recognise a missing port.
    NEP_PORT_MAP_ENTRY none;
    none.port_type = port_type;
    none.direction = direction;
    return none;
}

} // namespace

std::string NEP_INFO::get_wysiwyg_string_name(int wysiwyg_type, int family)
{
    const PRIMITIVE* p = find(wysiwyg_type);
    if (!p) return "";
    std::string fam = p->info->family;
    // A generic primitive takes the caller's family, so ff becomes miradonte_ff. Any other
    // primitive keeps its own family, whatever the caller passes.
    if (fam == "GENERIC") fam = family_name(family);
    return fam.empty() ? bare_name(p->info) : lower(fam) + "_" + bare_name(p->info);
}

std::string NEP_INFO::get_string_name(int wysiwyg_type, int)
{
    const PRIMITIVE* p = find(wysiwyg_type);
    return p ? bare_name(p->info) : "";
}

int NEP_INFO::get_wysiwyg_type_for_string(const std::string& name)
{
    std::string key = lower(name);
    // Types are scanned in ascending order and the first match wins, so a bare name shared by two
    // families resolves to the lower type. Generic primitives also answer to either family's
    // prefix.
    for (const auto& [type, p] : primitives()) {
        std::string bare = bare_name(p.info);
        std::string fam = lower(p.info->family);
        if (key == bare || key == fam + "_" + bare) return type;
        if (p.info->family == std::string("GENERIC") &&
            (key == "korvel_" + bare || key == "miradonte_" + bare))
            return type;
    }
    return -1;
}

bool NEP_INFO::is_wysiwyg_family_legal(int wysiwyg_type, int family)
{
    const PRIMITIVE* p = find(wysiwyg_type);
    if (!p) return false;
    std::string fam = p->info->family;
    return fam == "GENERIC" || fam == family_name(family);
}

const NEP_PORT_MAP* NEP_INFO::get_port_map(int wysiwyg_type, int)
{
    // The unnamed second parameter has no effect; each physical implementation gets the same map.
    const PRIMITIVE* p = find(wysiwyg_type);
    return p ? &p->port_map : nullptr;
}

NEP_PORT_MAP_ENTRY NEP_INFO::get_input_port_map_value(int wysiwyg_type, int port_type, int)
{
    return entry(wysiwyg_type, port_type, 0);
}

NEP_PORT_MAP_ENTRY NEP_INFO::get_output_port_map_value(int wysiwyg_type, int port_type, int)
{
    return entry(wysiwyg_type, port_type, 1);
}

bool NEP_INFO::is_port_tappable(int wysiwyg_type, int port_type, int)
{
    // The lookup asks for an output, so the number of an input port gives false unless an output
    // shares it.
    return entry(wysiwyg_type, port_type, 1).tappable;
}
