// The placer's facade: what run does from the netlist to the written
// placement (gathering the atoms and nets, the stages in their order, the
// passes after the anneal), writing the sites and the floorplan back, and
// freeing the working state. The stages live in the units beside it:
// boxal_placer_sites (site and block legality, units), boxal_placer_ports
// (port use and targets), boxal_placer_start (start placements),
// boxal_linear_order, boxal_placer_moves (move generation),
// boxal_placer_anneal (the anneal schedule and greedy rounds),
// boxal_placer_regions (parallel regions), boxal_placer_congestion (the
// wire map) and boxal_placer_timing (timing weights).
#include "fitter_boxal/boxal_placer_detail.h"

namespace {

const unsigned k_boxal_placer_ids[] = {BOXAL_PLACER::MSG_ID_CANT_PLACE, BOXAL_PLACER::MSG_ID_CANT_ROUTE,
                          BOXAL_PLACER::MSG_ID_NO_SITE_FOR_TYPE};
const MSG_POST_TYPE k_boxal_placer_types[] = {MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_WARNING};
// The ids and severities are matched by position, and the count of 3 must follow both arrays when
// an id is added.
const MSG_ID_REGISTRAR s_boxal_placer_registrar(k_boxal_placer_ids, k_boxal_placer_types, 3, "BOXAL");

} // namespace

// Looking up with at throws for a type that has no table, so this may be asked only between
// build_type_sites and release_working_state.
const BOXAL_PLACER::TYPE_SITES& BOXAL_PLACER::sites_of(int type) const { return *m_type_sites.at(type); }

BOXAL_PLACER::BOXAL_PLACER(BOXAL_INTERFACE* fitter, const BOXAL_FABRIC* fabric) : m_fitter(fitter), m_fabric(fabric) {}

// The header only declares TYPE_SITES, UNIT and ALLOWED. Destroying the containers that hold them
// needs the full types, so the destructor is defined here.
BOXAL_PLACER::~BOXAL_PLACER() = default;

namespace {

// The box starts as the driver's tile and grows over the sinks. A driver at (2, 3) with sinks at
// (5, 3) and (4, 7) costs 3 + 4 = 7; a net inside one tile costs 0.
long boxal_net_hpwl(const BOXAL_FABRIC& fabric, const BOXAL_NET& net, const std::vector<MOLP_GID>& site_of_atom)
{
    const MOLP_GID d = site_of_atom[std::size_t(net.driver)];
    int xmin = fabric.get_x(d), xmax = xmin, ymin = fabric.get_y(d), ymax = ymin;
    for (auto& [sink, iterm] : net.sinks) {
        const MOLP_GID s = site_of_atom[std::size_t(sink)];
        xmin = std::min(xmin, fabric.get_x(s));
        xmax = std::max(xmax, fabric.get_x(s));
        ymin = std::min(ymin, fabric.get_y(s));
        ymax = std::max(ymax, fabric.get_y(s));
    }
    return long(xmax - xmin) + long(ymax - ymin);
}

// Swapping with an empty temporary gives the memory back, whereas clear would let a vector keep
// its capacity.
template <class T> void free_whole(T& container) { T().swap(container); }
} // namespace

// The atoms, nets and sites stay, so write_locations still works afterwards. write_floorplan reads
// m_region_of_atom and m_region_box_origin, which are freed here, so it has to be called before
// this.
void BOXAL_PLACER::release_working_state()
{
    free_whole(m_nets_of_atom);
    free_whole(m_unit_of_atom);
    free_whole(m_units);
    free_whole(m_allowed);
    free_whole(m_region_of_atom);
    free_whole(m_region_box_origin);
    free_whole(m_block);
    free_whole(m_out_nets_of_atom);
    free_whole(m_ports);
    free_whole(m_port_owner);
    free_whole(m_big_sinks);
    free_whole(m_net_block_pairs);
    free_whole(m_type_sites);
    free_whole(m_net_place);
    free_whole(m_pins_on_net);
    free_whole(m_pins);
    free_whole(m_pin_begin);
    free_whole(m_net_pins);
    free_whole(m_atom_xy);
    free_whole(m_median_x);
    free_whole(m_median_y);
    free_whole(m_free_movers);
    free_whole(m_atom_place);
    free_whole(m_movers);
    free_whole(m_mover_of_atom);
    free_whole(m_wire_supply_across);
    free_whole(m_wire_supply_along);
    free_whole(m_routed_excess_across);
    free_whole(m_routed_excess_along);
    free_whole(m_demand_across);
    free_whole(m_demand_along);
    free_whole(m_congestion_prefix_across);
    free_whole(m_congestion_prefix_along);
    free_whole(m_tile_share);
    free_whole(m_base_fill_target);
    free_whole(m_conn_begin);
    free_whole(m_conn_atoms);
    free_whole(m_conn_weight);
    free_whole(m_conn_cost);
    free_whole(m_timed_begin);
    free_whole(m_timed_conns);
    free_whole(m_delay_tiles);
    // This is a single object rather than a container; assigning a fresh state drops its scratch
    // vectors and resets its totals.
    m_serial = MOVE_STATE();
    free_whole(m_region_states);
    free_whole(m_round_region);
    free_whole(m_port_xy);
    free_whole(m_outside_box);
    free_whole(m_net_pin_entry);
    // The pointer came from OPTIONS::timing and is only let go here, not deleted.
    m_timing = nullptr;
}

void BOXAL_PLACER::post_cant_place(const std::string& atom_name, const std::string& reason)
{
    MSG_E msg;
    msg.fill_args("Can't place %1!s!: %2!s!/EBOXAL_CANT_PLACE", atom_name, reason);
    msg.set_id(MSG_ID_CANT_PLACE);
    msg.post();
}

// Prefers the fitter's name for the atom and falls back to the hierarchical path when there is no
// fitter or it leaves the name empty.
std::string BOXAL_PLACER::atom_name(int atom) const
{
    std::string name;
    if (m_fitter != nullptr) m_fitter->get_atom_real_name(m_atoms[std::size_t(atom)], name);
    if (name.empty()) name = m_atoms[std::size_t(atom)]->get_string_hpath();
    return name;
}

std::string BOXAL_PLACER::type_name(int atom) const { return m_atoms[std::size_t(atom)]->get_type_info().name; }

// Turns the netlist into numbered atoms and nets; an atom's position in m_atoms is its number in
// the other tables. run may call it twice, so each table it fills is cleared or assigned anew.
void BOXAL_PLACER::gather(KRB_ATOM_NETLIST* netlist, const std::set<int>& left_out)
{
    m_atoms.clear();
    m_nets.clear();
    std::unordered_map<const KRB_ATOM_NODE*, int> index;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int type = atom->get_atom_type();
        if (type == KRB_ATOM_BLACKBOX_ENUM || type == KRB_ATOM_BOUNDARY_PORT_ENUM) continue;
        if (left_out.count(atom->get_wysiwyg_type()) != 0) continue;
        if (boxal_is_depopulated_register(atom)) continue; // goes back into the routing
        // The size is taken before the push, so the number equals the position the atom is about
        // to get.
        index.emplace(atom, static_cast<int>(m_atoms.size()));
        m_atoms.push_back(atom);
    }
    m_nets_of_atom.assign(m_atoms.size(), {});
    m_pins_on_net.assign(m_atoms.size(), {});
    // A depopulated register's output is a net of the atom that feeds it.
    const std::vector<std::vector<KRB_ATOM_OTERM*>> carried = boxal_outputs_carried_by(m_atoms, index);
    std::vector<KRB_ATOM_OTERM*> oterms;
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        oterms.clear();
        for (KRB_ATOM_OTERM* oterm : m_atoms[a]->oterms()) oterms.push_back(oterm);
        oterms.insert(oterms.end(), carried[a].begin(), carried[a].end());
        for (KRB_ATOM_OTERM* oterm : oterms) {
            BOXAL_NET net;
            net.oterm = oterm;
            net.driver = static_cast<int>(a);
            for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                auto sink = index.find(iterm->get_node());
                // Sinks without a number, such as atoms of a left-out type, are dropped, since
                // they will have no site to measure to.
                if (sink != index.end()) net.sinks.emplace_back(sink->second, iterm);
            }
            // Skipping before the id is taken keeps net numbers dense, with each id equal to the
            // net's position in m_nets.
            if (net.sinks.empty()) continue;
            const int id = static_cast<int>(m_nets.size());
            m_nets_of_atom[a].push_back(id);
            m_pins_on_net[a].push_back(1);
            for (auto& [sink, iterm] : net.sinks) {
                auto& list = m_nets_of_atom[std::size_t(sink)];
                // Comparing with the last entry is enough: ids only rise, so an atom already on
                // this net has it last in its list. An atom that drives net 7 and also takes it in
                // on two pins ends with one entry and a pin count of 3.
                if (list.empty() || list.back() != id) {
                    list.push_back(id);
                    m_pins_on_net[std::size_t(sink)].push_back(1);
                } else {
                    ++m_pins_on_net[std::size_t(sink)].back();
                }
            }
            m_nets.push_back(std::move(net));
        }
    }
    // The same pins in one array, atom after atom, as a move reads them.
    m_pin_begin.assign(m_atoms.size() + 1, 0);
    m_pins.clear();
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        for (std::size_t i = 0; i < m_nets_of_atom[a].size(); ++i)
            m_pins.push_back({m_nets_of_atom[a][i], std::uint32_t(m_pins_on_net[a][i]), 0});
        // Atom a owns the entries from m_pin_begin[a] up to, but not including, m_pin_begin[a +
        // 1]. Atoms on 2, 0 and 3 nets give 0, 2, 2, 5, so an atom without nets has an empty
        // range.
        m_pin_begin[a + 1] = static_cast<std::uint32_t>(m_pins.size());
    }
    m_pins_on_net.clear();
    m_net_place.assign(m_nets.size(), {});
    m_net_pins.clear();
    for (std::size_t n = 0; n < m_nets.size(); ++n) {
        // Each net's slice starts with its driver, and a sink atom appears once for every pin it
        // has on the net. The slices follow one another without gaps, so each one's end is the
        // next one's beginning.
        m_net_pins.push_back(m_nets[n].driver);
        for (auto& [sink, iterm] : m_nets[n].sinks) m_net_pins.push_back(sink);
        m_net_place[n].pin_end = static_cast<std::uint32_t>(m_net_pins.size());
        if (n + 1 < m_nets.size()) m_net_place[n + 1].pin_begin = m_net_place[n].pin_end;
    }
    // Both refer to atoms by number, and the numbering has just changed.
    m_movers.clear();
    m_mover_of_atom.clear();
}

// Adds plain half perimeters without congestion factors, so placements can be compared on one
// scale. The nets and sites must use the same atom numbering.
long BOXAL_PLACER::wirelength(const BOXAL_FABRIC& fabric, const std::vector<BOXAL_NET>& nets,
                              const std::vector<MOLP_GID>& site_of_atom)
{
    long total = 0;
    for (const BOXAL_NET& net : nets) total += boxal_net_hpwl(fabric, net, site_of_atom);
    return total;
}

// Each stage reads what the ones before it left, so their order is fixed: atoms and nets, site
// tables, constraints and units, ports, a start placement, the anneal, then the draining of
// leftover overuse. Counters are reset first so that a second run does not add to the figures of
// the one before.
bool BOXAL_PLACER::run(KRB_ATOM_NETLIST* netlist, const OPTIONS& options)
{
    m_type_sites.clear();
    m_rng = options.seed;
    m_units.clear();
    m_moves = 0;
    m_region_rounds = 0;
    m_overfilling_moves = 0;
    m_temperatures = 0;
    m_anneal_overuse = 0;
    m_linear_start = false;
    // Nothing is left out the first time, because the types must be known before the device can be
    // asked which of them it has sites for.
    gather(netlist, {});
    // Atoms of a type the device has no site for at all are left out, with
    // a warning; everything else must find a site.
    const std::set<int> without_sites = build_type_sites();
    if (!without_sites.empty()) {
        if (options.report_left_out) post_left_out(without_sites);
        // Gathering again renumbers atoms and nets, so nothing indexed by them may be carried over
        // from the first pass. The site tables are kept by type and remain valid.
        gather(netlist, without_sites);
    }
    // Net boxes and atom tiles hold coordinates in signed 16-bit fields, which a larger grid would
    // overflow.
    if (m_fabric->get_nx() > MAX_GRID_SIDE || m_fabric->get_ny() > MAX_GRID_SIDE) {
        post_cant_place("the design", "the device's grid of " + std::to_string(m_fabric->get_nx()) + " x " +
                                          std::to_string(m_fabric->get_ny()) + " tiles is larger than the " +
                                          std::to_string(MAX_GRID_SIDE) + " tiles a side the placer handles");
        return false;
    }
    // Evaluation stops at the first stage that fails. The loops below rely on m_allowed and
    // m_units being complete.
    if (!legalise_chain_regions() || !build_allowed() || !build_units()) return false;
    take_preferred_sites();
    count_ports();
    m_free_movers.assign(m_units.size(), -1);
    m_atom_place.assign(m_atoms.size(), {});
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        ATOM_PLACE& place = m_atom_place[a];
        place.pin_begin = m_pin_begin[a];
        place.pin_end = m_pin_begin[a + 1];
        place.out_nets = m_out_nets_of_atom[a];
    }
    for (std::size_t u = 0; u < m_units.size(); ++u) {
        const int a = m_units[u].atoms.front();
        const ALLOWED& allowed = m_allowed[std::size_t(a)];
        // A unit of several atoms, or a lone atom with a location constraint, keeps -1 here and a
        // null free_sites, so moves do not treat it as free to take any site of its type.
        if (m_units[u].atoms.size() != 1 || allowed.constrained) continue;
        m_free_movers[u] = a;
        // This points into a table owned by m_type_sites, so it is valid only until those tables
        // are cleared.
        m_atom_place[std::size_t(a)].free_sites = &sites_of(allowed.type);
    }
    // A weight of 0 or less becomes 1, so pressure always counts in the cost.
    m_pressure_weight = std::max(1L, options.pressure_weight);
    m_parallel_units = options.region_units;
    m_net_pin_entry.clear();
    m_congestion_on = false;
    m_wire_supply_across.clear();
    m_wire_supply_along.clear();
    m_routed_excess_across = options.routed_excess_across;
    m_routed_excess_along = options.routed_excess_along;
    m_routed_excess_weight = std::max(0.0, options.routed_excess_weight);
    m_timing = options.timing;
    m_timing_tradeoff = std::max(0.0, options.timing_tradeoff);
    m_criticality_exponent = std::max(0.0, options.criticality_exponent);
    m_timing_refreshes = 0;
    m_timing_cost = 0;
    m_conn_begin.clear();
    m_conn_atoms.clear();
    m_conn_weight.clear();
    m_conn_cost.clear();
    m_timed_begin.clear();
    m_timed_conns.clear();
    m_delay_tiles.clear();
    // A design held to its share of the blocks weighs only the peaks of
    // its wire demand.
    m_congestion_to_end = set_port_targets(options);
    // The threshold, slope and maximum come from the full_ options when set_port_targets held some
    // block to its share, so that call has to come first. Out-of-range options are pulled in: a
    // slope of -2 becomes 0, a maximum of 0.5 becomes 1.
    m_congestion_threshold =
        std::max(0.0, m_congestion_to_end ? options.full_congestion_threshold : options.congestion_threshold);
    m_congestion_slope = std::max(0.0, m_congestion_to_end ? options.full_congestion_slope : options.congestion_slope);
    m_congestion_max = std::max(1.0, m_congestion_to_end ? options.full_congestion_max : options.congestion_max);
    m_fill_demand_share = std::max(0.01, options.fill_demand_share);
    m_fill_demand_exponent = std::max(0.0, options.fill_demand_exponent);
    m_fill_demand_min = std::clamp(options.fill_demand_min, 0.0, 1.0);
    m_fill_demand_weight_exponent = std::max(0.0, options.fill_demand_weight_exponent);
    m_fill_demand_weight_max = std::max(1.0, options.fill_demand_weight_max);
    m_fill_follows_demand =
        m_congestion_to_end && (m_fill_demand_exponent > 0.0 || m_fill_demand_weight_exponent > 0.0);
    if (!initial_placement(options)) return false;
    // Captured before the later stages change m_wirelength.
    m_start_wirelength = m_wirelength;
    // This exit skips the draining of overuse, so blocks may still be past their ports, and
    // m_anneal_overuse stays 0 from the reset above.
    if (options.random_only) return true;
    bool compact = false;
    // A refining run skips both starts, which would replace the layout it is meant to improve. The
    // flag compact becomes true only when relaxed_start really laid the atoms out anew.
    if (options.connected_start && !options.refine) {
        connected_start();
        compact = relaxed_start();
    }
    // The anneal starts from blocks within their ports where it can: it
    // never fills a block past them, so whatever the start overfills only
    // drains as the overuse's weight grows.
    if (m_overuse > 0) {
        reduce_overuse();
        // With the overuse gone, its weight is set to 4 and the cost is summed again without an
        // overuse term, which would be 0. Wirelength 900, pressure 20 at weight 2 and timing cost
        // 50 give 990. If overuse remains, weight and cost stay as reduce_overuse left them.
        if (m_overuse == 0) {
            m_overuse_weight = 4;
            m_cost = m_wirelength + m_pressure_weight * m_pressure + m_timing_cost;
        }
    }
    BOXAL_PROGRESS::note("place", [&] {
        return std::string(options.quick ? "quick placement" : "start placement") + ": wirelength " +
               std::to_string(m_wirelength) + " (" + std::to_string(m_atoms.size()) + " atoms, " +
               std::to_string(m_nets.size()) + " nets)";
    });
    if (!options.quick) {
        anneal(options, compact);
    } else if (const std::vector<int> movable = movable_units(); !movable.empty() && !m_nets.empty()) {
        // Quick mode runs no anneal, so the criticalities are read here before the greedy rounds,
        // whose move cap is set too high to matter.
        refresh_timing();
        greedy_rounds(options, movable, std::numeric_limits<long>::max());
    }
    m_anneal_overuse = m_overuse;
    // The sites reach the atoms only in write_locations, so a failure here leaves the netlist's
    // placement as it was.
    return resolve_overuse();
}

// Needs a site for every atom, so it belongs after a successful run. Unlike atom_name, it also
// needs a fitter; the z of each site is passed as the sub-location.
void BOXAL_PLACER::write_locations() const
{
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        const MOLP_GID site = m_site_of_atom[a];
        m_fitter->gande_device_place_atom_at_sub_location(m_fabric->get_x(site), m_fabric->get_y(site),
                                                          m_fabric->get_z(site), m_atoms[a]);
    }
}

// Works in three steps: the atoms are credited to their regions and widen the extents, each region
// gets its record, and the places of floating regions are written back.
void BOXAL_PLACER::write_floorplan(KRB_DFP_RESULT& result) const
{
    result.clear();
    BOXAL_BURIN_REGION_LIST* regions = BOXAL_LOCATION_CONSTRAINT::get_region_list();
    // Without a region list the count is 0, so every atom is skipped, the list pointer is not used
    // again and the result stays empty.
    const int num_regions = regions != nullptr ? regions->get_num_regions() : 0;
    // The tiles the members of each region (and of its sub-regions) occupy.
    std::vector<RECT> extent(std::size_t(num_regions), {INT_MAX, INT_MAX, -1, -1});
    // Written back after the loop, which reads every region as it was.
    std::vector<std::tuple<int, int, int, int, int>> floating_places;
    for (std::size_t a = 0; a < m_atoms.size(); ++a) {
        int region = m_region_of_atom[a];
        if (region < 0 || region >= num_regions) continue;
        // The atom is recorded under its own region only, while the loop below widens the extent
        // of each enclosing region as well.
        result.add_atom_zrg_id(m_atoms[a]->get_id(), region);
        const int x = m_fabric->get_x(m_site_of_atom[a]), y = m_fabric->get_y(m_site_of_atom[a]);
        // The depth bound keeps a faulty parent chain from looping.
        for (int depth = 0; region >= 0 && region < num_regions && depth < num_regions;
             region = regions->get_parent_id(region), ++depth) {
            RECT& e = extent[std::size_t(region)];
            // Because the minimums start at INT_MAX and the maximums at -1, the first atom sets
            // all four edges. Members at (3, 4) and (6, 2) give columns 3 to 6 and rows 2 to 4; a
            // region without members keeps xmax at -1.
            e = {std::min(e.xmin, x), std::min(e.ymin, y), std::max(e.xmax, x), std::max(e.ymax, y)};
        }
    }
    for (int region = 0; region < num_regions; ++region) {
        const RECT& e = extent[std::size_t(region)];
        const bool has_members = e.xmax >= 0;
        const int width = regions->get_width(region), height = regions->get_height(region);
        const bool sized = width > 0 && height > 0;
        const int own_x = regions->get_origin_x(region), own_y = regions->get_origin_y(region);
        // An origin stored for a region that has neither a fixed size nor an absolute lock is
        // passed over, and the choices below are tried instead.
        const bool has_own_origin = own_x >= 0 && own_y >= 0 && (sized || regions->is_xr_absolutely_locked(region));
        const auto box = m_region_box_origin.find(region);
        int x = -1, y = -1;
        if (has_own_origin) {
            x = own_x;
            y = own_y;
        } else if (box != m_region_box_origin.end()) {
            x = box->second.first;
            y = box->second.second;
        } else if (has_members) {
            x = e.xmin;
            y = e.ymin;
        }
        // Testing x is enough, as each branch above sets x and y together and both stay -1 when
        // none applies.
        const bool placed = x >= 0;
        int placed_width = sized ? width : -1, placed_height = sized ? height : -1;
        if (!sized && has_members && placed) {
            // Both edges are included, so members in columns 3 to 6 with the origin at 3 give a
            // width of 4. The floor of 1 covers a locked origin beyond the members: an origin at 8
            // with members up to 6 would give -1.
            placed_width = std::max(e.xmax - x + 1, 1);
            placed_height = std::max(e.ymax - y + 1, 1);
        }
        const int parent = regions->get_parent_id(region);
        auto record = KRB_DFP_RESULT::alloc_dfp_result_xr(
            regions->get_name(region), parent >= 0 ? regions->get_name(parent) : std::string(),
            placed ? "X" + std::to_string(x) + "_Y" + std::to_string(y) : std::string(), placed_width, placed_height,
            region, sized, regions->is_reserved(region));
        record->set_region_placed(placed);
        result.add_dfp_result_xr(std::move(record));
        // The place a floating region was given is its place from now on:
        // the later stages and the post-fit checks read it from the list.
        if (placed && regions->is_floating(region) && placed_width > 0 && placed_height > 0)
            floating_places.push_back({region, x, y, placed_width, placed_height});
    }
    // Only regions with a place and a positive size were listed, so no -1 placeholder is written
    // into the region list.
    for (const auto& [region, x, y, width, height] : floating_places)
        regions->writeback_dfp_region(region, x, y, width, height);
}
