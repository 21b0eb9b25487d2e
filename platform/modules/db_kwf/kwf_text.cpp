/*
 * Writes routing constraints as lines of text and reads them back. The writer puts out a header,
 * the options, each net with its steps and destinations, and an end record with the number of
 * nets. The parser takes the same records in one pass and hangs each step, flags or destination
 * record on the net or step read last, so the order of lines carries meaning. A bad record throws
 * PARSE_ERROR, which the public functions turn into an empty result and, unless the read is quiet,
 * a posted message.
 */
#include "modules/db_kwf/kwf_text.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace {

enum : unsigned int {
    KWF_MSG_FILE_ERROR_AT_LINE = 196001,
    KWF_MSG_FILE_ERROR = 196002,
};
// Goes in step with s_types and with the count 2 given to the registrar; a new message needs all
// three changed.
const unsigned int s_ids[] = {KWF_MSG_FILE_ERROR_AT_LINE, KWF_MSG_FILE_ERROR};
const MSG_POST_TYPE s_types[] = {MSG_POST_ERROR, MSG_POST_ERROR};
const MSG_ID_REGISTRAR s_registrar(s_ids, s_types, 2, "KWF");

// These limits bound what one text can make the parser allocate. The error texts below spell out
// the same numbers, so change both together.
constexpr std::size_t MAX_LINE = 1u << 20;
constexpr std::size_t MAX_NETS = 10'000'000;
constexpr std::size_t MAX_STEPS = 100'000;
constexpr std::size_t MAX_CHOICES = 4096;
constexpr std::size_t MAX_DESTS = 100'000;
constexpr std::uintmax_t MAX_FILE = std::uintmax_t(1) << 30;

void post_error(const std::string& source, int line, const std::string& reason)
{
    MSG_E msg;
    if (line > 0) {
        msg.fill_args("Can't read routing constraints %1!s!, line %2!d!: %3!s!/EKWF_FILE_ERROR_AT_LINE", source, line,
                      reason);
        msg.set_id(KWF_MSG_FILE_ERROR_AT_LINE);
    } else {
        msg.fill_args("Can't read routing constraints %1!s!: %2!s!/EKWF_FILE_ERROR", source, reason);
        msg.set_id(KWF_MSG_FILE_ERROR);
    }
    msg.post();
}

// Thrown from any depth of the parser and caught in kwf_parse_text() or kwf_read_file(), so
// callers of those don't see it.
struct PARSE_ERROR {
    int line;
    std::string reason;
};

// Makes a name one token: "a b%" becomes "a%20b%25". A lone "%" stands for the empty name and
// can't be mistaken for a percent sign, which comes out as "%25".
std::string escape(const std::string& text)
{
    if (text.empty()) return "%";
    std::string out;
    // Unsigned, so that bytes from 0x80 up compare as large values and pass unchanged instead of
    // counting as control characters.
    for (unsigned char c : text) {
        if (c < 0x21 || c == 0x7F || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(std::string_view token, int line)
{
    if (token == "%") return std::string();
    std::string out;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '%') {
            out += token[i];
            continue;
        }
        // Both digits must lie inside the token: in "a%2", i is 1 and 1 + 2 is not below 3, so it
        // is refused.
        const int high = i + 2 < token.size() ? hex_digit(token[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(token[i + 2]) : -1;
        if (low < 0) throw PARSE_ERROR{line, "a bad \"%\" escape in a name"};
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The tokens are views into `line`, so its text must outlive them. Runs of blanks give no empty
// tokens, and "\r" counts as a blank, so lines ending in CR LF read the same.
std::vector<std::string_view> split(std::string_view line)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

long long parse_int(std::string_view token, long long low, long long high, int line, const char* what)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The end check refuses trailing text: "12x" parses as 12 but stops before the "x".
    if (ec != std::errc() || end != token.data() + token.size() || value < low || value > high)
        throw PARSE_ERROR{line, std::string("a bad ") + what + " \"" + std::string(token.substr(0, 40)) + "\""};
    return value;
}

MOLP_GID parse_gid(std::string_view token, int line)
{
    // Three to ten characters means "0x" and one to eight hex digits, which fits 32 bits.
    if (token.size() < 3 || token.size() > 10 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X'))
        throw PARSE_ERROR{line, "a bad routing element id \"" + std::string(token.substr(0, 40)) + "\""};
    std::uint32_t value = 0;
    // Starts after "0x", since from_chars doesn't take the prefix in base 16.
    auto [end, ec] = std::from_chars(token.data() + 2, token.data() + token.size(), value, 16);
    if (ec != std::errc() || end != token.data() + token.size())
        throw PARSE_ERROR{line, "a bad routing element id \"" + std::string(token) + "\""};
    return value;
}

// Expects "kwf 1", at most one options record before the nets, the nets, then the end record.
// Throws at the first bad record, so partly read content is not returned.
KWF_TEXT_CONTENT parse(std::string_view text)
{
    KWF_TEXT_CONTENT content;
    std::unordered_set<std::string> names;
    bool header = false, options = false, ended = false;
    int line_no = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = text.find('\n', pos);
        // The last line may lack a newline; pos then goes past the size and ends the loop.
        if (next == std::string_view::npos) next = text.size();
        const std::string_view line = text.substr(pos, next - pos);
        pos = next + 1;
        if (line_no == 0x7FFFFFFF) throw PARSE_ERROR{line_no, "too many lines"};
        ++line_no;
        if (line.size() > MAX_LINE) throw PARSE_ERROR{line_no, "a line longer than 1 MiB"};
        const std::vector<std::string_view> tokens = split(line);
        // Comes before the checks of header and end, so blank and "#" lines may stand anywhere,
        // even after the end record.
        if (tokens.empty() || tokens[0][0] == '#') continue;
        if (ended) throw PARSE_ERROR{line_no, "text after the end record"};
        const std::string_view record = tokens[0];
        if (!header) {
            if (record != "kwf" || tokens.size() != 2 || tokens[1] != "1")
                throw PARSE_ERROR{line_no, "the file does not start with \"kwf 1\""};
            header = true;
        } else if (record == "options") {
            if (options || !content.nets.empty()) throw PARSE_ERROR{line_no, "options must come once, before the nets"};
            if (tokens.size() != 3) throw PARSE_ERROR{line_no, "options take a kind and a level"};
            content.kind = static_cast<int>(parse_int(tokens[1], -2147483647LL - 1, 2147483647LL, line_no, "kind"));
            content.level = static_cast<int>(parse_int(tokens[2], -2147483647LL - 1, 2147483647LL, line_no, "level"));
            options = true;
        } else if (record == "net") {
            if (tokens.size() != 4 && tokens.size() != 5)
                throw PARSE_ERROR{line_no, "a net takes a port type, a name, an atom and maybe its place"};
            if (content.nets.size() >= MAX_NETS) throw PARSE_ERROR{line_no, "more than 10000000 nets"};
            KWF_NET net;
            net.port_type = static_cast<int>(parse_int(tokens[1], -1, 2147483647LL, line_no, "port type"));
            net.name = unescape(tokens[2], line_no);
            net.atom = unescape(tokens[3], line_no);
            // "%" decodes to an empty name, which is refused for a net but allowed for its atom.
            if (net.name.empty()) throw PARSE_ERROR{line_no, "a net without a name"};
            if (!names.insert(net.name).second) throw PARSE_ERROR{line_no, "the net is there twice"};
            if (tokens.size() == 5) net.gid = parse_gid(tokens[4], line_no);
            content.nets.push_back(std::move(net));
        } else if (record == "dest") {
            if (content.nets.empty()) throw PARSE_ERROR{line_no, "a destination before any net"};
            if (tokens.size() != 4) throw PARSE_ERROR{line_no, "a destination takes a name, a place and a value"};
            KWF_NET& net = content.nets.back();
            if (net.dests.size() >= MAX_DESTS) throw PARSE_ERROR{line_no, "more than 100000 destinations in a net"};
            KWF_DEST dest;
            dest.name = unescape(tokens[1], line_no);
            if (tokens[2] != "-") dest.gid = parse_gid(tokens[2], line_no);
            dest.value = static_cast<int>(parse_int(tokens[3], 0, 1, line_no, "destination value"));
            net.dests.push_back(std::move(dest));
        } else if (record == "flags") {
            // Flags belong to the last step of the last net; a second flags record for that step
            // overwrites the first.
            if (content.nets.empty() || content.nets.back().steps.empty())
                throw PARSE_ERROR{line_no, "step flags before any step"};
            if (tokens.size() != 2) throw PARSE_ERROR{line_no, "step flags take one number"};
            content.nets.back().steps.back().flags =
                static_cast<std::uint32_t>(parse_int(tokens[1], 0, 0xFFFFFFFFLL, line_no, "step flags"));
        } else if (record == "step") {
            if (content.nets.empty()) throw PARSE_ERROR{line_no, "a step before any net"};
            if (tokens.size() < 2) throw PARSE_ERROR{line_no, "a step without routing elements"};
            if (tokens.size() - 1 > MAX_CHOICES) throw PARSE_ERROR{line_no, "more than 4096 choices in a step"};
            KWF_NET& net = content.nets.back();
            if (net.steps.size() >= MAX_STEPS) throw PARSE_ERROR{line_no, "more than 100000 steps in a net"};
            KWF_STEP step;
            for (std::size_t i = 1; i < tokens.size(); ++i) step.choices.push_back(parse_gid(tokens[i], line_no));
            net.steps.push_back(std::move(step));
        } else if (record == "end") {
            if (tokens.size() != 2) throw PARSE_ERROR{line_no, "the end record takes the number of nets"};
            const long long count = parse_int(tokens[1], 0, 2147483647LL, line_no, "number of nets");
            // Catches a file that lost or gained whole nets but still has its end record.
            if (static_cast<std::size_t>(count) != content.nets.size())
                throw PARSE_ERROR{line_no, "the end record counts " + std::to_string(count) + " nets, the file has " +
                                               std::to_string(content.nets.size())};
            ended = true;
        } else {
            throw PARSE_ERROR{line_no, "an unknown record \"" + std::string(record.substr(0, 40)) + "\""};
        }
    }
    if (!header) throw PARSE_ERROR{line_no + 1, "the file is empty"};
    if (!ended) throw PARSE_ERROR{line_no + 1, "the file ends before its end record"};
    return content;
}

} // namespace

// A net "n" of port type 0 with atom "a", no place and one step on element 5 gives "net 0 n a" and
// "step 0x00000005". The netlist only adds "#" lines with atom ids.
std::string kwf_format_text(const KWF_TEXT_CONTENT& content, const KRB_ATOM_NETLIST* netlist)
{
    std::string text = "kwf 1\n# routing constraints: " + std::to_string(content.nets.size()) + " nets\n";
    text += "options " + std::to_string(content.kind) + " " + std::to_string(content.level) + "\n";
    for (const KWF_NET& net : content.nets) {
        if (netlist != nullptr) {
            const KRB_ATOM_NODE* atom = netlist->get_atom(net.atom, KRB_TRAVERSE::FULL_HIERARCHICAL);
            text += atom != nullptr ? "# atom " + net.atom + " (id " + std::to_string(atom->get_id()) + ")\n"
                                    : "# atom " + net.atom + " (not in the netlist)\n";
        }
        char id[16];
        text += "net " + std::to_string(net.port_type) + " " + escape(net.name) + " " + escape(net.atom);
        // Without a place the record has four tokens instead of five, and parse() then leaves the
        // place at its default.
        if (net.gid != MOLP_ILLEGAL_GID) {
            std::snprintf(id, sizeof(id), " 0x%08x", static_cast<unsigned>(net.gid));
            text += id;
        }
        text += "\n";
        for (const KWF_STEP& step : net.steps) {
            text += "step";
            for (MOLP_GID gid : step.choices) {
                std::snprintf(id, sizeof(id), " 0x%08x", static_cast<unsigned>(gid));
                text += id;
            }
            text += "\n";
            // The flags line has to follow its step at once, because parse() gives it to the last
            // step read.
            if (step.flags != 0) text += "flags " + std::to_string(step.flags) + "\n";
        }
        for (const KWF_DEST& dest : net.dests) {
            text += "dest " + escape(dest.name) + " ";
            if (dest.gid != MOLP_ILLEGAL_GID) {
                std::snprintf(id, sizeof(id), "0x%08x", static_cast<unsigned>(dest.gid));
                text += id;
            } else {
                text += "-";
            }
            text += " " + std::to_string(dest.value) + "\n";
        }
    }
    text += "end " + std::to_string(content.nets.size()) + "\n";
    return text;
}

// `source` only names the text in the message; success posts nothing.
std::optional<KWF_TEXT_CONTENT> kwf_parse_text(std::string_view text, const std::string& source)
{
    try {
        return parse(text);
    } catch (const PARSE_ERROR& error) {
        post_error(source, error.line, error.reason);
        return std::nullopt;
    }
}

std::optional<KWF_TEXT_CONTENT> kwf_read_file(const std::string& path, bool quiet)
{
    // Checked before opening, because opening a pipe could block. The result is the reason, empty
    // for a regular file.
    const std::string not_regular = fio_not_a_regular_file(path);
    if (!not_regular.empty()) {
        if (!quiet) post_error(path, 0, not_regular);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!quiet) post_error(path, 0, std::strerror(errno));
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg() gives -1 on failure, and the size is tested before the buffer of that size is made.
    if (size < 0 || static_cast<std::uintmax_t>(size) > MAX_FILE) {
        if (!quiet) post_error(path, 0, "the file is larger than 1 GiB or can't be measured");
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that shrank since it was measured ends the read early and fails here.
    if (!in.read(text.data(), size)) {
        if (!quiet) post_error(path, 0, "the file could not be read to its end");
        return std::nullopt;
    }
    // kwf_parse_text() would post the error, so a quiet read calls parse() itself and drops the
    // reason.
    if (quiet) {
        try {
            return parse(text);
        } catch (const PARSE_ERROR&) {
            return std::nullopt;
        }
    }
    return kwf_parse_text(text, path);
}
