// veltrim fit DESIGN.json [--part NAME] [--progress | --no-progress]: loads
// a design into a compile of the part and shows what it holds: atoms by
// type, partitions and assignments, as report tables. Progress lines (each
// stage's start and time, and the placer's and router's state every few
// seconds) go to the standard error when it is a terminal or --progress
// asks for them.
#include "host/host_app.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_quickmend/quickmend_values.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal.h"
#include "fitter_boxal/boxal_progress.h"
#include "kfm_msg/msg.h"
#include "koj_lof/lof_interface.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_description.h"
#include "vrl/dax/dax_switch_support.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include <unistd.h>


namespace {

void post_error(const std::string& text)
{
    MSG_E msg;
    msg.fill_text(text);
    msg.post();
}

void post_warning(const std::string& text)
{
    MSG_W msg;
    msg.fill_text(text);
    msg.post();
}

const char* kind_name(const TOV_PARTITION* p)
{
    switch (p->get_kind()) {
    case TOV_PARTITION::KIND_RECONFIGURABLE: return "reconfigurable";
    case TOV_PARTITION::KIND_RESERVED_CORE: return "reserved core";
    case TOV_PARTITION::KIND_FUSA: return "functional safety";
    case TOV_PARTITION::KIND_PERIPHERY_REUSE: return "periphery reuse";
    default: return "standard";
    }
}

// Atoms of a netlist and of the child netlists of its blackboxes that are
// not partitions of their own; blackboxes count as atoms of their netlist.
int count_atoms(const KRB_ATOM_NETLIST* netlist, const std::vector<TOV_PARTITION*>& partitions)
{
    if (!netlist) return 0;
    int atoms = 0;
    std::function<void(const KRB_ATOM_NETLIST*)> walk = [&](const KRB_ATOM_NETLIST* n) {
        atoms += n->size();
        for (KRB_ATOM_BLACKBOX* box : n->blackboxes()) {
            const KRB_ATOM_NETLIST* child = box->get_child_netlist();
            bool own = child != nullptr;
            for (TOV_PARTITION* p : partitions)
                if (p->get_netlist() == child) own = false;
            if (own) walk(child);
        }
    };
    walk(netlist);
    return atoms;
}

KUB_TABLE_OBJECT* atoms_table(const KRB_ATOM_NETLIST* top)
{
    std::map<std::string, int> by_type;
    int total = 0;
    for (KRB_ATOM_NODE* atom : top->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        ++by_type[KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type())];
        ++total;
    }
    KUB_TABLE_OBJECT* table = kub_create_table("Atoms by Type");
    table->add_row(kub_create_row({"Atom Type", "Count", KUB_ROW_END}));
    for (const auto& [type, count] : by_type) table->add_row(kub_create_row({type, std::to_string(count)}));
    table->set_footer("Total: " + std::to_string(total) + " atoms");
    return table;
}

KUB_TABLE_OBJECT* partitions_table(const TOV_DESIGN* design)
{
    KUB_TABLE_OBJECT* table = kub_create_table("Partitions");
    table->add_row(kub_create_row({"Partition", "Parent", "Hierarchy", "Kind", "Atoms", KUB_ROW_END}));
    std::vector<TOV_PARTITION*> all = design->get_partitions();
    for (TOV_PARTITION* p : design->get_top_partition()->tree()) {
        std::string hierarchy = p->is_top() ? "(top)" : p->get_instance_name()->get_short_hpath();
        table->add_row(kub_create_row({p->get_name(), p->get_parent() ? p->get_parent()->get_name() : "-", hierarchy,
                                       kind_name(p), std::to_string(count_atoms(p->get_netlist(), all))}));
    }
    return table;
}

std::string section_text(const ZAL_SECTION* section)
{
    std::string type = wob_section_type_to_string(section->get_type());
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return section->get_name().empty() ? type : type + " " + section->get_name();
}

KUB_TABLE_OBJECT* assignments_table(ZAL_NAMESPACE* ns)
{
    KUB_TABLE_OBJECT* table = kub_create_table("Assignments");
    table->add_row(kub_create_row({"Setting", "Target", "Value", "Section", "Applied To", KUB_ROW_END}));
    int count = 0;
    std::function<void(const ZAL_SECTION_COL&)> walk = [&](const ZAL_SECTION_COL& col) {
        for (const auto& s : col.sections()) {
            for (const auto& a : s->assignments()) {
                std::string target = a->get_target_str().empty() ? "(project)" : a->get_target_str();
                if (!a->get_from_str().empty()) target = a->get_from_str() + " -> " + target;
                size_t bound = a->options().size();
                std::string applied = a->get_target_str().empty() ? "project"
                                      : bound == 0 ? "nothing"
                                      : bound == 1 ? "1 node"
                                                   : std::to_string(bound) + " nodes";
                table->add_row(kub_create_row({wob_get_variable_user_name(a->get_wob_type()), target,
                                               a->get_value_str(), section_text(s.get()), applied}));
                ++count;
            }
            walk(*s);
        }
    };
    walk(*ns);
    table->set_footer("Total: " + std::to_string(count) + " assignments");
    return table;
}

const char* const FIT_USAGE = "veltrim fit DESIGN.json [--part NAME] [--progress | --no-progress]";

// Ends the fit's progress lines however the fit ends.
struct PROGRESS_SCOPE {
    explicit PROGRESS_SCOPE(bool on) { BOXAL_PROGRESS::start(on ? &std::cerr : nullptr); }
    ~PROGRESS_SCOPE() { BOXAL_PROGRESS::stop(); }
    PROGRESS_SCOPE(const PROGRESS_SCOPE&) = delete;
    PROGRESS_SCOPE& operator=(const PROGRESS_SCOPE&) = delete;
};


// A design with a quickmend section is recompiled on top of the previous fit
// the section describes: its routed snapshot counts as committed, and the
// recompile request gets the section's hints, changed routing and
// assignments. False after posting the error for a section the compile
// cannot take.
static bool start_quickmend(const KRB_DESIGN_DESCRIPTION& design, CMP_FACADE* cmp, std::ostream& out)
{
    const KRB_DESIGN_QUICKMEND& qm = design.quickmend;
    if (qm.limits_recompile_partitions) {
        TOV_DESIGN* tov = TOV_ROOT::get()->get_design();
        for (const std::string& path : qm.recompile_partitions) {
            bool known = path.empty();
            for (const TOV_PARTITION* partition : tov != nullptr ? tov->get_partitions() : std::vector<TOV_PARTITION*>())
                if (const ZAL_INSTANCE_NAME* name = partition->get_instance_name();
                    name != nullptr && name->get_short_hpath() == path)
                    known = true;
            if (!known) {
                post_error("Design " + design.name + ": quickmend member \"recompile_partitions\" names partition \"" +
                           path + "\", which the design does not have");
                return false;
            }
        }
    }
    cmp->set_quickmend_compile(true);
    if (TOV_DESIGN* tov = TOV_ROOT::get()->get_design()) tov->add_committed_snapshot(TOV_STATE::ROUTED);
    QUICKMEND_REQUEST::reset();
    for (const KRB_DESIGN_QUICKMEND::HINT& hint : design.quickmend.hints)
        QUICKMEND_REQUEST::set_placer_hint(hint.partition, hint.atom,
                                           QUICKMEND_PLACER_HINT::make(hint.gid, static_cast<float>(hint.strength),
                                                                       hint.post_fit));
    if (design.quickmend.has_changed_routing)
        QUICKMEND_REQUEST::set_changed_routing_resources(
            std::unordered_set<int>(design.quickmend.changed_routing.begin(), design.quickmend.changed_routing.end()));
    for (const KRB_DESIGN_QUICKMEND::ASSIGNMENT& a : design.quickmend.assignments)
        QUICKMEND_REQUEST::add_assignment(a.which, QUICKMEND_ASSIGNMENT_INFO{a.variable, a.name, a.value});
    QUICKMEND_OP::parse_recompile_argument(design.quickmend.recompile);
    if (qm.limits_recompile_partitions) QUICKMEND_REQUEST::set_recompile_partitions(qm.recompile_partitions);
    int dropped = 0;
    if (const int taken = host_load_previous_routing(&dropped); taken > 0 || dropped > 0)
        out << "Previous routing: " << taken << " routes taken, " << dropped
            << " dropped (their ends are no longer in the design)\n";
    // The changed routing is told apart on the previous fit's routing.
    if (qm.has_changed_routing && QUICKMEND_OP::get_previous_routing_networks() == nullptr) {
        post_error("Design " + design.name +
                   ": quickmend member \"changed_routing\" needs the routing of a previous fit, and no previous "
                   "routing was found in the working folder's db/");
        return false;
    }
    return true;
}

// A PLL compensated by external feedback times its output through an
// output pin it feeds (feedback mode 3 of a KORVEL IOPLL, compensation mode
// 7 of a MIRADONTE IOPLL): one whose output reaches no output pin through
// buffers, within the timing's search depth, cannot be timed, and is
// refused before timing with the PLL and its mode named.
bool external_feedback_plls_reach_an_output_pin(const KRB_ATOM_NETLIST* top)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || top == nullptr) return true;
    constexpr int SEARCH_DEPTH = 15;
    for (const KRB_ATOM_NODE* atom : top->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int type = static_cast<int>(atom->get_atom_type());
        const int attribute = type == 790 ? 8568 : type == 914 ? 8908 : -1;
        const int external = type == 790 ? 3 : 7;
        int mode = 0;
        if (attribute < 0 || !lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(attribute), &mode) ||
            mode != external)
            continue;
        std::vector<const KRB_ATOM_NODE*> frontier{atom};
        std::set<const KRB_ATOM_NODE*> seen{atom};
        bool reached = false;
        for (int depth = 0; depth < SEARCH_DEPTH && !reached && !frontier.empty(); ++depth) {
            std::vector<const KRB_ATOM_NODE*> next;
            for (const KRB_ATOM_NODE* node : frontier)
                for (const KRB_ATOM_OTERM* oterm : node->oterms())
                    for (auto it = oterm->begin_iterm_fanout(KRB_TRAVERSE::HIERARCHICAL); it != oterm->end_iterm_fanout(); ++it) {
                        const KRB_ATOM_NODE* sink = (*it)->get_node();
                        if (sink == nullptr || !seen.insert(sink).second) continue;
                        if (sink->is_io_obuf() || sink->is_io_pad()) reached = true;
                        // The clock leaves by buffers: a register ends it.
                        if (!sink->is_ff()) next.push_back(sink);
                    }
            frontier = std::move(next);
        }
        if (reached) continue;
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        post_error("PLL " + (name != nullptr ? name->get_short_hpath() : std::string("?")) + " uses " +
                   (type == 790 ? "feedback mode " : "compensation mode ") + std::to_string(mode) +
                   " (external feedback), but its output feeds no output pin: the compensation can't be timed");
        return false;
    }
    return true;
}

// A PLL's clock leaves by the outputs its type has, the ones the part's
// timing model describes: a design that drives any other is refused by name
// and port before the fit.
bool plls_drive_only_their_outputs(const KRB_ATOM_NETLIST* top)
{
    if (top == nullptr) return true;
    for (const KRB_ATOM_NODE* atom : top->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const KRB_ATOM_TYPE_INFO& info = atom->get_type_info();
        if (!info.has_kind(KRB_KIND_PLL)) continue;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            if (oterm == nullptr || !oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL) ||
                std::find(info.outputs.begin(), info.outputs.end(), oterm->get_port_type()) != info.outputs.end())
                continue;
            std::string outputs;
            for (DB_OUTPUT_PORT_TYPE port : info.outputs)
                outputs += (outputs.empty() ? "" : ", ") + krb_output_port_type_name(static_cast<int>(port));
            const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
            post_error("PLL " + (name != nullptr ? name->get_short_hpath() : std::string("?")) + " drives its output " +
                       krb_output_port_type_name(static_cast<int>(oterm->get_port_type())) + ", which a " + info.name +
                       " does not have (its clock outputs: " + outputs + ")");
            return false;
        }
    }
    return true;
}

// Pads without an I/O standard take the chip's default one, and the banks
// their default VCCIO from it: a fit needs the design to name it (a named
// one the part lacks is refused when the compile is made).
bool chip_names_a_default_io_standard(const KRB_DESIGN_DESCRIPTION& design, const std::string& part)
{
    if (design.chip_settings.count("default_io_standard") != 0) return true;
    post_error("Design file " + design.file + ": chip setting \"default_io_standard\" is not given; name one of the " +
               "I/O standards of part " + part + " in the design's \"chip\" section");
    return false;
}

// An IOPLL's M counter is its high and low counts (1 when bypassed), times
// its C2 counter when that is the M counter's source (M-counter source 1):
// a PLL whose M counter comes to 0, or that takes it from a C2 counter the
// design does not give, is refused by name and setting before the fit.
bool plls_have_an_m_counter(const KRB_ATOM_NETLIST* top)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || top == nullptr) return true;
    const auto get_int = [&](const KRB_ATOM_NODE* atom, int id, int& value) {
        return lof->get_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(id), &value);
    };
    const auto get_bool = [&](const KRB_ATOM_NODE* atom, int id) {
        bool value = false;
        return lof->get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(id), &value) && value;
    };
    for (const KRB_ATOM_NODE* atom : top->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int type = static_cast<int>(atom->get_atom_type());
        if (type != 790 && type != 914) continue;
        const ZAL_INSTANCE_NAME* instance = atom->get_instance_name();
        const std::string name = "PLL " + (instance != nullptr ? instance->get_short_hpath() : std::string("?"));
        int m = 1;
        if (!get_bool(atom, 1162)) {
            int high = 0, low = 0;
            if (!get_int(atom, 543, high) || !get_int(atom, 542, low)) continue;
            m = high + low;
        }
        int source = 0;
        if (lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(20167), &source) && source == 1 &&
            !get_bool(atom, 1186)) {
            int high = 0, low = 0;
            if (!get_int(atom, 557, high) || !get_int(atom, 558, low)) {
                post_error(name + " takes its M counter from its C2 counter (M-counter source, enum attribute 20167, "
                                  "is 1), but the design gives no C2 counter (int attributes 557 and 558)");
                return false;
            }
            m *= high + low;
        }
        if (m < 1) {
            post_error(name + " has an M counter of " + std::to_string(m) +
                       " (int attributes 542 and 543, the low and high counts" + (source == 1 ? ", times its C2 counter" : "") +
                       "): an M counter counts at least 1");
            return false;
        }
    }
    return true;
}

bool run_fit(const std::vector<std::string>& args, std::ostream& out)
{
    std::string design_path, part;
    bool progress = isatty(STDERR_FILENO) != 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--progress" || args[i] == "--no-progress") {
            progress = args[i] == "--progress";
        } else if (args[i] == "--part") {
            if (i + 1 >= args.size()) {
                post_error("Option --part needs a part name");
                return false;
            }
            part = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            post_error("Unknown option " + args[i] + " of fit; usage: " + FIT_USAGE);
            return false;
        } else if (design_path.empty()) {
            design_path = args[i];
        } else {
            post_error(std::string("fit takes one design file; usage: ") + FIT_USAGE);
            return false;
        }
    }
    if (design_path.empty()) {
        post_error(std::string("fit needs a design file; usage: ") + FIT_USAGE);
        return false;
    }
    PROGRESS_SCOPE progress_lines(progress);
    return host_fit_design(design_path, part, out);
}

} // namespace

bool host_fit_design(const std::string& design_path, const std::string& part, std::ostream& out,
                     const std::string& stop_before, const std::function<void(CMP_FACADE*)>& inspect)
{
    BOXAL_PROGRESS::stage_begin("load design");
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> design = KRB_DESIGN_LOADER::load(design_path);
    BOXAL_PROGRESS::stage_end("load design", design != nullptr);
    if (!design) return false;
    BOXAL_PROGRESS::stage_begin("load device and make the compile");
    CMP_FACADE* cmp = zof_create_fake_fitter_environment_for_design(*design, part);
    BOXAL_PROGRESS::stage_end("load device and make the compile", cmp != nullptr);
    if (!cmp) return false;
    // A listed part whose device data has no die can't be placed or routed.
    const std::string die_file = molp_description_path(cmp->get_part_name());
    std::error_code no_file;
    if (!std::filesystem::is_regular_file(die_file, no_file)) {
        post_error("Part " + cmp->get_part_name() + " can't be fitted: its device data has no die description (" +
                   die_file + " is missing); fit the design to another part of the family");
        zof_destroy_fake_fitter_environment();
        return false;
    }
    if (!part.empty() && !design->part.empty() && part != design->part)
        post_warning("Design " + design->name + " is meant for part " + design->part + "; fitting it to part " + part);
    // Only a quickmend recompile that asks for them runs the fix-up flows.
    QUICKMEND_OP::set_recompile_flows(false, false, false);
    if (design->quickmend.present && !start_quickmend(*design, cmp, out)) {
        zof_destroy_fake_fitter_environment();
        return false;
    }

    TOV_DESIGN* tov = TOV_ROOT::get()->get_design();
    KRB_ATOM_NETLIST* top = tov->get_top_partition()->get_netlist();
    // Switches the part can't honour are refused before the fit, by name.
    if (!chip_names_a_default_io_standard(*design, cmp->get_part_name()) || !plls_drive_only_their_outputs(top) || !plls_have_an_m_counter(top) || !external_feedback_plls_reach_an_output_pin(top) ||
        !dax_check_switch_support(cmp->get_part_name(), cmp->get_family(), cmp->get_device_enum())) {
        zof_destroy_fake_fitter_environment();
        return false;
    }
    KUB_REPORT* report = cmp->get_report();
    KUB_FOLDER_OBJECT* folder = report->open_section("Design Summary");
    folder->add_object_to_list(atoms_table(top));
    folder->add_object_to_list(partitions_table(tov));
    folder->add_object_to_list(assignments_table(cmp->get_cap_inst()));

    out << "Design: " << design->name << " (" << design->file << ")\n";
    out << "Part: " << cmp->get_part_name() << ", family " << kolv_get_user_string(cmp->get_family()) << "\n";
    for (const auto& object : folder->get_objects()) {
        out << "\n";
        object->render(out);
    }
    out << "\n";
    // What the fitter reports (the periphery's tables among it) goes to a
    // section of its own, shown after the run however it ended.
    KUB_FOLDER_OBJECT* fitter_folder = report->open_section("Fitter");
    const bool fitted = host_run_fitter_stages(cmp, out, stop_before);
    if (inspect) inspect(cmp);
    if (!fitter_folder->get_objects().empty()) out << "\nFitter report:\n";
    for (const auto& object : fitter_folder->get_objects()) {
        out << "\n";
        object->render(out);
    }
    zof_destroy_fake_fitter_environment();
    return fitted;
}

void host_register_fit_command(HOST_APP& app)
{
    app.add_command({"fit", "fit DESIGN.json [--part NAME] [--progress | --no-progress]",
                     "load a design into a compile of a part and summarise it", run_fit,
                     "Arguments:\n"
                     "  DESIGN.json     the design file (platform/data/designs/README.md gives its format)\n"
                     "  --part NAME     the part to fit on (default: the part the design names)\n"
                     "  --progress      progress lines on the standard error (the default on a terminal)\n"
                     "  --no-progress   no progress lines\n"
                     "\nThe fit writes its database to db/ and its report to the standard output.\n"
                     "Exit status: 0 success, 1 an error for the user, 3 an internal error.\n"
                     "\nExample:\n"
                     "  veltrim fit platform/data/designs/counter.json --part KVS10\n"});
}
