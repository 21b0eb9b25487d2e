#include "periph_jov/jov_module.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "periph_jov/jov_translator.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_location.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

#include <cstdarg>
#include <unordered_set>

JOV_PERIPH_MODULE::JOV_PERIPH_MODULE() = default;

JOV_PERIPH_MODULE::~JOV_PERIPH_MODULE() = default;

void JOV_PERIPH_MODULE::set_framework_data(const FRAMEWORK_DATA& data)
{
    m_marku_env = data.marku_env;
    m_cmp = data.cmp;
    m_chip = data.chip;
    m_atom_netlist = data.atom_netlist;
    m_family = data.family;
    m_second_family = data.second_family;
    m_basic_info = data.basic_info;
    m_pad_info = data.pad_info;
    m_dev_die_info = data.dev_die_info;
    m_die_info = data.die_info;
    m_hep_atom_io = data.hep_atom_io;
    m_amu = data.amu;
    m_mod_checker = data.mod_checker;
    m_location_constraints = data.location_constraints;
}

JOV_MODULE::JOV_MODULE() = default;

JOV_MODULE::~JOV_MODULE() = default;

KRB_ATOM_NODE* JOV_MODULE::atom_by_id(long long id) const
{
    if (id < 0 || m_marku_env == nullptr) return nullptr;
    return m_marku_env->netlist_utils()->get_atom(static_cast<int>(id));
}

std::string JOV_MODULE::user_name(const ZUD_CELL* cell, bool with_prefix)
{
    if (cell == nullptr) return {};
    const KRB_ATOM_NODE* atom = get_atom_from_zud_cell(cell);
    if (atom == nullptr) return ZUD_MODULE::user_name(cell, with_prefix);
    std::string type = cell->type().name();
    user_type(cell->type(), type);
    return with_prefix ? type + " " + atom->get_string_hpath() : atom->get_string_hpath();
}

std::string JOV_MODULE::user_ip_name(ZUD_CELL* cell)
{
    const KRB_ATOM_NODE* atom = cell != nullptr ? get_atom_from_zud_cell(cell->top()) : nullptr;
    return atom != nullptr ? atom->get_string_hpath() : std::string();
}

ZUD_CELL* JOV_MODULE::create_cell(ZUD_SYMBOL type, const std::string& name)
{
    return ZUD_MODULE::create_cell(type, name);
}

ZUD_CELL* JOV_MODULE::create_cell(ZUD_SYMBOL type, KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return nullptr;
    ZUD_CELL* cell = ZUD_MODULE::create_cell(type, atom->get_string_hpath());
    if (cell != nullptr) cell->set_payload(atom->get_id());
    return cell;
}

ZUD_CELL* JOV_MODULE::create_cell(KRB_ATOM_NODE* atom)
{
    return create_cell(get_atom_symbol(atom), atom);
}

ZUD_SYMBOL JOV_MODULE::get_atom_symbol(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr ? ZUD_SYMBOL::use(atom->get_type_info().name) : ZUD_SYMBOL::NULL_VALUE;
}

ZUD_SYMBOL JOV_MODULE::dev_element_enum_to_symbol(DEV_ELEMENT_ENUM element)
{
    return JOV_TRANSLATOR::get(element);
}

void JOV_MODULE::get_non_atom_cells(std::vector<ZUD_CELL*>& cells)
{
    cells.clear();
    if (m_zud_design == nullptr) return;
    for (ZUD_CELL* c : m_zud_design->get_cells())
        if (c->payload() < 0 && std::find(c->modules().begin(), c->modules().end(), this) != c->modules().end())
            cells.push_back(c);
}

ZUD_LOCATION* JOV_MODULE::create_location(ZUD_SYMBOL type, const std::string& name)
{
    return m_zud_device != nullptr ? m_zud_device->create_location(type, name) : nullptr;
}

ZUD_LOCATION* JOV_MODULE::create_location(unsigned gid)
{
    const DEV_ELEMENT_DESC* desc = m_dev_die_info != nullptr ? m_dev_die_info->get_element_desc(gid) : nullptr;
    if (desc == nullptr) return nullptr;
    return create_location_with_gid(JOV_TRANSLATOR::get(desc->get_element_enum()), gid_to_string(gid), gid);
}

ZUD_LOCATION* JOV_MODULE::create_location_with_gid(ZUD_SYMBOL type, const std::string& name, unsigned gid)
{
    ZUD_LOCATION* location = create_location(type, name);
    if (location != nullptr) set_gid_on_location(location, gid);
    return location;
}

long long JOV_MODULE::get_gid_from_zud_location(const ZUD_LOCATION* location) const
{
    return location != nullptr && location->payload() >= 0 ? location->payload() : -1;
}

void JOV_MODULE::set_gid_on_location(ZUD_LOCATION* location, unsigned gid)
{
    if (location != nullptr) location->set_payload(gid);
}

std::string JOV_MODULE::gid_to_string(unsigned gid) const
{
    const DEV_ELEMENT_DESC* desc = m_dev_die_info != nullptr ? m_dev_die_info->get_element_desc(gid) : nullptr;
    DEV_LOCATION at;
    if (desc == nullptr || !m_dev_die_info->get_location(gid, at)) return "gid " + std::to_string(gid);
    const char* name = dev_enum_table(DEV_ENUM_ELEMENT).get_debug_string(desc->get_element_enum());
    return std::string(name != nullptr ? name : "ELEMENT") + "_X" + std::to_string(at.get_x()) + "_Y" +
           std::to_string(at.get_y()) + "_N" + std::to_string(at.get_coordinate(DEV_LOCATION_SUB_LOC));
}

bool JOV_MODULE::get_user_string(DEV_ELEMENT_ENUM element, std::string& text) const
{
    const char* name = element != DEV_ELEMENT_INVALID ? dev_enum_table(DEV_ENUM_ELEMENT).get_user_string(element)
                                                      : nullptr;
    if (name == nullptr) return false;
    text = name;
    return true;
}

ZUD_RR_NODE* JOV_MODULE::create_or_get_node(ZUD_LOCATION* location, ZUD_SYMBOL name, bool is_source, bool is_sink)
{
    if (location == nullptr) return nullptr;
    for (ZUD_RR_NODE* node : location->rr_nodes())
        if (node->name() == name) return node;
    return ZUD_RR_NODE::create(location, name, is_source, is_sink);
}

ZUD_RR_NODE* JOV_MODULE::create_rr_node_for_re(ZUD_LOCATION* location, unsigned re_gid)
{
    const MOLP_ROUTE_INFO* route = m_die_info != nullptr ? m_die_info->get_route_info() : nullptr;
    if (location == nullptr || route == nullptr || route->get_route_element(re_gid) == nullptr) return nullptr;
    for (ZUD_RR_NODE* node : location->rr_nodes())
        if (node->payload() == re_gid) return node;
    ZUD_RR_NODE* node = ZUD_RR_NODE::create(location, ZUD_SYMBOL::use(route->get_name(re_gid)), false, false);
    node->set_payload(re_gid);
    return node;
}

long long JOV_MODULE::get_block_gid_from_re_gid(unsigned re_gid, DEV_ELEMENT_ENUM kind) const
{
    const MOLP_ROUTE_INFO* route = m_die_info != nullptr ? m_die_info->get_route_info() : nullptr;
    if (route == nullptr) return -1;
    const MOLP_GID block = route->get_blc_place_block_gid(re_gid);
    if (block == MOLP_ILLEGAL_GID) return -1;
    if (kind != DEV_ELEMENT_INVALID && route->get_dev_element_from_gid(block) != kind) return -1;
    return block;
}

void JOV_MODULE::block_port_gids(unsigned block_gid, int direction, int port_type, std::vector<unsigned>& out) const
{
    out.clear();
    const MOLP_ROUTE_INFO* route = m_die_info != nullptr ? m_die_info->get_route_info() : nullptr;
    const MOLP_PLACE_INFO* place = m_die_info != nullptr ? m_die_info->get_place_info() : nullptr;
    const MOLP_PLACE_BLOCK* block = place != nullptr ? place->get_place_block(block_gid) : nullptr;
    const MOLP_PHYS_IMPL* impl = block != nullptr ? block->get_physical_implementation() : nullptr;
    if (route == nullptr || impl == nullptr) return;
    for (const MOLP_BLK_PORT_INFO& port : impl->get_port_infos())
        if (port.get_type() == direction && port.get_port_type_index() == port_type)
            for (MOLP_GID gid : port.get_gid_range(block_gid, route)) out.push_back(gid);
}

std::vector<unsigned> JOV_MODULE::get_iport_re_gid_from_block_gid(unsigned block_gid, int port_type) const
{
    std::vector<unsigned> out;
    block_port_gids(block_gid, MOLP_PORT_INPUT, port_type, out);
    return out;
}

void JOV_MODULE::get_blk_output_re_gids(unsigned block_gid, int port_type, std::vector<unsigned>& out) const
{
    block_port_gids(block_gid, MOLP_PORT_OUTPUT, port_type, out);
}

int JOV_MODULE::get_port_type_of_re(unsigned re_gid) const
{
    const MOLP_ROUTE_INFO* route = m_die_info != nullptr ? m_die_info->get_route_info() : nullptr;
    const MOLP_PLACE_INFO* place = m_die_info != nullptr ? m_die_info->get_place_info() : nullptr;
    if (route == nullptr || place == nullptr) return -1;
    const MOLP_GID block_gid = route->get_blc_place_block_gid(re_gid);
    const MOLP_PLACE_BLOCK* block = block_gid != MOLP_ILLEGAL_GID ? place->get_place_block(block_gid) : nullptr;
    const MOLP_PHYS_IMPL* impl = block != nullptr ? block->get_physical_implementation() : nullptr;
    if (impl == nullptr) return -1;
    for (const MOLP_BLK_PORT_INFO& port : impl->get_port_infos()) {
        const MOLP_GID_RANGE range = port.get_gid_range(block_gid, route);
        if (!range.empty() && re_gid >= range.first() && re_gid <= range.last()) return port.get_port_type_index();
    }
    return -1;
}

namespace {

// Breadth-first over fan-out (or fan-in) edges, depth steps at most,
// collecting the routing elements that pass keep().
template <typename KEEP>
void jov_module_walk(const MOLP_ROUTE_INFO* route, unsigned from, int depth, bool fanout,
                     std::vector<unsigned>& out, KEEP keep)
{
    out.clear();
    std::vector<unsigned> level{from};
    // A hashed set: three steps back from a block input on a large die
    // reach thousands of elements, and a list searched for each would take
    // the square of that.
    std::unordered_set<unsigned> seen{from};
    for (int step = 0; step < depth && !level.empty(); ++step) {
        std::vector<unsigned> next;
        for (unsigned gid : level) {
            auto begin = fanout ? route->begin_fanout_gids(gid) : route->begin_fanin_gids(gid);
            auto end = fanout ? route->end_fanout_gids(gid) : route->end_fanin_gids(gid);
            for (auto it = begin; it != end; ++it) {
                const unsigned g = *it;
                if (!seen.insert(g).second) continue;
                next.push_back(g);
                if (keep(g)) out.push_back(g);
            }
        }
        level = std::move(next);
    }
}

} // namespace

void JOV_MODULE::collect_res_in_fanout_by_type(unsigned re_gid, DEV_ELEMENT_ENUM kind, int depth,
                                               std::vector<unsigned>& out) const
{
    const MOLP_ROUTE_INFO* route = m_die_info != nullptr ? m_die_info->get_route_info() : nullptr;
    out.clear();
    if (route == nullptr) return;
    jov_module_walk(route, re_gid, depth, true, out,
                    [&](unsigned g) { return route->get_dev_element_from_gid(g) == kind; });
}

void JOV_MODULE::collect_res_in_fanin_by_port_type(unsigned re_gid, DEV_ELEMENT_ENUM kind, int depth,
                                                   std::vector<unsigned>& out, DEV_ELEMENT_ENUM block_kind,
                                                   int port_type) const
{
    const MOLP_ROUTE_INFO* route = m_die_info != nullptr ? m_die_info->get_route_info() : nullptr;
    out.clear();
    if (route == nullptr) return;
    jov_module_walk(route, re_gid, depth, false, out, [&](unsigned g) {
        if (route->get_dev_element_from_gid(g) != kind) return false;
        if (block_kind != DEV_ELEMENT_INVALID && get_block_gid_from_re_gid(g, block_kind) < 0) return false;
        return port_type < 0 || get_port_type_of_re(g) == port_type;
    });
}

ZUD_CELL* JOV_MODULE::get_zud_cell_for_atom(const KRB_ATOM_NODE* atom) const
{
    return atom != nullptr && m_zud_design != nullptr ? m_zud_design->get_cell_by_payload(atom->get_id()) : nullptr;
}

KRB_ATOM_NODE* JOV_MODULE::get_atom_from_zud_cell(const ZUD_CELL* cell) const
{
    return cell != nullptr ? atom_by_id(cell->payload()) : nullptr;
}

void JOV_MODULE::get_all_atoms_in_hierarchy(const ZUD_CELL* cell, std::vector<KRB_ATOM_NODE*>& atoms) const
{
    atoms.clear();
    if (cell == nullptr) return;
    std::vector<ZUD_CELL*> tree;
    cell->get_descendants(tree);
    tree.insert(tree.begin(), const_cast<ZUD_CELL*>(cell));
    for (const ZUD_CELL* c : tree)
        if (KRB_ATOM_NODE* atom = get_atom_from_zud_cell(c)) atoms.push_back(atom);
}

std::string JOV_MODULE::get_atom_name(int atom_id) const
{
    return get_atom_name(atom_by_id(atom_id));
}

std::string JOV_MODULE::get_atom_name(const KRB_ATOM_NODE* atom) const
{
    return atom != nullptr ? atom->get_string_hpath() : std::string();
}

std::string JOV_MODULE::atom_to_string(const KRB_ATOM_NODE* atom) const
{
    return atom != nullptr ? std::to_string(atom->get_id()) + " (" + atom->get_string_hpath() + ")" : "(null)";
}

ZUD_LOCATION* JOV_MODULE::placed_or_constrained_location(const KRB_ATOM_NODE* atom) const
{
    if (const ZUD_CELL* cell = get_zud_cell_for_atom(atom))
        if (cell->location() != nullptr) return cell->location();
    if (m_location_constraints == nullptr || atom == nullptr) return nullptr;
    ZUD_REGION_CONSTRAINT region;
    m_location_constraints->get_atom_region_constraint(atom, region);
    return region.location();
}

void JOV_MODULE::add_high_low_requirement_to_cell(ZUD_CELL* cell, ZUD_SYMBOL name, bool high)
{
    if (cell != nullptr) cell->add_requirement(ZUD_REQUIREMENT(name, ZUD_VAL(ZUD_SYMBOL::use(high ? "HIGH" : "LOW")), 1, 0));
}

void JOV_MODULE::add_index_requirement_to_cell(ZUD_CELL* cell, ZUD_SYMBOL name, int index)
{
    if (cell != nullptr) cell->add_requirement(ZUD_REQUIREMENT(name, ZUD_VAL(index), 1, 0));
}

void JOV_MODULE::my_fprintf(FILE* file, const char* format, ...)
{
    if (file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}
