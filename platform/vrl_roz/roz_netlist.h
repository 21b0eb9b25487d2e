#pragma once
// The timing netlist: nodes and the timing edges between them, each edge with
// four delays (max rise, max fall, min rise, min fall, in ps) and, once
// analysed, its worst-case slack and slack ratio. Node and edge ids are their
// creation order; a deleted node or edge leaves its slot empty. Nodes and
// edges are kept in chunks of 256 (roz_chunked_table.h).
//
// The netlist also holds its routing-element hops (ROZ_RE_HOP_MANAGER) with
// their delays per corner, an optional callback manager that tells
// observers about created nodes and edges, and per-corner delays of
// interconnect edges (edges into an atom input terminal).
//
// Writers working on distinct atoms may create nodes and edges at once
// while takes_concurrent_writes() holds: ids are taken atomically and the
// maps by terminal and by atom are split into locked shards. Everything
// else (deleting, reordering, walks over all nodes, routing-element hops,
// callbacks) is for one thread at a time.
#include "vrl_roz/roz_callback_mgr.h"
#include "vrl_roz/roz_chunked_table.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_deep_ptr.h"
#include "vrl_roz/roz_jitter_info_manager.h"
#include "vrl_roz/roz_pll_clock_info.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_sharded_map.h"
#include "vrl_roz/roz_timing_managers.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_NETLIST_CELL;

class ROZ_NODE {
public:
    ROZ_NETLIST* get_netlist() const { return m_netlist; }
    std::size_t get_id() const { return m_id; }
    const std::string& get_string_name() const { return m_name; }
    // Live edges only, in creation order.
    const std::vector<ROZ_EDGE*>& get_fanout_edges() const { return m_fanout; }
    const std::vector<ROZ_EDGE*>& get_fanin_edges() const { return m_fanin; }
    std::size_t fanout_edges_size() const { return m_fanout.size(); }
    std::size_t fanin_edges_size() const { return m_fanin.size(); }
    // The atom the node belongs to; -1 for none.
    int get_atom_id() const { return m_atom_id; }

private:
    friend class ROZ_NETLIST;
    friend class ROZ_NETLIST_CELL;
    // The fields are ordered to leave no padding: a node and its table word
    // fill two cache lines (see ROZ_EDGE). Ids fit 32 bits.
    ROZ_NETLIST* m_netlist = nullptr;
    std::uint32_t m_id = 0;
    int m_atom_id = -1;
    std::string m_name;
    std::vector<ROZ_EDGE*> m_fanout;
    std::vector<ROZ_EDGE*> m_fanin;

public:
    // ---- kinds, flags and fan-in groups (roz_netlist_cells.cpp) -------------
    // Register bits of the node flags: a node carrying either is register-like.
    enum : std::uint32_t { FLAG_REGISTER_MASK = 0x18000 };
    // 0 buried node, 1 keeper (register) node, 2 boundary node of an output
    // terminal; terminal nodes are kind 0. Keeper nodes are made with the
    // register bit 0x8000.
    int get_kind() const { return m_kind; }
    std::uint32_t get_flags() const { return m_flags; }
    void set_flags(std::uint32_t flags) { m_flags = flags; }
    bool is_register_like() const { return (m_flags & FLAG_REGISTER_MASK) != 0; }
    // A byte of marks of the node's own (bit 0: an inverted register copy).
    std::uint8_t get_flag_byte() const { return m_flag_byte; }
    void set_flag_byte(std::uint8_t flags) { m_flag_byte = flags; }
    // The fan-out edge ending on `dst`; null when none.
    ROZ_EDGE* fanout_edges_find_edge_with_destination(const ROZ_NODE* dst) const;
    // The fan-in edge of group `fanin_type` (0-3) coming from `src`; null
    // when none.
    ROZ_EDGE* find_fanin_edge_with_source(int fanin_type, const ROZ_NODE* src) const;
    // Fan-in edges of one group.
    std::size_t fanin_group_size(int fanin_type) const;

private:
    // A kind outside -32768..32767 is an internal error.
    void set_kind(int kind);
    std::int16_t m_kind = 0;
    std::uint8_t m_flag_byte = 0;
    std::uint32_t m_flags = 0;

public:
    // ---- register micro delays and block ports (roz_netlist_timing.cpp) -----
    // Node flag of a register clocked by a pulse.
    enum : std::uint32_t { FLAG_PULSE_CLOCK = 0x20000 };
    // Micro delay 0-2 of a register node for an internal corner, in ps:
    // 0 and 1 the minimum pulse widths, 2 the minimum period. Unset reads as
    // 0x80000001; an index outside 0-2 or a negative corner is an internal
    // error.
    void set_micro_delay(int index, int ps, int corner);
    int get_micro_delay(int index, int corner) const;
    // The block port the node stands for; -1 for none.
    std::int64_t get_bcm_port_id() const { return m_bcm_port_id; }
    void set_bcm_port_id(std::int64_t id) { m_bcm_port_id = id; }

private:
    std::int64_t m_bcm_port_id = -1;

public:
    // ---- the instance name a boundary or pin node reports under ------------
    // Empty unless set.
    const std::string& get_instance_name() const;
    void set_instance_name(const std::string& name);

private:
    // What few nodes carry (registers' micro delays, the instance names of
    // boundary and pin nodes), out of line.
    struct EXTRA {
        std::vector<std::array<int, 3>> m_micro_delays;
        std::string m_instance_name;
    };
    ROZ_DEEP_PTR<EXTRA> m_extra;
};

// Slack of an edge that was never analysed.
constexpr int ROZ_ILLEGAL_DELAY = static_cast<int>(0x80000001u);

// How an edge's output follows its input.
enum ROZ_UNATENESS : int {
    ROZ_POS_UNATE = 0,
    ROZ_NEG_UNATE = 1,
    ROZ_NON_UNATE = 2,
};

class ROZ_EDGE {
public:
    // Flag bits of an edge.
    enum : std::uint32_t {
        FLAG_CLOCK = 0x2,
        FLAG_TEST_MASK = 0x30000,
    };

    std::size_t get_id() const { return m_id; }
    ROZ_NODE* get_src_node() const { return m_src; }
    ROZ_NODE* get_dst_node() const { return m_dst; }
    // The atom input terminal this edge ends on; null for internal edges.
    const KRB_ATOM_ITERM* get_iterm() const { return m_iterm; }
    // Whether timing-driven compilation looks at this edge.
    bool is_for_muv() const { return m_for_muv; }
    std::uint32_t get_flags() const { return m_flags; }
    void set_flags(std::uint32_t flags) { m_flags = flags; }

    void get_4_delays(int delays[4]) const;
    void set_4_delays(const int delays[4]);
    // The largest of the four delays.
    int get_max_delay() const;
    int get_wc_slack() const { return m_wc_slack; }
    void set_wc_slack(int slack) { m_wc_slack = slack; }
    float get_slack_ratio() const { return m_slack_ratio; }
    void set_slack_ratio(float ratio) { m_slack_ratio = ratio; }
    int get_previous_adjusted_skew() const { return m_previous_adjusted_skew; }
    void set_previous_adjusted_skew(int skew) { m_previous_adjusted_skew = skew; }
    // Positive unate unless set otherwise.
    ROZ_UNATENESS get_unateness() const { return m_unateness; }
    void set_unateness(ROZ_UNATENESS unateness) { m_unateness = unateness; }
    // An ignored edge stays in the netlist but walks over it skip it.
    bool is_ignored() const { return m_ignored; }
    void set_ignored(bool ignored) { m_ignored = ignored; }
    // Delays of one internal corner; all zero for a corner never set.
    void get_4_delays_for_corner(int corner, int delays[4]) const;
    bool has_4_delays_for_corner(int corner) const
    {
        return corner >= 0 && static_cast<std::uint32_t>(corner) < m_four_corners;
    }
    void set_4_delays_for_corner(int corner, const int delays[4]);

private:
    friend class ROZ_NETLIST;
    // The fields are ordered to leave no padding: an edge and its table
    // word fill three cache lines (a netlist holds millions of edges, and
    // the writers that build it at once pay for every line they write).
    // Ids fit 32 bits: a table holds at most 2^32 items.
    std::uint32_t m_id = 0;
    std::uint32_t m_flags = 0;
    ROZ_NODE* m_src = nullptr;
    ROZ_NODE* m_dst = nullptr;
    const KRB_ATOM_ITERM* m_iterm = nullptr;
    int m_delays[4] = {0, 0, 0, 0};
    int m_wc_slack = ROZ_ILLEGAL_DELAY;
    float m_slack_ratio = 1.0f;
    int m_previous_adjusted_skew = 0;
    ROZ_UNATENESS m_unateness = ROZ_POS_UNATE;
    bool m_for_muv = true;
    bool m_ignored = false;

public:
    // The fan-in group (0-3) of its destination the edge was connected in;
    // edges made by create_edge are in group 3, that of plain nodes.
    int get_fanin_type() const { return m_fanin_type; }
    // The fan-in group a register-like destination files an edge of this
    // atom input port type under: clock 0, recovery 2, anything else 1.
    static int deprecated_get_edge_fanin_type_for_input_type(int input_type);

private:
    std::uint8_t m_fanin_type = 3;

public:
    // ---- per-corner cell delays (roz_netlist_timing.cpp) ---------------------
    // Flag bits of cell edges: a latch edge, a true-latch data-to-output edge.
    enum : std::uint32_t { FLAG_LATCH = 0x10, FLAG_TRUE_LATCH_DQ = 0x100 };
    // The database's own unateness codes (positive 1, negative 2, non-unate 3).
    void set_unateness(ROZ_UNATENESS_TYPE unateness);
    // Eight delays of an internal corner in ps, min then max of R->R, R->F,
    // F->R, F->F (0x80000001: no such transition). `add` adds to the legal
    // values already there (an illegal side takes the other side's value).
    // The corner's four delays follow: max rise, max fall, min rise, min fall
    // over the transitions into rise and into fall.
    void set_or_add_all_delays(const int delays[8], int corner, bool add);
    // False (all illegal) for a corner never set this way.
    bool get_all_delays(int corner, int delays[8]) const;
    // The corner's four delays given as max rise, min rise, max fall, min
    // fall; the plain delays follow when the corner is the netlist's current
    // one.
    void set_4_delays(int max_rise, int min_rise, int max_fall, int min_fall, int corner);
    // Zeroes the corner's four delays.
    void clear_delay(int corner);
    // Min/max spread of spread type 0 or 1: RR, RF, FR, FF in ps.
    void set_min_max_spread_for_type(int type, const int spread[4], int corner);
    // False (zeros) when none was set.
    bool get_min_max_spread_for_type(int type, int corner, int spread[4]) const;

private:
    // Per corner: the four delays (set for corners below m_four_corners,
    // zeros where a later corner's setting made room) and the eight
    // transition delays. The first INLINE_CORNERS corners (the usual two)
    // live in the edge; later corners and the spreads, out of line.
    static constexpr std::size_t INLINE_CORNERS = 2;
    struct SPREAD {
        std::array<std::array<int, 4>, 2> m_values{};
        std::array<bool, 2> m_set{};
    };
    struct MORE_CORNERS {
        std::vector<std::array<int, 4>> m_four;  // corners from INLINE_CORNERS on
        std::vector<std::array<int, 8>> m_all;   // the same
        std::vector<bool> m_all_set;
        std::vector<SPREAD> m_spreads;           // every corner
    };
    std::array<int, 4>& four_slot(std::size_t corner);
    const std::array<int, 4>& four_slot(std::size_t corner) const;
    // The corner's eight delays, made (unset) when missing.
    std::array<int, 8>& all_slot(std::size_t corner);
    bool all_set(std::size_t corner) const;
    void mark_all_set(std::size_t corner);
    std::uint8_t m_inline_all_set = 0; // bit c: corner c's eight delays are set
    std::uint32_t m_four_corners = 0;
    std::array<std::array<int, 4>, INLINE_CORNERS> m_inline_four{};
    std::array<std::array<int, 8>, INLINE_CORNERS> m_inline_all{};
    ROZ_DEEP_PTR<MORE_CORNERS> m_more;
};

class ROZ_NETLIST {
public:
    explicit ROZ_NETLIST(int family_code = 0) : m_family_code(family_code)
    {
        m_nodes.share_id_counter(m_id_counters.m_nodes);
        m_edges.share_id_counter(m_id_counters.m_edges);
    }
    ROZ_NETLIST(const ROZ_NETLIST&) = delete;
    ROZ_NETLIST& operator=(const ROZ_NETLIST&) = delete;

    // A deep copy: same nodes, edges (with their deleted slots), delays,
    // corners and flags, owned by the new netlist.
    std::unique_ptr<ROZ_NETLIST> clone() const;

    // Makes the storage of the next nodes and edges ready ahead of need, on
    // the calling thread: writers that take turns under a lock of their own
    // call it before taking the lock. Safe to call while one writer creates.
    void prepare_for_writes();
    // Whether writers of distinct atoms may create nodes and edges at once:
    // no observer hears of creations one by one and no cell layout is kept
    // up. A node's fan-in and fan-out lists belong to its atom's writer.
    bool takes_concurrent_writes() const;
    // Makes room in the maps by atom and by terminal for about this many
    // atoms and terminals, ahead of writers that fill them at once.
    void reserve_for_atoms(std::size_t atoms, std::size_t iterms, std::size_t oterms);
    // The atoms and terminals about to get nodes, for room in the maps by
    // atom and by terminal where each of them goes.
    class ATOM_KEYS {
    public:
        void add_atom(int atom_id) { m_atoms.add(atom_id); }
        void add(const KRB_ATOM_ITERM* iterm) { m_iterms.add(iterm); }
        void add(const KRB_ATOM_OTERM* oterm) { m_oterms.add(oterm); }

    private:
        friend class ROZ_NETLIST;
        ROZ_SHARDED_ID_LISTS::KEY_COUNTS m_atoms;
        ROZ_SHARDED_ID_MAP<const KRB_ATOM_ITERM*>::KEY_COUNTS m_iterms;
        ROZ_SHARDED_ID_MAP<const KRB_ATOM_OTERM*>::KEY_COUNTS m_oterms;
    };
    void reserve_for_atoms(const ATOM_KEYS& keys);

    // Ids for the nodes and edges the calling thread is about to create in
    // this netlist, taken at once: while it lives, the thread's creations
    // here take them in order (then ids one by one), and the ones left are
    // given back. Writers that create at once each keep one, so that they
    // don't all write the shared id counters for every item.
    //
    // The nodes made meanwhile join their atoms' lists together, one hold
    // of an atom's shard for all of them (at finish(), when the thread reads
    // an atom's list, or when many are waiting) instead of one each: the
    // other writers see them there once the ids are finished.
    class RESERVED_IDS {
    public:
        RESERVED_IDS(ROZ_NETLIST& netlist, std::size_t nodes, std::size_t edges);
        // Without finish(): as finish(), except that an atom list that
        // cannot be grown (no memory) goes without the node ids.
        ~RESERVED_IDS();
        RESERVED_IDS(const RESERVED_IDS&) = delete;
        RESERVED_IDS& operator=(const RESERVED_IDS&) = delete;
        // Files the nodes made with their atoms and gives back the ids not
        // used; the thread's creations then take ids one by one again.
        void finish();

    private:
        friend class ROZ_NETLIST;
        // Files the waiting nodes with their atoms.
        void file_waiting();
        ROZ_NETLIST& m_netlist;
        ROZ_CHUNKED_TABLE<ROZ_NODE>::RUN m_nodes;
        ROZ_CHUNKED_TABLE<ROZ_EDGE>::RUN m_edges;
        RESERVED_IDS* m_outer = nullptr;
        bool m_finished = false;
        // Nodes made and not yet in their atoms' lists: atom id, node id.
        static constexpr std::size_t WAITING = 16;
        // Read up to m_num_waiting only: left unset.
        std::array<std::pair<int, std::size_t>, WAITING> m_waiting;
        std::size_t m_num_waiting = 0;
    };

    ROZ_NODE* create_node(const std::string& name);
    // Room in the node's fan-in and fan-out lists for this many more edges,
    // for a writer that knows how many it is about to add (one allocation
    // each instead of growing edge by edge). The node's writer only.
    static void reserve_edge_lists(ROZ_NODE* node, std::size_t fanins, std::size_t fanouts);
    // Both nodes must belong to this netlist (else null, nothing made).
    ROZ_EDGE* create_edge(ROZ_NODE* src, ROZ_NODE* dst, const KRB_ATOM_ITERM* iterm, bool for_muv = true);
    // Leaves the edge's slot empty; false for an edge of another netlist or
    // one already deleted.
    bool delete_edge(ROZ_EDGE* edge);

    // Counts of slots, deleted edges included.
    std::size_t get_num_nodes() const { return m_nodes.size(); }
    std::size_t get_num_edges() const { return m_edges.size(); }
    std::size_t get_num_live_edges() const { return m_edges.get_num_live(); }
    // Null for a deleted slot or an id out of range.
    ROZ_NODE* get_node(std::size_t id) const { return m_nodes.get(id); }
    ROZ_EDGE* get_edge(std::size_t id) const { return m_edges.get(id); }

    ROZ_CORNER_MANAGER* get_corner_manager() { return &m_corners; }
    const ROZ_CORNER_MANAGER* get_corner_manager() const { return &m_corners; }
    int get_family_code() const { return m_family_code; }
    bool get_retimer_mode() const { return m_retimer_mode; }
    void set_retimer_mode(bool on) { m_retimer_mode = on; }

    // Live routing-element hops.
    std::size_t get_num_re_hops() const { return m_re_hops->get_num_live_hops(); }
    // Drops every hop, tree and hop delay.
    void delete_all_re_hops();
    // Breaks combinational loops: removes every live edge that closes a
    // cycle of nodes none of which is register-like (found by a depth-first
    // walk from the nodes in id order); a loop through a register is no
    // combinational loop and keeps its edges. Answers how many were removed.
    std::size_t remove_scc();
    // The nodes in the order of that walk's finishing times, reversed: every
    // live edge that closes no cycle runs from an earlier node to a later
    // one. `loop_edges`, when given, receives the live edges that close a
    // cycle, in the order the walk meets them.
    std::vector<ROZ_NODE*> get_topological_order(std::vector<ROZ_EDGE*>* loop_edges = nullptr) const;

private:
    // The walk of get_topological_order; `combinational_only` leaves out
    // the edges into and out of register-like nodes (remove_scc's walk).
    std::vector<ROZ_NODE*> walk_in_depth(std::vector<ROZ_EDGE*>* loop_edges, bool combinational_only) const;

public:

    // One line per node and per live edge, sorted, independent of creation
    // order: "node <name>" and "edge <src> -> <dst> <d0> <d1> <d2> <d3>".
    std::string get_sorted_text() const;
    // Writes get_sorted_text to the file; false when it can't be written.
    bool dump_to_file(const std::string& path) const;

    // ---- atoms, routing-element hops, callbacks, dumps ----------------------
    ROZ_NODE* create_node(std::string name, int atom_id);
    // Deletes the node and its edges, leaving its slot empty; false for a
    // node of another netlist or one already deleted (the pointer is matched
    // against the live slots before it is read).
    bool delete_node(ROZ_NODE* node);
    std::size_t get_num_live_nodes() const { return m_nodes.get_num_live(); }

    ROZ_RE_HOP_MANAGER* get_re_hop_manager() { return m_re_hops.get(); }
    const ROZ_RE_HOP_MANAGER* get_re_hop_manager() const { return m_re_hops.get(); }
    // The hop delays of an internal corner (a negative corner is an internal
    // error), sized to the hop manager's slots. A corner's table keeps its
    // address for the netlist's life: asking for a later corner, or deleting
    // every hop, leaves references to it valid.
    ROZ_RE_HOP_DELAYS& get_re_hop_delays(int corner);
    // Deletes the terminal's hop trees; false when it has none.
    bool delete_re_tree(KRB_ATOM_OTERM* oterm);

    // The live edge that ends on the input terminal; null when none.
    ROZ_EDGE* get_ic_edge_to_iterm(const KRB_ATOM_ITERM* iterm) const;
    // Sets the corner's delays of the interconnect edge from the path delay
    // (root to the hop reaching `iterm`) of the corner's hop delays, in ps
    // rounded half away from zero; a negative `unateness` (ROZ_NEG_UNATE) swaps
    // rise and fall; the edge takes that unateness (values above non-unate
    // count as non-unate). `hop` receives the hop used, -1 when the terminal has no hop (the
    // delays stay). The edge's plain delays follow when the corner is the
    // current one. False (nothing set) for a null edge or terminal.
    bool set_ic_delay_from_re_hops(ROZ_EDGE* edge, const KRB_ATOM_ITERM* iterm, unsigned unateness, int& hop,
                                   int corner);

    // Null until made; the netlist owns it.
    ROZ_CALLBACK_MGR* get_callback_mgr() const { return m_callbacks.get(); }
    ROZ_CALLBACK_MGR* create_callback_mgr();

    // The sorted text, the corner's interconnect delays and its hop path
    // delays; false when the file can't be written. `flags` is unused.
    bool dump_netlist(const std::string& path, int corner, int flags) const;
    // dump_netlist to "<name>_<n>.roz_netlist", n counting this netlist's
    // sequential dumps from 0; answers the path written.
    std::string dump_sequential_netlist(const std::string& name, int corner, int flags);

private:
    friend class ROZ_NETLIST_ATOM_DELETOR;
    friend class ROZ_NETLIST_CELL;
    // The calling thread's reserved ids in this netlist; null for none.
    RESERVED_IDS* reserved_ids() const;
    // Adds the node ids to the atom's list (made when missing).
    void file_atom_nodes(int atom_id, const std::size_t* ids, std::size_t count);
    // Files the calling thread's waiting nodes of this netlist with their
    // atoms, before it reads an atom's list.
    void file_waiting_atom_nodes() const;
    void drop_edge(ROZ_EDGE* edge);
    void drop_node(ROZ_NODE* node);

    // The id counters of both tables, on one line: a writer takes a block's
    // node ids and then its edge ids, and the second finds the line it just
    // took from the last writer.
    struct alignas(64) ID_COUNTERS {
        std::atomic<std::size_t> m_nodes{0};
        std::atomic<std::size_t> m_edges{0};
    };
    ID_COUNTERS m_id_counters;
    ROZ_CHUNKED_TABLE<ROZ_NODE> m_nodes;
    ROZ_CHUNKED_TABLE<ROZ_EDGE> m_edges;
    ROZ_CORNER_MANAGER m_corners;
    int m_family_code = 0;
    bool m_retimer_mode = false;
    std::unique_ptr<ROZ_RE_HOP_MANAGER> m_re_hops = std::make_unique<ROZ_RE_HOP_MANAGER>();
    // A deque: growing at the end moves no corner's table.
    std::deque<ROZ_RE_HOP_DELAYS> m_re_hop_delays;
    std::unique_ptr<ROZ_CALLBACK_MGR> m_callbacks;
    std::unordered_map<const KRB_ATOM_ITERM*, ROZ_EDGE*> m_ic_edges;
    int m_sequential_dumps = 0;

public:
    // ---- cells and terminal nodes (roz_netlist_cells.cpp) -------------------
    // A timing edge connected in the destination's fan-in group
    // `fanin_type` (0-3); null unless both nodes belong to this netlist.
    ROZ_EDGE* create_edge_in_fanin_group(ROZ_NODE* src, ROZ_NODE* dst, int fanin_type);
    // A node of the given kind named "<instance name>~<name>" (or the
    // instance name alone for an empty name).
    ROZ_NODE* create_node(int kind, int atom_id, const std::string& instance_name, const std::string& name);
    // The node of an atom terminal, named after its atom and port type.
    ROZ_NODE* create_node(int kind, const KRB_ATOM_ITERM* iterm);
    ROZ_NODE* create_node(int kind, const KRB_ATOM_OTERM* oterm);
    // The same with the name term_node_name gave, built beforehand (by a
    // writer, outside its lock).
    ROZ_NODE* create_node(int kind, const KRB_ATOM_ITERM* iterm, std::string name);
    ROZ_NODE* create_node(int kind, const KRB_ATOM_OTERM* oterm, std::string name);
    // The terminal's node, made (under `name`, of `kind`) when it has none;
    // of two writers making one at once, the first to file it wins (the
    // other's is freed).
    ROZ_NODE* find_or_create_node(int kind, const KRB_ATOM_ITERM* iterm, std::string name);
    ROZ_NODE* find_or_create_node(int kind, const KRB_ATOM_OTERM* oterm, std::string name);
    static std::string term_node_name(const KRB_ATOM_ITERM* iterm);
    static std::string term_node_name(const KRB_ATOM_OTERM* oterm);
    ROZ_NODE* get_node_for_iterm(const KRB_ATOM_ITERM* iterm) const;
    ROZ_NODE* get_node_for_oterm(const KRB_ATOM_OTERM* oterm) const;
    // Files the node in its atom's cell under (kind, instance name, name).
    void register_node_with_atom(ROZ_NODE* node, const std::string& instance_name, const std::string& name);
    // Whether the atom has a cell (some node was registered with it).
    bool has_cell_for_atom(int atom_id) const;
    // The atom's cell node; null when the atom has no cell or no such node.
    ROZ_NODE* find_cell_node(int atom_id, const std::string& name, int kind, const std::string& instance_name) const;
    // The live nodes registered with the atom, in creation order.
    std::vector<ROZ_NODE*> get_cell_nodes(int atom_id) const;
    // Every live node made for the atom (terminal nodes included), in id
    // order.
    std::vector<ROZ_NODE*> get_atom_nodes(int atom_id) const;
    // Whether the atom has a live node (none made, or all deleted: false).
    bool has_atom_nodes(int atom_id) const;

private:
    // Per atom: "<kind>\n<instance name>\n<name>" -> node id.
    ROZ_SHARDED_MAP<int, std::unordered_map<std::string, std::size_t>> m_cells;
    // Node ids by terminal, flat (a block's terminals allocate nothing).
    ROZ_SHARDED_ID_MAP<const KRB_ATOM_ITERM*> m_iterm_nodes;
    ROZ_SHARDED_ID_MAP<const KRB_ATOM_OTERM*> m_oterm_nodes;
    template <typename TERM>
    ROZ_NODE* create_term_node(int kind, const TERM* term, std::string name, ROZ_SHARDED_ID_MAP<const TERM*>& nodes);
    template <typename TERM>
    ROZ_NODE* find_or_create_term_node(int kind, const TERM* term, std::string& name,
                                       ROZ_SHARDED_ID_MAP<const TERM*>& nodes);

public:
    // ---- snapshots, detailed timing, cell order, latches (roz_netlist_timing.cpp)
    ROZ_DESIGN_SNAPSHOT_MANAGER& get_design_snapshot_manager() { return m_snapshots; }
    // The detailed timing graphs of edges for an internal corner (a negative
    // corner is an internal error).
    ROZ_DETAILED_TIMING_MANAGER& get_detailed_timing_manager(int corner);
    // Lays nodes and edges out cell by cell in the order of the atom ids
    // (roz_netlist_layout.cpp): the node layout holds the nodes of each
    // listed atom (an atom listed twice counts once; an atom's nodes in id
    // order), then every other live node in id order; the edge layout
    // holds the fan-out edges of the nodes in node-layout order, each in its
    // fan-out order. Ids and addresses stay as they are; nodes made later
    // follow at the end. get_cell_order answers the order asked for.
    void reorder_nodes_and_edges_by_cell(const std::vector<int>& atom_ids);
    const std::vector<int>& get_cell_order() const { return m_cell_order; }
    // The live nodes and edges in layout order (id order before any
    // reorder).
    std::vector<ROZ_NODE*> get_nodes_in_layout_order() const;
    std::vector<ROZ_EDGE*> get_edges_in_layout_order() const;
    // Releases spare capacity of the node and edge lists.
    void shrink_to_fit();
    // The atom's cell; null when the atom has no live node.
    ROZ_NETLIST_CELL* get_cell_from_atom_node_id(int atom_id);
    // What the atom's cell's shrink_to_fit does, without making the cell
    // (for writers that shrink every cell they write).
    std::size_t shrink_atom_edge_lists(int atom_id);
    // Latch conversion (roz_convert_latches) turns the keeper of every
    // latch into a latch node and keeps, per converted latch, its
    // data-to-output edges and their delays per corner.
    struct CONVERTED_LATCH {
        std::size_t m_node = 0;              // the latch node
        std::vector<std::size_t> m_dq_edges; // its true-latch data-to-output edges
        // Per internal corner refreshed: the largest delay a data-to-output
        // edge gives (ps; ROZ_ILLEGAL_DELAY without any).
        std::map<int, int> m_dq_max;
    };
    struct LATCH_RECORD {
        int m_conversions = 0;              // roz_convert_latches calls
        std::vector<int> m_updated_corners; // roz_update_converted_latches calls
        std::size_t m_latch_edges = 0;      // edges flagged as latch edges at the last conversion
    };
    LATCH_RECORD& get_latch_record() { return m_latches; }
    const LATCH_RECORD& get_latch_record() const { return m_latches; }
    // By atom id, in conversion order within an atom.
    std::map<int, std::vector<CONVERTED_LATCH>>& get_converted_latches() { return m_converted_latches; }
    const std::map<int, std::vector<CONVERTED_LATCH>>& get_converted_latches() const { return m_converted_latches; }

private:
    ROZ_DESIGN_SNAPSHOT_MANAGER m_snapshots;
    std::vector<std::unique_ptr<ROZ_DETAILED_TIMING_MANAGER>> m_detailed;
    std::vector<int> m_cell_order;
    LATCH_RECORD m_latches;
    std::map<int, std::vector<CONVERTED_LATCH>> m_converted_latches;
    // Node ids in layout order; empty until the first reorder.
    std::vector<std::size_t> m_node_layout;
    // Whether m_node_layout is in use (read by concurrent writers).
    std::atomic<bool> m_has_layout{false};
    // Node ids by atom id, in creation order (deleted ones included).
    ROZ_SHARDED_ID_LISTS m_atom_nodes;
    std::mutex m_cell_views_mutex;
    std::unordered_map<int, std::unique_ptr<ROZ_NETLIST_CELL>> m_cell_views;

public:
    // ---- block ports behind terminal nodes (roz_netlist_bcm_ports.cpp) -----
    using BCM_NODE_PAIRS = std::vector<std::pair<ROZ_NODE*, std::int64_t>>;
    // The cell node behind an input terminal's node with the block port it
    // stands for (-1 for none): the terminal node is its own cell node here.
    BCM_NODE_PAIRS get_input_cell_nodes(ROZ_NODE* node) const;
    // The block output nodes by which an output terminal's node leaves its
    // block: those added for it, else the node itself when it stands for a
    // block port; empty otherwise.
    BCM_NODE_PAIRS get_output_bcm_nodes(ROZ_NODE* node) const;
    void add_output_bcm_node(ROZ_NODE* node, ROZ_NODE* bcm_node);
    // When the route does not tell which of several block outputs feeds the
    // input terminal: the pair with the lowest block port id (null for no
    // pairs).
    ROZ_NODE* use_heuristic_to_determine_top_level_port(const KRB_ATOM_NODE* atom, const KRB_ATOM_ITERM* iterm,
                                                       const BCM_NODE_PAIRS& pairs) const;

    // Clock jitter of I/O output nodes.
    ROZ_JITTER_INFO_MANAGER& get_jitter_info_manager() { return m_jitter; }
    const ROZ_JITTER_INFO_MANAGER& get_jitter_info_manager() const { return m_jitter; }

private:
    std::unordered_map<std::size_t, std::vector<std::size_t>> m_output_bcm_nodes;
    ROZ_JITTER_INFO_MANAGER m_jitter;

public:
    // Moves the edge's destination end to `dst`, keeping its id, delays and
    // terminal; it joins the new destination's fan-in in group 3 unless that
    // node is register-like (roz_netlist_reconnect.cpp). False, nothing
    // changed, for an edge or node of another netlist.
    bool reconnect_edge_destination(ROZ_EDGE* edge, ROZ_NODE* dst);

    // What a compensation added to an edge's delays of an internal corner
    // and the eight delays it left there, so that running it again can
    // take its own earlier share back out unless the delays were written
    // anew since. False when nothing is recorded.
    struct ADDED_DELAY {
        int m_added = 0;
        std::array<int, 8> m_result{};
    };
    bool get_added_delay(std::size_t edge_id, int corner, ADDED_DELAY& added) const;
    void set_added_delay(std::size_t edge_id, int corner, const ADDED_DELAY& added);

    // The atom terminal a node stands for; null for a cell-internal node.
    // A scan of the terminal nodes: for the few nodes of a block's edge
    // breaks, not for walks over the netlist.
    const KRB_ATOM_ITERM* find_iterm_of_node(const ROZ_NODE* node) const;
    const KRB_ATOM_OTERM* find_oterm_of_node(const ROZ_NODE* node) const;

private:
    std::unordered_map<std::uint64_t, ADDED_DELAY> m_added_delays;

public:
    // PLL clock descriptions of PLL output nodes.
    ROZ_PLL_CLOCK_INFO_MANAGER& get_pll_clock_info_manager() { return m_pll_clock_infos; }
    const ROZ_PLL_CLOCK_INFO_MANAGER& get_pll_clock_info_manager() const { return m_pll_clock_infos; }

private:
    ROZ_PLL_CLOCK_INFO_MANAGER m_pll_clock_infos;

public:
    // The name of the timing model of the current corner, as the corner
    // tables of the device data name it ("MIN_fast_900mv_100c"): the name
    // set last; empty until one is set.
    const std::string& get_timing_model() const { return m_timing_model_name; }
    // Every atom input terminal that a live node stands for, with that
    // node's id, in id order (roz_netlist_reconnect.cpp).
    std::vector<std::pair<const KRB_ATOM_ITERM*, std::size_t>> get_iterm_nodes() const;
    void set_timing_model_name(const std::string& name) { m_timing_model_name = name; }

private:
    std::string m_timing_model_name;
};

// The nodes the timing netlist filed under one atom.
class ROZ_NETLIST_CELL {
public:
    ROZ_NETLIST_CELL(ROZ_NETLIST* netlist, int atom_id) : m_netlist(netlist), m_atom_id(atom_id) {}
    int get_atom_id() const { return m_atom_id; }
    // The live nodes of the cell in id order.
    std::vector<ROZ_NODE*> get_nodes() const { return m_netlist->get_atom_nodes(m_atom_id); }
    // Releases the spare capacity of the fan-in and fan-out lists of the
    // cell's nodes; answers how many lists gave some back.
    std::size_t shrink_to_fit();

private:
    ROZ_NETLIST* m_netlist;
    int m_atom_id;
};

class KRB_ATOM_NODE;
// Latch conversion over the atoms' cells (null atoms skipped): a keeper
// node (flag 0x8000) with a latch edge (ROZ_EDGE::FLAG_LATCH) among its
// fan-in (with `data_edges`) or fan-out (with `clock_edges`) edges becomes a
// latch node (flag 0x10000 in place of 0x8000) and is recorded with the
// true-latch data-to-output edges (ROZ_EDGE::FLAG_TRUE_LATCH_DQ) leaving the
// sources of its latch fan-in edges. A keeper already converted stays
// converted; converting again records nothing twice.
void roz_convert_latches(ROZ_NETLIST* netlist, const std::vector<KRB_ATOM_NODE*>& atoms, bool clock_edges,
                         bool data_edges);
// Refreshes the corner's data-to-output delay of every converted latch of
// the atoms from its live data-to-output edges.
void roz_update_converted_latches(ROZ_NETLIST* netlist, int corner, const std::vector<KRB_ATOM_NODE*>& atoms);
