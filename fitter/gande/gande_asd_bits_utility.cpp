/*
 * Turns error-detection regions into the consecutive ids the scribe uses and marks blocks, routing
 * elements and power tiles with them. Construction registers the regions and resolves each
 * partition to a scribe id, so later passes go from atom to partition to id by table lookup. The
 * work pass marks blocks first and then routing, the power-tile pass adds the tiles, and the
 * commit writes the masks, so it has to come last. The passes share one scribe, where an element
 * can be marked for several regions.
 */
#include "fitter/gande/gande_asd_bits_utility.h"

#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_asd_routing_network_analyzer.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "vlg_dev/dev_family_manager.h"

#include <memory>

namespace {

constexpr const char* ASD_BITS_SOURCE = "gande_asd_bits_utility";
constexpr int ASD_RE_NETWORK_PRESERVATION_TRAIT = 196;
constexpr int ASD_INCLUSIVE_FAMILY = 47;

GANDE_ASD_BITS_UTILITY* s_asd_bits_util = nullptr;

} // namespace

GANDE_ASD_BITS_UTILITY* GANDE_ASD_BITS_UTILITY::get_instance()
{
    if (s_asd_bits_util == nullptr) s_asd_bits_util = new GANDE_ASD_BITS_UTILITY(ZIJ_SCRIBE_MGR::create_zij_scribe());
    if (s_asd_bits_util == nullptr) GANDE_INTERNAL_ERROR("s_asd_bits_util", ASD_BITS_SOURCE);
    return s_asd_bits_util;
}

GANDE_ASD_BITS_UTILITY* GANDE_ASD_BITS_UTILITY::get_existing_instance() { return s_asd_bits_util; }

// Clearing the pointer lets the next get_instance build a new utility with a fresh scribe, so
// marks that were not committed before this call are gone.
void GANDE_ASD_BITS_UTILITY::destroy_instance()
{
    if (s_asd_bits_util == nullptr) GANDE_INTERNAL_ERROR("s_asd_bits_util", ASD_BITS_SOURCE);
    delete s_asd_bits_util;
    s_asd_bits_util = nullptr;
}

// The order matters: the partition map copies the scribe ids that init_scribe_regions hands out.
GANDE_ASD_BITS_UTILITY::GANDE_ASD_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe)
    : GANDE_BITS_UTILITY(scribe), m_asd_utility(GANDE_ASD_UTILITY::get_instance())
{
    init_scribe_regions();
    build_partition_map();
}

GANDE_ASD_BITS_UTILITY::~GANDE_ASD_BITS_UTILITY() = default;

// Regions are registered in the utility's iteration order and must receive ids 1, 2, 3 and so on.
// With regions 1, 3 and 7 the map becomes 0 to 0, 1 to 1, 3 to 2 and 7 to 3, and m_max_zij_id ends
// at 3.
void GANDE_ASD_BITS_UTILITY::init_scribe_regions()
{
    m_region_id_to_zij_id.clear();
    if (m_scribe == nullptr) GANDE_INTERNAL_ERROR("m_scribe", ASD_BITS_SOURCE);
    m_max_zij_id = 0;
    const auto num_regions = static_cast<int>(m_asd_utility->get_num_asd_regions());
    m_scribe->set_num_regions(num_regions);
    // Region 0 is never registered but has scribe id 0, so a partition set to region 0 resolves to
    // 0 and not to -1, and its elements are still recorded under that id.
    m_region_id_to_zij_id[0] = 0;
    int registered = 0, unregistered = 0;
    for (auto it = m_asd_utility->asd_regions_begin(); it != m_asd_utility->asd_regions_end(); ++it) {
        const std::uint32_t region = *it;
        // An invalid region gets no map entry, so its partitions resolve to -1 and are skipped by
        // the passes. It is still counted, so that the total can be checked against the number of
        // regions below.
        if (!m_asd_utility->is_valid_asd_region(region)) {
            ++unregistered;
            continue;
        }
        const int zij_id = m_scribe->register_region_id(static_cast<int>(region));
        m_region_id_to_zij_id[static_cast<std::int32_t>(region)] = zij_id;
        // Gaps would break the code that uses the id as an index into m_region_tiles and loops
        // from 0 to m_max_zij_id.
        if (zij_id != m_max_zij_id + 1) GANDE_INTERNAL_ERROR("zij_id == m_max_zij_id + 1", ASD_BITS_SOURCE);
        m_max_zij_id = zij_id;
        ++registered;
    }
    if (registered + unregistered != num_regions)
        GANDE_INTERNAL_ERROR("registerd_regions + unregisterd_regions == num_regions", ASD_BITS_SOURCE);
    if (m_max_zij_id == 0) GANDE_INTERNAL_ERROR("m_max_zij_id !=0", ASD_BITS_SOURCE);
    // One extra slot because id 0 counts too: a highest id of 3 needs four sets.
    m_region_tiles.assign(static_cast<std::size_t>(m_max_zij_id) + 1, std::set<int>());
}

// The table is indexed by partition id, so ids are expected to run from 0 to the count less one.
// With the regions 1, 3 and 7 above, partitions 0, 1 and 2 in regions 1, 7 and 0 give 1, 3 and 0.
void GANDE_ASD_BITS_UTILITY::build_partition_map()
{
    const std::uint32_t count = m_asd_utility->get_num_partitions();
    m_partition_to_zij_id.assign(count, -1);
    for (std::uint32_t pid = 0; pid < count; ++pid) {
        const auto it = m_region_id_to_zij_id.find(static_cast<std::int32_t>(m_asd_utility->get_asd_region_of_partition(pid)));
        if (it != m_region_id_to_zij_id.end()) m_partition_to_zij_id[pid] = it->second;
    }
}

int GANDE_ASD_BITS_UTILITY::get_partition_zij_id(std::uint32_t pid) const
{
    return pid < m_partition_to_zij_id.size() ? m_partition_to_zij_id[pid] : -1;
}

int GANDE_ASD_BITS_UTILITY::get_zij_region_id_for_atom(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("node", ASD_BITS_SOURCE);
    return get_partition_zij_id(m_asd_utility->get_partition_of_atom(atom));
}

void GANDE_ASD_BITS_UTILITY::work()
{
    static const char* BIN = "GANDE_ASD_BITS_UTILITY::work";
    GEN_PROFILE_BINS::open_with_tag("GANDE", BIN);
    m_gid_count = 0;
    // Tile sets are filled after this pass, so any gathered earlier are dropped here; the sets
    // themselves stay, one for each scribe id.
    for (std::set<int>& tiles : m_region_tiles) tiles.clear();
    attribute_block_gids_to_asd_regions();
    report_gid_count("attribute_block_gids_to_asd_regions");

    const int family = m_chip_db_entry->get_base_family_enum();
    if (!DEV_FAMILY_MANAGER().test_trait_of(static_cast<DEV_FAMILY_ENUM>(family),
                                            static_cast<DEV_FAMILY_TRAIT_ENUM>(ASD_RE_NETWORK_PRESERVATION_TRAIT)))
        GANDE_INTERNAL_ERROR(
            "dev_family_manager.test_trait_of(family, DEV_FAMILY_TRAIT_HAS_KRB_RE_NETWORK_PRESERVATION_SUPPORT)",
            ASD_BITS_SOURCE);
    // The inclusive analyser is used for one family, or for others when the switch is on;
    // otherwise the default one runs. Both write through this object's scribe and count.
    std::unique_ptr<GANDE_ASD_ROUTING_ANALYZER> analyzer;
    if (family != ASD_INCLUSIVE_FAMILY && !cfg_is_on("gande_asd_routing_inclusive", false))
        analyzer = std::make_unique<GANDE_ASD_ROUTING_NETWORK_ANALYZER_1>(m_asd_utility, this);
    else
        analyzer = std::make_unique<GANDE_ASD_ROUTING_NETWORK_ANALYZER>(m_asd_utility, this);
    if (analyzer == nullptr) GANDE_INTERNAL_ERROR("routing_analyzer", ASD_BITS_SOURCE);
    analyzer->work();
    analyzer.reset();
    report_gid_count("attribute_routing_gids_to_asd_regions");
    m_scribe->finish(0, 0);
    GEN_PROFILE_BINS::close(BIN);
}

void GANDE_ASD_BITS_UTILITY::attribute_block_gids_to_asd_regions()
{
    const KRB_ATOM_NETLIST* netlist = m_chip_db_entry->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("atom_netlist", ASD_BITS_SOURCE);
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const std::uint32_t location = atom->get_location_index();
        if (HEP_DEV_UTPL_UTIL::is_utpl_gid(m_molp_die_info, location)) {
            // Register-pipelining registers are routing elements.
            const int zij_id = get_partition_zij_id(m_asd_utility->get_partition_of_atom(atom));
            // The test is per element and region, so a second atom of the same region at this
            // location neither marks nor counts again, while an atom of another region still adds
            // its own mark.
            if (zij_id != -1 && !m_scribe->is_routing_gid_set(location, zij_id, 0)) {
                m_scribe->set_routing_gid(location, zij_id, 0);
                ++m_gid_count;
            }
            // The location has been handled as a routing element, so it must not go on to be
            // looked up as a block.
            continue;
        }
        const int block = get_top_level_block_gid(atom);
        if (block == -1 || !is_maskable_block(block)) continue;
        const int zij_id = get_zij_region_id_for_atom(atom);
        if (zij_id != -1) set_block_gid_if_unset(block, zij_id, 0);
    }
}

void GANDE_ASD_BITS_UTILITY::attribute_power_tiles_for_all_regions()
{
    if (!family_has_power_tiles()) return;
    for (std::uint32_t pid = 0; pid < m_partition_to_zij_id.size(); ++pid) {
        const int zij_id = m_partition_to_zij_id[pid];
        if (zij_id == -1) continue;
        std::set<std::uint32_t> tiles;
        m_asd_utility->collect_partition_tiles(&tiles, pid);
        // Partitions of one region pool their tiles, and the set drops repeats: tiles 4 and 5 from
        // one partition and 5 and 9 from another give 4, 5 and 9.
        m_region_tiles[static_cast<std::size_t>(zij_id)].insert(tiles.begin(), tiles.end());
    }
    // Starts at 0 so that the tiles of region 0 are handed over too; an id without tiles passes an
    // empty set.
    for (int zij_id = 0; zij_id <= m_max_zij_id; ++zij_id) {
        const std::set<int>& tiles = m_region_tiles[static_cast<std::size_t>(zij_id)];
        m_scribe->set_region_tiles(tiles, zij_id);
        add_to_gid_count(static_cast<int>(tiles.size()));
    }
    report_gid_count("attribute_power_tiles_for_all_regions");
}

void GANDE_ASD_BITS_UTILITY::commit_masks() { write_scribe_to_mask_store(1, ASD_BITS_SOURCE); }
