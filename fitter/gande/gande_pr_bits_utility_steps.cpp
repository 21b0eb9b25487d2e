// The PR bits utility's own steps: the singleton, registration of the PR
// regions with the scribe, block and block-RAM attribution, the work step
// over the routing analyser, writing the masks and the region digests.
#include "fitter/gande/gande_pr_bits_utility.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_hep/hep_ram_util.h"
#include "db_jex/jex_pr_hslp_utility.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_pr_korvel_routing_network_analyzer.h"
#include "fitter/gande/gande_pr_routing_network_analyzer.h"
#include "fitter/gande/gande_pr_secure_mask_generator.h"
#include "fitter/gande/gande_route_info_wrapper.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_vek/vek_sha256.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "fitter/gande/gande_pr_routing_analyzer.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_yust/yust_utility.h"

#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace {

constexpr const char* STEPS_SOURCE = "gande_pr_bits_utility";
constexpr int KORVEL_FAMILY = 45;
constexpr int RE_NETWORK_PRESERVATION_TRAIT = 196;
constexpr int MEDIUM_EAB = 262;
constexpr int VAR_PR_SECURE_MASKS = 1114;

// The one shared instance; get_instance, get_existing_instance and destroy_instance touch it under
// the mutex below.
GANDE_PR_BITS_UTILITY* s_bits_util_inst = nullptr;
std::mutex s_bits_util_mutex;

} // namespace

GANDE_PR_BITS_UTILITY* GANDE_PR_BITS_UTILITY::get_instance()
{
    // Hold-fix workers may ask for the utility at once: one of them makes it.
    std::lock_guard<std::mutex> lock(s_bits_util_mutex);
    // The constructor runs with the lock held and std::mutex is not recursive, so nothing reached
    // from it may call get_instance or get_existing_instance; the helpers built there are handed
    // this instead.
    if (s_bits_util_inst == nullptr) s_bits_util_inst = new GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_MGR::create_zij_scribe(), true);
    if (s_bits_util_inst == nullptr) GANDE_INTERNAL_ERROR("s_bits_util_inst", STEPS_SOURCE);
    return s_bits_util_inst;
}

// Gives back the instance without making one, so callers must be ready for null before the first
// get_instance and after destroy_instance.
GANDE_PR_BITS_UTILITY* GANDE_PR_BITS_UTILITY::get_existing_instance()
{
    std::lock_guard<std::mutex> lock(s_bits_util_mutex);
    return s_bits_util_inst;
}

// Pointers handed out earlier dangle after this call. A second call is harmless because deleting
// null does nothing, and a later get_instance builds a fresh utility with a new scribe.
void GANDE_PR_BITS_UTILITY::destroy_instance()
{
    std::lock_guard<std::mutex> lock(s_bits_util_mutex);
    delete s_bits_util_inst;
    s_bits_util_inst = nullptr;
}

// The unnamed bool carries no information; it just selects this overload. The delegated
// constructor has to run first because the body reads m_chip_db_entry straight away.
GANDE_PR_BITS_UTILITY::GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe, bool)
    : GANDE_PR_BITS_UTILITY(scribe)
{
    const int family = m_chip_db_entry->get_base_family_enum();
    const DEV_FAMILY_MANAGER families;
    // A family without this trait stops here with an internal error, before an analyser is chosen
    // for it.
    if (!families.test_trait_of(static_cast<DEV_FAMILY_ENUM>(family),
                                static_cast<DEV_FAMILY_TRAIT_ENUM>(RE_NETWORK_PRESERVATION_TRAIT)))
        GANDE_INTERNAL_ERROR(
            "dev_family_manager.test_trait_of(family, DEV_FAMILY_TRAIT_HAS_KRB_RE_NETWORK_PRESERVATION_SUPPORT)",
            STEPS_SOURCE);
    if (family == KORVEL_FAMILY) {
        // The analyser receives the address of m_node_region, so it shares the per-node region
        // table that commit_masks, write_secure_masks and the digests read later. Moving or
        // replacing that member would break the link.
        m_routing_analyzer =
            new GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER(this, m_node_queries, m_scribe, &m_node_region);
        // This constructor asks for secure masks on this family alone; for the others
        // m_secure_masks is left as the delegated constructor set it.
        create_secure_masks_if_requested();
    } else
        m_routing_analyzer = new GANDE_PR_ROUTING_NETWORK_ANALYZER(this, m_node_queries, m_scribe, &m_node_region);
    // The setting disables the check, hence the negation: with its default of false, work() runs
    // check_global_routing.
    m_check_globals = !cfg_is_on("vpr_pr_disable_globals_checker", false);
    // This has to follow the choice of analyser, since it asks m_routing_analyzer for the number
    // of PR regions.
    init_scribe_regions();
}

// A partition counts as secured when neither it nor its direct parent is flagged unsecured; the
// test looks one level up and no further. Null gives false, and a partition without a parent is
// judged by its own flag.
bool GANDE_PR_BITS_UTILITY::is_secured_partition(const TOV_PARTITION* partition)
{
    if (partition == nullptr || partition->is_pr_unsecured()) return false;
    const TOV_PARTITION* parent = partition->get_parent();
    return parent == nullptr || !parent->is_pr_unsecured();
}

// Allocates m_secure_masks when there is a design, the option is present and true, and either the
// debug setting is on or at least one PR partition is secured. The pointer then serves as the
// switch: work() fills the masks and commit_masks() writes them when it is not null.
void GANDE_PR_BITS_UTILITY::create_secure_masks_if_requested()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) return;
    const auto* option =
        ZAL_DERIVED_OPTION<1, 0>::get_single_option(design->get_option_interface(), VAR_PR_SECURE_MASKS, true);
    // The debug setting below cannot stand in for the option: without a true option value the
    // method has already returned.
    if (option == nullptr || !option->get_value()) return;
    bool wanted = cfg_is_on("debug_pr_security", false);
    for (const TOV_PARTITION* partition : TOV_UTILS::get_non_cots_pr_partitions(design))
        wanted = wanted || is_secured_partition(partition);
    if (wanted) m_secure_masks = new SECURE_MASKS();
}

// Fills *m_secure_masks from the finished attribution, so it must run after the analyser has
// settled m_node_region and needs m_secure_masks to be non-null.
void GANDE_PR_BITS_UTILITY::compute_secure_masks()
{
    const MOLP_ROUTE_INFO_WRAPPER wrapper(m_route_info);
    const KRB_RE_STITCHED_NETWORK* network = m_routing_analyzer->get_stitched_network();
    // Stands in when the analyser has no stitched network, so that the generator can take a
    // reference in either case.
    const KRB_RE_STITCHED_NETWORK empty;
    // An input whose clock took no spine tap leaves its region without clock
    // masks: the fit fails on the error posted.
    if (!GANDE_PR_SECURE_MASK_GENERATOR::check_global_inputs_reach_spine_taps(wrapper, network != nullptr ? *network : empty))
        return;
    const GANDE_PR_SECURE_MASK_GENERATOR::REGION_CLOCK_MASKS clock_masks =
        GANDE_PR_SECURE_MASK_GENERATOR::compute_region_clock_masks(wrapper, network != nullptr ? *network : empty);
    GANDE_PR_SECURE_MASK_GENERATOR::compute_secure_masks(*m_secure_masks, m_node_region, m_root_region_id, clock_masks,
                                                         wrapper);
}

// Passes the computed driver and fanout pairs to the scribe, filtered by the region of the fanout
// rather than that of the driver. A pair is kept when the fanout's region belongs to a secured
// partition, or for all regions under the debug setting.
void GANDE_PR_BITS_UTILITY::write_secure_masks()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_existing_instance();
    // Region -> whether its partition is secured; a later partition of a
    // region overrides an earlier one.
    std::map<int, bool> secured;
    if (design != nullptr && pr_util != nullptr)
        for (const TOV_PARTITION* partition : TOV_UTILS::get_non_cots_pr_partitions(design))
            secured[static_cast<int>(pr_util->get_pr_region_of_partition(static_cast<std::uint32_t>(partition->get_id())))] =
                is_secured_partition(partition);
    // Set after the loop so that it overrides any partition that mapped to the root region: the
    // root is not treated as secured.
    secured[m_root_region_id] = false;
    const bool record_all = cfg_is_on("debug_pr_security", false);
    for (const auto& [driver, fanouts] : *m_secure_masks)
        for (const std::uint32_t gid : fanouts) {
            const int node_region = m_node_region[static_cast<std::size_t>(m_route_info->get_node_id(gid))];
            // A node without a region (-1) is counted with the root. As the root is marked
            // unsecured, such a fanout is recorded under the debug setting alone.
            const int region = node_region == -1 ? m_root_region_id : node_region;
            // A region that no partition claimed is missing from the map and is treated as
            // unsecured; find avoids inserting an entry for it.
            const auto it = secured.find(region);
            if (record_all || (it != secured.end() && it->second))
                m_scribe->set_secure_gid(driver, gid, get_region_zij_id(this, m_root_region_id, region));
        }
}

// Registers the PR regions with the scribe and builds the map from tuskarn region id to scribe id.
// Scribe ids must come back as 1, 2, 3 and so on without gaps, which leaves 0 for the root region.
// With regions 1, 2 and 3, of which 2 is ignored, the map holds 1 -> 1 and 3 -> 2, while slots 0
// and 2 stay at -1.
void GANDE_PR_BITS_UTILITY::init_scribe_regions()
{
    if (m_scribe == nullptr) GANDE_INTERNAL_ERROR("m_scribe", STEPS_SOURCE);
    m_max_zij_id = 0;
    const TUSKARN::MANAGER* manager = TUSKARN::MANAGER::get();
    // One slot more than there are regions, so ids from 0 up to and including the region count are
    // valid: three regions allow ids 0 to 3.
    const int num_regions = static_cast<int>(manager->regions().size()) + 1;
    m_region_to_zij_id.assign(static_cast<std::size_t>(num_regions), -1);
    const int num_pr_regions = m_routing_analyzer->get_num_pr_regions();
    m_scribe->set_num_regions(num_pr_regions);
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    int found = 0;
    for (const TUSKARN::REGION& region : manager->regions()) {
        if (!(region.id >= 0 && region.id < num_regions))
            GANDE_INTERNAL_ERROR("tuskarn_id >= 0 && tuskarn_id < num_regions", STEPS_SOURCE);
        // Regions that are ignored or have no members keep -1 in the map. The empty test also
        // protects the front() call below.
        if (region.ignored || region.members.empty() || design == nullptr || design->get_namespace() == nullptr) continue;
        // The first member alone decides which partition the region stands for.
        const ZAL_INSTANCE_NAME* member = design->get_namespace()->get_instance_name(region.members.front());
        const TOV_PARTITION* partition = member != nullptr ? design->get_partition(member) : nullptr;
        // Regions whose partition is not a PR partition get no scribe id and do not count towards
        // found.
        if (partition == nullptr || !partition->is_pr_partition()) continue;
        const int zij_id = m_scribe->register_region(get_region_block_name(partition));
        m_region_to_zij_id[static_cast<std::size_t>(region.id)] = zij_id;
        // m_max_zij_id is the last id handed out, so a gap, a repeat or a reordering by the scribe
        // is caught at the region where it happens.
        if (zij_id != m_max_zij_id + 1) GANDE_INTERNAL_ERROR("zij_id == m_max_zij_id + 1", STEPS_SOURCE);
        m_max_zij_id = zij_id;
        // Ties partition id, region id and scribe id together in the HSLP registry, which uses
        // them apart from this object's own map.
        JEX_PR_HSLP_UTILITY::get_instance()->register_region(static_cast<std::uint32_t>(partition->get_id()),
                                                             static_cast<std::uint32_t>(region.id), zij_id);
        ++found;
    }
    // The scribe was told the analyser's count above, so the regions actually registered must
    // match it exactly.
    if (found != num_pr_regions) GANDE_INTERNAL_ERROR("found_pr_regions == num_pr_regions", STEPS_SOURCE);
}

// Joins the design revision and the partition's full block name with a dot: revision "rev" and
// block "blk" give "rev.blk". The scribe region is registered under this string, so changing the
// format changes the name it is known by.
std::string GANDE_PR_BITS_UTILITY::get_region_block_name(const TOV_PARTITION* partition) const
{
    gen_hack_warning(STEPS_SOURCE, __LINE__, "fitter team", 346130, "block name should not include revision name");
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const std::string name = (design != nullptr ? design->get_revision() : std::string()) + "." +
                             GANDE_TOV_PR_UTILITY_IMPL::get_full_block_name(partition);
    gande_debug_printf("Using file name %s for the region %s", name.c_str(), partition->get_name().c_str());
    return name;
}

// Hands one mode value to both the analyser and the scribe so that the two agree. The analyser may
// be absent, but a missing scribe is an internal error.
void GANDE_PR_BITS_UTILITY::set_mask_mode(std::uint8_t mode)
{
    if (m_routing_analyzer != nullptr) m_routing_analyzer->set_analysis_flag(mode);
    if (m_scribe == nullptr) GANDE_INTERNAL_ERROR("m_scribe", STEPS_SOURCE);
    m_scribe->set_mode(mode);
}

// The flag itself lives in the HSLP registry; the scribe is required here although its state does
// not affect the answer.
bool GANDE_PR_BITS_UTILITY::get_hslp_flag() const
{
    if (m_scribe == nullptr) GANDE_INTERNAL_ERROR("m_scribe", STEPS_SOURCE);
    return JEX_PR_HSLP_UTILITY::get_instance()->get_hslp_flag();
}

// Without an analyser the answer is -1, the value used in this code for "no region".
std::int32_t GANDE_PR_BITS_UTILITY::get_gid_tile_region(std::uint32_t gid) const
{
    return m_routing_analyzer != nullptr ? m_routing_analyzer->get_gid_tile_region(gid) : -1;
}

// Runs the attribution in a fixed order: blocks, routing per region, used dims, block RAM, then
// the analyser's closing steps. The global check and the secure masks come last because they work
// on the completed result. Nothing goes to the mask store here; that is left to commit_masks.
void GANDE_PR_BITS_UTILITY::work()
{
    static const char* BIN = "GANDE_PR_BITS_UTILITY::work";
    GEN_PROFILE_BINS::open_with_tag("GANDE", BIN);
    // Comes before all attribution so that the row clock usages taken from global routing exist
    // when the later analyser steps run.
    m_routing_analyzer->create_signal_rowclk_usages_from_global_routing();
    attribute_all_block_gids_to_owned_ll_regions();
    report_gid_count("attribute_all_block_gids_to_owned_ll_regions");
    m_routing_analyzer->attribute_routing_bits_for_all_regions();
    report_gid_count("attribute_routing_bits_for_all_regions");
    m_routing_analyzer->attribute_bits_for_all_used_dims(1);
    report_gid_count("attribute_bits_for_all_used_dims - PR");
    m_routing_analyzer->attribute_bits_for_all_used_dims(2);
    report_gid_count("attribute_bits_for_all_used_dims - GLOBAL");
    create_initialized_block_ram_mask();
    m_routing_analyzer->finish_attribution();
    m_routing_analyzer->set_zij_region_access();
    // The registry writes the tiles it commits into the scribe.
    if (family_has_power_tiles()) JEX_PR_HSLP_UTILITY::get_instance()->set_scribe(m_scribe);
    if (m_check_globals) m_routing_analyzer->check_global_routing();
    if (m_secure_masks != nullptr) compute_secure_masks();
    GEN_PROFILE_BINS::close(BIN);
}

// Gives the scribe an owner for the top-level blocks of each tile that lies in a region. Tiles
// with region -1 are passed over, and blocks that cannot be masked are counted but not set.
void GANDE_PR_BITS_UTILITY::attribute_all_block_gids_to_owned_ll_regions()
{
    int set = 0, skipped = 0;
    for (int x = 0; x < m_nx; ++x)
        for (int y = 0; y < m_ny; ++y) {
            const int region = m_pr_bits->get_block_region(x, y);
            if (region == -1) continue;
            // The root is tested first because its scribe id is fixed at 0 and init_scribe_regions
            // does not enter one for it in the map.
            const int zij_id = region == m_root_region_id ? 0 : m_region_to_zij_id[static_cast<std::size_t>(region)];
            for (MOLP_GID block : m_place_info->get_top_level_blocks_at_coordinate(x, y)) {
                if (is_maskable_block(static_cast<int>(block))) {
                    m_scribe->set_block_gid(block, zij_id, 0);
                    ++set;
                } else {
                    ++skipped;
                }
            }
        }
    // The total is the sum of both counters: 10 set and 3 skipped print as 10 of 13. Blocks on
    // tiles without a region appear in neither figure.
    gande_debug_printf("Set %d of %d top-level blocks in the (%d,%d) grid as belonging to regions", set, set + skipped,
                       m_nx, m_ny);
}

// Finds the block RAMs used in one of two RAM modes and records their top-level blocks. It starts
// from the netlist atoms, as the mode is a property of the atom, and then climbs from the atom's
// location to the block that holds it.
void GANDE_PR_BITS_UTILITY::create_initialized_block_ram_mask()
{
    const KRB_ATOM_NETLIST* netlist = m_chip_db_entry->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("atom_netlist", STEPS_SOURCE);
    // Reset so that the count printed at the end covers this step and not the ones before it.
    m_gid_count = 0;
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = m_place_info->get_hierarchy_info();
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ram() || !atom->is_placed()) continue;
        if (!(HEP_RAM_UTIL::ram_mode_is(atom, 0, 1) || HEP_RAM_UTIL::ram_mode_is(atom, 0, 2))) continue;
        MOLP_GID gid = atom->get_location_index();
        const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(gid);
        if (block == nullptr) GANDE_INTERNAL_ERROR("place_block", STEPS_SOURCE);
        // An atom may sit in a block nested inside a larger one, and the mask is kept for the
        // outer block. If no legal parent is found, gid stays as it is and the containment check
        // below raises the error.
        if (block->is_contained() && hierarchy->get_top_level_parent(gid) != MOLP_ILLEGAL_GID) {
            gid = hierarchy->get_top_level_parent(gid);
            block = m_place_info->get_place_block(gid);
            if (block == nullptr) GANDE_INTERNAL_ERROR("place_block", STEPS_SOURCE);
        }
        if (block->is_contained()) GANDE_INTERNAL_ERROR("!place_block->is_contained()", STEPS_SOURCE);
        if (block->get_element_enum() != MEDIUM_EAB) GANDE_INTERNAL_ERROR("element == DEV_ELEMENT_MEDIUM_EAB", STEPS_SOURCE);
        // RAM atoms that share one top-level block arrive here with the same gid, so this call has
        // to tolerate repeats.
        set_block_gid_if_unset(static_cast<int>(gid), -1, 3);
    }
    gande_debug_printf("GANDE_PR_BITS_UTILITY::create_initialized_block_ram_mask found %d blocks", m_gid_count);
}

// Copies the per-node regions to the scribe, then verifies, then adds the secure gids, and finally
// writes the scribe to the mask store. Keeping the store write last means that an error raised by
// the verification leaves the store unwritten.
void GANDE_PR_BITS_UTILITY::commit_masks()
{
    for (std::size_t node = 0; node < m_node_region.size(); ++node) {
        const int region = m_node_region[node];
        // Nodes that no region claimed are not passed to the scribe.
        if (region == -1) continue;
        m_scribe->set_routing_gid(m_route_info->get_global_id(static_cast<int>(node)),
                                  get_region_zij_id(this, m_root_region_id, region), 0);
    }
    if (cfg_is_on("tov_verify_pr_masks", true)) verify_pr_masks();
    if (m_secure_masks != nullptr) write_secure_masks();
    write_scribe_to_mask_store(0, STEPS_SOURCE);
}

// Builds one digest per region from the indices of its routing nodes followed by the coordinates
// of its tiles. Both loops run in ascending order, so equal masks give equal digests; changing
// either order, or feeding tiles before nodes, changes the result for an unchanged region.
std::unordered_map<int, std::string> GANDE_PR_BITS_UTILITY::generate_sha256_hash_for_pr_regions() const
{
    static const char* BIN = "GANDE_PR_BITS_UTILITY::generate_sha256_hash_for_pr_regions";
    GEN_PROFILE_BINS::open_with_tag("GANDE", BIN);
    std::unordered_map<int, VEK_SHA256> contexts;
    for (std::size_t node = 0; node < m_node_region.size(); ++node)
        if (m_node_region[node] != -1) contexts[m_node_region[node]].update_le32(static_cast<std::uint32_t>(node));
    for (int x = 0; x < m_nx; ++x)
        for (int y = 0; y < m_ny; ++y) {
            const int region = m_pr_bits->get_block_region(x, y);
            if (region == -1) continue;
            // Creates the context on first use, so a region that has tiles but no routing nodes
            // still receives a digest.
            VEK_SHA256& context = contexts[region];
            context.update_le32(static_cast<std::uint32_t>(x));
            context.update_le32(static_cast<std::uint32_t>(y));
        }
    std::unordered_map<int, std::string> digests;
    for (const auto& [region, context] : contexts) {
        std::string digest;
        if (!context.finish(&digest))
            GANDE_INTERNAL_ERROR("Failed to generate the SHA256 hash based on the PR region mask.", STEPS_SOURCE);
        // The digest is raw bytes, not hex text: SHA-256 yields 32 of them, and
        // update_hash_with_clock_routing insists on the same length.
        if (digest.size() != 32) GANDE_INTERNAL_ERROR("sha_str.size() == 32", STEPS_SOURCE);
        digests.emplace(region, std::move(digest));
    }
    GEN_PROFILE_BINS::close(BIN);
    return digests;
}

// Extends a partition's digest with the clock routing that enters it, so that a changed clock path
// changes the digest even when the region's own mask does not. It gathers the clock sinks inside
// the partition, finds them as leaves of the stitched network, and feeds in the routing elements
// above each one.
void GANDE_PR_BITS_UTILITY::update_hash_with_clock_routing(const TOV_PARTITION* partition, std::string& digest) const
{
    // The top partition has no enclosing blackbox through which clocks could enter, so its digest
    // is left as it is.
    if (partition->is_top()) return;
    if (digest.size() != VEK_SHA256::DIGEST_LENGTH)
        GANDE_INTERNAL_ERROR("hash_to_update.length() == SHA256_DIGEST_LENGTH", STEPS_SOURCE);
    // Starts from the digest passed in, so the result depends on the earlier mask digest as well
    // as on the clock paths.
    VEK_SHA256 context(digest);
    const KRB_ATOM_NETLIST* netlist = partition->get_netlist();
    const KRB_ATOM_NODE* box = netlist != nullptr ? netlist->get_parent_blackbox() : nullptr;
    if (box == nullptr) GANDE_INTERNAL_ERROR("box", STEPS_SOURCE);
    gande_debug_printf("Calculating clock routing info entering partition '%s'",
                       box->get_instance_name() != nullptr ? box->get_instance_name()->get_short_hpath().c_str() : "");
    // Sinks by (atom id, literal index, port type).
    std::set<std::tuple<int, unsigned, int>> sinks;
    for (const KRB_ATOM_ITERM* iterm : box->iterms()) {
        if (!iterm->is_global()) continue;
        // Crosses the hierarchy boundary: the global input on the outside of the box is matched to
        // the terminal that drives the same signal inside. An input without such a terminal adds
        // no sinks.
        const KRB_ATOM_OTERM* inside = krb_hier_get_equivalent_oterm(iterm);
        if (inside == nullptr) continue;
        for (const KRB_ATOM_ITERM* sink : inside->cfanout(KRB_TRAVERSE::LOCAL)) {
            const int type = sink->get_node()->get_basic_type();
            if (type == 5 || type == 371) continue;
            sinks.emplace(sink->get_node()->get_id(), sink->get_literal_index(), sink->get_port_type());
        }
    }
    const KRB_RE_STITCHED_NETWORK* network =
        m_routing_analyzer != nullptr ? m_routing_analyzer->get_stitched_network() : nullptr;
    // With no network or no sinks the walk is skipped, but the context is still finished and the
    // digest replaced.
    if (network != nullptr && !sinks.empty()) {
        for (int root = network->first_root(); root != KRB_RE_STITCHED_NETWORK::NONE; root = network->next_sibling(root)) {
            // Leaves from left to right.
            std::vector<int> stack{root};
            while (!stack.empty()) {
                const int node = stack.back();
                stack.pop_back();
                if (network->first_child(node) != KRB_RE_STITCHED_NETWORK::NONE) {
                    std::vector<int> children;
                    for (int c = network->first_child(node); c != KRB_RE_STITCHED_NETWORK::NONE; c = network->next_sibling(c))
                        children.push_back(c);
                    // Pushed in reverse so that the first child is popped first: children A, B, C
                    // go on as C, B, A. The order in which leaves are met determines the digest.
                    stack.insert(stack.end(), children.rbegin(), children.rend());
                    continue;
                }
                const KRB_RE_STITCHED_NETWORK_NODE& leaf = network->data(node);
                if (!leaf.is_atom_input_port()) continue;
                // The key must have the same three parts in the same order as the tuples collected
                // above, otherwise no leaf would match.
                if (!sinks.count({leaf.get_atom_id(), leaf.get_port_index(), leaf.get_input_port_type()})) continue;
                // Climbs from the leaf's parent to the root. A wire shared by two matching sinks
                // is fed in twice, once for each path.
                for (int up = network->parent(node); up != KRB_RE_STITCHED_NETWORK::NONE; up = network->parent(up))
                    if (network->data(up).is_routing_element()) context.update_le32(network->data(up).low());
            }
        }
    }
    std::string updated;
    if (!context.finish(&updated))
        GANDE_INTERNAL_ERROR("Failed to generate the SHA256 hash based on the PR partition's clock routing.",
                             STEPS_SOURCE);
    if (updated.size() != VEK_SHA256::DIGEST_LENGTH)
        GANDE_INTERNAL_ERROR("sha_str.size() == SHA256_DIGEST_LENGTH", STEPS_SOURCE);
    digest = updated;
}
