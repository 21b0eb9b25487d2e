// Writes one document twice into the folder given as the argument:
// written.json through JSON_WRITER (both scope styles, nested, plus a document
// value through write_vover) and expected.json through json::Writer. The check
// script has Python's json module read both and compare them.
#include "vrl/dax/dax_json_writer.h"

#include "h/json/json_elements.h"
#include "h/json/json_writer.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>

namespace {

// Builds the document that both output files are made from. The three atoms get 0, 1 and 2
// terminals, so an empty array and filled ones both occur.
json::Object sample_document()
{
    json::Object root;
    root["part"] = json::String("QUOTE \" BACKSLASH \\ SLASH / caf\xc3\xa9");
    root["empty_text"] = json::String("");
    json::Array& atoms = root["atoms"];
    for (int i = 0; i < 3; ++i) {
        json::Object atom;
        atom["name"] = json::String("top|inst[" + std::to_string(i) + "]~reg");
        atom["x"] = json::Number(-7 + i);
        // Gives about 0.1, 3.35 and 6.6, which have no exact binary form and so depend on the
        // number of digits written.
        atom["delay"] = json::Number(3.25 * i + 0.1);
        atom["tiny"] = json::Number(1e-7);
        // Ten digits, more than a stream's default precision of six would keep.
        atom["big"] = json::Number(4294967295.0);
        atom["placed"] = json::Boolean(i % 2 == 0);
        atom["iterms"] = json::Array();
        for (int t = 0; t < i; ++t) {
            // Indexing with t equal to the current length adds the element, so t has to run
            // upwards from 0.
            atom["iterms"][t]["type"] = json::String("DATA" + std::to_string(t));
            atom["iterms"][t]["source"] = json::Null();
        }
        atom["custom"] = json::Object();
        atoms.Insert(atom);
    }
    root["gou"] = json::Array();
    root["gou"][0] = json::String("R4:X1Y2");
    json::UnknownElement& nested = root["document"];
    nested["list"][0] = json::Number(1);
    nested["list"][1] = json::Array();
    nested["list"][2] = json::Object();
    nested["flag"] = json::Boolean(false);
    return root;
}

// Objects and arrays alternate between multi-line and one-line by depth.
void write_styled(JSON_WRITER& writer, const json::UnknownElement& element, int depth);

// Writes one element at a fixed depth. Children do not reuse the visitor; each gets a new one with
// the depth raised by one.
class STYLED_VISITOR : public json::ConstVisitor {
public:
    STYLED_VISITOR(JSON_WRITER& writer, int depth) : m_writer(writer), m_depth(depth) {}
    void Visit(const json::Array& array) override
    {
        m_writer.begin_array(style());
        for (const json::UnknownElement& element : array) write_styled(m_writer, element, m_depth + 1);
        m_writer.end_scope();
    }
    void Visit(const json::Object& object) override
    {
        m_writer.begin_object(style());
        for (const json::Object::Member& member : object) {
            m_writer.keyword(member.name);
            // This subtree goes to the writer whole, so the alternating styles stop here and
            // write_vover decides the layout below.
            if (member.name == "document") {
                m_writer.write_vover(member.element);
            } else {
                write_styled(m_writer, member.element, m_depth + 1);
            }
        }
        m_writer.end_scope();
    }
    // Plain values are written as the writer itself writes document values.
    void Visit(const json::Number& number) override { m_writer.write_vover(json::UnknownElement(number)); }
    void Visit(const json::String& string) override { m_writer.write_vover(json::UnknownElement(string)); }
    void Visit(const json::Boolean& boolean) override { m_writer.write_vover(json::UnknownElement(boolean)); }
    void Visit(const json::Null&) override { m_writer.write_vover(json::UnknownElement(json::Null())); }

private:
    // Even depths are multi-line: the root (0) is multi-line, "atoms" (1) one-line, each atom (2)
    // multi-line and its "iterms" (3) one-line again.
    int style() const { return m_depth % 2 ? JSON_WRITER::ONE_LINE : JSON_WRITER::MULTI_LINE; }
    JSON_WRITER& m_writer;
    int m_depth;
};

void write_styled(JSON_WRITER& writer, const json::UnknownElement& element, int depth)
{
    STYLED_VISITOR visitor(writer, depth);
    element.Accept(visitor);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: dax_json_sample FOLDER\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    json::Object document = sample_document();
    {
        std::ofstream out(folder / "written.json", std::ios::binary);
        // 17 significant digits are enough to read any double back exactly. It must be set before
        // writing, as the writer formats numbers with the stream's settings.
        out << std::setprecision(17);
        // Declared after the stream, so the writer is destroyed first and the file is closed last.
        JSON_WRITER writer(out);
        write_styled(writer, document, 0);
    }
    {
        std::ofstream out(folder / "expected.json", std::ios::binary);
        json::Writer::Write(document, out);
    }
    std::cout << "wrote " << (folder / "written.json").string() << " and expected.json\n";
    return 0;
}
