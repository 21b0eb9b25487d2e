/*
 * Gives the neutral answers of a placement module that overrides nothing: checks say yes, flow
 * steps report success, lookups return null or empty text, and ordering calls leave the list as it
 * is. Real work is done only by the message holder, the texts that name a cell, the placer hints
 * and the making and cloning of cells. The last two need the design stored by set_design() and
 * return null before that.
 */
#include "periph_zud/zud_module.h"

#include "kfm_msg/msg_post.h"

#include <algorithm>

ZUD_MSG_OVERRIDE::ZUD_MSG_OVERRIDE() = default;

// Defined here, where MSG_POST is a complete type: the header only forward-declares it, and the
// unique_ptr needs the full type to delete the message.
ZUD_MSG_OVERRIDE::~ZUD_MSG_OVERRIDE() = default;

void ZUD_MSG_OVERRIDE::set_message(MSG_POST* message)
{
    // Deletes the message held before, so the held pointer must not be passed in again; null just
    // clears it.
    m_message.reset(message);
}

ZUD_MODULE::ZUD_MODULE() = default;

ZUD_MODULE::~ZUD_MODULE() = default;

// A false from any of these three makes the placer drop the candidate, so the defaults raise no
// objection.
bool ZUD_MODULE::move(ZUD_CELL*, ZUD_LOCATION*) { return true; }
bool ZUD_MODULE::can_likely_place(ZUD_CELL*, ZUD_LOCATION*) { return true; }
bool ZUD_MODULE::forward_check(ZUD_CELL*, ZUD_LOCATION*) { return true; }
void ZUD_MODULE::on_place(ZUD_CELL*, ZUD_LOCATION*) {}
void ZUD_MODULE::on_unplace(ZUD_CELL*, ZUD_LOCATION*) {}
ZUD_CELL* ZUD_MODULE::next_cell_to_place(const std::vector<ZUD_CELL*>&) { return nullptr; }
void ZUD_MODULE::sort_locations(ZUD_CELL*, std::vector<ZUD_LOCATION*>&) {}
void ZUD_MODULE::adjust_flexibility(ZUD_DESIGN_ELEMENT*, int&) {}
void ZUD_MODULE::adjust_flexibility(ZUD_CELL*, int&) {}

void ZUD_MODULE::cell_extents(const ZUD_CELL*, int& width, int& height)
{
    width = 1;
    height = 1;
}

bool ZUD_MODULE::guess_atom_name(const ZUD_CELL*, std::string&) { return false; }
std::string ZUD_MODULE::clk_reg_cell_detailed_info(const ZUD_CELL*) { return {}; }
std::string ZUD_MODULE::user_ip_name(ZUD_CELL*) { return {}; }

// With the type name "pll" and the cell name "u1" this gives "pll u1", or just "u1" without the
// prefix; a null cell gives empty text.
std::string ZUD_MODULE::user_name(const ZUD_CELL* cell, bool with_prefix)
{
    if (cell == nullptr) return {};
    if (!with_prefix) return cell->name();
    std::string type = cell->type().name();
    // The result can be ignored: on false the type's own name is still in the text. The call is
    // virtual, so overriding user_type() alone changes this name too.
    user_type(cell->type(), type);
    return type + " " + cell->name();
}

std::string ZUD_MODULE::user_description(const ZUD_CELL* cell) { return user_name(cell, true); }
std::string ZUD_MODULE::user_location(const ZUD_LOCATION* location) { return location ? location->name() : ""; }
bool ZUD_MODULE::user_type(ZUD_SYMBOL, std::string&) { return false; }
std::string ZUD_MODULE::user_error_port_signal(const ZUD_CELL*, ZUD_SYMBOL) { return {}; }
void ZUD_MODULE::user_error(const ZUD_FAILED_CONSTRAINT&, ZUD_MSG_OVERRIDE&) {}
bool ZUD_MODULE::get_competing_signals_and_generate_report(const ZUD_FAILED_CONSTRAINT&) { return false; }
void ZUD_MODULE::set_device(ZUD_DEVICE* device) { m_zud_device = device; }
// An override has to call this or set m_zud_design itself, since create_cell() and clone_cell()
// read it.
void ZUD_MODULE::set_design(ZUD_DESIGN* design) { m_zud_design = design; }
bool ZUD_MODULE::is_required() { return true; }
bool ZUD_MODULE::create_device() { return true; }
bool ZUD_MODULE::validate_device() { return true; }
bool ZUD_MODULE::alter_device() { return true; }
bool ZUD_MODULE::cleanup_device() { return true; }
bool ZUD_MODULE::create_design() { return true; }
bool ZUD_MODULE::validate_design() { return true; }
bool ZUD_MODULE::alter_design() { return true; }
bool ZUD_MODULE::cleanup_design() { return true; }
bool ZUD_MODULE::netlist_read_assignments() { return true; }
bool ZUD_MODULE::netlist_legalize_without_design() { return true; }
bool ZUD_MODULE::netlist_legalize_with_design() { return true; }
bool ZUD_MODULE::netlist_flush() { return true; }
bool ZUD_MODULE::design_read_assignments() { return true; }
bool ZUD_MODULE::pre_placement_legality_checks() { return true; }
bool ZUD_MODULE::modify_placement() { return true; }
bool ZUD_MODULE::post_process_legal_placement() { return true; }
bool ZUD_MODULE::create_pr_kwf_for_global_signals() { return true; }
bool ZUD_MODULE::publish_routing() { return true; }
bool ZUD_MODULE::post_placement_annotation_op() { return true; }
bool ZUD_MODULE::generate_post_placement_report() { return true; }
bool ZUD_MODULE::auto_promote_io_std() { return true; }
bool ZUD_MODULE::failed_placement_postop() { return true; }
bool ZUD_MODULE::add_optional_constraints() { return true; }
bool ZUD_MODULE::post_placement_convergence_operations() { return true; }
bool ZUD_MODULE::post_core_clock_planning_op() { return true; }
bool ZUD_MODULE::lock_placed_cells(ZUD_CELL*) { return false; }

void ZUD_MODULE::add_placer_hint(ZUD_CELL* cell, ZUD_LOCATION* location)
{
    // At most one entry per cell: a second hint for the same cell replaces the first, so the
    // search may stop at the first match.
    for (auto& hint : m_hints)
        if (hint.first == cell) {
            hint.second = location;
            return;
        }
    m_hints.emplace_back(cell, location);
}

void ZUD_MODULE::clear_placer_hints() { m_hints.clear(); }

ZUD_LOCATION* ZUD_MODULE::get_placer_hint(const ZUD_CELL* cell) const
{
    for (const auto& hint : m_hints)
        if (hint.first == cell) return hint.second;
    return nullptr;
}

ZUD_CELL* ZUD_MODULE::create_cell(ZUD_SYMBOL type, const std::string& name)
{
    if (m_zud_design == nullptr) return nullptr;
    ZUD_CELL* cell = m_zud_design->create_cell(type, name);
    cell->add_module(this);
    return cell;
}

ZUD_CELL* ZUD_MODULE::create_cell(ZUD_SYMBOL, KRB_ATOM_NODE*) { return nullptr; }
ZUD_CELL* ZUD_MODULE::create_cell(KRB_ATOM_NODE*) { return nullptr; }

ZUD_CELL* ZUD_MODULE::clone_cell(const ZUD_CELL* cell)
{
    if (cell == nullptr || m_zud_design == nullptr) return nullptr;
    // Made by the design directly, not by create_cell(), so the copy carries just the source's
    // modules, in their order, and this module only if the source had it. Location, children and
    // placer hint are not carried over.
    ZUD_CELL* copy = m_zud_design->create_cell(cell->type(), cell->name());
    for (ZUD_MODULE* m : cell->modules()) copy->add_module(m);
    for (const auto& r : cell->get_requirements()) copy->add_requirement(*r);
    copy->set_region(cell->region());
    return copy;
}

bool ZUD_MODULE::restrict_rotation(const ZUD_CELL*) { return false; }
ZUD_SYMBOL ZUD_MODULE::get_atom_symbol(const KRB_ATOM_NODE*) { return ZUD_SYMBOL::NULL_VALUE; }
ZUD_SYMBOL ZUD_MODULE::dev_element_enum_to_symbol(DEV_ELEMENT_ENUM) { return ZUD_SYMBOL::NULL_VALUE; }
ZUD_SYMBOL ZUD_MODULE::iport_enum_to_symbol(int) { return ZUD_SYMBOL::NULL_VALUE; }
ZUD_SYMBOL ZUD_MODULE::oport_enum_to_symbol(int) { return ZUD_SYMBOL::NULL_VALUE; }
void ZUD_MODULE::get_non_atom_cells(std::vector<ZUD_CELL*>&) {}
