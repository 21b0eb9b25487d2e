#pragma once
// The router: connects every net from the element its driver leaves its
// block by to an element each sink block is entered by, over the device's
// routing graph, one net per element. Negotiated congestion: every net is
// routed by A* on element costs (delays relative to the cheapest element)
// made dearer by present overuse and by a history cost that grows on
// elements that stay overused; after the first iteration only the nets on
// overused elements are routed again, and of each only the branches that
// lead to a sink through a shared element (the rest of its tree stays),
// until no element is shared.
//
// Nets go high fan-out first, then by the size of their bounding box. Each
// connection is searched within its net's bounding box plus a margin that
// grows when no path is found inside it and each time the net is routed
// again for congestion; the A* estimate is the guide of the routing
// view's whole-device lookahead (the costs its samples measured), weighted
// by astar_factor. A net with a large tree starts each search
// from the part of the tree near its target.
//
// A net routed again for congestion may go a bounded step further round
// its box each time (a few tiles, or a share of its box). After the first
// iteration each search has a bound on its steps that grows with the
// tiles from the net's driver to the sink block; a search stopped there
// goes on from where it stopped, steering harder at its target (see
// OPTIONS::capped_steps_per_tile).
//
// On a large design (OPTIONS::parallel_min_nets) each iteration routes the
// nets that keep to one cell of a fixed grid over the die concurrently: the
// grids have square cells of 16 tiles and twice, four times... that (up to
// half the die), and strips across the die as high (wide) as those, each
// also shifted by half a cell along either axis or both; a net goes to the
// grid of the smallest cells with one that holds its box, its tree and its
// sources with its margin round them (or a quarter of the cell's shorter
// side, the searches then kept to the cell), and to the one of its shifts
// that leaves it the most room.
// The nets no cell holds (and the clocks) are routed first, in rounds of
// nets whose tiles do not meet (see alone_rounds), a round's nets
// concurrently, each kept to its tiles (a round of one net, a clock among
// them, is routed alone); between two rounds of one net, a net does not
// wait for its round to start but for the nets of earlier rounds whose
// tiles meet its own (see alone_after), so that the threads need not wait
// on a round's longest net; then the grids' cells, the largest cells first:
// the cells of one grid share no tile, so their nets, each cell's in their
// order, meet no element another thread changes. A net whose connection
// finds no path inside its cell (or its tiles) has what it added taken out
// and is routed alone after the grids. The routes
// depend on the grids, not on the number of threads; the work bound is
// checked after each grid.
//
// The router gives up early and says so when the overuse has fallen by
// less than a set share over the last few iterations, or when its search
// work exceeds a multiple of the first iteration's or a bound that scales
// with the number of connections and the tiles they span: an unroutable
// design fails in seconds instead of grinding through every iteration.
//
// A block's input lines (the elements a sink enters its block by) are
// negotiated as every other element is: a sink may enter by any input of
// its block, sharing one is priced and remembered alike, and the nets on a
// shared line have their branches through it routed again.
//
// A clock (a net that reaches a clock input, or leaves a clock buffer or a
// PLL's clock output) keeps to the device's clock network where the device
// offers one: each of its connections is first searched over the clock
// wires and block elements alone, from the net's sources or the parts of
// its tree on that network (of a large tree, first the parts nearest the
// target), and skipping the clock wires another clock holds; only where
// that finds no path does it take general wires.
//
// A block that more nets must enter than it has input elements fails at
// once, before any search.
//
// Connections that need no routing (a driver or sink without port
// elements, inside one block with its partner) are left out.
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_route_view.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GOU_TIMING_MODEL;

class BOXAL_ROUTER {
public:
    struct OPTIONS {
        int max_iterations = 50;
        // Sharing is dear from the first pass on, so that the first pass
        // already spreads the nets over the channels instead of piling
        // them onto the cheapest wires for later passes to take apart. On
        // the span design of 3*10^4 atoms, starting at 4 and growing by
        // 1.5 leaves a quarter of the overuse after the first pass that
        // starting at 1 and growing by 2 leaves, and the whole run takes a
        // third fewer search steps for the same wire and 0.5 % less sink
        // delay (starting at 8: 7 % fewer steps again, 0.4 % more wire).
        double first_present_factor = 4.0;
        double present_factor_growth = 1.5;
        // On the generated design of 10^5 atoms on KVS160 (work bound
        // lifted) the overuse falls to 13,612 elements in 13 iterations,
        // the last two taking 64 and 115 M search steps, with the demand
        // for the short wires of the die's middle (half its width and half
        // its height) at 88 % of them (83 % in use) and 97 to 99.5 % of the
        // long ones in use. Routed as if uncongested, the first iteration
        // wants 51 % (horizontal) and 46 % (vertical) of those short wires
        // and 3 (1.8) times the long wires there are: 77 % of the
        // horizontal short wires once the long wires are full. Capped at
        // 30, with history_factor 2, the demand stays near 78 % but the
        // overuse falls by 1 to 2 % an iteration (22,808 after 26): on
        // every schedule tried the middle runs short of wire.
        double max_present_factor = 1e9;
        double history_factor = 1.0;
        // A clock whose tree holds more than near_clock_seeds elements of
        // the clock network searches from the nearest near_clock_seeds of
        // them first (0: always from all). From all of them, each of its
        // searches went over most of them: on the generated design of
        // 10^4 atoms on KVS160 the clock (5,000 loads) took 61 % of the
        // first iteration's search steps (on MDS200 at 10^5 atoms, 85 %);
        // with the nearest 16 first, the routes are the same and the run
        // takes 36 % fewer steps.
        int near_clock_seeds = 16;
        // Above 1, the search goes more directly at its target. It steers
        // by the costs the lookahead's samples measured (its guide), not by
        // the lower bound, which is well below the true cost at short and
        // middle range (a quarter to a half of it under 32 tiles): on the
        // span design of 3*10^4 atoms, the guide at 1.2 takes 40 % fewer
        // steps than the lower bound at 1.5, with 0.4 % less wire and 0.9 %
        // less sink delay (at 1, four times the steps for 1 % less delay).
        // On the generated design of 10^5 atoms on KVS160, 1.6 for the
        // connections of 32 tiles and more after the first iteration made
        // the iterations 3 to 8 a fifth to a half as many search steps, but
        // the overuse fell more slowly (79,171 after five iterations against
        // 66,067), and at 10^4 atoms it took 34 iterations where 1.2 takes
        // 23, 1.7 times the steps and 5 % more wire: not kept.
        double astar_factor = 1.2;
        // After the first iteration, a connection of long_astar_tiles tiles
        // or more (driver to sink block; 0: none) steers by
        // long_astar_factor instead. Once the present and history costs
        // have grown, such a connection's path costs 1.3 to 1.8 times the
        // guide, and its search spreads far to the sides of its way: on the
        // generated design of 10^5 atoms on KVS160 (bounds lifted) the
        // searches of over 20,000 steps, 110 to 120 tiles long in boxes of
        // about 7,000 tiles, took 85 to 87 % of iterations 3 and 4 (1,555
        // and 2,122 searches, 73,000 and 79,000 steps each). At 1.5 from 96 tiles,
        // iterations 2 to 4 took 13, 60 and 125 million steps where 1.2 took
        // 25, 133 and 194, and left 78,723, 66,773 and 57,553 shared
        // elements against 77,169, 64,637 and 55,016; from 64 tiles the steps
        // fell further (9, 43, 100 million) but the overuse more slowly
        // (79,860, 68,058, 58,434). At 10^4 atoms nothing changes.
        int long_astar_tiles = 96;
        double long_astar_factor = 1.5;
        // After the first iteration (in the tail, see stall_tail_elements,
        // a multiple of it: see tail_capped_steps_factor), a search may take at
        // most capped_steps_per_tile steps per tile from the net's driver to the
        // sink block, and at least capped_steps_min (0 per tile: no bound).
        // One stopped there goes on from where it stopped (what it has
        // reached kept, its open list weighed again) steering
        // capped_astar_growth times as hard at its target with twice the
        // bound, then again so, the third time without a bound. Once present and history costs
        // have grown, a long connection's search spreads far to the sides of
        // its way (see long_astar_tiles); the bound ends most of that
        // spreading at a path a little dearer. On the generated design of
        // 10^5 atoms on KVS160 (bounds lifted, 4 cores), without it
        // iterations 2 to 5 took 10.5, 48.6, 99.3 and 149.3 M steps and left
        // 73,534, 61,844, 52,736 and 43,149 elements' overuse in 137.6 s; at
        // 25 steps a tile they took 4.8, 9.6, 13.7 and 17.6 M steps and left
        // 74,096, 65,095, 59,085 and 51,499 in 21.0 s, and 28,522 after
        // iteration 8 (48.0 s from iteration 2 on). At 100 and 50 steps a
        // tile with one retry without a bound, iteration 8 left 23,620 and
        // 24,161 (128.8 and 77.8 s); at 25 so 25,355 (66.1 s), but the
        // unbounded retries then grew to 97 M steps in iteration 11.
        // Made again from its seeds each time, a stopped search spent its
        // steps again: in iterations 12 to 15 of that design (work bound
        // lifted) 32.5, 45.5, 74.5 and 141.3 M steps, a third to two thirds
        // of them in searches the bound stopped, leaving 9,268, 8,023, 7,233
        // and 6,567 shared elements. Going on, the same iterations take
        // 16.9, 20.4, 29.6 and 47.1 M steps and leave 6,581, 5,894, 5,563
        // and 5,105 (the steps still grow 1.6 times an iteration there, in
        // the searches no bound stops); the span design of 3*10^4 atoms on
        // MDS200 routes in 28 iterations and 16.9 M steps with 1.6 % less
        // wire where it took 31 and 24.1 M.
        long capped_steps_per_tile = 25;
        long capped_steps_min = 1000;
        double capped_astar_growth = 1.5;
        // In the tail (outside the iterations that move the nets next to a
        // stuck tail) the bound is this many times larger, times the
        // overuse the tail starts at over the overuse left (0, the default:
        // no bound in the tail), and once at most stall_tail_elements elements are
        // shared there is none: the nets routed again go as the overuse,
        // so the tail's iterations take about the same steps each. The
        // tail's nets must go round the last shared elements, and their
        // searches spread wide: on the generated design of 10^5 atoms on
        // KVS160 without a bound there, the first iteration in the tail
        // routed 2,447 nets in 87.8 M search steps, more than the ten
        // iterations before it together, and the next 753 nets in 33.4 M.
        // At four times the plain bound throughout, the first took 14.9 M
        // steps, but the overuse then fell by a fifth to a half an
        // iteration where unbounded it fell to a third, and the design
        // routed in 46 iterations instead of 19. At 4 times growing as
        // above, with the nets of a round of one kept to their tiles (which
        // left a net of thousands of loads a connection of 110 to 150 ns
        // and is not kept), it routed in 34 iterations and 202 M steps
        // where without the bound it took 36 and 236 M (global route 125
        // against 186 s on a loaded machine, 0.25 % more wire, critical
        // path 114.6 against 153.1 ns); not yet measured with the nets
        // routed as they are now, so not the default.
        double tail_capped_steps_factor = 0.0;
        // Tiles around a net's bounding box that its searches may use at
        // first.
        int bbox_margin = 3;
        // Each time a net is routed again for congestion its margin grows
        // by margin_step tiles or by margin_step_share of its box's longer
        // side, whichever is more: a bounded step, so that the nets of a
        // design that cannot route do not search the whole device after a
        // few iterations. (A connection that finds no path inside its box
        // at all widens its own search until it finds one.)
        int margin_step = 3;
        double margin_step_share = 0.25;
        // The most the margin grows so (0: up to the device's side). Left
        // to grow, a net that must pay for one shared element searched its
        // whole widened box each time: on the generated design of 10^4
        // atoms on KVS160 the iterations that routed 181 nets again took
        // 12 to 16 M search steps.
        int max_margin_growth = 12;
        // The same once an iteration ends with the overuse in its tail (see
        // stall_tail_elements): the few nets still routed again may then go
        // further round the congestion. On the generated design of 10^5
        // atoms on KVS160 (1st placement, 4 cores), the tail's searches
        // that ended on a shared element had met their box's edge in 37 to
        // 47 % of cases at 12 (iterations 13 to 16), and the overuse fell to
        // 1,612, 1,183, 958, 771 and 655 after iterations 13 to 17, 317 to
        // 410 at best with the work bound lifted; at 40 it fell to 1,483,
        // 972, 738, 557 and 380, then to 0 after iteration 46 (552 M search
        // steps, 251 s of global route); the designs of 10^4 and 3*10^4
        // atoms do not change.
        int tail_max_margin_growth = 40;
        // Giving up: when the overuse has fallen by less than stall_share
        // over stall_window iterations (0: never), or after
        // stall_iterations iterations without a new lowest overuse (0:
        // never). Up to stall_tail_elements, or stall_tail_share of the
        // first iteration's overuse where that is more, only the second
        // rule holds: at the end of a negotiation that succeeds a few
        // elements often stay shared for some iterations before the last
        // nets give way (on the span design of 10^4 atoms: 592, 34, 3, 3,
        // 2, 2, 2, 0; on KVS10, span designs of a fifth of its logic cells
        // take 13 iterations from 14 or 26), and those iterations are cheap.
        // On MDS20, span designs of a fifth of its logic cells go 12 to 18
        // iterations without a new lowest overuse before they route (in 24
        // to 37 iterations).
        int stall_window = 3;
        double stall_share = 0.05;
        long stall_tail_elements = 30;
        double stall_tail_share = 0.05;
        int stall_iterations = 20;
        // In the tail (see stall_tail_elements), once the overuse has gone
        // hot_after iterations without a new low and at most
        // hot_max_elements elements are shared (hot_after 0: never), the
        // next iteration also moves the nets next to them:
        // - of a shared block input (output), the nets on the elements
        //   that lead to its block's free inputs (that its free outputs
        //   lead to) give way: their branches through those elements are
        //   ripped up before any net is routed, and routed after the nets
        //   on shared elements, which can then reach the free ports;
        // - around a shared wire, the branches of every net through the
        //   tiles within a tile of it are routed again (within hot_reach
        //   tiles when the last such iteration left the tail stuck).
        // Then the plain negotiation gets hot_after iterations before the
        // next such iteration. On the span design of 10^4 atoms on KVS160
        // one shared input line went round a block's lines for 22
        // iterations without it, and the design was placed again.
        // Routing again every net through the tiles around every shared
        // element, in every iteration while stuck and up to 4 tiles out,
        // raised 16 shared elements to hundreds at 3*10^4 atoms.
        int hot_after = 2;
        int hot_reach = 2;
        long hot_max_elements = 16;
        // Where such an iteration leaves more than hot_go_back_factor times
        // the overuse it found (0: never), the nets it changed get back the
        // routes they had before it (and the elements shared in those have
        // their history raised as after any iteration). On the generated design of 10^5 atoms on
        // MDS200 such iterations raised 2 to 6, 4 to 52 and 12 to 341
        // shared elements, and the design did not route in 45 iterations
        // (434 M search steps); going back, it routes in 29 (234 M), the
        // 28th (2 to 6) taken back. On the thin test part's designs they
        // seldom more than double it, and going back from any rise routes
        // no more of them (17 of 24; with a bound of one step on each
        // search, 12 where not going back routes 14).
        double hot_go_back_factor = 2.0;
        // Search steps allowed over the whole run, in multiples of the
        // first iteration's (0 for no bound), or, where more, up to
        // work_per_element per element of the device, earned as the
        // iterations take away the first iteration's overuse: in full once
        // work_element_removed_share of it is gone (at its lowest so far),
        // in proportion before (0: in full from the start). On the span designs a route takes 1.1 to
        // 1.4 times its first iteration's steps (0.5 steps per element); a
        // design of 10^4 atoms with random connections that cannot route
        // (5.5 steps per element) takes 3.7 times them in its second
        // iteration alone and leaves 0.6 % less overuse (16,260 of
        // 16,366): it earns nothing and stops at the multiple (19.4 M steps
        // where the floor alone let it take 57.4 M). The generated design
        // of 10^5 atoms on MDS200 (bounds lifted, the searches bounded as
        // above) routes in 29 iterations and 241 M steps, 11.6 M in the
        // first, 184 M up to the twentieth (which left 18 shared elements);
        // its overuse falls by a tenth or more an iteration.
        double work_per_first_iteration = 3.0;
        double work_per_element = 48.0;
        double work_element_removed_share = 0.25;
        // An iteration that takes at least this share of the overuse left
        // before it away earns room for the next one past the bound above
        // (0: never). A negotiation that converges goes on however many
        // steps its iterations take; a hopeless design (the random 10^4
        // atoms take 0.6 % of their overuse away in their second
        // iteration) earns nothing. The generated 10^5-atom design on
        // KVS160 removes a sixth to a quarter of what is left each
        // iteration before its tail.
        double work_falling_share = 0.1;
        // Once an iteration ends with the overuse in its tail (see
        // stall_tail_elements), the bound above is this many times larger:
        // the dense design of 10^4 atoms goes from 768 shared elements to
        // 18 in five iterations and would stop there at the plain bound.
        // The generated design of 10^5 atoms on KVS160 (see
        // tail_max_margin_growth) routes in 552 M steps, about 3.6 times
        // the plain bound; at 2 it would stop near 300 M with 380 elements
        // shared.
        double work_tail_factor = 6.0;
        // Search steps allowed per connection (net to sink block), over
        // the whole run, and per tile between a connection's driver and
        // sink; 0 per connection for no bound. The span design of 3*10^4
        // atoms routes in about 500 steps per connection (sink block).
        long work_per_connection = 5000;
        long work_per_tile = 300;
        // Timing-driven routing: per net, per sink, the connection's
        // criticality (0 to 1; see BOXAL_TIMING_HOOK). An element costs a
        // connection its delay times the criticality plus its congested
        // cost times the rest, so critical connections take the faster way
        // and the others give way to them. Null, or a net without entries:
        // congestion alone.
        const std::vector<std::vector<float>>* criticality = nullptr;
        // The most a connection's criticality may weigh: the congestion
        // must still be able to move every connection.
        float max_criticality = 0.99f;
        // Routing constraints, per net: the route-graph nodes its previous
        // routing used, each with whether it is hard. A constrained net is
        // routed before the others of its class and its nodes cost it
        // constraint_cost_share of their cost, so its searches take them
        // first; a hard node is its net's alone (no other net's search
        // enters it), so it is never ripped up for congestion. Null, or a
        // net without entries: no constraint.
        const std::vector<std::vector<std::pair<int, bool>>>* constraints = nullptr;
        float constraint_cost_share = 0.01f;
        // Region fence (see BOXAL_REGION_FENCE): per route-graph node the
        // regions it covers, per net the regions it may use, as bits. A
        // net's searches enter no node covering a region outside its set; a
        // sink it cannot reach so ends the run as unreachable. Null (either):
        // no fence; a node or net past the end of its list is not fenced.
        const std::vector<std::uint64_t>* node_regions = nullptr;
        const std::vector<std::uint64_t>* net_regions = nullptr;
        // Per route-graph node, the most wires of one net it may drive (0,
        // or past the end of the list: no bound): a net's tree branches
        // off such a node only while it has fewer children. Null: no bound.
        const std::vector<std::uint8_t>* most_children = nullptr;
        // With at least parallel_min_nets nets (0: never), the iterations
        // route the nets whose searches keep to one cell of a fixed grid
        // over the die concurrently, a cell's nets in their order, the
        // others alone (see route()). The routes do not depend on the
        // number of threads, but differ from those of the serial order.
        long parallel_min_nets = 0;
    };

    // One routed net: its tree as (parent, child) route-graph node pairs
    // from the root down, and for each sink the element it enters by.
    struct ROUTE {
        int net = -1;
        int root = -1;
        std::vector<std::pair<int, int>> edges;
        std::vector<std::pair<int, int>> sink_nodes; // sink position in the net, node
    };

    // Why a run failed.
    // BLOCK_INPUTS: more nets must enter some block than it has input
    // elements, found before any search (get_overfull_blocks).
    // BLOCK_OUTPUTS: more nets must leave some block than it has output
    // elements (each net takes one as its root), found before any search;
    // a placement that fills the block less can route.
    enum class STOP { NONE, UNREACHABLE, ITERATIONS, STALLED, WORK, BLOCK_INPUTS, BLOCK_OUTPUTS };

    // DELAYS may be null: every element then costs the same. Makes a
    // routing view of its own.
    BOXAL_ROUTER(const BOXAL_FABRIC* fabric, const GOU_TIMING_MODEL* delays);
    // Routes over a routing view kept with the device (its lookahead tables
    // are made once for every run).
    explicit BOXAL_ROUTER(std::shared_ptr<BOXAL_ROUTE_VIEW> view);
    ~BOXAL_ROUTER();

    // False when elements stay shared after the last iteration, the run
    // gave up (get_stop), or a sink cannot be reached at all.
    bool route(const std::vector<BOXAL_NET>& nets, const std::vector<MOLP_GID>& site_of_atom,
               const OPTIONS& options);

    const std::vector<ROUTE>& get_routes() const { return m_routes; }
    int get_iterations() const { return m_iterations; }
    STOP get_stop() const { return m_stop; }
    // Search steps (heap entries taken) of the last run.
    long get_work() const { return m_work; }
    // Per finished iteration of the last run: the overuse (nets beyond one
    // on each element) and the search steps up to its end.
    const std::vector<std::pair<long, long>>& get_iteration_overuse() const { return m_iteration_overuse; }
    // Per iteration of the last run: the nets routed again, the blocks their
    // sinks enter, and the searches made for them (one per such block whose
    // branch was not kept).
    struct REROUTES {
        long nets = 0;
        long sink_blocks = 0;
        long searches = 0;
        // Of the nets no cell holds, those routed beside others (see
        // alone_rounds).
        long beside = 0;
        // The overuse the iteration left where the router went back to the
        // routes before it (see OPTIONS::hot_go_back_factor); -1 where it
        // did not.
        long went_back_from = -1;
    };
    const std::vector<REROUTES>& get_iteration_reroutes() const { return m_iteration_reroutes; }
    // After a failed run: the shared elements, the most shared first (then
    // ascending).
    const std::vector<int>& get_overused_nodes() const { return m_overused; }
    // How many nets use a node now.
    int get_occupancy(int node) const { return m_node[std::size_t(node)].occupancy; }
    // After a run stopped for BLOCK_INPUTS: each block that more nets enter
    // than it has inputs, with the two counts; get_overused_nodes then
    // holds those blocks' inputs. After BLOCK_OUTPUTS the same for the nets
    // that leave a block and its output elements (in inputs).
    struct OVERFULL_BLOCK {
        MOLP_GID owner;
        long nets;
        long inputs;
    };
    const std::vector<OVERFULL_BLOCK>& get_overfull_blocks() const { return m_overfull_blocks; }
    // After a failed run without a path at all: which net, and to which sink.
    int get_unreachable_net() const { return m_unreachable_net; }
    int get_unreachable_sink() const { return m_unreachable_sink; }
    // Cost of one element at zero congestion (its delay relative to the
    // cheapest element).
    float get_base_cost(int node) const { return m_view->get_base_cost(node); }
    BOXAL_ROUTE_VIEW& get_view() { return *m_view; }
    // Once only the last run's results are wanted (its routes and counts):
    // lets go of the per-element search state and of the router's share of
    // the routing view. route, get_occupancy, get_base_cost and get_view
    // may not be called after it.
    void release_search_state();

private:
    struct BOX {
        int xmin, ymin, xmax, ymax;
    };
    // An open list entry: its estimated total and node as one key (the
    // bits of a float of zero or more order as the float does; the node in
    // the low half), the cost it was reached at. 12 bytes: a search over
    // the whole device holds millions of them.
    struct __attribute__((packed, aligned(4))) HEAP_ENTRY {
        std::uint64_t key;
        float g;
        int node() const { return static_cast<int>(static_cast<std::uint32_t>(key)); }
    };
    static_assert(sizeof(HEAP_ENTRY) == 12);
    // A search's scratch and counts: one per thread that routes.
    struct WORKER {
        std::vector<int> touched; // the nodes whose A* scratch a search set
        // A search's open list: estimated total, node, and the cost it was
        // reached at (an entry reached again more cheaply since is stale);
        // ties go to the lower node.
        std::vector<HEAP_ENTRY> heap;
        std::vector<int> path; // the last search's path, target first, up to the tree
        std::vector<int> seeds;
        std::vector<int> open_seeds; // the seeds a bound on children leaves
        std::vector<float> seed_costs; // what starting from each seed costs a critical branch
        std::vector<char> sink_routed; // per sink of the net being routed: its branch was kept
        int path_attach = -1;          // where that path joins the tree; -1 from a source
        long work = 0;                 // search steps
        long max_pops = 0;             // the most steps the next search may take (0: no bound)
        bool capped = false;           // the last search stopped there
        long searched = 0;             // searches of the net being routed
        long sink_blocks = 0;          // the blocks its sinks enter
        // The regions the net being routed may not use.
        std::uint64_t forbidden = 0;
        // The tiles the net's searches must keep to (null: none); a
        // connection that finds no path inside them leaves the net to be
        // routed later alone.
        const BOX* cell = nullptr;
    };
    enum class NET_RESULT { ROUTED, UNREACHABLE, DEFERRED };
    void init();
    NET_RESULT route_net(WORKER& w, int net_index, const BOXAL_NET& net, const std::vector<MOLP_GID>& site_of_atom,
                         double present_factor, const OPTIONS& options);
    // One A* search from SEEDS (the net's sources, or nodes of its tree) to
    // an input element of OWNER over the nodes that start inside BOX; -1
    // when none is found. Leaves the path in m_path and resets its scratch
    // before returning.
    // CLOCK_ONLY keeps the search off general wires and off the elements
    // another clock holds.
    // KEEP: a search stopped by its bound on steps leaves its open list and
    // scratch as they are, and RESUME goes on from them (not from SEEDS),
    // steering by ASTAR_FACTOR from there on.
    // SEED_COSTS (tree seeds only), when given, is what each seed costs to
    // start from (its place in SEEDS): otherwise a node of the tree costs
    // nothing.
    int search(WORKER& w, int tag, const std::vector<int>& seeds, bool seeds_are_sources, MOLP_GID owner, const BOX& box,
               double present_factor, double astar_factor, bool clock_only = false, float criticality = 0.0f,
               bool keep = false, bool resume = false, const std::vector<float>* seed_costs = nullptr);
    void rip_up(int net_index);
    // A net's route as it was, to go back to (see
    // OPTIONS::hot_go_back_factor).
    struct SAVED_NET {
        int net;
        ROUTE route;
        std::vector<int> nodes;
    };
    // Rips up the nets of SAVED and gives them back those routes (leaves
    // SAVED's routes moved out).
    void go_back(std::vector<SAVED_NET>& saved);
    // Rips up the branches of a net's tree that lead to sinks through a
    // shared element and keeps the rest; false (nothing changed) when no
    // branch would stay.
    bool rip_up_shared_branches(int net_index);
    // Of each block's demand, (net, 0) for each net and (element, 1) for
    // each of the block's port elements they may take: the blocks with
    // more nets than elements into m_overfull_blocks, their elements into
    // m_overused.
    void find_overfull_blocks(std::map<MOLP_GID, std::vector<std::pair<int, int>>>& demand);
    // False, with m_overfull_blocks and m_overused set, when more nets
    // leave some block than its output elements.
    bool blocks_have_outputs_enough(const std::vector<BOXAL_NET>& nets, const std::vector<MOLP_GID>& site_of_atom);
    // With ON, marks the shared elements and the other ports of their
    // blocks (see OPTIONS::hot_after), whose branches are ripped up
    // together in the next iteration; clears the marks either way.
    void mark_hot(int reach);
    // 2 for an element shared when the marks were made, 1 for one whose
    // nets give way first, 3 for one whose nets are routed again in the
    // usual order, 0 for the rest.
    char hot(int node) const { return m_hot_nodes.empty() ? char(0) : m_hot[std::size_t(node)]; }
    float node_cost(int node, double present_factor, float criticality = 0.0f) const
    {
        const int over = m_node[std::size_t(node)].occupancy; // what adding this net would overuse: one net per element
        const double present = 1.0 + present_factor * std::max(0, over);
        const double congested = m_node[std::size_t(node)].cost * present;
        if (criticality <= 0.0f) return static_cast<float>(congested);
        return static_cast<float>(criticality * m_view->get_base_cost(node) + (1.0 - criticality) * congested);
    }
    void collect_overused();
    // Whether every net's tree enters every sink block it must: a net left
    // to be routed alone when the run ended has lost the branches it had
    // through shared elements.
    bool every_net_complete(const std::vector<BOXAL_NET>& nets, const std::vector<MOLP_GID>& site_of_atom) const;
    // False, with m_overfull_blocks and m_overused set, where more nets
    // enter a block than it has input elements: no negotiation can route
    // that.
    bool blocks_have_inputs_enough(const std::vector<BOXAL_NET>& nets, const std::vector<MOLP_GID>& site_of_atom);

    std::shared_ptr<BOXAL_ROUTE_VIEW> m_view;
    const BOXAL_FABRIC* m_fabric;
    BOXAL_BIG_VECTOR<float> m_history;
    // What a search reads and writes of each element it reaches, in one
    // record: apart, each array cost a cache miss of its own for most
    // fan-outs a search looks at.
    // The element's place and kind, copied from the view, share the record.
    struct alignas(32) NODE_STATE {
        double cost = 0.0;   // zero-congestion cost times the history factor
        float best = std::numeric_limits<float>::infinity(); // A* scratch, reset through the touched list
        int previous = -1;   // A* scratch
        int in_tree = 0;     // net index + 1 when the node is in that net's tree
        int occupancy = 0;   // nets holding it
        BOXAL_ROUTE_VIEW::PLACE place;
    };
    BOXAL_BIG_VECTOR<NODE_STATE> m_node;
    BOXAL_BIG_VECTOR<int> m_clock_use; // per node: clocks holding it
    // Per node, with routing constraints only (else empty): the net (index
    // + 1) whose constraints name it, and the net it is hard for (0: none).
    std::vector<int> m_constrained_for;
    std::vector<int> m_hard_for;
    float m_constraint_share = 1.0f;
    // The region fence of the run (null: none).
    const std::vector<std::uint64_t>* m_node_regions = nullptr;
    std::vector<char> m_clock_net; // per net: a clock that keeps to the clock network
    std::vector<ROUTE> m_routes;       // per net; root -1 when nothing was routed
    std::vector<std::vector<int>> m_net_nodes; // per net: the nodes it holds
    WORKER m_serial; // the scratch of the nets routed alone
    // The scratch of the threads that route the nets of a grid's cells.
    struct WORKERS;
    std::unique_ptr<WORKERS> m_workers;
    // The grids whose cells' nets are routed concurrently, the largest
    // cells first: cells of a size, shifted by half a cell or not along
    // each axis.
    struct GRID {
        int side_x = 0;
        int side_y = 0;
        int shift_x = 0;
        int shift_y = 0;
        int count_y = 0; // cells along y
        std::vector<BOX> cells;
    };
    std::vector<GRID> m_grids;
    void make_grids();
    // The grid and cell of the finest grid whose cell holds every tile the
    // searches of net N may use with MARGIN round its box, or (-1, -1).
    std::pair<int, int> cell_of(std::size_t n, int margin) const;
    // The tiles net N's searches start from or must reach: its box, the
    // nodes it holds and its sources, inside the die; false for a clock or
    // a net without a box.
    bool net_tiles(std::size_t n, BOX& box) const;
    // The nets no cell holds (ALONE, in their order) in rounds: each net in
    // the first round with no net whose tiles (its box with MARGIN of it
    // round) meet its own, so that the nets of a round touch no element in
    // common. A net without a box of its own has a round to itself. Per
    // net its round (from 1) and its tiles.
    std::vector<int> alone_rounds(const std::vector<int>& alone, const std::vector<int>& margin,
                                  std::vector<BOX>& tiles) const;
    // Of the nets ORDER names (places in the lists ROUND and TILES, round
    // by round), per net those of later rounds whose tiles meet its own:
    // the nets that must wait for it.
    static std::vector<std::vector<int>> alone_after(const std::vector<int>& order, const std::vector<int>& round,
                                                     const std::vector<BOX>& tiles);
    std::vector<BOX> m_net_box; // per net: its driver's and sink blocks' tiles (xmin > xmax: none)
    std::vector<int> m_position; // per net: its place in the order of the nets
    std::vector<const std::vector<int>*> m_net_sources; // per net: its driver's output elements
    BOXAL_BIG_VECTOR<char> m_hot; // per node: see hot()
    std::vector<int> m_hot_nodes; // the nodes marked in m_hot
    BOXAL_BIG_VECTOR<char> m_keep;        // per node: on a branch kept (cleared after use)
    std::vector<int> m_margin; // per net: tiles its searches may go beyond its bounding box
    std::vector<int> m_extent; // per net: the longer side of its bounding box
    int m_iterations = 0;
    // The bound on steps of the coming iteration's searches, per tile and
    // at least (OPTIONS::capped_steps_per_tile; 0 per tile: none).
    long m_steps_per_tile = 0;
    long m_steps_min = 0;
    long m_work = 0;
    STOP m_stop = STOP::NONE;
    std::vector<int> m_overused;
    std::vector<OVERFULL_BLOCK> m_overfull_blocks;
    std::vector<std::pair<long, long>> m_iteration_overuse;
    std::vector<REROUTES> m_iteration_reroutes;
    int m_unreachable_net = -1;
    int m_unreachable_sink = -1;
};
