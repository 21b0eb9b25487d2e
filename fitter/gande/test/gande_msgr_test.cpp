/*
 * Exercises GANDE_MSGR, a queue of messages, through its whole life: adding messages with atom
 * locations, posting, clearing, nesting, splicing, copying and taking out. The location tests
 * build a small netlist in MSGR_FIXTURE, add messages about its atoms, then drain the messenger
 * with take() and compare the result of locations() with literal lists. Posting is observed
 * through MSG_CAPTURE instead, and hand-over to the PLL usage table through that table's own
 * records. The fixture, the configuration option and the suppression flag change state outside the
 * test objects, so the tests put these back when done.
 */
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"

#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal.h"
#include "fitter_lumo/lumo_pll_usage.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int LOCATION_VARIABLE = 189;

// Name objects stand for their short paths in the test namespace.
class TEST_BINDER : public KRB_INSTANCE_NAME_BINDER {
public:
    // A null namespace gives a null name instead of a dereference.
    ZAL_INSTANCE_NAME* get_instance_name(ZAL_NAMESPACE* name_space, const std::string& hpath) override
    {
        return name_space ? name_space->get_instance_name(hpath) : nullptr;
    }
    std::string get_hpath(const ZAL_INSTANCE_NAME* name) override { return name->get_short_hpath(0); }
};

// A few atoms with names in namespace "top":
//   reg      a register (a WYSIWYG atom); its output terminal is named reg~q
//   port     a boundary port (not WYSIWYG); its output terminal is named port~out
//   lut      a logic cell whose name carries a location assignment
//   pin_a    a pin
//   pin_b    a pin whose name carries a location assignment
struct MSGR_FIXTURE {
    // The initializer installs m_binder and keeps the binder that was there before. The body then
    // creates names and atoms, so the new binder is in force for all of that work.
    MSGR_FIXTURE() : m_previous_binder(krb_set_instance_name_binder(&m_binder))
    {
        reg = make_atom(KRB_ATOM_FF_ENUM, "reg");
        reg->create_oterm_by_type(DB_REG_OUT)->set_instance_name(ns->create_instance_name_from_path("reg~q"));
        // Built by hand because make_atom creates a plain KRB_ATOM_NODE, while this atom has to be
        // the derived boundary port type.
        atoms.push_back(std::make_unique<KRB_ATOM_BOUNDARY_PORT>());
        port = atoms.back().get();
        port->set_instance_name(ns->create_instance_name_from_path("port"));
        port->create_oterm_by_type(DB_PORT_OUT)->set_instance_name(ns->create_instance_name_from_path("port~out"));
        lut = make_atom(KRB_ATOM_LCELL_COMB_ENUM, "lut");
        pin_a = make_atom(KRB_ATOM_QZV_IO_ENUM, "io|pin_a");
        pin_b = make_atom(KRB_ATOM_QZV_IO_ENUM, "io|pin_b");
        // These calls follow the creation of the atoms because assign_location looks each name up
        // by its path. "reg", "port" and "io|pin_a" get no assignment, which the location test
        // relies on.
        assign_location("lut");
        assign_location("io|pin_b");
    }
    // Restoring happens in the destructor body, before the members are destroyed, so the installed
    // pointer does not outlive m_binder.
    ~MSGR_FIXTURE() { krb_set_instance_name_binder(m_previous_binder); }

    KRB_ATOM_NODE* make_atom(KRB_ATOM_TYPE type, const std::string& path)
    {
        atoms.push_back(std::make_unique<KRB_ATOM_NODE>(type));
        atoms.back()->set_instance_name(ns->create_instance_name_from_path(path));
        // The raw pointer stays valid when the vector grows, since only the unique_ptr moves and
        // not the atom. The fixture keeps ownership.
        return atoms.back().get();
    }
    void assign_location(const std::string& path)
    {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, LOCATION_VARIABLE, "X1_Y1");
        // The option is attached to the name, not to the atom. Its presence is what gives "lut"
        // and "io|pin_b" an assignment-editor location.
        ns->create_assignment(info)->create_option(ns->get_instance_name(path), ns.get());
    }
    std::string name_id_of(const std::string& path) const
    {
        // The number is looked up at the time of the call, so expected texts don't depend on the
        // order in which names were created.
        return "name id " + std::to_string(krb_find_instance_name(path));
    }

    // Member order matters here. m_binder must be constructed before m_previous_binder, whose
    // initializer installs it, and ns must precede atoms so that the atoms are destroyed while the
    // namespace still exists.
    TEST_BINDER m_binder;
    KRB_INSTANCE_NAME_BINDER* m_previous_binder;
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    std::vector<std::unique_ptr<KRB_ATOM_NODE>> atoms;
    KRB_ATOM_NODE* reg;
    KRB_ATOM_NODE* port;
    KRB_ATOM_NODE* lut;
    KRB_ATOM_NODE* pin_a;
    KRB_ATOM_NODE* pin_b;
};

// Each location of a message as "<key> = <what it says>", in order.
std::vector<std::string> locations(const MSG_POST& msg)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < msg.get_location_count(); ++i)
        out.push_back(msg.get_location_key(i) + " = " + msg.get_location_schema(i).describe());
    return out;
}

// The messages a messenger holds, taken out of it.
std::vector<std::unique_ptr<MSG_POST>> take(GANDE_MSGR& msgr)
{
    // The messenger hands out raw pointers and gives up the messages. Wrapping each one in a
    // unique_ptr makes the test delete them, and the vector keeps the order of the queue.
    std::list<MSG_POST*> list;
    msgr.take_all_messages(&list);
    std::vector<std::unique_ptr<MSG_POST>> out;
    for (MSG_POST* msg : list) out.emplace_back(msg);
    return out;
}

// The full text expected from msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE for the given argument,
// so tests can tell queued messages apart by a short tag such as "X1".
std::string msg_text(const std::string& location)
{
    return "Can't place nodes assigned to location " + location + " -- multiple nodes assigned to same location";
}

std::vector<std::string> posted_texts(const MSG_CAPTURE& capture)
{
    std::vector<std::string> out;
    for (const MSG_RECORD& record : capture.messages) out.push_back(record.text);
    return out;
}

// Runs a table of add calls, each on a fresh messenger, and compares the complete ordered location
// list. An extra, missing or misplaced location therefore fails the case.
TEST(GandeMsgr, AtomLocationsComeInKindOrderThenTheGenericOne)
{
    MSGR_FIXTURE f;
    const std::string ppl = gen_get_ppl_filename();
    using LOCATE = GANDE_MSGR::LOCATE_TO;
    // These helpers build the "<key> = <description>" strings that locations() returns. The
    // pin-planner key is the project's file name, so it is fetched at run time.
    auto ppl_loc = [&](const std::string& names) { return ppl + " = Pin Planner " + ppl + ": " + names; };
    auto ase_loc = [](const std::string& names) { return "Assignment Editor = Assignment Editor: " + names; };
    auto iname_loc = [](const std::string& path) { return path + " = " + path; };
    // Joins several atoms into one entry: {"lut", "io|pin_b"} gives "temporary_test_loc = Node:
    // name id A, name id B", where A and B are the looked-up numbers.
    auto gen_loc = [&](const std::vector<std::string>& paths) {
        std::string text = "temporary_test_loc = Node: ";
        for (size_t i = 0; i < paths.size(); ++i) text += (i ? ", " : "") + f.name_id_of(paths[i]);
        return text;
    };
    // The ascending order is assignment editor, the two instance-name kinds, then pin planner,
    // with the generic location after them. Without a given kind, each atom starts with the
    // default of its type. With {lut, pin_b}, lut adds instance name, assignment editor, instance
    // name and generic; pin_b then adds its pin-planner and two instance-name locations, while its
    // assignment-editor and generic parts join the entries lut already made. That is why the
    // generic entry stands in the middle of that list.
    struct {
        const char* what;
        std::function<void(GANDE_MSGR&, MSG_POST*)> add;
        std::vector<std::string> expected;
    } const cases[] = {
        {"a pin takes the pin-planner location first",
         [&](GANDE_MSGR& m, MSG_POST* msg) { m.add_msg(msg, f.pin_b, nullptr); },
         {ppl_loc("io|pin_b"), ase_loc("io|pin_b"), iname_loc("top|io|pin_b"), iname_loc("top|io|pin_b"),
          gen_loc({"io|pin_b"})}},
        {"the kind given comes first, the others follow in ascending order",
         [&](GANDE_MSGR& m, MSG_POST* msg) {
             m.add_msg(msg, f.pin_b, nullptr, LOCATE::LOCATE_TO_ASSIGNMENT_EDITOR);
         },
         {ase_loc("io|pin_b"), iname_loc("top|io|pin_b"), iname_loc("top|io|pin_b"), ppl_loc("io|pin_b"),
          gen_loc({"io|pin_b"})}},
        {"the second instance-name kind given first",
         [&](GANDE_MSGR& m, MSG_POST* msg) { m.add_msg(msg, {f.pin_b}, LOCATE::LOCATE_TO_INSTANCE_NAME_2); },
         {iname_loc("top|io|pin_b"), ase_loc("io|pin_b"), iname_loc("top|io|pin_b"), ppl_loc("io|pin_b"),
          gen_loc({"io|pin_b"})}},
        {"a name without options has no assignment-editor location",
         [&](GANDE_MSGR& m, MSG_POST* msg) { m.add_msg(msg, {f.pin_a}, LOCATE::LOCATE_TO_INSTANCE_NAME); },
         {iname_loc("top|io|pin_a"), iname_loc("top|io|pin_a"), ppl_loc("io|pin_a"), gen_loc({"io|pin_a"})}},
        {"an atom that is no pin has no pin-planner location",
         [&](GANDE_MSGR& m, MSG_POST* msg) { m.add_msg(msg, {f.lut}, LOCATE::LOCATE_TO_PIN_PLANNER); },
         {ase_loc("lut"), iname_loc("top|lut"), iname_loc("top|lut"), gen_loc({"lut"})}},
        {"a WYSIWYG atom is located by its own name, its node by its preferred output terminal",
         [&](GANDE_MSGR& m, MSG_POST* msg) { m.add_msg(msg, f.reg, nullptr); },
         {iname_loc("top|reg"), iname_loc("top|reg"), gen_loc({"reg~q"})}},
        {"any other atom is located by its preferred output terminal",
         [&](GANDE_MSGR& m, MSG_POST* msg) { m.add_msg(msg, nullptr, f.port); },
         {iname_loc("top|port~out"), iname_loc("top|port~out"), gen_loc({"port~out"})}},
        {"two atoms share one assignment-editor and one generic schema",
         [&](GANDE_MSGR& m, MSG_POST* msg) { m.add_msg(msg, {f.lut, f.pin_b}); },
         {iname_loc("top|lut"), ase_loc("lut, io|pin_b"), iname_loc("top|lut"), gen_loc({"lut", "io|pin_b"}),
          ppl_loc("io|pin_b"), iname_loc("top|io|pin_b"), iname_loc("top|io|pin_b")}},
        {"null atoms add nothing", [&](GANDE_MSGR& m, MSG_POST* msg) { m.add_msg(msg, nullptr, nullptr); }, {}},
        {"atoms added later go into the same schemas",
         [&](GANDE_MSGR& m, MSG_POST* msg) {
             // Here lut creates four locations. Adding reg extends the generic entry in place to
             // "lut, reg~q" and appends two instance-name locations, and the null atom changes
             // nothing, so six remain.
             m.add_msg(msg, {f.lut});
             m.add_atom_location_to_msg(msg, f.reg);
             m.add_atom_location_to_msg(msg, nullptr);
         },
         {iname_loc("top|lut"), ase_loc("lut"), iname_loc("top|lut"), gen_loc({"lut", "reg~q"}),
          iname_loc("top|reg"), iname_loc("top|reg")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GANDE_MSGR msgr(nullptr);
        c.add(msgr, msg_EGANDE_GANDE_FAIL());
        auto msgs = take(msgr);
        // An assertion rather than an expectation, because the next line indexes msgs[0]. It also
        // shows that a message with no locations, as in the null-atom case, is still collected.
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(locations(*msgs[0]), c.expected);
    }
    // The defaults that the calls without an explicit kind depend on. A null atom is accepted and
    // gets the same default as an atom that is no pin.
    EXPECT_EQ(GANDE_MSGR::default_location_for_atom_type(f.pin_a), GANDE_MSGR::LOCATE_TO_PIN_PLANNER);
    EXPECT_EQ(GANDE_MSGR::default_location_for_atom_type(f.lut), GANDE_MSGR::LOCATE_TO_INSTANCE_NAME);
    EXPECT_EQ(GANDE_MSGR::default_location_for_atom_type(nullptr), GANDE_MSGR::LOCATE_TO_INSTANCE_NAME);
}

TEST(GandeMsgr, PostShowsEachMessageOnceInOrder)
{
    MSG_CAPTURE capture;
    GANDE_MSGR msgr(nullptr);
    // Posting an empty messenger is allowed and shows nothing.
    msgr.post();
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_TRUE(msgr.is_empty());

    msgr.add_msg(msg_EGANDE_GANDE_FAIL(), nullptr, nullptr);
    msgr.add_msg(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS("n1"), nullptr, nullptr);
    msgr.add_msg(msg_IGANDE_GANDE_ECO_COMPILATION_ON(), nullptr, nullptr);
    EXPECT_FALSE(msgr.is_empty());
    msgr.post();
    // The second call shows that posting empties the queue: a messenger that kept its messages
    // would yield six texts below instead of three.
    msgr.post();
    EXPECT_TRUE(msgr.is_empty());
    EXPECT_EQ(posted_texts(capture), (std::vector<std::string>{"Can't fit design in device",
                                         "Node \"n1\" has conflicting location assignments",
                                         "ECO Fitter applying ECOs to previous post-fitting netlists"}));

    // Cleared or destroyed messengers post nothing.
    capture.messages.clear();
    msgr.add_msg(msg_EGANDE_GANDE_FAIL(), nullptr, nullptr);
    msgr.clear();
    msgr.post();
    {
        // The inner scope destroys the messenger while capture is still listening, so a message
        // posted by the destructor would be seen.
        GANDE_MSGR dropped(nullptr);
        dropped.add_msg(msg_EGANDE_GANDE_FAIL(), nullptr, nullptr);
    }
    EXPECT_TRUE(capture.messages.empty());

    // A suppressed warning travels like any other message and shows nothing.
    MSG_INDEX::get_default_index()->set_suppressed(171080, true);
    msgr.add_msg(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS("n2"), nullptr, nullptr);
    // Suppression is switched off again before post(), so the empty capture shows that a message
    // made and added while suppressed stays silent later. It also leaves the default index
    // unsuppressed for other tests.
    MSG_INDEX::get_default_index()->set_suppressed(171080, false);
    msgr.post();
    EXPECT_TRUE(capture.messages.empty());
}

// combine_msgs turns the queued messages into sub-messages of the main one and then queues the
// main one itself. move_msgs does only the nesting.
TEST(GandeMsgr, CombineAndMoveNestMessagesUnderTheMainOne)
{
    MSGR_FIXTURE f;
    GANDE_MSGR msgr(nullptr);
    msgr.add_msg(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("X1"), nullptr, nullptr);
    msgr.add_msg(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("X2"), nullptr, nullptr);
    msgr.combine_msgs(msg_EGANDE_GANDE_FAIL(), f.lut, nullptr);
    auto msgs = take(msgr);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]->get_id(), 171000u);
    ASSERT_EQ(msgs[0]->get_sub_msg_count(), 2u);
    EXPECT_EQ(msgs[0]->get_sub_msg(0)->get_text(), msg_text("X1"));
    EXPECT_EQ(msgs[0]->get_sub_msg(1)->get_text(), msg_text("X2"));
    // The four are two instance-name locations, one assignment-editor location from the assignment
    // on "lut", and the generic one.
    EXPECT_EQ(locations(*msgs[0]).size(), 4u) << "the main message carries the atom";

    // On an empty messenger the main message is still collected.
    msgr.combine_msgs(msg_EGANDE_GANDE_FAIL(), nullptr, nullptr);
    msgs = take(msgr);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]->get_sub_msg_count(), 0u);

    // move_msgs leaves the main message to the caller.
    msgr.add_msg(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("X3"), nullptr, nullptr);
    // The test owns the main message here because move_msgs does not queue it. That is also why
    // the messenger is empty afterwards, unlike after combine_msgs.
    std::unique_ptr<MSG_POST> main_msg(msg_EGANDE_GANDE_FAIL());
    msgr.move_msgs(main_msg.get());
    EXPECT_TRUE(msgr.is_empty());
    ASSERT_EQ(main_msg->get_sub_msg_count(), 1u);
    EXPECT_EQ(main_msg->get_sub_msg(0)->get_text(), msg_text("X3"));
}

// Builds up one queue from another messenger, a HEP_MSGR and a copy, then checks that each source
// is appended at the end in its own order.
TEST(GandeMsgr, SpliceCopyAndTakeKeepTheOrder)
{
    GANDE_MSGR first(nullptr);
    GANDE_MSGR second(nullptr);
    first.add_msg(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("A"), nullptr, nullptr);
    second.add_msg(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("B"), nullptr, nullptr);
    second.add_msg(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("C"), nullptr, nullptr);
    first.splice(&second);
    EXPECT_TRUE(second.is_empty());

    // The atom-utility collector's queue is taken over the same way.
    HEP_MSGR hep(0);
    hep.add(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("H1"));
    hep.add(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("H2"));
    first.splice(&hep);
    EXPECT_TRUE(hep.get_queue().empty());

    // A copy keeps the sub-messages; the original keeps its messages.
    GANDE_MSGR nested(nullptr);
    nested.add_msg(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE("D"), nullptr, nullptr);
    nested.combine_msgs(msg_EGANDE_GANDE_FAIL(), nullptr, nullptr);
    nested.copy_to(&first);
    // nested holds one message at this point, so a copy into itself must stop at the messages
    // present at the start. The result is two, not an endless walk over its own additions.
    nested.copy_to(&nested);
    auto nested_msgs = take(nested);
    ASSERT_EQ(nested_msgs.size(), 2u) << "copying into itself copies each message once";

    std::list<MSG_POST*> receiver;
    first.take_all_messages(&receiver);
    EXPECT_TRUE(first.is_empty());
    // Takes ownership of the raw pointers. nested_msgs deletes its own messages too, so the copy
    // made by copy_to has to be a separate object.
    std::vector<std::unique_ptr<MSG_POST>> msgs(receiver.begin(), receiver.end());
    // Three from the two messengers, two from hep, and one copied main message with "D" beneath
    // it.
    ASSERT_EQ(msgs.size(), 6u);
    const char* const texts[] = {"A", "B", "C", "H1", "H2"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(msgs[i]->get_text(), msg_text(texts[i]));
    EXPECT_EQ(msgs[5]->get_id(), 171000u);
    ASSERT_EQ(msgs[5]->get_sub_msg_count(), 1u);
    EXPECT_EQ(msgs[5]->get_sub_msg(0)->get_text(), msg_text("D"));
}

// Runs the same two additions with the option off and on. The table should stay empty in the first
// pass and list both ids in order of adding in the second.
TEST(GandeMsgr, MessagesReachThePllUsageTableWhileTb2IsCollected)
{
    MSGR_FIXTURE f;
    for (bool tb2 : {false, true}) {
        SCOPED_TRACE(tb2 ? "tb2 on" : "tb2 off");
        // The table is reached through a shared instance, so it is emptied on each pass to keep
        // records of earlier work out of the comparison.
        LUMO_PLL_USAGE::reset_for_test();
        tb2 ? cfg_set_on("tb2_enabled") : cfg_set_off("tb2_enabled");
        GANDE_MSGR msgr(nullptr);
        msgr.add_msg(msg_EGANDE_GANDE_FAIL(), f.lut, nullptr);
        msgr.add_msg(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS("n1"), {f.pin_a},
                     GANDE_MSGR::LOCATE_TO_INSTANCE_NAME);
        std::vector<int> ids;
        for (const MSG_RECORD& record : LUMO_PLL_USAGE::get_instance()->get_msgs()) ids.push_back(record.id);
        EXPECT_EQ(ids, (tb2 ? std::vector<int>{171000, 171080} : std::vector<int>{}));
        EXPECT_EQ(take(msgr).size(), 2u) << "the messenger keeps the messages it hands over";
    }
    // Leaves the option off and the table empty, since both outlast this test.
    cfg_set_off("tb2_enabled");
    LUMO_PLL_USAGE::reset_for_test();
}

// Checks that bad arguments raise MSG_INTERNAL_ERROR_EXCEPTION with the exact condition text,
// module and source. Rewording a condition, even from "!= 0" to "!= NULL", breaks a case here.
TEST(GandeMsgr, MissingObjectsAreInternalErrors)
{
    MSGR_FIXTURE f;
    GANDE_MSGR msgr(nullptr);
    std::unique_ptr<MSG_POST> owned(msg_EGANDE_GANDE_FAIL());
    KRB_ATOM_NODE unnamed(KRB_ATOM_FF_ENUM);
    // A WYSIWYG atom is located by its own name, which this one lacks.
    KRB_ATOM_NODE unnamed_wysiwyg(KRB_ATOM_FF_ENUM);
    // The output terminal does have a name, so the expected error proves that the lookup does not
    // fall back to the terminal when the atom's own name is missing.
    unnamed_wysiwyg.create_oterm_by_type(DB_REG_OUT)->set_instance_name(f.ns->create_instance_name_from_path("q"));
    HEP_MSGR hep(0);
    // The casts on the null splice arguments choose between the two overloads, as a bare nullptr
    // would fit both. Splicing a messenger into itself is refused, whereas copy_to accepts the
    // same object.
    struct {
        const char* condition;
        std::function<void()> call;
    } const cases[] = {
        {"msg != 0", [&] { msgr.add_msg(nullptr, f.lut, nullptr); }},
        {"msg != NULL", [&] { msgr.add_atom_location_to_msg(nullptr, f.lut); }},
        {"iname != NULL", [&] { msgr.add_atom_location_to_msg(owned.get(), &unnamed); }},
        {"iname != NULL", [&] { msgr.add_atom_location_to_msg(owned.get(), &unnamed_wysiwyg); }},
        {"main_msg != 0", [&] { msgr.combine_msgs(nullptr, nullptr, nullptr); }},
        {"main_msg != 0", [&] { msgr.move_msgs(nullptr); }},
        {"msgr != 0", [&] { msgr.splice(static_cast<GANDE_MSGR*>(nullptr)); }},
        {"msgr != 0", [&] { msgr.splice(static_cast<HEP_MSGR*>(nullptr)); }},
        {"&m_msg_list != &msgr->m_msg_list", [&] { msgr.splice(&msgr); }},
        {"receiver != 0", [&] { msgr.take_all_messages(nullptr); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only if the call returned normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "no internal error for " << c.condition;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), c.condition);
            EXPECT_EQ(e.module(), "GANDE");
            EXPECT_EQ(e.source(), "fitter/gande/gande_msgr");
        }
    }
}

} // namespace
