// Atoms the router made, taken out of the netlist, and the location hints
// of a quickmend compile.
#include "gande_hub_fixture.h"

#include "db_hep/hep_util.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_omz/omz_database.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "kfm_thr/thr_drl.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_molp/molp_place_info.h"
#include "vrl_muv/muv_accessories.h"

#include <gtest/gtest.h>

namespace {

// A small netlist by hand: DRIVER feeds the atom under test, whose output
// feeds the sinks.
struct ROUTER_NETLIST {
    // Declared first and so destroyed last: the destructor still walks the nodes to clear their
    // boundary ids.
    KRB_ATOM_NETLIST netlist;
    // The boundary-port module, loaded for the test alone.
    THR_DRL_HANDLE module = thr_drl_load("db_ksh");
    // Fetched after the module is loaded, which the order of the members guarantees. It may be
    // null, so the destructor checks it.
    KSH_BOUNDARY_PORT_MANAGER* bp = HEP_UTIL::get_boundary_port_manager(false);

    // Builds a lookup-table cell with one output and the given number of inputs, numbered from
    // DB_DATA_A on. The mask decides what the cell is: imask(1, 0) passes its only input on,
    // imask(2, 1) the second of two. router_created sets the bit without which
    // remove_router_created_atom() refuses an atom.
    KRB_ATOM_NODE* cell(const std::string& name, const KRB_LUTMASK& mask, int inputs, bool router_created)
    {
        KRB_ATOM_NODE* node = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
        node->set_instance_name(name);
        node->set_sum_lutmask(mask, false);
        node->create_oterm_by_type(DB_COMB_OUT);
        for (int i = 0; i < inputs; ++i) node->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_DATA_A + i));
        if (router_created) node->set_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM);
        netlist.add_node(node, true);
        return node;
    }
    static KRB_ATOM_OTERM* out(KRB_ATOM_NODE* node) { return node->get_output_term_by_type(DB_COMB_OUT); }
    static KRB_ATOM_ITERM* in(KRB_ATOM_NODE* node, int i)
    {
        return node->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_DATA_A + i));
    }
    // Each fan-out gets a cell of its own, so the tests can tell the loads apart by atom id. The
    // counter runs on between calls, which keeps the names distinct.
    std::vector<KRB_ATOM_ITERM*> sinks(KRB_ATOM_OTERM* source, int count)
    {
        std::vector<KRB_ATOM_ITERM*> result;
        for (int i = 0; i < count; ++i) {
            KRB_ATOM_NODE* sink = cell("sink" + std::to_string(sink_count++), KRB_LUTMASK::imask(1, 0), 1, false);
            source->insert_fanout(in(sink, 0));
            result.push_back(in(sink, 0));
        }
        return result;
    }
    ~ROUTER_NETLIST()
    {
        // Ids are cleared while the module and the nodes both still exist. Only input terminals
        // are covered, so a test that sets an index on an output has to clear it itself.
        if (bp != nullptr)
            for (KRB_ATOM_NODE* node : netlist.nodes(KRB_TRAVERSE::LOCAL))
                for (KRB_ATOM_ITERM* iterm : node->iterms()) bp->set_boundary_port_id(iterm, KSH_OPEN);
        // Comes last, as the ids above are cleared through the module's manager.
        thr_drl_unload(module);
    }
    int sink_count = 0;
};

bool removed(KRB_ATOM_NODE* node) { return GANDE_INCREMENTAL_UTILITY::remove_router_created_atom(node); }

// The change notices the environment hands on: the atoms the timing data
// no longer matches, from a clean start.
struct NOTICES {
    // One manager serves the whole process, so notices from earlier work would still be in it.
    // That is why both the constructor and the destructor reset it.
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint = muv_get_atom_netlist_taint_manager();
    NOTICES() { reset(); }
    ~NOTICES() { reset(); }
    void reset()
    {
        taint->indicate_muv_reflects_atom_netlist_exactly();
        taint->clear_tainted_atom_ids();
    }
    std::set<int> atoms() const { return taint->get_set_of_tainted_atom_ids(); }
};

} // namespace

// Removing a wire means joining its fan-outs to its driver. The wire stays in the netlist, cut
// off, so the tests can still look at its terminals afterwards.
TEST(GandeIncrementalRouterAtoms, WiresHandTheirFanoutsToTheirDriver)
{
    // The first block relies on there being no environment, and ROUTER_NETLIST on loading the
    // module itself. A test that left either behind would show up here.
    ASSERT_EQ(GANDE_ENV::get_env(), nullptr);
    ASSERT_FALSE(thr_drl_is_loaded("db_ksh"));
    {
        // A wire at a partition boundary hands its id to its fan-outs.
        ROUTER_NETLIST n;
        ASSERT_NE(n.bp, nullptr);
        KRB_ATOM_NODE* driver = n.cell("driver", KRB_LUTMASK::imask(1, 0), 1, false);
        KRB_ATOM_NODE* wire = n.cell("wire", KRB_LUTMASK::imask(1, 0), 1, true);
        n.out(driver)->insert_fanout(n.in(wire, 0));
        const std::vector<KRB_ATOM_ITERM*> sinks = n.sinks(n.out(wire), 2);
        n.bp->set_boundary_port_id(n.in(wire, 0), 7);
        // Made after the netlist is wired, so only what the removal causes can be recorded.
        NOTICES notices;
        EXPECT_TRUE(removed(wire));
        for (KRB_ATOM_ITERM* sink : sinks) {
            EXPECT_EQ(sink->get_source(), n.out(driver));
            // Id 7 was on the wire's input. Once the wire is bypassed the boundary lies at the
            // loads, so both of them get it and the wire's own input is set back to KSH_OPEN.
            EXPECT_EQ(n.bp->get_boundary_port_id(sink), 7u);
        }
        EXPECT_EQ(n.bp->get_boundary_port_id(n.in(wire, 0)), KSH_OPEN);
        EXPECT_EQ(n.in(wire, 0)->get_source(), nullptr);
        EXPECT_FALSE(n.out(wire)->has_fanout());
        // Without an environment there is nobody to tell.
        EXPECT_TRUE(notices.atoms().empty());
    }
    {
        // Two inputs, only the second driven: the wire passes the second.
        ROUTER_NETLIST n;
        KRB_ATOM_NODE* driver = n.cell("driver", KRB_LUTMASK::imask(1, 0), 1, false);
        // The mask passes input 1 and input 0 has no driver. Taking the first input without
        // looking at the mask would leave the sink without a source.
        KRB_ATOM_NODE* wire = n.cell("wire", KRB_LUTMASK::imask(2, 1), 2, true);
        n.out(driver)->insert_fanout(n.in(wire, 1));
        const std::vector<KRB_ATOM_ITERM*> sinks = n.sinks(n.out(wire), 1);
        EXPECT_TRUE(removed(wire));
        EXPECT_EQ(sinks[0]->get_source(), n.out(driver));
        EXPECT_EQ(n.in(wire, 1)->get_source(), nullptr);
    }
    {
        // A fan-out already at a boundary can't take a second id.
        ROUTER_NETLIST n;
        KRB_ATOM_NODE* driver = n.cell("driver", KRB_LUTMASK::imask(1, 0), 1, false);
        KRB_ATOM_NODE* wire = n.cell("wire", KRB_LUTMASK::imask(1, 0), 1, true);
        n.out(driver)->insert_fanout(n.in(wire, 0));
        const std::vector<KRB_ATOM_ITERM*> sinks = n.sinks(n.out(wire), 1);
        n.bp->set_boundary_port_id(n.in(wire, 0), 7);
        n.bp->set_boundary_port_id(sinks[0], 8);
        // The wire would hand on id 7, but the sink already has id 8 and can hold only one.
        // Overwriting it would lose a boundary, so this is an internal error.
        EXPECT_EQ(internal_error_of([&] { removed(wire); }),
                  "bp_manager->get_boundary_port_id( fanout_iterm ) == KSH_OPEN");
    }
    {
        // An atom the router did not make is a fault of the caller.
        ROUTER_NETLIST n;
        KRB_ATOM_NODE* user = n.cell("user", KRB_LUTMASK::imask(1, 0), 1, false);
        EXPECT_NE(internal_error_of([&] { removed(user); }).find("KRB_ATOM_BITS_ROUTER_CREATED_ATOM"),
                  std::string::npos);
    }
}

// A constant cell can go only if it has a single fan-out and lies at no partition boundary. Its
// load then carries the constant itself. In the other cases the answer is false and the wiring
// stays as it was.
TEST(GandeIncrementalRouterAtoms, ConstantCellsWithOneFanoutAreTiedOff)
{
    struct CASE {
        const char* what;
        bool vcc;
        int fanouts;
        bool at_boundary;
        bool answer;
    };
    const CASE cases[] = {
        {"constant 1, one fan-out", true, 1, false, true},
        {"constant 0, one fan-out", false, 1, false, true},
        {"constant 1, two fan-outs", true, 2, false, false},
        {"constant 1 at a boundary", true, 1, true, false},
    };
    for (const CASE& c : cases) {
        ROUTER_NETLIST n;
        KRB_ATOM_NODE* constant =
            n.cell("const", c.vcc ? KRB_LUTMASK::get_vcc_mask(1) : KRB_LUTMASK::get_gnd_mask(1), 0, true);
        const std::vector<KRB_ATOM_ITERM*> sinks = n.sinks(n.out(constant), c.fanouts);
        if (c.at_boundary) n.bp->set_bp_index(n.out(constant), 3);
        MSG_CAPTURE capture;
        EXPECT_EQ(removed(constant), c.answer) << c.what;
        if (c.answer) {
            // There is no driver to connect to, so the load ends up without a source and the
            // constant is recorded on the input terminal.
            EXPECT_EQ(sinks[0]->get_source(), nullptr) << c.what;
            EXPECT_EQ(sinks[0]->is_vcc(), c.vcc) << c.what;
            EXPECT_EQ(sinks[0]->is_gnd(), !c.vcc) << c.what;
        } else {
            // A refusal must not leave the job half done: every load still hangs on the constant
            // cell.
            for (KRB_ATOM_ITERM* sink : sinks) EXPECT_EQ(sink->get_source(), n.out(constant)) << c.what;
            EXPECT_TRUE(capture.has_debug("Node " + std::to_string(constant->get_id()) +
                                          " is an unsupported router inserted LUT: const"))
                << c.what;
        }
        // The destructor of ROUTER_NETLIST clears ids on inputs only, so the index set on this
        // output is taken back here, while the module is still loaded.
        n.bp->set_bp_index(n.out(constant), KSH_OPEN);
    }
    // Any other router-made atom stays as it is.
    ROUTER_NETLIST n;
    // A register carries the router's bit but is neither a wire nor a constant. The answer is a
    // plain false, not the internal error that an atom without the bit causes.
    KRB_ATOM_NODE* reg = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
    reg->set_instance_name("reg");
    reg->set_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM);
    n.netlist.add_node(reg, true);
    EXPECT_FALSE(removed(reg));
}

// With an environment, the rewiring tells it which atoms changed: a wire's
// driver and every load, a constant cell's one load.
TEST(GandeIncrementalRouterAtoms, TheEnvironmentHearsOfEveryAtomTheRewiringChanged)
{
    HUB_FIXTURE fixture;
    GANDE_ENV env(fixture.cmp, 0, nullptr);
    // Constructing the environment makes it the current one, which is how the static removal call
    // finds someone to tell.
    ASSERT_EQ(GANDE_ENV::get_env(), &env);
    {
        ROUTER_NETLIST n;
        KRB_ATOM_NODE* driver = n.cell("driver", KRB_LUTMASK::imask(1, 0), 1, false);
        KRB_ATOM_NODE* wire = n.cell("wire", KRB_LUTMASK::imask(1, 0), 1, true);
        n.out(driver)->insert_fanout(n.in(wire, 0));
        const std::vector<KRB_ATOM_ITERM*> sinks = n.sinks(n.out(wire), 2);
        NOTICES notices;
        EXPECT_TRUE(removed(wire));
        // Comparing whole sets also shows what is absent: the wire itself is not reported, only
        // its driver and its two loads.
        EXPECT_EQ(notices.atoms(),
                  (std::set<int>{driver->get_id(), sinks[0]->get_node()->get_id(), sinks[1]->get_node()->get_id()}));
    }
    {
        ROUTER_NETLIST n;
        KRB_ATOM_NODE* constant = n.cell("const", KRB_LUTMASK::get_gnd_mask(1), 0, true);
        const std::vector<KRB_ATOM_ITERM*> sinks = n.sinks(n.out(constant), 1);
        NOTICES notices;
        EXPECT_TRUE(removed(constant));
        // The constant cell had no driver, so the load is the only atom reported.
        EXPECT_EQ(notices.atoms(), (std::set<int>{sinks[0]->get_node()->get_id()}));
    }
}

namespace {

// A quickmend compile's hub whose first three atoms are placed, the second
// of them from the previous compile's post-fit netlist, and a fourth that
// is not placed.
struct HINT_HUB {
    // Declared before the hub, which is built from its compile object and must be destroyed before
    // it.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> hub;
    std::vector<KRB_ATOM_NODE*> atoms;
    GANDE_INCREMENTAL_UTILITY_IMPL::HINT_MAP hints;

    explicit HINT_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        hub = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        const MOLP_PLACE_INFO* place = hub->get_device()->get_place_info();
        // Takes the first four lookup-table cells in traversal order. The tests refer to them by
        // index from then on.
        for (KRB_ATOM_NODE* atom : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (atom != nullptr && !atom->is_box() && atom->is_lcell_comb() && atoms.size() < 4) atoms.push_back(atom);
        // A constructor can't use ASSERT, so a short list is reported but does not stop anything.
        // The index checks below are there for that case.
        EXPECT_EQ(atoms.size(), 4u);
        for (int i = 0; i < 3 && i < static_cast<int>(atoms.size()); ++i) {
            const int element = atoms[i]->get_default_dev_element();
            // Each atom gets a place of its own: atom 0 is at X2_Y3_N0, atom 1 at X2_Y4_N1 and
            // atom 2 at X2_Y5_N2. The checks on hints rely on these numbers.
            atoms[i]->set_location(element, place->get_global_id(element, 2, 3 + i, i));
        }
        if (atoms.size() >= 4) {
            atoms[1]->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
            atoms[3]->clear_location();
        }
    }
    GANDE_INCREMENTAL_UTILITY_IMPL* impl() const { return hub->get_netlist_reuse_utility()->get_impl(); }
};

} // namespace

TEST(GandeIncrementalHints, CollectionHintsAndUnplacesOnlyChangedPlacedAtoms)
{
    {
        // With this switch on, collecting succeeds but does nothing: no hints, and all three atoms
        // keep their places.
        HINT_HUB h(HUB_SETUP().switch_on("quickmend_use_hints_as_hard_constraints"));
        EXPECT_TRUE(h.impl()->collect_hints_for_postmap_nodes(&h.hints));
        EXPECT_EQ(h.hints.size(), 0u);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(h.atoms[i]->is_placed());
    }
    HINT_HUB h;
    // The database is shared by the whole process. It is emptied here and at the end, so that the
    // fields found below come from this collection only.
    OMZ_DATABASE::reset_for_test();
    MSG_CAPTURE capture;
    EXPECT_TRUE(h.impl()->collect_hints_for_postmap_nodes(&h.hints));
    // Four atoms leave two hints, because atom 1 is a post-fit atom and atom 3 has no place.
    EXPECT_TRUE(capture.has_debug("Quickmend Hints: There are 2 potential location hints"));
    ASSERT_EQ(h.hints.size(), 2u);
    // Atom 0 and atom 2: hinted at their place and unplaced.
    for (int i : {0, 2}) {
        auto hint = h.hints.find(h.atoms[i]);
        ASSERT_NE(hint, h.hints.end()) << i;
        // Number 6 is the source under which the hint is stored, and the constraint is asked for
        // by that number. For atom 2 it gives X 2 and Y 3 + 2 = 5.
        const BOXAL_LOCKED_CONSTRAINT locked = hint->second.get_locked_constraint(6);
        EXPECT_EQ(locked.get_x(), 2) << i;
        EXPECT_EQ(locked.get_y(), 3 + i) << i;
        EXPECT_TRUE(hint->second.get_sources().is_source(6)) << i;
        // The place now lives only in the hint, which leaves the atom free to be placed again.
        EXPECT_FALSE(h.atoms[i]->is_placed()) << i;
    }
    // The post-fit atom keeps its place and gets only the debug fields.
    EXPECT_EQ(h.hints.find(h.atoms[1]), h.hints.end());
    EXPECT_TRUE(h.atoms[1]->is_placed());
    const OMZ_VARIANT* text = OMZ_DATABASE::get_instance()->get_data(h.atoms[1]->get_string_hpath(), 6, 5);
    ASSERT_NE(text, nullptr);
    // This is the place set for atom 1 in the constructor: X 2, Y 3 + 1 and N 1.
    EXPECT_EQ(text->to_string(), "X2_Y4_N1");
    // The unplaced atom gets nothing.
    EXPECT_EQ(h.hints.find(h.atoms[3]), h.hints.end());
    EXPECT_EQ(OMZ_DATABASE::get_instance()->get_data(h.atoms[3]->get_string_hpath(), 6, 5), nullptr);
    OMZ_DATABASE::reset_for_test();
}

// Follows hints from collection into the design's constraints. The blocks depend on their order:
// the last one needs the hint constraint that the second one added.
TEST(GandeIncrementalHints, ApplyCountsOnlyAddedHintsAndHintsNeedQuickmend)
{
    HINT_HUB h;
    // Collecting works here before quickmend is switched on. Only applying the hints depends on
    // that setting.
    ASSERT_TRUE(h.impl()->collect_hints_for_postmap_nodes(&h.hints));
    GANDE_DESIGN* design = h.hub->get_design();
    {
        // Quickmend off: nothing is applied.
        MSG_CAPTURE capture;
        // With quickmend off the call still answers true, so the absence of source 6 on the atom
        // is what shows that nothing was added.
        EXPECT_TRUE(h.impl()->apply_hints_for_postmap_nodes(&h.hints));
        EXPECT_FALSE(design->get_atom_location_constraint(h.atoms[0]->get_id()).get_sources().is_source(6));
    }
    h.fixture.cmp->set_quickmend_compile(true);
    // Atom 2 holds a user constraint elsewhere that the hint may not join.
    design->add_atom_location_constraint(
        h.atoms[2]->get_id(),
        BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(h.atoms[2]->get_default_dev_element(), 9, 9, 0), 7), 7);
    // The user constraint holds atom 2 at X 9, Y 9 while its hint says X 2, Y 5. No place
    // satisfies both, so the hint is left out and the count is 1 although two hints were
    // collected.
    MSG_CAPTURE capture;
    EXPECT_TRUE(h.impl()->apply_hints_for_postmap_nodes(&h.hints));
    EXPECT_TRUE(capture.has_debug("Quickmend Hints: Applied 1 location hints as preferred constraints"));
    EXPECT_TRUE(design->get_atom_location_constraint(h.atoms[0]->get_id()).get_sources().is_source(6));
    EXPECT_FALSE(design->get_atom_location_constraint(h.atoms[2]->get_id()).get_sources().is_source(6));

    // Hint constraints are fine in a quickmend compile, an internal error
    // in any other.
    EXPECT_TRUE(h.impl()->initialize_qm_state_manager());
    // Atom 0 still has its constraint from source 6. Switching quickmend off now creates the
    // forbidden combination, hint constraints in a compile without quickmend.
    h.fixture.cmp->set_quickmend_compile(false);
    EXPECT_EQ(internal_error_of([&] { h.impl()->initialize_qm_state_manager(); }), "is_quickmend_enabled");
}
