/*
 * Walks the atom netlist for PLLs that have a delay model, writes the user's assigned delays into
 * their chains and collects the I/O PLLs left for automatic compensation. work() drives this: it
 * has the derived class fill m_delay_models when that list is empty, rebuilds m_plls, and in basic
 * mode hands over to perform_basic_optimization(). Assignments are looked up by instance name,
 * scaled to picoseconds and passed to the atom's model, found by index in m_delay_models. The
 * remaining helpers pick the output terminals to line up and map input terminals to timing-node
 * ids.
 */
#include "fitter/gande/gande_pll_delay_chains_op.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vrl_roz/roz_netlist.h"

namespace {

constexpr const char* gpdco_SOURCE = "fitter/gande/gande_pll_delay_chains_op";

// Assignment variables of the PLL delay chains.
constexpr int gpdco_VARIABLE_PLL_OUTPUT_DELAY_SETTING = 1089;   // int, units of 50 ps
// The sign picks the path: -4 asks for 200 ps on the feedback chains, 4 for 200 ps on the input
// chains.
constexpr int gpdco_VARIABLE_PLL_INPUT_FEEDBACK_DELAY = 1090;   // int, signed, units of 50 ps
constexpr int gpdco_VARIABLE_PLL_LVDS_DELAY_SETTING = 1091;     // int, units of 50 ps
constexpr int gpdco_VARIABLE_PLL_COMPENSATED_OUTPUT = 625;      // bool

constexpr int gpdco_ATOM_TYPE_KORVEL_IOPLL = 790;
constexpr int gpdco_ATOM_TYPE_MIRADONTE_IOPLL = 914;
// Each PLL kind keeps its mode in an attribute of its own, and equal mode numbers are handled
// differently for the two kinds, so the atom type must be known before a mode is read or compared.
constexpr int gpdco_KORVEL_FEEDBACK_MODE_ATTRIBUTE = 8568;
constexpr int gpdco_MIRADONTE_COMPENSATION_MODE_ATTRIBUTE = 8908;
constexpr DB_OUTPUT_PORT_TYPE gpdco_PORT_COUNTER_CLOCK = static_cast<DB_OUTPUT_PORT_TYPE>(4541);
// Stands for "no port": lookup_port_assignment() then takes the assignment from the atom's own
// name.
constexpr DB_OUTPUT_PORT_TYPE gpdco_PORT_NONE = static_cast<DB_OUTPUT_PORT_TYPE>(31236);

// Widened to 64 bits before multiplying, so a large assignment cannot overflow int; 3 becomes 150
// ps.
BIG_TIME gpdco_units_of_50_ps(int value) { return BIG_TIME(static_cast<long long>(value) * 50, BIG_TIME_UNIT_PS); }

const ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_INT, 0>* gpdco_int_option(const ZAL_INSTANCE_NAME* name, int variable)
{
    // An object without a name carries no assignment, so callers get the same null as for a
    // missing option.
    if (name == nullptr) return nullptr;
    return ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_INT, 0>::get_single_option(name, variable, true);
}

} // namespace

// The family's mode attribute; a read that fails is an internal error.
int gande_pll_read_mode(const KRB_ATOM_NODE* atom, int attribute)
{
    int mode = 0;
    LOF_INTERFACE* lof = lof_current_interface();
    // A missing interface counts as a failed read. Mode 0 is a real mode, so it cannot double as
    // the error answer.
    const bool success =
        lof != nullptr && lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(attribute), &mode);
    if (!success) GANDE_INTERNAL_ERROR("success", gpdco_SOURCE);
    return mode;
}

// The pointer is stored, not owned; work() dereferences it, so the environment must outlive the
// operation.
GANDE_PLL_DELAY_CHAINS_OP::GANDE_PLL_DELAY_CHAINS_OP(GANDE_ENV* env) : m_env(env) {}

GANDE_PLL_DELAY_CHAINS_OP::~GANDE_PLL_DELAY_CHAINS_OP() = default;

// By default no extra port is named, so a chain group takes assignments from its counter terminal
// alone.
bool GANDE_PLL_DELAY_CHAINS_OP::fill_in_lvds_port_type_and_index_for_c_counter(std::size_t, DB_OUTPUT_PORT_TYPE*,
                                                                               std::uint16_t*) const
{
    return false;
}

// By default nothing is overridden and the normal compensation goes on.
bool GANDE_PLL_DELAY_CHAINS_OP::corner_case_override_done(KRB_ATOM_NODE*, VEK_ENUM_TYPE<KRB_PLL_COMPENSATION_MODE_ENUM>,
                                                          const GANDE_PLL_CONFIGURABLE_DELAY_MODEL&) const
{
    return false;
}

bool GANDE_PLL_DELAY_CHAINS_OP::has_pll_delay_model_for_atom(const KRB_ATOM_NODE* atom) const
{
    return atom != nullptr && get_delay_model_index(atom) < m_delay_models.size();
}

// Answers a reference into m_delay_models, which stays valid only while that vector is not
// resized. Callers check has_pll_delay_model_for_atom() first, since an index out of range is an
// internal error here.
const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& GANDE_PLL_DELAY_CHAINS_OP::model_of(const KRB_ATOM_NODE* atom) const
{
    const std::size_t delay_model_index = get_delay_model_index(atom);
    if (!(delay_model_index < m_delay_models.size()))
        GANDE_INTERNAL_ERROR("delay_model_index < m_delay_models.size()", gpdco_SOURCE);
    return m_delay_models[delay_model_index];
}

bool GANDE_PLL_DELAY_CHAINS_OP::work(PLL_OPTIMIZATION_MODE mode)
{
    m_refclk_input_buffer_fix = cfg_is_on("g10_refclk_input_buffer_fix", true);
    // Models are built once and kept for later calls; the PLL list below is rebuilt on each call.
    if (m_delay_models.empty()) fill_delay_models();
    const int family = static_cast<int>(m_env->get_internal_family_code());
    // Assignments are looked up per atom only when the family knows one of these variables.
    const bool user_settings = wob_variable_includes_family(gpdco_VARIABLE_PLL_OUTPUT_DELAY_SETTING, family) ||
                               wob_variable_includes_family(gpdco_VARIABLE_PLL_INPUT_FEEDBACK_DELAY, family);
    m_plls.clear();
    if (KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist()) {
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            // The model test must come before the user assignments, which call model_of() and
            // would raise an internal error for an atom without a model.
            if (atom == nullptr || !has_pll_delay_model_for_atom(atom) || !atom->is_modifiable()) continue;
            bool optimize = true;
            if (user_settings) set_user_assigned_delay_chains(atom, &optimize);
            // An input/feedback assignment takes the PLL out of compensation, which would
            // otherwise move the chains the user has just fixed.
            if (!optimize) continue;
            const int type = static_cast<int>(atom->get_atom_type());
            if (type == gpdco_ATOM_TYPE_KORVEL_IOPLL) {
                const int feedback_mode = gande_pll_read_mode(atom, gpdco_KORVEL_FEEDBACK_MODE_ATTRIBUTE);
                // In modes 5 and 6 the PLL is left as it is and does not enter the list.
                if (feedback_mode != 5 && feedback_mode != 6) m_plls.push_back(atom);
            } else if (type == gpdco_ATOM_TYPE_MIRADONTE_IOPLL) {
                const int compensation = gande_pll_read_mode(atom, gpdco_MIRADONTE_COMPENSATION_MODE_ATTRIBUTE);
                // The modes left out for this kind are 0 and 8.
                if (compensation != 0 && compensation != 8) m_plls.push_back(atom);
            }
        }
    }
    // With nothing to compensate, the mode is not examined and no timing netlist is requested.
    if (m_plls.empty()) return true;
    switch (mode) {
    case PLL_OPTIMIZATION_BASIC:
        perform_basic_optimization();
        return true;
    // These modes stop after the user assignments and the selection; get_pll_list() still answers
    // the PLLs found.
    case PLL_OPTIMIZATION_MODE_1:
    case PLL_OPTIMIZATION_MODE_2:
        return true;
    }
    GANDE_INTERNAL_ERROR("Unknown PLL delay chain optimization mode", gpdco_SOURCE);
    return false;
}

bool GANDE_PLL_DELAY_CHAINS_OP::lookup_port_assignment(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port_type,
                                                       std::uint16_t port_index, int variable, int* delay_value) const
{
    if (delay_value == nullptr) GANDE_INTERNAL_ERROR("delay_value", gpdco_SOURCE);
    const ZAL_INSTANCE_NAME* name = nullptr;
    if (port_type == gpdco_PORT_NONE) {
        name = atom->get_instance_name();
    } else {
        // A port the atom lacks, or one without a terminal at this index, counts as "not assigned"
        // rather than as an error.
        if (!atom->implements(port_type)) return false;
        const KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(port_type, port_index);
        if (oterm == nullptr) return false;
        name = oterm->get_instance_name();
    }
    const auto* option = gpdco_int_option(name, variable);
    // On a false answer the caller's value is left untouched.
    if (option == nullptr) return false;
    *delay_value = option->get_value();
    return true;
}

// Answers false once a chain group could not take its whole delay; after that the remaining
// assignments are looked up but not written.
bool GANDE_PLL_DELAY_CHAINS_OP::set_user_assigned_delay_chains(KRB_ATOM_NODE* atom, bool* optimize)
{
    const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model = model_of(atom);
    bool ok = true;
    int value = 0;
    if (lookup_port_assignment(atom, gpdco_PORT_NONE, 0, gpdco_VARIABLE_PLL_INPUT_FEEDBACK_DELAY, &value)) {
        ok = model.set_delay_chains_to_engineering_value(atom, gpdco_units_of_50_ps(value));
        // Cleared even when the delay did not fit: the assignment itself, not its success, rules
        // out compensation. Output and LVDS assignments leave the flag alone.
        if (optimize != nullptr) *optimize = false;
    }
    // Output counters, then LVDS chains: first the counter terminal of the
    // index, then the port the family names for it (which wins).
    auto apply = [&](std::size_t count, int variable, auto&& set) {
        for (std::size_t i = 0; i < count; ++i) {
            int v = 0;
            // Terminal indexes are 16 bits wide, so a larger index is skipped instead of wrapping
            // round to a wrong counter.
            if (i <= 0xFFFF && lookup_port_assignment(atom, gpdco_PORT_COUNTER_CLOCK, static_cast<std::uint16_t>(i), variable, &v) &&
                ok)
                ok = set(i, gpdco_units_of_50_ps(v));
            DB_OUTPUT_PORT_TYPE port_type = gpdco_PORT_NONE;
            std::uint16_t port_index = 0;
            if (fill_in_lvds_port_type_and_index_for_c_counter(i, &port_type, &port_index) &&
                lookup_port_assignment(atom, port_type, port_index, variable, &v) && ok)
                ok = set(i, gpdco_units_of_50_ps(v));
        }
    };
    apply(model.get_number_of_output_delay_chains(), gpdco_VARIABLE_PLL_OUTPUT_DELAY_SETTING,
          [&](std::size_t i, const BIG_TIME& t) { return model.set_output_delay_chains_to_engineering_value(atom, i, t); });
    apply(model.get_number_of_lvds_delay_chains(), gpdco_VARIABLE_PLL_LVDS_DELAY_SETTING,
          [&](std::size_t i, const BIG_TIME& t) { return model.set_lvds_delay_chains_to_engineering_value(atom, i, t); });
    return ok;
}

// Writes 0 ps to the input and feedback chains; output and LVDS chains keep their settings. The
// atom must have a model.
bool GANDE_PLL_DELAY_CHAINS_OP::set_all_to_zero(KRB_ATOM_NODE* atom) const
{
    return m_delay_models[get_delay_model_index(atom)].set_delay_chains_to_engineering_value(atom, BIG_TIME("0 ps"));
}

std::vector<KRB_ATOM_OTERM*> GANDE_PLL_DELAY_CHAINS_OP::get_required_outclk_oterms(const KRB_ATOM_NODE* pll_atom,
                                                                                   DB_OUTPUT_PORT_TYPE port_type) const
{
    if (pll_atom == nullptr) GANDE_INTERNAL_ERROR("pll_atom", gpdco_SOURCE);
    std::vector<KRB_ATOM_OTERM*> oterms;
    // Outputs without fan-out are dropped, since no clock path can start from them.
    for (KRB_ATOM_OTERM* oterm : pll_atom->oterms())
        if (oterm != nullptr && oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL) && oterm->get_port_type() == port_type)
            oterms.push_back(oterm);
    const int family = static_cast<int>(m_env->get_internal_family_code());
    if (!wob_variable_includes_family(gpdco_VARIABLE_PLL_COMPENSATED_OUTPUT, family)) return oterms;
    std::vector<KRB_ATOM_OTERM*> specified_oterms;
    for (KRB_ATOM_OTERM* oterm : oterms) {
        const ZAL_INSTANCE_NAME* name = oterm->get_instance_name();
        if (name == nullptr) continue;
        const auto* option =
            ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(name, gpdco_VARIABLE_PLL_COMPENSATED_OUTPUT, true);
        if (option != nullptr && option->get_value()) specified_oterms.push_back(oterm);
    }
    // Without a marked output all driven ones stay candidates, in terminal order.
    if (specified_oterms.empty()) return oterms;
    // Marking two driven outputs of the same port type on one PLL is an internal error, as there
    // can be only one to line up.
    if (specified_oterms.size() != 1) GANDE_INTERNAL_ERROR("specified_oterms.size() == 1", gpdco_SOURCE);
    return specified_oterms;
}

VEK_HASH_LITE<const KRB_ATOM_ITERM*, int>
GANDE_PLL_DELAY_CHAINS_OP::create_iterm_to_roz_node_id_hash(const ROZ_NETLIST* netlist) const
{
    // A missing netlist gives an empty map.
    VEK_HASH_LITE<const KRB_ATOM_ITERM*, int> hash;
    if (netlist == nullptr) return hash;
    for (const auto& [iterm, id] : netlist->get_iterm_nodes()) hash.insert(iterm, static_cast<int>(id));
    return hash;
}
