// The periphery-flow adapter: its Tcl scripts sourced in a real
// interpreter, and the location constraints it hands the periphery flow.
#include "fitter/gande/gande_marku_location_constraints.h"
#include "fitter/gande/gande_periphery_flow.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_gen/gen_project.h"
#include "periph_jov/jov_env.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "fitter/gande/gande_device.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "h/kuf_yem_helper_sys.h"
#include "kfm_msg/msg_location_schema.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A Tcl interpreter as the compiler's, whose post_message collects its
// texts in ::posted, and an internal Tcl folder of the test's own.
class GPF_TEST_TCL_FOLDER {
public:
    // The folder and its package index are written before the folder is made known, so no script
    // lookup can see it half filled. Folder and interpreter are settings of the whole process, so
    // only one object of this class may live at a time.
    GPF_TEST_TCL_FOLDER()
    {
        m_dir = std::filesystem::temp_directory_path() / ("veltrim_ptcl_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // The stub lets scripts that require the ptcl package load, without bringing in any of the
        // package's code.
        write("pkgIndex.tcl", "package ifneeded ptcl 1.0 [list package provide ptcl 1.0]\n");
        gen_set_tcl_internal_dir(m_dir.string());
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        btcl_set_interpreter(m_interp);
        // Replaces the compiler's command with one that appends each text to a list, so texts with
        // spaces or braces stay separate elements.
        Tcl_Eval(m_interp, "set ::posted {}; proc post_message {text} { lappend ::posted $text }");
    }
    ~GPF_TEST_TCL_FOLDER()
    {
        // The compiler must forget the interpreter before it is deleted, or it would hold a
        // dangling pointer.
        btcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        gen_set_tcl_internal_dir("");
        // The overload with an error code does not throw, which matters in a destructor; a folder
        // that cannot be removed is simply left.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(m_dir / name) << text; }
    // Takes the name without its extension, which is added from the type, while write needs the
    // full file name.
    std::string path_of(const std::string& name) const { return gen_get_tcl_internal_fullpath(name, GEN_EXTENSION_TYPE_TCL); }
    std::string var(const char* name) const
    {
        // Tcl gives a null pointer for a variable that was never set. It is turned into an empty
        // string, so a test cannot tell unset from empty.
        const char* value = Tcl_GetVar(m_interp, name, TCL_GLOBAL_ONLY);
        return value != nullptr ? value : "";
    }
    std::string eval(const char* script) const
    {
        // When the script fails, the result is Tcl's error text, so a failing call shows its
        // reason in the comparison.
        Tcl_Eval(m_interp, script);
        return Tcl_GetStringResult(m_interp);
    }
    std::vector<std::string> posted() const
    {
        std::vector<std::string> out;
        // The elements still belong to the interpreter's list, so they are copied into strings
        // before returning. A missing or malformed list gives an empty result.
        Tcl_Obj* list = Tcl_GetVar2Ex(m_interp, "posted", nullptr, TCL_GLOBAL_ONLY);
        int n = 0;
        Tcl_Obj** items = nullptr;
        if (list != nullptr && Tcl_ListObjGetElements(m_interp, list, &n, &items) == TCL_OK)
            for (int i = 0; i < n; ++i) out.emplace_back(Tcl_GetString(items[i]));
        return out;
    }

private:
    std::filesystem::path m_dir;
    Tcl_Interp* m_interp = nullptr;
};

TEST(GandePeripheryFlow, AFailingScriptIsReportedAndTheNextOneSourced)
{
    GPF_TEST_TCL_FOLDER tcl;
    // The error text closes the console line's braces and tries to run a
    // command: it must be shown as it is.
    tcl.write("ptcl_utilities.tcl", "set ::ran_before 1\nerror \"\\} \\[set ::ran 1; exit 3\\] \\{\"\n");
    // The second script does nothing but leave a mark, which proves that the failure of the first
    // did not end the sourcing.
    tcl.write("ptcl_zud_gui.tcl", "set ::gui_sourced 1\n");
    MSG_CAPTURE capture;
    GANDE_PERIPHERY_FLOW::source_periphery_tcl_scripts();
    // The failure is reported through the Tcl command and not through the message system.
    EXPECT_TRUE(capture.messages.empty());
    const std::string rule = "*******************************************************************";
    // Four separate texts are expected: a rule, the heading with the script's full path, the error
    // text character for character, and the rule again.
    EXPECT_EQ(tcl.posted(), (std::vector<std::string>{rule,
                                                       "Error found while sourcing \"" + tcl.path_of("ptcl_utilities") + "\":",
                                                       "} [set ::ran 1; exit 3] {", rule}));
    // The script ran up to its error: the variable set on its first line is there.
    EXPECT_EQ(tcl.var("ran_before"), "1");
    // Had the bracketed part of the error text been evaluated while reporting, this variable would
    // be 1 and the exit command would have followed.
    EXPECT_EQ(tcl.var("ran"), "");
    EXPECT_EQ(tcl.var("gui_sourced"), "1");
}

TEST(GandePeripheryFlow, TheShippedScriptsSourceCleanly)
{
    GPF_TEST_TCL_FOLDER tcl;
    // Changes only the script folder; the interpreter and its collecting post_message stay, so an
    // error in a shipped script would appear in the posted list.
    gen_set_tcl_internal_dir("");
    MSG_CAPTURE capture;
    GANDE_PERIPHERY_FLOW::source_periphery_tcl_scripts();
    EXPECT_TRUE(tcl.posted().empty());
    EXPECT_TRUE(capture.messages.empty());
    // The scripts' helpers are there.
    EXPECT_EQ(tcl.eval("::ptcl::location_name 3 4 5"), "X3_Y4_N5");
    // Each entry is a name followed by x, y and n. The lines come out sorted by name, so a
    // precedes b although it was given second, and the braces are Tcl's quoting of elements with
    // spaces.
    EXPECT_EQ(tcl.eval("::ptcl::zud_gui::placement_lines {{b 1 2 0} {a 0 0 1}}"), "{a @ X0_Y0_N1} {b @ X1_Y2_N0}");
}

TEST(GandeMarkuLocationConstraints, APreviousNameKeepsItsFirstGid)
{
    // The class keeps state beyond its objects, so it is reset before a test relies on a fresh
    // start.
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::reset_for_test();
    // A null hub is enough here, because the test only uses the table of names and gids.
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL constraints(nullptr);
    EXPECT_FALSE(constraints.has_previous_placement());
    constraints.add_previous_gid("top|io_a", 12);
    constraints.add_previous_gid("top|io_a", 40);
    EXPECT_EQ(constraints.get_previous_gid("top|io_a"), 12u);
    // An unknown name gives the largest 32-bit value, 2^32 - 1, so callers must compare with it
    // before using the gid.
    EXPECT_EQ(constraints.get_previous_gid("top|io_b"), 4294967295u);
    EXPECT_TRUE(constraints.has_previous_placement());
}

// A compile with the adapter's location constraints and a periphery model
// of the test's own.
struct GPF_TEST_CONSTRAINT_HUB {
    // The order matters: the hub needs the compile from the fixture, and the constraints are given
    // the finished hub and are created once the periphery model exists.
    explicit GPF_TEST_CONSTRAINT_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::reset_for_test();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        JOV_ENV::create()->make_model();
        constraints = std::make_unique<GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL>(env.get());
        place = env->get_device()->get_place_info();
    }
    ~GPF_TEST_CONSTRAINT_HUB()
    {
        // Taken down in the reverse order, because the constraints hold a pointer to the hub and
        // work with the periphery model.
        constraints.reset();
        JOV_ENV::destroy();
        env.reset();
        GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::reset_for_test();
    }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    // The source is passed twice, inside the constraint and as an argument of its own, and the two
    // must agree. RegionsOfAtoms counts on a later call with the same source taking the place of
    // the earlier constraint.
    void constrain(const KRB_ATOM_NODE* node, const BOXAL_LOCKED_CONSTRAINT& locked, int source) const
    {
        env->get_design()->add_atom_location_constraint(node->get_id(), BOXAL_LOCATION_CONSTRAINT(locked, source), source);
    }
    // The first block with an element, and a second block.
    const MOLP_PLACE_BLOCK* block(int skip = 0) const
    {
        // The skip count drops only for blocks that have an element, since the test for it comes
        // last in the condition. With skip 1 the first such block lowers it to 0 and the second is
        // returned; if there are too few, the result is null.
        for (std::size_t i = 0; i < place->get_num_grid_blocks(); ++i) {
            const MOLP_PLACE_BLOCK* b = place->get_place_block(MOLP_GID(i));
            if (b != nullptr && b->get_element_enum() != 0 && skip-- == 0) return b;
        }
        return nullptr;
    }
    // Owned by the JOV_ENV singleton, so the pointer must not be used after the destructor has
    // destroyed it.
    ZUD_DEVICE* zud() const { return JOV_ENV::get()->get_device(); }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    std::unique_ptr<GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL> constraints;
    // Borrowed from the hub's device; not to be used once env is gone.
    const MOLP_PLACE_INFO* place = nullptr;
};

// One hub serves the whole test, and the same region object is passed to each call. A call must
// therefore overwrite everything the one before it left, which several of the checks depend on.
TEST(GandeMarkuLocationConstraints, RegionsOfAtoms)
{
    GPF_TEST_CONSTRAINT_HUB hub;
    ASSERT_NE(hub.env->get_design(), nullptr);
    KRB_ATOM_NODE* pad = hub.atom("clk");
    KRB_ATOM_NODE* other = hub.atom("en");
    ASSERT_TRUE(pad != nullptr && other != nullptr);
    std::vector<ZUD_BBOX> boxes;

    // Without a user region: one huge box; with one: that box.
    hub.constraints->get_allowed_bboxes(boxes, pad);
    EXPECT_EQ(boxes, std::vector<ZUD_BBOX>{ZUD_BBOX::huge_box()});
    // The four numbers after the leading 0 are the corners, so the user region 1, 2, 5, 6 comes
    // back as the box (1, 2, 5, 6).
    hub.constrain(pad, BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 2, 5, 6), CONSTRAINT_SOURCE_USER_REGION);
    hub.constraints->get_allowed_bboxes(boxes, pad);
    EXPECT_EQ(boxes, std::vector<ZUD_BBOX>{ZUD_BBOX(1, 2, 5, 6)});

    // A block location with one descendant of the cell's type gives that
    // descendant; with two, no location (the region is the block's box).
    const MOLP_PLACE_BLOCK* block = hub.block();
    ASSERT_NE(block, nullptr);
    const MOLP_GID block_gid = hub.place->get_global_id(block->get_element_enum(), block->get_x(), block->get_y(), 0);
    ASSERT_NE(block_gid, MOLP_ILLEGAL_GID);
    const ZUD_SYMBOL pin = ZUD_SYMBOL::use("test_pin");
    ZUD_LOCATION* at = hub.zud()->create_location(ZUD_SYMBOL::use("test_block"), "block");
    // The payload is the link between the two models: a periphery location stands for the place
    // block whose gid it carries.
    at->set_payload(block_gid);
    ZUD_LOCATION* first = hub.zud()->create_location(pin, "pin0");
    first->set_payload(900001);
    at->add_child(first);
    // The cell has the same type symbol as the child location, and its payload is the atom's id.
    // The first lets the child be matched, the second leads from the cell to the atom's
    // constraint.
    ZUD_CELL* cell = JOV_ENV::get()->get_design()->create_cell(pin, "en_cell");
    cell->set_payload(other->get_id());
    // The last coordinate is -1, so the constraint names the block but no position within it. That
    // is why a descendant has to be searched for.
    hub.constrain(other, BOXAL_LOCKED_CONSTRAINT(block->get_element_enum(), block->get_x(), block->get_y(), -1),
                  CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    // Either way the constraint carries where the atom was declared.
    other->get_instance_name()->set_source_location(std::make_unique<MSG_LOCATION_SCHEMA>("top.v", 7));
    ZUD_REGION_CONSTRAINT region;
    hub.constraints->get_cell_region_constraint(cell, region);
    EXPECT_EQ(region.location(), first);
    ASSERT_NE(region.message_location(), nullptr);
    EXPECT_EQ(region.message_location()->get_source().get_string(), "top.v");
    EXPECT_EQ(region.message_location()->get_schema().get_line(), 7);
    // With a second child of the same type the choice is no longer unique, so the answer must
    // change from a location to a box.
    ZUD_LOCATION* second = hub.zud()->create_location(pin, "pin1");
    second->set_payload(900002);
    at->add_child(second);
    hub.constraints->get_cell_region_constraint(cell, region);
    // The region still held the first child from the call before, so this also shows that the old
    // location is cleared.
    EXPECT_EQ(region.location(), nullptr);
    EXPECT_EQ(region.bboxes().size(), 1u);
    ASSERT_NE(region.message_location(), nullptr);
    EXPECT_EQ(region.message_location()->get_schema().get_line(), 7);
    // An unconstrained atom's region carries none.
    KRB_ATOM_NODE* unconstrained = hub.atom("q[0]");
    ASSERT_NE(unconstrained, nullptr);
    unconstrained->get_instance_name()->set_source_location(std::make_unique<MSG_LOCATION_SCHEMA>("top.v", 9));
    // The atom does have a source location of its own; the region must not pass it on, nor keep
    // the one from the previous call.
    hub.constraints->get_atom_region_constraint(unconstrained, region);
    EXPECT_TRUE(region.is_unconstrained());
    EXPECT_EQ(region.message_location(), nullptr);

    // An exact constraint on an atom placed elsewhere is an internal error.
    KRB_ATOM_NODE* reset_pin = hub.atom("clr_n");
    ASSERT_NE(reset_pin, nullptr);
    const MOLP_PLACE_BLOCK* b2 = hub.block(1);
    ASSERT_NE(b2, nullptr);
    const MOLP_PLACE_BLOCK* elsewhere = nullptr;
    // Starts at 2 because block 1 is the constrained one. The block sought must differ in x or y,
    // so that it is really another place and not one stacked at the same coordinates.
    for (int i = 2; elsewhere == nullptr && hub.block(i) != nullptr; ++i)
        if (hub.block(i)->get_x() != b2->get_x() || hub.block(i)->get_y() != b2->get_y()) elsewhere = hub.block(i);
    ASSERT_NE(elsewhere, nullptr);
    const MOLP_GID exact = b2->get_global_id();
    // Without a periphery location carrying this gid, the exact constraint would have nothing to
    // resolve to.
    hub.zud()->create_location(ZUD_SYMBOL::use("test_block"), "exact")->set_payload(exact);
    hub.constrain(reset_pin, BOXAL_LOCKED_CONSTRAINT(b2->get_element_enum(), b2->get_x(), b2->get_y(), b2->get_z()),
                  CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    // First the agreeing case: the atom sits exactly where the constraint says, and a location is
    // returned.
    reset_pin->set_location(b2->get_element_enum(), exact);
    hub.constraints->get_atom_region_constraint(reset_pin, region);
    EXPECT_NE(region.location(), nullptr);
    // Now only the placement changes while the constraint stays, so the error below comes from the
    // mismatch alone.
    reset_pin->set_location(elsewhere->get_element_enum(), elsewhere->get_global_id());
    EXPECT_EQ(internal_error_of([&] { hub.constraints->get_atom_region_constraint(reset_pin, region); }),
              "existing_placement == atom_gid");
    // Blocks nest: a placement inside the constrained block, or on the block
    // that holds the constrained one, is the constraint's place, and the
    // atom keeps its own.
    const MOLP_PLACE_BLOCK* inner = nullptr;
    // Looks for a block whose container has an element too, as both ends of the pair are used in a
    // constraint.
    for (int i = 0; inner == nullptr && hub.block(i) != nullptr; ++i)
        if (hub.block(i)->get_container_block() != nullptr && hub.block(i)->get_container_block()->get_element_enum() != 0)
            inner = hub.block(i);
    ASSERT_NE(inner, nullptr);
    const MOLP_PLACE_BLOCK* outer = inner->get_container_block();
    // A location is added only if none carries the gid yet, because one of the two blocks may
    // already have been given one above.
    for (const MOLP_PLACE_BLOCK* b : {inner, outer})
        if (hub.zud()->get_location_by_payload(static_cast<long long>(b->get_global_id())) == nullptr)
            hub.zud()->create_location(ZUD_SYMBOL::use("test_block"), "nested")->set_payload(b->get_global_id());
    const auto constrain_exactly = [&](const MOLP_PLACE_BLOCK* b) {
        hub.constrain(reset_pin, BOXAL_LOCKED_CONSTRAINT(b->get_element_enum(), b->get_x(), b->get_y(), b->get_z()),
                      CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    };
    // Constraint on the outer block, atom in the inner one: the result is the inner gid, the place
    // the atom already has, and no error is raised.
    constrain_exactly(outer);
    reset_pin->set_location(inner->get_element_enum(), inner->get_global_id());
    hub.constraints->get_atom_region_constraint(reset_pin, region);
    ASSERT_NE(region.location(), nullptr);
    EXPECT_EQ(region.location()->payload(), static_cast<long long>(inner->get_global_id()));
    // The other way round: constraint on the inner block, atom on the outer one, and again the
    // atom's own place wins.
    constrain_exactly(inner);
    reset_pin->set_location(outer->get_element_enum(), outer->get_global_id());
    hub.constraints->get_atom_region_constraint(reset_pin, region);
    ASSERT_NE(region.location(), nullptr);
    EXPECT_EQ(region.location()->payload(), static_cast<long long>(outer->get_global_id()));
    // (the constraint of the block placed elsewhere, again)
    hub.constrain(reset_pin, BOXAL_LOCKED_CONSTRAINT(b2->get_element_enum(), b2->get_x(), b2->get_y(), b2->get_z()),
                  CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    // A pipelining register of the routing fabric keeps its place whatever
    // the constraint names.
    MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    // The die data is shared by the process, so the test remembers whether the routing part was
    // loaded and unloads it only if it was not.
    const bool route_was_loaded = die->is_data_loaded(MOLP_DIE_DATA_ROUTE);
    ASSERT_TRUE(die->load(MOLP_DIE_DATA_ROUTE, ""));
    // The range of gids must not be empty, as its first entry is used without a check.
    const MOLP_GID utpl = *die->get_route_info()->gids(282).begin();
    ZUD_LOCATION* routed = hub.zud()->create_location(ZUD_SYMBOL::use("test_block"), "utpl");
    routed->set_payload(utpl);
    // The constraint names b2 again, a combination that raised an internal error with an ordinary
    // block. Here the atom's gid is one of the routing fabric, and its place is kept instead.
    reset_pin->set_location(elsewhere->get_element_enum(), utpl);
    hub.constraints->get_atom_region_constraint(reset_pin, region);
    EXPECT_EQ(region.location(), routed);
    // Cleared before the routing data may be unloaded, so the atom does not keep a gid that
    // belongs to unloaded data.
    reset_pin->clear_location();
    if (!route_was_loaded) die->unload(MOLP_DIE_DATA_ROUTE);
}

// A previous periphery placement read from the database: two atoms of one
// name keep the first gid, core atoms and unplaced atoms are left out, and
// a missing or damaged file leaves the gids as they were.
TEST(GandeMarkuLocationConstraints, PreviousPeripheryPlacementFromTheDatabase)
{
    HUB_SETUP setup;
    // The switch has to be on when the constraints object is constructed, as that is when the
    // previous placement is read.
    setup.switch_on("reload_periphery_placement");
    HUB_FIXTURE fixture(setup);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("veltrim_zud_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The placement file is written to and read from the project folder, so it is pointed at a
    // temporary one for the test.
    gen_set_project_dir(folder.string());
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::reset_for_test();
    {
        GANDE_ENV env(fixture.cmp, 0, nullptr);
        const std::string root = fixture.cmp->get_cap_inst()->get_name();
        auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("counter"));
        auto netlists = design->release_netlists();
        // The list in netlists owns the netlist; this pointer only borrows it.
        KRB_ATOM_NETLIST* previous = netlists.front().get();
        std::vector<KRB_ATOM_NODE*> pads, cores;
        for (KRB_ATOM_NODE* atom : previous->get_raw_node_list()) {
            // The example's own locations are removed, so that only the four atoms placed below
            // count as placed.
            atom->clear_location();
            (atom->is_io_pad() ? pads : cores).push_back(atom);
        }
        // Atoms that are not I/O pads need not be core atoms, so the rest is filtered to have a
        // true core atom for the case that must be left out.
        cores.erase(std::remove_if(cores.begin(), cores.end(), [](KRB_ATOM_NODE* a) { return !gande_is_core_atom(a); }),
                    cores.end());
        ASSERT_TRUE(pads.size() >= 3 && !cores.empty());
        pads[0]->set_instance_name(root + "|io_a");
        pads[0]->set_location(1, 11);
        // The same name as pads[0] but gid 12; the lookup below must still give 11.
        pads[1]->set_instance_name(root + "|io_a");
        pads[1]->set_location(1, 12);
        pads[2]->set_instance_name("io_b"); // a path without the top name
        pads[2]->set_location(1, 13);
        cores[0]->set_instance_name(root + "|core");
        cores[0]->set_location(1, 14);
        KRB_DB_ENTRIES entries;
        entries.get_chip_db_entry()->set_atom_netlist(previous);
        const std::string name = fixture.cmp->get_revision_name();
        ASSERT_TRUE(KUF_YEM<KRB_DB_ENTRIES>::write_file(&entries, name, KUF_TYPE_ZUD, 0, 0));
        // The entry must let go of the netlist before it is destroyed, as the netlist belongs to
        // netlists.
        entries.get_chip_db_entry()->set_atom_netlist(nullptr);

        const GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL loaded(&env);
        // Four atoms were placed but two names remain: io_a once with its first gid, and io_b. The
        // core atom is dropped, and names are looked up without the top name in front.
        EXPECT_EQ(loaded.get_num_previous_gids(), 2u);
        EXPECT_EQ(loaded.get_previous_gid("io_a"), 11u);
        EXPECT_EQ(loaded.get_previous_gid("io_b"), 13u);
        EXPECT_EQ(loaded.get_previous_gid("core"), 4294967295u);

        // A damaged file reads nothing and leaks nothing.
        const std::string file = KUF_YEM<KRB_DB_ENTRIES>::segment_filename(name, KUF_TYPE_ZUD);
        // Cut to half its length, the file still exists and opens but ends too early.
        std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
        const GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL damaged(&env);
        // Zero also shows that the gids read by the object above do not carry over to a new one.
        EXPECT_EQ(damaged.get_num_previous_gids(), 0u);
        std::filesystem::remove(file);
        const GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL missing(&env);
        EXPECT_EQ(missing.get_num_previous_gids(), 0u);
    }
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::reset_for_test();
    gen_set_project_dir("");
    std::filesystem::remove_all(folder);
}

TEST(GandeMarkuLocationConstraints, FastRecompileExemptsPlacementLockedAtoms)
{
    struct CASE {
        bool quickmend;
        bool trait_139;
        int port_type;
        bool constrained;
    };
    // Only the second case is exempt: a fast recompile, without trait 139, on an atom of port type
    // 0. Each other case changes one of these conditions, and that alone brings the constraint
    // back.
    for (const CASE c : {CASE{false, false, 0, true}, CASE{true, false, 0, false}, CASE{true, true, 0, true},
                         CASE{true, false, 3, true}}) {
        HUB_SETUP setup;
        // Traits belong to the setup, so they must be added before the hub is built from it.
        if (c.trait_139) setup.add_traits.push_back(139);
        GPF_TEST_CONSTRAINT_HUB hub(setup);
        // Set after the constraints object exists, so this works only because the flag is read at
        // each query and not stored by the constructor.
        hub.fixture.cmp->set_quickmend_compile(c.quickmend);
        KRB_ATOM_NODE* pad = hub.atom("clk");
        ASSERT_NE(pad, nullptr);
        hub.env->get_boundary_port_manager()->set_bp_type(pad, c.port_type);
        hub.constrain(pad, BOXAL_LOCKED_CONSTRAINT(0, 2, 3, 0), 13);
        // Given to the atom in every case, so that a missing message location below can only come
        // from the exemption.
        pad->get_instance_name()->set_source_location(std::make_unique<MSG_LOCATION_SCHEMA>("top.v", 3));
        ZUD_REGION_CONSTRAINT region;
        hub.constraints->get_atom_region_constraint(pad, region);
        EXPECT_EQ(!region.is_unconstrained(), c.constrained) << c.quickmend << c.trait_139 << c.port_type;
        // An exempt atom's source location goes with its constraint.
        EXPECT_EQ(region.message_location() != nullptr, c.constrained);
        // A fast recompile has a previous placement even with no gids.
        EXPECT_EQ(hub.constraints->has_previous_placement(), c.quickmend);
        hub.env->get_boundary_port_manager()->set_bp_type(pad, 0);
    }
}

} // namespace
