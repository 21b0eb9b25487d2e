/*
 * Records how a delay was composed as a list of paths, and checks such a list against an expected
 * arc. The building methods apply each change to all paths held, and joining two graphs multiplies
 * their paths up to a cap. Dumping and checking only read the list. Both follow the arc slot
 * order, in which a slot's index is side * 4 + input * 2 + output, with 0 for min or rise and 1
 * for max or fall.
 */
#include "vrl_roz/kevo_detailed_timing_graph.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

// The marker is stored and copied but never calculated with, so comparing floats for exact
// equality is sound here.
constexpr float KEVO_GRAPH_UNSET = KEVO_DETAILED_TIMING_ARC::UNSET;
// The order must follow the slot index: slot 5 is 1 * 4 + 0 * 2 + 1, so max, rise in, fall out.
const char* const kevo_graph_slot_names[8] = {"min RR", "min RF", "min FR", "min FF",
                                              "max RR", "max RF", "max FR", "max FF"};

void kevo_graph_write_value(std::ostream& out, float value)
{
    if (value == KEVO_GRAPH_UNSET) {
        out << '-';
        return;
    }
    char text[32];
    // Delays are held in seconds, so 6e-10 prints as 600.000. Text too long for the buffer is cut,
    // not overrun.
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value) * 1e12);
    out << text;
}

void kevo_graph_write_node(std::ostream& out, const KEVO_DETAILED_TIMING_NODE& node)
{
    out << (node.m_name.empty() ? std::string("<node>") : node.m_name);
}

} // namespace

void KEVO_DETAILED_TIMING_GRAPH::set_src(const KEVO_DETAILED_TIMING_NODE& node)
{
    m_paths.clear();
    m_paths.push_back(PATH{node, {}});
}

void KEVO_DETAILED_TIMING_GRAPH::append_arc(const KEVO_DETAILED_TIMING_ARC& arc)
{
    append_arc(KEVO_DETAILED_TIMING_NODE{}, arc);
}

void KEVO_DETAILED_TIMING_GRAPH::append_arc(const KEVO_DETAILED_TIMING_NODE& node, const KEVO_DETAILED_TIMING_ARC& arc)
{
    // An empty graph first gets a path with an unnamed source; otherwise the loop would have
    // nothing to extend and the arc would be lost.
    if (m_paths.empty()) m_paths.push_back(PATH{});
    for (PATH& path : m_paths) path.m_steps.push_back(STEP{arc, node});
}

void KEVO_DETAILED_TIMING_GRAPH::prepend_arc(const KEVO_DETAILED_TIMING_ARC& arc)
{
    if (m_paths.empty()) m_paths.push_back(PATH{});
    // The source stays in place and is also copied into the new step. A path A -> B becomes A -> A
    // -> B, with the new arc between the two As.
    for (PATH& path : m_paths) path.m_steps.insert(path.m_steps.begin(), STEP{arc, path.m_src});
}

void KEVO_DETAILED_TIMING_GRAPH::unsafe_append_paths(const KEVO_DETAILED_TIMING_GRAPH& other)
{
    if (other.m_paths.empty()) return;
    if (m_paths.empty()) {
        m_paths = other.m_paths;
        return;
    }
    // The result is built apart from both inputs, so a graph can be joined with itself. Two heads
    // and three tails give six paths, ordered by head.
    std::vector<PATH> joined;
    for (const PATH& head : m_paths) {
        for (const PATH& tail : other.m_paths) {
            // This leaves only the inner loop; later heads stop here at once, so the count stays
            // at the cap.
            if (joined.size() == MAX_PATHS) break;
            PATH path = head;
            // Only the tail's steps are copied. Its source is dropped, as the head's last node
            // stands for it.
            path.m_steps.insert(path.m_steps.end(), tail.m_steps.begin(), tail.m_steps.end());
            joined.push_back(std::move(path));
        }
    }
    m_paths.swap(joined);
}

void KEVO_DETAILED_TIMING_GRAPH::dump(std::ostream& out) const
{
    for (std::size_t p = 0; p < m_paths.size(); ++p) {
        const PATH& path = m_paths[p];
        out << "path " << p << ": ";
        kevo_graph_write_node(out, path.m_src);
        out << '\n';
        for (const STEP& step : path.m_steps) {
            out << "  " << step.m_arc.m_label;
            for (float value : step.m_arc.m_delays) {
                out << ' ';
                kevo_graph_write_value(out, value);
            }
            out << " -> ";
            kevo_graph_write_node(out, step.m_node);
            out << '\n';
        }
    }
}

bool KEVO_DETAILED_TIMING_GRAPH::verify_delays(std::ostream& out, const char* label, const char* item,
                                               const KEVO_DETAILED_TIMING_ARC& expected, double tolerance) const
{
    // A graph without paths skips the loop and so passes as consistent.
    bool consistent = true;
    for (std::size_t p = 0; p < m_paths.size(); ++p) {
        // sum[side][in][out]: side 0 min, 1 max; transitions 0 rise, 1 fall.
        double sum[2][2][2];
        bool set[2][2][2];
        for (int side = 0; side < 2; ++side)
            for (int in = 0; in < 2; ++in)
                for (int to = 0; to < 2; ++to) {
                    sum[side][in][to] = 0.0;
                    // Before the first arc a transition can only be itself, at zero delay: rise to
                    // rise and fall to fall are set, the crossing pairs are not.
                    set[side][in][to] = in == to;
                }
        for (const STEP& step : m_paths[p].m_steps) {
            double next[2][2][2];
            // The next sums start uninitialised, so a value may be compared only once its flag
            // here is set.
            bool next_set[2][2][2] = {};
            for (int side = 0; side < 2; ++side)
                for (int in = 0; in < 2; ++in)
                    for (int to = 0; to < 2; ++to)
                        for (int mid = 0; mid < 2; ++mid) {
                            // mid is the transition between the path so far and this arc. With RR
                            // 100 and RF 120 so far, then an arc with RR 50 and FR 40, max RR is
                            // the larger of 150 and 160, and min RR on the same numbers would be
                            // 150.
                            const float arc = step.m_arc.m_delays[side * 4 + mid * 2 + to];
                            if (!set[side][in][mid] || arc == KEVO_GRAPH_UNSET) continue;
                            const double value = sum[side][in][mid] + arc;
                            if (!next_set[side][in][to] || (side == 1 ? value > next[side][in][to]
                                                                      : value < next[side][in][to]))
                                next[side][in][to] = value;
                            next_set[side][in][to] = true;
                        }
            for (int side = 0; side < 2; ++side)
                for (int in = 0; in < 2; ++in)
                    for (int to = 0; to < 2; ++to) {
                        // A pair that no transition carried through this arc becomes unset, and
                        // later arcs cannot bring it back.
                        set[side][in][to] = next_set[side][in][to];
                        sum[side][in][to] = next_set[side][in][to] ? next[side][in][to] : 0.0;
                    }
        }
        for (int slot = 0; slot < 8; ++slot) {
            const float want = expected.m_delays[slot];
            // Only slots set in the expected arc are compared, so a sum the path has beyond those
            // is not reported.
            if (want == KEVO_GRAPH_UNSET) continue;
            // Takes the slot index apart again: slot 6 gives side 1, in 1, to 0, which is max FR.
            const int side = slot / 4, in = (slot % 4) / 2, to = slot % 2;
            const bool have = set[side][in][to];
            // A difference equal to the tolerance still passes. A slot the path cannot reach
            // always counts as a difference and prints as a dash.
            if (have && std::fabs(sum[side][in][to] - want) <= tolerance) continue;
            consistent = false;
            out << label << ": " << item << " path " << p << ' ' << kevo_graph_slot_names[slot] << " expected ";
            kevo_graph_write_value(out, want);
            out << " ps, graph gives ";
            if (have)
                kevo_graph_write_value(out, static_cast<float>(sum[side][in][to]));
            else
                out << '-';
            out << " ps\n";
        }
    }
    return consistent;
}
