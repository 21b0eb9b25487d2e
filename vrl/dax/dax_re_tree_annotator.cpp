/*
 * Builds and tears down the routing-element annotator of a device and keeps the models it shares
 * with other annotators in one process-wide cache. A factory picks the family class; the base
 * constructor then finds the device, loads or reuses a simulation engine, opens the parasitics and
 * reads switches and scale parameters. Engines and estimators are cached by speed, timing model
 * and model id, while a single reduced graph serves every key. The delay estimator is a separate
 * step after construction, because building the graph and the estimates takes a finished
 * annotator. Loading counters gather across annotators and are printed on destruction when a
 * switch asks for it.
 */
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_physical_timing.h"

#include "bey_clk/clk_block_db.h"
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_biq/biq_node.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dspf/dspf_delay_corner_manager.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_crosstalk_info.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_types.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_dem.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_re_delay_estimator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_vune/vune_engine.h"

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr const char* DAX_RE_TREE_ANNOTATOR_SOURCE = "vrl/dax/dax_re_tree_annotator";

// BIQ parameter holding the routing metal corner.
constexpr int DAX_RE_BIQ_METAL_CORNER = 1191;

// An engine as the cache keeps it.
struct DAX_RE_CACHED_ENGINE : DAX_RE_CACHED_MODEL {
    // Annotators keep the address of this member. The cache stores its entries through unique_ptr,
    // so adding further engines to the map does not move it.
    VUNE_ENGINE m_engine;
};

struct DAX_RE_TREE_CACHES {
    // alloc_and_load_vune keeps this locked for a whole model load. The counters below have a
    // mutex of their own, so recording a statistic does not wait for a load. It is not recursive:
    // code holding it must not call another function that takes it.
    std::mutex mutex;
    std::map<DAX_RE_TREE_ANNOTATOR::MODEL_KEY, std::unique_ptr<DAX_RE_CACHED_MODEL>> engines;
    std::map<DAX_RE_TREE_ANNOTATOR::MODEL_KEY, std::unique_ptr<DAX_RE_CACHED_MODEL>> estimators;
    // Not keyed by model: the first graph stored is used for later model keys too, until it is
    // replaced or unloaded.
    std::unique_ptr<DAX_RE_CACHED_MODEL> reduced_graph;
    DAX_RE_ESTIMATION_FACTORIES factories = dax_default_re_estimation_factories();
    // Loading statistics of the interconnect evaluation.
    std::mutex statistics_mutex;
    // Keyed by the pair (on loads, para loads); the value counts how often that pair was recorded.
    std::map<std::pair<int, int>, int> loading_patterns;
    std::map<int, int> rc_indices;
};

DAX_RE_TREE_CACHES& dax_re_tree_caches()
{
    // A function-local static is constructed on first use, and the language makes that
    // construction thread-safe, so callers need no set-up call.
    static DAX_RE_TREE_CACHES c;
    return c;
}

// A value's name for messages; its number when the table has none.
std::string dax_re_enum_name(DEV_ENUM_KIND kind, int value)
{
    const char* name = dev_enum_table(kind).get_debug_string(value);
    return name != nullptr ? name : std::to_string(value);
}

bool dax_re_device_trait(DEV_DEVICE_ENUM device, int trait)
{
    return DEV_PART_MANAGER().test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(trait));
}

} // namespace

// ---- caches -------------------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR::cache_engine(const MODEL_KEY& key, std::unique_ptr<DAX_RE_CACHED_MODEL> engine)
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    // Storing under a key already in use destroys the former engine, and an annotator that took
    // its address must not be used afterwards. The object has to be a DAX_RE_CACHED_ENGINE, as
    // alloc_and_load_vune casts to that type and reports an internal error for anything else.
    dax_re_tree_caches().engines[key] = std::move(engine);
}

void DAX_RE_TREE_ANNOTATOR::cache_estimator(const MODEL_KEY& key, std::unique_ptr<DAX_RE_CACHED_MODEL> estimator)
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    // An estimator placed here is picked up by create_delay_estimator instead of building one for
    // that key, so it has to be a DAX_RE_DELAY_ESTIMATOR with its estimates already built.
    dax_re_tree_caches().estimators[key] = std::move(estimator);
}

void DAX_RE_TREE_ANNOTATOR::set_reduced_graph(std::unique_ptr<DAX_RE_CACHED_MODEL> graph)
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    // With a graph in place create_delay_estimator skips the build. Passing null empties the slot,
    // and the next call builds a graph again.
    dax_re_tree_caches().reduced_graph = std::move(graph);
}

std::size_t DAX_RE_TREE_ANNOTATOR::get_num_cached_engines()
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    return dax_re_tree_caches().engines.size();
}

std::size_t DAX_RE_TREE_ANNOTATOR::get_num_cached_estimators()
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    return dax_re_tree_caches().estimators.size();
}

bool DAX_RE_TREE_ANNOTATOR::has_reduced_graph()
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    return dax_re_tree_caches().reduced_graph != nullptr;
}

// Estimators are dropped first and engines last, because estimators are created from pointers to
// the graph and the engine. Annotators also point into these entries without owning them, so none
// that loaded an engine or took an estimator may be used after this call.
void DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(bool keep_reduced_graph)
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    dax_re_tree_caches().estimators.clear();
    if (!keep_reduced_graph) dax_re_tree_caches().reduced_graph.reset();
    dax_re_tree_caches().engines.clear();
}

// Empties only the simulation results. The engines stay loaded at the same address, so live
// annotators remain usable; an entry of another type is skipped.
void DAX_RE_TREE_ANNOTATOR::release_simulation_results()
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    for (auto& entry : dax_re_tree_caches().engines) {
        auto* cached = dynamic_cast<DAX_RE_CACHED_ENGINE*>(entry.second.get());
        if (cached != nullptr) cached->m_engine.simulation_cache().clear();
    }
}

// The factories are consulted only when create_delay_estimator has to build something. A graph or
// estimator already cached stays as it is, so set them before the first build or unload the models
// first.
void dax_set_re_estimation_factories(const DAX_RE_ESTIMATION_FACTORIES& factories)
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    dax_re_tree_caches().factories = factories;
}

const DAX_RE_ESTIMATION_FACTORIES& dax_get_re_estimation_factories() { return dax_re_tree_caches().factories; }

// A pair seen for the first time starts from zero, since the map value-initialises a new count
// before the increment.
void dax_re_record_loading_pattern(int on_loads, int para_loads)
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().statistics_mutex);
    ++dax_re_tree_caches().loading_patterns[{on_loads, para_loads}];
}

void dax_re_record_rc_index(int rc_index)
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().statistics_mutex);
    ++dax_re_tree_caches().rc_indices[rc_index];
}

void dax_re_clear_loading_statistics()
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().statistics_mutex);
    dax_re_tree_caches().loading_patterns.clear();
    dax_re_tree_caches().rc_indices.clear();
}

// ---- construction -------------------------------------------------------------

DAX_RE_TREE_ANNOTATOR* DAX_RE_TREE_ANNOTATOR::create(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                                     const ROZ_TIMING_MODEL& timing_model, CMP_FACADE* facade,
                                                     const ROZ_NETLIST* netlist, bool for_placer, bool use_dem,
                                                     bool check_rc_slews)
{
    // The returned pointer is released from its unique_ptr, so the caller owns the annotator and
    // has to delete it.
    CONSTRUCTOR_ARGS args;
    args.m_family = family;
    args.m_chip_entry = chip_entry;
    args.m_timing_model = timing_model;
    args.m_cmp_facade = facade;
    args.m_netlist = netlist;
    args.m_for_placer = for_placer;
    args.m_use_dem = use_dem;
    args.m_check_rc_slews = check_rc_slews;
    // The annotator times liberty routing and crossings through its own
    // physical timing interface, where the compile has a configuration-bit
    // chip.
    std::unique_ptr<DAX_RE_PHYSICAL_TIMING> timing = DAX_RE_PHYSICAL_TIMING::create(timing_model, facade, chip_entry);
    if (is_mz_family(family)) {
        auto annotator = std::make_unique<DAX_RE_TREE_ANNOTATOR_MZ>(args);
        // The services take the raw pointer before ownership moves in the next call; in the
        // reverse order timing.get() would already be null. The pointer stays valid because the
        // annotator itself then holds the object.
        annotator->set_family_timing_services(timing.get());
        annotator->hold_physical_timing(std::move(timing));
        return annotator.release();
    }
    auto annotator = std::make_unique<DAX_RE_TREE_ANNOTATOR_KZ>(args);
    annotator->set_family_timing_services(timing.get());
    annotator->hold_physical_timing(std::move(timing));
    return annotator.release();
}

void DAX_RE_TREE_ANNOTATOR::hold_physical_timing(std::unique_ptr<DAX_RE_PHYSICAL_TIMING> timing)
{
    // The two pointers set below are views into the object held here and live as long as it does.
    // Without physical timing they keep the values they had.
    m_physical_timing = std::move(timing);
    if (!m_physical_timing) return;
    m_liberty_timing = m_physical_timing.get();
    m_j4h4_routing = m_physical_timing->get_j4h4_routing();
}

// Without metal corners the index and the trailing flag play no part, and the family alone decides
// the name. With them, index 5 gives "prcs2", and prefix "a" turns that into "a_prcs2". The
// trailing flag folds 1 to 3 into "prcs" and 4 to 6 into "prcs2", so index 6 also ends as "prcs2".
std::string DAX_RE_TREE_ANNOTATOR::get_dspf_routing_corner_name(bool mz_family, bool metal_corners,
                                                                int metal_corner_index, bool trailing_flag,
                                                                const std::string& prefix)
{
    std::string name;
    if (metal_corners) {
        static const char* const plain[6] = {"tttt", "prcs", "prcf", "tttt2", "prcs2", "prcf2"};
        if (metal_corner_index < 1 || metal_corner_index > 6) {
            char text[96];
            std::snprintf(text, sizeof text, "Routing metal corner index %d is not supported", metal_corner_index);
            DAX_INTERNAL_ERROR(text, DAX_RE_TREE_ANNOTATOR_SOURCE);
        }
        if (trailing_flag)
            name = metal_corner_index <= 3 ? "prcs" : "prcs2";
        else
            name = plain[metal_corner_index - 1];
    } else {
        name = mz_family ? "100c" : "tttt";
    }
    if (!prefix.empty()) name = prefix + "_" + name;
    return name;
}

DEV_DEVICE_ENUM DAX_RE_TREE_ANNOTATOR::get_dspf_device(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device,
                                                       DEV_DEVICE_ENUM own_device)
{
    DEV_DEVICE_ENUM dspf_device = device;
    // A family derived from another one uses the nets of its own device; a base family starts from
    // the device passed in.
    if (DEV_FAMILY_MANAGER().get_base_family_enum(family) != family) dspf_device = own_device;
    // A device with a die of its own (a large part made from its base
    // device's tiles) shares the base's timing data but not its routing
    // graph: its nets are those of its own graph.
    const std::string own_part = DEV_PART_MANAGER().find_part_of_device(own_device);
    // The error_code overload keeps a failing file query from throwing. Such a failure counts as
    // no file, and the choice made above stands.
    std::error_code no_file;
    if (own_device != dspf_device && !own_part.empty() &&
        std::filesystem::exists(molp_description_path(own_part, ".dspf.json"), no_file))
        dspf_device = own_device;
    return dspf_device;
}

DAX_RE_TREE_ANNOTATOR::DAX_RE_TREE_ANNOTATOR(const CONSTRUCTOR_ARGS& args)
    : m_family(args.m_family), m_for_placer(args.m_for_placer), m_use_dem(args.m_use_dem),
      m_check_rc_slews(args.m_check_rc_slews), m_timing_model(args.m_timing_model), m_cmp_facade(args.m_cmp_facade)
{
    // The order of the body matters. The family flag steers later defaults, the family info must
    // exist before a BIQ parameter is read, and the engine must be loaded before its supply is
    // read and the model map is built.
    m_mz_family = is_mz_family(m_family);
    m_family_info = std::make_unique<DAX_FAMILY_INFO_MANAGER>(m_family, args.m_chip_entry, m_timing_model);
    for (auto& row : m_wire_type_scales)
        for (float& factor : row) factor = 1.0f;

    // The current device, its die and routing graph.
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device != nullptr", DAX_RE_TREE_ANNOTATOR_SOURCE);
    m_basic_info = device->get_basic_info();
    MOLP_DIE_INFO* die = device->get_die_info() != nullptr ? device->get_die_info()->get_molp_die_info() : nullptr;
    if (die == nullptr) DAX_INTERNAL_ERROR("die_info", DAX_RE_TREE_ANNOTATOR_SOURCE);
    // The routing data must be in memory before get_route_info is asked below; a die that has it
    // loaded already is not loaded again.
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
    m_die_info = die;
    m_route_info = die->get_route_info();
    const DEV_DEVICE_ENUM own_device = device->get_device_enum();
    const DEV_DEVICE_ENUM base_device = DEV_PART_MANAGER().get_base_device_of(own_device);
    // Trait tests and corner lookups below use the base device when there is one, while own_device
    // is kept for choosing the parasitic nets.
    m_device = base_device != DEV_DEVICE_INVALID ? base_device : own_device;

    alloc_and_load_vune();

    m_verbose_spice_rc = dax_re_switch_on(dax_re_key::verbose_spice_rc);
    m_report_gid_with_x_y_loc = dax_re_switch_on(dax_re_key::report_gid_with_x_y_loc);
    m_report_gid_x = dax_re_switch_int(dax_re_key::report_gid_x);
    m_report_gid_y = dax_re_switch_int(dax_re_key::report_gid_y);
    m_dump_slope = dax_re_switch_on(dax_re_key::vune_dump_slope);
    if (m_dump_slope) {
        m_slope_file = dax_re_open_dump_file("vune_dump_slope.txt", false);
        if (m_slope_file != nullptr)
            std::fputs("switch\tgid\tfall_slope\trise_slope\n", m_slope_file);
        else
            dax_debug_printf("Could not write %s", "vune_dump_slope.txt");
    }

    // Parasitics of the routing corner.
    const bool dspf_models = dax_re_device_trait(m_device, 27) || dax_re_switch_on(dax_re_key::force_use_dspf_routing_models);
    const bool metal_corners = dax_re_device_trait(m_device, 33);
    // The switch alone is not enough: the device needs the trait, the force switch or a place
    // among the three listed devices. Otherwise no parasitic wrapper is created here.
    if (dax_re_switch_on(dax_re_key::enable_dspf_routing_simulation) &&
        (dspf_models || m_device == 561 || m_device == 593 || m_device == 602)) {
        const DEV_DEVICE_ENUM dspf_device = get_dspf_device(m_family, m_device, own_device);
        int index = 0;
        // A missing parameter yields 0, which lies outside the accepted 1 to 6, so a metal-corner
        // device without this value ends in the internal error of the name function.
        if (metal_corners) index = static_cast<int>(get_biq_parameter(DAX_RE_BIQ_METAL_CORNER, 0.0f));
        // The timing models here carry no trailing flag.
        m_dspf_routing_corner = get_dspf_routing_corner_name(m_mz_family, metal_corners, index, false,
                                                             dax_re_switch_value(dax_re_key::routing_corner_prefix));
        m_dspf_wrapper = DSPF_WRAPPER::create(static_cast<int>(dspf_device), m_dspf_routing_corner);
    }

    m_redtax_scheme = cfg_get_int_value("dax_vertical_redundancy_tax_scheme", dax_re_device_trait(m_device, 49) ? 5 : 3);
    // The third argument is only the default; the configuration can override it. Unset, fixed
    // delays are used just for a family outside mz whose device has no DSPF routing models.
    m_use_fixed_routing_delays = cfg_is_on("dax_use_fixed_routing_delays", !m_mz_family && !dspf_models);
    // Capacitance lookup is the counterpart of fixed delays outside the mz family. With mz both
    // are off by default, so neither flag can be derived from the other alone.
    m_capacitance_lookup = !m_use_fixed_routing_delays && !m_mz_family;
    m_cap_annotation_debug = dax_re_switch_on(dax_re_key::enable_cap_annotation_debug);
    m_enable_dmf_waveforms = m_mz_family || dax_re_switch_on(dax_re_key::force_enable_dmf_waveforms);

    // The netlist is optional. Without one m_re_manager stays unset, which also skips the
    // crosstalk load below and limits use_gou_model to the annotator-wide flag. A netlist that is
    // given must have a hop manager.
    if (args.m_netlist != nullptr) {
        m_re_manager = args.m_netlist->get_re_hop_manager();
        if (m_re_manager == nullptr) DAX_INTERNAL_ERROR("m_re_manager", DAX_RE_TREE_ANNOTATOR_SOURCE);
        m_rc_to_cell_slew_propagation = dax_re_switch_on(dax_re_key::enable_rc_to_cell_slew_propagation);
        m_rc_to_cell_slew_propagation_debug = dax_re_switch_on(dax_re_key::enable_rc_to_cell_slew_propagation_debug);
    }

    m_grade_revision = YUST_UTILITY::get_grade_revision_enum_for_model(static_cast<int>(m_timing_model.get_id()));

    // Crosstalk data of the die, for the delay pushout of coupled wires.
    if (dax_re_switch_on(dax_re_key::model_xtalk) && m_re_manager != nullptr && die->get_crosstalk_info() != nullptr)
        die->get_crosstalk_info()->load_data_from_yem(die, "");

    m_use_trd_corner = dax_re_device_trait(m_device, 24);
    m_trd_lookup_flag = !m_for_placer && dax_re_device_trait(m_device, 25);
    // Applies only outside the placer, and create_delay_estimator switches it off again before it
    // builds anything.
    m_assert_no_trd_autofill = !dax_re_switch_on(dax_re_key::skip_trd_assert_no_autofill) && !m_for_placer &&
                               dax_re_device_trait(m_device, 26) && m_device != 552;
    // The corner lookup needs the grade revision, so this block has to stay after the line that
    // sets m_grade_revision.
    if (m_use_trd_corner) {
        m_dspf_corner_manager = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
        const int kind = static_cast<int>(m_timing_model.get_id());
        m_dspf_corner = get_trd_corner(*m_dspf_corner_manager, m_device, YUST_UTILITY::get_speed_enum_for_model(kind),
                                       YUST_UTILITY::get_loaded_timing_model_enum(kind), m_grade_revision);
        m_require_cct_data = m_device == 439 || m_device == 440 || m_device == 489;
        m_kz_crf_flag = m_family == 45 && m_device != 435 && m_device != 441;
    }

    if (WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle(); bundle != nullptr && bundle->get_chip() != nullptr) {
        m_wapl_chip = bundle->get_chip();
        m_hep_molp_wapl_util = hep_dev_obtain_molp_wapl_util(die, m_wapl_chip->get_device());
    }

    m_hack_core_transfers = DAX_DELAY_ANNOTATOR::is_hack_core_transfers_enabled();
    m_vdd = m_vune_engine->get_vdd_from_model();
    // An exact zero is the mark of an engine that has no supply, so a failed model load shows up
    // here and not in alloc_and_load_vune.
    if (m_vdd == 0.0) DAX_INTERNAL_ERROR("Vdd value is not available in VUNE", DAX_RE_TREE_ANNOTATOR_SOURCE);
    read_biq_scale_parameters();

    if (!m_mz_family) m_block_db = CLK::obtain_block_db(m_device, false);
    m_wm_model_map.build_map(*m_vune_engine);

    m_parallel_branches = dax_re_switch_on(dax_re_key::enable_parallel_branches);
    m_dag_slew_propagation = dax_re_switch_on(dax_re_key::enable_dag_slew_propagation);
    m_compare_rc_input_slews = dax_re_switch_on(dax_re_key::compare_rc_input_slews);
    // Both switches must be on; the routing switch has no effect by itself.
    m_detailed_timing =
        dax_re_switch_on(dax_re_key::detailed_timing) && dax_re_switch_on(dax_re_key::detailed_timing_routing);

    if (!m_mz_family && m_use_dem && !m_for_placer)
        m_dem = DAX_DEM::get_instance(m_cmp_facade, 0);
    else
        dax_debug_printf("ADVANCED_SPICE_RC is skipping DEM allocation.");
}

DSPF_DELAY_CORNER DAX_RE_TREE_ANNOTATOR::get_trd_corner(DSPF_DELAY_CORNER_MANAGER& manager, DEV_DEVICE_ENUM device,
                                                         DEV_SPEED_ENUM speed, DEV_TIMING_MODEL_ENUM corner,
                                                         DEV_GRADE_REVISION_ENUM revision)
{
    // The timing model stands for a voltage and a temperature, and the mapping is keyed by those
    // two with device, speed and revision. The key is tested before it is fetched, so a gap is
    // reported with all five parts by name or number.
    DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_INVALID;
    int temperature = 0;
    DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(corner, &voltage, &temperature);
    if (!manager.has_corner(device, speed, voltage, temperature, revision)) {
        const char* device_name = DEV_PART_MANAGER().get_device_name(device);
        const std::string text = "Error: Corner missing from TRD corner mapping: " +
                                 std::string(device_name != nullptr ? device_name : std::to_string(device).c_str()) +
                                 " " + dax_re_enum_name(DEV_ENUM_SPEED, speed) + " " +
                                 dax_re_enum_name(DEV_ENUM_VOLTAGE, voltage) + " " + std::to_string(temperature) +
                                 " " + dax_re_enum_name(DEV_ENUM_GRADE_REVISION, revision);
        DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_TREE_ANNOTATOR_SOURCE);
    }
    return manager.get_corner(device, speed, voltage, temperature, revision);
}

float DAX_RE_TREE_ANNOTATOR::get_biq_parameter(unsigned parameter, float default_value) const
{
    const BIQ_NODE* root = m_family_info->get_biq_root();
    // The upper bound keeps the cast to int below from changing the value.
    if (root == nullptr || parameter > static_cast<unsigned>(std::numeric_limits<int>::max())) return default_value;
    const double value = root->get_parameter(static_cast<int>(parameter));
    // A negative value counts as not set, so no negative scale or offset can come from a
    // parameter. Zero is a real value: with default 1.0, a stored 0.0 gives 0.0 and a stored -1.0
    // gives 1.0.
    return value < 0.0 ? default_value : static_cast<float>(value);
}

// Some results serve as defaults for later reads, so the order is fixed: the clock scale falls
// back to the min delay scale, the group scales to m_eol_scale, and part of the wire rows to the
// directional derates.
void DAX_RE_TREE_ANNOTATOR::read_biq_scale_parameters()
{
    m_min_delay_scale = get_biq_parameter(844, 1.0f);
    m_clock_min_delay_scale = get_biq_parameter(845, m_min_delay_scale);
    m_redtax_max_scale = get_biq_parameter(1076, 1.0f);
    m_redtax_min_scale = get_biq_parameter(1077, 1.0f);
    // Max and min offset parameters of elements 292, 293, 294, 300.
    static const unsigned offsets[4][2] = {{1079, 1078}, {1081, 1080}, {1083, 1082}, {1085, 1084}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) m_redtax_offsets[i][j] = get_biq_parameter(offsets[i][j], 0.0f);
    m_eol_scale = get_biq_parameter(1071, 1.0f);
    static const unsigned eol_groups[7] = {1183, 1185, 1184, 1180, 1181, 1182, 1187};
    for (int i = 0; i < 7; ++i) m_eol_scale_by_group[i] = get_biq_parameter(eol_groups[i], m_eol_scale);
    static const unsigned derates[4] = {1149, 1159, 1169, 1179};
    for (int i = 0; i < 4; ++i) m_dir_derate_defaults[i] = get_biq_parameter(derates[i], 1.0f);
    // Min and max parameters of elements 285, 287, 286, 288, 289, 290.
    static const unsigned pairs[6][2] = {{1203, 1202}, {1193, 1192}, {1195, 1194},
                                         {1197, 1196}, {1199, 1198}, {1201, 1200}};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 2; ++j) m_pair_scales[i][j] = get_biq_parameter(pairs[i][j], 1.0f);
    // Rows of elements 292, 293, 294, 300, 271, 273, 276, 278, 279.
    static const unsigned wire_rows[9][10] = {
        {1086, 1095, 1109, 1118, 1127, 1136, 1145, 1155, 1165, 1175},
        {1087, 1096, 1110, 1119, 1128, 1137, 1146, 1156, 1166, 1176},
        {1088, 1097, 1111, 1120, 1129, 1138, 1147, 1157, 1167, 1177},
        {1089, 1098, 1112, 1121, 1130, 1139, 1148, 1158, 1168, 1178},
        {1090, 1099, 1104, 1113, 1122, 1131, 1140, 1150, 1160, 1170},
        {1091, 1100, 1105, 1114, 1123, 1132, 1141, 1151, 1161, 1171},
        {1092, 1101, 1106, 1115, 1124, 1133, 1142, 1152, 1162, 1172},
        {1093, 1102, 1107, 1116, 1125, 1134, 1143, 1153, 1163, 1173},
        {1094, 1103, 1108, 1117, 1126, 1135, 1144, 1154, 1164, 1174},
    };
    // Columns 0 to 5 default to 1.0 and columns 6 to 9 to the four directional derates. For
    // example, row 0, column 8 is parameter 1165; when it is not set, the entry becomes
    // m_dir_derate_defaults[2], which was read from parameter 1169.
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 10; ++c)
            m_wire_type_scales[r][c] = get_biq_parameter(wire_rows[r][c], c < 6 ? 1.0f : m_dir_derate_defaults[c - 6]);
}

void DAX_RE_TREE_ANNOTATOR::alloc_and_load_vune()
{
    const int kind = static_cast<int>(m_timing_model.get_id());
    m_model_key = MODEL_KEY(static_cast<int>(YUST_UTILITY::get_speed_enum_for_model(kind)),
                            static_cast<int>(YUST_UTILITY::get_loaded_timing_model_enum(kind)), kind);
    // Held through lookup, load and insertion, so two annotators built at once with the same key
    // cannot both load the model; the second waits and finds the first one's engine.
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().mutex);
    auto& engines = dax_re_tree_caches().engines;
    auto found = engines.find(m_model_key);
    if (found != engines.end()) {
        auto* cached = dynamic_cast<DAX_RE_CACHED_ENGINE*>(found->second.get());
        if (cached == nullptr) DAX_INTERNAL_ERROR("cached engine", DAX_RE_TREE_ANNOTATOR_SOURCE);
        m_vune_engine = &cached->m_engine;
        // A reused engine starts without the driver models left by an earlier annotator. Its
        // simulation cache is not touched here; release_simulation_results empties that.
        m_vune_engine->clear_cached_driver_models();
        return;
    }
    auto engine = std::make_unique<DAX_RE_CACHED_ENGINE>();
    const std::string part =
        m_timing_model.get_part().empty() && YUST_UTILITY::get_current_device() != nullptr
            ? YUST_UTILITY::get_current_device()->get_part_name()
            : m_timing_model.get_part();
    // A model that does not load leaves the engine without a supply, which
    // the constructor reports.
    engine->m_engine.alloc_and_load_data(part, std::get<0>(m_model_key), std::get<1>(m_model_key),
                                         std::get<2>(m_model_key));
    // Taken before the unique_ptr moves into the map. Moving it transfers ownership but leaves the
    // engine where it is, so the address stays good.
    m_vune_engine = &engine->m_engine;
    engines.emplace(m_model_key, std::move(engine));
}

// Call this on a fully constructed annotator, as both builds receive it and can call back into it.
// The graph comes first because the estimator is created from it. When the key already has an
// estimator, that one is taken over and no estimates are rebuilt.
void DAX_RE_TREE_ANNOTATOR::create_delay_estimator()
{
    m_assert_no_trd_autofill = false;
    DAX_RE_TREE_CACHES& caches = dax_re_tree_caches();
    if (!caches.factories.m_reduced_graph || !caches.factories.m_estimator)
        DAX_INTERNAL_ERROR("no routing-delay estimator is available", DAX_RE_TREE_ANNOTATOR_SOURCE);
    if (caches.reduced_graph == nullptr) {
        std::unique_ptr<DAX_RE_REDUCED_GRAPH> graph =
            caches.factories.m_reduced_graph(m_route_info, m_vune_engine, m_dspf_wrapper);
        graph->build_reduced_graph(this, nullptr);
        // Stored only after the build has returned, so an exception during the build leaves the
        // slot empty.
        caches.reduced_graph = std::move(graph);
    }
    auto found = caches.estimators.find(m_model_key);
    if (found != caches.estimators.end()) {
        m_re_delay_estimator = dynamic_cast<DAX_RE_DELAY_ESTIMATOR*>(found->second.get());
        return;
    }
    std::unique_ptr<DAX_RE_DELAY_ESTIMATOR> estimator = caches.factories.m_estimator(
        m_route_info, m_vune_engine, m_dspf_wrapper, dynamic_cast<DAX_RE_REDUCED_GRAPH*>(caches.reduced_graph.get()),
        m_timing_model.get_temperature());
    // Set before build_estimates, so the annotator already knows its estimator while the estimates
    // are being built from it.
    m_re_delay_estimator = estimator.get();
    caches.estimators.emplace(m_model_key, std::move(estimator));
    m_re_delay_estimator->build_estimates(this, false);
}

// ---- destruction ----------------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR::print_loading_statistics() const
{
    std::lock_guard<std::mutex> lock(dax_re_tree_caches().statistics_mutex);
    dax_debug_printf("Loading statistics:");
    dax_debug_printf("  on para : count");
    for (const auto& [pattern, count] : dax_re_tree_caches().loading_patterns)
        dax_debug_printf("%4d %4d : %d", pattern.first, pattern.second, count);
    // Groups of RC indices by their occurrence count.
    std::map<int, long long> groups;
    long long total = 0;
    for (const auto& [index, count] : dax_re_tree_caches().rc_indices) {
        // Sums occurrences, not indices. If two indices were seen 2 times and one 5 times, the
        // groups are 2:4 and 5:5 with total 9, and the lines below print running shares of 44.4%
        // and 100.0%.
        groups[count] += count;
        total += count;
    }
    dax_debug_printf("Unique RC statistics:");
    dax_debug_printf("freq : count");
    long long running = 0;
    for (const auto& [count, value] : groups) {
        running += value;
        // The percentage is cumulative over rising frequency, so the last line reads 100%; the
        // count next to it belongs to its own group only.
        dax_debug_printf("%4d : %9lld (%4.1f%%)", count, value,
                         total == 0 ? 0.0 : 100.0 * static_cast<double>(running) / static_cast<double>(total));
    }
}

DAX_RE_TREE_ANNOTATOR::~DAX_RE_TREE_ANNOTATOR()
{
    // Locking, string and map work can throw, and an exception leaving a destructor would end the
    // process, hence the catch-all.
    try {
        if (m_slope_file != nullptr) std::fclose(m_slope_file);
        m_slope_file = nullptr;
        // The counters belong to the process, so this prints what all annotators have recorded
        // since the last clear, not just this one.
        if (dax_re_switch_on(dax_re_key::dump_loading_stats)) print_loading_statistics();
        dax_debug_printf("Stitched xtalk was found on %u of %u nets checked.", m_xtalk_nets_stitched.load(),
                         m_xtalk_nets_checked.load());
    } catch (...) {
        // A destructor reports nothing further.
    }
}

// ---- steps of the families ------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR::missing_step(const char* step) const
{
    std::string text = std::string(step) + " is not available for this routing-element annotator yet";
    DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_TREE_ANNOTATOR_SOURCE);
    // Ensures that control never returns to the calling step, which has no result to offer.
    std::abort();
}

bool DAX_RE_TREE_ANNOTATOR::use_gou_model(const DAX_RE_TREE_NODE* node) const
{
    // The annotator-wide flag wins; only without it is the node's own hop looked up. With no hop
    // manager the answer is false.
    if (m_use_gou_model) return true;
    return m_re_manager != nullptr && m_re_manager->is_using_gou_model(node->get_re_hop_index());
}

// This and the step bodies after it stop the run with the step's name in the message. None falls
// back to a zero delay, so a family that reaches a step must bring its own implementation.
void DAX_RE_TREE_ANNOTATOR::evaluate_fcd_crf_delay(const DAX_RE_TREE_NODE*, const DAX_RE_TREE_NODE*,
                                                   DAX_RE_ANNOTATION_PROFILER_STATS&)
{
    missing_step("evaluate_fcd_crf_delay");
}
void DAX_RE_TREE_ANNOTATOR::evaluate_clock_tree_delay(const DAX_RE_TREE_NODE*, const DAX_RE_TREE_NODE*,
                                                      DAX_RE_DELAY_SINK&, DAX_RE_TREE_VISITOR&)
{
    missing_step("evaluate_clock_tree_delay");
}
void DAX_RE_TREE_ANNOTATOR::evaluate_timing_routing_delay(const DAX_RE_TREE_NODE*)
{
    missing_step("evaluate_timing_routing_delay");
}
void DAX_RE_TREE_ANNOTATOR::evaluate_redundancy_chain_delay(const DAX_RE_TREE_NODE*, DAX_RE_DELAY_SINK&)
{
    missing_step("evaluate_redundancy_chain_delay");
}
void DAX_RE_TREE_ANNOTATOR::dispatch_by_child_element(const DAX_RE_TREE_NODE*, const DAX_RE_TREE_NODE*,
                                                      DAX_RE_TREE_VISITOR&)
{
    missing_step("dispatch_by_child_element");
}
void DAX_RE_TREE_ANNOTATOR::evaluate_fcd_crf_crossing_delay(const DAX_RE_TREE_NODE*, const DAX_RE_TREE_NODE*,
                                                            DAX_RE_ANNOTATION_PROFILER_STATS&)
{
    missing_step("evaluate_fcd_crf_crossing_delay");
}
