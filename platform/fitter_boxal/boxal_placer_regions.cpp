// Parallel regions: the rounds of a large design's moves that cut the die
// into regions moved on all threads, each with its own random stream and
// its own view of the nets and timed connections that leave it, and
// reconciled in a fixed order, so that the result does not depend on the
// number of threads.
#include "fitter_boxal/boxal_placer_detail.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

namespace {

// BODY over the blocked ranges of [FIRST, LAST) on oneTBB's threads; the
// hand-off to them and back is told to ThreadSanitizer, so that the caller
// may read what the bodies wrote once the call returns.
template <typename INDEX, typename BODY>
void boxal_parallel_for(INDEX first, INDEX last, INDEX grain, const BODY& body)
{
    if (!(first < last)) return;
    // oneTBB keeps a reference to this closure, never a copy made on one of
    // its threads.
    const auto each = [&body](const oneapi::tbb::blocked_range<INDEX>& range) {
        const PUT_PARALLEL_HAND_OFF::BODY hand_off;
        body(range);
    };
    const PUT_PARALLEL_HAND_OFF hand_off;
    oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<INDEX>(first, last, grain), each);
}

} // namespace

bool BOXAL_PLACER::moves_in_regions(const std::vector<int>& movable) const
{
    constexpr int MIN_SIDE = 4 * REGION_STRIPS;
    return m_parallel_units > 0 && movable.size() >= m_parallel_units && m_ports_in_tiles &&
           m_fabric->get_nx() >= MIN_SIDE && m_fabric->get_ny() >= MIN_SIDE &&
           m_atoms.size() < std::size_t(std::numeric_limits<int>::max() / 2);
}

long BOXAL_PLACER::try_moves_in_regions(const std::vector<int>& movable, long count, int rlim, double temperature)
{
    const double n = double(movable.size());
    const long rounds = std::max(1L, std::lround(double(count) / (ROUND_MOVES_PER_UNIT * n)));
    long accepted = 0;
    for (long r = 0; r < rounds; ++r) accepted += run_round(movable, count * (r + 1) / rounds - count * r / rounds, rlim, temperature);
    return accepted;
}

long BOXAL_PLACER::run_round(const std::vector<int>& movable, long count, int rlim, double temperature)
{
    ++m_region_rounds;
    using oneapi::tbb::blocked_range;
    const int nx = m_fabric->get_nx(), ny = m_fabric->get_ny();
    const std::size_t atoms = m_atoms.size(), nets = m_nets.size();
    const int ghost = static_cast<int>(atoms); // atom a seen from outside its region: ghost + a
    // The cuts: strips of W tiles from a random offset on, the strip
    // before the first cut narrower (empty at offset 0).
    const int wx = (nx + REGION_STRIPS - 1) / REGION_STRIPS, wy = (ny + REGION_STRIPS - 1) / REGION_STRIPS;
    const int ox = random_below(wx), oy = random_below(wy);
    const std::uint64_t round_seed = next_random();
    const int sx = 1 + (nx - ox + wx - 1) / wx, sy = 1 + (ny - oy + wy - 1) / wy;
    const int regions = sx * sy;
    static_assert((REGION_STRIPS + 1) * (REGION_STRIPS + 1) <= 128, "a net's regions are kept in 128 bits");
    auto region_of = [&](XY at) {
        const int ix = at.x < ox ? 0 : (at.x - ox) / wx + 1, iy = at.y < oy ? 0 : (at.y - oy) / wy + 1;
        return ix * sy + iy;
    };
    if (m_net_pin_entry.size() != m_net_pins.size()) {
        // Per pin of a net, the atom's record of its pins on the net (at
        // its first listing on the net only).
        m_net_pin_entry.assign(m_net_pins.size(), NO_ENTRY);
        std::vector<std::uint32_t> seen(atoms, std::uint32_t(-1));
        for (std::size_t net = 0; net < nets; ++net)
            for (std::uint32_t i = m_net_place[net].pin_begin; i < m_net_place[net].pin_end; ++i) {
                const int a = m_net_pins[i];
                if (seen[std::size_t(a)] == net) continue;
                seen[std::size_t(a)] = std::uint32_t(net);
                const ATOM_PLACE& at = m_atom_place[std::size_t(a)];
                for (std::uint32_t p = at.pin_begin; p < at.pin_end; ++p)
                    if (m_pins[p].net == static_cast<int>(net)) {
                        m_net_pin_entry[i] = p;
                        break;
                    }
            }
    }
    m_round_region.resize(atoms);
    boxal_parallel_for<std::size_t>(0, atoms, 4096, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t a = range.begin(); a < range.end(); ++a) m_round_region[a] = std::uint16_t(region_of(m_atom_xy[a]));
    });

    // The lone free atoms by region, each region's along the Hilbert curve;
    // the other movable units move after the regions.
    // The keys on all threads; the other units (no key) then leave the
    // list in its order.
    const std::uint32_t side = boxal_hilbert_side(nx, ny);
    constexpr std::uint64_t NO_KEY = ~std::uint64_t(0);
    std::vector<std::pair<std::uint64_t, int>> keyed(movable.size());
    boxal_parallel_for<std::size_t>(0, movable.size(), 4096, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            const int u = movable[i];
            const int a = m_free_movers[std::size_t(u)];
            if (a < 0) {
                keyed[i] = {NO_KEY, u};
                continue;
            }
            const XY at = m_atom_xy[std::size_t(a)];
            keyed[i] = {(std::uint64_t(m_round_region[std::size_t(a)]) << 40) |
                            boxal_hilbert_index(side, std::uint32_t(at.x), std::uint32_t(at.y)),
                        u};
        }
    });
    std::vector<int> others;
    {
        std::size_t kept = 0;
        for (const auto& key : keyed) {
            if (key.first == NO_KEY) others.push_back(key.second);
            else keyed[kept++] = key;
        }
        keyed.resize(kept);
    }
    // By region, then each region's along the curve.
    std::vector<int> region_first(std::size_t(regions) + 1, 0);
    for (std::size_t i = 0; i < keyed.size(); ++i) ++region_first[std::size_t(keyed[i].first >> 40) + 1];
    for (int r = 0; r < regions; ++r) region_first[std::size_t(r) + 1] += region_first[std::size_t(r)];
    {
        std::vector<std::pair<std::uint64_t, int>> by_region(keyed.size());
        std::vector<int> next(region_first.begin(), region_first.end() - 1);
        for (const auto& key : keyed) by_region[std::size_t(next[std::size_t(key.first >> 40)]++)] = key;
        keyed.swap(by_region);
    }
    boxal_parallel_for<int>(0, regions, 1, [&](const blocked_range<int>& range) {
        for (int r = range.begin(); r < range.end(); ++r)
            std::sort(keyed.begin() + region_first[std::size_t(r)], keyed.begin() + region_first[std::size_t(r) + 1]);
    });
    m_movers.resize(keyed.size());
    m_mover_of_atom.assign(atoms, -1);
    boxal_parallel_for<std::size_t>(0, keyed.size(), 4096, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            MOVER& mover = m_movers[i];
            mover.unit = keyed[i].second;
            mover.atom = m_free_movers[std::size_t(mover.unit)];
            const ATOM_PLACE& place = m_atom_place[std::size_t(mover.atom)];
            mover.sites = place.free_sites;
            mover.pin_begin = place.pin_begin;
            mover.x = place.x;
            mover.y = place.y;
            m_mover_of_atom[std::size_t(mover.atom)] =
                static_cast<int>(i) - region_first[std::size_t(keyed[i].first >> 40)];
        }
    });

    // Each region's view of the nets that leave it: a copy of the net's
    // record over the region's own pins, with the box of those outside
    // (where they were when the round began) beside it, and with the
    // (block, sinks) pairs of the region's blocks; the pins of the
    // region's atoms on the net name the copy for the round. First each
    // net's regions (a bit each), then the copies of the nets that cross,
    // at places counted ahead, so that every net is set up on its own.
    struct REGION_SET {
        std::uint64_t bits[2] = {0, 0};
        void add(int r) { bits[r >> 6] |= std::uint64_t(1) << (r & 63); }
        int count() const { return std::popcount(bits[0]) + std::popcount(bits[1]); }
        // The region's place among those of the set.
        int place(int r) const
        {
            const std::uint64_t below = (std::uint64_t(1) << (r & 63)) - 1;
            return r < 64 ? std::popcount(bits[0] & below) : std::popcount(bits[0]) + std::popcount(bits[1] & below);
        }
    };
    std::vector<REGION_SET> net_regions(nets);
    boxal_parallel_for<std::size_t>(0, nets, 1024, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t n = range.begin(); n < range.end(); ++n) {
            REGION_SET set;
            for (std::uint32_t i = m_net_place[n].pin_begin; i < m_net_place[n].pin_end; ++i)
                set.add(m_round_region[std::size_t(m_net_pins[i])]);
            net_regions[n] = set;
        }
    });
    struct CROSSING {
        std::uint32_t net, first_copy, copies, first_pin, first_pair;
    };
    std::vector<CROSSING> crossing;
    const std::size_t net_pins = m_net_pins.size(), block_pairs = m_net_block_pairs.size();
    {
        std::uint32_t copies = 0, pins = static_cast<std::uint32_t>(net_pins), pairs = static_cast<std::uint32_t>(block_pairs);
        for (std::size_t n = 0; n < nets; ++n) {
            const int k = net_regions[n].count();
            if (k < 2) continue;
            const NET_PLACE& place = m_net_place[n];
            crossing.push_back({std::uint32_t(n), std::uint32_t(nets) + copies, std::uint32_t(k), pins, pairs});
            copies += std::uint32_t(k);
            pins += place.pin_end - place.pin_begin;
            // Room for a pair per pin in each region's slice.
            if (place.listed != 0 && place.pairs_inline == 0) pairs += place.pin_end - place.pin_begin;
        }
        m_net_place.resize(nets + copies);
        m_outside_box.resize(copies);
        m_net_pins.resize(pins);
        m_net_block_pairs.resize(pairs);
    }
    const NET_BOX empty{INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0, 0, 0, 0};
    boxal_parallel_for<std::size_t>(0, crossing.size(), 64, [&](const blocked_range<std::size_t>& range) {
        std::vector<NET_BOX> region_box, before_box;
        std::vector<std::uint32_t> filled;
        for (std::size_t c = range.begin(); c < range.end(); ++c) {
            const CROSSING& x = crossing[c];
            const REGION_SET& set = net_regions[x.net];
            const NET_PLACE global = m_net_place[x.net];
            const std::size_t k = x.copies;
            // Each region's pins: their count and box.
            region_box.assign(k, empty);
            filled.assign(k, 0);
            for (std::uint32_t i = global.pin_begin; i < global.pin_end; ++i) {
                const int a = m_net_pins[i];
                const std::size_t r = std::size_t(set.place(m_round_region[std::size_t(a)]));
                ++filled[r];
                const XY xy = m_atom_xy[std::size_t(a)];
                region_box[r] = merge_boxes(region_box[r], {xy.x, xy.x, xy.y, xy.y, 1, 1, 1, 1});
            }
            // Outside each region: the boxes of the regions before it and
            // of those after it.
            before_box.assign(k + 1, empty);
            for (std::size_t r = 0; r < k; ++r) before_box[r + 1] = merge_boxes(before_box[r], region_box[r]);
            NET_BOX after = empty;
            for (std::size_t r = k; r-- > 0;) {
                m_outside_box[x.first_copy - nets + r] = merge_boxes(before_box[r], after);
                after = merge_boxes(after, region_box[r]);
            }
            std::uint32_t next_pin = x.first_pin, next_pair = x.first_pair;
            for (std::size_t r = 0; r < k; ++r) {
                NET_PLACE& copy = m_net_place[x.first_copy + r];
                copy = global;
                copy.pin_begin = next_pin;
                copy.pin_end = next_pin + filled[r];
                next_pin += filled[r];
                copy.pair_count = 0;
                if (copy.listed != 0 && copy.pairs_inline == 0) {
                    copy.pair_begin = next_pair;
                    next_pair += filled[r];
                }
                filled[r] = 0;
            }
            for (std::uint32_t i = global.pin_begin; i < global.pin_end; ++i) {
                const int a = m_net_pins[i];
                const std::size_t r = std::size_t(set.place(m_round_region[std::size_t(a)]));
                const std::uint32_t id = x.first_copy + std::uint32_t(r);
                m_net_pins[m_net_place[id].pin_begin + filled[r]++] = a;
                if (const std::uint32_t p = m_net_pin_entry[i]; p != NO_ENTRY) m_pins[p].net = static_cast<int>(id);
            }
            if (global.listed != 0) {
                const BLOCK_SINKS* from = global.pairs_inline != 0 ? global.pairs : m_net_block_pairs.data() + global.pair_begin;
                for (std::uint32_t j = 0; j < global.pair_count; ++j) {
                    NET_PLACE& copy = m_net_place[x.first_copy + std::uint32_t(set.place(region_of(m_port_xy[from[j].block])))];
                    BLOCK_SINKS* to = copy.pairs_inline != 0 ? copy.pairs : m_net_block_pairs.data() + copy.pair_begin;
                    to[copy.pair_count++] = from[j];
                }
            }
        }
    });
    // The same for the timed connections that leave a region: a copy on
    // each side, its far atom where it was when the round began (atom a's
    // ghost: atoms + a).
    const std::size_t conns = m_conn_atoms.size();
    struct CONN_REMAP {
        std::uint32_t at, conn; // a place in m_timed_conns, the connection there
        int atom;               // whose list it is in
    };
    std::vector<CONN_REMAP> conn_remaps;
    if (!m_timed_begin.empty()) {
        m_atom_xy.resize(2 * atoms);
        std::copy(m_atom_xy.begin(), m_atom_xy.begin() + std::ptrdiff_t(atoms), m_atom_xy.begin() + std::ptrdiff_t(atoms));
        // Found in fixed chunks of atoms, each on its own, and joined in
        // the atoms' order.
        std::vector<std::vector<CONN_REMAP>> found((atoms + CONN_CHUNK - 1) / CONN_CHUNK);
        boxal_parallel_for<std::size_t>(0, found.size(), 1, [&](const blocked_range<std::size_t>& range) {
            for (std::size_t chunk = range.begin(); chunk < range.end(); ++chunk)
                for (std::size_t a = chunk * CONN_CHUNK; a < std::min(atoms, (chunk + 1) * CONN_CHUNK); ++a)
                    for (std::uint32_t i = m_timed_begin[a]; i < m_timed_begin[a + 1]; ++i) {
                        const std::uint32_t c = m_timed_conns[i];
                        const auto [driver, sink] = m_conn_atoms[c];
                        if (m_round_region[std::size_t(driver)] != m_round_region[std::size_t(sink)])
                            found[chunk].push_back({i, c, static_cast<int>(a)});
                    }
        });
        std::size_t total = 0;
        for (const std::vector<CONN_REMAP>& chunk : found) total += chunk.size();
        conn_remaps.reserve(total);
        for (const std::vector<CONN_REMAP>& chunk : found) conn_remaps.insert(conn_remaps.end(), chunk.begin(), chunk.end());
        m_conn_atoms.resize(conns + conn_remaps.size());
        m_conn_weight.resize(conns + conn_remaps.size());
        m_conn_cost.resize(conns + conn_remaps.size());
        boxal_parallel_for<std::size_t>(0, conn_remaps.size(), 4096, [&](const blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k < range.end(); ++k) {
                const auto [i, c, near] = conn_remaps[k];
                const auto [driver, sink] = m_conn_atoms[c];
                const std::uint32_t copy = std::uint32_t(conns + k);
                m_conn_atoms[copy] = {driver == near ? driver : ghost + driver, sink == near ? sink : ghost + sink};
                m_conn_weight[copy] = m_conn_weight[c];
                m_conn_cost[copy] = m_conn_cost[c];
                m_timed_conns[i] = copy;
            }
        });
    }

    // The regions' moves: each region its share of the round's by its
    // units, from its own stream.
    const long n = static_cast<long>(movable.size());
    m_region_states.resize(std::size_t(regions));
    std::vector<long> taken(std::size_t(regions), 0);
    for (int r = 0; r < regions; ++r) {
        MOVE_STATE& state = m_region_states[std::size_t(r)];
        const int ix = r / sy, iy = r % sy;
        state.bounded = true;
        state.x0 = ix == 0 ? 0 : ox + (ix - 1) * wx;
        state.x1 = std::min(nx - 1, ox + ix * wx - 1);
        state.y0 = iy == 0 ? 0 : oy + (iy - 1) * wy;
        state.y1 = std::min(ny - 1, oy + iy * wy - 1);
        state.rng = round_seed + 0xD1B54A32D192ED03ull * std::uint64_t(r + 1);
    }
    boxal_parallel_for<int>(0, regions, 1, [&](const blocked_range<int>& range) {
        for (int r = range.begin(); r < range.end(); ++r) {
            const int first = region_first[std::size_t(r)], units = region_first[std::size_t(r) + 1] - first;
            if (units == 0) continue;
            const long moves = count * units / n;
            taken[std::size_t(r)] =
                run_moves(m_region_states[std::size_t(r)], m_movers.data() + first, units, moves, rlim, temperature);
        }
    });

    // Back to one view: the pins and connections name the design's own
    // again, the nets that left a region are measured from where their
    // pins went and take the pairs of every region, and the totals follow
    // (what the regions counted for their copies replaced by the change
    // of the design's own).
    std::vector<long> crossing_delta(crossing.size(), 0);
    boxal_parallel_for<std::size_t>(0, crossing.size(), 64, [&](const blocked_range<std::size_t>& range) {
        for (std::size_t c = range.begin(); c < range.end(); ++c) {
            const CROSSING& x = crossing[c];
            NET_PLACE& global = m_net_place[x.net];
            for (std::uint32_t i = global.pin_begin; i < global.pin_end; ++i)
                if (const std::uint32_t p = m_net_pin_entry[i]; p != NO_ENTRY) m_pins[p].net = static_cast<int>(x.net);
            const long before = net_cost(global.box());
            long delta = 0;
            for (std::uint32_t k = 0; k < x.copies; ++k) delta -= net_cost(m_net_place[x.first_copy + k].box()) - before;
            NET_BOX box;
            compute_box(static_cast<int>(x.net), box);
            global.set_box(box);
            crossing_delta[c] = delta + net_cost(box) - before;
            if (global.listed == 0) continue;
            BLOCK_SINKS* to = global.pairs_inline != 0 ? global.pairs : m_net_block_pairs.data() + global.pair_begin;
            std::uint32_t count_pairs = 0;
            for (std::uint32_t k = 0; k < x.copies; ++k) {
                const NET_PLACE& copy = m_net_place[x.first_copy + k];
                const BLOCK_SINKS* from = copy.pairs_inline != 0 ? copy.pairs : m_net_block_pairs.data() + copy.pair_begin;
                for (std::uint32_t j = 0; j < copy.pair_count; ++j) to[count_pairs++] = from[j];
            }
            global.pair_count = static_cast<std::uint16_t>(count_pairs);
        }
    });
    long wire_fix = std::accumulate(crossing_delta.begin(), crossing_delta.end(), 0L);
    // The timed connections that left a region: what their copies counted
    // is taken back, then each is measured again, once (at its driver's
    // listing: it is listed at both of its atoms), in fixed chunks whose
    // sums are added in order.
    std::vector<long> chunk_fix((conn_remaps.size() + CONN_CHUNK - 1) / CONN_CHUNK, 0);
    auto over_chunks = [&](const auto& each) {
        boxal_parallel_for<std::size_t>(0, chunk_fix.size(), 1, [&](const blocked_range<std::size_t>& range) {
            for (std::size_t chunk = range.begin(); chunk < range.end(); ++chunk)
                for (std::size_t k = chunk * CONN_CHUNK; k < std::min(conn_remaps.size(), (chunk + 1) * CONN_CHUNK); ++k)
                    chunk_fix[chunk] += each(k);
        });
    };
    over_chunks([&](std::size_t k) {
        const auto [i, c, atom] = conn_remaps[k];
        m_timed_conns[i] = c;
        return m_conn_cost[c] - m_conn_cost[conns + k];
    });
    over_chunks([&](std::size_t k) {
        const auto [i, c, atom] = conn_remaps[k];
        if (m_conn_atoms[c].first != atom) return 0L;
        const long now = conn_cost(c), before = m_conn_cost[c];
        m_conn_cost[c] = now;
        return now - before;
    });
    const long timing_fix = std::accumulate(chunk_fix.begin(), chunk_fix.end(), 0L);
    m_net_place.resize(nets);
    m_net_pins.resize(net_pins);
    m_net_block_pairs.resize(block_pairs);
    m_conn_atoms.resize(conns);
    m_conn_weight.resize(conns);
    m_conn_cost.resize(conns);
    m_atom_xy.resize(atoms);
    long accepted = 0;
    for (int r = 0; r < regions; ++r) {
        fold(m_region_states[std::size_t(r)]);
        accepted += taken[std::size_t(r)];
    }
    m_wirelength += wire_fix;
    m_timing_cost += timing_fix;
    m_cost = m_wirelength + m_overuse_weight * m_overuse + m_pressure_weight * m_pressure + m_timing_cost;

    // The other units, one after the other.
    m_mover_of_atom.assign(atoms, -1);
    const long other_moves = count * static_cast<long>(others.size()) / n;
    for (long i = 0; i < other_moves; ++i) {
        if (try_move(others[std::size_t(random_below(static_cast<int>(others.size())))], rlim, temperature)) ++accepted;
        ++m_moves;
    }
    return accepted;
}
