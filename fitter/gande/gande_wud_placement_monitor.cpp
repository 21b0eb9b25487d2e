/*
 * Gives each claimed device location one owning atom and settles the clash when a second atom
 * claims it. Each claim goes through reserve_location, which looks the location up in a shared
 * owner table. On a clash it writes a report row, then either collects an error or compares the
 * preservation levels of the two partitions and queues the losing atoms. Constraints are erased
 * and messages posted only in the destructor, so the constraint map and the queued atoms must
 * outlive the monitor, and the map is final only once the monitor is gone.
 */
#include "fitter/gande/gande_wud_placement_monitor.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_msg.h"

#include "db_jex/jex_postfit_compare_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_zal/zal_instance_name.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_kinds.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_yust/yust_utility.h"

namespace {

constexpr const char* WUD_MONITOR_SOURCE = "fitter/gande/gande_wud_placement_monitor";
constexpr const char* CONFLICT_TABLE = "Incremental Compilation Placement Conflicts";

std::string monitor_atom_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath() : atom->get_string_hpath();
}

// Splits preservation levels into two classes for settling a clash. Level 4 against level 1 has a
// winner, while 2 against 5, or 0 against 1, is a tie that neither side wins.
bool strong_level(int level) { return level == 2 || level == 4 || level == 5; }

} // namespace

GANDE_WUD_PLACEMENT_MONITOR::GANDE_WUD_PLACEMENT_MONITOR(KSH_BOUNDARY_PORT_MANAGER* bp_manager,
                                                         GANDE_WUD_CONSTRAINT_MAP* new_constraints)
    : m_bp_manager(bp_manager), m_new_constraints(new_constraints),
      m_error_on_conflict(cfg_is_on("wud_error_on_placement_conflict", true)), m_location_owner(61)
{
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("bp_manager", WUD_MONITOR_SOURCE);
    if (m_new_constraints == nullptr) GANDE_INTERNAL_ERROR("new_constraints", WUD_MONITOR_SOURCE);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("dev_device", WUD_MONITOR_SOURCE);
    // location_name and reserve_location use the die info without a null test, so construction
    // insists on it.
    m_die_info = device->get_die_info();
    if (m_die_info == nullptr) GANDE_INTERNAL_ERROR("m_die_info", WUD_MONITOR_SOURCE);
}

GANDE_WUD_PLACEMENT_MONITOR::~GANDE_WUD_PLACEMENT_MONITOR()
{
    try {
        // Erasing this late also removes an entry that was put in the map after its clash was
        // found. An atom that lost several clashes is queued once for each of them.
        for (auto it = m_dropped_atoms.rbegin(); it != m_dropped_atoms.rend(); ++it) drop_constraints(*it);
        if (m_top_error) m_top_error->post();
        else if (m_top_warning) m_top_warning->post();
    } catch (...) {
        // A destructor never throws; what could not be posted is lost.
    }
}

std::string GANDE_WUD_PLACEMENT_MONITOR::location_name(std::uint32_t location) const
{
    std::string name;
    // A location with no name, or an empty one, is shown by its number, so index 1234 becomes
    // "1234" and no message or table cell is left blank.
    if (!m_die_info->get_string_data(location, DEV_DIE_INFO_STRING_NAME, &name) || name.empty())
        name = std::to_string(location);
    return name;
}

void GANDE_WUD_PLACEMENT_MONITOR::drop_constraints(KRB_ATOM_NODE* atom)
{
    m_new_constraints->erase(atom);
    // Other atoms lose just their own entry. A pad also takes along the I/O buffers directly
    // connected to it, so that no buffer stays constrained beside a pad that has become free.
    if (!atom->is_io_pad()) return;
    // On the input side the pad drives the buffer, so the buffers are found among the loads of the
    // pad's outputs.
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        if (oterm == nullptr) continue;
        for (KRB_ATOM_ITERM* load : oterm->fanout()) {
            KRB_ATOM_NODE* buffer = load != nullptr ? load->get_node() : nullptr;
            if (buffer != nullptr && buffer->is_io_ibuf()) m_new_constraints->erase(buffer);
        }
    }
    // On the output side the buffer drives the pad, so it is found as the source of a pad input.
    // Unconnected terminals are passed over.
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
        KRB_ATOM_NODE* buffer = source != nullptr ? source->get_node() : nullptr;
        if (buffer != nullptr && buffer->is_io_obuf()) m_new_constraints->erase(buffer);
    }
}

bool GANDE_WUD_PLACEMENT_MONITOR::reserve_location(KRB_ATOM_NODE* atom, std::int64_t location_index)
{
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("m_bp_manager", WUD_MONITOR_SOURCE);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", WUD_MONITOR_SOURCE);
    // Any negative index, not just -1, selects the atom's own location. The wider signed parameter
    // leaves room for every 32-bit index beside that marker.
    const std::uint32_t location =
        location_index < 0 ? atom->get_location_index() : static_cast<std::uint32_t>(location_index);
    auto found = m_location_owner.find(location);
    if (found == m_location_owner.end()) {
        const DEV_ELEMENT_DESC* desc = m_die_info->get_element_desc(location);
        // A location whose element has this property set is not recorded, so several atoms can
        // claim it without a clash. A location without a descriptor counts as exclusive and is
        // recorded.
        if (desc == nullptr || !desc->get_bool_data(5)) m_location_owner.insert(location, atom);
        return true;
    }
    KRB_ATOM_NODE* holder = found->second;
    const std::uint32_t pid1 = m_bp_manager->get_partition_id(atom);
    const std::uint32_t pid2 = m_bp_manager->get_partition_id(holder);
    // Names and levels are looked up by partition id below, so both atoms must belong to a
    // partition. Two atoms of the same partition clash like any others and, having equal levels,
    // both lose.
    if (pid1 == KSH_OPEN) GANDE_INTERNAL_ERROR("pid1 != KSH_OPEN", WUD_MONITOR_SOURCE);
    if (pid2 == KSH_OPEN) GANDE_INTERNAL_ERROR("pid2 != KSH_OPEN", WUD_MONITOR_SOURCE);
    // The row is written before the outcome is decided, so the table lists clashes of both modes.
    add_conflict_row(location, atom, holder);
    const std::string where = location_name(location);
    const std::string name1 = m_bp_manager->get_partition_name(pid1);
    const std::string name2 = m_bp_manager->get_partition_name(pid2);
    // A clash is an error only if the option is on and both atom types are supported in floating
    // regions. Otherwise, even in error mode, it is settled as a warning below.
    if (BOXAL_BURIN_REGION_LIST::atom_type_supported_in_floating_regions(atom) &&
        BOXAL_BURIN_REGION_LIST::atom_type_supported_in_floating_regions(holder) && m_error_on_conflict) {
        if (!m_top_error) m_top_error.reset(msg_EGANDE_WUD_OVERUSED_LOCATION_ERROR());
        MSG_POST* info = msg_IGANDE_WUD_OVERUSED_LOCATION(where);
        info->add_msg(msg_IGANDE_WUD_POSTFIT_NODE(monitor_atom_name(atom), name1));
        info->add_msg(msg_IGANDE_WUD_POSTFIT_NODE(monitor_atom_name(holder), name2));
        m_top_error->add_msg(info);
        // Neither placement is queued for dropping here; the caller learns of the clash from
        // has_error, not from the result.
        return true;
    }
    if (!m_top_warning) m_top_warning.reset(msg_WGANDE_WUD_OVERUSED_LOCATION_TOP());
    MSG_POST* info = msg_IGANDE_WUD_OVERUSED_LOCATION(where);
    const bool new_strong = strong_level(m_bp_manager->get_preservation_level(pid1));
    const bool holder_strong = strong_level(m_bp_manager->get_preservation_level(pid2));
    bool result;
    // A tie drops both placements, and the message also names routing when both sides are strong.
    // With levels 4 and 5 both atoms lose placement and routing; with 0 and 1 both lose placement.
    if (new_strong == holder_strong) {
        auto discard = new_strong ? msg_IGANDE_WUD_DISCARDING_PLACEMENT_AND_ROUTING_FOR_NODE
                                  : msg_IGANDE_WUD_DISCARDING_PLACEMENT_FOR_NODE;
        info->add_msg(discard(monitor_atom_name(atom), name1));
        info->add_msg(discard(monitor_atom_name(holder), name2));
        m_dropped_atoms.push_back(atom);
        m_dropped_atoms.push_back(holder);
        result = false;
    } else if (holder_strong) {
        // The holder is the stronger side, for example a new atom of level 1 against a holder of
        // level 4: only the new atom is queued and the claim fails.
        info->add_msg(msg_IGANDE_WUD_DISCARDING_PLACEMENT_FOR_NODE(monitor_atom_name(atom), name1));
        info->add_msg(msg_IGANDE_WUD_PRESERVING_PLACEMENT_AND_ROUTING_FOR_NODE(monitor_atom_name(holder), name2));
        m_dropped_atoms.push_back(atom);
        result = false;
    } else {
        // The new atom is the stronger side, for example level 4 against a holder of level 1: the
        // holder's constraint is queued for dropping and the claim succeeds.
        info->add_msg(msg_IGANDE_WUD_PRESERVING_PLACEMENT_AND_ROUTING_FOR_NODE(monitor_atom_name(atom), name1));
        info->add_msg(msg_IGANDE_WUD_DISCARDING_PLACEMENT_FOR_NODE(monitor_atom_name(holder), name2));
        m_dropped_atoms.push_back(holder);
        result = true;
    }
    m_top_warning->add_msg(info);
    return result;
}

void GANDE_WUD_PLACEMENT_MONITOR::add_conflict_row(std::uint32_t location, const KRB_ATOM_NODE* atom,
                                                   const KRB_ATOM_NODE* other) const
{
    JEX_WUD_RPT* report = JEX_WUD_RPT::get_wud_report();
    // Without a report folder the clash still reaches the messages; only the table row is skipped.
    if (report == nullptr || !report->has_report_folder()) return;
    std::uint32_t pid1 = m_bp_manager->get_partition_id(atom);
    std::uint32_t pid2 = m_bp_manager->get_partition_id(other);
    if (pid1 == KSH_OPEN) GANDE_INTERNAL_ERROR("pid1 != KSH_OPEN", WUD_MONITOR_SOURCE);
    if (pid2 == KSH_OPEN) GANDE_INTERNAL_ERROR("pid2 != KSH_OPEN", WUD_MONITOR_SOURCE);
    KUB_FOLDER_OBJECT* folder = report->get_report_folder(1);
    if (folder == nullptr) GANDE_INTERNAL_ERROR("wud_folder", WUD_MONITOR_SOURCE);
    KUB_TABLE_OBJECT* table = kub_get_table_by_name(folder, CONFLICT_TABLE, true);
    if (table == nullptr) GANDE_INTERNAL_ERROR("tbl", WUD_MONITOR_SOURCE);
    // An empty table has no heading yet, so the first clash adds it and later rows follow beneath.
    if (table->get_number_of_rows() == 0)
        table->add_row(kub_create_row({"Location", "Partition 1", "Partition 2", "Node 1", "Node 2", KUB_ROW_END}));
    if (pid2 < pid1) std::swap(pid1, pid2);
    // The cell is built from the instance name when the node has one, and otherwise from its plain
    // hierarchical path.
    auto node_cell = [](const KRB_ATOM_NODE* node) -> KUB_TABLE_ELEMENT* {
        if (node->get_instance_name() != nullptr) return kub_create_table_element_from_iname(node->get_instance_name());
        return new KUB_TABLE_STRING_ELEMENT(node->get_string_hpath());
    };
    table->add_row(std::vector<KUB_TABLE_ELEMENT*>{
        new KUB_TABLE_STRING_ELEMENT(location_name(location)),
        new KUB_TABLE_STRING_ELEMENT(m_bp_manager->get_partition_name(pid1)),
        new KUB_TABLE_STRING_ELEMENT(m_bp_manager->get_partition_name(pid2)), node_cell(atom), node_cell(other)});
}
