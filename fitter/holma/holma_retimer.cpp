// Depopulation before placement: the module's own choice of registers, the
// registers that must go (LUTRAM data inputs, user assignments) and the
// report of the registers the module may not move.
#include "fitter/holma/holma_retimer.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_utpl_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_luz/luz_atom_mod.h"
#include "db_r9w/r9w_directives.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_kub_table_names.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_nub_env.h"
#include "fitter/holma/holma_retimer_support.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_post.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl_muv/muv_accessories.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* DEPOP_SOURCE = "fitter/holma/holma_retimer";
constexpr int DEPOP_ATOM_MOD_ALGORITHM = 9;
constexpr int DEPOP_METADATA_NAMESPACE = 4;
constexpr int DEPOP_VARIABLE_HOLD_OPTIMIZATION = 753;
constexpr int DEPOP_VARIABLE_EMULATION = 313;
constexpr int VARIABLE_FORCE_DEPOPULATION = 1121;
constexpr int VARIABLE_ULTRA_REGISTER = 1119;
constexpr int DEPOP_REGISTER_MODE = 392;
constexpr int DEPOP_LCELL_COMB_TYPE = 306;

// Switch values read once per process. The forced-depopulation switches are
// written back: once the emulation flow turns the LUTRAM pass off, or an
// instance assignment turns user depopulation on, it stays so.
struct DEPOP_SWITCHES {
    std::optional<bool> lutram_verbose;
    std::optional<bool> force_user_depop;
    std::optional<bool> lutram_port_a;
    std::optional<bool> restriction_statistics;
};

DEPOP_SWITCHES& depop_switches()
{
    static DEPOP_SWITCHES s;
    return s;
}

void depop_post_and_delete(MSG_POST* msg)
{
    msg->post();
    delete msg;
}

int depop_enum_option(const ZAL_NAMESPACE* ns, int variable, int fallback)
{
    if (ns == nullptr) return fallback;
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_ENUM, 0>::get_single_option(ns, variable, true);
    return option != nullptr ? option->get_value() : fallback;
}

// The enumerated assignment of VARIABLE on the instance NAME; -1 when none.
int depop_instance_option(const ZAL_INSTANCE_NAME* name, int variable)
{
    if (name == nullptr) return -1;
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_ENUM, 0>::get_single_option(name, variable, true);
    return option != nullptr ? option->get_value() : -1;
}

bool depop_lutram_port_a_default(GANDE_ENV* env)
{
    constexpr int FAMILY_TRAIT = 203;
    constexpr int DEVICE_TRAIT = 42;
    if (DEV_FAMILY_MANAGER().test_trait_of(env->get_base_family_code(), static_cast<DEV_FAMILY_TRAIT_ENUM>(FAMILY_TRAIT)))
        return true;
    const CMP_FACADE* cmp = env->get_cmp();
    if (cmp == nullptr) return false;
    DEV_PART_MANAGER parts;
    return parts.test_device_trait_of(parts.get_device_of(cmp->get_part()), static_cast<DEV_DEVICE_TRAIT_ENUM>(DEVICE_TRAIT));
}

// The atom-modification utility of a cell insertion, freed however the
// insertion ends (an internal error included).
class DEPOP_ATOM_MOD {
public:
    explicit DEPOP_ATOM_MOD(GANDE_ENV* env)
        : m_env(env),
          m_amu(env->create_atom_mod_utility_for_algorithm(static_cast<e_LUZ_ALGORITHM_TYPE_ENUM>(DEPOP_ATOM_MOD_ALGORITHM),
                                                            nullptr))
    {
        if (m_amu == nullptr) HOLMA_INTERNAL_ERROR("atom_mod_util", DEPOP_SOURCE);
    }
    ~DEPOP_ATOM_MOD() { free(); }
    DEPOP_ATOM_MOD(const DEPOP_ATOM_MOD&) = delete;
    DEPOP_ATOM_MOD& operator=(const DEPOP_ATOM_MOD&) = delete;

    LUZ_ATOM_MOD_UTILITY* operator->() const { return m_amu; }
    void free()
    {
        if (m_amu != nullptr) m_env->free_atom_mod_utility_for_algorithm(m_amu);
        m_amu = nullptr;
    }

private:
    GANDE_ENV* m_env;
    LUZ_ATOM_MOD_UTILITY* m_amu;
};

// Puts a new cell ("~FITTER_INSERTED") in front of REG's data input: the
// cell is made, WIRE_INPUTS takes the register's data input off its source
// and wires the cell's inputs, the cell's output feeds the register's data
// input, and its function is MASK. The cell then joins the design.
void depop_insert_lut_for_register(GANDE_ENV* env, KRB_ATOM_NODE* reg, const KRB_LUTMASK& mask,
                                   const std::function<void(KRB_ATOM_NODE* cell)>& wire_inputs)
{
    DEPOP_ATOM_MOD amu(env);
    KRB_ATOM_NODE* cell = amu->create_atom_from_node(DEPOP_LCELL_COMB_TYPE, DB_COMB_OUT, reg, "FITTER_INSERTED");
    if (cell == nullptr) HOLMA_INTERNAL_ERROR("new_lcell", DEPOP_SOURCE);
    wire_inputs(cell);
    amu->connect_ports(cell, DB_COMB_OUT, reg, DB_DATA_IN);
    cell->set_sum_lutmask(mask, false);
    amu.free();
    env->get_design()->insert_atom(cell, false);
}

// A register whose data input is tied to VCC or GND gets a new 6-input cell
// with a constant mask (all ones for VCC) feeding it instead.
void insert_constant_lut_for_register(GANDE_ENV* env, KRB_ATOM_NODE* reg)
{
    KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
    if (data == nullptr || !data->is_vcc_or_gnd()) HOLMA_INTERNAL_ERROR("ff_iterm->is_vcc_or_gnd()", DEPOP_SOURCE);
    const KRB_LUTMASK mask(6, data->is_vcc() ? ~std::uint64_t{0} : 0);
    depop_insert_lut_for_register(env, reg, mask, [data](KRB_ATOM_NODE*) {
        data->disconnect_from_source();
        data->clear_tie();
    });
}

// Whether a register's data comes from an atom that sits in a LAB (a logic
// cell or a register). Routes start on a LAB's pipelining output elements
// only from the LAB's own cells: a register fed from anywhere else (an I/O
// buffer, a RAM, a DSP block) has no pipelining site on any route into it.
bool depop_fed_from_lab(const KRB_ATOM_NODE* reg)
{
    const KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
    const KRB_ATOM_OTERM* source = data != nullptr ? data->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) : nullptr;
    const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
    return driver == nullptr || driver->is_lcell_comb() || driver->is_ff();
}

// A register fed from outside a LAB gets a new single-input cell that
// passes its data on ("~FITTER_INSERTED", the same role as the constant
// cell's): the register then takes its data from a LAB, whose output element
// its output's routing leaves by, and goes back onto that element.
void insert_wire_lut_for_register(GANDE_ENV* env, KRB_ATOM_NODE* reg)
{
    KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
    KRB_ATOM_OTERM* source = data != nullptr ? data->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) : nullptr;
    if (source == nullptr) return;
    // The output follows input A.
    depop_insert_lut_for_register(env, reg, KRB_LUTMASK(1, 0x2), [data, source](KRB_ATOM_NODE* cell) {
        data->disconnect_from_source();
        source->insert_fanout(cell->create_iterm_by_type(DB_DATA_A));
    });
}

} // namespace

// --- shared helpers -------------------------------------------------------

NUB_UTILITY* holma_retimer_create_nub_utility(HOLMA_NUB_ENV* nub_env, GANDE_KUB_TABLE* table, const char* source)
{
    NUB_UTILITY* util = nullptr;
    HOLMA_NUB_ENV::create_nub_utility(nub_env, &util, table);
    if (util == nullptr) HOLMA_INTERNAL_ERROR("nub_util", source);
    return util;
}

void holma_retimer_require_muv(GANDE_ENV* env, const char* source)
{
    GANDE_MUV_UTILITY* muv = env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS, DAT_SLOW_MODEL, false, false, false, false,
        nullptr, false, false);
    if (muv == nullptr) HOLMA_INTERNAL_ERROR("muv_utility", source);
}

R9W_INTERFACE* holma_retimer_r9w(const char* text, const char* source)
{
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    if (r9w == nullptr) HOLMA_INTERNAL_ERROR(text, source);
    return r9w;
}

bool holma_retimer_switch_once(std::optional<bool>& slot, const char* key, bool fallback)
{
    if (!slot) slot = cfg_is_on(key, fallback);
    return *slot;
}

BLIX holma_retimer_symbol(const char* text)
{
    return BLIX::use(DEPOP_METADATA_NAMESPACE, text);
}

// --- depopulation ---------------------------------------------------------

bool HOLMA_RETIMER::depopulate_netlist_for_retiming_flow(CMP_FACADE* cmp, GANDE_ENV* env)
{
    const bool enabled = HEP_DEV_UTPL_UTIL::is_utpl_depopulation_enabled(cmp, env->get_atom_netlist());
    if (env->get_nub_env() == nullptr || !enabled) return true;
    if (!HEP_DEV_UTPL_UTIL::is_ultra_retimer_enabled(cmp) &&
        !HEP_DEV_UTPL_UTIL::is_utpl_depopulation_enabled_by_instance(cmp, env->get_atom_netlist())) {
        depop_post_and_delete(holma_msg_depop_enabled_with_ultra_retimer_off());
        return true;
    }
    if (depop_enum_option(cmp->get_cap_inst(), DEPOP_VARIABLE_HOLD_OPTIMIZATION, -1) == 3) {
        depop_post_and_delete(holma_msg_depop_enabled_with_hold_optimization_off());
        return true;
    }
    GEN_PROFILER bin("HOLMA", "Depopulate Netlist");
    holma_retimer_require_muv(env, DEPOP_SOURCE);
    auto table = std::make_unique<GANDE_KUB_TABLE>(env);
    table->set_gande_kub_table_algorithm(GANDE_PLACEMENT_TABLE);
    table->push_reason(GANDE_KUB_ULTRA_RETIMING_REASON);
    bool result = false;
    {
        HOLMA_NUB_ENV nub_env;
        std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, table.get(), DEPOP_SOURCE));
        result = util->depopulate(muv_get_atom_netlist_taint_manager());
        if (result && cfg_is_on("duplicate_high_fanout_depop_signals", false))
            env->get_design()->update_atom_info_for_high_fanout_depop();
        table->pop_reason();
        table.reset();
    }
    return result;
}

bool HOLMA_RETIMER::collect_candidate_list(CMP_FACADE*, GANDE_ENV* env, std::vector<KRB_ATOM_NODE*>* candidates)
{
    if (env->get_nub_env() == nullptr) return true;
    GEN_PROFILER bin("HOLMA", "Collect Candidate List");
    holma_retimer_require_muv(env, DEPOP_SOURCE);
    HOLMA_NUB_ENV nub_env;
    std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, nullptr, DEPOP_SOURCE));
    return util->collect_candidate_list(muv_get_atom_netlist_taint_manager(), candidates);
}

bool HOLMA_RETIMER::force_depop_ffs_for_utpl(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "Force Depopulate Netlist (early)");
    DEPOP_SWITCHES& s = depop_switches();
    const bool verbose = holma_retimer_switch_once(s.lutram_verbose, "lutram_utpl_debug_verbose", false);
    if (!s.lutram_port_a)
        s.lutram_port_a = cfg_is_on("holma_depop_lutram_port_a_data_in_register", depop_lutram_port_a_default(env));
    CMP_FACADE* cmp = env->get_cmp();
    if (*s.lutram_port_a && cfg_is_on("use_ale_ff_for_lutram_datain_in_emulation_flow", false)) {
        const ZAL_NAMESPACE* ns = cmp != nullptr ? cmp->get_cap_inst() : nullptr;
        const auto* emulation =
            ns != nullptr ? ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(ns, DEPOP_VARIABLE_EMULATION, true)
                          : nullptr;
        if (emulation != nullptr && emulation->get_value()) s.lutram_port_a = false;
    }
    const bool lutram = *s.lutram_port_a;
    R9W_INTERFACE* r9w = holma_retimer_r9w("r9w", DEPOP_SOURCE);
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (HEP_DEV_UTPL_UTIL::is_utpl_depopulation_enabled_by_instance(cmp, netlist)) s.force_user_depop = true;
    const bool user = holma_retimer_switch_once(s.force_user_depop, "nub_depopulate_force_user_depop", false);
    if (!lutram && !user) return true;
    // A device without pipelining registers in its routing has no site to
    // put a depopulated register back on: nothing is taken out there.
    if (!HEP_DEV_UTPL_UTIL::is_utpl_device(cmp, false)) return true;

    const BLIX no_touch = holma_retimer_symbol("RETIMER_NO_TOUCH");
    const BLIX locked = holma_retimer_symbol("LOCKED");
// The traces of the LUTRAM pass, written only with the verbose switch.
#define HOLMA_LUTRAM_TRACE(...)                            \
    do {                                                   \
        if (verbose) holma_debug_printf(__VA_ARGS__);      \
    } while (0)
    std::vector<KRB_ATOM_NODE*> force_list;
    int lutram_count = 0, user_count = 0;
    bool error = false;
    // The walk's list is taken first: constant cells added on the way are
    // not walked.
    std::vector<KRB_ATOM_NODE*> atoms;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) atoms.push_back(atom);
    for (KRB_ATOM_NODE* atom : atoms) {
        if (lutram && atom->is_lutram()) {
            KRB_ATOM_ITERM* input = atom->get_input_term_by_type(DB_PORT_A_DATA_IN);
            if (input == nullptr || !input->is_connected() || input->is_vcc_or_gnd()) continue;
            KRB_ATOM_OTERM* source = input->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL);
            KRB_ATOM_NODE* reg = source != nullptr ? source->get_node() : nullptr;
            if (reg == nullptr) continue;
            if (!reg->is_modifiable()) {
                HOLMA_LUTRAM_TRACE("lutram depop: input ff %d is not modifiable", reg->get_id());
                continue;
            }
            if (!HEP_UTPL_UTIL::is_ff_atom_a_simple_ff(reg)) {
                HOLMA_LUTRAM_TRACE("lutram depop: input ff %d is not a simple ff", reg->get_id());
                continue;
            }
            KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
            if (data == nullptr) {
                HOLMA_LUTRAM_TRACE("lutram depop: input ff %d is unconnected or gnd", reg->get_id());
                continue;
            }
            if (data->is_vcc_or_gnd()) insert_constant_lut_for_register(env, reg);
            if (reg->get_mode() == DEPOP_REGISTER_MODE) {
                HOLMA_LUTRAM_TRACE("preparing to depop lutram input register %d", reg->get_id());
                force_list.push_back(reg);
                ++lutram_count;
            } else {
                HOLMA_LUTRAM_TRACE("lutram depop: input ff %d is already utpl", reg->get_id());
            }
            r9w->set_atom_metadata(reg->get_id(), no_touch, locked);
            continue;
        }
        if (user && atom->is_ff()) {
            const KRB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REG_OUT);
            const ZAL_INSTANCE_NAME* name = q != nullptr ? q->get_instance_name() : nullptr;
            const int forced = depop_instance_option(name, VARIABLE_FORCE_DEPOPULATION);
            if (forced == 2 || forced == 400) {
                force_list.push_back(atom);
                ++user_count;
            } else if (depop_instance_option(name, VARIABLE_ULTRA_REGISTER) == 399) {
                force_list.push_back(atom);
                ++user_count;
                const KRB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_CLK);
                const KRB_ATOM_OTERM* clock_driver =
                    clock != nullptr ? clock->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) : nullptr;
                if (clock_driver != nullptr && !clock->is_global() && clock->get_global() != 1) {
                    depop_post_and_delete(
                        holma_msg_cannot_depop_utpl_due_to_global(atom->get_string_hpath(), clock_driver->get_string_hpath()));
                    error = true;
                }
            }
        }
    }
#undef HOLMA_LUTRAM_TRACE
    if (error) return false;
    if (force_list.empty()) return true;
    for (KRB_ATOM_NODE* reg : force_list)
        if (!depop_fed_from_lab(reg)) insert_wire_lut_for_register(env, reg);
    holma_debug_printf("Force Depop flow depoped %d LUTRAM data in ff, and %d user assignments", lutram_count, user_count);
    if (verbose)
        if (HOLMA_EXPERT* expert = HOLMA_EXPERT::get_instance()) expert->debug_dump_netlist("", "after_lutram_depop");
    HOLMA_NUB_ENV nub_env;
    std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, nullptr, DEPOP_SOURCE));
    return util->force_depopulate(force_list, muv_get_atom_netlist_taint_manager());
}

bool HOLMA_RETIMER::generate_ultra_reg_restriction_report(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "Generate_ultra_reg_restrictions_report");
    CMP_FACADE* cmp = env->get_cmp();
    const bool needed = HEP_DEV_UTPL_UTIL::is_utpl_depopulation_enabled(cmp, env->get_atom_netlist()) ||
                        HEP_DEV_UTPL_UTIL::is_rfpar_enabled(cmp, env->get_atom_netlist());
    if (!env->muv_is_on()) return true;
    if (!holma_retimer_switch_once(depop_switches().restriction_statistics, "dump_retiming_capability_register_statistics", false) && !needed)
        return true;
    holma_retimer_require_muv(env, DEPOP_SOURCE);
    KUB_TABLE_OBJECT* table = kub_create_table(KUB_ULTRA_REGISTER_RESTRICTIONS_TABLE);
    if (table == nullptr) HOLMA_INTERNAL_ERROR("table_object != nullptr", DEPOP_SOURCE);
    table->set_creator_module("FIT");
    HOLMA_NUB_ENV nub_env;
    std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, nullptr, DEPOP_SOURCE));
    util->fill_restriction_table(table);
    KUB_REPORT* report = cmp != nullptr ? cmp->get_report() : nullptr;
    if (report != nullptr) report->get_current_folder()->add_object_to_list(table);
    else delete table;
    return true;
}

void holma_retimer_reset_switches_for_test()
{
    depop_switches() = DEPOP_SWITCHES{};
}
