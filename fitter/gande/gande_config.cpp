/*
 * Holds the library's load-time state and serves lookups of it. Namespace-scope objects in one
 * source file are constructed in the order of their definitions, so moving one changes what is
 * ready when. The plain getters read one struct that is filled in a single pass during loading.
 * once() works on demand instead, filling a mutex-guarded map key by key. reload_for_test()
 * refreshes both stores, while the message tables and the id list stay as they were built.
 */
#include "fitter/gande/gande_config.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_mem/mem_initializer.h"
#include "kfm_msg/msg_registrar.h"

#include <iterator>
#include <map>
#include <mutex>
#include <string>

// What this library sets up when it is loaded, in this order: the memory
// initialiser, the registration of every message id the library can post,
// then the switches and tables. All of it lives until the library unloads.

namespace {

MEM_INITIALIZER s_mem_initializer("GANDE");

// Every id the library registers, by kind, each list in ascending order. Not
// every id has a factory: the message library still knows each one's kind.
constexpr unsigned int ERROR_IDS[] = {
    11559, 12425, 12426, 12427, 12428, 12429, 12430, 12500, 12501, 12767,
    12860, 12861, 12862, 12863, 12867, 12868, 12869, 12870, 12871, 13210,
    14505, 14506, 14507, 14952, 14953, 14954, 14955, 14956, 14957, 14982,
    17875, 18631, 18897, 18911, 19010, 19120, 19121, 20248, 20249, 20260, 20267, 171000, 171006, 171010,
    171011, 171012, 171013, 171014, 171015, 171016, 171017, 171018, 171028, 171029,
    171030, 171050, 171060, 171061, 171064, 171066, 171076, 171077, 171082, 171102,
    171113, 171114, 171125, 171128, 171129, 171131, 171132, 171133, 171134, 171135,
    171136, 171137, 171138, 171139, 171140, 171141, 171142, 171143, 171144, 171145,
    171146, 171147, 171150, 171151, 171152, 171153, 171154, 171156, 171157, 171162,
    171163, 171164, 171165, 171168, 171172, 171173, 171192, 171194, 171195,
};
constexpr unsigned int INFO_IDS[] = {
    11218, 11710, 12864, 12865, 12866, 12960, 13184, 13185, 13186, 13187,
    13188, 13190, 13191, 18832, 19764, 19765, 171001, 171003, 171004, 171009,
    171019, 171023, 171024, 171025, 171026, 171027, 171031, 171032, 171033, 171034,
    171035, 171036, 171037, 171049, 171051, 171052, 171053, 171054, 171055, 171056,
    171057, 171058, 171059, 171062, 171063, 171067, 171083, 171084, 171085, 171086,
    171087, 171088, 171089, 171090, 171091, 171104, 171105, 171106, 171107, 171108,
    171109, 171110, 171111, 171112, 171121, 171122, 171126, 171127, 171155, 171158,
    171159, 171170, 171171, 184020, 184021,
};
constexpr unsigned int WARNING_IDS[] = {
    11376, 12423, 12763, 12764, 12765, 12766, 12961, 14701, 14702, 14983, 15317,
    18750, 18751, 19166, 20244, 20276, 171002, 171007, 171008, 171020, 171021,
    171022, 171038, 171039, 171040, 171041, 171042, 171043, 171044, 171045, 171046,
    171047, 171048, 171065, 171068, 171069, 171070, 171071, 171072, 171073, 171074,
    171075, 171078, 171079, 171080, 171081, 171092, 171093, 171094, 171095, 171096,
    171097, 171098, 171099, 171100, 171101, 171103, 171115, 171116, 171117, 171118,
    171119, 171120, 171123, 171124, 171130, 171148, 171149, 171160, 171161, 171166,
    171167, 171174, 171191,
};

constexpr int NUM_ERRORS = int(std::size(ERROR_IDS));
constexpr int NUM_INFOS = int(std::size(INFO_IDS));
constexpr int NUM_WARNINGS = int(std::size(WARNING_IDS));
constexpr int NUM_IDS = NUM_ERRORS + NUM_INFOS + NUM_WARNINGS;
// Adding or removing an id stops the build until the matching count here is changed too. The three
// counts give 252 entries in all.
static_assert(NUM_ERRORS == 103 && NUM_INFOS == 75 && NUM_WARNINGS == 74);

// The two parallel arrays the registrar takes: ids and their kinds.
struct REGISTRATION_TABLE {
    unsigned int ids[NUM_IDS];
    MSG_POST_TYPE types[NUM_IDS];

    // Both arrays are value-initialised because a constexpr constructor may not leave members
    // uninitialised before C++20. The loops then overwrite every element, since NUM_IDS is the sum
    // of the three list sizes.
    constexpr REGISTRATION_TABLE() : ids(), types()
    {
        int n = 0;
        // The comma operator finishes the id store before n++ runs, so an id and its kind share an
        // index. Errors fill entries 0 to 102, infos 103 to 177 and warnings 178 to 251.
        for (unsigned int id : ERROR_IDS) ids[n] = id, types[n++] = MSG_POST_ERROR;
        for (unsigned int id : INFO_IDS) ids[n] = id, types[n++] = MSG_POST_INFO;
        for (unsigned int id : WARNING_IDS) ids[n] = id, types[n++] = MSG_POST_WARNING;
    }
};
constexpr REGISTRATION_TABLE s_registration;

// The table is a compile-time constant, so it is complete before this constructor runs during
// loading.
MSG_ID_REGISTRAR s_msg_id_registrar(s_registration.ids, s_registration.types, NUM_IDS, "GANDE");

struct SWITCHES {
    bool unload_r9w_models;
    bool unload_device_data;
    bool unload_device_data_debug;
    bool unload_device_data_for_finalize;
    bool unload_device_data_for_router;
    bool unload_j4h4_mapping_model;
    bool gou_cell_delay_debug_msg;
    bool iopll_use_gou_cell_delays;
    float p2c_wire_delay_guardband_max;
    float p2c_wire_delay_guardband_min;
};

// No range check: 0 gives a factor of exactly 1, 150 gives 1.5.
float percentage_as_fraction(const char* key)
{
    // The cast comes before the division, so 7 gives 0.07 and not an integer 0. The switch is read
    // as an integer, which leaves whole percentages as the finest step.
    return static_cast<float>(cfg_get_int_value(key, 5)) / 100.0f;
}

SWITCHES read_switches()
{
    // The struct has no default values, so a field added to SWITCHES must also be assigned here or
    // it holds an indeterminate value.
    SWITCHES s;
    s.unload_r9w_models = cfg_is_on("gande_unload_r9w_models", true);
    s.unload_device_data = cfg_is_on("gande_unload_device_data", true);
    s.unload_device_data_debug = cfg_is_on("gande_unload_device_data_debug", false);
    s.unload_device_data_for_finalize = cfg_is_on("gande_unload_device_data_for_finalize", true);
    s.unload_device_data_for_router = cfg_is_on("gande_unload_device_data_for_router", true);
    s.unload_j4h4_mapping_model = cfg_is_on("gande_unload_j4h4_mapping_model", true);
    s.gou_cell_delay_debug_msg = cfg_is_on("gande_gou_cell_delay_debug_msg", false);
    s.iopll_use_gou_cell_delays = cfg_is_on("gande_iopll_use_gou_cell_delays", true);
    s.p2c_wire_delay_guardband_max = percentage_as_fraction("p2c_solver_wire_delay_guardband_max_percentage");
    s.p2c_wire_delay_guardband_min = percentage_as_fraction("p2c_solver_wire_delay_guardband_min_percentage");
    return s;
}

// Filled by a run-time call during loading. Until then the struct is zeroed, so a getter used by
// another source file's static initialiser could see false and 0 in place of the real settings.
SWITCHES s_switches = read_switches();

const std::vector<std::uint32_t> s_illegal_pr_pof_ids = {0x6A6A6A6Au, 0u, 0xFFFFFFFFu};

} // namespace

bool GANDE_CONFIG::unload_r9w_models() { return s_switches.unload_r9w_models; }
bool GANDE_CONFIG::unload_device_data() { return s_switches.unload_device_data; }
bool GANDE_CONFIG::unload_device_data_debug() { return s_switches.unload_device_data_debug; }
bool GANDE_CONFIG::unload_device_data_for_finalize() { return s_switches.unload_device_data_for_finalize; }
bool GANDE_CONFIG::unload_device_data_for_router() { return s_switches.unload_device_data_for_router; }
bool GANDE_CONFIG::unload_j4h4_mapping_model() { return s_switches.unload_j4h4_mapping_model; }
bool GANDE_CONFIG::gou_cell_delay_debug_msg() { return s_switches.gou_cell_delay_debug_msg; }
bool GANDE_CONFIG::iopll_use_gou_cell_delays() { return s_switches.iopll_use_gou_cell_delays; }
float GANDE_CONFIG::p2c_wire_delay_guardband_max() { return s_switches.p2c_wire_delay_guardband_max; }
float GANDE_CONFIG::p2c_wire_delay_guardband_min() { return s_switches.p2c_wire_delay_guardband_min; }
// Hands out a reference to the one stored vector, so callers must not keep it past the unloading
// of the library.
const std::vector<std::uint32_t>& GANDE_CONFIG::illegal_pr_pof_ids() { return s_illegal_pr_pof_ids; }

namespace {

std::mutex s_once_mutex;
// As a function-local static the map is built on the first call, so once() also works from static
// initialisers that run before this file's own. Callers must hold s_once_mutex while they use the
// reference.
std::map<std::string, bool>& once_switches()
{
    static std::map<std::string, bool> switches;
    return switches;
}

} // namespace

bool GANDE_CONFIG::once(const char* key, bool default_value)
{
    // Held across the configuration read as well, so two threads asking for a new key cannot both
    // read it. The mutex is not recursive: nothing called below may come back into once().
    std::lock_guard<std::mutex> lock(s_once_mutex);
    // The first call for a key decides its value, and the default of later calls is ignored. If
    // the first call passes true and the configuration says off, false is stored, and a later call
    // gets false whatever default it passes.
    auto [it, added] = once_switches().try_emplace(key, default_value);
    if (added) it->second = cfg_is_on(key, default_value);
    return it->second;
}

void GANDE_CONFIG::reload_for_test()
{
    s_switches = read_switches();
    std::lock_guard<std::mutex> lock(s_once_mutex);
    // With the map empty, the next once() for a key takes the added path again and reads the
    // configuration.
    once_switches().clear();
}
