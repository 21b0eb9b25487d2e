// After routing: depopulated registers on the same driver that are
// equivalent merge, level by level down each chain; then the retiming
// module puts every depopulated register back on a pipelining site.
#include "fitter/holma/holma_retimer.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_luz/luz_atom_mod.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "vlg_molp/molp_types.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_nub_env.h"
#include "fitter/holma/holma_retimer_support.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_post.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

namespace {

constexpr const char* REPOP_SOURCE = "fitter/holma/holma_retimer";
constexpr int REPOP_ATOM_MOD_ALGORITHM = 9;

// An empty slot means "not read yet". holma_retimer_switch_once fills it at first use, so a later
// configuration change has no effect until the slots are emptied again.
struct REPOP_SWITCHES {
    std::optional<bool> manage_p2c;
    std::optional<bool> force_repop_ea;
};

// Returned by reference, so that the code filling a slot and the test reset work on the same
// object.
REPOP_SWITCHES& repop_switches()
{
    static REPOP_SWITCHES s;
    return s;
}

bool repop_is_unplaced(const KRB_ATOM_NODE* atom)
{
    // No location: index -1. Pipelining sites are routing elements, whose
    // global ids have the top bit set, so a "negative" index is a site.
    return !atom->is_placed();
}

// Copies the traversal into a vector, so callers can loop without holding a netlist iterator. The
// pointers are not owned, and atoms created later are not in the list.
std::vector<KRB_ATOM_NODE*> repop_all_atoms(KRB_ATOM_NETLIST* netlist)
{
    std::vector<KRB_ATOM_NODE*> atoms;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) atoms.push_back(atom);
    return atoms;
}

// The pipelining registers an output drives, through hierarchy.
std::vector<KRB_ATOM_NODE*> repop_utpl_fanout(const KRB_ATOM_OTERM* oterm)
{
    std::vector<KRB_ATOM_NODE*> out;
    for (const KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        KRB_ATOM_NODE* atom = load->get_node();
        // The search drops repeats and keeps the order of first sight. A register loaded through
        // two inputs must be listed once, or the merge would compare it with itself.
        if (HEP_ATOM_UTIL::is_utpl_marked_reg(atom) && std::find(out.begin(), out.end(), atom) == out.end())
            out.push_back(atom);
    }
    return out;
}

// A chain needs merging when a pipelining register below the output is
// unplaced or sits outside a pipelining resource. Registers already looked
// at are not walked again, so a ring of pipelining registers ends.
bool chain_has_unplaced_utpl_register(const KRB_ATOM_OTERM* oterm, std::unordered_set<const KRB_ATOM_NODE*>* seen)
{
    for (KRB_ATOM_NODE* reg : repop_utpl_fanout(oterm)) {
        if (!seen->insert(reg).second) continue;
        // The placement test comes first, so the location index is looked up only for placed
        // registers. With a driver feeding A, on a pipelining site, and A feeding unplaced B, A
        // passes this test and the recursion through A's output returns true for B.
        if (repop_is_unplaced(reg) || !QUICKMEND_OP::is_routing_resource_containing_utpls(reg->get_location_index())) return true;
        const KRB_ATOM_OTERM* next = reg->get_single_oterm();
        if (next != nullptr && chain_has_unplaced_utpl_register(next, seen)) return true;
    }
    return false;
}

struct REPOP_MERGE_STATE {
    // Borrowed: retimer_merge_utpls obtains it and gives it back.
    LUZ_ATOM_MOD_UTILITY* amu = nullptr;
    R9W_INTERFACE* r9w = nullptr;
    bool manage_p2c = true;
    // Counts merge attempts, successful or not, and serves only the debug line.
    int checks = 0;
    int merges = 0;
    // Registers whose outputs were walked: a ring of pipelining registers
    // ends instead of recursing without end.
    std::unordered_set<const KRB_ATOM_NODE*> walked;
};

// Merges the candidates on one output first and only then goes down through the survivors. The
// order matters: if A and B on the same driver become one register, their loads share an output,
// and the next level can compare them too.
void merge_utpl_registers_in_fanout(const KRB_ATOM_OTERM* oterm, REPOP_MERGE_STATE* state)
{
    const BLIX no_touch = holma_retimer_symbol("RETIMER_NO_TOUCH");
    const BLIX locked = holma_retimer_symbol("LOCKED");
    const BLIX p2c_key = holma_retimer_symbol("P2C_UTPL");
    const BLIX p2c = holma_retimer_symbol("P2C");
    std::vector<KRB_ATOM_NODE*> representatives, locked_list;
    for (KRB_ATOM_NODE* reg : repop_utpl_fanout(oterm)) {
        // Placed registers are neither merged nor walked through here. The chain behind one is
        // still covered, because retimer_merge_utpls takes the output of a placed pipelining
        // register as a root of its own.
        if (!reg->is_modifiable() || !repop_is_unplaced(reg)) continue;
        const int id = reg->get_id();
        // A locked register stays out of the merge, except one tagged P2C while manage_p2c is on.
        // It is still remembered, so that the registers below it get their turn.
        if (state->r9w->get_atom_metadata(id, no_touch) == locked &&
            !(state->manage_p2c && state->r9w->get_atom_metadata(id, p2c_key) == p2c)) {
            locked_list.push_back(reg);
            continue;
        }
        bool merged = false;
        // Taken by reference because a merge overwrites the slot. Take registers 1, 2 and 3, where
        // only 1 and 2 are equivalent: 1 is stored, 2 merges and replaces it, 3 fails against 2
        // and is appended. That leaves {2, 3} after two checks and one merge.
        for (KRB_ATOM_NODE*& kept : representatives) {
            ++state->checks;
            if (state->amu->merge_registers(kept, reg)) {
                // From here on reg stands for the pair: later comparisons and the walk below must
                // use it, not the earlier pointer.
                kept = reg;
                ++state->merges;
                merged = true;
                break;
            }
        }
        if (!merged) representatives.push_back(reg);
    }
    // Starts after the whole level has been merged, so no register merged away is walked.
    for (const std::vector<KRB_ATOM_NODE*>* list : {&representatives, &locked_list})
        for (KRB_ATOM_NODE* reg : *list) {
            // The set is shared by all roots of one run, so a register reached from a second root
            // is not walked twice.
            if (!state->walked.insert(reg).second) continue;
            if (const KRB_ATOM_OTERM* next = reg->get_single_oterm()) merge_utpl_registers_in_fanout(next, state);
        }
}

// With the switch on, the whole netlist is marked as modified in one call. With it off, each
// pipelining register is marked by its id, whether or not this run put it back.
void repop_taint_after_repopulation(GANDE_ENV* env, const char* global_switch)
{
    if (cfg_is_on(global_switch, true)) {
        env->indicate_that_atom_netlist_is_modified();
        return;
    }
    for (KRB_ATOM_NODE* atom : repop_all_atoms(env->get_atom_netlist()))
        if (HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
}

} // namespace

void HOLMA_RETIMER::retimer_merge_utpls(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "retimer_merge_utpls");
    const bool verbose = cfg_is_on("route_fixup_flow_verbose", false);
    if (env->get_nub_env() == nullptr) return;
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (verbose) hep_dump_atom_netlist(netlist, "holma_retimer_merge_utpls_before.echo", true);
    std::vector<const KRB_ATOM_OTERM*> roots;
    for (KRB_ATOM_NODE* reg : repop_all_atoms(netlist)) {
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg(reg)) continue;
        const KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
        const KRB_ATOM_OTERM* driver = data != nullptr ? data->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) : nullptr;
        const KRB_ATOM_NODE* driver_atom = driver != nullptr ? driver->get_node() : nullptr;
        if (driver == nullptr || driver_atom == nullptr) HOLMA_INTERNAL_ERROR("driver_oterm && driver_atom", REPOP_SOURCE);
        // Such a driver is an inner link of a chain, reached by recursion from the chain's head.
        // For L feeding U1 feeding U2, both unplaced, U1 contributes L as root and U2 contributes
        // nothing. If U1 were placed, its output would be a root as well.
        if (HEP_ATOM_UTIL::is_utpl_marked_reg(driver_atom) && repop_is_unplaced(driver_atom)) continue;
        roots.push_back(driver);
    }
    // Ordering by atom id keeps the merge order independent of pointer values. Outputs of the same
    // atom compare equal and keep their traversal order.
    std::stable_sort(roots.begin(), roots.end(), [](const KRB_ATOM_OTERM* a, const KRB_ATOM_OTERM* b) {
        return a->get_node()->get_id() < b->get_node()->get_id();
    });
    std::vector<const KRB_ATOM_OTERM*> unique_roots;
    // Searches the whole list because equal roots need not be neighbours: outputs p and q of one
    // atom can arrive as p, q, p, and dropping only adjacent repeats would keep p twice.
    for (const KRB_ATOM_OTERM* root : roots)
        if (std::find(unique_roots.begin(), unique_roots.end(), root) == unique_roots.end()) unique_roots.push_back(root);

    REPOP_MERGE_STATE state;
    state.amu = env->create_atom_mod_utility_for_algorithm(
        static_cast<e_LUZ_ALGORITHM_TYPE_ENUM>(REPOP_ATOM_MOD_ALGORITHM), nullptr);
    if (state.amu == nullptr) HOLMA_INTERNAL_ERROR("atom_mod_util", REPOP_SOURCE);
    state.r9w = holma_retimer_r9w("r9w", REPOP_SOURCE);
    state.manage_p2c = holma_retimer_switch_once(repop_switches().manage_p2c, "route_utpl_manage_p2c_utpl", true);
    for (const KRB_ATOM_OTERM* root : unique_roots) {
        // Fresh for each root, unlike state.walked: the check must answer for this root alone,
        // including registers already seen from another one.
        std::unordered_set<const KRB_ATOM_NODE*> seen;
        if (chain_has_unplaced_utpl_register(root, &seen)) merge_utpl_registers_in_fanout(root, &state);
    }
    holma_debug_printf("Info: UTPL FF merge performed %d checks and %d merges", state.checks, state.merges);
    // Pairs with the create call above; an early return added in between would have to free the
    // utility too.
    env->free_atom_mod_utility_for_algorithm(state.amu);
    if (verbose) hep_dump_atom_netlist(netlist, "holma_retimer_merge_utpls_after.echo", true);
}

// Lets the retiming utility prepare the netlist, repopulates if the conditions allow, then brings
// the design and routing up to date. True also covers the cases with nothing to do: no retiming
// environment, or no pipelining register.
bool HOLMA_RETIMER::retimer_prep_update_netlist_for_depopulation(bool flag, GANDE_ENV* env)
{
    if (env->get_nub_env() == nullptr) return true;
    // Declared before the utility built on it, so that it is destroyed after the utility on every
    // return path.
    HOLMA_NUB_ENV nub_env;
    std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, nullptr, REPOP_SOURCE));
    util->prep_update_netlist();
    const std::vector<KRB_ATOM_NODE*> atoms = repop_all_atoms(env->get_atom_netlist());
    // Tested only after prep_update_netlist, which therefore runs even for a netlist without
    // pipelining registers.
    if (std::none_of(atoms.begin(), atoms.end(), [](const KRB_ATOM_NODE* a) { return HEP_ATOM_UTIL::is_utpl_marked_reg(a); }))
        return true;
    GEN_PROFILER bin("HOLMA", "Depopulation Atom Netlist Modifications");
    const bool utpl_device = HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), false);
    const bool force_repop = holma_retimer_switch_once(repop_switches().force_repop_ea, "nub_depopulate_force_repop_ea", true);
    bool ok = true;
    std::vector<KRB_ATOM_NODE*> created;
    // FLAG chooses the condition: true asks for a pipelining device, false for the force switch.
    // If neither holds, nothing is created and the result stays true.
    if ((flag && utpl_device) || (!flag && force_repop)) {
        ok = util->repopulate(&created);
        if (!ok) {
            holma_debug_printf("Error: Repopulation failed to find locations for depop FF!");
            MSG_POST* msg = holma_msg_ultra_retimer_failed_retming_preperation();
            msg->post();
            delete msg;
        }
    }
    // Runs after a failed repopulation too, so atoms created before the failure still enter the
    // design.
    for (KRB_ATOM_NODE* atom : created) env->get_design()->insert_atom(atom, false);
    util.reset();
    // The repopulation hung the clock inputs of the registers it put back on
    // the chip's routing: the routing-element netlist takes them in.
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    KRB_RE_ROUTING* routing = chip != nullptr ? chip->get_routing() : nullptr;
    if (routing != nullptr && chip->get_re_netlist() != nullptr && routing->get_atom_netlist() != nullptr)
        routing->attach_atom_netlist(routing->get_atom_netlist(), chip->get_re_netlist());
    // A failed run marks nothing as modified here; the caller learns of it from the result.
    if (ok && utpl_device) repop_taint_after_repopulation(env, "holma_post_repop_global_taint");
    return ok;
}

void HOLMA_RETIMER::dedicated_repopulate_uib_esram_c2p_core_atoms(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "dedicated_repopulate_uib_esram_c2p_core_atoms");
    R9W_INTERFACE* r9w = holma_retimer_r9w("r9w", REPOP_SOURCE);
    const BLIX key = holma_retimer_symbol("P2C_UTPL");
    const BLIX value = holma_retimer_symbol("UIB_ESRAM_C2P_ORIG");
    std::vector<KRB_ATOM_NODE*> registers;
    // The list is complete before the utility exists, so registers it creates cannot become its
    // input.
    for (KRB_ATOM_NODE* atom : repop_all_atoms(env->get_atom_netlist()))
        if (r9w->get_atom_metadata(atom->get_id(), key) == value) registers.push_back(atom);
    std::vector<KRB_ATOM_NODE*> created;
    {
        HOLMA_NUB_ENV nub_env;
        std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, nullptr, REPOP_SOURCE));
        util->repopulate_uib_esram_c2p(&created, registers);
        for (KRB_ATOM_NODE* atom : created) env->get_design()->insert_atom(atom, false);
    }
    // The netlist is marked as modified only if something was created.
    if (!created.empty()) repop_taint_after_repopulation(env, "holma_post_uib_esram_retimer_global_taint");
}

void holma_retimer_repopulation_reset_switches_for_test()
{
    repop_switches() = REPOP_SWITCHES{};
}

// Covers the slots of four separate groups; a new group of once-read switches needs its reset
// added here, or its values carry over between tests.
void holma_retimer_reset_for_test()
{
    holma_retimer_reset_switches_for_test();
    holma_retimer_early_reset_switches_for_test();
    holma_retimer_repopulation_reset_switches_for_test();
    holma_dedicated_repopulation_reset_switches_for_test();
}

// Gives an empty string without an environment or on a device without pipelining registers.
// Otherwise it counts marked registers whose location is a routing element: one gives "ok, 1
// register back on pipelining sites", none gives "ok, 0 registers back on pipelining sites".
std::string holma_route_stage_summary()
{
    const GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr || !HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), false)) return {};
    const KRB_ATOM_NETLIST* netlist = env != nullptr ? env->get_atom_netlist() : nullptr;
    int back = 0;
    if (netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (HEP_ATOM_UTIL::is_utpl_marked_reg(atom) && atom->is_placed() && molp_is_router_id(atom->get_location_index()))
                ++back;
    return "ok, " + std::to_string(back) + (back == 1 ? " register" : " registers") + " back on pipelining sites";
}
