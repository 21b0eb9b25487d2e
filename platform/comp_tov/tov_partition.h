#pragma once
// A design partition: a subtree of the hierarchy (rooted at an instance
// name) compiled with its own atom netlist, assignment namespace, routing
// and snapshot state. Partitions form a tree below the top partition.
#include "comp_tov/tov_database_item.h"
#include "comp_tov/tov_partition_tree.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_state_details.h"
#include "db_wif/wif_state.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ROUTING_MODEL;
class R9W_DIRECTIVES;
class TOV_DESIGN;
class ZAL_INSTANCE_NAME;
class ZAL_NAMESPACE;
class ZAL_OPTION_INTERFACE;

class TOV_PARTITION {
public:
    enum KIND : int {
        KIND_STANDARD = 0,
        KIND_RECONFIGURABLE = 1, // a partial-reconfiguration partition
        KIND_RESERVED_CORE = 2,
        KIND_FUSA = 3,             // a functional-safety partition
        KIND_PERIPHERY_REUSE = 4,  // a periphery-reuse partition
    };

    TOV_PARTITION(TOV_DESIGN* design, int id, std::string name, ZAL_INSTANCE_NAME* instance, TOV_PARTITION* parent);
    ~TOV_PARTITION();
    TOV_PARTITION(const TOV_PARTITION&) = delete;
    TOV_PARTITION& operator=(const TOV_PARTITION&) = delete;

    int get_id() const { return m_id; }
    const std::string& get_name() const { return m_name; }
    TOV_DESIGN* get_design() const { return m_design; }
    TOV_PARTITION* get_parent() const { return m_parent; }
    const std::vector<TOV_PARTITION*>& get_children() const { return m_children; }
    bool is_top() const { return m_parent == nullptr; }

    // The hierarchy name the partition is rooted at; it is the key that ties
    // the partition to the blackbox standing for it in its parent's netlist,
    // and the option scope of the partition's settings.
    ZAL_INSTANCE_NAME* get_instance_name() const { return m_instance; }
    const ZAL_OPTION_INTERFACE* get_option_target() const;
    void set_instance_name(ZAL_INSTANCE_NAME* instance) { m_instance = instance; }

    int get_kind() const { return m_kind; }
    void set_kind(int kind) { m_kind = kind; }
    bool is_pr_partition() const { return m_kind == KIND_RECONFIGURABLE; }
    bool is_fusa_partition() const { return m_kind == KIND_FUSA; }
    bool is_periphery_reuse_partition() const { return m_kind == KIND_PERIPHERY_REUSE; }
    bool has_parent() const { return m_parent != nullptr; }
    bool is_leaf() const { return m_children.empty(); }
    // Whether a reconfigurable partition lies below this one.
    bool has_pr_sub_partitions() const;
    // Breadth-first walks (tov_partition_tree.h): the children's level;
    // this partition and everything below it; only what lies below it.
    TOV_PARTITION_CHILD_LEVEL begin_child() const { return TOV_PARTITION_CHILD_LEVEL(this); }
    TOV_PARTITION_TREE_RANGE walk_tree() const;
    TOV_PARTITION_TREE_ITERATOR begin_sub_tree() const;
    TOV_PARTITION_TREE_ITERATOR end_sub_tree() const { return TOV_PARTITION_TREE_ITERATOR(); }
    // A reconfigurable partition that is not a customer-owned-toolkit
    // (COTS) one.
    bool is_cots() const { return m_cots; }
    void set_cots(bool cots) { m_cots = cots; }
    // The flag the compilation-database model of the partition keeps for
    // partial-reconfiguration security: set when the partition's routing
    // need not be masked against other regions (false unless a design says
    // "pr_unsecured"). A reconfigurable partition counts as secured when
    // neither it nor its parent has the flag.
    bool is_pr_unsecured() const { return m_pr_unsecured; }
    void set_pr_unsecured(bool unsecured) { m_pr_unsecured = unsecured; }
    bool is_imported() const { return m_imported; }
    void set_imported(bool imported) { m_imported = imported; }
    bool is_preserve_routing() const { return m_preserve_routing; }
    void set_preserve_routing(bool preserve) { m_preserve_routing = preserve; }
    bool is_read_only() const { return m_read_only; }
    void set_read_only(bool read_only) { m_read_only = read_only; }

    // Facts of an incremental compile. The source kind tells where the
    // partition's netlist comes from (1 synthesis, 3 the previous fit, ...;
    // 1 unless given); the preservation level how much of the previous
    // compile it keeps (0 nothing beyond the netlist, 2 placement and
    // routing, 4 placement, 5 placement, routing and tile settings; 1 and 3
    // keep placement where there is one); the partition setting is 0 for a
    // partition that keeps only its netlist. The previous part names the
    // part the partition was compiled for before ("" when not recorded).
    int get_source_kind() const { return m_source_kind; }
    void set_source_kind(int kind) { m_source_kind = kind; }
    int get_preservation_level() const { return m_preservation_level; }
    void set_preservation_level(int level) { m_preservation_level = level; }
    int get_partition_setting() const { return m_partition_setting; }
    void set_partition_setting(int setting) { m_partition_setting = setting; }
    const std::string& get_previous_part() const { return m_previous_part; }
    void set_previous_part(const std::string& part) { m_previous_part = part; }
    bool is_preserve_tiles() const { return m_preserve_tiles; }
    void set_preserve_tiles(bool preserve) { m_preserve_tiles = preserve; }
    bool is_strict_preservation() const { return m_strict_preservation; }
    void set_strict_preservation(bool strict) { m_strict_preservation = strict; }
    // The power-tile settings the previous compile gave the partition, one
    // per tile of the die (0 maximum power, 1 low power, -1 none), and the
    // tiles its routing used (shorter than the settings when the last
    // tiles were unused). Empty when none were recorded.
    const std::vector<int>& get_previous_pwr_tile_settings() const { return m_previous_pwr_tile_settings; }
    const std::vector<bool>& get_previous_used_pwr_tiles() const { return m_previous_used_pwr_tiles; }
    void set_previous_pwr_tiles(std::vector<int> settings, std::vector<bool> used)
    {
        m_previous_pwr_tile_settings = std::move(settings);
        m_previous_used_pwr_tiles = std::move(used);
    }

    // The assignment namespace of the partition (the design's namespace
    // unless one was given).
    ZAL_NAMESPACE* get_zal() const;
    void set_zal(ZAL_NAMESPACE* ns) { m_zal = ns; }

    // The netlist of the active state's "netlist" model when it has one,
    // else the netlist the partition was given.
    bool has_netlist() const { return get_netlist() != nullptr; }
    KRB_ATOM_NETLIST* get_netlist() const;
    void set_netlist(KRB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    bool has_routing() const { return m_routing != nullptr; }
    KRB_ROUTING_MODEL* get_routing() const { return m_routing; }
    void set_routing(KRB_ROUTING_MODEL* routing) { m_routing = routing; }
    bool has_r9w() const { return m_r9w != nullptr; }
    R9W_DIRECTIVES* get_r9w() const { return m_r9w; }
    void set_r9w(R9W_DIRECTIVES* directives) { m_r9w = directives; }
    // The atom-to-cell directives the partition keeps itself, made empty on
    // first use and set as its directives when it has none; they live as
    // long as the partition.
    R9W_DIRECTIVES* get_or_create_own_r9w();

    // The models of the partition's current state.
    TOV_STATE_DETAILS* get_state_details() { return &m_state_details; }
    TOV_STATE_ENUM get_state() const { return m_state; }
    void set_state(TOV_STATE::TYPE_BASE state) { m_state = state; }

    // Named states. Every partition starts with one state, "current", which
    // is its active state; the empty name always means the active state.
    // The state of a name; null when there is none.
    WIF_STATE* get_named_state(const std::string& name) const;
    bool has_named_state(const std::string& name) const { return get_named_state(name) != nullptr; }
    // A new empty state of a name (not active); an internal error for the
    // empty name or a name already taken.
    WIF_STATE* create_named_state(const std::string& name);
    // Makes the state of a name the active one; false when there is none.
    bool set_active_named_state(const std::string& name);
    const std::string& get_active_state_name() const { return m_active_state; }
    // Deletes the state of a name with its models; false when there is
    // none. The active state cannot be removed (internal error).
    bool remove_named_state(const std::string& name);
    // Names of all states, ascending.
    std::vector<std::string> get_named_state_names() const;

    // This partition and everything below it, breadth first, children in
    // creation order.
    std::vector<TOV_PARTITION*> tree() const;
    // Whether the partition holds a name (the name is its root or below it).
    bool contains(const ZAL_INSTANCE_NAME* name) const;

    void add_child(TOV_PARTITION* child) { m_children.push_back(child); }

    // The partition's database item of a name (made on first use, kept at
    // the design's current database path). Its database is read-only while
    // the partition or the design's database is.
    TOV_DATABASE_ITEM* get_database_item(const std::string& name);

private:
    TOV_DESIGN* m_design;
    int m_id;
    std::string m_name;
    ZAL_INSTANCE_NAME* m_instance;
    TOV_PARTITION* m_parent;
    std::vector<TOV_PARTITION*> m_children;
    int m_kind = KIND_STANDARD;
    bool m_cots = false;
    bool m_pr_unsecured = false;
    bool m_imported = false;
    bool m_preserve_routing = false;
    bool m_read_only = false;
    int m_source_kind = 1;
    int m_preservation_level = 0;
    int m_partition_setting = 1;
    std::string m_previous_part;
    bool m_preserve_tiles = false;
    bool m_strict_preservation = false;
    std::vector<int> m_previous_pwr_tile_settings;
    std::vector<bool> m_previous_used_pwr_tiles;
    ZAL_NAMESPACE* m_zal = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    KRB_ROUTING_MODEL* m_routing = nullptr;
    R9W_DIRECTIVES* m_r9w = nullptr;
    std::unique_ptr<R9W_DIRECTIVES> m_own_r9w;
    TOV_STATE_ENUM m_state;
    TOV_STATE_DETAILS m_state_details;
    std::vector<std::unique_ptr<TOV_DATABASE_ITEM>> m_database_items;
    std::map<std::string, std::unique_ptr<WIF_STATE>> m_named_states;
    std::string m_active_state = "current";
};

// Breadth-first walk over a partition tree.
class TOV_PARTITION_LEVEL_ITERATOR {
public:
    TOV_PARTITION_LEVEL_ITERATOR() = default; // the end
    explicit TOV_PARTITION_LEVEL_ITERATOR(TOV_PARTITION* start);
    TOV_PARTITION* operator*() const { return m_queue.empty() ? nullptr : m_queue.front(); }
    void advance();
    TOV_PARTITION_LEVEL_ITERATOR& operator++()
    {
        advance();
        return *this;
    }
    bool operator==(const TOV_PARTITION_LEVEL_ITERATOR& other) const { return **this == *other; }
    void copy_construct(const TOV_PARTITION_LEVEL_ITERATOR& other) { m_queue = other.m_queue; }
    void copy_construct_end() { m_queue.clear(); }

private:
    std::vector<TOV_PARTITION*> m_queue;
};
