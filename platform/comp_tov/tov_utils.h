#pragma once
// Queries over a partitioned design.
#include <cstdint>
#include <ostream>
#include <vector>

class KRB_ATOM_NODE;
class TOV_DESIGN;
class TOV_PARTITION;
class ZAL_INSTANCE_NAME;
class ZAL_OPTION;

class TOV_UTILS {
public:
    // The nearest reconfigurable partition at or above `partition`, else the
    // top partition.
    static TOV_PARTITION* get_containing_pr_partition_or_top(TOV_PARTITION* partition);
    // The deepest partition that is an ancestor of (or equal to) both.
    static TOV_PARTITION* get_lowest_common_ancestor_partition(TOV_PARTITION* a, TOV_PARTITION* b);
    static bool has_any_non_cots_pr_partitions(const TOV_DESIGN* design);
    // The partition a region of the region manager stands for: the one
    // holding the region's first member; the top partition for the root
    // region, an unknown region or a member the design does not hold.
    static TOV_PARTITION* get_partition_for_tuskarn(const TOV_DESIGN* design, int region);
    // Reconfigurable partitions that are not COTS ones, in design order.
    static std::vector<TOV_PARTITION*> get_non_cots_pr_partitions(const TOV_DESIGN* design);
    static void set_read_only_status(TOV_PARTITION* partition, bool read_only);
    // Per reconfigurable partition: its index among them (from 1) and a
    // 32-bit value derived from its name that tells partitions apart; 0 for
    // any other partition.
    static uint32_t get_pr_pof_index(const TOV_PARTITION* partition);
    static uint32_t get_pr_pof_value(const TOV_PARTITION* partition);
    // The assignment of a variable made on the instance name itself; null
    // when there is none (enclosing levels and project settings do not count).
    static const ZAL_OPTION* get_wob_instance_assignment(const ZAL_INSTANCE_NAME* name, int variable);
    // The project-wide assignment of a variable in the design's settings;
    // null when there is none.
    static const ZAL_OPTION* get_wob_global_assignment(const TOV_DESIGN* design, int variable);
    // A pass-through logic cell (one connected input, the output equal to
    // it) inside a reconfigurable partition's netlist, next to that
    // netlist's boundary port: fed by an input port atom, or feeding an
    // output port atom.
    static bool is_pr_partition_input_wirelut(const KRB_ATOM_NODE* atom);
    static bool is_pr_partition_output_wirelut(const KRB_ATOM_NODE* atom);
    // One line per partition: name, parent, kind, state, netlist present.
    static void dump_design_partition_stat(const TOV_DESIGN* design, std::ostream& out);
};

// Snapshots of the compilation database of a design.
class TOV_DATABASE_UTILS {
public:
    static int get_current_snapshot(const TOV_DESIGN* design);
    // Sets the current snapshot; with `set_partitions`, every partition
    // takes that state too. `commit` commits at once.
    static void set_current_snapshot(TOV_DESIGN* design, int state, bool set_partitions, bool commit);
    // Records the current snapshot as committed; false for no design, an
    // invalid snapshot or a database opened read-only.
    static bool commit_design(TOV_DESIGN* design);
    // Makes the partitions that hold directives read-only.
    static void mark_read_only_r9w_constraints(TOV_DESIGN* design);
};
