// MUV_ACCESSORIES: the summary-report commands of the timing analysis in the
// current Tcl interpreter, writing their panels into the timing-analysis
// report of the compile's revision.
#include "vrl_muv/muv_accessories.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "kfm_btcl/btcl_interp.h"

#include <tcl.h>

#include <cstdio>
#include <sstream>

// State shared by the registered commands, from add_summary_report_commands to
// remove_summary_report_commands. Its address is the client data of every command, which is why it
// can't be copied and must stay in place while they exist.
struct MUV_ACCESSORIES::REPORT_COMMANDS {
    MUV_ACCESSORIES* owner = nullptr;
    Tcl_Interp* interp = nullptr;
    std::vector<std::string> names;
    KUB_CONCURRENT_ACCESS report;

    REPORT_COMMANDS() = default;
    REPORT_COMMANDS(const REPORT_COMMANDS&) = delete;
    REPORT_COMMANDS& operator=(const REPORT_COMMANDS&) = delete;
    // Removes the commands that are still ours (a script may have renamed
    // or replaced one) from an interpreter that still lives.
    ~REPORT_COMMANDS()
    {
        // Still null when registration stopped at the report lock or load; then there are no
        // commands to delete and no Tcl_Release is owed.
        if (interp == nullptr) return;
        // The structure can still be asked this after deletion because Tcl_Preserve holds its
        // memory.
        if (!Tcl_InterpDeleted(interp)) {
            for (const std::string& name : names) {
                Tcl_CmdInfo info;
                if (Tcl_GetCommandInfo(interp, name.c_str(), &info) != 0 && info.objClientData == this)
                    Tcl_DeleteCommand(interp, name.c_str());
            }
        }
        // Pairs with the Tcl_Preserve at registration and comes last, since the interpreter may be
        // freed by it.
        Tcl_Release(interp);
    }
};

namespace {

enum class SUMMARY { NONE, SETUP, HOLD, RECOVERY, REMOVAL, MPW };

struct REPORT_ARGS {
    std::string panel;
    bool to_stdout = false;
    SUMMARY summary = SUMMARY::NONE;
};

int fail(Tcl_Interp* interp, const std::string& text)
{
    // The message becomes the interpreter's result, which the script sees as the error text.
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

// -panel_name NAME and -stdout for every command; the analysis kinds for
// create_timing_summary only.
bool parse(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], bool summary_kinds, REPORT_ARGS& args)
{
    const std::string command = Tcl_GetString(objv[0]);
    static const std::pair<const char*, SUMMARY> kinds[] = {{"-setup", SUMMARY::SETUP}, {"-hold", SUMMARY::HOLD},
                                                            {"-recovery", SUMMARY::RECOVERY},
                                                            {"-removal", SUMMARY::REMOVAL}, {"-mpw", SUMMARY::MPW}};
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word == "-panel_name") {
            // Checked before the index moves on, so objv is not read past its end. The comma sets
            // the error message and then yields false.
            if (i + 1 == objc) return fail(interp, command + ": -panel_name needs a name"), false;
            // The next word is taken as it stands: "-panel_name -stdout" names a panel "-stdout"
            // and does not turn on output.
            args.panel = Tcl_GetString(objv[++i]);
            continue;
        }
        if (word == "-stdout") {
            args.to_stdout = true;
            continue;
        }
        bool matched = false;
        for (const auto& [name, kind] : kinds) {
            // For the other commands no kind can match, so "-setup" ends as an unknown argument.
            if (!summary_kinds || word != name) continue;
            // Refuses a repeated kind too, such as "-setup -setup".
            if (args.summary != SUMMARY::NONE) return fail(interp, command + ": only one analysis kind may be given"), false;
            args.summary = kind;
            matched = true;
        }
        if (!matched) return fail(interp, command + ": unknown argument \"" + word + "\""), false;
    }
    // An empty name given explicitly is treated like a missing one.
    if (args.panel.empty()) return fail(interp, command + ": -panel_name is required"), false;
    if (summary_kinds && args.summary == SUMMARY::NONE)
        return fail(interp, command + ": one of -setup, -hold, -recovery, -removal or -mpw is required"), false;
    return true;
}

std::string ns_text(long long ps)
{
    char text[48];
    // Picoseconds to nanoseconds: 1234 gives "1.234" and -50 gives "-0.050".
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ps) / 1000.0);
    return text;
}

std::string mhz_text(long long period_ps)
{
    char text[48];
    // One million divided by a period in ps is a frequency in MHz, so 4000 ps prints "250.00 MHz".
    // The period must not be zero.
    std::snprintf(text, sizeof text, "%.2f MHz", 1e6 / static_cast<double>(period_ps));
    return text;
}

} // namespace

namespace {

// The panel of one command as a table: a header row, then one row per clock.
KUB_TABLE_OBJECT* make_panel(MUV_ACCESSORIES& muv, const std::string& command, const REPORT_ARGS& args)
{
    KUB_TABLE_OBJECT* table = kub_create_table(args.panel);
    if (command == "report_clocks") {
        // The analysis is run afresh before the results are read, here and for the other panels
        // with rows.
        muv.run_timing_analysis(0, false, 0, 0);
        table->add_row(kub_create_row({"Clock Name", "Period", "Frequency", KUB_ROW_END}));
        for (const auto& [clock, period] : muv.get_clock_periods())
            table->add_row(kub_create_row(std::vector<std::string>{clock, ns_text(period), mhz_text(period)}));
        return table;
    }
    if (command == "report_clock_fmax_summary") {
        muv.run_timing_analysis(0, false, 0, 0);
        table->add_row(kub_create_row({"Fmax", "Clock Name", KUB_ROW_END}));
        for (const MUV_CLOCK_DOMAIN_RESULT& domain : muv.get_clock_domain_results()) {
            // Results without a clock name get no Fmax row; the timing summary below lists them as
            // "n/a" instead.
            if (domain.clock.empty()) continue;
            // Period less worst slack: 10000 ps with 2000 ps to spare needs only 8000 ps, or
            // 125.00 MHz. When the slack reaches the whole period, nothing positive is left and
            // the row says "unconstrained".
            const long long critical = static_cast<long long>(domain.period) - domain.worst.slack;
            table->add_row(kub_create_row(
                std::vector<std::string>{critical > 0 ? mhz_text(critical) : "unconstrained", domain.clock}));
        }
        return table;
    }
    table->add_row(kub_create_row({"Clock", "Slack", "Timed Edges", KUB_ROW_END}));
    if (args.summary != SUMMARY::SETUP && args.summary != SUMMARY::HOLD) return table;
    // Hold is the minimum analysis, passed as 1; setup is passed as 0. The domain results read
    // next belong to this run.
    muv.run_timing_analysis(args.summary == SUMMARY::HOLD ? 1 : 0, false, 0, 0);
    for (const MUV_CLOCK_DOMAIN_RESULT& domain : muv.get_clock_domain_results())
        table->add_row(kub_create_row(std::vector<std::string>{domain.clock.empty() ? "n/a" : domain.clock,
                                                               ns_text(domain.worst.slack),
                                                               std::to_string(domain.timed_edges)}));
    return table;
}

int run_report_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    auto* commands = static_cast<MUV_ACCESSORIES::REPORT_COMMANDS*>(data);
    const std::string command = Tcl_GetString(objv[0]);
    REPORT_ARGS args;
    // parse has already left its message in the interpreter. Analysis kinds are accepted for
    // create_timing_summary alone.
    if (!parse(interp, objc, objv, command == "create_timing_summary", args)) return TCL_ERROR;
    MUV_ACCESSORIES& muv = *commands->owner;
    // Tested before make_panel, which may start an analysis that needs the netlist.
    if (!muv.has_timing_view()) return fail(interp, command + ": there is no timing netlist to report on");
    KUB_TABLE_OBJECT* table = make_panel(muv, command, args);
    KUB_FOLDER_OBJECT* folder = commands->report.get_report()->get_main_folder_r();
    // Removing the old panel first lets a repeated command replace it rather than add a second one
    // of the same name.
    folder->remove_object_from_list(args.panel);
    folder->add_object_to_list(table);
    // Printing is an extra; the panel goes into the report either way.
    if (args.to_stdout) {
        std::ostringstream text;
        table->render(text);
        btcl_tcl_output(text.str().c_str(), true);
    }
    // Clears any result left in the interpreter along the way, so a successful command returns an
    // empty string.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

constexpr const char* REPORT_COMMAND_NAMES[] = {"report_clocks", "report_clock_fmax_summary", "create_timing_summary"};

} // namespace

bool MUV_ACCESSORIES::add_summary_report_commands(CMP_FACADE* cmp)
{
    // A second call keeps the commands already registered and the report already loaded.
    if (m_report_commands != nullptr) return true;
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr || cmp == nullptr) return false;
    auto commands = std::make_shared<REPORT_COMMANDS>();
    // The report is locked and loaded before any command exists, so a failure here leaves the
    // interpreter untouched.
    if (!commands->report.lock(cmp->get_revision_name(), KUB_REPORT_TYPE_TIMING) || !commands->report.load()) return false;
    commands->owner = this;
    commands->interp = interp;
    // Keeps the interpreter's memory until the destructor releases it, even if it is deleted in
    // between.
    Tcl_Preserve(interp);
    for (const char* name : REPORT_COMMAND_NAMES) {
        // Tcl gets a bare pointer and no delete callback, so deleting a command doesn't free the
        // shared state.
        Tcl_CreateObjCommand(interp, name, run_report_command, commands.get(), nullptr);
        commands->names.push_back(name);
    }
    // Moving the shared pointer leaves the object where it is, so the client data given to Tcl
    // stays valid.
    m_report_commands = std::move(commands);
    return true;
}

void MUV_ACCESSORIES::remove_summary_report_commands(CMP_FACADE* cmp)
{
    if (m_report_commands == nullptr) return;
    // The panels are written while the report is still held, as the reset below drops it together
    // with the commands. With a null cmp there is no revision name, and the report is dropped
    // without being written here.
    if (cmp != nullptr) m_report_commands->report.get_report()->write_report(cmp->get_revision_name(), KUB_REPORT_TYPE_TIMING);
    m_report_commands.reset();
}
