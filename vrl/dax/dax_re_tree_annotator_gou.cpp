// Routing delays from the placer's fast delay model: loading the model of
// the corner (scaled from the default slow corner when the corner is only
// partly sampled) and evaluating a node's children from its wire classes,
// switches and fan-outs.
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Computes routing delays from a GOU timing model instead of simulating them. Loading picks the
// model for the annotator's corner; if that corner is only partly sampled, the default slow
// corner's model takes its place together with per-edge scaling factors. Evaluation then adds
// driver, switch and fan-out delays for each child of a node, scales the sum and writes it to the
// child's propagated data. A model must be in place before evaluation, which otherwise stops with
// an internal error.
constexpr const char* DAX_RE_GOU_SOURCE = "vrl/dax/dax_re_tree_annotator_gou";

// The abort keeps the noreturn promise even if the error macro comes back. Callers depend on it:
// they dereference pointers right after a failed check would have ended here.
[[noreturn]] void dax_re_gou_error(const char* text)
{
    DAX_INTERNAL_ERROR(text, DAX_RE_GOU_SOURCE);
    std::abort();
}

// Maps a null name to an empty string, because the results go into %s arguments and std::string
// concatenation, where null is undefined behaviour.
template <class ENUM>
const char* dax_re_gou_user_string(ENUM value)
{
    const char* text = kolv_get_user_string(value);
    return text != nullptr ? text : "";
}

void dax_re_gou_print_factors(const char* what, const float f[4])
{
    dax_debug_printf("Computed GOU %s: Max Rise %f Max Fall %f min rise %f min fall %f", what,
                     static_cast<double>(f[0]), static_cast<double>(f[1]), static_cast<double>(f[2]),
                     static_cast<double>(f[3]));
}

// The debug switch of the evaluation, read once in the process.
bool dax_re_gou_debug()
{
    // Evaluation can run on several parallel tasks at once, so call_once guards the first read.
    // Changing the switch after that has no effect.
    static std::once_flag once;
    static bool on = false;
    std::call_once(once, [] { on = dax_re_switch_on(dax_re_key::debug_evaluate_gou_delay); });
    return on;
}

} // namespace

// Sets the mode flag that execute_flow tests, then loads the model when either the switch or the
// hop manager asks for it. For the placer it returns early, leaving the model pointer and the
// factors as they were.
void DAX_RE_TREE_ANNOTATOR::load_gou_model()
{
    m_use_gou_model = dax_re_switch_on(dax_re_key::use_gou_routing_delays);
    const bool manager_flag = m_re_manager != nullptr && m_re_manager->get_gou_model_flag();
    if (m_for_placer || !(m_use_gou_model || manager_flag)) return;

    const auto speed = static_cast<DEV_SPEED_ENUM>(std::get<0>(m_model_key));
    const auto corner = static_cast<DEV_TIMING_MODEL_ENUM>(std::get<1>(m_model_key));
    const int model_type = std::get<2>(m_model_key);
    const char* device_name = dax_re_gou_user_string(m_device);
    const char* speed_name = dax_re_gou_user_string(speed);
    const char* corner_name = dax_re_gou_user_string(corner);
    dax_debug_printf("Detected dax_use_gou_routing_delays - attempting to load GOU data for Part: %s Speedgrade: %s "
                     "Corner: %s",
                     device_name, speed_name, corner_name);
    bool is_real = false;
    bool fully_sampled = false;
    std::shared_ptr<const GOU_TIMING_MODEL> model = GOU_TIMING_MODEL::get_timing_model(
        static_cast<int>(m_device), model_type, static_cast<int>(corner), &is_real, &fully_sampled, false, false);
    if (model == nullptr) {
        const std::string text = std::string("No GOU data could be loaded for Part: ") + device_name +
                                 " Speedgrade: " + speed_name + " Corner: " + corner_name;
        dax_re_gou_error(text.c_str());
    }
    // A fake model for the requested corner is tolerated with a warning. The slow corner used as a
    // scaling base below is held to a stricter rule and must be real.
    if (!is_real)
        dax_debug_printf("WARNING: GOU loaded a fake model for Part: %s Speedgrade: %s Corner: %s Correlation with "
                         "DAT could be very poor.",
                         device_name, speed_name, corner_name);
    // A partly sampled corner cannot supply every delay, so the slow corner provides the full set
    // and this corner contributes just the reference delays that give the ratios.
    if (!fully_sampled) {
        const DEV_PART_ENUM part = m_basic_info != nullptr ? m_basic_info->get_part_enum() : DEV_PART_ENUM{};
        const DEV_TIMING_MODEL_ENUM slow_corner = DEV_OPERATING_CONDITIONS::get_default_slow_timing_corner(part);
        dax_debug_printf("dax_use_gou_routing_delays - Detected a partially sampled GOU corner Setting up scaling "
                         "based off the slow default corner for Part %s which is: Speedgrade: %s Corner: %s",
                         device_name, speed_name, dax_re_gou_user_string(slow_corner));
        bool slow_real = false;
        bool slow_fully_sampled = false;
        // The base is requested with model type 0 rather than the type from the model key.
        std::shared_ptr<const GOU_TIMING_MODEL> slow =
            GOU_TIMING_MODEL::get_timing_model(static_cast<int>(m_device), 0, static_cast<int>(slow_corner),
                                               &slow_real, &slow_fully_sampled, false, false);
        // The base must exist, be real and be fully sampled, since every later delay is read from
        // it; anything less ends the run.
        if (slow == nullptr || !slow_real || !slow_fully_sampled) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "Slow model GOU database is not real (%d) or fully sampled (%d)?For part %s on Speedgrade: "
                          "%s Corner: %s",
                          slow_real ? 1 : 0, slow_fully_sampled ? 1 : 0, device_name, speed_name, corner_name);
            dax_re_gou_error(text);
        }
        // The factors need both models, so they are computed before the slow one replaces the
        // corner's. From here on, delays looked up in model are slow-corner values and are right
        // for this corner only after multiplying by the factors.
        compute_gou_transformation_factors(*slow, *model);
        model = std::move(slow);
    }
    m_gou_timing_model = std::move(model);
    dax_debug_printf("dax_use_gou_routing_delays - GOU data successfully loaded for use on %s", corner_name);
}

// Fills two sets of four factors, in the order max rise, max fall, min rise, min fall, each being
// the corner's reference delay divided by the slow one. A slow value of 2.0 against 1.5 in the
// corner gives 0.75. If either reference is illegal the factor is 1.0, which leaves the slow delay
// unscaled.
void DAX_RE_TREE_ANNOTATOR::compute_gou_transformation_factors(const GOU_TIMING_MODEL& slow,
                                                               const GOU_TIMING_MODEL& corner)
{
    for (int k = 0; k < 2; ++k) {
        const GOU_DELAY base = slow.get_reference_delay(2, k, 0);
        const GOU_DELAY derived = corner.get_reference_delay(2, k, 0);
        float base_values[4];
        float derived_values[4];
        for (int i = 0; i < 4; ++i) {
            base_values[i] = base[i];
            derived_values[i] = derived[i];
            // A reference the slow model lacks (or has as zero) gives no
            // factor rather than an infinite one.
            m_gou_transformation_factors[k][i] =
                base.is_legal() && derived.is_legal() && base[i] != 0.0f ? derived[i] / base[i] : 1.0f;
        }
        dax_re_gou_print_factors("base model scaling factor", base_values);
        dax_re_gou_print_factors("derived model scaling factor", derived_values);
        dax_re_gou_print_factors("transformation factors", m_gou_transformation_factors[k]);
    }
}

// Sets the delays of the node's children, not of the node itself. The source of the look-ups is
// normally the node; with use_parent_as_source it is the parent, so that a pass-through element's
// children are timed from the element driving it.
void DAX_RE_TREE_ANNOTATOR::evaluate_gou_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                               DAX_RE_ANNOTATION_PROFILER_STATS& record, bool use_parent_as_source)
{
    const bool debug = dax_re_gou_debug();
    if (node == nullptr || parent == nullptr) dax_re_gou_error("node && parent_node");
    if (m_gou_timing_model == nullptr) dax_re_gou_error("m_gou_timing_model");
    const GOU_TIMING_MODEL& model = *m_gou_timing_model;
    // A gid is usable for model look-ups and names when it is a router id and the route info has
    // an element for it.
    const auto known = [this](unsigned gid) {
        return molp_is_router_id(gid) && m_route_info != nullptr && m_route_info->get_route_element(gid) != nullptr;
    };
    const auto name_of = [&](unsigned gid) { return known(gid) ? m_route_info->get_name(gid) : std::string("illegal"); };
    const char* parent_text = use_parent_as_source ? "using parent" : "not using parent";

    const DAX_RE_TREE_NODE* source = use_parent_as_source ? parent : node;
    const unsigned source_gid = source->get_gid();
    // An unknown source is accepted when it is the node itself, but is an error for a parent,
    // because the recursive call is made on behalf of a source that was already looked up.
    if (!known(source_gid)) {
        if (use_parent_as_source) dax_re_gou_error("use_parent_as_source == false");
        // Nothing in the model describes this source: its children get no
        // delay rather than a look-up of a wire class it does not have.
        set_no_delay(node);
        return;
    }
    if (debug) {
        const bool utpl = parent->is_source() && parent->get_gid() == node->get_gid() &&
                          molp_is_router_id(node->get_gid()) && static_cast<int>(parent->get_dev_element()) == 643;
        dax_debug_printf("[evalute_gou_delay] Called with source node %s, parent node: %s (UTPL %s), num children %d",
                         name_of(source_gid).c_str(), name_of(parent->get_gid()).c_str(), utpl ? "Y" : "N",
                         static_cast<int>(node->get_num_children()));
    }

    // With this switch on, illegal driver, fan-out or switch data stops the run; with it off, such
    // data counts as zero. An invalid wire class of the source is fatal either way.
    const bool check_data = dax_re_switch_on(dax_re_key::gou_debug_incomplete_data);
    const int wire_class = model.get_wire_class(source_gid);
    const int illegal_class = model.get_illegal_wire_class_id();
    if (wire_class == GOU_INVALID_WIRE_CLASS_ID || wire_class == illegal_class) {
        char text[160];
        std::snprintf(text, sizeof text, "Invalid wireclass %d encountered for GID %u", wire_class, source_gid);
        dax_re_gou_error(text);
    }
    // This depends on the source alone, so one look-up serves all children.
    const GOU_DELAY driver = model.get_wire_class_driver_delay(wire_class);
    if (check_data && !driver.is_legal()) {
        const std::string text = "Illegal GOU delay encountered from " + name_of(source_gid) + " (" +
                                 std::to_string(source_gid) + ") (" + parent_text + ")";
        dax_re_gou_error(text.c_str());
    }

    const auto source_element = static_cast<MOLP_ELEMENT>(source->get_dev_element());
    float fanout_effect[4] = {0, 0, 0, 0};
    // Estimates the extra load of a branching node. The legal fan-out delays are summed and scaled
    // by (n - 1) / n, and every child gets the same result. Three children with 10, 20 and 30 give
    // 60 * 2/3 = 40.
    if (node->get_num_children() > 1 && dax_re_switch_on(dax_re_key::delay_estimator_fanout_effect)) {
        int counted = 0;
        for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
            // Children without a route element, or with an illegal fan-out delay, add nothing and
            // are not counted in n. Dangling children are not filtered here, so a known one still
            // counts.
            if (!known(c->get_gid())) continue;
            const GOU_DELAY fanout = model.get_fanout_delay(source_element, static_cast<MOLP_ELEMENT>(c->get_dev_element()));
            if (!fanout.is_legal()) {
                if (check_data) {
                    const std::string text = "Illegal fanout delay encountered from " + name_of(source_gid) + " (" +
                                             std::to_string(source_gid) + ") to " + name_of(c->get_gid()) + " (" +
                                             std::to_string(c->get_gid()) + ") (" + parent_text + ")";
                    dax_re_gou_error(text.c_str());
                }
                continue;
            }
            for (int i = 0; i < 4; ++i) fanout_effect[i] += fanout[i];
            ++counted;
        }
        // One counted child gives a share of 0, so there is no fan-out effect; the test avoids
        // dividing by zero when none counted.
        const float share = counted > 0 ? static_cast<float>(counted - 1) / static_cast<float>(counted) : 0.0f;
        for (float& v : fanout_effect) v *= share;
    }

    // The factors of the set the source uses (all ones for a corner that is
    // the model's own).
    const float* factors = m_gou_transformation_factors[static_cast<int>(source->get_dev_element()) == 310 ? 1 : 0];
    const auto unateness = static_cast<KRB_UNATENESS_ENUM>(model.get_wire_class_unateness(wire_class));

    int index = 0;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling(), ++index) {
        // A dangling child gets no delay written here. The index still advances, so debug output
        // numbers children by their place in the list.
        if (c->is_dangling()) continue;
        // Outside the MZ families, element 280 is treated as transparent. The recursive call times
        // its children from the current node, and the element then gets zero delay, positive
        // unate, so the hop's delay is charged once, on the far side. The fan-out effect in that
        // call is based on the element's own children.
        if (!m_mz_family && static_cast<int>(c->get_dev_element()) == 280 && !c->is_destination()) {
            evaluate_gou_delay(c, node, record, true);
            c->get_transient_data().set_delays(DAX_RE_DELAYS(0.0f, 0.0f, 0.0f, 0.0f, KRB_POS_UNATE));
            continue;
        }
        GOU_DELAY sw = GOU_DELAY::make(0, 0, 0, 0);
        const int child_class = model.get_wire_class(c->get_gid());
        // A switch delay applies between two wire classes. A destination, or a child without a
        // valid class, keeps zero and is charged the driver and fan-out parts alone.
        if (!c->is_destination() && child_class != GOU_INVALID_WIRE_CLASS_ID && child_class != illegal_class) {
            sw = model.get_switch_delay(source_gid, c->get_gid());
            if (!sw.is_legal()) {
                if (check_data) {
                    char text[512];
                    std::snprintf(text, sizeof text, "Illegal switch delay encountered from %s (%u %d) to %s (%u %d) (%s)",
                                  name_of(source_gid).c_str(), source_gid, wire_class, name_of(c->get_gid()).c_str(),
                                  c->get_gid(), child_class, parent_text);
                    dax_re_gou_error(text);
                }
                // Without the check a missing switch adds nothing rather
                // than 1e30 seconds.
                sw = GOU_DELAY::make(0, 0, 0, 0);
            }
        }
        if (debug)
            dax_debug_printf("[evalute_gou_delay] Computing child %d delays... %s Type: %s Children: %d", index,
                             name_of(c->get_gid()).c_str(), get_re_name(c).c_str(),
                             static_cast<int>(c->get_num_children()));
        float values[4];
        for (int i = 0; i < 4; ++i) {
            // The factor applies to the whole sum. Switch 30, driver 50 and fan-out 40 with a
            // factor of 0.75 give 120 * 0.75 = 90.
            values[i] = sw[i] + (driver.is_legal() ? driver[i] : 0.0f) + fanout_effect[i];
            values[i] *= factors[i];
        }
        // All children share the unateness of the source's wire class. The values must be set
        // before annotate_children runs, as it may append a DEM delay and then stores the hop.
        c->get_transient_data().set_delays(DAX_RE_DELAYS(values[0], values[1], values[2], values[3], unateness));
    }
}
