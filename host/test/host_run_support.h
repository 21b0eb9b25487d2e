#pragma once
// Runs the program with a set of commands and keeps what it answered: exit
// status, output and the messages it posted, rendered.
#include "host/host_app.h"

#include "kfm_msg/msg_sink.h"

#include <sstream>
#include <string>
#include <vector>

struct HOST_RUN {
    int status;
    std::string out;
    std::string messages;
};

inline HOST_RUN host_run_with(void (*register_commands)(HOST_APP&), const std::vector<std::string>& args)
{
    MSG_CAPTURE capture;
    HOST_APP app;
    register_commands(app);
    std::ostringstream out;
    const int status = app.run(args, out);
    std::string messages;
    for (const MSG_RECORD& m : capture.messages) messages += msg_render(m);
    return {status, out.str(), messages};
}
