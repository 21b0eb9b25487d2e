// GANDE_DEVICE: legality questions, region queries and the recording of
// placements on atoms.
#include "fitter/gande/gande_device.h"

#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb/krb_dfp_result.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Decides whether an atom type, optionally with a physical implementation, may sit on a block, at
// a grid location or somewhere in a region, and writes chosen placements onto the atoms. Location
// questions are turned into a global id and end in can_atom_type_and_mode_be_placed_at_gid, so
// region queries and place_atom_at_sub_location follow the same rules. Region answers without a
// sub-location are kept in m_atom_bbox_query_cache. PLL sites pass an extra timing test, which is
// also installed as a location check for use outside the view. The place info and the I/O bitmap
// must be loaded before these methods are called.
constexpr const char* GANDE_DEVICE_LEGALITY_SOURCE = "fitter/gande/gande_device";
// Switches off the implementation filter in get_io_subblock_gid only. The placement queries use 0
// for "any implementation" instead, so the two values cannot be swapped.
constexpr int PHYS_IMPL_ANY = 599;
// A requested implementation that is not compared as it stands:
// can_atom_type_and_mode_be_placed_at_gid accepts it on blocks whose implementation type is 1.
constexpr int PHYS_IMPL_394 = 394;

// Read on first use and kept for the process.
bool wik_demote_to_lab()
{
    static const bool on = cfg_is_on("wik_demote_to_lab", false);
    return on;
}
bool zodu_full_debug()
{
    static const bool on = cfg_is_on("zodu_full_debug", false);
    return on;
}
bool place_verbose()
{
    static const bool on = cfg_is_on("gande_place_atom_at_sub_location_verbose", false);
    return on;
}

// Selects the elements that may use the device-edge shortcut in the region query.
// get_io_subblock_gid accepts a different set of parents, so a change here does not carry over to
// it.
bool is_io_element(int element)
{
    return element == DEV_ELEMENT_IO || element == 646 || element == 647;
}

// The element of a PLL site.
constexpr int ELEMENT_IOPLL = 914;

// Whether the part can time a PLL at `gid`. A PLL is timed with the cells
// of the I/O bank its site's I/O block lies in: the bank's block type in the
// configuration-bit description must describe its I/O blocks (the bank's
// timing netlist holds their cells, the PLL's among them). A bank the
// description names without them (one that only passes its pins through)
// has no timing for a PLL placed on one of its sites, and neither has an
// I/O block outside every bank (a generated large part runs an interior I/O
// column down the whole die but keeps its banks in the first tile): that
// block is its own top-level instance, which no timing netlist describes.
// Without a description the site stays usable.
bool pll_site_is_timed(const MOLP_PLACE_INFO& place, const WAPL_DEVICE* device, MOLP_GID gid)
{
    const MOLP_PLACE_BLOCK* member = place.get_place_block(gid);
    // A gid without a block also counts as timed; rejecting such a gid is left to the caller.
    if (device == nullptr || member == nullptr) return true;
    while (const MOLP_PLACE_BLOCK* container = member->get_container_block()) member = container;
    // The bank is the hierarchy parent of the outermost container, so the container chain has to
    // be climbed first. Asking for the parent of the PLL block itself could give a block inside
    // the I/O block instead of the bank.
    const MOLP_GID bank_gid = place.get_hierarchy_info()->get_parent(member->get_global_id());
    if (bank_gid == MOLP_ILLEGAL_GID || !place.is_bank_block(bank_gid)) return false;
    const MOLP_PLACE_BLOCK* bank = place.get_place_block(bank_gid);
    // The description is keyed by coordinates and element, not by gid, so the bank's place block
    // is translated here. A negative id means that the description has no such instance.
    const int id = device->get_instance_id(
        WAPL_COORDINATE(bank->get_x(), bank->get_y(), bank->get_z(), -1, static_cast<int>(bank->get_element_enum())));
    const WAPL_BLOCK_TYPE* type = id < 0 ? nullptr : device->get_block_type_of(id);
    // Only a bank whose type is known and has no children is refused. A bank the description does
    // not know leaves the site usable, as a missing description does.
    return type == nullptr || !type->get_children().empty();
}

// Takes the device from the global bundle, for callers that have no device at hand. With no bundle
// the device is null and the answer is true.
bool pll_site_is_timed(const MOLP_PLACE_INFO& place, MOLP_GID gid)
{
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    return pll_site_is_timed(place, bundle != nullptr ? bundle->get_device() : nullptr, gid);
}

// A design that locates a PLL on a site the part has no timing for is
// refused before its fit starts, as the placer never uses such a site.
std::string refuse_untimed_pll_site(const KRB_ATOM_NODE&, std::uint32_t gid)
{
    // The check is a free function with no device view to ask, so it finds the place info through
    // the current device. Any missing link on the way leaves site null, and the location is then
    // accepted.
    const DEV_DEVICE* dev = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = dev != nullptr ? dev->get_die_info() : nullptr;
    const MOLP_DIE_INFO* graph = die != nullptr ? die->get_molp_die_info() : nullptr;
    const MOLP_PLACE_INFO* place = graph != nullptr ? graph->get_place_info() : nullptr;
    const MOLP_PLACE_BLOCK* site = place != nullptr ? place->get_place_block(gid) : nullptr;
    if (site == nullptr || static_cast<int>(site->get_element_enum()) != ELEMENT_IOPLL) return {};
    if (pll_site_is_timed(*place, WAPL_DEVICE::get_device(dev->get_part_name()), gid)) return {};
    return "is a PLL site part " + dev->get_part_name() +
           " cannot time a PLL on: a PLL is timed with the I/O bank its site lies in, and this site lies in none "
           "whose I/O blocks the part describes";
}

// The initialiser runs during static initialisation, so the check is registered without any device
// view being made. The bool only gives the lambda a place to run.
const bool s_location_check_installed = [] {
    zof_set_location_check(&refuse_untimed_pll_site);
    return true;
}();

} // namespace

// Implementation 0 accepts whatever implementation the block has.
bool GANDE_DEVICE::can_atom_type_be_placed_at_location(int atom_type, int x, int y, int sub_loc) const
{
    return can_atom_type_and_mode_be_placed_at_location(atom_type, 0, x, y, sub_loc);
}

bool GANDE_DEVICE::can_atom_type_be_placed_at_gid(int atom_type, std::uint32_t gid) const
{
    return can_atom_type_and_mode_be_placed_at_gid(atom_type, 0, gid);
}

bool GANDE_DEVICE::can_atom_type_and_mode_be_placed_at_location(int atom_type, int phys_impl, int x, int y,
                                                                int sub_loc) const
{
    const std::uint32_t gid = m_molp_place_info->get_global_id(0, x, y, sub_loc);
    if (gid == ILLEGAL_GID) return false;
    const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(gid);
    // Element 0 marks a position that holds nothing placeable. This test is made only on the way
    // in by coordinates; the gid variant leaves the decision to the compatibility lookup.
    if (block == nullptr || block->get_element_enum() == 0) return false;
    return can_atom_type_and_mode_be_placed_at_gid(atom_type, phys_impl, gid);
}

// The common end of the legality questions: element compatibility first, then PLL timing, then the
// implementation if one was asked for.
bool GANDE_DEVICE::can_atom_type_and_mode_be_placed_at_gid(int atom_type, int phys_impl, std::uint32_t gid) const
{
    if (gid == ILLEGAL_GID) return false;
    const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(gid);
    if (block == nullptr) return false;
    bool ok = is_atom_type_compatible_with_element_enum(atom_type, block->get_element_enum());
    // Tested before the early return below, so an untimed PLL site is refused even when no
    // implementation is requested.
    if (ok && static_cast<int>(block->get_element_enum()) == ELEMENT_IOPLL) ok = pll_site_is_timed(*m_molp_place_info, gid);
    if (!ok || phys_impl == 0) return ok;
    // A block without an implementation counts as type 0 and so matches no specific request,
    // because a request of 0 has already returned.
    const int block_impl =
        block->get_physical_implementation() != nullptr ? block->get_physical_implementation()->get_type() : 0;
    // For example, a block of type 1 accepts both 394 and 1, while a block of type 394 refuses a
    // request for 394.
    if (phys_impl == PHYS_IMPL_394) return block_impl == 1;
    return block_impl == phys_impl;
}

// Answers for "any implementation" are cached under {atom_type, 0}, apart from those for a
// specific implementation.
bool GANDE_DEVICE::is_atom_type_valid_for_packing_in_region(int atom_type, const BOXAL_LOCKED_CONSTRAINT* region,
                                                            GANDE_MSGR*)
{
    return is_atom_type_and_mode_valid_for_packing_in_region(atom_type, 0, region, nullptr);
}

// Only the device edges that the box reaches are scanned. On a 10 by 10 grid the box (0,2)-(3,5)
// reads column 0, rows 2 to 5, and nothing else. The box must already be clamped to the grid,
// since the bitmap is indexed without a bounds check.
bool GANDE_DEVICE::touches_io_on_device_edge(int xmin, int ymin, int xmax, int ymax) const
{
    const std::vector<bool>& bits = *m_io_location_bitmap;
    // The bitmap is stored column by column: with m_ny = 10, location (3,4) is bit 34. Whatever
    // fills it must use the same order.
    auto bit = [&](int x, int y) { return bits[static_cast<std::size_t>(x) * m_ny + y]; };
    // Clamping a region that lies wholly off the grid gives an inverted box, which touches
    // nothing.
    if (xmin > xmax || ymin > ymax) return false;
    if (xmin == 0)
        for (int y = ymin; y <= ymax; ++y)
            if (bit(0, y)) return true;
    if (xmax == m_nx - 1)
        for (int y = ymin; y <= ymax; ++y)
            if (bit(m_nx - 1, y)) return true;
    if (ymin == 0)
        for (int x = xmin; x <= xmax; ++x)
            if (bit(x, 0)) return true;
    if (ymax == m_ny - 1)
        for (int x = xmin; x <= xmax; ++x)
            if (bit(x, m_ny - 1)) return true;
    return false;
}

bool GANDE_DEVICE::is_atom_type_and_mode_valid_for_packing_in_region(int atom_type, int phys_impl,
                                                                     const BOXAL_LOCKED_CONSTRAINT* region,
                                                                     GANDE_MSGR* msgr)
{
    if (region == nullptr) GANDE_INTERNAL_ERROR("region != 0", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!(atom_type >= 0 && atom_type < NO_ATOM_TYPE))
        GANDE_INTERNAL_ERROR("krb_wysiwyg_type >= 0 && krb_wysiwyg_type < KRB_MAXIMUM_WYSIWYG_TYPE_ENUM", GANDE_DEVICE_LEGALITY_SOURCE);
    // Clamping keeps the loops and the bitmap index on the grid. It also lets regions that differ
    // only outside the device share one cache entry: with m_nx = 50, both -3..60 and 0..49 become
    // 0..49.
    const int xmin = std::max(region->get_xmin(), 0);
    const int ymin = std::max(region->get_ymin(), 0);
    const int xmax = std::min(region->get_xmax(), m_nx - 1);
    const int ymax = std::min(region->get_ymax(), m_ny - 1);

    // The bitmap alone settles this case, so neither the cache nor a block-by-block test is used.
    if (is_io_element(get_element_enum(atom_type)) && touches_io_on_device_edge(xmin, ymin, xmax, ymax)) return true;

    bool answer = false;
    // A sub-location of 0 or more names a single site. The clamped box must then be one cell, and
    // the answer is a single lookup that is not worth caching.
    const bool exact = region->get_sub_location() >= 0;
    if (exact) {
        if (xmin != xmax) GANDE_INTERNAL_ERROR("xmin == xmax", GANDE_DEVICE_LEGALITY_SOURCE);
        if (ymin != ymax) GANDE_INTERNAL_ERROR("ymin == ymax", GANDE_DEVICE_LEGALITY_SOURCE);
        answer = can_atom_type_and_mode_be_placed_at_location(atom_type, phys_impl, xmin, ymin,
                                                              region->get_sub_location());
    } else {
        // The first level is keyed by atom type and implementation, the second by clamped box.
        // Entries are not dropped here, so the answers hold only while the place info and the
        // compatibility tables stay unchanged.
        auto& level2 = (*m_atom_bbox_query_cache)[{atom_type, phys_impl}];
        if (level2 == nullptr) level2 = std::make_unique<std::map<BOX, bool>>();
        if (level2 == nullptr) GANDE_INTERNAL_ERROR("level2_map", GANDE_DEVICE_LEGALITY_SOURCE);
        const BOX box{xmin, ymin, xmax, ymax};
        auto cached = level2->find(box);
        if (cached != level2->end()) {
            answer = cached->second;
        } else {
            // Each loop condition tests answer, so the first legal site ends all three loops. An
            // empty box runs no iteration and gives false.
            for (int x = xmin; x <= xmax && !answer; ++x)
                for (int y = ymin; y <= ymax && !answer; ++y)
                    for (int s = 0, n = get_num_sub_locations(x, y); s < n && !answer; ++s)
                        answer = can_atom_type_and_mode_be_placed_at_location(atom_type, phys_impl, x, y, s);
            // Negative answers are stored too; they are the costly ones, as every site in the box
            // had to be tried.
            level2->emplace(box, answer);
        }
    }
    // This comes after the cache lookup, so a repeated question reports again even when its answer
    // was cached. The region message gives the clamped bounds, not those requested.
    if (!answer && msgr != nullptr) {
        const std::string name = atom_type_name(atom_type);
        if (exact)
            msgr->add_msg(msg_IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_AT_LOCATION(
                              name, region->get_descriptive_location_string()),
                          std::vector<KRB_ATOM_NODE*>());
        else
            msgr->add_msg(msg_IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_IN_REGION(name, xmin, ymin, xmax, ymax),
                          std::vector<KRB_ATOM_NODE*>());
    }
    return answer;
}

std::size_t GANDE_DEVICE::get_num_cached_region_answers() const
{
    std::size_t n = 0;
    // Sums boxes over the keys: two keys with 3 and 1 boxes give 4. Exact locations and answers
    // from the I/O edge shortcut add nothing.
    for (const auto& [key, level2] : *m_atom_bbox_query_cache) n += level2->size();
    return n;
}

// Counts blocks by element compatibility alone; implementation, PLL timing and the region's
// sub-location play no part. A region wholly off the grid gives 0.
int GANDE_DEVICE::get_num_of_atom_type_in_region(int atom_type, const BOXAL_LOCKED_CONSTRAINT* region) const
{
    if (region == nullptr) GANDE_INTERNAL_ERROR("region != 0", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!(atom_type >= 0 && atom_type < NO_ATOM_TYPE))
        GANDE_INTERNAL_ERROR("krb_wysiwyg_type >= 0 && krb_wysiwyg_type < KRB_MAXIMUM_WYSIWYG_TYPE_ENUM", GANDE_DEVICE_LEGALITY_SOURCE);
    const int xmin = std::max(region->get_xmin(), 0), ymin = std::max(region->get_ymin(), 0);
    const int xmax = std::min(region->get_xmax(), m_nx - 1), ymax = std::min(region->get_ymax(), m_ny - 1);
    int count = 0;
    for (int x = xmin; x <= xmax; ++x)
        for (int y = ymin; y <= ymax; ++y)
            for (MOLP_GID gid : m_molp_place_info->get_blocks_at_coordinate(x, y, 0))
                if (is_atom_type_compatible_with_element_enum(atom_type,
                                                              m_molp_place_info->get_place_block(gid)->get_element_enum()))
                    ++count;
    return count;
}

// Widens a constraint on one site to the outermost block that contains it. The return value is
// that block's element, or 0 when no block was found.
int GANDE_DEVICE::demote_subloc_to_composite(const BOXAL_LOCKED_CONSTRAINT* in, BOXAL_LOCKED_CONSTRAINT* out) const
{
    if (in == nullptr || !in->is_specified_exactly())
        GANDE_INTERNAL_ERROR("subloc_constraint->is_specified_exactly()", GANDE_DEVICE_LEGALITY_SOURCE);
    out->clear();
    if (m_molp_place_info == nullptr) GANDE_INTERNAL_ERROR("place_info != 0", GANDE_DEVICE_LEGALITY_SOURCE);
    const MOLP_GID gid = m_molp_place_info->get_global_id(in->get_element(), in->get_x(), in->get_y(),
                                                          in->get_sub_location());
    // With no block at the location there is nothing to widen: the constraint is passed on
    // unchanged, and 0 tells the caller so.
    if (gid == MOLP_ILLEGAL_GID) {
        *out = *in;
        return 0;
    }
    const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(gid);
    while (block->get_container_block() != nullptr) block = block->get_container_block();
    // A negative z means that the container has no sub-location of its own, so it is expressed as
    // the area it covers. Otherwise it is named exactly by its z.
    if (block->get_z() < 0) {
        const MOLP_PHYS_IMPL* impl = block->get_physical_implementation();
        // The region's corners are inclusive, hence the -1 below: a container at (4,7) with width
        // 1 and height 2 becomes (4,7)-(4,8). Without an implementation the size is taken as 1 by
        // 1.
        const int w = impl != nullptr ? impl->get_width() : 1, h = impl != nullptr ? impl->get_height() : 1;
        *out = BOXAL_LOCKED_CONSTRAINT::make_region(block->get_element_enum(), block->get_x(), block->get_y(),
                                                    block->get_x() + w - 1, block->get_y() + h - 1);
    } else {
        *out = BOXAL_LOCKED_CONSTRAINT(block->get_element_enum(), block->get_x(), block->get_y(), block->get_z());
    }
    return block->get_element_enum();
}

// Searches the direct children of an I/O block, or of one of its path blocks, for the one with the
// given element and implementation. Deeper descendants are not visited, and ILLEGAL_GID is
// returned when nothing matches.
std::uint32_t GANDE_DEVICE::get_io_subblock_gid(std::uint32_t io_gid, int element, int phys_impl) const
{
    if (m_molp_place_info == nullptr) GANDE_INTERNAL_ERROR("m_molp_place_info != 0", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!m_molp_place_info->is_data_loaded()) GANDE_INTERNAL_ERROR("m_molp_place_info->is_data_loaded()", GANDE_DEVICE_LEGALITY_SOURCE);
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = m_molp_place_info->get_hierarchy_info();
    if (hierarchy == nullptr) GANDE_INTERNAL_ERROR("MOLP block hierarchy information is not loaded.", GANDE_DEVICE_LEGALITY_SOURCE);
    const MOLP_PLACE_BLOCK* io = m_molp_place_info->get_place_block(io_gid);
    const int io_element = io != nullptr ? io->get_element_enum() : 0;
    if (!(io_element == DEV_ELEMENT_IO || io_element == 888 || io_element == 889 || io_element == 887))
        GANDE_INTERNAL_ERROR("io_elem == DEV_ELEMENT_IO || io_elem == DEV_ELEMENT_IO_OUTPUT_PATH || io_elem == "
                             "DEV_ELEMENT_IO_INPUT_PATH || io_elem == DEV_ELEMENT_IO_OUTPUT_ENABLE_PATH",
                             GANDE_DEVICE_LEGALITY_SOURCE);
    std::uint32_t found = ILLEGAL_GID;
    for (MOLP_GID child = hierarchy->get_first_child(io_gid); child != MOLP_ILLEGAL_GID;
         child = hierarchy->get_next_sibling(child)) {
        const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(child);
        if (block->get_element_enum() != element) continue;
        // A child without an implementation has type 0, and here a request for 0 matches exactly
        // such types; it is not a wildcard.
        const int impl = block->get_physical_implementation() != nullptr ? block->get_physical_implementation()->get_type() : 0;
        if (phys_impl != PHYS_IMPL_ANY && impl != phys_impl) continue;
        // The walk goes on after a match so that a second one is noticed. With PHYS_IMPL_ANY, two
        // children of the same element are enough to trigger this, so the caller must then name
        // the implementation.
        if (found != ILLEGAL_GID) GANDE_INTERNAL_ERROR("Multiple matching subblocks found!", GANDE_DEVICE_LEGALITY_SOURCE);
        found = child;
    }
    return found;
}

// ---- placement bookkeeping ----

KRB_ATOM_NODE* GANDE_DEVICE::atom_of(int atom_id) const
{
    if (atom_id < 0) GANDE_INTERNAL_ERROR("atom_id >= 0", GANDE_DEVICE_LEGALITY_SOURCE);
    // The design is fetched from the environment on each call and not kept in the view. A missing
    // design is reported like a missing atom.
    GANDE_DESIGN* design = m_env->get_design();
    KRB_ATOM_NODE* atom = design != nullptr ? design->get_krb_atom_node(atom_id) : nullptr;
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_DEVICE_LEGALITY_SOURCE);
    return atom;
}

// The order matters: the number of sub-locations depends on the cell, so x and y are verified
// before it is asked for. A sub-location of -1 is rejected.
void GANDE_DEVICE::check_coordinate(int x, int y, int sub_loc) const
{
    if (!(x >= 0 && x < m_nx)) GANDE_INTERNAL_ERROR("x >= 0 && x < m_nx", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!(y >= 0 && y < m_ny)) GANDE_INTERNAL_ERROR("y >= 0 && y < m_ny", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!(sub_loc >= 0 && sub_loc < get_num_sub_locations(x, y)))
        GANDE_INTERNAL_ERROR("sub_loc >= 0 && sub_loc < this->get_num_sub_locations(x, y)", GANDE_DEVICE_LEGALITY_SOURCE);
}

// Checks coordinates, atom and legality before it changes anything; the atom is written only by
// the last statement.
void GANDE_DEVICE::place_atom_at_sub_location(int x, int y, int sub_loc, int atom_id)
{
    check_coordinate(x, y, sub_loc);
    KRB_ATOM_NODE* atom = atom_of(atom_id);
    const BOXAL_LOCKED_CONSTRAINT specified_location(get_element_enum(x, y, sub_loc), x, y, sub_loc);
    if (!specified_location.is_specified_exactly())
        GANDE_INTERNAL_ERROR("specified_location.is_specified_exactly()", GANDE_DEVICE_LEGALITY_SOURCE);
    const int atom_type = atom->get_wysiwyg_type();
    // Asked without an implementation, so only the element and, for a PLL site, its timing are
    // tested.
    if (!can_atom_type_be_placed_at_location(atom_type, x, y, sub_loc))
        GANDE_INTERNAL_ERROR("Trying to place atom at illegal location", GANDE_DEVICE_LEGALITY_SOURCE);
    const int element = get_element_enum(x, y, sub_loc);
    if (!is_atom_type_compatible_with_element_enum(atom_type, element)) GANDE_INTERNAL_ERROR("is_compatible", GANDE_DEVICE_LEGALITY_SOURCE);
    const std::uint32_t gid = m_molp_place_info->get_global_id(0, x, y, sub_loc);

    // Placing an atom again on the same gid is accepted. A move to another gid is an internal
    // error unless zodu_full_debug is on, which traces the move and lets it through, or
    // wik_demote_to_lab, which skips this whole block.
    if (atom->is_placed() && !wik_demote_to_lab()) {
        if (zodu_full_debug()) {
            // The old gid may have no block; the trace then prints -1 for its coordinates.
            const MOLP_PLACE_BLOCK* old = m_molp_place_info->get_place_block(atom->get_location_index());
            gande_debug_printf("ZODU: Atom %s", m_env->get_design()->get_atom_debug_name(atom_id).c_str());
            gande_debug_printf("       Atom's old placement is x: %d y: %d, sub_block %d", old ? old->get_x() : -1,
                               old ? old->get_y() : -1, old ? old->get_z() : -1);
            gande_debug_printf("       Atom's new placement at x: %d y: %d, sub_block %d", x, y, sub_loc);
        } else if (atom->get_location_index() != gid) {
            gande_debug_printf("Atom %s already placed at (gid = %d).  Trying to place at (gid = %d).",
                               m_env->get_design()->get_atom_debug_name(atom_id).c_str(),
                               static_cast<int>(atom->get_location_index()), static_cast<int>(gid));
            GANDE_INTERNAL_ERROR("GANDE_DEVICE::place_atom_at_sub_location: Atom already placed at different location.",
                                 GANDE_DEVICE_LEGALITY_SOURCE);
        } else if (place_verbose()) {
            gande_debug_printf("GANDE_DEVICE::place_atom_at_sub_location: Atom ID_%d re-placed at (gid = %d).", atom_id,
                               static_cast<int>(gid));
        }
    }
    // Element and gid are stored together and must describe the same block; both were derived from
    // the same x, y and sub_loc.
    atom->set_location(element, gid);
}

// The floorplan result keeps the Corral region of every atom placed here
// (-1 for none).
void GANDE_DEVICE::record_atom_region(int atom_id) const
{
    // Without a chip database entry or a floorplan result there is nowhere to record the region,
    // and the placement goes on without it.
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    KRB_DFP_RESULT* dfp_result = chip != nullptr ? chip->get_dfp_result() : nullptr;
    if (dfp_result == nullptr) return;
    // The design is used without a null test, so atom_of must have accepted the atom first, as it
    // has in place_atom_at_parent_location.
    const BOXAL_LOCATION_CONSTRAINT& constraint = m_env->get_design()->get_atom_location_constraint(atom_id);
    dfp_result->add_atom_zrg_id(atom_id,
                                constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id);
}

// Places an atom on an enclosing block instead of a single site. Unlike place_atom_at_sub_location
// it does not test whether the atom type fits the block, so the caller must choose a suitable one.
void GANDE_DEVICE::place_atom_at_parent_location(int x, int y, int z, int level, int atom_id)
{
    if (atom_id < 0) GANDE_INTERNAL_ERROR("atom_id >= 0", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!(x >= 0 && x < m_nx)) GANDE_INTERNAL_ERROR("x >= 0 && x < m_nx", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!(y >= 0 && y < m_ny)) GANDE_INTERNAL_ERROR("y >= 0 && y < m_ny", GANDE_DEVICE_LEGALITY_SOURCE);
    KRB_ATOM_NODE* atom = atom_of(atom_id);
    std::uint32_t gid = ILLEGAL_GID;
    // Only when the third coordinate is a sub-location do level and z select the block. Level 0 is
    // refused there, as that is the level of single sites.
    if (m_third_coordinate_enum == DEV_LOCATION_SUB_LOC) {
        if (level <= 0) GANDE_INTERNAL_ERROR("level > 0", GANDE_DEVICE_LEGALITY_SOURCE);
        if (z < 0) GANDE_INTERNAL_ERROR("z >= 0", GANDE_DEVICE_LEGALITY_SOURCE);
        gid = m_molp_place_info->get_global_id(level, x, y, z);
    } else {
        // Here z and level are ignored, and the first top-level block at the cell is taken. An
        // empty cell leaves gid illegal and is caught below.
        const std::vector<MOLP_GID> tops = m_molp_place_info->get_top_level_blocks_at_coordinate(x, y);
        if (!tops.empty()) gid = tops.front();
    }
    if (gid == ILLEGAL_GID) GANDE_INTERNAL_ERROR("gid != DEV_ILLEGAL_GLOBAL_ID", GANDE_DEVICE_LEGALITY_SOURCE);
    record_atom_region(atom_id);
    // The same gid is accepted again; a different one is an internal error unless one of the two
    // settings allows the move.
    if (atom->is_placed() && atom->get_location_index() != gid && !zodu_full_debug() && !wik_demote_to_lab()) {
        gande_debug_printf("Atom %s already placed at (gid = %u).",
                           m_env->get_design()->get_atom_debug_name(atom_id).c_str(), atom->get_location_index());
        GANDE_INTERNAL_ERROR("GANDE_DEVICE::place_atom_at_sub_location: Atom already placed.", GANDE_DEVICE_LEGALITY_SOURCE);
    }
    atom->set_location(m_molp_place_info->get_place_block(gid)->get_element_enum(), gid);
}

void GANDE_DEVICE::clear_atom_location(int atom_id)
{
    // Element 0 with ILLEGAL_GID is the unplaced state. The atom need not be placed beforehand,
    // but it must exist in the design.
    atom_of(atom_id)->set_location(0, ILLEGAL_GID);
}

void GANDE_DEVICE::get_placed_atom_position(int atom_id, int* x, int* y, int* sub_loc) const
{
    if (atom_id < 0) GANDE_INTERNAL_ERROR("atom_id >= 0", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!(x != nullptr && y != nullptr && sub_loc != nullptr))
        GANDE_INTERNAL_ERROR("x_ptr != 0 && y_ptr != 0 && sub_location_ptr != 0", GANDE_DEVICE_LEGALITY_SOURCE);
    const KRB_ATOM_NODE* atom = atom_of(atom_id);
    // An unplaced atom and a stored gid without a block both give null here, and so end in the
    // same error.
    const MOLP_PLACE_BLOCK* block =
        atom->is_placed() ? m_molp_place_info->get_place_block(atom->get_location_index()) : nullptr;
    if (block == nullptr) GANDE_INTERNAL_ERROR("atom_node->get_location_index() != DEV_ILLEGAL_GLOBAL_ID", GANDE_DEVICE_LEGALITY_SOURCE);
    if (!(block->get_z() == -1 || block->get_level() == 0))
        GANDE_INTERNAL_ERROR("get_z() == -1 || get_level() == 0", GANDE_DEVICE_LEGALITY_SOURCE);
    *x = block->get_x();
    *y = block->get_y();
    *sub_loc = block->get_z();
    // Holds the result to the same coordinate rules as place_atom_at_sub_location, including the
    // sub-location range of that cell.
    check_coordinate(*x, *y, *sub_loc);
}
