#include "fitter_boxal/boxal_vpr20k_facade.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"

#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_timing.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_block_local_network.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_interface.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_region_fence.h"
#include "fitter_boxal/boxal_route_view.h"
#include "fitter_boxal/boxal_router.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg.h"
#include "kfm_msg/msg_internal_error.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <unordered_set>

namespace {

constexpr const char* SOURCE = "platform/fitter_boxal/boxal_vpr20k_facade";
constexpr int DIE_DATA_ROUTE = 2;
constexpr int DIE_DATA_PLACE = 4;
// Shared elements named in the unroutable-design error; the rest are counted.
constexpr std::size_t MAX_NAMED_ELEMENTS = 10;
// A design that does not route is placed again at most MAX_SPREADS times
// (BOXAL_PLACER::note_overused_wires).
constexpr int MAX_SPREADS = 2;

// From this many nets on, the router routes the nets of disjoint parts of
// the die concurrently. On the generated designs of 10^4 atoms on KVS160
// (about 9,850 nets) that routes seeds 1, 2 and 3 in 23, 25 and 22
// iterations where the serial order takes 33, 31 and 28 (3.2, 3.0 and 3.7
// M search steps against 3.3, 5.2 and 3.1 M), for 0.3 to 0.6 % less wire.
constexpr long PARALLEL_ROUTING_NETS = 5000;

std::string atom_name(BOXAL_INTERFACE* fitter, const KRB_ATOM_NODE* atom)
{
    std::string name;
    fitter->get_atom_real_name(atom, name);
    return name.empty() ? atom->get_string_hpath() : name;
}

void post_cant_route(const std::string& reason)
{
    MSG_E msg;
    msg.fill_args("Can't route the design: %1!s!/EBOXAL_CANT_ROUTE", reason);
    msg.set_id(BOXAL_PLACER::MSG_ID_CANT_ROUTE);
    msg.post();
}

// "more nets enter 2 blocks than they have input elements: 44 nets for the
// 36 elements LAB_LINE_X6_Y3_I0 to LAB_LINE_X6_Y3_I35; ..."
std::string overfull_blocks_text(const BOXAL_ROUTER& router, const MOLP_ROUTE_INFO& route)
{
    const std::vector<BOXAL_ROUTER::OVERFULL_BLOCK>& blocks = router.get_overfull_blocks();
    const std::vector<int>& inputs = router.get_overused_nodes(); // each block's, in turn
    const bool outputs = router.get_stop() == BOXAL_ROUTER::STOP::BLOCK_OUTPUTS;
    std::string text = std::string(outputs ? "more nets leave " : "more nets enter ") + std::to_string(blocks.size()) +
                       (blocks.size() == 1 ? " block than it has" : " blocks than they have") +
                       (outputs ? " output elements: " : " input elements: ");
    std::size_t at = 0;
    for (std::size_t b = 0; b < blocks.size() && b < MAX_NAMED_ELEMENTS; ++b) {
        const std::size_t count = std::size_t(blocks[b].inputs);
        if (at + count > inputs.size() || count == 0) break;
        auto name = [&](std::size_t i) { return route.get_name(molp_router_gid(std::uint32_t(inputs[i]))); };
        text += (b > 0 ? "; " : "") + std::to_string(blocks[b].nets) + " nets for the " + std::to_string(count) +
                (count == 1 ? " element " + name(at) : " elements " + name(at) + " to " + name(at + count - 1));
        at += count;
    }
    if (blocks.size() > MAX_NAMED_ELEMENTS)
        text += "; and " + std::to_string(blocks.size() - MAX_NAMED_ELEMENTS) + " more blocks";
    return text;
}

} // namespace

BOXAL_VPR20K_FACADE::BOXAL_VPR20K_FACADE() = default;
BOXAL_VPR20K_FACADE::~BOXAL_VPR20K_FACADE() = default;

BOXAL_INTERFACE* BOXAL_VPR20K_FACADE::fitter_with_netlist() const
{
    BOXAL_INTERFACE* fitter = BOXAL_LOCATION_CONSTRAINT::get_fitter_interface();
    KRB_CHIP_DB_ENTRY* chip = fitter != nullptr ? fitter->get_krb_chip_db_entry() : nullptr;
    return chip != nullptr && chip->get_atom_netlist() != nullptr ? fitter : nullptr;
}

bool BOXAL_VPR20K_FACADE::make_fabric(BOXAL_INTERFACE* fitter)
{
    if (m_fabric != nullptr) return true;
    DEV_DEVICE* device = fitter->get_dev_device();
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (die == nullptr || !die->load_data(DIE_DATA_PLACE, "") || !die->load_data(DIE_DATA_ROUTE, "")) return false;
    const MOLP_DIE_INFO* molp = die->get_molp_die_info();
    if (molp == nullptr || molp->get_place_info() == nullptr || molp->get_route_info() == nullptr) return false;
    m_fabric = std::make_unique<BOXAL_FABRIC>(molp->get_place_info(), molp->get_route_info());
    bool is_real = false, fully_sampled = false;
    m_delays = GOU_TIMING_MODEL::get_timing_model(device->get_part_name(), 0,
                                                  YUST_UTILITY::get_loaded_timing_model_enum(0), &is_real,
                                                  &fully_sampled, false, false);
    return true;
}

BOXAL_TIMING_HOOK* BOXAL_VPR20K_FACADE::timing_hook() const
{
    if (!BOXAL_ENV::muv_is_on() || !cfg_is_on("boxal_timing_driven", true)) return nullptr;
    return BOXAL_ENV::get_timing_hook();
}

bool BOXAL_VPR20K_FACADE::run_placement(bool early)
{
    BOXAL_INTERFACE* fitter = fitter_with_netlist();
    if (fitter == nullptr) return true;
    if (!make_fabric(fitter)) return false;
    auto placer = std::make_unique<BOXAL_PLACER>(fitter, m_fabric.get());
    BOXAL_PLACER::OPTIONS options;
    options.seed = static_cast<std::uint32_t>(cfg_get_int_value("boxal_place_seed", 1));
    options.region_units = static_cast<std::size_t>(
        cfg_get_int_value("boxal_place_region_units", static_cast<int>(options.region_units)));
    // A late placement, and one made again for congested wires (against
    // the wires the routing overused), refine the last one.
    options.refine = m_has_placement;
    options.routed_excess_across = m_routed_excess_across;
    options.routed_excess_along = m_routed_excess_along;
    options.report_left_out = !early && !options.refine;
    // The early placement only tells the periphery where the core's atoms
    // lie; the placement after it anneals from the start again.
    options.quick = early;
    options.timing = timing_hook();
    KRB_ATOM_NETLIST* netlist = fitter->get_krb_chip_db_entry()->get_atom_netlist();
    if (!early && !options.refine && m_open_stage == STAGE_PLACE && options.timing != nullptr &&
        options.timing->needs_placed_atoms()) {
        // The design is timed from placed atoms: a quick placement (as the
        // early one) is written and timed first, and the main placement
        // anneals from the start with the criticalities of that timing.
        BOXAL_PLACER first(fitter, m_fabric.get());
        BOXAL_PLACER::OPTIONS quick = options;
        quick.quick = true;
        quick.timing = nullptr;
        quick.report_left_out = false;
        if (!first.run(netlist, quick)) return false;
        first.write_locations();
        if (!options.timing->time_placement()) return false;
    }
    if (!placer->run(netlist, options)) return false;
    if (early) {
        for (std::size_t a = 0; a < placer->get_atoms().size(); ++a) {
            const MOLP_GID site = placer->get_site(static_cast<int>(a));
            placer->get_atoms()[a]->set_eplace_location(m_fabric->get_x(site), m_fabric->get_y(site));
        }
        return true;
    }
    if (m_open_stage == STAGE_PLACE) {
        m_main_timing_refreshes = placer->get_num_timing_refreshes();
        m_main_timing_cost = placer->get_timing_cost();
        m_later_timing_refreshes = 0;
    } else {
        m_later_timing_refreshes += placer->get_num_timing_refreshes();
    }
    placer->write_locations();
    placer->write_floorplan(*fitter->get_krb_chip_db_entry()->get_dfp_result());
    // A refining run starts from the last result; the random placement to
    // compare with is that of the first run.
    if (!options.refine) m_random_wirelength = placer->get_start_wirelength();
    // From here on the atoms, the nets and the sites are all that is read
    // of the placement: the rest (on the large parts some 200 MB) goes
    // before the routing, or the next placement, is made beside it.
    placer->release_working_state();
    m_placer = std::move(placer);
    m_has_placement = true;
    m_has_routing = false;
    return true;
}

namespace {

// The net name routing constraints give a terminal: its own name, else its
// atom's and its port type.
std::string constraint_net_name(const KRB_ATOM_OTERM* oterm)
{
    if (!oterm->get_string_hpath().empty()) return oterm->get_string_hpath();
    const KRB_ATOM_NODE* atom = oterm->get_node();
    return (atom != nullptr ? atom->get_string_hpath() : std::string()) + "." +
           std::to_string(static_cast<int>(oterm->get_port_type()));
}

} // namespace

bool BOXAL_VPR20K_FACADE::routing_constraints(const std::vector<BOXAL_NET>& nets,
                                              std::vector<std::vector<std::pair<int, bool>>>& constraints) const
{
    constraints.assign(nets.size(), {});
    const KWF_INTERFACE_WRAPPER* installed = kwf_drl_get_kwf_wrapper_ptr();
    if (installed != nullptr && installed->get_num_nets() > 0) {
        for (std::size_t n = 0; n < nets.size(); ++n) {
            if (nets[n].oterm == nullptr) continue;
            const KWF_NET* net = installed->find_net(constraint_net_name(nets[n].oterm));
            if (net == nullptr) continue;
            for (const KWF_STEP& step : net->steps) {
                const bool hard = step.test_flag(KWF_STEP_FLAG_IS_HARD) && !step.test_flag(KWF_STEP_FLAG_DEMOTED);
                for (MOLP_GID gid : step.choices)
                    if (molp_is_router_id(gid))
                        constraints[n].emplace_back(static_cast<int>(molp_gid_index(gid)), hard);
            }
        }
    }
    published_routing_constraints(nets, constraints);
    long count = 0;
    for (const auto& c : constraints) count += c.empty() ? 0 : 1;
    if (count == 0) return false;
    msg_local_debug("BOXAL", 1, "Routing %ld nets on their routing constraints first", count);
    return true;
}

void BOXAL_VPR20K_FACADE::published_routing_constraints(
    const std::vector<BOXAL_NET>& nets, std::vector<std::vector<std::pair<int, bool>>>& constraints) const
{
    // Before the first routing is committed, the routing-constraint network
    // holds only what earlier stages published (the periphery transfers'
    // paths, the wire LUTs' routes); a committed routing replaces it with
    // the router's own trees, which are no constraints.
    BOXAL_INTERFACE* fitter = fitter_with_netlist();
    KRB_CHIP_DB_ENTRY* chip = fitter != nullptr ? fitter->get_krb_chip_db_entry() : nullptr;
    if (chip == nullptr || chip->get_routing() != nullptr || m_placer == nullptr || m_fabric == nullptr) return;
    const KRB_CHIP_DB_ENTRY::RE_NETWORK& network = *chip->get_crf_re_network();
    if (network.empty()) return;
    const std::unordered_set<int>& hard_nodes = chip->get_crf_routing_constraint_nodes_explicitly_marked_as_hard();
    const MOLP_ROUTE_INFO* route = m_fabric->get_route_info();
    const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(MOLP_GRAPH_ROUTING);
    const int late_begin = static_cast<int>(route->get_first_late_port_node());
    const int late_end = static_cast<int>(route->get_late_port_node_end());
    auto is_late = [&](int node) { return node >= late_begin && node < late_end; };
    auto xy_of = [&](int node) -> std::pair<int, int> {
        const MOLP_ROUTE_ELEMENT* element =
            node >= 0 ? graph->get_molp_route_element(static_cast<std::uint32_t>(node)) : nullptr;
        return element != nullptr ? std::make_pair(element->get_x(), element->get_y()) : std::make_pair(-1, -1);
    };
    auto contains = [](const std::vector<int>& nodes, int node) {
        return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
    };
    // The nets by the tile their driver sits in.
    std::map<std::pair<int, int>, std::vector<int>> nets_at;
    for (std::size_t n = 0; n < nets.size(); ++n) {
        if (nets[n].driver < 0) continue;
        const MOLP_GID site = m_placer->get_site(nets[n].driver);
        if (site == MOLP_ILLEGAL_GID) continue;
        nets_at[{m_fabric->get_x(site), m_fabric->get_y(site)}].push_back(static_cast<int>(n));
    }
    // An end of a tree is where the net's driver leaves (the root) or a
    // sink enters (a leaf) its block: one of that block's port elements, or
    // a late port (which the router's graph does not reach) of its tile.
    auto at_port = [&](MOLP_GID site, int node, bool output) {
        if (contains(output ? m_fabric->get_output_nodes(site) : m_fabric->get_input_nodes(site), node)) return true;
        return is_late(node) && xy_of(node) == std::make_pair(m_fabric->get_x(site), m_fabric->get_y(site));
    };
    long unmatched = 0;
    for (int root = network.first_root(); root != KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE;
         root = network.next_sibling(root)) {
        std::vector<int> nodes, leaves;
        std::vector<int> stack{root};
        while (!stack.empty()) {
            const int id = stack.back();
            stack.pop_back();
            nodes.push_back(network.data(id));
            if (network.is_leaf(id)) leaves.push_back(network.data(id));
            for (int child = network.first_child(id); child != KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE;
                 child = network.next_sibling(child))
                stack.push_back(child);
        }
        // The tree's net: driven from its root, with a sink at each leaf.
        int match = -1, matches = 0;
        auto found = nets_at.find(xy_of(nodes.front()));
        if (found != nets_at.end())
            for (const int n : found->second) {
                const BOXAL_NET& net = nets[std::size_t(n)];
                if (!at_port(m_placer->get_site(net.driver), nodes.front(), true)) continue;
                const bool reaches = std::all_of(leaves.begin(), leaves.end(), [&](int leaf) {
                    return std::any_of(net.sinks.begin(), net.sinks.end(), [&](const auto& sink) {
                        const MOLP_GID site = m_placer->get_site(sink.first);
                        return site != MOLP_ILLEGAL_GID && at_port(site, leaf, false);
                    });
                });
                if (!reaches) continue;
                match = n;
                ++matches;
            }
        if (matches != 1) {
            ++unmatched;
            continue;
        }
        for (const int node : nodes)
            if (node >= 0 && !is_late(node)) // a negative one is a block's gid
                constraints[std::size_t(match)].emplace_back(node, hard_nodes.count(node) != 0);
    }
    if (unmatched > 0)
        msg_local_debug("BOXAL", 1, "%ld published routes lead to no one net: routed without them", unmatched);
}

namespace {

// The device regions of the design (those the partial-reconfiguration flow
// uses), as the router's fence sees them; none when the design has none.
BOXAL_REGION_FENCE make_region_fence(const BOXAL_FABRIC& fabric)
{
    const std::vector<TUSKARN::REGION>& regions = TUSKARN::MANAGER::get()->regions();
    std::vector<BOXAL_REGION_FENCE::REGION> fenced;
    std::map<int, int> index; // region id -> index among the fenced
    for (const TUSKARN::REGION& region : regions) {
        if (region.ignored) continue;
        auto parent = index.find(region.parent);
        index[region.id] = static_cast<int>(fenced.size());
        fenced.push_back({parent != index.end() ? parent->second : -1, region.x1, region.y1, region.x2, region.y2});
    }
    if (fenced.size() > BOXAL_REGION_FENCE::MAX_REGIONS)
        msg_local_debug("BOXAL", 1, "%zu device regions: more than the router keeps routing inside of", fenced.size());
    return BOXAL_REGION_FENCE(fabric.get_nx(), fabric.get_ny(), fenced);
}

// Per route-graph node, the most elements it may drive in a routed netlist
// (its kind's MAX_FANOUT in the device's element descriptions), capped at
// 255; empty when no kind has one.
std::vector<std::uint8_t> net_fanout_bounds(const BOXAL_FABRIC& fabric)
{
    std::vector<std::uint8_t> bounds;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic = device != nullptr ? device->get_basic_info() : nullptr;
    const MOLP_ROUTE_INFO* route = fabric.get_route_info();
    if (basic == nullptr || route == nullptr) return bounds;
    for (const DEV_ELEMENT_DESC* desc : basic->get_element_descs()) {
        if (desc == nullptr || !desc->is_valid_int_enum(DEV_ELEMENT_DESC_INT_MAX_FANOUT)) continue;
        const int most = desc->get_int_data(DEV_ELEMENT_DESC_INT_MAX_FANOUT);
        if (most <= 0) continue;
        if (bounds.empty()) bounds.assign(route->get_node_count(), 0);
        for (MOLP_GID gid : route->gids(static_cast<MOLP_ELEMENT>(desc->get_element_enum())))
            if (molp_gid_index(gid) < bounds.size())
                bounds[molp_gid_index(gid)] = static_cast<std::uint8_t>(std::min(most, 255));
    }
    return bounds;
}

} // namespace

bool BOXAL_VPR20K_FACADE::run_routing(bool commit)
{
    if (!m_has_placement) return true;
    BOXAL_INTERFACE* fitter = fitter_with_netlist();
    if (fitter == nullptr) return true;
    if (!m_has_routing) {
        std::vector<MOLP_GID> sites(m_placer->get_atoms().size());
        for (std::size_t a = 0; a < sites.size(); ++a) sites[a] = m_placer->get_site(static_cast<int>(a));
        if (m_route_view == nullptr) m_route_view = std::make_shared<BOXAL_ROUTE_VIEW>(m_fabric.get(), m_delays.get());
        auto router = std::make_unique<BOXAL_ROUTER>(m_route_view);
        BOXAL_ROUTER::OPTIONS options;
        // The generated design of 10^5 atoms on KVS160 took 46 iterations,
        // the last 20 of them cheap, at a placement from before the fill
        // targets followed the wire map (18 now): the stall rules and the
        // work bound stop a design that cannot route before this bound.
        options.max_iterations = std::max(1, cfg_get_int_value("boxal_route_max_iterations", 80));
        std::vector<std::vector<float>> criticality;
        if (BOXAL_TIMING_HOOK* timing = timing_hook();
            timing != nullptr && timing->criticalities(m_placer->get_atoms(), m_placer->get_nets(), sites, *m_fabric, criticality))
            options.criticality = &criticality;
        std::vector<std::vector<std::pair<int, bool>>> constraints;
        if (routing_constraints(m_placer->get_nets(), constraints)) options.constraints = &constraints;
        // With device regions, each net's routing stays in the regions its
        // ends lie in.
        const BOXAL_REGION_FENCE fence = make_region_fence(*m_fabric);
        std::vector<std::uint64_t> node_regions, net_regions;
        if (fence.is_on()) {
            node_regions = fence.node_regions(*m_route_view, *m_fabric->get_route_info());
            net_regions = fence.net_regions(*m_fabric, m_placer->get_nets(), sites);
            options.node_regions = &node_regions;
            options.net_regions = &net_regions;
        }
        options.parallel_min_nets = PARALLEL_ROUTING_NETS;
        // Elements that drive a bounded number of elements of their net
        // (the device's MAX_FANOUT).
        const std::vector<std::uint8_t> most_children = net_fanout_bounds(*m_fabric);
        if (!most_children.empty()) options.most_children = &most_children;
        bool routed = router->route(m_placer->get_nets(), sites, options);
        // Where the wires stay overused, the placement is refined against
        // the wires the routing overused (the shortfall of every attempt so
        // far, added up), a few times. (A block that more nets enter than
        // it has inputs stays so.)
        for (int spread = 0; !routed && router->get_unreachable_net() < 0 &&
                             router->get_stop() != BOXAL_ROUTER::STOP::BLOCK_INPUTS && spread < MAX_SPREADS;
             ++spread) {
            const std::vector<int>& overused = router->get_overused_nodes();
            std::vector<int> excess(overused.size());
            for (std::size_t i = 0; i < overused.size(); ++i)
                excess[i] = std::max(0, router->get_occupancy(overused[i]) - 1);
            BOXAL_PLACER::note_overused_wires(*m_fabric, overused, excess, m_routed_excess_across,
                                              m_routed_excess_along);
            // The router's per-element state and the last placement go
            // before the design is placed and routed anew, not beside the
            // new ones (on the large parts some 200 MB each).
            router.reset();
            m_placer.reset();
            if (!run_placement(false)) return false;
            ++m_spreads;
            for (std::size_t a = 0; a < sites.size(); ++a) sites[a] = m_placer->get_site(static_cast<int>(a));
            router = std::make_unique<BOXAL_ROUTER>(m_route_view);
            if (options.criticality != nullptr &&
                !timing_hook()->criticalities(m_placer->get_atoms(), m_placer->get_nets(), sites, *m_fabric, criticality))
                options.criticality = nullptr;
            if (fence.is_on()) net_regions = fence.net_regions(*m_fabric, m_placer->get_nets(), sites);
            routed = router->route(m_placer->get_nets(), sites, options);
        }
        if (!routed) {
            const MOLP_ROUTE_INFO* route = m_fabric->get_route_info();
            if (router->get_unreachable_net() >= 0) {
                const BOXAL_NET& net = m_placer->get_nets()[std::size_t(router->get_unreachable_net())];
                const int sink = net.sinks[std::size_t(router->get_unreachable_sink())].first;
                // With device regions, where the two ends sit tells which
                // regions the path had to keep to.
                auto at = [&](int atom) {
                    const MOLP_GID site = sites[std::size_t(atom)];
                    return " (X" + std::to_string(m_fabric->get_x(site)) + "_Y" + std::to_string(m_fabric->get_y(site)) +
                           ")";
                };
                post_cant_route("no path of routing elements leads from " +
                                atom_name(fitter, m_placer->get_atoms()[std::size_t(net.driver)]) +
                                (fence.is_on() ? at(net.driver) : std::string()) + " to " +
                                atom_name(fitter, m_placer->get_atoms()[std::size_t(sink)]) +
                                (fence.is_on() ? at(sink) + " inside the device regions of its ends" : std::string()));
            } else if (router->get_stop() == BOXAL_ROUTER::STOP::BLOCK_INPUTS ||
                       router->get_stop() == BOXAL_ROUTER::STOP::BLOCK_OUTPUTS) {
                post_cant_route(overfull_blocks_text(*router, *route));
            } else {
                const std::vector<int>& shared = router->get_overused_nodes();
                std::string names;
                for (std::size_t i = 0; i < shared.size() && i < MAX_NAMED_ELEMENTS; ++i)
                    names += (i > 0 ? ", " : "") + route->get_name(molp_router_gid(std::uint32_t(shared[i])));
                if (shared.size() > MAX_NAMED_ELEMENTS)
                    names += " and " + std::to_string(shared.size() - MAX_NAMED_ELEMENTS) + " more";
                // The bound on search steps stops an iteration part way (at
                // its start, where the one before took the steps left): the
                // elements shared are those of the routes as it left them.
                const int finished = static_cast<int>(router->get_iteration_overuse().size());
                const std::string after =
                    finished < router->get_iterations()
                        ? "the bound on search steps stopped routing iteration " +
                              std::to_string(router->get_iterations()) + " (" + std::to_string(finished) + " finished);"
                        : "after " + std::to_string(finished) + " routing iterations";
                post_cant_route(after + " " + std::to_string(shared.size()) +
                                " routing elements are still used by more than one net: " + names);
            }
            m_router.reset();
            return false;
        }
        // What follows reads only the routes: the router's per-element
        // state and the routing view (on the large parts some 300 to 450
        // MB) go before the routes are committed and their delays annotated.
        router->release_search_state();
        m_route_view.reset();
        m_router = std::move(router);
        m_has_routing = true;
        m_routed_timing_driven = options.criticality != nullptr;
    }
    if (commit) commit_routing(fitter->get_krb_chip_db_entry());
    return true;
}

void BOXAL_VPR20K_FACADE::commit_routing(KRB_CHIP_DB_ENTRY* chip)
{
    auto routing = std::make_unique<KRB_RE_ROUTING>();
    auto re_netlist = std::make_unique<KRB_RE_NETLIST>();
    {
        KRB_RE_ROUTING_MODIFIER modifier(routing.get(), "boxal_route");
        for (const BOXAL_ROUTER::ROUTE& r : m_router->get_routes()) {
            if (r.root < 0) continue;
            const BOXAL_NET& net = m_placer->get_nets()[std::size_t(r.net)];
            std::map<int, KRB_RE_ROUTING_NODE> at; // route-graph node -> routing node
            at[r.root] = modifier.append_root(r.root);
            const KRB_ATOM_OTERM* o = net.oterm;
            modifier.attach_term(at[r.root], KRB_RE_TERM_REF::of(*o));
            for (auto& [parent, child] : r.edges) at[child] = modifier.append_child(at.at(parent), child);
            for (auto& [sink, node] : r.sink_nodes) {
                const KRB_ATOM_ITERM* i = net.sinks[std::size_t(sink)].second;
                modifier.attach_term(at.at(node), KRB_RE_TERM_REF::of(*i));
            }
        }
    }
    routing->attach_atom_netlist(chip->get_atom_netlist(), re_netlist.get());
    // The CRF network keeps each net's whole tree, the BLC network its
    // block-local runs.
    routing->copy_to_network(*chip->get_crf_re_network());
    krb_re_fill_block_local_network(*m_fabric->get_route_info(), *chip->get_crf_re_network(),
                                    *chip->get_blc_re_network());
    chip->adopt_routing(std::move(routing), std::move(re_netlist));
}

std::string BOXAL_VPR20K_FACADE::get_summary() const
{
    if (m_placer == nullptr) return m_released_summary;
    std::ostringstream out;
    const MOLP_PLACE_INFO* place = m_fabric->get_place_info();
    std::map<std::string, std::pair<int, int>> sites; // element name -> used, available
    for (MOLP_GID site : m_fabric->get_sites())
        ++sites[place->get_element_name(place->get_place_block(site)->get_element_enum())].second;
    for (std::size_t a = 0; a < m_placer->get_atoms().size(); ++a)
        ++sites[place->get_element_name(place->get_place_block(m_placer->get_site(static_cast<int>(a)))->get_element_enum())]
              .first;
    out << "Placement and routing:\n";
    for (auto& [name, counts] : sites)
        if (counts.first > 0) out << "  sites used: " << name << " " << counts.first << " of " << counts.second << "\n";
    out << "  wirelength: " << m_placer->get_wirelength() << " (half-perimeter, in tiles; random placement "
        << m_random_wirelength << ")\n";
    if (m_main_timing_refreshes > 0) {
        out << "  placement: timing-driven (criticalities read " << m_main_timing_refreshes
            << " times in the main placement";
        if (m_later_timing_refreshes > 0) out << ", " << m_later_timing_refreshes << " times in later placements";
        out << ")\n";
    } else if (m_later_timing_refreshes > 0) {
        out << "  placement: timing-driven in later placements only (criticalities read " << m_later_timing_refreshes
            << " times)\n";
    }
    if (m_routed_timing_driven) out << "  routing: timing-driven\n";
    if (m_router != nullptr) {
        const MOLP_ROUTE_GRAPH* graph = m_fabric->get_route_info()->get_route_graph(MOLP_GRAPH_ROUTING);
        long elements = 0, tiles = 0;
        int longest = 0;
        for (const BOXAL_ROUTER::ROUTE& r : m_router->get_routes()) {
            if (r.root < 0) continue;
            std::map<int, int> depth{{r.root, 1}};
            elements += 1 + static_cast<long>(r.edges.size());
            longest = std::max(longest, 1);
            auto count_tiles = [&](int node) {
                if (m_fabric->get_port_owner(node) == MOLP_ILLEGAL_GID)
                    tiles += graph->get_molp_route_element(static_cast<std::uint32_t>(node))->get_length();
            };
            count_tiles(r.root);
            for (auto& [parent, child] : r.edges) {
                depth[child] = depth.at(parent) + 1;
                longest = std::max(longest, depth[child]);
                count_tiles(child);
            }
        }
        out << "  routed wirelength: " << tiles << " tiles of wire\n";
        out << "  routing elements used: " << elements << "\n";
        out << "  longest route: " << longest << " elements\n";
        out << "  routing iterations: " << m_router->get_iterations() << "\n";
        if (m_spreads > 0) out << "  placed again for congested wires: " << m_spreads << " times\n";
    }
    return out.str();
}

bool BOXAL_VPR20K_FACADE::note(const char* operation, bool result)
{
    m_journal.push_back(std::string(operation) + (result ? "" : ": false"));
    return result;
}

void BOXAL_VPR20K_FACADE::begin_stage(int stage_code)
{
    if (m_open_stage == STAGE_POST_PLACE_OPERATION || m_open_stage == STAGE_BLOCK_SYNTHESIS) m_open_stage = 0;
    if (m_open_stage != 0) MSG_INTERNAL_ERROR::report("m_open_stage == 0", "BOXAL", SOURCE, __LINE__);
    m_open_stage = stage_code;
    m_journal.push_back("begin " + std::to_string(stage_code));
}

void BOXAL_VPR20K_FACADE::end_stage(int stage_code)
{
    if (m_open_stage != stage_code)
        MSG_INTERNAL_ERROR::report("m_open_stage == stage_code", "BOXAL", SOURCE, __LINE__);
    m_open_stage = 0;
    m_journal.push_back("end " + std::to_string(stage_code));
}

bool BOXAL_VPR20K_FACADE::place(bool early)
{
    const bool ok = !m_unloaded && run_placement(early);
    if (ok) (early ? m_early_placed : m_placed) = true;
    return note(early ? "place early" : "place", ok);
}

bool BOXAL_VPR20K_FACADE::post_place_operation()
{
    return note("post place operation", m_placed && !m_unloaded);
}

bool BOXAL_VPR20K_FACADE::global_route()
{
    return note("global route", m_placed && run_routing(false));
}

void BOXAL_VPR20K_FACADE::prepare_routing()
{
    m_routing_prepared = m_placed;
    note("prepare routing", m_routing_prepared);
}

bool BOXAL_VPR20K_FACADE::route()
{
    const bool ok = (m_routing_prepared || m_fixup_prepared) && run_routing(true);
    if (ok) m_routed = true;
    m_routing_prepared = m_fixup_prepared = false;
    return note("route", ok);
}

void BOXAL_VPR20K_FACADE::prepare_route_fixup()
{
    // A placement fix-up re-routes the routed design, or routes what the
    // recompile has placed anew.
    m_fixup_prepared = m_routed || m_placed;
    note("prepare route fixup", m_fixup_prepared);
}

bool BOXAL_VPR20K_FACADE::route_fixup()
{
    // The fix-up of a block-resynthesis recompile needs no preparing: it
    // re-routes a routed design, or routes what the recompile placed.
    const bool ok = (m_fixup_prepared || m_routed || m_placed) && run_routing(true);
    if (ok) m_routed = true;
    m_fixup_prepared = false;
    return note("route fixup", ok);
}

void BOXAL_VPR20K_FACADE::run_named_step(const char* step_name)
{
    m_journal.push_back(std::string("step ") + (step_name != nullptr ? step_name : ""));
}

bool BOXAL_VPR20K_FACADE::fix_up_resynthesized_blocks(bool& routing_changed, bool& netlist_changed)
{
    routing_changed = false;
    netlist_changed = false;
    return note("fix up resynthesized blocks", m_routed);
}

void BOXAL_VPR20K_FACADE::prepare_finalize()
{
    m_finalize_prepared = m_routed;
    note("prepare finalize", m_finalize_prepared);
}

bool BOXAL_VPR20K_FACADE::finalize()
{
    const bool ok = m_finalize_prepared;
    if (ok) m_finalized = true;
    m_finalize_prepared = false;
    return note("finalize", ok);
}

bool BOXAL_VPR20K_FACADE::place_route_and_finalize()
{
    m_journal.push_back("place, route and finalize");
    if (!place(false)) return false;
    prepare_routing();
    if (!route()) return false;
    prepare_finalize();
    return finalize();
}

void BOXAL_VPR20K_FACADE::release_placement_and_routing()
{
    if (m_placer == nullptr) return;
    m_released_summary = get_summary();
    m_router.reset();
    m_placer.reset();
    m_route_view.reset();
}

void BOXAL_VPR20K_FACADE::unload_placer()
{
    m_unloaded = true;
    m_journal.push_back("unload placer");
}
