#pragma once
// The boundary-port module "db_ksh": which partition of the current design
// each atom belongs to. Callers reach the active manager through the
// module's entry "ksh_drl_get_active_boundary_port_manager" (no arguments),
// loaded by name; this header is all they include.
#include <cstdint>

#include <string>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_PWR_TILE_SETTING_INFO;
class ZAL_NAMESPACE;

// The partition of an atom that belongs to none.
constexpr std::uint32_t KSH_OPEN = 0xFFFFFFFFu;

class KSH_BOUNDARY_PORT_MANAGER {
public:
    virtual ~KSH_BOUNDARY_PORT_MANAGER() = default;
    // Told when a filtering of the previous compile's routing constraints
    // starts and when it ends; the two calls come in pairs. The manager
    // counts the filterings that ended, and knows whether one is under way.
    virtual void begin_routing_filter() {}
    virtual void end_routing_filter() {}
    virtual bool is_filtering_routing() const { return false; }
    virtual int get_num_routing_filters() const { return 0; }

    // Partitions of the current design; 0 without a design.
    virtual int get_num_partitions() const = 0;
    // The partition id of an atom: the one given to it with
    // set_partition_id, else the partition whose netlist holds the atom or
    // the blackbox it sits below; KSH_OPEN when none does.
    virtual std::uint32_t get_partition_id(const KRB_ATOM_NODE* atom) const = 0;
    // Puts an atom into a partition (KSH_OPEN takes it out of its given one).
    virtual void set_partition_id(const KRB_ATOM_NODE* atom, std::uint32_t partition) = 0;
    // The boundary-port information is consistent: every partition given
    // by hand names a partition of the current design. With `verbose` each
    // bad entry is written to the standard error stream.
    virtual bool check_bp_info(bool verbose) const = 0;

    // Checkpoints of the partitions given by hand, kept by the manager
    // under a name (a later save under the same name replaces it; FLAGS is
    // unused). Reloading a name never saved gives false and changes nothing.
    virtual void save_state(const std::string& name, int flags) = 0;
    virtual bool reload_state(const std::string& name, int flags) = 0;
    // Binds the manager to the hierarchy namespace that the compile uses
    // now (after its namespace was replaced); null until the first rebind.
    virtual void rebind(ZAL_NAMESPACE* cap_inst) = 0;
    virtual ZAL_NAMESPACE* get_bound_namespace() const = 0;

    // The boundary-port index an output terminal drives across a partition
    // boundary; KSH_OPEN when the manager does not know the terminal.
    // set_bp_index with KSH_OPEN forgets it. Forgotten, like the partitions
    // given by hand, when the current design changes.
    virtual std::uint32_t get_bp_index(const KRB_ATOM_OTERM* oterm) const = 0;
    virtual void set_bp_index(const KRB_ATOM_OTERM* oterm, std::uint32_t index) = 0;
    // The type of the boundary port an atom stands for (3: a port that the
    // partition keeps as it is); 0 when none was given. Forgotten with the
    // other hand-given data when the current design changes.
    virtual int get_bp_type(const KRB_ATOM_NODE* atom) const = 0;
    virtual void set_bp_type(const KRB_ATOM_NODE* atom, int type) = 0;

    // The boundary-port id of a terminal at a partition boundary; KSH_OPEN
    // for one that is at none. An output terminal's id is its boundary-port
    // index. Setting KSH_OPEN forgets the id; forgotten as the indices are.
    virtual std::uint32_t get_boundary_port_id(const KRB_ATOM_ITERM* iterm) const = 0;
    virtual void set_boundary_port_id(const KRB_ATOM_ITERM* iterm, std::uint32_t id) = 0;
    std::uint32_t get_boundary_port_id(const KRB_ATOM_OTERM* oterm) const { return get_bp_index(oterm); }
    // ---- partitions of an incremental compile, by partition id ----
    // An id outside the design gives "", 0 or false.
    virtual std::string get_partition_name(std::uint32_t partition) const = 0;
    // Where the partition's netlist comes from (1 synthesis, 3 the previous
    // fit, 5, 6, 8 other kinds carrying a previous fit).
    virtual int get_partition_source(std::uint32_t partition) const = 0;
    // The partition's kind (0 standard, 1 reconfigurable, ...).
    virtual int get_partition_kind(std::uint32_t partition) const = 0;
    // 0 for a partition that keeps only its netlist, 1 otherwise.
    virtual int get_partition_setting(std::uint32_t partition) const = 0;
    // The preservation level; lowered (never raised here) with the text of
    // an assignment value: "NETLIST_ONLY" or "NONE" give 0, "PLACEMENT" 4,
    // "PLACEMENT_AND_ROUTING" 2. False for another text or id.
    virtual int get_preservation_level(std::uint32_t partition) const = 0;
    virtual bool set_preservation_level(std::uint32_t partition, const std::string& value) = 0;
    // The device (DEV_DEVICE_ENUM) the partition was compiled for in the
    // previous compile; 0 when none is recorded.
    virtual int get_previous_device(std::uint32_t partition) const = 0;
    // Atoms whose partition keeps its placement but not all it asked for;
    // the manager remembers them for the partition database.
    virtual void downgrade_atom_preservation(int atom_id) = 0;
    virtual bool is_atom_preservation_downgraded(int atom_id) const = 0;
    // The concluding call after the fitter processed the partitions: the
    // downgraded atoms are handed on, and the count of calls grows.
    virtual void update_partition_info() = 0;
    virtual int get_num_partition_info_updates() const = 0;
    // The atom's entry in the manager's table of boundary nodes (KSH_OPEN
    // when it has none) and the kind of an entry (0 for none; 2 a register
    // of a debug tap). An atom gets an entry when a kind is set for it
    // (kind 0 takes it out). Forgotten when the current design changes.
    virtual std::uint32_t get_atom_entry(const KRB_ATOM_NODE* atom) const = 0;
    virtual int get_entry_kind(std::uint32_t entry) const = 0;
    virtual void set_entry_kind(const KRB_ATOM_NODE* atom, int kind) = 0;
    // The boundary port an input terminal reads: the index of its driver
    // (hierarchical traversal); KSH_OPEN when the driver has none.
    virtual std::uint32_t get_input_bp_index(const KRB_ATOM_ITERM* iterm) const = 0;

    // ---- power tiles of the previous compile, by partition id ----
    // Those given by hand (set_partition_pwr_tiles), else those the design
    // recorded for the partition.
    // The tiles the partition recorded a power setting for (0 when none);
    // its setting of a tile (0 maximum power, 1 low power, -1 none); whether
    // its routing used the tile. An id or tile outside gives 0, -1, false.
    virtual int get_partition_num_pwr_setting_tiles(std::uint32_t /*partition*/) const { return 0; }
    virtual int get_partition_pwr_tile_setting(std::uint32_t /*partition*/, int /*tile*/) const { return -1; }
    virtual bool get_partition_used_pwr_tile(std::uint32_t /*partition*/, int /*tile*/) const { return false; }
    // Records the partition's previous settings and used tiles (one entry
    // per tile; USED may be shorter: the missing tiles are unused).
    // Forgotten when the current design changes.
    virtual void set_partition_pwr_tiles(std::uint32_t /*partition*/, const std::vector<int>& /*settings*/,
                                         const std::vector<bool>& /*used*/)
    {
    }
    // ---- power tiles each partition uses, recorded after a fit ----
    // Forgets what was stored for the partition.
    virtual void clear_partition_used_pwr_tiles(std::uint32_t partition) = 0;
    // Stores a copy of INFO (the caller keeps its own) for the partition.
    virtual void store_partition_pwr_tile_setting_info(std::uint32_t partition,
                                                       const KRB_PWR_TILE_SETTING_INFO& info) = 0;
    // What was stored for the partition; null when nothing is. Forgotten
    // when the current design changes.
    virtual const KRB_PWR_TILE_SETTING_INFO* get_partition_pwr_tile_setting_info(std::uint32_t partition) const = 0;

    // ---- boundary ports by id ----
    // Some output terminal drives the boundary port ID.
    virtual bool has_boundary_port(std::uint32_t id) const = 0;
    // The port on the reading side: ID itself when an input terminal reads
    // it, KSH_OPEN when none does.
    virtual std::uint32_t get_boundary_port_reader(std::uint32_t id) const = 0;
    // An atom was put into the netlist again; the manager only counts the
    // updates per atom (FLAGS is unused).
    virtual void update_atom(int atom_id, int flags) = 0;
    virtual int get_num_atom_updates(int atom_id) const = 0;

    // ---- the hierarchy of boundary ports, by port id ----
    // A port crosses the boundary of one partition (its partition). Its
    // kind: 0 a port by which a signal leaves its partition for the
    // enclosing one, 1 a port by which it enters its partition, 3 a port
    // the partition keeps as it is. A port may have a parent (the port of
    // the enclosing boundary it was split from) and a next port up (the
    // next boundary the signal crosses on its way up); its child ports are
    // the ports whose next port up it is. An id without a record has kind
    // 0, no partition, parent or next port up.
    virtual void add_boundary_port(std::uint32_t id, int kind, std::uint32_t partition, std::uint32_t parent,
                                   std::uint32_t next_up) = 0;
    virtual int get_port_kind(std::uint32_t id) const = 0;
    virtual std::uint32_t get_parent_port(std::uint32_t id) const = 0;
    virtual std::uint32_t get_next_port_up(std::uint32_t id) const = 0;
    // In the order the ports were added.
    virtual std::vector<std::uint32_t> get_child_ports(std::uint32_t id) const = 0;
    virtual std::uint32_t get_port_partition(std::uint32_t id) const = 0;
    // The partition that holds PARTITION's blackbox; KSH_OPEN for the top
    // partition or an id outside the design.
    virtual std::uint32_t get_enclosing_partition(std::uint32_t partition) const = 0;
    // An output terminal drives a further port besides its own index (the
    // ports it drives after a buffer between them was taken out).
    virtual void attach_boundary_port(const KRB_ATOM_OTERM* oterm, std::uint32_t id) = 0;
    virtual std::vector<std::uint32_t> get_attached_ports(const KRB_ATOM_OTERM* oterm) const = 0;
    // Forgets the port: its record, the terminals' use of it and the links
    // of other ports to it.
    virtual void release_boundary_port(std::uint32_t id) = 0;
    // A buffer atom that may be taken out between two ports: one that
    // stands for no port the partition keeps as it is (port type 3).
    virtual bool is_bypassable_node(const KRB_ATOM_NODE* atom) const = 0;
};

using KSH_GET_ACTIVE_BOUNDARY_PORT_MANAGER_FN = KSH_BOUNDARY_PORT_MANAGER* (*)();
