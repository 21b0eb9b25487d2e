/*
 * Supplies the base class's PLL optimiser with its delay models and starts that optimiser at two
 * points of the flow. fill_delay_models builds the models by position, and get_delay_model_index
 * picks one by atom type, so the two must agree on the order. The input and feedback chains of the
 * first model combine a nominal step with per-corner increments from the counter table and
 * averaged cell delays from the timing model. The remaining chains use nominal numbers alone. The
 * two run functions at the end check their switches and then share one helper, which creates a new
 * operation for each run.
 */
#include "fitter/holma/holma_pll_delay_chains_op.h"

#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_fit_timing.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_env.h"

#include "kfm_cfg_ini/cfg_ini.h"

#include "db_krb_atom/krb_atom_node.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_yust/yust_utility.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* hpdco_SOURCE = "fitter/holma/holma_pll_delay_chains_op";
// Plain chains pass this for both of their cell delays. It differs from the 0 that
// get_average_gou_cell_delay returns when no timing model was loaded.
constexpr float hpdco_NO_CELL_DELAY = 1e30f;
// On this family load_gou_timing_model returns an empty pointer, and corner_case_override_done can
// take effect.
constexpr int hpdco_FAMILY_WITHOUT_CELL_DELAYS = 47;

void holma_debug_printf_if(bool flag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void holma_debug_printf_if(bool flag, const char* format, ...)
{
    if (!flag) return;
    // vsnprintf cuts a longer message to 1023 characters and still ends it with a null.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign that came in with an argument is not
    // read as a format again.
    holma_debug_printf("%s", text);
}

BIG_TIME hpdco_step_ps(long long ps) { return BIG_TIME(ps, BIG_TIME_UNIT_PS); }

GANDE_LOF_PARAM_SYMBOL hpdco_named(const std::string& name) { return GANDE_LOF_PARAM_SYMBOL::use(name); }

GANDE_LOF_PARAM_SYMBOL hpdco_by_enum(const LOF_TRANSLATOR* translator, int e)
{
    return GANDE_LOF_PARAM_SYMBOL(translator->get_lof_param_symbol_by_enum(static_cast<LOF_TIME_DATA_ENUM>(e)));
}

// A chain without cell delays or per-corner increments.
GANDE_DELAY_CHAIN_INFO hpdco_plain_chain(GANDE_LOF_PARAM_SYMBOL name, long long step, std::uint32_t max, int increment)
{
    return GANDE_DELAY_CHAIN_INFO(name, hpdco_step_ps(step), max, increment, hpdco_NO_CELL_DELAY, hpdco_NO_CELL_DELAY, {});
}

// A coarse and a fine chain of 200 and 50 ps.
GANDE_DELAY_CHAIN_GROUP hpdco_coarse_fine(const std::string& coarse, const std::string& fine, const std::string& enable)
{
    // The fine chain fills the gaps between coarse steps: 3 * 50 = 150 ps stays just below one
    // coarse step of 200 ps. At full settings the nominal reach is 5 * 200 + 3 * 50 = 1150 ps.
    GANDE_DELAY_CHAIN_GROUP group;
    group.add_delay_chain_info(hpdco_plain_chain(hpdco_named(coarse), 200, 5, 200));
    group.add_delay_chain_info(hpdco_plain_chain(hpdco_named(fine), 50, 3, 50));
    // An empty name means the group has no enable key; of the callers here only the LVDS groups
    // pass one.
    if (!enable.empty()) group.set_enable_key(hpdco_named(enable));
    group.finalize();
    return group;
}

// One row of the I/O PLL's input or feedback group. The key serves two lookups, the counter table
// and get_gou_cell_delay_id, so its spelling must match both; a misspelt key would give an empty
// increment map and the id 206.
struct hpdco_COUNTER_CHAIN {
    int lof_time_enum;
    long long step;
    std::uint32_t max;
    int default_increment;
    const char* key;
};

void build_iopll_delay_model(GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model, const LOF_TRANSLATOR* translator)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const int device_enum = device != nullptr ? static_cast<int>(device->get_device_enum()) : 0;
    const int family = device != nullptr ? static_cast<int>(device->get_family_enum()) : 0;
    // Resolved once here because lookup_counter_delays compares the base device of each record
    // with it, not the device's own id.
    const int base_device = holma_base_device_of(device_enum);
    // Corner kind 1 is the fast model and 0 the slow one. Both are loaded once and shared by the
    // six chains below; either may be empty, which turns its cell delays into 0.
    const std::shared_ptr<const GOU_TIMING_MODEL> fast = load_gou_timing_model(family, device_enum, 1);
    const std::shared_ptr<const GOU_TIMING_MODEL> slow = load_gou_timing_model(family, device_enum, 0);
    static const hpdco_COUNTER_CHAIN input[] = {{28, 1000, 5, 1214, "n_buf"}, {95, 200, 5, 303, "n_coarse"}, {94, 50, 3, 75, "n_fine"}};
    static const hpdco_COUNTER_CHAIN feedback[] = {
        {29, 1000, 5, 1213, "m_buf"}, {93, 200, 5, 322, "m_coarse"}, {92, 50, 3, 80, "m_fine"}};
    // Builds a group from exactly three rows, in row order. The fast average goes to the
    // constructor before the slow one; both are floats, so swapping them would still compile.
    auto counter_group = [&](const hpdco_COUNTER_CHAIN (&chains)[3]) {
        GANDE_DELAY_CHAIN_GROUP group;
        for (const hpdco_COUNTER_CHAIN& c : chains)
            group.add_delay_chain_info(GANDE_DELAY_CHAIN_INFO(
                hpdco_by_enum(translator, c.lof_time_enum), hpdco_step_ps(c.step), c.max, c.default_increment,
                get_average_gou_cell_delay(fast, c.key), get_average_gou_cell_delay(slow, c.key),
                lookup_counter_delays(base_device, c.key)));
        group.finalize();
        return group;
    };
    model.set_input_delay_chains(counter_group(input));
    model.set_feedback_delay_chains(counter_group(feedback));
    // Nine output counters, 0 to 8, added in counter order.
    for (int c = 0; c <= 8; ++c) {
        const std::string counter = "TIME_IOPLL_C_CNT_" + std::to_string(c);
        model.add_output_delay_chains(hpdco_coarse_fine(counter + "_COARSE_DLY", counter + "_FINE_DLY", ""));
    }
    // Four LVDS groups, 0 to 3, the same range that fill_in_lvds_port_type_and_index_for_c_counter
    // accepts.
    for (int k = 0; k <= 3; ++k) {
        const std::string index = std::to_string(k);
        model.add_lvds_delay_chains(hpdco_coarse_fine("TIME_IOPLL_PLL_COARSE_DLY_" + index, "TIME_IOPLL_PLL_FINE_DLY_" + index,
                                                "BOOL_IOPLL_PLL_DLY_" + index + "_ENABLE"));
    }
    model.finalize();
}

void build_cmu_fpll_delay_model(GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model, const LOF_TRANSLATOR* translator)
{
    // Takes enum numbers in the order coarse, middle, fine. The numbers passed below do not run in
    // the same direction for input and feedback, so they cannot be derived from one another.
    auto three = [&](int coarse, int middle, int fine) {
        GANDE_DELAY_CHAIN_GROUP group;
        group.add_delay_chain_info(hpdco_plain_chain(hpdco_by_enum(translator, coarse), 1000, 5, 1000));
        group.add_delay_chain_info(hpdco_plain_chain(hpdco_by_enum(translator, middle), 200, 5, 200));
        group.add_delay_chain_info(hpdco_plain_chain(hpdco_by_enum(translator, fine), 50, 3, 50));
        group.finalize();
        return group;
    };
    model.set_input_delay_chains(three(144, 142, 143));
    model.set_feedback_delay_chains(three(139, 140, 141));
    for (int c = 0; c <= 3; ++c) {
        const std::string counter = "TIME_CMU_FPLL_C_CNT_" + std::to_string(c);
        model.add_output_delay_chains(hpdco_coarse_fine(counter + "_COARSE_DLY", counter + "_FINE_DLY", ""));
    }
    model.finalize();
}

} // namespace

HOLMA_PLL_DELAY_CHAINS_OP::HOLMA_PLL_DELAY_CHAINS_OP(GANDE_ENV* env) : GANDE_PLL_DELAY_CHAINS_OP(env) {}

HOLMA_PLL_DELAY_CHAINS_OP::~HOLMA_PLL_DELAY_CHAINS_OP() = default;

void HOLMA_PLL_DELAY_CHAINS_OP::fill_delay_models()
{
    // Both slots must exist before the builders run, since each receives a reference to its
    // element. The positions are the return values of get_delay_model_index.
    m_delay_models.resize(2);
    const LOF_TRANSLATOR* translator = LOF_TRANSLATOR::get_instance();
    build_iopll_delay_model(m_delay_models[0], translator);
    build_cmu_fpll_delay_model(m_delay_models[1], translator);
}

bool HOLMA_PLL_DELAY_CHAINS_OP::fill_in_lvds_port_type_and_index_for_c_counter(std::size_t index,
                                                                              DB_OUTPUT_PORT_TYPE* port_type,
                                                                              std::uint16_t* port_index) const
{
    if (port_type == nullptr) HOLMA_INTERNAL_ERROR("port", hpdco_SOURCE);
    if (port_index == nullptr) HOLMA_INTERNAL_ERROR("index", hpdco_SOURCE);
    // An index out of range is an ordinary false with both outputs untouched, whereas a null
    // output pointer is an internal error whatever the index.
    if (index > 3) return false;
    *port_type = static_cast<DB_OUTPUT_PORT_TYPE>(index % 2 == 0 ? 12640 : 4379);
    *port_index = static_cast<std::uint16_t>(index / 2);
    return true;
}

std::size_t HOLMA_PLL_DELAY_CHAINS_OP::get_delay_model_index(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom", hpdco_SOURCE);
    switch (static_cast<int>(atom->get_atom_type())) {
    case 790:
    case 914:
        return 0;
    case 831:
        return 1;
    default:
        // 2 is one past the last model that fill_delay_models creates, so a caller must check the
        // range before using it as an index.
        return 2;
    }
}

bool HOLMA_PLL_DELAY_CHAINS_OP::corner_case_override_done(KRB_ATOM_NODE* pll_atom,
                                                          VEK_ENUM_TYPE<KRB_PLL_COMPENSATION_MODE_ENUM> compensation_mode,
                                                          const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model) const
{
    // False leaves the compensation to the caller; the atom's chains have not been touched then.
    if (pll_atom == nullptr || !(compensation_mode == 6) ||
        static_cast<int>(m_env->get_base_family_code()) != hpdco_FAMILY_WITHOUT_CELL_DELAYS)
        return false;
    model.set_delay_chains_to_engineering_value(pll_atom, hpdco_step_ps(-400));
    return true;
}

int holma_base_device_of(int device)
{
    const int base = static_cast<int>(DEV_PART_MANAGER().get_base_device_of(static_cast<DEV_DEVICE_ENUM>(device)));
    // 0 means that no base is recorded. Falling back to the device's own id lets a part that is
    // its own base compare equal to itself in lookup_counter_delays.
    return base != 0 ? base : device;
}

VEK_HASH_LITE<std::string, int> lookup_counter_delays(const std::vector<HOLMA_PLL_COUNTER_DELAY>& table, int base_device,
                                                      const std::string& key)
{
    VEK_HASH_LITE<std::string, int> delays;
    for (const HOLMA_PLL_COUNTER_DELAY& record : table) {
        if (holma_base_device_of(record.part) != base_device || record.parameter != key) continue;
        // Assignment, not insertion, makes the later record win: values 210 and then 220 for one
        // corner leave 220. Without a matching record the map stays empty.
        delays[record.corner] = record.value;
    }
    return delays;
}

VEK_HASH_LITE<std::string, int> lookup_counter_delays(int base_device, const std::string& key)
{
    return lookup_counter_delays(holma_pll_counter_delays, base_device, key);
}

int get_gou_cell_delay_id(const std::string& key)
{
    // The position in this list gives the id, so the order must not change: "n_fine" is 200,
    // "m_fine" 202 and "m_buf" 205.
    static const char* const keys[] = {"n_fine", "n_coarse", "m_fine", "m_coarse", "n_buf", "m_buf"};
    for (int i = 0; i < 6; ++i)
        if (key == keys[i]) return 200 + i;
    return 206;
}

std::shared_ptr<const GOU_TIMING_MODEL> load_gou_timing_model(int family, int device, int corner_kind)
{
    // Tested before the loaded corner is looked up, so that a family or configuration that needs
    // no model does not run into the internal error below.
    if (family == hpdco_FAMILY_WITHOUT_CELL_DELAYS || !GANDE_CONFIG::iopll_use_gou_cell_delays()) return {};
    const DEV_TIMING_MODEL_ENUM dev_timing_model_enum = YUST_UTILITY::get_loaded_timing_model_enum(corner_kind);
    if (dev_timing_model_enum == DEV_TIMING_MODEL_INVALID)
        HOLMA_INTERNAL_ERROR("dev_timing_model_enum != DEV_TIMING_MODEL_INVALID", hpdco_SOURCE);
    // The call wants a place for this answer; it is not used here.
    bool is_real_model = false;
    return GOU_TIMING_MODEL::get_timing_model(device, corner_kind, static_cast<int>(dev_timing_model_enum),
                                              &is_real_model, nullptr, false, false);
}

float get_average_gou_cell_delay(const std::shared_ptr<const GOU_TIMING_MODEL>& model, const std::string& key)
{
    if (!model) return 0.0f;
    const bool debug = GANDE_CONFIG::gou_cell_delay_debug_msg();
    const GOU_CELL_DELAY cell = model->get_cell_delay(get_gou_cell_delay_id(key), 0);
    if (debug)
        std::printf("GANDE_GOU_CELL_DELAY_DEBUG: init_gou_cell_delay for delay_chain '%s' : \t%s\n", key.c_str(),
                    cell.to_string().c_str());
    // The pairs cover each combination of 0 to 3 with 0 and 1 once. Changing their number means
    // changing the factor 0.125, which is 1/8. Their order can affect the last digits of the float
    // sum.
    static const int samples[8][2] = {{1, 1}, {0, 1}, {2, 1}, {3, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}};
    float sum = 0.0f;
    for (const auto& s : samples) sum += cell.get_delay(s[0], s[1], 0);
    const float average = sum * 0.125f;
    // The average is in seconds; 1e12 turns it into ps for the message only.
    holma_debug_printf_if(debug, "GANDE_GOU_CELL_DELAY_DEBUG: The average GOU cell delay is delay is %f ps.\n",
                          static_cast<double>(average * 1e12f));
    return std::fabs(average);
}

namespace {

bool holma_run_pll_delay_chains(GANDE_ENV* env, const char* when)
{
    holma_debug_printf("PLL delay chains %s", when);
    // The delays the chains make up for come from a timing netlist built
    // as the fit's timing builds it, in an untimed fit too.
    const HOLMA_FIT_TIMING_PASSES passes;
    // Declared after passes and therefore destroyed before it, so the timing set-up lasts for the
    // operation's whole life.
    HOLMA_PLL_DELAY_CHAINS_OP op(env);
    return op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_BASIC);
}

} // namespace

bool holma_run_pll_delay_chains_post_periphery_placement(GANDE_ENV* env)
{
    // A run that is switched off reports success, so the caller cannot tell it from one that
    // worked.
    if (!cfg_is_on("gande_pll_delay_chain_opt_post_zud", true)) return true;
    return holma_run_pll_delay_chains(env, "after the periphery placement");
}

bool holma_run_pll_delay_chains_post_fit(GANDE_ENV* env)
{
    if (!cfg_is_on("gande_pll_delay_chain_opt_post_fit", true) || cfg_is_on("veltrim_compile_with_router_fixup", false))
        return true;
    return holma_run_pll_delay_chains(env, "after the fit");
}
