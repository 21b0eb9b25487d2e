/*
 * Decides, partition by partition, how much of a previous compile's placement, routing and tile
 * settings a new fit keeps, and strips what is not kept from the netlist. process_partitions
 * drives the work in a fixed order: build one record per partition, count its placed atoms, turn
 * its preservation level into keep flags, then clear placements and take out router-created atoms
 * by those flags. The records in m_partition_info, indexed by partition id, carry the results
 * between steps. update_luz_preserve_info and the statistics printout read the same records, so
 * they have work to do only after that run.
 */
#include "fitter/gande/gande_wud_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_msg.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_jex/jex_kwf_util.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_kez/kez_partition_manager.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_post.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr const char* WUD_UTILITY_SOURCE = "fitter/gande/gande_wud_utility";
// A partition with this source must not reach the records; alloc_and_load_partition_info raises an
// internal error when it meets one.
constexpr int KSH_PARTITION_SOURCE_INLINE = 7;
// The assignment value a partition's level is lowered to when its previous
// placement is invalid.
constexpr int WOB_ENUM_NETLIST_ONLY = 491;

// Source 5 is in neither this set nor the post-synthesis one below. no_postfit_partition keeps its
// own list, which does include 5, so a change to one list does not carry over to the other.
bool is_post_fit_source(int source) { return source == 3 || source == 6 || source == 8; }

// filter_placement_for_partitions counts a source outside this set, 0 and 5 included, on the
// post-fit side of its statistics.
bool is_post_synthesis_source(int source) { return source == 1 || source == 2 || source == 4; }

// The legality test comes first so that test_bit is reached only for a bit that is legal on this
// atom.
bool bit_set(const KRB_ATOM_NODE* atom, int bit) { return atom->bit_is_legal(bit) && atom->test_bit(bit); }

std::string wud_atom_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath() : atom->get_string_hpath();
}

// "%3.2f" of part * 100 / whole; 0.00 for a whole of 0.
std::string percent_text(std::uint64_t part, std::uint64_t whole)
{
    // The product is taken in double, so a large part can't overflow an integer: 1 of 3 gives
    // "33.33".
    const double percent = whole == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(whole);
    // Even the largest 64-bit part over a whole of 1 gives 22 digits, a point and two decimals, 26
    // characters with the terminator, so the text is not cut off.
    char text[32];
    std::snprintf(text, sizeof text, "%3.2f", percent);
    return text;
}

// Answers null without a current device, and die_accepts then turns down whatever location it is
// asked about.
const DEV_DIE_INFO* current_die()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr ? device->get_die_info() : nullptr;
}

// A location index counts as existing on the die when the die has an element description for it.
bool die_accepts(const DEV_DIE_INFO* die, std::uint32_t index)
{
    return die != nullptr && die->get_element_desc(index) != nullptr;
}

} // namespace

// Takes ownership of the message: the caller must not use or delete it afterwards. A null message
// answers false and posts nothing.
bool gande_issue_msg_and_delete(MSG_POST* message, MSG_REPORT* report)
{
    if (message == nullptr) return false;
    message->set_report(report);
    const bool posted = message->post();
    delete message;
    return posted;
}

// The environment, facade and netlist are required. The boundary-port manager may be null, in
// which case process_partitions builds no records and runs only the filtering.
GANDE_WUD_UTILITY::GANDE_WUD_UTILITY(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", WUD_UTILITY_SOURCE);
    m_facade = m_env->get_cmp();
    if (m_facade == nullptr) GANDE_INTERNAL_ERROR("m_facade", WUD_UTILITY_SOURCE);
    m_netlist = m_env->get_atom_netlist();
    if (m_netlist == nullptr) GANDE_INTERNAL_ERROR("m_netlist", WUD_UTILITY_SOURCE);
    m_bp_manager = m_env->get_boundary_port_manager();
    m_family = static_cast<int>(m_env->get_internal_family_code());
    m_qm_supports_floating_zrg = cfg_is_on("qm_supports_floating_zrg", true);
}

GANDE_WUD_UTILITY::~GANDE_WUD_UTILITY()
{
    // Sets loaded and never handed on.
    if (m_map_kwf != nullptr) kwf_drl_kwf_wrapper_delete(m_map_kwf);
    if (m_re_kwf != nullptr) kwf_drl_kwf_wrapper_delete(m_re_kwf);
    delete m_kwf_util;
}

bool GANDE_WUD_UTILITY::is_eco_style_compile() const
{
    return m_facade->is_eco_compile() || m_facade->is_fast_recompile() ||
           m_facade->is_castweld_compile_using_post_fit_netlist();
}

bool GANDE_WUD_UTILITY::need_to_process_partitions() const
{
    if (m_facade->is_castweld_compile_using_post_fit_netlist()) return false;
    return !is_eco_style_compile();
}

// The negative test comes before the cast, since -1 as std::size_t would become a huge index. An
// id past the last record also answers false.
bool GANDE_WUD_UTILITY::partition_preserves_routing(int partition) const
{
    if (partition < 0 || static_cast<std::size_t>(partition) >= m_partition_info.size()) return false;
    return m_partition_info[static_cast<std::size_t>(partition)].preserve_routing;
}

// The order matters: the levels step reads the placed-atom counts and the invalid flags that the
// counting step leaves, and the filter reads the keep flags that the levels step sets.
bool GANDE_WUD_UTILITY::process_partitions()
{
    if (m_bp_manager != nullptr) {
        const int records = alloc_and_load_partition_info();
        count_placed_atoms();
        process_preservation_levels(records);
    }
    // Also runs without a boundary-port manager. Placements then stay in the partition pass, but
    // router-created atoms are still handled and the split I/O pass still applies.
    filter_placement();
    if (!m_partition_info.empty() && cfg_is_on("wud_verbose_user_messages", false)) issue_messages_for_recommendations();
    // By now process_preservation_levels has written its lowered levels to the manager, so this
    // update comes after them.
    if (m_bp_manager != nullptr) m_bp_manager->update_partition_info();
    return true;
}

// Replaces the earlier records with default ones, so a repeated run counts from zero again.
// Returns the number of records, which process_preservation_levels uses as its loop bound.
int GANDE_WUD_UTILITY::alloc_and_load_partition_info()
{
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("m_bp_manager", WUD_UTILITY_SOURCE);
    // A negative partition count is treated as 0, which leaves the table empty.
    const int n = std::max(0, m_bp_manager->get_num_partitions());
    m_partition_info.assign(static_cast<std::size_t>(n), GANDE_WUD_PARTITION_INFO());
    KEZ_PARTITION_MANAGER* kez = KEZ_PARTITION_MANAGER::get_instance();
    for (int pid = 0; pid < n; ++pid) {
        const KEZ_PARTITION* partition = kez != nullptr ? kez->get_partition(pid) : nullptr;
        // The same id addresses the partition in both managers and in the record table, so an id
        // unknown to the partition manager is an internal error.
        if (partition == nullptr) GANDE_INTERNAL_ERROR("kez_partition != NULL", WUD_UTILITY_SOURCE);
        m_partition_info[static_cast<std::size_t>(pid)].is_imported = partition->get_is_imported();
        if (m_bp_manager->get_partition_source(static_cast<std::uint32_t>(pid)) == KSH_PARTITION_SOURCE_INLINE)
            GANDE_INTERNAL_ERROR("ps != KSH_PARTITION_SOURCE_INLINE", WUD_UTILITY_SOURCE);
    }
    return n;
}

// Counts atoms and usable placements per partition. A single placement that does not fit the
// current device condemns its whole partition: with 10 atoms of which the fourth is the first bad
// one, the placed count goes from 3 back to 0 while the atom count still ends at 10.
void GANDE_WUD_UTILITY::count_placed_atoms()
{
    if (m_partition_info.empty() && m_bp_manager->get_num_partitions() > 0)
        GANDE_INTERNAL_ERROR("m_partition_info", WUD_UTILITY_SOURCE);
    const GANDE_DEVICE* device = m_env->get_device();
    const DEV_PART_MANAGER parts;
    const int current_device =
        device != nullptr ? static_cast<int>(parts.get_device_of(parts.find_part(device->get_device_name()))) : 0;
    const DEV_DIE_INFO* die = current_die();
    const bool debug_ini = cfg_is_on("wik_debug_ini", false);
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
        // Atoms without a partition, or with an id beyond the table, are left out of the counts.
        if (pid == KSH_OPEN || pid >= m_partition_info.size()) continue;
        GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
        // Incremented before the skips below, so it covers unplaced atoms too. It is the
        // denominator of the preserved percentages.
        ++info.num_atoms;
        // Marked registers, and further atoms of a partition already found invalid, add to the
        // total only. This also keeps the placed count at 0 once it has been reset.
        if (HEP_ATOM_UTIL::is_utpl_marked_reg(atom) || info.invalid_placement) continue;
        // Location element 0 is treated as no placement, whatever is_placed says.
        if (atom->get_location_element() == 0 || !atom->is_placed()) continue;
        const int previous_device = m_bp_manager->get_previous_device(pid);
        const int source = m_bp_manager->get_partition_source(pid);
        bool valid;
        // A previous device of 0 is let through for a source that is not post-fit; otherwise the
        // devices must match. With current device 5, a previous device of 0 passes for source 1
        // but makes a partition of source 3 invalid.
        if ((previous_device == 0 && !is_post_fit_source(source)) || previous_device == current_device) {
            // A matching device is not enough: the atom's location index must also exist on the
            // current die.
            valid = die_accepts(die, atom->get_location_index());
            if (valid) ++info.num_placed_atoms;
        } else {
            gande_debug_printf("Partition %d (%s) used device %d != %d", static_cast<int>(pid),
                               m_bp_manager->get_partition_name(pid).c_str(), previous_device, current_device);
            valid = false;
        }
        if (valid) continue;
        gande_debug_printf("Partition %s has invalid placement -- from a different device?",
                           m_bp_manager->get_partition_name(pid).c_str());
        // Routing and tile settings depend on where the atoms sit, so they fall together with the
        // placement. The zeroed count makes process_preservation_levels treat the partition as
        // having nothing placed.
        info.invalid_placement = true;
        info.invalid_routing = true;
        info.invalid_tiles = true;
        info.num_placed_atoms = 0;
        if (debug_ini && is_post_fit_source(source))
            gande_debug_printf("Atom %d (%s) has invalid placement from post-fit partition %d (%s)", atom->get_id(),
                               wud_atom_name(atom).c_str(), static_cast<int>(pid),
                               m_bp_manager->get_partition_name(pid).c_str());
    }
}

// Translates each partition's level into its four keep flags, in three steps: an invalid placement
// first lowers the level to 0, the switch then sets the flags, and a partition without placed
// atoms finally loses them again. The totals for the user's summary are gathered on the way.
void GANDE_WUD_UTILITY::process_preservation_levels(int num_records)
{
    if (m_partition_info.empty() && num_records > 0) GANDE_INTERNAL_ERROR("m_partition_info", WUD_UTILITY_SOURCE);
    KEZ_PARTITION_MANAGER* kez = KEZ_PARTITION_MANAGER::get_instance();
    if (kez == nullptr) GANDE_INTERNAL_ERROR("kez_manager != NULL", WUD_UTILITY_SOURCE);
    std::uint64_t total_placed = 0;
    std::uint64_t total_atoms = 0;
    int post_fit = 0;
    int imported = 0;
    bool any_kind_3 = false;
    // Made at the first invalid partition and then used as the parent of one submessage per such
    // partition, so the user gets a single grouped message, or none.
    std::unique_ptr<MSG_POST> invalid_top;
    for (int pid = 0; pid < num_records; ++pid) {
        const std::uint32_t id = static_cast<std::uint32_t>(pid);
        GANDE_WUD_PARTITION_INFO& info = m_partition_info[id];
        const std::string name = m_bp_manager->get_partition_name(id);
        const KEZ_PARTITION* partition = kez->get_partition(pid);
        if (partition == nullptr) GANDE_INTERNAL_ERROR("kez_partition != NULL", WUD_UTILITY_SOURCE);
        const int source = m_bp_manager->get_partition_source(id);
        int level = m_bp_manager->get_preservation_level(id);
        // The summary percentage is weighted by atoms, not by partitions: 30 placed of 40 plus 0
        // placed of 60 gives 30.00.
        total_placed += info.num_placed_atoms;
        total_atoms += info.num_atoms;
        if (source == 3) {
            any_kind_3 = true;
            if (info.is_imported) ++imported;
            else ++post_fit;
        }
        // A partition already at level 0 keeps nothing, so an invalid placement there is not
        // reported.
        if (level != 0 && info.invalid_placement) {
            if (!invalid_top) invalid_top.reset(msg_WGANDE_GANDE_WIK_PARTITION_PLACEMENT_INVALID_TOP());
            invalid_top->add_msg(msg_WGANDE_GANDE_WIK_PARTITION_PLACEMENT_INVALID(name));
            // The lowered level goes to the manager as well as into the local variable, because
            // the manager's copy outlives this loop while the local one only picks the switch case
            // below.
            m_bp_manager->set_preservation_level(id, wob_enum_type_to_string(WOB_ENUM_NETLIST_ONLY));
            level = 0;
        }
        const bool placed = info.num_placed_atoms > 0;
        // Level 5 keeps placement, routing and tiles; level 2 does the same but leaves the tiles
        // to the partition's own setting; level 4 keeps the placement alone, strongly. The
        // remaining non-zero levels keep a placement only weakly, and only if there is one.
        switch (level) {
        case 0:
            info.preserve_placement = false;
            info.preserve_routing = false;
            info.strong_preservation = false;
            info.preserve_tiles = false;
            break;
        case 2:
            info.preserve_placement = true;
            info.preserve_routing = true;
            info.strong_preservation = true;
            info.preserve_tiles = partition->get_preserve_tiles();
            break;
        case 4:
            info.preserve_placement = true;
            info.preserve_routing = false;
            info.strong_preservation = true;
            info.preserve_tiles = false;
            break;
        case 5:
            info.preserve_placement = true;
            info.preserve_routing = true;
            info.strong_preservation = true;
            info.preserve_tiles = true;
            break;
        default:
            info.preserve_placement = placed;
            info.preserve_routing = false;
            info.strong_preservation = false;
            info.preserve_tiles = false;
            break;
        }
        // Overrides the switch: without a placed atom there is no routing or tile setting to hold
        // on to. A partition at level 5 with a placed count of 0 therefore ends with all four
        // flags false.
        if (!placed) {
            info.preserve_placement = false;
            info.preserve_routing = false;
            info.strong_preservation = false;
            info.preserve_tiles = false;
        }
    }
    // release() gives up ownership because the callee deletes the message; with get() it would be
    // deleted twice.
    if (invalid_top) gande_issue_msg_and_delete(invalid_top.release(), nullptr);

    // The per-partition percentages in this summary come from the records, so count_placed_atoms
    // must have run before.
    if (JEX_QM_STATE_MANAGER::is_quickmend_enabled()) post_quickmend_summary();

    // Stays silent when no atom is usable and no partition has source 3, as there is then nothing
    // preserved to report.
    if (total_placed > 0 || post_fit > 0 || imported > 0 || any_kind_3)
        gande_issue_msg_and_delete(msg_IGANDE_GANDE_WUD_PARTITION_SUMMARY(percent_text(total_placed, total_atoms),
                                                                          post_fit, imported, num_records),
                                   nullptr);
}

// Sorts the partitions into three disjoint groups and posts one message per non-empty group, with
// a submessage for each member. The mode message goes out first, whatever the groups hold.
void GANDE_WUD_UTILITY::post_quickmend_summary() const
{
    const int n = static_cast<int>(m_partition_info.size());
    std::vector<int> not_enabled, engaged, disengaged;
    for (int pid = 0; pid < n; ++pid) {
        // Enablement is tested first, so a partition without quickmend lands in the disabled group
        // and its disengagement is not asked about.
        if (!JEX_QM_STATE_MANAGER::is_quickmend_enabled_for_partition(pid)) not_enabled.push_back(pid);
        else if (JEX_QM_STATE_MANAGER::did_quickmend_disengage_in_merger_for_partition(pid)) disengaged.push_back(pid);
        else engaged.push_back(pid);
    }
    gande_issue_msg_and_delete(msg_IGANDE_GANDE_QUICKMEND_MODE(), nullptr);
    auto name = [this](int pid) { return m_bp_manager->get_partition_name(static_cast<std::uint32_t>(pid)); };
    if (!not_enabled.empty()) {
        MSG_POST* group = msg_IGANDE_GANDE_QUICKMEND_DISABLED(static_cast<int>(not_enabled.size()), n);
        for (int pid : not_enabled) group->add_msg(msg_IGANDE_GANDE_QUICKMEND_DISABLED_STRING(name(pid)));
        gande_issue_msg_and_delete(group, nullptr);
    }
    if (!engaged.empty()) {
        MSG_POST* group = msg_IGANDE_GANDE_QUICKMEND_ENGAGED(static_cast<int>(engaged.size()), n);
        for (int pid : engaged) {
            const GANDE_WUD_PARTITION_INFO& info = m_partition_info[static_cast<std::size_t>(pid)];
            // The percentage is of this partition's own atoms: 45 placed of 60 gives "75.00".
            group->add_msg(msg_IGANDE_GANDE_QUICKMEND_ENGAGED_STRING(
                name(pid), percent_text(info.num_placed_atoms, info.num_atoms)));
        }
        gande_issue_msg_and_delete(group, nullptr);
    }
    if (!disengaged.empty()) {
        MSG_POST* group = msg_IGANDE_GANDE_QUICKMEND_DISENGAGED(static_cast<int>(disengaged.size()), n);
        for (int pid : disengaged)
            group->add_msg(msg_IGANDE_GANDE_QUICKMEND_DISENGAGED_STRING(
                name(pid), JEX_QM_STATE_MANAGER::get_partition_engaged_status_str(pid)));
        gande_issue_msg_and_delete(group, nullptr);
    }
}

// Asks the manager rather than the records, so the answer does not depend on process_partitions
// having run. A running quickmend answers false whatever the partition sources are; without a
// manager there are no partitions to look at and the answer is true.
bool GANDE_WUD_UTILITY::no_postfit_partition() const
{
    if (JEX_QM_STATE_MANAGER::is_quickmend_enabled()) return false;
    if (m_bp_manager == nullptr) return true;
    const int n = m_bp_manager->get_num_partitions();
    for (int pid = 0; pid < n; ++pid) {
        const int source = m_bp_manager->get_partition_source(static_cast<std::uint32_t>(pid));
        if (source == 3 || source == 5 || source == 6 || source == 8) return false;
    }
    return true;
}

// The family is tested first, so on an unsupported family the atom itself is not examined and
// determine_node_type counts its logic cells as ordinary ones.
bool GANDE_WUD_UTILITY::is_wire_lut(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("node != NULL", WUD_UTILITY_SOURCE);
    return HEP_LCELL_UTIL::family_is_supported(m_family) && HEP_LCELL_UTIL::atom_is_wire_lut_used_for_routing(atom);
}

// The first matching test wins. Logic cells are split further into wire LUTs and the rest, and
// whatever matches none of the tests is OTHER_NODE.
GANDE_COUNTED_NODE_TYPE_ENUM GANDE_WUD_UTILITY::determine_node_type(const KRB_ATOM_NODE* atom) const
{
    if (atom->is_lcell() || atom->is_lcell_comb()) return is_wire_lut(atom) ? WIRE_LUT_NODE : LCELL_NODE;
    if (atom->is_ff()) return REGISTER_NODE;
    if (atom->is_io_pad() || atom->is_pin() || atom->is_io_ibuf() || atom->is_io_obuf()) return IO_NODE;
    if (atom->is_mac() || atom->is_fp_mac()) return MAC_NODE;
    if (atom->is_ram()) return RAM_NODE;
    return OTHER_NODE;
}

namespace {

// A router-created wire that no input anywhere drives cannot be bypassed:
// the rewiring has no source to hand its loads, so the atom stays.
bool router_created_wire_is_undriven(const KRB_ATOM_NODE* atom)
{
    // Atoms that are not router-created wires answer false and so go on to the normal removal.
    if (!HEP_LCELL_UTIL::atom_is_router_created_wire(atom)) return false;
    // One input with a source anywhere in the hierarchy is enough to count as driven. A wire with
    // no inputs at all counts as undriven.
    for (const KRB_ATOM_ITERM* iterm : atom->iterms())
        if (iterm != nullptr && iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != nullptr) return false;
    return true;
}

} // namespace

// The partition pass must come first: the split I/O pass looks at which pads are still placed, and
// a pad cleared by the first pass counts there as unplaced.
void GANDE_WUD_UTILITY::filter_placement()
{
    filter_placement_for_partitions();
    filter_placement_for_split_io();
}

// Makes two separate decisions per atom: whether its placement stays, and whether a router-created
// atom stays. Atoms to be removed are only collected during the walk and deleted after it, so the
// netlist is not losing nodes while it is being traversed.
void GANDE_WUD_UTILITY::filter_placement_for_partitions()
{
    const bool keep_feeders = cfg_is_on("wud_keep_feeders", false);
    GANDE_DEVICE* device = m_env->get_device();
    std::vector<KRB_ATOM_NODE*> to_delete;
    int post_synthesis = 0;
    int post_fit = 0;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // These defaults hold for atoms without a partition record: the placement stays, but a
        // router-created atom is not protected, because no partition asks to keep its routing.
        bool keep_placement = true;
        bool keep_routing = false;
        if (m_bp_manager != nullptr) {
            const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
            if (pid != KSH_OPEN && pid < m_partition_info.size()) {
                const GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
                const bool post_synthesis_partition = is_post_synthesis_source(m_bp_manager->get_partition_source(pid));
                if (post_synthesis_partition) ++post_synthesis;
                else ++post_fit;
                keep_placement = info.preserve_placement && !info.invalid_placement;
                keep_routing = info.preserve_routing && !info.invalid_placement;
                // Atoms of imported partitions are left out of the recommendations unless the
                // partition is post-synthesis.
                if (post_synthesis_partition || !info.is_imported) check_recommendations_for_atom(atom, keep_placement);
            }
        }
        if (!keep_placement && atom->is_placed()) {
            if (device != nullptr) device->clear_atom_location(atom->get_id());
            else atom->clear_location();
        }
        // Router-created atoms only make sense with the routing they were made for, so they go
        // when it is not kept. There are two exceptions: with "wud_keep_feeders" they are marked
        // with bit 54 instead, and an undriven wire stays because its loads would have no source
        // to move to.
        if (!keep_routing && bit_set(atom, KRB_ATOM_BITS_ROUTER_CREATED_ATOM)) {
            if (keep_feeders) {
                if (atom->bit_is_legal(54)) atom->set_bit(54);
            } else if (router_created_wire_is_undriven(atom)) {
                gande_debug_printf("Router-created wire %d has no driver and is kept", atom->get_id());
            } else if (GANDE_INCREMENTAL_UTILITY::remove_router_created_atom(atom)) {
                // Queued only when remove_router_created_atom answers true; otherwise the atom
                // stays in the netlist.
                to_delete.push_back(atom);
            }
        }
    }
    GANDE_DESIGN* design = m_env->get_design();
    // Deletes in the reverse of the order in which the walk found the atoms. Without a design none
    // of them is deleted here.
    for (auto it = to_delete.rbegin(); it != to_delete.rend(); ++it) {
        if (design != nullptr) design->delete_atom(*it, true);
    }
    if (m_bp_manager != nullptr) {
        gande_debug_printf("POST_SYNTH: %d", post_synthesis);
        gande_debug_printf("POST_FIT: %d", post_fit);
        gande_debug_printf("IMPORT: %d", 0);
        // The guard avoids dividing by zero when no atom has a record. 25 post-synthesis atoms
        // against 75 others print 0.25000.
        if (post_synthesis + post_fit > 0)
            gande_debug_printf("DESIGN_CHANGE: %.5f",
                               static_cast<double>(post_synthesis) / static_cast<double>(post_synthesis + post_fit));
    }
}

// Where an I/O pad and its buffer are separate atoms in different partitions, their placements can
// come from different sources and disagree. The pad wins: the buffer's placement is cleared so
// that it can be placed anew to suit the pad.
void GANDE_WUD_UTILITY::filter_placement_for_split_io()
{
    if (!cfg_is_on("wud_filter_placement_for_split_io", true)) return;
    GANDE_DEVICE* device = m_env->get_device();
    int cleared = 0;
    // Equal partition ids leave the buffer alone, which includes a pad and a buffer that both have
    // no partition. Without a boundary-port manager there is nothing to compare, so a placed
    // buffer is cleared.
    auto clear_unless_same_partition = [&](KRB_ATOM_NODE* pad, KRB_ATOM_NODE* buffer) {
        if (buffer == nullptr || !buffer->is_placed()) return;
        if (m_bp_manager != nullptr && m_bp_manager->get_partition_id(buffer) == m_bp_manager->get_partition_id(pad))
            return;
        if (device != nullptr) device->clear_atom_location(buffer->get_id());
        else buffer->clear_location();
        ++cleared;
    };
    for (KRB_ATOM_NODE* pad : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!pad->is_io_pad()) continue;
        // An unplaced pad takes part only when the user fixed its location
        // exactly.
        if (pad->get_location_element() == 0 || !pad->is_placed()) {
            const GANDE_DESIGN* design = m_env->get_design();
            // Without a design the user's constraint can't be looked up, so an unplaced pad is
            // passed over.
            if (design == nullptr) continue;
            const BOXAL_LOCATION_CONSTRAINT& user = design->get_atom_location_constraint(pad->get_id());
            // The presence of the constraint is tested first, so get_locked_constraint is called
            // only where there is one to get.
            if (!user.has_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT) ||
                !user.get_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT).is_specified_exactly())
                continue;
        }
        // Input direction: the pad drives the input buffer, so the buffer is found among the loads
        // of the pad's outputs.
        for (const KRB_ATOM_OTERM* oterm : pad->oterms()) {
            if (oterm == nullptr) continue;
            for (KRB_ATOM_ITERM* load : oterm->fanout()) {
                KRB_ATOM_NODE* buffer = load != nullptr ? load->get_node() : nullptr;
                if (buffer != nullptr && buffer->is_io_ibuf()) clear_unless_same_partition(pad, buffer);
            }
        }
        // Output direction: the output buffer drives the pad, so it is found as the source of the
        // pad's inputs.
        for (const KRB_ATOM_ITERM* iterm : pad->iterms()) {
            const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
            KRB_ATOM_NODE* buffer = source != nullptr ? source->get_node() : nullptr;
            if (buffer != nullptr && buffer->is_io_obuf()) clear_unless_same_partition(pad, buffer);
        }
    }
    gande_debug_printf("Cleared locations for %d atoms with potential conflicts...", cleared);
}

// Computes the level each atom's partition allows and writes it only where it is lower than the
// atom's present one. The records must exist by now: an empty table is an internal error, but only
// when there is a modification manager to update.
void GANDE_WUD_UTILITY::update_luz_preserve_info()
{
    LUZ_ATOM_MOD_MANAGER* luz = LUZ_ATOM_MOD_MANAGER::get(true);
    if (luz == nullptr) return;
    if (m_bp_manager == nullptr) GANDE_INTERNAL_ERROR("m_bp_manager", WUD_UTILITY_SOURCE);
    if (m_netlist == nullptr) GANDE_INTERNAL_ERROR("m_netlist", WUD_UTILITY_SOURCE);
    if (m_partition_info.empty()) GANDE_INTERNAL_ERROR("m_partition_info", WUD_UTILITY_SOURCE);
    const bool debug = cfg_is_on("luz_preserve_debug", false);
    int changed = 0;
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
        if (pid == KSH_OPEN || pid >= m_partition_info.size()) continue;
        const GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
        const int old_level = static_cast<int>(luz->get_preserve_level(atom));
        // The scale is cumulative: 3 keeps tiles, 2 routing, 1 placement and 0 nothing. The
        // strongest flag that is set picks the starting level.
        int level = info.preserve_tiles ? 3 : info.preserve_routing ? 2 : info.preserve_placement ? 1 : 0;
        // The caps below can only lower the level, and the lowest one wins. A partition that keeps
        // tiles starts at 3; with invalid routing it drops to 1, and with an invalid placement to
        // 0.
        if (!info.regions_unmoved) level = std::min(level, 1);
        if (info.invalid_tiles) level = std::min(level, 2);
        if (info.invalid_routing) level = std::min(level, 1);
        if (info.invalid_placement) level = 0;
        gande_debug_printf_if(debug, "Node %d in partition %d has preservation_level=%d (was %d)", atom->get_id(),
                              static_cast<int>(pid), level, old_level);
        // An atom is not raised: with an allowed level of 1, an atom at 2 goes to 1 and an atom at
        // 0 stays at 0.
        if (old_level > level) {
            luz->set_preserve_level(atom, static_cast<e_LUZ_ATOM_MOD_PRESERVE_LEVEL>(level));
            ++changed;
        }
    }
    gande_debug_printf("GANDE_WUD_UTILITY::update_luz_preserve_info() changed preservation level for %d atoms", changed);
}

// Walks the netlist once, counting node kinds per partition and per region, then prints both
// tables and their totals. It only reads state, and does nothing unless "wik_stats_ini" is on and
// records exist.
void GANDE_WUD_UTILITY::debug_print_partition_info() const
{
    if (!cfg_is_on("wik_stats_ini", false) || m_partition_info.empty() || m_bp_manager == nullptr) return;
    // Indexed by GANDE_COUNTED_NODE_TYPE_ENUM, so the order must follow the enum. The kinds start
    // at 1; slot 0 is a filler, which is why the arrays have 9 entries and the loops run from 1 to
    // 8.
    static const char* const kind_names[] = {"",         "IO_NODE",       "MAC_NODE",      "PLL_NODE", "RAM_NODE",
                                             "LCELL_NODE", "WIRE_LUT_NODE", "REGISTER_NODE", "OTHER_NODE"};
    gande_debug_printf("***** debug_print_partition_info(): Printing WIK benchmarking Statistics *****");
    const std::size_t n = m_partition_info.size();
    std::vector<std::array<int, 9>> counts(n, std::array<int, 9>{});
    const BOXAL_BURIN_REGION_LIST* regions = m_env != nullptr ? m_env->get_burin_region_list() : nullptr;
    const GANDE_DESIGN* design = m_env != nullptr ? m_env->get_design() : nullptr;
    // With no region list the count is 0, so the region loop below does not run and the null list
    // is not used.
    const int num_regions = regions != nullptr ? regions->get_num_regions() : 0;
    std::vector<std::array<int, 9>> region_counts(static_cast<std::size_t>(num_regions), std::array<int, 9>{});
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const GANDE_COUNTED_NODE_TYPE_ENUM kind = determine_node_type(atom);
        if (design != nullptr) {
            const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(atom->get_id());
            // An atom is assigned to a region through its floating constraint from assignment
            // checking. This happens before the partition test, so an atom without a partition
            // record still counts for its region.
            if (constraint.has_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) {
                const int llid = constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
                if (llid == -1) GANDE_INTERNAL_ERROR("llid != -1", WUD_UTILITY_SOURCE);
                // Region ids at or past the end of the list are not counted, which keeps the index
                // within region_counts.
                if (llid < num_regions) ++region_counts[static_cast<std::size_t>(llid)][kind];
            }
        }
        const std::uint32_t pid = m_bp_manager->get_partition_id(atom);
        if (pid == KSH_OPEN || pid >= n) continue;
        ++counts[pid][kind];
    }
    gande_debug_printf("Design Partition Node Breakdown (%d Partitions)", static_cast<int>(n));
    // Both are summed from the partition counts: all covers every record, outside_top leaves out
    // partition 0, which is printed as "top".
    std::array<int, 9> all{}, outside_top{};
    for (std::size_t pid = 0; pid < n; ++pid) {
        gande_debug_printf("Partition(%d)", static_cast<int>(pid));
        for (int kind = 1; kind <= 8; ++kind) {
            gande_debug_printf("\t%s(%d)", kind_names[kind], counts[pid][kind]);
            all[kind] += counts[pid][kind];
            if (pid != 0) outside_top[kind] += counts[pid][kind];
        }
        const std::string name = pid == 0 ? std::string("top") : m_bp_manager->get_partition_name(static_cast<std::uint32_t>(pid));
        gande_debug_printf("\tName(%s)", name.c_str());
    }
    gande_debug_printf("Corral Node Breakdown (%d Regions)", num_regions);
    std::array<int, 9> in_regions{};
    for (int region = 0; region < num_regions; ++region) {
        gande_debug_printf("Region(%d)", region);
        for (int kind = 1; kind <= 8; ++kind) {
            const int count = region_counts[static_cast<std::size_t>(region)][kind];
            gande_debug_printf("\t%s(%d)", kind_names[kind], count);
            in_regions[kind] += count;
        }
        gande_debug_printf("\tName(%s)", regions->get_name(region).c_str());
    }
    auto cumulative = [&](const char* title, const std::array<int, 9>& part) {
        gande_debug_printf("%s", title);
        for (int kind = 1; kind <= 8; ++kind) {
            // A kind that does not occur prints 0 instead of dividing by zero. The 100.0 makes the
            // arithmetic floating point: 3 of 8 gives 37.500.
            const double percent = all[kind] == 0 ? 0.0 : 100.0 * part[kind] / all[kind];
            gande_debug_printf("\t%20s\t%7d / %7d (%7.3f%c )", kind_names[kind], part[kind], all[kind], percent, '%');
        }
    };
    cumulative("Cumulative Design Partition Node Breakdown ( Nodes in Partitions / Total )", outside_top);
    cumulative("Cumulative Corral Node Breakdown ( Nodes in Regions / Total )", in_regions);
}
