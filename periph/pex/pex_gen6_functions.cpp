// I/O function options of the generation-6 device model: the clusters a
// lane drives choose "GPIO" or "HPS_IO" together; the HPS bank's clusters
// are HPS I/O only; the SDM banks lend their general-purpose pads to the
// core when use_sdm_io_as_loanio is on.
#include "periph/pex/pex_gen6.h"

#include "periph/pex/pex_debug.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"

#include <algorithm>

namespace {

// Adds IO_FUNCTION options to the I/O clusters of the banks in m_io_bank_locations, so that
// clusters sharing one option take the same function. The entry point is add_io_function_options:
// a bank with a global id is split into lanes, while one without is handled by its name. For the
// split, collect_lane_clusters has find_lane_of_cluster trace each cluster's output buffer back
// through the routing fan-in, and fills a lane-to-clusters map and a set of lanes. Lane options
// are built from the GPIO and HPS_IO resources the clusters already carry, so those must be in
// place first.
constexpr const char* PEX_GEN6_FUNCTIONS_SOURCE = "periph/pex/pex_gen6";

bool s_pex_gen6_banner_lane_no_obuf = false;
bool s_pex_gen6_banner_lane_unreached = false;
bool s_pex_gen6_banner_lane_unconnected = false;
bool s_pex_gen6_banner_lane_unmodelled = false;

bool pex_gen6_kind_in(unsigned kind, std::initializer_list<unsigned> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Adds one option to every cluster, the first as its owner.
void pex_gen6_share_option(ZUD_RESOURCE* option, const std::vector<ZUD_LOCATION*>& clusters)
{
    bool first = true;
    for (ZUD_LOCATION* cluster : clusters) {
        cluster->add_resource(option, first);
        first = false;
    }
    // With no clusters nothing has taken the option, so it is freed here; callers may therefore
    // pass an empty list and must not use the option afterwards.
    if (first) delete option;
}

} // namespace

// Returns the global id of the lane block that feeds the cluster's output buffer, -2 if the
// cluster has no output buffer, or -1 if the fan-in search finds no lane. The result is a long
// long so that both negative codes fit beside the unsigned ids; callers must test for them before
// narrowing.
long long PEX_GEN6::find_lane_of_cluster(ZUD_LOCATION* cluster, bool require_obuf)
{
    std::vector<ZUD_LOCATION*> obuf_locs;
    cluster->get_descendants(obuf_locs, IO_OUTPUT_BUFFER);
    if (obuf_locs.empty()) {
        if (require_obuf) PEX_INTERNAL_ERROR("obuf_locs.size() > 0", PEX_GEN6_FUNCTIONS_SOURCE);
        return -2;
    }
    // Only the first output buffer is followed, so a cluster with several is assigned to the lane
    // of that one.
    const long long obuf_gid = get_gid_from_zud_location(obuf_locs.front());
    if (obuf_gid == -1 || obuf_gid == DEV_ILLEGAL_GLOBAL_ID)
        PEX_INTERNAL_ERROR("obuf_gid != DEV_ILLEGAL_GLOBAL_ID", PEX_GEN6_FUNCTIONS_SOURCE);
    const std::vector<unsigned> obuf_re_gids = get_iport_re_gid_from_block_gid(static_cast<unsigned>(obuf_gid), 9);
    // The buffer's data input may be several bits wide; its first bit
    // leads back to the lane.
    PEX_ASSERT(obuf_re_gids.size() >= 1, PEX_GEN6_FUNCTIONS_SOURCE);
    PEX_ASSERT(obuf_re_gids[0] != DEV_ILLEGAL_GLOBAL_ID, PEX_GEN6_FUNCTIONS_SOURCE);
    std::vector<unsigned> gid_vec;
    collect_res_in_fanin_by_port_type(obuf_re_gids[0], static_cast<DEV_ELEMENT_ENUM>(1339), 3, gid_vec,
                                      static_cast<DEV_ELEMENT_ENUM>(1337), 3);
    if (gid_vec.empty()) return -1;
    // A buffer must lead back to a single lane. With two hits the cluster could not be assigned to
    // one lane, so that is an error rather than a choice.
    PEX_ASSERT(gid_vec.size() == 1, PEX_GEN6_FUNCTIONS_SOURCE);
    const unsigned lane_re_gid = gid_vec[0];
    PEX_ASSERT(lane_re_gid != DEV_ILLEGAL_GLOBAL_ID, PEX_GEN6_FUNCTIONS_SOURCE);
    // The search yields a routing element, a port of the lane; the maps are keyed by the block
    // that owns it, so that clusters entering through different ports still meet under one lane.
    const long long lane_gid = get_block_gid_from_re_gid(lane_re_gid, static_cast<DEV_ELEMENT_ENUM>(1337));
    if (lane_gid == -1 || lane_gid == DEV_ILLEGAL_GLOBAL_ID)
        PEX_INTERNAL_ERROR("lane_gid != DEV_ILLEGAL_GLOBAL_ID", PEX_GEN6_FUNCTIONS_SOURCE);
    return lane_gid;
}

void PEX_GEN6::collect_lane_clusters(ZUD_LOCATION* bank, std::multimap<unsigned, ZUD_LOCATION*>& lane_clusters,
                                     std::set<unsigned>& lanes)
{
    const long long gid = get_gid_from_zud_location(bank);
    // A bank without a global id gets kind 0, which is not in the list below, and so ends in the
    // same error as an unknown tile.
    const unsigned kind = gid >= 0 ? element_of(static_cast<unsigned>(gid)) : 0;
    if (!pex_gen6_kind_in(kind, {1326, 1391, 1393, 1394, 1838, 1840, 2194, 2233, 2689, 2791, 2886, 2976, 2978, 2979,
                                 2983, 3145}))
        PEX_INTERNAL_ERROR("Unexpected tile type, GID: " + gid_to_string(static_cast<unsigned>(gid)),
                           PEX_GEN6_FUNCTIONS_SOURCE);
    for (ZUD_LOCATION* cluster : io_cluster_descendants(bank)) {
        const long long lane = find_lane_of_cluster(cluster, false);
        if (lane == -2) {
            pex_hack_banner(s_pex_gen6_banner_lane_no_obuf, PEX_GEN6_FUNCTIONS_SOURCE, __LINE__, 532339,
                            "A transceiver input-only location may lack an output buffer");
            // Clusters without an output buffer or a reachable lane are left out of both
            // containers. They get no option from the lane loop of add_io_function_options.
            continue;
        }
        if (lane == -1) {
            pex_hack_banner(s_pex_gen6_banner_lane_unreached, PEX_GEN6_FUNCTIONS_SOURCE, __LINE__, 532339,
                            "No lane reachable from this output buffer yet");
            continue;
        }
        // Both containers are filled together, so each lane in the set has at least one cluster in
        // the map. The caller asserts this when it looks up the lane's range.
        lanes.insert(static_cast<unsigned>(lane));
        lane_clusters.emplace(static_cast<unsigned>(lane), cluster);
    }
    pex_hack_banner(s_pex_gen6_banner_lane_unconnected, PEX_GEN6_FUNCTIONS_SOURCE, __LINE__, 532339,
                    "Lanes without connections");
    pex_hack_banner(s_pex_gen6_banner_lane_unmodelled, PEX_GEN6_FUNCTIONS_SOURCE, __LINE__, 532339,
                    "Lanes not modelled");
}

void PEX_GEN6::add_io_function_options()
{
    for (ZUD_LOCATION* bank : m_io_bank_locations) {
        const long long gid = get_gid_from_zud_location(bank);
        if (gid != -1) {
            const unsigned kind = element_of(static_cast<unsigned>(gid));
            // These kinds get no IO_FUNCTION option. The test has to come before
            // collect_lane_clusters, which raises an error for 1332, 2018 and 2507 because they
            // are not in its list.
            if (pex_gen6_kind_in(kind, {1326, 1332, 2018, 2194, 2233, 2507, 2689, 2791, 2886, 3145})) continue;
            std::multimap<unsigned, ZUD_LOCATION*> lane_clusters;
            std::set<unsigned> lanes;
            collect_lane_clusters(bank, lane_clusters, lanes);
            // Without a single lane there is nothing to split by, so all clusters of the bank
            // share one GPIO option, including those that were skipped for lacking an output
            // buffer.
            if (lanes.empty()) {
                pex_gen6_share_option(ZUD_RESOURCE::create_option(IO_FUNCTION, std::vector<ZUD_SYMBOL>{GPIO}, 1),
                                      io_cluster_descendants(bank));
                continue;
            }
            for (unsigned lane : lanes) {
                auto range = lane_clusters.equal_range(lane);
                PEX_ASSERT(range.first != range.second, PEX_GEN6_FUNCTIONS_SOURCE);
                // A function is offered if at least one cluster of the lane has the resource. With
                // one cluster carrying GPIO and another HPS_IO, the lane's single option lists
                // GPIO, then HPS_IO, and both clusters share it.
                bool gpio = false, hps = false;
                std::vector<ZUD_LOCATION*> clusters;
                for (auto it = range.first; it != range.second; ++it) {
                    ZUD_LOCATION* io_cluster = it->second;
                    PEX_ASSERT(io_cluster->type() == IO_CLUSTER, PEX_GEN6_FUNCTIONS_SOURCE);
                    clusters.push_back(io_cluster);
                    // Once both functions are known the resource lookups can stop, but the loop
                    // must go on so that the remaining clusters are still collected for sharing.
                    if (gpio && hps) continue;
                    gpio = gpio || io_cluster->has_resource(GPIO);
                    hps = hps || io_cluster->has_resource(HPS_IO);
                }
                std::vector<ZUD_SYMBOL> functions;
                if (gpio) functions.push_back(GPIO);
                if (hps) functions.push_back(HPS_IO);
                PEX_ASSERT(!functions.empty(), PEX_GEN6_FUNCTIONS_SOURCE);
                pex_gen6_share_option(ZUD_RESOURCE::create_option(IO_FUNCTION, functions, 1), clusters);
            }
            continue;
        }
        const std::string& name = bank->name();
        if (name == "CSS") continue;
        if (name == "HPS") {
            std::vector<ZUD_LOCATION*> clusters = io_cluster_descendants(bank);
            for (ZUD_LOCATION* io_cluster : clusters) {
                PEX_ASSERT(io_cluster->type() == IO_CLUSTER, PEX_GEN6_FUNCTIONS_SOURCE);
                // The bank's option names HPS_IO alone, so a cluster that also carried GPIO would
                // lose a function without notice; the assertions reject it.
                PEX_ASSERT(!io_cluster->has_resource(GPIO), PEX_GEN6_FUNCTIONS_SOURCE);
                PEX_ASSERT(io_cluster->has_resource(HPS_IO), PEX_GEN6_FUNCTIONS_SOURCE);
            }
            pex_gen6_share_option(ZUD_RESOURCE::create_option(IO_FUNCTION, std::vector<ZUD_SYMBOL>{HPS_IO}, 1), clusters);
            continue;
        }
        if (name == "SDM" || name == "SDM_U1" || name == "SDM_U2") {
            if (!use_sdm_io_as_loanio) continue;
            pex_debug_printf("use_sdm_io_as_loanio: starts to add IO_FUNCTION ...");
            std::vector<ZUD_LOCATION*> clusters;
            for (ZUD_LOCATION* io_cluster : io_cluster_descendants(bank)) {
                PEX_ASSERT(io_cluster->type() == IO_CLUSTER, PEX_GEN6_FUNCTIONS_SOURCE);
                // Pads without GPIO cannot be lent and stay out of the option. If none remain,
                // pex_gen6_share_option frees the option created below.
                if (!io_cluster->has_resource(GPIO)) continue;
                pex_debug_printf("use_sdm_io_as_loanio:    added one IO_FUNCTION: %s", io_cluster->cname());
                clusters.push_back(io_cluster);
            }
            pex_gen6_share_option(ZUD_RESOURCE::create_option(IO_FUNCTION, std::vector<ZUD_SYMBOL>{GPIO}, 1), clusters);
            continue;
        }
        // A bank without a global id must have one of the names handled above; a new one needs its
        // own branch here.
        PEX_INTERNAL_ERROR("Unexpected bank " + name, PEX_GEN6_FUNCTIONS_SOURCE);
    }
}
