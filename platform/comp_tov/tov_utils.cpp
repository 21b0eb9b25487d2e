/*
 * Answers questions about partitions and applies snapshot changes to a whole design. The partition
 * helpers climb parent links or scan the design's lists, and the two wire cell tests share one
 * helper that recognises a cell passing a single input through unchanged. The snapshot functions
 * work together: setting a snapshot can also update every partition and commit the result. Null
 * designs and partitions are mostly met with a null, zero, false or empty result.
 */
#include "comp_tov/tov_utils.h"

#include "db_zal/zal_option.h"

#include "comp_tov/tov_design.h"

#include "comp_tov/tov_root.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_r9w/r9w_directives.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_namespace.h"
#include "legality_tuskarn/tuskarn_manager.h"

#include <set>

namespace {

// The single connected input of a logic cell in a reconfigurable
// partition's netlist; null for any other atom.
const KRB_ATOM_ITERM* pr_wire_cell_input(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lcell_comb()) return nullptr;
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    const TOV_PARTITION* partition =
        design != nullptr ? design->get_partition_of_netlist(atom->get_parent_netlist()) : nullptr;
    // The partition is looked up in the current design of the root, so the answer depends on which
    // design is current.
    if (partition == nullptr || !partition->is_pr_partition()) return nullptr;
    const KRB_ATOM_ITERM* input = nullptr;
    int input_index = -1;
    for (int i = 0; i < KRB_LUTMASK::MAX_INPUTS; ++i) {
        const KRB_ATOM_ITERM* in = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_DATA_A + i));
        if (in == nullptr || in->get_source() == nullptr) continue;
        // A second connected input means the cell is no plain wire, whatever its mask says.
        if (input != nullptr) return nullptr;
        input = in;
        input_index = i;
    }
    if (input == nullptr) return nullptr;
    // The output follows the input for every input combination.
    const KRB_LUTMASK& mask = atom->get_lutmask();
    const int n = mask.get_num_inputs();
    // An input beyond the mask's width cannot influence the output, and its bit would never be set
    // in the loop below.
    if (input_index >= n) return nullptr;
    // With n = 2 and input_index = 1, combinations 0 to 3 must evaluate to 0, 0, 1, 1, which is
    // bit 1 of each. A single mismatch, as with an inverter or a constant, rejects the cell.
    for (unsigned combination = 0; combination < (1u << n); ++combination)
        if (mask.evaluate(combination) != (((combination >> input_index) & 1u) != 0)) return nullptr;
    return input;
}

} // namespace

// The climb starts at the partition itself, so a PR partition is its own answer and the nearest
// one wins when they are nested. A null argument gives null.
TOV_PARTITION* TOV_UTILS::get_containing_pr_partition_or_top(TOV_PARTITION* partition)
{
    TOV_PARTITION* p = partition;
    for (; p && !p->is_top(); p = p->get_parent())
        if (p->is_pr_partition()) return p;
    return p;
}

TOV_PARTITION* TOV_UTILS::get_lowest_common_ancestor_partition(TOV_PARTITION* a, TOV_PARTITION* b)
{
    // The set holds a itself as well as its ancestors, and the climb from b starts at b. If a is
    // an ancestor of b the result is therefore a, and the first hit is the lowest. Null comes back
    // when either argument is null or the two share no ancestor.
    std::set<TOV_PARTITION*> above_a;
    for (TOV_PARTITION* p = a; p; p = p->get_parent()) above_a.insert(p);
    for (TOV_PARTITION* p = b; p; p = p->get_parent())
        if (above_a.count(p)) return p;
    return nullptr;
}

TOV_PARTITION* TOV_UTILS::get_partition_for_tuskarn(const TOV_DESIGN* design, int region)
{
    if (design == nullptr) return nullptr;
    TOV_PARTITION* top = design->get_top_partition();
    const TUSKARN::MANAGER* manager = TUSKARN::MANAGER::get();
    if (region == manager->get_root_region_id() || design->get_namespace() == nullptr) return top;
    for (const TUSKARN::REGION& record : manager->regions()) {
        // Records of the region without members are passed over. Only the first member of the
        // matching record is looked up, and if it leads to no partition the top one is returned.
        if (record.id != region || record.members.empty()) continue;
        const ZAL_INSTANCE_NAME* member = design->get_namespace()->get_instance_name(record.members.front());
        TOV_PARTITION* partition = member != nullptr ? design->get_partition(member) : nullptr;
        return partition != nullptr ? partition : top;
    }
    return top;
}

bool TOV_UTILS::has_any_non_cots_pr_partitions(const TOV_DESIGN* design)
{
    return !get_non_cots_pr_partitions(design).empty();
}

std::vector<TOV_PARTITION*> TOV_UTILS::get_non_cots_pr_partitions(const TOV_DESIGN* design)
{
    std::vector<TOV_PARTITION*> out;
    if (!design) return out;
    for (TOV_PARTITION* p : design->get_pr_partitions())
        if (!p->is_cots()) out.push_back(p);
    return out;
}

void TOV_UTILS::set_read_only_status(TOV_PARTITION* partition, bool read_only)
{
    if (partition) partition->set_read_only(read_only);
}

// The index counts from 1 in the order of the design's PR partitions, so the third one gives 3.
// Zero is kept for a partition that is null, not a PR partition or not in the list.
uint32_t TOV_UTILS::get_pr_pof_index(const TOV_PARTITION* partition)
{
    if (!partition || !partition->is_pr_partition()) return 0;
    uint32_t index = 0;
    for (TOV_PARTITION* p : partition->get_design()->get_pr_partitions()) {
        ++index;
        if (p == partition) return index;
    }
    return 0;
}

uint32_t TOV_UTILS::get_pr_pof_value(const TOV_PARTITION* partition)
{
    if (!partition || !partition->is_pr_partition()) return 0;
    uint32_t h = 2166136261u; // FNV-1a
    // Reading the name as unsigned char keeps bytes above 127 from being sign-extended into the
    // hash. The multiplication wraps modulo 2^32, and two different names can give the same value.
    for (unsigned char c : partition->get_name()) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool TOV_UTILS::is_pr_partition_input_wirelut(const KRB_ATOM_NODE* atom)
{
    const KRB_ATOM_ITERM* input = pr_wire_cell_input(atom);
    if (input == nullptr) return false;
    // The helper returns only inputs with a source, so get_source() is not null here.
    const KRB_ATOM_NODE* source = input->get_source()->get_node();
    return source != nullptr && source->is_port() && source->is_input();
}

bool TOV_UTILS::is_pr_partition_output_wirelut(const KRB_ATOM_NODE* atom)
{
    if (pr_wire_cell_input(atom) == nullptr) return false;
    // One output port among the sinks is enough; the cell may drive other atoms too.
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        if (oterm == nullptr) continue;
        for (const KRB_ATOM_ITERM* sink : oterm->fanout())
            if (sink != nullptr && sink->get_node()->is_port() && sink->get_node()->is_output()) return true;
    }
    return false;
}

void TOV_UTILS::dump_design_partition_stat(const TOV_DESIGN* design, std::ostream& out)
{
    if (!design) return;
    for (TOV_PARTITION* p : design->get_partitions()) {
        out << "Partition " << p->get_name() << ": parent " << (p->get_parent() ? p->get_parent()->get_name() : "-")
            << ", kind " << p->get_kind() << ", state " << p->get_state().to_string() << ", netlist "
            << (p->has_netlist() ? "yes" : "no") << "\n";
    }
}

int TOV_DATABASE_UTILS::get_current_snapshot(const TOV_DESIGN* design)
{
    // Without a design the result is INVALID, which set_current_snapshot accepts as a state but
    // commit_design refuses.
    return design ? static_cast<int>(design->get_current_snapshot().get_value()) : TOV_STATE::INVALID;
}

void TOV_DATABASE_UTILS::set_current_snapshot(TOV_DESIGN* design, int state, bool set_partitions, bool commit)
{
    // An out-of-range state is ignored before the cast, leaving both the design and its partitions
    // unchanged.
    if (!design || state < 0 || state >= TOV_STATE::NUM_TYPES) return;
    auto s = static_cast<TOV_STATE::TYPE_BASE>(state);
    design->set_current_snapshot(s);
    if (set_partitions)
        for (TOV_PARTITION* p : design->get_partitions()) p->set_state(s);
    // The commit comes last because commit_design records whatever snapshot is current at that
    // moment. Its result is dropped, so a refused commit goes unnoticed by the caller.
    if (commit) commit_design(design);
}

bool TOV_DATABASE_UTILS::commit_design(TOV_DESIGN* design)
{
    if (!design) return false;
    TOV_STATE::TYPE_BASE s = design->get_current_snapshot().get_value();
    // INVALID and ALL are refused as snapshots to commit, and a read-only database takes no commit
    // at all.
    if (s == TOV_STATE::INVALID || s == TOV_STATE::ALL || design->is_database_read_only()) return false;
    design->add_committed_snapshot(s);
    return true;
}

void TOV_DATABASE_UTILS::mark_read_only_r9w_constraints(TOV_DESIGN* design)
{
    if (!design) return;
    // Directives an earlier compile left are constraints; an empty store
    // (every partition has one from the plan on) constrains nothing.
    for (TOV_PARTITION* p : design->get_partitions())
        if (p->has_r9w() && !p->get_r9w()->empty()) p->set_read_only(true);
}

const ZAL_OPTION* TOV_UTILS::get_wob_instance_assignment(const ZAL_INSTANCE_NAME* name, int variable)
{
    return name != nullptr ? ZAL_OPTION::get_option(name, variable, false) : nullptr;
}

const ZAL_OPTION* TOV_UTILS::get_wob_global_assignment(const TOV_DESIGN* design, int variable)
{
    // A null design and a design without settings both end in a null result, so the caller cannot
    // tell them from each other.
    const ZAL_OPTION_INTERFACE* settings = design != nullptr ? design->get_option_interface() : nullptr;
    if (settings == nullptr) return nullptr;
    return ZAL_OPTION::get_option(settings, variable, false);
}
