// Scaling of simulated and estimated routing delays for the corner and the
// wire kind: end-of-line, correlation, wire-type and binning factors,
// dynamic IR-drop derates and min-delay scaling.
#include "db_j4h4_routing/j4h4_irouting.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl_vune/vune_engine.h"

namespace {

// Row of m_wire_type_scales of an element; -1 for none.
int dax_re_scaling_wire_row(int element)
{
    // Elements 279 and 281 to 284 share row 8. They part ways for the DIR columns of that row:
    // dax_re_scaling_has_dir_row accepts 279 and turns 281 to 284 away.
    switch (element) {
    case 292: return 0;
    case 293: return 1;
    case 294: return 2;
    case 300: return 3;
    case 271: return 4;
    case 273: return 5;
    case 276: return 6;
    case 278: return 7;
    case 279:
    case 281:
    case 282:
    case 283:
    case 284: return 8;
    default: return -1;
    }
}

// Row of m_pair_scales of an element; -1 for none.
int dax_re_scaling_pair_row(int element)
{
    // None of these elements has a row in dax_re_scaling_wire_row, so an element is scaled from
    // one table or the other. Rows do not follow the element numbers: 287 is row 1 and 286 is row
    // 2.
    switch (element) {
    case 285: return 0;
    case 287: return 1;
    case 286: return 2;
    case 288: return 3;
    case 289: return 4;
    case 290: return 5;
    default: return -1;
    }
}

// End-of-line group of an element; -1 for none.
int dax_re_scaling_eol_group(int element)
{
    // The group indexes m_eol_scale_by_group, which therefore needs entries 0 to 6. An element
    // that gets -1 is not left unscaled: get_eol_scale_factor gives it the general factor.
    switch (element) {
    case 271: case 273: case 276: case 279: case 292: case 293: case 294: return 0;
    case 278: case 300: return 1;
    case 281: case 282: case 283: case 284: return 2;
    case 310: return 3;
    case 911: return 4;
    case 266: case 270: return 5;
    case 267: case 286: case 287: case 288: case 289: return 6;
    default: return -1;
    }
}

// The element's own DIR factors only for these wire types.
bool dax_re_scaling_has_dir_row(int element)
{
    // An element accepted here must also have a row in dax_re_scaling_wire_row, because
    // apply_dir_wiretype_derate uses that row as an array index without testing for -1.
    switch (element) {
    case 271: case 273: case 276: case 278: case 279: case 292: case 293: case 294: case 300: return true;
    default: return false;
    }
}

// Takes both max factors before both min factors. The factor rows are stored min before max and
// rise before fall, which is why callers pass their entries out of order, such as f[3], f[5],
// f[2], f[4].
void dax_re_scaling_adjust(DAX_RE_DELAYS& d, float max_rise, float max_fall, float min_rise, float min_fall,
                           const char* label)
{
    d.adjust(dax_re_scaled(d.m_max_rise, max_rise), dax_re_scaled(d.m_max_fall, max_fall),
             dax_re_scaled(d.m_min_rise, min_rise), dax_re_scaled(d.m_min_fall, min_fall), label);
}

} // namespace

float DAX_RE_TREE_ANNOTATOR::get_eol_scale_factor(DEV_ELEMENT_ENUM element) const
{
    // A general factor of exactly 1.0 switches the group factors off as well. With 1.1, element
    // 300 gets m_eol_scale_by_group[1], while element 285, which has no group, gets 1.1.
    if (m_eol_scale == 1.0f) return 1.0f;
    const int group = dax_re_scaling_eol_group(static_cast<int>(element));
    return group < 0 ? m_eol_scale : m_eol_scale_by_group[group];
}

void DAX_RE_TREE_ANNOTATOR::scale_delay_by_wire_type(DAX_RE_DELAYS& delays, DEV_ELEMENT_ENUM element) const
{
    if (!dax_re_switch_on(dax_re_key::enable_wire_type_scaling)) return;
    const int row = dax_re_scaling_wire_row(static_cast<int>(element));
    if (row >= 0) {
        // Columns 0 and 1 are the min and max wire-type factors, 2 to 5 the binning factors as min
        // rise, max rise, min fall, max fall, and 6 to 9 the DIR factors in that same order.
        const float* f = m_wire_type_scales[row];
        dax_re_scaling_adjust(delays, f[1], f[1], f[0], f[0], "WTYPE");
        if (dax_re_switch_on(dax_re_key::enable_binning_scaling)) dax_re_scaling_adjust(delays, f[3], f[5], f[2], f[4], "BIN");
        return;
    }
    // A pair row holds one min and one max factor and no binning part, so enable_binning_scaling
    // makes no difference to these elements.
    const int pair = dax_re_scaling_pair_row(static_cast<int>(element));
    if (pair < 0) return;
    const float min_factor = m_pair_scales[pair][0];
    const float max_factor = m_pair_scales[pair][1];
    dax_re_scaling_adjust(delays, max_factor, max_factor, min_factor, min_factor, "WTYPE");
}

void DAX_RE_TREE_ANNOTATOR::apply_vune_correlation_scaling(DAX_RE_DELAYS& delays, short driver_model) const
{
    if (dax_re_switch_on(dax_re_key::disable_correlation_scaling)) return;
    // The engine fills these by reference in the order max rise, min rise, max fall, min fall,
    // which is not the order dax_re_scaling_adjust takes.
    double max_rise = 1.0, min_rise = 1.0, max_fall = 1.0, min_fall = 1.0;
    m_vune_engine->get_correlation_cor_factor(driver_model, max_rise, min_rise, max_fall, min_fall);
    dax_re_scaling_adjust(delays, static_cast<float>(max_rise), static_cast<float>(max_fall),
                          static_cast<float>(min_rise), static_cast<float>(min_fall), "CORR");
}

void DAX_RE_TREE_ANNOTATOR::scale_driver_delay(DAX_RE_DELAYS& delays, const DAX_RE_TREE_NODE* node,
                                               short driver_model)
{
    // At most one of the two DIR steps below takes effect, since they test
    // enable_instance_dynamic_ir in opposite ways. The end-of-line factor is meant for the max
    // delays; the min delays get 1.0.
    const DEV_ELEMENT_ENUM element = node->get_dev_element();
    const float eol = get_eol_scale_factor(element);
    if (eol != 1.0f) dax_re_scaling_adjust(delays, eol, eol, 1.0f, 1.0f, "EOL");
    apply_vune_correlation_scaling(delays, driver_model);
    apply_dir_wiretype_derate(element, delays);
    apply_dir_instance_derate(node, delays);
    scale_min_delays(element, delays);
    scale_delay_by_wire_type(delays, element);
}

void DAX_RE_TREE_ANNOTATOR::scale_driver_delay(DAX_RE_DELAYS& delays, DEV_ELEMENT_ENUM element,
                                               short driver_model) const
{
    // Without a tree node there is no gid to find a block instance by. With
    // enable_instance_dynamic_ir on, this overload therefore applies no DIR derate at all.
    const float eol = get_eol_scale_factor(element);
    if (eol != 1.0f) dax_re_scaling_adjust(delays, eol, eol, 1.0f, 1.0f, "EOL");
    apply_vune_correlation_scaling(delays, driver_model);
    apply_dir_wiretype_derate(element, delays);
    scale_min_delays(element, delays);
    scale_delay_by_wire_type(delays, element);
}

void DAX_RE_TREE_ANNOTATOR::scale_load_delay(DAX_RE_DELAYS& delays, DEV_ELEMENT_ENUM element,
                                             short driver_model) const
{
    apply_vune_correlation_scaling(delays, driver_model);
    scale_min_delays(element, delays);
    scale_delay_by_wire_type(delays, element);
}

void DAX_RE_TREE_ANNOTATOR::apply_dir_instance_derate(const DAX_RE_TREE_NODE* node, DAX_RE_DELAYS& delays)
{
    if (!dax_re_switch_on(dax_re_key::enable_dynamic_ir) || !dax_re_switch_on(dax_re_key::enable_instance_dynamic_ir)) return;
    const float x = m_dir_derate_defaults[1];
    // A missing routing object also gives -1, so it ends in the default branch below, as do a
    // missing chip and missing Liberty timing.
    const int index = m_j4h4_routing != nullptr ? m_j4h4_routing->get_instance_index(node->get_gid()) : -1;
    if (index == -1 || m_wapl_chip == nullptr || m_liberty_timing == nullptr) {
        // An element outside any block instance takes the default max-rise
        // factor.
        if (x != 1.0f) dax_re_scaling_adjust(delays, x, x, x, x, "DIR");
        if (dax_re_switch_on(dax_re_key::j4h4_routing_debug))
            dax_debug_printf("Skipping additional DIR derating for %s",
                             m_route_info != nullptr ? m_route_info->get_name(node->get_gid()).c_str() : "");
        return;
    }
    const WAPL_INSTANCE instance = m_wapl_chip->get_instance(index);
    const WAPL_INSTANCE parent = m_wapl_chip->get_instance(m_wapl_chip->get_device()->get_top_instance_index(index));
    // One factor serves all four delays, min as well as max. If x is 1.05 and the Liberty derate
    // is 1.02, y is 1.071.
    const float y = m_liberty_timing->get_dir_derate(instance, parent) * x;
    if (y != 1.0f) dax_re_scaling_adjust(delays, y, y, y, y, "DIR");
}

void DAX_RE_TREE_ANNOTATOR::apply_dir_wiretype_derate(DEV_ELEMENT_ENUM element, DAX_RE_DELAYS& delays) const
{
    if (!dax_re_switch_on(dax_re_key::enable_dynamic_ir) || dax_re_switch_on(dax_re_key::enable_instance_dynamic_ir)) return;
    // The row can be -1 here. It is used just for elements that dax_re_scaling_has_dir_row
    // accepts, and those have one; the rest take m_dir_derate_defaults.
    const int row = dax_re_scaling_wire_row(static_cast<int>(element));
    // Min rise, max rise, min fall, max fall.
    const float* f = dax_re_scaling_has_dir_row(static_cast<int>(element)) ? &m_wire_type_scales[row][6]
                                                                           : m_dir_derate_defaults;
    dax_re_scaling_adjust(delays, f[1], f[3], f[0], f[2], "DIR");
}

void DAX_RE_TREE_ANNOTATOR::scale_min_delays(DEV_ELEMENT_ENUM element, DAX_RE_DELAYS& delays) const
{
    // One factor or the other applies, not both. The max delays are passed 1.0, so a factor below
    // 1 widens the gap between min and max.
    const float f = re_uses_clock_min_scaling(element) ? m_clock_min_delay_scale : m_min_delay_scale;
    if (f == 1.0f) return;
    dax_re_scaling_adjust(delays, 1.0f, 1.0f, f, f, "MINS");
}

void DAX_RE_TREE_ANNOTATOR::set_unateness(const DAX_RE_TREE_NODE* node, KRB_UNATENESS_ENUM unateness)
{
    // Works on the direct children, not on the node itself or on deeper levels. Children already
    // at the wanted unateness must be left alone, as inverting would turn them away from it.
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
        if (data.get_unateness() != unateness) data.invert_unateness_at_src();
    }
}
