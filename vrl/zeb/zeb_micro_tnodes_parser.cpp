/*
 * Reads micro-tnode text line by line and turns each line into one call on the DAG: a leaf value,
 * a link between two paths, or a further file to read. Open files sit on a stack, and the loop
 * reads from the top one, so an included file is finished before the line after its include is
 * looked at. Each line is read into one buffer, split into views of that buffer, and its names are
 * translated to enum values before the DAG is touched. The checks rely on ZEB_INTERNAL_ERROR not
 * coming back, since the code after them assumes they passed.
 */
#include "vrl/zeb/zeb_micro_tnodes_parser.h"

#include "kfm_fio/fio_atomic_file.h"
#include "kfm_gen/gen_string.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

const char* const ZEB_MICRO_TNODES_PARSER_SOURCE = "vrl/zeb/zeb_micro_tnodes_parser";

// The attribute makes the compiler check the arguments against the pattern; GCC takes it on a
// declaration but not on a definition, hence the separate line.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 4095 characters is cut off, which a long include chain can reach. File and node
// names must be passed as arguments, not as the pattern, or a percent sign in them would be read
// as a conversion.
std::string format(const char* pattern, ...)
{
    char text[4096];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// Splits at the characters of DELIMITERS; no empty tokens.
void split(std::string_view text, std::string_view delimiters, std::vector<std::string_view>& out)
{
    // The tokens are views into the caller's text and go stale when that text changes. Runs of
    // delimiters count as one, so "A||B" split at "|" gives A and B. As no token is empty, callers
    // may look at its first character unchecked.
    out.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(delimiters, at);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        at = end;
    }
}

// One file being read: where it is, and how to tell it from the others.
struct FRAME {
    std::string name;
    std::string identity;
    std::unique_ptr<std::istream> in;
    // The number of the next line to read; it goes up after read_line succeeds, so errors raised
    // inside read_line name the right line.
    int line = 1;
};

// Two spellings of one existing file, such as "a.txt" and "./a.txt" or a symbolic link to it, get
// the same identity, so a cycle can't hide behind them. If the path can't be resolved, the name
// itself has to do.
std::string identity_of(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(name, error);
    return error ? name : canonical.string();
}

class PARSE {
public:
    PARSE(ZEB_MICRO_TNODES_DAG* dag, const ZEB_MICRO_TNODES_PARSER::OPENER& opener) : m_dag(dag), m_opener(opener)
    {
    }

    void run(const std::string& file_name)
    {
        open(file_name, 0);
        std::string buffer;
        while (!m_stack.empty()) {
            FRAME& frame = m_stack.back();
            if (!read_line(frame, buffer)) {
                m_stack.pop_back();
                continue;
            }
            // Copied before handle, because an include may move the frames.
            const int line = frame.line++;
            handle(frame, line, buffer);
        }
    }

private:
    void open(const std::string& name, int line)
    {
        const std::string identity = identity_of(name);
        // Compares with the files still open, not with those read to their end, so including a
        // file twice in a row is no cycle. For the first file the stack is empty and the loop is
        // skipped, which is why back() may be used inside it.
        for (const FRAME& frame : m_stack) {
            if (frame.identity != identity) continue;
            std::string chain;
            for (const FRAME& f : m_stack) chain += f.name + " -> ";
            ZEB_INTERNAL_ERROR(format("Line %d: ERROR - Include cycle in %s: %s\n", line, m_stack.back().name.c_str(),
                                      (chain + name).c_str()),
                               ZEB_MICRO_TNODES_PARSER_SOURCE);
        }
        // The first file counts too: with a limit of 64, it can have 63 nested includes below it,
        // and the next one is refused.
        if (static_cast<int>(m_stack.size()) >= ZEB_MICRO_TNODES_PARSER::MAX_INCLUDE_DEPTH)
            ZEB_INTERNAL_ERROR(format("Line %d: ERROR - Includes nested deeper than %s in %s\n", line,
                                      std::to_string(ZEB_MICRO_TNODES_PARSER::MAX_INCLUDE_DEPTH).c_str(),
                                      m_stack.back().name.c_str()),
                               ZEB_MICRO_TNODES_PARSER_SOURCE);
        // A folder would read as one endless line and a FIFO would block.
        const std::string not_regular = fio_not_a_regular_file(name);
        if (!not_regular.empty())
            ZEB_INTERNAL_ERROR(format("Line %d: ERROR - The file %s %s\n", line, name.c_str(), not_regular.c_str()), ZEB_MICRO_TNODES_PARSER_SOURCE);
        std::unique_ptr<std::istream> in = m_opener(name);
        if (in == nullptr || !*in) ZEB_INTERNAL_ERROR("Can't open file " + name, ZEB_MICRO_TNODES_PARSER_SOURCE);
        std::printf("Processing %s...\n", name.c_str());
        m_stack.push_back(FRAME{name, identity, std::move(in), 1});
    }

    // The next line without its end (and a carriage return before it);
    // false at the end of the file. A line of 999 characters or more is an
    // error.
    bool read_line(FRAME& frame, std::string& out)
    {
        // Two more than the longest allowed line, so that a line that is too long still shows as
        // such. A line of 998 characters gives a count of 999 with its newline, thus length 998,
        // and passes; one of 999 gives 999 and fails. A carriage return counts, as it is removed
        // after the check.
        constexpr std::streamsize SIZE = ZEB_MICRO_TNODES_PARSER::MAX_LINE_LENGTH + 2;
        char buffer[SIZE + 1];
        std::istream& in = *frame.in;
        if (!in.good()) return false;
        in.getline(buffer, SIZE + 1);
        std::streamsize length = in.gcount();
        // Nothing left at the end of the file. A last line without a newline has a count above 0
        // and is still returned; an empty line counts its newline and comes back as empty text.
        if (length == 0 && in.eof()) return false;
        const bool ended = !in.fail() && !in.eof();
        if (ended) --length; // the newline
        if (in.fail() && !in.eof()) length = SIZE; // filled the buffer
        if (length > ZEB_MICRO_TNODES_PARSER::MAX_LINE_LENGTH)
            ZEB_INTERNAL_ERROR(format("Line %d: ERROR - Line of 999 characters or more in %s\n", frame.line,
                                      frame.name.c_str()),
                               ZEB_MICRO_TNODES_PARSER_SOURCE);
        out.assign(buffer, static_cast<std::size_t>(length));
        if (!out.empty() && out.back() == '\r') out.pop_back();
        // A UTF-8 byte-order mark at the start of a file is no text.
        if (frame.line == 1 && out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
        return true;
    }

    // The names of a path; NODE_ERROR names the first unknown one.
    ZEB_MICRO_TNODES_DAG::PATH path_of(std::string_view text, int line, const std::string& file, bool link)
    {
        split(text, "|", m_names);
        ZEB_MICRO_TNODES_DAG::PATH path;
        path.reserve(m_names.size());
        for (std::string_view name : m_names) {
            // A view has no terminating zero, and the lookup takes a C string.
            const std::string key(name);
            const ZEB_MICRO_TNODES_ENUM value = zeb_get_zeb_micro_tnodes_enum_by_string(key.c_str());
            if (value == ZEB_MICRO_TNODES_INVALID) {
                if (link)
                    ZEB_INTERNAL_ERROR(format("Line %d: Unrecognized node %s encountered.  Update .ENU file\n", line, key.c_str()),
                                       ZEB_MICRO_TNODES_PARSER_SOURCE);
                ZEB_INTERNAL_ERROR(
                    format("Line %d: ERROR: Unrecognized node %s encountered in %s.  Update .ENU file\n", line, key.c_str(), file.c_str()),
                    ZEB_MICRO_TNODES_PARSER_SOURCE);
            }
            path.push_back(value);
        }
        return path;
    }

    void handle(const FRAME& frame, int line, const std::string& text)
    {
        split(text, " \t\n\"", m_tokens);
        if (m_tokens.empty() || m_tokens[0][0] == '#') return;
        if (m_tokens[0] == "include") {
            if (m_tokens.size() < 2)
                ZEB_INTERNAL_ERROR(format("Line %d: ERROR - Syntax error, cannot parse %s\n", line, frame.name.c_str()), ZEB_MICRO_TNODES_PARSER_SOURCE);
            // The name is copied out of the line buffer. Opening pushes onto m_stack and may move
            // the frames, so frame must not be used after this call.
            open(std::string(m_tokens[1]), line);
            return;
        }
        // A third token has to start a comment: "A|B 1.0 # note" passes, "A|B 1.0 2.0" does not.
        if (m_tokens.size() < 2 || (m_tokens.size() > 2 && m_tokens[2][0] != '#'))
            ZEB_INTERNAL_ERROR(format("Line %d: ERROR - Syntax error, cannot parse %s\n", line, frame.name.c_str()), ZEB_MICRO_TNODES_PARSER_SOURCE);
        const std::string_view second = m_tokens[1];
        ZEB_MICRO_TNODES_DAG::PATH path = path_of(m_tokens[0], line, frame.name, false);
        if (second[0] == '&') {
            ZEB_MICRO_TNODES_DAG::PATH source = path_of(second.substr(1), line, frame.name, true);
            // The line gives the target first and the source second, the reverse of the argument
            // order here.
            if (!m_dag->add_node(std::move(source), std::move(path)))
                ZEB_INTERNAL_ERROR(format("Line %d: ERROR - Unable to add link in %s\n", line, frame.name.c_str()), ZEB_MICRO_TNODES_PARSER_SOURCE);
            return;
        }
        // Converting a finite double outside the range of float is undefined in C++, so it is
        // replaced beforehand: 1e39 becomes INFINITY and -1e39 becomes -INFINITY. NaN and
        // infinities fail isfinite and go through the cast.
        const double read = gen_local_atof(std::string(second));
        // Beyond the range of a float is its infinity, as a float
        // conversion of the text would give.
        const float value = std::isfinite(read) && std::fabs(read) > FLT_MAX
                                ? (read < 0 ? -INFINITY : INFINITY)
                                : static_cast<float>(read);
        if (!m_dag->add_node(std::move(path), value)) {
            // Even -FLT_MAX fits: a sign, 39 digits, the point and 6 decimals make 47 characters.
            char text_value[64];
            std::snprintf(text_value, sizeof text_value, "%f", static_cast<double>(value));
            ZEB_INTERNAL_ERROR(format("Line %d: ERROR - Unable to add branch %s in %s\n", line, text_value, frame.name.c_str()),
                               ZEB_MICRO_TNODES_PARSER_SOURCE);
        }
    }

    ZEB_MICRO_TNODES_DAG* m_dag;
    // A reference, so the opener must outlive the parse.
    const ZEB_MICRO_TNODES_PARSER::OPENER& m_opener;
    std::vector<FRAME> m_stack;
    std::vector<std::string_view> m_tokens;
    std::vector<std::string_view> m_names;
};

} // namespace

int ZEB_MICRO_TNODES_PARSER::process_text_file(ZEB_MICRO_TNODES_DAG* dag, const std::string& file_name)
{
    // The lambda becomes a temporary OPENER that lives until this call returns, which covers the
    // whole parse.
    return process_text_file(dag, file_name, [](const std::string& name) -> std::unique_ptr<std::istream> {
        auto in = std::make_unique<std::ifstream>(name);
        if (!in->is_open()) return nullptr;
        return in;
    });
}

int ZEB_MICRO_TNODES_PARSER::process_text_file(ZEB_MICRO_TNODES_DAG* dag, const std::string& file_name,
                                               const OPENER& opener)
{
    if (dag == nullptr) ZEB_INTERNAL_ERROR("dag != NULL", ZEB_MICRO_TNODES_PARSER_SOURCE);
    PARSE(dag, opener).run(file_name);
    return 0;
}
