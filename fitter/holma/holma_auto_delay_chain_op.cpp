// The automatic delay-chain optimiser: construction from the switches, the
// project options and the device, destruction, display names and the
// records' owners.
#include "fitter/holma/holma_auto_delay_chain_op.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_section.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_vosk/vosk_device.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>

namespace {

// Passed to HOLMA_INTERNAL_ERROR as the place of origin in each check of this file.
constexpr const char* ADC_SOURCE = "fitter/holma/holma_auto_delay_chain_op";
// These ids are looked up in sections of two types: this one in the revision section, the other
// options in the project section. Looking one up in the wrong section would read as absent.
constexpr int ADC_OPTION_RISE_FALL = 253;
constexpr int ADC_OPTION_HOLD_TIME = 753;
constexpr int ADC_OPTION_MULTI_CORNER = 754;
constexpr int ADC_OPTION_AUTO_DELAY_CHAINS = 855;
constexpr int ADC_OPTION_HIGH_FANOUT_INPUT_PINS = 856;
constexpr int ADC_ELEMENT_CLOCK_DELAY_CONTROL = 581;
constexpr LOF_UINT_DATA_ENUM ADC_KIND_DQS_OUT = static_cast<LOF_UINT_DATA_ENUM>(19);

// Returns null when there is no environment or no facade. The option readers below take a null
// section as "option absent", so callers chain the calls without checks.
const ZAL_SECTION* adc_section_of(const GANDE_ENV* env, int type)
{
    CMP_FACADE* cmp = env != nullptr ? env->get_cmp() : nullptr;
    return cmp != nullptr ? ZAL_SECTION::find_section(cmp->get_cap_inst(), type, "") : nullptr;
}

// A boolean project option: -1 absent, else 0 or 1.
int adc_bool_option(const ZAL_SECTION* section, int variable)
{
    const auto* option = section != nullptr ? ZAL_DERIVED_OPTION<1, 0>::get_single_option(section, variable, true)
                                            : nullptr;
    // Three results are needed because the constructor treats absent and off differently for the
    // main switch. Callers that compare with 1 fold absent into off.
    return option == nullptr ? -1 : (option->get_value() ? 1 : 0);
}

// An enumeration project option: -1 absent, else its value.
int adc_enum_option(const ZAL_SECTION* section, int variable)
{
    const auto* option = section != nullptr ? ZAL_DERIVED_OPTION<6, 0>::get_single_option(section, variable, true)
                                            : nullptr;
    return option == nullptr ? -1 : static_cast<int>(option->get_value());
}

} // namespace

ROZ_EDGE_SLACK_INFO::ROZ_EDGE_SLACK_INFO()
{
    // Both loops take references; by value they would fill copies and leave the array unset. Every
    // corner slot is filled, including those the device does not use.
    for (auto& kind : slack)
        for (int& s : kind) s = HOLMA_UNSET_SLACK;
}

bool HOLMA_ATOM_KEY_LESS::operator()(const std::pair<const KRB_ATOM_NODE*, int>& a,
                                     const std::pair<const KRB_ATOM_NODE*, int>& b) const
{
    // Orders by atom id, not by address, so walks over a container using it come out the same from
    // run to run. A null atom counts as id -1. The kind breaks ties: (7,3) comes before (7,5), and
    // both before (9,0).
    const int ida = a.first != nullptr ? a.first->get_id() : -1;
    const int idb = b.first != nullptr ? b.first->get_id() : -1;
    if (ida != idb) return ida < idb;
    return a.second < b.second;
}

bool HOLMA_ATOM_ID_LESS::operator()(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const
{
    // Follows the same rule as the pair comparison, without the kind. Two nodes with equal ids
    // count as the same key, so a set keeps just one of them.
    const int ida = a != nullptr ? a->get_id() : -1;
    const int idb = b != nullptr ? b->get_id() : -1;
    return ida < idb;
}

// The order of the steps matters: switches and options first, then the device record, then the
// utilities built from its family, and last the chain type lists. Both env and delay_chain_op are
// dereferenced and must not be null. Construction runs to its end even when the optimiser turns
// out to be disabled.
HOLMA_AUTO_DELAY_CHAIN_OP::HOLMA_AUTO_DELAY_CHAIN_OP(GANDE_ENV* env, HOLMA_DELAY_CHAIN_OP* delay_chain_op)
    : m_env(env), m_delay_chain_op(delay_chain_op)
{
    m_debug = cfg_is_on("holma_auto_dc_debug", false);
    m_verbose = cfg_is_on("holma_auto_dc_verbose", false);
    m_verbose_optimizations = cfg_is_on("holma_auto_dc_verbose_optimizations", false);
    m_test_incremental_a2t_updates = cfg_is_on("holma_test_incremental_a2t_updates", false);
    m_pll_auto_delay_chain_support = delay_chain_op->has_pll_auto_delay_chain_support();
    m_set_pll_delay_chains = delay_chain_op->get_set_pll_delay_chains();
    m_set_pll_phase_shift = delay_chain_op->get_set_pll_phase_shift();
    m_set_t9_oe = delay_chain_op->get_set_t9_oe();

    const ZAL_SECTION* project = adc_section_of(env, WOB_SECTION_TYPE_PROJECT);
    const int auto_option = adc_bool_option(project, ADC_OPTION_AUTO_DELAY_CHAINS);
    // An absent option leaves m_enabled at its initial value. A present one decides it, and on
    // counts only if muv_is_on() agrees.
    if (auto_option >= 0) m_enabled = auto_option == 1 && env->muv_is_on();

    // This check and the recompile check below can only switch the optimiser off, so they must
    // come after the project option, which would otherwise overwrite their verdict.
    if (GANDE_INCREMENTAL_UTILITY* reuse = env->get_netlist_reuse_utility()) {
        if (!reuse->any_optimizable_delay_chains()) {
            m_enabled = false;
            holma_debug_printf("Disabled AUTO_DELAY_CHAIN because all chains are preserved!");
        }
    }
    if (m_enabled) {
        // The director stands for a running recompile only while one is set
        // up; a full compile has none to ask.
        const QUICKMEND_DIRECTOR* director = QUICKMEND_DIRECTOR::instance();
        if (director != nullptr && director->is_recompile_active() &&
            !director->get_recompile_needs_optimization(static_cast<QUICKMEND_OP_ENUM>(0))) {
            m_enabled = false;
            holma_debug_printf("Disabled AUTO_DELAY_CHAIN because QM says it's not needed!");
        }
    }

    // Absent and value 3 both map to 0, and 2 is kept as 2. Any other value, 0 and 1 included, is
    // reported as an internal error.
    switch (adc_enum_option(project, ADC_OPTION_HIGH_FANOUT_INPUT_PINS)) {
    case -1: m_high_fanout_input_pin_option = 0; break;
    case 2: m_high_fanout_input_pin_option = 2; break;
    case 3: m_high_fanout_input_pin_option = 0; break;
    default: HOLMA_INTERNAL_ERROR("Unrecognized high fanout input pin enum option", ADC_SOURCE);
    }

    // For this and the next few settings the project or device supplies the second argument of
    // cfg_is_on, next to the ini switch named in the first.
    m_multi_corner = cfg_is_on("holma_auto_dc_multi_corner", adc_bool_option(project, ADC_OPTION_MULTI_CORNER) == 1);
    m_rise_fall = cfg_is_on("holma_auto_dc_rise_fall",
                            adc_bool_option(adc_section_of(env, WOB_SECTION_TYPE_REVISION), ADC_OPTION_RISE_FALL) == 1);
    const int hold = adc_enum_option(project, ADC_OPTION_HOLD_TIME);
    // A present value other than 3 asks for hold time: 0, 1 or 2 gives true, while 3 or an absent
    // option (-1) gives false.
    m_hold_time = cfg_is_on("holma_auto_dc_hold_time", hold >= 0 && hold != 3);
    bool has_clock_delay_control = false;
    // A hub whose device view the fitter-operations library did not make
    // has no such view to ask (its cast is an internal error).
    if (const auto* vosk = dynamic_cast<const VOSK_DEVICE*>(env->get_device()))
        has_clock_delay_control = vosk->has_at_least_one_element_of_type(ADC_ELEMENT_CLOCK_DELAY_CONTROL);
    m_clk_delay_ctrl = cfg_is_on("holma_auto_dc_clk_delay_ctrl", has_clock_delay_control);

    m_msgr = std::make_unique<GANDE_MSGR>(env);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    m_dev_basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    // The family, the speed grade and dev_bool all read this record, so a missing device has to be
    // caught before them.
    if (m_dev_basic_info == nullptr) HOLMA_INTERNAL_ERROR("m_dev_basic_info != 0", ADC_SOURCE);
    const DEV_FAMILY_ENUM family = m_dev_basic_info->get_family_enum();
    m_family = family;
    const DEV_FAMILY_ENUM base_family = DEV_FAMILY_MANAGER().get_base_family_enum(family);
    m_base_family = base_family;
    m_speed_grade = DEV_PART_MANAGER().get_speed_of(m_dev_basic_info->get_part_enum());
    lof_init_for(family);
    m_lof_interface = lof_current_interface();

    // Families without this utility keep m_hep_atom_io_util null, so users of the member must
    // check it.
    if (HEP_ATOM_IO::is_available(base_family)) {
        m_hep_atom_io_util.reset(HEP_ATOM_IO::create_util(nullptr, base_family, false));
        if (m_hep_atom_io_util == nullptr) HOLMA_INTERNAL_ERROR("m_hep_atom_io_util != 0", ADC_SOURCE);
    }
    m_vosk_delay_chain_util = std::make_unique<VOSK_DELAY_CHAIN_UTIL_BODY>(family);
    m_hep_delay_chain_util.reset(HEP_DELAY_CHAIN_UTIL::create_util(nullptr, family));
    // The clamp bounds the corner index used for m_timing_corners here and for the slack arrays in
    // the dumps. Corners beyond HOLMA_ADC_MAX_CORNERS are dropped from the end of the utility's
    // list.
    m_num_timing_corners = std::min(m_hep_delay_chain_util->get_num_timing_corners(), HOLMA_ADC_MAX_CORNERS);
    for (int c = 0; c < m_num_timing_corners; ++c) m_timing_corners[c] = m_hep_delay_chain_util->get_timing_corners()[c];

    // Needs m_dev_basic_info, m_base_family and m_rise_fall to be set already. On devices without
    // the cascade m_pad_to_reg_util stays null.
    if (dev_bool(DEV_BASIC_INFO_BOOL_HAS_PAD_TO_REG_CASCADE_DELAY_CHAIN)) {
        m_pad_to_reg_util = std::make_unique<HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL>(base_family);
        const int fine = m_dev_basic_info->get_int_data(DEV_BASIC_INFO_INT_PAD_TO_REG_FINE_STEP);
        // The coarse step is passed on as a whole number of fine steps: fine 50 and coarse 400
        // give {50, 8}. Integer division drops a remainder, so coarse 420 also gives 8, and fine 0
        // gives {0, 1}.
        const int coarse = m_dev_basic_info->get_int_data(DEV_BASIC_INFO_INT_PAD_TO_REG_COARSE_STEP);
        // A device with the cascade gives its fine step; without one the
        // coarse step counts as one fine step (no division by zero).
        m_pad_to_reg_util->initialize({LOF_UINT_PAD_TO_CORE_0_DELAY, LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY},
                                      {fine, fine > 0 ? coarse / fine : 1}, m_rise_fall);
    }

    m_supported_user_chain_types = delay_chain_op->get_supported_user_chain_types();
    m_supported_chain_types = delay_chain_op->get_supported_chain_types();
    m_supported_auto_chain_types = delay_chain_op->get_supported_auto_chain_types();
    // Must follow the assignment above, which would otherwise overwrite the added kind.
    if (m_clk_delay_ctrl) m_supported_auto_chain_types.push_back(ADC_KIND_DQS_OUT);

    m_use_b_and_b = cfg_is_on("holma_auto_dc_use_b_and_b", false);
}

HOLMA_AUTO_DELAY_CHAIN_OP::~HOLMA_AUTO_DELAY_CHAIN_OP()
{
    // Only the chain infos are cleared by hand; the other records are held by unique_ptr and go
    // with their containers.
    delete_auto_delay_chain_vec();
}

bool HOLMA_AUTO_DELAY_CHAIN_OP::dev_bool(int datum) const
{
    // The validity test comes first so that a datum the device does not define reads as false and
    // is never fetched.
    return m_dev_basic_info->is_valid_bool_enum(datum) && m_dev_basic_info->get_bool_data(datum);
}

// Returns string literals, so the pointer stays valid and must not be freed. Unknown values get a
// readable text, never null, which lets the dumps print it directly.
const char* HOLMA_AUTO_DELAY_CHAIN_OP::get_opt_element_edge_type_string(int edge_type)
{
    switch (edge_type) {
    case HOLMA_ROZ_EDGE_DATA: return "DATA";
    case HOLMA_ROZ_EDGE_DQ: return "DQ";
    case HOLMA_ROZ_EDGE_DQS: return "DQS";
    default: return "Illegal Edge Type";
    }
}

// The dumps rely on the default case when they pass -1 for a group that has no elements.
const char* HOLMA_AUTO_DELAY_CHAIN_OP::get_opt_element_group_type_string(int group_type)
{
    switch (group_type) {
    case HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN: return "HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN";
    case HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN: return "HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN";
    default: return "Illegal Group Type";
    }
}

// Destroys the infos along with their pointers, so raw pointers to them die here. The container
// stays usable, and calling this again on an empty one does nothing.
void HOLMA_AUTO_DELAY_CHAIN_OP::delete_auto_delay_chain_vec() { m_auto_delay_chain_infos.clear(); }

// Takes ownership and returns a plain pointer for elements to link to. The record lives on the
// heap, so the pointer survives growth of the container and stays valid until the record itself is
// removed.
ROZ_EDGE_SLACK_INFO* HOLMA_AUTO_DELAY_CHAIN_OP::add_slack_info(std::unique_ptr<ROZ_EDGE_SLACK_INFO> record)
{
    m_slack_infos.push_back(std::move(record));
    return m_slack_infos.back().get();
}

// The element is owned by the list and indexed by atom and kind. Both must be set before the call,
// because the key is taken here and does not follow later changes.
OPTIMIZATION_ELEMENT* HOLMA_AUTO_DELAY_CHAIN_OP::add_optimization_element(std::unique_ptr<OPTIMIZATION_ELEMENT> element)
{
    m_optimization_elements.push_back(std::move(element));
    OPTIMIZATION_ELEMENT* e = m_optimization_elements.back().get();
    // emplace does not replace an existing key: if a second element arrives with the same atom id
    // and kind, the list owns both but the map still finds the first.
    m_optimization_element_map.emplace(std::make_pair(static_cast<const KRB_ATOM_NODE*>(e->atom), static_cast<int>(e->kind)), e);
    return e;
}

// Ownership passes to the optimiser; the returned pointer is for filling in or linking the group
// and must not be deleted. Position in the list is the number shown in the dumps.
OPTIMIZATION_GROUP* HOLMA_AUTO_DELAY_CHAIN_OP::add_optimization_group(std::unique_ptr<OPTIMIZATION_GROUP> group)
{
    m_optimization_groups.push_back(std::move(group));
    return m_optimization_groups.back().get();
}

void HOLMA_AUTO_DELAY_CHAIN_OP::add_auto_delay_chain_info(std::unique_ptr<AUTO_DELAY_CHAIN_INFO> info)
{
    // Nothing is returned, so a caller that still needs the record must take its raw pointer
    // before moving it in.
    m_auto_delay_chain_infos.push_back(std::move(info));
}
