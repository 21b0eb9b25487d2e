#include "host/host_app.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <algorithm>
#include <exception>

namespace {

const char* const VERSION_TEXT = "veltrim 1.0.0";

void post_user_error(const std::string& text)
{
    MSG_RECORD record;
    record.severity = 'E';
    record.text = text;
    msg_deliver(record);
}

// An internal error is the program's fault: say where it happened so that it
// can be reported, and stop.
void post_internal_error(const MSG_INTERNAL_ERROR_EXCEPTION& e)
{
    MSG_RECORD record;
    record.severity = 'E';
    record.text = "Internal Error: Sub-system: " + e.module() + ", File: " + e.source() +
                  ", Line: " + std::to_string(e.line());
    MSG_RECORD condition;
    condition.severity = 'I';
    condition.text = e.condition();
    record.sub_messages.push_back(condition);
    msg_deliver(record);
}

} // namespace

HOST_APP::HOST_APP(std::function<void(HOST_APP&)> load_commands) : m_load_commands(std::move(load_commands)) {}

void HOST_APP::load_commands()
{
    if (!m_load_commands) return;
    auto load = std::move(m_load_commands);
    m_load_commands = nullptr;
    load(*this);
}

void HOST_APP::print_help(std::ostream& out) const
{
    out << "Usage: veltrim [--ini FILE] COMMAND [ARGUMENTS]\n"
           "       veltrim --help | --version\n\n"
           "Options:\n"
           "  --ini FILE   read configuration switches from FILE instead of ./veltrim.ini\n"
           "  --help       show this help and exit\n"
           "  --version    show the version and exit\n";
    if (!m_commands.empty()) {
        out << "\nCommands:\n";
        size_t width = 0;
        for (const HOST_COMMAND& c : m_commands) width = std::max(width, c.usage.size());
        for (const HOST_COMMAND& c : m_commands)
            out << "  " << c.usage << std::string(width - c.usage.size() + 3, ' ') << c.summary << "\n";
    }
}

int HOST_APP::run(const std::vector<std::string>& args, std::ostream& out)
{
    int errors_before = msg_get_error_count();
    try {
        size_t i = 0;
        for (; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--help" || a == "-h") {
                load_commands();
                print_help(out);
                return HOST_EXIT_OK;
            }
            if (a == "--version") {
                out << VERSION_TEXT << "\n";
                return HOST_EXIT_OK;
            }
            if (a == "--ini") {
                if (i + 1 >= args.size()) {
                    post_user_error("Option --ini needs a file name");
                    return HOST_EXIT_USER_ERROR;
                }
                const std::string& path = args[++i];
                if (!cfg_load_ini(path)) {
                    post_user_error("Can't read the configuration file " + path);
                    return HOST_EXIT_USER_ERROR;
                }
                continue;
            }
            if (a.rfind("-", 0) == 0) {
                post_user_error("Unknown option " + a + "; run veltrim --help for the options");
                return HOST_EXIT_USER_ERROR;
            }
            break;
        }
        load_commands();
        if (i == args.size()) {
            print_help(out);
            return HOST_EXIT_OK;
        }
        auto command = std::find_if(m_commands.begin(), m_commands.end(),
                                    [&](const HOST_COMMAND& c) { return c.name == args[i]; });
        if (command == m_commands.end()) {
            post_user_error("Unknown command " + args[i] + "; run veltrim --help for the commands");
            return HOST_EXIT_USER_ERROR;
        }
        std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
        bool ok = command->run(rest, out);
        if (!ok || msg_get_error_count() > errors_before) return HOST_EXIT_USER_ERROR;
        return HOST_EXIT_OK;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        post_internal_error(e);
        return HOST_EXIT_INTERNAL_ERROR;
    }
}
