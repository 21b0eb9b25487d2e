/*
 * Captures return addresses first and turns them into text only when asked. get_stack_trace
 * collects the raw addresses, for the constructor or for a caller's buffer, and frame_lines gives
 * them numbers and names. get_text, sprint_stack_trace and fprint_stack_trace all go through
 * frame_lines, so their lines look the same. Making the text allocates memory.
 */
#include "kfm_err/err_stackwalker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>

namespace {

// "module(mangled+0x1c) [0x401000]" as backtrace_symbols gives it, made
// readable: "function+0x1c (module) [0x401000]".
std::string readable_frame(const char* symbol)
{
    std::string text(symbol);
    std::size_t open = text.find('(');
    std::size_t close = text.find(')', open == std::string::npos ? 0 : open);
    // A line without the expected brackets is passed on unchanged.
    if (open == std::string::npos || close == std::string::npos) return text;

    std::string module = text.substr(0, open);
    std::string inside = text.substr(open + 1, close - open - 1);
    std::string address = text.substr(close + 1);
    std::size_t plus = inside.find('+');
    std::string name = inside.substr(0, plus);
    std::string offset = plus == std::string::npos ? std::string() : inside.substr(plus);

    if (!name.empty()) {
        int status = 0;
        // Succeeds only for mangled C++ names; a plain C name such as "main" gives a failing
        // status and is kept as it is.
        char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        if (status == 0 && demangled != nullptr) name = demangled;
        std::free(demangled);
    } else {
        name = "??";
    }
    while (!address.empty() && address.front() == ' ') address.erase(0, 1);
    return name + offset + " (" + module + ") " + address;
}

std::vector<std::string> frame_lines(void* const* frames, int count)
{
    std::vector<std::string> lines;
    if (count <= 0) return lines;
    char** symbols = ::backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i) {
        std::string line = "#" + std::to_string(i) + " ";
        // backtrace_symbols answers null when it cannot get memory; the bare addresses are printed
        // then.
        if (symbols != nullptr) {
            line += readable_frame(symbols[i]);
        } else {
            char address[32];
            std::snprintf(address, sizeof address, "[%p]", frames[i]);
            line += address;
        }
        lines.push_back(std::move(line));
    }
    // One block holds the array and its strings, so only the array is freed.
    std::free(symbols);
    return lines;
}

} // namespace

ERR_STACKWALKER::ERR_STACKWALKER(int max_frames, int skip_frames)
{
    if (max_frames <= 0) return;
    m_frames.assign(static_cast<std::size_t>(max_frames), nullptr);
    // The extra 1 leaves out the constructor's own frame.
    int n = get_stack_trace(m_frames.data(), max_frames, std::max(skip_frames, 0) + 1);
    m_frames.resize(static_cast<std::size_t>(n));
}

std::string ERR_STACKWALKER::get_text() const
{
    std::string text;
    for (const std::string& line : frame_lines(m_frames.data(), get_frame_count())) {
        text += line;
        text += '\n';
    }
    return text;
}

std::size_t ERR_STACKWALKER::sprint_stack_trace(char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size == 0) return 0;
    std::string text = get_text();
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// Must not be inlined: the frame count below assumes that this function has a frame of its own.
__attribute__((noinline)) int ERR_STACKWALKER::get_stack_trace(void** frames, int max_frames, int skip_frames)
{
    if (frames == nullptr || max_frames <= 0) return 0;
    // One more for this function's own frame.
    const int wanted = max_frames + std::max(skip_frames, 0) + 1;
    std::vector<void*> all(static_cast<std::size_t>(wanted), nullptr);
    const int got = ::backtrace(all.data(), wanted);
    const int first = std::max(skip_frames, 0) + 1;
    // With 64 frames wanted and a skip of 1, 66 are asked for and the first 2 dropped; if the
    // stack has 10, 8 are stored. A stack shorter than the skip gives 0, not a negative count.
    const int n = std::clamp(got - first, 0, max_frames);
    std::copy_n(all.begin() + first, n, frames);
    return n;
}

void ERR_STACKWALKER::fprint_stack_trace(FILE* file, void* const* frames, int count)
{
    if (file == nullptr || frames == nullptr) return;
    int n = 0;
    while (n < count && frames[n] != nullptr) ++n;
    for (const std::string& line : frame_lines(frames, n)) std::fprintf(file, "%s\n", line.c_str());
}
