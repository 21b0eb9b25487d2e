// The periphery flow over modules made through the family registry: the
// order of the steps, placement of what the modules build, placed atoms
// handed to the location constraints, the hooks, and a run that stops at a
// failing step and still cleans up.
#include "periph_bosk/bosk.h"
#include "periph_jov/jov_env.h"
#include "periph_jov/jov_module.h"
#include "periph_jov/jov_periph_flow.h"
#include "periph_marku/marku_defaults.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_resource.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

namespace {

ZUD_SYMBOL S(const std::string& text)
{
    return ZUD_SYMBOL::use(text);
}

// What the recording module does, set by each test before the flow runs.
struct JOV_FLOW_TEST_SCRIPT {
    // Steps are appended in call order, so a test compares the whole list, or clears it first to
    // see just a later phase.
    std::vector<std::string> steps;
    std::string fail_at;       // the step that answers false
    bool required = true;
    bool odd_voltage = false;  // a seventh pin wants 3.3V
    // Filled by the test environment before the flow runs; create_design appends to cells in the
    // same order, so cells[i] is the cluster built for atoms[i].
    std::vector<KRB_ATOM_NODE*> atoms;
    std::vector<ZUD_CELL*> cells;
};

// The flow makes the modules through a plain function pointer that takes no arguments, so tests
// and modules share their state through this one object instead.
JOV_FLOW_TEST_SCRIPT& script()
{
    static JOV_FLOW_TEST_SCRIPT s;
    return s;
}

// Builds two banks of four clusters under one VCCIO group and a pin cell
// (a cluster with a pad) per atom of the script, and records every step.
class JOV_FLOW_TEST_MODULE : public JOV_MODULE {
public:
    const std::string& module_name() const override
    {
        static const std::string name = "JOV_FLOW_TEST_MODULE";
        return name;
    }
    // The name is recorded before the answer is worked out, so a failing step still shows up in
    // the list, as the first entry of the tail that the failure test compares.
    bool step(const char* name)
    {
        script().steps.push_back(name);
        return script().fail_at != name;
    }
    // Lets callbacks that the placer may repeat be recorded once, which keeps the expected list
    // independent of how many cells and sites it tries. Clearing the steps makes them recordable
    // again.
    static bool seen(const char* name)
    {
        return std::find(script().steps.begin(), script().steps.end(), name) != script().steps.end();
    }
    bool is_required() override { return step("is_required") && script().required; }
    bool create_device() override
    {
        ZUD_LOCATION* group = create_location(S("VCCIO_GROUP"), "G");
        // The same resource object goes on the group, both banks and all eight clusters, so every
        // pin draws on one VCCIO value. That is what makes a 1.8V pin and a 3.3V pin clash even
        // when they sit in different banks.
        ZUD_RESOURCE* vccio = ZUD_RESOURCE::create_multivalue(S("VCCIO"), {S("1.8V"), S("3.3V")}, 8);
        group->add_resource(vccio, true);
        for (int b = 0; b < 2; ++b) {
            ZUD_LOCATION* bank = create_location(S("IO_BANK"), "B" + std::to_string(b));
            group->add_child(bank);
            bank->add_resource(vccio, false);
            for (int c = 0; c < 4; ++c) {
                ZUD_LOCATION* cluster = create_location(S("IO_CLUSTER"), bank->name() + "_" + std::to_string(c));
                bank->add_child(cluster);
                cluster->add_resource(vccio, false);
                // The pads get gids 1000 to 1007: bank 1, cluster 1 gives 1000 + 4 * 1 + 1 = 1005,
                // on the pad named B1_1_PAD. The gid becomes the location's payload, which the
                // flow later hands to the location constraints.
                ZUD_LOCATION* pad = create_location_with_gid(S("IO_PAD"), cluster->name() + "_PAD",
                                                             1000u + static_cast<unsigned>(4 * b + c));
                cluster->add_child(pad);
            }
        }
        // Recorded after the tree is built, so a scripted failure here leaves a complete device
        // behind for cleanup_device.
        return step("create_device");
    }
    bool validate_device() override { return step("validate_device"); }
    bool netlist_read_assignments() override { return step("netlist_read_assignments"); }
    bool netlist_legalize_without_design() override { return step("netlist_legalize_without_design"); }
    bool create_design() override
    {
        int i = 0;
        for (KRB_ATOM_NODE* atom : script().atoms) {
            // The cluster is made from a name and the pad below from the atom, so the pad is the
            // cell that carries the atom's id. Constraints and locks therefore reach the cluster
            // through its child.
            ZUD_CELL* cluster = create_cell(S("IO_CLUSTER"), "cluster_" + std::to_string(i));
            // Index 6 is the seventh pin, so the flag has an effect only when the environment was
            // made with at least seven pins.
            const bool odd = script().odd_voltage && i == 6;
            cluster->add_requirement(ZUD_REQUIREMENT(S("VCCIO"), ZUD_VAL(S(odd ? "3.3V" : "1.8V")), 1, 0));
            cluster->add_child(create_cell(S("IO_PAD"), atom));
            script().cells.push_back(cluster);
            ++i;
        }
        return step("create_design");
    }
    bool validate_design() override { return step("validate_design"); }
    bool pre_placement_legality_checks() override { return step("pre_placement_legality_checks"); }
    // Called during placement. The candidate list is left as it came, and the step's answer is
    // dropped, so naming this step in fail_at does not stop a run.
    void sort_locations(ZUD_CELL* cell, std::vector<ZUD_LOCATION*>&) override
    {
        if (cell->type() == S("IO_CLUSTER") && !seen("sort_locations")) step("sort_locations");
    }
    // Answers true whatever the script says: it accepts each placement and merely notes that the
    // placer asked.
    bool lock_placed_cells(ZUD_CELL* cell) override
    {
        if (cell->type() == S("IO_CLUSTER") && !seen("lock_placed_cells")) step("lock_placed_cells");
        return true;
    }
    // Replaces the placer's own explanation with a text naming the cell and the requirement it
    // could not meet. A failure without a requirement prints "?" instead of dereferencing null.
    void user_error(const ZUD_FAILED_CONSTRAINT& failure, ZUD_MSG_OVERRIDE& override_message) override
    {
        auto* msg = new MSG_E();
        msg->fill_args(std::string_view("Pin %1!s! can't have %2!s!/ETEST_PIN"), failure.cell()->name(),
                       failure.requirement() ? failure.requirement()->to_string() : std::string("?"));
        msg->set_id(297902);
        override_message.set_message(msg);
    }
    bool failed_placement_postop() override { return step("failed_placement_postop"); }
    bool post_process_legal_placement() override { return step("post_process_legal_placement"); }
    bool post_core_clock_planning_op() override { return step("post_core_clock_planning_op"); }
    bool cleanup_design() override { return step("cleanup_design"); }
    bool cleanup_device() override { return step("cleanup_device"); }
    // Records when the environment lets go of its modules. The script is a function-local static
    // first used before any module exists, so it is still there when this runs.
    ~JOV_FLOW_TEST_MODULE() override { script().steps.push_back("destructor"); }
};

JOV_MODULE* jov_flow_test_factory()
{
    return new JOV_FLOW_TEST_MODULE();
}

// Calls of the voltage hook, the final I/O check and the unbonded-pad hook, in that order. They
// are global because the hooks are plain function pointers, and a lambda converts to one only if
// it captures nothing.
int g_hook_calls[3];

// A compile of the io_heavy design with the flow and periphery
// environments and the test module made through the registry.
struct JOV_FLOW_TEST_ENV {
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    // As a member it is built before the constructor's body and destroyed after the destructor's
    // body, so the factory is registered for the whole life of the environments below.
    BOSK_MODULE_REGISTRAR registrar{DEV_FAMILY_MIRADONTE, &jov_flow_test_factory, "test module"};

    explicit JOV_FLOW_TEST_ENV(int pins)
    {
        // Wipes what an earlier test or loop pass left. Tests must therefore set fail_at, required
        // or odd_voltage after constructing this object, or their settings are lost.
        script() = JOV_FLOW_TEST_SCRIPT();
        MSG_CAPTURE quiet;
        auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("io_heavy"));
        CMP_FACADE* cmp = zof_create_fake_fitter_environment_for_design(*design, "");
        chip = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
        MARKU_ENV::create(cmp)->set_chip(chip);
        JOV_ENV::create();
        MARKU_LOCATION_CONSTRAINTS* lc = MARKU_ENV::get()->location_constraints();
        // Takes the first pads without a user hard constraint, so that the placer is free to
        // choose their sites. A design with fewer such pads yields a shorter list, which is why
        // the first test asserts the count.
        for (KRB_ATOM_NODE* a : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (a->is_io_pad() && !lc->has_user_hard_constraint(a) && static_cast<int>(script().atoms.size()) < pins)
                script().atoms.push_back(a);
        g_hook_calls[0] = g_hook_calls[1] = g_hook_calls[2] = 0;
        JOV_PERIPH_FLOW::HOOKS hooks;
        // Has to answer true, since the flow treats a false from this hook as a failed run and
        // cleans up.
        hooks.update_chip_voltage = [](CMP_FACADE*, KRB_CHIP_DB_ENTRY*, ZUD_DESIGN*, ZUD_DEVICE*) {
            ++g_hook_calls[0];
            return true;
        };
        hooks.final_io_check = [](ZUD_DESIGN*) { ++g_hook_calls[1]; };
        hooks.config_unbonded_pads = [] { ++g_hook_calls[2]; };
        JOV_PERIPH_FLOW::set_hooks(hooks);
    }
    // Takes things down in reverse order of creation. The hooks go back to null first, and the
    // flow skips null hooks.
    ~JOV_FLOW_TEST_ENV()
    {
        JOV_PERIPH_FLOW::set_hooks({});
        JOV_ENV::destroy();
        MARKU_ENV::destroy();
        zof_destroy_fake_fitter_environment();
    }
};

TEST(JovPeriphFlow, RunsTheStepsInOrderPlacesAndHandsPlacedAtomsOn)
{
    JOV_FLOW_TEST_ENV env(6);
    ASSERT_EQ(script().atoms.size(), 6u);
    EXPECT_EQ(BOSK::get_factory_names(DEV_FAMILY_MIRADONTE), std::vector<std::string>{"test module"});
    // A module registered for one family must not be made for another.
    EXPECT_EQ(BOSK::create_modules(DEV_FAMILY_KORVEL), 0);
    ASSERT_EQ(BOSK::create_modules(DEV_FAMILY_MIRADONTE), 1);

    MSG_CAPTURE capture;
    ASSERT_TRUE(JOV_PERIPH_FLOW::early_place_load());
    EXPECT_TRUE(capture.messages.empty());
    // The placer's two callbacks fall between the legality checks and the post-processing, which
    // shows that placement runs once the design has been checked and before its result is used.
    EXPECT_EQ(script().steps,
              (std::vector<std::string>{"is_required", "create_device", "validate_device", "netlist_read_assignments",
                                        "netlist_legalize_without_design", "create_design", "validate_design",
                                        "pre_placement_legality_checks", "sort_locations", "lock_placed_cells",
                                        "post_process_legal_placement"}));
    EXPECT_EQ(g_hook_calls[0], 1);
    EXPECT_EQ(g_hook_calls[1], 1);
    MARKU_DEFAULT_LOCATION_CONSTRAINTS* lc = MARKU_ENV::get()->default_location_constraints();
    for (std::size_t i = 0; i < 6; ++i) {
        ZUD_CELL* pad = script().cells[i]->children().front();
        ASSERT_TRUE(pad->is_placed());
        // The flow locks an atom to the payload of its cell's location, so the lock must equal the
        // gid create_device gave that pad.
        EXPECT_EQ(lc->get_locked_gid(script().atoms[i]), static_cast<unsigned>(pad->location()->payload()));
    }

    // Keeps the early steps out of the next comparison. Assignments are read a second time in the
    // late phase, so that name is expected again.
    script().steps.clear();
    EXPECT_TRUE(JOV_PERIPH_FLOW::late_place_load());
    EXPECT_EQ(script().steps, (std::vector<std::string>{"netlist_read_assignments", "post_core_clock_planning_op",
                                                        "cleanup_design", "cleanup_device"}));
    EXPECT_EQ(g_hook_calls[2], 1);
    // Ending the run drops the model, but the modules live on until the environment's cleanup
    // below.
    EXPECT_EQ(JOV_ENV::get()->get_device(), nullptr);
    JOV_ENV::get()->cleanup();
    EXPECT_EQ(script().steps.back(), "destructor");
}

// The flow marks the device or design as made just before the step that creates it. A failing
// create_device thus gets cleanup_device alone, while a failing create_design already gets
// cleanup_design too, in that order.
TEST(JovPeriphFlow, StopsAtTheFirstFalseAndStillCleansUp)
{
    struct CASE {
        const char* fail_at;
        std::vector<std::string> tail; // the steps from the failing one on
    } cases[] = {
        {"create_device", {"create_device", "cleanup_device"}},
        {"create_design", {"create_design", "cleanup_design", "cleanup_device"}},
        {"post_process_legal_placement", {"post_process_legal_placement", "cleanup_design", "cleanup_device"}},
    };
    for (const CASE& c : cases) {
        JOV_FLOW_TEST_ENV env(2);
        script().fail_at = c.fail_at;
        BOSK::create_modules(DEV_FAMILY_MIRADONTE);
        EXPECT_FALSE(JOV_PERIPH_FLOW::early_place_load()) << c.fail_at;
        const auto at = std::find(script().steps.begin(), script().steps.end(), c.fail_at);
        EXPECT_EQ(std::vector<std::string>(at, script().steps.end()), c.tail) << c.fail_at;
        // The voltage hook runs after post_process_legal_placement and only if all went well, so
        // even the latest of these failures keeps it from being called.
        EXPECT_EQ(g_hook_calls[0], 0);
        EXPECT_EQ(JOV_ENV::get()->get_device(), nullptr);
        EXPECT_TRUE(JOV_PERIPH_FLOW::late_place_load()); // nothing left to run
    }
}

// Seven pins fit the eight clusters by number, so the failure comes from the voltage: six clusters
// ask for 1.8V and cluster_6 for 3.3V from the shared VCCIO.
TEST(JovPeriphFlow, FailedPlacementIsExplainedByTheModule)
{
    JOV_FLOW_TEST_ENV env(7);
    script().odd_voltage = true;
    BOSK::create_modules(DEV_FAMILY_MIRADONTE);
    MSG_CAPTURE capture;
    EXPECT_FALSE(JOV_PERIPH_FLOW::early_place_load());
    ASSERT_EQ(capture.messages.size(), 1u);
    // The captured text ends before the slash of the format string given in user_error.
    EXPECT_EQ(capture.messages[0].text, "Pin cluster_6 can't have VCCIO=3.3V");
    const std::vector<std::string> tail{"failed_placement_postop", "cleanup_design", "cleanup_device"};
    // Guards the iterator arithmetic below, which would step before the start of a shorter list.
    ASSERT_GE(script().steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(script().steps.end() - 3, script().steps.end()), tail);
}

// With no module left the flow ends early and counts as a success. Nothing was made, so no cleanup
// step is recorded and the hooks are not reached.
TEST(JovPeriphFlow, ModuleThatIsNotRequiredRunsNoStep)
{
    JOV_FLOW_TEST_ENV env(2);
    script().required = false;
    BOSK::create_modules(DEV_FAMILY_MIRADONTE);
    EXPECT_TRUE(JOV_PERIPH_FLOW::early_place_load());
    EXPECT_EQ(script().steps, std::vector<std::string>{"is_required"});
    EXPECT_EQ(g_hook_calls[0], 0);
    EXPECT_EQ(JOV_ENV::get()->get_device(), nullptr);
}

TEST(JovPeriphFlow, RunLeftOpenByADestroyedEnvironmentIsForgotten)
{
    JOV_FLOW_TEST_ENV env(2);
    BOSK::create_modules(DEV_FAMILY_MIRADONTE);
    ASSERT_TRUE(JOV_PERIPH_FLOW::early_place_load());
    // The compile ends without the late step: the modules go with the
    // environment, and the next compile's run knows only its own.
    JOV_ENV::destroy();
    JOV_ENV::create();
    BOSK::create_modules(DEV_FAMILY_MIRADONTE);
    // Drops the first run's steps and its modules' destructor entries, so the count below covers
    // the second run alone. A stale module kept in the flow's list would be called after its
    // destruction.
    script().steps.clear();
    ASSERT_TRUE(JOV_PERIPH_FLOW::early_place_load());
    EXPECT_EQ(std::count(script().steps.begin(), script().steps.end(), "create_device"), 1);
    EXPECT_TRUE(JOV_PERIPH_FLOW::late_place_load());
}

TEST(JovPeriphFlow, LocationConstraintsOfAtomsPinTheirCells)
{
    JOV_FLOW_TEST_ENV env(4);
    BOSK::create_modules(DEV_FAMILY_MIRADONTE);
    // A pad atom locked before the run to the pad location of gid 1005 (the
    // second bank's second cluster): its cell goes there, its cluster above.
    MARKU_LOCATION_CONSTRAINTS* lc = MARKU_ENV::get()->location_constraints();
    // Must come before early_place_load, which reads the constraints just ahead of placing. The
    // location has the pad cell's own type, so the cell is fixed there instead of being given a
    // region.
    lc->lock_atom_to_gid(script().atoms[0], 1005u);
    ASSERT_TRUE(JOV_PERIPH_FLOW::early_place_load());
    ZUD_CELL* pad0 = script().cells[0]->children().front();
    ASSERT_TRUE(pad0->is_placed());
    EXPECT_EQ(pad0->location()->payload(), 1005);
    EXPECT_EQ(script().cells[0]->location()->name(), "B1_1");

    // The module's view of atoms and cells while the model stands.
    JOV_MODULE* module = JOV_ENV::get()->get_modules().front();
    KRB_ATOM_NODE* atom = script().atoms[0];
    EXPECT_EQ(module->get_zud_cell_for_atom(atom), pad0);
    EXPECT_EQ(module->get_atom_from_zud_cell(pad0), atom);
    std::vector<KRB_ATOM_NODE*> atoms;
    module->get_all_atoms_in_hierarchy(script().cells[0], atoms);
    // The cluster has no atom of its own, so the walk over its tree finds just the pad's.
    EXPECT_EQ(atoms, std::vector<KRB_ATOM_NODE*>{atom});
    EXPECT_EQ(module->placed_or_constrained_location(atom), pad0->location());
    EXPECT_EQ(module->get_atom_name(atom->get_id()), atom->get_string_hpath());
    EXPECT_EQ(module->user_name(pad0, false), atom->get_string_hpath());
    EXPECT_EQ(module->atom_to_string(atom), std::to_string(atom->get_id()) + " (" + atom->get_string_hpath() + ")");
    EXPECT_TRUE(JOV_PERIPH_FLOW::late_place_load());
}

} // namespace

