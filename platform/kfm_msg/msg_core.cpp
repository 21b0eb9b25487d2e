/*
 * Carries posted messages and debug lines to the one current sink and counts the messages by
 * severity. A record comes in through msg_deliver, debug lines are formatted first, and both reach
 * the sink under s_sink_mutex, so sink calls made here never overlap. The default sink writes to
 * stderr; a MSG_CAPTURE takes its place while it lives and stores what arrives. An internal error
 * is thrown by report and later turned into an ordinary error record by post.
 */
#include "kfm_msg/msg_debug.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

const char* severity_word(char severity)
{
    switch (severity) {
    case 'E': return "Error";
    case 'W': return "Warning";
    case 'D': return "Debug";
    default: return "Info";
    }
}

// Calls itself for sub-messages, four spaces deeper each time: a record at depth 2 starts after 8
// spaces and its locations after 12.
void render_into(const MSG_RECORD& record, int depth, std::string& out)
{
    std::string indent(static_cast<size_t>(depth) * 4, ' ');
    out += indent;
    // A warning at level 1 reads "Critical Warning"; errors and debug messages keep their plain
    // word at every level.
    if (record.severity_level == 1 && record.severity != 'E' && record.severity != 'D') out += "Critical ";
    out += severity_word(record.severity);
    if (record.id != 0) out += " (" + std::to_string(record.id) + ")";
    out += ": ";
    out += record.text;
    out += '\n';
    for (const std::string& loc : record.locations) out += indent + "    Location: " + loc + '\n';
    for (const MSG_RECORD& sub : record.sub_messages) render_into(sub, depth + 1, out);
}

class STDERR_SINK : public MSG_SINK {
public:
    void on_message(const MSG_RECORD& record) override
    {
        std::string text = msg_render(record);
        std::fputs(text.c_str(), stderr);
    }
    void on_debug(const char* module, int, const std::string& text) override
    {
        std::fprintf(stderr, "%s: %s\n", module, text.c_str());
    }
};

// Not recursive, so a sink must not post a message or print a debug line from inside its own
// callback: the same thread would lock it twice.
std::mutex s_sink_mutex;
STDERR_SINK s_default_sink;
// Never null, because msg_set_sink replaces null with the default sink; the delivery functions
// therefore use it unchecked.
std::atomic<MSG_SINK*> s_sink{&s_default_sink};
std::atomic<int> s_errors{0};
std::atomic<int> s_warnings{0};
std::atomic<int> s_infos{0};
std::atomic<MSG_DEBUG_FILTER> s_debug_filter{nullptr};

// One printf-style line without its trailing line breaks.
std::string format_debug_line(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::string format_debug_line(const char* format, va_list args)
{
    if (format == nullptr) return std::string();
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size passed counts the terminator, which vsnprintf also writes; without the extra one
    // the last character would be cut off. A failed or empty measurement leaves the text empty.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

} // namespace

MSG_INTERNAL_ERROR_EXCEPTION::MSG_INTERNAL_ERROR_EXCEPTION(std::string condition, std::string module,
                                                           std::string source, int line)
    : m_condition(std::move(condition)), m_module(std::move(module)), m_source(std::move(source)), m_line(line)
{
    // Built from the members, since the parameters have already been moved from. The form is
    // "source(12): condition [module]".
    m_what = m_source + "(" + std::to_string(m_line) + "): " + m_condition + " [" + m_module + "]";
}

void MSG_INTERNAL_ERROR::report(const char* condition, const char* module, const char* source, int line)
{
    // A std::string must not be built from a null pointer, so null becomes an empty text.
    throw MSG_INTERNAL_ERROR_EXCEPTION(condition ? condition : "", module ? module : "", source ? source : "", line);
}

void MSG_INTERNAL_ERROR::post(const MSG_INTERNAL_ERROR_EXCEPTION& error)
{
    MSG_RECORD record;
    record.severity = 'E';
    record.text = "Internal Error: Sub-system: " + error.module() + ", File: " + error.source() +
                  ", Line: " + std::to_string(error.line());
    // The condition travels as a sub-message, shown indented below the error line.
    MSG_RECORD condition;
    condition.severity = 'I';
    condition.text = error.condition();
    record.sub_messages.push_back(condition);
    msg_deliver(record);
}

void MSG_INTERNAL_ERROR_report(const char* condition, const char* module, const char* source, int line)
{
    MSG_INTERNAL_ERROR::report(condition, module, source, line);
}

MSG_SINK* msg_set_sink(MSG_SINK* sink)
{
    // Hands back the sink that was active, so a caller can restore it later as MSG_CAPTURE does.
    return s_sink.exchange(sink ? sink : &s_default_sink);
}

MSG_SINK* msg_get_sink() { return s_sink.load(); }

std::string msg_render(const MSG_RECORD& record)
{
    std::string out;
    render_into(record, 0, out);
    return out;
}

// Called by the message classes when a message is posted.
void msg_deliver(const MSG_RECORD& record)
{
    // Looks at the top record alone: an error with three sub-messages counts as one error and
    // nothing else. Severities other than these three are not counted.
    if (record.severity == 'E') ++s_errors;
    if (record.severity == 'W') ++s_warnings;
    if (record.severity == 'I') ++s_infos;
    std::lock_guard<std::mutex> lock(s_sink_mutex);
    s_sink.load()->on_message(record);
}

int msg_get_error_count() { return s_errors.load(); }
int msg_get_warning_count() { return s_warnings.load(); }
int msg_get_info_count() { return s_infos.load(); }
void msg_reset_counts()
{
    s_errors = 0;
    s_warnings = 0;
    s_infos = 0;
}

void msg_set_debug_filter(MSG_DEBUG_FILTER filter) { s_debug_filter = filter; }

bool msg_debug_enabled(const char* module, int level)
{
    // Loaded once into a local, so the null test and the call use the same filter even if another
    // thread changes it in between. With no filter set, nothing is enabled.
    MSG_DEBUG_FILTER filter = s_debug_filter.load();
    return filter != nullptr && filter(module, level);
}

bool msg_local_vdebug(const char* module, int level, const char* format, va_list args)
{
    // A capturing sink sees every line; the default one only what the filter allows.
    if (s_sink.load() == &s_default_sink && !msg_debug_enabled(module, level)) return true;
    // Formatted before the lock is taken, so other threads wait only for the sink call itself.
    std::string text = format_debug_line(format, args);
    std::lock_guard<std::mutex> lock(s_sink_mutex);
    s_sink.load()->on_debug(module ? module : "", level, text);
    return true;
}

void msg_vdebug_print(const char* module, const char* format, va_list args)
{
    std::string text = format_debug_line(format, args);
    std::lock_guard<std::mutex> lock(s_sink_mutex);
    s_sink.load()->on_debug(module ? module : "", 0, text);
}

bool msg_local_debug(const char* module, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool result = msg_local_vdebug(module, level, format, args);
    va_end(args);
    return result;
}

// Remembers the sink it replaces and puts it back at the end. Nested captures must therefore end
// in reverse order of creation, or a sink that is already gone could be put back.
MSG_CAPTURE::MSG_CAPTURE() : m_previous(msg_set_sink(this)) {}
MSG_CAPTURE::~MSG_CAPTURE() { msg_set_sink(m_previous); }
void MSG_CAPTURE::on_message(const MSG_RECORD& record) { messages.push_back(record); }
void MSG_CAPTURE::on_debug(const char* module, int, const std::string& text)
{
    debug_lines.push_back(std::string(module) + ": " + text);
}
// Compares top-level records only; an id that occurs just in a sub-message is not found.
bool MSG_CAPTURE::has_message(int id) const
{
    for (const MSG_RECORD& r : messages)
        if (r.id == id) return true;
    return false;
}
bool MSG_CAPTURE::has_debug(const std::string& fragment) const
{
    for (const std::string& line : debug_lines)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}
