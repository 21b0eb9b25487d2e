// GANDE_DESIGN: copies of pipelining registers with very many loads, one
// per bin of the placement grid; the maximum fan-out a project asks of an
// output; and the location-constraint tests of register cascades.
#include "fitter/gande/gande_design.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod.h"
#include "db_r9w/r9w_directives.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "h/vek_hash_lite.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_profiler.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char* GANDE_HIGH_FANOUT_SOURCE = "fitter/gande/gande_design_netlist_routines";
constexpr BLIX::VALUE DEPOP_METADATA_NAMESPACE = 4;
constexpr int VARIABLE_MAX_FANOUT = 494;
constexpr int VARIABLE_IGNORE_MAX_FANOUT = 518;
// Highest sub-location at which the first register of a cascade may be fixed; a second one fixed
// along with it is then at 9 at most.
constexpr int LAST_CASCADE_SUB_LOCATION = 8;

// A bin of the placement grid; the map's hash is 7 x + y.
struct BIN_OPS {
    static std::uint32_t hash(const std::pair<int, int>& bin)
    {
        // Different bins can share a hash, as (3, 4) and (2, 11) both give 25; equal tells them
        // apart.
        return static_cast<std::uint32_t>(7 * bin.first + bin.second);
    }
    static bool equal(const std::pair<int, int>& a, const std::pair<int, int>& b) { return a == b; }
};

std::pair<int, int> bin_of(const KRB_ATOM_NODE* atom, int size)
{
    // The division truncates towards zero, so coordinates must not be negative, or -3 / 10 would
    // land in bin 0, and size must not be zero. With size 10 an atom at (27, 4) is in bin (2, 0).
    return {static_cast<int>(atom->get_location_x()) / size, static_cast<int>(atom->get_location_y()) / size};
}

// The sub-location a constraint fixes (its locked part's, else its region
// part's); -1 for none.
int constrained_sub_location(const BOXAL_LOCATION_CONSTRAINT& constraint)
{
    const int locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).get_sub_location();
    const int floating = constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).sub_location;
    // The two parts may both fix a sub-location only if they agree: 5 with 5, or 5 with -1, gives
    // 5, but 5 with 2 is an internal error.
    if (locked >= 0 && floating >= 0 && locked != floating)
        GANDE_INTERNAL_ERROR("Sublocation constraints for atom do not match", GANDE_HIGH_FANOUT_SOURCE);
    return locked >= 0 ? locked : floating;
}

// The constraint's effective parts without their sub-locations.
BOXAL_LOCATION_CONSTRAINT without_sub_location(const BOXAL_LOCATION_CONSTRAINT& constraint)
{
    BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    // An empty lock is passed on as it is, since make_region is meant for a lock that has bounds.
    if (!locked.is_empty())
        locked = BOXAL_LOCKED_CONSTRAINT::make_region(locked.get_element(), locked.get_xmin(), locked.get_ymin(),
                                                      locked.get_xmax(), locked.get_ymax());
    BOXAL_FLOATING_CONSTRAINT floating = constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    floating.sub_location = -1;
    return BOXAL_LOCATION_CONSTRAINT(locked, floating, CONSTRAINT_SOURCE_LAB_RULE);
}

} // namespace

// Picks the marked registers with more loads than the limit, by default 501 or more, and has each
// split by duplicate_high_fanout_utpl_atom. The limit is read once per run.
void GANDE_DESIGN::update_atom_info_for_high_fanout_depop()
{
    GEN_PROFILER bin("GANDE", "GANDE_update_atom_info_for_high_fanout_depop");
    static const int limit = cfg_get_int_value("depop_high_fanout_limit", 500);
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> amu(m_env->create_atom_mod_utility_for_algorithm(7, nullptr));
    if (amu == nullptr) GANDE_INTERNAL_ERROR("amu", GANDE_HIGH_FANOUT_SOURCE);
    // The design's table follows every edit of the utility.
    amu->set_report_changes(true);
    const R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    const BLIX no_touch = BLIX::use(DEPOP_METADATA_NAMESPACE, "RETIMER_NO_TOUCH");
    const BLIX locked = BLIX::use(DEPOP_METADATA_NAMESPACE, "LOCKED");

    // The registers are gathered first, because duplication adds atoms to the netlist being walked
    // and the copies are not to be examined in turn.
    std::vector<KRB_ATOM_NODE*> wide;
    if (KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist())
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (!HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) continue;
            const KRB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REG_OUT);
            if (q != nullptr && q->has_fanout_greater_than(limit, KRB_TRAVERSE::HIERARCHICAL)) wide.push_back(atom);
        }
    int total = 0;
    // A register whose metadata marks it as locked is left whole. Without the metadata interface
    // no lock can be read, and every gathered register is handed on.
    for (KRB_ATOM_NODE* ff : wide)
        if (r9w == nullptr || r9w->get_atom_metadata(ff->get_id(), no_touch) != locked)
            total += duplicate_high_fanout_utpl_atom(ff, amu.get());

    static const bool dump = cfg_is_on("nub_depopulation_debug", false);
    if (dump) {
        CMP_FACADE* cmp = m_env->get_cmp();
        const std::string revision = cmp != nullptr ? cmp->get_revision_name() : std::string();
        HEP_ATOM_DUMPER(m_env->get_chip_db_entry())
            .dump_current_atom_netlist(FIO_PATH(revision + ".post_depopulation_atom_netlist_with_dup"), true);
    }
    gande_debug_printf("Depopulation High Fanout Duplication:  Duplicated %d FF to UTPL atoms.", total);
}

// The register keeps the bin of its first placed load, and each other occupied bin gets one copy.
// With bin size 10, loads at (3, 4), (8, 9), (12, 4) and (15, 2) fall into bins (0, 0) and (1, 0),
// so one copy is made and takes the last two. Loads are divided by place, not by number, so one
// bin means no copy.
int GANDE_DESIGN::duplicate_high_fanout_utpl_atom(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu)
{
    static const int size = cfg_get_int_value("depop_high_fanout_bb_size", 10);
    if (size <= 0) return 0;
    KRB_ATOM_OTERM* own = ff->get_output_term_by_type(DB_REG_OUT);
    if (own == nullptr) return 0;
    std::vector<KRB_ATOM_ITERM*> kept;
    for (KRB_ATOM_ITERM* load : own->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
        const KRB_ATOM_NODE* atom = load->get_node();
        // A load without a place belongs to no bin and stays on the original register.
        if (atom == nullptr || atom->get_location_x() < 0 || atom->get_location_y() < 0) continue;
        kept.push_back(load);
    }
    if (kept.empty()) return 0;

    VEK_HASH_LITE<std::pair<int, int>, KRB_ATOM_OTERM*, BIN_OPS> servers;
    servers.insert(bin_of(kept.front()->get_node(), size), own);
    int copies = 0;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        const std::pair<int, int> bin = bin_of(kept[i]->get_node(), size);
        if (servers.find(bin) != servers.end()) continue;
        ZAL_INSTANCE_NAME* name = create_unique_synthesized_name(ff->get_instance_name(), "_DUP", true);
        KRB_ATOM_NODE* copy = nullptr;
        const bool is_legal =
            amu->duplicate_atom(ff, &copy, name != nullptr ? name->get_hierarchy_path() : std::string()) &&
            copy != nullptr;
        if (!is_legal) GANDE_INTERNAL_ERROR("is_legal", GANDE_HIGH_FANOUT_SOURCE);
        if (name != nullptr) copy->set_instance_name(name);
        servers.insert(bin, copy->get_output_term_by_type(DB_REG_OUT));
        ++copies;
    }
    // Loads move only after all copies exist, and the loop uses the saved list because
    // change_source alters the live fan-out. The null test also catches a copy that has no
    // register output.
    for (KRB_ATOM_ITERM* load : kept) {
        auto found = servers.find(bin_of(load->get_node(), size));
        KRB_ATOM_OTERM* drv_oterm = found != servers.end() ? found->second : nullptr;
        if (drv_oterm == nullptr) GANDE_INTERNAL_ERROR("drv_oterm != nullptr", GANDE_HIGH_FANOUT_SOURCE);
        if (drv_oterm != own) amu->change_source(load, drv_oterm, 0);
    }
    return copies;
}

// Returns 0 for no requirement. An ignore option on either name overrides any limit, and a limit
// on the output goes before one on its atom: 50 on the output and 20 on the atom give 50. The
// atom's name counts only with include_atom.
int GANDE_DESIGN::get_max_fanout_requirement(const KRB_ATOM_OTERM* oterm, bool include_atom) const
{
    if (!is_switch_on(CONSIDER_MAX_FANOUT_REQUIREMENTS) || oterm == nullptr) return 0;
    const ZAL_INSTANCE_NAME* oterm_name = oterm->get_instance_name();
    const ZAL_INSTANCE_NAME* atom_name =
        include_atom && oterm->get_node() != nullptr ? oterm->get_node()->get_instance_name() : nullptr;
    auto ignored = [](const ZAL_INSTANCE_NAME* name) {
        if (name == nullptr) return false;
        const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(
            name, VARIABLE_IGNORE_MAX_FANOUT, true);
        return option != nullptr && option->get_value();
    };
    if (ignored(oterm_name) || ignored(atom_name)) return 0;
    for (const ZAL_INSTANCE_NAME* name : {oterm_name, atom_name}) {
        if (name == nullptr) continue;
        if (const auto* option =
                ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_INT, 0>::get_single_option(name, VARIABLE_MAX_FANOUT, true))
            return option->get_value();
    }
    return 0;
}

// The order of the arguments matters: atom_id1 is the earlier register of the cascade and atom_id2
// the one directly after it. Both must be logic cells, otherwise an internal error is raised.
bool GANDE_DESIGN::are_atom_location_constraints_register_cascadable(int atom_id1, int atom_id2) const
{
    const KRB_ATOM_NODE* atom1_node = get_krb_atom_node(atom_id1);
    const KRB_ATOM_NODE* atom2_node = get_krb_atom_node(atom_id2);
    if (atom1_node == nullptr || !atom1_node->is_lcell())
        GANDE_INTERNAL_ERROR("atom1_node->is_lcell()", GANDE_HIGH_FANOUT_SOURCE);
    if (atom2_node == nullptr || !atom2_node->is_lcell())
        GANDE_INTERNAL_ERROR("atom2_node->is_lcell()", GANDE_HIGH_FANOUT_SOURCE);
    const BOXAL_LOCATION_CONSTRAINT first = get_atom_location_constraint(atom_id1);
    const BOXAL_LOCATION_CONSTRAINT second = get_atom_location_constraint(atom_id2);
    const int sub1 = constrained_sub_location(first);
    const int sub2 = constrained_sub_location(second);
    // The first register needs a successor and the second a predecessor, even if the other one is
    // free. If both are fixed they must be neighbours: 3 and 4 pass, 3 and 5 do not.
    if (sub1 > LAST_CASCADE_SUB_LOCATION || sub2 == 0) return false;
    if (sub1 >= 0 && sub2 >= 0 && sub2 != sub1 + 1) return false;
    // Neighbours in a cascade differ in sub-location by definition, so it is removed from both
    // sides before the rest of the constraints is compared.
    return without_sub_location(first).check_constraint(without_sub_location(second), CONSTRAINT_SOURCE_LAB_RULE,
                                                        nullptr);
}

// Builds the message and returns it without posting it; that is left to the caller.
MSG_POST* GANDE_DESIGN::get_msg_for_atom_location_constraint_and_sources(int atom_id) const
{
    const KRB_ATOM_NODE* atom = get_krb_atom_node(atom_id);
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_HIGH_FANOUT_SOURCE);
    const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
    const ZAL_INSTANCE_NAME* name = oterm != nullptr ? oterm->get_instance_name() : atom->get_instance_name();
    // If the atom has a preferred output but that output is unnamed, the atom's path string is
    // used and its instance name is not tried.
    const std::string path = name != nullptr ? name->get_short_hpath() : atom->get_string_hpath();
    const BOXAL_LOCATION_CONSTRAINT& constraint = get_atom_location_constraint(atom_id);
    MSG_POST* result = msg_IGANDE_ATOM_LOCATION_CONSTRAINT_AND_SOURCES(
        path, constraint.get_descriptive_location_string(), constraint.get_descriptive_source_string());
    if (result == nullptr) GANDE_INTERNAL_ERROR("result != 0", GANDE_HIGH_FANOUT_SOURCE);
    return result;
}
