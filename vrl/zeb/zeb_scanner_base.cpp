/*
 * Feeds characters from a stack of inputs to derived scanners and tracks line, column and start
 * condition. A scanner peeks with look, which calls fill when the buffer runs short, then consumes
 * with take, which builds the token text that copy_text hands over. The current input sits in
 * m_input while the files that include it wait in m_includes; push_include and pop_include swap
 * them together with their line and column. Errors pass through fatal_error, which reads the
 * current file and line, so checks must run before that state is replaced.
 */
#include "vrl/zeb/zeb_scanner_base.h"

#include "kfm_fio/fio_atomic_file.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

ZEB_SCAN_ERROR::ZEB_SCAN_ERROR(std::string file, int line, const std::string& what)
    : std::runtime_error(what), m_file(std::move(file)), m_line(line)
{
}

ZEB_SCANNER_BASE::ZEB_SCANNER_BASE(std::istream* in, std::string file_name, std::ostream* out)
    : m_out(out != nullptr ? out : &std::cout)
{
    m_input.stream = in;
    m_input.file_name = std::move(file_name);
    // Uses the member because the parameter has just been moved from.
    m_input.identity = identity_of(m_input.file_name);
    m_state_stack.reserve(STATE_STACK_STEP);
}

ZEB_SCANNER_BASE::~ZEB_SCANNER_BASE() = default;

void ZEB_SCANNER_BASE::switch_streams(std::istream* in, std::ostream* out)
{
    if (in != nullptr) {
        m_input.stream = in;
        // Destroying the owned file is harmless to the new stream only because IN is not that
        // file; line and start condition stay as they were.
        m_input.owned.reset();
        m_input.buffer.clear();
        m_input.pos = 0;
        m_input.at_end = false;
    }
    if (out != nullptr) m_out = out;
}

void ZEB_SCANNER_BASE::restart(std::istream* in)
{
    if (!m_includes.empty()) {
        // The front entry is the outermost input; clearing the rest closes the included files
        // between.
        m_input = std::move(m_includes.front());
        m_includes.clear();
    }
    switch_streams(in != nullptr ? in : m_input.stream, nullptr);
    m_line = 1;
    m_column = 0;
    m_state = INITIAL;
    m_state_stack.clear();
    m_text.clear();
}

void ZEB_SCANNER_BASE::unput(char c)
{
    // Normally the slot of a consumed character is reused; at position 0, as at the start or right
    // after fill compacts, the buffer has to grow at the front.
    if (m_input.pos > 0) {
        m_input.buffer[--m_input.pos] = c;
    } else {
        m_input.buffer.insert(m_input.buffer.begin(), c);
    }
    if (c == '\n' && m_line > 1) --m_line;
}

void ZEB_SCANNER_BASE::fatal_error(const std::string& message) const
{
    throw ZEB_SCAN_ERROR(m_input.file_name, m_line, message);
}

void ZEB_SCANNER_BASE::push_state(int state)
{
    // Room grows 25 at a time: the constructor reserves 25, so with exactly that capacity the 26th
    // push asks for 50.
    if (m_state_stack.size() == m_state_stack.capacity()) m_state_stack.reserve(m_state_stack.size() + STATE_STACK_STEP);
    m_state_stack.push_back(m_state);
    m_state = state;
}

void ZEB_SCANNER_BASE::pop_state()
{
    if (m_state_stack.empty()) fatal_error("start-condition stack underflow");
    m_state = m_state_stack.back();
    m_state_stack.pop_back();
}

void ZEB_SCANNER_BASE::restore_state_depth(std::size_t depth)
{
    while (m_state_stack.size() > depth) pop_state();
}

std::string ZEB_SCANNER_BASE::identity_of(const std::string& path)
{
    // The error_code overload keeps a bad path from throwing; the empty result means unknown and
    // is never treated as a match.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? std::string() : canonical.string();
}

void ZEB_SCANNER_BASE::push_include(const std::string& name)
{
    // Ten waiting inputs are the limit, so the outermost file and ten nested includes can be open
    // at once.
    if (m_includes.size() >= MAX_INCLUDE_DEPTH)
        fatal_error("include files nest deeper than " + std::to_string(MAX_INCLUDE_DEPTH) + " files at '" + name + "'");
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(m_input.file_name).parent_path() / path;
    const std::string resolved = path.string();
    const std::string identity = identity_of(resolved);
    bool repeated = !identity.empty() && identity == m_input.identity;
    for (const INPUT& open : m_includes) repeated = repeated || (!identity.empty() && identity == open.identity);
    if (repeated) fatal_error("include file '" + name + "' is already being read");

    // A folder would read as an empty file and a FIFO would block the read.
    const std::string not_regular = fio_not_a_regular_file(resolved);
    if (!not_regular.empty()) fatal_error("include file " + name + " " + not_regular);
    auto stream = std::make_unique<std::ifstream>(resolved, std::ios::in | std::ios::binary);
    if (!stream->is_open()) fatal_error("Unable to open include file " + name);
    // All checks are done by now, so a failed include leaves the including input intact and its
    // error names the including line.
    m_input.line = m_line;
    m_input.column = m_column;
    m_includes.push_back(std::move(m_input));
    // Moving leaves pos and at_end at their old values; a fresh INPUT keeps them from applying to
    // the new file.
    m_input = INPUT();
    m_input.stream = stream.get();
    m_input.owned = std::move(stream);
    m_input.file_name = resolved;
    m_input.identity = identity;
    m_line = 1;
    m_column = 0;
}

bool ZEB_SCANNER_BASE::pop_include()
{
    if (m_includes.empty()) return false;
    // Overwriting m_input also closes the finished file, since its owned stream is replaced.
    m_input = std::move(m_includes.back());
    m_includes.pop_back();
    m_line = m_input.line;
    m_column = m_input.column;
    return true;
}

bool ZEB_SCANNER_BASE::end_of_input()
{
    // Loops because the including file may itself be at its end, for instance when the include was
    // its last text.
    while (look(0) < 0) {
        if (!pop_include()) return true;
    }
    return false;
}

bool ZEB_SCANNER_BASE::fill(std::size_t needed)
{
    INPUT& in = m_input;
    // Consumed text is dropped only once it fills half the buffer, so the cost of shifting the
    // rest stays small: with 8192 characters, from position 4096 on.
    if (in.pos > 0 && in.pos >= in.buffer.size() / 2) {
        in.buffer.erase(0, in.pos);
        in.pos = 0;
    }
    char chunk[READ_SIZE];
    while (in.buffer.size() - in.pos < needed && !in.at_end) {
        if (in.stream == nullptr || !*in.stream) {
            in.at_end = true;
            break;
        }
        in.stream->read(chunk, static_cast<std::streamsize>(sizeof chunk));
        // A short last read sets the stream's fail state but still delivers characters, so the
        // count decides; the next pass then sees the failed stream and ends.
        const std::streamsize got = in.stream->gcount();
        if (got <= 0) {
            in.at_end = true;
            break;
        }
        in.buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return in.buffer.size() - in.pos >= needed;
}

int ZEB_SCANNER_BASE::look(std::size_t ahead)
{
    // The furthest allowed is 16383 ahead, which needs 16384 characters: two full reads from an
    // empty buffer.
    if (ahead >= BUFFER_SIZE) fatal_error("input buffer overflow: a token is longer than the input buffer");
    if (m_input.pos + ahead >= m_input.buffer.size() && !fill(ahead + 1)) return -1;
    // The cast keeps byte 0xFF at 255, distinct from the -1 that means end.
    return static_cast<unsigned char>(m_input.buffer[m_input.pos + ahead]);
}

void ZEB_SCANNER_BASE::count(char c)
{
    if (c == '\n') {
        ++m_line;
        m_column = 0;
    } else {
        ++m_column;
    }
}

void ZEB_SCANNER_BASE::take(std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (look(0) < 0) return;
        const char c = m_input.buffer[m_input.pos++];
        m_text.push_back(c);
        count(c);
    }
}

void ZEB_SCANNER_BASE::take_skipped(std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (look(0) < 0) return;
        const char c = m_input.buffer[m_input.pos++];
        // Characters past the limit are still consumed and counted, so positions stay right in
        // long comments or blanks.
        if (m_text.size() < MAX_TEXT) m_text.push_back(c);
        count(c);
    }
}

void ZEB_SCANNER_BASE::copy_text(ZEB_TOKEN_DATA* data) const
{
    if (m_text.size() > MAX_TEXT)
        fatal_error("a text of " + std::to_string(m_text.size()) + " characters is longer than the " +
                    std::to_string(MAX_TEXT) + " characters a token may hold");
    // At most 2047 characters plus the terminator fill the 2048 bytes of sval exactly.
    std::memcpy(data->sval, m_text.data(), m_text.size());
    data->sval[m_text.size()] = '\0';
}
