// Storing a node's delays: the running delay of its RE hop, the input
// terminals reached and the power values of routing elements.
#include "vrl/dax/dax_re_tree_annotator.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"

#include <mutex>
#include <sstream>
#include <utility>

namespace {

// Guards every insertion into and update of a power-information map.
std::mutex& dax_re_power_info_mutex()
{
    // One mutex serves the whole process, so annotators that fill different maps also wait for
    // each other here.
    static std::mutex m;
    return m;
}

constexpr std::uint32_t DAX_RE_ROUTING_GID_BIT = 0x80000000u;

} // namespace

// All four outputs start at -1 and stay there when the lookup fails. A place block sets x, y and z
// but leaves index at -1.
void dax_get_gid_location(const MOLP_DIE_INFO* die_info, unsigned gid, int& x, int& y, int& z, int& index)
{
    x = y = z = index = -1;
    // ~0u also has the routing bit set, so without this test it would be looked up as a routing
    // element.
    if (gid == ~0u || die_info == nullptr) return;
    if ((gid & DAX_RE_ROUTING_GID_BIT) != 0) {
        const MOLP_ROUTE_INFO* route = die_info->get_route_info();
        const MOLP_ROUTE_ELEMENT* element = route != nullptr ? route->get_route_element(gid) : nullptr;
        if (element == nullptr) return;
        x = element->get_x();
        y = element->get_y();
        index = element->get_index();
        z = element->get_z();
        return;
    }
    const MOLP_PLACE_INFO* place = die_info->get_place_info();
    const MOLP_PLACE_BLOCK* block = place != nullptr ? place->get_place_block(gid & ~DAX_RE_ROUTING_GID_BIT) : nullptr;
    if (block == nullptr) return;
    x = block->get_x();
    y = block->get_y();
    z = block->get_z();
}

void DAX_RE_TREE_ANNOTATOR::report_gid_with_x_y_loc(unsigned gid) const
{
    if (!m_report_gid_with_x_y_loc) return;
    int x = -1, y = -1, z = -1, index = -1;
    dax_get_gid_location(m_die_info, gid, x, y, z, index);
    if (x == m_report_gid_x && y == m_report_gid_y)
        dax_debug_printf("GID: %u\tX: %u\tY: %u", gid, static_cast<unsigned>(x), static_cast<unsigned>(y));
}

// Adds this node's delay to the caller's running hop, then hands the sum to the sink. The piece is
// a copy, so the inversions below leave the node's own delays as they were.
void DAX_RE_TREE_ANNOTATOR::store_re_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                           DAX_RE_DELAY_SINK& sink, ROZ_RE_HOP& hop, DAX_POWER_INFO_MAP* power) const
{
    const DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    DAX_RE_DELAYS piece = data.get_delays();
    // A mismatch between the recorded graph and the delays is printed and nothing more; the delays
    // are still stored.
    if (piece.is_recording()) {
        std::ostringstream report;
        if (!piece.m_graph.verify_delays(report, "store_re_delay", "re", piece.make_arc("re"), 1e-14)) {
            std::istringstream lines(report.str());
            for (std::string line; std::getline(lines, line);) dax_debug_printf("%s", line.c_str());
        }
    }

    // Must come before the unateness test below, which has to see the flipped value. With both
    // inversions the unateness ends where it began, but rise and fall stay swapped.
    if (m_hack_core_transfers) {
        if (node->is_destination() && node->get_iterm() != nullptr &&
            DAX_DELAY_ANNOTATOR::re_edge_should_inv_dst_iterm(node->get_iterm()))
            piece.invert_unateness_at_dst();
        if (parent != nullptr && parent->is_source() &&
            DAX_DELAY_ANNOTATOR::re_edge_should_inv_src_oterm(parent->get_oterm()))
            piece.invert_unateness_at_src();
    }

    // Slots 0 to 3 are max rise, max fall, min rise and min fall at the hop's end. Through an
    // inverting piece a rising output comes from a falling input, hence the swap before adding. A
    // hop with max rise 3 and fall 5, followed by an inverting piece of 1 and 2, becomes 5 + 1 = 6
    // and 3 + 2 = 5.
    if (roz_get_unateness_from_krb_unateness(static_cast<KRB_UNATENESS_ENUM>(piece.m_unateness)) != ROZ_UNATENESS_POSITIVE) {
        std::swap(hop.m_delays[0], hop.m_delays[1]);
        std::swap(hop.m_delays[2], hop.m_delays[3]);
        hop.m_value = hop.m_value == ROZ_UNATENESS_POSITIVE ? ROZ_UNATENESS_NEGATIVE : ROZ_UNATENESS_POSITIVE;
    }
    // Unset slots stay unset.
    hop.m_delays[0] = dax_re_add(hop.m_delays[0], piece.m_max_rise);
    hop.m_delays[1] = dax_re_add(hop.m_delays[1], piece.m_max_fall);
    hop.m_delays[2] = dax_re_add(hop.m_delays[2], piece.m_min_rise);
    hop.m_delays[3] = dax_re_add(hop.m_delays[3], piece.m_min_fall);

    const int hop_index = node->get_re_hop_index();
    if (hop_index != -1) sink.store_hop_delays(hop_index, hop, piece.get_unateness(), piece.m_graph);

    if (node->is_destination() && node->get_iterm() != nullptr) {
        if (hop_index != -1) dump_gnuplot_waveforms(m_route_info, *node, "iterm", hop_index);
        sink.reached_iterm(hop, node->get_iterm());
    }

    const unsigned gid = node->get_gid();
    if (gid == ~0u) return;
    report_gid_with_x_y_loc(gid);
    if (power == nullptr || (gid & DAX_RE_ROUTING_GID_BIT) == 0) return;
    const ROZ_SLEW slews = data.derive_slew(m_vdd, m_mz_family);
    DAX_POWER_INFO info;
    // Slews are in nanoseconds and are stored in seconds. Unless all of them are set, the entry
    // keeps its default slews.
    if (slews.all_set()) {
        info.m_rise_slew = slews.get_max_rise() * 1e-9f;
        info.m_fall_slew = slews.get_max_fall() * 1e-9f;
    }
    info.m_load_cap = (data.get_output_fall_capacitance() + data.get_output_rise_capacitance()) * 0.5f;
    // Held over both the search and the insertion, or two threads could both miss the same gid.
    // The larger load wins and replaces the whole entry, so slews and load come from the same
    // visit; on a tie the first entry stays.
    std::lock_guard<std::mutex> lock(dax_re_power_info_mutex());
    auto found = power->find(gid);
    if (found == power->end())
        power->insert(gid, info);
    else if (info.m_load_cap > found->second.m_load_cap)
        found->second = info;
}
