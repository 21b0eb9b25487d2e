// Routing delays without simulation: zero delays, fixed delays per element
// code and unit delays for families whose timing model is still being made.
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_enum_table.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace {

constexpr const char* DAX_RE_TABLES_SOURCE = "vrl/dax/dax_re_tree_annotator_tables";

// One row of the fixed-delay table: the elements sharing it, the max delay
// and the min delay (-1: the scaled max).
struct DAX_RE_TABLES_FIXED_ROW {
    // The list does not own its numbers. They last because the table below is static; a row filled
    // from a temporary list would be left dangling.
    std::initializer_list<int> elements;
    float max_delay;
    float min_delay;
};

// Searches row by row, so the first row naming an element wins. The result points into a static
// table and stays valid for the whole run; null means the element has no fixed delay.
const DAX_RE_TABLES_FIXED_ROW* dax_re_tables_fixed_row(int element)
{
    static const DAX_RE_TABLES_FIXED_ROW rows[] = {
        {{46, 270, 289}, 1.2e-10f, -1.0f},
        {{266, 911}, 1e-10f, 9e-11f},
        {{267}, 1e-10f, 4e-11f},
        {{271}, 4.6e-11f, -1.0f},
        {{273}, 6.1e-11f, -1.0f},
        {{274}, 7.5e-11f, -1.0f},
        {{276}, 2e-10f, -1.0f},
        {{278}, 2.27e-10f, -1.0f},
        {{279, 282, 283, 284}, 3.1e-11f, -1.0f},
        {{281}, 3e-11f, -1.0f},
        {{285}, 7e-11f, -1.0f},
        {{286, 291}, 1.8e-10f, -1.0f},
        {{287}, 4e-11f, -1.0f},
        {{288}, 1.4e-10f, -1.0f},
        {{290}, 5e-10f, 2.5e-10f},
        {{292}, 9.5e-11f, -1.0f},
        {{293}, 1.7e-10f, -1.0f},
        {{294}, 8.9e-11f, -1.0f},
        {{300}, 1.94e-10f, -1.0f},
        {{302, 303, 304, 305, 306, 307, 2907, 2908}, 1e-10f, -1.0f},
        {{310, 2923, 2924}, 1e-12f, -1.0f},
        // The MIRADONTE parts' four-tile horizontal wire and sixteen-tile
        // wires.
        {{272}, 5.2e-11f, -1.0f},
        {{1637}, 2.6e-10f, -1.0f},
        {{1638}, 2.3e-10f, -1.0f},
    };
    for (const DAX_RE_TABLES_FIXED_ROW& row : rows)
        for (int e : row.elements)
            if (e == element) return &row;
    return nullptr;
}

// Element codes already announced by the unit-delay banner, for the whole
// process (annotators of several corners run at once).
std::mutex& dax_re_tables_unit_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reference may be used only while dax_re_tables_unit_mutex() is held, since the set is shared
// by all annotators.
std::set<int>& dax_re_tables_unit_elements()
{
    static std::set<int> elements;
    return elements;
}

} // namespace

// The speed grade factor scales the max delay, while a min delay given in the table is taken as it
// stands. With a factor of 1.5, element 266 gets 1.5e-10 and 9e-11, and element 271, whose min is
// -1, gets 6.9e-11 for both. On false the outputs are left untouched.
bool DAX_RE_TREE_ANNOTATOR::get_fixed_delay_values(int element, int speed_grade, float& max_delay, float& min_delay)
{
    const DAX_RE_TABLES_FIXED_ROW* row = dax_re_tables_fixed_row(element);
    if (row == nullptr) return false;
    const float factor = static_cast<float>(get_fixed_slew_speed_grade_factor(speed_grade));
    max_delay = row->max_delay * factor;
    min_delay = row->min_delay == -1.0f ? max_delay : row->min_delay;
    return true;
}

// The delay goes to the children, not to the node: a child's transient data holds the delay of the
// step from its parent.
void DAX_RE_TREE_ANNOTATOR::set_no_delay(const DAX_RE_TREE_NODE* node)
{
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling())
        c->get_transient_data().set_delays(DAX_RE_DELAYS(0.0f, 0.0f, 0.0f, 0.0f, KRB_POS_UNATE));
}

// The parent's element picks the table row, while the min scaling goes by each child's own
// element.
void DAX_RE_TREE_ANNOTATOR::set_fixed_delay(const DAX_RE_TREE_NODE* node)
{
    const int element = static_cast<int>(node->get_dev_element());
    float max_delay = 0.0f;
    float min_delay = 0.0f;
    // The first part of the model key is the speed grade.
    if (!get_fixed_delay_values(element, std::get<0>(m_model_key), max_delay, min_delay)) {
        const char* name = dev_enum_table(DEV_ENUM_ELEMENT).get_debug_string(element);
        const std::string text =
            "Invalid dev element " + (name != nullptr ? std::string(name) : std::to_string(element));
        // Without the abort, a run that got past the error would go on with the delays of zero set
        // above.
        DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_TABLES_SOURCE);
        std::abort();
    }
    // Children of these two elements get waveforms as well as delays. The switch for the
    // exponential shape is read for them alone.
    const bool sets_waveforms = element == 267 || element == 290;
    const bool exponential = sets_waveforms && dax_re_switch_on(dax_re_key::exponential_waveforms);
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        // Built anew for each child, so that the scaling for one sibling does not carry over to
        // the next.
        DAX_RE_DELAYS delays(max_delay, max_delay, min_delay, min_delay, KRB_POS_UNATE);
        // The arc is recorded from the table's delays, so this has to come before the min scaling.
        if (m_detailed_timing)
            delays.set_detailed_arc("FIXED", get_re_name(c).c_str(), ROZ_SLEW(), ROZ_SLEW(), 0.0f, 0.0f);
        scale_min_delays(c->get_dev_element(), delays);
        c->get_transient_data().set_delays(delays);
        // The slews are in nanoseconds: 0.1 for the max edges and 0.01 for the min edges.
        if (sets_waveforms)
            set_waveforms_with_slew_rate(c, ROZ_SLEW(0.1f, 0.1f, 0.01f, 0.01f), exponential);
    }
}

// Empties the process-wide set so that the banner appears again. Otherwise what a test sees would
// depend on which elements earlier tests had used.
void DAX_RE_TREE_ANNOTATOR::reset_unit_delay_marks_for_test()
{
    std::lock_guard<std::mutex> lock(dax_re_tables_unit_mutex());
    dax_re_tables_unit_elements().clear();
}

// Gives each child 1 ns on all four delays, then applies the min scaling for the child's element.
void DAX_RE_TREE_ANNOTATOR::set_unit_delay_for_prototyping(const DAX_RE_TREE_NODE* node)
{
    {
        // The lock also covers the printing, so banners from two annotators do not mix. It ends
        // with this block, before the children are written.
        std::lock_guard<std::mutex> lock(dax_re_tables_unit_mutex());
        // insert() reports true just the first time an element code is added, which limits the
        // banner to once per code.
        if (dax_re_tables_unit_elements().insert(static_cast<int>(node->get_dev_element())).second) {
            static const char* const banner[] = {
                "=============================================", "=============================================",
                "=== Critical Warning:  This code MUST NOT ===", "=== be reached for any device family      ===",
                "=== unless the timing model for this      ===", "=== family is still under development.    ===",
                "=============================================", "=============================================",
            };
            for (const char* line : banner) dax_debug_printf("%s", line);
        }
    }
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_RE_DELAYS delays(1e-9f, 1e-9f, 1e-9f, 1e-9f, KRB_POS_UNATE);
        scale_min_delays(c->get_dev_element(), delays);
        c->get_transient_data().set_delays(delays);
    }
}

// Allowed for the placer alone; in any other run, reaching such a node is an internal error and
// ends the process. Children get a flat 1 ns, without the min scaling that the prototyping delays
// go through.
void DAX_RE_TREE_ANNOTATOR::set_gou_delay_only(const DAX_RE_TREE_NODE* node)
{
    if (!m_for_placer) {
        const std::string text = "Node " + get_re_name(node) + " must not be used in a design.";
        DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_TABLES_SOURCE);
        std::abort();
    }
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling())
        c->get_transient_data().set_delays(DAX_RE_DELAYS(1e-9f, 1e-9f, 1e-9f, 1e-9f, KRB_POS_UNATE));
}
