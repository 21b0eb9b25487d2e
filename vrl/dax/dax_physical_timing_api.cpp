/*
 * Sets up and serves the shared state behind cell and routing-element delay annotation. The
 * constructor gathers the device, die, configuration chip and timing netlist once and registers an
 * empty annotator entry per netlist type; worker threads then load a type on first use and read it
 * without its mutex afterwards. A pass is framed by begin_annotate_timing, which hands the atoms
 * to the work-object build, and end_annotate_timing, which releases what belonged to that pass.
 * Version lookups by atom or by routing element both end in get_virsk_version. A type has to be
 * loaded before get_block_annotator can return it.
 */
#include "vrl/dax/dax_physical_timing_api.h"

#include "db_hep/hep_atom_util.h"
#include "db_j4h4_core/j4h4_hslp_util.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_routing/j4h4_routing.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_cfg_ini/cfg_ini_switch.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_path.h"
#include "kfm_fstr/fstr_executable.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_thr/thr_mutex.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_bcm_annotation_profiler.h"
#include "vrl/dax/dax_bcm_worker_spares.h"
#include "vrl/dax/dax_bcm_work_object.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_physical_timing_mz_hssi.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <oneapi/tbb/enumerable_thread_specific.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

constexpr const char* DAX_PHYSICAL_TIMING_API_SOURCE = "vrl/dax/dax_physical_timing_api";

// Guards the lazy creation of the J4H4 routing interface of every object.
std::mutex& dax_pta_routing_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// The families accepted here have capacitance annotation switched off by the constructor, and in
// get_virsk_version they take a different path when a location has no version symbol.
bool dax_pta_is_miradonte(int family) { return family == 15 || family == 47; }

// One factory for the whole process, not one per object. It is read without a lock while types are
// loaded, so it has to be set before worker threads start loading.
DAX_PHYSICAL_TIMING_API::ANNOTATOR_FACTORY& dax_pta_test_annotator_factory()
{
    static DAX_PHYSICAL_TIMING_API::ANNOTATOR_FACTORY factory;
    return factory;
}

} // namespace

// One netlist type: its annotator (null until loaded, and for a disabled
// type), the mutex that serialises its loading and the loaded flag, set
// (with release) only once the annotator and its timing modules are in
// place.
struct DAX_PHYSICAL_TIMING_API::BLOCK_ANNOTATOR_ENTRY {
    std::shared_ptr<DAX_PHYSICAL_TIMING_ANNOTATOR> annotator;
    std::shared_ptr<THR_MUTEX> mutex{thr_mutex_create(), thr_mutex_destroy};
    std::atomic<bool> loaded{false};
};

// Each worker thread gets its own element, so lookups and insertions on the annotation path need
// no lock. Walking over the elements of all threads, as the size report does, is only valid once
// the workers are done.
struct DAX_PHYSICAL_TIMING_API::THREAD_CACHES {
    oneapi::tbb::enumerable_thread_specific<ID_CACHE_MAP> maps;
    oneapi::tbb::enumerable_thread_specific<DAX_BCM_WORKER_SPARES> bcm_spares;
};

void DAX_PHYSICAL_TIMING_API::reload_switches_for_test() { dax_reload_physical_timing_switches(); }

void DAX_PHYSICAL_TIMING_API::set_block_annotator_factory_for_test(ANNOTATOR_FACTORY factory)
{
    dax_pta_test_annotator_factory() = std::move(factory);
}

// The annotator table, thread caches and profiler are made even without a device, because the
// destructor walks the table and end_annotate_timing dereferences the profiler without a null
// test. The profiler is created disabled.
DAX_PHYSICAL_TIMING_API::DAX_PHYSICAL_TIMING_API()
    : m_block_annotators(std::make_unique<VEK_HASH_LITE<std::string, BLOCK_ANNOTATOR_ENTRY*>>(60)),
      m_thread_caches(std::make_unique<THREAD_CACHES>()),
      m_bcm_profiler(std::make_unique<DAX_BCM_ANNOTATION_PROFILER>(false))
{
}

// The order of the steps matters: the family and device code feed the translator and the VIRSK
// models, the models feed the netlist manager, and the manager supplies the netlist types for the
// annotator table. m_corners is sized up front so that the model loop can fill it by index.
DAX_PHYSICAL_TIMING_API::DAX_PHYSICAL_TIMING_API(const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade,
                                                 KRB_CHIP_DB_ENTRY* chip_entry, const DAX_ROUTING_ANNOTATOR* routing,
                                                 CACHED_DELAY_USAGE_ENUM usage)
    : m_facade(facade),
      m_chip_db_entry(chip_entry),
      m_block_annotators(std::make_unique<VEK_HASH_LITE<std::string, BLOCK_ANNOTATOR_ENTRY*>>(60)),
      m_corners(models.size()),
      m_thread_caches(std::make_unique<THREAD_CACHES>()),
      m_routing_annotator(routing),
      m_cached_delay_usage(usage),
      m_bcm_profiler(std::make_unique<DAX_BCM_ANNOTATION_PROFILER>(cfg_is_on("dax_bcm_annotation_profiler", false)))
{
    const DAX_PHYSICAL_TIMING_SWITCHES& sw = dax_physical_timing_switches();
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device != nullptr", DAX_PHYSICAL_TIMING_API_SOURCE);
    // Without die information the place and route pointers stay null. The queries test for that:
    // get_re_rpi_setting then answers false, while get_instance_given_blc_re_gid raises an
    // internal error.
    if (DEV_DIE_INFO* die = device->get_die_info(); die != nullptr) {
        for (int kind : {4, 2, 1}) die->load_data(kind, "");
        m_die_info = die->get_molp_die_info();
    }
    m_basic_info = device->get_basic_info();
    if (m_die_info != nullptr) {
        m_place_info = m_die_info->get_place_info();
        m_route_info = m_die_info->get_route_info();
    }

    // A timing netlist is optional. Without one the hop manager and the hop delays of every corner
    // stay null, and users of either must test for it.
    ROZ_NETLIST* netlist = ROZ_MANAGER::get() != nullptr ? ROZ_MANAGER::get()->get_roz_netlist() : nullptr;
    if (netlist != nullptr) m_re_hop_manager = netlist->get_re_hop_manager();

    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr)
        DAX_INTERNAL_ERROR("WAPL chip must be loaded before running delay annotation!", DAX_PHYSICAL_TIMING_API_SOURCE);
    if (bundle->get_chip() == nullptr) DAX_INTERNAL_ERROR("No instantiated WAPL_CHIP in DAX.", DAX_PHYSICAL_TIMING_API_SOURCE);
    m_wapl_device = bundle->get_device();

    // Without a chip entry no utility is made here, and get_virsk_version raises an internal error
    // until set_hslp_util supplies one.
    if (chip_entry != nullptr) m_hslp_util = J4H4_HSLP_UTIL::create_util(chip_entry);

    m_family = static_cast<int>(m_basic_info->get_family_enum());
    m_cap_annotation_supported = !dax_pta_is_miradonte(m_family);

    // Timing data is selected by the base device. A device without a base is used under its own
    // code, and only when that is invalid too does construction fail.
    DEV_DEVICE_ENUM device_enum = DEV_PART_MANAGER().get_base_device_of(m_basic_info->get_device_enum());
    if (device_enum == DEV_DEVICE_INVALID) device_enum = m_basic_info->get_device_enum();
    if (device_enum == DEV_DEVICE_INVALID)
        DAX_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", DAX_PHYSICAL_TIMING_API_SOURCE);
    m_device_code = static_cast<int>(device_enum);

    m_translator = std::make_unique<DAX_MZ_GENERIC_ATOM_TRANSLATOR>(m_family, m_device_code);

    // Corner i and VIRSK model i both come from models[i], so one index serves both vectors.
    // Adding to or skipping an entry in just one of them would pair a corner with the wrong
    // delays.
    for (std::size_t i = 0; i < models.size(); ++i) {
        const ROZ_TIMING_MODEL& model = models[i];
        const int kind = static_cast<int>(model.get_id());
        DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_INVALID;
        int temperature = 0;
        DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(YUST_UTILITY::get_loaded_timing_model_enum(kind),
                                                                &voltage, &temperature);
        VIRSK_TIMING_MODEL virsk;
        virsk.device = m_device_code;
        virsk.speed_grade = static_cast<int>(YUST_UTILITY::get_speed_enum_for_model(kind));
        virsk.voltage = static_cast<int>(voltage);
        virsk.temperature = temperature;
        virsk.grade_revision = static_cast<int>(YUST_UTILITY::get_grade_revision_enum_for_model(kind));
        m_virsk_models.push_back(virsk);
        m_corners[i].m_model = model;
        // The corner is tested first because a model may be absent from the timing netlist; its
        // hop delays then stay null. The stored address points into the netlist, which therefore
        // has to outlive this object.
        if (netlist != nullptr && netlist->get_corner_manager()->has_corner(model))
            m_corners[i].m_re_hop_delays =
                &netlist->get_re_hop_delays(netlist->get_corner_manager()->get_internal_corner(model));
    }

    m_netlist_manager = std::make_unique<VIRSK_TIMING_NETLIST_MANAGER>(m_family, m_virsk_models);
    m_netlist_manager->load_timing_db();
    // With the switch on, the cell models of all types are read now, under the profiler. Otherwise
    // the cost is spread out, as lazy_load_netlist_type reads the models of one type when it is
    // first needed.
    if (sw.load_all_timing_models) {
        GEN_PROFILER profiler("DAX", "Load Cell Timing Models From Disk", "DAT - Cell Model Load");
        m_netlist_manager->load_timing_corner();
    }
    // All entries are made before any worker runs, so lazy loading changes an entry but not the
    // table, and finding a key needs no lock. A key that is missing later means an unknown type,
    // not an unloaded one. The table holds raw pointers, which the destructor deletes.
    for (const std::string& type : m_netlist_manager->get_all_netlist_types())
        m_block_annotators->insert(type, new BLOCK_ANNOTATOR_ENTRY());

    if (sw.detailed_timing_flow->is_on()) {
        const std::string program = FIO_PATH(gen_get_module_filename()).base();
        // Even with the switch on, the detailed flow stays off when the program's base name
        // contains the timing analyzer's executable name.
        m_detailed_timing = program.find(fstr_get_exe_name(FSTR_EXECUTABLE_TIMING_ANALYZER)) == std::string::npos;
    }
}

DAX_PHYSICAL_TIMING_API::~DAX_PHYSICAL_TIMING_API()
{
    // The report reads the thread caches, so it has to run before they are released below.
    try {
        if (dax_physical_timing_switches().verify_port_id_cache) report_port_id_cache_sizes();
    } catch (...) {
        // A report must not end the run from a destructor.
    }
    m_bcm_profiler.reset();
    m_thread_caches.reset();
    m_lab_timing_cache.reset();
    m_netlist_manager.reset();
    m_corners.clear();
    m_j4h4_routing.reset();
    for (auto& [type, entry] : *m_block_annotators) delete entry;
    m_block_annotators.reset();
    m_translator.reset();
    m_unplaced_groups.reset();
    m_j4h4_director.reset();
    m_hslp_util.reset();
}

// Adds up the port caches by block prefix, over all threads and timing-database versions; the
// instance caches are not counted. For example, 10 ids in one thread and 15 in another under the
// same prefix are printed as 25. Nothing is printed when all port caches are empty.
void DAX_PHYSICAL_TIMING_API::report_port_id_cache_sizes() const
{
    std::map<std::string, long long> sums;
    for (const ID_CACHE_MAP& map : m_thread_caches->maps)
        for (const auto& [key, caches] : map)
            if (caches.first.size() != 0) sums[key.first] += static_cast<long long>(caches.first.size());
    if (sums.empty()) return;
    dax_debug_printf("wapl/virsk port id cache size over all threads:");
    for (const auto& [name, sum] : sums) dax_debug_printf("%s: %lld", name.c_str(), sum);
}

void DAX_PHYSICAL_TIMING_API::set_hslp_util(std::shared_ptr<const J4H4_HSLP_UTIL> util) { m_hslp_util = std::move(util); }

void DAX_PHYSICAL_TIMING_API::begin_annotate_timing(DAX_ROZ_BUILDER& builder, DAX_ROZ_BUILDER_CONTEXT& sink,
                                                    const std::vector<KRB_ATOM_NODE*>& atoms,
                                                    std::vector<DAX_PARALLEL_WORK_OBJECT*>& work,
                                                    bool include_block_neighbours)
{
    // Reversal changes only the order in which atoms reach the build: A, B, C arrive as C, B, A.
    // The reversed copy lives just for this call, so the build must not keep a reference to the
    // vector; the atom pointers themselves stay valid.
    if (dax_physical_timing_switches().reverse_bcm_annotation_order->is_on()) {
        const std::vector<KRB_ATOM_NODE*> reversed(atoms.rbegin(), atoms.rend());
        build_bcm_work_objects(&builder, &sink, reversed, work, include_block_neighbours);
    } else {
        build_bcm_work_objects(&builder, &sink, atoms, work, include_block_neighbours);
    }
}

// Releases only what belongs to the pass. The annotators, loaded timing models and thread caches
// remain for the next pass, and so do the corners' atom calculators, which stay until they are
// replaced.
void DAX_PHYSICAL_TIMING_API::end_annotate_timing()
{
    m_lab_timing_cache.reset();
    if (m_bcm_profiler->is_enabled()) {
        // The report has to be written before the finished records are cleared, since it is made
        // from them.
        m_bcm_profiler->write_report(static_cast<int>(m_corners.size()));
        m_bcm_profiler->clear_finished_records();
    }
    // The split flow works through the director: it goes first.
    if (m_unplaced_groups != nullptr) {
        m_unplaced_groups->cleanup(m_chip_db_entry);
        m_unplaced_groups.reset();
    }
    if (m_j4h4_director != nullptr) {
        m_j4h4_director->cleanup(m_chip_db_entry);
        m_j4h4_director.reset();
    }
}

// The enable setting is read per type, for example from "DAX_ENABLE_BCM_IP_la_lab", and is tested
// before the test factory, so a disabled type gives null even in tests. The caller owns the
// returned object; lazy_load_netlist_type puts it into the entry's shared pointer.
DAX_PHYSICAL_TIMING_ANNOTATOR* DAX_PHYSICAL_TIMING_API::create_block_annotator(const std::string& netlist_type) const
{
    const bool enabled = cfg_is_on("DAX_ENABLE_BCM_IP_" + netlist_type, true);
    const bool debug = cfg_is_on("DAX_DEBUG_BCM_IP_" + netlist_type, dax_physical_timing_switches().debug_bcm_ip_all);
    if (!enabled) return nullptr;
    if (const ANNOTATOR_FACTORY& factory = dax_pta_test_annotator_factory(); factory)
        return factory(this, netlist_type, debug);
    if (netlist_type == "hssi_tile") return new DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI(this, netlist_type, debug);
    return new DAX_PHYSICAL_TIMING_ANNOTATOR_MZ(this, netlist_type, debug);
}

// Double-checked loading: the flag is tested without the mutex, then again under it. If thread A
// loads a type while thread B waits for the mutex, both get true; a thread that arrives later
// takes the early return and gets false. Different types have different mutexes, so their loads do
// not block each other here.
bool DAX_PHYSICAL_TIMING_API::lazy_load_netlist_type(const std::string& netlist_type)
{
    const auto found = m_block_annotators->find(netlist_type);
    if (found == m_block_annotators->end())
        DAX_INTERNAL_ERROR("Missing block annotator: " + netlist_type, DAX_PHYSICAL_TIMING_API_SOURCE);
    BLOCK_ANNOTATOR_ENTRY& entry = *found->second;
    if (entry.loaded.load(std::memory_order_acquire)) return false;

    bool waited = false;
    // The lock is tried first only to learn whether another thread held it. That is what later
    // tells a caller that waited through a load from one that found the type already present.
    if (!thr_mutex_try_lock(entry.mutex.get())) {
        thr_mutex_lock(entry.mutex.get());
        waited = true;
    }
    bool result = false;
    try {
        if (!entry.loaded.load(std::memory_order_acquire)) {
            entry.annotator.reset(create_block_annotator(netlist_type));
            // For a disabled type the annotator is null and the flag stays false, so no models are
            // read and every later call comes through the mutex again and answers false.
            if (entry.annotator) {
                if (!m_netlist_manager) DAX_INTERNAL_ERROR("m_netlist_manager", DAX_PHYSICAL_TIMING_API_SOURCE);
                m_netlist_manager->load_timing_corner(netlist_type);
                entry.annotator->set_timing_modules_interface(
                    m_netlist_manager->get_timing_modules_interface(netlist_type));
                entry.loaded.store(true, std::memory_order_release);
                result = true;
            }
        } else {
            result = waited;
        }
    } catch (...) {
        // The mutex is a plain handle without a scope guard, so it has to be released by hand on
        // this path too, or every later load of the type would hang. The flag is still false after
        // a failure, so get_block_annotator hides a half-prepared annotator and the next call
        // replaces it.
        thr_mutex_unlock(entry.mutex.get());
        throw;
    }
    thr_mutex_unlock(entry.mutex.get());
    return result;
}

void DAX_PHYSICAL_TIMING_API::lazy_load_dependent_netlists(const std::string& netlist_type)
{
    // Both results are dropped, so a dependent type that is disabled is passed over silently,
    // while one missing from the table is still an internal error.
    if (netlist_type != "rt_lab") return;
    lazy_load_netlist_type("la_lab");
    lazy_load_netlist_type("la_mlab");
}

const DAX_PHYSICAL_TIMING_ANNOTATOR* DAX_PHYSICAL_TIMING_API::get_block_annotator(const std::string& netlist_type) const
{
    const auto found = m_block_annotators->find(netlist_type);
    if (found == m_block_annotators->end())
        DAX_INTERNAL_ERROR("it != m_block_annotators.end()", DAX_PHYSICAL_TIMING_API_SOURCE);
    const BLOCK_ANNOTATOR_ENTRY& entry = *found->second;
    // The pointer is read only after the acquire load has seen the flag. This pairs with the
    // release store in lazy_load_netlist_type, so a reader without the mutex sees either null or a
    // complete annotator. This call does not start a load itself.
    return entry.loaded.load(std::memory_order_acquire) ? entry.annotator.get() : nullptr;
}

VIRSK_TIMING_DB_VERSION_ENUM DAX_PHYSICAL_TIMING_API::get_virsk_version(const std::string& netlist_type,
                                                                        std::uint16_t x, std::uint16_t y,
                                                                        std::uint16_t sub) const
{
    if (!m_hslp_util) DAX_INTERNAL_ERROR("m_hslp_util", DAX_PHYSICAL_TIMING_API_SOURCE);
    const BLIX symbol = m_hslp_util->get_version_symbol(x, y, sub);
    // No symbol means the location carries no version of its own. What happens then depends on the
    // family: a default or prototype version, an error, or the high-speed version.
    if (symbol.is_null()) {
        if (!dax_pta_is_miradonte(m_family)) {
            if (dax_physical_timing_switches().select_vlg_version && cfg_is_on("DAX_USE_PROTO_MODEL_" + netlist_type, false))
                return VIRSK_TIMING_DB_VERSION_PROTO;
            return VIRSK_TIMING_DB_VERSION_DEFAULT;
        }
        // In these families the listed block types must have a version at their location. Others
        // fall back: without a symbol "rt_lab" gets the high-speed version, whereas "la_lab" ends
        // in the error below.
        static const char* const needs_version[] = {"la_lab",           "la_mlab",       "hssi_tile",
                                                    "hssi_mid_cap",     "dr_dl_red_row", "hssi_filler_1lab",
                                                    "hssi_filler_dl"};
        for (const char* type : needs_version) {
            if (netlist_type == type) {
                char text[256];
                std::snprintf(text, sizeof(text), "No valid J4H version found for atom of type %s at location X=%d, Y=%d, SUB=%d",
                              netlist_type.c_str(), x, y, sub);
                DAX_INTERNAL_ERROR(text, DAX_PHYSICAL_TIMING_API_SOURCE);
            }
        }
        return VIRSK_TIMING_DB_VERSION_HIGH_SPEED;
    }
    // The version symbols are looked up once: a look-up by name takes the
    // symbol table's reader lock, whose count every grouping worker would
    // otherwise write for every atom.
    struct VERSION_SYMBOL {
        BLIX symbol;
        VIRSK_TIMING_DB_VERSION_ENUM version;
    };
    static const std::array<VERSION_SYMBOL, 5> versions = [] {
        const BLIX name_space = BLIX::use_namespace("J4H");
        return std::array<VERSION_SYMBOL, 5>{{{BLIX::use(name_space, "HIGH_SPEED"), VIRSK_TIMING_DB_VERSION_HIGH_SPEED},
                                              {BLIX::use(name_space, "LOW_POWER"), VIRSK_TIMING_DB_VERSION_LOW_POWER},
                                              {BLIX::use(name_space, "lv"), VIRSK_TIMING_DB_VERSION_LV},
                                              {BLIX::use(name_space, "mv"), VIRSK_TIMING_DB_VERSION_MV},
                                              {BLIX::use(name_space, "hv"), VIRSK_TIMING_DB_VERSION_HV}}};
    }();
    for (const VERSION_SYMBOL& known : versions)
        if (symbol == known.symbol) return known.version;
    // No return statement follows, so the error must not come back here. A new version symbol has
    // to be added to the table above, or its blocks end at this point.
    DAX_INTERNAL_ERROR("ATOM J4H VERSION NOT MAPPED TO ANY VIRSK VERSION", DAX_PHYSICAL_TIMING_API_SOURCE);
}

VIRSK_TIMING_DB_VERSION_ENUM DAX_PHYSICAL_TIMING_API::get_virsk_version_for_atom(const KRB_ATOM_NODE* atom,
                                                                                 const std::string& netlist_type) const
{
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t sub = 0;
    int chip = 0;
    // The atom must already have a block location; without one there is no place to read a version
    // from, and the call is an internal error rather than a default version.
    if (!dax_get_atom_bcm_location(atom, x, y, sub, chip))
        DAX_INTERNAL_ERROR("location_found", DAX_PHYSICAL_TIMING_API_SOURCE);
    return get_virsk_version(netlist_type, x, y, sub);
}

VIRSK_TIMING_DB_VERSION_ENUM DAX_PHYSICAL_TIMING_API::get_virsk_version_for_gid(std::uint32_t gid,
                                                                                const std::string& netlist_type) const
{
    int x = 0;
    int y = 0;
    int z = 0;
    int index = 0;
    dax_get_gid_location(m_die_info, gid, x, y, z, index);
    // The coordinates arrive as int and are narrowed to 16 bits, so they must lie in 0 to 65535;
    // 65536 would be looked up as 0. The index is not needed for the version.
    return get_virsk_version(netlist_type, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                             static_cast<std::uint16_t>(z));
}

// Being static, it cannot use the object's pointers, so it fetches the device and loads the
// routing data again. Missing die information is tolerated and passed on as a null route info, but
// a missing device or bundle is an internal error. The result is initialized before it is handed
// out.
std::unique_ptr<J4H4_ROUTING> DAX_PHYSICAL_TIMING_API::create_j4h4_routing()
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device != nullptr", DAX_PHYSICAL_TIMING_API_SOURCE);
    DEV_DIE_INFO* die = device->get_die_info();
    const MOLP_ROUTE_INFO* route_info = nullptr;
    if (die != nullptr) {
        die->load_data(2, "");
        if (MOLP_DIE_INFO* molp = die->get_molp_die_info(); molp != nullptr) route_info = molp->get_route_info();
    }
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) DAX_INTERNAL_ERROR("wapl_bundle != NULL", DAX_PHYSICAL_TIMING_API_SOURCE);
    std::unique_ptr<J4H4_ROUTING> routing = j4h4_create_routing(route_info, bundle->get_device());
    routing->initialize();
    return routing;
}

J4H4_ROUTING* DAX_PHYSICAL_TIMING_API::get_or_create_j4h4_routing() const
{
    // The lock is held during creation, so threads that arrive together get the same interface
    // instead of building one each. The object keeps ownership, and callers must not delete the
    // pointer.
    std::lock_guard<std::mutex> lock(dax_pta_routing_mutex());
    if (!m_j4h4_routing) m_j4h4_routing = create_j4h4_routing();
    return m_j4h4_routing.get();
}

WAPL_INSTANCE DAX_PHYSICAL_TIMING_API::get_instance_given_blc_re_gid(const WAPL_CHIP& chip, std::uint32_t gid) const
{
    if (m_route_info == nullptr || m_place_info == nullptr)
        DAX_INTERNAL_ERROR("place_block_gid != DEV_ILLEGAL_GLOBAL_ID", DAX_PHYSICAL_TIMING_API_SOURCE);
    const MOLP_GID place_block = m_route_info->get_blc_place_block_gid(gid);
    if (place_block == MOLP_ILLEGAL_GID)
        DAX_INTERNAL_ERROR("place_block_gid != DEV_ILLEGAL_GLOBAL_ID", DAX_PHYSICAL_TIMING_API_SOURCE);
    // The element may sit in a nested block, but the chip is asked for the instance at the top of
    // the hierarchy, so the lookup climbs from the place block to its top-level block first.
    const MOLP_GID top = m_place_info->get_hierarchy_info()->get_top_level_block(place_block);
    WAPL_COORDINATE coordinate;
    // An id with its highest bit set turns negative in the signed cast and is treated as having no
    // block, like the illegal id. The coordinate then keeps its default value, and the instance
    // returned may be invalid.
    const MOLP_PLACE_BLOCK* block =
        top != MOLP_ILLEGAL_GID && static_cast<std::int32_t>(top) >= 0 ? m_place_info->get_place_block(top) : nullptr;
    if (block != nullptr)
        coordinate = WAPL_COORDINATE(block->get_x(), block->get_y(), block->get_z(), -1,
                                     static_cast<int>(block->get_element_enum()));
    return chip.get_instance(coordinate);
}

void DAX_PHYSICAL_TIMING_API::set_j4h4_director_for_test(std::unique_ptr<J4H4_DIRECTOR> director)
{
    m_j4h4_director = std::move(director);
}

bool DAX_PHYSICAL_TIMING_API::get_re_rpi_setting(const WAPL_CHIP& chip, std::uint32_t gid) const
{
    // An element without a polarity bit of its own reads none; it need not
    // sit in a block (a clock network's row crossing does not).
    if (m_route_info == nullptr || !m_route_info->has_own_rpi_setting(gid)) return false;
    // The instance lookup raises an internal error for an element without a place block, which is
    // why the test for an own setting has to come before it.
    return dax_mz_get_re_rpi_setting(m_route_info, chip, get_instance_given_blc_re_gid(chip, gid), gid);
}

DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP& DAX_PHYSICAL_TIMING_API::get_virsk_port_id_cache() const
{
    // The first call on a thread creates its map. The reference belongs to the calling thread and
    // must not be passed to another one, since nothing locks it.
    return m_thread_caches->maps.local();
}

DAX_BCM_WORKER_SPARES& DAX_PHYSICAL_TIMING_API::get_bcm_worker_spares() const
{
    return m_thread_caches->bcm_spares.local();
}

// Answers false whenever the question cannot be settled: switch off, null atom, not a core
// register, no current interface, or either value unreadable. Only two values that were both read
// can make it true.
bool dax_atom_has_non_default_time_borrowing(const KRB_ATOM_NODE* atom)
{
    if (!dax_physical_timing_switches().miradonte_tborrow) return false;
    if (atom == nullptr || !DAX_DELAY_ANNOTATOR::is_core_block(atom) || !atom->is_ff()) return false;
    const LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) return false;
    int mode = -1;
    int amount = static_cast<int>(0x80000001u);
    if (!lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(72), &mode)) return false;
    if (!lof->get_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(120), &amount)) return false;
    // Only zero for both values counts as the default: mode 0 with amount 5 is already
    // non-default, and so is mode 1 with amount 0.
    return mode != 0 || amount != 0;
}

// The disabled and forced usages decide at once, without looking at the atom; forced therefore
// also overrides the time-borrowing exclusion at the end. Only the default usage reads the atom,
// which must then not be null.
bool dax_atom_may_use_lab_timing_cache(const KRB_ATOM_NODE* atom, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM usage)
{
    if (usage == DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED) return false;
    if (usage == DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_FORCED) return true;
    const DAX_PHYSICAL_TIMING_SWITCHES& sw = dax_physical_timing_switches();
    const std::uint32_t location = atom->get_location_index();
    bool unplaced = location == 0xFFFFFFFFu;
    // A location with the top bit set, such as 0x80000005, is not the plain unplaced value
    // 0xFFFFFFFF. For a marked register it still counts as unplaced when there is no hop manager
    // or the manager is in its pre-route state.
    if (!unplaced && (location & 0x80000000u) != 0 && HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) {
        const ROZ_NETLIST* netlist = ROZ_MANAGER::get() != nullptr ? ROZ_MANAGER::get()->get_roz_netlist() : nullptr;
        const ROZ_RE_HOP_MANAGER* hops = netlist != nullptr ? netlist->get_re_hop_manager() : nullptr;
        unplaced = hops == nullptr || hops->is_pre_route();
    }
    // The always switch admits placed atoms too, while the prefit switch admits only unplaced
    // ones. Either way the time-borrowing exclusion below can still refuse the atom.
    const bool allowed = sw.use_lab_cache_always || (sw.use_lab_cache_prefit->is_on() && unplaced);
    if (!allowed) return false;
    return !(sw.skip_lab_cache_non_default_time_borrowing && dax_atom_has_non_default_time_borrowing(atom));
}

namespace {

std::atomic<int>& dax_pta_port_map_dump_counter()
{
    static std::atomic<int> counter{0};
    return counter;
}

// One map of the database into a file of the working folder, written to a
// temporary file and renamed into place, so a symbolic link of that name is
// replaced rather than written through.
void dax_pta_dump_port_map(const J4H4_PORT_MAP_DB* db, const WAPL_DEVICE* device, int map_type,
                           const std::string& path)
{
    char* bytes = nullptr;
    std::size_t size = 0;
    // The dump function writes to a C stream, so the text is collected in memory first and a file
    // is only touched once the whole text exists. If the stream cannot be opened, this map is
    // skipped without a message.
    std::FILE* memory = open_memstream(&bytes, &size);
    if (memory == nullptr) return;
    db->debug_dump(memory, map_type, device);
    // The buffer pointer and size are only final once the stream is closed, so closing has to come
    // before the copy. The buffer was allocated by the C library and is released with free.
    std::fclose(memory);
    const std::string text(bytes, size);
    std::free(bytes);
    FIO_ATOMIC_FILE file(path);
    // The steps stop at the first failure, so a text that was not fully written is not committed.
    // A failure is only reported as debug output and the caller goes on.
    if (!file.open() || !file.write(text) || !file.commit())
        dax_debug_printf("%s", file.error().c_str());
}

} // namespace

void dax_dump_port_map_db(const J4H4_PORT_MAP_DB* port_map_db, const WAPL_DEVICE* device)
{
    if (port_map_db == nullptr) DAX_INTERNAL_ERROR("port_map_db != NULL", DAX_PHYSICAL_TIMING_API_SOURCE);
    if (device == nullptr) DAX_INTERNAL_ERROR("device != NULL", DAX_PHYSICAL_TIMING_API_SOURCE);
    // fetch_add returns the value before the increment, so the first dump is number 0. Taking the
    // number once gives both files of a dump the same suffix, and calls running at the same time
    // get different ones.
    const int n = dax_pta_port_map_dump_counter().fetch_add(1);
    dax_pta_dump_port_map(port_map_db, device, J4H4_PORT_MAP_TOP_LEVEL,
                          "DAX_TOP_LEVEL_PORT_MAP_DB." + std::to_string(n) + ".txt");
    dax_pta_dump_port_map(port_map_db, device, J4H4_PORT_MAP_TIMING,
                          "DAX_TIMING_PORT_MAP_DB." + std::to_string(n) + ".txt");
}
