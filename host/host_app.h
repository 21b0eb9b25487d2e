#pragma once
// The veltrim program: parses the command line, runs one subcommand and turns
// what goes wrong into messages and exit statuses.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

enum HOST_EXIT_STATUS {
    HOST_EXIT_OK = 0,
    HOST_EXIT_USER_ERROR = 1,
    HOST_EXIT_INTERNAL_ERROR = 3,
};

struct HOST_COMMAND {
    std::string name;
    std::string usage;   // e.g. "fit DESIGN.json --part NAME"
    std::string summary; // one line for --help
    // Runs with the arguments after the command name; returns true on success.
    // Errors for the user are posted as messages.
    std::function<bool(const std::vector<std::string>& args, std::ostream& out)> run;
};

class HOST_APP {
public:
    HOST_APP();
    void add_command(HOST_COMMAND command);
    // Runs the program on argv[1..]; output goes to out, messages to the
    // message sink.
    int run(const std::vector<std::string>& args, std::ostream& out);
    void print_help(std::ostream& out) const;

private:
    std::vector<HOST_COMMAND> m_commands;
};

// The commands the program offers.
void host_register_commands(HOST_APP& app);
