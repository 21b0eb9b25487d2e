// Timing weights: the timed connections' weights from the criticalities
// the timing hook answers, their weighted delay over the tile offsets, and
// the cost change of a move's timed connections.
#include "fitter_boxal/boxal_placer_detail.h"

long BOXAL_PLACER::conn_cost(std::uint32_t conn) const
{
    const float weight = m_conn_weight[conn];
    if (weight == 0.0f) return 0;
    const auto [driver, sink] = m_conn_atoms[conn];
    const XY a = m_atom_xy[std::size_t(driver)], b = m_atom_xy[std::size_t(sink)];
    const std::size_t dx = std::size_t(std::abs(a.x - b.x)), dy = std::size_t(std::abs(a.y - b.y));
    return std::lround(double(weight) * m_delay_tiles[dy * std::size_t(m_fabric->get_nx()) + dx]);
}

long BOXAL_PLACER::timing_delta(MOVE_STATE& s)
{
    s.moved_conns.clear();
    s.moved_conn_cost.clear();
    if (m_timed_begin.empty()) return 0;
    const std::vector<std::pair<int, MOLP_GID>>& changes = s.changes;
    long delta = 0;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const int atom = changes[k].first;
        for (std::uint32_t i = m_timed_begin[std::size_t(atom)]; i < m_timed_begin[std::size_t(atom) + 1]; ++i) {
            const std::uint32_t c = m_timed_conns[i];
            // Each connection once: one between two moved atoms was taken
            // with the first of them, one from an atom to itself (listed
            // twice in a row) at its first listing.
            const auto [driver, sink] = m_conn_atoms[c];
            const int other = driver == atom ? sink : driver;
            if (other == atom) {
                if (i > m_timed_begin[std::size_t(atom)] && m_timed_conns[i - 1] == c) continue;
            } else {
                bool seen = false;
                for (std::size_t j = 0; j < k && !seen; ++j) seen = changes[j].first == other;
                if (seen) continue;
            }
            const long now = conn_cost(c);
            s.moved_conns.push_back(c);
            s.moved_conn_cost.push_back(now);
            delta += now - m_conn_cost[c];
        }
    }
    return delta;
}

void BOXAL_PLACER::refresh_timing()
{
    if (m_timing == nullptr) return;
    const std::size_t nx = std::size_t(m_fabric->get_nx()), ny = std::size_t(m_fabric->get_ny());
    if (m_conn_begin.empty()) {
        // Connections, and the delay of each tile offset in tiles of the
        // delay of a one-tile connection.
        m_conn_begin.assign(m_nets.size() + 1, 0);
        for (std::size_t n = 0; n < m_nets.size(); ++n) {
            m_conn_begin[n + 1] = m_conn_begin[n] + std::uint32_t(m_nets[n].sinks.size());
            for (const auto& sink : m_nets[n].sinks) m_conn_atoms.emplace_back(m_nets[n].driver, sink.first);
        }
    }
    std::vector<std::vector<float>> criticality;
    const bool timed = m_timing->criticalities(m_atoms, m_nets, m_site_of_atom, *m_fabric, criticality) &&
                       criticality.size() == m_nets.size();
    if (timed) ++m_timing_refreshes;
    if (timed && m_delay_tiles.empty()) {
        // A connection costs its delay beyond that of one within a tile:
        // no move changes that part, and counted in, it outweighed the
        // wire (on MDS200 at 10^5 atoms, 730 times the wirelength), so
        // that the anneal's stop rule, which weighs the temperature
        // against the cost per net, ended it after six temperatures.
        const int base = std::max(0, m_timing->estimate_delay(0, 0));
        const double unit = std::max(1, m_timing->estimate_delay(1, 0) - base);
        m_delay_tiles.assign(nx * ny, 0.0f);
        for (std::size_t dy = 0; dy < ny; ++dy)
            for (std::size_t dx = 0; dx < nx; ++dx) {
                const int ps = m_timing->estimate_delay(int(dx), int(dy));
                m_delay_tiles[dy * nx + dx] = ps >= 0 ? float(std::max(0, ps - base) / unit) : float(dx + dy);
            }
    }
    // Connections of little criticality weigh nothing: a move then reads
    // only the ones that matter.
    constexpr double LEAST_WEIGHT = 0.01;
    m_conn_weight.assign(m_conn_atoms.size(), 0.0f);
    std::vector<std::uint32_t> count(m_atoms.size() + 1, 0);
    if (timed)
        for (std::size_t n = 0; n < m_nets.size(); ++n)
            for (std::size_t s = 0; s < m_nets[n].sinks.size() && s < criticality[n].size(); ++s) {
                const double crit = std::clamp(double(criticality[n][s]), 0.0, 1.0);
                const double weight = m_timing_tradeoff * std::pow(crit, m_criticality_exponent);
                if (weight < LEAST_WEIGHT) continue;
                const std::uint32_t c = m_conn_begin[n] + std::uint32_t(s);
                m_conn_weight[c] = float(weight);
                ++count[std::size_t(m_conn_atoms[c].first) + 1];
                ++count[std::size_t(m_conn_atoms[c].second) + 1];
            }
    for (std::size_t a = 0; a < m_atoms.size(); ++a) count[a + 1] += count[a];
    m_timed_begin = count;
    m_timed_conns.assign(count.back(), 0u);
    for (std::uint32_t c = 0; c < m_conn_atoms.size(); ++c) {
        if (m_conn_weight[c] == 0.0f) continue;
        m_timed_conns[count[std::size_t(m_conn_atoms[c].first)]++] = c;
        m_timed_conns[count[std::size_t(m_conn_atoms[c].second)]++] = c;
    }
    if (m_timed_conns.empty()) m_timed_begin.clear();
    m_conn_cost.assign(m_conn_atoms.size(), 0);
    m_cost -= m_timing_cost;
    m_timing_cost = 0;
    for (std::uint32_t c = 0; c < m_conn_cost.size(); ++c) {
        m_conn_cost[c] = conn_cost(c);
        m_timing_cost += m_conn_cost[c];
    }
    m_cost += m_timing_cost;
}
