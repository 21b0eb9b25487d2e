#pragma once
// Runs "veltrim fit ARGS" in-process and keeps what it printed and posted.
#include "host/host_app.h"
#include "kfm_msg/msg_sink.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "h/veltrim_source_dir.h"

struct HOST_FIT_RUN {
    int status;
    std::string out;
    std::string messages;
    std::vector<std::string> debug_lines = {}; // "MODULE: text"
};

// Runs one command in-process with only that command registered; the
// program's own options (--ini FILE) go before the command.
inline HOST_FIT_RUN host_command_run(const std::string& command, void (*register_command)(HOST_APP&),
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& options = {})
{
    MSG_CAPTURE capture;
    HOST_APP app([register_command](HOST_APP& a) { register_command(a); });
    std::vector<std::string> argv = options;
    argv.push_back(command);
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    int status = app.run(argv, out);
    std::string messages;
    for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
    return {status, out.str(), messages, capture.debug_lines};
}

inline HOST_FIT_RUN host_fit(const std::vector<std::string>& args, const std::vector<std::string>& options = {})
{
    return host_command_run("fit", host_register_fit_command, args, options);
}

inline std::string host_example_design(const std::string& name)
{
    return veltrim_source_dir() + "/platform/data/designs/" + name + ".json";
}

// Fits an example design changed by `edit`, written to a folder of its own
// with the veltrim.ini lines `ini` (none: no file); the switches are reset
// afterwards.
HOST_FIT_RUN host_fit_edited(const std::string& design, const std::function<void(nlohmann::json&)>& edit,
                             const std::string& ini = "");
