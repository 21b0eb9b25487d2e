/*
 * Turns a command line into at most one subcommand call and an exit status. The outer layer, run,
 * calls run_command and converts exceptions and output failures into posted messages and a status.
 * Inside, the global options are handled from left to right, switch ranges are checked when a
 * command follows, and the commands are then loaded and looked up by name. Loading goes through a
 * callback held back until then, because what it loads may read switches. A command fails by
 * returning false or by raising the message sink's error count.
 */
#include "host/host_app.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <cxxabi.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <typeinfo>

namespace {

const char* const VERSION_TEXT = "veltrim 1.0.0";

void post_user_error(const std::string& text)
{
    MSG_RECORD record;
    record.severity = 'E';
    record.text = text;
    msg_deliver(record);
}

// Any other exception that reaches the program is its fault too: say what
// was thrown, so that it can be reported.
void post_unexpected_exception(const std::type_info* type, const char* what)
{
    std::string name = "an exception of unknown type";
    if (type != nullptr) {
        int status = 0;
        // The demangler returns a buffer from malloc, so the pointer frees it with std::free, even
        // if copying the name throws.
        std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                    std::free);
        name = status == 0 && plain ? plain.get() : type->name();
    }
    MSG_RECORD record;
    record.severity = 'E';
    record.text = "Internal Error: Sub-system: HOST, unexpected exception " + name;
    if (what != nullptr && *what != '\0') {
        MSG_RECORD condition;
        condition.severity = 'I';
        condition.text = what;
        record.sub_messages.push_back(condition);
    }
    msg_deliver(record);
}

} // namespace

HOST_APP::HOST_APP(std::function<void(HOST_APP&)> load_commands) : m_load_commands(std::move(load_commands)) {}

// Runs the callback at most once; later calls find it empty and return.
void HOST_APP::load_commands()
{
    if (!m_load_commands) return;
    // The callback is moved out and the member cleared before the call, so a nested call does
    // nothing and a callback that throws is not tried again.
    auto load = std::move(m_load_commands);
    m_load_commands = nullptr;
    load(*this);
}

// Lists only commands already added, so callers load them first.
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
        // Pads usages to the longest one: for "ok" and "broken" the width is 6, so they get 7 and
        // 3 spaces and both summaries start in the same column.
        size_t width = 0;
        for (const HOST_COMMAND& c : m_commands) width = std::max(width, c.usage.size());
        for (const HOST_COMMAND& c : m_commands)
            out << "  " << c.usage << std::string(width - c.usage.size() + 3, ' ') << c.summary << "\n";
    }
}

void HOST_APP::print_command_help(const HOST_COMMAND& command, std::ostream& out)
{
    out << "Usage: veltrim [--ini FILE] " << command.usage << "\n\n" << command.summary << "\n";
    if (!command.details.empty()) out << "\n" << command.details;
    if (!command.details.empty() && command.details.back() != '\n') out << "\n";
}

int HOST_APP::run(const std::vector<std::string>& args, std::ostream& out)
{
    // Handlers that leave the status alone return this value; only running out of memory changes
    // it to a user error.
    int status = HOST_EXIT_INTERNAL_ERROR;
    try {
        status = run_command(args, out);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        MSG_INTERNAL_ERROR::post(e); // the program's fault: say where, so that it can be reported
    } catch (const std::bad_alloc&) {
        post_user_error("out of memory");
        status = HOST_EXIT_USER_ERROR;
    } catch (const std::exception& e) {
        // typeid on the reference gives the thrown object's own class, not std::exception.
        post_unexpected_exception(&typeid(e), e.what());
    } catch (...) {
        post_unexpected_exception(nullptr, nullptr);
    }
    // Output that could not be written (a full disk) is a failure, not a
    // success with a short file.
    errno = 0;
    out.flush();
    if (!out) {
        // Saved at once, since building the message could change errno. Zero means no reason is
        // known, and none is printed.
        int error = errno;
        post_user_error(std::string("Can't write the output") + (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
        // An earlier failure keeps its status, so an internal error stays 3.
        if (status == HOST_EXIT_OK) status = HOST_EXIT_USER_ERROR;
    }
    return status;
}

int HOST_APP::run_command(const std::vector<std::string>& args, std::ostream& out)
{
    // Only errors posted from here on count against this run.
    int errors_before = msg_get_error_count();
    size_t i = 0;
    // Stops at the first argument that is no option, leaving i on the command name: for --ini FILE
    // ok, i is 2.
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
            // Takes the next argument as the path even if it starts with a dash.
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
    // A switch outside its range stops a command before any library reads it
    // (the fitter libraries read some as they load).
    if (i < args.size()) {
        const std::vector<std::string> refused = cfg_check_ranges();
        for (const std::string& text : refused) post_user_error(text);
        if (!refused.empty()) return HOST_EXIT_USER_ERROR;
    }
    load_commands();
    if (i == args.size()) {
        print_help(out);
        return HOST_EXIT_OK;
    }
    // With duplicate names the command added first wins.
    auto command = std::find_if(m_commands.begin(), m_commands.end(),
                                [&](const HOST_COMMAND& c) { return c.name == args[i]; });
    if (command == m_commands.end()) {
        post_user_error("Unknown command " + args[i] + "; run veltrim --help for the commands");
        return HOST_EXIT_USER_ERROR;
    }
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    // `veltrim COMMAND --help` answers before the command reads anything.
    if (std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        print_command_help(*command, out);
        return HOST_EXIT_OK;
    }
    bool ok = command->run(rest, out);
    // Catches commands that return true after posting an error.
    if (!ok || msg_get_error_count() > errors_before) return HOST_EXIT_USER_ERROR;
    return HOST_EXIT_OK;
}
