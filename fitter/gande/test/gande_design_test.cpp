/*
 * Drives a GANDE_DESIGN, reached through a hub built on a fixture compile, and checks its atom
 * table, pin numbering, netlist cookie, text dumps and the message about blocks the device cannot
 * host. Tests that swap out the netlist detach its atoms with take_all_atoms, which makes the test
 * their owner, and hand them back with add_node at the end. The table is a snapshot: after atoms
 * are added, removed or renumbered, load_basic_atom_information has to run before lookups by id
 * reflect the change. The cookie follows the netlist as it stands, so some tests read it straight
 * after an edit without a reload.
 */
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_instance_name.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "kfm_msg/msg_location_schema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

// The hub is built on the fixture's compile, so callers declare the fixture first; locals are
// destroyed in reverse order and the hub goes before the compile it points to.
std::unique_ptr<GANDE_ENV> gande_design_make_hub(HUB_FIXTURE& f)
{
    return std::make_unique<GANDE_ENV>(f.cmp, 0, nullptr);
}

// Takes every atom out of the netlist and hands them to the caller.
std::vector<std::unique_ptr<KRB_ATOM_NODE>> take_all_atoms(KRB_ATOM_NETLIST* netlist)
{
    // The pointers are copied first because delete_node changes the node collection that would
    // otherwise be walked at the same time.
    std::vector<KRB_ATOM_NODE*> atoms(netlist->nodes().begin(), netlist->nodes().end());
    std::vector<std::unique_ptr<KRB_ATOM_NODE>> owned;
    for (KRB_ATOM_NODE* atom : atoms) {
        // delete_node takes the atom out of the netlist without freeing it, so the unique_ptr on
        // the next line becomes its owner. An atom returned later must be released from that
        // pointer, or it would be freed twice.
        netlist->delete_node(atom);
        owned.emplace_back(atom);
    }
    return owned;
}

} // namespace

// Walks the full hierarchy and checks both directions of the mapping, id to node and node to id,
// then the count and the debug name of one atom.
TEST(GandeDesign, IndexesEveryAtomByIdAndNamesIt)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    auto hub = gande_design_make_hub(f);
    GANDE_DESIGN* design = hub->get_design();
    int count = 0;
    for (KRB_ATOM_NODE* atom : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        ++count;
        EXPECT_EQ(design->get_krb_atom_node(atom->get_id()), atom);
        EXPECT_EQ(design->get_atom_id(atom), static_cast<std::uint32_t>(atom->get_id()));
    }
    EXPECT_EQ(design->get_num_atoms(), count);
    // Right after construction both forms of the query must give the same highest id.
    EXPECT_EQ(design->get_max_atom_id(false), design->get_max_atom_id(true));

    // The debug name: short name, then "(", element debug text, "_", id, ")".
    const int id = (*std::next(hub->get_atom_netlist()->nodes().begin(), 7))->get_id();
    // The element text comes from the atom's default element, so the expected name does not depend
    // on the atom being placed.
    const std::string element = hub->get_device()->get_dev_element_string(
        design->get_krb_atom_node(id)->get_default_dev_element(), true);
    EXPECT_EQ(design->get_atom_debug_name(id), design->get_atom_name(id) + "(" + element + "_" + std::to_string(id) + ")");
    EXPECT_EQ(design->get_atom_debug_name(id).find(' '), std::string::npos);
}

// Covers the three states of the id table: holes between ids, two atoms claiming one id, and no
// atoms at all. The netlist is edited by hand, and each edit is followed by a reload.
TEST(GandeDesign, SparseAndDuplicateIds)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    auto hub = gande_design_make_hub(f);
    GANDE_DESIGN* design = hub->get_design();
    KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
    auto owned = take_all_atoms(netlist);
    ASSERT_GT(owned.size(), 10u);
    // Two atoms stay, renumbered 0 and 10.
    const int next = KRB_ATOM_NODE::get_next_id();
    // reset_id takes its value from the class-wide counter, so setting the counter to 0 and then
    // to 10 gives the two atoms exactly those ids.
    KRB_ATOM_NODE::reset_next_id(0);
    owned[0]->reset_id();
    KRB_ATOM_NODE::reset_next_id(10);
    owned[1]->reset_id();
    // The counter goes back to its saved value so that atoms created later do not start again from
    // 11.
    KRB_ATOM_NODE::reset_next_id(next);
    // release() leaves owned[0] and owned[1] null, which is why the loop that returns the atoms at
    // the end tests each pointer.
    netlist->add_node(owned[0].release());
    netlist->add_node(owned[1].release());
    design->load_basic_atom_information();
    // With ids 0 and 10 the table has 11 slots, 0 to 10. Slot 5 is a hole and 11 is the first
    // index past the end, which gives the two kinds of bad id tried below.
    EXPECT_EQ(design->get_max_atom_id(false), 10);
    EXPECT_EQ(design->get_krb_atom_node(5), nullptr);
    // A hole is a valid answer for get_krb_atom_node, which returns null, but the name and pin
    // lookups need an atom and stop with an internal error.
    EXPECT_EQ(internal_error_of([&] { design->get_atom_name(5); }), "atom != 0");
    EXPECT_EQ(internal_error_of([&] { design->get_unique_pin_id(5, GANDE_DEVICE::INPUT, 0, 0); }),
              "m_atom_information_vector[atom_id] != 0");
    EXPECT_EQ(internal_error_of([&] { design->get_krb_atom_node(11); }),
              "atom_id >= 0 && atom_id < ((int)m_atom_information_vector.size())");

    // A second atom with id 10 ends the load, naming both.
    KRB_ATOM_NODE* first = design->get_krb_atom_node(10);
    // With the counter at 10, the node created next takes the id that the table already holds for
    // the first atom.
    KRB_ATOM_NODE::reset_next_id(10);
    KRB_ATOM_NODE* twin = KRB_ATOM_FACTORY::create_node(first->get_atom_type(), true);
    KRB_ATOM_NODE::reset_next_id(next);
    twin->set_instance_name("twin");
    netlist->add_node(twin);
    // The load stops with an error here, so the table is not used again until the twin is gone and
    // a new load has run.
    const std::string error = internal_error_of([&] { design->load_basic_atom_information(); });
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the text
    // has this prefix. The names are searched for separately because either atom may be mentioned
    // first.
    EXPECT_EQ(error.rfind("Multiple atoms with id 10 (eg ", 0), 0u) << error;
    EXPECT_NE(error.find("twin"), std::string::npos);
    EXPECT_NE(error.find(first->get_string_hpath()), std::string::npos);
    // Detaching comes before freeing; otherwise the netlist would keep a pointer to a dead node.
    netlist->delete_node(twin);
    delete twin;
    design->load_basic_atom_information();

    // Without atoms: an empty table and no pin ids handed out.
    auto rest = take_all_atoms(netlist);
    design->load_basic_atom_information();
    // The highest id and highest pin id are -1 when there are none, one below the first valid
    // value 0. The cookie is a sum over atoms, so with no atoms it is 0.
    EXPECT_EQ(design->get_max_atom_id(false), -1);
    EXPECT_EQ(design->get_max_assigned_unique_pin_id(GANDE_DEVICE::OUTPUT), -1);
    EXPECT_EQ(design->get_max_assigned_unique_pin_id(GANDE_DEVICE::INPUT), -1);
    EXPECT_EQ(design->get_cookie(), 0u);
    // The atoms return to the netlist, first the two renumbered ones from rest, then those still
    // held in owned.
    for (auto& atom : rest) netlist->add_node(atom.release());
    for (auto& atom : owned)
        if (atom) netlist->add_node(atom.release());
}

// Recomputes from the device how many pin ids the load should have handed out in each direction,
// and collects the ids the terminals really got to show that none is shared.
TEST(GandeDesign, PinIdsAreDenseAndUniquePerDirection)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    auto hub = gande_design_make_hub(f);
    GANDE_DESIGN* design = hub->get_design();
    const GANDE_DEVICE* device = hub->get_device();
    // Index 0 stands for outputs and index 1 for inputs, both here and in seen, matching the
    // values cast to PORT_PIN_DIRECTION below.
    int expected[2] = {0, 0};
    std::set<int> seen[2];
    for (KRB_ATOM_NODE* atom : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const int type = atom->get_wysiwyg_type();
        // Atoms of a type that no sub-location accepts get no pin ids, so counting their pins
        // would make the expected total too high.
        if (device->get_num_sub_locations_which_accept_atoms_of_type(type) <= 0) continue;
        // The total uses the physical pins of the atom's type, not the terminals present on the
        // atom, so unconnected pins take up ids as well.
        for (int dir = 0; dir < 2; ++dir)
            expected[dir] += device->get_num_physical_pins_driving_in_this_direction(
                type, static_cast<GANDE_DEVICE::PORT_PIN_DIRECTION>(dir));
        // insert().second is false when the id is already in the set, so this fails as soon as two
        // terminals share an id.
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) EXPECT_TRUE(seen[0].insert(design->get_unique_pin_id(oterm)).second);
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) EXPECT_TRUE(seen[1].insert(design->get_unique_pin_id(iterm)).second);
    }
    ASSERT_GT(expected[0], 0);
    for (int dir = 0; dir < 2; ++dir) {
        // Ids start at 0 and have no gaps, so N pins give a highest id of N - 1; 12 pins, for
        // example, end at id 11.
        EXPECT_EQ(design->get_max_assigned_unique_pin_id(dir), expected[dir] - 1);
        // rbegin() of an empty set must not be dereferenced, and a direction may have no terminals
        // to show.
        if (!seen[dir].empty()) {
            EXPECT_LT(*seen[dir].rbegin(), expected[dir]);
        }
    }
    // 2 is the first value past the two directions, so the range check has to refuse it.
    EXPECT_EQ(internal_error_of([&] { design->get_max_assigned_unique_pin_id(2); }),
              "port_direction >= 0 && port_direction < GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS");
}

// Shows what the cookie depends on: not on atom ids or their order in the netlist, but on which
// driver feeds an input.
TEST(GandeDesignCookie, SameUnderRenumberingAndOrderChangedByDriverMoves)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    auto hub = gande_design_make_hub(f);
    GANDE_DESIGN* design = hub->get_design();
    KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
    const std::uint64_t cookie = design->get_cookie();
    EXPECT_NE(cookie, 0u);

    // Reversed order and fresh ids.
    auto owned = take_all_atoms(netlist);
    // Walking backwards reverses the order of insertion while reset_id gives each atom a new id,
    // so both are changed in one pass.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        (*it)->reset_id();
        netlist->add_node(it->release());
    }
    design->load_basic_atom_information();
    EXPECT_EQ(design->get_cookie(), cookie);

    // A register's enable moves to another driver.
    KRB_ATOM_NODE* reg = nullptr;
    // The loop has no break, so the last register with an enable input is the one used.
    for (KRB_ATOM_NODE* atom : netlist->nodes())
        if (atom->is_ff() && atom->get_input_term_by_type(DB_ENA) != nullptr) reg = atom;
    ASSERT_NE(reg, nullptr);
    KRB_ATOM_ITERM* ena = reg->get_input_term_by_type(DB_ENA);
    KRB_ATOM_OTERM* old_driver = ena->get_source();
    KRB_ATOM_OTERM* other = reg->get_input_term_by_type(DB_CLK)->get_source();
    // If clock and enable shared a driver, the move would change nothing and the inequality below
    // would prove nothing.
    ASSERT_NE(old_driver, other);
    // The old fan-in is removed before the new one goes in, so the input has one source at a time.
    // No reload follows, so the cookie has to be worked out from the present connections.
    ena->remove_fanin();
    ena->insert_fanin(other);
    EXPECT_NE(design->get_cookie(), cookie);
    ena->remove_fanin();
    ena->insert_fanin(old_driver);
    // Putting the old driver back restores the old value, so the cookie keeps no trace of earlier
    // states.
    EXPECT_EQ(design->get_cookie(), cookie);
}

// Rebuilds the cookie of a tiny netlist from its formula, so a change to any factor, to the
// numbering of terminals or to the treatment of undriven inputs shows up here.
TEST(GandeDesignCookie, ThreeAtomsByHand)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    auto hub = gande_design_make_hub(f);
    KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
    auto old = take_all_atoms(netlist);
    // a -> b.DATA_A; b -> c.DATA_A; c.DATA_B undriven; b placed at index 41.
    KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    KRB_ATOM_NODE* b = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    KRB_ATOM_NODE* c = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    a->set_instance_name("cookie_a");
    b->set_instance_name("cookie_b");
    c->set_instance_name("cookie_c");
    KRB_ATOM_OTERM* a_out = a->create_oterm_by_type(DB_COMB_OUT);
    KRB_ATOM_OTERM* b_out = b->create_oterm_by_type(DB_COMB_OUT);
    a_out->set_instance_name("cookie_a_out");
    b->create_iterm_by_type(DB_DATA_A)->insert_fanin(a_out);
    c->create_iterm_by_type(DB_DATA_A)->insert_fanin(b_out);
    // This input is left without a driver on purpose; it contributes a factor of 1 where a driven
    // input has its driver's name plus 1.
    c->create_iterm_by_type(DB_DATA_B);
    // Only b gets a location. Index 41 gives it the factor 42, while a and c leave the location
    // factor out.
    b->set_location(557, 41);
    for (KRB_ATOM_NODE* atom : {a, b, c}) netlist->add_node(atom);

    const std::uint64_t basic = KRB_ATOM_BASIC_TYPE_LCELL_COMB + 1;
    // The name ids are read back from the atoms, so the expected sum holds whatever ids these
    // names were given.
    const std::uint64_t na = a->get_instance_name_id(), nb = b->get_instance_name_id(), nc = c->get_instance_name_id();
    const std::uint64_t a_out_name = a_out->get_instance_name_id(), b_out_name = b_out->get_instance_name_id();
    // (name + 1)(basic + 1)[(location + 1)] + output names x position x usage
    // + input usage x position x (driver name + 1, or 1).
    const std::uint64_t ha = (na + 1) * basic + a_out_name * 2 * DB_COMB_OUT;
    // Positions start at 2 and run through the outputs and on into the inputs: b's output is at 2
    // and its input at 3. c has no output, so its two inputs take 2 and 3.
    const std::uint64_t hb = (nb + 1) * basic * 42 + b_out_name * 2 * DB_COMB_OUT + DB_DATA_A * 3 * (a_out_name + 1);
    const std::uint64_t hc = (nc + 1) * basic + DB_DATA_A * 2 * (b_out_name + 1) + DB_DATA_B * 3 * 1;
    // The atom values are simply added, in unsigned 64-bit arithmetic that wraps on overflow,
    // which is why netlist order does not matter.
    EXPECT_EQ(hub->get_design()->get_cookie(), ha + hb + hc);

    // The handmade atoms leave the netlist and are freed before the original ones return.
    for (KRB_ATOM_NODE* atom : {c, b, a}) {
        netlist->delete_node(atom);
        delete atom;
    }
    for (auto& atom : old) netlist->add_node(atom.release());
}

// Compares the placement dump with its full expected text, then checks that asking for the cookie
// writes a numbered file while the dump switch is on.
TEST(GandeDesignDump, PlacementFileAndCookieDumps)
{
    HUB_FIXTURE f(HUB_SETUP().switch_on("gande_dump_netlist_cookie"));
    ASSERT_NE(f.cmp, nullptr);
    auto hub = gande_design_make_hub(f);
    GANDE_DESIGN* design = hub->get_design();
    KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
    auto old = take_all_atoms(netlist);
    // Releasing entries 6 and 8 leaves nulls in old, skipped when the rest are returned. The
    // assertion below confirms that both are logic cells.
    KRB_ATOM_NODE* a = old[6].release();
    KRB_ATOM_NODE* b = old[8].release();
    ASSERT_TRUE(a->is_lcell_comb() && b->is_lcell_comb());
    netlist->add_node(a);
    netlist->add_node(b);
    design->load_basic_atom_information();
    // Only b is placed, so the dump has to show one real position and one atom with -1 in all
    // three fields.
    hub->get_device()->place_atom_at_sub_location(1, 2, 3, b->get_id());

    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("gande_dump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "placement.txt").string();
    design->dump_locations_annotated_on_atoms(file.c_str());
    // The dump lists atoms by rising id, whatever order they were added in, so the expected
    // entries are sorted the same way.
    const int first = std::min(a->get_id(), b->get_id()), second = std::max(a->get_id(), b->get_id());
    auto entry = [&](int id) {
        return "Atom #" + std::to_string(id) + ": " + design->get_atom_name(id) + "\n" +
               (id == b->get_id() ? "Placement: X = 1, Y = 2, SUBLOCATION = 3\n\n"
                                  : "Placement: X = -1, Y = -1, SUBLOCATION = -1\n\n");
    };
    const std::string expected =
        "Placement Annotated on Atom Netlist\n"
        "-----------------------------------\n"
        "\n"
        "NOTE #1: The following atom ids and atom names match up with the atom netlist dump\n"
        "         <design name>.post_fit_netlist. To dump this atom netlist, you need\n"
        "         to have 'gande_dump_post_fit_netlist = on' in your veltrim.ini file.\n"
        "\n"
        "NOTE #2: If SUBLOCATION = -1, this implies that the atom actually represents\n"
        "         a composite block and having a sublocation does not make any sense.\n"
        "         This could happen with Vostrim RAMs since they go through a special\n"
        "         operation which converts all RAM slices at an (x, y) location into 1\n"
        "         large RAM atom at that (x, y) location.\n"
        "\n" +
        entry(first) + entry(second);
    EXPECT_EQ(read_file(file), expected);
    // The folder "missing" does not exist, so the file cannot be opened; the dump reports one
    // debug line and returns.
    design->dump_locations_annotated_on_atoms((dir / "missing" / "x.txt").string().c_str());
    EXPECT_EQ(f.debug_lines_with("Error opening ").size(), 1u);

    // Each cookie writes the next numbered dump in the working folder.
    const auto cwd = std::filesystem::current_path();
    // Cookie dumps go to the current folder, which belongs to the whole process. It is changed
    // just for the three calls and restored before any assertion can leave the test.
    std::filesystem::current_path(dir);
    for (int i = 0; i < 3; ++i) design->get_cookie();
    std::filesystem::current_path(cwd);
    std::vector<std::string> dumps;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("cookie_", 0) == 0) dumps.push_back(e.path().filename().string());
    std::sort(dumps.begin(), dumps.end());
    ASSERT_EQ(dumps.size(), 3u);
    // substr(7) drops "cookie_" and stoi stops at the dot, so "cookie_4.dump" gives 4. The first
    // number is read from the files instead of being assumed.
    const int n = std::stoi(dumps[0].substr(7));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(std::find(dumps.begin(), dumps.end(), "cookie_" + std::to_string(n + i) + ".dump"), dumps.end());
    EXPECT_NE(read_file((dir / dumps[0]).string()).find("atom "), std::string::npos);
    std::filesystem::remove_all(dir);

    for (KRB_ATOM_NODE* atom : {a, b}) netlist->delete_node(atom);
    delete a;
    delete b;
    for (auto& atom : old)
        if (atom) netlist->add_node(atom.release());
}

// Checks that the load groups unsupported atoms into one error per element, with the names listed
// below it, and carries on afterwards.
TEST(GandeDesign, AtomsNoLocationAcceptsAreReportedOncePerElement)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    auto hub = gande_design_make_hub(f);
    GANDE_DESIGN* design = hub->get_design();
    KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
    // The hub's own load must not have raised this message, so that the single one counted below
    // comes from the explicit reload.
    ASSERT_EQ(f.count_message(171113), 0);
    // Three probe atoms the device has no block for, two with the same name,
    // and a blackbox, which is exempt.
    std::vector<KRB_ATOM_NODE*> added;
    for (const char* name : {"probe_b", "probe_a", "probe_b"}) {
        added.push_back(KRB_ATOM_FACTORY::create_node(KRB_ATOM_JTAG_ELA_ENUM, true));
        added.back()->set_instance_name(name);
    }
    added.push_back(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
    added.back()->set_instance_name("box");
    for (KRB_ATOM_NODE* atom : added) netlist->add_node(atom);
    design->load_basic_atom_information();

    ASSERT_EQ(f.count_message(171113), 1);
    // The result of find_if can be dereferenced because the count of 1 was asserted just before.
    const MSG_RECORD& error = *std::find_if(f.capture.messages.begin(), f.capture.messages.end(),
                                            [](const MSG_RECORD& r) { return r.id == 171113; });
    EXPECT_EQ(error.severity, 'E');
    EXPECT_EQ(error.text.rfind("The design contains 3 blocks of type ", 0), 0u) << error.text;
    // The headline counts atoms, 3, while the sub-messages list distinct names in sorted order.
    // The atoms probe_b, probe_a, probe_b thus give two lines, probe_a first.
    ASSERT_EQ(error.sub_messages.size(), 2u);
    EXPECT_EQ(error.sub_messages[0].text, "Node name: probe_a");
    EXPECT_EQ(error.sub_messages[1].text, "Node name: probe_b");
    // Still stored, without pin ids.
    for (KRB_ATOM_NODE* atom : added) EXPECT_EQ(design->get_krb_atom_node(atom->get_id()), atom);

    for (KRB_ATOM_NODE* atom : added) {
        netlist->delete_node(atom);
        delete atom;
    }
}

// The same error as in the previous test, but with source files known, so that blocks from library
// files get a different sub-message from the user's own.
TEST(GandeDesign, UnsupportedBlocksFromParameterisedLibrariesAreNamedApart)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    auto hub = gande_design_make_hub(f);
    KRB_ATOM_NETLIST* netlist = hub->get_atom_netlist();
    // Two probes declared in an unmodified library file, one in the user's.
    std::vector<KRB_ATOM_NODE*> added;
    const std::pair<const char*, const char*> probes[] = {
        {"probe_c", "lib/probe_core.v"}, {"probe_a", "lib/probe_core.v"}, {"probe_b", "top.v"}};
    ZAL_NAMESPACE* ns = nullptr;
    for (const auto& [name, file] : probes) {
        added.push_back(KRB_ATOM_FACTORY::create_node(KRB_ATOM_JTAG_ELA_ENUM, true));
        added.back()->set_instance_name(name);
        netlist->add_node(added.back());
        ZAL_INSTANCE_NAME* instance = added.back()->get_instance_name();
        ASSERT_NE(instance, nullptr);
        // The source location ties each probe to a file; the load can then look that file up in
        // the namespace.
        instance->set_source_location(std::make_unique<MSG_LOCATION_SCHEMA>(file, 3));
        ns = instance->get_namespace();
    }
    ASSERT_NE(ns, nullptr);
    // Flag 12 on the file entry is what marks it as an unmodified library file. top.v is entered
    // without it and so counts as the user's. Both must be in place before the load, which raises
    // the message.
    ns->add_source_file("lib/probe_core.v")->set_flag(12);
    ns->add_source_file("top.v");
    hub->get_design()->load_basic_atom_information();

    ASSERT_EQ(f.count_message(171113), 1);
    const MSG_RECORD& error = *std::find_if(f.capture.messages.begin(), f.capture.messages.end(),
                                            [](const MSG_RECORD& r) { return r.id == 171113; });
    EXPECT_EQ(error.text.rfind("The design contains 3 blocks of type ", 0), 0u) << error.text;
    // Library blocks come first and names are sorted within each group: the probes were created as
    // c, a, b and are reported as a, c, then b.
    ASSERT_EQ(error.sub_messages.size(), 3u);
    EXPECT_EQ(error.sub_messages[0].id, 171158);
    EXPECT_EQ(error.sub_messages[0].text, "Node name: probe_a. Implement the design block using soft logic by "
                                          "choosing the relevant option in the related paramcore");
    EXPECT_EQ(error.sub_messages[1].id, 171158);
    EXPECT_EQ(error.sub_messages[1].text.rfind("Node name: probe_c.", 0), 0u);
    EXPECT_EQ(error.sub_messages[2].id, 171159);
    EXPECT_EQ(error.sub_messages[2].text, "Node name: probe_b");

    for (KRB_ATOM_NODE* atom : added) {
        netlist->delete_node(atom);
        delete atom;
    }
}
