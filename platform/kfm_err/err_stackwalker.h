#pragma once
// Call stacks for debug output. An ERR_STACKWALKER captures the stack of
// the thread that constructs it; the static operations work on a caller's
// buffer of return addresses.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class ERR_STACKWALKER {
public:
    // Captures at most `max_frames` frames, leaving out the `skip_frames`
    // innermost ones (the constructor's own frame is never included).
    explicit ERR_STACKWALKER(int max_frames = 64, int skip_frames = 0);

    int get_frame_count() const { return static_cast<int>(m_frames.size()); }

    // One line per frame, innermost first: "#0 function+0x1c (module) [0x...]".
    std::string get_text() const;
    // The same text into `buffer`, cut to `size` - 1 characters and always
    // terminated; answers the number of characters written.
    std::size_t sprint_stack_trace(char* buffer, std::size_t size) const;

    // Fills `frames` with at most `max_frames` return addresses of the
    // calling thread, leaving out the `skip_frames` innermost frames above
    // the caller; answers how many it stored. Entries after them are left
    // as they are, so a zeroed buffer stays null-terminated.
    static int get_stack_trace(void** frames, int max_frames, int skip_frames);
    // Prints the frames of `frames` up to `count` entries or the first null
    // entry, one line each as in get_text().
    static void fprint_stack_trace(FILE* file, void* const* frames, int count);

private:
    std::vector<void*> m_frames;
};
