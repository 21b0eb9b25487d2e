// Atom-level state: types and kind tests, bits, ids, names, locations, LUT
// masks, and the netlist's name-free cookie.
#include "krb_atom_test_fixture.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace krb_test;

namespace {

// Builds atoms through the factory or add_atom, changes one aspect at a time and reads the result
// back from the atom and, where names are concerned, from the netlist's lookups too. Most tests
// own a local netlist, but the id counter, the interned names, the settings and the name binder
// are shared by the whole process. Tests on shared state therefore compare with values read
// beforehand, or put back what they replaced. Expected failures show up either as
// MSG_INTERNAL_ERROR_EXCEPTION or as a null or empty result, and the two are kept apart.
TEST(KrbAtomNode, KindTestsFollowTheType)
{
    struct CASE {
        KRB_ATOM_TYPE type;
        int basic;
        bool ff, lcell_comb, pad, pin, ibuf, pll, box, port, peripheral;
    } cases[] = {
        {KRB_ATOM_FF_ENUM, 59, true, false, false, false, false, false, false, false, false},
        {KRB_ATOM_LCELL_COMB_ENUM, 306, false, true, false, false, false, false, false, false, false},
        {KRB_ATOM_KORVEL_IO_PAD_ENUM, 426, false, false, true, true, false, false, false, false, true},
        {KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, 427, false, false, false, false, true, false, false, false, true},
        {KRB_ATOM_MIRADONTE_IOPLL_ENUM, 452, false, false, false, false, false, true, false, false, true},
        {KRB_ATOM_BLACKBOX_ENUM, 5, false, false, false, false, false, false, true, false, false},
        {KRB_ATOM_BOUNDARY_PORT_ENUM, 371, false, false, false, false, false, false, false, true, false},
    };
    for (const CASE& c : cases) {
        // The atom joins no netlist, so this pointer is its only owner and frees it at the end of
        // each turn.
        std::unique_ptr<KRB_ATOM_NODE> atom(KRB_ATOM_FACTORY::create_node(c.type, true));
        ASSERT_NE(atom, nullptr) << c.type;
        EXPECT_EQ(atom->get_basic_type(), c.basic) << c.type;
        EXPECT_EQ(atom->is_ff(), c.ff) << c.type;
        EXPECT_EQ(atom->is_lcell_comb(), c.lcell_comb) << c.type;
        EXPECT_EQ(atom->is_io_pad(), c.pad) << c.type;
        EXPECT_EQ(atom->is_pin(), c.pin) << c.type;
        EXPECT_EQ(atom->is_io_ibuf(), c.ibuf) << c.type;
        EXPECT_EQ(atom->is_pll(), c.pll) << c.type;
        EXPECT_EQ(atom->cast_to_blackbox() != nullptr, c.box) << c.type;
        EXPECT_EQ(atom->cast_to_boundary_port() != nullptr, c.port) << c.type;
        EXPECT_EQ(atom->is_peripheral(), c.peripheral) << c.type;
        // Comparing addresses, not contents, requires one shared info record per type: looking up
        // the type's name must lead back to the very record the atom refers to.
        EXPECT_EQ(krb_find_atom_type_info(atom->get_type_info().name), &atom->get_type_info());
    }
    // An unknown type number is answered with null, while building a plain KRB_ATOM_NODE of
    // blackbox type throws, as a blackbox needs its own class.
    EXPECT_EQ(KRB_ATOM_FACTORY::create_node(12345, false), nullptr);
    EXPECT_THROW(KRB_ATOM_NODE node(KRB_ATOM_BLACKBOX_ENUM), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_EQ(KRB_ATOM_FACTORY_SINGLETON_POOL::get_atom(KRB_ATOM_FF_ENUM),
              KRB_ATOM_FACTORY_SINGLETON_POOL::get_atom(KRB_ATOM_FF_ENUM));
}

TEST(KrbAtomNode, BitsAreLegalByType)
{
    KRB_ATOM_NETLIST n;
    KRB_ATOM_NODE* ff = add_atom(n, KRB_ATOM_FF_ENUM, "ff");
    KRB_ATOM_NODE* pad = add_atom(n, KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "pad");
    // Legality depends on the type: the same bit is refused for a flip-flop and accepted for a
    // pad. KRB_ATOM_BITS_NUM is no bit at all and is refused even for the pad.
    EXPECT_FALSE(ff->bit_is_legal(KRB_ATOM_BITS_VIRTUAL_IO));
    EXPECT_TRUE(pad->bit_is_legal(KRB_ATOM_BITS_VIRTUAL_IO));
    EXPECT_FALSE(pad->bit_is_legal(KRB_ATOM_BITS_NUM));
    // Asking about an illegal bit only returns false, but setting one is an internal error.
    EXPECT_THROW(ff->set_bit(KRB_ATOM_BITS_INPUT_PIN), MSG_INTERNAL_ERROR_EXCEPTION);
    ff->set_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM);
    EXPECT_TRUE(ff->test_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM));
    ff->clear_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM);
    EXPECT_FALSE(ff->test_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM));
    // A bidirectional pin answers true to all three direction queries, so is_input alone does not
    // tell it from a plain input.
    pad->set_bit(KRB_ATOM_BITS_BIDIR_PIN);
    EXPECT_TRUE(pad->is_input() && pad->is_output() && pad->is_bidir());
    EXPECT_FALSE(ff->is_input());
    pad->set_bit(KRB_IO_TYPE_OUTPUT);  // the direction replaces the old one
    EXPECT_TRUE(pad->is_output());
    EXPECT_FALSE(pad->is_input());
}

TEST(KrbAtomNode, LatchRolesFollowSwappedInputs)
{
    KRB_ATOM_LATCH_INFO latch;
    latch.flags = KRB_ATOM_LATCH_INFO::FLAG_LATCH;
    latch.enable = DB_DATA_A;
    latch.feedback = DB_DATA_B;
    latch.clear = DB_DATA_C;
    // Swapping A and B changes the roles that named either port: enable goes from A to B, feedback
    // from B to A. The clear role names C and stays as it was.
    latch.swap_input_ports(DB_DATA_A, DB_DATA_B);
    EXPECT_EQ(latch.enable, DB_DATA_B);
    EXPECT_EQ(latch.feedback, DB_DATA_A);
    EXPECT_EQ(latch.clear, DB_DATA_C);
    EXPECT_TRUE(latch.is_latch());
    EXPECT_FALSE(latch.is_latch_tail());
}

TEST(KrbAtomNode, IdsNamesAndLocations)
{
    KRB_ATOM_NETLIST n;
    KRB_ATOM_NODE* a = add_atom(n, KRB_ATOM_FF_ENUM, "a");
    KRB_ATOM_NODE* b = add_atom(n, KRB_ATOM_FF_ENUM, "b");
    // Ids are handed out in order of creation, and nothing else makes an atom between these two.
    EXPECT_EQ(b->get_id(), a->get_id() + 1);
    EXPECT_LE(b->get_id() + 1, KRB_ATOM_NODE::get_next_id());
    // Resetting takes a fresh id from the shared counter instead of reusing the old one. With a at
    // 7 and b at 8, a ends at 9 or above.
    a->reset_id();
    EXPECT_GT(a->get_id(), b->get_id());

    cfg_reset_for_test();
    cfg_set_on("forbid_atom_id_manipulation");
    // The setting takes effect only through this call, which acts on its current value. That is
    // why the call is repeated after cfg_set_off, where it lifts the ban in spite of its name.
    KRB_ATOM_NODE::forbid_id_manipulation();
    EXPECT_THROW(KRB_ATOM_NODE::reset_next_id(KRB_ATOM_NODE::get_next_id()), MSG_INTERNAL_ERROR_EXCEPTION);
    cfg_set_off("forbid_atom_id_manipulation");
    KRB_ATOM_NODE::forbid_id_manipulation();
    int next = KRB_ATOM_NODE::get_next_id();
    // Moving the counter forward leaves a gap: if next is 9, the temporary atom below gets id 19
    // and ids 9 to 18 go unused.
    KRB_ATOM_NODE::reset_next_id(next + 10);
    EXPECT_EQ(KRB_ATOM_NODE(KRB_ATOM_FF_ENUM).get_id(), next + 10);
    cfg_reset_for_test();

    EXPECT_EQ(a->get_instance_name_id(), krb_find_instance_name("a"));
    EXPECT_TRUE(a->is_instance_name_unique());
    // Two atoms may share a name. The netlist counts atoms per name id, so a stops being unique
    // although only b was changed.
    b->set_instance_name("a");
    EXPECT_FALSE(a->is_instance_name_unique());
    EXPECT_EQ(n.count_atoms_named(a->get_instance_name_id()), 2);
    EXPECT_EQ(a->get_instance_name(), nullptr);  // no name binder installed

    EXPECT_FALSE(a->is_placed());
    EXPECT_EQ(a->get_location_index(), 0xFFFFFFFFu);
    a->set_location(643, 17);
    EXPECT_EQ(a->get_location_element(), 643);
    EXPECT_EQ(a->get_location_index(), 17u);
    a->clear_location();
    EXPECT_EQ(a->get_location_element(), 0);
    // The eplace location is a separate value: set_location above never touched it, so it still
    // reads as the unset pair.
    EXPECT_EQ(a->get_eplace_location(), std::make_pair(-1, -1));
}

// A binder that keeps name objects of its own, standing for the hierarchy
// name library.
struct TEST_BINDER : KRB_INSTANCE_NAME_BINDER {
    // Each text has its own heap allocation, whose address serves as the name object. It must stay
    // put for as long as an atom may hold the pointer.
    std::map<std::string, std::unique_ptr<std::string>> names;
    ZAL_INSTANCE_NAME* get_instance_name(ZAL_NAMESPACE*, const std::string& hpath) override
    {
        // A first request leaves an empty slot that the next line fills. Later requests for the
        // same path return the same pointer, and the namespace argument plays no part.
        auto& slot = names[hpath];
        if (!slot) slot = std::make_unique<std::string>(hpath);
        return reinterpret_cast<ZAL_INSTANCE_NAME*>(slot.get());
    }
    std::string get_hpath(const ZAL_INSTANCE_NAME* name) override
    {
        // Valid only for pointers that get_instance_name of a binder like this one produced, since
        // the cast back assumes a std::string behind them.
        return *reinterpret_cast<const std::string*>(name);
    }
};

TEST(KrbAtomNode, NameObjectsComeFromTheBinder)
{
    // Declared before the netlist so that it is destroyed after it, as atoms may refer to its name
    // objects until then.
    TEST_BINDER binder;
    // The binder is process-wide, so the earlier one is kept and put back at the end; otherwise
    // later tests would call into a destroyed local.
    KRB_INSTANCE_NAME_BINDER* previous = krb_set_instance_name_binder(&binder);
    KRB_ATOM_NETLIST n;
    KRB_ATOM_NODE* a = add_atom(n, KRB_ATOM_FF_ENUM, "top|a");
    ZAL_INSTANCE_NAME* name = a->get_instance_name();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(binder.get_hpath(name), "top|a");
    EXPECT_EQ(a->get_instance_name(), name);
    // Renaming through a name object must also move the atom in the netlist's index: the new path
    // finds it and the old one finds nothing.
    a->set_instance_name(binder.get_instance_name(nullptr, "top|renamed"));
    EXPECT_EQ(a->get_string_hpath(), "top|renamed");
    EXPECT_EQ(n.get_atom("top|renamed"), a);
    EXPECT_EQ(n.get_atom("top|a"), nullptr);
    krb_set_instance_name_binder(previous);
}

TEST(KrbAtomNode, LutMasksBelongToLogicCells)
{
    KRB_ATOM_NETLIST n;
    KRB_ATOM_NODE* lut = add_atom(n, KRB_ATOM_LCELL_COMB_ENUM, "lut");
    KRB_ATOM_NODE* ff = add_atom(n, KRB_ATOM_FF_ENUM, "ff");
    lut->set_sum_lutmask(KRB_LUTMASK::imask(4, 2), true);
    lut->set_carry_lutmask(KRB_LUTMASK(2, 0x8), false);
    EXPECT_EQ(lut->get_lutmask(), KRB_LUTMASK::imask(4, 2));
    EXPECT_TRUE(lut->is_sum_lutmask_from_user());
    // The expected 0x7 is the complement of the carry mask 0x8 over the four bits of a two-input
    // mask: 1000 becomes 0111.
    EXPECT_EQ(lut->get_adder_lutmask(true), KRB_LUTMASK(2, 0x7));
    EXPECT_THROW(ff->set_sum_lutmask(KRB_LUTMASK::get_vcc_mask(1), false), MSG_INTERNAL_ERROR_EXCEPTION);
    // The constant cells of a netlist are logic cells made once.
    KRB_ATOM_OTERM* gnd = n.get_gnd_oterm();
    EXPECT_EQ(n.get_gnd_oterm(), gnd);
    EXPECT_EQ(gnd->get_node()->get_lutmask(), KRB_LUTMASK::get_gnd_mask(0));
    EXPECT_NE(n.get_vcc_oterm(), gnd);
    // The four are lut, ff and one cell each for ground and vcc. The second request for ground
    // added nothing.
    EXPECT_EQ(n.size(), 4);
}

TEST(KrbAtomNode, CookieIgnoresNamesAndOrderButNotStructure)
{
    // Builds a flip-flop driving a logic cell. swap_order changes the creation order and with it
    // the ids, prefix changes the names, and cross moves the connection from input A to input B.
    auto build = [](bool swap_order, const std::string& prefix, bool cross) {
        auto n = std::make_unique<KRB_ATOM_NETLIST>();
        KRB_ATOM_NODE* a = nullptr;
        KRB_ATOM_NODE* b = nullptr;
        if (swap_order) {
            b = add_atom(*n, KRB_ATOM_LCELL_COMB_ENUM, prefix + "b");
            a = add_atom(*n, KRB_ATOM_FF_ENUM, prefix + "a");
        } else {
            a = add_atom(*n, KRB_ATOM_FF_ENUM, prefix + "a");
            b = add_atom(*n, KRB_ATOM_LCELL_COMB_ENUM, prefix + "b");
        }
        wire(a, b, cross ? DB_DATA_B : DB_DATA_A);
        return n;
    };
    auto base = build(false, "", false);
    std::uint64_t cookie = krb_get_atom_netlist_cookie(base.get(), KRB_TRAVERSE::HIERARCHICAL);
    // Order and names differ at once here, yet the cookie must match. The temporary netlist lives
    // until the whole expression ends, so the raw pointer is valid during the call.
    EXPECT_EQ(krb_get_atom_netlist_cookie(build(true, "x|", false).get(), KRB_TRAVERSE::HIERARCHICAL), cookie);
    EXPECT_NE(krb_get_atom_netlist_cookie(build(false, "", true).get(), KRB_TRAVERSE::HIERARCHICAL), cookie);
}

TEST(KrbAtomNode, MessageLocationsNameTheAtom)
{
    KRB_ATOM_NETLIST n;
    KRB_ATOM_NODE* a = add_atom(n, KRB_ATOM_FF_ENUM, "top|a");
    KRB_ATOM_NODE* b = add_atom(n, KRB_ATOM_FF_ENUM, "top|b");
    MSG_E msg;
    msg.fill_args("Something about atoms/EKRB_TEST");
    krb_add_msg_location(&msg, a, false);
    // With true the atom joins the location already added; with false, as above, it starts one.
    // Two calls therefore leave a single location that names both atoms.
    krb_add_msg_location(&msg, b, true);
    MSG_RECORD record = msg.make_record();
    ASSERT_EQ(record.locations.size(), 1u);
    EXPECT_NE(record.locations[0].find("top|a"), std::string::npos);
    EXPECT_NE(record.locations[0].find("top|b"), std::string::npos);
}

} // namespace

namespace {

TEST(KrbPortType, NamesAndSymbolNamesRoundTrip)
{
    // A symbol name puts IPORT_ or OPORT_ after the leading DB_, so DB_DATA_A becomes
    // DB_IPORT_DATA_A. A name that already carries the prefix stays unchanged. Numbers without a
    // name of their own, such as 4321, get one built from the number, and it must convert back
    // too.
    struct CASE {
        int type;
        bool input;
        const char* name;
        const char* symbol;
    } cases[] = {
        {DB_DATA_A, true, "DB_DATA_A", "DB_IPORT_DATA_A"},
        {DB_CARRY_IN, true, "DB_CARRY_IN", "DB_IPORT_CARRY_IN"},
        {DB_CARRY_OUT, false, "DB_CARRY_OUT", "DB_OPORT_CARRY_OUT"},
        {DB_OPORT_TX_IQTXRXCLK_OUT, false, "DB_OPORT_TX_IQTXRXCLK_OUT", "DB_OPORT_TX_IQTXRXCLK_OUT"},
        {4321, true, "DB_INPUT_PORT_4321", "DB_IPORT_INPUT_PORT_4321"},
        {777, false, "DB_OUTPUT_PORT_777", "DB_OPORT_OUTPUT_PORT_777"},
    };
    for (const CASE& c : cases) {
        if (c.input) {
            EXPECT_EQ(krb_input_port_type_name(c.type), c.name);
            // The table yields C strings, so the texts are compared; EXPECT_EQ would compare
            // addresses.
            EXPECT_STREQ(DB_INPUT_PORT_TYPE_STRING[c.type], c.name);
            EXPECT_EQ(krb_input_port_symbol_name(c.type), c.symbol);
            EXPECT_EQ(krb_input_port_type_by_name(c.name), c.type);
            EXPECT_EQ(krb_input_port_type_by_symbol_name(c.symbol), c.type);
        } else {
            EXPECT_EQ(krb_output_port_type_name(c.type), c.name);
            EXPECT_STREQ(DB_OUTPUT_PORT_TYPE_STRING[c.type], c.name);
            EXPECT_EQ(krb_output_port_symbol_name(c.type), c.symbol);
            EXPECT_EQ(krb_output_port_type_by_name(c.name), c.type);
            EXPECT_EQ(krb_output_port_type_by_symbol_name(c.symbol), c.type);
        }
    }
    // Plain decimal text is accepted as a type number, so "20" gives the port whose value is 20.
    EXPECT_EQ(krb_input_port_type_by_name("20"), DB_DATA_IN);
    // Input lookup must not accept an output port's name, a number outside its range or a symbol
    // that belongs to no port.
    for (const char* bad : {"DB_REG_OUT", "27938", "-1", "", "DB_IPORT_NOPE"})
        EXPECT_FALSE(krb_input_port_type_by_name(bad).has_value()) << bad;
}

} // namespace

// Family settings belong to the atom: each atom its own, forms only of
// their types, and nothing left once the atom is gone.
TEST(KrbAtomNode, FamilySettingsLiveAndDieWithTheAtom)
{
    auto* pll = new KRB_ATOM_NODE(KRB_ATOM_QZV_PLL_ENUM);
    KRB_ATOM_NODE other(KRB_ATOM_QZV_PLL_ENUM);
    ASSERT_TRUE(KRB_ATOM_QZV_PLL::cast(pll).has_value());
    EXPECT_FALSE(KRB_ATOM_QZV_EC::cast(pll).has_value());
    // Each cast makes a new form over the atom, so a value written through this one and read
    // through the next must be stored with the atom, not in the form.
    KRB_ATOM_QZV_PLL::cast(pll)->set_pll_type(6);
    krb_set_output_never_tappable(pll, static_cast<DB_OUTPUT_PORT_TYPE>(13), true);
    EXPECT_EQ(KRB_ATOM_QZV_PLL::cast(pll)->get_pll_type(), 6);
    EXPECT_EQ(KRB_ATOM_QZV_PLL::cast(&other)->get_pll_type(), 0);
    EXPECT_TRUE(krb_is_output_never_tappable(pll, static_cast<DB_OUTPUT_PORT_TYPE>(13)));
    EXPECT_FALSE(krb_is_output_never_tappable(pll, static_cast<DB_OUTPUT_PORT_TYPE>(14)));
    // Marking output 13 concerns that output alone: neither its neighbour 14 nor the atom as a
    // whole becomes never tappable.
    EXPECT_FALSE(krb_is_never_tappable(pll));
    const KRB_ATOM_NODE* gone = pll;
    delete pll;
    EXPECT_EQ(krb_get_family_setting(gone, 1, -7), -7);
}

// Terminal slots are held in the atom while few and move to an array and
// back as terminals come and go; the walk order stays: ordered inputs in the
// type's order, then the others in the order they came.
TEST(KrbAtomNode, TerminalSlotsKeepTheirOrderAsTheyGrowAndShrink)
{
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* lut = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut");
    auto ports = [lut] {
        std::vector<std::pair<int, unsigned>> seen;
        for (KRB_ATOM_ITERM* iterm : lut->iterms()) seen.emplace_back(iterm->get_port_type(), iterm->get_literal_index());
        return seen;
    };
    using P = std::vector<std::pair<int, unsigned>>;
    std::vector<KRB_ATOM_ITERM*> extra;
    // Starting at index 1 keeps these terminals out of the ordered inputs, so all 70 are listed
    // after them in order of creation.
    for (unsigned i = 1; i <= 70; ++i) extra.push_back(lut->create_iterm_by_type(DB_DATA_A, i));
    KRB_ATOM_ITERM* f = lut->create_iterm_by_type(DB_DATA_F);
    KRB_ATOM_ITERM* b = lut->create_iterm_by_type(DB_DATA_B);
    // F was created before B, yet B comes first, because ordered inputs follow the type's order
    // and not the order of creation.
    P expected{{DB_DATA_B, 0}, {DB_DATA_F, 0}};
    for (unsigned i = 1; i <= 70; ++i) expected.emplace_back(DB_DATA_A, i);
    EXPECT_EQ(ports(), expected);
    EXPECT_EQ(lut->get_num_iterms(), 72);
    EXPECT_EQ(lut->get_input_term_by_type(DB_DATA_A, 70), extra.back());

    // Deleting a terminal also takes it out of its atom. Of 72 terminals, 69 go here and F goes
    // next, which leaves B and A[1].
    for (std::size_t i = 1; i < extra.size(); ++i) delete extra[i];
    delete f;
    EXPECT_EQ(ports(), (P{{DB_DATA_B, 0}, {DB_DATA_A, 1}}));
    EXPECT_EQ(lut->set_ordered_input_term(5, nullptr), nullptr);
    // Clearing a slot returns the terminal that was in it without deleting it, or null for an
    // empty slot as above. The test still holds b and puts it back below.
    EXPECT_EQ(lut->set_ordered_input_term(1, nullptr), b);
    EXPECT_EQ(ports(), (P{{DB_DATA_A, 1}}));
    EXPECT_EQ(lut->get_single_iterm(), extra.front());
    // Slot and port type are independent: placed in slot 6, the terminal still reports DB_DATA_B
    // and still precedes the unordered A[1].
    lut->set_ordered_input_term(6, b);
    EXPECT_EQ(ports(), (P{{DB_DATA_B, 0}, {DB_DATA_A, 1}}));
    EXPECT_TRUE(lut->has_iterm(b));

    // Outputs: one held in place, more in an array.
    KRB_ATOM_OTERM* first = lut->create_oterm_by_type(DB_COMB_OUT);
    // The cell already had its preferred output from add_atom, and the call above returned that
    // one. So there are two outputs now, and deleting the first leaves only this one.
    KRB_ATOM_OTERM* second = lut->create_oterm_by_type(DB_COMB_OUT, 1);
    EXPECT_EQ(lut->get_output_term(1), second);
    delete first;
    EXPECT_EQ(lut->get_single_oterm(), second);

    // A terminal serves as several port types and gives them up again.
    b->add_usage_as(DB_DATA_C);
    b->add_usage_as(DB_DATA_D);
    // The terminal started as B and gained C and D, so dropping B leaves two usages and dropping C
    // leaves D alone.
    b->remove_usage_as(DB_DATA_B);
    EXPECT_EQ(std::vector<int>(b->begin_usage(), b->end_usage()), (std::vector<int>{DB_DATA_C, DB_DATA_D}));
    b->remove_usage_as(DB_DATA_C);
    EXPECT_EQ(b->get_any_usage_as(), DB_DATA_D);
    EXPECT_EQ(b->get_num_usages(), 1);
}

TEST(KrbInstanceName, TextsAreReadWhileOtherNamesAreInterned)
{
    // Readers hold ids handed to them before they start; a writer interns
    // thousands of new names meanwhile, past the first block of texts.
    std::vector<std::pair<KRB_NAME_ID, std::string>> known;
    for (int i = 0; i < 100; ++i) {
        std::string text = "krb_name_test|known" + std::to_string(i);
        known.emplace_back(krb_intern_instance_name(text), text);
    }
    constexpr int ADDED = 5000;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            // The check comes after the pass, so each reader compares all known names at least
            // once even if the writer has already finished.
            do {
                for (const auto& [id, text] : known)
                    if (krb_get_instance_name_text(id) != text) wrong.fetch_add(1);
            } while (!done.load());
        });
    std::thread writer([&] {
        for (int i = 0; i < ADDED; ++i) krb_intern_instance_name("krb_name_test|added" + std::to_string(i));
        // Set only after the last name is interned, so the readers keep reading for as long as the
        // writer adds.
        done.store(true);
    });
    writer.join();
    // Every thread must be joined before the locals it captured by reference go away, and
    // destroying a joinable std::thread ends the program.
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < ADDED; ++i) {
        const std::string text = "krb_name_test|added" + std::to_string(i);
        const KRB_NAME_ID id = krb_find_instance_name(text);
        // Id 0 means the name was not found, and its text is empty, as checked below.
        ASSERT_NE(id, 0u) << text;
        EXPECT_EQ(krb_get_instance_name_text(id), text);
        EXPECT_EQ(krb_intern_instance_name(text), id) << "interned once";
    }
    EXPECT_EQ(krb_get_instance_name_text(0), "");
    EXPECT_EQ(krb_get_instance_name_text(0x7fffffffu), "") << "an id never handed out";
}

namespace {

// Ports are named as their primitive's port map names them; a port the
// primitive lacks has no name.
TEST(KrbAtomNode, WysiwygPortNamesComeFromThePrimitivesPortMap)
{
    std::unique_ptr<KRB_ATOM_NODE> ff(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false));
    ASSERT_NE(ff, nullptr);
    const struct {
        DB_INPUT_PORT_TYPE port;
        const char* name;
    } inputs[] = {{DB_ACLR, "aclr"}, {DB_DATA_IN, "data_in"}, {DB_SCLR, "sclr"}, {DB_DATA_A, ""}};
    // The terminal is created even for a port the primitive lacks, such as DB_DATA_A here; only
    // its name comes back empty.
    for (const auto& c : inputs)
        EXPECT_EQ(krb_get_wysiwyg_port_name(ff->create_iterm_by_type(c.port)), c.name) << c.port;
    EXPECT_EQ(krb_get_wysiwyg_port_name(ff->create_oterm_by_type(DB_REG_OUT)), "reg_out");
    EXPECT_EQ(krb_get_wysiwyg_port_name(ff->create_oterm_by_type(DB_COMB_OUT)), "");
    // The cast picks the input terminal version, since a bare nullptr would fit input and output
    // terminals alike.
    EXPECT_EQ(krb_get_wysiwyg_port_name(static_cast<const KRB_ATOM_ITERM*>(nullptr)), "");
}

} // namespace
