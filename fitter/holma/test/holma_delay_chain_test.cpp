// The I/O delay-chain operation on the example design io_delay_chains
// (KVS10): the kinds a device offers, the users' assignments and the checks
// with their messages, the kinds of I/O timing edges, the edges a PLL
// setting moves, and the timing-driven choice of a setting.
#include "fitter/holma/test/holma_fit_fixture.h"
#include "fitter/holma/test/holma_delay_chain_support.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "kfm_msg/msg_sink.h"
#include "koj_lof/lof_interface.h"
#include "fitter/holma/holma_fit_timing.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include "h/veltrim_temp_folder.h"

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace holma_dc_test;

namespace {

using KINDS = std::vector<LOF_UINT_DATA_ENUM>;

// Turns raw kind numbers into the enum so that expected lists can be compared with ==. That
// comparison is ordered, so a list has to be written in the order the operation returns its kinds.
KINDS kinds(std::initializer_list<unsigned> list)
{
    KINDS out;
    for (unsigned k : list) out.push_back(static_cast<LOF_UINT_DATA_ENUM>(k));
    return out;
}

bool user_set(const std::string& pin, unsigned mark)
{
    // Starts out false, so a lookup that stores nothing reads as "not set by the user".
    bool value = false;
    lof_current_interface()->get_bool_data(atom_named(pin), static_cast<LOF_BOOL_DATA_ENUM>(mark), &value);
    return value;
}

// The assignment of a variable on a pin.
ZAL_ASSIGNMENT* assignment_on(const std::string& pin, int variable)
{
    const auto* option = ZAL_OPTION::get_option(atom_named(pin)->get_instance_name(), variable, true);
    // Gives null when the pin has no option for the variable. The tests call test_flag on the
    // result straight away, so they may ask only for assignments that the design or add_assignment
    // has made.
    return option != nullptr ? option->get_assignment() : nullptr;
}

} // namespace

TEST(HolmaDelayChain, DisplayNamesAndTheSlackMapOrder)
{
    EXPECT_STREQ(holma_delay_chain_type_name(15), "Pad to Input Register");
    EXPECT_STREQ(holma_delay_chain_type_name(147), "D3_1 Delay Chain 1");
    for (unsigned kind : {414u, 418u, 430u, 446u, 2000u}) EXPECT_STREQ(holma_delay_chain_type_name(kind), "Illegal");
    // D3_0, D3_1 and D2 sort right before D1 for one atom.
    std::vector<LOF_UINT_DATA_ENUM> order = kinds({144, 145, 146, 147, 148, 140});
    // Compares ranks, not enum values: 146 and 147 (D3_0 and D3_1) and 145 (D2) move ahead of 144
    // (D1), while 140 stays first and 148 last. std::sort is not stable, so the expected order
    // also relies on these kinds having different ranks.
    std::sort(order.begin(), order.end(), [](LOF_UINT_DATA_ENUM a, LOF_UINT_DATA_ENUM b) {
        return HOLMA_SLACK_KEY_LESS::kind_rank(a) < HOLMA_SLACK_KEY_LESS::kind_rank(b);
    });
    EXPECT_EQ(order, kinds({140, 146, 147, 145, 144, 148}));
}

// What the device's delay-chain table and data offer.
TEST(HolmaDelayChain, ConstructionTakesTheKindsTheDeviceOffers)
{
    // One variation of the part's description and what a fresh operation should report for it. A
    // null edit leaves the description as it is. Both kind lists are compared in order.
    struct CASE {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        bool pad_to_reg;
        KINDS user;
        KINDS automatic;
    };
    // With the description unchanged, the user list has kind 16 on top of the four kinds that the
    // automatic list has. The cases that assign a new DELAY_CHAINS table drop the part's own rows,
    // so the user list becomes empty there, kind 16 included.
    const std::vector<CASE> cases = {
        {"KVS10 as described", nullptr, false, kinds({430, 431, 446, 448, 16}), kinds({430, 431, 446, 448})},
        {"cascade datum 27",
         [](nlohmann::json& p) {
             // Turns on the pad-to-register cascade without touching the chain table, so both kind
             // lists stay as in the first case and just has_pad_to_reg_util changes. The steps of
             // 40 and 10 make one coarse step worth four fine ones.
             p["basic_info"]["bool"]["HAS_PAD_TO_REG_CASCADE_DELAY_CHAIN"] = true;
             p["basic_info"]["int"]["PAD_TO_REG_FINE_STEP"] = 10;
             p["basic_info"]["int"]["PAD_TO_REG_COARSE_STEP"] = 40;
         },
         true, kinds({430, 431, 446, 448, 16}), kinds({430, 431, 446, 448})},
        {"one pad-to-core chain: no kind 13",
         [](nlohmann::json& p) { p["basic_info"]["2d_int"]["DELAY_CHAINS"] = {{13, 3, 0, -1, 2, 77, -1, 65}}; },
         false, {}, {}},
        {"two pad-to-core chains: kind 13",
         [](nlohmann::json& p) {
             // The first number of a row is the chain kind. A row for 13 alone yields no automatic
             // kind; with the row for 12 beside it, both 12 and 13 are offered.
             p["basic_info"]["2d_int"]["DELAY_CHAINS"] = {{12, 3, 0, -1, 2, 77, -1, 65}, {13, 3, 0, -1, 2, 77, -1, 66}};
         },
         false, {}, kinds({12, 13})},
        {"a PLL kind whose datum is false",
         [](nlohmann::json& p) { p["basic_info"]["2d_int"]["DELAY_CHAINS"] = {{414, 7, 0, -1, 3, 105, -1, 67}}; },
         false, {}, kinds({414})},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own fixture, because the edit has to be in the private device folder
        // before the part is loaded from it.
        FIT_FIXTURE f(delay_chain_setup(c.edit));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        // Built after the fitter is initialized: the constructor already settles the supported
        // kinds, and the checks below read them without running a step.
        HOLMA_DELAY_CHAIN_OP op(GANDE_ENV::get_env());
        EXPECT_EQ(op.has_pad_to_reg_util(), c.pad_to_reg);
        EXPECT_EQ(op.get_supported_user_chain_types(), c.user);
        EXPECT_EQ(op.get_supported_auto_chain_types(), c.automatic);
        EXPECT_FALSE(op.get_set_t9_oe());
    }
}

// The operation keeps one DQS bit per atom and answers is_dqs from that copy. The build counter
// shows when the copy is made again, so the test can tell a reused copy from a rebuilt one that
// happens to agree.
TEST(HolmaDelayChain, TheDqsBitsAreRebuiltOnlyWhenTheLargestAtomIdChanges)
{
    FIT_FIXTURE f(delay_chain_setup());
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    GANDE_ENV* env = GANDE_ENV::get_env();
    // Has to come before the operation is constructed, since the constructor does the first build
    // and the count is already 1 afterwards.
    lof_current_interface()->set_bool_data(atom_named("din"), LOF_BOOL_IO_DQS, true);
    HOLMA_DELAY_CHAIN_OP op(env);
    EXPECT_EQ(op.get_num_dqs_vec_builds(), 1);
    EXPECT_TRUE(op.is_dqs(atom_named("din")));
    EXPECT_FALSE(op.is_dqs(atom_named("sel")));
    // Bits are not read again while the largest id stays.
    lof_current_interface()->set_bool_data(atom_named("sel"), LOF_BOOL_IO_DQS, true);
    op.init_bool_atom_is_dqs_vec();
    EXPECT_EQ(op.get_num_dqs_vec_builds(), 1);
    // The data now say that sel is a DQS pin, but the operation still answers from its copy. Code
    // that changes the bit on an existing atom therefore can't expect this object to notice.
    EXPECT_FALSE(op.is_dqs(atom_named("sel")));
    // A new atom: built from scratch.
    GANDE_DESIGN* design = env->get_design();
    // Copies an existing cell to get an atom with a new, larger id; that id triggers the rebuild,
    // not the kind of atom.
    KRB_ATOM_NODE* cell = design->create_new_lcell(atom_named("mix~comb"), "~dup");
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(design->insert_atom(cell, false));
    op.init_bool_atom_is_dqs_vec();
    EXPECT_EQ(op.get_num_dqs_vec_builds(), 2);
    // The rebuild reads the old atoms again too, so the bit set on sel before the insertion shows
    // up now.
    EXPECT_TRUE(op.is_dqs(atom_named("sel")));
}

namespace {

// Chain kinds, as passed to setting_of and set_uint_data. They are a different numbering from the
// marks, which user_set takes, and from the variables, which name assignments.
constexpr unsigned OUTPUT_CHAIN = 430;
constexpr unsigned OE_CHAIN_TCOE = 16;
constexpr unsigned INPUT_CHAIN = 446;
// The user-set marks of the example part's table.
constexpr unsigned OUTPUT_MARK = 60;
constexpr unsigned INPUT_MARK = 62;
// Assignment variables, for assignment_on and add_assignment. The input and output ones have to
// match the variables under which the example design assigns its chains.
constexpr int INPUT_VARIABLE = 1813;
constexpr int OUTPUT_VARIABLE = 1811;
constexpr int TCOE_VARIABLE = 1815;

void add_assignment(CMP_FACADE* cmp, const std::string& target, int variable, const std::string& value)
{
    ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
    // The constructor takes the section, variable and value; the pin or terminal name has to be
    // filled in separately before the assignment is created.
    info.target_text = target;
    cmp->get_cap_inst()->create_assignment(info);
    cmp->get_cap_inst()->post_process_wildcard(true);
}

} // namespace

// The users' assignments through the steps the flow runs, on one compile.
TEST(HolmaDelayChain, AssignmentsAreAppliedRepairedAndReported)
{
    FIT_FIXTURE f(delay_chain_setup());
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Added before the first step runs, because that step is the one expected to turn it into a
    // setting.
    add_assignment(f.cmp, "dout", TCOE_VARIABLE, "ON");
    // Each step below runs on a new HOLMA_DELAY_CHAIN_OP. What one step leaves for the next is
    // therefore held in the atoms' data and the assignments, not in the operation object.
    GANDE_ENV* env = GANDE_ENV::get_env();

    // Step 0 is quiet: the value above the range is repaired silently.
    ASSERT_TRUE(HOLMA_DELAY_CHAIN_OP(env).work(HOLMA_DELAY_CHAIN_OP::READ_USER_SETTINGS_QUIET));
    EXPECT_EQ(f.count_message(16159), 0);
    EXPECT_EQ(setting_of("din", INPUT_CHAIN), 15u);      // exactly the largest value
    EXPECT_TRUE(user_set("din", INPUT_MARK));
    EXPECT_TRUE(assignment_on("din", INPUT_VARIABLE)->test_flag(14));
    EXPECT_EQ(setting_of("dout", OUTPUT_CHAIN), 0u);     // the default
    EXPECT_FALSE(user_set("dout", OUTPUT_MARK));
    // Flag 14 says that the assignment was read, not that its value took effect: dout has the flag
    // although its setting fell back to 0 and its user mark is clear.
    EXPECT_TRUE(assignment_on("dout", OUTPUT_VARIABLE)->test_flag(14));
    EXPECT_EQ(setting_of("dout", OE_CHAIN_TCOE), 1u);    // a boolean "on"
    EXPECT_EQ(setting_of("sel", OUTPUT_CHAIN), 3u);      // applied: the use check comes later

    // Step 1 warns about it.
    ASSERT_TRUE(HOLMA_DELAY_CHAIN_OP(env).work(HOLMA_DELAY_CHAIN_OP::READ_USER_SETTINGS));
    // Message counts run over the fixture's whole life. The count was 0 after the quiet step, so
    // this one warning comes from step 1, and din's value of 15 adds none.
    ASSERT_EQ(f.count_message(16159), 1);
    EXPECT_EQ(setting_of("dout", OUTPUT_CHAIN), 0u);

    // Step 5 fails on the chain the input pin does not use and changes
    // nothing; step 3 repairs it with a warning.
    EXPECT_FALSE(HOLMA_DELAY_CHAIN_OP(env).work(HOLMA_DELAY_CHAIN_OP::NETLIST_FLOW_LEGALITY_CHECK));
    EXPECT_EQ(f.count_message(16156), 1);
    // The legality check reports but doesn't repair: sel still has its 3, which is what step 3
    // then finds.
    EXPECT_EQ(setting_of("sel", OUTPUT_CHAIN), 3u);
    EXPECT_TRUE(HOLMA_DELAY_CHAIN_OP(env).work(HOLMA_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_OTHERS));
    EXPECT_EQ(f.count_message(16157), 1);
    EXPECT_EQ(setting_of("sel", OUTPUT_CHAIN), 0u);
    // The repair clears the user mark along with the value, so the chain no longer counts as set
    // by the user.
    EXPECT_FALSE(user_set("sel", OUTPUT_MARK));
    // The same check that failed above passes now, because step 3 has removed its cause.
    EXPECT_TRUE(HOLMA_DELAY_CHAIN_OP(env).work(HOLMA_DELAY_CHAIN_OP::NETLIST_FLOW_LEGALITY_CHECK));
}

// Step 5 stops at the range check: an out-of-range value and an unused chain
// give one error, 16158.
TEST(HolmaDelayChain, TheLegalityCheckStopsAfterTheFirstFailedValidation)
{
    FIT_FIXTURE f(delay_chain_setup());
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Written straight into the atom's data, so no assignment reading can repair it first. 16 is
    // one above the largest value this chain takes, 15.
    lof_current_interface()->set_uint_data(atom_named("din"), static_cast<LOF_UINT_DATA_ENUM>(INPUT_CHAIN), 16);
    lof_current_interface()->set_uint_data(atom_named("sel"), static_cast<LOF_UINT_DATA_ENUM>(OUTPUT_CHAIN), 2);
    EXPECT_FALSE(HOLMA_DELAY_CHAIN_OP(GANDE_ENV::get_env()).work(HOLMA_DELAY_CHAIN_OP::NETLIST_FLOW_LEGALITY_CHECK));
    EXPECT_EQ(f.count_message(16158), 1);
    // No message about the unused chain on sel, so the range check comes first and its failure
    // keeps the use check from reporting.
    EXPECT_EQ(f.count_message(16156), 0);
    // The value is still out of range afterwards, since this step judges the settings and leaves
    // them alone.
    EXPECT_EQ(setting_of("din", INPUT_CHAIN), 16u);
}

// An atom the rule gate protects keeps its assignments unread, but an
// out-of-range value on it is still repaired.
TEST(HolmaDelayChain, AProtectedPinIsNotReadButItsRangeIsRepaired)
{
    FIT_FIXTURE f(delay_chain_setup());
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_ATOM_NODE* din = atom_named("din");
    // A guard on the setup: were the bit not legal for this atom, the rest of the test would not
    // show what protection does.
    ASSERT_TRUE(din->bit_is_legal(KRB_ATOM_BITS_DONT_TOUCH));
    din->set_bit(KRB_ATOM_BITS_DONT_TOUCH);
    // The bit was set directly on the atom, so the rule gate is refreshed before a step consults
    // it.
    env->get_atom_mod_drc()->refresh_if_necessary(true);
    ASSERT_TRUE(HOLMA_DELAY_CHAIN_OP(env).work(HOLMA_DELAY_CHAIN_OP::READ_USER_SETTINGS));
    EXPECT_EQ(setting_of("din", INPUT_CHAIN), 0u);
    // Both signs of an unread assignment: the setting is 0, not the 15 that din gets in the test
    // above, and flag 14 is clear.
    EXPECT_FALSE(assignment_on("din", INPUT_VARIABLE)->test_flag(14));

    // 40 lies above the largest value of 15, and is written past the assignments, because those
    // are not read for this pin.
    lof_current_interface()->set_uint_data(din, static_cast<LOF_UINT_DATA_ENUM>(INPUT_CHAIN), 40);
    EXPECT_TRUE(HOLMA_DELAY_CHAIN_OP(env).work(HOLMA_DELAY_CHAIN_OP::VALIDATE_CHAIN_TO_ITSELF));
    EXPECT_EQ(f.count_message(16159), 2); // dout's from step 1 and din's now
    // The repair goes back to the default 0; it doesn't cut the value down to the largest legal
    // one, 15.
    EXPECT_EQ(setting_of("din", INPUT_CHAIN), 0u);
}

TEST(HolmaDelayChain, StepsOutsideTheTableAreInternalErrors)
{
    FIT_FIXTURE f(delay_chain_setup());
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    HOLMA_DELAY_CHAIN_OP op(GANDE_ENV::get_env());
    {
        // The atom dump goes to the working folder, named by the project.
        VELTRIM_TEMP_WORKING_FOLDER folder("holma_delay_chain_dump");
        // The inner block limits the temporary working folder to this step and the reading of its
        // file, so the steps after it run without that folder.
        EXPECT_TRUE(op.work(HOLMA_DELAY_CHAIN_OP::DUMP_ATOMS));
        const std::string dump = VELTRIM_TEMP_WORKING_FOLDER::read(folder.file(f.cmp->get_project_name() + ".dly"));
        EXPECT_NE(dump.find("atom "), std::string::npos);
    }
    // With nothing collected beforehand this step just succeeds. After a selection it also posts
    // the collected messages, which the PLL-compensation test relies on.
    EXPECT_TRUE(op.work(HOLMA_DELAY_CHAIN_OP::PACKAGE_SKEW_COMPENSATION));
    // Uses try and catch instead of EXPECT_THROW so that the error's condition text can be
    // compared as well.
    try {
        op.work(static_cast<HOLMA_DELAY_CHAIN_OP::DELAY_CHAIN_STEP>(10));
        // Reached only when work returns normally, which would mean that step 10 had been
        // accepted.
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), std::string("Delay Chain step not defined"));
    }
}

// ---- I/O timing edges -----------------------------------------------------------------

namespace {

// One I/O edge, given by the atoms that drive and receive it, and the kinds expected for it.
// new_form chooses between the two versions of the query, and a null mark leaves the pins' data as
// they are.
struct KIND_CASE {
    const char* what;
    int family; // 0: KVS10's own
    std::function<void()> mark;
    const char* from;
    const char* to;
    DB_INPUT_PORT_TYPE port;
    HOLMA_OPT_ELEMENT_GROUP_TYPE group;
    bool new_form;
    KINDS expected;
};

} // namespace

TEST(HolmaDelayChain, TheKindsOfAnIoEdge)
{
    auto set_bool = [](const char* pin, LOF_BOOL_DATA_ENUM e) {
        // Returns a closure instead of setting the bit now: while the table is built no fixture
        // exists, and the atom can be looked up only once the case's own design is loaded.
        return [pin, e] { lof_current_interface()->set_bool_data(atom_named(pin), e, true); };
    };
    const auto p2c = HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
    const auto c2p = HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN;
    // The first three cases ask about the same edge. The older query gives 144, 145 and 146 on
    // family 45 and leaves out 145 on family 12, while the newer one answers with 446 from the
    // part's own table.
    const std::vector<KIND_CASE> cases = {
        {"input register, family 45", 0, nullptr, "din~ibuf", "din_reg", DB_DATA_IN, p2c, false, kinds({144, 145, 146})},
        {"input register, family 12", 12, nullptr, "din~ibuf", "din_reg", DB_DATA_IN, p2c, false, kinds({144, 146})},
        {"input register, new list", 0, nullptr, "din~ibuf", "din_reg", DB_DATA_IN, p2c, true, kinds({446})},
        {"output enable", 0, nullptr, "oe_reg", "dout~obuf", DB_OUTPUT_ENABLE, c2p, true, kinds({431})},
        {"output data", 0, nullptr, "dout_reg", "dout~obuf", DB_BUFFER_IN, c2p, true, kinds({430})},
        {"a DQ pin without a DQ group on family 50", 50, set_bool("din", LOF_BOOL_IO_DQ), "din~ibuf", "din_reg",
         DB_DATA_IN, p2c, true, {}},
        {"a DQ pin on family 45", 0, set_bool("din", LOF_BOOL_IO_DQ), "din~ibuf", "din_reg", DB_DATA_IN, p2c, true,
         kinds({446})},
        {"a DQSn pin", 0, set_bool("din", LOF_BOOL_IO_DQSN), "din~ibuf", "din_reg", DB_DATA_IN, p2c, true, {}},
    };
    for (const KIND_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const int family = c.family;
        FIT_FIXTURE f(family == 0 ? delay_chain_setup() : delay_chain_setup_on_family(family));
        std::string posted;
        // Gathers the messages posted while the project was opened, so that a failure to load an
        // edited description shows its reason.
        for (const MSG_RECORD& m : f.capture.messages) posted += m.text + "\n";
        ASSERT_TRUE(f.cmp != nullptr) << posted;
        ASSERT_TRUE(holma_initialize_fitter(f.cmp)) << posted;
        if (c.mark) c.mark();
        HOLMA_DELAY_CHAIN_OP op(GANDE_ENV::get_env());
        // Makes sure the edited family reached the operation. Otherwise a case for family 12 or 50
        // would be judged by the rules of family 45.
        ASSERT_EQ(op.get_family(), family == 0 ? 45 : family);
        EDGE_NETLIST timing;
        ROZ_EDGE* edge = timing.edge(c.from, c.to, c.port);
        KINDS out;
        // Both flags start as true, so the check for false below also proves that the call writes
        // them.
        bool need_oe_offset = true;
        bool is_oe_edge = true;
        if (c.new_form) op.get_delay_chain_type_vec_new(edge, out, c.group, &need_oe_offset, &is_oe_edge);
        else op.get_delay_chain_type_vec(edge, out, c.group);
        EXPECT_EQ(out, c.expected);
        if (c.new_form && c.group == c2p) {
            EXPECT_FALSE(need_oe_offset || is_oe_edge);
        }
        // front() is undefined on an empty vector, and two of the cases expect no kinds at all.
        if (!out.empty()) {
            // The chain belongs to the pin, not to the buffer on the edge: an edge starting at
            // din~ibuf leads to din, and one ending at dout~obuf leads to dout.
            EXPECT_EQ(op.get_io_atom(edge, out.front()), atom_named(c.group == p2c ? "din" : "dout"));
        }
    }
}

// ---- edges a PLL setting moves -------------------------------------------------------------

namespace {

// A clock network: PLL output -> buffer -> the clock inputs of registers r1
// and r2; r1 -> x -> r2 (data), d -> r1 (data), s -> r1 (synchronous).
struct PLL_NETLIST {
    // Has to stay the first member. Default initializers run in the order of declaration, and the
    // nodes and edges below are made from this netlist.
    ROZ_NETLIST netlist;
    ROZ_NODE* node(const char* name, bool reg = false)
    {
        ROZ_NODE* n = netlist.create_node(name);
        // Bit 15 marks the node as a register, which is where the walk from a PLL turns from the
        // clock network to the data edges.
        if (reg) n->set_flags(1u << 15);
        return n;
    }
    ROZ_NODE* pll = node("pll");
    ROZ_NODE* pll2 = node("pll2");
    ROZ_NODE* buf = node("buf");
    ROZ_NODE* r1 = node("r1", true);
    ROZ_NODE* r2 = node("r2", true);
    ROZ_NODE* x = node("x");
    ROZ_NODE* d = node("d");
    ROZ_NODE* s = node("s");
    ROZ_EDGE* pll_buf = netlist.create_edge(pll, buf, nullptr);
    ROZ_EDGE* pll2_buf = netlist.create_edge(pll2, buf, nullptr);
    // The last argument is the fan-in group of the destination: 0 for the clock edges, 3 for the
    // data edges into r1 and r2, and 1 for the synchronous edge from s.
    ROZ_EDGE* clk1 = netlist.create_edge_in_fanin_group(buf, r1, 0);
    ROZ_EDGE* clk2 = netlist.create_edge_in_fanin_group(buf, r2, 0);
    ROZ_EDGE* r1_x = netlist.create_edge(r1, x, nullptr);
    ROZ_EDGE* x_r2 = netlist.create_edge_in_fanin_group(x, r2, 3);
    ROZ_EDGE* d_r1 = netlist.create_edge_in_fanin_group(d, r1, 3);
    ROZ_EDGE* s_r1 = netlist.create_edge_in_fanin_group(s, r1, 1);
};

} // namespace

// Walks from each PLL's output through the clock network and records, by edge id, which PLLs move
// an edge and in which direction. The rest of the test then thins out these records, moves them to
// a cloned netlist and checks the PLL tests.
TEST(HolmaDelayChain, EdgesAPllMoves)
{
    FIT_FIXTURE f(delay_chain_setup());
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    HOLMA_DELAY_CHAIN_OP op(GANDE_ENV::get_env());
    KRB_ATOM_NODE fpll_a(KRB_ATOM_KORVEL_CMU_FPLL_ENUM);
    KRB_ATOM_NODE fpll_b(KRB_ATOM_KORVEL_CMU_FPLL_ENUM);
    PLL_NETLIST t;
    ASSERT_TRUE(op.add_edges_that_node_can_affect(t.pll, &fpll_a, HOLMA_PLL_EDGE_FORWARD, HOLMA_REG_NODE_FANOUT));
    ASSERT_TRUE(op.add_edges_that_node_can_affect(t.pll2, &fpll_b, HOLMA_PLL_EDGE_FORWARD, HOLMA_REG_NODE_FANOUT));
    // A reference to the operation's own map, so the removals and the rebuild further down are
    // seen through it without fetching it again.
    auto& edges = *op.get_pll_edges();
    // Looks up how a PLL moves an edge. plls and relationships run in parallel, so the index of
    // one serves the other. An edge without a record makes at() throw, and a record that doesn't
    // name the PLL gives -9.
    auto rel = [&](const ROZ_EDGE* e, const KRB_ATOM_NODE* pll) {
        const PLL_AFFECTED_ROZ_EDGE& r = edges.at(static_cast<int>(e->get_id()));
        for (std::size_t i = 0; i < r.plls.size(); ++i)
            if (r.plls[i] == pll) return static_cast<int>(r.relationships[i]);
        return -9;
    };
    EXPECT_EQ(rel(t.pll_buf, &fpll_a), HOLMA_PLL_EDGE_FORWARD);
    EXPECT_EQ(rel(t.clk1, &fpll_a), HOLMA_PLL_EDGE_FORWARD);
    // The edge ends at r1, whose clock the PLL moves, so it is affected from its receiving end.
    // The same holds for the synchronous edge from s.
    EXPECT_EQ(rel(t.d_r1, &fpll_a), HOLMA_PLL_EDGE_BACKWARD);
    EXPECT_EQ(rel(t.s_r1, &fpll_a), HOLMA_PLL_EDGE_BACKWARD);
    // r1 -> x is reached forward from r1 and backward from r2.
    EXPECT_EQ(rel(t.r1_x, &fpll_a), HOLMA_PLL_EDGE_BOTH);
    // Two PLLs share the clock edges' records.
    EXPECT_EQ(edges.at(static_cast<int>(t.clk1->get_id())).plls.size(), 2u);

    // Drops the path r1 -> x -> r2. The same PLLs clock the registers at both of its ends, so
    // launch and capture move together.
    op.remove_invalid_relationships(false);
    EXPECT_EQ(edges.count(static_cast<int>(t.r1_x->get_id())), 0u);
    EXPECT_EQ(edges.count(static_cast<int>(t.x_r2->get_id())), 0u);
    // A PLL dropped (its walk met an LVDS PLL) leaves the other's records.
    op.remove_invalid_atom(&fpll_a);
    // Only the first PLL reached this edge, so its record disappears as a whole, while the shared
    // clock edge below keeps its record with the second PLL alone.
    EXPECT_EQ(edges.count(static_cast<int>(t.pll_buf->get_id())), 0u);
    ASSERT_EQ(edges.at(static_cast<int>(t.clk1->get_id())).plls, std::vector<KRB_ATOM_NODE*>{&fpll_b});

    // A rebuild of the timing netlist: every record names the new edge.
    std::unique_ptr<ROZ_NETLIST> rebuilt = t.netlist.clone();
    op.rebuild_roz_edges_for_processing(rebuilt.get());
    for (const auto& [id, record] : edges) {
        // The records are keyed by edge id and the clone keeps the ids, so the same id finds the
        // matching edge. The next check looks at the owner of the edge's node, which a pointer
        // left in the old netlist would fail.
        EXPECT_EQ(record.edge, rebuilt->get_edge(static_cast<std::size_t>(id)));
        EXPECT_EQ(record.edge->get_src_node()->get_netlist(), rebuilt.get());
    }

    // LVDS mode is the PLL's feedback-clock mode 2.
    lof_current_interface()->set_enum_data(&fpll_a, LOF_ENUM_PLL_FBCLK_MUX_1, 2);
    EXPECT_TRUE(op.is_pll_in_LVDS_mode(&fpll_a));
    EXPECT_FALSE(op.is_pll_in_LVDS_mode(&fpll_b));
    // Takes the LVDS mode away again, so that the refusal below can't be due to it.
    lof_current_interface()->clear_data(&fpll_a);
    // Without device support no PLL is acceptable.
    EXPECT_FALSE(op.is_acceptable_pll(&fpll_a));
}

// A fractional PLL whose mode output carries variable 620 with the value
// 144 (KEEP) is passed over, so it moves no timing edge; AUTO or no value
// leaves it to the optimiser.
TEST(HolmaDelayChain, APllThatKeepsItsChainsIsPassedOver)
{
    HUB_SETUP setup =
        delay_chain_setup([](nlohmann::json& p) { p["basic_info"]["bool"]["PLL_AUTO_DELAY_CHAIN"] = true; });
    // The device datum and this switch are both on, so that KEEP is what decides. The AUTO and
    // plain cases prove it: were the support missing, they would be refused too.
    setup.switch_on("holma_auto_pll_delay_chain");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
    constexpr auto MODE_OUTPUT = static_cast<DB_OUTPUT_PORT_TYPE>(4516);
    const struct {
        const char* name;
        const char* value; // none: no assignment
        bool acceptable;
    } cases[] = {{"fpll_keep", "KEEP", false}, {"fpll_auto", "AUTO", true}, {"fpll_plain", nullptr, true}};
    std::vector<KRB_ATOM_NODE*> plls;
    for (const auto& c : cases) {
        KRB_ATOM_NODE* pll = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_CMU_FPLL_ENUM, false);
        pll->set_instance_name(c.name);
        KRB_ATOM_OTERM* mode = pll->create_oterm_by_type(MODE_OUTPUT);
        // The assignment is looked for on the mode output, so that terminal needs a name of its
        // own; the PLL's name would not do as target.
        mode->set_instance_name(std::string(c.name) + "~mode");
        netlist->add_node(pll);
        // The name enters the project's names before an assignment names it.
        ASSERT_NE(mode->get_instance_name(), nullptr);
        plls.push_back(pll);
        if (c.value != nullptr) add_assignment(f.cmp, std::string(c.name) + "~mode", 620, c.value);
    }
    // Constructed once the PLLs and their assignments are in place.
    HOLMA_DELAY_CHAIN_OP op(GANDE_ENV::get_env());
    for (std::size_t i = 0; i < plls.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(op.is_acceptable_pll(plls[i]), cases[i].acceptable);
    }
    // The test created these PLLs and frees them itself. Each leaves the netlist before it is
    // deleted, so the netlist, which outlives this loop, keeps no pointer to freed memory.
    for (KRB_ATOM_NODE* pll : plls) {
        netlist->delete_node(pll);
        delete pll;
    }
}

// ---- timing-driven selection --------------------------------------------------------------

TEST(HolmaDelayChain, TheChoiceOfASetting)
{
    struct CASE {
        const char* what;
        unsigned kind;
        int tsu;
        int th;
        // A delay is taken against the current one, here 0. The setup slack falls by the
        // difference and the hold slack rises by it.
        std::vector<std::pair<unsigned, int>> candidates; // setting, delay (d0 = 0)
        unsigned best;
        // Setup slack times hold slack for the chosen setting. For slacks of 60000 and 40000, a
        // delay of 10000 gives 50000 * 50000 = 2500000000 against 2400000000 before. That is more
        // than a signed 32-bit integer holds, hence long long.
        long long product;
    };
    const int U = HOLMA_UNSET_SLACK;
    // With a setup requirement alone, slack beyond 2500 is not sought. From 3000 the candidates
    // give 3000, 2700 and 2400, so 1 wins as the smallest that still reaches 2500. From 1000 they
    // give 1000, 1800, 2600 and 2550, so 3 wins over 2.
    const std::vector<CASE> cases = {
        {"setup only, comfortable: the smallest slack still at 2500", 430, 3000, U, {{0, 0}, {1, 300}, {2, 600}}, 1, 0},
        {"setup only, gaining", 430, 1000, U, {{0, 0}, {1, -800}, {2, -1600}, {3, -1550}}, 3, 0},
        {"hold only", 430, U, -400, {{0, 0}, {1, 300}, {2, 600}}, 2, 0},
        {"both, with the TCOE bonus", 16, -100, 50, {{1, -110}}, 1, -600},
        {"both, large slacks", 430, 60000, 60000, {{0, 0}, {1, 1000}}, 0, 3600000000LL},
        {"both, beyond 32 bits", 430, 60000, 40000, {{0, 0}, {1, 10000}}, 1, 2500000000LL},
        {"no slack", 430, U, U, {{0, 0}, {1, 100}}, 7, 0},
        {"a tie keeps the lower setting", 430, 1000, U, {{0, 0}, {1, -500}, {2, -500}}, 1, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        long long product = 0;
        // 7 is not among the candidates, so getting it back proves that the current setting is
        // kept when neither slack is known. The case is picked by its label, so the two texts have
        // to change together.
        const unsigned current = std::string(c.what) == "no slack" ? 7u : 0u;
        // In the hold case the slacks are -400, -100 and 200, all below 2500, so the largest one
        // wins. In the tie both moves give 1500, and setting 1 stays ahead of 2.
        EXPECT_EQ(holma_best_delay_chain_candidate(c.kind, c.tsu, c.th, current, 0, c.candidates, &product), c.best);
        // The product means something only when both slacks are known; the zeros in the other rows
        // are fillers and are not compared.
        if (c.tsu != U && c.th != U) {
            EXPECT_EQ(product, c.product);
        }
    }
}

// The traces of the choice: the case it takes, both slacks, and for each
// candidate the slack (or slacks) it would give.
TEST(HolmaDelayChain, TheChoiceTracesItsCaseAndEachCandidate)
{
    const int U = HOLMA_UNSET_SLACK;
    const struct {
        const char* what;
        int tsu;
        int th;
        // Compared as a whole, so the wording, spacing and order of the trace are all fixed. An
        // unset slack is printed as its raw value, -2147483647.
        std::vector<std::string> lines;
    } cases[] = {
        {"setup only", 1000, U,
         {"HOLMA: * No Th requirement *", "HOLMA: * search for largest positive slack for Tsu *",
          "HOLMA:     tsu slack:  1000", "HOLMA:     th slack:   -2147483647", "HOLMA:             0      ==> 1000",
          "HOLMA:             1      ==> 700"}},
        {"hold only", U, 50,
         {"HOLMA: * No Tsu requirement *", "HOLMA: * search for largest positive slack for Th *",
          "HOLMA:     tsu slack:  -2147483647", "HOLMA:     th slack:   50", "HOLMA:             0      ==> 50",
          "HOLMA:             1      ==> 350"}},
        {"both", -100, 50,
         {"HOLMA: * Got Tsu and Th requirement *", "HOLMA:     tsu slack:  -100", "HOLMA:     th slack:   50",
          "HOLMA:          0", "HOLMA:             new tsu slack: -100", "HOLMA:             new th slack: 50",
          "HOLMA:          1", "HOLMA:             new tsu slack: -400", "HOLMA:             new th slack: 350"}},
        {"neither", U, U, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, alive during the call, so lines from an earlier case can't
        // mix in.
        MSG_CAPTURE capture;
        // The last argument switches the trace on, and the null before it shows that the product
        // is optional. With a delay of 300, setup slack 1000 becomes 700 and hold slack 50 becomes
        // 350.
        holma_best_delay_chain_candidate(430, c.tsu, c.th, 0, 0, {{0, 0}, {1, 300}}, nullptr, true);
        EXPECT_EQ(capture.debug_lines, c.lines);
    }
    MSG_CAPTURE quiet;
    // Left at its default, the trace is off, even though this call goes through the case with both
    // slacks.
    holma_best_delay_chain_candidate(430, 1000, 50, 0, 0, {{0, 0}, {1, 300}});
    EXPECT_TRUE(quiet.debug_lines.empty());
}

namespace {

// Places a pin on the part's first pad (left side: a horizontal pad).
void place_on_first_pad(KRB_ATOM_NODE* pin)
{
    const std::uint32_t gid = GANDE_ENV::get_env()->get_device()->get_gid_for_atom(pin, 0, 0, 0);
    pin->set_location(pin->get_default_dev_element(), gid);
}

} // namespace

// The cascaded pad-to-register chain (kind 15) on a PLL-compensated pin is
// never written: conflicting slack gives the warning, else the information.
TEST(HolmaDelayChain, APllCompensatedPinKeepsItsSetting)
{
    FIT_FIXTURE f(delay_chain_setup([](nlohmann::json& p) {
        p["basic_info"]["bool"]["HAS_PAD_TO_REG_CASCADE_DELAY_CHAIN"] = true;
        p["basic_info"]["int"]["PAD_TO_REG_FINE_STEP"] = 10;
        p["basic_info"]["int"]["PAD_TO_REG_COARSE_STEP"] = 40;
        // Appended to the part's own table, which keeps its other chains. The cascade needs a row
        // for the coarse kind, 15, as well as one for the fine kind, 12.
        p["basic_info"]["2d_int"]["DELAY_CHAINS"].push_back({15, 7, 0, -1, 2, 77, -1, 68});
        p["basic_info"]["2d_int"]["DELAY_CHAINS"].push_back({12, 3, 0, -1, 0, 77, -1, 69});
    }));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    KRB_ATOM_NODE* din = atom_named("din");
    place_on_first_pad(din);
    EDGE_NETLIST timing;
    ROZ_EDGE* edge = timing.edge("din~ibuf", "din_reg", DB_DATA_IN);
    // message is 0 when nothing should be posted, and written tells whether the selection may
    // change the pin's setting.
    struct CASE {
        bool compensated;
        int th;
        int message;
        bool written;
    };
    for (const CASE& c : {CASE{true, -400, 16161, false}, CASE{true, 400, 16160, false}, CASE{false, -400, 0, true}}) {
        SCOPED_TRACE(c.message);
        lof_current_interface()->set_bool_data(din, LOF_BOOL_IO_PLL_COMPENSATED, c.compensated);
        // The three cases share one fixture, so both halves of the cascade go back to 0 before
        // each.
        lof_current_interface()->set_uint_data(din, static_cast<LOF_UINT_DATA_ENUM>(15), 0);
        lof_current_interface()->set_uint_data(din, static_cast<LOF_UINT_DATA_ENUM>(12), 0);
        HOLMA_DELAY_CHAIN_OP op(GANDE_ENV::get_env());
        ASSERT_TRUE(op.has_pad_to_reg_util());
        // The automatic chains are collected first; process_delay_chain_setting is then run
        // directly, with the slack below put in by hand in place of one taken from timing.
        op.build_auto_delay_chain_vec();
        auto info = std::make_unique<HOLMA_SLACK_INFO>();
        info->th_edge = edge;
        info->type = static_cast<LOF_UINT_DATA_ENUM>(15);
        info->th_slack = c.th;
        // The map is keyed by pin and kind and takes ownership of the record. std::move is only a
        // cast here, so info->type is still readable for the key; the pointer is given up inside
        // emplace.
        op.get_slack_info_map().emplace(std::make_pair(static_cast<const KRB_ATOM_NODE*>(din), info->type),
                                        std::move(info));
        // Marks where this case's messages begin, since the fixture keeps those of the earlier
        // cases.
        const std::size_t before = f.capture.messages.size();
        EXPECT_TRUE(op.process_delay_chain_setting());
        EXPECT_TRUE(op.work(HOLMA_DELAY_CHAIN_OP::PACKAGE_SKEW_COMPENSATION)); // posts the messages
        EXPECT_EQ(f.message_ids(before), c.message != 0 ? std::vector<int>{c.message} : std::vector<int>{});
        // The cascade writes a setting as coarse (kind 15) and fine (kind 12)
        // steps of four fine steps each.
        HOLMA_DELAY_CHAIN_OP reader(GANDE_ENV::get_env());
        EXPECT_EQ(reader.get_delay_chain_setting(din, static_cast<LOF_UINT_DATA_ENUM>(15)), c.written ? 7u : 0u);
        if (c.written) {
            // The setting of 7 is split by the four fine steps in a coarse one: 1 * 4 + 3. In
            // delay that is 1 * 40 + 3 * 10 = 70, the same as seven fine steps of 10.
            EXPECT_EQ(setting_of("din", 15), 1u);
            EXPECT_EQ(setting_of("din", 12), 3u);
        }
    }
}

TEST(HolmaDelayChain, TheSelectionSwitchedOffByTheUser)
{
    FIT_FIXTURE f(delay_chain_setup());
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Rules out the other explanation for an idle step, namely that timing analysis is off.
    ASSERT_TRUE(GANDE_ENV::get_env()->muv_is_on());
    HOLMA_DELAY_CHAIN_OP op(GANDE_ENV::get_env());
    // A selection that is switched off still counts as success, so the flow goes on. The message
    // and the empty list below are what show that nothing was chosen.
    EXPECT_TRUE(op.work(HOLMA_DELAY_CHAIN_OP::RESOLVE_USING_ESTIMATE_TIMING));
    EXPECT_EQ(f.debug_lines_with("AUTO DELAY CHAIN turned OFF by user").size(), 1u);
    EXPECT_TRUE(op.get_auto_delay_chain_infos().empty());
}

// The fit reads the example design's assignments and repairs them with
// warnings; the timing-driven selection then sets the open chains.
TEST(HolmaDelayChain, TheFitReadsAndRepairsTheAssignments)
{
    HUB_SETUP setup = delay_chain_setup();
    setup.switch_on("holma_fit_timing");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // Receives the step that failed, for the assertion's message; -1 means that none was reported.
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
    EXPECT_EQ(f.count_message(16159), 1);
    EXPECT_EQ(f.count_message(16157), 1);
    EXPECT_EQ(setting_of("din", INPUT_CHAIN), 15u);
    EXPECT_EQ(setting_of("dout", OUTPUT_CHAIN), 0u);
    EXPECT_EQ(setting_of("sel", OUTPUT_CHAIN), 0u);

    // The routed design's I/O edges: an edge without timing requirement is
    // collected by the first form only.
    HOLMA_DELAY_CHAIN_OP op(GANDE_ENV::get_env());
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    ASSERT_NE(accessories->get_timing_netlist(), nullptr);
    op.init_roz_edges_for_processing(accessories, true);
    ASSERT_FALSE(op.get_pin_to_core_edges()->empty());
    ASSERT_FALSE(op.get_core_to_pin_edges()->empty());
    // The accessories' list and the operation's two lists are filled by the same call. Equal
    // totals show that the edges to process are split between the two directions.
    EXPECT_EQ(accessories->get_edges_to_process().size(),
              op.get_pin_to_core_edges()->size() + op.get_core_to_pin_edges()->size());
    ROZ_EDGE* unconstrained = op.get_pin_to_core_edges()->front();
    unconstrained->set_wc_slack(HOLMA_NO_REQUIREMENT_SLACK);
    // Counted before the next call, which fills the same list anew. At least one edge, the one
    // just changed, is left out of this count.
    const auto constrained = std::count_if(op.get_pin_to_core_edges()->begin(), op.get_pin_to_core_edges()->end(),
                                           [](const ROZ_EDGE* e) { return e->get_wc_slack() != HOLMA_NO_REQUIREMENT_SLACK; });
    op.init_roz_edges_for_processing_new(accessories, false);
    const auto& collected = *op.get_pin_to_core_edges();
    EXPECT_EQ(static_cast<long>(collected.size()), static_cast<long>(constrained));
    EXPECT_EQ(std::count(collected.begin(), collected.end(), unconstrained), 0);
}

namespace {

// The slow-corner max delay of a buffer's edge from its input of `port` to
// its output.
int buffer_edge_delay(const char* buffer, DB_INPUT_PORT_TYPE port)
{
    // Fetched on each call, so that a reading taken after a new annotation comes from the netlist
    // that is current then.
    const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    const KRB_ATOM_NODE* atom = atom_named(buffer);
    const ROZ_NODE* src = netlist->get_node_for_iterm(atom->get_input_term_by_type(port));
    const ROZ_NODE* dst = netlist->get_node_for_oterm(atom->get_output_term_by_type(DB_BUFFER_OUT));
    // Either terminal may have no node in the netlist; that counts as a missing edge and is
    // reported as a failure with the buffer's name, not as a crash.
    const ROZ_EDGE* edge = src != nullptr && dst != nullptr ? src->fanout_edges_find_edge_with_destination(dst) : nullptr;
    if (edge == nullptr) {
        ADD_FAILURE() << "no edge through " << buffer;
        return 0;
    }
    return edge->get_max_delay();
}

} // namespace

// The timing-driven selection on the routed example design: the annotated
// delay of the output buffer's edge moves by the device's per-step delay
// (25 ps for the output chain) times the change of the setting.
TEST(HolmaDelayChain, TheSelectedSettingMovesTheAnnotatedEdgeDelay)
{
    HUB_SETUP setup = delay_chain_setup();
    setup.switch_on("holma_fit_timing");
    setup.set(855, "ON");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    GANDE_ENV* env = GANDE_ENV::get_env();
    // The input chain the user set (15 steps of 50 ps) is in the input
    // buffer's edge already.
    const int input_delay = buffer_edge_delay("din~ibuf", DB_DATA);
    lof_current_interface()->set_uint_data(atom_named("din"), static_cast<LOF_UINT_DATA_ENUM>(INPUT_CHAIN), 5);
    // The setting was written directly into the atom's data, so the environment is told which atom
    // changed before timing is annotated again.
    env->indicate_that_atom_netlist_is_modified(atom_named("din")->get_id(), false);
    ASSERT_TRUE(holma_annotate_fit_timing(env, true).timed);
    // Going from 15 to 5 removes ten steps of 50 ps, so the edge has to become 500 ps faster.
    EXPECT_EQ(input_delay - buffer_edge_delay("din~ibuf", DB_DATA), 10 * 50);

    // Taken after the annotation for din, so the difference measured below belongs to the output
    // chain alone.
    const int before = buffer_edge_delay("dout~obuf", DB_BUFFER_IN);
    const unsigned old_setting = setting_of("dout", OUTPUT_CHAIN);
    ASSERT_TRUE(HOLMA_DELAY_CHAIN_OP(env).work(HOLMA_DELAY_CHAIN_OP::RESOLVE_USING_ESTIMATE_TIMING));
    const unsigned new_setting = setting_of("dout", OUTPUT_CHAIN);
    env->indicate_that_atom_netlist_is_modified(atom_named("dout")->get_id(), false);
    ASSERT_TRUE(holma_annotate_fit_timing(env, true).timed);
    // The settings are unsigned, so they are cast before subtracting; otherwise a lower new
    // setting would wrap around. Going from 0 to 4, for example, would have to add 100 ps.
    EXPECT_EQ(buffer_edge_delay("dout~obuf", DB_BUFFER_IN) - before,
              (static_cast<int>(new_setting) - static_cast<int>(old_setting)) * 25);
    EXPECT_EQ(setting_of("din", INPUT_CHAIN), 5u); // user-set: the selection leaves it
}
