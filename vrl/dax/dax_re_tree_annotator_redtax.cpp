// The vertical redundancy tax: the extra delay a path pays for using the
// redundant segments of vertical wires.
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dspf/dspf_delay.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* DAX_RE_REDTAX_SOURCE = "vrl/dax/dax_re_tree_annotator_redtax";
constexpr const char* DAX_RE_REDTAX_TAG = "VREDTAX";

// Directions 3 and 4 count as vertical. The 0 that get_redtax_direction returns for an unknown gid
// does not, so such a gid is never part of a vertical run.
bool dax_re_redtax_vertical(int direction) { return direction == 3 || direction == 4; }

// Adds positive-unate offsets to the child's delays.
void dax_re_redtax_add(const DAX_RE_TREE_NODE* child, const DAX_RE_DELAYS& offsets)
{
    // The offsets are added rise to rise and fall to fall, which is right only if they do not swap
    // edges, hence the demand for positive unate.
    if (offsets.get_unateness() != KRB_POS_UNATE)
        DAX_INTERNAL_ERROR("re_delay_offsets.get_unateness() == KRB_POS_UNATE", DAX_RE_REDTAX_SOURCE);
    DAX_RE_DELAYS& d = child->get_transient_data().get_delays();
    d.adjust(dax_re_add(d.m_max_rise, offsets.m_max_rise), dax_re_add(d.m_max_fall, offsets.m_max_fall),
             dax_re_add(d.m_min_rise, offsets.m_min_rise), dax_re_add(d.m_min_fall, offsets.m_min_fall),
             DAX_RE_REDTAX_TAG);
}

} // namespace

// Runs the scheme given by the argument. Scheme 0 adds nothing, 5 does nothing for the placer, and
// a number without a case, such as 1, aborts.
void DAX_RE_TREE_ANNOTATOR::apply_vertical_redundancy_tax(const DAX_RE_TREE_NODE* node,
                                                          const DAX_RE_TREE_NODE* parent, unsigned argument)
{
    const int scheme = static_cast<int>(argument);
    switch (scheme) {
    case 0: return;
    case 2: apply_vertical_redundancy_tax2(node); return;
    case 3: apply_vertical_redundancy_tax3(node, parent); return;
    case 4: apply_vertical_redundancy_tax4(node); return;
    case 5:
        if (!m_for_placer) apply_vertical_redundancy_tax5(node);
        return;
    default: {
        char text[96];
        std::snprintf(text, sizeof text, "Vertical redundancy tax scheme %d is not supported", scheme);
        DAX_INTERNAL_ERROR(text, DAX_RE_REDTAX_SOURCE);
        std::abort();
    }
    }
}

// Scales the children's whole delays instead of adding an offset, with one factor for the max
// corners and another for the min corners.
void DAX_RE_TREE_ANNOTATOR::apply_vertical_redundancy_tax2(const DAX_RE_TREE_NODE* node)
{
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_RE_DELAYS& d = c->get_transient_data().get_delays();
        d.adjust(dax_re_scaled(d.m_max_rise, m_redtax_max_scale), dax_re_scaled(d.m_max_fall, m_redtax_max_scale),
                 dax_re_scaled(d.m_min_rise, m_redtax_min_scale), dax_re_scaled(d.m_min_fall, m_redtax_min_scale),
                 DAX_RE_REDTAX_TAG);
    }
}

// Returns false for an element without a row in the offset table and leaves the offsets untouched,
// so callers must test the result before using them.
bool DAX_RE_TREE_ANNOTATOR::get_delay_offsets_for_vertical_redundancy_tax(const DAX_RE_TREE_NODE* node,
                                                                          DAX_RE_DELAYS* offsets) const
{
    if (offsets == nullptr) {
        DAX_INTERNAL_ERROR("delay_offsets_ptr != nullptr", DAX_RE_REDTAX_SOURCE);
        std::abort();
    }
    int row = -1;
    switch (static_cast<int>(node->get_dev_element())) {
    case 292: row = 0; break;
    case 293: row = 1; break;
    case 294: row = 2; break;
    case 300: row = 3; break;
    default: return false;
    }
    double max_offset = m_redtax_offsets[row][0];
    double min_offset = m_redtax_offsets[row][1];
    // The scaling applies in advanced timing mode 1 alone, and to max and min alike.
    if (dax_re_switch_int(dax_re_key::advanced_timing_mode) == 1) {
        const double factor = dax_re_switch_float(dax_re_key::advanced_timing_scaling_factor);
        max_offset *= factor;
        min_offset *= factor;
    }
    // The offsets are in picoseconds and the delays in seconds: an offset of 25 becomes 2.5e-11.
    const auto max_s = static_cast<float>(max_offset * 1e-12);
    const auto min_s = static_cast<float>(min_offset * 1e-12);
    *offsets = DAX_RE_DELAYS(max_s, max_s, min_s, min_s, KRB_POS_UNATE);
    return true;
}

// Charges a vertical run once, at its first element. In a run of three equal elements in direction
// 3, the second and third find a parent of the same element and direction and return; the first
// one pays.
void DAX_RE_TREE_ANNOTATOR::apply_vertical_redundancy_tax3(const DAX_RE_TREE_NODE* node,
                                                           const DAX_RE_TREE_NODE* parent)
{
    if (parent != nullptr && parent->get_dev_element() == node->get_dev_element()) {
        const int direction = get_redtax_direction(node->get_gid());
        if (dax_re_redtax_vertical(direction) && direction == get_redtax_direction(parent->get_gid())) return;
    }
    DAX_RE_DELAYS offsets;
    if (!get_delay_offsets_for_vertical_redundancy_tax(node, &offsets)) return;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling())
        dax_re_redtax_add(c, offsets);
}

// Charges a vertical run once as well, but where it ends: in a run of three, the hop out of the
// third pays. The decision is made for each child, so a branch that leaves the run pays while one
// that continues does not.
void DAX_RE_TREE_ANNOTATOR::apply_vertical_redundancy_tax4(const DAX_RE_TREE_NODE* node)
{
    DAX_RE_DELAYS offsets;
    if (!get_delay_offsets_for_vertical_redundancy_tax(node, &offsets)) return;
    const int direction = get_redtax_direction(node->get_gid());
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        // A destination closes the run even if it has the same element and direction. Otherwise a
        // run that stops there would never be charged.
        const bool same_run = c->get_dev_element() == node->get_dev_element() && dax_re_redtax_vertical(direction) &&
                              get_redtax_direction(c->get_gid()) == direction && !c->is_destination();
        if (!same_run) dax_re_redtax_add(c, offsets);
    }
}

// Charges the part of the tax that the path has not paid yet in this direction. The amount paid
// travels with the children, so a long run pays up to its largest tax and not the sum of all.
void DAX_RE_TREE_ANNOTATOR::apply_vertical_redundancy_tax5(const DAX_RE_TREE_NODE* node)
{
    const int direction = get_redtax_direction(node->get_gid());
    // The children of a node that is not vertical get no record here;
    // propagate_vertical_redundancy_tax can hand the node's own record down to them.
    if (!dax_re_redtax_vertical(direction)) return;
    const DAX_RE_PROPAGATED_DATA& own = node->get_transient_data();
    DAX_RE_DELAYS node_paid(own.get_redtax_paid().m_max_rise, own.get_redtax_paid().m_max_fall,
                            own.get_redtax_paid().m_min_rise, own.get_redtax_paid().m_min_fall);
    // After a change of direction the path starts again with nothing paid, unless the switch asks
    // to keep the old amount.
    if (own.get_redtax_dir() != direction && !dax_re_switch_on(dax_re_key::vertical_redundancy_tax_do_not_reset_for_dir))
        node_paid = DAX_RE_DELAYS();
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
        bool negative = false;
        DAX_RE_DELAYS tax = get_redtax_for_node_and_child(node, c, &negative);
        // On a negative-unate hop rise and fall trade places, so the amounts paid per edge no
        // longer fit and the child starts with nothing paid.
        DAX_RE_DELAYS paid = negative ? DAX_RE_DELAYS() : DAX_RE_DELAYS(node_paid.m_max_rise, node_paid.m_max_fall,
                                                                        node_paid.m_min_rise, node_paid.m_min_fall);
        const DAX_RE_DELAYS& own_delays = data.get_delays();
        // The cap keeps the tax from pushing a min delay below zero. With a min delay of 3 ps and
        // a tax of 5 ps, the tax becomes 2 ps and 1 ps of delay is left. Below 1 ps of delay the
        // tax turns negative, and pay_min then takes nothing.
        if (tax.m_min_rise > own_delays.m_min_rise) tax.m_min_rise = own_delays.m_min_rise - 1e-12f;
        if (tax.m_min_fall > own_delays.m_min_fall) tax.m_min_fall = own_delays.m_min_fall - 1e-12f;
        DAX_RE_DELAYS increment;
        // The max delays pay what the path has not paid yet; the min
        // delays are lowered by the same amount.
        const auto pay_max = [](float t, float& p, float& inc) {
            // With a tax of 8 ps and 5 ps paid, 3 ps are added and 8 ps count as paid. A later tax
            // of 6 ps then adds nothing.
            if (t > p) {
                inc = t - p;
                p = t;
            }
        };
        const auto pay_min = [](float t, float& p, float& inc) {
            // The increment is negative here, while the amount paid grows as for max: a tax of 8
            // ps after 5 ps paid gives -3 ps.
            if (t > p) {
                inc = p - t;
                p = t;
            }
        };
        pay_max(tax.m_max_rise, paid.m_max_rise, increment.m_max_rise);
        pay_max(tax.m_max_fall, paid.m_max_fall, increment.m_max_fall);
        pay_min(tax.m_min_rise, paid.m_min_rise, increment.m_min_rise);
        pay_min(tax.m_min_fall, paid.m_min_fall, increment.m_min_fall);
        dax_re_redtax_add(c, increment);
        // Storing a direction of 3 or 4 also marks the child as done for
        // propagate_vertical_redundancy_tax.
        data.set_redtax_dir(static_cast<std::int16_t>(direction));
        data.set_redtax_paid(std::move(paid));
    }
}

void DAX_RE_TREE_ANNOTATOR::propagate_vertical_redundancy_tax(const DAX_RE_TREE_NODE* node)
{
    const DAX_RE_PROPAGATED_DATA& own = node->get_transient_data();
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
        // A direction of 0 means no record yet. A child that has one, for example from
        // apply_vertical_redundancy_tax5, keeps it.
        if (data.get_redtax_dir() != 0) continue;
        data.set_redtax_dir(own.get_redtax_dir());
        data.set_redtax_paid(DAX_RE_DELAYS(own.get_redtax_paid().m_max_rise, own.get_redtax_paid().m_max_fall,
                                           own.get_redtax_paid().m_min_rise, own.get_redtax_paid().m_min_fall,
                                           own.get_redtax_paid().get_unateness()));
    }
}

DAX_RE_DELAYS DAX_RE_TREE_ANNOTATOR::get_redtax_for_node_and_child(const DAX_RE_TREE_NODE* node,
                                                                   const DAX_RE_TREE_NODE* child, bool* negative) const
{
    if (node == nullptr) DAX_INTERNAL_ERROR("node", DAX_RE_REDTAX_SOURCE);
    if (child == nullptr) DAX_INTERNAL_ERROR("child", DAX_RE_REDTAX_SOURCE);
    if (negative != nullptr) *negative = false;
    // Data mode 7 of the corner holds the tax. Where the corner lacks it, or there is no data for
    // the hop, the tax is an empty set of delays and the negative flag stays false.
    if (!m_dspf_corner.is_data_mode_supported(7) || m_route_info == nullptr) return DAX_RE_DELAYS();
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(node->get_gid());
    const int index = element != nullptr ? element->find_fanout_edge(child->get_gid()) : -1;
    const DSPF_DELAY delay = m_dspf_corner.get_routing_delay_by_molp_index(node->get_gid(), index, false, 7);
    if (!delay.has_data()) return DAX_RE_DELAYS();
    // Unateness 1 in the table is negative, which tells apply_vertical_redundancy_tax5 to forget
    // what the path has paid.
    if (negative != nullptr) *negative = delay.get_unateness() == 1;
    // The tables hold picoseconds; the tree's delays are seconds.
    const auto seconds = [](float ps) { return std::max(ps, 0.0f) * 1e-12f; };
    // Negative table values count as no tax: -2 becomes 0, while 12 becomes 1.2e-11 seconds.
    return DAX_RE_DELAYS(seconds(delay.get_max_rise()), seconds(delay.get_max_fall()), seconds(delay.get_min_rise()),
                         seconds(delay.get_min_fall()));
}

int DAX_RE_TREE_ANNOTATOR::get_redtax_direction(unsigned gid) const
{
    // The 0 for an unknown gid matches the value that stands for no record in the propagated data.
    if (!molp_is_router_id(gid) || m_route_info == nullptr) return 0;
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(gid);
    return element != nullptr ? element->get_direction() : 0;
}
