// Typed attributes written into node objects: the value text of every kind,
// which attributes are left out, the LUT mask of combinational cells and the
// order of the members.
#include "pex_subgraph_test_fixture.h"

#include "db_krb_atom/krb_port_type.h"

#include <cstdint>
#include <limits>

namespace {

// The leftmost character becomes bit 0, and a character other than '1' gives a clear bit.
VEK_BOOL_VECTOR pex_write_test_bits(const char* bits_from_bit0)
{
    VEK_BOOL_VECTOR v;
    for (const char* c = bits_from_bit0; *c; ++c) v.push_back(*c == '1');
    return v;
}

} // namespace

class PexSubgraphWrite : public PEX_SUBGRAPH_FIXTURE {};

TEST_F(PexSubgraphWrite, ValueTextsAndLeftOutAttributes)
{
    // The writer leaves out this one uint enumerator even when it is set; the first case checks
    // that.
    const auto E3 = static_cast<LOF_UINT_DATA_ENUM>(3);
    struct CASE {
        const char* what;
        // Kept as a function because it must run inside the loop, after the atom has been cleared.
        std::function<void()> set;
        const char* member;
        const char* text;  // "<absent>" when the member must be left out
    };
    // Masks are written as input count and lower-case hex without leading zeros. An empty list
    // gives an empty text, not a missing member. In an int_2d the empty row shows as nothing
    // between two bars, and in a string_vector a blank inside a string looks the same as a
    // separator: "a b" and "c" give "a b c".
    const CASE cases[] = {
        {"uint 3 is never written", [&] { lof->set_uint_data(ff, E3, 5); }, "uint UINT_3", "<absent>"},
        {"uint", [&] { lof->set_uint_data(ff, LOF_UINT_TBORROW, 4000000000u); }, "uint TBORROW", "4000000000"},
        {"bool", [&] { lof->set_bool_data(ff, LOF_BOOL_BUS_HOLD, true); }, "bool BUS_HOLD", "True"},
        {"bool false", [&] { lof->set_bool_data(ff, LOF_BOOL_LATCH, false); }, "bool LATCH", "False"},
        {"lutmask bit 63",
         [&] { lof->set_lutmask_data(ff, LOF_LUTMASK_DATA_ENUM(1), KRB_LUTMASK(6, 0x8000000000000000ull)); },
         "lutmask LUTMASK_1", "6 8000000000000000"},
        {"lutmask ffff", [&] { lof->set_lutmask_data(ff, LOF_LUTMASK_DATA_ENUM(2), KRB_LUTMASK(4, 0xFFFF)); },
         "lutmask LUTMASK_2", "4 ffff"},
        {"lutmask zero", [&] { lof->set_lutmask_data(ff, LOF_LUTMASK_DATA_ENUM(3), KRB_LUTMASK(3, 0)); },
         "lutmask LUTMASK_3", "3 0"},
        {"bitvec", [&] { lof->set_bitvec_data(ff, LOF_BITVEC_DATA_ENUM(7), pex_write_test_bits("1010")); },
         "bitvec BITVEC_7", "1010"},
        {"flag_vector",
         [&] {
             // Vectors are joined with a blank, each with its bit 0 first.
             lof->set_flag_vec_data(ff, LOF_FLAG_VEC_DATA_ENUM(1),
                                    {pex_write_test_bits("10"), pex_write_test_bits("01")});
         },
         "flag_vector FLAG_VEC_1", "10 01"},
        {"int_vector", [&] { lof->set_int_vec_data(ff, LOF_INT_VEC_DATA_ENUM(2), std::vector<int>{-1, 0, 7}); },
         "int_vector INT_VEC_2", "-1 0 7"},
        {"empty int_vector", [&] { lof->set_int_vec_data(ff, LOF_INT_VEC_DATA_ENUM(3), std::vector<int>{}); },
         "int_vector INT_VEC_3", ""},
        {"smallest int", [&] { lof->set_int_data(ff, LOF_INT_IO_OUTPUT_LOAD, std::numeric_limits<int>::min()); },
         "int IO_OUTPUT_LOAD", "-2147483648"},
        {"int_2d", [&] { lof->set_int_2d_data(ff, LOF_INT_2D_DATA_ENUM(0), {{1, 2}, {}, {3}}); }, "int_2d INT_2D_0",
         "1 2||3"},
        {"string_vector",
         [&] { lof->set_string_vec_data(ff, LOF_STRING_VEC_DATA_ENUM(0), std::vector<std::string>{"a b", "c"}); },
         "string_vector STRING_VEC_0", "a b c"},
        {"enum value name", [&] { lof->set_enum_data(ff, LOF_ENUM_IO_RESERVED_TYPE, 2); }, "enum IO_RESERVED_TYPE",
         "RESERVED_PROGRAMMING_PIN"},
        {"time", [&] { lof->set_time_data(ff, LOF_TIME_DATA_ENUM(4), BIG_TIME(1500, BIG_TIME_UNIT_PS)); },
         "time TIME_4", "1500 ps"},
        // Set, but not persistent: left out, except a uint vector, which has
        // no persistence test.
        {"transient bool",
         [&] {
             // The value is set as well, so its absence can only come from the transient mark and
             // not from a missing attribute.
             lof->set_bool_data(ff, LOF_BOOL_OPEN_DRAIN, true);
             lof_set_transient(LOF_BOOL_OPEN_DRAIN, true);
         },
         "bool OPEN_DRAIN", "<absent>"},
        {"transient int_vector",
         [&] {
             lof->set_int_vec_data(ff, LOF_INT_VEC_DATA_ENUM(9), std::vector<int>{1});
             lof_set_transient(LOF_INT_VEC_DATA_ENUM(9), true);
         },
         "int_vector INT_VEC_9", "<absent>"},
        {"transient enum",
         [&] {
             lof->set_enum_data(ff, LOF_ENUM_IO_STANDARD, 3);
             lof_set_transient(LOF_ENUM_IO_STANDARD, true);
         },
         "enum IO_STANDARD", "<absent>"},
        {"uint_vector has no persistence test",
         [&] { lof->set_uint_vec_data(ff, LOF_UINT_VEC_DATA_ENUM(0), std::vector<std::uint32_t>{4, 5}); },
         "uint_vector UINT_VEC_0", "4 5"},
    };
    for (const CASE& c : cases) {
        lof->clear_data(ff);
        // The mark is set on an enumerator without naming an atom, so clearing the atom's data is
        // not enough to keep one case from affecting the next.
        lof_reset_transient();
        c.set();
        json::Object node = write(ff);
        EXPECT_EQ(text(node, c.member), c.text) << c.what;
        // One attribute was set, so a second member would be something the writer added by itself.
        EXPECT_LE(node.Size(), 1u) << c.what;
    }
}

// For enumerator 0 of a combinational cell the writer asks the translator only whether the
// attribute exists and how many inputs it has. The bits come from the atom: the carry mask when an
// adder output drives something, else the plain one.
TEST_F(PexSubgraphWrite, CombinationalCellLutMaskZeroComesFromTheAtom)
{
    // Two different masks, so the text shows which one was taken.
    const KRB_LUTMASK plain(6, 0x1234), carry(6, 0xF0F0);
    lut->set_sum_lutmask(plain, true);
    lut->set_carry_lutmask(carry, true);
    // The translator holds the input count only; its own mask is never used.
    lof->set_lutmask_data(lut, LOF_LUTMASK_DATA_ENUM(0), KRB_LUTMASK(6, 0xDEAD));
    lof->set_lutmask_data(lut, LOF_LUTMASK_DATA_ENUM(1), KRB_LUTMASK(2, 0x9));
    lof->set_lutmask_data(ff, LOF_LUTMASK_DATA_ENUM(0), KRB_LUTMASK(4, 0xBEEF));

    EXPECT_EQ(text(write(lut), "lutmask LUTMASK_0"), "6 1234");  // no adder output used: the plain mask
    EXPECT_EQ(text(write(lut), "lutmask LUTMASK_1"), "2 9");     // other enumerators: the translator's
    EXPECT_EQ(text(write(ff), "lutmask LUTMASK_0"), "4 beef");   // other atoms: the translator's
    // Sum and carry out are tried one at a time, since either alone must switch the writer to the
    // carry mask.
    for (DB_OUTPUT_PORT_TYPE adder_output : {DB_SUMOUT, DB_CARRY_OUT}) {
        KRB_ATOM_OTERM* out = lut->create_oterm_by_type(adder_output);
        KRB_ATOM_ITERM* in = ff->create_iterm_by_type(DB_DATA_IN);
        // The output must have a fanout; the connection is what makes it count as used.
        out->insert_fanout(in);
        EXPECT_EQ(text(write(lut), "lutmask LUTMASK_0"), "6 f0f0") << adder_output;
        // Disconnecting leaves the first output unused, so the second round depends on the carry
        // output alone.
        in->disconnect_from_source();
    }
    // Without the translator's attribute nothing is written at all.
    lof->clear_data(lut);
    // The atom still has both masks here, but the translator's attribute decides whether a member
    // is written.
    EXPECT_EQ(text(write(lut), "lutmask LUTMASK_0"), "<absent>");
}

TEST_F(PexSubgraphWrite, MembersInKindOrderThenEnumeratorOrder)
{
    // The attributes are set in a mixed order, this int_vector first although it is written last,
    // so that the order of setting cannot pass for the order expected below.
    lof->set_int_vec_data(ff, LOF_INT_VEC_DATA_ENUM(0), std::vector<int>{1});
    lof->set_bool_data(ff, LOF_BOOL_DATA_ENUM(1), true);
    lof->set_uint_data(ff, LOF_UINT_DATA_ENUM(9), 9);
    lof->set_enum_data(ff, LOF_ENUM_DATA_ENUM(0), 0);
    lof->set_int_data(ff, LOF_INT_DATA_ENUM(2), 2);
    lof->set_uint_data(ff, LOF_UINT_DATA_ENUM(4), 4);
    lof->set_flag_data(ff, LOF_FLAG_DATA_ENUM(0), pex_write_test_bits("1"));
    // 2^40 needs more than 32 bits, so a value cut on the way would show in the text.
    lof->set_qword_data(ff, LOF_QWORD_DATA_ENUM(0), 1ull << 40);
    json::Object node = write(ff);
    EXPECT_EQ(names(node), (std::vector<std::string>{"uint UINT_4", "uint UINT_9", "int INT_2", "qword QWORD_0",
                                                     "bool BOOL_1", "enum ENUM_0", "flag FLAG_0",
                                                     "int_vector INT_VEC_0"}));
    EXPECT_EQ(text(node, "qword QWORD_0"), "1099511627776");
    // An atom without attributes gets no member.
    EXPECT_TRUE(write(other_lut).Empty());
}

// Enumerators 5 and 7 share the name TWIN. Number 5 creates the member with "50", 6 adds SIX
// behind it, and 7 replaces the text with "70" without moving the member.
TEST_F(PexSubgraphWrite, RepeatedDebugNameKeepsFirstPlaceAndLaterValue)
{
    json::Object node;
    // A member already in the object must keep its place ahead of the ones the writer adds.
    node["before"] = json::String("x");
    lof->set_uint_data(ff, LOF_UINT_DATA_ENUM(5), 50);
    lof->set_uint_data(ff, LOF_UINT_DATA_ENUM(6), 60);
    lof->set_uint_data(ff, LOF_UINT_DATA_ENUM(7), 70);
    auto getter = [](LOF_INTERFACE* l, const KRB_ATOM_NODE* a, LOF_UINT_DATA_ENUM e, std::uint32_t* v) {
        return l->get_uint_data(a, e, v);
    };
    auto format = [](std::uint32_t v) { return std::to_string(v); };
    auto twins = [](LOF_UINT_DATA_ENUM e) -> const char* { return e == 6 ? "SIX" : "TWIN"; };
    // The 8 covers enumerators 0 to 7. Those that are not set make the getter return false and add
    // no member.
    write_typed_attributes<LOF_UINT_DATA_ENUM, std::uint32_t>(pex_subgraph_keys::UINT_TYPE, 8, lof, ff, node, getter,
                                                              format, twins);
    EXPECT_EQ(names(node), (std::vector<std::string>{"before", "uint TWIN", "uint SIX"}));
    EXPECT_EQ(text(node, "uint TWIN"), "70");

    // An attribute without a debug name cannot be written.
    auto nameless = [](LOF_UINT_DATA_ENUM) -> const char* { return nullptr; };
    // A null name must raise an internal error, because a member name cannot be built without it.
    EXPECT_EQ(internal_error_of([&] {
                  write_typed_attributes<LOF_UINT_DATA_ENUM, std::uint32_t>(pex_subgraph_keys::UINT_TYPE, 8, lof, ff,
                                                                            node, getter, format, nameless);
              }),
              "piwe_value");
}

TEST(PexSubgraphText, JoinersAndJsonStrings)
{
    const std::vector<std::string> none, three{"a", "", "c"};
    EXPECT_EQ(join_strings(none.cbegin(), none.cend(), " "), "");
    // An empty string in the middle still gets both separators, so the number of elements can be
    // seen in the text.
    EXPECT_EQ(join_strings(three.cbegin(), three.cend(), ", "), "a, , c");
    VEK_BOOL_VECTOR bits = pex_write_test_bits("1101");
    // The range starts at bit 1 and stops before bit 4. Of "1101", with bit 0 on the left, that
    // leaves 1, 0 and 1.
    EXPECT_EQ(bits_to_string(bits, 1, 4, "-"), "1-0-1");
    // Numbers become JSON strings, not JSON numbers, which matches the reader's demand for string
    // values.
    EXPECT_EQ(to_json_string(std::uint16_t(65535)).Value(), "65535");
    EXPECT_EQ(to_json_string(std::uint32_t(4294967295u)).Value(), "4294967295");
    EXPECT_EQ(to_json_string(-12).Value(), "-12");
    EXPECT_EQ(to_json_string(std::string("a b")).Value(), "a b");
    EXPECT_EQ(to_json_string("c").Value(), "c");
}
