// JSON_PARSER over any bytes: skipping values, walking objects and arrays
// and reading a value as a document. Its faults are internal errors (the
// files it reads are our own), a bad number a lexical cast error: both are
// exceptions, never a crash or a read past the end.
#include "fuzz_support.h"

#include "h/json/json_elements.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_json_parser.h"
#include "vrl/dax/dax_json_writer.h"

#include <boost/lexical_cast.hpp>

#include <sstream>
#include <vector>

namespace {

// Reads the members of an object, the elements of an array, or a scalar,
// as the snapshot readers do.
void walk(JSON_PARSER& parser, int depth)
{
    parser.skip_whitespace();
    int next = parser.peek();
    if (next == '{' && depth < 8) {
        for (JSON_OBJECT_READER object(parser); !object.done(); object.next()) walk(parser, depth + 1);
    } else if (next == '[' && depth < 8) {
        parser.get();
        parser.skip_whitespace();
        if (parser.peek() == ']') {
            parser.get();
            return;
        }
        for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) walk(parser, depth + 1);
    } else if (next == '"') {
        std::string text;
        parser.read_string(text);
    } else if (next == 't' || next == 'f') {
        parser.read_bool();
    } else if (next == '-' || (next >= '0' && next <= '9')) {
        parser.read_int();
    } else {
        parser.skip_value();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    // No terminating zero: a read past the end is a sanitizer report.
    std::vector<char> bytes(data, data + size);
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    try {
        JSON_PARSER parser(begin, end);
        walk(parser, 0);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
    } catch (const boost::bad_lexical_cast&) {
    }
    try {
        JSON_PARSER parser(begin, end);
        parser.skip_whitespace();
        json::UnknownElement element;
        parser.read_document_value(element);
        std::ostringstream out;
        JSON_WRITER writer(out);
        writer.write_vover(element);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
    } catch (const json::Exception&) {
    } catch (const boost::bad_lexical_cast&) {
    }
    return 0;
}
