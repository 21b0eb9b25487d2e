// The module's whole-design I/O checks: pads without an exact location
// (the "I/O Assignment Warnings" table), the per-atom legality pass and pins
// constrained to one pad.
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_legality.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_queries.h"
#include "periph_jov/jov_env.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_region.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

#include <map>

namespace {

constexpr const char* PEX_BASE_LEGALITY_SOURCE = "periph/pex/pex_base";
constexpr const char* PEX_IO_ASSIGNMENT_WARNINGS = "I/O Assignment Warnings";

// The pin whose input buffer feeds logic of a partially reconfigured
// partition.
bool pex_legality_is_pr_user_pin(const KRB_ATOM_NODE* pad)
{
    // The path is pad, output port 116, its first fanout, and that fanout must be an input buffer;
    // a pad that drives nothing gives false.
    const KRB_ATOM_OTERM* out = pad->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(116));
    if (out == nullptr || out->get_number_of_fanout() == 0) return false;
    const KRB_ATOM_NODE* ibuf = (*out->begin_iterm_fanout())->get_node();
    if (ibuf == nullptr || !ibuf->is_io_ibuf()) return false;
    const TOV_ROOT* root = TOV_ROOT::get();
    const TOV_DESIGN* design = root != nullptr ? root->get_design() : nullptr;
    if (design == nullptr) return false;
    for (const KRB_ATOM_OTERM* oterm : ibuf->oterms()) {
        for (const KRB_ATOM_ITERM* fanout : oterm->fanout()) {
            const KRB_ATOM_NODE* sink = fanout->get_node();
            // Only sinks entered through input port type 10 count. The partition is looked up by
            // the sink's instance name, and one sink in a partially reconfigured partition settles
            // the answer.
            if (sink == nullptr || !fanout->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(10))) continue;
            const TOV_PARTITION* partition = design->get_partition(sink->get_instance_name());
            if (partition != nullptr && partition->is_pr_partition()) return true;
        }
    }
    return false;
}

} // namespace

// Walks the atoms once, adds a table row per pin without an exact location, and posts one summary
// message if there was such a pin. Some reserved and HSSI negative pins are left out before total
// is raised: with 12 pads, of which 2 are left out and 3 lack a location, the message gets 3 and
// 10.
void PEX_BASE::report_missing_location_assignments()
{
    GEN_PROFILER profiler("PEX", "PEX_BASE::report_missing_location_assignments");
    int total = 0;
    int missing = 0;
    walk_atoms(m_atom_netlist, [&](KRB_ATOM_NODE* atom) {
        if (!atom->is_io_pad()) return;
        if (m_hep_atom_io->is_hssi_neg(atom) || m_hep_atom_io->is_reserved_as(atom, 2) ||
            m_hep_atom_io->is_reserved_as(atom, 3) || m_hep_atom_io->is_reserved_as(atom, 4))
            return;
        ++total;
        std::vector<KRB_ATOM_NODE*> pads;
        HEP_ATOM_IO::get_io_pad_atoms_all_existing_sub_blocks_non_const(atom, pads);
        bool exact = false;
        // One exactly placed pad among the atom's sub-blocks is enough. Without location
        // constraints no pad can pass, and each counted pin is reported.
        for (const KRB_ATOM_NODE* pad : pads)
            if (m_location_constraints != nullptr && m_location_constraints->is_user_hard_constraint_exact(pad)) {
                exact = true;
                break;
            }
        if (exact) return;
        add_io_assignment_warning(atom, "Missing location assignment");
        ++missing;
    });
    if (missing == 0) return;
    HEP_MSGR msgr(0);
    msgr.add_msg(pex_msg_pins_missing_location_assignment(missing, total), nullptr);
    msgr.post();
}

// Finds the table by name in the report's current folder and creates it with its header row on
// first use, so a design without warnings gets no empty table.
void PEX_BASE::add_io_assignment_warning(const KRB_ATOM_NODE* atom, const std::string& reason)
{
    KUB_REPORT* report = m_cmp != nullptr ? m_cmp->get_report() : nullptr;
    if (report == nullptr) PEX_INTERNAL_ERROR("report != NULL", PEX_BASE_LEGALITY_SOURCE);
    KUB_FOLDER_OBJECT* folder = report->get_current_folder();
    KUB_TABLE_OBJECT* table = kub_get_table_by_name(folder, PEX_IO_ASSIGNMENT_WARNINGS);
    if (table == nullptr) {
        table = kub_create_table(PEX_IO_ASSIGNMENT_WARNINGS);
        table->add_row_to_top(kub_create_row({"Pin Name", "Reason"}));
        folder->add_object_to_list(table);
    }
    std::string name;
    if (atom->is_io_pad()) {
        name = HEP_ATOM_IO::get_user_pin_name(atom);
    } else {
        // An atom that is not a pad is named by the path of its preferred output. An empty path
        // would give a row that cannot be traced to an atom, so it is an internal error.
        const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
        if (oterm == nullptr || oterm->get_string_hpath().empty())
            PEX_INTERNAL_ERROR("atom_iname != NULL", PEX_BASE_LEGALITY_SOURCE);
        name = oterm->get_string_hpath();
    }
    table->add_row(kub_create_row(std::vector<std::string>{name, reason}));
}

// Runs the HEP check on pads, input and output buffers and pseudo differential outputs. A failure
// makes the result false but does not end the walk, so the debug output names each failing atom.
bool PEX_BASE::check_io_legality()
{
    GEN_PROFILER profiler("PEX", "PEX_BASE::check_io_legality");
    const ZAL_NAMESPACE* cap = m_cmp != nullptr ? m_cmp->get_cap_inst() : nullptr;
    if (cap == nullptr) PEX_INTERNAL_ERROR("cap != NULL", PEX_BASE_LEGALITY_SOURCE);
    HEP_ATOM_LEGALITY legality(const_cast<ZAL_NAMESPACE*>(cap), m_family);
    bool result = true;
    walk_atoms(m_atom_netlist, [&](KRB_ATOM_NODE* atom) {
        if (!atom->is_io_pad() && !atom->is_io_ibuf() && !atom->is_io_obuf() && !atom->is_pseudo_diff_out()) return;
        if (legality.check_atom(atom, 2)) return;
        result = false;
        pex_debug_printf("PEX_BASE: Atom #%i, %s, failed HEP legality check.", atom->get_id(),
                         PEX::get_io_name_string(atom).c_str());
    });
    pex_debug_printf(result ? "PEX_BASE: Done - I/O check passed." : "PEX_BASE: Done - I/O check failed.");
    return result;
}

// Null stands for a pin that is not held to one pad: there is no constraint data, the region has
// no location, or the location has no global pad id.
const DEV_PAD* PEX_BASE::get_user_constrained_pad(const KRB_ATOM_NODE* atom) const
{
    if (m_location_constraints == nullptr || m_pad_info == nullptr) return nullptr;
    ZUD_REGION_CONSTRAINT region;
    m_location_constraints->get_atom_region_constraint(atom, region);
    if (region.is_unconstrained() || region.location() == nullptr) return nullptr;
    const long long gid = get_gid_from_zud_location(region.location());
    // The negative value must be caught before the cast below, which would turn it into a large
    // unsigned id.
    if (gid < 0) return nullptr;
    return m_pad_info->get_pad_by_global_id(static_cast<unsigned int>(gid));
}

// First groups the constrained pins by pad id, then reports each pad that has two or more. If pins
// a and b are held to pad 7 and c to pad 8, one error is posted for pad 7 with a line each for a
// and b, and pad 8 is passed over. The maps are ordered by pad id, so the messages come in
// ascending pad order.
bool PEX_BASE::check_pins_sharing_a_location()
{
    GEN_PROFILER profiler("PEX", "PEX_BASE::check_pins_sharing_a_location");
    if (YUST_UTILITY::get_current_device() == nullptr) PEX_INTERNAL_ERROR("device", PEX_BASE_LEGALITY_SOURCE);
    bool result = true;
    std::map<unsigned int, std::vector<KRB_ATOM_NODE*>> pins_by_pad;
    std::map<unsigned int, const DEV_PAD*> pads;
    walk_atoms(m_atom_netlist, [&](KRB_ATOM_NODE* atom) {
        if (!atom->is_io_pad()) return;
        const DEV_PAD* pad = get_user_constrained_pad(atom);
        if (pad == nullptr) return;
        pins_by_pad[pad->get_id()].push_back(atom);
        pads[pad->get_id()] = pad;
    });
    // A tolerant environment turns both the error and its conflict line into warnings and keeps
    // the result true; the messages are posted either way.
    const bool tolerant = JOV_ENV::exists() && JOV_ENV::get()->tolerates_shared_pin_locations();
    for (const auto& [pad_id, pins] : pins_by_pad) {
        if (pins.size() < 2) continue;
        const DEV_PAD* pad = pads[pad_id];
        const std::string location =
            pad->is_valid_string_enum(0) ? "Pin_" + pad->get_string_data(0) : std::string("<pin index n/a>");
        std::string pin_text;
        if (m_dev_die_info != nullptr && pad->is_valid_int_enum(0))
            m_dev_die_info->get_string_data(static_cast<unsigned int>(pad->get_int_data(0)),
                                            static_cast<DEV_DIE_INFO_STRING_DATA_ENUM>(0), &pin_text);
        MSG_E* error = pex_make_error(18108, location, pin_text);
        if (tolerant) error->set_type(MSG_POST_WARNING);
        const KRB_ATOM_NODE* user_pin = nullptr;
        const KRB_ATOM_NODE* reserved_pin = nullptr;
        // The same pass notes a pin that feeds a partially reconfigured partition and a pin with a
        // reserved type. The extra conflict line needs both; if several pins qualify, the last one
        // is named.
        for (const KRB_ATOM_NODE* pin : pins) {
            error->add_msg(pex_msg_pex_declare_ioc_location_assignment(pin->get_string_hpath(), location, pin_text));
            if (pex_legality_is_pr_user_pin(pin)) user_pin = pin;
            if (HEP_ATOM_IO::get_io_reserved_pin_type(pin) != 0) reserved_pin = pin;
        }
        if (user_pin != nullptr && reserved_pin != nullptr) {
            MSG_E* conflict =
                pex_msg_pr_user_pin_conflicts_with_reserved_pin(user_pin->get_string_hpath(), reserved_pin->get_string_hpath());
            if (tolerant) conflict->set_type(MSG_POST_WARNING);
            error->add_msg(conflict);
        }
        pex_post_message(error);
        if (!tolerant) result = false;
    }
    return result;
}
