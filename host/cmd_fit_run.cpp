// Runs the fitter on a compile as the compiler does: initialise, every stage
// entry point in the compiler's order, shut down. Each stage's result is
// printed as it comes; the first stage that fails ends the run, and the
// user is told which one it was. The fitter asks the compiler's Tcl command
// "fit_in_plan_stage" whether the periphery is planned yet. Before a stage
// that produces a snapshot (planned, early-placed, placed, routed, retimed,
// leapahead, final) the design's current snapshot becomes that one;
// retiming and the Leapahead analysis run only on parts with pipelining
// registers. Every compile gets the quickmend utility. The run ends with the
// placer's and router's summary of what they did.
#include "comp_quickmend/quickmend_saved_routing.h"
#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "fitter/gande/gande_routing_networks.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter/holma/holma_bbic.h"
#include "fitter/holma/holma_fit_stages.h"
#include "fitter/holma/holma_fv_script.h"
#include "fitter/holma/holma_main.h"
#include "fitter/holma/holma_services.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_progress.h"
#include "fitter_boxal/boxal_vpr20k_facade.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_msg/msg.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "kfm_msg/msg_sink.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "periph/pex/pex_atom_legality_plugin.h"
#include "periph/pex/pex_io_entry_points.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_fio/fio_atomic_file.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_compile_bundle.h"
#include "vlg_wapl/wapl_mask_store.h"

#include <tcl.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The compiler's Tcl side of a fit: the command "fit_in_plan_stage", through
// which the fitter asks whether the fit is still in its plan stage (1) or
// past it (0), in the program's interpreter; when the program has none, one
// is made for the fit.
class FIT_TCL {
public:
    FIT_TCL()
    {
        m_interp = btcl_get_interpreter();
        if (m_interp == nullptr) {
            static const bool initialised = (Tcl_FindExecutable(nullptr), true);
            (void)initialised;
            m_interp = m_own_interp = Tcl_CreateInterp();
            btcl_set_interpreter(m_interp);
        }
        m_command = Tcl_CreateObjCommand(m_interp, "fit_in_plan_stage", fit_in_plan_stage, this, nullptr);
        // The compiler's console command.
        m_post_message = Tcl_CreateObjCommand(m_interp, "post_message", post_message, nullptr, nullptr);
    }
    ~FIT_TCL()
    {
        if (m_own_interp != nullptr) {
            btcl_set_interpreter(nullptr);
            Tcl_DeleteInterp(m_own_interp);
        } else {
            Tcl_DeleteCommandFromToken(m_interp, m_command);
            Tcl_DeleteCommandFromToken(m_interp, m_post_message);
        }
    }
    FIT_TCL(const FIT_TCL&) = delete;
    FIT_TCL& operator=(const FIT_TCL&) = delete;

    void set_in_plan_stage(bool in_plan_stage) { m_in_plan_stage = in_plan_stage; }

private:
    // post_message ?-type info|extra_info|warning|critical_warning|error? TEXT:
    // shows TEXT as a message of that kind (info by default).
    static int post_message(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
    {
        MSG_RECORD record;
        int at = 1;
        if (objc == 4 && std::string(Tcl_GetString(objv[1])) == "-type") {
            const std::string type = Tcl_GetString(objv[2]);
            if (type == "error") record.severity = 'E';
            else if (type == "warning" || type == "critical_warning") record.severity = 'W';
            else if (type != "info" && type != "extra_info") {
                Tcl_SetObjResult(interp, Tcl_ObjPrintf("unknown message type \"%s\"", type.c_str()));
                return TCL_ERROR;
            }
            if (type == "critical_warning") record.severity_level = 1;
            at = 3;
        } else if (objc != 2) {
            Tcl_WrongNumArgs(interp, 1, objv, "?-type type? text");
            return TCL_ERROR;
        }
        record.text = Tcl_GetString(objv[at]);
        msg_deliver(record);
        return TCL_OK;
    }

    static int fit_in_plan_stage(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
    {
        if (objc != 1) {
            Tcl_WrongNumArgs(interp, 1, objv, nullptr);
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, Tcl_NewIntObj(static_cast<FIT_TCL*>(data)->m_in_plan_stage ? 1 : 0));
        return TCL_OK;
    }

    Tcl_Interp* m_interp = nullptr;
    Tcl_Interp* m_own_interp = nullptr;
    Tcl_Command m_post_message = nullptr;
    Tcl_Command m_command = nullptr;
    bool m_in_plan_stage = true;
};

void report_failure(const std::string& stage)
{
    MSG_E msg;
    msg.fill_args("The fitter stopped: stage \"%1!s!\" failed", stage);
    msg.post();
}

// The placer's summary of the fit so far; kept while the placer lives, as
// the fitter deletes it when it shuts down.
void note_placer_summary(std::string& summary)
{
    if (const auto* vpr = dynamic_cast<const BOXAL_VPR20K_FACADE*>(BOXAL_ENV::get_vpr_facade())) {
        std::string now = vpr->get_summary();
        if (!now.empty()) summary = std::move(now);
    }
}

// The global ids of the routing elements the fit routed (the chip's BLC
// routing network, or the block-local runs of the routing once it was
// converted into the routing database), ascending, as a JSON list.
std::string routed_gids_json()
{
    const GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_CHIP_DB_ENTRY* entry = env != nullptr ? env->get_chip_db_entry() : nullptr;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* graph = die != nullptr ? die->get_molp_die_info() : nullptr;
    const MOLP_ROUTE_INFO* route_info = graph != nullptr ? graph->get_route_info() : nullptr;
    std::set<std::uint32_t> gids;
    if (entry != nullptr && route_info != nullptr) {
        GANDE_ROUTING_NETWORKS networks(entry, route_info);
        const KRB_CHIP_DB_ENTRY::RE_NETWORK* network = networks.blc();
        for (int id : *network) gids.insert(static_cast<std::uint32_t>(route_info->get_global_id(network->data(id))));
    }
    std::string text = "[";
    for (std::uint32_t gid : gids) text += (text.size() > 1 ? ", " : "") + std::to_string(gid);
    return text + "]";
}

// With the switch "veltrim_write_mask_stores" on, the region masks the fit
// wrote into the configuration bits go to "mask_stores.json" in the working
// folder: {"pr": the PR mask store, "ed": the error-detection mask store,
// "routed": the routing elements the fit routed}.
void write_mask_stores(std::ostream& out)
{
    if (!cfg_is_on("veltrim_write_mask_stores", false)) return;
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    WAPL_CHIP* chip = bundle != nullptr ? bundle->get_chip() : nullptr;
    if (chip == nullptr) return;
    const std::string text = "{\"pr\": " + chip->get_mask_store(0)->to_json() +
                             ",\n \"ed\": " + chip->get_mask_store(1)->to_json() +
                             ",\n \"routed\": " + routed_gids_json() + "}\n";
    std::string error;
    if (!fio_write_file_atomically("mask_stores.json", text, &error)) {
        MSG_E msg;
        msg.fill_text(error);
        msg.post();
        return;
    }
    out << "  mask stores: mask_stores.json\n";
}

// The previous fit's routing while the chip holds it for a recompile.
struct PREVIOUS_ROUTING {
    std::unique_ptr<KRB_RE_ROUTING> routing;
    std::unique_ptr<KRB_RE_NETLIST> re_netlist;
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    KRB_RE_NETLIST* re_netlist_before = nullptr;
};

PREVIOUS_ROUTING& previous_routing()
{
    static PREVIOUS_ROUTING previous;
    return previous;
}

// The compiler hands every compile the quickmend utility: it saves what the
// next quickmend recompile is measured against and answers that
// recompile's quickmend questions.
void install_quickmend_utility()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    GANDE_INCREMENTAL_UTILITY* incremental = env != nullptr ? env->get_netlist_reuse_utility() : nullptr;
    if (incremental == nullptr || incremental->get_impl() == nullptr) return;
    incremental->get_impl()->set_quickmend_utility(std::make_unique<GANDE_QM_UTILITY>(env));
    if (!GANDE_QM_UTILITY::is_tov_qm_flow()) return;
    // A recompile reads the connection records the previous fit left, and
    // a hold fix-up recompile gets the post-fit routing constraints of the
    // previous routing, whose connections that failed hold it then frees.
    incremental->get_impl()->load_previous_compilation_connection_info();
    const PREVIOUS_ROUTING& previous = previous_routing();
    if (!QUICKMEND_OP::is_recompile_hold_fixup_flow() || previous.routing == nullptr || previous.re_netlist == nullptr ||
        kwf_drl_get_kwf_wrapper_ptr() != nullptr)
        return;
    KWF_INTERFACE_WRAPPER* constraints = kwf_drl_kwf_wrapper_factory();
    if (constraints != nullptr &&
        !constraints->build_from_re_netlist(env->get_atom_netlist(), previous.re_netlist.get(), 3, 2))
        kwf_drl_kwf_wrapper_delete(constraints);
}

// What a routed fit leaves for the quickmend recompiles after it: its
// routing, in the database folder (the connection records go there with
// the compile database).
void save_routing_for_quickmend(std::ostream& out)
{
    const GANDE_ENV* env = GANDE_ENV::get_env();
    const KRB_CHIP_DB_ENTRY* chip = env != nullptr ? env->get_chip_db_entry() : nullptr;
    const KRB_RE_ROUTING* routing = chip != nullptr ? chip->get_routing() : nullptr;
    if (routing == nullptr || routing->empty() || env->get_atom_netlist() == nullptr) return;
    const QUICKMEND_SAVED_ROUTING saved = QUICKMEND_SAVED_ROUTING::of(*routing, *env->get_atom_netlist());
    const std::string path = QUICKMEND_SAVED_ROUTING::path();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::string error;
    if (!saved.write(path, &error)) {
        MSG_W msg;
        msg.fill_text(error + "; a quickmend recompile will start without this fit's routing");
        msg.post();
        return;
    }
    out << "  routing for quickmend recompiles: " << saved.trees.size() << " routes saved\n";
}

// The previous fit's routing serves the recompile's analysis of what its
// change routes differently, which runs as the user's constraints load;
// placement and routing then start without it (comp_quickmend keeps its
// networks for the preservation counts).
void release_previous_routing()
{
    PREVIOUS_ROUTING& previous = previous_routing();
    if (previous.routing == nullptr) return;
    if (previous.chip != nullptr && previous.chip->get_routing() == previous.routing.get()) {
        previous.chip->set_routing(nullptr);
        previous.chip->set_re_netlist(previous.re_netlist_before);
    }
    previous.routing->detach_atom_netlist();
    previous = PREVIOUS_ROUTING();
}

bool run_stages(CMP_FACADE* facade, std::ostream& out, FIT_TCL& tcl, std::string& summary, const std::string& stop_before)
{
    out << "Fitter stages:\n";
    BOXAL_PROGRESS::stage_begin("initialise");
    const bool initialised = holma_initialize_fitter(facade);
    BOXAL_PROGRESS::stage_end("initialise", initialised);
    if (!initialised) {
        out << "  initialise: failed\n";
        MSG_E msg;
        msg.fill_args("The fitter cannot run on part %1!s!: its device family is not supported by the fitter",
                      facade->get_part_name());
        msg.post();
        return false;
    }
    out << "  initialise: ok\n";
    // The timing netlist an earlier fit of the process left in memory names
    // that fit's atoms, which are gone: this fit's timing starts without it.
    ROZ_MANAGER::get()->delete_roz_netlist();
    install_quickmend_utility();
    // Every fit the host runs starts from synthesis: a full fit.
    holma_bbic_initialize(TOV_STATE_ENUM(TOV_STATE::SYNTHESIZED));
    const bool pipelining = HEP_DEV_UTPL_UTIL::is_utpl_device(facade, false);
    bool planning = true;
    for (const HOLMA_FIT_STAGE& stage : holma_fit_stages()) {
        if (stage.name == stop_before) return true;
        if (stage.needs_pipelining && !pipelining) continue;
        if (stage.needs_block_resynthesis && !QUICKMEND_OP::is_recompile_place_fixup_bsyn()) {
            out << "  " << stage.name << ": skipped (not a block-resynthesis recompile)\n" << std::flush;
            continue;
        }
        if (stage.ends_planning) tcl.set_in_plan_stage(false);
        // The plan stage works on the "planned" snapshot from its first
        // stage on (the user's constraints load into it).
        const TOV_STATE::TYPE_BASE snapshot = planning ? TOV_STATE::PLANNED : stage.snapshot;
        if (stage.ends_planning) planning = false;
        if (snapshot != TOV_STATE::NONE)
            if (TOV_DESIGN* design = TOV_ROOT::get()->get_design())
                TOV_DATABASE_UTILS::set_current_snapshot(design, snapshot, true, false);
        // The heap a stage freed goes back before the next one starts: the
        // program keeps it between the passes of a stage (vek_keep_freed_heap),
        // and the placement leaves hundreds of megabytes free on a large
        // part, under the router's arrays, which are mapped apart.
        malloc_trim(0);
        BOXAL_PROGRESS::stage_begin(stage.name);
        // A stage that posted an error has failed, whatever it answers: the
        // user was told why, and the next stage would build on it.
        const int errors_before = holma_count_error_messages();
        const bool ok = stage.run() && holma_count_error_messages() == errors_before;
        BOXAL_PROGRESS::stage_end(stage.name, ok);
        note_placer_summary(summary);
        const std::string said = ok && stage.summary ? stage.summary() : std::string();
        // Flushed at once: messages go to the error stream unbuffered, and
        // a stage's line must not be split by the next stage's messages.
        out << "  " << stage.name << ": " << (!ok ? "failed" : said.empty() ? "ok" : said.c_str()) << "\n" << std::flush;
        if (std::string_view(stage.name) == "load user constraints") release_previous_routing();
        if (!ok) {
            report_failure(stage.name);
            return false;
        }
        if (stage.snapshot == TOV_STATE::PLANNED || stage.snapshot == TOV_STATE::PLACED || stage.snapshot == TOV_STATE::ROUTED)
            holma_write_formal_verification_flow(TOV_STATE_ENUM(stage.snapshot));
    }
    save_routing_for_quickmend(out);
    const int wirelut_locations = GANDE_TOV_WIRELUT::save_wirelut_locations();
    if (wirelut_locations > 0) out << "  wire-LUT locations for the next compile: " << wirelut_locations << " saved\n";
    // Nothing is placed or routed any more: the placer and the router go
    // before the timing netlist is copied for the write-out, and the heap
    // the stages left goes back.
    if (auto* vpr = dynamic_cast<BOXAL_VPR20K_FACADE*>(BOXAL_ENV::get_vpr_facade()))
        vpr->release_placement_and_routing();
    malloc_trim(0);
    const bool committed = holma_write_intermediate_snapshot();
    out << "  intermediate snapshots: " << (committed ? "committed" : "not committed") << "\n";
    // The final write of the timing netlist; a timed fit must have one with
    // nodes and edges to write. Nothing after it reads the netlist, so the
    // netlist itself is stored rather than a copy, which on a large design
    // would hold the netlist twice through the final checks. A write left
    // out (the hold fix-up wrote the final netlist) keeps it current.
    BOXAL_PROGRESS::stage_begin("timing netlist write-out");
    bool written = holma_write_out_roz_netlist(true, true, true);
    BOXAL_PROGRESS::stage_end("timing netlist write-out", written);
    const ROZ_MANAGER* timing = ROZ_MANAGER::get();
    const ROZ_NETLIST* netlist =
        timing->get_roz_netlist() != nullptr ? timing->get_roz_netlist() : timing->get_roz_netlist_on_disk();
    const bool timed = holma_timing_driven();
    if (written && timed && (netlist == nullptr || netlist->get_num_live_nodes() == 0 ||
                             netlist->get_num_live_edges() == 0 || !timing->has_roz_netlist_on_disk()))
        written = false;
    out << "  timing netlist write-out: ";
    if (!written) out << "failed";
    else if (!timed) out << "skipped (the fit is not timed)";
    else out << "ok, " << netlist->get_num_live_nodes() << " nodes and " << netlist->get_num_live_edges() << " edges";
    out << "\n";
    if (!written) {
        report_failure("timing netlist write-out");
        return false;
    }
    BOXAL_PROGRESS::stage_begin("check and report");
    // The full final check: the post-fit legality checks, the DSP chain
    // locations and the LUTRAM rules. It leaves out the I/O rules report,
    // which every fit still writes.
    holma_check_and_report(true, true);
    PEX::report_io_rules();
    BOXAL_PROGRESS::stage_end("check and report", true);
    out << "  check and report: done\n";
    return true;
}

} // namespace

// Returns true when every stage succeeded. The fitter is shut down however
// the run ends, an internal error included, so a later run starts afresh.
int host_load_previous_routing(int* dropped_routes)
{
    int unused = 0;
    int& dropped = dropped_routes != nullptr ? *dropped_routes : unused;
    dropped = 0;
    release_previous_routing();
    const std::string path = QUICKMEND_SAVED_ROUTING::path();
    QUICKMEND_SAVED_ROUTING saved;
    std::string error;
    if (!fio_read_saved_file(
            path, [&saved](std::istream& in, std::string* reason) { return saved.read(in, reason); }, error))
        return 0;
    if (!error.empty()) {
        MSG_W msg;
        msg.fill_args("The routing a previous fit saved in %1!s! is not read, as %2!s!; the recompile starts without it",
                      path, error);
        msg.post();
        return 0;
    }
    TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    const TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    KRB_ATOM_NETLIST* netlist = top != nullptr ? top->get_netlist() : nullptr;
    if (chip == nullptr || netlist == nullptr || chip->get_routing() != nullptr) return 0;
    PREVIOUS_ROUTING& previous = previous_routing();
    previous.routing = saved.rebuild(netlist, &dropped);
    if (previous.routing->empty()) {
        previous = PREVIOUS_ROUTING();
        return 0;
    }
    QUICKMEND_REQUEST::add_previous_routing_network(previous.routing->get_forest());
    previous.re_netlist = std::make_unique<KRB_RE_NETLIST>();
    previous.routing->attach_atom_netlist(netlist, previous.re_netlist.get());
    previous.chip = chip;
    previous.re_netlist_before = chip->get_re_netlist();
    chip->set_routing(previous.routing.get());
    chip->set_re_netlist(previous.re_netlist.get());
    return static_cast<int>(previous.routing->get_roots().size());
}

bool host_run_fitter_stages(CMP_FACADE* facade, std::ostream& out, const std::string& stop_before)
{
    // The compiler hands the periphery library's I/O legality checks to the
    // atom utility once, before its first fit.
    static const bool legality_plugins_loaded = (PEX::load_hep_atom_legality_plugin(), true);
    (void)legality_plugins_loaded;
    bool ok = false;
    // The compiler loads the part's configuration-bit model for the compile.
    WAPL_COMPILE_BUNDLE configuration_bits(facade->get_part_name());
    FIT_TCL tcl;
    std::string summary;
    try {
        ok = run_stages(facade, out, tcl, summary, stop_before);
        release_previous_routing();
        // The fit is over: its save for a retry is of no further use. (A fit
        // stopped by an internal error keeps it, for the error's report.)
        if (GANDE_ENV* env = GANDE_ENV::get_env())
            if (GANDE_INCREMENTAL_UTILITY* incremental = env->get_netlist_reuse_utility())
                incremental->remove_kwf_for_retry();
    } catch (...) {
        release_previous_routing();
        try {
            holma_bbic_shutdown();
            holma_shutdown_fitter();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    write_mask_stores(out);
    holma_bbic_shutdown();
    holma_shutdown_fitter();
    out << "  shutdown: ok\n";
    out << summary;
    return ok;
}
