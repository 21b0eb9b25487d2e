/*
 * Holds the counters of the post-fit comparison and a single in-memory report shared by the whole
 * process. The report's add functions each format figures into text lines, and a flush empties
 * those lines and counts itself. The netlist, the folder and the secured partitions survive a
 * flush and are cleared only by the report's reset_for_test(). The two counters are reset
 * separately, each by its own class.
 */
#include "db_jex/jex_postfit_compare_util.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include <algorithm>

namespace {

int s_comparisons = 0;
int s_flushes = 0;

} // namespace

JEX_POSTFIT_COMPARE_UTIL::JEX_POSTFIT_COMPARE_UTIL(CMP_FACADE* cmp, KSH_BOUNDARY_PORT_MANAGER* bp_manager,
                                                   KRB_ATOM_NETLIST* netlist)
    : m_cmp(cmp), m_bp_manager(bp_manager), m_netlist(netlist)
{
}

bool JEX_POSTFIT_COMPARE_UTIL::compare_postfit_netlist_to_disk()
{
    ++s_comparisons;
    return true;
}

int JEX_POSTFIT_COMPARE_UTIL::get_num_comparisons() { return s_comparisons; }

void JEX_POSTFIT_COMPARE_UTIL::reset_for_test() { s_comparisons = 0; }

JEX_WUD_RPT* JEX_WUD_RPT::get_wud_report()
{
    // The report is created on first use and lives until the program ends, so callers must not
    // delete the pointer.
    static JEX_WUD_RPT report;
    return &report;
}

void JEX_WUD_RPT::flush_wud_report()
{
    get_wud_report()->m_lines.clear();
    ++s_flushes;
}

int JEX_WUD_RPT::get_num_flushes() { return s_flushes; }

void JEX_WUD_RPT::reset_for_test()
{
    get_wud_report()->m_lines.clear();
    get_wud_report()->m_netlist = nullptr;
    get_wud_report()->m_folder = nullptr;
    get_wud_report()->m_secured.clear();
    s_flushes = 0;
}

void JEX_WUD_RPT::add_route_stats(int constrained_nets, int nets)
{
    add_line("Routing constraints: " + std::to_string(constrained_nets) + " of " + std::to_string(nets) + " nets");
}

void JEX_WUD_RPT::add_partition_route_stats(int nets, int constrained_nets, const int* partition_nets,
                                            const int* partition_constrained_nets, int partitions)
{
    add_line("Partition routing constraints: " + std::to_string(constrained_nets) + " of " + std::to_string(nets) +
             " nets");
    // The total line above is written in any case; the breakdown needs both arrays, each with at
    // least `partitions` entries.
    if (partition_nets == nullptr || partition_constrained_nets == nullptr) return;
    for (int i = 0; i < partitions; ++i)
        add_line("  partition " + std::to_string(i) + ": " + std::to_string(partition_constrained_nets[i]) + " of " +
                 std::to_string(partition_nets[i]) + " nets");
}

void JEX_WUD_RPT::record_flagged_atoms()
{
    // Without a netlist there is nothing to walk, so no lines are added.
    if (m_netlist == nullptr) return;
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom != nullptr && atom->test_flags(16)) add_line("Kept ground cell: " + atom->get_string_hpath());
}

void JEX_WUD_RPT::add_region(const std::string& name, const std::vector<int>& partitions, int x, int y, int width,
                             int height)
{
    // Region "r" with partitions 1 and 2 at 3,4 and size 5 by 6 reads "Region r: partitions 1 2;
    // origin 3,4; size 5x6".
    std::string line = "Region " + name + ": partitions";
    for (int p : partitions) line += " " + std::to_string(p);
    line += "; origin " + std::to_string(x) + "," + std::to_string(y) + "; size " + std::to_string(width) + "x" +
            std::to_string(height);
    add_line(line);
}

void JEX_WUD_RPT::set_partition_secured(int partition, bool secured)
{
    // Leaving early when nothing changes keeps each partition in the list at most once. It also
    // guarantees that the erase below finds its entry, since erasing at the end position is
    // undefined.
    if (secured == is_partition_secured(partition)) return;
    if (secured) m_secured.push_back(partition);
    else m_secured.erase(std::find(m_secured.begin(), m_secured.end(), partition));
}

bool JEX_WUD_RPT::is_partition_secured(int partition) const
{
    return std::find(m_secured.begin(), m_secured.end(), partition) != m_secured.end();
}
