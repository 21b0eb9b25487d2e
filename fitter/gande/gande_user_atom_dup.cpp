/*
 * Walks the atoms of the netlist, picks up each duplication request on their outputs and moves the
 * requested connections from a source atom to a copy of it. Control runs from work through
 * process_assignment, which resolves names to terminals, to one of two duplication routines,
 * chosen by whether the constructor obtained a modification utility. The routines share a map from
 * short name to output terminal, filled at the first assignment and extended with each copy, so a
 * later request for the same name finds the copy. They also share the last permission verdict.
 * After a successful step process_assignment records the copy's origin, which later decides
 * whether that copy may be reused.
 */
#include "fitter/gande/gande_user_atom_dup.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_post.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* GANDE_USER_ATOM_DUP_SOURCE = "fitter/gande/gande_user_atom_dup";
// Read in two places with different defaults: the constructor's default depends on the family,
// while is_family_supported uses off.
constexpr const char* USE_AMU_SWITCH = "gande_use_atom_mod_utility_for_user_duplication";
constexpr int FAMILY_TRAIT_USER_DUPLICATION = 141;
constexpr int ALGORITHM_MANUAL_LOGIC_DUPLICATION = 1;
constexpr unsigned NAME_FLAG_SYNTHESIZED_CELL = 0x4000;
// A chain of created-from names is never longer than this; a longer one
// loops and is cut.
constexpr int MAX_CREATED_FROM_CHAIN = 100000;

// Gives the form of name in which terminals are stored and looked up in the map. A null terminal
// yields an empty string, so callers may pass the result of get_preferred_oterm without checking
// it.
std::string oterm_short_name(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) return "";
    const ZAL_INSTANCE_NAME* name = oterm->get_instance_name();
    return name != nullptr ? name->get_short_hpath() : oterm->get_string_hpath();
}

// The atom's own name comes first. An atom without one goes by its preferred output, and the
// result is empty if that is missing too.
std::string atom_short_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    if (name != nullptr) return name->get_short_hpath();
    return oterm_short_name(atom->get_preferred_oterm());
}

// Shared entry check of both duplication routines, which dereference all three pointers without
// testing them again.
void check_duplication_arguments(const KRB_ATOM_OTERM* source_oterm, const KRB_ATOM_OTERM* target_oterm,
                                 const ZAL_ASSIGNMENT* assign)
{
    if (source_oterm == nullptr) GANDE_INTERNAL_ERROR("source_oterm", GANDE_USER_ATOM_DUP_SOURCE);
    if (target_oterm == nullptr) GANDE_INTERNAL_ERROR("target_oterm", GANDE_USER_ATOM_DUP_SOURCE);
    if (assign == nullptr) GANDE_INTERNAL_ERROR("assign", GANDE_USER_ATOM_DUP_SOURCE);
}

} // namespace

// Everything that depends on the switches is settled here, once per object. The name map is only
// allocated; process_assignment fills it when the first assignment turns up.
GANDE_USER_ATOM_DUP::GANDE_USER_ATOM_DUP(GANDE_ENV* env) : m_gande_env(env), m_design(nullptr)
{
    gande_debug_printf("Constructing GANDE_USER_ATOM_DUP.");
    if (m_gande_env == nullptr) GANDE_INTERNAL_ERROR("m_gande_env", GANDE_USER_ATOM_DUP_SOURCE);
    m_design = m_gande_env->get_design();
    m_string_to_oterm_map = new std::map<std::string, KRB_ATOM_OTERM*>();
    m_kub_table = new GANDE_KUB_TABLE(m_gande_env);
    if (m_kub_table == nullptr) GANDE_INTERNAL_ERROR("m_kub_table", GANDE_USER_ATOM_DUP_SOURCE);
    // Algorithm and reason are set before the table is handed to the utility below. The destructor
    // pops the reason pushed here, so the two calls must stay paired.
    m_kub_table->set_gande_kub_table_algorithm(GANDE_MANUAL_LOGIC_DUPLICATION_TABLE);
    m_kub_table->push_reason(GANDE_KUB_MANUAL_LOGIC_DUP_ASSIGNMENT_REASON);

    const int family = static_cast<int>(m_gande_env->get_internal_family_code());
    // These five families use the design's own editing routines unless the switch says otherwise;
    // for the others the utility is the default.
    const bool default_amu = !(family == 11 || family == 44 || family == 61 || family == 62 || family == 65);
    if (cfg_is_on(USE_AMU_SWITCH, default_amu)) {
        gande_debug_printf("GANDE_USER_ATOM_DUP --> Found gande_use_atom_mod_utility_for_user_duplication=ON");
        gande_debug_printf("New API in LUZ_ATOM_MOD_UTILITY will be used will be used to perform logic duplication");
        // The utility is given the report table because perform_duplication_new_api writes no
        // entries itself, whereas perform_duplication does. From here on a non-null m_amu is what
        // selects the utility path.
        m_amu = m_gande_env->create_atom_mod_utility_for_algorithm(ALGORITHM_MANUAL_LOGIC_DUPLICATION, m_kub_table);
        if (m_amu == nullptr) GANDE_INTERNAL_ERROR("m_amu != NULL", GANDE_USER_ATOM_DUP_SOURCE);
        m_amu->set_duplication_flags(true, false);
    }
    m_show_connections = cfg_is_on("user_atom_dup_show_connections", false);
    m_show_all_debug = cfg_is_on("user_atom_dup_show_all_debug_msgs", false);
}

// Undoes the constructor. The utility goes back to the environment that created it and is not
// deleted here.
GANDE_USER_ATOM_DUP::~GANDE_USER_ATOM_DUP()
{
    gande_debug_printf("Destructing GANDE_USER_ATOM_DUP.");
    delete m_string_to_oterm_map;
    m_string_to_oterm_map = nullptr;
    if (m_kub_table != nullptr) {
        // Deleting a table flushes it, reporting (never throwing) a failure.
        m_kub_table->pop_reason();
        delete m_kub_table;
        m_kub_table = nullptr;
    }
    if (m_amu != nullptr) m_gande_env->free_atom_mod_utility_for_algorithm(m_amu);
    m_amu = nullptr;
}

// With the switch explicitly on, any family passes. If it is unset the family trait decides alone,
// even when the constructor picked the utility by its own default.
bool GANDE_USER_ATOM_DUP::is_family_supported() const
{
    if (cfg_is_on(USE_AMU_SWITCH, false)) return true;
    return GANDE_ENV::family_has_trait(m_gande_env->get_internal_family_code(), FAMILY_TRAIT_USER_DUPLICATION);
}

// Makes two passes over each named output: first the assignments attached to the target name, then
// the point-to-point ones from its fan-ins. Unsupported families return true before anything is
// read, and so does a missing netlist, though that still reaches the closing debug line.
bool GANDE_USER_ATOM_DUP::work()
{
    bool result = true;
    if (!is_family_supported()) return true;
    gande_debug_printf("Attempting to read DUPLICATE_ATOM ESF assignments.");
    if (m_gande_env == nullptr) GANDE_INTERNAL_ERROR("m_gande_env", GANDE_USER_ATOM_DUP_SOURCE);
    const CMP_FACADE* cmp = m_gande_env->get_cmp();
    ZAL_NAMESPACE* name_space = cmp != nullptr ? cmp->get_cap_inst() : nullptr;
    KRB_ATOM_NETLIST* netlist = m_gande_env->get_atom_netlist();
    if (netlist != nullptr) {
        // The atoms as they are now; copies made on the way carry no
        // assignments of their own.
        std::vector<KRB_ATOM_NODE*> atoms;
        // The walk is finished before any edit starts, because process_assignment can insert atoms
        // into the same netlist.
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) atoms.push_back(atom);
        std::vector<ZAL_INSTANCE_NAME*> fanin_names;
        for (KRB_ATOM_NODE* atom : atoms) {
            // Collected once per atom, before its assignments are processed, so both passes judge
            // by the same list even after an assignment has moved one of the inputs to a copy.
            // Unconnected inputs and sources without an instance name are left out.
            fanin_names.clear();
            for (const KRB_ATOM_ITERM* iterm : atom->iterms())
                if (const KRB_ATOM_OTERM* source = iterm->get_source())
                    if (ZAL_INSTANCE_NAME* name = source->get_instance_name()) fanin_names.push_back(name);
            // Copied for the same reason as the atom list: the loop body edits the netlist.
            const std::vector<KRB_ATOM_OTERM*> oterms(atom->oterms().begin(), atom->oterms().end());
            for (KRB_ATOM_OTERM* oterm : oterms) {
                ZAL_INSTANCE_NAME* name = oterm->get_instance_name();
                if (name == nullptr) continue;
                for (ZAL_OPTION* option :
                     ZAL_OPTION::get_multi_options(name, DUPLICATE_ATOM_VARIABLE, ZAL_PROCESSING_NONE, false)) {
                    ZAL_ASSIGNMENT* assignment = option->get_assignment();
                    if (assignment == nullptr) continue;
                    // A from-end among the fan-ins is taken by the
                    // point-to-point pass below, once.
                    auto* from = dynamic_cast<ZAL_INSTANCE_NAME*>(option->get_from_target());
                    // A from-end that is not an instance name gives null in the cast and is
                    // handled here by its text. For example, with fan-ins a and b, an assignment
                    // from a is skipped now and comes back in the pairs below, while one from c is
                    // processed here and ends in a warning.
                    if (from != nullptr && std::find(fanin_names.begin(), fanin_names.end(), from) != fanin_names.end())
                        continue;
                    // The call stands on the right of &=, so it runs even after an earlier
                    // failure; one false result does not stop the remaining assignments.
                    result &= process_assignment(assignment->get_from_str(), oterm, name, assignment);
                }
                if (name_space == nullptr) continue;
                std::vector<std::pair<ZAL_INSTANCE_NAME*, ZAL_ASSIGNMENT*>> pairs;
                // Here the source name comes from the matched fan-in and not from the assignment's
                // text, so the two can differ. process_assignment uses that difference when it
                // decides whether to warn about a missing path.
                name_space->get_pt_to_pt_assignments(DUPLICATE_ATOM_VARIABLE, fanin_names, name, pairs);
                for (const auto& [from, assignment] : pairs)
                    if (from != nullptr && assignment != nullptr)
                        result &= process_assignment(from->get_short_hpath(), oterm, name, assignment);
            }
        }
    }
    gande_debug_printf("Manual Logic Duplication duplicated %d atom(s)", m_duplication_count);
    if (cfg_is_on("gande_dump_post_manual_logic_duplication_constraints", false))
        m_design->dump_user_location_constraints("gande_post_manual_logic_duplicaton_constraints.echo");
    return result;
}

// With an atom the message is tied to that node; with null it is posted with an empty node list,
// for cases where no node can be named.
void GANDE_USER_ATOM_DUP::post(MSG_POST* msg, KRB_ATOM_NODE* atom) const
{
    GANDE_MSGR msgr(m_gande_env);
    if (atom != nullptr) msgr.add_msg(msg, atom, nullptr);
    else msgr.add_msg(msg, std::vector<KRB_ATOM_NODE*>{});
    msgr.post();
}

// Resolves the source, runs the duplication and does the bookkeeping. False is returned only when
// the first assignment finds MUV off. An unknown source, a missing path or a refused duplication
// returns true, so such cases do not turn the result of work to false.
bool GANDE_USER_ATOM_DUP::process_assignment(const std::string& source_name, KRB_ATOM_OTERM* target_oterm,
                                             ZAL_INSTANCE_NAME* target_iname, ZAL_ASSIGNMENT* assign)
{
    if (target_oterm == nullptr) GANDE_INTERNAL_ERROR("target_oterm", GANDE_USER_ATOM_DUP_SOURCE);
    if (target_iname == nullptr) GANDE_INTERNAL_ERROR("target_iname", GANDE_USER_ATOM_DUP_SOURCE);
    if (assign == nullptr) GANDE_INTERNAL_ERROR("assign", GANDE_USER_ATOM_DUP_SOURCE);
    // Setup waits for the first assignment, so a design without any pays for neither the name map
    // nor the MUV utility. The flag is cleared before the MUV check, which is why the warning
    // appears at most once per object.
    if (m_first_assignment) {
        m_first_assignment = false;
        if (!m_gande_env->muv_is_on()) {
            gande_debug_printf("Cannot perform Manual Logic Duplication when MUV is off.");
            post(msg_WGANDE_GANDE_CANNOT_RUN_USER_ATOM_DUP_WHEN_MUV_IS_OFF(), nullptr);
            return false;
        }
        // Must come before the look-up of the source name below, which would otherwise find
        // nothing and report every source as invalid.
        populate_string_to_oterm_map();
        m_muv_utility = m_gande_env->get_muv_utility_or_create_if_necessary(
            GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS, DAT_SLOW_MODEL, false, false, false,
            false, nullptr, false, false);
        if (m_muv_utility == nullptr) GANDE_INTERNAL_ERROR("m_muv_utility", GANDE_USER_ATOM_DUP_SOURCE);
        // The rule gate is brought up to date with the utility just fetched before
        // perform_duplication asks it for a verdict.
        if (m_gande_env->has_atom_mod_drc()) m_gande_env->get_atom_mod_drc()->refresh_if_necessary(m_muv_utility);
    }
    const std::string target_name = target_iname->get_short_hpath();
    if (m_show_all_debug)
        gande_debug_printf("Checking assignment %s (%s) -> %s (%s) : DUPLICATE_ATOM = %s", assign->get_from_str().c_str(),
                           source_name.c_str(), assign->get_target_str().c_str(), target_name.c_str(),
                           assign->get_value_str().c_str());
    // Two separate questions follow. The map tells whether the name exists in the netlist at all;
    // get_source_oterm then tells whether it drives the target. The terminal found by the second
    // look-up is the one duplicated, and the mapped one only locates the warning.
    KRB_ATOM_OTERM* mapped = get_string_to_oterm_map(source_name);
    if (mapped == nullptr) {
        gande_debug_printf("Invalid source atom %s", source_name.c_str());
        post(msg_WGANDE_GANDE_USER_ATOM_DUP_INVALID_SOURCE(source_name), nullptr);
        return true;
    }
    KRB_ATOM_OTERM* source_oterm = get_source_oterm(target_oterm->get_node(), source_name);
    if (source_oterm == nullptr) {
        // Warns only if both ends of the assignment are written exactly as the names being
        // checked. If the text was a pattern such as a|* and the pair in hand is a|x, the strings
        // differ and the pair is passed over silently.
        if (assign->get_from_str() == source_name && assign->get_target_str() == target_name) {
            gande_debug_printf("No path exists between %s and %s", source_name.c_str(), target_name.c_str());
            post(msg_WGANDE_GANDE_USER_ATOM_DUP_NO_PATH_EXISTS(source_name, target_name), mapped->get_node());
        }
        return true;
    }
    KRB_ATOM_NODE* source_atom = source_oterm->get_node();
    show_connections("Checking source connections (before)", source_atom);
    KRB_ATOM_OTERM* result =
        m_amu != nullptr ? perform_duplication_new_api(source_oterm, source_name, target_oterm, target_name, assign)
                         : perform_duplication(source_oterm, source_name, target_oterm, target_name, assign);
    if (result != nullptr) {
        show_connections("Checking old source connections(after)", source_atom);
        show_connections("Checking new source connections", result->get_node());
        // A copy met for the first time has no recorded origin and gets one now; a reused copy
        // already has it and is left alone. use_existing_duplicate compares these origins, so
        // without the entry a second assignment naming this copy would be turned away as a
        // possible illegal path.
        std::string root;
        if (!get_root_created_from_name(oterm_short_name(result), root)) {
            gande_debug_printf("Adding new node to created from map");
            // By short names, the names every look-up here uses.
            m_gande_env->get_atom_netlist()->add_new_atom_to_created_from_map(oterm_short_name(result),
                                                                             oterm_short_name(source_oterm));
        }
        // Done only on the path that edits through the design; with the utility in use this update
        // is not made from here.
        if (m_amu == nullptr && m_gande_env->has_atom_mod_drc())
            m_gande_env->get_atom_mod_drc()->update_atom_mod_info_for_duplicated_atom(source_atom, result->get_node());
        // Counts assignments that ended with a connected copy, so two assignments sharing one copy
        // add 2.
        ++m_duplication_count;
    }
    return true;
}

// The hierarchy in the assignment's value is dropped and the source atom's is used. With value
// x|foo_dup and source a|b|foo, the value shrinks to foo_dup, the prefix up to the last bar is
// a|b|, and the result is a|b|foo_dup. A source without a bar gives plain foo_dup.
std::string GANDE_USER_ATOM_DUP::duplicate_name(const KRB_ATOM_OTERM* source_oterm, const ZAL_ASSIGNMENT* assign) const
{
    std::string value = assign->get_value_str();
    if (const auto bar = value.rfind('|'); bar != std::string::npos) value.erase(0, bar + 1);
    const std::string source = atom_short_name(source_oterm->get_node());
    const auto bar = source.rfind('|');
    const std::string name = bar == std::string::npos ? value : source.substr(0, bar + 1) + value;
    if (m_show_all_debug) {
        gande_debug_printf("Changing assignment value to %s", name.c_str());
        gande_debug_printf("Calling GANDE_ATOM_MOD_DRC(%s)", source.c_str());
    }
    return name;
}

// Only the latest atom is remembered, which serves runs of assignments on one source. Asking for
// ids 7, 7, 9, 7 runs the check three times: for the first 7, for 9, and for the last 7, whose
// verdict was replaced by that of 9.
template <typename CHECK>
bool GANDE_USER_ATOM_DUP::may_modify(const KRB_ATOM_NODE* source, const std::string& source_name, CHECK check)
{
    const auto id = static_cast<std::uint32_t>(source->get_id());
    bool allowed = false;
    // Atom ids start at 0: only a verdict actually given counts.
    if (m_verdict_given && m_last_queried_atom == id) allowed = m_last_verdict;
    else allowed = check();
    m_verdict_given = true;
    m_last_queried_atom = id;
    m_last_verdict = allowed;
    if (!allowed) gande_debug_printf("Cannot touch atom %s", source_name.c_str());
    return allowed;
}

KRB_ATOM_OTERM* GANDE_USER_ATOM_DUP::use_existing_duplicate(KRB_ATOM_OTERM* existing, KRB_ATOM_OTERM* source_oterm,
                                                            const std::string& source_name,
                                                            KRB_ATOM_OTERM* target_oterm, const std::string& dup_name,
                                                            const std::string& target_name)
{
    // Both roots start as the names themselves, because get_root_created_from_name leaves its
    // output untouched for a name without an origin. With source a|foo and a copy a|foo_dup
    // created from it, both roots become a|foo and the target is connected. If the value names an
    // unrelated a|bar, the roots are a|foo and a|bar, and the request is refused.
    std::string source_root = source_name;
    std::string dup_root = dup_name;
    get_root_created_from_name(source_name, source_root);
    get_root_created_from_name(dup_name, dup_root);
    if (source_root == dup_root) {
        m_design->connect_oterm_based_on_path(source_oterm, target_oterm->get_node(), existing);
        return existing;
    }
    gande_debug_printf("Root source name %s, root value name %s", source_root.c_str(), dup_root.c_str());
    gande_debug_printf("Creating possible illegal path between %s and %s", dup_name.c_str(), target_name.c_str());
    post(msg_WGANDE_GANDE_USER_ATOM_DUP_POSSIBLE_ILLEGAL_PATH(dup_name, target_name), existing->get_node());
    return nullptr;
}

// Returns null if there is neither a parent name nor a namespace root to create under. The utility
// path then falls back to the plain string name.
ZAL_INSTANCE_NAME* GANDE_USER_ATOM_DUP::find_or_create_duplicate_iname(const KRB_ATOM_OTERM* source_oterm,
                                                                       const std::string& dup_name,
                                                                       const ZAL_ASSIGNMENT* assign)
{
    if (m_gande_env == nullptr) GANDE_INTERNAL_ERROR("m_gande_env", GANDE_USER_ATOM_DUP_SOURCE);
    const CMP_FACADE* cmp = m_gande_env->get_cmp();
    ZAL_NAMESPACE* name_space = cmp != nullptr ? cmp->get_cap_inst() : nullptr;
    // An instance name that already exists under this path is taken as it is, so no second one is
    // created beside it.
    if (name_space != nullptr && name_space->get_root() != nullptr)
        if (ZAL_INSTANCE_NAME* found = name_space->get_root()->find_in_descendants(dup_name, false, 1)) return found;
    ZAL_INSTANCE_NAME* source_name = source_oterm->get_instance_name();
    // The copy is placed next to the source terminal. A terminal without a name or a parent falls
    // back to the namespace root.
    ZAL_INSTANCE_NAME* parent = source_name != nullptr ? source_name->get_parent() : nullptr;
    if (parent == nullptr && name_space != nullptr) parent = name_space->get_root();
    if (parent == nullptr) return nullptr;
    // Only the last part of the value is passed on, since the parent already supplies the
    // hierarchy: x|foo_dup becomes foo_dup.
    std::string leaf = assign->get_value_str();
    if (const auto bar = leaf.rfind('|'); bar != std::string::npos) leaf.erase(0, bar + 1);
    return ZAL_INSTANCE_NAME::create_name(parent, leaf, ZAL_INSTANCE_NAME_FLAG(NAME_FLAG_SYNTHESIZED_CELL));
}

// Duplicates through the design's own routines. Permission is asked first, even if the copy exists
// already; then the copy is reused or built, connected, inserted, entered in the map and reported.
// Null means that the target was not moved.
KRB_ATOM_OTERM* GANDE_USER_ATOM_DUP::perform_duplication(KRB_ATOM_OTERM* source_oterm, const std::string& source_name,
                                                         KRB_ATOM_OTERM* target_oterm, const std::string& target_name,
                                                         ZAL_ASSIGNMENT* assign)
{
    check_duplication_arguments(source_oterm, target_oterm, assign);
    KRB_ATOM_NODE* source_atom = source_oterm->get_node();
    // The same output type serves three steps: the permission check, the duplication, and finding
    // the matching output on the new atom.
    const DB_OUTPUT_PORT_TYPE usage = source_oterm->get_any_usage_as();
    const std::string dup_name = duplicate_name(source_oterm, assign);
    // Runs only if may_modify holds no verdict for this atom. The type test comes first, so the
    // rule gate is not asked about other kinds of output.
    const bool allowed = may_modify(source_atom, source_name, [&]() {
        // Only logic-cell and register outputs can be copied; an assignment
        // on any other source is refused like an untouchable atom.
        return (usage == DB_COMB_OUT || usage == DB_REG_OUT) &&
               m_gande_env->get_atom_mod_drc()->atom_mod_allowed_for_operation(
                   source_oterm, LUZ_ATOM_MOD_OP_DUPLICATE, "Manual Logic Duplication", nullptr, nullptr, false);
    });
    if (!allowed) return nullptr;
    // A warning only, and the duplication goes on. Moving the single connection away leaves the
    // source with no load. The count is taken before the edit, over all outputs of the atom.
    if (get_number_of_fanouts(source_atom) == 1) {
        gande_debug_printf("Source atom only has one fanout %s", source_name.c_str());
        post(msg_WGANDE_GANDE_USER_ATOM_DUP_ONLY_ONE_FANOUT(source_name), source_atom);
    }
    KRB_ATOM_OTERM* result = nullptr;
    if (KRB_ATOM_OTERM* existing = get_string_to_oterm_map(dup_name)) {
        result = use_existing_duplicate(existing, source_oterm, source_name, target_oterm, dup_name, target_name);
    } else {
        gande_debug_printf("Duplicating atom %s", source_name.c_str());
        ZAL_INSTANCE_NAME* iname = find_or_create_duplicate_iname(source_oterm, dup_name, assign);
        gande_debug_printf("Calling GANDE_DESIGN::duplicate_oterm(%s, %s, %s)", source_name.c_str(),
                           target_name.c_str(), dup_name.c_str());
        // The copy takes the source's inputs: a copy without them would
        // compute nothing.
        KRB_ATOM_NODE* new_atom = m_design->duplicate_oterm(source_atom, usage, iname, true, false);
        KRB_ATOM_OTERM* new_oterm = new_atom != nullptr ? new_atom->get_output_term_by_type(usage) : nullptr;
        if (new_oterm != nullptr) {
            m_design->connect_oterm_based_on_path(source_oterm, target_oterm->get_node(), new_oterm);
            m_design->insert_atom(new_atom, true);
            // Entered only after the copy is connected and inserted, so a name found in the map
            // stands for a terminal that is in the netlist. Later assignments with the same value
            // take the reuse branch above.
            set_string_to_oterm_map(dup_name, new_oterm);
            // The report entry names the source as the origin and the copy as the destination.
            // Both carry the same port symbol because the copy was looked up by the source's
            // output type.
            GANDE_KUB_NETLIST_MOD mod(source_oterm->get_instance_name(), source_atom->get_wysiwyg_type(),
                                      GANDE_KUB_DUPLICATED_ACTION, GANDE_NO_TABLE, GANDE_KUB_NO_REASON, nullptr,
                                      nullptr, nullptr, nullptr);
            const BLIX port = KIP_TRANSLATOR::get_oport_symbol_by_type(usage);
            mod.set_output_port(port);
            mod.set_dest_node(new_oterm->get_instance_name());
            mod.set_dest_nep_type(new_atom->get_wysiwyg_type());
            mod.set_dest_output_port(port);
            m_kub_table->add_netlist_modification(mod);
            result = new_oterm;
        }
    }
    // Reached once the source has passed the permission check, whichever branch ran. A source that
    // was refused returns earlier and leaves the assignment unmarked.
    assign->set_flag(ZAL_ASSIGNMENT::FLAG_USED, nullptr);
    return result;
}

// Does the same job through the utility, which both answers whether an edit is possible and
// carries it out. An existing copy is looked up before any permission is asked, so reuse does not
// depend on the verdict for the source atom.
KRB_ATOM_OTERM* GANDE_USER_ATOM_DUP::perform_duplication_new_api(KRB_ATOM_OTERM* source_oterm,
                                                                 const std::string& source_name,
                                                                 KRB_ATOM_OTERM* target_oterm,
                                                                 const std::string& target_name,
                                                                 ZAL_ASSIGNMENT* assign)
{
    if (m_amu == nullptr) GANDE_INTERNAL_ERROR("m_amu != NULL", GANDE_USER_ATOM_DUP_SOURCE);
    check_duplication_arguments(source_oterm, target_oterm, assign);
    KRB_ATOM_NODE* source_atom = source_oterm->get_node();
    const DB_OUTPUT_PORT_TYPE usage = source_oterm->get_any_usage_as();
    const std::string dup_name = duplicate_name(source_oterm, assign);
    if (KRB_ATOM_OTERM* existing = get_string_to_oterm_map(dup_name)) {
        assign->set_flag(ZAL_ASSIGNMENT::FLAG_USED, nullptr);
        return use_existing_duplicate(existing, source_oterm, source_name, target_oterm, dup_name, target_name);
    }
    const bool allowed = may_modify(source_atom, source_name, [&]() {
        // In trial mode the call serves as a question, and no new atom is requested back. The mode
        // has to be off again before the lambda returns, since the same utility performs the real
        // duplication below.
        m_amu->set_trial_mode(true);
        const bool ok = m_amu->duplicate_atom(source_atom, nullptr, std::string());
        m_amu->set_trial_mode(false);
        return ok;
    });
    if (!allowed) return nullptr;
    assign->set_flag(ZAL_ASSIGNMENT::FLAG_USED, nullptr);

    gande_debug_printf("Duplicating atom %s", source_name.c_str());
    gande_debug_printf("Calling GANDE_DESIGN::duplicate_oterm(%s, %s, %s)", source_name.c_str(), target_name.c_str(),
                       dup_name.c_str());
    // The name is settled before the copy is made, so the utility receives the full path of the
    // instance name, or the computed string if none could be obtained.
    ZAL_INSTANCE_NAME* iname = find_or_create_duplicate_iname(source_oterm, dup_name, assign);
    KRB_ATOM_NODE* new_atom = nullptr;
    m_amu->duplicate_atom(source_atom, &new_atom, iname != nullptr ? iname->get_short_hpath() : dup_name);
    // Type alone may not single out an output, so the literal index of the source terminal is
    // passed too; the copy's terminal then corresponds to the one being replaced.
    KRB_ATOM_OTERM* new_oterm =
        new_atom != nullptr ? new_atom->get_output_term_by_type(usage, source_oterm->get_literal_index()) : nullptr;
    if (new_oterm == nullptr) return nullptr;
    if (iname != nullptr) new_oterm->set_instance_name(iname);

    // The move is rehearsed for the target node alone before it is made. If the utility declines,
    // the boundary warning is posted and null is returned, with the name not entered in the map.
    m_amu->set_trial_mode(true);
    const bool transferable = m_amu->transfer_fanouts(source_oterm, new_oterm, target_oterm->get_node());
    m_amu->set_trial_mode(false);
    if (!transferable) {
        MSG_POST* msg = msg_WGANDE_GANDE_USER_ATOM_DUP_ACROSS_BOUNDARY(source_name);
        msg->post();
        delete msg;
        return nullptr;
    }
    // The same call with trial mode off performs the move. Only after it does the copy become
    // available to later assignments through the map.
    m_amu->transfer_fanouts(source_oterm, new_oterm, target_oterm->get_node());
    set_string_to_oterm_map(dup_name, new_oterm);
    if (get_number_of_fanouts(source_atom) == 1) {
        gande_debug_printf("Source atom only has one fanout %s", source_name.c_str());
        post(msg_WGANDE_GANDE_USER_ATOM_DUP_ONLY_ONE_FANOUT(source_name), source_atom);
    }
    return new_oterm;
}

// Terminals without an instance name are left out, so they cannot be named as a source. Keys are
// the short names that oterm_short_name gives, the same form the look-ups use.
void GANDE_USER_ATOM_DUP::populate_string_to_oterm_map()
{
    if (m_gande_env == nullptr) GANDE_INTERNAL_ERROR("m_gande_env", GANDE_USER_ATOM_DUP_SOURCE);
    KRB_ATOM_NETLIST* netlist = m_gande_env->get_atom_netlist();
    if (netlist == nullptr) return;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        for (KRB_ATOM_OTERM* oterm : atom->oterms())
            if (oterm->get_instance_name() != nullptr) set_string_to_oterm_map(oterm_short_name(oterm), oterm);
}

void GANDE_USER_ATOM_DUP::set_string_to_oterm_map(const std::string& name, KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("atom_oterm", GANDE_USER_ATOM_DUP_SOURCE);
    // emplace keeps an existing entry: if two terminals share a short name, the first one met
    // stays and the later one is ignored.
    m_string_to_oterm_map->emplace(name, oterm);
}

// Null means an unknown name, which the callers use as an answer: an invalid source in
// process_assignment, a copy still to be made in the duplication routines.
KRB_ATOM_OTERM* GANDE_USER_ATOM_DUP::get_string_to_oterm_map(const std::string& name) const
{
    auto it = m_string_to_oterm_map->find(name);
    return it == m_string_to_oterm_map->end() ? nullptr : it->second;
}

// Looks only at what drives this node's inputs now. Once an assignment has moved an input to a
// copy, the old source is no longer found here unless it feeds another input. If several inputs
// share the source, the first match is returned.
KRB_ATOM_OTERM* GANDE_USER_ATOM_DUP::get_source_oterm(const KRB_ATOM_NODE* node, const std::string& name) const
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("atom_node", GANDE_USER_ATOM_DUP_SOURCE);
    for (const KRB_ATOM_ITERM* iterm : node->iterms()) {
        KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (source != nullptr && oterm_short_name(source) == name) return source;
    }
    return nullptr;
}

// Follows the origin links to the first ancestor. If c was created from b and b from a, asking for
// c sets root to a and returns true. Asking for a finds no origin, returns false and leaves root
// as the caller set it.
bool GANDE_USER_ATOM_DUP::get_root_created_from_name(const std::string& name, std::string& root) const
{
    if (m_gande_env == nullptr) GANDE_INTERNAL_ERROR("m_gande_env", GANDE_USER_ATOM_DUP_SOURCE);
    const KRB_ATOM_NETLIST* netlist = m_gande_env->get_atom_netlist();
    if (netlist == nullptr) return false;
    std::string current = name;
    bool found = false;
    for (int step = 0; step < MAX_CREATED_FROM_CHAIN; ++step) {
        const std::string& from = netlist->get_created_from_name(current);
        // A name recorded as its own origin ends the walk like a missing one; longer loops are
        // stopped by the step limit.
        if (from.empty() || from == current) break;
        found = true;
        current = from;
    }
    if (found) root = current;
    return found;
}

// Sums the loads over every output, not just the one being duplicated. An atom with one load on
// each of two outputs counts 2 and so draws no single-fanout warning.
int GANDE_USER_ATOM_DUP::get_number_of_fanouts(const KRB_ATOM_NODE* node) const
{
    int count = 0;
    for (const KRB_ATOM_OTERM* oterm : node->oterms()) count += oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL);
    return count;
}

// The null check precedes the switch, so a missing node is an internal error even when the listing
// is off.
void GANDE_USER_ATOM_DUP::show_connections(const char* label, const KRB_ATOM_NODE* node) const
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("atom_node", GANDE_USER_ATOM_DUP_SOURCE);
    if (!m_show_connections) return;
    gande_debug_printf("%s", label);
    // One name stands for the whole atom: on multi-output atoms every printed line uses the
    // preferred output, whichever output really drives the load.
    const std::string node_name = oterm_short_name(node->get_preferred_oterm());
    for (const KRB_ATOM_ITERM* iterm : node->iterms())
        if (const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL))
            gande_debug_printf("%s -> %s", oterm_short_name(source).c_str(), node_name.c_str());
    for (const KRB_ATOM_OTERM* oterm : node->oterms())
        for (const KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
            gande_debug_printf("%s -> %s", node_name.c_str(), oterm_short_name(load->get_node()->get_preferred_oterm()).c_str());
}
