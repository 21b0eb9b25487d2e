/*
 * Carries the data of a routing delay tree and the arithmetic on it. A piece of delay is four
 * numbers (max and min, for a rising and a falling output) plus a unateness; pieces are joined
 * with append and changed through adjust. While a piece is recording, these steps also add arcs to
 * its timing graph, so that the graph's path keeps matching the numbers. Tree nodes own their
 * children and hold one such piece, with waveforms from which slews are derived. The rest writes
 * trees and waveforms to dump files and keeps delays in a map keyed by atom, port and index.
 */
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "kfm_fio/fio_atomic_file.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/zeb/zeb_debug.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

constexpr const char* DAX_RE_TREE_NODE_SOURCE = "vrl/dax/dax_re_tree_node";

// Sets just the two crossing entries, rise to fall and fall to rise, so the arc turns the edge
// around at no cost in delay.
KEVO_DETAILED_TIMING_ARC dax_re_inversion_arc(const char* label)
{
    KEVO_DETAILED_TIMING_ARC arc;
    arc.m_label = label;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_RF] = 0.0f;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_FR] = 0.0f;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RF] = 0.0f;
    arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_FR] = 0.0f;
    return arc;
}

std::int32_t dax_re_inverted(std::int32_t unateness) { return unateness == KRB_POS_UNATE ? KRB_NEG_UNATE : KRB_POS_UNATE; }

// An unset value is a marker, not a time, so subtracting it would give a number that looks like a
// real delay.
float dax_re_difference(float now, float before)
{
    return now == DAX_RE_UNSET || before == DAX_RE_UNSET ? DAX_RE_UNSET : now - before;
}

} // namespace

// lstat looks at the link itself, so a path found to be a symbolic link gives null instead of a
// write to its target. A path that does not exist yet passes the test. The caller closes the file.
std::FILE* dax_re_open_dump_file(const std::string& path, bool append)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return nullptr;
    return fio_fopen_atomically(path, append, 0644);
}

namespace {

// A short write still closes the file. The result of fclose counts too, because buffered text may
// fail to reach the disk only then. Failure is logged and the caller is not told.
void dax_re_write_dump(const std::string& path, bool append, const std::string& text)
{
    std::FILE* file = dax_re_open_dump_file(path, append);
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) dax_debug_printf("Could not write %s", path.c_str());
}

} // namespace

// ---- DAX_RE_DELAYS ----------------------------------------------------------

void DAX_RE_DELAYS::invert_unateness_at_src()
{
    // The delays are kept by the edge at the output. Turning the input edge changes none of them,
    // so nothing is swapped here, unlike at the destination.
    m_unateness = dax_re_inverted(m_unateness);
    if (is_recording()) m_graph.prepend_arc(dax_re_inversion_arc("INVS"));
}

// The output edge itself turns, so each delay moves to the opposite edge. A positive piece with
// max rise 1 and max fall 2 becomes a negative one with max rise 2 and max fall 1.
void DAX_RE_DELAYS::invert_unateness_at_dst()
{
    std::swap(m_max_rise, m_max_fall);
    std::swap(m_min_rise, m_min_fall);
    m_unateness = dax_re_inverted(m_unateness);
    if (is_recording()) m_graph.append_arc(dax_re_inversion_arc("INVD"));
}

// Replaces all four delays and leaves the unateness alone.
void DAX_RE_DELAYS::adjust(float max_rise, float max_fall, float min_rise, float min_fall, const char* label)
{
    // Must run before the fields are overwritten, since the arc holds new minus old: a max rise
    // going from 100 to 90 is recorded as -10. When nothing changes, no arc is added.
    if (is_recording() &&
        (max_rise != m_max_rise || max_fall != m_max_fall || min_rise != m_min_rise || min_fall != m_min_fall)) {
        KEVO_DETAILED_TIMING_ARC arc;
        arc.m_label = label;
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_RR] = dax_re_difference(min_rise, m_min_rise);
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_FF] = dax_re_difference(min_fall, m_min_fall);
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR] = dax_re_difference(max_rise, m_max_rise);
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_FF] = dax_re_difference(max_fall, m_max_fall);
        m_graph.append_arc(arc);
    }
    m_max_rise = max_rise;
    m_max_fall = max_fall;
    m_min_rise = min_rise;
    m_min_fall = min_fall;
}

// Puts other behind this piece, in signal order. The order matters, because an inverting second
// piece decides which of this piece's edges its own delays are added to.
void DAX_RE_DELAYS::append(const DAX_RE_DELAYS& other)
{
    // If one side records, the other needs a graph as well, or the joined path would lack its
    // delay. A placeholder arc fills the gap. This writes to other's graph in spite of the const,
    // so do not pass an object that was itself declared const.
    if (is_recording() || other.is_recording()) {
        const ROZ_SLEW none;
        if (!is_recording()) set_detailed_arc(DAX_RE_UNKNOWN_ARC, "", none, none, 0.0f, 0.0f);
        if (!other.is_recording())
            const_cast<DAX_RE_DELAYS&>(other).set_detailed_arc(DAX_RE_UNKNOWN_ARC, "", none, none, 0.0f, 0.0f);
        // A zero positive placeholder clears instead of recording.
        m_graph.unsafe_append_paths(other.m_graph);
    }
    if (other.m_unateness == KRB_POS_UNATE) {
        m_max_rise = dax_re_add(m_max_rise, other.m_max_rise);
        m_max_fall = dax_re_add(m_max_fall, other.m_max_fall);
        m_min_rise = dax_re_add(m_min_rise, other.m_min_rise);
        m_min_fall = dax_re_add(m_min_fall, other.m_min_fall);
    } else if (other.m_unateness == KRB_NEG_UNATE) {
        // The copy is needed because max rise is overwritten before max fall reads the old value.
        // With own delays of rise 1 and fall 2 and an inverting other of 10 and 20, the result is
        // rise 10 + 2 = 12 and fall 20 + 1 = 21.
        const DAX_RE_DELAYS own = *this;
        m_max_rise = dax_re_add(other.m_max_rise, own.m_max_fall);
        m_max_fall = dax_re_add(other.m_max_fall, own.m_max_rise);
        m_min_rise = dax_re_add(other.m_min_rise, own.m_min_fall);
        m_min_fall = dax_re_add(other.m_min_fall, own.m_min_rise);
    } else {
        DAX_INTERNAL_ERROR("Unsupported unateness in routing", DAX_RE_TREE_NODE_SOURCE);
    }
    // Non-unate on either side wins. Otherwise the signs multiply: two inverting pieces in a row
    // give a positive one.
    if (m_unateness == KRB_NON_UNATE || other.m_unateness == KRB_NON_UNATE)
        m_unateness = KRB_NON_UNATE;
    else
        m_unateness = m_unateness == other.m_unateness ? KRB_POS_UNATE : KRB_NEG_UNATE;
}

// The second letter of an entry is the output edge, so a rise delay lands in RR for a positive
// piece and in FR otherwise. A non-unate piece takes the second branch.
KEVO_DETAILED_TIMING_ARC DAX_RE_DELAYS::make_arc(const char* label) const
{
    KEVO_DETAILED_TIMING_ARC arc;
    arc.m_label = label;
    if (m_unateness == KRB_POS_UNATE) {
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR] = m_max_rise;
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_FF] = m_max_fall;
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_RR] = m_min_rise;
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_FF] = m_min_fall;
    } else {
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_FR] = m_max_rise;
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RF] = m_max_fall;
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_FR] = m_min_rise;
        arc.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_RF] = m_min_fall;
    }
    return arc;
}

// Set the four delays and the unateness before calling this, because the arc is built from them.
void DAX_RE_DELAYS::set_detailed_arc(const char* label, const char* node_name, const ROZ_SLEW& input_slew,
                                     const ROZ_SLEW& output_slew, float rise_load, float fall_load)
{
    // A zero, positive, unnamed piece changes nothing in a path, so it leaves the graph empty.
    if (m_unateness == KRB_POS_UNATE && m_max_rise == 0.0f && m_max_fall == 0.0f && m_min_rise == 0.0f &&
        m_min_fall == 0.0f && (node_name == nullptr || *node_name == '\0')) {
        m_graph.clear();
        return;
    }
    KEVO_DETAILED_TIMING_NODE src;
    // Slews come in nanoseconds and the graph holds seconds. An incomplete slew leaves the node's
    // defaults in place.
    if (input_slew.all_set())
        for (int i = 0; i < 4; ++i) src.m_slew_load[i].first = input_slew.m_values[i] * 1e-9f;
    KEVO_DETAILED_TIMING_NODE dst;
    dst.m_name = node_name == nullptr ? "" : node_name;
    if (output_slew.all_set())
        for (int i = 0; i < 4; ++i) dst.m_slew_load[i].first = output_slew.m_values[i] * 1e-9f;
    // Slots follow the order max rise, max fall, min rise, min fall, so 0 and 2 take the rise load
    // and 1 and 3 the fall load.
    dst.m_slew_load[0].second = rise_load;
    dst.m_slew_load[2].second = rise_load;
    dst.m_slew_load[1].second = fall_load;
    dst.m_slew_load[3].second = fall_load;
    m_graph.set_src(src);
    m_graph.append_arc(dst, make_arc(label));
}

// ---- DAX_RE_PROPAGATED_DATA ---------------------------------------------------

VUNE_WAVEFORM& DAX_RE_PROPAGATED_DATA::get_waveform(VUNE_TRANSITION transition)
{
    if (transition == VUNE_TRANSITION_RISING) return m_rise_waveform;
    if (transition != VUNE_TRANSITION_FALLING)
        DAX_INTERNAL_ERROR("transition must be either VUNE_TRANSITION_RISING or VUNE_TRANSITION_FALLING",
                           DAX_RE_TREE_NODE_SOURCE);
    return m_fall_waveform;
}

// Two negative values, -1 and -2, are accepted here, while set_load_idx accepts just -1.
void DAX_RE_PROPAGATED_DATA::set_measurement_idx(std::int32_t index)
{
    if (index < -2) {
        dax_debug_printf("Measurement index = %d, out of bound", index);
        DAX_INTERNAL_ERROR("Measurement index is out of bound", DAX_RE_TREE_NODE_SOURCE);
    }
    m_measurement_idx = index;
}

void DAX_RE_PROPAGATED_DATA::set_load_idx(std::int32_t index)
{
    if (index < -1) {
        dax_debug_printf("Load index = %d, out of bound", index);
        DAX_INTERNAL_ERROR("Load index is out of bound", DAX_RE_TREE_NODE_SOURCE);
    }
    m_load_idx = index;
}

// append adds at the back only, so the new front piece is copied and the old delays are joined
// behind it. This keeps the rise and fall pairing and the graph in path order.
void DAX_RE_PROPAGATED_DATA::prepend_delays(const DAX_RE_DELAYS& delays)
{
    DAX_RE_DELAYS joined = delays;
    joined.append(m_delays);
    m_delays = std::move(joined);
}

// Going through adjust keeps the recorded graph in step: a factor of 0.9 on a delay of 1e-10
// stores 9e-11 and records an arc of -1e-11.
void DAX_RE_PROPAGATED_DATA::scale_delays(float factor, const char* label)
{
    if (factor == 1.0f) return;
    m_delays.adjust(dax_re_scaled(m_delays.m_max_rise, factor), dax_re_scaled(m_delays.m_max_fall, factor),
                    dax_re_scaled(m_delays.m_min_rise, factor), dax_re_scaled(m_delays.m_min_fall, factor), label);
}

void DAX_RE_PROPAGATED_DATA::apply_derating(const DAX_DELAY_SCALE& scale, const char* label)
{
    apply_derating(scale, scale, label);
}

// Rise and fall mean the edge at the output, as in the delay fields, so for an inverting piece the
// rise scale applies to the delay of a falling input.
void DAX_RE_PROPAGATED_DATA::apply_derating(const DAX_DELAY_SCALE& rise_scale, const DAX_DELAY_SCALE& fall_scale,
                                            const char* label)
{
    m_delays.adjust(dax_re_scaled(m_delays.m_max_rise, rise_scale.m_max),
                    dax_re_scaled(m_delays.m_max_fall, fall_scale.m_max),
                    dax_re_scaled(m_delays.m_min_rise, rise_scale.m_min),
                    dax_re_scaled(m_delays.m_min_fall, fall_scale.m_min), label);
}

// Offsets are added field by field, with no crossing of edges, which is right just for positive
// ones; an inverting piece has to go through append. Any graph in the offsets is ignored, and the
// change is recorded as one arc under the label.
void DAX_RE_PROPAGATED_DATA::apply_delay_offsets(const DAX_RE_DELAYS& offsets, const char* label)
{
    if (offsets.get_unateness() != KRB_POS_UNATE)
        DAX_INTERNAL_ERROR("re_delay_offsets.get_unateness() == KRB_POS_UNATE", DAX_RE_TREE_NODE_SOURCE);
    m_delays.adjust(dax_re_add(m_delays.m_max_rise, offsets.m_max_rise),
                    dax_re_add(m_delays.m_max_fall, offsets.m_max_fall),
                    dax_re_add(m_delays.m_min_rise, offsets.m_min_rise),
                    dax_re_add(m_delays.m_min_fall, offsets.m_min_fall), label);
}

void DAX_RE_PROPAGATED_DATA::copy_rise_fall_waveforms(const DAX_RE_PROPAGATED_DATA& other)
{
    m_rise_waveform = other.m_rise_waveform;
    m_fall_waveform = other.m_fall_waveform;
}

// Resets the whole record, delays and indices included, not just the waveforms. Read whatever is
// still needed before calling it.
void DAX_RE_PROPAGATED_DATA::delete_waveforms()
{
    *this = DAX_RE_PROPAGATED_DATA();
    m_rise_waveform.shrink_to_fit();
    m_fall_waveform.shrink_to_fit();
}

namespace {

// A waveform's slew in nanoseconds; unset when it has none.
float dax_re_linear_slew_ns(const VUNE_WAVEFORM& waveform, double supply)
{
    const double slew =
        waveform.get_vune_slew(supply, VUNE_WAVEFORM::s_default_low_limit, VUNE_WAVEFORM::s_default_high_limit);
    // A negative slew means that none could be measured. Otherwise seconds become nanoseconds.
    return slew < 0.0 ? DAX_RE_UNSET : static_cast<float>(slew * 1e9);
}

// For an exponential edge with time constant fit[0], the time between the two limits is ln(high /
// low) times that constant; dividing by high - low stretches it to the full swing. With limits of
// 0.8 and 0.2, say, and a constant of 1e-10 s, this gives 1.386 * 1e-10 / 0.6, about 0.231 ns.
float dax_re_exponential_slew_ns(const VUNE_WAVEFORM& waveform, double supply)
{
    std::vector<double> fit;
    if (!waveform.fit_exponential_to_uniform_values(static_cast<float>(supply), fit) || fit.empty())
        return DAX_RE_UNSET;
    const double high = VUNE_WAVEFORM::s_default_high_limit;
    const double low = VUNE_WAVEFORM::s_default_low_limit;
    return static_cast<float>(std::log(high / low) * fit[0] / (high - low) * 1e9);
}

// All or nothing: if one edge has no slew, the whole result is unset, so callers can rely on
// all_set(). With min_from_max, max slews of 0.1 and 0.2 give min slews of 0.08 and 0.16.
ROZ_SLEW dax_re_slew_result(float rise, float fall, bool min_from_max)
{
    if (rise == DAX_RE_UNSET || fall == DAX_RE_UNSET) return ROZ_SLEW();
    const float f = min_from_max ? 0.8f : 1.0f;
    return ROZ_SLEW(rise, fall, f * rise, f * fall);
}

} // namespace

ROZ_SLEW DAX_RE_PROPAGATED_DATA::derive_slew(double supply, bool min_from_max) const
{
    if (m_rise_waveform.empty() || m_fall_waveform.empty()) return ROZ_SLEW();
    return dax_re_slew_result(dax_re_linear_slew_ns(m_rise_waveform, supply),
                              dax_re_linear_slew_ns(m_fall_waveform, supply), min_from_max);
}

ROZ_SLEW DAX_RE_PROPAGATED_DATA::derive_exponential_slew(double supply, bool min_from_max) const
{
    if (m_rise_waveform.empty() || m_fall_waveform.empty()) return ROZ_SLEW();
    return dax_re_slew_result(dax_re_exponential_slew_ns(m_rise_waveform, supply),
                              dax_re_exponential_slew_ns(m_fall_waveform, supply), min_from_max);
}

// ---- DAX_RE_TREE_NODE ---------------------------------------------------------

const std::int32_t DAX_RE_TREE_NODE::NO_PORT =
    static_cast<std::int32_t>(DB_MAX_OUTPUT_PORT_TYPE) > static_cast<std::int32_t>(DB_MAX_INPUT_PORT_TYPE)
        ? static_cast<std::int32_t>(DB_MAX_OUTPUT_PORT_TYPE)
        : static_cast<std::int32_t>(DB_MAX_INPUT_PORT_TYPE);

// The port type stays at NO_PORT, which print leaves out, until set_source is given a terminal.
DAX_RE_TREE_NODE::DAX_RE_TREE_NODE(std::uint32_t gid, DEV_ELEMENT_ENUM element)
    : m_gid(gid), m_port_type(NO_PORT), m_element(element)
{
}

// A node owns its children but not its siblings, so deleting one child leaves the rest of the list
// to this loop.
DAX_RE_TREE_NODE::~DAX_RE_TREE_NODE()
{
    // Iterative over the siblings; depth is the tree's, which its builder
    // bounds.
    DAX_RE_TREE_NODE* child = m_first_child;
    while (child != nullptr) {
        // Read before the delete, as the link lies inside the child.
        DAX_RE_TREE_NODE* next = child->m_next_sibling;
        delete child;
        child = next;
    }
}

// Takes ownership, so the child must come from new and must not be in another list, whose link
// would be overwritten here. Adding at the front takes constant time but reverses the order:
// pushing A, then B, gives B, A.
void DAX_RE_TREE_NODE::push_child(DAX_RE_TREE_NODE* child)
{
    child->m_next_sibling = m_first_child;
    m_first_child = child;
}

// Walks the list on each call, as no count is kept.
std::size_t DAX_RE_TREE_NODE::get_num_children() const
{
    std::size_t n = 0;
    for (const DAX_RE_TREE_NODE* c = m_first_child; c != nullptr; c = c->m_next_sibling) ++n;
    return n;
}

// One pointer serves both kinds of terminal, and the flag tells which cast is right.
KRB_ATOM_OTERM* DAX_RE_TREE_NODE::get_oterm() const
{
    return m_is_source ? static_cast<KRB_ATOM_OTERM*>(m_terminal) : nullptr;
}

KRB_ATOM_ITERM* DAX_RE_TREE_NODE::get_iterm() const
{
    return m_is_destination ? static_cast<KRB_ATOM_ITERM*>(m_terminal) : nullptr;
}

// Call either this or set_destination on a node, not both: they share the terminal pointer, and
// neither clears the other's flag. A null terminal is accepted and leaves the port type alone.
void DAX_RE_TREE_NODE::set_source(KRB_ATOM_OTERM* oterm)
{
    m_terminal = oterm;
    m_is_source = true;
    if (oterm != nullptr) m_port_type = oterm->get_port_type();
}

void DAX_RE_TREE_NODE::set_destination(KRB_ATOM_ITERM* iterm)
{
    m_terminal = iterm;
    m_is_destination = true;
}

void DAX_RE_TREE_NODE::print(std::ostream& out, int depth) const
{
    // A negative depth, cast to an unsigned size below, would ask for an enormous indent.
    if (depth < 0)
        DAX_INTERNAL_ERROR("Delay tree dump method is attempting to dump levels before the parent node",
                           DAX_RE_TREE_NODE_SOURCE);
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (m_is_source)
        out << "SRC: ";
    else if (m_is_destination)
        out << "DEST: ";
    // NO_PORT is a marker and must not be used as an index into the name table.
    if (m_port_type != NO_PORT) {
        const char* port = DB_OUTPUT_PORT_TYPE_STRING[m_port_type];
        out << (port != nullptr ? port : "") << '.';
    }
    if (m_element == DEV_ELEMENT_INVALID) {
        out << "DEV_ELEMENT_INVALID";
    } else if (m_element == DEV_ELEMENT_GENERIC) {
        out << "DEV_ELEMENT_GENERIC";
    } else {
        const char* name = kolv_get_debug_string(m_element);
        if (name != nullptr)
            out << name;
        else
            out << static_cast<int>(m_element);
    }
    out << '(' << m_gid << ')';
    if (m_is_destination && m_terminal != nullptr) {
        const char* port = DB_INPUT_PORT_TYPE_STRING[get_iterm()->get_any_usage_as()];
        out << '.' << (port != nullptr ? port : "");
    }
    out << '\n';
}

void DAX_RE_TREE_NODE::dump_subtree(std::ostream& out, int depth) const
{
    // An explicit stack: the depth is the tree's, not the call stack's.
    std::vector<std::pair<const DAX_RE_TREE_NODE*, int>> stack{{this, depth}};
    while (!stack.empty()) {
        // Copies the entry; a reference would dangle after the pop.
        const auto [node, level] = stack.back();
        stack.pop_back();
        node->print(out, level);
        std::vector<const DAX_RE_TREE_NODE*> children;
        for (const DAX_RE_TREE_NODE* c = node->m_first_child; c != nullptr; c = c->m_next_sibling)
            children.push_back(c);
        // Pushed in reverse so that the first child is popped first. With children A and B, A's
        // whole subtree is printed before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, level + 1);
    }
}

// The text is built in memory and appended in one write. The blank lines separate it from the next
// tree in the same file.
void DAX_RE_TREE_NODE::dump_to_file(const std::string& path) const
{
    std::ostringstream text;
    dump_subtree(text, 0);
    text << "\n\n";
    dax_re_write_dump(path, true, text.str());
}

// The first open, without append, empties the file, so it ends up holding just the latest tree.
// The path is relative to the current directory.
void DAX_RE_TREE_NODE::dump_working_node() const
{
    std::FILE* file = dax_re_open_dump_file("working_node.dump", false);
    if (file != nullptr) std::fclose(file);
    dump_to_file("working_node.dump");
}

// Makes a label fit for use in a file name: "a/b c" becomes ".a_b_c". A label that is empty or all
// dots gives an empty suffix, so no bare dots are added to the name.
std::string dax_re_wedge_label_suffix(const std::string& label)
{
    std::string clean;
    for (char c : label) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
        clean += keep ? c : '_';
    }
    if (clean.find_first_not_of('.') == std::string::npos) return std::string();
    return "." + clean;
}

// Writes two files, one for each edge, replacing earlier ones of the same name. Tag "iterm", index
// 7 and label "run 1" give rise_7_iterm.run_1 and fall_7_iterm.run_1.
void dump_gnuplot_waveforms(const MOLP_ROUTE_INFO* route_info, const DAX_RE_TREE_NODE& node, const char* tag,
                            int index)
{
    if (!dax_re_switch_on(dax_re_key::dump_gnuplot_waveforms)) return;
    const std::uint32_t gid = node.get_gid();
    std::string description = "place block";
    // ~0u has the routing bit set too and must be ruled out before the name lookup.
    if (gid != ~0u && (gid & 0x80000000u) != 0)
        description = route_info != nullptr ? route_info->get_name(gid) : std::string();
    const std::string suffix = dax_re_wedge_label_suffix(dax_re_switch_value(dax_re_key::wedge_label));
    // The tag is cleaned by the same rules as the label, then loses the leading dot that the
    // function adds.
    const std::string safe_tag = dax_re_wedge_label_suffix(tag == nullptr ? "" : tag);
    const std::string tag_text = safe_tag.empty() ? std::string() : safe_tag.substr(1);
    const DAX_RE_PROPAGATED_DATA& data = node.get_transient_data();
    const VUNE_WAVEFORM* waveforms[2] = {data.get_rise_waveform(), data.get_fall_waveform()};
    const char* prefixes[2] = {"rise_", "fall_"};
    for (int i = 0; i < 2; ++i) {
        const std::string name = prefixes[i] + std::to_string(index) + "_" + tag_text + suffix;
        dax_debug_printf("Dumping waveform %s", name.c_str());
        std::ostringstream text;
        text << "# " << description << '\n';
        waveforms[i]->dump(text);
        dax_re_write_dump(name, false, text.str());
    }
}

// ---- DAX_RE_INFO_MAP ------------------------------------------------------------

std::uint64_t DAX_RE_INFO_MAP::make_key(std::uint32_t atom_id, std::uint32_t port, std::uint32_t index)
{
    // One above the larger maximum, so NO_PORT, which equals that maximum, is a valid port here.
    const unsigned limit = (static_cast<unsigned>(DB_MAX_OUTPUT_PORT_TYPE) >= static_cast<unsigned>(DB_MAX_INPUT_PORT_TYPE)
                                ? static_cast<unsigned>(DB_MAX_OUTPUT_PORT_TYPE)
                                : static_cast<unsigned>(DB_MAX_INPUT_PORT_TYPE)) +
                           1;
    if (!(port <= limit))
        DAX_INTERNAL_ERROR("port <= ((static_cast<unsigned>(DB_MAX_OUTPUT_PORT_TYPE) >= "
                           "static_cast<unsigned>(DB_MAX_INPUT_PORT_TYPE) ? "
                           "static_cast<unsigned>(DB_MAX_OUTPUT_PORT_TYPE) : "
                           "static_cast<unsigned>(DB_MAX_INPUT_PORT_TYPE)) + 1)",
                           DAX_RE_TREE_NODE_SOURCE);
    // The atom id fills the low 32 bits, the port the next 16 and the index the top 16: atom 5,
    // port 2, index 1 gives 0x0001000200000005. Keep the index below 65536, since its higher bits
    // are cut off and would make keys collide.
    return static_cast<std::uint64_t>(atom_id) | (static_cast<std::uint64_t>(port & 0xFFFFu) << 32) |
           (static_cast<std::uint64_t>(index & 0xFFFFu) << 48);
}

// Returns true when an entry was already there and has been replaced, false when a new one was
// added.
bool DAX_RE_INFO_MAP::set_re_info(std::uint32_t atom_id, std::uint32_t port, std::uint32_t index,
                                  const DAX_RE_DELAYS& delays)
{
    const std::uint64_t key = make_key(atom_id, port, index);
    auto it = m_map.find(key);
    if (it != m_map.end()) {
        it->second = delays;
        return true;
    }
    m_map.insert(key, delays);
    return false;
}

// On a miss, out keeps its old value, so check the result before using it.
bool DAX_RE_INFO_MAP::get_re_info(std::uint32_t atom_id, std::uint32_t port, std::uint32_t index,
                                  DAX_RE_DELAYS& out) const
{
    auto it = m_map.find(make_key(atom_id, port, index));
    if (it == m_map.end()) return false;
    out = it->second;
    return true;
}
