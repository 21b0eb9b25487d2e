// Simulation managers: the power a pin draws. The characterised static and
// dynamic draw of the pin's configuration comes from the micro-tnode DAG of
// the loaded simulation models; an output adds what its simulated draw on
// the user's board exceeds that on the default board.
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_manager_with_pin.h"

#include "vlg_dev/dev_part_manager.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/pak/pak_drive_strength.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"

#include <memory>

namespace {

using RESULTS = std::unique_ptr<ZEB_SIMULATION_RESULTS>;
using KEY = ZEB_MICRO_TNODES_ENUM;

// The device trait that picks the C power data over the B data.
constexpr auto TRAIT_POWER_REVISION_C = static_cast<DEV_DEVICE_TRAIT_ENUM>(38);
// The on-chip termination an input's alternative static draw is read for.
constexpr auto ALTERNATIVE_INPUT_OCT = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(1);
// Supplies of energy_per_transition.
enum POWER_RAIL { RAIL_VCCN = 1, RAIL_VCCPD = 6, RAIL_THERMAL = 12 };

// The result keys of one supply, so that the formula below is written once and only the keys
// change with the supply.
struct SUPPLY_DATA {
    ZEB_DOUBLE_DATA_ENUM energy_rise, energy_fall, static_one, static_zero, per_transition;
};

// The dynamic energy of one transition, averaged over a rising and a falling edge. Each window's
// static draw is taken off its total energy: the rise window at the level-one power, the fall
// window at the level-zero power. With energies 10 and 6, both windows 2 long, static one 1.5 and
// static zero 0.5, it is (10 + 6 - 3 - 1) * 0.5 = 6.
double energy_per_transition(const ZEB_SIMULATION_RESULTS* results, int rail, const char* source)
{
    SUPPLY_DATA d{};
    switch (rail) {
    case RAIL_VCCN:
        d = {ZEB_DOUBLE_DATA_VCCN_TOTAL_ENERGY_RISE, ZEB_DOUBLE_DATA_VCCN_TOTAL_ENERGY_FALL,
             ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ONE, ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ZERO,
             ZEB_DOUBLE_DATA_VCCN_ENERGY_PER_TRANSITION};
        break;
    case RAIL_VCCPD:
        d = {ZEB_DOUBLE_DATA_VCCPD_TOTAL_ENERGY_RISE, ZEB_DOUBLE_DATA_VCCPD_TOTAL_ENERGY_FALL,
             ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ONE, ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ZERO,
             ZEB_DOUBLE_DATA_VCCPD_ENERGY_PER_TRANSITION};
        break;
    case RAIL_THERMAL:
        d = {ZEB_DOUBLE_DATA_THERMAL_TOTAL_ENERGY_RISE, ZEB_DOUBLE_DATA_THERMAL_TOTAL_ENERGY_FALL,
             ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ONE, ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ZERO,
             ZEB_DOUBLE_DATA_THERMAL_ENERGY_PER_TRANSITION};
        break;
    default: ZEB_INTERNAL_ERROR("Unknown power type", source);
    }
    // The two simulation times are shared by the supplies; the other keys come from the case
    // picked above.
    const auto get = [results](ZEB_DOUBLE_DATA_ENUM key) { return results->get_double_data(key); };
    return (get(d.energy_rise) + get(d.energy_fall) -
            get(ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE) * get(d.static_one) -
            get(ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL) * get(d.static_zero)) *
           0.5;
}

// The output entries a supply's simulated draw fills: its static draw at
// both levels and its energy per transition.
struct OUTPUT_SUPPLY {
    // Picks the keys energy_per_transition reads; the three data below are the ones power_results
    // writes.
    int rail;
    ZEB_DOUBLE_DATA_ENUM static_zero, static_one, per_transition;
};
// VCC has no row: no simulated draw is taken for it, and power_results starts its entries at zero
// by hand. The VCCPD row is skipped when the netlist builder has no such supply.
const OUTPUT_SUPPLY OUTPUT_SUPPLIES[] = {
    {RAIL_VCCN, ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ZERO, ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ONE,
     ZEB_DOUBLE_DATA_VCCN_ENERGY_PER_TRANSITION},
    {RAIL_THERMAL, ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ZERO, ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ONE,
     ZEB_DOUBLE_DATA_THERMAL_ENERGY_PER_TRANSITION},
    {RAIL_VCCPD, ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ZERO, ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ONE,
     ZEB_DOUBLE_DATA_VCCPD_ENERGY_PER_TRANSITION},
};

// A DAG leaf: its keys below the configuration's node and the datum it adds to.
struct POWER_LEAF {
    // Also sets the depth of the lookup: STATIC, supply and level for a static leaf, DYNAMIC and
    // supply for a dynamic one.
    bool is_static;
    KEY supply; // ZEB_MICRO_TNODES_INVALID: the pre-driver supply
    KEY level;  // ZEB_MICRO_TNODES_INVALID for dynamic leaves
    ZEB_DOUBLE_DATA_ENUM datum;
};
// Four supplies with two static levels and one dynamic leaf each. A datum appears in one row only,
// so one pass of add_power_leaves adds to it at most once.
const POWER_LEAF POWER_LEAVES[] = {
    {true, ZEB_MICRO_TNODES_VCC, ZEB_MICRO_TNODES_ZERO, ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ZERO},
    {true, ZEB_MICRO_TNODES_VCC, ZEB_MICRO_TNODES_ONE, ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ONE},
    {true, ZEB_MICRO_TNODES_VCCN, ZEB_MICRO_TNODES_ZERO, ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ZERO},
    {true, ZEB_MICRO_TNODES_VCCN, ZEB_MICRO_TNODES_ONE, ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ONE},
    {true, ZEB_MICRO_TNODES_THERM, ZEB_MICRO_TNODES_ZERO, ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ZERO},
    {true, ZEB_MICRO_TNODES_THERM, ZEB_MICRO_TNODES_ONE, ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ONE},
    {false, ZEB_MICRO_TNODES_VCC, ZEB_MICRO_TNODES_INVALID, ZEB_DOUBLE_DATA_VCC_ENERGY_PER_TRANSITION},
    {false, ZEB_MICRO_TNODES_VCCN, ZEB_MICRO_TNODES_INVALID, ZEB_DOUBLE_DATA_VCCN_ENERGY_PER_TRANSITION},
    {false, ZEB_MICRO_TNODES_THERM, ZEB_MICRO_TNODES_INVALID, ZEB_DOUBLE_DATA_THERMAL_ENERGY_PER_TRANSITION},
    {true, ZEB_MICRO_TNODES_INVALID, ZEB_MICRO_TNODES_ZERO, ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ZERO},
    {true, ZEB_MICRO_TNODES_INVALID, ZEB_MICRO_TNODES_ONE, ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ONE},
    {false, ZEB_MICRO_TNODES_INVALID, ZEB_MICRO_TNODES_INVALID, ZEB_DOUBLE_DATA_VCCPD_ENERGY_PER_TRANSITION},
};

// Adds WEIGHT times the leaves below NODE to what RESULTS already hold, and overwrites nothing.
// The caller must therefore set the entries first, and may call this twice to blend two nodes, as
// the weighted input path does.
void add_power_leaves(ZEB_DAG_NODE* node, double weight, const ZEB_FAMILY_MANAGER_RULES& family,
                      ZEB_SIMULATION_RESULTS* results)
{
    // The same test that power_results makes before it sets the VCCPD entries. The two must agree,
    // or leaves would be added to entries that were not set first.
    const bool predriver = ZEB_BUFFER_NETLIST_BUILDER::has_vccpd();
    const KEY predriver_key = family.predriver_leaf_vccpd ? ZEB_MICRO_TNODES_VCCPD : ZEB_MICRO_TNODES_VCCR;
    for (const POWER_LEAF& leaf : POWER_LEAVES) {
        KEY supply = leaf.supply;
        // The marker is not a key of the tree, so it has to be replaced by the family's name for
        // the supply, or the row dropped, before the lookup.
        if (supply == ZEB_MICRO_TNODES_INVALID) {
            if (!predriver) continue;
            supply = predriver_key;
        }
        // The leading number is the count of keys after it and must change with them.
        const float value = leaf.is_static
                                ? node->get_data(3, ZEB_MICRO_TNODES_STATIC, supply, leaf.level)
                                : node->get_data(2, ZEB_MICRO_TNODES_DYNAMIC, supply);
        results->add_double_data(leaf.datum, static_cast<double>(value) * weight);
    }
}

// Tests the DAG key rather than the pin's own standard. Only the four 1.2-V style keys listed here
// qualify; other SSTL keys do not.
bool is_preemphasis_standard(KEY standard)
{
    return standard == ZEB_MICRO_TNODES_DIFF_SSTL_12 || standard == ZEB_MICRO_TNODES_SSTL_12 ||
           standard == ZEB_MICRO_TNODES_POD12 || standard == ZEB_MICRO_TNODES_DIFF_POD12;
}

// Slew settings beyond the three faster ones read the slow data.
KEY slew_key(int slew_rate)
{
    // Negative settings read the slow data too. The range test means that only 0, 1 and 2 reach
    // the conversion.
    return slew_rate >= 0 && slew_rate <= 2 ? zeb_get_micro_tnode_enum_for_slew_rate(slew_rate) : ZEB_MICRO_TNODES_S;
}

// The output's node below NODE: drive strength and slew rate (and the
// pre-emphasis level where the family reads one), or for a true
// differential output its pre-emphasis and VOD.
ZEB_DAG_NODE* output_power_node(const PAK_PIN* pin, ZEB_DAG_NODE* node, KEY standard, bool weighted,
                                const ZEB_FAMILY_MANAGER_RULES& family)
{
    // A true differential output has no drive strength or slew level in its path, so it is
    // finished here.
    if (pin->is_true_differential()) {
        const KEY preemphasis = zeb_get_micro_tnode_enum_for_preemphasis_select(pin->get_preemphasis());
        const KEY vod = zeb_get_micro_tnode_enum_for_vod_select(pin->get_vod());
        // The short form has bare values with VOD first. The long form puts a parameter name
        // before each value and has pre-emphasis first, so the two orders can't be swapped.
        if (family.power_vod_first) return node->move_to_node(2, vod, preemphasis);
        return node->move_to_node(4, ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP, preemphasis,
                                  ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD, vod);
    }
    // A local copy, resolved against the pin's I/O standard before it is turned into a key.
    PAK_DRIVE_STRENGTH drive = pin->get_drive_strength();
    PAK_UTILS::resolve_drive_strength(pin->get_io_standard_desc(), drive);
    const KEY slew = slew_key(pin->get_slew_rate());
    node = node->move_to_node(2, zeb_get_micro_tnode_enum_for_drive_strength(drive), slew);
    const PAK_PREEMPHASIS_STRENGTH_ENUM strength = pin->get_preemphasis_strength();
    const PAK_PREEMPHASIS_DURATION_ENUM duration = pin->get_preemphasis_duration();
    // The deeper path needs both a strength and a duration. If either is invalid, or the family or
    // standard has no such level, the leaves are read straight below the slew rate.
    if (!family.power_preemphasis_level || !is_preemphasis_standard(standard) ||
        strength == PAK_PREEMPHASIS_STRENGTH_INVALID || duration == PAK_PREEMPHASIS_DURATION_INVALID)
        return node;
    // Here the two queries can part: for the same pin at a slower slew rate, the weighted one goes
    // on to the pre-emphasis level and the unweighted one stops at the slew node.
    if (!weighted && family.unweighted_preemphasis_needs_fast_slew && slew != ZEB_MICRO_TNODES_F) return node;
    // The off setting has its own key, chosen here and not through the conversion.
    const KEY strength_key = strength == PAK_PREEMPHASIS_STRENGTH_PRE_OFF
                                 ? ZEB_MICRO_TNODES_PRE_0
                                 : zeb_get_micro_tnode_enum_for_preemphasis_strength(strength);
    // Two name and value pairs, hence four keys.
    return node->move_to_node(4, ZEB_MICRO_TNODES_A_IOB_PREEMPHASIS_STRENGTH, strength_key,
                              ZEB_MICRO_TNODES_A_IOB_PREEMPHASIS_DURATION,
                              zeb_get_micro_tnode_enum_for_preemphasis_duration(duration));
}

} // namespace

ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_weighted_power_results(const PAK_PIN* pin, float output_weight,
                                                                     float input_weight, bool use_default_board)
{
    return power_results(pin, output_weight, input_weight, use_default_board, true);
}

// An output weight of 1 leaves the output figures unscaled. The input weight is not read, because
// the last argument turns the split off.
ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_power_results(const PAK_PIN* pin, bool use_default_board)
{
    return power_results(pin, 1.0f, 1.0f, use_default_board, false);
}

ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_weighted_power_results(KRB_ATOM_NODE* atom, float output_weight,
                                                                     float input_weight, bool use_default_board)
{
    // The capability test is made on the buffer found from the atom's pad, and the pin below is
    // made from that buffer, not from the atom passed in.
    KRB_ATOM_NODE* buffer = simulated_buffer(atom, &ZEB_MANAGER_BODY::can_simulate_power_atom);
    if (buffer == nullptr) return nullptr;
    // The pin lasts only for this call, so the query must not keep it; the results go on to the
    // caller.
    return with_pin(buffer, [&](const PAK_PIN* pin) {
        return get_weighted_power_results(pin, output_weight, input_weight, use_default_board);
    });
}

ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_power_results(KRB_ATOM_NODE* atom, bool use_default_board)
{
    KRB_ATOM_NODE* buffer = simulated_buffer(atom, &ZEB_MANAGER_BODY::can_simulate_power_atom);
    if (buffer == nullptr) return nullptr;
    return with_pin(buffer, [&](const PAK_PIN* pin) { return get_power_results(pin, use_default_board); });
}

// Builds the figures in two layers. The entries are first set, to the weighted board difference
// for an output or to zero otherwise; then the characterised leaves of the DAG are added on top.
// Setting an entry after the leaves are added would lose them.
ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::power_results(const PAK_PIN* pin, float output_weight, float input_weight,
                                                        bool use_default_board, bool weighted)
{
    // Comes first because it deals with a null pin and the shared body before the pin is used.
    const ZEB_FAMILY_MANAGER_RULES& family = rules_for(pin);
    RESULTS results(ZEB_FACTORY::allocate_simulation_results(false));
    if (results == nullptr) ZEB_INTERNAL_ERROR("results != NULL", family.source);
    results->set_success(true);
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiop_setup(use_default_board);

    RESULTS user;
    // A bidirectional pin is simulated as well, but the results are read only where is_output
    // holds.
    if (pin->is_output() || pin->is_bidir()) {
        refuse_dedicated_io(pin);
        user.reset(get_simulation_results(&setup, pin));
        if (user == nullptr) ZEB_INTERNAL_ERROR("user_sim_results != NULL", family.source);
    }
    // From here on, a pin for which this is false takes the input path, bidirectional ones
    // included.
    const bool output = pin->is_output();
    const bool predriver = ZEB_BUFFER_NETLIST_BUILDER::has_vccpd();
    if (!output) {
        // No board difference for these pins: the zeros are the base that the input leaves are
        // added to.
        for (const OUTPUT_SUPPLY& supply : OUTPUT_SUPPLIES) {
            if (supply.rail == RAIL_VCCPD && !predriver) continue;
            results->set_double_data(supply.static_zero, 0.0);
            results->set_double_data(supply.static_one, 0.0);
            results->set_double_data(supply.per_transition, 0.0);
        }
    } else {
        // A copy that differs in the board type alone, so that subtracting the two simulations
        // leaves what the board causes.
        ZEB_SIMULATION_SETUP default_board(setup);
        default_board.set_board_type(ZEB_BOARD_MODEL_TYPE_DEFAULT);
        RESULTS base(get_simulation_results(&default_board, pin));
        if (base == nullptr) ZEB_INTERNAL_ERROR("base_sim_results != NULL", family.source);
        if (user == nullptr) ZEB_INTERNAL_ERROR("user_sim_results != NULL", family.source);
        const double w = output_weight;
        // With weight 0.5, a user draw of 8 and a default draw of 6 set the entry to 1. The
        // difference is not clamped: a user board that draws less than the default one lowers the
        // final figure.
        for (const OUTPUT_SUPPLY& supply : OUTPUT_SUPPLIES) {
            if (supply.rail == RAIL_VCCPD && !predriver) continue;
            results->set_double_data(supply.per_transition,
                                     w * (energy_per_transition(user.get(), supply.rail, family.source) -
                                          energy_per_transition(base.get(), supply.rail, family.source)));
            for (ZEB_DOUBLE_DATA_ENUM key : {supply.static_zero, supply.static_one})
                results->set_double_data(key, (user->get_double_data(key) - base->get_double_data(key)) * w);
        }
    }
    // VCC has no board difference, so its final values are the leaves alone.
    for (ZEB_DOUBLE_DATA_ENUM key : {ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ZERO, ZEB_DOUBLE_DATA_VCC_STATIC_POWER_ONE,
                                     ZEB_DOUBLE_DATA_VCC_ENERGY_PER_TRANSITION})
        results->set_double_data(key, 0.0);

    // The builder loads the simulation models, the DAG among them.
    cache_or_error()->get_netlist_builder();
    ZEB_MICRO_TNODES_DAG* dag = get_micro_tnodes_dag();
    if (dag == nullptr || dag->get_root() == nullptr) ZEB_INTERNAL_ERROR("dag != NULL", family.source);
    const KEY standard = zeb_get_micro_tnode_enum_for_io_standard(pin->get_io_standard());
    // A pseudo-differential output counts its characterised draw twice. The factor applies to the
    // leaves only; the board difference above is scaled by the output weight alone.
    const double m = output && pin->is_pseudo_differential() ? 2.0 : 1.0;

    const KEY cell_key = zeb_get_micro_tnode_enum_for_io_cell_name(pin->get_family_based_cell_name());
    ZEB_DAG_NODE* cell = dag->get_root()->move_to_node(2, cell_key, ZEB_MICRO_TNODES_POWER);
    // The 3-V buffer has no revision level, so its path goes from POWER straight to the direction;
    // a step too many or too few would put later keys at the wrong depth.
    if (family.power_revision_level && cell_key != ZEB_MICRO_TNODES_IO_3VIO_BUFFER) {
        // A body without a device of its own uses the current one.
        const DEV_DEVICE_ENUM device = m_device != DEV_DEVICE_INVALID ? m_device : ZEB_FACTORY::get_device();
        const bool revision_c = DEV_PART_MANAGER().test_device_trait_of(device, TRAIT_POWER_REVISION_C);
        cell = cell->move_to_node(revision_c ? ZEB_MICRO_TNODES_C : ZEB_MICRO_TNODES_B);
    }
    if (output) {
        // The full output path is cell, POWER, the revision where there is one, OUTPUT, the
        // standard, then the levels output_power_node adds.
        ZEB_DAG_NODE* node = cell->move_to_node(2, ZEB_MICRO_TNODES_OUTPUT, standard);
        add_power_leaves(output_power_node(pin, node, standard, weighted, family), output_weight * m, family,
                         results.get());
    } else {
        ZEB_DAG_NODE* node = cell->move_to_node(2, ZEB_MICRO_TNODES_INPUT, standard);
        // Below the standard, an input is split by its on-chip termination instead of drive
        // strength and slew rate.
        const KEY own = zeb_get_micro_tnode_enum_for_oct_impedance(pin->get_input_oct_impedance());
        if (!weighted) {
            add_power_leaves(node->move_to_node(own), m, family, results.get());
        } else {
            // The two weights add up to 1, and static and dynamic leaves are blended alike. With
            // input weight 0.75, an own value of 4 and an alternative of 2 give 3 + 0.5 = 3.5. The
            // alternative node is looked up even at weight 1, where it adds nothing.
            const double w = input_weight;
            add_power_leaves(node->move_to_node(own), w * m, family, results.get());
            add_power_leaves(node->move_to_node(zeb_get_micro_tnode_enum_for_oct_impedance(ALTERNATIVE_INPUT_OCT)),
                             (1.0 - w) * m, family, results.get());
        }
    }
    // Ownership passes to the caller; the simulated results held above are freed on return.
    return results.release();
}
