#pragma once
// The placer: gives every atom of a netlist a leaf site of the device that
// the fitter's device view accepts for the atom's type and that its
// location constraint allows (locked part, user region, soft lock), then
// improves wirelength by simulated annealing.
//
// Atoms that meet without routing between blocks move together as one unit
// and share one tile: a block without port elements and its partner, and
// an I/O pad and the buffers wired to it by elements inside their tile.
// Where a unit holds two atoms of one type (a differential pair with a
// pseudo-differential output), it falls apart into the groups wired inside
// a tile. Connections between blocks without routing elements are not
// routed. Cost is
// the half-perimeter wirelength of the nets between units in different
// blocks, plus port use beyond each block's capacity, weighed more at each
// temperature while there is some, and, more lightly, port use beyond the
// block's target share, input nets beyond most of a logic block's input
// lines and, on a design that fills a large share of the logic blocks,
// atoms beyond the block's share of the design (set_port_targets; that
// share lower, and weighed more, where the wire map below is high). Where
// the nets' wire, spread
// over their boxes, wants more of some tiles' routing wires than a
// threshold, the wirelength of a net across them weighs more (see
// OPTIONS::congestion_threshold), so that the anneal moves logic out of
// the parts of the die that want more wires than they have; the map of
// that demand follows the placement at each temperature to the end of
// the anneal (on a design that fills a large share of the logic blocks,
// with a threshold of its own and a steeper factor). A placement made
// again after a routing failure weighs the tiles whose wires the routing
// overused more in that map and anneals the last placement again, hot
// enough to move the design out of them. A block's input and output
// elements are a hard limit: no move takes a block past them (or further
// past them), and a start that overfills blocks is first drained by moves
// that weigh the overuse ever more, so that the anneal keeps every block
// within its ports. The annealer makes a
// random legal placement (its wirelength is what the result is compared
// with), by default lays the units out breadth-first over the nets (from
// 5 * 10^4 units on, in boxal_linear_order) along a space-filling curve,
// then draws each free atom towards the atoms it
// shares nets with and spreads them back over the sites nearest the atoms
// that stay where they are (pins above all; the middle of the device when
// none do), five sites an atom (relaxed_start; a type of fewer than 64
// free atoms is laid out so in the connected start), and anneals that: the start temperature is a
// twentieth of the spread of the cost changes of random moves from the
// start (from the linear order, a fortieth), the move window starts at
// the device's size (from the relaxed start, which long moves only undo,
// at the size to the power 0.74: 30
// tiles of 100) and follows the acceptance rate (kept near 0.44),
// shrinking by at most a tenth a temperature (less on large devices, so
// that it can reach one tile in about thirty temperatures on any device),
// each temperature tries 2 * inner_num * N^1.25 moves for N movable units
// (beyond 10^4 units, 2 * inner_num * 10^5 * N / 10^4: as many a unit as at
// 10^4; beyond 2 * 10^4 units, that times (N / (2 * 10^4))^0.43: twice as
// many a unit at 10^5) (a
// third of that once the window is down to one tile, and then at most 3 *
// inner_num a unit; on large designs in batches, each drawn from units
// next to each other on the device; from OPTIONS::region_units movable
// units on, on every thread, in rounds that cut the die into regions whose
// atoms move within them, with the same result on any number of threads),
// and
// the anneal stops when the temperature is small beside the cost per net or
// the cost stops improving; greedy passes then take only improvements: each
// free atom sent to the middle of its nets, then random moves, 10 *
// inner_num a unit (at most a temperature's count). It uses a fixed
// seed. Each move updates the bounding boxes of the nets it touches from
// their edges.
//
// Port use beyond a block's capacity still left after annealing is moved away
// with the overuse weighed ever more; what remains is a user error naming
// the block types and the count.
//
// A wire-LUT at a partition boundary (an atom whose instance name carries
// the flag WIRELUT_NAME_FLAG) takes only logic-cell positions 0 and 3 of a
// group of six, the positions its boundary port maps are made for.
//
// A reserved region with a place of its own (a partition's region, a
// Corral region with CORRAL_REGION_RESERVED) holds only its members and
// those of the regions inside it: no other atom is placed on its tiles,
// but for an atom pinned to one site there.
//
// An impossible placement is a user error naming the atom and the reason;
// run then answers false and no atom has been touched. Atoms of a type that
// no site of the device accepts at all (periphery blocks the part does not
// describe) are left out with a warning naming them.
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_linear_order.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_placer_options.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class BOXAL_INTERFACE;
class BOXAL_TIMING_HOOK;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_DFP_RESULT;

// A net between placed atoms: the driver and each sink, by atom index.
struct BOXAL_NET {
    KRB_ATOM_OTERM* oterm = nullptr;
    int driver = -1;
    std::vector<std::pair<int, KRB_ATOM_ITERM*>> sinks;
};

class BOXAL_PLACER {
public:
    using OPTIONS = BOXAL_PLACER_OPTIONS;

    // For placing again a design whose routing left wires overused: adds
    // to EXCESS_ACROSS and EXCESS_ALONG (OPTIONS::routed_excess_across and
    // _along, grown to the device's tiles with 0), in every tile each of
    // the route-graph nodes OVERUSED spans, the nets it holds beyond one
    // (EXCESS, beside OVERUSED) against the tile's wires that way. Port
    // elements of blocks are left out.
    static void note_overused_wires(const BOXAL_FABRIC& fabric, const std::vector<int>& overused,
                                    const std::vector<int>& excess, std::vector<float>& excess_across,
                                    std::vector<float>& excess_along);

    BOXAL_PLACER(BOXAL_INTERFACE* fitter, const BOXAL_FABRIC* fabric);
    ~BOXAL_PLACER();
    BOXAL_PLACER(const BOXAL_PLACER&) = delete;
    BOXAL_PLACER& operator=(const BOXAL_PLACER&) = delete;

    // Places the atoms of NETLIST and of the netlists of its black boxes
    // (black boxes and boundary ports themselves are not device atoms); nets
    // are followed through black-box boundaries. False after posting the
    // user error.
    bool run(KRB_ATOM_NETLIST* netlist, const OPTIONS& options);

    const std::vector<KRB_ATOM_NODE*>& get_atoms() const { return m_atoms; }
    // The instance-name flag of a wire-LUT the fitter inserted.
    static constexpr unsigned WIRELUT_NAME_FLAG = 0x40000;
    const std::vector<BOXAL_NET>& get_nets() const { return m_nets; }
    // The site of atom i after a successful run.
    MOLP_GID get_site(int atom) const { return m_site_of_atom[std::size_t(atom)]; }
    // Half-perimeter wirelength of the result and of the random legal
    // placement made first.
    long get_wirelength() const { return m_wirelength; }
    long get_start_wirelength() const { return m_start_wirelength; }
    // Port elements wanted beyond what blocks have (nets leaving a block
    // beyond its outputs, nets entering it beyond its inputs); the annealer
    // drives it to zero where it can.
    long get_port_overuse() const { return m_overuse; }
    // The overuse the anneal left for the pass after it.
    long get_anneal_overuse() const { return m_anneal_overuse; }
    long get_num_moves() const { return m_moves; }
    // Moves turned down because they would have taken a block past its
    // ports (or further past them).
    long get_overfilling_moves() const { return m_overfilling_moves; }
    int get_num_temperatures() const { return m_temperatures; }
    // Rounds of moves run in regions of the die on all threads (0: the
    // moves ran on one thread; see OPTIONS::region_units).
    long get_num_region_rounds() const { return m_region_rounds; }
    // Times the timing answered with criticalities; the weighted delay of the timed
    // connections at the end (0 without timing).
    int get_num_timing_refreshes() const { return m_timing_refreshes; }
    long get_timing_cost() const { return m_timing_cost; }

    // Writes the sites onto the atoms through the fitter's device view.
    void write_locations() const;
    // Replaces what RESULT holds by the floorplan of a successful run: the
    // user region of every placed atom that has one, and one record per
    // region of the region list, in region-id order (a record's index is
    // its region id). A region is placed at its own origin when it has one
    // (locked, or given an origin and a size), else at the box its members
    // were kept in (floating with a size), else at the lower-left corner of
    // its members' sites; a region without a fixed size records the extent
    // of its members (those of its sub-regions included). A region with
    // neither an origin nor members is recorded unplaced, with no origin.
    // Each floating region that gets a place here keeps it: its origin and
    // size are written back into the region list.
    void write_floorplan(KRB_DFP_RESULT& result) const;
    // Frees what only placing needs (the units, the free sites, the nets'
    // boxes and pins, the congestion maps, the timed connections, the move
    // scratch) once the placement is written: the atoms, the nets, each
    // atom's site and the figures above stay, and nothing else may be asked
    // for afterwards. The router runs beside what stays.
    void release_working_state();
    // Half-perimeter wirelength of nets over the given atom sites.
    static long wirelength(const BOXAL_FABRIC& fabric, const std::vector<BOXAL_NET>& nets,
                           const std::vector<MOLP_GID>& site_of_atom);

    // The user message ids of the placer and router.
    enum : unsigned { MSG_ID_CANT_PLACE = 293211, MSG_ID_CANT_ROUTE = 293212, MSG_ID_NO_SITE_FOR_TYPE = 293213 };
    static void post_cant_place(const std::string& atom_name, const std::string& reason);

private:
    struct UNIT;
    struct ALLOWED;
    struct TYPE_SITES;
    // A tile's sites of one type: where they have consecutive ids (as
    // devices mostly number them), the first and, marked CONSECUTIVE, their
    // count; else where they start in the type's list by tile and their
    // count.
    struct TILE_BUCKET {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    static constexpr std::uint32_t CONSECUTIVE = 0x80000000u;
    const TYPE_SITES& sites_of(int type) const;

    void gather(KRB_ATOM_NETLIST* netlist, const std::set<int>& left_out);
    // Builds the site tables of the atoms' types; the types without sites.
    // Per tile (x * ny + y): 1 where only LUTRAMs may go; empty when the
    // design has none.
    std::vector<std::uint8_t> reserve_lutram_tiles(const std::set<int>& lutram_types) const;
    std::set<int> build_type_sites();
    void post_left_out(const std::set<int>& types);
    bool build_units();
    bool build_allowed();
    // A preferred location holds its atom to its site where nothing else
    // needs that site: a lone atom whose constraints allow it, and no atom
    // held to that site alone, nor one whose wish came first. A wish given
    // up leaves the atom free.
    void take_preferred_sites();
    // Takes the tiles of every reserved region that has a place out of the
    // sites of each atom that is not a member of the region or of one
    // inside it, but for atoms pinned to one site (EXACT). False after
    // posting the user error for an atom left without a site.
    bool keep_out_of_reserved_regions(const std::vector<bool>& exact);
    bool initial_placement(const OPTIONS& options);
    // COMPACT: the start is the relaxed one, whose layout long moves only
    // undo: the window starts smaller.
    void anneal(const OPTIONS& options, bool compact);
    // The units that can move.
    std::vector<int> movable_units() const;
    // The greedy rounds that end an anneal: median passes, then at most
    // MOVES_CAP improving moves between neighbouring tiles.
    void greedy_rounds(const OPTIONS& options, const std::vector<int>& movable, long moves_cap);
    // Recomputes wirelength, port demand and cost from the sites.
    void recount();
    void connected_start();
    // Improves the connected start: rounds that pull each lone free atom
    // towards the atoms it shares nets with (anchored ever more to where
    // the round before left it) and then spread the atoms of each type over
    // the free sites of its type nearest the device's middle, as many as
    // the start's density asks, by recursive bisection, which keeps their
    // relative places. The last spread is the start. False when it left the
    // connected start as it was (a type without enough free sites).
    bool relaxed_start();
    // Gives each of ATOMS (their wanted places in PX, PY) one of SITES (as
    // many or more) in SITE_OF, halving atoms and sites together along the
    // longer side of the sites' extent until one atom is left, which takes
    // its nearest site of those left to it.
    void spread_over(std::vector<int>& atoms, std::vector<MOLP_GID>& sites, const std::vector<double>& px,
                     const std::vector<double>& py, std::vector<MOLP_GID>& site_of) const;
    // Tries one move of UNIT within RLIM tiles; PROBE only measures its
    // cost change (m_last_delta) and takes it back.
    // A move of a lone free atom drawn ahead: the unit's place in the list
    // of movable units, the unit, its atom, the tile offset and a draw for
    // the site within the tile. SITES, BUCKET and TO (or TO_IN_BUCKET, the
    // site's place in its bucket), in tile TILE_X, TILE_Y, are the target
    // seen from AT_X, AT_Y, where the atom was when drawn (TO is known once
    // TARGET_KNOWN); the move takes it only when the atom is still there.
    struct MOVE_DRAW {
        int slot = -1, unit = -1, atom = -1;
        int dx = 0, dy = 0;
        std::uint64_t pick = 0;
        const TYPE_SITES* sites = nullptr;
        const TILE_BUCKET* bucket = nullptr;
        MOLP_GID to = MOLP_ILLEGAL_GID;
        const MOLP_GID* to_in_bucket = nullptr;
        std::int16_t at_x = 0, at_y = 0, tile_x = 0, tile_y = 0;
        bool target_known = false;
    };
    // AHEAD, when given, is the move of the unit's lone free atom drawn
    // ahead, with its target.
    bool try_move(int unit, int rlim, double temperature, bool probe = false, const MOVE_DRAW* ahead = nullptr);
    struct MOVE_STATE;
    // The move itself, writing its scratch, random draws and the changes of
    // the totals into STATE (try_move: the one-thread state, folded at once).
    bool move_unit(MOVE_STATE& state, int unit, int rlim, double temperature, bool probe, const MOVE_DRAW* ahead);
    // Adds what STATE changed of the totals to the placer's and clears it.
    void fold(MOVE_STATE& state);
    // COUNT moves of units drawn from MOVABLE; how many were taken. With
    // more than MOVE_WINDOW units, the moves come in batches of about
    // MOVE_BATCH, each drawn from MOVE_WINDOW units next to each other
    // along a Hilbert curve, each batch's units half a window further along
    // the curve, and the whole call sweeps the curve a whole number of times.
    long try_moves(const std::vector<int>& movable, long count, int rlim, double temperature);
    struct MOVER;
    // COUNT moves drawn from the COUNT_MOVERS MOVERS (lone free atoms first
    // listed in the order of the Hilbert curve, with their positions in
    // m_mover_of_atom), in batches as try_moves; within STATE's bounds when
    // it has them. How many were taken.
    long run_moves(MOVE_STATE& state, MOVER* movers, int count_movers, long count, int rlim, double temperature);
    // The moves of a large design: in rounds, each cutting the die into
    // regions (a grid of a fixed number of strips each way, its cuts
    // shifted at random each round), in which the lone free atoms move
    // within their region, each region with its random stream, while the
    // nets and timed connections that leave a region see the pins outside
    // it where they were when the round began; the round then measures
    // those again, and the other movable units take their share of the
    // moves one after the other. Regions are independent and reconciled in
    // a fixed order: the result does not depend on the number of threads.
    long try_moves_in_regions(const std::vector<int>& movable, long count, int rlim, double temperature);
    long run_round(const std::vector<int>& movable, long count, int rlim, double temperature);
    // Whether the moves of MOVABLE go in regions (try_moves_in_regions).
    bool moves_in_regions(const std::vector<int>& movable) const;
    // Strips each way, and moves per movable unit in one round.
    static constexpr int REGION_STRIPS = 8;
    static constexpr double ROUND_MOVES_PER_UNIT = 8.0;
    // Atoms (and timed connections leaving a region) a task of a round's
    // set-up and fold takes.
    static constexpr std::size_t CONN_CHUNK = 4096;
    static constexpr int MOVE_WINDOW = 1024;
    static constexpr long MOVE_BATCH = 16384;
    // From this many units on, the connected start lays the units out in
    // boxal_linear_order rather than breadth-first, and the anneal starts
    // cooler from it; m_linear_start says whether the last start did.
    static constexpr std::size_t LINEAR_ORDER_UNITS = 50000;
    // The relaxed start spreads each type of at least this many free atoms
    // over this many sites an atom, nearest where their nets draw them; a
    // smaller type starts so in the connected start.
    static constexpr std::size_t RELAXED_MIN_ATOMS_OF_TYPE = 64;
    static constexpr std::size_t RELAXED_START_SITES_PER_ATOM = 5;
    // Where the starts gather the free atoms: the mean place of the atoms
    // that stay where they are and share a net (pins above all), else the
    // middle of the die. FREE_UNIT marks the units that move.
    void start_centre(const std::vector<std::uint8_t>& free_unit, double& x, double& y) const;
    bool m_linear_start = false;
    // The tile that minimises the wirelength of ATOM's nets taken without
    // it: a random tile between the middle two of their boxes' edges on
    // each axis. False when no net of the atom has another pin.
    bool median_target(int atom, int& x, int& y);
    // One greedy round: each lone free atom of MOVABLE tries a site on its
    // median target tile, taken when the cost does not rise; how many moved.
    long median_pass(const std::vector<int>& movable);

    bool is_legal(int atom, MOLP_GID site) const;
    bool site_allowed(int atom, MOLP_GID site) const;
    // Sites at tile (x, y) for every member of a group, free ones only
    // when asked (sites of the group itself count as free).
    bool unit_fits_tile(int unit, int x, int y, bool free_only, std::vector<MOLP_GID>& sites) const;
    // The sites of a unit's members at SLOT (a group's tile, or a carry
    // chain's head tile and cell), as unit_fits_tile.
    bool unit_fits_slot(int unit, int slot, bool free_only, std::vector<MOLP_GID>& sites) const;
    // A new slot for a group unit's move within RLIM tiles (-1: none).
    int draw_group_slot(std::uint64_t& rng, const UNIT& unit, int rlim) const;
    // The design's carry chains, each from its head: cells joined from a
    // carry output to a carry input.
    std::vector<std::vector<int>> carry_chains() const;
    // Hands every carry chain to the fitter to share one region; false when
    // one has no common region.
    bool legalise_chain_regions();
    std::string atom_name(int atom) const;
    std::string type_name(int atom) const;
    // A net's bounding box with the number of pins on each edge, so that a
    // move updates it from the pins that move.
    struct NET_BOX {
        int xmin, xmax, ymin, ymax;
        int nxmin, nxmax, nymin, nymax;
        long cost() const { return long(xmax - xmin) + long(ymax - ymin); }
    };
    void compute_box(int net, NET_BOX& box) const;
    // The box of the pins of both A and B, with the pins on each edge.
    static NET_BOX merge_boxes(const NET_BOX& a, const NET_BOX& b);
    // A smaller net's sinks in one port block.
    struct BLOCK_SINKS {
        std::uint32_t block;
        std::int32_t sinks;
    };
    static constexpr std::size_t INLINE_PAIRS = 3;
    // Per net, what a move reads of it in one cache line: the box (tiles in
    // 16 bits), its driver and sinks in m_net_pins and, for a smaller net,
    // its (block, sinks) pairs: here when it enters at most INLINE_PAIRS
    // atoms, else in a slice of m_net_block_pairs (a net has at most one
    // pair per sink atom it enters, so each slice has a fixed size). A move
    // turned down writes none of it.
    struct alignas(64) NET_PLACE {
        std::int16_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        std::int32_t nxmin = 0, nxmax = 0, nymin = 0, nymax = 0;
        std::uint32_t pin_begin = 0, pin_end = 0;
        std::uint32_t pair_begin = 0;
        std::uint16_t pair_count = 0;
        // 0 for a net with many sinks: in m_big_sinks, under the net's
        // number in pair_begin.
        std::uint8_t listed = 0;
        std::uint8_t pairs_inline = 0;
        BLOCK_SINKS pairs[INLINE_PAIRS] = {};
        NET_BOX box() const { return {xmin, xmax, ymin, ymax, nxmin, nxmax, nymin, nymax}; }
        void set_box(const NET_BOX& b);
    };
    // The grid's side the 16-bit tiles hold.
    static constexpr int MAX_GRID_SIDE = 32767;
    // After annealing: moves atoms out of blocks whose ports are overused,
    // weighing the overuse ever more; false (after posting the user error
    // naming the block types) when some remains.
    bool resolve_overuse();
    // Moves atoms out of blocks whose ports are overused, weighing the
    // overuse ever more, as far as it can without taking another block
    // past its ports.
    void reduce_overuse();
    void count_ports();
    // Adds (SIGN 1) or takes away (-1) an atom's port demand on the port
    // block of slot SLOT (-1 for none).
    void add_port_demand(int atom, std::int32_t slot, int sign);
    long block_overuse(std::uint32_t slot) const; // by port slot (BLOCK::port)
    // Use of a block's ports beyond its target share: where the device has
    // room, blocks filled to their last port element crowd the nets into a
    // small area whose wires the router must then fight over. The share
    // follows the design's use of the device's output ports: half when it
    // uses a third or less, all of them when it uses two thirds or more;
    // it is smaller where the block's tile has fewer routing wires than
    // the device's typical tile (at its edges).
    //
    // A block's share of the design is, over the atom types, the type's
    // atoms times the block's part of the type's sites. Where that share
    // is fill_binds or more of the block's sites (the logic blocks of a
    // large design), the block is also held to its share with
    // FILL_HEADROOM to spare: packed full, the logic blocks of a
    // 10^5-atom design took 60 % of the die, whose wires the design then
    // wanted more of than they have, and left the rest of the die's wires
    // unused. Every logic block is held to input_line_share of its input
    // lines. Whether it held any block to its share of the design.
    bool set_port_targets(const OPTIONS& options);
    static constexpr double FILL_HEADROOM = 1.1;
    // Kinds of block with fewer sites hold one or two atoms: no fill target.
    static constexpr int FILL_MIN_SITES = 4;
    // Against one tile of wirelength, an atom beyond the fill target and an
    // input net beyond in_limit. A port beyond the lighter target weighs 1,
    // less than what a move that packs an atom's nets into one block saves
    // in the anneal's cost: blocks then filled to their last input line.
    // At 10^5 atoms on KVS160, 12 and 12 left 98,211 elements overused
    // after the first routing iteration (106,700 packed) and 667 tiles
    // whose directed wires were over 110 % used (1,229). A fill weight of
    // 200, which holds every block to its share, put wire in 97 % of the
    // tiles (74 % packed) but left 123,486 elements overused: spread that
    // far, the design wants more wire than the spread gives. Where the
    // fill targets follow the wire map (OPTIONS::fill_demand_*), the
    // fill weight is this times a factor of the block's tile.
    static constexpr long FILL_WEIGHT = 12;
    static constexpr long IN_LIMIT_WEIGHT = 12;
    // Per tile, the routing wires that pass it, against the median tile's;
    // at most 1.
    std::vector<float> wire_supply_share() const;
    // Per tile, the routing wires that pass it along its row (ACROSS) and
    // along its column (ALONG), a wire counting in every tile it spans:
    // the directed ones, and with UNDIRECTED those driven from either end
    // that run along a row or a column.
    void wire_counts(std::vector<long>& across, std::vector<long>& along, bool undirected) const;
    // As wire_counts, of NODES only when given (each counting its WEIGHTS
    // entry where given, else 1).
    static void count_wires(const BOXAL_FABRIC& fabric, std::vector<long>& across, std::vector<long>& along,
                            bool undirected, const std::vector<int>* nodes, const std::vector<int>* weights);
    // Per tile, the wires the congestion map holds its demand against,
    // along its row and along its column: those wire_counts gives (long
    // lines too), at least half the median tile's.
    static void wire_supply(const BOXAL_FABRIC& fabric, std::vector<float>& across, std::vector<float>& along);
    // A net's wire cost: its half perimeter, weighed by the congestion of
    // its box while the congestion map is on.
    long net_cost(const NET_BOX& box) const;
    // Measures every net's wire demand per tile against the tiles' wires
    // and sets the congestion map from it; whether the map is on (it goes
    // on the first time a tile passes the threshold, and stays on until
    // the anneal ends).
    bool update_congestion();
    // The wirelength and cost again from the nets' boxes (after the map
    // changed).
    void rescore_wires();
    // Fixed point of the congestion factors: ONE is a factor of 1.
    static constexpr std::int64_t CONGESTION_ONE = 64;
    double m_congestion_threshold = 0.5;
    double m_congestion_slope = 0.0;
    double m_congestion_max = 1.0;
    bool m_congestion_on = false;
    // The map follows the placement also once the window is down to one
    // tile (the full_congestion_* weights).
    bool m_congestion_to_end = false;
    double m_worst_demand = 0.0;   // the highest tile's demand against its wires at the last update
    long m_congested_tiles = 0;    // tiles past the threshold then
    // Per tile, the higher of its two shares of wire at the last update.
    std::vector<float> m_tile_share;
    // Under the full-design weights, the fill targets and their weights
    // follow the map (OPTIONS::fill_demand_*): per slot the target that
    // set_port_targets gave; whether they follow it, and how.
    std::vector<int> m_base_fill_target;
    bool m_fill_follows_demand = false;
    double m_fill_demand_share = 0.5, m_fill_demand_exponent = 0.0, m_fill_demand_min = 1.0;
    double m_fill_demand_weight_exponent = 0.0, m_fill_demand_weight_max = 1.0;
    // Sets the fill targets and weights of the bound blocks from the map
    // (see OPTIONS::fill_demand_exponent) and the cost from them; false
    // where they do not follow it.
    bool fill_by_demand();
    // Per tile (y * nx + x), its wires along its row and along its column.
    std::vector<float> m_wire_supply_across, m_wire_supply_along;
    // OPTIONS::routed_excess_*.
    std::vector<float> m_routed_excess_across, m_routed_excess_along;
    double m_routed_excess_weight = 1.0;
    // Per tile, the wire the nets want of each (update_congestion's scratch).
    std::vector<double> m_demand_across, m_demand_along;
    // Of each, (nx + 1) * (ny + 1) sums of the factors of the tiles below
    // and left of each corner, in CONGESTION_ONE units.
    std::vector<std::int64_t> m_congestion_prefix_across, m_congestion_prefix_along;
    long block_pressure(std::uint32_t slot) const;

    BOXAL_INTERFACE* m_fitter;
    const BOXAL_FABRIC* m_fabric;
    std::vector<KRB_ATOM_NODE*> m_atoms;
    std::vector<BOXAL_NET> m_nets;
    std::vector<std::vector<int>> m_nets_of_atom;
    std::vector<int> m_unit_of_atom;
    std::vector<UNIT> m_units;
    std::vector<ALLOWED> m_allowed;        // per atom
    std::vector<int> m_region_of_atom;     // user region id, -1 for none
    // Floating regions with a size but no origin: where their box went.
    std::map<int, std::pair<int, int>> m_region_box_origin;
    std::vector<MOLP_GID> m_site_of_atom;  // current
    // Per block, read together by a move: the atom on it (-1 for none) and
    // the slot of the port block its atoms use (-1 for none).
    struct BLOCK {
        int atom = -1;
        std::int32_t port = -1;
    };
    std::vector<BLOCK> m_block;
    // Port demand: per atom the nets it drives out of its block (in
    // m_atom_place) and the nets it takes in (its pins marked in); per port
    // block the use, the capacity and the target share, together (a move
    // reads them all); per (block, net) the sinks in the block.
    std::vector<int> m_out_nets_of_atom;
    // Where the design fills a large share of the block, also the atoms on
    // it (fill_use) against fill_target (weighing FILL_WEIGHT; unbound: its
    // sites); in a logic block its distinct input nets against in_limit
    // (weighing IN_LIMIT_WEIGHT; elsewhere its input lines).
    struct PORTS {
        int out_use = 0, in_use = 0;
        int out_cap = 0, in_cap = 0;
        int out_target = 0, in_target = 0;
        int fill_use = 0, sites = 0;
        int fill_target = 0, in_limit = 0;
        int fill_weight = int(FILL_WEIGHT);
    };
    std::vector<PORTS> m_ports; // per port block the sites use, by its slot
    std::vector<MOLP_GID> m_port_owner;    // per slot: the port block
    // Per port block, the nets with many sinks that enter it and their
    // sinks there: a port block is only ever changed by the moves of one
    // region at a time.
    struct NET_SINKS {
        std::int32_t net;
        std::int32_t sinks;
    };
    std::vector<std::vector<NET_SINKS>> m_big_sinks;
    static constexpr std::size_t LISTED_SINKS = 32;
    std::vector<BLOCK_SINKS> m_net_block_pairs; // the slices of the nets with more pairs
    long m_overuse_weight = 1;
    long m_wirelength = 0;
    long m_overuse = 0;
    long m_anneal_overuse = 0;
    long m_pressure = 0; // sum of block_pressure
    long m_pressure_weight = 1;
    long m_cost = 0; // wirelength plus weighted overuse and pressure
    long m_start_wirelength = 0;
    long m_moves = 0;
    long m_region_rounds = 0;
    int m_temperatures = 0;
    std::map<int, std::unique_ptr<TYPE_SITES>> m_type_sites;
    std::vector<NET_PLACE> m_net_place; // per net
    // Per atom, beside m_nets_of_atom while gathering: its pins on each of
    // those nets. Then both in one array (m_pins from m_pin_begin[atom]):
    // a move reads them in one place. IN marks the nets whose port demand
    // the atom adds to its block's inputs.
    std::vector<std::vector<int>> m_pins_on_net;
    struct ATOM_PIN {
        int net;
        std::uint32_t pins : 31;
        std::uint32_t in : 1;
    };
    std::vector<ATOM_PIN> m_pins;
    std::vector<std::uint32_t> m_pin_begin; // until the atoms' records are built
    // Per net, its driver and sinks (atom indices) in one array; per atom,
    // the tile it sits on (16 bits each, so that it stays in cache): a box
    // measured again reads only these.
    std::vector<int> m_net_pins;
    struct XY {
        std::int16_t x, y;
    };
    std::vector<XY> m_atom_xy;
    std::vector<int> m_median_x, m_median_y; // median_target's scratch
    // The cost change of the last move tried.
    long m_last_delta = 0;
    bool m_last_evaluated = false;
    long m_overfilling_moves = 0;
    // Per unit, its atom when it is a lone atom free to take any site of
    // its type (most moves are of such units, and a move that first chased
    // the unit, its atom list and its constraint spent most of its time
    // waiting for memory); -1 for the other units.
    std::vector<int> m_free_movers;
    // Per atom, what a move reads about it, in one aligned record: the
    // sites of its type when its unit is a lone free atom (else null), its
    // site, tile and port block, its pins in m_pins and the nets it drives
    // out of its block. A move tried changes only m_atom_xy (the boxes are
    // measured from it); this record, m_site_of_atom and m_block follow
    // when it is taken.
    struct alignas(32) ATOM_PLACE {
        const TYPE_SITES* free_sites = nullptr;
        MOLP_GID site = 0;
        std::uint32_t pin_begin = 0, pin_end = 0;
        std::int32_t out_nets = 0;
        std::int16_t x = 0, y = 0;
        std::int32_t port = -1; // the slot of its site's port block
    };
    std::vector<ATOM_PLACE> m_atom_place;
    void set_place(int atom, MOLP_GID site, XY xy);
    // Per position in the list of movable units, the unit, its atom when it
    // is a lone free atom (else -1) and that atom's tile, sites and pins: a
    // move drawn reads one place, and its target tile is known at once.
    // The tile follows the moves taken (m_mover_of_atom: each atom's
    // position, -1 for none); a move itself reads the atom's own record.
    struct alignas(32) MOVER {
        int unit = -1, atom = -1;
        const TYPE_SITES* sites = nullptr;
        std::uint32_t pin_begin = 0;
        std::int16_t x = 0, y = 0;
    };
    std::vector<MOVER> m_movers;
    std::vector<int> m_mover_of_atom;
    // The site a move from AT with DRAW aims at among SITES, and its tile
    // in TILE_XY when given; MOLP_ILLEGAL_GID when the tile has no site of
    // its type.
    MOLP_GID pick_site(const TYPE_SITES& sites, XY at, const MOVE_DRAW& draw, XY* tile_xy = nullptr) const;
    // Timing: connections (a net's driver to one sink) numbered net by
    // net from m_conn_begin; per connection its two atoms, its weight
    // (0: not timed) and its weighted delay now; per atom its timed
    // connections (from m_timed_begin); per tile offset (|dx|, |dy|) the
    // delay beyond that of a connection within a tile, in tiles of the
    // delay a tile adds.
    BOXAL_TIMING_HOOK* m_timing = nullptr;
    double m_timing_tradeoff = 4.0;
    double m_criticality_exponent = 6.0;
    std::vector<std::uint32_t> m_conn_begin;
    std::vector<std::pair<int, int>> m_conn_atoms;
    std::vector<float> m_conn_weight;
    std::vector<long> m_conn_cost;
    std::vector<std::uint32_t> m_timed_begin;
    std::vector<std::uint32_t> m_timed_conns;
    std::vector<float> m_delay_tiles;
    long m_timing_cost = 0;
    int m_timing_refreshes = 0;
    // Reads the criticalities at the present placement and weighs the
    // connections by them; the cost follows.
    void refresh_timing();
    long conn_cost(std::uint32_t conn) const;
    // The cost change of the timed connections of the atoms a move takes
    // (m_atom_xy holds their new tiles), noting their new costs.
    long timing_delta(MOVE_STATE& state);

    std::uint64_t m_rng = 0;
    std::uint64_t next_random();
    int random_below(int n);
    double random_unit();
    static std::uint64_t draw_random(std::uint64_t& rng);
    static int draw_below(std::uint64_t& rng, int n);
    static double draw_unit(std::uint64_t& rng);

    // What one stream of moves writes besides the placement: its random
    // stream, its scratch, and the changes of the totals it made. The
    // one-thread moves use m_serial; each region of a round its own.
    struct MOVE_STATE {
        std::uint64_t rng = 0;
        std::vector<std::pair<int, MOLP_GID>> changes, before; // atom, new (old) site
        std::vector<XY> changes_xy, before_xy;                 // their tiles
        std::vector<int> touched;                              // nets, each once
        std::vector<std::uint32_t> pin_touched;                // per moved pin, its net's place in touched
        std::vector<std::int32_t> ports_before, ports_after;   // the port slots the atoms leave and take
        std::vector<std::uint32_t> blocks_touched;
        std::vector<long> block_overuse_before;
        std::vector<NET_BOX> fresh_box;       // the touched nets' boxes after the move
        std::vector<std::uint8_t> fresh_exact; // and whether moving pins kept them exact
        std::vector<MOLP_GID> group_sites;
        std::vector<MOLP_GID> vacated_sites; // a carry chain's move: the cells it leaves
        std::vector<std::uint32_t> moved_conns; // the move's timed connections
        std::vector<long> moved_conn_cost;      // and their weighted delays after it
        MOVER* movers = nullptr;                // where m_mover_of_atom points
        long wirelength = 0, overuse = 0, pressure = 0, cost = 0, timing_cost = 0;
        long moves = 0, overfilling = 0;
        long last_delta = 0;
        bool last_evaluated = false;
        // A region's moves stay in tiles [x0, x1] x [y0, y1].
        bool bounded = false;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    MOVE_STATE m_serial;
    // A round's regions: their states, and what the round changed to give
    // each region its own view of the nets and connections that leave it
    // (appended beyond the design's own, and taken back after the round).
    std::vector<MOVE_STATE> m_region_states;
    std::vector<std::uint16_t> m_round_region; // per atom, its region in the round
    // Whether every port block's sites lie in one tile (else the moves
    // stay on one thread).
    bool m_ports_in_tiles = true;
    std::vector<XY> m_port_xy; // per port slot, its tile
    // Per copy of a net (beyond the design's nets), the box of its pins
    // outside the copy's region when the round began.
    std::vector<NET_BOX> m_outside_box;
    // Per pin of a net (m_net_pins), the place in m_pins of its atom's
    // record of the net, at the atom's first listing on the net only.
    static constexpr std::uint32_t NO_ENTRY = 0xFFFFFFFFu;
    std::vector<std::uint32_t> m_net_pin_entry;
    std::size_t m_parallel_units = 0;
};
