/*
 * Tests the check that a routed netlist is legal on the device: how many fan-outs an element may
 * have, which element may drive which, and what stops validation. RE_HUB builds an environment and
 * puts a hand-made netlist into its chip entry; tests then add hops and run validate(), or put
 * questions to the validator interface directly. Wires are looked up in the current device's
 * routing graph, so a hub has to exist before the lookups run. Device data edits and family traits
 * go into HUB_SETUP before the hub is built.
 */
#include "fitter/gande/gande_validate_re_netlist_op.h"
#include "fitter/gande/test/gande_legality_fixture.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <climits>

namespace {

constexpr MOLP_ELEMENT H3 = 271;   // "H_WIRE_SHORT"
constexpr MOLP_ELEMENT V3 = 273;   // "V_WIRE_SHORT"
constexpr std::uint32_t NO_GID = 4294967295u;

// Loads the route data if the die has not done so yet, so the lookups below work whether or not
// the environment has already asked for it.
const MOLP_ROUTE_INFO* route_info()
{
    MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
    return die->get_route_info();
}

// A routing element of KIND with at least one fan-out edge.
const MOLP_ROUTE_ELEMENT* element_with_fanout(MOLP_ELEMENT kind)
{
    // Takes the first match in element order; null means that no element of this kind has an edge,
    // so callers test the result before using it.
    for (const MOLP_ROUTE_ELEMENT* element : route_info()->route_element_ptrs(kind))
        if (element->get_fanout_size() > 0) return element;
    return nullptr;
}

// A routing element that FROM has no edge to.
MOLP_GID gid_without_edge_from(const MOLP_ROUTE_ELEMENT& from)
{
    // find_fanout_edge() gives -1 when there is no edge. The search covers V3 elements and ends in
    // MOLP_ILLEGAL_GID if FROM reaches all of them.
    for (const MOLP_ROUTE_ELEMENT* element : route_info()->route_element_ptrs(V3))
        if (from.find_fanout_edge(element->get_global_id()) == -1) return element->get_global_id();
    return MOLP_ILLEGAL_GID;
}

// A hub with a hand-made routing-element netlist in its chip entry.
struct RE_HUB {
    explicit RE_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        // The order matters: the environment needs the fixture's cmp, and the old netlist pointer
        // must be read before it is replaced. The hand-made netlist is tied to the environment's
        // atom netlist because validation compares the two.
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        entry = env->get_chip_db_entry();
        saved = entry->get_re_netlist();
        netlist.set_associated_atom_netlist(env->get_atom_netlist());
        entry->set_re_netlist(&netlist);
        // Starts the profile counts afresh, so a test can expect exactly one "Validate RE Netlist"
        // call after one validate().
        GEN_PROFILE_BINS::reset_for_test();
    }
    // Runs before the members are destroyed, so the chip entry stops pointing at netlist while
    // that object still exists.
    ~RE_HUB() { entry->set_re_netlist(saved); }
    // A route FROM -> TO.
    void add_hop(MOLP_GID from, MOLP_GID to) { netlist.add_node(from)->add_fanout(netlist.add_node(to)); }
    std::string validate() { return internal_error_of([&] { gande_validate_re_netlist(env.get()); }); }

    // Declared before env so that it is destroyed after it; env is built on fixture.cmp.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    KRB_CHIP_DB_ENTRY* entry = nullptr;
    KRB_RE_NETLIST* saved = nullptr;
    KRB_RE_NETLIST netlist;
};

// The two wires the tests route through: an H3 and a V3 with fan-out.
struct WIRES {
    const MOLP_ROUTE_ELEMENT* h3 = element_with_fanout(H3);
    const MOLP_ROUTE_ELEMENT* v3 = element_with_fanout(V3);
    bool found() const { return h3 != nullptr && v3 != nullptr; }
};

// A hub with this setup refuses a hop that the device graph lacks, while a default hub lets the
// same hop pass.
HUB_SETUP with_edge_checks()
{
    HUB_SETUP setup;
    setup.with_traits({135, 157});
    return setup;
}

} // namespace

TEST(GandeReNetlistValidator, FanoutLimitComesFromIntegerDatum21OfTheElementKind)
{
    struct CASE {
        const char* name;
        std::function<void(const std::filesystem::path&)> edit;
        int expected_h3;
    };
    const CASE cases[] = {
        {"no datum 21 anywhere", [](const std::filesystem::path& d) { remove_element_datum_everywhere(d, "KVS10", "int", "MAX_FANOUT"); },
         INT_MAX},
        {"datum 21 on H3 only",
         [](const std::filesystem::path& d) {
             // Clears the limit for all kinds first, so the 3 written next is the only one left
             // and the V3 wire must still report INT_MAX.
             remove_element_datum_everywhere(d, "KVS10", "int", "MAX_FANOUT");
             edit_element_datum(d, "KVS10", "H_WIRE_SHORT", "int", "MAX_FANOUT", 3);
         },
         3},
    };
    for (const CASE& c : cases) {
        HUB_SETUP setup;
        setup.edit_devices = c.edit;
        RE_HUB hub(setup);
        const GANDE_RE_NETLIST_VALIDATOR_INTERFACE validator(hub.env.get());
        const WIRES wires;
        ASSERT_TRUE(wires.found());
        const MOLP_ROUTE_ELEMENT* h3 = wires.h3;
        const MOLP_ROUTE_ELEMENT* v3 = wires.v3;
        EXPECT_EQ(validator.get_fanout_limit(KRB_RE_NODE(h3->get_global_id())), c.expected_h3) << c.name;
        EXPECT_EQ(validator.get_fanout_limit(KRB_RE_NODE(v3->get_global_id())), INT_MAX) << c.name;
        // A node with NO_GID names no routing element whose limit could be read, so it counts as
        // unlimited.
        EXPECT_EQ(validator.get_fanout_limit(KRB_RE_NODE(NO_GID)), INT_MAX) << c.name;
        EXPECT_TRUE(validator.check_single_driver());
        EXPECT_TRUE(validator.check_driver_terminals());
    }
}

TEST(GandeReNetlistValidator, DriveQuestionFollowsTheDeviceGraph)
{
    HUB_SETUP setup;
    setup.edit_devices = [](const std::filesystem::path& d) {
        // V3 gets the flag and H3 a null in its place, so H3 has to answer from its edges while V3
        // does not.
        edit_element_datum(d, "KVS10", "V_WIRE_SHORT", "bool", "UNCHECKED_FANOUT", true);
        edit_element_datum(d, "KVS10", "H_WIRE_SHORT", "bool", "UNCHECKED_FANOUT", nullptr);
    };
    RE_HUB hub(setup);
    const GANDE_RE_NETLIST_VALIDATOR_INTERFACE validator(hub.env.get());
    const WIRES wires;
    ASSERT_TRUE(wires.found());
    const MOLP_ROUTE_ELEMENT* h3 = wires.h3;
    const MOLP_ROUTE_ELEMENT* v3 = wires.v3;
    const KRB_RE_NODE from_h3(h3->get_global_id());
    const KRB_RE_NODE from_v3(v3->get_global_id());
    // Edge 0 exists because element_with_fanout() returns only elements with at least one fan-out.
    const KRB_RE_NODE edge_end(h3->get_fanout(0));
    const KRB_RE_NODE unrelated(gid_without_edge_from(*h3));
    const KRB_RE_NODE no_gid(NO_GID);
    // Without a real id here, the refusal expected below could come from the missing id instead of
    // the missing edge.
    ASSERT_NE(unrelated.get_global_id(), MOLP_ILLEGAL_GID);

    EXPECT_TRUE(validator.can_drive(from_h3, edge_end));
    EXPECT_FALSE(validator.can_drive(from_h3, unrelated));
    // A kind with the boolean datum 17 drives anything.
    const KRB_RE_NODE not_after_v3(gid_without_edge_from(*v3));
    ASSERT_NE(not_after_v3.get_global_id(), MOLP_ILLEGAL_GID);
    EXPECT_TRUE(validator.can_drive(from_v3, not_after_v3));
    // A node without a global id: only a structured-ASIC family accepts it.
    EXPECT_FALSE(validator.can_drive(no_gid, edge_end));
    EXPECT_FALSE(validator.can_drive(from_h3, no_gid));
    EXPECT_TRUE(validator.require_global_ids());
    EXPECT_FALSE(validator.check_device_edges()); // family trait 157 is off
    CMP_FACADE* cmp = hub.fixture.cmp;
    // Changes the family alone and passes the other values back as they were. The validator was
    // built earlier yet answers differently afterwards, so it must look at the family on each call
    // and not keep it from construction.
    cmp->set_device(static_cast<DEV_FAMILY_ENUM>(34), cmp->get_internal_family(), cmp->get_part(), cmp->get_part_name(),
                    cmp->get_device_enum());
    EXPECT_TRUE(validator.can_drive(no_gid, edge_end));
    EXPECT_FALSE(validator.require_global_ids());
}

TEST(GandeReNetlistValidator, ValidationPassesALegalNetlistAndStopsOnABadOne)
{
    {
        RE_HUB hub(with_edge_checks());
        const MOLP_ROUTE_ELEMENT* h3 = element_with_fanout(H3);
        ASSERT_NE(h3, nullptr);
        hub.add_hop(h3->get_global_id(), h3->get_fanout(0));
        // Counted beforehand because building the hub may itself write debug lines; a legal
        // netlist must add none.
        const std::size_t debug_before = hub.fixture.capture.debug_lines.size();
        EXPECT_EQ(hub.validate(), "");
        EXPECT_EQ(hub.fixture.capture.debug_lines.size(), debug_before); // silent
        EXPECT_EQ(profile_bin_calls("Validate RE Netlist"), 1);

        // A hop the device graph lacks.
        hub.add_hop(h3->get_global_id(), gid_without_edge_from(*h3));
        // The error text is general; the cause goes to the debug lines. The legal hop is still in
        // the netlist, so a single reason shows that just the new hop was refused.
        EXPECT_EQ(hub.validate(), "KRB_RE_NETLIST is not legal");
        const std::vector<std::string> reasons = hub.fixture.debug_lines_with("Reason: ");
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_NE(reasons[0].find("cannot drive"), std::string::npos) << reasons[0];
    }
    {
        // Without trait 157 the graph's edges are not asked.
        RE_HUB hub;
        const MOLP_ROUTE_ELEMENT* h3 = element_with_fanout(H3);
        hub.add_hop(h3->get_global_id(), gid_without_edge_from(*h3));
        EXPECT_EQ(hub.validate(), "");
    }
    {
        // Nothing routed: nothing to check.
        RE_HUB hub;
        // The destructor still restores the saved netlist, so the entry may hold null in the
        // meantime.
        hub.entry->set_re_netlist(nullptr);
        EXPECT_EQ(hub.validate(), "");
    }
    {
        RE_HUB hub;
        KRB_ATOM_NETLIST other;
        // Ties the netlist to an atom netlist other than the environment's; the error text is the
        // condition that failed.
        hub.netlist.set_associated_atom_netlist(&other);
        EXPECT_EQ(hub.validate(), "re_netlist->get_associated_atom_netlist() == atom_netlist");
    }
    EXPECT_EQ(internal_error_of([] { gande_validate_re_netlist(nullptr); }), "env != 0");
}
