#pragma once
// The placer's options (BOXAL_PLACER::OPTIONS): the seed, the kind of
// placement (random, quick, refined), the anneal's effort, the timing
// weights, the congestion map's weights, the fill targets and the wires a
// routing attempt overused.
#include <cstddef>
#include <cstdint>
#include <vector>

class BOXAL_TIMING_HOOK;

struct BOXAL_PLACER_OPTIONS {
    std::uint32_t seed = 1;
    // Moves per temperature: 2 * inner_num * N^1.25 for N movable
    // units, as many as inner_num * N^(4/3) near 4,000 units and
    // growing more slowly, beyond 10^4 units in proportion to N, and
    // beyond 2 * 10^4 units with more tries a unit (twice at 10^5;
    // the same factor in a late placement: inner_num * N / 3.2). On
    // the span designs of
    // 10^4 atoms, from the relaxed start, 4 ends under 5 % above ten
    // times the moves (about 6 s on one core); 2 ends about 6 % above.
    double inner_num = 4.0;
    // Skip annealing: the random legal placement is the result.
    bool random_only = false;
    // No anneal: the connected (relaxed) start, improved by the greedy
    // rounds that end an anneal, is the result. An early placement,
    // which only tells the periphery where the core's atoms lie, needs
    // no more (a whole anneal there took 5 minutes at 10^5 atoms).
    bool quick = false;
    // Start from the atoms' recorded sites where they are legal
    // (late placement), at a low temperature; with routed_excess_*
    // (placed again against the wires a routing overused), annealed
    // again from them with a window and a temperature that spread the
    // design out of the overused tiles (see anneal).
    bool refine = false;
    // Anneal from a placement that puts connected atoms near each
    // other (breadth-first over the nets, or on a large design in
    // boxal_linear_order, along a space-filling curve) rather than
    // from the random one.
    bool connected_start = true;
    // Warn about atoms left out for want of sites.
    bool report_left_out = true;
    // Per tile (y * nx + x), the nets a routing attempt put beyond one
    // on the wires that pass the tile along its row (ACROSS) and along
    // its column (ALONG), against the tile's wires that way
    // (note_overused_wires): the congestion map takes the tile's wire
    // demand as 1 + routed_excess_weight times that share of what the
    // nets' boxes give, so that a placement made again from the
    // last one moves the wire out of the tiles the router ran short
    // in. Empty: the boxes alone.
    std::vector<float> routed_excess_across, routed_excess_along;
    // At 4 rather than 1, the placement made again of a test design
    // took 31 % less net width across a band of tiles marked overused
    // (807 tiles against 1,171 unmarked; 1,153 at 1).
    double routed_excess_weight = 4.0;
    // Weight of a port use beyond a block's target share, against one
    // tile of wirelength.
    long pressure_weight = 1;
    // Timing-driven placement: each connection costs its estimated
    // delay beyond that of a connection within one tile (in tiles of
    // the delay a tile adds) times
    // timing_tradeoff times its criticality to the power
    // criticality_exponent, beside the wirelength. Criticalities come
    // from TIMING at the start of the anneal and again every
    // timing_refresh_temperatures temperatures and before the greedy
    // rounds. Null: wirelength only. On the span design of 10^4 atoms
    // (boxal_timing_bench), 4 and 6 give a routed critical path 0.81 of
    // the wirelength-only one for 6 % more wirelength; 1 and 3 gave
    // 0.87 at 2,000 atoms.
    BOXAL_TIMING_HOOK* timing = nullptr;
    double timing_tradeoff = 4.0;
    double criticality_exponent = 6.0;
    int timing_refresh_temperatures = 5;
    // Wire demand against supply: each net's wire (its half perimeter
    // times a factor for its pins) is spread evenly over the tiles of
    // its box, its width against the routing wires that pass each tile
    // along its row and its height against those along its column.
    // Where a tile's share of either passes congestion_threshold, the
    // net's width or height across it costs more wire: 1 +
    // congestion_slope times the excess per tile, at most
    // congestion_max, averaged over the net's box. The map follows the
    // placement at every temperature of the anneal, to its end, so that
    // the anneal spreads logic out of the middle of the die when the
    // middle wants more wires than it has, and a design far below the
    // part's size takes as much of the die as its wires need. Slope 0:
    // off. Where no tile passes the threshold the cost is the plain
    // wirelength. The threshold is against the half perimeter, about half
    // the wire the router finds: 0.15 is about 0.3 of the wires routed.
    // On the generated design of 10^4 atoms at Rent 0.75 on KVS160 (3 %
    // of its logic cells), which at 0.5, 4 and 8 (a map that stopped
    // following at the one-tile window) did not route at three
    // placements, 0.25, 8 and 16 routed the first placement in 40
    // iterations, 0.2 in 39 and 0.15 in 34 (147,934 tiles of wire), for
    // 7 % more half-perimeter wirelength; the quick-start design of 10^4
    // atoms routed in 19 iterations at 0.25 as before.
    double congestion_threshold = 0.15;
    double congestion_slope = 8.0;
    double congestion_max = 16.0;
    // On a design that fills a large share of the logic blocks (see
    // fill_binds), nearly every tile it covers wants more than half of
    // its wires, and the factor above weighs the whole design much
    // alike: the middle of the die, where the router runs out of
    // wires, weighs hardly more than the rest. There the map weighs
    // only the tiles past this threshold, and steeply, and follows the
    // placement to the end of the anneal. At 10^5 atoms on KVS160 (a
    // third of its logic cells), with the router given room to go on,
    // the overuse after twelve iterations fell from 33,209 elements
    // (where it had stopped falling) to 25,267, for 7 % more
    // half-perimeter wirelength; the first iteration left 4 % more.
    // The threshold is set against the router's wire rather than the
    // half perimeter it is measured by: routed, the nets take about
    // twice their half perimeter (10^4 atoms on KVS160: 93,515 tiles of
    // wire for 46,267), so that 0.35 here is about 0.7 of the wires
    // the router finds. At 10^5 atoms on KVS160, 0.35 against 0.7 left
    // 5 % less overuse after the first routing iteration (132,036
    // against 139,137) and 6 % after the second, for 1 % more
    // half-perimeter wirelength.
    double full_congestion_threshold = 0.35;
    double full_congestion_slope = 16.0;
    double full_congestion_max = 32.0;
    // The share of a block's sites the design's atoms must fill, spread
    // evenly over their types' sites, before the block is held to that
    // share (set_port_targets); above 1: never.
    double fill_binds = 0.2;
    // Where the design fills the blocks so (see fill_binds), each bound
    // block's fill target and the weight of an atom beyond it follow
    // the wire map at every temperature: a block whose tile wants s of
    // its wires (the higher of its two shares) beyond fill_demand_share
    // is held to (fill_demand_share / s) to the power
    // fill_demand_exponent of its share (at least fill_demand_min of
    // it), and an atom beyond that weighs (s / fill_demand_share) to the
    // power fill_demand_weight_exponent times FILL_WEIGHT (at most
    // fill_demand_weight_max times). The map follows the router: at
    // 10^5 atoms on KVS160, over regions of 12 x 12 tiles, its share at
    // the anneal's end and the router's use of the short wires go
    // together (correlation 0.92 across and 0.95 along after the first
    // iteration, 0.99 and 0.98 after the twelfth), and the router runs
    // short where it is highest. A lower target alone changes little:
    // a move out of a block already past its target gains the same
    // whatever the target, and the middle of the die held its blocks at
    // 45 to 55 % of their sites against a target of 33 % while a frame
    // of the die's logic blocks stayed empty; the weight is what drives
    // the logic out. There, at 0.5, 1.5, 0.3, 6 and 32, the 1st
    // placement routes in 32 iterations (242 elements overused after
    // twelve, against 2,733; 617 when the work bound stopped the router
    // after nineteen), for 17 % more half-perimeter wirelength (978,921
    // against 839,459); the first iteration leaves 81,370 (78,104).
    // MDS200's design at 10^5 atoms, which routed in 18 without it,
    // routes in 17, for 7.3 % more half-perimeter wirelength (879,028
    // against 819,084), 4.5 % more routed wire and a critical path 1.3 %
    // longer (73.3 ns against 72.4). At a level of 0.45 and a weight
    // exponent of 4, KVS160's routed in 19 but MDS200's took 9.8 % more
    // wirelength; taken against the mean of the bound blocks' tiles
    // (about 0.4) rather than a fixed level, the rule (1.5, 0.3, 3, 32)
    // routed KVS160's in fifty but spread MDS200's by 20 % (a critical
    // path 12 % longer). Exponents 0: the fixed targets.
    double fill_demand_share = 0.5;
    double fill_demand_exponent = 1.5;
    double fill_demand_min = 0.3;
    double fill_demand_weight_exponent = 6.0;
    double fill_demand_weight_max = 32.0;
    // The share of its input lines the distinct nets entering a logic
    // block (FILL_MIN_SITES sites or more) may take before each further
    // net weighs IN_LIMIT_WEIGHT, on any design; the nets a block
    // needs lines for are all those with a sink in it, those its own
    // atoms drive too. The lighter target alone (see set_port_targets)
    // let the anneal fill blocks to their last line: at 3*10^4 atoms on
    // KVS160, 224 of the 2,805 logic blocks used took all 36 lines, and
    // the last line of one of them, its fan-in wires all taken by other
    // nets, stayed shared after 50 routing iterations at each of three
    // placements. Held to 32 of 36, that design and four others of
    // 3*10^4 atoms (placer seeds 2 and 3, generator seeds 2 and 3),
    // none of which routed before, route at their first placement in
    // 29 to 46 iterations, for 1.0 to 1.4 % more half-perimeter
    // wirelength; the 10^4 designs (KVS160, MDS200, the quick-start
    // one) and MDS200's of 3*10^4 take 0.7 to 3.2 % more of it, 1 to 4
    // % less routed wire and fewer iterations (26 to 17, 19 to 14, 28
    // to 25, 31 to 15).
    // Held to 34 of 36, the seed-1 design routed in 49. 1: all lines.
    double input_line_share = 32.0 / 36.0;
    // From this many movable units on, the anneal's moves run in
    // regions of the die on all threads, with the same result on any
    // number of threads (see try_moves_in_regions); below it, on one
    // thread. 0: never. The switch boxal_place_region_units sets it in a
    // fit. The generated designs of 10^4 atoms hold 9,552 (with carry
    // chains, RAM and DSP blocks) to 9,998 movable units, so that the
    // bound sits below them. On KVS160 the regions ended at 0.90 and 0.98
    // (10^4 atoms, placer seeds 1 and 2) and 0.99 and 0.91 (3*10^4) of the
    // wirelength of the moves on one thread, with a routed critical path
    // 0.74 to 1.11 of theirs.
    std::size_t region_units = 8000;
};
