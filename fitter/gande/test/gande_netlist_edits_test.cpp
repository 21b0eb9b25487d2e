// The design's netlist edits, the netlist-modification report they write
// and the atom-modification utility's events that reach both.
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_luz_utility_callback.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_hep/hep_ram_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_latch_info.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_instance_name.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vrl_muv/muv_accessories.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "kfm_tst/tst_regtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Builds small netlists by hand, runs the design's edit calls on them and checks the atom table,
// the netlist, the instance names and the netlist-modification report afterwards. EDIT_HUB
// supplies an environment with its design, and CARRY_HUB adds a wired carry chain to it. Tests of
// the edits make a cell in the netlist, insert it into the design and then change it. Tests of the
// report push a reason, add records to a table and flush it, then read the rows back through the
// hub. The utility's callback and the carry-chain insertion are followed through both the design
// and the records they leave.
struct GANDE_DESIGN_NETLIST_TEST_ACCESS {
    // Hands out the live counter array and not a copy: the insertion test reads entries 0 and 1 to
    // see them move or stay, and writes entry 0 to bring the id space to its end.
    static int* pin_counters(GANDE_DESIGN* design) { return design->m_unique_pin_id_counter; }
    static std::size_t table_size(const GANDE_DESIGN* design) { return design->m_atom_information_vector.size(); }
};

namespace {

// One fresh environment per test, with helpers to make names and cells and to read the report
// back. Cells made here are in the netlist alone until the test calls insert_atom, which is why
// many tests start with both steps.
struct EDIT_HUB {
    // Declared before env because env is built on fixture.cmp: members are destroyed in reverse
    // order, so the environment goes while the fixture still stands.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // Borrowed from env, which must stay alive for as long as this pointer is used; the hub never
    // frees it.
    GANDE_DESIGN* design = nullptr;

    EDIT_HUB()
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        design = env->get_design();
    }
    // Makes a name from a path in the fixture's cap instance. The report tests use such names
    // without any cell behind them, since a record is built from a name and needs no node.
    ZAL_INSTANCE_NAME* name(const std::string& path)
    {
        return fixture.cmp->get_cap_inst()->create_instance_name_from_path(path, nullptr, true);
    }
    // A logic cell in the hub's netlist, named NAME with an output PORT,
    // not yet in the design.
    KRB_ATOM_NODE* new_cell(const std::string& cell_name, DB_OUTPUT_PORT_TYPE port = DB_COMB_OUT,
                            bool of_the_part = false)
    {
        KRB_ATOM_NODE* cell = of_the_part ? static_cast<KRB_ATOM_NODE*>(new KRB_ATOM_KORVEL_LCELL_COMB(false))
                                          : new KRB_ATOM_QZV_LCELL(1);
        env->get_atom_netlist()->add_node(cell, true);
        cell->set_instance_name(name(cell_name));
        cell->create_oterm_by_type(port)->set_instance_name(name(cell_name));
        return cell;
    }
    // Rows of the written report table below its header.
    std::vector<std::vector<std::string>> rows() const
    {
        std::vector<std::vector<std::string>> out;
        const KUB_TABLE_OBJECT* table = GANDE_KUB_TABLE::get_kub_table();
        if (table == nullptr) return out;
        for (int r = 1; r < table->get_number_of_rows(); ++r) out.push_back(table->get_row(r)->get_texts());
        return out;
    }
    // First column of each row, in written order, for tests that care about order and indent more
    // than about the other texts.
    std::vector<std::string> node_column() const
    {
        std::vector<std::string> out;
        for (const auto& row : rows()) out.push_back(row.at(0));
        return out;
    }
};

// A record with no nodes or terminals. Operation and reason default to 0, which leaves them to the
// table: it fills them in from its current algorithm and the pushed reason. A test that has set
// neither must pass both itself.
GANDE_KUB_NETLIST_MOD record(const ZAL_INSTANCE_NAME* name, int action, int operation = 0, int reason = 0)
{
    return GANDE_KUB_NETLIST_MOD(name, 0, action, operation, reason, nullptr, nullptr, nullptr, nullptr);
}

// ---- editing primitives ------------------------------------------------------------

TEST(GandeNetlistEdits, InsertGrowsTheTableAndKeepsPinIdsInStep)
{
    EDIT_HUB hub;
    GANDE_DESIGN* design = hub.design;
    const std::size_t size = GANDE_DESIGN_NETLIST_TEST_ACCESS::table_size(design);
    KRB_ATOM_NODE* far = hub.new_cell("far_cell", DB_COMB_OUT, true);
    // Puts the id 40 places past the current end, so that the insertion cannot use an existing
    // slot.
    far->set_id(static_cast<int>(size) + 40);
    const int* counters = GANDE_DESIGN_NETLIST_TEST_ACCESS::pin_counters(design);
    const int before = counters[0];
    ASSERT_TRUE(design->insert_atom(far, false));
    // The new size is the id plus one, with 5 % to spare, cut to a whole number. With a table of
    // 100 the id is 140, and 141 * 1.05 = 148.05 gives 148 slots.
    EXPECT_EQ(GANDE_DESIGN_NETLIST_TEST_ACCESS::table_size(design),
              static_cast<std::size_t>((static_cast<double>(size + 40) + 1.0) * 1.05));
    EXPECT_EQ(design->get_krb_atom_node(far->get_id()), far);
    // Growth leaves the slots it skips empty: the place just below the new atom has to read as
    // null and not as leftover data.
    EXPECT_EQ(design->get_krb_atom_node(far->get_id() - 1), nullptr);
    EXPECT_GT(counters[0], before);
    EXPECT_EQ(design->get_new_atom_list().back(), far);
    // A slot takes one atom. Inserting the same atom again finds its slot occupied and stops with
    // an error in place of overwriting the record.
    EXPECT_EQ(internal_error_of([&] { design->insert_atom(far, false); }), "m_atom_information_vector[atom_id] == 0");

    // A port atom takes no pin ids.
    KRB_ATOM_NODE* port = KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false);
    ASSERT_TRUE(port->is_port());
    hub.env->get_atom_netlist()->add_node(port, true);
    const int in = counters[0], out = counters[1];
    ASSERT_TRUE(design->insert_atom(port, false));
    EXPECT_EQ(counters[0], in);
    EXPECT_EQ(counters[1], out);
    EXPECT_EQ(design->get_krb_atom_node(port->get_id()), port);

    // Past 99 % of the id space the insertion stops.
    KRB_ATOM_NODE* late = hub.new_cell("late_cell", DB_COMB_OUT, true);
    // Moves the counter to the limit directly, as reaching it by insertions would take far too
    // many cells. It is not put back, so nothing that needs pin ids can follow on this hub.
    GANDE_DESIGN_NETLIST_TEST_ACCESS::pin_counters(design)[0] = GANDE_DESIGN::MAX_PIN_ID;
    EXPECT_EQ(internal_error_of([&] { design->insert_atom(late, false); }),
              "GANDE_DESIGN::load_basic_atom_information: Running out of pin IDs.");
}

// The second argument of delete_atom decides the node's fate. Both ways empty the design's slot;
// with false the node stays in its netlist and is marked, with true it leaves the netlist as well.
TEST(GandeNetlistEdits, DeleteKeepsOrFreesTheAtom)
{
    EDIT_HUB hub;
    KRB_ATOM_NODE* kept = hub.new_cell("kept_cell");
    KRB_ATOM_NODE* freed = hub.new_cell("freed_cell");
    ASSERT_TRUE(hub.design->insert_atom(kept, false));
    ASSERT_TRUE(hub.design->insert_atom(freed, false));
    // Read before the deletion, because the node may not be touched once delete_atom has freed it.
    // The id is still needed afterwards to look at the emptied slot.
    const int freed_id = freed->get_id();
    hub.design->delete_atom(kept, false);
    EXPECT_EQ(hub.design->get_krb_atom_node(kept->get_id()), nullptr);
    // The flag tells a kept node that has left the design from one still in it, since its parent
    // netlist is unchanged.
    EXPECT_TRUE(kept->test_flags(0x400));
    EXPECT_EQ(kept->get_parent_netlist(), hub.env->get_atom_netlist());
    hub.design->delete_atom(freed, true);
    EXPECT_EQ(hub.design->get_krb_atom_node(freed_id), nullptr);
    EXPECT_EQ(hub.env->get_atom_netlist()->get_atom("freed_cell"), nullptr);
    // The freed record serves the next insertion.
    ASSERT_TRUE(hub.design->insert_atom(kept, false));
    EXPECT_EQ(hub.design->get_krb_atom_node(kept->get_id()), kept);
}

// A cell that says when it is destroyed.
class WATCHED_CELL : public KRB_ATOM_QZV_LCELL {
public:
    explicit WATCHED_CELL(bool* gone) : KRB_ATOM_QZV_LCELL(1), m_gone(gone) {}
    ~WATCHED_CELL() override { *m_gone = true; }

private:
    bool* m_gone;
};

// By its place in the node list: the record goes, the node leaves the list
// and is freed; the rest of the list stays as it was.
TEST(GandeNetlistEdits, DeleteByListPositionRemovesAndFreesTheNode)
{
    EDIT_HUB hub;
    KRB_ATOM_NETLIST* netlist = hub.env->get_atom_netlist();
    bool gone = false;
    auto* watched = new WATCHED_CELL(&gone);
    netlist->add_node(watched, true);
    watched->set_instance_name(hub.name("watched_cell"));
    ASSERT_TRUE(hub.design->insert_atom(watched, false));
    // A neighbour added behind the watched cell. It shows that erasing one position takes out that
    // node alone and leaves the one after it in the list exactly once.
    KRB_ATOM_NODE* after = hub.new_cell("after_cell");
    const int id = watched->get_id();
    // Counted with both cells already in the list, so the deletion has to lower it by exactly one.
    const std::size_t before = netlist->get_raw_node_list().size();
    // delete_atom takes an iterator into the netlist's own raw list here. After the call that
    // position is gone, which is why the later checks search the list again and do not reuse it.
    auto position = std::find(netlist->begin_raw_node_list(), netlist->end_raw_node_list(), watched);
    ASSERT_NE(position, netlist->end_raw_node_list());
    hub.design->delete_atom(position);
    EXPECT_TRUE(gone);
    EXPECT_EQ(hub.design->get_krb_atom_node(id), nullptr);
    EXPECT_EQ(netlist->get_raw_node_list().size(), before - 1);
    EXPECT_EQ(std::count(netlist->begin_raw_node_list(), netlist->end_raw_node_list(), after), 1);
    EXPECT_EQ(netlist->get_atom("watched_cell"), nullptr);
}

// The number belongs to the first name made, not to each request form: the calls give ext, ext_1,
// ext_2, then the flagged ext again, then ext_3. Handing out the old name uses up no number, so
// the last call continues at 3 and not at 4.
TEST(GandeNetlistEdits, UniqueSynthesizedNamesCountOnTheFirstName)
{
    EDIT_HUB hub;
    ZAL_INSTANCE_NAME* base = hub.name("uniq_base");
    ZAL_INSTANCE_NAME* ext = hub.design->create_unique_synthesized_name(base, "ext", false);
    EXPECT_EQ(ext->get_short_hpath(), "uniq_base|ext");
    EXPECT_EQ(hub.design->create_unique_synthesized_name(base, "ext", false)->get_name(), "ext_1");
    // Asking for reuse is not enough by itself: the last argument is true, but ext does not carry
    // the flag yet, so a new name is still made.
    EXPECT_EQ(hub.design->create_unique_synthesized_name(base, "ext", true)->get_name(), "ext_2");
    // Only a name with flag 1 is handed out again.
    ext->set_flag(1);
    // The same call as before, now with the flag set, returns the very same object, so the
    // comparison is of pointers and not of texts.
    EXPECT_EQ(hub.design->create_unique_synthesized_name(base, "ext", true), ext);
    EXPECT_EQ(hub.design->create_unique_synthesized_name(base, "ext", false)->get_name(), "ext_3");
    EXPECT_EQ(internal_error_of([&] { hub.design->create_unique_synthesized_name(nullptr, "ext", true); }), "iname");
}

// An input has one source. Connecting to an input that already has one is an error unless the last
// argument allows the old connection to be cut first.
TEST(GandeNetlistEdits, ConnectingRewiresOnlyWhenAsked)
{
    EDIT_HUB hub;
    KRB_ATOM_NODE* a = hub.new_cell("conn_a");
    KRB_ATOM_NODE* b = hub.new_cell("conn_b");
    KRB_ATOM_NODE* dst = hub.new_cell("conn_dst");
    hub.design->connect_atoms_at_specified_ports(a, dst, DB_COMB_OUT, DB_DATA_A, false);
    EXPECT_EQ(dst->get_input_term_by_type(DB_DATA_A)->get_source()->get_node(), a);
    EXPECT_EQ(internal_error_of([&] {
                  hub.design->connect_atoms_at_specified_ports(b, dst, DB_COMB_OUT, DB_DATA_A, false);
              }),
              "disconnect_dst");
    // With permission the input changes over from a to b. The old source must lose its load too,
    // or a would keep a fanout to an input that no longer names it as source.
    hub.design->connect_atoms_at_specified_ports(b, dst, DB_COMB_OUT, DB_DATA_A, true);
    EXPECT_EQ(dst->get_input_term_by_type(DB_DATA_A)->get_source()->get_node(), b);
    EXPECT_FALSE(a->get_preferred_oterm()->has_fanout());
    EXPECT_TRUE(hub.design->iterm_has_only_one_usage(dst->get_input_term_by_type(DB_DATA_A)));
}

// A swap moves the input terms themselves, and what is recorded about an input outside the atom
// netlist has to move with them. The routing netlist is therefore a precondition, checked before
// anything else is compared here.
TEST(GandeNetlistEdits, SwappingInputPorts)
{
    EDIT_HUB hub;
    KRB_CHIP_DB_ENTRY* entry = hub.env->get_chip_db_entry();
    ASSERT_NE(entry, nullptr);
    // Kept so that it can be put back at the end: the entry is given the address of a local object
    // below, which must not stay there after the test has returned.
    KRB_RE_NETLIST* had = entry->get_re_netlist();
    EXPECT_EQ(internal_error_of([&] {
                  // Takes the routing netlist away to provoke the error. The cell has no inputs at
                  // all, so it is the missing netlist that stops the call and not the state of its
                  // ports.
                  entry->set_re_netlist(nullptr);
                  hub.design->swap_iterms_connected_to_ports(hub.new_cell("swap_none"), DB_DATA_A, DB_DATA_B);
              }),
              "krb_re_netlist != 0");
    KRB_RE_NETLIST re_netlist;
    entry->set_re_netlist(&re_netlist);
    KRB_ATOM_NODE* a = hub.new_cell("swap_a");
    KRB_ATOM_NODE* cell = hub.new_cell("swap_cell");
    ASSERT_TRUE(hub.design->insert_atom(cell, false));
    a->get_preferred_oterm()->insert_fanout(cell->create_iterm_by_type(DB_DATA_A));
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint = muv_get_atom_netlist_taint_manager();
    // Starts from a known state, in step and with no tainted ids. Otherwise a mark left by the
    // insertion or by an earlier test could be taken for one made by the swap.
    taint->indicate_muv_reflects_atom_netlist_exactly();
    taint->clear_tainted_atom_ids();
    // A port with itself: nothing changes, nothing is indicated.
    hub.design->swap_iterms_connected_to_ports(cell, DB_DATA_A, DB_DATA_A);
    EXPECT_FALSE(taint->is_tainted(cell->get_id()));
    EXPECT_TRUE(taint->muv_reflects_atom_netlist_exactly());
    // Two ports: the input moves with its source and keeps its local
    // interconnect.
    re_netlist.set_implicit_leim_index(cell->get_input_term_by_type(DB_DATA_A), 5);
    hub.design->swap_iterms_connected_to_ports(cell, DB_DATA_A, DB_DATA_B);
    // DB_DATA_B had no input, so there is nothing to bring back: the swap is then a plain move and
    // DB_DATA_A ends up without a term.
    EXPECT_EQ(cell->get_input_term_by_type(DB_DATA_A), nullptr);
    KRB_ATOM_ITERM* moved = cell->get_input_term_by_type(DB_DATA_B);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->get_source()->get_node(), a);
    EXPECT_EQ(re_netlist.get_implicit_leim_index(moved), 5);
    EXPECT_TRUE(taint->is_tainted(cell->get_id()));
    entry->set_re_netlist(had);
}

// The latch roles follow the swapped inputs; on the family with feedback
// bits, a cell whose input 14 is connected leaves bit 28 for bit 29.
TEST(GandeNetlistEdits, SwappingMovesLatchRolesAndFeedbackBits)
{
    const struct {
        const char* name;
        int family;
        bool c_connected;
        bool bit28, bit29;   // before
        bool want28, want29; // after
    } cases[] = {
        {"family 65, input 14 connected: 28 gives way to 29", 65, true, true, false, false, true},
        {"family 65, bit 29 already set: nothing changes", 65, true, true, true, true, true},
        {"family 65, input 14 unconnected: nothing changes", 65, false, true, false, true, false},
        {"another family: nothing changes", 45, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_FIXTURE fixture;
        // Set before the environment is constructed, so that the environment and its design are
        // built under the family of the case. This is also why each case has its own fixture.
        fixture.cmp->set_base_family(static_cast<DEV_FAMILY_ENUM>(c.family));
        GANDE_ENV env(fixture.cmp, 0, nullptr);
        KRB_CHIP_DB_ENTRY* entry = env.get_chip_db_entry();
        ASSERT_NE(entry, nullptr);
        KRB_RE_NETLIST* had = entry->get_re_netlist();
        KRB_RE_NETLIST re_netlist;
        entry->set_re_netlist(&re_netlist);
        KRB_ATOM_NODE* src = new KRB_ATOM_QZV_LCELL(1);
        env.get_atom_netlist()->add_node(src, true);
        src->create_oterm_by_type(DB_COMB_OUT);
        KRB_ATOM_NODE* cell = new KRB_ATOM_KORVEL_LCELL_COMB(false);
        env.get_atom_netlist()->add_node(cell, true);
        cell->create_oterm_by_type(DB_COMB_OUT);
        ASSERT_TRUE(env.get_design()->insert_atom(cell, false));
        src->get_preferred_oterm()->insert_fanout(cell->create_iterm_by_type(DB_DATA_A));
        if (c.c_connected) src->get_preferred_oterm()->insert_fanout(cell->create_iterm_by_type(DB_DATA_C));
        // Both bits must be legal on this kind of cell in each family tried, or setting and
        // testing them below would say nothing about the swap.
        ASSERT_TRUE(cell->bit_is_legal(28) && cell->bit_is_legal(29));
        if (c.bit28) cell->set_bit(28);
        if (c.bit29) cell->set_bit(29);
        KRB_ATOM_LATCH_INFO latch;
        latch.flags = KRB_ATOM_LATCH_INFO::FLAG_LATCH;
        // Gives the enable role to the input that is about to move. It has to read DB_DATA_B
        // afterwards in all four cases, also in those where the bits stay as they are.
        latch.enable = DB_DATA_A;
        ASSERT_TRUE(hep_set_atom_latch_info(cell, latch));
        env.get_design()->swap_iterms_connected_to_ports(cell, DB_DATA_A, DB_DATA_B);
        KRB_ATOM_LATCH_INFO after;
        ASSERT_TRUE(hep_get_atom_latch_info(cell, &after));
        EXPECT_EQ(after.enable, DB_DATA_B);
        EXPECT_EQ(cell->test_bit(28), c.want28);
        EXPECT_EQ(cell->test_bit(29), c.want29);
        // The entry still points to this round's local netlist, so the former one goes back before
        // the loop body ends.
        entry->set_re_netlist(had);
    }
}

// ---- the report table ----------------------------------------------------------------

// Rewrite rules: each pair of records of one node, and what is written.
TEST(GandeKubTable, RewriteRulesLeaveTheOutcome)
{
    EDIT_HUB hub;
    struct CASE {
        int first, second;
        std::vector<std::string> actions;
    } cases[] = {
        {GANDE_KUB_CREATED_ACTION, GANDE_KUB_DELETED_ACTION, {}},
        {GANDE_KUB_INVERTED_ACTION, GANDE_KUB_MODIFIED_ACTION, {KUB_MODIFIED_ACTION}},
        {GANDE_KUB_MODIFIED_ACTION, GANDE_KUB_MODIFIED_ACTION, {KUB_MODIFIED_ACTION}},
        {GANDE_KUB_RETIMED_REGISTER_ACTION, GANDE_KUB_DELETED_ACTION, {}},
        {GANDE_KUB_PACKED_REGISTER_ACTION, GANDE_KUB_DELETED_ACTION, {KUB_PACKED_REGISTER_ACTION, KUB_DELETED_ACTION}},
        {GANDE_KUB_MODIFIED_ACTION, GANDE_KUB_DELETED_ACTION, {KUB_DELETED_ACTION}},
        {GANDE_KUB_CREATED_ACTION, GANDE_KUB_MODIFIED_ACTION, {KUB_CREATED_ACTION}},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // A new name for each case, rule_0, rule_1 and so on, keeps the records of one pair from
        // being combined with those of another.
        ZAL_INSTANCE_NAME* node = hub.name("rule_" + std::to_string(n++));
        GANDE_KUB_TABLE table(hub.env.get());
        table.set_gande_kub_table_algorithm(GANDE_PLACEMENT_TABLE);
        table.push_reason(GANDE_KUB_TIMING_OPTIMIZATION_REASON);
        table.add_netlist_modification(record(node, c.first));
        table.add_netlist_modification(record(node, c.second));
        std::vector<std::string> actions;
        for (const GANDE_KUB_NETLIST_MOD& mod : table.get_netlist_mods())
            actions.push_back(s_gande_kub_table_action_map[mod.get_action()]);
        EXPECT_EQ(actions, c.actions) << c.first << " then " << c.second;
        // Drops the records of this case, which are checked in memory and not meant for the
        // report. The reason has to be popped as well, since a table that ends with one still
        // pushed reports an error.
        table.clear();
        table.pop_reason();
    }
}

// Records are added as order_b, order_a, order_a and written sorted by node name. Two records of
// one node keep the order in which they came, so created stands before inverted.
TEST(GandeKubTable, OrderFlushAndMerge)
{
    EDIT_HUB hub;
    ZAL_INSTANCE_NAME* b = hub.name("order_b");
    ZAL_INSTANCE_NAME* a = hub.name("order_a");
    {
        GANDE_KUB_TABLE table(hub.env.get());
        table.set_gande_kub_table_algorithm(GANDE_PLACEMENT_TABLE);
        table.push_reason(GANDE_KUB_CARRY_CHAIN_LEGALIZATION_REASON);
        table.add_netlist_modification(record(b, GANDE_KUB_CREATED_ACTION));
        table.add_netlist_modification(record(a, GANDE_KUB_CREATED_ACTION));
        table.add_netlist_modification(record(a, GANDE_KUB_INVERTED_ACTION));
        // Writing also ends the table's current algorithm. A later batch on the same table has to
        // set it again before adding records that carry no operation.
        table.flush();
        table.pop_reason();
        // After the flush the table has no algorithm: a record without an
        // operation is refused.
        table.push_reason(GANDE_KUB_CARRY_CHAIN_LEGALIZATION_REASON);
        EXPECT_EQ(internal_error_of([&] { table.add_netlist_modification(record(a, GANDE_KUB_CREATED_ACTION)); }),
                  "netlist_mod.get_operation() > GANDE_NO_TABLE && netlist_mod.get_operation() < GANDE_MAX_TABLE");
        table.pop_reason();
        // Here the operation is given as 5, but no reason is pushed and the record has 0, so it is
        // refused for the missing reason. Both refusals leave the table empty, which the next step
        // relies on.
        EXPECT_EQ(internal_error_of([&] { table.add_netlist_modification(record(a, GANDE_KUB_CREATED_ACTION, 5)); }),
                  "Someone forgot to set a reason and possibly operationfor GANDE_KUB_TABLE, e.g. like SPR 147306");
        // An empty flush writes nothing.
        const std::size_t lines = hub.fixture.capture.debug_lines.size();
        table.flush();
        EXPECT_TRUE(hub.fixture.capture.has_debug("gande KUB table has run, but not done anything!"));
        EXPECT_GT(hub.fixture.capture.debug_lines.size(), lines);
    }
    // Still three rows: neither the refused records nor the empty flush added anything to what the
    // first flush wrote.
    EXPECT_EQ(hub.node_column(), (std::vector<std::string>{"order_a", "order_a", "order_b"}));
    const auto rows = hub.rows();
    ASSERT_EQ(rows.size(), 3u);
    // Operation and reason come from the table's algorithm and the pushed reason, as the record
    // had 0 for both. The last three columns are empty because it named no port and no
    // destination.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"order_a", KUB_CREATED_ACTION, KUB_PLACEMENT,
                                                 KUB_CARRY_CHAIN_LEGALIZATION_REASON, "", "", ""}));
    EXPECT_EQ(rows[1][1], KUB_INVERTED_ACTION);
    const KUB_TABLE_OBJECT* written = GANDE_KUB_TABLE::get_kub_table();
    EXPECT_EQ(written->get_row(0)->get_texts(),
              (std::vector<std::string>{KUB_NODE_COL, KUB_ACTION_COL, KUB_OPERATION_COL, KUB_REASON_COL,
                                        KUB_NODE_PORT_COL, KUB_DEST_NODE_COL, KUB_DEST_NODE_PORT_COL}));
    EXPECT_EQ(written->get_footer(), "Note: Retiming optimizations are not included in this table");
    EXPECT_TRUE(a->check_flag(ZAL_INSTANCE_NAME_FLAG::REPORT_LINK));

    // A second flush merges into the written table.
    GANDE_KUB_TABLE again(hub.env.get());
    // Operation 3 and reason 6 are in the record itself, so this table needs no algorithm and no
    // pushed reason.
    again.add_netlist_modification(record(hub.name("order_c"), GANDE_KUB_DELETED_ACTION, 3, 6));
    again.flush();
    // The same object, not a new one with equal content: pointers taken from the first flush stay
    // usable after the second.
    EXPECT_EQ(GANDE_KUB_TABLE::get_kub_table(), written);
    EXPECT_EQ(hub.node_column(), (std::vector<std::string>{"order_a", "order_a", "order_b", "order_c"}));
}

// Merged PLL records form a group, with the first as its head and the following one set in by
// three spaces. Sorting them by name would put pll_a first and break the link between the two, so
// they are written as they were added.
TEST(GandeKubTable, MergedPllRecordsKeepTheirOrderAndIndent)
{
    EDIT_HUB hub;
    KRB_ATOM_NODE* pll_b = hub.new_cell("pll_b");
    KRB_ATOM_NODE* pll_a = hub.new_cell("pll_a");
    GANDE_KUB_TABLE table(hub.env.get());
    table.push_reason(GANDE_KUB_PLL_USAGE_OPTIMIZATION_REASON);
    table.set_gande_kub_table_algorithm(GANDE_PLL_MERGING_TABLE);
    // Builds a record in one of two ways. From a node it gives the source node and no terminals;
    // from terminals it leaves the node null and gives a source and a destination output. At least
    // one kind of source is required.
    auto merged = [&](KRB_ATOM_NODE* node, bool from_terminals) {
        return GANDE_KUB_NETLIST_MOD(node->get_preferred_oterm()->get_instance_name(), node->get_wysiwyg_type(),
                                     GANDE_KUB_MERGED_PLL_ACTION, 0, 0, from_terminals ? nullptr : node, nullptr,
                                     from_terminals ? node->get_preferred_oterm() : nullptr,
                                     from_terminals ? pll_a->get_preferred_oterm() : nullptr);
    };
    table.add_netlist_modification(merged(pll_b, false));
    table.add_netlist_modification(merged(pll_a, true));
    EXPECT_EQ(internal_error_of([&] {
                  GANDE_KUB_NETLIST_MOD(nullptr, 0, GANDE_KUB_MERGED_PLL_ACTION, 0, 0, nullptr, nullptr, nullptr,
                                        nullptr);
              }),
              "(source_node != 0) || (source_oterm != 0)");
    table.flush();
    table.pop_reason();
    EXPECT_EQ(hub.node_column(), (std::vector<std::string>{"pll_b", "   pll_a"}));
}

// The self-test of a regression run exercises every rule on one node and
// makes no merged-PLL record, which would need terminals.
TEST(GandeKubTable, RegressionSelfTest)
{
    EDIT_HUB hub;
    tst_set_regtest_mode(true);
    // The self-test starts from the table's constructor and takes its node from this setting, so
    // mode, setting and the instance name must all be in place before the first table is built.
    tst_set_value("General Section", "GANDE_KUB_TABLE_TEST_NAME", "selftest_node");
    hub.name("selftest_node");
    // Clears the once-per-process mark, in case an earlier test has already built a table in
    // regression mode. It is cleared again at the end to leave the later tests the same start.
    GANDE_KUB_TABLE::reset_self_test_for_test();
    { GANDE_KUB_TABLE table(hub.env.get()); }
    { GANDE_KUB_TABLE second(hub.env.get()); } // runs once per process
    tst_reset_for_test();
    GANDE_KUB_TABLE::reset_self_test_for_test();
    // One line although two tables were constructed, which shows that the second constructor found
    // the mark set and skipped the exercise.
    EXPECT_EQ(hub.fixture.debug_lines_with("gande_kub_table_regtest_exercises begin").size(), 1u);
    EXPECT_EQ(hub.fixture.debug_lines_with("Test rewrite rule under").size(), 22u);
    for (const auto& row : hub.rows()) EXPECT_NE(row.at(1), KUB_MERGED_PLL_ACTION);
    EXPECT_FALSE(hub.rows().empty());
}

// ---- the atom-modification utility's events ------------------------------------------

TEST(GandeLuzUtilityCallback, EventsBecomeRowsAndDesignChanges)
{
    EDIT_HUB hub;
    EXPECT_EQ(GANDE_LUZ_UTILITY_CALLBACK::translate_action(LUZ_ATOM_MOD_DUPLICATE, nullptr), 4);
    EXPECT_EQ(GANDE_LUZ_UTILITY_CALLBACK::translate_action(LUZ_ATOM_MOD_MERGE, nullptr), 12);
    EXPECT_EQ(internal_error_of([&] {
                  GANDE_LUZ_UTILITY_CALLBACK::translate_action(static_cast<LUZ_ATOM_MOD_ACTION_ENUM>(9), nullptr);
              }),
              "Unknown LUZ_ATOM_MOD_ACTION_ENUM");

    // The algorithm number selects the operation and the reason together; the test itself pushes
    // neither.
    struct CASE {
        int algorithm;
        const char* operation;
        const char* reason;
    } cases[] = {{1, KUB_MANUAL_LOGIC_DUPLICATION, KUB_MANUAL_LOGIC_DUP_ASSIGNMENT_REASON},
                 {2, KUB_PLACEMENT, KUB_FITTER_PERIPHERY_PLACEMENT_REASON},
                 {3, KUB_REGISTER_PACKING, KUB_TIMING_OPTIMIZATION_REASON}};
    int n = 0;
    for (const CASE& c : cases) {
        const std::string tag = std::to_string(n++);
        GANDE_KUB_TABLE table(hub.env.get());
        // The utility works with the address of the table, so the table is declared first and is
        // destroyed last.
        std::unique_ptr<LUZ_ATOM_MOD_UTILITY> util(hub.env->create_atom_mod_utility_for_algorithm(c.algorithm, &table));
        util->set_report_changes(true);
        KRB_ATOM_NODE* original = hub.new_cell("cb_orig_" + tag);
        ASSERT_TRUE(hub.design->insert_atom(original, false));
        KRB_ATOM_NODE* copy = nullptr;
        ASSERT_TRUE(util->duplicate_atom(original, &copy, "cb_copy_" + tag));
        EXPECT_EQ(hub.design->get_krb_atom_node(copy->get_id()), copy);
        // A changed input is a modification: no row.
        ASSERT_TRUE(util->tie_to_ground(original->create_iterm_by_type(DB_DATA_A)));
        // Taken before the merge, which removes the copy. From then on the test uses only the
        // number and not the node.
        const int copy_id = copy->get_id();
        ASSERT_TRUE(util->merge_atoms(copy, original, false));
        EXPECT_EQ(hub.design->get_krb_atom_node(copy_id), nullptr);
        std::vector<std::vector<std::string>> rows;
        for (const GANDE_KUB_NETLIST_MOD& mod : table.get_netlist_mods()) {
            std::string port;
            mod.get_port_str(port);
            rows.push_back({mod.get_node_name()->get_short_hpath(), s_gande_kub_table_action_map[mod.get_action()],
                            s_gande_kub_table_type_map[mod.get_operation()],
                            s_gande_kub_table_reason_map[mod.get_reason()],
                            mod.get_dest_node_name() != nullptr ? mod.get_dest_node_name()->get_short_hpath() : ""});
        }
        const std::string orig = "cb_orig_" + tag, copy_name = "cb_copy_" + tag;
        // Duplicate: the original with the copy as destination; merge (not a
        // register): the copy into the original.
        EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                            {copy_name, KUB_MERGED_ACTION, c.operation, c.reason, orig},
                            {orig, KUB_DUPLICATED_ACTION, c.operation, c.reason, copy_name}}))
            << c.algorithm;
        table.clear();
    }
}

// ---- carry chains ------------------------------------------------------------------------

struct CARRY_HUB : EDIT_HUB {
    KRB_ATOM_NODE* x = nullptr;
    KRB_ATOM_NODE* next = nullptr;
    KRB_ATOM_NODE* load2 = nullptr;
    KRB_ATOM_NODE* after = nullptr;

    // X -carry-> NEXT (and a second load of X's carry output), all in the
    // design; X may be a dual chain (carry outputs 0 and 1) with a carry
    // input of its own.
    explicit CARRY_HUB(bool dual = false, bool with_carry_in = false)
    {
        x = new_cell("cc_x", DB_CARRY_OUT);
        next = new_cell("cc_next", DB_CARRY_OUT);
        if (dual) {
            // The two carries of a dual chain run side by side: output 44 feeds input 107 and
            // output 45 feeds input 108 of the next cell.
            x->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(44))->insert_fanout(
                next->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(107)));
            x->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(45))->insert_fanout(
                next->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(108)));
        } else {
            x->get_output_term_by_type(DB_CARRY_OUT)->insert_fanout(next->create_iterm_by_type(DB_CARRY_IN));
            load2 = new_cell("cc_load2");
            x->get_output_term_by_type(DB_CARRY_OUT)->insert_fanout(load2->create_iterm_by_type(DB_CARRY_IN));
        }
        if (with_carry_in) {
            KRB_ATOM_NODE* src = new_cell("cc_src");
            // One source drives the carry input of x, next and after. The dual test can then tell
            // which of these inputs were moved to a new cell and which still hang on cc_src.
            src->get_preferred_oterm()->insert_fanout(x->create_iterm_by_type(DB_CARRY_IN));
            // EXPECT and not ASSERT, because a fatal assertion returns from the function and
            // cannot be used in a constructor.
            EXPECT_TRUE(design->insert_atom(src, false));
            // The chain after X: NEXT and a further cell take their carry in
            // from the previous cell too.
            src->get_preferred_oterm()->insert_fanout(next->create_iterm_by_type(DB_CARRY_IN));
            after = new_cell("cc_after", DB_CARRY_OUT);
            next->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(44))->insert_fanout(
                after->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(107)));
            src->get_preferred_oterm()->insert_fanout(after->create_iterm_by_type(DB_CARRY_IN));
            EXPECT_TRUE(design->insert_atom(after, false));
        }
        EXPECT_TRUE(design->insert_atom(x, false));
        EXPECT_TRUE(design->insert_atom(next, false));
        if (load2 != nullptr) {
            EXPECT_TRUE(design->insert_atom(load2, false));
        }
    }
    // Null for a port that does not exist or has no source, so a missing connection shows up as a
    // failed comparison and does not crash the test.
    static KRB_ATOM_NODE* driver(const KRB_ATOM_NODE* atom, int port)
    {
        const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port));
        return iterm != nullptr && iterm->get_source() != nullptr ? iterm->get_source()->get_node() : nullptr;
    }
};

// Expects the chain x, c1, c2, c3 and then the two old loads. The new cells have to take over the
// partition and the location constraint of x as well, or the chain would be torn apart by rules
// that hold for x alone.
TEST(GandeCarryChain, ThreeTrivialCellsGoBetweenXAndItsSuccessor)
{
    CARRY_HUB hub;
    KSH_BOUNDARY_PORT_MANAGER* bpm = hub.env->get_boundary_port_manager();
    // X is a member of a Corral region, which each new cell of its chain
    // must join.
    add_corral_region(hub.fixture.cmp->get_cap_inst(), "rx", locked_region(2, 1, 3, 3), {});
    // Loads the region just added into the environment. This has to come before the constraint on
    // x, which refers to the region by its id.
    hub.env->clear_and_reload_corral_constraints();
    hub.design->add_atom_location_constraint(
        hub.x->get_id(),
        BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), BOXAL_FLOATING_CONSTRAINT{0, -32768, -32768, -1},
                                  CONSTRAINT_SOURCE_USER_REGION),
        CONSTRAINT_SOURCE_USER_REGION);
    const int region = hub.design->get_atom_location_constraint(hub.x->get_id())
                           .get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
                           .region_id;
    // The id must be a real one: if x had no region, finding the same value on the new cells would
    // prove nothing.
    ASSERT_GE(region, 0);
    // Returns the first of the three cells. The others are reached from it by following the first
    // load of output 44, one cell at a time.
    KRB_ATOM_NODE* c1 = hub.design->insert_in_carry_chain_after_atom(hub.x, false, 3);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(CARRY_HUB::driver(c1, 107), hub.x);
    EXPECT_EQ(CARRY_HUB::driver(c1, 108), hub.x);
    KRB_ATOM_NODE* c2 = c1->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(44))->get_first_fanout()->get_node();
    KRB_ATOM_NODE* c3 = c2->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(44))->get_first_fanout()->get_node();
    EXPECT_NE(c2, c1);
    EXPECT_NE(c3, c2);
    // Every former load of X's carry output now hangs on the last cell.
    EXPECT_EQ(CARRY_HUB::driver(hub.next, DB_CARRY_IN), c3);
    EXPECT_EQ(CARRY_HUB::driver(hub.load2, DB_CARRY_IN), c3);
    EXPECT_FALSE(hub.x->get_output_term_by_type(DB_CARRY_OUT)->has_fanout());
    for (KRB_ATOM_NODE* cell : {c1, c2, c3}) {
        EXPECT_EQ(hub.design->get_krb_atom_node(cell->get_id()), cell);
        // An environment may have no such manager; the partition is then not compared and the
        // other checks still apply.
        if (bpm != nullptr) {
            EXPECT_EQ(bpm->get_partition_id(cell), bpm->get_partition_id(hub.x));
        }
        EXPECT_TRUE(hub.design->get_atom_location_constraint(cell->get_id()) ==
                    hub.design->get_atom_location_constraint(hub.x->get_id()));
        EXPECT_EQ(hub.design->get_atom_location_constraint(cell->get_id())
                      .get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
                      .region_id,
                  region);
    }
    const auto rows = hub.rows();
    // One row per inserted cell. The test never flushes a table, so the rows show that the
    // insertion writes its own report.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_EQ(row[1], KUB_CREATED_ACTION);
        EXPECT_EQ(row[2], KUB_PLACEMENT);
        EXPECT_EQ(row[3], KUB_CARRY_CHAIN_LEGALIZATION_REASON);
    }
    // A count of 0 is refused for a single chain. The dual form in the next test accepts it and
    // inserts two cells.
    EXPECT_EQ(internal_error_of([&] { hub.design->insert_in_carry_chain_after_atom(hub.x, false, 0); }),
              "num_dummy_lcells_to_insert>0");
}

// Two cells go in. The first takes both carries of x, and the second gets the first one's output
// on DB_DATA_B and becomes the new carry source for next and after. Both used to take it from
// cc_src, so the change has to reach the whole rest of the chain and not just the direct
// successor.
TEST(GandeCarryChain, DualBreakWithCarryInRewiresTheRestOfTheChain)
{
    CARRY_HUB hub(true, true);
    KRB_ATOM_NODE* after = hub.after;
    KRB_ATOM_NODE* first = hub.design->insert_in_carry_chain_after_atom(hub.x, true, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CARRY_HUB::driver(first, 107), hub.x);
    EXPECT_EQ(CARRY_HUB::driver(first, 108), hub.x);
    KRB_ATOM_NODE* second = CARRY_HUB::driver(hub.next, DB_CARRY_IN);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(CARRY_HUB::driver(second, DB_DATA_B), first);
    EXPECT_EQ(CARRY_HUB::driver(after, DB_CARRY_IN), second);
    EXPECT_EQ(hub.rows().size(), 2u);
}

// Two preconditions of the carry-chain code: the cell has to be in arithmetic mode, which a plain
// cell with a combinational output is not, and a family expert has to be installed.
TEST(GandeCarryChain, RefusesCellsOutsideArithmeticMode)
{
    EDIT_HUB hub;
    KRB_ATOM_NODE* plain = hub.new_cell("cc_plain");
    ASSERT_TRUE(hub.design->insert_atom(plain, false));
    EXPECT_EQ(internal_error_of([&] { hub.design->insert_trivial_carry_cell_after_node(plain); }),
              "This lcell is not in arithmetic mode");
    int count = 0;
    // The expert is shared by the whole process and not held by the hub. It is taken away just for
    // the one call and put back, so later tests find it as before.
    GANDE_FAMILY_EXPERT* installed = GANDE_ENV::get_family_expert();
    GANDE_ENV::set_family_expert(nullptr);
    EXPECT_EQ(internal_error_of([&] { hub.design->update_carry_chain_connections(&count); }), "family_expert");
    GANDE_ENV::set_family_expert(installed);
}

} // namespace

// A table left with a pushed reason reports it when it goes, unless an
// error is unwinding the stack: then that error is the one report.
TEST(GandeKubTable, AReasonLeftPushedIsReportedUnlessAnErrorUnwinds)
{
    for (bool unwinding : {false, true}) {
        SCOPED_TRACE(unwinding ? "an error unwinding" : "a normal end");
        EDIT_HUB hub;
        // Messages already captured while the hub was set up are left out of the count by starting
        // from here.
        const std::size_t before = hub.fixture.capture.messages.size();
        const std::string raised = internal_error_of([&] {
            // Lives inside the lambda, so its destructor has run by the time internal_error_of
            // returns. In the second round it is destroyed by the passing error itself.
            GANDE_KUB_TABLE table(hub.env.get());
            table.push_reason(GANDE_KUB_TIMING_OPTIMIZATION_REASON);
            if (unwinding) GANDE_INTERNAL_ERROR("the real fault", "fitter/gande/test");
        });
        // Empty in the normal round: the destructor's complaint arrives as a message and not as a
        // raised error, so it has to be looked for among the captured messages.
        EXPECT_EQ(raised, unwinding ? "the real fault" : "");
        int reports = 0;
        for (std::size_t i = before; i < hub.fixture.capture.messages.size(); ++i)
            if (msg_render(hub.fixture.capture.messages[i]).find("m_reasons.size() == 0") != std::string::npos)
                ++reports;
        EXPECT_EQ(reports, unwinding ? 0 : 1);
    }
}
