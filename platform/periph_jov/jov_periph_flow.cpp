#include "periph_jov/jov_periph_flow.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "periph_jov/jov_env.h"
#include "periph_jov/jov_module.h"
#include "periph_marku/marku_defaults.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_placer.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>

namespace {

JOV_PERIPH_FLOW::HOOKS& jov_flow_hooks()
{
    static JOV_PERIPH_FLOW::HOOKS hooks;
    return hooks;
}

// The modules of the running flow (those that said they are needed) and
// how far it got.
struct JOV_FLOW_RUN {
    std::vector<JOV_MODULE*> active;
    bool device_made = false;
    bool design_made = false;
};

JOV_FLOW_RUN& jov_flow_run()
{
    static JOV_FLOW_RUN run;
    return run;
}

using JOV_FLOW_STEP = bool (ZUD_MODULE::*)();

bool jov_flow_step(JOV_FLOW_STEP step)
{
    for (JOV_MODULE* m : jov_flow_run().active)
        if (!(m->*step)()) return false;
    return true;
}

void jov_flow_end(JOV_ENV* env)
{
    JOV_FLOW_RUN& run = jov_flow_run();
    for (JOV_MODULE* m : run.active)
        if (run.design_made) m->cleanup_design();
    for (JOV_MODULE* m : run.active)
        if (run.device_made) m->cleanup_device();
    for (JOV_MODULE* m : run.active) {
        m->set_design(nullptr);
        m->set_device(nullptr);
    }
    if (MARKU_ENV* marku = MARKU_ENV::get()) {
        marku->default_location_constraints()->set_zud_device(nullptr);
        marku->location_constraints()->set_zud_device(nullptr);
    }
    run = JOV_FLOW_RUN();
    env->drop_model();
}

JOV_PERIPH_MODULE::FRAMEWORK_DATA jov_flow_data(JOV_ENV* env)
{
    JOV_PERIPH_MODULE::FRAMEWORK_DATA data;
    MARKU_ENV* marku = MARKU_ENV::get();
    if (marku != nullptr) {
        data.marku_env = marku;
        data.cmp = marku->cmp();
        data.chip = marku->get_chip();
        data.atom_netlist = marku->get_netlist();
        data.family = marku->get_family();
        data.second_family = data.cmp != nullptr ? data.cmp->get_base_family() : data.family;
        data.amu = marku->get_amu();
        data.location_constraints = marku->location_constraints();
        marku->default_location_constraints()->set_zud_device(env->get_device());
        data.location_constraints->set_zud_device(env->get_device());
    }
    if (const DEV_DEVICE* device = YUST_UTILITY::get_current_device()) {
        data.basic_info = device->get_basic_info();
        data.pad_info = device->get_pad_info();
        data.dev_die_info = device->get_die_info();
        data.die_info = MOLP_DIE_INFO::get_instance(device->get_part_name());
    }
    if (data.family != DEV_FAMILY_INVALID) env->set_hep_atom_io(HEP_ATOM_IO::create_util(nullptr, data.family, false));
    data.hep_atom_io = env->get_hep_atom_io();
    return data;
}

// Whether an earlier (core) placement told where the design's atoms lie.
bool jov_flow_has_estimates(MARKU_ENV* marku)
{
    if (marku == nullptr || marku->get_netlist() == nullptr) return false;
    for (const KRB_ATOM_NODE* atom : marku->get_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (!atom->is_io_pad() && atom->get_eplace_location().first >= 0) return true;
    return false;
}

// Whether an atom outside the tree that the tree's atoms connect to is held
// where it is (a register a user located, or one the periphery-to-core
// transfers placed at the end of its path): the pin then stays beside it.
bool jov_flow_tree_feeds_held_logic(const std::vector<KRB_ATOM_NODE*>& tree, MARKU_LOCATION_CONSTRAINTS* constraints)
{
    constexpr long MAX_LOADS = 4096;
    auto held = [&](const KRB_ATOM_NODE* other) {
        if (other == nullptr || std::find(tree.begin(), tree.end(), other) != tree.end()) return false;
        ZUD_REGION_CONSTRAINT region;
        constraints->get_atom_region_constraint(other, region);
        return !region.is_unconstrained() || constraints->has_user_hard_constraint(other);
    };
    for (const KRB_ATOM_NODE* atom : tree) {
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL))
                if (held(source->get_node())) return true;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            long loads = 0;
            for (const KRB_ATOM_ITERM* sink : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                if (++loads > MAX_LOADS) break;
                if (held(sink->get_node())) return true;
            }
        }
    }
    return false;
}

// A placement made again once the core's atoms have estimated places: the
// pins that the last periphery placement put where it chose (no user
// location, no module's lock held them) lose that placement's locks, so
// that the modules can put them next to their logic; the modules still
// judge every site. A pin whose logic is itself held stays.
void jov_flow_release_freely_placed(JOV_ENV* env, MARKU_ENV* marku)
{
    if (!jov_flow_has_estimates(marku)) return;
    MARKU_LOCATION_CONSTRAINTS* constraints = marku->location_constraints();
    if (constraints == nullptr) return;
    std::vector<KRB_ATOM_NODE*> tree;
    for (const std::vector<int>& ids : env->freely_placed_atoms()) {
        tree.clear();
        for (int id : ids)
            if (KRB_ATOM_NODE* atom = marku->netlist_utils()->get_atom(id)) tree.push_back(atom);
        if (jov_flow_tree_feeds_held_logic(tree, constraints)) continue;
        for (KRB_ATOM_NODE* atom : tree) constraints->release_periphery_lock(atom);
    }
}

// The atoms of the I/O cell trees that nothing held (no constraint on any
// atom of the tree), a list per tree: where the placement puts them is its
// own choice.
std::vector<std::vector<int>> jov_flow_unconstrained_io_atoms(ZUD_DESIGN* design,
                                                              MARKU_LOCATION_CONSTRAINTS* constraints)
{
    std::vector<std::vector<int>> trees;
    if (constraints == nullptr) return trees;
    const ZUD_SYMBOL io_cluster = ZUD_SYMBOL::use("IO_CLUSTER");
    std::vector<ZUD_CELL*> cells;
    for (ZUD_CELL* cell : design->get_cells()) {
        if (cell->parent() != nullptr || cell->type() != io_cluster) continue;
        cell->get_descendants(cells);
        cells.push_back(cell);
        bool held = false;
        std::vector<int> ids;
        for (const ZUD_CELL* c : cells) {
            if (c->payload() < 0) continue;
            ZUD_REGION_CONSTRAINT region;
            constraints->get_cell_region_constraint(c, region);
            if (!region.is_unconstrained()) held = true;
            ids.push_back(static_cast<int>(c->payload()));
        }
        if (!held && !ids.empty()) trees.push_back(std::move(ids));
    }
    return trees;
}

// The location constraints of the cells' atoms: a location of the cell's
// type pins the cell; one below a location of that type keeps the cell at
// or above it; any other location, and boxes, become the cell's region.
void jov_flow_constrain(ZUD_PLACER& placer, ZUD_DESIGN* design, MARKU_LOCATION_CONSTRAINTS* constraints)
{
    if (constraints == nullptr) return;
    for (ZUD_CELL* cell : design->get_cells()) {
        if (cell->payload() < 0) continue;
        ZUD_REGION_CONSTRAINT region;
        constraints->get_cell_region_constraint(cell, region);
        if (region.is_unconstrained()) continue;
        ZUD_LOCATION* at = region.location();
        if (at != nullptr && at->type() == cell->type())
            placer.set_fixed_location(cell, at);
        else if (at != nullptr && at->ancestor(cell->type()) != nullptr)
            placer.add_anchor(cell, at);
        else
            cell->set_region(region);
    }
}

void jov_flow_lock_placed_atoms(ZUD_DESIGN* design, MARKU_ENV* marku)
{
    if (marku == nullptr) return;
    MARKU_LOCATION_CONSTRAINTS* constraints = marku->location_constraints();
    for (ZUD_CELL* cell : design->get_cells()) {
        if (cell->payload() < 0 || cell->location() == nullptr || cell->location()->payload() < 0) continue;
        KRB_ATOM_NODE* atom = marku->netlist_utils()->get_atom(static_cast<int>(cell->payload()));
        if (atom != nullptr) constraints->try_lock_atom_to_gid(atom, static_cast<unsigned>(cell->location()->payload()));
    }
}

} // namespace

void JOV_PERIPH_FLOW::set_hooks(const HOOKS& hooks)
{
    jov_flow_hooks() = hooks;
}

const JOV_PERIPH_FLOW::HOOKS& JOV_PERIPH_FLOW::get_hooks()
{
    return jov_flow_hooks();
}

bool JOV_PERIPH_FLOW::early_place_load()
{
    JOV_ENV* env = JOV_ENV::get();
    if (env == nullptr || env->get_modules().empty()) return true;
    JOV_FLOW_RUN& run = jov_flow_run();
    if (env->get_device() != nullptr) jov_flow_end(env); // an earlier run that never ended
    run = JOV_FLOW_RUN(); // nothing of a run in an environment since destroyed
    env->make_model();
    const JOV_PERIPH_MODULE::FRAMEWORK_DATA data = jov_flow_data(env);
    int id = 0;
    for (JOV_MODULE* m : env->get_modules()) {
        m->set_module_id(id++);
        m->set_framework_data(data);
        m->set_device(env->get_device());
        m->set_design(env->get_design());
        if (m->is_required()) run.active.push_back(m);
    }
    if (run.active.empty()) {
        jov_flow_end(env);
        return true;
    }

    run.device_made = true;
    bool ok = jov_flow_step(&ZUD_MODULE::create_device) && jov_flow_step(&ZUD_MODULE::validate_device) &&
              jov_flow_step(&ZUD_MODULE::netlist_read_assignments) &&
              jov_flow_step(&ZUD_MODULE::netlist_legalize_without_design);
    if (ok) {
        run.design_made = true;
        ok = jov_flow_step(&ZUD_MODULE::create_design) && jov_flow_step(&ZUD_MODULE::validate_design) &&
             jov_flow_step(&ZUD_MODULE::pre_placement_legality_checks);
    }
    if (ok) {
        ZUD_PLACER placer(env->get_device(), env->get_design());
        jov_flow_release_freely_placed(env, data.marku_env);
        env->set_freely_placed_atoms(jov_flow_unconstrained_io_atoms(env->get_design(), data.location_constraints));
        jov_flow_constrain(placer, env->get_design(), data.location_constraints);
        if (!placer.place()) {
            jov_flow_step(&ZUD_MODULE::failed_placement_postop);
            ok = false;
        }
    }
    if (ok) {
        jov_flow_lock_placed_atoms(env->get_design(), data.marku_env);
        ok = jov_flow_step(&ZUD_MODULE::post_process_legal_placement);
    }
    const HOOKS& hooks = get_hooks();
    if (ok && hooks.update_chip_voltage != nullptr)
        ok = hooks.update_chip_voltage(data.cmp, data.chip, env->get_design(), env->get_device());
    if (ok && hooks.final_io_check != nullptr) hooks.final_io_check(env->get_design());
    if (!ok) jov_flow_end(env);
    return ok;
}

bool JOV_PERIPH_FLOW::late_place_load()
{
    JOV_ENV* env = JOV_ENV::get();
    if (env == nullptr || env->get_device() == nullptr) return true;
    bool ok = jov_flow_step(&ZUD_MODULE::netlist_read_assignments) &&
              jov_flow_step(&ZUD_MODULE::post_core_clock_planning_op);
    if (ok && get_hooks().config_unbonded_pads != nullptr) get_hooks().config_unbonded_pads();
    jov_flow_end(env);
    return ok;
}

bool JOV_PERIPH_FLOW::pre_regpack()
{
    JOV_ENV* env = JOV_ENV::get();
    if (env == nullptr) return true;
    for (JOV_MODULE* m : env->get_modules())
        if (!m->netlist_flush()) return false;
    return true;
}

bool JOV_PERIPH_FLOW::post_regpack()
{
    JOV_ENV* env = JOV_ENV::get();
    if (env == nullptr) return true;
    for (JOV_MODULE* m : env->get_modules())
        if (!m->netlist_legalize_with_design()) return false;
    return true;
}
