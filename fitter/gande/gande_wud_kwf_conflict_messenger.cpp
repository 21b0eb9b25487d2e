/*
 * Turns pairs of net names that claim the same routing resource into counts per partition pair,
 * optional report rows and one posted warning. report_conflict resolves both names through
 * partition_of, packs the ordered pair into an integer key and raises its count, while
 * add_report_row resolves the names afresh for its row. issue_messages unpacks the keys, so it
 * belongs after the last report_conflict call. Packing and unpacking rely on the same partition
 * count, read once in the constructor.
 */
#include "fitter/gande/gande_wud_kwf_conflict_messenger.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_wud_utility.h"

#include "db_jex/jex_postfit_compare_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "kfm_msg/msg_post.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include <memory>
#include <utility>

namespace {

constexpr const char* WUD_MESSENGER_SOURCE = "fitter/gande/gande_wud_kwf_conflict_messenger";
constexpr const char* ROUTING_CONFLICT_TABLE = "Incremental Compilation Routing Conflicts";
// A partition of this kind may hold routing conflicts of its own.
constexpr int KSH_PARTITION_KIND_HARD_BLOCK = 6;

} // namespace

GANDE_WUD_KWF_CONFLICT_MESSENGER::GANDE_WUD_KWF_CONFLICT_MESSENGER(KSH_BOUNDARY_PORT_MANAGER* bp_manager,
                                                                   const KRB_ATOM_NETLIST* netlist)
    : m_bp_manager(bp_manager), m_netlist(netlist)
{
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("m_bp_manager", WUD_MESSENGER_SOURCE);
    m_num_partitions = m_bp_manager->get_num_partitions();
    // The count is both the multiplier that packs a pair key and the divisor that unpacks it, so
    // zero would make issue_messages divide by zero.
    if (m_num_partitions <= 0) GANDE_INTERNAL_ERROR("m_num_partitions > 0", WUD_MESSENGER_SOURCE);
}

GANDE_WUD_KWF_CONFLICT_MESSENGER::~GANDE_WUD_KWF_CONFLICT_MESSENGER() = default;

// Yields KSH_OPEN when there is no netlist or no atom matches; report_conflict treats that as an
// internal error.
std::uint32_t GANDE_WUD_KWF_CONFLICT_MESSENGER::partition_of(const std::string& net_name) const
{
    if (m_netlist == nullptr) return KSH_OPEN;
    const KRB_ATOM_NODE* atom = m_netlist->get_atom(net_name, KRB_TRAVERSE::FULL_HIERARCHICAL);
    if (atom == nullptr) {
        // A terminal without a name of its own: "<atom>.<port type>".
        const std::size_t dot = net_name.rfind('.');
        // Only an all-digit suffix is cut off: "top|ram.12" is retried as "top|ram", while
        // "top|ram.q" and "top|ram." are not retried.
        if (dot != std::string::npos && dot + 1 < net_name.size() &&
            net_name.find_first_not_of("0123456789", dot + 1) == std::string::npos)
            atom = m_netlist->get_atom(std::string_view(net_name).substr(0, dot), KRB_TRAVERSE::FULL_HIERARCHICAL);
    }
    return atom != nullptr ? m_bp_manager->get_partition_id(atom) : KSH_OPEN;
}

void GANDE_WUD_KWF_CONFLICT_MESSENGER::report_conflict(const std::string& name1, const std::string& name2,
                                                       const std::string& resource)
{
    std::uint32_t pid1 = partition_of(name1);
    std::uint32_t pid2 = partition_of(name2);
    if (pid1 == KSH_OPEN) GANDE_INTERNAL_ERROR("pid1 != KSH_OPEN", WUD_MESSENGER_SOURCE);
    if (pid2 == KSH_OPEN) GANDE_INTERNAL_ERROR("pid2 != KSH_OPEN", WUD_MESSENGER_SOURCE);
    // A conflict inside partition 3 is keyed as (0, 3), but stays (3, 3) when that partition is of
    // the hard-block kind.
    if (pid1 == pid2 && m_bp_manager->get_partition_kind(pid1) != KSH_PARTITION_KIND_HARD_BLOCK) {
        gande_debug_printf("Warning: routing conflict for resource %s within partition %u (%s and %s)",
                           resource.c_str(), pid1, name1.c_str(), name2.c_str());
        // Counted against partition 0 and that partition; a conflict inside
        // partition 0 itself counts as the pair (0, 0).
        pid1 = 0;
    }
    // Ordering first gives both directions one key, and issue_messages insists on that order. With
    // 4 partitions, ids 3 and 1 become (1, 3) and key 4 * 1 + 3 = 7, which unpacks as 7 / 4 = 1
    // and 7 % 4 = 3.
    if (pid2 < pid1) std::swap(pid1, pid2);
    const int key = m_num_partitions * static_cast<int>(pid1) + static_cast<int>(pid2);
    ++m_conflicts[key];
    ++m_num_conflicts;
    if (m_use_report) add_report_row(name1, name2, resource);
}

void GANDE_WUD_KWF_CONFLICT_MESSENGER::add_report_row(std::string name1, std::string name2,
                                                      const std::string& resource) const
{
    if (m_bp_manager == nullptr || !m_use_report) return;
    JEX_WUD_RPT* report = JEX_WUD_RPT::get_wud_report();
    // Without a report folder the row is dropped quietly; report_conflict has already counted the
    // conflict.
    if (report == nullptr || !report->has_report_folder()) return;
    // Looked up from the names rather than taken from the pair key, so a conflict inside partition
    // 3 shows partition 3 in both columns, not partition 0.
    std::uint32_t pid1 = partition_of(name1);
    std::uint32_t pid2 = partition_of(name2);
    if (pid2 < pid1) {
        // The names move with their partitions, which keeps Source 1 in Partition 1.
        std::swap(pid1, pid2);
        std::swap(name1, name2);
    }
    KUB_FOLDER_OBJECT* folder = report->get_report_folder(1);
    if (folder == nullptr) GANDE_INTERNAL_ERROR("wud_folder", WUD_MESSENGER_SOURCE);
    KUB_TABLE_OBJECT* table = kub_get_table_by_name(folder, ROUTING_CONFLICT_TABLE, true);
    if (table == nullptr) GANDE_INTERNAL_ERROR("tbl", WUD_MESSENGER_SOURCE);
    // The heading goes in only while the table is empty, so later conflicts add just their data
    // rows.
    if (table->get_number_of_rows() == 0)
        table->add_row(kub_create_row({"Resource", "Partition 1", "Partition 2", "Source 1", "Source 2", KUB_ROW_END}));
    table->add_row(std::vector<KUB_TABLE_ELEMENT*>{
        new KUB_TABLE_STRING_ELEMENT(resource), new KUB_TABLE_STRING_ELEMENT(m_bp_manager->get_partition_name(pid1)),
        new KUB_TABLE_STRING_ELEMENT(m_bp_manager->get_partition_name(pid2)), new KUB_TABLE_STRING_ELEMENT(name1),
        new KUB_TABLE_STRING_ELEMENT(name2)});
}

void GANDE_WUD_KWF_CONFLICT_MESSENGER::issue_messages()
{
    if (m_num_conflicts == 0) return;
    MSG_POST* top = msg_WGANDE_WUD_KWF_CONFLICT_TOP(m_num_conflicts);
    if (top == nullptr) GANDE_INTERNAL_ERROR("top_msg", WUD_MESSENGER_SOURCE);
    // Owns the top message while its lines are added, so an exception in the loop frees it;
    // release() then hands it to the call that issues and deletes it.
    std::unique_ptr<MSG_POST> owned(top);
    // The map is sorted by key, so lines come out by smaller partition, then by larger. The counts
    // stay as they are, and a second call would post the same conflicts again.
    for (const auto& [key, count] : m_conflicts) {
        const int pid1 = key / m_num_partitions;
        const int pid2 = key % m_num_partitions;
        if (pid1 > pid2) GANDE_INTERNAL_ERROR("pid1 <= pid2", WUD_MESSENGER_SOURCE);
        if (MSG_POST* sub = msg_WGANDE_WUD_KWF_CONFLICT(m_bp_manager->get_partition_name(static_cast<std::uint32_t>(pid1)),
                                                        m_bp_manager->get_partition_name(static_cast<std::uint32_t>(pid2))))
            top->add_msg(sub);
    }
    gande_issue_msg_and_delete(owned.release(), nullptr);
}
