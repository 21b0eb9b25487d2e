// Typed attributes read back from node objects, the field reader
// from_string, the envelope of the document, and whole round trips.
#include "pex_subgraph_test_fixture.h"

#include "h/json/json_reader.h"
#include "h/veltrim_temp_folder.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

// Builds the smallest node a case needs: the TYPE field, which the reader passes over because it
// names no typed attribute, and the one member under test.
json::Object pex_read_test_node(const std::string& name, const std::string& value)
{
    json::Object node;
    node["TYPE"] = json::String("LCELL_COMB");
    node[name] = json::String(value);
    return node;
}

// Bit 0 comes out leftmost, the same order the bitvec text uses, so "1011" read into a vector
// prints as "1011" again.
std::string pex_read_test_bits(const VEK_BOOL_VECTOR& v)
{
    std::string s;
    for (std::uint32_t i = 0; i < v.size(); ++i) s += v.get(i) ? '1' : '0';
    return s;
}

// What reading left: the value of the one attribute the case looks at, as
// text, or the error it raised.
struct PEX_READ_TEST_CASE {
    // Full member name as it stands in the JSON object: kind word, blank, attribute word. The kind
    // word also picks the branch of describe().
    const char* member;
    const char* value;
    // What read_one() must return: the text made by describe(), or "error: " followed by the
    // message of the exception.
    const char* expected;
};

} // namespace

class PexSubgraphRead : public PEX_SUBGRAPH_FIXTURE {
protected:
    // Reads one member onto the flip-flop and describes the attribute it
    // names (kind from the type word, enumerator from the attribute word).
    std::string read_one(const std::string& member, const std::string& value)
    {
        // The flip-flop is shared by the whole table, so a value left by the case before would
        // otherwise pass for the result of a read that stored nothing.
        lof->clear_data(ff);
        try {
            read_typed_attributes(pex_read_test_node(member, value), ff);
        } catch (const std::exception& e) {
            // Turning the exception into text lets one table hold good values and failures side by
            // side.
            return std::string("error: ") + e.what();
        }
        // The kind is the text up to the first blank. " uint UINT_1" gives an empty kind and
        // "uint\tUINT_1" the whole name; neither matches a branch below, so the result then rests
        // on whether the atom holds any data.
        return describe(ff, member.substr(0, member.find(' ')));
    }
    // Asks the translator for one attribute of the given kind and prints it. A getter that returns
    // false prints nothing, and the last line turns empty output into a marker.
    std::string describe(const KRB_ATOM_NODE* atom, const std::string& kind)
    {
        std::ostringstream out;
        const std::uint32_t e = 1;  // every case names enumerator 1 ("<KIND>_1")
        if (kind == "uint") {
            std::uint32_t v = 0;
            if (lof->get_uint_data(atom, LOF_UINT_DATA_ENUM(e), &v)) out << v;
        } else if (kind == "int") {
            int v = 0;
            if (lof->get_int_data(atom, LOF_INT_DATA_ENUM(e), &v)) out << v;
        } else if (kind == "qword") {
            std::uint64_t v = 0;
            // The qword, string_vector and int_2d cases name enumerator 0, so these branches use 0
            // and not e.
            if (lof->get_qword_data(atom, LOF_QWORD_DATA_ENUM(0), &v)) out << v;
        } else if (kind == "bool") {
            bool v = false;
            if (lof->get_bool_data(atom, LOF_BOOL_DATA_ENUM(e), &v)) out << (v ? "true" : "false");
        } else if (kind == "lutmask") {
            KRB_LUTMASK v;
            // The mask is read as hex but printed in decimal: "4 ffff" comes out as "4 65535". A
            // text the reader cannot use still sets the attribute, as "0 0".
            if (lof->get_lutmask_data(atom, LOF_LUTMASK_DATA_ENUM(e), &v))
                out << v.get_num_inputs() << " " << v.get_value();
        } else if (kind == "bitvec") {
            VEK_BOOL_VECTOR v;
            // The brackets keep an empty vector, "[]", apart from an attribute that was not set.
            if (lof->get_bitvec_data(atom, LOF_BITVEC_DATA_ENUM(e), &v)) out << "[" << pex_read_test_bits(v) << "]";
        } else if (kind == "uint_vector") {
            std::size_t n = 0;
            if (lof->size_of_uint_vec(atom, LOF_UINT_VEC_DATA_ENUM(e), &n)) {
                // The count and colon are printed even for an empty vector, so "0:" means set but
                // empty.
                out << n << ":";
                for (std::size_t i = 0; i < n; ++i) {
                    std::uint32_t v = 0;
                    lof->get_uint_vec_data(atom, LOF_UINT_VEC_DATA_ENUM(e), i, &v);
                    out << " " << v;
                }
            }
        } else if (kind == "string_vector") {
            std::size_t n = 0;
            if (lof->size_of_string_vec(atom, LOF_STRING_VEC_DATA_ENUM(0), &n)) {
                for (std::size_t i = 0; i < n; ++i) {
                    std::string v;
                    lof->get_string_vec_data(atom, LOF_STRING_VEC_DATA_ENUM(0), i, &v);
                    // Parentheses make empty strings visible: "a  b" splits at each blank and
                    // prints as (a)()(b).
                    out << "(" << v << ")";
                }
            }
        } else if (kind == "int_2d") {
            std::size_t rows = 0;
            // Index -1 asks for the number of rows; a row number, as in the call inside the loop,
            // asks for the length of that row.
            if (lof->size_of_int_2d(atom, LOF_INT_2D_DATA_ENUM(0), -1, &rows)) {
                for (std::size_t i = 0; i < rows; ++i) {
                    std::size_t n = 0;
                    lof->size_of_int_2d(atom, LOF_INT_2D_DATA_ENUM(0), static_cast<int>(i), &n);
                    out << "(";
                    for (std::size_t j = 0; j < n; ++j) {
                        int v = 0;
                        lof->get_int_2d_data(atom, LOF_INT_2D_DATA_ENUM(0), i, j, &v);
                        out << (j ? " " : "") << v;
                    }
                    out << ")";
                }
            }
        } else if (kind == "time") {
            BIG_TIME v;
            if (lof->get_time_data(atom, LOF_TIME_DATA_ENUM(e), &v)) out << v.to_raw_string();
        } else if (kind == "enum") {
            int v = 0;
            if (lof->get_enum_data(atom, LOF_ENUM_DATA_ENUM(e), &v)) out << v;
        }
        std::string s = out.str();
        return s.empty() ? (lof->count_data(atom) ? "<other>" : "<none>") : s;
    }
};

TEST_F(PexSubgraphRead, ValueTexts)
{
    // Scalars take leading blanks, a sign and trailing text, as the standard string conversions
    // do, so -1 wraps to 4294967295. Lists are split first: a trailing separator adds no element,
    // but a leading or doubled one gives an empty piece. That piece is an empty string in a
    // string_vector, an empty row in an int_2d and a conversion error among numbers, as "1  2"
    // splits into "1", "" and "2".
    const PEX_READ_TEST_CASE cases[] = {
        {"uint UINT_1", "42", "42"},
        {"uint UINT_1", " \t+42xyz", "42"},
        {"uint UINT_1", "-1", "4294967295"},
        {"uint UINT_1", "4294967295", "4294967295"},
        {"uint UINT_1", "4294967296", "error: stoul argument out of range"},
        {"uint UINT_1", "", "error: invalid stoul argument"},
        {"uint UINT_1", "abc", "error: invalid stoul argument"},
        {"int INT_1", "-2147483648", "-2147483648"},
        {"int INT_1", "-2147483649", "error: stoi argument out of range"},
        {"int INT_1", "2147483648", "error: stoi argument out of range"},
        {"int INT_1", "- 1", "error: invalid stoi argument"},
        {"qword QWORD_0", "18446744073709551615", "18446744073709551615"},
        {"qword QWORD_0", "18446744073709551616", "error: stoull argument out of range"},
        {"qword QWORD_0", "", "error: invalid stoull argument"},
        {"bool BOOL_1", "True", "true"},
        {"bool BOOL_1", "true", "false"},
        {"bool BOOL_1", "TRUE", "false"},
        {"bool BOOL_1", "1", "false"},
        {"bool BOOL_1", "", "false"},
        {"lutmask LUTMASK_1", "4 ffff", "4 65535"},
        {"lutmask LUTMASK_1", " 4   FFFF", "4 65535"},
        {"lutmask LUTMASK_1", "x 12", "0 0"},
        {"lutmask LUTMASK_1", "99 1", "0 0"},
        {"lutmask LUTMASK_1", "6 10000000000000000", "0 0"},
        {"bitvec BITVEC_1", "1011", "[1011]"},
        {"bitvec BITVEC_1", "1a1", "[101]"},
        {"bitvec BITVEC_1", "", "[]"},
        {"uint_vector UINT_VEC_1", "1 2 3", "3: 1 2 3"},
        {"uint_vector UINT_VEC_1", "1 2 ", "2: 1 2"},
        {"uint_vector UINT_VEC_1", "", "0:"},
        {"uint_vector UINT_VEC_1", "1  2", "error: invalid stoul argument"},
        {"uint_vector UINT_VEC_1", " 1", "error: invalid stoul argument"},
        {"string_vector STRING_VEC_0", "a  b", "(a)()(b)"},
        {"string_vector STRING_VEC_0", "a ", "(a)"},
        {"string_vector STRING_VEC_0", " a", "()(a)"},
        {"int_2d INT_2D_0", "1 2|3", "(1 2)(3)"},
        {"int_2d INT_2D_0", "1||2", "(1)()(2)"},
        {"int_2d INT_2D_0", "1|", "(1)"},
        {"int_2d INT_2D_0", "", "<other>"},  // the attribute exists, with no rows
        {"int_2d INT_2D_0", "1| 2", "error: invalid stoi argument"},
        {"time TIME_1", "1500 ps", "1500 ps"},
        {"time TIME_1", "1.5 ns", "1500 ps"},
        {"time TIME_1", "1 ns x", "error: invalid time"},
        {"enum ENUM_1", "7", "7"},
        {"enum ENUM_1", "", "0"},  // enumerator 1 ends at 0 for the empty text
        // Names that are no typed attribute, and the words of a name.
        {"UINT UINT_1", "5", "<none>"},
        {"uint\tUINT_1", "5", "<none>"},
        {" uint UINT_1", "5", "<none>"},
        {"uint  UINT_1  extra", "5", "5"},
    };
    for (const PEX_READ_TEST_CASE& c : cases) {
        std::string got = read_one(c.member, c.value);
        // The time library's messages go on to quote the text.
        const std::string time_error = "error: invalid time";
        // Cuts the message to its fixed first 19 characters, so only the part before the quoted
        // text is compared.
        if (c.expected == time_error) got = got.substr(0, time_error.size());
        EXPECT_EQ(got, c.expected) << "'" << c.member << "' = '" << c.value << "'";
    }
}

// Members are read in the order they stand in the object, and the first failure leaves through the
// caller. What was read before it stays on the atom; what comes after is not reached.
TEST_F(PexSubgraphRead, FailuresStopTheNodeAndLeaveTheFailingMemberUnset)
{
    json::Object node;
    node["uint UINT_1"] = json::String("1");
    node["uint_vector UINT_VEC_1"] = json::String("1  2");
    node["uint UINT_2"] = json::String("2");
    // The failing member gets a value before the read, so the check further down can tell whether
    // the failure disturbed it.
    lof->set_uint_vec_data(ff, LOF_UINT_VEC_DATA_ENUM(1), std::vector<std::uint32_t>{9});
    // The doubled blank yields an empty piece, on which the number conversion throws
    // std::invalid_argument; the reader lets it through unchanged.
    EXPECT_THROW(read_typed_attributes(node, ff), std::invalid_argument);
    std::uint32_t v = 0;
    EXPECT_TRUE(lof->get_uint_data(ff, LOF_UINT_DATA_ENUM(1), &v));
    EXPECT_FALSE(lof->get_uint_data(ff, LOF_UINT_DATA_ENUM(2), &v));
    std::size_t n = 0;
    ASSERT_TRUE(lof->size_of_uint_vec(ff, LOF_UINT_VEC_DATA_ENUM(1), &n));
    EXPECT_EQ(n, 1u);  // the earlier value, untouched

    // Without a current translator the reader must stop with an internal error whose condition is
    // "lof". One is set up again right after, or the JSON number case below would end in this same
    // error instead of the failed cast.
    lof_reset_current();
    EXPECT_EQ(internal_error_of([&] { read_typed_attributes(node, ff); }), "lof");
    lof_init_for(PEX_SUBGRAPH_FAMILY);

    // Values must be JSON strings, even for numeric kinds. The cast to a string throws before any
    // conversion starts.
    json::Object numeric;
    numeric["enum ENUM_1"] = json::Number(3);
    try {
        read_typed_attributes(numeric, ff);
        FAIL() << "a JSON number was read as a value text";
    } catch (const json::Exception& e) {
        EXPECT_STREQ(e.what(), "Bad cast");
    }
}

// Enumerator 0 on a combinational cell is the one mask kept on the atom itself. The test checks
// both halves of that rule: the atom has the mask, and the translator's count stays 0.
TEST_F(PexSubgraphRead, LutMaskZeroOfACombinationalCellGoesToTheAtom)
{
    read_typed_attributes(pex_read_test_node("lutmask LUTMASK_0", "4 abcd"), lut);
    EXPECT_EQ(lut->get_lutmask(), KRB_LUTMASK(4, 0xABCD));
    EXPECT_EQ(lof->count_data(lut), 0u);
    // Changing either condition alone, the enumerator here or the atom in the next call, must send
    // the mask to the translator.
    read_typed_attributes(pex_read_test_node("lutmask LUTMASK_1", "4 abcd"), lut);
    read_typed_attributes(pex_read_test_node("lutmask LUTMASK_0", "4 abcd"), ff);
    KRB_LUTMASK mask;
    EXPECT_TRUE(lof->get_lutmask_data(lut, LOF_LUTMASK_DATA_ENUM(1), &mask));
    EXPECT_TRUE(lof->get_lutmask_data(ff, LOF_LUTMASK_DATA_ENUM(0), &mask));
    // The second getter overwrote the variable, so this compares the flip-flop's mask.
    EXPECT_EQ(mask, KRB_LUTMASK(4, 0xABCD));
}

// This reader extracts from a string stream, unlike the typed attributes above. An empty text is
// accepted and changes nothing, while a text that holds only blanks is an error.
TEST(PexSubgraphFields, FromString)
{
    std::uint32_t u = 7;
    from_string(u, "");
    EXPECT_EQ(u, 7u);  // the empty text keeps the value
    // Extraction stops at the first character that is no digit, and the rest is not checked.
    from_string(u, "12abc");
    EXPECT_EQ(u, 12u);
    // Leading blanks are skipped, and a negative number read into an unsigned type wraps: -1
    // becomes 2^32 - 1.
    from_string(u, " -1");
    EXPECT_EQ(u, 4294967295u);
    std::uint16_t lit = 0;
    from_string(lit, "65535");
    EXPECT_EQ(lit, 65535);
    int id = 0;
    from_string(id, "-2147483648");
    // The literal is long long because 2147483648 does not fit an int before the minus is applied.
    EXPECT_EQ(id, -2147483648LL);
    std::string word = "old";
    // Only the first word is taken, so a string with blanks inside does not survive this reader.
    from_string(word, "  a b");
    EXPECT_EQ(word, "a");
    from_string(word, "");
    EXPECT_EQ(word, "a");
    // No digits, blanks only, a sign alone, and one above the largest 32-bit value: each sets the
    // stream's fail state.
    for (const char* bad : {"abc", "   ", "+", "4294967296"}) {
        try {
            from_string(u, bad);
            FAIL() << "'" << bad << "' was read";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), "!ss.bad() && !ss.fail()") << bad;
            EXPECT_EQ(e.source(), "periph/h/pex_netlist_subgraph_util_export");
            EXPECT_EQ(e.module(), "PEX");
        }
    }
    // The limit follows the type of the target: 65535 was accepted above, and one more fails for
    // 16 bits.
    EXPECT_THROW(from_string(lit, "65536"), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(from_string(id, "2147483648"), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(from_string(word, " \t"), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(PexSubgraphEnvelope, RandomJsonTextsRoundTripAsUpperCaseHex)
{
    // A fixed seed gives the same texts in each run, so a failing round can be repeated.
    std::mt19937 random(2024);
    for (int round = 0; round < 40; ++round) {
        std::string text = "{\"NODES\": [";
        // Zero is possible and gives an empty NODES array.
        int n = static_cast<int>(random() % 200);
        // The remainder, 0 to 999, is made an int before 500 is taken off. In the generator's
        // unsigned type the subtraction would wrap instead of giving -500 to 499.
        for (int i = 0; i < n; ++i)
            text += (i ? "," : "") + std::string("{\"ID\": \"") + std::to_string(random()) + "\", \"x\": " +
                    std::to_string(static_cast<int>(random() % 1000) - 500) + "}";
        text += "]}";
        std::string hex = PEX_NETLIST_SUBGRAPH_ENVELOPE::encode(text);
        // Each byte takes two hex digits, so an odd length would mean a lost digit.
        ASSERT_EQ(hex.size() % 2, 0u);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(PEX_NETLIST_SUBGRAPH_ENVELOPE::decode(hex), text);
    }
    // Empty text does not encode to an empty string: decoding "" is an error, as the next test
    // shows, yet this round trip works.
    EXPECT_EQ(PEX_NETLIST_SUBGRAPH_ENVELOPE::decode(PEX_NETLIST_SUBGRAPH_ENVELOPE::encode("")), "");
}

// Decoding checks in stages: even length, then each digit, then unpacking. Each damage is built to
// pass the stages before the one named in its condition.
TEST(PexSubgraphEnvelope, DamagedTextsAreInternalErrors)
{
    const std::string good = PEX_NETLIST_SUBGRAPH_ENVELOPE::encode("{\"NODES\": [], \"EDGES\": [], \"CONNS\": []}");
    std::string lower = good;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The colon follows '9' in ASCII. Taking '0' away from it gives 10, which looks like a valid
    // nibble, so it shows that the digits are tested by character.
    std::string colon = good;
    colon[3] = ':';
    std::string damaged = good;
    // The conditional makes sure the digit really changes. The first two bytes of a zlib stream,
    // read as one 16-bit number, must divide by 31; going from 7 to 6 takes off 4096, which leaves
    // a remainder of 4 when divided by 31.
    damaged[0] = damaged[0] == '7' ? '6' : '7';
    // 64 KiB of one character compresses far better than 64 to 1.
    const std::string dense = PEX_NETLIST_SUBGRAPH_ENVELOPE::encode(std::string(65536, ' '));
    struct CASE {
        const char* what;
        std::string hex;
        // Source text of the check that must fail, as the exception reports it.
        const char* condition;
    };
    // Four digits cut from the end are two whole bytes, so the length stays even and the damage
    // only shows when the stream's closing checksum is incomplete. The empty text likewise has an
    // even length and no bad digit, and fails at unpacking.
    const CASE cases[] = {
        {"odd length", good.substr(1), "src.size() % 2 == 0"},
        {"lower case", lower, "nib >= 0x0 && nib <= 0xF"},
        {"colon", colon, "nib >= 0x0 && nib <= 0xF"},
        {"cut short", good.substr(0, good.size() - 4), "zlib_uncompress(buffer, &length, bytes, n) == ZLIB_OK"},
        {"damaged header", damaged, "zlib_uncompress(buffer, &length, bytes, n) == ZLIB_OK"},
        {"empty", "", "zlib_uncompress(buffer, &length, bytes, n) == ZLIB_OK"},
        {"better than 64 to 1", dense, "zlib_uncompress(buffer, &length, bytes, n) == ZLIB_OK"},
    };
    for (const CASE& c : cases) {
        try {
            PEX_NETLIST_SUBGRAPH_ENVELOPE::decode(c.hex);
            // ADD_FAILURE records the miss and goes on, where FAIL would leave the test and skip
            // the remaining cases.
            ADD_FAILURE() << c.what << " was decoded";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), c.condition) << c.what;
            EXPECT_EQ(e.source(), "periph/pex/pex_netlist_subgraph_util") << c.what;
        }
    }
}

TEST(PexSubgraphEnvelope, DocumentRootAndItsRequiredMembers)
{
    json::Object root = PEX_NETLIST_SUBGRAPH_ENVELOPE::read_document(
        PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(json::Array(), json::Array(), json::Array()));
    std::vector<std::string> names;
    // Walking the object gives its members in stored order, so the comparison below checks the
    // order NODES, EDGES, CONNS as well as the names.
    for (const json::Object::Member& m : root) {
        names.push_back(m.name);
        EXPECT_TRUE(static_cast<const json::Array&>(m.element).Empty()) << m.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"NODES", "EDGES", "CONNS"}));

    // Each text lacks exactly one member, so only the check for that member can fail.
    for (const auto& [json_text, condition] :
         std::vector<std::pair<std::string, std::string>>{{"{\"EDGES\": [], \"CONNS\": []}", "root.Find(NODE_INFO) != root.End()"},
                                                          {"{\"NODES\": [], \"CONNS\": []}", "root.Find(EDGE_INFO) != root.End()"},
                                                          {"{\"NODES\": [], \"EDGES\": []}", "root.Find(CONN_INFO) != root.End()"}}) {
        try {
            // The text is encoded directly because write_document puts in all three members.
            PEX_NETLIST_SUBGRAPH_ENVELOPE::read_document(PEX_NETLIST_SUBGRAPH_ENVELOPE::encode(json_text));
            ADD_FAILURE() << json_text;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), condition);
        }
    }
    // The envelope is intact here and only the JSON inside is cut off, so the parser's own
    // exception is expected and not an internal error.
    EXPECT_THROW(PEX_NETLIST_SUBGRAPH_ENVELOPE::read_document(PEX_NETLIST_SUBGRAPH_ENVELOPE::encode("{\"NODES\": [")),
                 json::Exception);
}

TEST(PexSubgraphEnvelope, DebugCopyOnlyWithFlagAndPath)
{
    VELTRIM_TEMP_FOLDER folder("pex_subgraph_debug");
    const std::string path = (folder.path() / "copy.json").string();
    // A path alone must write nothing. This call has to come before the one with the flag set,
    // which creates the file.
    PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(json::Array(), json::Array(), json::Array(), false, path);
    EXPECT_FALSE(std::ifstream(path).good());
    PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(json::Array(), json::Array(), json::Array(), true, path);
    // Declared after the folder, so the file is closed before the folder object is destroyed.
    std::ifstream in(path);
    ASSERT_TRUE(in.good());
    json::Object copy;
    json::Reader::Read(copy, in);
    EXPECT_EQ(copy.Size(), 3u);
    // A folder that does not exist is passed over.
    EXPECT_NO_THROW(PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(json::Array(), json::Array(), json::Array(), true,
                                                                 (folder.path() / "missing" / "copy.json").string()));
}

// Sets attributes of many kinds on one cell, sends them through writing, envelope and reading, and
// compares a second cell with the first. The values are chosen at the edges of their types.
TEST_F(PexSubgraphRead, EveryKindRoundTripsThroughADocument)
{
    // The highest and lowest of the 64 bits are set, so a mask cut to 32 bits or handled as signed
    // would show.
    lut->set_sum_lutmask(KRB_LUTMASK(6, 0x8000000000000001ull), false);
    // The writer puts out LUTMASK_0 only if the translator has that attribute, but takes the mask
    // from the atom. The 0 here must therefore not appear in the document.
    lof->set_lutmask_data(lut, LOF_LUTMASK_DATA_ENUM(0), KRB_LUTMASK(6, 0));
    lof->set_lutmask_data(lut, LOF_LUTMASK_DATA_ENUM(3), KRB_LUTMASK(5, 0xFFFF0000u));
    lof->set_uint_data(lut, LOF_UINT_IO_VOD_SETTING, 4294967295u);
    lof->set_int_data(lut, LOF_INT_PLL_M_COUNTER, -2147483647 - 1);
    lof->set_qword_data(lut, LOF_QWORD_DATA_ENUM(0), ~0ull);
    lof->set_string_data(lut, LOF_STRING_IO_USER_PIN_NAME, "pin_a[3]");
    lof->set_bool_data(lut, LOF_BOOL_WEAK_PULL_UP, true);
    lof->set_bool_data(lut, LOF_BOOL_IO_DQ, false);
    lof->set_time_data(lut, LOF_TIME_DATA_ENUM(189), BIG_TIME(-250, BIG_TIME_UNIT_FS));
    lof->set_enum_data(lut, LOF_ENUM_IO_RESERVED_TYPE, 4);
    lof->set_enum_data(lut, LOF_ENUM_LC_CMU_IQCLK_SEL, -3);
    VEK_BOOL_VECTOR bits;
    // 70 bits do not fit one 64-bit word, and the pattern repeats every third bit.
    for (int i = 0; i < 70; ++i) bits.push_back(i % 3 == 0);
    lof->set_bitvec_data(lut, LOF_BITVEC_DATA_ENUM(18341), bits);
    lof->set_flag_data(lut, LOF_FLAG_DATA_ENUM(2), bits);
    lof->set_uint_vec_data(lut, LOF_UINT_VEC_DATA_ENUM(9), std::vector<std::uint32_t>{0, 4294967295u});
    lof->set_int_vec_data(lut, LOF_INT_VEC_DATA_ENUM(34), std::vector<int>{-5, 6});
    // Neither string holds a blank. The writer joins with blanks and the reader splits at them, so
    // "a b" would come back as two strings.
    lof->set_string_vec_data(lut, LOF_STRING_VEC_DATA_ENUM(0), std::vector<std::string>{"x", "y|z"});
    lof->set_flag_vec_data(lut, LOF_FLAG_VEC_DATA_ENUM(0), std::vector<VEK_BOOL_VECTOR>{bits, bits});
    // The empty row is in the middle on purpose: it is written as "1||-2 3" and survives, while an
    // empty last row would be lost, as "1|" reads back as a single row.
    lof->set_int_2d_data(lut, LOF_INT_2D_DATA_ENUM(0), {{1}, {}, {-2, 3}});

    json::Object node = write(lut);
    node["INAME"] = json::String("lut");  // a node field the reader passes over
    json::Array nodes;
    nodes.Insert(node);
    json::Object root = PEX_NETLIST_SUBGRAPH_ENVELOPE::read_document(
        PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(nodes, json::Array(), json::Array()));
    // A reference into root, which must stay alive as long as back is used.
    const json::Object& back = static_cast<const json::Array&>(root["NODES"])[0];
    // Reading onto a different cell makes sure that nothing found there was left over from the
    // writing side.
    read_typed_attributes(back, other_lut);

    EXPECT_EQ(other_lut->get_lutmask(), lut->get_lutmask());
    EXPECT_EQ(lof->count_data(other_lut), lof->count_data(lut) - 1);  // mask 0 lives on the atom
    // Every attribute the translator holds reads back equal: written again,
    // the two atoms give the same members.
    lof->set_lutmask_data(other_lut, LOF_LUTMASK_DATA_ENUM(0), KRB_LUTMASK(6, 0));
    // The mask set just above only makes the writer put out LUTMASK_0 for this cell too; its value
    // comes from the atom again.
    EXPECT_EQ(write(other_lut), write(lut));
    // The value 4 set above was written by name, so the equality before this also shows that the
    // reader turns such a name back into its number.
    EXPECT_EQ(text(back, "enum IO_RESERVED_TYPE"), "RESERVED_JTAG_PIN");
    EXPECT_EQ(text(back, "time TIME_189"), "-250 fs");
}
