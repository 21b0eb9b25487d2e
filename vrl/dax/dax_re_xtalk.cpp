// Crosstalk pushout: switching neighbours push a routing wire's max delays
// out and pull its min delays in. The TRD tables' per-connection impacts,
// scaled by the coupling ratio, come first; otherwise the routing graph's
// crosstalk model scales the delays.
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_re_xtalk.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dspf/dspf_delay.h"
#include "vlg_dspf/dspf_delay_corner.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <string>
#include <vector>

namespace {

constexpr const char* DAX_RE_XTALK_SOURCE = "vrl/dax/dax_re_xtalk";

// Switch values for one pushout call. dax_re_xtalk_switches() overwrites all five fields, so the
// defaults here only matter for an object made without it.
struct DAX_RE_XTALK_SWITCHES {
    bool model = true;
    bool use_trd = true;
    bool clip = true;
    bool debug = false;
    // Multiplies each aggressor's share of the scale factors; the TRD branch does not use it.
    double scaling = 1.0;
};

DAX_RE_XTALK_SWITCHES dax_re_xtalk_switches()
{
    DAX_RE_XTALK_SWITCHES s;
    s.model = dax_re_switch_on(dax_re_key::model_xtalk);
    s.use_trd = dax_re_switch_on(dax_re_key::use_trd_xtalk_data);
    s.clip = dax_re_switch_on(dax_re_key::clip_coupling_cap);
    s.debug = dax_re_switch_on(dax_re_key::debug_xtalk);
    // The scaling factor is read only when the timing mode is exactly 1; any other mode leaves the
    // shares unscaled.
    s.scaling = dax_re_switch_int(dax_re_key::advanced_timing_mode) == 1
                    ? dax_re_switch_float(dax_re_key::advanced_timing_scaling_factor)
                    : 1.0;
    return s;
}

// A zero reference capacitance gives ratio 0 instead of a division by zero, which cancels the
// impact it would scale. Otherwise a total of 3 against a coupling of 4 gives 0.75, and 6 against
// 4 gives 1.5, which the caller may clip.
double dax_re_xtalk_ratio(double total, float coupling) { return coupling == 0.0f ? 0.0 : total / coupling; }

} // namespace

bool DAX_RE_TREE_ANNOTATOR::has_xtalk_data() const
{
    const MOLP_CROSSTALK_INFO* info = m_die_info != nullptr ? m_die_info->get_crosstalk_info() : nullptr;
    return info != nullptr && info->has_data();
}

// Appends to out without clearing it, arc aggressors first and capacitive ones second, so a gid
// found in both lists yields two entries. Each entry has exactly one of its two flags set. Without
// crosstalk data both out and victim stay as the caller passed them.
void DAX_RE_TREE_ANNOTATOR::get_xtalk_aggressors(std::vector<DAX_RE_XTALK_AGGRESSOR>& out, MOLP_VICTIM_INFO& victim,
                                                 DAX_PARASITIC_INFO& info, unsigned victim_gid,
                                                 unsigned /*parent_gid*/) const
{
    const MOLP_CROSSTALK_INFO* xtalk = m_die_info != nullptr ? m_die_info->get_crosstalk_info() : nullptr;
    if (xtalk == nullptr || !xtalk->has_data()) return;
    // Only aggressors that the design's routing uses switch.
    const auto parent_gid_of = [this, &info](unsigned gid) {
        const int hop = info.get_roz_re_hop_for_gid(gid);
        // The loop below has already dropped gids without a hop, so for its calls ~0u means that
        // there is no hop manager.
        if (hop < 0 || m_re_manager == nullptr) return ~0u;
        const int parent = m_re_manager->get_parent(hop);
        // An aggressor arc needs a source, so a used hop without a parent is an internal error
        // rather than a skipped entry.
        if (parent < 0) {
            const std::string text = "XTALK: Invalid parent for aggressor " +
                                     (m_route_info != nullptr ? m_route_info->get_name(gid) : std::to_string(gid));
            DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_XTALK_SOURCE);
        }
        return static_cast<unsigned>(m_re_manager->get_gid(parent));
    };
    for (const MOLP_AGGRESSOR_INFO& arc : xtalk->get_aggressor_info_vector(victim_gid)) {
        if (info.get_roz_re_hop_for_gid(arc.gid) < 0) continue;
        DAX_RE_XTALK_AGGRESSOR a;
        a.m_has_arc = true;
        a.m_arc = arc;
        a.m_arc_source = parent_gid_of(arc.gid);
        a.m_gid = arc.gid;
        out.push_back(a);
    }
    // Handed back to the caller as well, which needs it for the capacitive scale factors and for
    // the coupling ratio in the debug text.
    victim = xtalk->get_victim_cap_info(victim_gid);
    for (const MOLP_AGGRESSOR_CAP_INFO& cap : victim.get_aggressors()) {
        if (info.get_roz_re_hop_for_gid(cap.gid) < 0) continue;
        DAX_RE_XTALK_AGGRESSOR a;
        a.m_has_cap = true;
        a.m_cap = cap;
        a.m_gid = cap.gid;
        out.push_back(a);
    }
}

// A result of 1.0 means no effect, since the caller subtracts 1 to get the aggressor's share. The
// caller passes max_min as 0 for max delays and 1 for min delays.
float DAX_RE_TREE_ANNOTATOR::get_xtalk_scale_factor(const DAX_RE_XTALK_AGGRESSOR& aggressor, unsigned victim_gid,
                                                    const MOLP_VICTIM_INFO& victim, int max_min) const
{
    const MOLP_CROSSTALK_INFO* xtalk = m_die_info != nullptr ? m_die_info->get_crosstalk_info() : nullptr;
    if (xtalk == nullptr) return 1.0f;
    // The arc lookup takes no max_min, so an arc aggressor has one factor for both max and min.
    if (aggressor.m_has_arc) return xtalk->get_scale_factor_for_aggressor(m_die_info, aggressor.m_arc);
    return xtalk->get_scale_factor_for_aggressor(m_die_info, victim_gid, victim, aggressor.m_cap, max_min);
}

// On an unsupported data mode out is left untouched. When the mode is supported but the record has
// no crosstalk data, out has been overwritten although the result is false.
bool DAX_RE_TREE_ANNOTATOR::get_trd_xtalk_delay(unsigned victim_gid, unsigned child_gid, DSPF_DELAY& out) const
{
    if (!m_dspf_corner.is_data_mode_supported(1)) return false;
    out = m_dspf_corner.get_routing_delay_by_gid(victim_gid, child_gid, false, 1);
    return out.has_xtalk_data();
}

// Works in two stages: sum the shares of the node's aggressors, then change the delays of its
// routing children. Those delays must already be in place, because one branch scales them and the
// other limits its pull-in by the min delays. The parent serves only for the aggressor query and
// the debug text.
void DAX_RE_TREE_ANNOTATOR::add_xtalk_delay_pushout(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                    DAX_RE_DELAY_SINK& sink)
{
    const DAX_RE_XTALK_SWITCHES sw = dax_re_xtalk_switches();
    if (!sw.model || !has_xtalk_data()) return;
    DAX_PARASITIC_INFO* info = sink.get_parasitic_info(node, nullptr, nullptr);
    if (info == nullptr) return;
    // Counts nodes that got past the switch, data and parasitic tests, including nodes that turn
    // out to have no aggressors.
    ++m_xtalk_nets_checked;

    const auto name = [this](unsigned gid) {
        return m_route_info != nullptr ? m_route_info->get_name(gid) : std::to_string(gid);
    };
    const unsigned victim_gid = node->get_gid();
    const unsigned parent_gid = parent != nullptr ? parent->get_gid() : ~0u;
    std::vector<DAX_RE_XTALK_AGGRESSOR> aggressors;
    MOLP_VICTIM_INFO victim(0.0f, 0.0f);
    get_xtalk_aggressors(aggressors, victim, *info, victim_gid, parent_gid);

    const double e = sw.scaling;
    // Scales start at 1.0, so a node without aggressors leaves scaled delays unchanged. Shares add
    // up rather than compound: with scaling 1, max factors 1.10 and 1.05 give 1 + 0.10 + 0.05 =
    // 1.15.
    double total_cap = 0.0, max_scale = 1.0, min_scale = 1.0;
    for (const DAX_RE_XTALK_AGGRESSOR& a : aggressors) {
        double max_term = 0.0, min_term = 0.0;
        if (a.m_has_arc) {
            max_term = min_term = get_xtalk_scale_factor(a, victim_gid, victim, 0) - 1.0;
        } else if (a.m_has_cap) {
            max_term = get_xtalk_scale_factor(a, victim_gid, victim, 0) - 1.0;
            min_term = get_xtalk_scale_factor(a, victim_gid, victim, 1) - 1.0;
            // Only capacitive aggressors feed the total, from which the TRD ratios are built; arc
            // aggressors act through the scale factors alone.
            total_cap += a.m_cap.coupling_cap;
        }
        // The min side is subtracted where the max side is added: a factor of 1.10 takes the min
        // scale from 1.0 to 0.90.
        min_scale -= min_term * e;
        max_scale += max_term * e;
        // Counts aggressors, one per pass of this loop, not nodes.
        ++m_xtalk_nets_stitched;
        // From here on the loop only prints. Anything that must also happen without debug output
        // belongs above this line.
        if (!sw.debug) continue;
        if (a.m_has_arc) {
            dax_debug_printf("XTALK: %s->%s has aggressor arc %s->%s in graph. pushout factor is %f max %f min.",
                             name(parent_gid).c_str(), name(victim_gid).c_str(), name(a.m_arc_source).c_str(),
                             name(a.m_gid).c_str(), max_term, min_term);
        } else {
            // Used for the debug text only. The zero case has its own message because the other
            // one divides by the ratio: a share of 0.06 at ratio 0.3 prints as a pushout of 0.2.
            const double ratio =
                victim.get_victim_cap() == 0.0f ? 0.0 : a.m_cap.coupling_cap / victim.get_victim_cap();
            if (ratio == 0.0)
                dax_debug_printf("XTALK: %s has aggressor %s in graph. %f coupling ratio. Thus, final pushout factor "
                                 "is %f max %f min.",
                                 name(victim_gid).c_str(), name(a.m_gid).c_str(), ratio, max_term, min_term);
            else
                dax_debug_printf("XTALK: %s has aggressor %s in graph. Pushout is %f max, %f min, %f coupling ratio. "
                                 "Thus, final pushout factor is %f max %f min.",
                                 name(victim_gid).c_str(), name(a.m_gid).c_str(), max_term / ratio, min_term / ratio,
                                 ratio, max_term, min_term);
        }
    }

    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        if (child->is_dangling()) continue;
        const unsigned child_gid = child->get_gid();
        // Routing gids have the top bit set. The invalid gid ~0u has it too, so it needs its own
        // test.
        if (child_gid == ~0u || (child_gid & 0x80000000u) == 0) {
            if (sw.debug)
                dax_debug_printf("Gid %s(%u) fans out to placer id or invalid GID. Skipping xtalk for non-routing "
                                 "fanout.",
                                 name(victim_gid).c_str(), victim_gid);
            continue;
        }
        DAX_RE_DELAYS& delays = child->get_transient_data().get_delays();
        DSPF_DELAY trd;
        // Decided per child, so children of one node can take different branches.
        const bool use_trd = sw.use_trd && get_trd_xtalk_delay(victim_gid, child_gid, trd);
        if (use_trd) {
            // Each of the four delays has its own reference capacitance and thus its own ratio, in
            // the order max rise, max fall, min rise, min fall.
            double b = dax_re_xtalk_ratio(total_cap, trd.get_max_rise_coupling_cap());
            double a = dax_re_xtalk_ratio(total_cap, trd.get_max_fall_coupling_cap());
            double r = dax_re_xtalk_ratio(total_cap, trd.get_min_rise_coupling_cap());
            double f = dax_re_xtalk_ratio(total_cap, trd.get_min_fall_coupling_cap());
            // Tested before clipping, so that the warning shows the raw ratios.
            if (sw.debug && (b > 1.0 || a > 1.0 || r > 1.0 || f > 1.0))
                dax_debug_printf("XTALK: WARNING: Coupling cap ratio %f %f %f %f exceeds %f for path %s->%s", b, a, r,
                                 f, 1.0, name(victim_gid).c_str(), name(child_gid).c_str());
            // Clipping keeps the impact at or below its tabulated size: 1.5 becomes 1.0. With the
            // switch off, such a ratio enlarges the impact by half.
            if (sw.clip) {
                for (double* ratio : {&b, &a, &r, &f})
                    if (*ratio > 1.0) *ratio = 1.0;
            }
            // Impacts are in picoseconds and delays in seconds. An impact of -8 at ratio 0.5
            // becomes -4e-12.
            double pull_rise = trd.get_min_rise_xtalk_impact() * r * 1e-12;
            double pull_fall = trd.get_min_fall_xtalk_impact() * f * 1e-12;
            // Keeps the pull-in from driving a min delay below zero, by changing the caller's
            // variable. With a min delay of 3 ps and a pull of -4 ps the sum is -1 ps, so the pull
            // becomes -3 ps and the delay ends at zero.
            const auto limit = [&](double& pull, float min_delay, const char* which) {
                const double sum = min_delay + pull;
                if (sum >= 0.0) return;
                // The 5 ps margin only decides whether the warning is printed; any negative sum is
                // limited.
                if (sw.debug && sum < -5e-12)
                    dax_debug_printf("XTALK: WARNING: Path %s->%s additive pullin %f will cause %s delay %f to be "
                                     "%f.\n",
                                     name(victim_gid).c_str(), name(child_gid).c_str(), pull * 1e12, which,
                                     min_delay * 1e12, sum * 1e12);
                pull = -static_cast<double>(min_delay);
                if (sw.debug)
                    dax_debug_printf("XTALK: Path %s->%s additive pullin is too large for %s delay %f. Use negative "
                                     "min delay in instead.",
                                     name(victim_gid).c_str(), name(child_gid).c_str(), which, min_delay * 1e12);
            };
            limit(pull_rise, delays.m_min_rise, "min rise");
            limit(pull_fall, delays.m_min_fall, "min fall");
            // The max side has no such limit.
            const double push_rise = trd.get_max_rise_xtalk_impact() * b * 1e-12;
            const double push_fall = trd.get_max_fall_xtalk_impact() * a * 1e-12;
            if (sw.debug)
                dax_debug_printf(
                    "XTALK: Victim path %s->%s has TRD additive pushout in xtalk data: Use this instead: [MR: %f, MF: "
                    "%f, mr: %f, mf: %f] ps. Scaling by (possibly-clipped) coupling ratio: [MR: %f, MF: %f, mr: %f, "
                    "mf: %f] (based on total_aggressor_cap = %f); and considering existing delays [MR: %f, MF: %f, "
                    "mr: %f, mf: %f]; Final delay adjusts are: [MR: %f, MF: %f, mr: %f, mf: %f] ps.",
                    name(victim_gid).c_str(), name(child_gid).c_str(), trd.get_max_rise_xtalk_impact(),
                    trd.get_max_fall_xtalk_impact(), trd.get_min_rise_xtalk_impact(), trd.get_min_fall_xtalk_impact(),
                    b, a, r, f, total_cap, delays.m_max_rise * 1e12, delays.m_max_fall * 1e12,
                    delays.m_min_rise * 1e12, delays.m_min_fall * 1e12, push_rise * 1e12, push_fall * 1e12,
                    pull_rise * 1e12, pull_fall * 1e12);
            DAX_RE_DELAYS adjust(static_cast<float>(push_rise), static_cast<float>(push_fall),
                                 static_cast<float>(pull_rise), static_cast<float>(pull_fall));
            // The label has to be set before the append below, which passes the adjustment on.
            if (m_detailed_timing) adjust.set_detailed_arc("XTALK", "", ROZ_SLEW(), ROZ_SLEW(), 0.0f, 0.0f);
            delays.append(adjust);
        } else {
            if (sw.debug)
                dax_debug_printf("XTALK: For victim path %s->%s, using MOLP scaling for xtalk.  Existing delays [MR: "
                                 "%f, MF: %f, mr: %f, mf: %f]; Final delay adjust scale factors are: [M: %f, m: %f]",
                                 name(victim_gid).c_str(), name(child_gid).c_str(), delays.m_max_rise * 1e12,
                                 delays.m_max_fall * 1e12, delays.m_min_rise * 1e12, delays.m_min_fall * 1e12,
                                 max_scale, min_scale);
            // Both factors come from the node's aggressors alone, so every child that takes this
            // branch gets the same pair, for rise and fall alike.
            const float m = static_cast<float>(max_scale), l = static_cast<float>(min_scale);
            delays.adjust(dax_re_scaled(delays.m_max_rise, m), dax_re_scaled(delays.m_max_fall, m),
                          dax_re_scaled(delays.m_min_rise, l), dax_re_scaled(delays.m_min_fall, l), "XTALK");
        }
    }
}
