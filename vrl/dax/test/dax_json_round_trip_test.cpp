// A snapshot-like document written with JSON_WRITER, mapped from its file and
// read back with JSON_PARSER must give the same data member by member.
#include "vrl/dax/dax_json_parser.h"
#include "vrl/dax/dax_json_writer.h"

#include "h/json/json_elements.h"
#include "vrl/dax/test/dax_json_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One terminal of an atom. The defaults double as what read_terminal leaves for a member that does
// not occur in the text, so a dropped member shows up as a difference unless the written value
// equals its default.
struct TERMINAL {
    std::string port;
    std::uint16_t index = 0;
    std::int32_t source = -1;
    bool operator==(const TERMINAL&) const = default;
};

// The defaulted comparison covers every field, custom included. A field added here therefore also
// needs a line in write_document and a branch in read_atom, or the final comparison fails for
// values other than the default.
struct ATOM {
    std::string name;
    std::uint32_t original_id = 0;
    std::int32_t x = 0;
    bool inverted = false;
    json::Object custom;  // members the reader does not interpret
    std::vector<TERMINAL> iterms;
    bool operator==(const ATOM&) const = default;
};

struct DOCUMENT {
    std::string part;
    std::vector<ATOM> atoms;
    std::vector<std::string> gou;
    bool operator==(const DOCUMENT&) const = default;
};

// Writes a bare number past JSON_WRITER's own value methods. prepare_value() must come first,
// since it puts out what belongs before the value. long long holds both 4000000000 and -12
// unchanged.
void dax_json_round_trip_number(JSON_WRITER& writer, long long value)
{
    writer.prepare_value();
    writer.get_stream() << value;
}

void write_document(const DOCUMENT& document, std::ostream& out)
{
    JSON_WRITER w(out);
    w.begin_object(JSON_WRITER::MULTI_LINE);
    w.keyword("part");
    w.value(document.part);
    w.keyword("atoms");
    w.begin_array(JSON_WRITER::MULTI_LINE);
    for (const ATOM& atom : document.atoms) {
        w.begin_object(JSON_WRITER::MULTI_LINE);
        w.keyword("name");
        w.value(atom.name);
        w.keyword("original_atom_id");
        dax_json_round_trip_number(w, atom.original_id);
        // Custom members become siblings of the fixed ones, so a custom name must not equal
        // "name", "x" or another fixed key: read_atom would take it for the fixed member. They
        // stand in the middle of the object so that the reader returns to known keys after them.
        for (const json::Object::Member& member : atom.custom) {
            w.keyword(member.name);
            w.write_vover(member.element);
        }
        w.keyword("x");
        dax_json_round_trip_number(w, atom.x);
        w.keyword("inverted");
        w.prepare_value();
        // The words are spelled out because a stream prints a bool as 1 or 0 by default.
        w.get_stream() << (atom.inverted ? "true" : "false");
        w.keyword("iterms");
        w.begin_array(JSON_WRITER::MULTI_LINE);
        for (const TERMINAL& term : atom.iterms) {
            w.begin_object(JSON_WRITER::ONE_LINE);
            w.keyword("type");
            w.value(term.port);
            w.keyword("index");
            dax_json_round_trip_number(w, term.index);
            w.keyword("source_atom");
            dax_json_round_trip_number(w, term.source);
            w.end_scope();
        }
        w.end_scope();
        // The scope before this one was the "iterms" array; this one is the atom's object.
        w.end_scope();
    }
    w.end_scope();
    w.keyword("use_gou_set");
    w.begin_array(JSON_WRITER::ONE_LINE);
    for (const std::string& name : document.gou) w.value(name);
    w.end_scope();
    w.end_scope();
}

// Opens an array: true when it has elements to read.
bool open_array(JSON_PARSER& p)
{
    // Consumes '[' and, for an empty array, the ']' as well. The caller may start a
    // JSON_ARRAY_READER only on true, when the position is at the first element.
    p.skip_whitespace();
    p.expect('[');
    p.skip_whitespace();
    if (p.peek() != ']') return true;
    p.get();
    return false;
}

TERMINAL read_terminal(JSON_PARSER& p)
{
    TERMINAL term;
    // Each branch must read exactly one value before next() runs, because the reader object and
    // the branches share the parser's position.
    for (JSON_OBJECT_READER object(p); !object.done(); object.next()) {
        if (object.keyword() == "type") {
            p.read_string(term.port);
        } else if (object.keyword() == "index") {
            term.index = p.read_uint16();
        } else {
            // An unknown key fails the test but does not stop it; its value is still read as an
            // int.
            EXPECT_EQ(object.keyword(), "source_atom");
            term.source = p.read_int();
        }
    }
    return term;
}

ATOM read_atom(JSON_PARSER& p)
{
    ATOM atom;
    for (JSON_OBJECT_READER object(p); !object.done(); object.next()) {
        // The reference is used only within this pass, before next() moves the reader to another
        // keyword.
        const std::string& key = object.keyword();
        if (key == "name") {
            p.read_string(atom.name);
        } else if (key == "original_atom_id") {
            atom.original_id = p.read_uint32();
        } else if (key == "x") {
            atom.x = p.read_int();
        } else if (key == "inverted") {
            atom.inverted = p.read_bool();
        } else if (key == "iterms") {
            if (open_array(p)) {
                for (JSON_ARRAY_READER array(p); !array.done(); array.next()) atom.iterms.push_back(read_terminal(p));
            }
        } else {
            // Any key without a branch lands here, so a misspelled fixed key would surface as a
            // surplus custom member.
            p.read_document_value(atom.custom[key]);
        }
    }
    return atom;
}

DOCUMENT read_document(JSON_PARSER& p)
{
    DOCUMENT document;
    for (JSON_OBJECT_READER object(p); !object.done(); object.next()) {
        if (object.keyword() == "part") {
            p.read_string(document.part);
        } else if (object.keyword() == "atoms") {
            if (open_array(p)) {
                for (JSON_ARRAY_READER array(p); !array.done(); array.next()) document.atoms.push_back(read_atom(p));
            }
        } else {
            EXPECT_EQ(object.keyword(), "use_gou_set");
            if (open_array(p)) {
                for (JSON_ARRAY_READER array(p); !array.done(); array.next()) {
                    // The string is added first and then read in place, which saves a temporary.
                    document.gou.emplace_back();
                    p.read_string(document.gou.back());
                }
            }
        }
    }
    return document;
}

DOCUMENT sample_document()
{
    DOCUMENT document;
    document.part = "PART \"X\" \\ 7";

    ATOM plain;
    plain.name = "top|reg[3]~q";
    // Above 2147483647, so the value survives only if it is read as unsigned.
    plain.original_id = 4000000000u;
    plain.x = -12;
    plain.inverted = true;
    // 65535 is the largest index the field holds, and -1 checks a negative source.
    plain.iterms = {{"DATAA", 0, 1}, {"CLK", 65535, -1}};
    document.atoms.push_back(plain);

    ATOM odd;
    // The writer leaves newline and tab as raw characters inside the quotes, so the parser has to
    // accept them there.
    odd.name = "with\nnewline\tand tab and caf\xc3\xa9";
    odd.custom["uint UINT_WIDTH"] = json::String("16");
    odd.custom["bits"] = json::Array();
    odd.custom["bits"][0] = json::String("a\"b");
    odd.custom["bits"][1] = json::Boolean(false);
    odd.custom["bits"][2] = json::Null();
    // 2.5 has an exact binary form and a short decimal one, so it compares equal after the trip
    // through text.
    odd.custom["nested"]["depth"] = json::Number(2.5);
    odd.custom["empty"] = json::Object();
    document.atoms.push_back(odd);

    // No terminals gives an empty array, the case in which open_array returns false.
    document.atoms.push_back(ATOM{"no terminals", 0, 0, false, {}, {}});
    document.gou = {"R4:X1Y2", "C16:X3Y4"};
    return document;
}

} // namespace

TEST(DaxJsonRoundTrip, WrittenFileReadsBackMemberByMember)
{
    DAX_JSON_TEMP_FOLDER folder;
    std::string path = folder.file("snapshot.json");
    const DOCUMENT written = sample_document();
    {
        // The stream must be closed at the end of this block before the file is mapped, or
        // buffered text could be missing from it.
        std::ofstream out(path, std::ios::binary);
        write_document(written, out);
    }
    JSON_MAPPED_FILE file(path);
    ASSERT_GT(file.get_size(), 0u);
    JSON_PARSER parser(file.begin(), file.end());
    DOCUMENT read = read_document(parser);
    parser.skip_whitespace();
    // Ending exactly at the end of the file shows that nothing but whitespace follows the root
    // object.
    EXPECT_EQ(parser.get_position(), file.end());

    // Fatal on a mismatch because the loop indexes both vectors with the same i.
    ASSERT_EQ(read.atoms.size(), written.atoms.size());
    for (std::size_t i = 0; i < read.atoms.size(); ++i) {
        EXPECT_EQ(read.atoms[i].name, written.atoms[i].name);
        EXPECT_EQ(read.atoms[i].iterms, written.atoms[i].iterms);
        EXPECT_TRUE(read.atoms[i].custom == written.atoms[i].custom) << "custom members of atom " << i;
    }
    // Covers what the loop leaves out, such as part, x, original_id and gou; the loop is there to
    // name the differing atom.
    EXPECT_TRUE(read == written);

    // The gou set is empty in the second round: a one-line "[]".
    DOCUMENT no_gou = written;
    no_gou.gou.clear();
    std::string second = folder.file("second.json");
    {
        std::ofstream out(second, std::ios::binary);
        write_document(no_gou, out);
    }
    JSON_MAPPED_FILE second_file(second);
    JSON_PARSER second_parser(second_file.begin(), second_file.end());
    EXPECT_TRUE(read_document(second_parser) == no_gou);
}
