#pragma once
// The generation-6 I/O module. Its device step builds the I/O side of the
// periphery placement device: I/O bank locations under supply-voltage
// groups (VCCPD, VCCIO, VREF), a single-ended I/O cluster per pad and a
// differential one per pad that can be the positive half of a pair, leaf
// locations per element of the pad's composite I/O block, and the
// resources the placer matches requirements against (buffer types, pad
// functions, voltages, I/O standards, lane function and VREF-mode options,
// bank IP options; on families 25 and 45 also the AIB path of the 3V I/O
// as routing nodes and the UIB memory stacks as clusters). Its netlist steps insert the periphery atoms, reserve
// pins, apply and check the user's assignments and give output-only 3V
// output buffers a driven output enable; after placement it updates the
// chip voltages and removes the output-enable routing the AIB path drives.
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_export.h"
#include "periph_zud/zud_symbol.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class DEV_PAD;
class KRB_ATOM_ITERATOR;
class DEV_PKG_INFO;
class KRB_ATOM_NODE;
class MOLP_PLACE_BLOCK_HIERARCHY_INFO;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;
class PEX_RESERVE_PIN_OP;
class ZUD_CELL;
class ZUD_LOCATION;
class ZUD_RESOURCE;
class ZUD_RR_NODE;

// The clustering key of a location for symmetry groups: the ids of its
// ancestors of the requested kinds (-1 where none), in the order asked, and
// its type symbols and its resources' name symbols, each sorted.
struct PEX_SYMGROUP_KEY {
    std::vector<std::int32_t> ancestor_ids;
    std::vector<std::int32_t> location_symbols;
    std::vector<std::int32_t> resource_symbols;
};

PEX_EXPORT PEX_SYMGROUP_KEY pex_make_symgroup_key(const ZUD_LOCATION* location, const std::vector<ZUD_SYMBOL>& kinds);
PEX_EXPORT std::uint64_t pex_hash_symgroup_key(const PEX_SYMGROUP_KEY& key);
PEX_EXPORT bool pex_symgroup_keys_equal(const PEX_SYMGROUP_KEY& a, const PEX_SYMGROUP_KEY& b);
// Groups the locations by key and hands every group of two or more, in
// input order, to the device.
PEX_EXPORT void pex_cluster_symmetry_groups(ZUD_DEVICE* device, const std::vector<ZUD_LOCATION*>& locations,
                                            const std::vector<ZUD_SYMBOL>& kinds);

// What a routing-node walk needs: the neighbours of a routing id (fan-out
// or fan-in), the node of a routing id (null when none can be made), and
// the stop and match predicates.
struct PEX_RR_WALK {
    std::function<std::vector<unsigned>(unsigned)> neighbours;
    std::function<ZUD_RR_NODE*(unsigned)> node_of;
    std::function<bool(unsigned)> stop;
    std::function<bool(unsigned)> match;
};
// Breadth first from start over at most 30 levels: makes a node per routing
// element reached and links it (forward: from the element it was reached
// from; backward: towards it), and returns the nodes of the matching
// elements, once per link that reaches them. An empty answer is an internal
// error.
PEX_EXPORT void pex_walk_routing_nodes(unsigned start, const PEX_RR_WALK& walk, bool forward,
                                       std::vector<ZUD_RR_NODE*>& out);
// The keep-nothing filter of routing-connectivity removal.
PEX_EXPORT bool pex_keep_no_routing_element(unsigned re_gid);

// A UIB block of the device: its grid position, its control child (-1 when
// none) and the memory stacks its outputs reach, in the order found
// (repeats kept).
struct UIB_BLOCK_INFO {
    std::int16_t x = -1;
    std::int16_t y = -1;
    std::int32_t control_gid = -1;
    std::vector<unsigned> mstack_gids;
    std::int32_t reserved0 = -1;
    std::int32_t reserved1 = -1;
};

class PEX_EXPORT PEX_GEN6 : public PEX_BASE {
public:
    PEX_GEN6();
    ~PEX_GEN6() override;

    const std::string& module_name() const override;
    void sort_locations(ZUD_CELL* cell, std::vector<ZUD_LOCATION*>& locations) override;
    bool is_required() override;
    bool create_device() override;
    bool cleanup_device() override;
    bool cleanup_design() override;
    bool netlist_read_assignments() override;
    bool netlist_legalize_without_design() override;
    bool post_process_legal_placement() override;
    bool post_core_clock_planning_op() override;
    // Forgets the once-per-process reading of lock_placed_cells (tests only).
    static void reset_lock_statics_for_test();
    bool lock_placed_cells(ZUD_CELL* cell) override;
    bool create_design() override;
    bool validate_design() override;

    // ---- design cells (pex_gen6_design.cpp) ---------------------------------
    void scan_netlist_for_io_atoms();
    bool cluster_pad_atom(KRB_ATOM_NODE* pad);
    bool cluster_uib_pad_atom(KRB_ATOM_NODE* pad);
    ZUD_CELL* create_uib_io_cluster_cell(KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf);
    // The cluster cell of a pad with its buffers and negative pad;
    // differential says whether it has one.
    ZUD_CELL* create_cluster_cell_with_buffers(KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf,
                                               bool& differential);
    // Pad patterns of the netlist scan: a pad of a UIB I/O PHY, a pad of an
    // HPS peripheral, the reference-clock pad of a UIB PHY's PLL, and of an
    // embedded SRAM's PLL (whose input buffer the test marks).
    bool is_uib_pad(const KRB_ATOM_NODE* atom) const;
    bool is_hps_pad(const KRB_ATOM_NODE* pad) const;
    bool is_uib_refclk_pad(const KRB_ATOM_NODE* pad) const;
    bool is_esram_refclk_pad(const KRB_ATOM_NODE* pad);
    size_t get_uib_pad_count() const { return m_uib_pad_atom_hash.size(); }
    bool is_hps_pad_of_design(KRB_ATOM_NODE* pad) const { return m_hps_pads_set.count(pad) != 0; }
    bool load_positive_buffers(KRB_ATOM_NODE* pad, KRB_ATOM_NODE** ibuf, KRB_ATOM_NODE** obuf);
    bool get_pseudo_diff_negative_pad(KRB_ATOM_NODE* pad, KRB_ATOM_NODE** neg_pad, KRB_ATOM_NODE** neg_obuf,
                                      KRB_ATOM_NODE** driver);
    ZUD_CELL* create_io_cluster_cell(KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf);
    ZUD_CELL* add_atom_cell_to_cluster(ZUD_CELL* cluster, KRB_ATOM_NODE* atom);
    ZUD_CELL* add_differential_input_pad(ZUD_CELL* cluster, KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf);
    ZUD_CELL* add_differential_output_pad(ZUD_CELL* cluster, KRB_ATOM_NODE* pad, KRB_ATOM_NODE* obuf);
    void mark_positive_output_buffer(KRB_ATOM_NODE* obuf);
    void create_aib_3vio_design_cells();
    void get_cluster_pad_cells(const ZUD_CELL* cluster, ZUD_CELL** pos, ZUD_CELL** neg) const;
    ZUD_CELL* get_positive_pad_cell(const ZUD_CELL* cluster) const;
    // The pad's input buffer and output buffer, with whether the pad is the
    // buffer's negative pad; the positive (or negative) pad of a buffer.
    KRB_ATOM_NODE* input_buffer_of_pad(const KRB_ATOM_NODE* pad, bool* negative) const;
    KRB_ATOM_NODE* output_buffer_of_pad(const KRB_ATOM_NODE* pad, bool* negative) const;
    static KRB_ATOM_NODE* pad_of_buffer(const KRB_ATOM_NODE* buffer, bool positive);
    const std::map<int, ZUD_CELL*>& get_pad_cells() const { return m_pad_atom_id_to_cell_hash; }
    std::uint32_t get_skipped_pad_count() const { return skipped_pad_count; }
    size_t get_unclustered_io_atom_count() const { return m_unclustered_io_atom_hash.size(); }
    void set_has_aib_3vio(bool on) { m_has_aib_3vio = on; }

    // ---- bank information dump (pex_gen6_dump.cpp) --------------------------
    void dump_io_bank_info(const std::string& file_name, bool with_cells);
    const DEV_PAD* get_cluster_pad(const ZUD_LOCATION* cluster) const;
    bool cluster_pad_number_less(const ZUD_LOCATION* a, const ZUD_LOCATION* b) const;

    // ---- cell requirements (pex_gen6_requirements.cpp) ---------------------
    void add_io_standard_requirements(ZUD_CELL* cluster, KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf);
    void add_bonded_pad_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad);
    void add_programming_pad_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad);
    void add_jtag_requirements(ZUD_CELL* cluster, KRB_ATOM_NODE* pad);
    void add_hps_requirements(ZUD_CELL* cluster, KRB_ATOM_NODE* pad);
    void add_esram_refclk_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad);
    void add_uib_refclk_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad);
    void add_3v_io_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad);

    // ---- device model (pex_gen6_device.cpp) ----------------------------------
    void create_io_bank_locations();
    void create_pad_locations(bool differential);
    void build_pad_io_cluster(unsigned pad_index, bool differential);
    ZUD_LOCATION* create_io_cluster_for_pad(unsigned pad_index, unsigned& composite, bool differential);
    ZUD_LOCATION* create_child_location(ZUD_LOCATION* parent, unsigned gid);
    unsigned get_pad_index_of_pin(unsigned pin) const;
    void add_bank_ip_options();
    void cluster_symmetry_groups();
    bool is_clusterable_element(unsigned element) const { return clusterable_element_table.count(element) != 0; }

    // ---- supply-voltage groups and resources (pex_gen6_supply.cpp) -----------
    void create_vccpd_group();
    void create_vccio_groups();
    void create_vref_groups();
    void create_voltage_resources();

    // ---- I/O function options (pex_gen6_functions.cpp) -----------------------
    void add_io_function_options();
    void collect_lane_clusters(ZUD_LOCATION* bank, std::multimap<unsigned, ZUD_LOCATION*>& lane_clusters,
                               std::set<unsigned>& lanes);
    // The lane block driving the cluster's first output buffer; -1 when the
    // buffer reaches no lane, -2 when the cluster has no output buffer
    // (internal error instead with require_obuf). The lane blocks of a bank.
    virtual long long find_lane_of_cluster(ZUD_LOCATION* cluster, bool require_obuf);
    virtual std::vector<unsigned> get_lane_blocks(unsigned bank_gid) const;

    // ---- AIB 3V I/O routing cells and UIB memory stacks (pex_gen6_aib.cpp) ----
    void create_aib_3vio_cells();
    void find_uib_blocks();
    void create_uib_mstack_clusters();
    bool has_aib_3vio() const { return m_has_aib_3vio; }
    const std::map<std::pair<std::int16_t, std::int16_t>, UIB_BLOCK_INFO>& get_uib_block_map() const
    {
        return uib_block_map;
    }

    // ---- steps' helpers (pex_gen6.cpp) ----------------------------------------
    void group_locations_by_bank(std::vector<ZUD_LOCATION*>& locations) const;
    // Where the logic the cluster's atoms connect to lies, as the early
    // core placement estimated it; false when none of it has an estimate.
    bool logic_position(const ZUD_CELL* cluster, double& x, double& y) const;
    // Nearest the point first (the distance of a location's first pad, in
    // tiles); ties keep their order.
    static void sort_by_distance(std::vector<ZUD_LOCATION*>& locations, double x, double y);
    bool insert_3vio_obuf_oe_wireluts();
    bool is_3v_output_only_pad(const KRB_ATOM_NODE* pad);
    void clean_up_3vio_output_enables();

    // ---- routing nodes and pad lookups (pex_gen6_routing.cpp) ----------------
    unsigned get_block_output_port_gid(const ZUD_LOCATION* location) const;
    unsigned get_block_input_port_gid(const ZUD_LOCATION* location, int port_type) const;
    void walk_routing_nodes_fanout(ZUD_LOCATION* location, unsigned start, const std::function<bool(unsigned)>& stop,
                                   const std::function<bool(unsigned)>& match, std::vector<ZUD_RR_NODE*>& out);
    void walk_routing_nodes_fanin(ZUD_LOCATION* location, unsigned start, const std::function<bool(unsigned)>& stop,
                                  const std::function<bool(unsigned)>& match, std::vector<ZUD_RR_NODE*>& out);
    // The walk's neighbour query over the module's routing information, with
    // the given node maker.
    PEX_RR_WALK routing_walk(bool forward, const std::function<ZUD_RR_NODE*(unsigned)>& node_of,
                             const std::function<bool(unsigned)>& stop,
                             const std::function<bool(unsigned)>& match) const;
    bool is_dout_route_element(unsigned re_gid) const;
    bool feeds_element_2509(unsigned re_gid) const;
    bool fed_by_element_2509(unsigned re_gid) const;
    bool pad_location_less(const ZUD_LOCATION* a, const ZUD_LOCATION* b) const;
    void sort_pad_locations(std::vector<ZUD_LOCATION*>& locations) const;
    const DEV_PAD* get_pad_of_location(const ZUD_LOCATION* location) const;
    KRB_ATOM_NODE* find_io_pad_atom() const;

    // ---- pre-placement capacity checks (pex_gen6_capacity.cpp) --------------
    bool pre_placement_legality_checks() override;

    // ---- cell descriptions and placement errors (pex_gen6_errors.cpp) --------
    std::string user_ip_name(ZUD_CELL* cell) override;
    std::string user_name(const ZUD_CELL* cell, bool with_prefix) override;
    bool user_type(ZUD_SYMBOL type, std::string& text) override;
    void user_error(const ZUD_FAILED_CONSTRAINT& failure, ZUD_MSG_OVERRIDE& override_message) override;
    // The words for what an I/O cluster cell holds ("differential input",
    // "single-ended bidirectional", ...).
    std::string io_cluster_kind_text(const ZUD_CELL* cluster) const;

    // Read access for tests and the bank dump.
    const std::vector<ZUD_LOCATION*>& get_io_bank_locations() const { return m_io_bank_locations; }
    const std::vector<ZUD_LOCATION*>& get_vccpd_group_locs() const { return m_vccpd_group_locs; }
    const std::vector<ZUD_LOCATION*>& get_vccio_group_locs() const { return m_vccio_group_locs; }
    const std::vector<ZUD_LOCATION*>& get_vref_group_locs() const { return m_vref_group_locs; }
    const std::map<unsigned, ZUD_LOCATION*>& get_pad_to_io_loc_map() const { return m_pad_to_io_loc_map; }
    bool allows_io_moves_in_vpr() const { return allow_io_moves_in_vpr; }
    void set_allow_io_moves_in_vpr(bool on)
    {
        read_framework_settings();
        allow_io_moves_in_vpr = on;
    }
    PEX_RESERVE_PIN_OP* get_reserve_pin_op() const { return reserve_pin_op; }
    KRB_ATOM_NODE* get_3vio_oe_wirelut() const { return m_3vio_oe_wirelut; }

private:
    void read_framework_settings();
    // Location tests of the capacity count: the cluster tests take an
    // "IO_CLUSTER" or an IO_PAD (whose single-ended cluster they ask), the
    // pad tests an IO_PAD only.
    bool is_gpio_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const;
    bool is_3vio_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const;
    bool is_hps_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const;
    bool is_jtag_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const;
    bool is_sdm_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const;
    bool is_programming_location(const ZUD_LOCATION* io_cluster_or_pad_loc, bool* dual_purpose = nullptr,
                                 bool* general_purpose = nullptr) const;
    bool is_hssi_pad_location(const ZUD_LOCATION* io_pad_loc) const;
    bool is_esram_pad_location(const ZUD_LOCATION* io_pad_loc) const;
    bool is_uib_pad_location(const ZUD_LOCATION* io_pad_loc) const;
    bool is_dib_pad_location(const ZUD_LOCATION* io_pad_loc) const;
    bool is_uib_mstack_pad_location(const ZUD_LOCATION* io_pad_loc) const;
    bool report_pr_pin_conflict(const ZUD_FAILED_CONSTRAINT& failure, ZUD_MSG_OVERRIDE& override_message);
    const ZUD_LOCATION* capacity_cluster_of(const ZUD_LOCATION* io_cluster_or_pad_loc) const;
    const ZUD_LOCATION* capacity_pad_cluster(const ZUD_LOCATION* io_pad_loc, bool differential) const;
    int design_family() const;
    // The device facts the build reads: the framework's data, else the
    // current device.
    const DEV_PAD_INFO* pad_info() const;
    const DEV_BASIC_INFO* basic_info() const;
    const DEV_PKG_INFO* pkg_info() const;
    const MOLP_PLACE_INFO* place_info() const;
    const MOLP_ROUTE_INFO* route_info() const;
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy() const;
    unsigned element_of(unsigned gid) const;
    int physical_implementation_of(unsigned gid) const;
    bool pad_bool(const DEV_PAD* pad, int fact) const;
    int pad_int(const DEV_PAD* pad, int fact) const;
    bool is_special_device() const;
    bool buffer_reaches_core(unsigned gid, unsigned kind, bool for_type) const;
    void add_constant_if_absent(ZUD_LOCATION* location, ZUD_SYMBOL name);
    void add_simple_if_absent(ZUD_LOCATION* location, ZUD_SYMBOL name);
    void attach_negative_pad(unsigned pad_index, const DEV_PAD* pad, ZUD_LOCATION* cluster, ZUD_LOCATION* pad_loc,
                             std::vector<ZUD_RESOURCE*>& bonded);
    void create_supply_groups(bool vref);
    void add_lane_vref_modes(ZUD_LOCATION* bank, ZUD_RESOURCE* vref, const std::vector<ZUD_VAL>& modes);
    std::vector<ZUD_LOCATION*> io_cluster_descendants(const ZUD_LOCATION* location) const;

    std::map<std::pair<std::int16_t, std::int16_t>, UIB_BLOCK_INFO> uib_block_map;
    bool allow_io_moves_in_vpr = false;
    std::map<unsigned, ZUD_LOCATION*> m_pad_to_io_loc_map;
    std::vector<ZUD_LOCATION*> m_vccpd_group_locs;
    std::vector<ZUD_LOCATION*> m_vccio_group_locs;
    std::vector<ZUD_LOCATION*> m_vref_group_locs;
    std::map<int, ZUD_CELL*> m_pad_atom_id_to_cell_hash;
    std::unordered_map<int, KRB_ATOM_NODE*> m_pad_atom_hash;
    std::unordered_map<int, KRB_ATOM_NODE*> m_uib_pad_atom_hash;
    std::unordered_map<int, KRB_ATOM_NODE*> m_unclustered_io_atom_hash;
    std::unordered_map<int, KRB_ATOM_NODE*> m_unclustered_uib_io_atom_hash;
    std::map<int, int> m_obuf_to_dca_map;
    std::set<KRB_ATOM_NODE*> m_hps_pads_set;
    std::set<KRB_ATOM_NODE*> m_esram_pads_set;
    std::set<KRB_ATOM_NODE*> m_uib_pads_set;
    std::map<std::uint16_t, int> clusterable_element_table;
    std::map<std::uint16_t, int> skipped_element_table;
    PEX_RESERVE_PIN_OP* reserve_pin_op = nullptr;
    std::uint32_t skipped_pad_count = 0;
    bool disable_3v_ios = false;
    bool m_has_aib_3vio = false;
    bool enable_korvel_3vio = true;
    bool enable_uib_io = true;
    bool refclk_input_buffer_fix = true;
    bool assignments_read = false;
    bool use_sdm_io_as_loanio = false;
    // Which parts of the first netlist_read_assignments have succeeded; a
    // later call redoes what failed before it re-applies reserved pins.
    bool m_insert_done = false;
    // The pin reservation runs once, after the first successful insertion;
    // later calls re-apply its locations, or fail again as it failed.
    bool m_reservation_done = false;
    bool m_reservation_ok = false;
    bool m_framework_read = false;
    KRB_ATOM_NODE* m_3vio_oe_wirelut = nullptr;
    // I/O atoms of shapes the clustering cannot take (an atom reached from
    // two pads, a pad neither clustered nor skipped), in the order found;
    // the design step reports them and fails.
    std::vector<KRB_ATOM_NODE*> m_unsupported_io_atoms;

public:
    // The placement vocabulary, interned once by the constructor.
    ZUD_SYMBOL IO_OUTPUT_BUFFER, IO_INPUT_BUFFER, ELEMENT_722, IO_BANK, IO_PAD, ELEMENT_682;
    ZUD_SYMBOL TYPE, IO_CLUSTER, SE_IO, DIFF_IO_IN, DIFF_IO_OUT, NEGATIVE_PAD, NEGATIVE_OBUF, POSITIVE_OBUF,
        PSEUDO_DIFF_IO_OUT, IO_FUNCTION, GPIO, HSSI, HSSI_REFCLK, ESRAM, UIB, UIB_REFCLK, UIB_MSTACK, ESRAM_REFCLK,
        LVDS, BONDED_IO_PAD, OCT_RZQ_PAD, PROGRAMMING_PAD, DUAL_PURPOSE_PROGRAMMING_PAD, SDM_PAD, JTAG_PAD, JTAG_TDI,
        JTAG_TDO, JTAG_TCK, JTAG_TMS, HPS_IO, DIB, OCT_LOGIC_BLOCK, OCT_CAL_BLOCK, IOSTD, VCCIO, VREF, VCCPD,
        VCCPD_GROUP, VCCIO_GROUP, VREF_GROUP, VREF_MODE, VREF_EXTERNAL, VREF_CALIBRATED, VREF_CALIBRATED_SSTL,
        NEED_DIFF_SSTL_BUF, HSSI_C3_DUPLEX_CHANNEL_CLUSTER, HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER,
        HSSI_TX_ATT_CHANNEL_CLUSTER, HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER, IO_BANK_TYPE_3V,
        IO_BANK_TYPE_LVDS, IO_BANK_TYPE_HSSI, IO_BANK_IP, IO_BANK_IP_LVDS, IO_BANK_IP_EMIF, PLOVA_3VIO, AIB_3VIO,
        AIB_3VIO_OE, AIB_3VIO_OUT, AIB_3VIO_IN, AIB_3VIO_OE_OUT, OPORT_BUFFEROUT, IPORT_BUFFERIN,
        IPORT_OUTPUT_ENABLE;
};

namespace PEX {
// A new generation-6 I/O module (null when it cannot be allocated); the
// caller owns it.
PEX_EXPORT JOV_MODULE* create_gen6_module();
// The first I/O pad atom of a hierarchical walk, or the end.
PEX_EXPORT KRB_ATOM_ITERATOR find_first_io_pad(KRB_ATOM_ITERATOR begin, const KRB_ATOM_ITERATOR& end);
// Whether the atom is one of the hard processor system's peripherals.
PEX_EXPORT bool is_hps_peripheral_atom(const KRB_ATOM_NODE* atom);
// The framework's symbol of a device element kind.
PEX_EXPORT ZUD_SYMBOL& dev_element_symbol(ZUD_SYMBOL& symbol, std::uint16_t element);
} // namespace PEX
