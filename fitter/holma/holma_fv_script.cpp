// The formal-verification script writer (see holma_fv_script.h). Names that
// come from the project (device family, output directory) enter the script
// only as quoted Tcl words, so none can run a command; the clean-up of old
// stage directories touches nothing outside "<project>/verification/".
#include "fitter/holma/holma_fv_script.h"

#include "bom_gril/gril_util.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_post.h"
#include "kfm_msg/msg_factory.h"
#include "kfm_msg/msg_registrar.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

namespace {

constexpr const char* FV_SOURCE = "fitter/holma/holma_fv_script";
constexpr int VARIABLE_WRITE_EQUIVALENCE_SCRIPTS = 595;
constexpr int VARIABLE_FAMILY = 355;
// Compared with the netlist writer's get_eda_netlist_type; for any other value no read command is
// written.
constexpr int NETLIST_VHDL = 2;
constexpr int NETLIST_VERILOG = 3;
constexpr int NETLIST_SYSTEM_VERILOG = 4;

// Side of the comparison a netlist is read for: golden is the earlier stage, revised the later one
// checked against it.
enum class ROLE { GOLDEN, REVISED, BOTH };

// Listed in flow order, which the clean-up relies on when it removes a stage and those after it.
// The trailing slash is part of each name, and checked_stage_dir cuts it off again.
const char* const STAGE_DIRS[] = {"planned/", "placed/", "routed/", "retimed/"};

const char* stage_dir_name(int index)
{
    // An index outside 0 to 3 gets the default directory instead of reading past the array.
    return index >= 0 && index < 4 ? STAGE_DIRS[index] : "fitter_default/";
}

// The stage index of a snapshot stage; -1 when the stage has no script.
int stage_index_of(int stage)
{
    // Routed and retimed share index 2, so a retimed snapshot replaces the script in "routed/".
    // Index 3 is never returned, but the clean-up still covers its directory.
    switch (stage) {
    case TOV_STATE::PLANNED: return 0;
    case TOV_STATE::PLACED: return 1;
    case TOV_STATE::ROUTED:
    case TOV_STATE::RETIMED: return 2;
    default: return -1;
    }
}

std::string holma_fv_root_dir(bool relative)
{
    return relative ? std::string("verification/") : gen_get_project_dir_path() + "/" + "verification/";
}

std::string holma_fv_stage_dir(int index, bool relative)
{
    return holma_fv_root_dir(relative) + stage_dir_name(index);
}

// The two arrays run in parallel, and the count given to the registrar must match their length.
// The number 20290 must also agree with the one in holma_msg_fv_script_not_written.
constexpr unsigned int FV_MSG_IDS[] = {20290};
constexpr MSG_POST_TYPE FV_MSG_TYPES[] = {MSG_POST_WARNING};
MSG_ID_REGISTRAR s_fv_msg_registrar(FV_MSG_IDS, FV_MSG_TYPES, 1, "HOLMA");

// Problems with directories and files end in this warning, not in an internal error, so the caller
// carries on without a script. The message belongs to the caller of the factory function, hence
// the delete.
void warn_not_written(const std::string& path, const std::string& reason)
{
    MSG_POST* msg = holma_msg_fv_script_not_written(path, reason);
    msg->post();
    delete msg;
}

// The stage directory as a canonical path strictly inside the project's
// verification directory; empty (and the reason) when it is not, when the
// project directory is unknown or when a component leads elsewhere.
std::string checked_stage_dir(int index, std::string& reason)
{
    const std::string project = gen_get_project_dir_path();
    // With an empty project path the root would become "verification" under the current directory,
    // and with "/" it would sit at the top of the file system; both are refused.
    if (project.empty() || project == "/") {
        reason = "the project directory is not known";
        return std::string();
    }
    std::string name = stage_dir_name(index);
    // std::filesystem treats a trailing slash as an extra empty element, so "planned/" and
    // "planned" would not compare equal below.
    name.pop_back();
    std::error_code ec;
    const std::filesystem::path lexical_root = std::filesystem::path(project) / "verification";
    // weakly_canonical resolves links in the part of the path that exists and only normalises the
    // rest, so the check also works before the directories are made.
    const std::filesystem::path root = std::filesystem::weakly_canonical(lexical_root, ec);
    // Each call resets ec on success, so the later calls are skipped once one has failed;
    // otherwise the first error would be lost.
    const std::filesystem::path project_dir = ec ? std::filesystem::path() : std::filesystem::weakly_canonical(project, ec);
    const std::filesystem::path dir = ec ? std::filesystem::path() : std::filesystem::weakly_canonical(lexical_root / name, ec);
    if (ec) {
        reason = ec.message();
        return std::string();
    }
    // Neither the verification directory nor the stage directory may lead
    // elsewhere (a symbolic link, "..").
    if (root != project_dir / "verification" || dir != root / name) {
        // For project /work/p and index 0, the resolved paths must be /work/p/verification and
        // /work/p/verification/planned. If "verification" is a link to /data, the root resolves to
        // /data and is refused. A project directory that is itself reached through a link passes,
        // since both sides are resolved.
        reason = "it does not lie inside " + project + "/verification/";
        return std::string();
    }
    return dir.string();
}

// Removes the directory of stage INDEX and of all later stages, whose scripts belong to an earlier
// run. Index 1 keeps "planned/" and removes "placed/", "routed/" and "retimed/".
void holma_fv_clean_stage_dirs(int index)
{
    for (int i = 0; i < 4; ++i) {
        if (i < index) continue;
        // A directory that does not exist is the normal case and gives no warning.
        if (!FIO_FILE_SYSTEM::exists(FIO_PATH(holma_fv_stage_dir(i, false)))) continue;
        std::string reason;
        const std::string dir = checked_stage_dir(i, reason);
        if (dir.empty()) {
            warn_not_written(holma_fv_stage_dir(i, false), "not removed: " + reason);
            // One refused directory does not stop the clean-up of the others.
            continue;
        }
        // Removes the resolved path that was checked, not the one built from the names.
        if (!FIO_FILE_SYSTEM::remove_recursively(FIO_PATH(dir)))
            warn_not_written(dir, "it could not be removed");
    }
}

// Creates the stage directory with its missing parents; empty (with the
// reason) when it cannot be made or would lie outside the project.
std::string holma_fv_make_stage_dir(int index, std::string& reason)
{
    const std::string path = holma_fv_stage_dir(index, false);
    // Checked before anything is made, so that create_directories does not follow a link out of
    // the project. The check at the end repeats this once the directories exist and can be
    // resolved in full.
    if (checked_stage_dir(index, reason).empty()) return std::string();
    if (!FIO_FILE_SYSTEM::exists(FIO_PATH(path))) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec) {
            reason = ec.message();
            return std::string();
        }
    }
    return checked_stage_dir(index, reason);
}

// Drops only the space character; tabs and other white space stay.
std::string holma_fv_strip_spaces(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string holma_fv_device_name(const TOV_PARTITION* top)
{
    const ZAL_NAMESPACE* ns = top != nullptr ? top->get_zal() : nullptr;
    const ZAL_SECTION* project = ns != nullptr ? ZAL_SECTION::find_section(ns, WOB_SECTION_TYPE_PROJECT) : nullptr;
    // The project section is asked first, the whole namespace when there is no such section. The
    // casts give both branches one pointer type. A missing namespace or family option is an
    // internal error, since the script cannot name its device.
    const ZAL_OPTION* family = ZAL_OPTION::get_option(project != nullptr ? static_cast<const ZAL_OPTION_INTERFACE*>(project)
                                                                         : static_cast<const ZAL_OPTION_INTERFACE*>(ns),
                                                      VARIABLE_FAMILY, true);
    if (ns == nullptr || family == nullptr) HOLMA_INTERNAL_ERROR("family_opt", FV_SOURCE);
    return holma_fv_device_name_of(family->get_string_value());
}

void holma_fv_write_header(std::ostream& out, const TOV_PARTITION* top)
{
    // The environment variable is written as Tcl text and expanded when the script runs, not here.
    // The braces in ${device}_vkes keep the suffix from being read as part of the variable name.
    out << "set veltrim_root $::env(VELTRIM_DIR);\n";
    out << "set device " << holma_fv_tcl_word(holma_fv_device_name(top)) << "\n";
    out << "load_settings ec_fpga_bronek:${device}_vkes\n";
    out << "\n";
}

void holma_fv_write_read_command(std::ostream& out, const std::string& output_dir, const std::string& stage,
                                 int netlist_type, ROLE role)
{
    const char* option = role == ROLE::GOLDEN ? "-golden" : role == ROLE::REVISED ? "-revised" : "-both";
    const std::string dir = output_dir + "/" + stage + "/";
    switch (netlist_type) {
    case NETLIST_VHDL: out << "read_vhdl " << option << " " << holma_fv_tcl_word(dir + "*.vho"); break;
    case NETLIST_VERILOG: out << "read_verilog " << option << " " << holma_fv_tcl_word(dir + "*.vo"); break;
    case NETLIST_SYSTEM_VERILOG: out << "read_verilog " << option << " -sv " << holma_fv_tcl_word(dir + "*.sv"); break;
    default: break;
    }
    out << "\n\n";
}

void holma_fv_write_reads(std::ostream& out, const TOV_PARTITION* top, const char* golden, const char* revised)
{
    GRIL_UTIL settings(top != nullptr ? top->get_zal() : nullptr);
    const GRIL_TOOL* tool = settings.get_tool(GRIL_UTIL::EDA_CATEGORY_NETLIST_WRITER);
    if (tool == nullptr) HOLMA_INTERNAL_ERROR("eda_tool", FV_SOURCE);
    FIO_PATH dir(tool->output_dir());
    // The tool's directory is first made absolute against the project and then shortened again if
    // it lies inside it, so the script holds relative paths for netlists within the project and
    // absolute ones for others.
    dir.become_absolute(FIO_PATH(gen_get_project_dir_path()));
    const std::string output_dir = gen_get_relative_path_if_starts_with_project_dir(dir.fullpath());
    holma_fv_write_read_command(out, output_dir, golden, tool->get_eda_netlist_type(), ROLE::GOLDEN);
    holma_fv_write_read_command(out, output_dir, revised, tool->get_eda_netlist_type(), ROLE::REVISED);
}

void holma_fv_write_tail(std::ostream& out)
{
    // The order matters: both designs are elaborated before the switch to ec mode, and mapping
    // comes before the comparison. Each command is followed by a label and a resource report, so
    // the usage can be told apart by step.
    static const char* const steps[][2] = {{"elaborate -golden", "resource_usage_after_golden_elaboration"},
                                           {"elaborate -revised", "resource_usage_after_revised_elaboration"},
                                           {"set_mode ec", "resource_usage_after_ec_mode_setup"},
                                           {"map", "resource_usage_after_map"},
                                           {"compare", "resource_usage_after_compare"}};
    for (const auto& step : steps)
        out << step[0] << "\nputs \"" << step[1] << "\"\nreport_resource_usage\n";
}

void holma_fv_write_script(const TOV_PARTITION* top, int index)
{
    // Indexed by stage, so INDEX must be 0 to 2, as stage_index_of returns it. Index 1 compares
    // the planned netlist with the placed one and writes into "placed/".
    static const char* const golden[] = {"synthesized", "planned", "placed"};
    static const char* const revised[] = {"planned", "placed", "routed"};
    std::string reason;
    const std::string dir = holma_fv_make_stage_dir(index, reason);
    if (dir.empty()) {
        warn_not_written(holma_fv_stage_dir(index, false), reason);
        return;
    }
    // The text is composed in memory before the file is opened, so an internal error about the
    // family or the netlist tool leaves no partial script.
    std::ostringstream text;
    holma_fv_write_header(text, top);
    holma_fv_write_reads(text, top, golden[index], revised[index]);
    holma_fv_write_tail(text);
    FIO_ATOMIC_FILE file(dir + "/onespin.tcl");
    // The steps stop at the first failure, so commit runs only after a complete write, and the
    // warning carries the file's own reason.
    if (!file.open() || !file.write(text.str()) || !file.commit()) warn_not_written(file.path(), file.reason());
}

bool holma_fv_should_write(const TOV_PARTITION* top, TOV_STATE_ENUM stage)
{
    const ZAL_NAMESPACE* ns = top != nullptr ? top->get_zal() : nullptr;
    const ZAL_SECTION* project = ns != nullptr ? ZAL_SECTION::find_section(ns, WOB_SECTION_TYPE_PROJECT) : nullptr;
    const ZAL_OPTION* option =
        project != nullptr ? ZAL_OPTION::get_option(project, VARIABLE_WRITE_EQUIVALENCE_SCRIPTS, true) : nullptr;
    // Two switches must both be on: the project's option and a configuration key, which is off by
    // default. A missing design or partition ends here as false, so the caller may pass a null
    // top.
    if (option == nullptr || !option->get_bool_value()) return false;
    // Stage value 0 uses the plain key; the others append "_for_" and the stage's name.
    const std::string key = static_cast<int>(stage) == 0 ? std::string("fitter_write_onespin")
                                                         : std::string("fitter_write_onespin") + "_for_" + stage.to_string();
    return cfg_is_on(key, false);
}

} // namespace

MSG_POST* holma_msg_fv_script_not_written(const std::string& path, const std::string& reason)
{
    // The placeholders %1!s! and %2!s! take the path and the reason in that order.
    return msg_make_warning(20290, "Cannot write the formal verification script at %1!s!: %2!s!/WHOLMA_HOLMA_FV_SCRIPT_NOT_WRITTEN",
                            path, reason);
}

std::string holma_fv_tcl_word(const std::string& text)
{
    // An empty string would otherwise vanish from the command and shift the words after it.
    if (text.empty()) return "{}";
    // Inside braces Tcl substitutes neither $ nor [ ], so a$b[c] simply becomes {a$b[c]}. Braces
    // could end the word early or leave it open, and a backslash or newline needs care even there,
    // so such text takes the escaped form below.
    if (text.find_first_of("{}\\\n") == std::string::npos) return "{" + text + "}";
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '{': case '}': case '[': case ']': case '$': case '"': case ';': case '\\': case ' ': case '#':
            out += '\\';
            out += c;
            break;
        default: out += c; break;
        }
    }
    return out;
}

std::string holma_fv_device_name_of(const std::string& family)
{
    std::string lower = family;
    // The parameter is unsigned char because std::tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "korvel") return "grovant10";
    if (lower == "miradonte") return "teplo10";
    // Spaces are removed only to recognise the two known names: "Grovant 10" gives "grovant10",
    // while any other family comes back in lower case with its spaces, "Foo Bar" as "foo bar".
    const std::string stripped = holma_fv_strip_spaces(lower);
    if (stripped == "grovant10" || stripped == "teplo10") return stripped;
    return lower;
}

void holma_write_formal_verification_flow(TOV_STATE_ENUM stage)
{
    TOV_ROOT* root = TOV_ROOT::get();
    TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr;
    const TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    // Asked before the stage is looked up, so with scripts switched off nothing is logged, removed
    // or written.
    if (!holma_fv_should_write(top, stage)) return;
    const int index = stage_index_of(static_cast<int>(stage));
    if (index < 0) {
        holma_debug_printf("Unsupported formal verification snapshot stage: %s", stage.to_string().c_str());
        return;
    }
    // The clean-up must come first: it includes this stage's own directory and would otherwise
    // delete the new script.
    holma_fv_clean_stage_dirs(index);
    holma_fv_write_script(top, index);
}
