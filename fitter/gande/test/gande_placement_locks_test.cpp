#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_test_utils.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_narv/narv_translator.h"
#include "db_r9w/r9w_directives.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_btcl/btcl_interp.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"

#include <gtest/gtest.h>

#include <tcl.h>

// The metadata locks are taken by the second load; the tests take them alone.
struct GANDE_PLACEMENT_LOCKS_TEST_ACCESS {
    static void lock_atoms_marked_in_metadata(GANDE_DESIGN* design) { design->lock_atoms_marked_in_metadata(); }
};

namespace {

// Number of the assignment variable that WIRELUT_HUB sets to "ON" on the partition instance.
constexpr int PR_WIRELUT = 1707;

// A hub over an example design, with a Tcl interpreter standing for the
// compiler's, and the compile's atom-to-cell directives made afresh.
struct LOCK_HUB {
    explicit LOCK_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        R9W_INTERFACE::destroy_instance();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        // Borrowed from the environment, so it must not be used once `env` is reset.
        design = env->get_design();
    }
    ~LOCK_HUB()
    {
        // The environment is torn down while the directives and the fixture's compiler still
        // exist; only then is the shared instance dropped, so the next hub starts without this
        // one's pins and metadata.
        env.reset();
        R9W_INTERFACE::destroy_instance();
    }

    // The compiler's answer to "fit_in_plan_stage"; a text that is no
    // number makes the command answer with it.
    void answer_plan_stage(const std::string& answer)
    {
        // A fatal assertion leaves only this helper, not the calling test. The failure is
        // recorded, but the test goes on with no answer set.
        ASSERT_TRUE(tcl.answer_plan_stage(answer));
    }

    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }

    // A new atom of the top netlist, entered into the design.
    KRB_ATOM_NODE* add_atom(int type, const std::string& name)
    {
        // The atom starts without a location, so a test has to call place() before it can expect a
        // lock. EXPECT is used because ASSERT cannot appear in a function that returns a value; a
        // null node is passed back without being inserted.
        J4H4_TEST_UTILS utils;
        utils.create_fitter_environment(fixture.cmp);
        KRB_ATOM_NODE* node = utils.create_atom(type, 0, name, -1, -1, -1, KRB_ATOM_NO_LOCATION);
        EXPECT_NE(node, nullptr);
        if (node != nullptr) design->insert_atom(node, false);
        return node;
    }

    // Places the atom at a location text; returns the point it stands for.
    BOXAL_LOCKED_CONSTRAINT place(KRB_ATOM_NODE* node, const char* text) const
    {
        // The text is translated to an element and an index within that element, and the die turns
        // this pair into the global index stored on the atom.
        NARV_LOCATION location;
        EXPECT_EQ(env->get_device()->get_loc_device()->translate_location(text, location), NARV_STATUS_OK) << text;
        const DEV_DIE_INFO* die = env->get_device()->get_dev_device()->get_die_info();
        node->set_location(location.element, die->get_global_id(location.first, location.element));
        DEV_LOCATION at;
        // The coordinates are read back from the index the atom now holds, not parsed from the
        // text. The returned point is therefore the one a lock made from the atom's own location
        // should equal.
        die->get_location(node->get_location_index(), at);
        return BOXAL_LOCKED_CONSTRAINT(location.element, at.get_coordinate(DEV_LOCATION_X),
                                       at.get_coordinate(DEV_LOCATION_Y), at.get_coordinate(DEV_LOCATION_SUB_LOC));
    }

    const BOXAL_LOCATION_CONSTRAINT& constraint_of(const KRB_ATOM_NODE* node) const
    {
        return design->get_atom_location_constraint(node->get_id());
    }
    // The atom's lock of a source; empty when it has none.
    BOXAL_LOCKED_CONSTRAINT lock_of(const KRB_ATOM_NODE* node, int source) const
    {
        // `source` decides whether a lock is reported at all; the point itself is read under the
        // assignment-checking source. The default constraint returned otherwise is what the tests
        // compare with as `none`.
        const BOXAL_LOCATION_CONSTRAINT& c = constraint_of(node);
        return c.has_source(source) ? c.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
                                    : BOXAL_LOCKED_CONSTRAINT();
    }

    // Members are destroyed in reverse order, so the fixture must stay first: the environment is
    // built on its compiler and has to go before it.
    HUB_FIXTURE fixture;
    PLAN_STAGE_TCL tcl;
    std::unique_ptr<GANDE_ENV> env;
    GANDE_DESIGN* design = nullptr;
};

TEST(GandePlacementLocks, PeripheryAtomsAreLockedOncePlanned)
{
    for (const bool in_plan_stage : {true, false}) {
        SCOPED_TRACE(in_plan_stage ? "plan stage" : "past the plan stage");
        LOCK_HUB hub;
        hub.answer_plan_stage(in_plan_stage ? "1" : "0");
        // The attribute interface has to exist before lof_current_interface() is used below to
        // mark the clock gates.
        lof_init_for(hub.env->get_base_family_code());
        KRB_ATOM_NODE* pad = hub.atom("clk");
        KRB_ATOM_NODE* unplaced_pad = hub.atom("en");
        KRB_ATOM_NODE* core_register = hub.atom("cnt[0]");
        KRB_ATOM_NODE* io_register = hub.add_atom(KRB_ATOM_MIRADONTE_IO_REG_ENUM, "io_reg");
        KRB_ATOM_NODE* gate_in_use = hub.add_atom(KRB_ATOM_SECTOR_CLK_GATE_ENUM, "gate_in_use");
        KRB_ATOM_NODE* gate_unused = hub.add_atom(KRB_ATOM_SECTOR_CLK_GATE_ENUM, "gate_unused");
        KRB_ATOM_NODE* gate_unmarked = hub.add_atom(KRB_ATOM_SECTOR_CLK_GATE_ENUM, "gate_unmarked");
        LOF_INTERFACE* lof = lof_current_interface();
        // Enum attribute 141 tells a clock gate in use (1) from an unused one (0). The third gate
        // gets no value, to show that a missing attribute counts as not in use.
        ASSERT_TRUE(lof->set_enum_data(gate_in_use, static_cast<LOF_ENUM_DATA_ENUM>(141), 1));
        ASSERT_TRUE(lof->set_enum_data(gate_unused, static_cast<LOF_ENUM_DATA_ENUM>(141), 0));

        const BOXAL_LOCKED_CONSTRAINT pad_at = hub.place(pad, "IOPAD_X0_Y2_N0");
        // Placed like the others, so that its kind alone, not a missing location, is what keeps it
        // free.
        hub.place(core_register, "FF_X1_Y1_N10");
        const BOXAL_LOCKED_CONSTRAINT register_at = hub.place(io_register, "FF_X4_Y3_N12");
        const BOXAL_LOCKED_CONSTRAINT gate_at = hub.place(gate_in_use, "FF_X4_Y4_N10");
        hub.place(gate_unused, "FF_X4_Y5_N10");
        hub.place(gate_unmarked, "FF_X4_Y6_N10");

        hub.design->lock_periphery_atoms_location();

        // During the plan stage the same call must leave even the placed pad, I/O register and
        // active gate without a periphery lock; past it, each is locked at the point place()
        // returned.
        const BOXAL_LOCKED_CONSTRAINT none;
        EXPECT_EQ(hub.lock_of(pad, CONSTRAINT_SOURCE_PERIPHERY_LOCK), in_plan_stage ? none : pad_at);
        EXPECT_EQ(hub.lock_of(io_register, CONSTRAINT_SOURCE_PERIPHERY_LOCK), in_plan_stage ? none : register_at);
        EXPECT_EQ(hub.lock_of(gate_in_use, CONSTRAINT_SOURCE_PERIPHERY_LOCK), in_plan_stage ? none : gate_at);
        // Unplaced, not of the periphery, or a clock gate not in use: left free.
        for (const KRB_ATOM_NODE* free_atom : {unplaced_pad, core_register, gate_unused, gate_unmarked})
            EXPECT_FALSE(hub.constraint_of(free_atom).has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
                << hub.design->get_atom_name(free_atom->get_id());
        // The interface keeps its data by atom address, past the atom's life:
        // an atom of the next round may be made at one of these addresses.
        lof->clear_data(gate_in_use);
        lof->clear_data(gate_unused);
    }
}

TEST(GandePlacementLocks, PlanStageThatCannotBeToldIsAFault)
{
    // `error` is the text of the failed condition, so rewording the check in the design breaks
    // these cases. A missing interpreter, a missing command and an answer that is no number are
    // all faults, rather than being read as "not in the plan stage".
    const struct {
        const char* name;
        const char* command; // null: no command at all
        bool interpreter;
        const char* error;
    } cases[] = {
        {"no interpreter", nullptr, false, "btcl_get_interpreter() != NULL"},
        {"no command", nullptr, true,
         "btcl_run_internal_tcl_cmd_get_int_result(\"fit_in_plan_stage\", &in_plan_stage)"},
        {"no number", "planning", true,
         "btcl_run_internal_tcl_cmd_get_int_result(\"fit_in_plan_stage\", &in_plan_stage)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LOCK_HUB hub;
        if (c.command != nullptr) hub.answer_plan_stage(c.command);
        // Taken away after the hub is complete, so that the locking call is what meets the missing
        // interpreter.
        if (!c.interpreter) btcl_set_interpreter(nullptr);
        EXPECT_EQ(internal_error_of([&] { hub.design->lock_periphery_atoms_location(); }), c.error);
    }
}

// The partitioned design with its reconfigurable partition's atoms marked as
// wire-LUTs, a configuration-bit bundle over the part and port maps for the
// LUT between the partition's register and its output.
struct WIRELUT_HUB : LOCK_HUB {
    // partitioned() is static because it runs before any part of this object exists, to supply the
    // base hub's setup.
    WIRELUT_HUB() : LOCK_HUB(partitioned())
    {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, PR_WIRELUT, "ON");
        info.target_text = "u_pr";
        fixture.cmp->get_cap_inst()->create_assignment(info);
        // The assignment names the instance "u_pr", while the tests look at atoms below it; the
        // wildcard pass follows its creation so that it is in force when the locks are taken.
        fixture.cmp->get_cap_inst()->post_process_wildcard(true);
        chip = std::make_unique<WAPL_CHIP>(WAPL_DEVICE::get_device("MDS20"), 0, true);
        // The bundle gets plain pointers to `chip` and `port_maps`. The map entries are added
        // afterwards and are still seen, because the bundle refers to the database itself.
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get(), nullptr, &port_maps));
        lut = atom("u_pr|buf~comb");
        reg = atom("u_pr|r2");
        port_maps.map(J4H4_LOGICAL_PORT_FACTORY::create(*lut->oterms().begin()), "lab_out_3");
        // One input terminal is mapped to two names on purpose, so that a test can check that both
        // are pinned and in which order.
        port_maps.map(J4H4_LOGICAL_PORT_FACTORY::create(*lut->iterms().begin()), "lab_line_7");
        port_maps.map(J4H4_LOGICAL_PORT_FACTORY::create(*lut->iterms().begin()), "lab_line_8");
        // The register's output has a mapping too, which lets a test show that an earlier pin wins
        // over the port map.
        port_maps.map(J4H4_LOGICAL_PORT_FACTORY::create(*reg->oterms().begin()), "lab_out_1");
    }
    // Runs before `port_maps` and `chip` are destroyed, so the shared bundle does not outlive what
    // it points to. It may find no bundle left, as after the "no bundle" case below.
    ~WIRELUT_HUB() { WAPL_BUNDLE_SINGLETON::destroy_instance(); }

    // The part must agree with the device the constructor gives to WAPL_CHIP, "MDS20".
    static HUB_SETUP partitioned()
    {
        HUB_SETUP setup;
        setup.design = "partitioned";
        return setup.on_part("MDS20");
    }

    static std::vector<std::string> names(const R9W_DIRECTIVES::SYMBOLS& symbols)
    {
        // Full names carry their scope: a port mapped as "lab_line_7" reads back as
        // "BCM::lab_line_7". The order of the symbols is kept, as the tests compare it.
        std::vector<std::string> out;
        for (BLIX s : symbols) out.push_back(s.get_full_name());
        return out;
    }

    J4H4_PORT_MAP_DB port_maps;
    std::unique_ptr<WAPL_CHIP> chip;
    KRB_ATOM_NODE* lut = nullptr;
    KRB_ATOM_NODE* reg = nullptr;
};

TEST(GandePlacementLocks, WireLutsKeepPlacementAndPorts)
{
    for (const bool modifiable : {true, false}) {
        SCOPED_TRACE(modifiable ? "modifiable partition" : "read-only partition");
        WIRELUT_HUB hub;
        // Set before locking, because it decides whether ports are pinned; the placement lock of
        // the register is expected in both rounds.
        hub.lut->get_parent_netlist()->set_modifiable(modifiable);
        const BOXAL_LOCKED_CONSTRAINT reg_at = hub.place(hub.reg, "FF_X1_Y3_N12");
        // Placed but outside "u_pr", so it must get neither a placement lock nor port pins.
        KRB_ATOM_NODE* outside = hub.atom("din~ibuf");
        hub.place(outside, "IOIBUF_X0_Y2_N0");
        // The register's output is pinned already; that pin stays.
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
        // Pinned before the locking call. The port map offers "lab_out_1" for this terminal, and
        // that name must neither replace nor join this one.
        r9w->set_atom_mapping(*hub.reg->oterms().begin(), BLIX::use(BLIX(1), "kept_port"));

        hub.design->lock_pr_wirelut_location_and_ports();

        // Placed wire-LUTs keep their placement; unplaced ones get no lock.
        EXPECT_EQ(hub.lock_of(hub.reg, CONSTRAINT_SOURCE_PLACEMENT_LOCK), reg_at);
        // The LUT was not placed, yet its ports are pinned in the modifiable round: pinning ports
        // does not depend on having a location.
        EXPECT_FALSE(hub.constraint_of(hub.lut).has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
        EXPECT_FALSE(hub.constraint_of(outside).has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
        // Ports are pinned, in port-map order, only where the netlist may change.
        using NAMES = std::vector<std::string>;
        const NAMES lut_inputs = modifiable ? NAMES{"BCM::lab_line_7", "BCM::lab_line_8"} : NAMES{};
        const NAMES lut_outputs = modifiable ? NAMES{"BCM::lab_out_3"} : NAMES{};
        EXPECT_EQ(WIRELUT_HUB::names(r9w->get_atom_mapping(*hub.lut->iterms().begin())), lut_inputs);
        EXPECT_EQ(WIRELUT_HUB::names(r9w->get_atom_mapping(*hub.lut->oterms().begin())), lut_outputs);
        EXPECT_EQ(WIRELUT_HUB::names(r9w->get_atom_mapping(*hub.reg->oterms().begin())), NAMES{"BCM::kept_port"});
        EXPECT_TRUE(r9w->get_atom_mapping(*outside->oterms().begin()).empty());
    }
}

TEST(GandePlacementLocks, PortPinningNeedsTheBundle)
{
    // Each case after the first withholds exactly one thing the bundle should hold, so the error
    // names that piece: "device" for the chip, "port_map_db" for the maps.
    const struct {
        const char* name;
        bool bundle;
        bool chip;
        bool port_maps;
        const char* error;
    } cases[] = {
        {"no bundle", false, false, false, "bundle"},
        {"no chip", true, false, true, "device"},
        {"no port maps", true, true, false, "port_map_db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WIRELUT_HUB hub;
        // The hub's constructor has already installed a complete bundle, which must go before a
        // case installs its own or none.
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        if (c.bundle)
            WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(
                c.chip ? hub.chip.get() : nullptr, nullptr, c.port_maps ? &hub.port_maps : nullptr));
        // Calls the port step directly, so the outcome does not hang on the wire-LUT assignment or
        // on the netlist being modifiable.
        EXPECT_EQ(internal_error_of([&] { hub.design->lock_atom_ports(hub.lut); }), c.error);
    }
}

TEST(GandePlacementLocks, MetadataLocksPlacedAtoms)
{
    // The second case turns the placement switch on while the metadata switch is off and expects
    // no lock of either kind: the metadata switch governs both.
    const struct {
        const char* name;
        std::vector<std::string> switches_off;
        std::vector<std::string> switches_on;
        bool metadata_locks;  // the marked, placed atom gets a periphery lock
        bool placement_locks; // every placed atom gets a placement lock
    } cases[] = {
        {"default", {}, {}, true, false},
        {"metadata switched off", {"fit_load_r9w_location_constraint"}, {"kz_lock_utpl_to_re_flow"}, false, false},
        {"placements too", {}, {"kz_lock_utpl_to_re_flow"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LOCK_HUB hub;
        for (const std::string& key : c.switches_off) cfg_set_off(key);
        for (const std::string& key : c.switches_on) cfg_set_on(key);
        // The switches are written first and then reloaded, so that GANDE_CONFIG takes up this
        // case's values before the locking call.
        GANDE_CONFIG::reload_for_test();
        KRB_ATOM_NODE* marked = hub.atom("cnt[0]");
        KRB_ATOM_NODE* marked_unplaced = hub.atom("cnt[1]");
        KRB_ATOM_NODE* unmarked = hub.atom("cnt[2]");
        KRB_ATOM_NODE* marked_elsewhere = hub.atom("cnt[3]");
        const BOXAL_LOCKED_CONSTRAINT marked_at = hub.place(marked, "FF_X1_Y1_N10");
        const BOXAL_LOCKED_CONSTRAINT unmarked_at = hub.place(unmarked, "FF_X1_Y2_N13");
        hub.place(marked_elsewhere, "FF_X1_Y3_N14");
        // An atom whose constraint keeps it away from its placement is not
        // locked by the metadata, and nothing is reported for it.
        const BOXAL_LOCATION_CONSTRAINT away(BOXAL_LOCKED_CONSTRAINT::make_region(0, 6, 5, 8, 6), 7);
        // Added after the atom was placed at X1 Y3, outside the region, so the atom carries a
        // location and a constraint that contradict each other.
        hub.design->add_atom_location_constraint(marked_elsewhere->get_id(), away, 7);
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
        for (const KRB_ATOM_NODE* node : {marked, marked_unplaced, marked_elsewhere})
            r9w->set_atom_metadata(node->get_id(), BLIX::use(BLIX(4), "LOCKED"), BLIX::use(BLIX(4), "LOCATION_LOCK"));
        // Messages from building the hub and placing atoms are skipped by counting from here.
        const std::size_t before = hub.fixture.capture.messages.size();

        GANDE_PLACEMENT_LOCKS_TEST_ACCESS::lock_atoms_marked_in_metadata(hub.design);

        const BOXAL_LOCKED_CONSTRAINT none;
        EXPECT_EQ(hub.lock_of(marked, CONSTRAINT_SOURCE_PERIPHERY_LOCK), c.metadata_locks ? marked_at : none);
        // In the last case one atom carries the periphery and the placement lock together; both
        // name the same point and so do not clash.
        EXPECT_EQ(hub.lock_of(marked, CONSTRAINT_SOURCE_PLACEMENT_LOCK), c.placement_locks ? marked_at : none);
        EXPECT_EQ(hub.lock_of(unmarked, CONSTRAINT_SOURCE_PLACEMENT_LOCK), c.placement_locks ? unmarked_at : none);
        EXPECT_FALSE(hub.constraint_of(unmarked).has_source(CONSTRAINT_SOURCE_PERIPHERY_LOCK));
        // A mark without a placement gives nothing to lock, even when placement locks are switched
        // on.
        EXPECT_FALSE(hub.constraint_of(marked_unplaced).has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
        EXPECT_FALSE(hub.constraint_of(marked_elsewhere).has_source(CONSTRAINT_SOURCE_PERIPHERY_LOCK));
        // Only the placement lock of the atom held elsewhere clashes (171006).
        std::vector<int> posted;
        // Collects ids in posting order. Comparing the whole list also catches a duplicate, or a
        // message caused by the metadata lock.
        for (std::size_t i = before; i < hub.fixture.capture.messages.size(); ++i)
            posted.push_back(hub.fixture.capture.messages[i].id);
        EXPECT_EQ(posted, c.placement_locks ? std::vector<int>{171006} : std::vector<int>{});
    }
}

} // namespace
