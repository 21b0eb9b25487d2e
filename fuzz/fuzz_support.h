#pragma once
// What every fuzz target shares: the entry point libFuzzer calls, and a
// message sink that drops the messages (a fuzzer posts thousands of errors;
// only crashes, hangs and sanitizer reports count).
#include "kfm_msg/msg_sink.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

class FUZZ_QUIET_SINK : public MSG_SINK {
public:
    void on_message(const MSG_RECORD&) override {}
    void on_debug(const char*, int, const std::string&) override {}
};

// Installs the quiet sink once per process.
inline void fuzz_quiet_messages()
{
    static FUZZ_QUIET_SINK sink;
    static const bool installed = (msg_set_sink(&sink), true);
    static_cast<void>(installed);
}

inline std::string fuzz_text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}
