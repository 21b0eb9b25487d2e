/*
 * Gathers the device and design views needed to attribute configuration bits to regions, records
 * block ownership in a scribe, and transfers the scribe's records to the chip's mask store. The
 * constructor resolves the views and raises an internal error for a missing one it cannot do
 * without, so the other methods use them without checking again. Recording has to be finished
 * before the masks are written, because writing them destroys the scribe. The count of new records
 * is shared by the recording steps and restarts with each report.
 */
#include "fitter/gande/gande_bits_utility.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_hep_dev/hep_dev_resource_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_jex/jex_pr_hslp_utility.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_route_wire_driver_properties.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>

namespace {
constexpr const char* BITS_SOURCE = "gande_bits_utility";
}

GANDE_BITS_UTILITY::GANDE_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe) : m_gid_count(0), m_scribe(scribe)
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    m_chip_db_entry = design != nullptr ? design->get_chip_db_entry() : nullptr;
    if (m_chip_db_entry == nullptr) GANDE_INTERNAL_ERROR("m_chip_db_entry", BITS_SOURCE);
    // Filled in by the first get_top_level_block_gid call, which is why that method is not const.
    m_hierarchy_info = nullptr;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device != NULL", BITS_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    m_molp_die_info = die != nullptr ? die->get_molp_die_info() : nullptr;
    if (m_molp_die_info == nullptr) GANDE_INTERNAL_ERROR("m_molp_die_info != NULL", BITS_SOURCE);
    // The routing side carries the placement it refers to.
    if (!m_molp_die_info->is_data_loaded(MOLP_DIE_DATA_ROUTE)) m_molp_die_info->load(MOLP_DIE_DATA_ROUTE, "");
    m_place_info = m_molp_die_info->get_place_info();
    if (m_place_info == nullptr) GANDE_INTERNAL_ERROR("m_place_info", BITS_SOURCE);
    m_nx = m_place_info->get_nx();
    m_ny = m_place_info->get_ny();
    m_route_info = m_molp_die_info->get_route_info();
    if (m_chip_db_entry->get_atom_netlist() == nullptr) GANDE_INTERNAL_ERROR("atom_netlist", BITS_SOURCE);
    m_category_getter = new MOLP_ROUTE_BASIC_INFO_WRAPPER(device->get_basic_info());
    // Routing information may be absent, unlike placement information; the driver properties are
    // then built with a null graph.
    m_wire_driver_properties = new MOLP_ROUTE_WIRE_DRIVER_PROPERTIES(
        m_route_info != nullptr ? m_route_info->get_route_graph(0) : nullptr, m_category_getter);
}

GANDE_BITS_UTILITY::~GANDE_BITS_UTILITY()
{
    // A utility that never committed its masks still owns its scribe.
    release_scribe();
    // Destroyed in the reverse order of construction, because this object was given the category
    // getter when it was made.
    delete m_wire_driver_properties;
    m_wire_driver_properties = nullptr;
    delete m_category_getter;
    m_category_getter = nullptr;
}

int GANDE_BITS_UTILITY::get_top_level_block_gid(const KRB_ATOM_NODE* atom)
{
    if (m_hierarchy_info == nullptr) m_hierarchy_info = m_place_info->get_hierarchy_info();
    const std::uint32_t gid = atom->get_location_index();
    if (HEP_DEV_UTPL_UTIL::is_utpl_gid(m_molp_die_info, gid))
        GANDE_INTERNAL_ERROR("!HEP_DEV_UTPL_UTIL::is_utpl_gid(m_molp_die_info, gid)", BITS_SOURCE);
    if (gid == MOLP_ILLEGAL_GID) return -1;
    const MOLP_GID top = m_hierarchy_info->get_top_level_parent(gid);
    // A block without a parent is its own top level. A location 500 inside container 40 gives 40,
    // while 500 with no container gives 500, so -1 is left to mean unplaced.
    return static_cast<int>(top == MOLP_ILLEGAL_GID ? gid : top);
}

bool GANDE_BITS_UTILITY::is_maskable_block(int block_gid) const
{
    // The block is looked up by the index part of its gid, not by the gid itself. Callers must
    // filter out the -1 of an unplaced atom first.
    const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(molp_gid_index(static_cast<MOLP_GID>(block_gid)));
    if (block == nullptr) GANDE_INTERNAL_ERROR("place_block", BITS_SOURCE);
    return std::count(std::begin(MASKABLE_BLOCK_KINDS), std::end(MASKABLE_BLOCK_KINDS),
                      static_cast<int>(block->get_element_enum())) != 0;
}

void GANDE_BITS_UTILITY::set_block_gid_if_unset(int block_gid, int zij_id, int kind)
{
    const auto gid = static_cast<std::uint32_t>(block_gid);
    // Makes repeated calls harmless: recording one block twice for the same region and kind adds 1
    // to the count, not 2. The same block under another kind is a separate question to the scribe.
    if (m_scribe->is_block_gid_set(gid, zij_id, kind)) return;
    m_scribe->set_block_gid(gid, zij_id, kind);
    ++m_gid_count;
}

void GANDE_BITS_UTILITY::report_gid_count(const std::string& step)
{
    gande_debug_printf("Number of gids set in algorithm %s is %d", step.c_str(), m_gid_count);
    // Restarting here keeps the steps apart: 5 new records in one step and 3 in the next print 5
    // and 3, not 5 and 8.
    m_gid_count = 0;
}

bool GANDE_BITS_UTILITY::family_has_power_tiles() const
{
    const DEV_FAMILY_MANAGER families;
    // The family asked about is the user family stored in the design's chip entry, not one read
    // from the current device.
    return families.test_trait_of(static_cast<DEV_FAMILY_ENUM>(m_chip_db_entry->get_user_family_enum()),
                                  static_cast<DEV_FAMILY_TRAIT_ENUM>(POWER_TILE_FAMILY_TRAIT));
}

void GANDE_BITS_UTILITY::get_driver_location(std::uint32_t gid, int* x, int* y) const
{
    HEP_DEV_RESOURCE_UTIL::get_driver_location(gid, x, y, m_route_info, m_wire_driver_properties);
}

void GANDE_ENV::get_driver_location_free_function(std::uint32_t gid, int* x, int* y, const MOLP_ROUTE_INFO* route_info,
                                                  const MOLP_ROUTE_WIRE_DRIVER_PROPERTIES* properties)
{
    // The same lookup as the utility's own method, but the caller supplies the routing information
    // and driver properties, so no utility object has to exist.
    HEP_DEV_RESOURCE_UTIL::get_driver_location(gid, x, y, route_info, properties);
}

void GANDE_BITS_UTILITY::write_scribe_to_mask_store(int kind, const char* source)
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) GANDE_INTERNAL_ERROR("bundle", source);
    WAPL_CHIP* chip = bundle->get_chip();
    if (chip == nullptr) GANDE_INTERNAL_ERROR("wapl_chip", source);
    const WAPL_DEVICE* wapl_device = chip->get_device();
    if (wapl_device == nullptr) GANDE_INTERNAL_ERROR("wapl_device", source);
    WAPL_MASK_STORE* store = chip->get_mask_store(kind);
    // The translator serves this one write and is owned here, so it is deleted as soon as the bits
    // are written.
    ZIJ_SCRIBE_C2B_INTERFACE* translator =
        ZIJ_SCRIBE_MGR::create_zij_c2b_translator(m_place_info, wapl_device, YUST_UTILITY::get_current_device());
    m_scribe->write_bits(store, translator);
    delete translator;
    // Leaves the utility without a scribe, so this method can run once per utility and nothing may
    // be recorded afterwards.
    release_scribe();
}

void GANDE_BITS_UTILITY::release_scribe()
{
    // The power-tile registry may hold the scribe to write its tiles into.
    JEX_PR_HSLP_UTILITY* registry = JEX_PR_HSLP_UTILITY::get_instance();
    // This must come before the destruction, or the registry would keep a pointer to a dead
    // scribe. The comparison leaves a scribe that belongs to someone else in place.
    if (m_scribe != nullptr && registry->get_scribe() == m_scribe) registry->set_scribe(nullptr);
    ZIJ_SCRIBE_MGR::destroy_zij_scribe(m_scribe);
    // Clearing the pointer lets the destructor call this method again after a commit without
    // destroying the scribe twice.
    m_scribe = nullptr;
}
