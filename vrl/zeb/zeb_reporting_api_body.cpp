/*
 * Carries out the reporting calls: it hands corners to the timing report generator, runs the
 * generator, answers questions about single atoms and unloads single managers. A report run ends
 * with its managers gone, so the Tcl package and one registered hook are told before any error
 * travels on to the caller.
 */
#include "vrl/zeb/zeb_reporting_api_body.h"

#include "db_kub/kub_folder_object.h"
#include "vrl/zeb/zeb_advanced_io_timing_report_generator.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_tcl.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <memory>
#include <utility>

namespace {

constexpr const char* ZEB_REPORTING_API_BODY_SOURCE = "vrl/zeb/zeb_reporting_api_body";

std::function<void()>& after_unload_hook()
{
    // Made on first use, so a hook can be registered even during another file's static
    // initialisation. One hook is held: setting another replaces it, and an empty one switches it
    // off.
    static std::function<void()> hook;
    return hook;
}

} // namespace

void ZEB_REPORTING_API_BODY::set_after_unload_hook(std::function<void()> hook)
{
    after_unload_hook() = std::move(hook);
}

void ZEB_REPORTING_API_BODY::add_corner(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner,
                                        DEV_SPEED_ENUM speed)
{
    ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::add_corner(timing_model, timing_corner, speed);
}

KUB_OBJECT* ZEB_REPORTING_API_BODY::allocate_and_generate_advanced_io_timing_report(CMP_FACADE* facade)
{
    if (facade == nullptr) ZEB_INTERNAL_ERROR("facade != NULL", ZEB_REPORTING_API_BODY_SOURCE);
    KRB_ATOM_NETLIST* netlist = ZEB_VALUE_UTILS::get_atom_netlist(facade);
    std::unique_ptr<KUB_FOLDER_OBJECT> folder;
    std::exception_ptr failure;
    try {
        // The generator lives only inside the try block, so its destructor has run before the
        // unload error is collected below.
        const std::unique_ptr<ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR> generator(
            new ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR(netlist));
        folder.reset(generator->allocate_and_generate_report());
    } catch (...) {
        // Kept instead of passed on at once, because the unbinding below must happen after a
        // failed report too.
        failure = std::current_exception();
    }
    // The generator is gone and every manager with it, also when the report
    // failed: whoever still points at a manager lets go now, the Tcl package
    // first, so that its next command says the package is not initialised.
    std::exception_ptr unload_error = ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::take_unload_error();
    zeb_tcl_unbind_after_unload();
    if (after_unload_hook()) after_unload_hook()();
    // The report's own failure comes first; an unload error is then dropped. On either throw the
    // folder still owns the report and frees it.
    if (failure) std::rethrow_exception(failure);
    if (unload_error) std::rethrow_exception(unload_error);
    // From here the caller owns the report.
    return folder.release();
}

bool ZEB_REPORTING_API_BODY::has_specified_board_trace_model(const KRB_ATOM_NODE* atom)
{
    return ZEB_VALUE_UTILS::is_board_model_specified(atom);
}

bool ZEB_REPORTING_API_BODY::report_for_pin(KRB_ATOM_NODE* atom)
{
    ZEB_MANAGER_BODY* mgr_body = ZEB_VALUE_UTILS::get_helper_manager();
    if (mgr_body == nullptr) ZEB_INTERNAL_ERROR("mgr_body != NULL", ZEB_REPORTING_API_BODY_SOURCE);
    return mgr_body->can_simulate_output_atom(atom);
}

void ZEB_REPORTING_API_BODY::unload_manager(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner)
{
    // The model serves only to say which manager to unload. The deleter returns it through
    // ZEB_FACTORY::destroy, also when the unload throws.
    const std::unique_ptr<ZEB_PROCESS_MODEL, void (*)(const ZEB_PROCESS_MODEL*)> process_model(
        zeb_allocate_process_model(timing_model, timing_corner, ZEB_VALUE_UTILS::get_speed()),
        [](const ZEB_PROCESS_MODEL* m) { ZEB_FACTORY::destroy(m); });
    if (process_model.get() == nullptr) ZEB_INTERNAL_ERROR("process_model.get() != nullptr", ZEB_REPORTING_API_BODY_SOURCE);
    zeb_unload_manager(process_model.get());
}
