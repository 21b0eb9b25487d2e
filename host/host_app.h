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
    // What `veltrim COMMAND --help` prints below the usage: the arguments
    // and options, one per line, then an example.
    std::string details;
};

class HOST_APP {
public:
    // load_commands is called once the global options are handled (so that
    // the libraries behind the commands see the switches of --ini) and
    // before help is printed or a command runs.
    explicit HOST_APP(std::function<void(HOST_APP&)> load_commands = {});
    void add_command(HOST_COMMAND command) { m_commands.push_back(std::move(command)); }
    // Runs the program on argv[1..]; output goes to out, messages to the
    // message sink. Every exception ends as a message and an exit status;
    // output that cannot be written fails the run.
    int run(const std::vector<std::string>& args, std::ostream& out);
    void print_help(std::ostream& out) const;
    static void print_command_help(const HOST_COMMAND& command, std::ostream& out);

private:
    void load_commands();
    int run_command(const std::vector<std::string>& args, std::ostream& out);

    std::function<void(HOST_APP&)> m_load_commands;
    std::vector<HOST_COMMAND> m_commands;
};

// The commands the program offers; they live in the command library, which
// the program loads after reading its options.
extern "C" void veltrim_register_commands(HOST_APP& app);
void host_register_part_commands(HOST_APP& app);
void host_register_fit_command(HOST_APP& app);
void host_register_dag_command(HOST_APP& app);
void host_register_snapshot_command(HOST_APP& app);
void host_register_lookahead_command(HOST_APP& app);

class CMP_FACADE;
// Runs the fitter over the compile: initialise, every stage in the
// compiler's order, shutdown; prints one result line per stage. With
// `stop_before` naming a stage, the run ends (successfully) before it.
bool host_run_fitter_stages(CMP_FACADE* facade, std::ostream& out, const std::string& stop_before = std::string());
// A quickmend recompile starts from the routing the previous fit in the
// working folder saved: its routes whose ends the design still has go to
// the chip (until the user's constraints are loaded) and to the recompile
// request. Answers the routes taken, and in *DROPPED those whose ends the
// design no longer has; a damaged file is a warning.
int host_load_previous_routing(int* dropped);
// Loads a design file into a compile of the part (the design's own when
// `part` is empty), shows its summary and runs the fitter stages, up to
// `stop_before` when it names one; true when every stage run succeeded.
// `inspect`, when given, sees the compile after the last stage run, before
// it is taken down.
bool host_fit_design(const std::string& design_path, const std::string& part, std::ostream& out,
                     const std::string& stop_before = std::string(),
                     const std::function<void(CMP_FACADE*)>& inspect = {});
