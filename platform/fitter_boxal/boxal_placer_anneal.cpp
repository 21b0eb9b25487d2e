// The anneal schedule: the start temperature, the move window that
// follows the acceptance rate, the moves per temperature, the map and
// timing refreshes along the way, the stop rule, the greedy rounds that
// end it (median passes and improving moves), and the one-thread batches
// of moves along the Hilbert curve.
#include "fitter_boxal/boxal_placer_detail.h"

bool BOXAL_PLACER::median_target(int atom, int& tx, int& ty)
{
    // Nets with more pins than this are taken with their box as it stands
    // (the atom in it): one pin seldom moves a large net's box.
    constexpr std::uint32_t EXACT_PINS = 64;
    m_median_x.clear();
    m_median_y.clear();
    const ATOM_PLACE& place = m_atom_place[std::size_t(atom)];
    for (std::uint32_t i = place.pin_begin; i < place.pin_end; ++i) {
        const NET_PLACE& net = m_net_place[std::size_t(m_pins[i].net)];
        const std::uint32_t first = net.pin_begin, end = net.pin_end;
        int xmin = INT_MAX, xmax = INT_MIN, ymin = INT_MAX, ymax = INT_MIN;
        if (end - first <= EXACT_PINS) {
            for (std::uint32_t j = first; j < end; ++j) {
                const int other = m_net_pins[j];
                if (other == atom) continue;
                const XY at = m_atom_xy[std::size_t(other)];
                xmin = std::min(xmin, int(at.x));
                xmax = std::max(xmax, int(at.x));
                ymin = std::min(ymin, int(at.y));
                ymax = std::max(ymax, int(at.y));
            }
            if (xmin == INT_MAX) continue;
        } else {
            xmin = net.xmin, xmax = net.xmax, ymin = net.ymin, ymax = net.ymax;
        }
        m_median_x.push_back(xmin);
        m_median_x.push_back(xmax);
        m_median_y.push_back(ymin);
        m_median_y.push_back(ymax);
    }
    if (m_median_x.empty()) return false;
    // Of the 2k edges on an axis, any point from the k-th to the (k+1)-th
    // smallest adds the least to the k boxes.
    auto middle = [&](std::vector<int>& edges) {
        const std::size_t k = edges.size() / 2;
        std::nth_element(edges.begin(), edges.begin() + std::ptrdiff_t(k), edges.end());
        const int hi = edges[k];
        const int lo = *std::max_element(edges.begin(), edges.begin() + std::ptrdiff_t(k));
        return lo + random_below(hi - lo + 1);
    };
    tx = middle(m_median_x);
    ty = middle(m_median_y);
    return true;
}

long BOXAL_PLACER::median_pass(const std::vector<int>& movable)
{
    const int span = std::max(m_fabric->get_nx(), m_fabric->get_ny());
    long moved = 0;
    for (int u : movable) {
        const int atom = m_free_movers[std::size_t(u)];
        if (atom < 0) continue;
        MOVE_DRAW d;
        d.unit = u;
        d.atom = atom;
        int x = 0, y = 0;
        if (!median_target(d.atom, x, y)) continue;
        const XY at = m_atom_xy[std::size_t(d.atom)];
        d.dx = x - at.x;
        d.dy = y - at.y;
        if (d.dx == 0 && d.dy == 0) continue;
        d.pick = next_random() >> 11;
        if (try_move(u, span, 0.0, false, &d)) ++moved;
        ++m_moves;
    }
    return moved;
}

std::vector<int> BOXAL_PLACER::movable_units() const
{
    std::vector<int> movable;
    for (std::size_t u = 0; u < m_units.size(); ++u) {
        const UNIT& unit = m_units[u];
        const bool can_move = unit.atoms.size() > 1
                                  ? unit.choices() > 1
                                  : !m_allowed[std::size_t(unit.atoms.front())].constrained ||
                                        m_allowed[std::size_t(unit.atoms.front())].sites.size() > 1;
        if (can_move) movable.push_back(static_cast<int>(u));
    }
    return movable;
}

void BOXAL_PLACER::anneal(const OPTIONS& options, bool compact)
{
    const std::vector<int> movable = movable_units();
    if (movable.empty() || m_nets.empty()) return;
    refresh_timing();
    const int n = static_cast<int>(movable.size());
    const int max_rlim = std::max(m_fabric->get_nx(), m_fabric->get_ny());
    // A late placement only repairs what changed: a few moves per unit, a
    // cool start and a small window.
    // A placement made again against the wires a routing overused spreads
    // the design where the router ran short: it anneals the last placement
    // as the relaxed start is annealed (the window from the device's size
    // to the power COMPACT_START_WINDOW, the temperature measured from the
    // moves there), at RESPREAD_SPREADS of the moves' spread and
    // RESPREAD_SHARE of the moves a temperature, with the overused tiles in
    // the wire map throughout. The cool refinement it replaces (a 3-tile
    // window, 3 * inner_num tries a unit) moved too little to take the
    // wire out of those tiles: at 10^5 atoms on KVS160 it took the overuse
    // after the router's first iteration from 92,292 to 91,926.
    const bool respread = options.refine && !m_routed_excess_across.empty();
    const bool cool = options.refine && !respread;
    constexpr double RESPREAD_SPREADS = 0.025;
    constexpr double RESPREAD_SHARE = 0.5;
    // A late placement tries 1.25 moves a unit at the default inner_num.
    constexpr double LATE_SHARE = 1.0 / 3.2;
    // Moves grow with the units to the power 1.25 up to MOVES_KNEE units, and
    // beyond it in proportion, at that size's tries per unit, up to
    // LARGE_TRIES_KNEE units; from there the tries a unit (all of the anneal's
    // counts) grow as the units' multiple of LARGE_TRIES_KNEE to the power
    // LARGE_TRIES_GROWTH: twice at 10^5 units. The start (the relaxed one)
    // already draws a large design together, and at 10^5 atoms a count growing as
    // at 10^4 made the anneal alone take five minutes on a busy machine; but the
    // wire the router must find room for in the middle of a full die follows the
    // placement's quality. At 10^5 atoms on KVS160 (cores 7 to 9, load 6 to 12),
    // twice the tries a unit left 4 % less wirelength (984,054 against
    // 1,028,002), 3 % less overuse after the first routing iteration (89,254
    // against 92,292) and 20 % less after the ninth (17,857 against 22,264; the
    // work bound then stopped the eleventh with 13,736 left, where it had stopped
    // the tenth), for 412 s of processor time in the place stage instead of
    // 250 s. Spreading the design otherwise did no better: fill targets weighed 48
    // (or 0), a steeper wire map (from 0.45, slope 40, at most 80 times) or fill
    // targets lowered where the map is high left 1 to 9 % more overuse after the
    // first iteration, and from 4 % less to 9 % more after the ninth (with the
    // weight of an atom past its target raised there too, it does help: see
    // OPTIONS::fill_demand_exponent).
    constexpr double MOVES_PER_INNER_NUM = 2.0;
    constexpr double MOVES_GROWTH = 1.25;
    constexpr double MOVES_KNEE = 10000.0;
    constexpr double LARGE_TRIES_KNEE = 20000.0;
    constexpr double LARGE_TRIES_GROWTH = 0.43;
    const double inner_num =
        options.inner_num * std::pow(std::max(1.0, double(n) / LARGE_TRIES_KNEE), LARGE_TRIES_GROWTH);
    const double grown = std::min(double(n), MOVES_KNEE);
    const double scale = cool ? LATE_SHARE * double(n)
                              : (respread ? RESPREAD_SHARE : 1.0) * MOVES_PER_INNER_NUM * std::pow(grown, MOVES_GROWTH) *
                                    (double(n) / grown);
    const long moves_per_temperature = std::max(16L, static_cast<long>(inner_num * scale));
    // From the relaxed start, moves across the device are all turned down
    // (well under 1 % of the first temperature's at 10^4 atoms) and only
    // cost time: the window starts at the device's size to this power
    // (30 tiles of 100), which skips the same share of the temperatures
    // the window takes to shrink on every device.
    constexpr double COMPACT_START_WINDOW = 0.74;
    const bool small_window = compact || respread;
    double rlim = cool           ? std::min(3, max_rlim)
                  : small_window ? std::max(1.0, std::pow(double(max_rlim), COMPACT_START_WINDOW))
                                 : max_rlim;

    // Starting temperature: a twentieth of the spread of the cost changes
    // of random moves within the first window from the start (measured, not
    // taken). The start already lays connected atoms out together: hotter,
    // the anneal first scatters it and then needs far more moves to do as
    // well.
    // From a large design's linear-order start (see connected_start), half
    // that: at 10^5 atoms its moves scatter the start's layout at 0.05 (on
    // KVS160, 891,804 tiles of wirelength at the anneal's end against
    // 844,503; on MDS200, 840,000 in 135.6 s against 830,787 in 100.2 s);
    // at a quarter it ended at 892,219 on KVS160.
    constexpr double START_SPREADS = 0.05;
    constexpr double LINEAR_START_SPREADS = 0.025;
    double temperature;
    if (cool) {
        temperature = 0.01 * double(std::max(1L, m_cost)) / double(m_nets.size());
    } else {
        double sum = 0.0, sum2 = 0.0;
        int measured = 0;
        for (int i = 0; i < n; ++i) {
            try_move(movable[std::size_t(random_below(n))], static_cast<int>(rlim), 0.0, true);
            ++m_moves;
            if (!m_last_evaluated) continue;
            const double d = double(m_last_delta);
            sum += d;
            sum2 += d * d;
            ++measured;
        }
        const double mean = measured > 0 ? sum / measured : 0.0;
        const double spread = measured > 1 ? std::sqrt(std::max(0.0, sum2 / measured - mean * mean)) : 1.0;
        const double share = respread ? RESPREAD_SPREADS : m_linear_start ? LINEAR_START_SPREADS : START_SPREADS;
        temperature = share * std::max(spread, 1.0);
    }

    // Ends when the temperature is small beside the cost per net, or when
    // the cost has not improved by a thousandth for a few temperatures at
    // the smallest window.
    constexpr int MAX_TEMPERATURES = 1000;
    // The window may shrink from the device's size to one tile in about
    // WINDOW_TEMPERATURES temperatures whatever the device's size: a fixed
    // bound per temperature would add temperatures as the device grows. On
    // small devices it shrinks by at most a tenth a temperature.
    constexpr double WINDOW_TEMPERATURES = 30.0;
    const double min_window_factor = std::min(0.9, std::pow(double(max_rlim), -1.0 / WINDOW_TEMPERATURES));
    // While the window shrinks, the temperature falls with it as it would
    // by 0.95 a temperature beside a window shrinking by a tenth: the same
    // path of temperature against window on every device, in fewer steps
    // on large ones.
    const double window_cooling = std::pow(min_window_factor, std::log(0.95) / std::log(0.9));
    constexpr int STILL_TEMPERATURES = 4;
    // Once the window is down to one tile, moves only trade atoms between
    // neighbouring tiles, and a few do as well as many: at 10^4 atoms, a
    // third of the moves there gives up half a per cent of wirelength,
    // and saves a seventh of the anneal. Nor do they need more tries a
    // unit on a larger design: at most 3 * inner_num a unit, a third of
    // the count at 10^3 atoms (at 10^4, 12 tries a unit instead of 26
    // give up 0.06 % of wirelength).
    constexpr double SMALLEST_WINDOW_SHARE = 0.3;
    constexpr double SMALLEST_WINDOW_TRIES_PER_INNER_NUM = 3.0;
    const long moves_at_smallest_window =
        cool ? moves_per_temperature
             : std::max(16L, std::min(static_cast<long>(SMALLEST_WINDOW_SHARE * double(moves_per_temperature)),
                                      static_cast<long>(SMALLEST_WINDOW_TRIES_PER_INNER_NUM * inner_num * n)));
    // Port use beyond a block's capacity weighs more at each temperature
    // while there is some, up to OVERUSE_WEIGHT_CAP: light at first, so
    // that the anneal may pass through crowded blocks while it draws the
    // design together, then enough that it spreads the crowd out itself
    // while it still has the temperature and window to do it well. Left to
    // the pass after the anneal, the same overuse costs far more wire.
    constexpr double OVERUSE_WEIGHT_GROWTH = 1.25;
    constexpr long OVERUSE_WEIGHT_CAP = 1024;
    // The anneal starts from the wire demand of the start placement.
    if (update_congestion()) {
        rescore_wires();
        fill_by_demand();
    }
    long best_cost = m_cost;
    int still = 0;
    const int refresh_every = std::max(1, options.timing_refresh_temperatures);
    int since_refresh = 0;
    while (m_temperatures < MAX_TEMPERATURES) {
        ++m_temperatures;
        if (m_timing != nullptr && ++since_refresh > refresh_every) {
            // The best cost so far is taken at the new weights too.
            const long before = m_cost;
            refresh_timing();
            best_cost += m_cost - before;
            since_refresh = 1;
        }
        // The map follows the placement at every temperature, to the end:
        // the moves between neighbouring tiles at the smallest window still
        // move wire into or out of the tiles past the threshold. Frozen
        // there, a low-fill design with connections spanning it drew back
        // into as small a region as its wirelength liked (10^4 atoms at
        // Rent 0.75 on KVS160 stayed at 690 shared elements after three
        // placements of 21 routing iterations each).
        if (m_temperatures > 1 && update_congestion()) {
            // As with the timing: the best cost so far at the new map too.
            const long before = m_cost;
            rescore_wires();
            fill_by_demand();
            best_cost += m_cost - before;
        }
        const long moves = rlim > 1.0 ? moves_per_temperature : moves_at_smallest_window;
        const long accepted = try_moves(movable, moves, static_cast<int>(rlim), temperature);
        const double rate = double(accepted) / double(moves);
        if (rate > 0.96) temperature *= 0.5;
        else if (rate > 0.8) temperature *= 0.9;
        else if (rlim > 1.0) temperature *= window_cooling;
        else if (rate > 0.15) temperature *= 0.95;
        else temperature *= 0.8;
        // The window follows the acceptance rate towards 0.44, but shrinks
        // by no more than min_window_factor a temperature: from the cool
        // start most moves are turned down, yet the few long ones taken are what draws the
        // design together; shrunk at once, the rest of the anneal only
        // shuffles atoms between neighbouring tiles.
        rlim = std::clamp(rlim * std::max(min_window_factor, 1.0 - 0.44 + rate), 1.0, double(max_rlim));
        BOXAL_PROGRESS::tick("place", [&] {
            // The window shrinks from the whole device to one tile over the
            // anneal: its logarithm is the share still to go.
            const double left = max_rlim > 1 ? std::log(rlim) / std::log(double(max_rlim)) : 0.0;
            char text[160];
            std::snprintf(text, sizeof text,
                          "temperature %d (%.3g), cost %.3g, accepted %.0f %%, window %.0f tiles, about %.0f %% done",
                          m_temperatures, temperature, double(m_cost), 100.0 * rate, rlim, 100.0 * (1.0 - left));
            std::string line(text);
            if (m_congestion_on) {
                std::snprintf(text, sizeof text, ", %ld tiles want more than %.0f %% of their wires (at most %.0f %%)",
                              m_congested_tiles, 100.0 * m_congestion_threshold, 100.0 * m_worst_demand);
                line += text;
            }
            return line;
        });
        if (m_overuse > 0 && m_overuse_weight < OVERUSE_WEIGHT_CAP) {
            // The best cost so far is taken at the new weight too, as if it
            // had the present overuse.
            const long weight = std::min(
                OVERUSE_WEIGHT_CAP,
                std::max(m_overuse_weight + 1, std::lround(double(m_overuse_weight) * OVERUSE_WEIGHT_GROWTH)));
            const long rise = (weight - m_overuse_weight) * m_overuse;
            m_overuse_weight = weight;
            m_cost += rise;
            best_cost += rise;
        }
        if (m_cost == 0 || temperature < 0.005 * double(m_cost) / double(m_nets.size())) break;
        if (double(m_cost) < 0.999 * double(best_cost)) {
            best_cost = m_cost;
            still = 0;
        } else if (rlim <= 1.0 && ++still >= STILL_TEMPERATURES) {
            break;
        }
        best_cost = std::min(best_cost, m_cost);
    }
    // Greedy rounds take only what does not cost: each free atom sent to the
    // middle of its nets (a few rounds, while they still move atoms), then
    // random moves between neighbouring tiles. Those find what they can in
    // a few dozen tries a unit whatever the design's size (at 10^4 atoms,
    // 40 a unit give up 0.05 % of wirelength against a temperature's
    // count, 86 a unit), so they are counted per unit.
    refresh_timing();
    greedy_rounds(options, movable, moves_per_temperature);
    // What follows (and what the placement reports) is the plain
    // wirelength.
    if (m_congestion_on) {
        m_congestion_on = false;
        rescore_wires();
    }
    BOXAL_PROGRESS::note("place", [&] {
        char text[200];
        std::snprintf(text, sizeof text,
                      "annealed: %d temperatures, %ld moves of %d movable units (%s), wirelength %ld, timing cost %ld",
                      m_temperatures, m_moves, n, moves_in_regions(movable) ? "in regions on every thread" : "on one thread",
                      m_wirelength, m_timing_cost);
        return std::string(text);
    });
}

void BOXAL_PLACER::greedy_rounds(const OPTIONS& options, const std::vector<int>& movable, long moves_cap)
{
    constexpr int MEDIAN_PASSES = 4;
    constexpr double GREEDY_TRIES_PER_INNER_NUM = 10.0;
    for (int pass = 0; pass < MEDIAN_PASSES; ++pass)
        if (median_pass(movable) == 0) break;
    const long n = static_cast<long>(movable.size());
    const long greedy_moves =
        std::min(moves_cap, std::max(16L, static_cast<long>(GREEDY_TRIES_PER_INNER_NUM * options.inner_num * double(n))));
    try_moves(movable, greedy_moves, 1, 0.0);
}

long BOXAL_PLACER::try_moves(const std::vector<int>& movable, long count, int rlim, double temperature)
{
    if (moves_in_regions(movable)) return try_moves_in_regions(movable, count, rlim, temperature);
    // A move of a lone free atom reads, one after the other, its unit's
    // record, its atom's record, its pins, the target tile's sites, the
    // target site's block, the atom there and the boxes of the nets, all
    // scattered over memory: done one at a time, a move spends most of its
    // time waiting for them. So the moves are drawn a few ahead, and each
    // step fetches the next level of the moves to come while this one runs.
    // The target is fetched from where the atom was when it was drawn; the
    // move itself starts from where the atom is when it runs.
    const int n = static_cast<int>(movable.size());
    // On a large design, moves drawn over all units read the atoms', nets'
    // and sites' records all over memory, far more than the core's cache
    // holds, and each move waits for most of them. So the units are taken
    // in the order of the Hilbert curve over where they sit, and the
    // moves come in batches, each drawn from a stretch of that order: one
    // part of the device, whose records stay in cache for the batch. Each
    // batch starts half a stretch further along the curve than the last,
    // so that half its records are still in cache, and the sweep gives
    // every unit the same share of the draws.
    const bool batched = n > MOVE_WINDOW;
    std::vector<int> ordered;
    if (batched) {
        const std::uint32_t side = boxal_hilbert_side(m_fabric->get_nx(), m_fabric->get_ny());
        std::vector<std::pair<std::uint64_t, int>> keyed(movable.size());
        for (std::size_t i = 0; i < movable.size(); ++i) {
            const int unit = movable[i];
            const int atom = m_free_movers[std::size_t(unit)];
            const XY at = m_atom_xy[std::size_t(atom >= 0 ? atom : m_units[std::size_t(unit)].atoms.front())];
            keyed[i] = {boxal_hilbert_index(side, std::uint32_t(at.x), std::uint32_t(at.y)), unit};
        }
        std::sort(keyed.begin(), keyed.end());
        ordered.resize(keyed.size());
        for (std::size_t i = 0; i < keyed.size(); ++i) ordered[i] = keyed[i].second;
    }
    const std::vector<int>& units = batched ? ordered : movable;
    m_movers.resize(units.size());
    m_mover_of_atom.assign(m_atoms.size(), -1);
    for (std::size_t i = 0; i < units.size(); ++i) {
        MOVER& mover = m_movers[i];
        mover.unit = units[i];
        mover.atom = m_free_movers[std::size_t(mover.unit)];
        if (mover.atom < 0) continue;
        const ATOM_PLACE& place = m_atom_place[std::size_t(mover.atom)];
        mover.sites = place.free_sites;
        mover.pin_begin = place.pin_begin;
        mover.x = place.x;
        mover.y = place.y;
        m_mover_of_atom[std::size_t(mover.atom)] = static_cast<int>(i);
    }
    m_serial.rng = m_rng;
    const long accepted = run_moves(m_serial, m_movers.data(), n, count, rlim, temperature);
    m_rng = m_serial.rng;
    fold(m_serial);
    return accepted;
}

long BOXAL_PLACER::run_moves(MOVE_STATE& s, MOVER* movers, int n, long count, int rlim, double temperature)
{
    constexpr long DEPTH = 5;
    s.movers = movers;
    const bool batched = n > MOVE_WINDOW;
    // Moves per batch: near MOVE_BATCH, and such that the call's moves
    // sweep the curve a whole number of times.
    long batch = 0;
    if (batched) {
        const long steps = (n + MOVE_WINDOW / 2 - 1) / (MOVE_WINDOW / 2);
        const long sweeps = std::max(1L, std::lround(double(count) / double(steps * MOVE_BATCH)));
        batch = std::max(1L, (count + sweeps * steps - 1) / (sweeps * steps));
    }
    MOVE_DRAW ring[DEPTH];
    const int ny = m_fabric->get_ny(), nx = m_fabric->get_nx();
    long accepted = 0;
    int window_start = 0;
    for (long i = -(DEPTH - 1); i < count; ++i) {
        if (const long k = i + 1; k >= 0 && k < count && ring[k % DEPTH].atom >= 0) {
            MOVE_DRAW& d = ring[k % DEPTH];
            if (d.to_in_bucket != nullptr) d.to = *d.to_in_bucket;
            d.target_known = true;
            if (d.to != MOLP_ILLEGAL_GID) {
                const BLOCK& block = m_block[molp_gid_index(d.to)];
                if (block.atom >= 0) __builtin_prefetch(&m_atom_place[std::size_t(block.atom)]);
                if (block.port >= 0) __builtin_prefetch(&m_ports[std::size_t(block.port)]);
            }
            const ATOM_PLACE& place = m_atom_place[std::size_t(d.atom)];
            for (std::uint32_t p = place.pin_begin; p < place.pin_end; ++p)
                __builtin_prefetch(&m_net_place[std::size_t(m_pins[p].net)]);
        }
        if (const long k = i + 2; k >= 0 && k < count && ring[k % DEPTH].atom >= 0) {
            // The target's block; where the tile's sites are not numbered
            // in a row, the site itself first.
            MOVE_DRAW& d = ring[k % DEPTH];
            const TILE_BUCKET bucket = *d.bucket;
            const std::uint32_t sites = bucket.count & ~CONSECUTIVE;
            d.to = MOLP_ILLEGAL_GID;
            d.to_in_bucket = nullptr;
            if (sites > 0) {
                const std::uint32_t at = std::uint32_t(d.pick % sites);
                if ((bucket.count & CONSECUTIVE) != 0) {
                    d.to = bucket.first + at;
                    __builtin_prefetch(&m_block[molp_gid_index(d.to)]);
                } else {
                    d.to_in_bucket = &d.sites->by_tile[bucket.first + at];
                    __builtin_prefetch(d.to_in_bucket);
                }
            }
            if (const std::int32_t port = m_atom_place[std::size_t(d.atom)].port; port >= 0)
                __builtin_prefetch(&m_ports[std::size_t(port)]);
        }
        if (const long k = i + 3; k >= 0 && k < count) {
            MOVE_DRAW& d = ring[k % DEPTH];
            const MOVER& mover = movers[d.slot];
            d.unit = mover.unit;
            d.atom = mover.atom;
            if (d.atom >= 0) {
                if (!s.bounded) {
                    d.dx = draw_below(s.rng, 2 * rlim + 1) - rlim;
                    d.dy = draw_below(s.rng, 2 * rlim + 1) - rlim;
                } else {
                    // The window within the region.
                    const int lo_x = std::max(-rlim, s.x0 - mover.x), hi_x = std::min(rlim, s.x1 - mover.x);
                    const int lo_y = std::max(-rlim, s.y0 - mover.y), hi_y = std::min(rlim, s.y1 - mover.y);
                    d.dx = lo_x + draw_below(s.rng, hi_x - lo_x + 1);
                    d.dy = lo_y + draw_below(s.rng, hi_y - lo_y + 1);
                }
                d.pick = draw_random(s.rng) >> 11;
                d.sites = mover.sites;
                const int x = std::clamp(mover.x + d.dx, 0, nx - 1), y = std::clamp(mover.y + d.dy, 0, ny - 1);
                d.at_x = mover.x;
                d.at_y = mover.y;
                d.tile_x = std::int16_t(x);
                d.tile_y = std::int16_t(y);
                d.target_known = false;
                d.bucket = &mover.sites->tiles[std::size_t(x) * ny + y];
                __builtin_prefetch(d.bucket);
                __builtin_prefetch(&m_atom_place[std::size_t(d.atom)]);
                __builtin_prefetch(&m_pins[mover.pin_begin]);
            }
        }
        if (const long k = i + 4; k >= 0 && k < count) {
            MOVE_DRAW& d = ring[k % DEPTH];
            if (!batched) {
                d.slot = draw_below(s.rng, n);
            } else {
                if (k == 0) window_start = draw_below(s.rng, n);
                else if (k % batch == 0) window_start = (window_start + MOVE_WINDOW / 2) % n;
                d.slot = window_start + draw_below(s.rng, MOVE_WINDOW);
                if (d.slot >= n) d.slot -= n;
            }
            __builtin_prefetch(&movers[d.slot]);
        }
        if (i < 0) continue;
        const MOVE_DRAW& d = ring[i % DEPTH];
        if (move_unit(s, d.unit, rlim, temperature, false, d.atom >= 0 ? &d : nullptr)) ++accepted;
        ++s.moves;
    }
    return accepted;
}
