// GANDE_ENV: estimated delays of global clock paths, annotated on the timing
// netlist before it is written.
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_env_clock_delay.h"
#include "fitter/gande/gande_muv_utility.h"
#include "h/vek_hash_lite.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Estimates the delay of global clock connections in picoseconds and writes it onto the
// connections of the timing facade. Two lookups are prepared first: one holds the four edge delays
// found in the timing netlist, keyed by iterm, and the other holds the largest and smallest model
// path delays, keyed by clock type. The annotation pass then walks the atom netlist, picks the
// core or periphery value for each global iterm, and adds it to the iterm's own edge delays. Both
// lookups live only for one annotation run, and the atom netlist must match the timing facade when
// it starts.
constexpr const char* GANDE_ENV_CLOCK_DELAY_SOURCE = "fitter/gande/gande_env";
constexpr const char* TAG = "VPR - Other";

using DELAYS = std::array<int, 4>;
// Periphery value, core value.
using SIDES = std::pair<int, int>;
using AVERAGES = VEK_HASH_LITE<int, SIDES>;

// One row of the path table. The listed elements are the prefix shared by the core and periphery
// paths, so a change here moves both delays of that clock type.
struct CLOCK_PATH {
    const char* name;
    KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM type;
    std::vector<int> elements; // before the last element
};

// The clock paths of the fast-delay model; the core path ends in element
// 910, the periphery path in 911.
const std::vector<CLOCK_PATH>& clock_paths()
{
    // Built on the first call and kept until the program ends, so the returned reference and the
    // name pointers copied from it stay valid. Element order is path order, and the repeated 311
    // is two separate steps.
    static const std::vector<CLOCK_PATH> paths = {
        {"GCLK", KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK, {656, 1810, 659, 311, 311, 341, 607, 1198}},
        {"RCLK", KRB_ATOM_ITERM_GLOBAL_TYPE_RCLK, {1541, 1808, 1810, 659, 311, 311, 341, 607, 1198}},
        {"PCLK", KRB_ATOM_ITERM_GLOBAL_TYPE_PCLK, {1062, 1811, 659, 311, 311, 341, 607, 1198}},
    };
    return paths;
}
constexpr int CORE_PATH_END = 910;
constexpr int PERIPHERY_PATH_END = 911;

} // namespace

std::shared_ptr<const GOU_TIMING_MODEL> gande_load_default_slow_corner_timing_model(bool keep_loaded)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return nullptr;
    bool is_real = false;
    bool fully_sampled = false;
    std::shared_ptr<const GOU_TIMING_MODEL> model =
        GOU_TIMING_MODEL::get_timing_model(device->get_device_enum(), 0, YUST_UTILITY::get_loaded_timing_model_enum(0),
                                           &is_real, &fully_sampled, keep_loaded, false);
    // Only a real but partly sampled model is replaced. A null model, one that is not real, or a
    // fully sampled one is returned as it came.
    if (model != nullptr && is_real && !fully_sampled) {
        const DEV_TIMING_MODEL_ENUM loaded = YUST_UTILITY::get_loaded_timing_model_enum(0);
        const char* loaded_name = kolv_get_user_string(loaded);
        // The names may come back null, and passing null to %s is undefined, so an empty string is
        // printed instead.
        gande_debug_printf("GANDE P2C: WARNING: %s is not a default slow corner GOU vlg, so it only contains delay "
                           "data for scaling factor computation and should not be used.",
                           loaded_name != nullptr ? loaded_name : "");
        const DEV_PART_ENUM part = device->get_part_enum();
        const DEV_TIMING_MODEL_ENUM corner = DEV_OPERATING_CONDITIONS::get_default_slow_timing_corner(part);
        const char* part_name = kolv_get_user_string(part);
        const char* corner_name = kolv_get_user_string(corner);
        gande_debug_printf("GANDE P2C: WARNING: The default slow timing corner of the device %s is %s. The fitter "
                           "will load this GOU vlg instead ",
                           part_name != nullptr ? part_name : "", corner_name != nullptr ? corner_name : "");
        // Overwrites the model and both flags, so the debug line that follows describes the
        // replacement. The result is not tested here, so callers must be ready for null.
        model = GOU_TIMING_MODEL::get_timing_model(device->get_device_enum(), 0, corner, &is_real, &fully_sampled,
                                                   false, false);
        gande_debug_printf("GANDE P2C: Loaded slow corner GOU vlg: IS_REAL_MODEL=%s; IS_FULLY_SAMPLED=%s",
                           is_real ? "TRUE" : "FALSE", fully_sampled ? "TRUE" : "FALSE");
    }
    return model;
}

namespace {

std::shared_ptr<const GOU_TIMING_MODEL> load_default_gou_timing_model()
{
    GEN_PROFILER bin("GANDE", "ZUD estimated delay annotation - load_default_gou_timing_model", TAG);
    return gande_load_default_slow_corner_timing_model(false);
}

// Collects the four delays of each usable edge that ends in a global iterm. A null netlist gives
// an empty cache, and the annotation then counts those delays as zero.
VEK_HASH_LITE<const KRB_ATOM_ITERM*, DELAYS> build_fix_blc_fcd_delay_cache(const ROZ_NETLIST* netlist)
{
    GEN_PROFILER bin("GANDE", "ZUD estimated delay annotation - build_fix_blc_fcd_delay_cache", TAG);
    VEK_HASH_LITE<const KRB_ATOM_ITERM*, DELAYS> cache(60);
    if (netlist == nullptr) return cache;
    for (std::size_t id = 0; id < netlist->get_num_nodes(); ++id) {
        const ROZ_NODE* node = netlist->get_node(id);
        if (node == nullptr) continue;
        for (const ROZ_EDGE* edge : node->get_fanout_edges()) {
            // Ignored edges are left out so that their delays never reach the annotation.
            if (edge == nullptr || edge->is_ignored()) continue;
            const KRB_ATOM_ITERM* iterm = edge->get_iterm();
            if (iterm == nullptr || iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) == nullptr || !iterm->is_global())
                continue;
            // An edge that gets this far must be positive or negative unate; any other value
            // raises an internal error.
            const ROZ_UNATENESS unateness = edge->get_unateness();
            if (unateness != ROZ_POS_UNATE && unateness != ROZ_NEG_UNATE)
                GANDE_INTERNAL_ERROR("unateness == ROZ_POS_UNATE || unateness == ROZ_NEG_UNATE", GANDE_ENV_CLOCK_DELAY_SOURCE);
            DELAYS delays{};
            // The order of the four values is kept, because the annotation adds to them by index.
            // If several edges share an iterm, the last one visited wins.
            edge->get_4_delays(delays.data());
            cache[iterm] = delays;
        }
    }
    return cache;
}

// Averages of every clock type the model has both paths of.
void build_gou_average_clock_path_delay_cache(const GOU_TIMING_MODEL* model, AVERAGES* max_delays,
                                              AVERAGES* min_delays)
{
    GEN_PROFILER bin("GANDE", "ZUD estimated delay annotation - build_gou_average_clock_path_delay_cache", TAG);
    // Without a model both maps stay empty, and the annotation loop then skips every iterm.
    if (model == nullptr) return;
    for (const GANDE_CLOCK_PATH_DELAY& clock : gande_clock_path_delays(*model)) {
        const GOU_DELAY& core_delay = clock.core;
        const GOU_DELAY& periphery_delay = clock.periphery;
        // Both sides must be legal before either map is filled, so a clock type is present in both
        // maps or in neither.
        if (!core_delay.is_legal() || !periphery_delay.is_legal()) {
            gande_debug_printf("%s average delay is unknown: the fast-delay model lacks part of its path",
                               clock.name);
            continue;
        }
        // The maximum comes from model values 0 and 1, the minimum from values 2 and 3. With
        // periphery values 1.2e-9 and 1.3e-9 s, the first member of the pair becomes 1300.
        const SIDES max_sides(gande_seconds_to_ps(std::max(periphery_delay[0], periphery_delay[1])),
                              gande_seconds_to_ps(std::max(core_delay[0], core_delay[1])));
        const SIDES min_sides(gande_seconds_to_ps(std::min(periphery_delay[2], periphery_delay[3])),
                              gande_seconds_to_ps(std::min(core_delay[2], core_delay[3])));
        (*max_delays)[clock.type] = max_sides;
        (*min_delays)[clock.type] = min_sides;
        gande_debug_printf("%s average delay for core is %d %d", clock.name, max_sides.second, min_sides.second);
        gande_debug_printf("%s average delay for periphery is %d %d", clock.name, max_sides.first, min_sides.first);
    }
}

} // namespace

// Builds two paths for each table row, equal except for the last element, and asks the model for
// both. The delays can be illegal when the model lacks part of a path, so callers must check
// is_legal before using them.
std::vector<GANDE_CLOCK_PATH_DELAY> gande_clock_path_delays(const GOU_TIMING_MODEL& model)
{
    std::vector<GANDE_CLOCK_PATH_DELAY> delays;
    for (const CLOCK_PATH& clock : clock_paths()) {
        GOU_PATH core;
        GOU_PATH periphery;
        for (int element : clock.elements) {
            core.append(static_cast<std::uint32_t>(element));
            periphery.append(static_cast<std::uint32_t>(element));
        }
        // The end element goes on after the shared prefix, since it is the destination of the
        // path.
        core.append(CORE_PATH_END);
        periphery.append(PERIPHERY_PATH_END);
        GANDE_CLOCK_PATH_DELAY d;
        d.type = static_cast<int>(clock.type);
        d.name = clock.name;
        d.core = model.get_path_delay(core);
        d.periphery = model.get_path_delay(periphery);
        delays.push_back(d);
    }
    return delays;
}

int gande_seconds_to_ps(float seconds)
{
    // Widening to double first keeps the scaling from adding single-precision rounding, and no
    // finite float can overflow here.
    const double ps = static_cast<double>(seconds) * 1e12;
    // This must come before the conversion: NaN would pass through the clamp, and casting it to
    // int is undefined.
    if (!std::isfinite(ps)) return 0;
    // A single-precision value only comes near the delay it stands for: a
    // path's sum carries a few ulps of error either way. Move it by a margin
    // above that (far below a picosecond's fraction that matters) toward the
    // next integer away from zero before truncating, so that 1.5e-10 s
    // (stored as 1.4999999e-10) is 150 ps while 1.9999e-12 s stays 1 ps.
    constexpr double FLOAT_SUM_MARGIN = 64 * static_cast<double>(FLT_EPSILON);
    // The margin is about 7.6e-6 of the value. At 150 ps it adds roughly 0.001 ps, enough to lift
    // 149.99999 over 150, while 1.9999 only becomes about 1.99992 and still truncates to 1. The
    // sign is copied so that negative values move down.
    const double nudged = ps + std::copysign(std::fabs(ps) * FLOAT_SUM_MARGIN, ps);
    // Casting a double outside the range of int is undefined, so the value is limited first. Both
    // limits are exact in double.
    const double clamped = std::clamp(std::trunc(nudged), static_cast<double>(std::numeric_limits<int>::min()),
                                      static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(clamped);
}

void GANDE_ENV::annotate_zud_estimated_clock_delay()
{
    GEN_PROFILER bin("GANDE", "ZUD estimated delay annotation - annotate_zud_estimated_clock_delay", TAG);
    // This shared pointer holds the model while the averages are computed from its raw pointer.
    const std::shared_ptr<const GOU_TIMING_MODEL> model = load_default_gou_timing_model();
    const VEK_HASH_LITE<const KRB_ATOM_ITERM*, DELAYS> fixed_delays =
        build_fix_blc_fcd_delay_cache(muv_get_accessories()->get_roz_netlist());
    AVERAGES max_delays;
    AVERAGES min_delays;
    build_gou_average_clock_path_delay_cache(model.get(), &max_delays, &min_delays);

    // The fixed delays are keyed by iterm address from the timing netlist but looked up with
    // iterms of the atom netlist, so both must describe the same state.
    if (!muv_utility_reflects_atom_netlist_exactly())
        GANDE_INTERNAL_ERROR("muv_utility_reflects_atom_netlist_exactly()", GANDE_ENV_CLOCK_DELAY_SOURCE);
    if (m_atom_netlist == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist", GANDE_ENV_CLOCK_DELAY_SOURCE);
    if (m_muv_utility == nullptr) GANDE_INTERNAL_ERROR("m_muv_utility", GANDE_ENV_CLOCK_DELAY_SOURCE);

    for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) continue;
        // Location element 0 selects the core value; any other location takes the periphery value.
        const bool core = atom->get_location_element() == 0;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm == nullptr || iterm->is_vcc_or_gnd() || !iterm->is_global()) continue;
            const int type = iterm->get_global();
            const auto max_found = max_delays.find(type);
            const auto min_found = min_delays.find(type);
            // Global types without averages, such as a clock whose path the model lacks, keep the
            // delays they already have.
            if (max_found == max_delays.end() || min_found == min_delays.end()) continue;
            const int max_delay = core ? max_found->second.second : max_found->second.first;
            const int min_delay = core ? min_found->second.second : min_found->second.first;
            // Stays all zero when the iterm has no cached edge, so the connection gets the clock
            // path estimate alone.
            DELAYS fixed{};
            const auto cached = fixed_delays.find(iterm);
            if (cached != fixed_delays.end()) fixed = cached->second;
            // Positions 0 and 2 take the maximum, 1 and 3 the minimum. Fixed delays 100, 80, 110,
            // 90 with a maximum of 1300 and a minimum of 900 give 1400, 980, 1410, 990.
            m_muv_utility->annotate_delays_of_connection(atom, iterm->get_port_type(),
                                                         static_cast<unsigned short>(iterm->get_literal_index()),
                                                         fixed[0] + max_delay, fixed[1] + min_delay,
                                                         fixed[2] + max_delay, fixed[3] + min_delay);
        }
    }
}
