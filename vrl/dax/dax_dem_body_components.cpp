// The delay components of a connection query: pin completion, the delay of
// routing that already exists, global clock networks, sneak paths, block
// buffers, the lookahead with its crossing costs, pipelining, and the
// register-input and pin-change adjustments.
#include "vrl/dax/dax_dem_body.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vlg_gou_data/gou_path.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_floorplan_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem_lookahead.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* DAX_DEM_COMPONENTS_SOURCE = "vrl/dax/dax_dem_body";
// Stands for a delay that was never set. The picosecond conversions below map it to -2147483647
// and back, so an unset edge stays unset through rounding.
constexpr float DAX_DEM_COMPONENTS_UNSET_NEG = -3e38f;

// Null means that there is no manager or no netlist. The callers take it as a sign that nothing is
// routed and report no delay.
ROZ_NETLIST* dax_dem_components_netlist()
{
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    return manager != nullptr ? manager->get_roz_netlist() : nullptr;
}

DAX_DEM_DELAY dax_dem_components_scaled(const DAX_DEM_DELAY& d, float f)
{
    return {d.min_rise * f, d.min_fall * f, d.max_rise * f, d.max_fall * f};
}

DAX_DEM_DELAY dax_dem_components_minus(DAX_DEM_DELAY a, const DAX_DEM_DELAY& b)
{
    a -= b;
    return a;
}

// Used when a stage inverts: a rising edge on one side is a falling edge on the other, so rise and
// fall change places within min and within max.
void dax_dem_components_swap_edges(DAX_DEM_DELAY* d)
{
    std::swap(d->min_rise, d->min_fall);
    std::swap(d->max_rise, d->max_fall);
}

// Adds a hop's own delays (max rise, max fall, min rise, min fall).
void dax_dem_components_add_hop(DAX_DEM_DELAY* d, const ROZ_RE_HOP& hop)
{
    d->min_rise += hop.m_delays[2];
    d->min_fall += hop.m_delays[3];
    d->max_rise += hop.m_delays[0];
    d->max_fall += hop.m_delays[1];
}

} // namespace

// Rounds to the nearest picosecond, halves away from zero: 12.7 ps gives 13 and -12.7 ps gives
// -13. Unset delays become -2147483647.
int DAX_DEM_BODY::to_ps(float seconds)
{
    if (seconds <= DAX_DEM_COMPONENTS_UNSET_NEG) return -2147483647;
    const double ps = static_cast<double>(seconds) * 1e12;
    const double r = ps >= 0 ? ps + 0.5 : ps - 0.5;
    // The limits are applied before the cast, since converting a double that doesn't fit an int is
    // undefined.
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483647.0) return -2147483647;
    return static_cast<int>(r);
}

// Only the exact marker value turns back into the unset delay; any other number is scaled to
// seconds.
float DAX_DEM_BODY::from_ps(int ps)
{
    return ps == -2147483647 ? DAX_DEM_COMPONENTS_UNSET_NEG : static_cast<float>(ps * 1e-12);
}

// Takes each edge through whole picoseconds and back, so 12.7 ps becomes 13 ps and an unset edge
// stays unset.
DAX_DEM_DELAY DAX_DEM_BODY::rounded_to_ps(const DAX_DEM_DELAY& d)
{
    return {from_ps(to_ps(d.min_rise)), from_ps(to_ps(d.min_fall)), from_ps(to_ps(d.max_rise)),
            from_ps(to_ps(d.max_fall))};
}

// Shifts an end of the connection by one column when its physical port faces away from the other
// end, so the route pays for the way around the block. iterm_data must not be null. The distances
// dx and dy aren't updated here, so they have to be computed afterwards.
void DAX_DEM_BODY::move_pins_to_physical_ports(DAX_DEM_CONNECTION_DATA* d) const
{
    const int physical_output = d->iterm_data->physical_output;
    // With src_x 10 and dst_x 14 the source moves to 9 and the route grows from four columns to
    // five. At column 0 it stays where it is.
    if (physical_output == 26298 && d->src_x < d->dst_x) {
        const int x = std::max(d->src_x - 1, 0);
        if (d->debug) dax_debug_printf("MACOUTL has connection going right, adjusting src_x from %d to %d", d->src_x, x);
        d->src_x = x;
    } else if (physical_output == 26299 && d->dst_x < d->src_x) {
        const int x = d->src_x + 1 >= m_nx ? m_nx - 1 : d->src_x + 1;
        if (d->debug) dax_debug_printf("MACOUTR has connection going left, adjusting src_x from %d to %d", d->src_x, x);
        d->src_x = x;
    }
    const int physical_input = d->iterm_data->physical_input;
    // This compares with the source as it may have been moved above. An equal column counts as
    // coming from the right here, while code 177 needs the source strictly to the left: with both
    // ends at 14, code 176 moves the destination to 13 and code 177 moves nothing.
    if (physical_input == 176 && d->src_x >= d->dst_x) {
        const int x = std::max(d->dst_x - 1, 0);
        if (d->debug)
            dax_debug_printf("LEIML has connection coming in from right, adjusting dst_x from %d to %d", d->dst_x, x);
        d->dst_x = x;
    } else if (physical_input == 177 && d->src_x < d->dst_x) {
        const int x = d->dst_x + 1 >= m_nx ? m_nx - 1 : d->dst_x + 1;
        if (d->debug)
            dax_debug_printf("LEIMR has connection coming in from left, adjusting dst_x from %d to %d", d->dst_x, x);
        d->dst_x = x;
    }
}

// Used for debug lines, so it never fails: an illegal gid, missing floor data or an unknown
// element all give the general name "DEM_RE".
std::string DAX_DEM_BODY::element_name_of_gid(std::uint32_t gid) const
{
    if (gid == MOLP_ILLEGAL_GID || m_molp_die_info == nullptr) return "DEM_RE";
    const MOLP_ELEMENT kind = m_molp_die_info->get_element_enum_of_gid(gid);
    if (kind == 0 || m_molp_place_info == nullptr) return "DEM_RE";
    return m_molp_place_info->get_element_name(kind);
}

// Sums the delays from a hop up to the root of its route, or asks the GOU model for the same route
// in signoff mode. It returns false, with out untouched, only when there is no start hop or no
// netlist with hops.
bool DAX_DEM_BODY::get_hop_chain_delay(DAX_DEM_DELAY* out, int start, const DAX_DEM_CONNECTION_DATA* data,
                                       bool print) const
{
    if (start == -1) return false;
    ROZ_NETLIST* netlist = dax_dem_components_netlist();
    if (netlist == nullptr || netlist->get_re_hop_manager() == nullptr) return false;
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    int corner = netlist->get_corner_manager()->get_internal_corner(m_timing_model);
    // A netlist without the model's corner holds its delays in the current one.
    if (corner < 0) corner = std::max(0, netlist->get_corner_manager()->get_current_internal_corner());
    const ROZ_RE_HOP_DELAYS& delays = netlist->get_re_hop_delays(corner);

    DAX_DEM_DELAY a;
    // The elements are gathered from the terminal toward the source, which is why the GOU path
    // below is built in reverse.
    std::vector<std::uint32_t> routed;
    const bool signoff = m_options.signoff_extraction_mode;
    for (int h = start; h != -1; h = hops->get_parent(h)) {
        const std::uint32_t g = hops->get_gid(h);
        if (signoff && g != MOLP_ILLEGAL_GID && m_molp_die_info != nullptr && m_molp_die_info->is_route_element_id(g))
            routed.push_back(g);
        // The sum so far is turned over before this hop's own delays are added. A sum of 10 rise
        // and 20 fall meeting an inverting hop of 3 and 4 becomes 20 + 3 = 23 rise and 10 + 4 = 14
        // fall.
        if (delays.get_partial_sum_unateness(h) != ROZ_UNATENESS_POSITIVE) dax_dem_components_swap_edges(&a);
        const ROZ_RE_HOP& hop = delays.get_partial_sum(h);
        dax_dem_components_add_hop(&a, hop);
        if (print) {
            if (g != MOLP_ILLEGAL_GID && m_molp_die_info != nullptr && m_molp_die_info->is_route_element_id(g) &&
                m_molp_route_info->get_route_element(g) == nullptr)
                DAX_INTERNAL_ERROR("elem_desc != 0", DAX_DEM_COMPONENTS_SOURCE);
            dax_debug_printf("   + %4d %4d %4d %4d %s (re hop %d, gid %u) ", to_ps(hop.m_delays[2]),
                             to_ps(hop.m_delays[3]), to_ps(hop.m_delays[0]), to_ps(hop.m_delays[1]),
                             element_name_of_gid(g).c_str(), h, g);
        }
    }
    // The total is rounded once, not hop by hop, so rounding errors don't add up along a long
    // route.
    const DAX_DEM_DELAY rounded = rounded_to_ps(a);
    // GOU is tried only in signoff mode and with at least one routing element on the way. Whenever
    // it yields no usable delay, control falls through to the rounded hop sum at the end.
    if (signoff && m_options.use_gou_for_ic_delays && m_gou_timing_model != nullptr && !routed.empty() &&
        m_molp_route_info != nullptr) {
        const bool show = m_debug_signoff_validation || print;
        const std::string first = m_molp_route_info->get_name(routed.front());
        const std::string last = m_molp_route_info->get_name(routed.back());
        if (show) {
            if (data != nullptr && data->vpr_iconn != -1)
                dax_debug_printf("Generating GOU delay for %d size path from %s to %s (iconn: %d)",
                                 static_cast<int>(routed.size()), last.c_str(), first.c_str(), data->vpr_iconn);
            else
                dax_debug_printf("Generating GOU delay for %d size path from %s to %s", static_cast<int>(routed.size()),
                                 last.c_str(), first.c_str());
        }
        GOU_PATH path;
        std::string names;
        for (auto it = routed.rbegin(); it != routed.rend(); ++it) {
            // Elements without a wire class can't be timed by GOU, so they are left out of the
            // path.
            if (m_gou_timing_model->get_wire_class(*it) == GOU_INVALID_WIRE_CLASS_ID) continue;
            path.append(*it);
            if (m_debug_signoff_validation) names += " " + m_molp_route_info->get_name(*it);
        }
        if (!names.empty()) dax_debug_printf(" %s", names.c_str());
        // If too many elements were left out, the GOU path no longer stands for the route. With 6
        // of 10 left the hop sum is used; with 8 of 10 the GOU delay is taken, provided it is
        // legal.
        if (static_cast<double>(path.size()) / static_cast<double>(routed.size()) < 0.7) {
            if (show)
                dax_debug_printf(" GOU path size differs too much from original path size: %d vs %d",
                                 static_cast<int>(path.size()), static_cast<int>(routed.size()));
        } else {
            const GOU_DELAY g = m_gou_timing_model->get_path_delay(path);
            if (!path.empty() && g.is_legal()) {
                *out = to_dem_delay(g.values.data());
                if (show) {
                    dax_debug_printf(" GOU computed: %4d %4d %4d %4d ", static_cast<int>(out->min_rise * 1e12),
                                     static_cast<int>(out->min_fall * 1e12), static_cast<int>(out->max_rise * 1e12),
                                     static_cast<int>(out->max_fall * 1e12));
                    dax_debug_printf(" PDA computed: %4d %4d %4d %4d ", to_ps(a.min_rise), to_ps(a.min_fall),
                                     to_ps(a.max_rise), to_ps(a.max_fall));
                }
                return true;
            }
            if (show) {
                dax_debug_printf("Could not compute delay for this path in GOU:");
                for (auto it = routed.rbegin(); it != routed.rend(); ++it)
                    dax_debug_printf("  %u %s", *it, m_molp_route_info->get_name(*it).c_str());
            }
        }
    }
    if (print)
        dax_debug_printf("   = %4d %4d %4d %4d ", to_ps(a.min_rise), to_ps(a.min_fall), to_ps(a.max_rise),
                         to_ps(a.max_fall));
    *out = rounded;
    return true;
}

// Computes the delay that the routes to two hops have in common, counted from the root.
bool DAX_DEM_BODY::get_shared_path_delay(DAX_DEM_DELAY* out, int a, int b) const
{
    if (a == -1 || b == -1) return false;
    ROZ_NETLIST* netlist = dax_dem_components_netlist();
    if (netlist == nullptr || netlist->get_re_hop_manager() == nullptr) return false;
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    // Without a corner of their own the hops take the netlist's current one.
    const ROZ_RE_HOP_DELAYS& delays =
        netlist->get_re_hop_delays(std::max(0, netlist->get_corner_manager()->get_current_internal_corner()));
    std::vector<int> up_a;
    std::vector<int> up_b;
    // Both lists run from the hop up to the root, so the comparison starts at their far ends,
    // where shared parts must lie.
    for (int h = a; h != -1; h = hops->get_parent(h)) up_a.push_back(h);
    for (int h = b; h != -1; h = hops->get_parent(h)) up_b.push_back(h);
    DAX_DEM_DELAY sum;
    auto ia = up_a.rbegin();
    auto ib = up_b.rbegin();
    int previous = -1;
    // A hop is added only once the next one has also matched, so the last common hop is left out.
    // Routes R, S, T, A and R, S, T, B add R and S but not T. Routes with different roots give an
    // empty sum, and the result is still true.
    for (; ia != up_a.rend() && ib != up_b.rend() && *ia == *ib; ++ia, ++ib) {
        if (previous != -1) {
            if (delays.get_partial_sum_unateness(previous) != ROZ_UNATENESS_POSITIVE) dax_dem_components_swap_edges(&sum);
            dax_dem_components_add_hop(&sum, delays.get_partial_sum(previous));
        }
        previous = *ia;
    }
    *out = rounded_to_ps(sum);
    return true;
}

// Adds the delay of routing that already exists to out. found says whether anything was added;
// partial says that the route ends before the terminal, so the caller still has the rest of the
// way to estimate.
void DAX_DEM_BODY::get_pre_routed_delay(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* out, bool* found,
                                        bool* partial) const
{
    *found = false;
    *partial = false;
    ROZ_NETLIST* netlist = dax_dem_components_netlist();
    if (netlist == nullptr || netlist->get_re_hop_manager() == nullptr || d->dst_iterm == nullptr) return;
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    int hop = hops->get_re_hop_for_iterm(d->dst_iterm);
    if (hop == -1) {
        if (d->debug) dax_debug_printf("   No existing routing delays found");
        return;
    }
    // Such a hop holds no real route, so found stays false and the connection is estimated in
    // full.
    if (hops->is_dem_re(hop)) {
        if (d->debug) dax_debug_printf("   RE is a DEM_RE, not adding any pre-routed delays");
        return;
    }
    const std::uint32_t gid = hops->get_gid(hop);
    if (gid != MOLP_ILLEGAL_GID) {
        // The hop names the element the route ends on: a placement block
        // or, in routed annotation, the routing element at the terminal.
        const bool known =
            (m_molp_place_info != nullptr && m_molp_place_info->get_place_block(gid & 0x7FFFFFFFu) != nullptr) ||
            (m_molp_route_info != nullptr && m_molp_route_info->get_route_element(gid) != nullptr);
        // A gid that names neither kind of element means that the hops and the floor data don't
        // belong together.
        if (!known) DAX_INTERNAL_ERROR("place_block != nullptr", DAX_DEM_COMPONENTS_SOURCE);
        if (d->debug) dax_debug_printf("Existing fully routed delay:");
    } else {
        // A terminal hop without a gid isn't routed itself, so the route that exists ends at its
        // parent. Without a parent there is no route at all.
        const int parent = hops->get_parent(hop);
        if (parent == -1) {
            if (d->debug) dax_debug_printf("   No existing routing delays found");
            return;
        }
        hop = parent;
        *partial = true;
        const MOLP_ROUTE_ELEMENT* e =
            m_molp_route_info != nullptr ? m_molp_route_info->get_route_element(hops->get_gid(hop)) : nullptr;
        const int input_usage = d->iterm_data != nullptr ? d->iterm_data->input_usage : 0;
        // A clock that reaches its destination through a spine should start from the tap of the
        // destination's region. This applies if the parent is an element of kind 318, or if input
        // usage 7 of type 59 is on global level 2 or 5; the destination must have a location.
        if (d->dst_located && m_molp_floorplan_info != nullptr &&
            ((e != nullptr && e->get_element_enum() == 318) ||
             (d->dst_type == 59 && input_usage == 7 && (d->global_level == 2 || d->global_level == 5)))) {
            const int region = m_molp_floorplan_info->get_spine_clock_region(d->dst_x, d->dst_y);
            const std::vector<int>& roots =
                d->src_oterm != nullptr ? hops->get_re_hops_for_oterm(d->src_oterm) : std::vector<int>{};
            if (!roots.empty() && !m_spine_tap_map.empty()) {
                // The key joins the driver's first hop with the region. If the region has no tap
                // in the map, the hop's own parent is kept.
                const auto it = m_spine_tap_map.find(spine_tap_key(roots.front(), region));
                if (it != m_spine_tap_map.end()) {
                    if (d->debug)
                        dax_debug_printf("Partially routed delay using RE_HOP %d because dst (%d,%d) is in spine "
                                         "region %d  (associated with %d)",
                                         it->second, d->dst_x, d->dst_y, region, hop);
                    hop = it->second;
                    // The element is read again so that the debug line below names the tap and not
                    // the old parent.
                    e = m_molp_route_info->get_route_element(hops->get_gid(hop));
                }
            }
        }
        if (d->debug)
            dax_debug_printf("Existing partially routed delay ending at %s:",
                             e != nullptr && m_molp_place_info != nullptr
                                 ? m_molp_place_info->get_element_name(e->get_element_enum()).c_str()
                                 : "DEM_RE");
    }
    DAX_DEM_DELAY routed;
    get_hop_chain_delay(&routed, hop, d, d->debug);
    // For a partial route both max edges take the worse value: 120 rise and 135 fall become 135
    // and 135. The min edges stay as they are.
    if (*partial) routed.max_rise = routed.max_fall = std::max(routed.max_rise, routed.max_fall);
    // Partial routes go to slot 10 and complete ones to slot 9, so a dump shows which case
    // applied.
    if (d->breakdown_on) d->breakdown[*partial ? 10 : 9] = routed;
    *out += routed;
    *found = true;
}

// Decides between two cached delays at the end of get_global_network_delay. The first group of
// usages counts for every type; usage 6 and the group from 39 to 103 count only for the types
// given with them.
bool DAX_DEM_BODY::is_lab_region_input(int type, int usage)
{
    switch (usage) {
    case 7:
    case 35:
    case 36:
    case 552:
    case 581:
    case 582:
    case 583: return true;
    case 6: return type == 59 || type == 334;
    case 39:
    case 40:
    case 90:
    case 91:
    case 102:
    case 103: return type == 376;
    default: return false;
    }
}

// Adds the cost of the clock network for the connection's global level and then, in most cases,
// the cost of the last step into the block. Levels without a case of their own pay for the last
// step only.
bool DAX_DEM_BODY::get_global_network_delay(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* out) const
{
    switch (d->global_level) {
    case 2:
    case 5:
        *out += m_cached_delays[0];
        if (d->breakdown_on) d->breakdown[1] = m_cached_delays[0];
        // Entry 6 answers for the group 6 to 8: if it is unset, none of the three is used and the
        // general last step below applies.
        if (m_cached_delays[6].min_rise != DAX_DEM_DELAY_UNSET) {
            int k = -1;
            if (d->dst_type == 59) k = 6;
            else if (d->dst_type == 60 || d->dst_type == 334) k = 7;
            else if (d->dst_type == 376) k = 8;
            // The delay by destination type replaces the general last step, hence the early
            // return; adding both would charge the entry into the block twice.
            if (k != -1) {
                *out += m_cached_delays[k];
                if (d->breakdown_on) d->breakdown[8] = m_cached_delays[k];
                return true;
            }
        }
        break;
    case 6:
    case 10:
        *out += m_cached_delays[1];
        if (d->breakdown_on) d->breakdown[2] = m_cached_delays[1];
        break;
    case 7:
    case 9:
        dax_debug_printf("Time to implement the global spine cost :(");
        DAX_INTERNAL_ERROR("data->global_level != KRB_ATOM_ITERM_GLOBAL_TYPE_FCLK && data->global_level != "
                           "KRB_ATOM_ITERM_GLOBAL_TYPE_STITCHED_FCLK",
                           DAX_DEM_COMPONENTS_SOURCE);
    case 11:
    case 12:
        *out += m_cached_delays[2];
        if (d->breakdown_on) d->breakdown[5] = *out;
        break;
    default: break;
    }
    const int usage = d->iterm_data != nullptr ? d->iterm_data->input_usage : 0;
    // Entry 3 is recorded in slot 6 and entry 4 in slot 7, so just one of those slots is written
    // for a query.
    const int k = is_lab_region_input(d->dst_type, usage) ? 3 : 4;
    *out += m_cached_delays[k];
    if (d->breakdown_on) d->breakdown[k == 3 ? 6 : 7] = m_cached_delays[k];
    return true;
}

// Each side has five cached delays in a row, and the atom type picks one. Sources start at 14 and
// destinations at 9, so type 334 reads entry 16 as a source and entry 11 as a destination.
int DAX_DEM_BODY::buffer_delay_index(int atom_type, int first)
{
    switch (atom_type) {
    case 59:
    case 306: return first;
    case 323: return first + 1;
    case 60:
    case 334: return first + 2;
    case 376: return first + 3;
    default: return first + 4;
    }
}

// Code 401 for the source isn't tested here, so callers must do it before the call.
void DAX_DEM_BODY::add_src_buffer_delay(const DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* b, bool use_pins) const
{
    // On a legal site the delay comes from the map of tiles. Placer queries and use_pins read it
    // at the pin position, which may have been shifted; other queries read it at the atom's own
    // position. Off a legal site the atom type decides.
    if (d->src_legal_site) {
        *b += d->placer_query || use_pins ? get_output_map(d->src_x, d->src_y)
                                          : get_output_map(d->src_atom_x, d->src_atom_y);
        return;
    }
    *b += m_cached_delays[buffer_delay_index(d->src_type, 14)];
}

void DAX_DEM_BODY::add_dst_buffer_delay(const DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* b, bool use_pins) const
{
    // Unlike the source side, code 401 is tested here, because the extra delay below is due even
    // when there is no buffer.
    if (d->dst_buffer_code != 401) {
        if (d->dst_legal_site) {
            *b += d->placer_query || use_pins ? get_input_map(d->dst_x, d->dst_y)
                                              : get_input_map(d->dst_atom_x, d->dst_atom_y);
        } else {
            *b += m_cached_delays[buffer_delay_index(d->dst_type, 9)];
        }
    }
    if (d->dst_type == 272 || d->dst_type == 435) *b += m_cached_delays[32];
}

// Gives the whole delay of a connection to the same or a neighbouring column, buffers included.
// False means that no such path applies; out is then untouched and the caller turns to the
// lookahead.
bool DAX_DEM_BODY::get_sneak_path_delay(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* out) const
{
    // Passing false for use_pins makes a query that isn't from the placer read the buffers at the
    // atoms' positions, in line with the gap test below, which also looks at the atoms.
    auto buffers = [&]() {
        DAX_DEM_DELAY b;
        if (d->src_buffer_code != 401) add_src_buffer_delay(d, &b, false);
        add_dst_buffer_delay(d, &b, false);
        return b;
    };
    auto gap_between_atoms = [&]() {
        return io_gap_columns_between(d->src_atom_x, d->dst_atom_x) != 0;
    };
    DAX_DEM_DELAY s;
    switch (d->src_type) {
    case 306:
    case 59:
    case 283:
    case 323:
        if (d->src_type == 283 && d->dx == 0) return false;
        // Both ends need a legal site for the path delay plus buffers from the maps. Otherwise
        // entry 19 stands for the whole connection, and no buffers are added to it.
        if (d->have_locations && d->both_legal_sites) {
            if (gap_between_atoms()) return false;
            s = m_cached_delays[27];
            s += buffers();
        } else {
            s = m_cached_delays[19];
        }
        break;
    case 60:
    case 334: return false;
    case 376:
        // For the placer this path exists only between two atoms of type 376 in the same column.
        if (d->placer_query && (d->dx != 0 || d->dst_type != 376)) return false;
        if (d->have_locations && d->both_legal_sites) {
            s = m_cached_delays[29];
            s += buffers();
        } else {
            s = m_cached_delays[20];
        }
        break;
    default:
        // The remaining types need exactly one column of distance; the same column isn't enough
        // for them.
        if (d->dx != 1) return false;
        if (d->have_locations) {
            if (gap_between_atoms()) return false;
            s = m_cached_delays[27];
            s += buffers();
        } else {
            s = m_cached_delays[19];
        }
        break;
    }
    if (d->placer_query && (d->dst_type == 272 || d->dst_type == 435)) *out += m_cached_delays[32];
    if (d->breakdown_on) d->breakdown[12] = s;
    *out += s;
    return true;
}

// Finds the plain wire delay from the best source at hand: the lookahead table, then the client's
// delay function, then the distance estimate. Crossing costs and buffers are added by
// get_lookahead_component.
bool DAX_DEM_BODY::get_delta_lookahead_delay(DAX_DEM_DELAY* out, const DAX_DEM_CONNECTION_DATA* d, bool* crossing_ok)
{
    if (d == nullptr) DAX_INTERNAL_ERROR("data", DAX_DEM_COMPONENTS_SOURCE);
    if (m_lookahead != nullptr && m_enable_delta_lookahead) {
        const DAX_DEM_DELAY* r = m_lookahead->get_placer_delta_delay(d->src_x, d->src_y, d->dst_x, d->dst_y, 1);
        // Delays are in seconds, so an entry above 0.1 can't be a wire delay. It is reported in
        // the same way as a missing entry.
        if (r != nullptr && r->max_rise <= 0.1f) {
            *out = *r;
            *crossing_ok = true;
            return true;
        }
        report_failed_delta_lookup(d, r, DAX_DEM_COMPONENTS_SOURCE);
    }
    if (m_options.delay_function == nullptr) {
        // No client model: the wire classes' fastest chain at the distance.
        if (!get_distance_delay(out, d->dx + d->dy)) return false;
        *crossing_ok = true;
        return true;
    }
    // The client's function sees only the two distances and not the positions, so equal distances
    // give equal delays anywhere on the chip.
    m_options.delay_function(d->dx, d->dy, &out->min_rise, &out->min_fall, &out->max_rise, &out->max_fall, 0);
    *crossing_ok = true;
    return true;
}

// Logs the pair of tiles and the rejected delay before raising the error. r is null when the table
// had no entry for the pair.
void DAX_DEM_BODY::report_failed_delta_lookup(const DAX_DEM_CONNECTION_DATA* d, const DAX_DEM_DELAY* r,
                                              const char* source) const
{
    dax_debug_printf("delta lookahead %d,%d %d,%d failed", d->src_x, d->src_y, d->dst_x, d->dst_y);
    if (r == nullptr) dax_debug_printf("   location not found");
    else
        dax_debug_printf("   delay=%.0f,%.0f,%.0f,%.0f", r->min_rise * 1e12, r->min_fall * 1e12, r->max_rise * 1e12,
                         r->max_fall * 1e12);
    DAX_INTERNAL_ERROR("d && d->max_rise < 0.1f", source);
}

// The cost of one crossing at this distance is multiplied by the number of gap columns: two gaps
// at 40 ps each give 80 ps. Without a gap it returns false and leaves out alone.
bool DAX_DEM_BODY::get_gap_crossing_delay(DAX_DEM_DELAY* out, const DAX_DEM_CONNECTION_DATA* d, int)
{
    if (d == nullptr) DAX_INTERNAL_ERROR("data", DAX_DEM_COMPONENTS_SOURCE);
    const int n = io_gap_columns_between(d->src_x, d->dst_x);
    if (n < 1) return false;
    *out = dax_dem_components_scaled(gap_crossing_cost(d->dx, false), static_cast<float>(n));
    return true;
}

// Works out the floorplan answers per tile and per column in advance, so that queries needn't ask
// the floorplan each time. It must run again when the floorplan or the grid size changes; without
// either, the tables stay empty.
void DAX_DEM_BODY::build_floorplan_tables()
{
    m_spine_regions.clear();
    m_io_gaps_before.clear();
    m_address_registers_before.clear();
    if (m_molp_floorplan_info == nullptr || m_nx <= 0 || m_ny <= 0) return;
    // The cast comes before the product so that it is computed in size_t and not in int.
    m_spine_regions.resize(static_cast<std::size_t>(m_nx) * m_ny);
    for (int y = 0; y < m_ny; ++y)
        for (int x = 0; x < m_nx; ++x) m_spine_regions[tile(x, y)] = m_molp_floorplan_info->get_spine_clock_region(x, y);
    // Column x is one of them when one lies strictly between x - 1 and x + 1.
    m_io_gaps_before.assign(static_cast<std::size_t>(m_nx) + 1, 0);
    m_address_registers_before.assign(static_cast<std::size_t>(m_nx) + 1, 0);
    for (int x = 0; x < m_nx; ++x) {
        const auto k = static_cast<std::size_t>(x);
        // Entry k + 1 counts the gap columns from 0 to k, so a range is answered by one
        // subtraction. With gaps in columns 3 and 7, entry 8 is 2 and entry 3 is 0, which gives
        // two gaps strictly between columns 2 and 8.
        m_io_gaps_before[k + 1] =
            m_io_gaps_before[k] + m_molp_floorplan_info->get_num_io_gap_columns_between(x - 1, x + 1);
        m_address_registers_before[k + 1] =
            m_address_registers_before[k] +
            (m_molp_floorplan_info->has_address_register_column_between(x - 1, x + 1) ? 1 : 0);
    }
}

// Asks the floorplan itself and not the table; -1 means that there is no floorplan.
int DAX_DEM_BODY::floorplan_spine_region(int x, int y) const
{
    return m_molp_floorplan_info != nullptr ? m_molp_floorplan_info->get_spine_clock_region(x, y) : -1;
}

// For address registers the answer is only 0 or 1, however many such columns lie between; for gaps
// it is a real count.
int DAX_DEM_BODY::floorplan_columns_between(int x1, int x2, bool address_registers) const
{
    if (m_molp_floorplan_info == nullptr) return 0;
    if (address_registers) return m_molp_floorplan_info->has_address_register_column_between(x1, x2) ? 1 : 0;
    return m_molp_floorplan_info->get_num_io_gap_columns_between(x1, x2);
}

// Estimates an unrouted connection and adds it to out, part by part. It returns false, with
// nothing added, only when no wire delay could be found.
bool DAX_DEM_BODY::get_lookahead_component(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* out)
{
    // A sneak path already covers the wire and the buffers, so none of the parts below may be
    // added to it.
    if (d->dx <= 1 && d->dy == 0 && get_sneak_path_delay(d, out)) return true;
    bool crossing_ok = true;
    DAX_DEM_DELAY l;
    if (!get_delta_lookahead_delay(&l, d, &crossing_ok)) return false;
    // The derate applies to the wire alone; buffers and crossing costs are added unscaled.
    if (d->crf_derate != 1.0f) l = dax_dem_components_scaled(l, d->crf_derate);
    *out += l;
    if (d->breakdown_on) d->breakdown[14] = l;

    DAX_DEM_DELAY b;
    // With use_pins set, the buffers are read at the same pin positions that the wire delay was
    // looked up for.
    if (d->src_buffer_code != 401) add_src_buffer_delay(d, &b, true);
    add_dst_buffer_delay(d, &b, true);
    *out += b;
    if (d->breakdown_on) d->breakdown[16] = b;

    if (m_options.use_spine_crossing_penalty && m_molp_floorplan_info != nullptr) {
        if (crosses_spine_regions(d->src_x, d->src_y, d->dst_x, d->dst_y)) {
            // A flat 200 ps is added once, no matter how many regions the connection crosses.
            const DAX_DEM_DELAY spine{2e-10f, 2e-10f, 2e-10f, 2e-10f};
            *out += spine;
            if (d->breakdown_on) d->breakdown[17] = spine;
        }
    }
    if (crossing_ok) {
        DAX_DEM_DELAY g;
        if (get_gap_crossing_delay(&g, d, 0)) {
            *out += g;
            if (d->breakdown_on) d->breakdown[18] = g;
        }
        // This cost is also added once, while the gap cost above grows with the number of gaps.
        if (address_register_column_between(d->src_x, d->dst_x)) {
            const DAX_DEM_DELAY& c = address_register_cost(d->dx);
            *out += c;
            if (d->breakdown_on) d->breakdown[19] = c;
        }
    }
    return true;
}

// Tiles outside the grid count as having none, so a caller can test a position without checking it
// first.
bool DAX_DEM_BODY::tile_has_lab(int x, int y) const
{
    if (m_molp_place_info == nullptr || x < 0 || x >= m_nx || y < 0 || y >= m_ny) return false;
    for (MOLP_GID gid : m_molp_place_info->get_top_level_blocks_at_coordinate(x, y)) {
        const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(gid);
        if (block != nullptr && block->get_element_enum() == 226) return true;
    }
    return false;
}

// Corrects a delay for registers along the connection: n registers make n + 1 segments, and the
// slowest segment sets the pace. t is the delay without registers; the difference goes to out,
// which may hold other parts as well.
void DAX_DEM_BODY::apply_pipeline(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* out, const DAX_DEM_DELAY& t)
{
    const int n = d->num_pipe;
    if (n <= 0) return;
    if (!d->have_locations) {
        // Without positions the segments are taken as equal. Two registers give f = 0.25 + 0.75 /
        // 3 = 0.5, so a t of 400 ps changes out by -200 ps.
        const float f = 0.25f + 0.75f / static_cast<float>(n + 1);
        const DAX_DEM_DELAY delta = dax_dem_components_minus(dax_dem_components_scaled(t, f), t);
        if (d->breakdown_on) d->breakdown[22] = delta;
        *out += delta;
        return;
    }
    // The segments are worked out on a copy, and the terminal data is copied as well, so neither
    // the query nor the cached record is changed by the loop.
    DAX_DEM_CONNECTION_DATA pipe = *d;
    DAX_DEM_ITERM_DATA pipe_iterm;
    if (d->iterm_data != nullptr) {
        pipe_iterm = *d->iterm_data;
        pipe.iterm_data = &pipe_iterm;
    }
    const int sx = d->dst_x > d->src_x ? 1 : d->dst_x < d->src_x ? -1 : 0;
    const int sy = d->dst_y > d->src_y ? 1 : d->dst_y < d->src_y ? -1 : 0;
    DAX_DEM_DELAY m;
    // k is the number of registers still to place, and the rest of the way is divided by k + 1.
    // From 0 to 10 with two registers the segments end at 3, 6 and 10; the last division is by 1
    // and so lands on the destination.
    for (int k = n; k >= 0; --k) {
        pipe.dst_x = pipe.src_x + (d->dst_x - pipe.src_x) / (k + 1);
        pipe.dst_y = pipe.src_y + (d->dst_y - pipe.src_y) / (k + 1);
        // A register needs a tile with a block of kind 226, so the end moves on toward the
        // destination until it finds one. Each axis stops once it has arrived, so the walk ends at
        // the destination at the latest.
        while (!tile_has_lab(pipe.dst_x, pipe.dst_y) && !(pipe.dst_x == d->dst_x && pipe.dst_y == d->dst_y)) {
            if (pipe.dst_x != d->dst_x) pipe.dst_x += sx;
            if (pipe.dst_y != d->dst_y) pipe.dst_y += sy;
            if (sx > 0 && !(pipe.dst_x <= d->dst_x))
                DAX_INTERNAL_ERROR("pipe_data.dst_x <= data->dst_x", DAX_DEM_COMPONENTS_SOURCE);
            if (sx < 0 && !(pipe.dst_x >= d->dst_x))
                DAX_INTERNAL_ERROR("pipe_data.dst_x >= data->dst_x", DAX_DEM_COMPONENTS_SOURCE);
            if (sy > 0 && !(pipe.dst_y <= d->dst_y))
                DAX_INTERNAL_ERROR("pipe_data.dst_y <= data->dst_y", DAX_DEM_COMPONENTS_SOURCE);
            if (sy < 0 && !(pipe.dst_y >= d->dst_y))
                DAX_INTERNAL_ERROR("pipe_data.dst_y >= data->dst_y", DAX_DEM_COMPONENTS_SOURCE);
        }
        // The atom positions follow the pins, because the sneak path reads its buffers and gaps
        // there.
        pipe.src_atom_x = pipe.src_x;
        pipe.src_atom_y = pipe.src_y;
        pipe.dst_atom_x = pipe.dst_x;
        pipe.dst_atom_y = pipe.dst_y;
        pipe.breakdown_on = false;
        // The distances must match the segment, since they decide whether the sneak path is tried
        // and what the crossings cost.
        pipe.dx = std::abs(pipe.dst_x - pipe.src_x);
        pipe.dy = std::abs(pipe.dst_y - pipe.src_y);
        if (d->segment_as_lab) {
            pipe.num_pipe = 0;
            // The ends in between are registers and count as type 59; only the last segment has
            // the real destination type.
            pipe.dst_type = k == 0 ? d->dst_type : 59;
        }
        DAX_DEM_DELAY s;
        get_lookahead_component(&pipe, &s);
        if (d->debug)
            dax_debug_printf("IC delay for hop %d,%d->%d,%d = %.0f", pipe.src_x, pipe.src_y, pipe.dst_x, pipe.dst_y,
                             (s.max_rise + s.max_fall) * 0.5 * 1e12);
        // Set after the first segment has been timed, so that segment still starts from the real
        // source type.
        if (d->segment_as_lab) pipe.src_type = 59;
        // The slowest segment is the one with the largest sum of max rise and max fall, and all
        // four of its edges are kept together.
        if (s.max_rise + s.max_fall > m.max_rise + m.max_fall) m = s;
        pipe.src_x = pipe.dst_x;
        pipe.src_y = pipe.dst_y;
    }
    // Registers only ever help: if the slowest segment is no faster than the whole, nothing
    // changes. With t at 400 ps and m at 160 ps the mix is 100 + 120 = 220 ps, so out changes by
    // -180 ps.
    if (t.max_rise + t.max_fall > m.max_rise + m.max_fall) {
        DAX_DEM_DELAY mixed = dax_dem_components_scaled(t, 0.25f);
        mixed += dax_dem_components_scaled(m, 0.75f);
        const DAX_DEM_DELAY delta = dax_dem_components_minus(mixed, t);
        if (d->breakdown_on) d->breakdown[22] = delta;
        *out += delta;
    }
}

// Replaces the general register cell delay at the source by the one for the tile it sits on. It
// applies only to output usage 10 on a located, legal site.
void DAX_DEM_BODY::apply_src_register_adjustment(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* out) const
{
    if (d->iterm_data == nullptr || d->iterm_data->output_usage != 10 || !d->src_located || !d->src_legal_site) return;
    const int k = get_block_kind(d->src_atom_x, d->src_atom_y);
    // Index 0 is taken away and index 2 added on a tile of kind 642, or index 1 on any other, so
    // the result can be negative.
    const DAX_DEM_DELAY delta =
        dax_dem_components_minus(get_averaged_cell_delay(64, k == 642 ? 2 : 1), get_averaged_cell_delay(64, 0));
    if (d->breakdown_on) d->breakdown[20] = delta;
    *out += delta;
}

// Does the same at the destination, for type 59 and two input usages. Here the cell number changes
// along with the index: 55 becomes 57 for usage 20, and 50 becomes 59 for usage 32.
void DAX_DEM_BODY::apply_dst_register_adjustment(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* out) const
{
    if (!d->dst_legal_site || d->dst_type != 59 || d->iterm_data == nullptr || !d->dst_located) return;
    int old_kind = 0;
    int new_kind = 0;
    if (d->iterm_data->input_usage == 20) {
        old_kind = 55;
        new_kind = 57;
    } else if (d->iterm_data->input_usage == 32) {
        old_kind = 50;
        new_kind = 59;
    } else {
        return;
    }
    const int k = get_block_kind(d->dst_atom_x, d->dst_atom_y);
    const DAX_DEM_DELAY delta = dax_dem_components_minus(get_averaged_cell_delay(new_kind, k == 642 ? 2 : 1),
                                                         get_averaged_cell_delay(old_kind, 0));
    if (d->breakdown_on) d->breakdown[21] = delta;
    *out += delta;
}

// Adjusts a delay for moving a connection from input p to input q of the same atom: the cell delay
// of p is taken away and that of q added. Kinds other than 59 and 306 return false and leave out
// unchanged.
bool DAX_DEM_BODY::apply_pin_change(DAX_DEM_DELAY* out, int dst_kind, int p, int q, DAX_DEM_CONNECTION_DATA* record) const
{
    DAX_DEM_DELAY old_cell;
    DAX_DEM_DELAY new_cell;
    if (dst_kind == 59) {
        // Only the data and the synchronous data input of a register have a cell delay here; -1
        // marks any other port, which is logged and raises an error.
        auto ff_kind = [](int port) { return port == DB_DATA_IN ? 55 : port == DB_SYNCH_DATA ? 50 : -1; };
        const char* conditions[2] = {"curr_dst_pin_type == DB_DATA_IN || curr_dst_pin_type == DB_SYNCH_DATA",
                                     "new_dst_pin_type == DB_DATA_IN || new_dst_pin_type == DB_SYNCH_DATA"};
        const int ports[2] = {p, q};
        for (int i = 0; i < 2; ++i) {
            if (ff_kind(ports[i]) != -1) continue;
            dax_debug_printf("unhandled FF pin type=%s, vpr_iconn=%d",
                             DB_INPUT_PORT_TYPE_STRING[ports[i]],
                             record != nullptr ? record->vpr_iconn : -1);
            DAX_INTERNAL_ERROR(conditions[i], DAX_DEM_COMPONENTS_SOURCE);
        }
        old_cell = get_worst_edge_cell_delay(ff_kind(p), 0);
        new_cell = get_worst_edge_cell_delay(ff_kind(q), 0);
    } else if (dst_kind == 306) {
        // The new pin must be one of the LUT inputs A to H, because its distance from A is the
        // index of the cell delay.
        if (!(q >= DB_DATA_A && q <= DB_DATA_H))
            DAX_INTERNAL_ERROR("new_dst_pin_type >= DB_DATA_A && new_dst_pin_type <= DB_DATA_H",
                               DAX_DEM_COMPONENTS_SOURCE);
        // A current input off the LUT has no cell of its own to take away.
        if (p >= DB_DATA_A && p <= DB_DATA_H) old_cell = get_worst_edge_cell_delay(p - DB_DATA_A, 1);
        new_cell = get_worst_edge_cell_delay(q - DB_DATA_A, 1);
    } else {
        return false;
    }
    // The change is taken from the max edges and applied to min and max alike. If the rise goes
    // from 30 ps to 45 ps, min_rise and max_rise both grow by 15 ps, and the spread between them
    // stays the same.
    const float rise = new_cell.max_rise - old_cell.max_rise;
    const float fall = new_cell.max_fall - old_cell.max_fall;
    out->min_rise += rise;
    out->max_rise += rise;
    out->min_fall += fall;
    out->max_fall += fall;
    if (record != nullptr && record->breakdown_on) {
        // The old cell is stored as a negative, so slots 24 and 25 add up to the change made to
        // out.
        record->breakdown[24] = {-old_cell.max_rise, -old_cell.max_fall, -old_cell.max_rise, -old_cell.max_fall};
        record->breakdown[25] = {new_cell.max_rise, new_cell.max_fall, new_cell.max_rise, new_cell.max_fall};
    }
    return true;
}
