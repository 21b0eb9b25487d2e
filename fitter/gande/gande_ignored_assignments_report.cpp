/*
 * Finds the assignments that the compile did not use and lists them in a table of the fitter
 * report, followed by one warning message. The public class forwards to an implementation whose
 * constructor picks the variable types to watch and clears old marks of a few types, so it has to
 * exist before the work that sets those marks. Callers may add entries at any time, and flush adds
 * the assignments whose visited mark is still unset in each partition. The mark on the assignment
 * is thus the link between the compile and the report. After writing, flush empties the list so
 * that the object can be used again.
 */
#include "fitter/gande/gande_ignored_assignments_report.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE = "fitter/gande/gande_ignored_assignments_report";

// Variable types whose visited mark is cleared when a report is made.
constexpr int CLEARED_TYPES[] = {197, 198, 199};
constexpr int FILE_CATEGORY_SETTINGS = 1;
constexpr int FILE_CATEGORY_COMPILER_KEPT = 5;
constexpr int ENTITY_SECTION_TYPE = 0;
constexpr int FLAG_DERIVED_3 = 3;
constexpr int FLAG_FROM_NETLIST = ZAL_ASSIGNMENT::FLAG_FROM_NETLIST;
constexpr int FLAG_GENERATED = ZAL_ASSIGNMENT::FLAG_GENERATED;
constexpr int FLAG_DEFAULT = ZAL_ASSIGNMENT::FLAG_DEFAULT;
// The visited mark is the library's FLAG_USED bit; an assignment of a watched type that has a
// target and lacks this bit is a candidate for the report.
constexpr int FLAG_VISITED = ZAL_ASSIGNMENT::FLAG_USED;
// Any one of these on the file of an entity makes its whole component count as an IP file in
// collect_from_partition.
constexpr int IP_FILE_FLAGS[] = {5, 12, 13};
constexpr int SOURCE_ARGUMENT = WOB_ARGUMENT_TYPE_TARGET;

// Every section held by a collection, subsections included, in order.
void for_each_section(const ZAL_SECTION_COL& holder, const std::function<void(ZAL_SECTION&)>& visit)
{
    // A section is visited before its subsections, and these before the next section on the same
    // level.
    for (const auto& section : holder.sections()) {
        visit(*section);
        for_each_section(*section, visit);
    }
}

std::string short_path(const ZAL_OPTION_TARGET* target)
{
    // The cast also turns a null target into null, so a missing target and one that is no instance
    // name both give an empty string.
    const auto* name = dynamic_cast<const ZAL_INSTANCE_NAME*>(target);
    return name != nullptr ? name->get_short_hpath(0) : std::string();
}

// The names of an atom: its own output's name first, then its instance
// name and the names of its outputs.
std::vector<const ZAL_INSTANCE_NAME*> names_of(const KRB_ATOM_NODE* atom)
{
    std::vector<const ZAL_INSTANCE_NAME*> names;
    // Drops null and repeated names while keeping the order in which they were first seen; an
    // output often has the same name object as the atom.
    auto add = [&names](const ZAL_INSTANCE_NAME* name) {
        if (name == nullptr) return;
        for (const ZAL_INSTANCE_NAME* n : names)
            if (n == name) return;
        names.push_back(name);
    };
    if (const KRB_ATOM_OTERM* own = atom->get_preferred_oterm()) add(own->get_instance_name());
    add(atom->get_instance_name());
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (oterm != nullptr) add(oterm->get_instance_name());
    return names;
}

} // namespace

// One line of the report to come. The three pointers are borrowed, and the atom and the honoured
// assignment may be null, as they are for the entries found by the scan.
class GANDE_IGNORED_ASSIGNMENT_ENTRY {
public:
    GANDE_IGNORED_ASSIGNMENT_ENTRY(KRB_ATOM_NODE* atom, ZAL_ASSIGNMENT* ignored, ZAL_ASSIGNMENT* honoured)
        : m_atom(atom), m_ignored(ignored), m_honoured(honoured)
    {
    }
    KRB_ATOM_NODE* get_atom() const { return m_atom; }
    ZAL_ASSIGNMENT* get_ignored_assignment() const { return m_ignored; }
    ZAL_ASSIGNMENT* get_honoured_assignment() const { return m_honoured; }

private:
    KRB_ATOM_NODE* m_atom;
    ZAL_ASSIGNMENT* m_ignored;
    ZAL_ASSIGNMENT* m_honoured;
};

// Collects entries, decides which assignments went unused, and writes them out. Entries are owned
// through raw pointers and freed by flush or by the destructor, whichever comes first.
class GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL {
public:
    GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL();
    ~GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL();

    void add(ZAL_ASSIGNMENT* ignored, ZAL_ASSIGNMENT* honoured, KRB_ATOM_NODE* atom);
    void flush(bool fit_succeeded);

private:
    bool is_tracked(int variable) const { return m_tracked_types.count(variable) != 0; }
    void debug_assignment(const char* what, const ZAL_ASSIGNMENT& assignment) const;
    void collect_from_all_partitions(bool fit_succeeded);
    void collect_from_partition(ZAL_NAMESPACE* ns, ZAL_SECTION* chip, bool fit_succeeded);
    void build_netlist_name_set();
    void mark_name(const ZAL_INSTANCE_NAME* name);
    bool in_name_set(const ZAL_INSTANCE_NAME* name) const;
    void mark_netlist_options();
    bool is_possible_duplicate(const ZAL_ASSIGNMENT& assignment) const;
    void write_table();

    // Kept in the order of adding, which is also the order of the table's rows.
    std::vector<GANDE_IGNORED_ASSIGNMENT_ENTRY*> m_entries;
    // The assignments that have an entry in m_entries. The two are filled and emptied together,
    // otherwise an assignment would be lost or listed twice.
    std::set<ZAL_ASSIGNMENT*> m_ignored;
    // Filled once by the constructor; an assignment of a type outside this set is not picked up by
    // the scan, though add takes it.
    std::set<int> m_tracked_types;
    bool m_debug;
    // One bit per instance-name id, set when the name or a member of its group occurs in the
    // netlist. It is made afresh at the start of each collection.
    std::vector<bool> m_name_set;
};

GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL()
    : m_debug(cfg_is_on("gande_ignored_assignments_report_debug", false))
{
    for (int variable = WOB_VARIABLE_TYPE_NONE + 1; variable < WOB_VARIABLE_TYPE_MAX; ++variable) {
        // Two categories are watched; a variable of another one is passed over whatever targets it
        // takes.
        const int category = wob_get_file_category(variable);
        if (category != FILE_CATEGORY_SETTINGS && category != FILE_CATEGORY_COMPILER_KEPT) continue;
        // The loop serves as a test that the variable has at least one section type; the type
        // itself is not looked at and the first round settles the matter.
        for (int section_type : wob_get_variable_section_types(variable)) {
            (void)section_type;
            if (wob_variable_takes_target(variable)) {
                m_tracked_types.insert(variable);
                break;
            }
        }
    }

    GANDE_ENV* env = GANDE_ENV::get_env();
    // Without a hub there are no marks to clear, but the set of watched types is complete by now.
    if (env == nullptr) return;
    // Resets the mark for the types in CLEARED_TYPES when a target is given. Marks on other
    // assignments are left, so a use recorded before this object was made still counts for them.
    auto clear_marks = [](ZAL_SECTION& section) {
        for (const auto& assignment : section.assignments())
            for (int type : CLEARED_TYPES)
                if (assignment->get_wob_type() == type && !assignment->get_target_str().empty())
                    assignment->clear_flag(FLAG_VISITED);
    };
    if (KRB_CHIP_DB_ENTRY* chip_entry = env->get_chip_db_entry())
        if (ZAL_CHIP* chip = chip_entry->get_chip()) clear_marks(*chip);
    // The chip section above is cleared on its own level, while the source components are cleared
    // with all their subsections.
    ZAL_NAMESPACE* ns = env->get_cmp() != nullptr ? env->get_cmp()->get_cap_inst() : nullptr;
    if (ns != nullptr)
        for (const auto& component : ns->get_source_components()->components()) for_each_section(*component, clear_marks);
}

GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::~GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL()
{
    for (GANDE_IGNORED_ASSIGNMENT_ENTRY* entry : m_entries) delete entry;
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::debug_assignment(const char* what, const ZAL_ASSIGNMENT& a) const
{
    gande_debug_printf("GANDE_IGNORED_ASSIGNMENTS_REPORT %s set %s of %s from [%s] to [%s]", what,
                       wob_get_variable_user_name(a.get_wob_type()).c_str(), a.get_value_str().c_str(),
                       a.get_from_str().c_str(), a.get_target_str().c_str());
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::add(ZAL_ASSIGNMENT* ignored, ZAL_ASSIGNMENT* honoured, KRB_ATOM_NODE* atom)
{
    if (ignored == nullptr) GANDE_INTERNAL_ERROR("ignored_assignment != NULL", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
    // The first entry for an assignment wins. If it is added with one atom and later with another,
    // the second call changes nothing, and the scan in flush cannot repeat it either.
    if (!m_ignored.insert(ignored).second) return;
    m_entries.push_back(new GANDE_IGNORED_ASSIGNMENT_ENTRY(atom, ignored, honoured));
    if (!m_debug) return;
    debug_assignment("Unvisited", *ignored);
    for (const auto& option : ignored->options())
        gande_debug_printf("    Generated option s from [%s] to [%s]", short_path(option->get_from_target()).c_str(),
                           short_path(option->get_target()).c_str());
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::mark_name(const ZAL_INSTANCE_NAME* name)
{
    // Marks the name and then each group above it, so that an assignment made to a group counts as
    // present when one member is. For a name with id 12 in a group with id 7, both bits are set.
    for (; name != nullptr; name = name->get_group()) {
        const std::uint32_t id = zal_get_current_name_mgr()->get_iname_id(name);
        // Ids may be given out after the set was sized: with 30 entries, id 40 grows it to 41.
        if (id >= m_name_set.size()) m_name_set.resize(id + 1, false);
        m_name_set[id] = true;
    }
}

bool GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::in_name_set(const ZAL_INSTANCE_NAME* name) const
{
    if (name == nullptr) return false;
    const std::uint32_t id = zal_get_current_name_mgr()->get_iname_id(name);
    // An id past the end belongs to a name that was not marked, so it reads as absent and not as
    // an error.
    return id < m_name_set.size() && m_name_set[id];
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::build_netlist_name_set()
{
    // Sized to the next free id, so the names known now fit without growing; the assign also wipes
    // the bits of an earlier collection.
    m_name_set.assign(zal_get_current_name_mgr()->get_next_iname_id(), false);
    const KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
    if (netlist == nullptr) return;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        for (const ZAL_INSTANCE_NAME* name : names_of(atom)) mark_name(name);
}

// Sets the visited mark on the options that apply to names in the netlist. It relies on
// build_netlist_name_set having run, since point-to-point options are checked against that set.
void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::mark_netlist_options()
{
    const KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
    if (netlist == nullptr) return;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        for (const ZAL_INSTANCE_NAME* name : names_of(atom)) {
            for (int variable : m_tracked_types) {
                // Variables without a source take the short way: the result of the lookup is not
                // needed, because the mark it leaves is what counts.
                if (!wob_variable_takes_src_dest(variable)) {
                    // The lookup itself marks the option that applies.
                    ZAL_OPTION::get_option(name, variable, true, ZAL_PROCESSING_MARK_VISITED);
                    continue;
                }
                // A point-to-point option counts only when its source is in
                // the netlist too.
                for (ZAL_OPTION* option : ZAL_OPTION::get_multi_options(name, variable, ZAL_PROCESSING_NONE, false)) {
                    ZAL_ASSIGNMENT* assignment = option->get_assignment();
                    const auto* from = dynamic_cast<const ZAL_INSTANCE_NAME*>(option->get_from_target());
                    // An option without a source is marked at once. One with a source needs that
                    // source in the name set and the assignment flagged as from the netlist. If it
                    // runs from a to b and a is not in the netlist, the assignment stays unmarked.
                    if (option->get_from_target() == nullptr ||
                        (in_name_set(from) && assignment->test_flag(FLAG_FROM_NETLIST)))
                        assignment->set_flag(FLAG_VISITED);
                }
            }
        }
    }
}

// Tells whether an unused assignment merely repeats another on a name that is gone. Say a and b
// have the same section, type and value, a is set on x2, and b on x. If x2 is not in the netlist,
// is derived from x, and both options have the same source, a is a possible duplicate.
bool GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::is_possible_duplicate(const ZAL_ASSIGNMENT& a) const
{
    // Both sides of the comparison must carry the generated flag and neither of the other two.
    auto generated_alone = [](const ZAL_ASSIGNMENT& x) {
        return x.test_flag(FLAG_GENERATED) && !x.test_flag(FLAG_DERIVED_3) && !x.test_flag(FLAG_FROM_NETLIST);
    };
    const ZAL_SECTION* section = a.get_section();
    if (section == nullptr || !generated_alone(a)) return false;
    for (const auto& b : section->assignments()) {
        // Type and value are compared before the options are gone through; the assignment itself
        // is left out so that it cannot be its own duplicate.
        if (b.get() == &a || !generated_alone(*b) || b->get_wob_type() != a.get_wob_type() ||
            b->get_value_str() != a.get_value_str())
            continue;
        for (const auto& option : a.options()) {
            const ZAL_INSTANCE_NAME* target = option->cast_target_to_iname();
            // A target that is in the netlist is no leftover, so an option on it cannot make the
            // assignment a duplicate.
            if (target == nullptr || in_name_set(target)) continue;
            const ZAL_INSTANCE_NAME* origin = target->get_derived_from();
            // A name that is its own origin says nothing about another name and is passed over.
            if (origin == nullptr || origin == target) continue;
            for (const auto& other : b->options())
                if (other->cast_target_to_iname() == origin && other->get_from_target() == option->get_from_target())
                    return true;
        }
    }
    return false;
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::collect_from_partition(ZAL_NAMESPACE* ns, ZAL_SECTION* chip,
                                                                    bool fit_succeeded)
{
    const bool skip_ip_family = GANDE_CONFIG::once(
        "gande_ignored_assignments_report_skip_assignments_not_in_family_for_ip_files", true);
    const bool skip_duplicates =
        GANDE_CONFIG::once("gande_ignored_assignments_report_skip_possible_duplicated_assignments", true);
    GANDE_ENV* env = GANDE_ENV::get_env();
    const GANDE_ECO* eco = env->get_eco();
    if (eco == nullptr) GANDE_INTERNAL_ERROR("eco != 0", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
    const bool periphery_only = env->get_cmp() != nullptr && env->get_cmp()->is_periphery_only_compile();
    // The marks are taken as the compile left them just when the fit succeeded and the compile is
    // neither an ECO nor periphery-only. In the other cases, a failed fit for one, the netlist is
    // matched against the options first, so that those that apply are not reported as ignored.
    if (!(fit_succeeded && !eco->is_eco_compile() && !periphery_only)) mark_netlist_options();

    // Both chip and component assignments must pass this test; one without a target is neither
    // reported nor printed.
    auto judged = [this](const ZAL_ASSIGNMENT& a) {
        return is_tracked(a.get_wob_type()) && !a.get_target_str().empty();
    };
    // The chip's assignments are judged by the mark alone; the family and duplicate tests below
    // are for source components.
    if (chip != nullptr)
        for (const auto& assignment : chip->assignments()) {
            if (!judged(*assignment)) continue;
            if (!assignment->test_flag(FLAG_VISITED))
                add(assignment.get(), nullptr, nullptr);
            else if (m_debug)
                debug_assignment("Visited", *assignment);
        }
    if (ns == nullptr) return;
    // The component decides about the family test, so the IP flag is worked out once before its
    // sections are walked.
    for (const auto& component : ns->get_source_components()->components()) {
        bool ip_file = false;
        if (skip_ip_family)
            for (const ZAL_ENTITY& entity : component->get_entities())
                for (int flag : IP_FILE_FLAGS)
                    if (entity.get_file() != nullptr && entity.get_file()->test_flag(flag)) ip_file = true;
        for_each_section(*component, [&](ZAL_SECTION& section) {
            for (const auto& assignment : section.assignments()) {
                if (!judged(*assignment)) continue;
                // In an IP file, a variable that does not include the current family is left out,
                // and so is a possible duplicate in any file. The duplicate test comes last as it
                // compares against the whole section.
                const bool skipped =
                    (ip_file && !wob_variable_includes_family(assignment->get_wob_type(), env->get_internal_family_code())) ||
                    (skip_duplicates && is_possible_duplicate(*assignment));
                // A skipped assignment takes the second branch, so in debug mode it is printed
                // with the visited ones.
                if (!assignment->test_flag(FLAG_VISITED) && !skipped)
                    add(assignment.get(), nullptr, nullptr);
                else if (m_debug)
                    debug_assignment("Visited", *assignment);
            }
        });
    }
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::collect_from_all_partitions(bool fit_succeeded)
{
    // Has to come first: the marking of options and the duplicate test both read the name set.
    build_netlist_name_set();
    GANDE_ENV* env = GANDE_ENV::get_env();
    TOV_ROOT* root = TOV_ROOT::get();
    const TOV_DESIGN* design =
        root != nullptr && env->get_cmp() != nullptr ? root->get_design(env->get_cmp()->get_revision_name()) : nullptr;
    const TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    // Without a top partition the scan adds nothing, but entries added earlier by callers remain
    // and flush still writes them.
    if (top == nullptr) return;
    for (TOV_PARTITION* partition : top->tree()) {
        ZAL_NAMESPACE* ns = partition->get_zal();
        collect_from_partition(ns, ns != nullptr ? ns->get_chip() : nullptr, fit_succeeded);
    }
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::flush(bool fit_succeeded)
{
    GEN_PROFILER bin("GANDE", "GANDE Generate Ignored Assignments Report");
    const bool enabled = GANDE_CONFIG::once("gande_ignored_assignments_report", true);
    // With the report switched off, the entries stay in the list until the destructor frees them.
    if (!enabled) return;
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("gande_env != NULL", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
    collect_from_all_partitions(fit_succeeded);
    // Nothing ignored means no table and no warning. A table from an earlier flush is then left in
    // its folder.
    if (m_entries.empty()) return;
    if (env->get_design() == nullptr) GANDE_INTERNAL_ERROR("design != NULL", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
    write_table();

    GANDE_MSGR msgr(env);
    msgr.add_msg(msg_WGANDE_GANDE_IGNORED_ASSIGNMENT(), nullptr, nullptr);
    msgr.post();
    // Both containers are emptied together. If m_ignored kept its contents, a later flush would
    // treat those assignments as already listed and leave them out.
    for (GANDE_IGNORED_ASSIGNMENT_ENTRY* entry : m_entries) delete entry;
    m_entries.clear();
    m_ignored.clear();
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL::write_table()
{
    KUB_REPORT* report = GANDE_ENV::get_env()->get_cmp() != nullptr ? GANDE_ENV::get_env()->get_cmp()->get_report()
                                                                      : nullptr;
    // The table goes into the folder that is current at this moment, so flush has to be called
    // while the right report folder is open.
    KUB_FOLDER_OBJECT* fitter_folder = report != nullptr ? report->get_current_folder() : nullptr;
    if (fitter_folder == nullptr) GANDE_INTERNAL_ERROR("fitter_folder != NULL", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);

    const std::vector<std::string> ignored_columns = {
        KUB_IGNORED_ASSIGNMENTS_IGNORED_ENTITY, KUB_IGNORED_ASSIGNMENTS_IGNORED_FROM,
        KUB_IGNORED_ASSIGNMENTS_IGNORED_TO, KUB_IGNORED_ASSIGNMENTS_IGNORED_VALUE,
        KUB_IGNORED_ASSIGNMENTS_IGNORED_SOURCE};
    const std::vector<std::string> honoured_columns = {
        KUB_IGNORED_ASSIGNMENTS_HONORED_ENTITY, KUB_IGNORED_ASSIGNMENTS_HONORED_FROM,
        KUB_IGNORED_ASSIGNMENTS_HONORED_TO, KUB_IGNORED_ASSIGNMENTS_HONORED_VALUE,
        KUB_IGNORED_ASSIGNMENTS_HONORED_SOURCE};
    // Makes a table whose first row is the header. The unique_ptr keeps it until it is published,
    // so a table that is not handed on is freed on return.
    auto make_table = [](const char* name, const char* error, std::vector<std::string> header) {
        std::unique_ptr<KUB_TABLE_OBJECT> table(kub_create_table(name));
        if (table == nullptr) GANDE_INTERNAL_ERROR(error, GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
        table->add_row(kub_create_row(header));
        return table;
    };
    // The main header has 6 columns, the name plus the five ignored ones. The conflicts header
    // adds the five honoured ones for 11, and the node header has 12 with the node column.
    std::vector<std::string> main_header = {KUB_IGNORED_ASSIGNMENTS_IGNORED_NAME};
    main_header.insert(main_header.end(), ignored_columns.begin(), ignored_columns.end());
    std::vector<std::string> conflicts_header = main_header;
    conflicts_header.insert(conflicts_header.end(), honoured_columns.begin(), honoured_columns.end());
    std::vector<std::string> node_header = {KUB_IGNORED_ASSIGNMENTS_IGNORED_NAME, KUB_IGNORED_ASSIGNMENTS_NODE};
    node_header.insert(node_header.end(), ignored_columns.begin(), ignored_columns.end());
    node_header.insert(node_header.end(), honoured_columns.begin(), honoured_columns.end());
    std::unique_ptr<KUB_TABLE_OBJECT> table = make_table(KUB_IGNORED_ASSIGNMENTS_TABLE, "table_object", main_header);
    // The conflict tables are made with the main one but not published.
    const std::unique_ptr<KUB_TABLE_OBJECT> conflicts =
        make_table(KUB_IGNORED_ASSIGNMENTS_CONFLICTS_TABLE, "table_object_conflicts", conflicts_header);
    const std::unique_ptr<KUB_TABLE_OBJECT> conflicts_node =
        make_table(KUB_IGNORED_ASSIGNMENTS_CONFLICTS_TABLE_NODE, "table_object_conflicts_node", node_header);

    for (const GANDE_IGNORED_ASSIGNMENT_ENTRY* entry : m_entries) {
        if (entry == nullptr) GANDE_INTERNAL_ERROR("entry", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
        if (entry->get_ignored_assignment() == nullptr) GANDE_INTERNAL_ERROR("entry->get_ignored_assignment()", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
        const ZAL_ASSIGNMENT* ignored_assignment = entry->get_ignored_assignment();
        const ZAL_SECTION* section = ignored_assignment->get_section();
        if (section == nullptr) GANDE_INTERNAL_ERROR("section != NULL", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
        // The entity cell is filled when the section sits directly in an entity section; under
        // another kind of parent, or none, it stays blank.
        const auto* parent = dynamic_cast<const ZAL_SECTION*>(section->get_parent());
        const std::string entity =
            parent != nullptr && parent->get_type() == ENTITY_SECTION_TYPE ? parent->get_name() : std::string();
        // The first match decides: default, then generated, then the source argument, and
        // otherwise this initial text. An assignment flagged both default and generated is shown
        // as default.
        std::string source = KUB_IGNORED_ASSIGNMENTS_SOURCE_WXB;
        if (ignored_assignment->test_flag(FLAG_DEFAULT))
            source = KUB_IGNORED_ASSIGNMENTS_SOURCE_DEFAULT;
        else if (ignored_assignment->test_flag(FLAG_GENERATED))
            source = KUB_IGNORED_ASSIGNMENTS_SOURCE_COMPILER_OR_HDL;
        else if (ignored_assignment->get_arguments().has_argument(SOURCE_ARGUMENT))
            source = ignored_assignment->get_arguments().get_argument(SOURCE_ARGUMENT);
        // The six cells follow the order of main_header: name, entity, from, to, value, source. A
        // column added to one has to be added to the other at the same place.
        KUB_TABLE_ROW* table_row = kub_create_row(std::vector<std::string>{
            wob_get_variable_ui_name_string(ignored_assignment->get_wob_type()), entity,
            ignored_assignment->get_from_str(), ignored_assignment->get_target_str(),
            ignored_assignment->get_value_str(), source});
        if (table_row == nullptr) GANDE_INTERNAL_ERROR("table_row", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
        table->add_row(table_row);
    }
    // A table of the same name from an earlier flush is taken out first, so that the new one
    // replaces it.
    fitter_folder->remove_object_from_list(table->get_name());
    // From here on the folder holds the table, and release keeps the unique_ptr from freeing it on
    // return.
    fitter_folder->add_object_to_list(table.release());
}

GANDE_IGNORED_ASSIGNMENTS_REPORT::GANDE_IGNORED_ASSIGNMENTS_REPORT()
    : m_impl(new GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL())
{
}

GANDE_IGNORED_ASSIGNMENTS_REPORT::~GANDE_IGNORED_ASSIGNMENTS_REPORT()
{
    if (m_impl == nullptr) GANDE_INTERNAL_ERROR("m_impl", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
    // The entries not yet flushed go with the implementation and are not reported.
    delete m_impl;
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT::add_ignored_assignment(ZAL_ASSIGNMENT* ignored, ZAL_ASSIGNMENT* honoured,
                                                              KRB_ATOM_NODE* atom)
{
    m_impl->add(ignored, honoured, atom);
}

// Reduces options to the assignments they come from, so two ignored options of one assignment end
// up as a single entry. The honoured option may be null, but when given it must have an
// assignment.
void GANDE_IGNORED_ASSIGNMENTS_REPORT::add_ignored_assignment(ZAL_OPTION* ignored, ZAL_OPTION* honoured,
                                                              KRB_ATOM_NODE* atom)
{
    if (ignored == nullptr) GANDE_INTERNAL_ERROR("ignored_option != 0", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
    if (ignored->get_assignment() == nullptr) GANDE_INTERNAL_ERROR("ignored_option->get_assignment() != 0", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
    if (honoured != nullptr && honoured->get_assignment() == nullptr)
        GANDE_INTERNAL_ERROR("option->get_assignment() != 0", GANDE_IGNORED_ASSIGNMENTS_REPORT_SOURCE);
    m_impl->add(ignored->get_assignment(), honoured != nullptr ? honoured->get_assignment() : nullptr, atom);
}

void GANDE_IGNORED_ASSIGNMENTS_REPORT::flush(bool fit_succeeded)
{
    m_impl->flush(fit_succeeded);
}
