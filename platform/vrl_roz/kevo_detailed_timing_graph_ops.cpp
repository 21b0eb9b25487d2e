/*
 * Edits and measures a list of timing paths, each a start node followed by steps holding an arc
 * and the node it leads to. An arc has four min delays, then four max, with a sentinel where a
 * transition cannot pass. Some methods reshape the path list, others rewrite delay slots in place.
 * Slots cleared by constrain_unateness can strand transitions further on;
 * propagate_illegal_transitions clears those, and is_legal tells whether something still gets
 * through.
 */
#include "vrl_roz/kevo_detailed_timing_graph.h"

#include <algorithm>
#include <utility>

// An empty graph first gets one empty path, so that the arc has somewhere to go.
void KEVO_DETAILED_TIMING_GRAPH::prepend_arc(const KEVO_DETAILED_TIMING_NODE& node, const KEVO_DETAILED_TIMING_ARC& arc)
{
    if (m_paths.empty()) m_paths.push_back(PATH{});
    for (PATH& path : m_paths) path.m_steps.insert(path.m_steps.begin(), STEP{arc, node});
}

// Once MAX_PATHS is reached, the other graph's remaining paths are silently dropped.
void KEVO_DETAILED_TIMING_GRAPH::merge_paths(const KEVO_DETAILED_TIMING_GRAPH& other)
{
    for (const PATH& path : other.m_paths) {
        if (m_paths.size() >= MAX_PATHS) break;
        m_paths.push_back(path);
    }
}

// Chains the max slots arc by arc, keeping the largest sum per pair of start and current
// transition. With rise-fall 2 alone on the first arc, then rise-rise 9 and fall-rise 3, the
// result is 5: nothing rises after the first arc, so the 9 is unreachable. No steps give 0, a
// blocked path gives unset.
float KEVO_DETAILED_TIMING_GRAPH::get_path_max_delay(std::size_t index) const
{
    constexpr float unset = KEVO_DETAILED_TIMING_ARC::UNSET;
    // late[in][out]: the largest sum from input transition `in`.
    float late[2][2] = {{0.0f, unset}, {unset, 0.0f}};
    for (const STEP& step : m_paths.at(index).m_steps) {
        float next[2][2] = {{unset, unset}, {unset, unset}};
        for (int in = 0; in < 2; ++in)
            for (int mid = 0; mid < 2; ++mid)
                for (int to = 0; to < 2; ++to) {
                    const float arc = step.m_arc.m_delays[4 + mid * 2 + to];
                    if (late[in][mid] == unset || arc == unset) continue;
                    next[in][to] = std::max(next[in][to], late[in][mid] + arc);
                }
        std::copy(&next[0][0], &next[0][0] + 4, &late[0][0]);
    }
    float worst = unset;
    for (const auto& row : late)
        for (float value : row) worst = std::max(worst, value);
    return worst;
}

// Keeps the path with the largest max delay; the strict comparison lets the earliest win a tie.
void KEVO_DETAILED_TIMING_GRAPH::isolate_critical_paths()
{
    if (m_paths.size() < 2) return;
    std::size_t best = 0;
    float best_delay = get_path_max_delay(0);
    for (std::size_t p = 1; p < m_paths.size(); ++p) {
        const float delay = get_path_max_delay(p);
        if (delay > best_delay) {
            best = p;
            best_delay = delay;
        }
    }
    PATH kept = std::move(m_paths[best]);
    m_paths.clear();
    m_paths.push_back(std::move(kept));
}

void KEVO_DETAILED_TIMING_GRAPH::prepend_paths(const KEVO_DETAILED_TIMING_GRAPH& other)
{
    KEVO_DETAILED_TIMING_GRAPH joined = other;
    joined.unsafe_append_paths(*this);
    m_paths.swap(joined.m_paths);
}

// Source A with steps (a1, B), (a2, C) becomes source C with steps (a2, B), (a1, A). Delays inside
// the arcs are untouched; transpose_delays handles those.
void KEVO_DETAILED_TIMING_GRAPH::transpose()
{
    for (PATH& path : m_paths) {
        if (path.m_steps.empty()) continue;
        // Nodes n0..nk and arcs a1..ak become nk..n0 with arcs ak..a1.
        std::vector<KEVO_DETAILED_TIMING_NODE> nodes;
        nodes.reserve(path.m_steps.size() + 1);
        nodes.push_back(path.m_src);
        for (const STEP& step : path.m_steps) nodes.push_back(step.m_node);
        std::vector<STEP> steps;
        steps.reserve(path.m_steps.size());
        for (std::size_t i = path.m_steps.size(); i-- > 0;) steps.push_back(STEP{path.m_steps[i].m_arc, nodes[i]});
        path.m_src = nodes.back();
        path.m_steps.swap(steps);
    }
}

// Seen backwards, a rise-fall arc is a fall-rise one; rise-rise and fall-fall read the same both
// ways.
void KEVO_DETAILED_TIMING_GRAPH::transpose_delays()
{
    for (PATH& path : m_paths)
        for (STEP& step : path.m_steps) {
            float* d = step.m_arc.m_delays;
            std::swap(d[KEVO_DETAILED_TIMING_ARC::MIN_RF], d[KEVO_DETAILED_TIMING_ARC::MIN_FR]);
            std::swap(d[KEVO_DETAILED_TIMING_ARC::MAX_RF], d[KEVO_DETAILED_TIMING_ARC::MAX_FR]);
        }
}

void KEVO_DETAILED_TIMING_GRAPH::swap_min_max_delays()
{
    for (PATH& path : m_paths)
        for (STEP& step : path.m_steps)
            for (int i = 0; i < 4; ++i) std::swap(step.m_arc.m_delays[i], step.m_arc.m_delays[i + 4]);
}

// For unateness 1 the first arc keeps only its inverting slots and the later arcs only their
// straight ones, so a path inverts exactly once. Any other value leaves straight slots throughout.
void KEVO_DETAILED_TIMING_GRAPH::constrain_unateness(int unateness)
{
    constexpr float unset = KEVO_DETAILED_TIMING_ARC::UNSET;
    for (PATH& path : m_paths)
        for (std::size_t i = 0; i < path.m_steps.size(); ++i) {
            float* d = path.m_steps[i].m_arc.m_delays;
            const bool keep_inverting = unateness == 1 && i == 0;
            for (int side = 0; side < 2; ++side) {
                const int base = side * 4;
                if (keep_inverting) {
                    d[base + 0] = unset; // RR
                    d[base + 3] = unset; // FF
                } else {
                    d[base + 1] = unset; // RF
                    d[base + 2] = unset; // FR
                }
            }
        }
}

// Walks forward, min and max apart, clearing slots whose input transition cannot arrive. If the
// first arc has only rise-rise, the next one loses fall-rise and fall-fall.
void KEVO_DETAILED_TIMING_GRAPH::propagate_illegal_transitions()
{
    constexpr float unset = KEVO_DETAILED_TIMING_ARC::UNSET;
    for (PATH& path : m_paths)
        for (int side = 0; side < 2; ++side) {
            // Transitions (0 rise, 1 fall) that can be present at the current node.
            bool reach[2] = {true, true};
            for (STEP& step : path.m_steps) {
                bool next[2] = {false, false};
                for (int in = 0; in < 2; ++in)
                    for (int out = 0; out < 2; ++out) {
                        float& slot = step.m_arc.m_delays[side * 4 + in * 2 + out];
                        // Cleared before the test below, so that a dead slot does not mark its
                        // output as reachable.
                        if (!reach[in]) slot = unset;
                        if (slot != unset) next[out] = true;
                    }
                reach[0] = next[0];
                reach[1] = next[1];
            }
        }
}

// Each path needs one unbroken chain of set slots, on the min or the max side. A path without
// steps passes, and so does an empty graph.
bool KEVO_DETAILED_TIMING_GRAPH::is_legal() const
{
    constexpr float unset = KEVO_DETAILED_TIMING_ARC::UNSET;
    for (const PATH& path : m_paths) {
        bool passes = false;
        for (int side = 0; side < 2 && !passes; ++side) {
            bool reach[2] = {true, true};
            for (const STEP& step : path.m_steps) {
                bool next[2] = {false, false};
                for (int in = 0; in < 2; ++in)
                    for (int out = 0; out < 2; ++out)
                        if (reach[in] && step.m_arc.m_delays[side * 4 + in * 2 + out] != unset) next[out] = true;
                reach[0] = next[0];
                reach[1] = next[1];
            }
            passes = reach[0] || reach[1];
        }
        if (!passes) return false;
    }
    return true;
}
