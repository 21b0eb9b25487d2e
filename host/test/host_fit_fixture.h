#pragma once
// Runs "veltrim fit ARGS" in-process and keeps what it printed and posted.
#include "host/host_app.h"
#include "kfm_msg/msg_sink.h"

#include <sstream>
#include <string>
#include <vector>

struct HOST_FIT_RUN {
    int status;
    std::string out;
    std::string messages;
};

inline HOST_FIT_RUN host_fit(const std::vector<std::string>& args)
{
    MSG_CAPTURE capture;
    HOST_APP app([](HOST_APP& a) { host_register_fit_command(a); });
    std::vector<std::string> argv{"fit"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    int status = app.run(argv, out);
    std::string messages;
    for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
    return {status, out.str(), messages};
}

inline std::string host_example_design(const std::string& name)
{
    return std::string(VELTRIM_SOURCE_DIR) + "/platform/data/designs/" + name + ".json";
}
