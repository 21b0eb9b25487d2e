// The simulation database manager and its archives.
#include "vrl/zeb/zeb_db_manager_body.h"
#include "kfm_fio/fio_atomic_file.h"

#include "comp_tov/tov_root.h"
#include "db_wif/wif_database.h"
#include "db_wif/wif_manager.h"
#include "db_yem/yem_segment.h"
#include "kfm_thr/thr_ip_mutex.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_err/err_msg_exception.h"
#include "kfm_err/err_stackwalker.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_fstr/fstr_module.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_gen/gen_project.h"
#include "kfm_gen/gen_string.h"
#include "kfm_mem/mem_manager.h"
#include "kfm_put/put_processor_manager.h"
#include "kfm_put/put_spmd_job_void_ptr.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "db_wob/wob_manager.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_parallel_tcl.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_msg.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl/zeb/zeb_wif_yem_model.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

namespace {
const char* const ZEB_DB_MANAGER_BODY_SOURCE = "vrl/zeb/zeb_db_manager_body";
// While fstr_get_module_enum() gives this value, wif_write_zeb_manager and yem_write_zeb_manager
// log the name and return before touching the store.
constexpr int NOT_WRITING_MODULE = 60;
// Used for the compressed form of an archive only; the uncompressed form passes -1 as its level.
constexpr int LZMA_LEVEL = 7;

// Head of the chain of database managers. Null means that none exists: zeb_get_db_manager fills it
// on demand and zeb_delete_db_manager clears it.
ZEB_DB_MANAGER_BODY* g_db_manager = nullptr;

bool has_trait(DEV_DEVICE_ENUM device, int trait)
{
    return DEV_PART_MANAGER().test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(trait));
}

// Under "zeb_debug_db_manager", where the database manager was called from.
void append_stack_trace(const char* headline)
{
    if (!cfg_is_on("zeb_debug_db_manager", false)) return;
    FILE* fh = fio_fopen_atomically("zeb_stack_trace.txt", true);
    if (fh == nullptr) ZEB_INTERNAL_ERROR("fh != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    std::fputs(headline, fh);
    void* frames[16] = {};
    // At most 15 frames are asked for and the array has 16 slots; the cap on the next line keeps
    // the printing inside the array whatever count comes back.
    const int count = ERR_STACKWALKER::get_stack_trace(frames, 15, 1);
    ERR_STACKWALKER::fprint_stack_trace(fh, frames, std::min(count, 16));
    std::fputs("\n\n", fh);
    std::fflush(fh);
    std::fclose(fh);
}

// The manager under the root of the archive at PATH, or null when there is
// none or it can't be read.
ZEB_MANAGER_BODY* read_root(const std::string& path)
{
    // The caller gets a body that no list holds yet and must store it, as read_manager_from_disk
    // does with set_manager.
    ZEB_MANAGER* root = nullptr;
    if (!zeb_read_manager_archive(YEM_ARCHIVE(path), root) || root == nullptr) return nullptr;
    auto* body = dynamic_cast<ZEB_MANAGER_BODY*>(root);
    // A body without a process model could not be found again, since get_manager matches by
    // process model, so it is refused like a root of another type.
    if (body == nullptr || body->get_process_model() == nullptr) {
        zeb_debug_printf("ZEB_DB_MANAGER: %s holds no simulation manager", path.c_str());
        delete root;
        return nullptr;
    }
    return body;
}
// The closing lines of a read of either mode.
ZEB_MANAGER_BODY* finish_read(ZEB_MANAGER_BODY* body, const std::string& name, std::uint64_t memory_before,
                              const char* routine)
{
    if (body == nullptr) zeb_debug_printf("ZEB_DB_MANAGER: Could not read %s from disk", name.c_str());
    // The subtraction is unsigned and may wrap; the cast turns it back into a signed change. With
    // 1000 bytes before and 900 after, the line shows -100.
    const auto grown = static_cast<long long>(MEM_MANAGER::current_total_memory() - memory_before);
    zeb_debug_printf("ZEB_DB_MANAGER_BODY::%s() allocated %lld bytes of memory", routine, grown);
    return body;
}

// The project-database service with the manager models' handler.
WIF_MANAGER* project_service()
{
    // The handler is registered at each call, so a caller can go straight on to load or write a
    // model of the handled type without an earlier setup step.
    WIF_MANAGER* service = TOV_ROOT::get()->get_wif_manager();
    if (service == nullptr) ZEB_INTERNAL_ERROR("wif_service", ZEB_DB_MANAGER_BODY_SOURCE);
    ZEB_MANAGER_MODEL_HANDLER::register_with(service);
    return service;
}

// The database of the current design's top partition; null without one.
WIF_DATABASE* project_database()
{
    // Each step may find nothing: with no current design or no top partition the result is null,
    // and callers treat that as having no project store.
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    return top != nullptr ? top->get_database_item("")->get_database() : nullptr;
}

// The open model of NAME in the project database, looked up under its mutex.
ZEB_MANAGER_MODEL* find_project_model(const std::string& name)
{
    // A model of this name but of another type fails the cast and looks the same as a missing one.
    // The mutex is held for the lookup only.
    WIF_DATABASE* database = project_database();
    if (database == nullptr) return nullptr;
    THR_IP_SCOPED_MUTEX lock(database->get_ip_mutex(name));
    return dynamic_cast<ZEB_MANAGER_MODEL*>(database->find_model(name));
}

// MODEL must come from find_project_model, which also means that the database exists. The name is
// copied first because it is needed for the lock and the removal, after which the model may be
// gone.
void remove_project_model(ZEB_MANAGER_MODEL* model)
{
    WIF_DATABASE* database = project_database();
    const std::string name = model->get_name();
    THR_IP_SCOPED_MUTEX lock(database->get_ip_mutex(name));
    database->remove_model(name);
}

} // namespace

ZEB_DB_MANAGER::~ZEB_DB_MANAGER() = default;

// The choice between the project database (WIF) and archive files (YEM) is made here, from whether
// a project is open at this moment. The load, unload and delete paths then branch on that flag, so
// the project has to be open before the first call of zeb_get_db_manager if its database is to be
// used.
ZEB_DB_MANAGER_BODY::ZEB_DB_MANAGER_BODY(const std::string& revision, bool ibis_flow, DEV_DEVICE_ENUM device,
                                         ZEB_DB_MANAGER_BODY* alternate, bool main)
    : m_alternate(alternate),
      m_device(device),
      m_use_baseline(cfg_is_on("zeb_use_baseline_cache", true)),
      m_revision(revision),
      m_project_database_mode(WOB_MANAGER::get_wob_manager() != nullptr &&
                              WOB_MANAGER::get_wob_manager()->is_project_open()),
      m_ibis_flow(ibis_flow),
      m_main(main)
{
    // Only the main database manager sets up the per-thread data. The alternate is built with MAIN
    // false, so the data is created once and, by the same test in the destructor, freed once.
    if (!m_main) return;
    zeb_create_thread_var();
    zeb_initialize_thread();
}

ZEB_DB_MANAGER_BODY::~ZEB_DB_MANAGER_BODY()
{
    // destroy_body leaves the list alone, so walking it here is sound. Each body has its own try
    // block: one that fails does not keep the others from being freed, and no exception leaves the
    // destructor, which would end the process. The alternate is not freed here; see
    // delete_multi_db_manager.
    for (ZEB_MANAGER_BODY* body : m_managers) {
        try {
            destroy_body(body);
        } catch (...) {
            zeb_debug_printf("ZEB_DB_MANAGER: could not free a manager");
        }
    }
    if (!m_main || !zeb_thread_var_exists()) return;
    // The creating thread's record; nothing to free when it is gone already.
    try {
        // This undoes the constructor's two steps in reverse order: the thread's data goes first,
        // then the variable.
        zeb_destroy_thread();
        zeb_destroy_thread_var();
    } catch (...) {
        zeb_debug_printf("ZEB_DB_MANAGER: could not free the per-thread simulation data");
    }
}

// Looks through this database manager's own list only, comparing process models by content and not
// by address, so a caller may pass its own equal copy. The overloads that take a pin or an atom
// choose the database manager first and then come here.
ZEB_MANAGER* ZEB_DB_MANAGER_BODY::get_manager(const ZEB_PROCESS_MODEL* process_model)
{
    if (process_model == nullptr) return nullptr;
    for (ZEB_MANAGER_BODY* body : m_managers) {
        if (ZEB_PROCESS_MODEL_OPS::equal(body->get_process_model(), process_model)) return body;
    }
    return nullptr;
}

// Picks the member of the chain that handles DEVICE, with an invalid device read as the factory's
// current one. If this one is for device A and its alternate for B, a request for B gives the
// alternate, while A, or a device C that neither has, gives this one. It never returns null.
ZEB_DB_MANAGER_BODY* ZEB_DB_MANAGER_BODY::serving(DEV_DEVICE_ENUM device)
{
    if (device == DEV_DEVICE_INVALID) device = ZEB_FACTORY::get_device();
    if (device == m_device || m_alternate == nullptr) return this;
    ZEB_DB_MANAGER_BODY* found = m_alternate->get_db_manager(device);
    return found != nullptr ? found : this;
}

ZEB_MANAGER* ZEB_DB_MANAGER_BODY::get_manager(const ZEB_PROCESS_MODEL* process_model, const PAK_PIN* pin)
{
    // The device of a pin is worked out by a manager, and the first one held is asked. With no
    // manager held, no alternate or no pin, there is nothing to choose by and the own list is
    // searched.
    if (pin == nullptr || m_alternate == nullptr || m_managers.empty()) return get_manager(process_model);
    return serving(m_managers.front()->get_device_for_pin(pin))->get_manager(process_model);
}

ZEB_MANAGER* ZEB_DB_MANAGER_BODY::get_manager(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || m_alternate == nullptr || m_managers.empty()) return get_manager(process_model);
    return serving(m_managers.front()->get_device_for_atom(atom))->get_manager(process_model);
}

ZEB_MANAGER_BODY* ZEB_DB_MANAGER_BODY::get_manager_body(const ZEB_PROCESS_MODEL* process_model,
                                                        const KRB_ATOM_NODE* atom)
{
    ZEB_MANAGER* manager = get_manager(process_model, atom);
    // The static_cast is valid only because can_cast_to_body is asked first; a manager of another
    // kind gives null, as a missing one does.
    return manager != nullptr && manager->can_cast_to_body() ? static_cast<ZEB_MANAGER_BODY*>(manager) : nullptr;
}

// Unlike get_manager_body, this may read from disk, and a body it returns carries one more
// reference, which the caller gives back through unload_manager or delete_zeb_manager_in_memory.
ZEB_MANAGER_BODY* ZEB_DB_MANAGER_BODY::load_manager_body(const ZEB_PROCESS_MODEL* process_model,
                                                         const KRB_ATOM_NODE* atom)
{
    ZEB_MANAGER* manager = load_manager(process_model, atom);
    return manager != nullptr && manager->can_cast_to_body() ? static_cast<ZEB_MANAGER_BODY*>(manager) : nullptr;
}

// The list takes ownership of the body and keeps one body for each process model. An equal process
// model means replacement in the same slot, with the old body destroyed whatever its reference
// count, so pointers to it must not be kept.
void ZEB_DB_MANAGER_BODY::set_manager(ZEB_MANAGER* manager)
{
    if (manager == nullptr || !manager->can_cast_to_body()) ZEB_INTERNAL_ERROR("manager != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    auto* body = static_cast<ZEB_MANAGER_BODY*>(manager);
    for (ZEB_MANAGER_BODY*& held : m_managers) {
        if (ZEB_PROCESS_MODEL_OPS::equal(held->get_process_model(), body->get_process_model())) {
            // Storing a body that is already held must not destroy it. read_or_create_manager
            // relies on this: its loaded body was stored by read_manager_from_disk before it is
            // passed here again.
            if (held != body) destroy_body(held);
            held = body;
            return;
        }
    }
    m_managers.push_back(body);
}

// Gives the manager of PROCESS_MODEL with one reference for the caller, from memory, from disk or
// newly made, and does the same in the alternate, so that each database manager in the chain ends
// up holding one. Each call needs a matching unload or delete.
ZEB_MANAGER* ZEB_DB_MANAGER_BODY::read_or_create_manager(const ZEB_PROCESS_MODEL* process_model)
{
    if (process_model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    append_stack_trace("Stack trace: read_or_create_manager()\n");
    ZEB_MANAGER_BODY* body = load_manager_body(process_model, nullptr);
    if (body != nullptr) {
        body->update_process_model(process_model);
        body->set_ibis_flow(m_ibis_flow);
    } else {
        zeb_debug_printf("ZEB_DB_MANAGER: Creating new manager body!");
        body = ZEB_FACTORY::allocate_manager_body(process_model, m_ibis_flow, m_device);
        if (body == nullptr) ZEB_INTERNAL_ERROR("manager != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
        // load_manager has already counted the caller on the other branch; a new body starts here,
        // so both branches leave the same reference.
        body->add_reference();
        // The model must be open before the first write or removal: wif_write_zeb_manager and
        // wif_remove_zeb_manager look it up by name and raise an internal error when it is not
        // there. For a body that was read, wif_read_zeb_manager has loaded it.
        if (m_project_database_mode) open_project_model(process_model);
    }
    set_manager(body);
    if (m_alternate != nullptr && m_alternate->read_or_create_manager(process_model) == nullptr)
        ZEB_INTERNAL_ERROR("alt_manager != nullptr", ZEB_DB_MANAGER_BODY_SOURCE);
    return body;
}

// Memory comes first and the disk is read only when nothing is held. Null means that there is no
// stored manager, which is no error; read_or_create_manager then makes one.
ZEB_MANAGER* ZEB_DB_MANAGER_BODY::load_manager(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom)
{
    if (process_model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    ZEB_MANAGER_BODY* body = get_manager_body(process_model, atom);
    if (body == nullptr) body = read_manager_from_disk(process_model, atom);
    if (body == nullptr) return nullptr;
    if (!body->is_valid()) ZEB_INTERNAL_ERROR("manager->is_valid()", ZEB_DB_MANAGER_BODY_SOURCE);
    // read_manager_from_disk adds no reference itself, so the caller is counted here, once for
    // each load. Two loads of one process model need two unloads before the body goes.
    body->add_reference();
    return body;
}

// Takes one reference from the body in this database manager and in the alternate; a body that
// still has references stays in the list. The time 0 erases the recorded time stamp.
void ZEB_DB_MANAGER_BODY::delete_invalid(const ZEB_PROCESS_MODEL* process_model)
{
    if (m_alternate != nullptr) m_alternate->delete_zeb_manager_in_memory(process_model);
    zeb_debug_printf("ZEB_DB_MANAGER: Deleting ZEB_MANAGER in memory");
    delete_manager_from_memory(process_model);
    set_last_modified_time(process_model, 0);
}

// Returns a body that is valid for PROCESS_MODEL, from memory or else from the store, or null.
// What turns out to be invalid is dropped from memory, so that the caller makes a new one instead
// of using stale results.
ZEB_MANAGER_BODY* ZEB_DB_MANAGER_BODY::read_manager_from_disk(const ZEB_PROCESS_MODEL* process_model,
                                                              const KRB_ATOM_NODE* atom)
{
    ZEB_MANAGER_BODY* body = get_manager_body(process_model, atom);
    if (body != nullptr && !body->is_valid(process_model)) {
        if (!m_project_database_mode) yem_delete_zeb_manager(process_model);
        delete_invalid(process_model);
        // delete_invalid may have destroyed the body, so the pointer is cleared, which also sends
        // control on to a fresh read.
        body = nullptr;
    }
    if (body == nullptr) {
        if (m_project_database_mode) {
            zeb_debug_printf("ZEB_DB_MANAGER: Reading WIF file");
            body = wif_read_zeb_manager(process_model);
        } else {
            zeb_debug_printf("ZEB_DB_MANAGER: Reading YEM file");
            body = yem_read_zeb_manager(process_model);
        }
        if (body == nullptr) return nullptr;
    }
    body->update_process_model(process_model);
    // Stored before the validity test because delete_invalid finds the body through the list; an
    // invalid body that was not stored would not be freed.
    set_manager(body);
    if (body->is_valid(process_model)) return body;
    yem_delete_zeb_manager(process_model);
    // The store holds the body with no reference yet: it goes now.
    body->set_reference_count(1);
    // With the count at 1, the single remove_reference in delete_manager_from_memory brings it to
    // 0, and the body is taken off the list and destroyed.
    delete_invalid(process_model);
    return nullptr;
}

void ZEB_DB_MANAGER_BODY::delete_process_model(ZEB_PROCESS_MODEL* process_model)
{
    ZEB_FACTORY::destroy(process_model);
}

void ZEB_DB_MANAGER_BODY::post_all_messages()
{
    for (ZEB_MANAGER_BODY* body : m_managers) body->post_messages();
    if (m_alternate != nullptr) m_alternate->post_all_messages();
}

// Every database manager in the chain must already hold a manager for PROCESS_MODEL, as
// read_or_create_manager leaves it; a missing one is an internal error. The alternates are
// prepared first, by recursion.
void ZEB_DB_MANAGER_BODY::initialize_managers(const ZEB_PROCESS_MODEL* process_model)
{
    if (m_alternate != nullptr) m_alternate->initialize_managers(process_model);
    ZEB_MANAGER_BODY* body = get_manager_body(process_model, nullptr);
    if (body == nullptr) ZEB_INTERNAL_ERROR("manager != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    ZEB_SIMULATION_CACHE* cache = body->get_simulation_cache();
    if (cache == nullptr) ZEB_INTERNAL_ERROR("cache != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    // The cache's interface makes its netlist builder; then the models load.
    cache->get_netlist_builder();
    cache->load_simulation_models();
}

// Simulates the output pins with a non-default board model in parallel. One instruction is made
// per pin on this thread, then the job runs them all and is waited for. The managers must have
// been loaded before.
void ZEB_DB_MANAGER_BODY::run_simulations(const KRB_ATOM_NETLIST* netlist, const ZEB_PROCESS_MODEL* process_model)
{
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    // With a single thread nothing is done here: no models are loaded and no statistics are
    // printed.
    if (PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX) < 2) return;
    // Everything the workers share is built here, so that they only read it.
    zeb_initialize_enum_translators();
    initialize_managers(process_model);
    zeb_debug_printf("%s", "");
    zeb_debug_printf("Beginning parallel Advanced I/O Timing");
    zeb_debug_printf("%s", "");
    std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> job(
        PUT_SPMD_JOB_VOID_PTR::create_job(zeb_run_simulation_instruction, zeb_thread_start_callback,
                                          zeb_thread_end_callback));
    if (job == nullptr) ZEB_INTERNAL_ERROR("job != NULL", ZEB_DB_MANAGER_BODY_SOURCE);

    // Used for the test of which atoms can be simulated. It cannot be null, since
    // initialize_managers has just raised an error if the manager was missing.
    ZEB_MANAGER_BODY* main = get_manager_body(process_model, nullptr);
    unsigned io_atoms = 0;
    unsigned non_default_io_atoms = 0;
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::FULL_HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (!atom->is_io_pad()) continue;
        // Counted before the tests that follow, so the statistics show all I/O pads, also those
        // that are skipped.
        ++io_atoms;
        if (!main->can_simulate_output_atom(atom)) continue;
        // The atom decides the database manager, so this body may belong to the alternate and
        // differ from the main one.
        ZEB_MANAGER_BODY* body = get_manager_body(process_model, atom);
        if (body == nullptr) ZEB_INTERNAL_ERROR("manager != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
        KRB_ATOM_NODE* buffer = body->get_io_buffer(atom);
        PAK_ORACLE* oracle = body->get_oracle();
        // The pin is made for the buffer of the pad atom. It belongs to this loop until it goes
        // into an instruction, so each earlier way out has to hand it back to the oracle.
        PAK_PIN* pin = oracle->create_valid_pak_pin(buffer);
        if (pin == nullptr) ZEB_INTERNAL_ERROR("pin != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
        if (!pin->is_board_model_non_default()) {
            // The default board's results come from the timing models.
            oracle->destroy_pak_pin(pin);
            continue;
        }
        ++non_default_io_atoms;
        // The non-throwing form gives null when memory runs out, which leaves the chance to hand
        // back the pin before the error is raised.
        auto* instruction =
            new (std::nothrow) ZEB_SIMULATION_INSTRUCTION{body, pin, ZEB_FACTORY::get_aiot_setup(false), false};
        if (instruction == nullptr) {
            oracle->destroy_pak_pin(pin);
            ZEB_INTERNAL_ERROR("instruction != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
        }
        job->add(instruction);
    }
    // The result is dropped on purpose: taking the failures now leaves only those of this job to
    // be found after it.
    zeb_take_simulation_failures();
    job->run_and_wait();
    // Every pin ran and every copy is freed; a pin that could not be
    // simulated is still the internal error it was.
    const std::vector<std::string> failures = zeb_take_simulation_failures();
    // Only the first failure is reported, however many pins failed.
    if (!failures.empty()) ZEB_INTERNAL_ERROR(failures.front(), ZEB_DB_MANAGER_BODY_SOURCE);

    zeb_debug_printf("%s", "");
    zeb_debug_printf("Statistics:");
    zeb_debug_printf("  - I/O atoms: %u", io_atoms);
    zeb_debug_printf("  - Non-default I/O atoms: %u", non_default_io_atoms);
    zeb_debug_printf("  - Total atoms: %u", static_cast<unsigned>(netlist->size(KRB_TRAVERSE::FULL_HIERARCHICAL)));
    zeb_debug_printf("%s", "");
    zeb_debug_printf("Ended parallel Advanced I/O Timing");
    zeb_debug_printf("%s", "");
}

// Writes the manager to its store and gives back one reference, in the alternate first. The write
// happens at each call, while the body leaves memory only with its last reference.
void ZEB_DB_MANAGER_BODY::unload_manager(const ZEB_PROCESS_MODEL* process_model)
{
    if (m_alternate != nullptr) m_alternate->unload_manager(process_model);
    if (process_model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    append_stack_trace("Stack trace: unload_manager()\n");
    if (m_project_database_mode) {
        wif_write_zeb_manager(process_model);
    } else {
        // The true marks an unload, for which the archive is written without compression.
        yem_write_zeb_manager(process_model, true);
    }
    delete_manager_from_memory(process_model);
}

void ZEB_DB_MANAGER_BODY::unload_managers()
{
    // The alternate is emptied first, so when the loop below calls unload_manager, its call to the
    // alternate finds no manager there and neither writes nor frees anything.
    if (m_alternate != nullptr) m_alternate->unload_managers();
    while (!m_managers.empty()) {
        ZEB_MANAGER_BODY* body = m_managers.front();
        if (body == nullptr) ZEB_INTERNAL_ERROR("manager != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
        const ZEB_PROCESS_MODEL* process_model = body->get_process_model();
        if (process_model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
        // Forces the one unload_manager call to remove the body, so each pass shortens the list.
        // Left at 3, the count would have the same body written three times before it went.
        body->set_reference_count(1);
        unload_manager(process_model);
    }
}

// Gives back one reference and destroys the body when none is left. A process model with no body
// here is ignored.
void ZEB_DB_MANAGER_BODY::delete_manager_from_memory(const ZEB_PROCESS_MODEL* process_model)
{
    ZEB_MANAGER_BODY* body = get_manager_body(process_model, nullptr);
    if (body == nullptr || body->remove_reference() != 0) return;
    // get_manager_body with no atom searched this same list, so the body is found. It leaves the
    // list before it is freed.
    m_managers.erase(std::find(m_managers.begin(), m_managers.end(), body));
    if (m_project_database_mode) {
        // The model deletes the manager it holds; one that it does not hold
        // (a model never written) goes here.
        const ZEB_MANAGER_MODEL* model = find_project_model(get_type_name(body->get_process_model()));
        // Has to be worked out before the removal, because the model is gone afterwards and with
        // it the manager it held. If it held the body, destroying the body here as well would free
        // it twice.
        const bool held = model != nullptr && model->get_manager() == body;
        wif_remove_zeb_manager(body->get_process_model());
        if (held) return;
    }
    ZEB_FACTORY::destroy(body);
}

// Frees a body whatever its reference count and without writing it. The list is not touched;
// callers replace, empty or abandon the entry themselves.
void ZEB_DB_MANAGER_BODY::destroy_body(ZEB_MANAGER_BODY* body)
{
    if (m_project_database_mode && body->get_process_model() != nullptr) {
        if (ZEB_MANAGER_MODEL* model = find_project_model(get_type_name(body->get_process_model()))) {
            // The model deletes the manager it holds when it is removed, so it has to let go
            // first; the body is then destroyed once, below.
            if (model->get_manager() == body) model->release_manager();
            remove_project_model(model);
        }
    }
    ZEB_FACTORY::destroy(body);
}

void ZEB_DB_MANAGER_BODY::delete_managers_from_memory()
{
    // Checked in a pass of its own, so that a null entry raises its error before any body has been
    // freed.
    for (ZEB_MANAGER_BODY* body : m_managers) {
        if (body == nullptr) ZEB_INTERNAL_ERROR("manager != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    }
    std::vector<ZEB_MANAGER_BODY*> managers;
    // The list is emptied before the bodies go, so it never holds pointers to destroyed ones, even
    // if freeing one of them throws.
    managers.swap(m_managers);
    for (ZEB_MANAGER_BODY* body : managers) destroy_body(body);
}

void ZEB_DB_MANAGER_BODY::delete_zeb_manager_in_memory(const ZEB_PROCESS_MODEL* process_model)
{
    // The stored archive or model file is not deleted by this routine;
    // delete_zeb_manager_from_disk is the call for archive files.
    if (m_alternate != nullptr) m_alternate->delete_zeb_manager_in_memory(process_model);
    zeb_debug_printf("ZEB_DB_MANAGER: Deleting ZEB_MANAGER in memory");
    delete_manager_from_memory(process_model);
    set_last_modified_time(process_model, 0);
}

void ZEB_DB_MANAGER_BODY::delete_zeb_manager_from_disk(const ZEB_PROCESS_MODEL* process_model)
{
    if (m_project_database_mode) {
        zeb_debug_printf("nothing to delete - TOV handles snapshot clearing");
        return;
    }
    zeb_debug_printf("ZEB_DB_MANAGER: Deleting ZEB_MANAGER from disk");
    yem_delete_zeb_manager(process_model);
}

// Frees the alternates from the far end of the chain inwards. The destructor does not do it, so
// this must run before the head is deleted. The null left behind makes a second call harmless.
void ZEB_DB_MANAGER_BODY::delete_multi_db_manager()
{
    if (m_alternate == nullptr) return;
    m_alternate->delete_multi_db_manager();
    delete m_alternate;
    m_alternate = nullptr;
}

// Searches from this database manager onwards, not from the head of the chain, and gives null when
// no member is for DEVICE.
ZEB_DB_MANAGER_BODY* ZEB_DB_MANAGER_BODY::get_db_manager(DEV_DEVICE_ENUM device)
{
    for (ZEB_DB_MANAGER_BODY* at = this; at != nullptr; at = at->m_alternate) {
        if (at->m_device == device) return at;
    }
    return nullptr;
}

// Builds the one name under which a manager is stored: the archive, the device database's file,
// the project model and its mutex all use it, so a change here loses what was stored before.
// Family text "Fam", no prefix, no IBIS flow and the process text "X1" give "fam_io_sim_cache.x1".
std::string ZEB_DB_MANAGER_BODY::get_type_name(const ZEB_PROCESS_MODEL* process_model) const
{
    if (process_model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    const DEV_FAMILY_ENUM family = ZEB_FACTORY::get_effective_family();
    const char* family_text = kolv_get_debug_string(family);
    std::string prefix;
    // Only in this family does the device enter the name. Trait 34 gives "reva_"; without it, a
    // device lacking trait 38 gives "revb_", and one having trait 38 gets no prefix. This keeps
    // the stores of devices that differ in these traits apart.
    if (static_cast<int>(family) == 45) {
        if (m_device == DEV_DEVICE_INVALID) ZEB_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", ZEB_DB_MANAGER_BODY_SOURCE);
        if (has_trait(m_device, 34)) {
            prefix = "reva_";
        } else if (!has_trait(m_device, 38)) {
            prefix = "revb_";
        }
    }
    std::string name = std::string(family_text != nullptr ? family_text : "") + "_" + prefix +
                       (m_ibis_flow ? "ibis_sim_cache" : "io_sim_cache") + "." + process_model->get_yem_string();
    // The character goes through unsigned char because tolower is undefined for negative values
    // other than EOF, which a signed char above 127 would become.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

std::string ZEB_DB_MANAGER_BODY::get_archive_file(const ZEB_PROCESS_MODEL* process_model) const
{
    // The revision is part of the archive's name, so revisions of a project keep separate
    // archives; the device database's name below has none.
    return gen_generate_yem_filename(m_revision, get_type_name(process_model));
}

std::string ZEB_DB_MANAGER_BODY::get_baseline_archive(const ZEB_PROCESS_MODEL* process_model) const
{
    FIO_PATH path(DEV_FAMILY_MANAGER().get_vlg_fullpath_of(ZEB_FACTORY::get_effective_family()));
    // Only the base name is replaced, and the folder stays that of the family:
    // "vlg_fam_io_sim_cache.x1" for the type name "fam_io_sim_cache.x1".
    path.base("vlg_" + get_type_name(process_model));
    return path.fullpath();
}

std::int64_t ZEB_DB_MANAGER_BODY::get_last_modified_time(const ZEB_PROCESS_MODEL* process_model) const
{
    for (const auto& [model, time] : m_time_stamps) {
        if (process_model != nullptr && ZEB_PROCESS_MODEL_OPS::equal(model.get(), process_model)) return time;
    }
    // Zero stands for no recorded time. It cannot be mistaken for a stored one, since
    // set_last_modified_time does not keep values of zero or less.
    return 0;
}

// Keeps at most one entry per process model: a positive time adds or updates it, and zero or less
// erases it.
void ZEB_DB_MANAGER_BODY::set_last_modified_time(const ZEB_PROCESS_MODEL* process_model, std::int64_t time)
{
    if (process_model == nullptr) return;
    auto found = std::find_if(m_time_stamps.begin(), m_time_stamps.end(),
                              [&](const auto& entry) { return ZEB_PROCESS_MODEL_OPS::equal(entry.first.get(), process_model); });
    if (time <= 0) {
        if (found != m_time_stamps.end()) m_time_stamps.erase(found);
    } else if (found != m_time_stamps.end()) {
        found->second = time;
    } else {
        // The entry gets a process model allocated for it, so it does not depend on how long the
        // caller's object lives.
        m_time_stamps.emplace_back(ZEB_FACTORY::allocate_process_model(process_model), time);
    }
}

// The project's own archive is tried first and the device database second, if the configuration
// allows it. The body returned is not in the list yet and has no reference added.
ZEB_MANAGER_BODY* ZEB_DB_MANAGER_BODY::yem_read_zeb_manager(const ZEB_PROCESS_MODEL* process_model)
{
    const std::uint64_t memory_before = MEM_MANAGER::current_total_memory();
    const std::string name = get_type_name(process_model);
    const std::string archive = get_archive_file(process_model);
    ZEB_MANAGER_BODY* body = read_root(archive);
    if (body == nullptr) {
        // An archive that is there but does not read is the user's to know of;
        // its pins are simulated again.
        const std::string file = YEM_BASE_SEGMENT::filename(YEM_ARCHIVE(archive), "", YEM_HSPICE_SEG_BASE::extension());
        // With the error code argument, exists does not throw; a file that cannot be examined
        // counts as absent and gives no warning. The search goes on to the device database in
        // either case.
        std::error_code error;
        if (std::filesystem::exists(file, error)) {
            std::unique_ptr<MSG_POST> warning(zeb_msg_cannot_read_simulation_archive(file));
            warning->post();
        }
    }
    // An archive that was found but did not read also comes through here, so a damaged project
    // file can still be made up for by the device database.
    if (body == nullptr && m_use_baseline) {
        body = read_baseline(process_model, name);
    } else if (body != nullptr) {
        zeb_debug_printf("ZEB_DB_MANAGER: Successfully read %s from project db directory", name.c_str());
    }
    return finish_read(body, name, memory_before, "yem_read_zeb_manager");
}

ZEB_MANAGER_BODY* ZEB_DB_MANAGER_BODY::read_baseline(const ZEB_PROCESS_MODEL* process_model,
                                                     const std::string& name) const
{
    ZEB_MANAGER_BODY* body = read_root(get_baseline_archive(process_model));
    if (body != nullptr) zeb_debug_printf("ZEB_DB_MANAGER: Successfully read %s from device database", name.c_str());
    return body;
}

// The project database's counterpart of yem_read_zeb_manager. Without a project database the model
// stays null, and a body can then come from the device database only.
ZEB_MANAGER_BODY* ZEB_DB_MANAGER_BODY::wif_read_zeb_manager(const ZEB_PROCESS_MODEL* process_model)
{
    const std::uint64_t memory_before = MEM_MANAGER::current_total_memory();
    const std::string name = get_type_name(process_model);
    WIF_MANAGER* service = project_service();
    ZEB_MANAGER_MODEL* model = nullptr;
    if (WIF_DATABASE* database = project_database()) {
        // The mutex is released at the end of this block, before the device database is read, so a
        // slow read does not hold up others waiting for this name.
        THR_IP_SCOPED_MUTEX lock(database->get_ip_mutex(name));
        model = dynamic_cast<ZEB_MANAGER_MODEL*>(
            database->load_model(service, name, ZEB_MANAGER_MODEL_HANDLER::handled_type()));
    }
    ZEB_MANAGER_BODY* body = nullptr;
    if (model != nullptr && model->get_manager() != nullptr) {
        zeb_debug_printf("Setting zeb_manager from loaded manager_model");
        body = dynamic_cast<ZEB_MANAGER_BODY*>(model->get_manager());
        // A model holding something that is no manager body is dropped.
        if (body == nullptr || body->get_process_model() == nullptr) {
            zeb_debug_printf("ZEB_DB_MANAGER: the model of %s holds no simulation manager", name.c_str());
            model->set_manager(nullptr);
            body = nullptr;
        }
    }
    if (body == nullptr && m_use_baseline) {
        body = read_baseline(process_model, name);
        // The project keeps what the device database gave from now on.
        if (body != nullptr && model != nullptr) model->set_manager(body);
    } else if (body != nullptr) {
        zeb_debug_printf("ZEB_DB_MANAGER: Successfully read %s from project db directory", name.c_str());
    }
    return finish_read(body, name, memory_before, "wif_read_zeb_manager");
}

void ZEB_DB_MANAGER_BODY::open_project_model(const ZEB_PROCESS_MODEL* process_model)
{
    const std::string name = get_type_name(process_model);
    WIF_MANAGER* service = project_service();
    WIF_DATABASE* database = project_database();
    if (database == nullptr) return;
    THR_IP_SCOPED_MUTEX lock(database->get_ip_mutex(name));
    // The returned model is not needed: what counts is that it is now loaded in the database,
    // where find_project_model looks for it.
    database->load_model(service, name, ZEB_MANAGER_MODEL_HANDLER::handled_type());
}

// Hands the manager to its project model and writes that model. The model must have been opened
// under this name by a read or by open_project_model.
void ZEB_DB_MANAGER_BODY::wif_write_zeb_manager(const ZEB_PROCESS_MODEL* process_model)
{
    if (process_model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    ZEB_MANAGER* manager = get_manager(process_model);
    const std::string name = get_type_name(process_model);
    zeb_debug_printf("TOV_MODE - wif_write_zeb_manager(%s)", name.c_str());
    if (fstr_get_module_enum() == NOT_WRITING_MODULE) {
        zeb_debug_printf("ZEB_DB_MANAGER: Not writing %s to disk", name.c_str());
        return;
    }
    if (manager == nullptr) return;
    // Static, so the warning appears once in the life of the process, however many managers are
    // written.
    static bool announced = false;
    if (!announced) zeb_hack_warning(ZEB_DB_MANAGER_BODY_SOURCE, __LINE__, "TOV should link to ROZ!");
    announced = true;
    WIF_MANAGER* service = project_service();
    ZEB_MANAGER_MODEL* model = find_project_model(name);
    if (model == nullptr) ZEB_INTERNAL_ERROR("zeb_manager_model != nullptr", ZEB_DB_MANAGER_BODY_SOURCE);
    // From here on the model holds the manager, so delete_manager_from_memory leaves the freeing
    // to the model. This happens for a read-only model too, although that one is not written.
    model->set_manager(manager);
    bool written = false;
    if (model->get_header().is_read_only()) {
        zeb_debug_printf("Skip writing read-only ZEB_MANAGER_MODEL");
    } else {
        THR_IP_SCOPED_MUTEX lock(service->get_ip_mutex(model));
        service->write_model(model, &written);
    }
    zeb_debug_printf(written ? "ZEB_DB_MANAGER: Successfully wrote %s to disk" : "ZEB_DB_MANAGER: Could not write %s to disk",
                     name.c_str());
}

void ZEB_DB_MANAGER_BODY::wif_remove_zeb_manager(const ZEB_PROCESS_MODEL* process_model)
{
    const std::string name = get_type_name(process_model);
    // Called for its side effect of registering the handler; the service itself is not used here.
    project_service();
    ZEB_MANAGER_MODEL* model = find_project_model(name);
    if (model == nullptr) ZEB_INTERNAL_ERROR("zeb_manager_wif_model != nullptr", ZEB_DB_MANAGER_BODY_SOURCE);
    remove_project_model(model);
}

void ZEB_DB_MANAGER_BODY::yem_write_zeb_manager(const ZEB_PROCESS_MODEL* process_model, bool unloading)
{
    if (process_model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", ZEB_DB_MANAGER_BODY_SOURCE);
    ZEB_MANAGER* manager = get_manager(process_model);
    const std::string name = get_type_name(process_model);
    if (fstr_get_module_enum() == NOT_WRITING_MODULE) {
        zeb_debug_printf("ZEB_DB_MANAGER: Not writing %s to disk", name.c_str());
        return;
    }
    if (manager == nullptr) return;
    // Compression needs both: the manager is not being unloaded, and "disable_lzma_compression" is
    // off, which is its default.
    const bool compress = !unloading && !cfg_is_on("disable_lzma_compression", false);
    const FIO_PATH path(get_archive_file(process_model));
    // The folder is created ahead of the write, since a new project may not have it yet.
    FIO_FILE_SYSTEM::create(std::filesystem::path(path.fullpath()).parent_path().string());
    YEM_ARCHIVE archive(path.fullpath());
    const bool written = compress ? zeb_write_manager_archive(archive, manager, LZMA_LEVEL, CLW_COMPRESSION_LZMA)
                                  : zeb_write_manager_archive(archive, manager, -1, CLW_COMPRESSION_NONE);
    zeb_debug_printf(written ? "ZEB_DB_MANAGER: Successfully wrote %s to disk" : "ZEB_DB_MANAGER: Could not write %s to disk",
                     name.c_str());
}

// True means that no archive file is left, not that one was deleted: a file that was never there
// gives true without a message. The answer is for this database manager alone; the alternate's is
// dropped.
bool ZEB_DB_MANAGER_BODY::yem_delete_zeb_manager(const ZEB_PROCESS_MODEL* process_model)
{
    if (m_alternate != nullptr) m_alternate->yem_delete_zeb_manager(process_model);
    const std::string file = YEM_BASE_SEGMENT::filename(YEM_ARCHIVE(get_archive_file(process_model)), "",
                                                        YEM_HSPICE_SEG_BASE::extension());
    const bool existed = FIO_FILE_SYSTEM::exists(file);
    FIO_FILE_SYSTEM::remove_if_exists(file);
    const bool gone = !FIO_FILE_SYSTEM::exists(file);
    if (!gone) {
        zeb_debug_printf("Failed to delete %s", file.c_str());
    } else if (existed) {
        zeb_debug_printf("Deleted %s", file.c_str());
    }
    return gone;
}

std::int64_t ZEB_DB_MANAGER_BODY::get_zeb_manager_file_time_stamp(const ZEB_PROCESS_MODEL* process_model) const
{
    const std::string file = YEM_BASE_SEGMENT::filename(YEM_ARCHIVE(get_archive_file(process_model)), "",
                                                        YEM_HSPICE_SEG_BASE::extension());
    FIO_STATUS status;
    if (!FIO_FILE_SYSTEM::status(file, status)) {
        zeb_debug_printf("ZEB_DB_MANAGER: time_stamp did not find file");
        // The same zero that get_last_modified_time gives for a process model with no recorded
        // time.
        return 0;
    }
    return static_cast<std::int64_t>(status.modification_time);
}

// Returns the one database manager, made at the first call. The IBIS flow counts only in the call
// that creates it. The name comes from the current CAP_INST when there is one, and REVISION is
// just the fallback.
ZEB_DB_MANAGER* zeb_get_db_manager(const char* revision, bool ibis_flow)
{
    std::string name;
    ZAL_NAME_MGR* name_manager = zal_get_current_name_mgr();
    if (name_manager != nullptr && name_manager->get_cap_inst() != nullptr) {
        name = name_manager->get_cap_inst()->get_name();
    } else {
        zeb_debug_printf(name_manager != nullptr ? "ZEB_DB_MANAGER: No CAP_INST" : "ZEB_DB_MANAGER: No ZAL mgr");
        if (revision != nullptr) name = revision;
    }
    if (g_db_manager == nullptr) {
        const DEV_DEVICE_ENUM device = ZEB_FACTORY::get_device();
        if (device == DEV_DEVICE_INVALID) ZEB_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", ZEB_DB_MANAGER_BODY_SOURCE);
        ZEB_DB_MANAGER_BODY* alternate = nullptr;
        // Only a device of this family without trait 34 gets an alternate. That one is built with
        // no alternate of its own, so the chain has two members at most.
        if (static_cast<int>(ZEB_FACTORY::get_effective_family()) == 45 && !has_trait(device, 34)) {
            alternate = new ZEB_DB_MANAGER_BODY(
                name, ibis_flow, static_cast<DEV_DEVICE_ENUM>(ZEB_DB_MANAGER_BODY::ALTERNATE_DEVICE), nullptr, false);
        }
        g_db_manager = new ZEB_DB_MANAGER_BODY(name, ibis_flow, device, alternate, true);
    }
    // One database manager serves one revision. A call under another name, ignoring case, is an
    // internal error, so the old one must be deleted before the revision changes.
    if (gen_stricmp(name, g_db_manager->get_rev_name()) != 0)
        ZEB_INTERNAL_ERROR("ZEB_DB_MANAGER revision does not match project revision", ZEB_DB_MANAGER_BODY_SOURCE);
    return g_db_manager;
}

// Frees the whole chain without writing anything; managers that should be kept must be unloaded
// first. Bodies still held are destroyed by the destructors.
void zeb_delete_db_manager()
{
    if (g_db_manager == nullptr) return;
    bool managers_left = false;
    for (ZEB_DB_MANAGER_BODY* at = g_db_manager; at != nullptr; at = at->get_multi_manager())
        managers_left = managers_left || at->get_num_zeb_managers() != 0;
    // Leftover managers mean that a load had no matching unload. That is an error only in a normal
    // run of a build that is not a customer release; otherwise it is just logged.
    bool mismatched = false;
    if (managers_left) {
        const bool abnormal = err_is_in_abnormal_exit();
        const bool customer = ZEB_VALUE_UTILS::is_customer_release();
        if (abnormal) zeb_debug_printf("ZEB_DB_MANAGER: abnormal exit, deleting the managers left");
        if (customer) zeb_debug_printf("ZEB_DB_MANAGER: customer release, deleting the managers left");
        mismatched = !abnormal && !customer;
    }
    // Everything is freed before the error is reported.
    ZEB_DB_MANAGER_BODY* manager = g_db_manager;
    // Cleared before the freeing starts, so that the global never points to a database manager
    // being destroyed, and the next zeb_get_db_manager makes a new one.
    g_db_manager = nullptr;
    manager->delete_multi_db_manager();
    delete manager;
    if (mismatched) ZEB_INTERNAL_ERROR("Mismatched create/destroy calls to the ZEB database manager", ZEB_DB_MANAGER_BODY_SOURCE);
}

void zeb_unload_manager(const ZEB_PROCESS_MODEL* process_model)
{
    if (g_db_manager == nullptr) {
        zeb_debug_printf("Attempting to unload ZEB manager, but ZEB manager DB has already been deleted");
        return;
    }
    g_db_manager->unload_manager(process_model);
    // The last unload takes the database manager with it, so pointers to it must not be kept
    // across this call. With two references on the only manager, the first call writes and keeps
    // it, and the second removes it and deletes the database manager.
    if (g_db_manager->get_num_zeb_managers() == 0) zeb_delete_db_manager();
}

void zeb_unload_all_managers_and_delete_db_manager()
{
    // Unloading empties every list in the chain, so the deletion that follows finds no managers
    // left and raises no mismatch. With no database manager both steps do nothing.
    if (g_db_manager != nullptr) g_db_manager->unload_managers();
    zeb_delete_db_manager();
}
