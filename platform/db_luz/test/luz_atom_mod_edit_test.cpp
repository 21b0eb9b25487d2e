// The atom-modification utility's edits keep every connection recorded on
// both of its sides and tell the callback what they made and removed.
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_luz/luz_atom_mod.h"
#include "kfm_blix/blix.h"
#include "koj_lof/lof_interface.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using krb_test::add_atom;
using krb_test::check_consistency;
using krb_test::wire;

// Runs the utility's edits on a three-atom netlist and checks the wiring, the return values and
// the reported events. FIXTURE holds the netlist, the utility and the counters; EVENTS, registered
// as the callback, sorts what it hears into those counters through pointers. Creations are counted
// per atom, deletions only in number, modifications as a set of names, and the rest as text in
// order of arrival. After edits the tests call check_consistency() and expect an empty string.
struct EVENTS : LUZ_UTILITY_CALLBACK {
    std::map<KRB_ATOM_NODE*, int>* created;
    int* deleted;
    std::set<std::string>* modified;
    std::vector<std::string>* others; // "action node other port" of the other events
    EVENTS(std::map<KRB_ATOM_NODE*, int>* c, int* d, std::set<std::string>* m, std::vector<std::string>* o)
        : created(c), deleted(d), modified(m), others(o)
    {
    }
    void atom_modified(KRB_ATOM_NODE* node, KRB_ATOM_NODE* other, int, LUZ_ATOM_MOD_ACTION_ENUM action,
                       const BLIX* port) override
    {
        // Counting per atom shows a creation reported twice as 2, which the size of the map alone
        // would hide.
        if (action == LUZ_ATOM_MOD_CREATE) ++(*created)[node];
        else if (action == LUZ_ATOM_MOD_DELETE) ++*deleted;
        else if (action == LUZ_ATOM_MOD_MODIFY) modified->insert(node->get_string_hpath());
        else
            others->push_back(std::to_string(action) + " " + node->get_string_hpath() + " " +
                              (other != nullptr ? other->get_string_hpath() : "-") + " " + port->cname());
    }
};

// src -> lut.DATA_A, src -> dst.DATA_IN; lut drives dst.CLK.
struct FIXTURE {
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* src;
    KRB_ATOM_NODE* lut;
    KRB_ATOM_NODE* dst;
    // Declared before util, so the counters are destroyed after it and EVENTS does not point at
    // dead members while util goes away.
    std::map<KRB_ATOM_NODE*, int> created;
    int deleted = 0;
    std::set<std::string> modified;
    std::vector<std::string> others;
    LUZ_ATOM_MOD_UTILITY util{LUZ_ALGORITHM_INDEPENDENT};

    FIXTURE()
    {
        netlist.set_own_all_nodes(true);
        src = add_atom(netlist, KRB_ATOM_FF_ENUM, "src");
        lut = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut");
        dst = add_atom(netlist, KRB_ATOM_FF_ENUM, "dst");
        wire(src, lut, DB_DATA_A)->set_used(true);
        wire(src, dst, DB_DATA_IN)->set_used(true);
        wire(lut, dst, DB_CLK);
        util.register_callback(new EVENTS(&created, &deleted, &modified, &others));
        util.set_report_changes(true);
    }
    // Gives null both for a terminal that does not exist and for one without a driver; a test that
    // must tell them apart has to look at the terminal itself.
    KRB_ATOM_NODE* driver_of(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
    {
        KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port, index);
        return iterm != nullptr && iterm->get_source() != nullptr ? iterm->get_source()->get_node() : nullptr;
    }
};

TEST(LuzAtomModEdit, DisconnectRecordsWhatConnectRestores)
{
    FIXTURE f;
    KRB_ATOM_ITERM* data = f.dst->get_input_term_by_type(DB_DATA_IN);
    LUZ_CONNECTION_RECORD record;
    // Disconnecting removes the source but keeps the terminal, so `data` remains valid and
    // connect() can fill the same one again.
    ASSERT_TRUE(f.util.disconnect(data, &record));
    EXPECT_FALSE(data->is_connected());
    EXPECT_EQ(record.source_node, f.src);
    EXPECT_EQ(record.source_oterm, f.src->get_preferred_oterm());
    EXPECT_EQ(record.source_port_type, f.src->get_preferred_oterm()->get_port_type());
    EXPECT_EQ(record.destination_node, f.dst);
    EXPECT_EQ(record.destination_iterm, data);
    EXPECT_EQ(record.destination_port_type, DB_DATA_IN);
    EXPECT_EQ(record.destination_port_usage, DB_DATA_IN);
    EXPECT_EQ(record.source_word, -1);
    EXPECT_EQ(check_consistency(f.netlist), "");

    KRB_ATOM_ITERM* slot = nullptr;
    ASSERT_TRUE(f.util.connect(record, &slot));
    EXPECT_EQ(slot, data);
    EXPECT_EQ(f.driver_of(f.dst, DB_DATA_IN), f.src);
    // Back at two loads, lut.DATA_A and dst.DATA_IN.
    EXPECT_EQ(f.src->get_preferred_oterm()->get_number_of_fanout(), 2);
    EXPECT_EQ(check_consistency(f.netlist), "");

    // A disconnected terminal gives a record without a source, which
    // connect refuses.
    LUZ_CONNECTION_RECORD empty;
    KRB_ATOM_ITERM* fresh = f.dst->create_iterm_by_type(DB_ENA);
    // Success here means that the terminal was valid, not that it had a connection to cut.
    ASSERT_TRUE(f.util.disconnect(fresh, &empty));
    EXPECT_EQ(empty.source_node, nullptr);
    EXPECT_EQ(empty.source_port_type, DB_MAX_OUTPUT_PORT_TYPE);
    EXPECT_FALSE(f.util.connect(empty));
    EXPECT_FALSE(f.util.disconnect(nullptr, &empty));
}

TEST(LuzAtomModEdit, ConnectMakesMissingTerminals)
{
    FIXTURE f;
    // The record is filled by hand with atoms, port types and an index but no terminal pointers,
    // so connect() has to find or make both ends.
    LUZ_CONNECTION_RECORD record;
    record.source_node = f.lut;
    record.source_port_type = DB_COMB_OUT;
    record.source_literal_index = 1;  // the cell has no second output yet
    record.destination_node = f.dst;
    record.destination_port_type = DB_ENA;
    record.destination_port_usage = DB_ENA;
    KRB_ATOM_ITERM* slot = nullptr;
    ASSERT_TRUE(f.util.connect(record, &slot));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot, f.dst->get_input_term_by_type(DB_ENA));
    KRB_ATOM_OTERM* made = f.lut->get_output_term_by_type(DB_COMB_OUT, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(slot->get_source(), made);
    EXPECT_EQ(check_consistency(f.netlist), "");

    // Without a destination port type or node nothing is made.
    LUZ_CONNECTION_RECORD no_port;
    no_port.source_oterm = made;
    no_port.destination_node = f.dst;
    EXPECT_FALSE(f.util.connect(no_port));
}

// Each edit leaves a consistent netlist; the callback hears of each atom
// made exactly once and of each deleted one.
TEST(LuzAtomModEdit, EveryEditKeepsBothSidesInStep)
{
    FIXTURE f;
    // Filled in by the first steps; the lambdas capture by reference, so the later steps see the
    // atoms made earlier.
    KRB_ATOM_NODE* made = nullptr;
    KRB_ATOM_NODE* buffer = nullptr;
    const BLIX comb_out = BLIX::use(BLIX::use_namespace("DB_OUTPUT_PORT_TYPE"), krb_output_port_symbol_name(DB_COMB_OUT));
    // `run` does the edit and gives its success, `holds` inspects the netlist afterwards. The
    // order matters, since later steps start from the wiring that earlier ones left.
    struct STEP {
        const char* what;
        std::function<bool()> run;
        std::function<bool()> holds;
    } steps[] = {
        {"create_atom", [&] { return (made = f.util.create_atom(KRB_ATOM_LCELL_COMB_ENUM, DB_COMB_OUT, "made", &f.netlist)); },
         [&] { return f.netlist.get_atom("made") == made && made->get_output_term_by_type(DB_COMB_OUT) != nullptr; }},
        {"create_atom by basic type",
         [&] { return f.util.create_atom(KRB_ATOM_BASIC_TYPE_LCELL_COMB, comb_out, "made2", &f.netlist) != nullptr; },
         [&] { return f.netlist.get_atom("made2")->is_lcell_comb(); }},
        {"create_atom_from_node",
         [&] { return (buffer = f.util.create_atom_from_node(KRB_ATOM_FF_ENUM, DB_REG_OUT, f.dst, "output")); },
         [&] { return buffer->get_string_hpath() == "dst~output" && buffer->get_parent_netlist() == &f.netlist; }},
        {"connect_ports", [&] { return f.util.connect_ports(made, DB_COMB_OUT, buffer, DB_DATA_IN); },
         [&] { return f.driver_of(buffer, DB_DATA_IN) == made; }},
        {"change_source",
         [&] { return f.util.change_source(f.dst->get_input_term_by_type(DB_CLK), made->get_preferred_oterm(), 0); },
         [&] { return f.driver_of(f.dst, DB_CLK) == made && !f.lut->get_preferred_oterm()->has_fanout(); }},
        {"move_input_terminal", [&] { return f.util.move_input_terminal(f.lut, DB_DATA_A, 0, made, DB_DATA_B, 0); },
         [&] {
             // The moved input stays used.
             return f.lut->get_input_term_by_type(DB_DATA_A) == nullptr && f.driver_of(made, DB_DATA_B) == f.src &&
                    made->get_input_term_by_type(DB_DATA_B)->is_used();
         }},
        {"move_fanouts_to_port", [&] { return f.util.move_fanouts_to_port(made, DB_COMB_OUT, f.lut, DB_COMB_OUT, 0); },
         [&] {
             // Two loads move: dst.CLK, put on made by change_source, and the buffer's DB_DATA_IN,
             // put there by connect_ports. The next step moves the same two back, hence its count
             // of 2.
             return f.driver_of(f.dst, DB_CLK) == f.lut && f.driver_of(buffer, DB_DATA_IN) == f.lut &&
                    !made->get_preferred_oterm()->has_fanout();
         }},
        {"move_fanouts", [&] { return f.util.move_fanouts(f.lut->get_preferred_oterm(), made->get_preferred_oterm(), 0); },
         [&] { return made->get_preferred_oterm()->get_number_of_fanout() == 2; }},
        {"create_output_terminal",
         [&] {
             // The first call takes index 2; the second asks for the same port and index, gets
             // null and has its slot cleared.
             KRB_ATOM_OTERM* slot = nullptr;
             return f.util.create_output_terminal(&slot, made, DB_COMB_OUT, 2, "made(2)") == slot && slot != nullptr &&
                    f.util.create_output_terminal(&slot, made, DB_COMB_OUT, 2, nullptr) == nullptr && slot == nullptr;
         },
         [&] { return made->get_output_term_by_type(DB_COMB_OUT, 2)->get_string_hpath() == "made(2)"; }},
        {"delete_atom", [&] { f.util.delete_atom(made, 0); return true; },
         [&] {
             // src began with two loads. Its lut.DATA_A load went to made.DATA_B and is lost with
             // made, so dst.DATA_IN is the one left.
             return f.netlist.get_atom("made") == nullptr && f.driver_of(f.dst, DB_CLK) == nullptr &&
                    f.src->get_preferred_oterm()->get_number_of_fanout() == 1;
         }},
    };
    for (const STEP& step : steps) {
        // A failed edit ends the test, because later steps would use atoms that were not made; a
        // failed check below lets the run go on.
        ASSERT_TRUE(step.run()) << step.what;
        EXPECT_TRUE(step.holds()) << step.what;
        EXPECT_EQ(check_consistency(f.netlist), "") << step.what;
    }
    // These are made, made2 and dst~output.
    EXPECT_EQ(f.created.size(), 3u);
    for (const auto& [atom, times] : f.created) EXPECT_EQ(times, 1);
    EXPECT_EQ(f.deleted, 1);
    // Names are stored when the event arrives, so made is still listed after its deletion. made2
    // is absent because no step connects it, and src is present because its loads changed.
    EXPECT_EQ(f.modified, (std::set<std::string>{"dst", "dst~output", "lut", "made", "src"}));
    EXPECT_EQ(f.util.get_num_created(), 3);
    EXPECT_EQ(f.util.get_num_deleted(), 1);
    // Unknown types and missing places make nothing.
    EXPECT_EQ(f.util.create_atom(-5, DB_COMB_OUT, "x", &f.netlist), nullptr);
    EXPECT_EQ(f.util.create_atom(KRB_ATOM_FF_ENUM, DB_REG_OUT, "x", nullptr), nullptr);
    EXPECT_EQ(f.util.create_atom(KRB_ATOM_BASIC_TYPE_LCELL_COMB, BLIX::NULL_VALUE, "x", &f.netlist), nullptr);
    EXPECT_EQ(f.created.size(), 3u);
}

// The edits the rule manager must allow: trial mode answers and changes
// nothing; the real edits report duplicate and merge with the atoms and the
// port they concern.
TEST(LuzAtomModEdit, RuledEditsAndTheirTrials)
{
    FIXTURE f;
    KRB_ATOM_NODE* copy = nullptr;
    f.util.set_trial_mode(true);
    EXPECT_TRUE(f.util.duplicate_atom(f.dst, &copy, "dst_dup"));
    // The answer is yes, yet no copy is handed out: duplicate_atom() clears the holder before it
    // returns for a trial.
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(f.util.tie_to_ground(f.lut->get_input_term_by_type(DB_DATA_A)));
    EXPECT_TRUE(f.util.remove_atom(f.lut, 1));
    EXPECT_EQ(f.netlist.size(KRB_TRAVERSE::LOCAL), 3);
    EXPECT_EQ(f.driver_of(f.lut, DB_DATA_A), f.src);
    EXPECT_TRUE(f.others.empty());
    f.util.set_trial_mode(false);

    // The copy has the same inputs; merging it back (it is equivalent) hands
    // its loads to the original.
    ASSERT_TRUE(f.util.duplicate_atom(f.dst, &copy, "dst_dup"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(f.driver_of(copy, DB_DATA_IN), f.src);
    EXPECT_EQ(f.driver_of(copy, DB_CLK), f.lut);
    // Its inputs are used where the original's are (timing maps only used
    // inputs).
    EXPECT_EQ(copy->get_input_term_by_type(DB_DATA_IN)->is_used(), f.dst->get_input_term_by_type(DB_DATA_IN)->is_used());
    EXPECT_EQ(copy->get_input_term_by_type(DB_CLK)->is_used(), f.dst->get_input_term_by_type(DB_CLK)->is_used());
    // A load on the copy gives the merge something to move; outputs play no part in the
    // equivalence test, so the copy still matches dst.
    KRB_ATOM_NODE* load = add_atom(f.netlist, KRB_ATOM_FF_ENUM, "load");
    wire(copy, load, DB_DATA_IN);
    // A register and a logic cell already differ in type, so the rule manager is not asked.
    EXPECT_FALSE(f.util.merge_atoms(copy, f.lut, true)); // not equivalent
    ASSERT_TRUE(f.util.merge_atoms(copy, f.dst, true));
    EXPECT_EQ(f.driver_of(load, DB_DATA_IN), f.dst);
    EXPECT_EQ(f.netlist.get_atom("dst_dup"), nullptr);
    EXPECT_EQ(check_consistency(f.netlist), "");
    // In both events the copy comes first and dst second: duplication reports the new atom and
    // then its source, merging the atom that goes and then the one that stays. The leading numbers
    // are the action values.
    EXPECT_EQ(f.others, (std::vector<std::string>{"0 dst_dup dst DB_REG_OUT", "4 dst_dup dst DB_REG_OUT"}));

    // Tie to ground; removal with flag 1 waits for the finishing call.
    ASSERT_TRUE(f.util.tie_to_ground(f.lut->get_input_term_by_type(DB_DATA_A)));
    EXPECT_TRUE(f.lut->get_input_term_by_type(DB_DATA_A)->is_gnd());
    EXPECT_EQ(f.driver_of(f.lut, DB_DATA_A), nullptr);
    const int deleted = f.deleted;
    ASSERT_TRUE(f.util.remove_atom(f.lut, 1));
    // The deletion is reported when the removal is requested, while lut is still in the netlist
    // but already cut off from dst.CLK.
    EXPECT_EQ(f.deleted, deleted + 1);
    EXPECT_EQ(f.netlist.get_atom("lut"), f.lut);
    EXPECT_EQ(f.driver_of(f.dst, DB_CLK), nullptr);
    EXPECT_EQ(f.util.finish_removals(), 1);
    EXPECT_EQ(f.netlist.get_atom("lut"), nullptr);
    EXPECT_EQ(f.util.finish_removals(), 0);
    ASSERT_TRUE(f.util.remove_atom(load, 0));
    EXPECT_EQ(f.netlist.get_atom("load"), nullptr);
    EXPECT_EQ(check_consistency(f.netlist), "");
}

TEST(LuzAtomModEdit, LutMasksAndAttributes)
{
    FIXTURE f;
    // Four inputs give 2^4 = 16 mask bits: 0 clears them all and reads as ground, 0xFFFF sets them
    // all and equals the VCC mask.
    EXPECT_TRUE(f.util.set_lut_mask(f.lut, 0, 4));
    EXPECT_TRUE(LUZ_ATOM_MOD_UTILITY::is_gnd(f.lut));
    EXPECT_TRUE(f.util.set_lut_mask(f.lut, 0xFFFF, 4));
    EXPECT_EQ(f.lut->get_lutmask(), KRB_LUTMASK::get_vcc_mask(4));
    EXPECT_FALSE(LUZ_ATOM_MOD_UTILITY::is_gnd(f.lut));
    EXPECT_FALSE(f.util.set_lut_mask(f.src, 0, 4));  // not a logic cell
    EXPECT_FALSE(f.util.set_lut_mask(f.lut, 0, 7));
    EXPECT_FALSE(LUZ_ATOM_MOD_UTILITY::is_gnd(f.src));

    lof_init_for(0);
    // Set through the integer call but read back as an enumeration, so set_int_attribute() has to
    // redirect this identifier.
    ASSERT_TRUE(f.util.set_int_attribute(f.src, LUZ_ATOM_MOD_UTILITY::INT_ATTRIBUTE_IO_STANDARD, 42));
    int standard = 0;
    ASSERT_TRUE(lof_current_interface()->get_enum_data(f.src, LOF_ENUM_IO_STANDARD, &standard));
    EXPECT_EQ(standard, 42);
    ASSERT_TRUE(f.util.set_int_attribute(f.src, LOF_INT_IO_OUTPUT_LOAD, 5));
    ASSERT_TRUE(f.util.set_enum_attribute(f.src, LOF_ENUM_IO_CURRENT_STRENGTH, 7));
    ASSERT_TRUE(f.util.set_bool_attribute(f.src, LOF_BOOL_OPEN_DRAIN, true));
    // The outputs start at values other than the expected ones, so a read that stores nothing
    // cannot pass.
    int load = 0, strength = 0;
    bool open_drain = false;
    EXPECT_TRUE(lof_current_interface()->get_int_data(f.src, LOF_INT_IO_OUTPUT_LOAD, &load) && load == 5);
    EXPECT_TRUE(lof_current_interface()->get_enum_data(f.src, LOF_ENUM_IO_CURRENT_STRENGTH, &strength) && strength == 7);
    EXPECT_TRUE(lof_current_interface()->get_bool_data(f.src, LOF_BOOL_OPEN_DRAIN, &open_drain) && open_drain);
    EXPECT_FALSE(f.util.set_int_attribute(nullptr, LOF_INT_IO_OUTPUT_LOAD, 5));
    f.util.delete_atom(f.src, 0);  // the atom's attributes go with it
    EXPECT_EQ(check_consistency(f.netlist), "");
}

} // namespace
