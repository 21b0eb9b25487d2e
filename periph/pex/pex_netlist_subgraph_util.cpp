/*
 * Converts attribute fields between numbers, strings and text, and packs a JSON document of nodes,
 * edges and connections into one line of hex digits. Writing serialises the object, compresses the
 * text and spells each byte as two digits; reading undoes these steps in reverse order and then
 * tests that the three top-level keys are present. The class methods and the envelope functions go
 * through the same two helpers, so text packed by one can be unpacked by the other. Malformed
 * input ends in an internal error report, while an empty field leaves its target value as it was.
 */
#include "periph/h/pex_netlist_subgraph_util_export.h"

#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_netlist_subgraph_attributes.h"

#include "h/json/json_reader.h"
#include "h/json/json_writer.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_zlib/kfm_zlib.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pex_subgraph_keys {

// These strings are part of the stored format. The type names are used as prefixes of attribute
// keys, as in "enum" followed by a blank and the attribute's name, so changing one makes documents
// already written unreadable under the new key.
const std::string UINT_TYPE = "uint";
const std::string INT_TYPE = "int";
const std::string QWORD_TYPE = "qword";
const std::string STRING_TYPE = "string";
const std::string BOOL_TYPE = "bool";
const std::string LUTMASK_TYPE = "lutmask";
const std::string ENUM_TYPE = "enum";
const std::string TIME_TYPE = "time";
const std::string BITVEC_TYPE = "bitvec";
const std::string FLAG_TYPE = "flag";
const std::string UINT_VECTOR_TYPE = "uint_vector";
const std::string INT_VECTOR_TYPE = "int_vector";
const std::string STRING_VECTOR_TYPE = "string_vector";
const std::string FLAG_VECTOR_TYPE = "flag_vector";
const std::string INT_2D_TYPE = "int_2d";
const std::string DIR_IN = "IN";
const std::string DIR_OUT = "OUT";
const std::string DIR = "DIR";
const std::string ATOM_LIT_IDX = "ATOM_LIT_IDX";
const std::string ATOM_PORT = "ATOM_PORT";
const std::string TOV_PORT = "TOV_PORT";
const std::string PART_LIT_IDX = "PART_LIT_IDX";
const std::string PART_PORT = "PART_PORT";
const std::string PART_INAME = "PART_INAME";
const std::string DESC = "DESC";
const std::string DST_ID = "DST_ID";
const std::string SRC_ID = "SRC_ID";
const std::string DST_PORT = "DST_PORT";
const std::string SRC_PORT = "SRC_PORT";
const std::string DST_LIT_IDX = "DST_LIT_IDX";
const std::string SRC_LIT_IDX = "SRC_LIT_IDX";
const std::string TYPE = "TYPE";
const std::string ID = "ID";
// The constant's name and its text differ here and in the next two lines: the document holds
// CONNS, EDGES and NODES, and read_document looks for exactly those.
const std::string CONN_INFO = "CONNS";
const std::string EDGE_INFO = "EDGES";
const std::string NODE_INFO = "NODES";
const std::string IS_VCC = "IS_VCC";
const std::string IS_GND = "IS_GND";
const std::string IS_INV = "IS_INV";
const std::string IS_GLOBAL = "IS_GLOBAL";
const std::string GLOBAL_TYPE = "GLOBAL_TYPE";
const std::string PREFERRED_OPORT = "PREF_OPORT";
const std::string INAME = "INAME";
const std::string LOGICAL_NAME = "LOGICAL_NAME";
const std::string MIF_FILE = "MIF_FILE";
const std::string LOGICAL_WIDTH = "LOGICAL_WIDTH";
const std::string LOGICAL_DEPTH = "LOGICAL_DEPTH";
const std::string FIRST_ADDRESS = "FIRST_ADDRESS";
const std::string LAST_ADDRESS = "LAST_ADDRESS";
const std::string BIT_NUM = "BIT_NUM";
const std::string MIF_VIEW = "MIF_VIEW";
const std::string SLICE_VEC = "SLICE_VEC";
const std::string LATCH_INFO = "LATCH_INFO";
const std::string LATCH_OPORT = "LATCH_OPORT";
const std::string LATCH_FEEDBACK = "LATCH_FEEDBACK";
const std::string LATCH_CLEAR = "LATCH_CLEAR";
const std::string LATCH_PRESET = "LATCH_PRESET";
const std::string LATCH_ENABLE = "LATCH_ENABLE";
const std::string LATCH_TAIL = "LATCH_TAIL";
const std::string LATCH_ENABLE_MODE = "LATCH_ENABLE_MODE";
const std::string IS_LATCH = "IS_LATCH";
const std::string IS_LATCH_TAIL = "IS_LATCH_TAIL";
const std::string IS_LATCH_HEAD = "IS_LATCH_HEAD";

} // namespace pex_subgraph_keys

namespace {

const char* const PEX_SUBGRAPH_EXPORT_HEADER = "periph/h/pex_netlist_subgraph_util_export";

// A signed decimal of at most `limit` in magnitude, as a stream reads it into
// a number: white space, an optional sign, digits up to the first other
// character. False when there are no digits or the magnitude is too large.
bool pex_subgraph_field_number(const std::string& text, std::uint64_t limit, bool& negative, std::uint64_t& magnitude)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    negative = false;
    // At most one sign is consumed; a second one is not a digit, so "--5" ends with no digits and
    // is refused.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t digits = i;
    magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying, so the 64-bit magnitude cannot wrap. With limit 65535 and
        // magnitude 6553, digit 5 gives (65535 - 5) / 10 = 6553 and passes, while digit 6 gives
        // 6552 and is refused. The limit must be at least 9, or the subtraction itself would wrap.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Text after the digits is ignored: "12ab" yields 12, while "ab" or a lone "-" yields false.
    return i > digits;
}

// Callers go on to use the parsed number right after this call, so the report must not return; the
// attribute makes that a promise to the compiler.
[[noreturn]] void pex_subgraph_field_failed(int line)
{
    MSG_INTERNAL_ERROR::report("!ss.bad() && !ss.fail()", "PEX", PEX_SUBGRAPH_EXPORT_HEADER, line);
}

// Shared by the 16-bit and 32-bit overloads. The magnitude is held to the type's maximum, and a
// minus sign is accepted and wraps modulo the type's width, so "-1" read into 16 bits gives 65535.
template <typename UNSIGNED>
void pex_subgraph_field_unsigned(UNSIGNED& value, const std::string& text, int line)
{
    if (text.empty()) return;
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!pex_subgraph_field_number(text, std::numeric_limits<UNSIGNED>::max(), negative, magnitude))
        pex_subgraph_field_failed(line);
    value = static_cast<UNSIGNED>(negative ? UNSIGNED(0) - static_cast<UNSIGNED>(magnitude) : magnitude);
}

} // namespace

// Numbers are stored as JSON strings, not JSON numbers, so that the from_string overloads can read
// them back from text.
json::String to_json_string(std::uint16_t value) { return json::String(std::to_string(value)); }
json::String to_json_string(std::uint32_t value) { return json::String(std::to_string(value)); }
json::String to_json_string(int value) { return json::String(std::to_string(value)); }
json::String to_json_string(const std::string& value) { return json::String(value); }
// A null pointer becomes the empty string, because constructing a std::string from null is
// undefined.
json::String to_json_string(const char* value) { return json::String(std::string(value ? value : "")); }

std::string join_strings(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator end,
                         const std::string& separator)
{
    // The identity function returns a reference, so it makes no copy of its own for each element.
    return join_values(first, end, separator, [](const std::string& s) -> const std::string& { return s; });
}

// __LINE__ is taken here and not in the template, so a failure report tells the two widths apart.
void from_string(std::uint32_t& value, const std::string& text) { pex_subgraph_field_unsigned(value, text, __LINE__); }
void from_string(std::uint16_t& value, const std::string& text) { pex_subgraph_field_unsigned(value, text, __LINE__); }

void from_string(int& value, const std::string& text)
{
    if (text.empty()) return;
    bool negative = false;
    std::uint64_t magnitude = 0;
    // The parser is allowed 2^31 because that is the magnitude of the smallest int; the second
    // test then refuses it without a minus sign. So "-2147483648" is read and "2147483648" fails.
    if (!pex_subgraph_field_number(text, 2147483648ull, negative, magnitude) || (!negative && magnitude > 2147483647ull))
        pex_subgraph_field_failed(__LINE__);
    // Negated in 64 bits, since the magnitude 2147483648 does not fit an int before the sign is
    // applied.
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
}

// Takes the first word only, as stream extraction does: "  ab cd" gives "ab". Empty text keeps the
// old value, but text of nothing except white space is an error.
void from_string(std::string& value, const std::string& text)
{
    if (text.empty()) return;
    std::size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    if (first == text.size()) pex_subgraph_field_failed(__LINE__);
    std::size_t last = first;
    while (last < text.size() && !std::isspace(static_cast<unsigned char>(text[last]))) ++last;
    value = text.substr(first, last - first);
}

PEX_NETLIST_SUBGRAPH_UTIL::PEX_NETLIST_SUBGRAPH_UTIL(LUZ_ATOM_MOD_UTILITY* atom_mod_util, PEX_TOV_UTIL* tov_util)
    : m_debug(cfg_is_on("emif_tov_debug", false)), m_atom_mod_util(atom_mod_util), m_tov_util(tov_util)
{
}

PEX_NETLIST_SUBGRAPH_UTIL& PEX_NETLIST_SUBGRAPH_UTIL::operator=(const PEX_NETLIST_SUBGRAPH_UTIL& other)
{
    // Both objects refer to the same two utilities after this.
    m_debug = other.m_debug;
    m_atom_mod_util = other.m_atom_mod_util;
    m_tov_util = other.m_tov_util;
    return *this;
}

PEX_NETLIST_SUBGRAPH_UTIL::~PEX_NETLIST_SUBGRAPH_UTIL() = default;

namespace {

void pex_subgraph_encode(const std::string& src, std::string& dst)
{
    // Sizes in 64 bits, and room for zlib's worst case whatever the length.
    std::size_t n = src.size();
    std::vector<unsigned char> buffer(zlib_compress_bound(n));
    // Passed in as the room available and handed back as the number of bytes written; the loop
    // below must use the latter, as the buffer is usually larger.
    std::size_t length = buffer.size();
    int status = zlib_compress(buffer.data(), &length, reinterpret_cast<const unsigned char*>(src.data()), n);
    if (status != ZLIB_OK)
        PEX_INTERNAL_ERROR("zlib_compress(buffer, &length, src, n) == ZLIB_OK", PEX_NETLIST_SUBGRAPH_SOURCE);
    // The digits must stay upper case, since the decoder refuses 'a' to 'f'.
    static const char digits[] = "0123456789ABCDEF";
    // The source is not read past this point, so src and dst may be the same string.
    dst.clear();
    dst.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        dst += digits[buffer[i] >> 4];
        dst += digits[buffer[i] & 0x0F];
    }
}

void pex_subgraph_decode(const std::string& src, std::string& dst)
{
    if (src.size() % 2 != 0) PEX_INTERNAL_ERROR("src.size() % 2 == 0", PEX_NETLIST_SUBGRAPH_SOURCE);
    std::size_t n = src.size() / 2;
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < src.size(); ++i) {
        char c = src[i];
        // Maps '7' to 7 and 'C' to 12; other characters, blanks and line breaks included, become
        // -1 and are reported.
        int nib = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (nib < 0) PEX_INTERNAL_ERROR("nib >= 0x0 && nib <= 0xF", PEX_NETLIST_SUBGRAPH_SOURCE);
        // The high half comes first and assigns the byte, then the low half is merged in: "3F"
        // makes 0x30 and then 0x3F.
        if (i % 2 == 0) bytes[i / 2] = static_cast<unsigned char>(nib << 4);
        else bytes[i / 2] |= static_cast<unsigned char>(nib);
    }
    // At most 64 bytes of JSON text per compressed byte, and never a text
    // of 2^30 bytes or more; the stream must end with the last byte.
    constexpr std::size_t format_limit = (std::size_t(1) << 30) - 1;
    // Compared by division so that 64 * n is not computed where it could overflow. 1000 compressed
    // bytes allow 64000 bytes of text; from 16777216 bytes on the fixed limit applies.
    const std::size_t limit = n > format_limit / 64 ? format_limit : 64 * n;
    std::string text;
    std::size_t used = 0;
    int status = zlib_uncompress_bounded(text, bytes.data(), n, limit, &used);
    if (status != ZLIB_OK)
        PEX_INTERNAL_ERROR("zlib_uncompress(buffer, &length, bytes, n) == ZLIB_OK", PEX_NETLIST_SUBGRAPH_SOURCE);
    // A stream that ends early would otherwise hide extra data appended to it.
    if (used != n)
        PEX_INTERNAL_ERROR(std::to_string(n - used) + " bytes after the end of the compressed stream",
                           PEX_NETLIST_SUBGRAPH_SOURCE);
    // Assigned last, after the checks, so dst receives complete text or nothing.
    dst = std::move(text);
}

} // namespace

void PEX_NETLIST_SUBGRAPH_UTIL::compress_and_encode_string(const std::string& src, std::string& dst) const
{
    pex_subgraph_encode(src, dst);
}

void PEX_NETLIST_SUBGRAPH_UTIL::decode_and_uncompress_string(const std::string& src, std::string& dst) const
{
    pex_subgraph_decode(src, dst);
}

std::string PEX_NETLIST_SUBGRAPH_ENVELOPE::encode(const std::string& json_text)
{
    std::string hex;
    pex_subgraph_encode(json_text, hex);
    return hex;
}

std::string PEX_NETLIST_SUBGRAPH_ENVELOPE::decode(const std::string& hex_text)
{
    std::string text;
    pex_subgraph_decode(hex_text, text);
    return text;
}

// The arrays are taken by value and moved into the root, so a caller that moves its own in avoids
// copying large documents.
std::string PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(json::Array nodes, json::Array edges, json::Array conns,
                                                          bool debug, const std::string& debug_path)
{
    json::Object root;
    root[pex_subgraph_keys::NODE_INFO] = std::move(nodes);
    root[pex_subgraph_keys::EDGE_INFO] = std::move(edges);
    root[pex_subgraph_keys::CONN_INFO] = std::move(conns);
    std::ostringstream json_stream;
    json::Writer::Write(root, json_stream);
    json_stream.flush();
    // The debug file and the encoded result are made from this one string, so the file shows
    // exactly what was packed.
    const std::string json_text = json_stream.str();
    if (debug && !debug_path.empty()) {
        // A copy that cannot be written is passed over with a debug line.
        std::string error;
        if (!fio_write_file_atomically(debug_path, json_text, &error)) pex_debug_printf("%s", error.c_str());
    }
    return encode(json_text);
}

json::Object PEX_NETLIST_SUBGRAPH_ENVELOPE::read_document(const std::string& hex_text)
{
    std::istringstream json_stream(decode(hex_text));
    json::Object root;
    json::Reader::Read(root, json_stream);
    using pex_subgraph_keys::CONN_INFO;
    using pex_subgraph_keys::EDGE_INFO;
    using pex_subgraph_keys::NODE_INFO;
    // Presence is tested here for the three keys, not what type of value each holds; that is left
    // to the caller.
    PEX_ASSERT(root.Find(NODE_INFO) != root.End(), PEX_NETLIST_SUBGRAPH_SOURCE);
    PEX_ASSERT(root.Find(EDGE_INFO) != root.End(), PEX_NETLIST_SUBGRAPH_SOURCE);
    PEX_ASSERT(root.Find(CONN_INFO) != root.End(), PEX_NETLIST_SUBGRAPH_SOURCE);
    return root;
}
