// The base-compile files a partial-reconfiguration compile builds on,
// written as global assignments: the base revision's file (variable 1306)
// when the static region comes from the base compile, and one file per
// preserved PR block (variable 1307, "block=file"). Values that exist are
// kept.
#include "fitter/gande/gande_tov_pr_utility_impl.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_extension_type_info.h"
#include "kfm_gen/gen_process.h"

#include <boost/algorithm/string/split.hpp>

#include <vector>

namespace {

constexpr const char* PR_BASE_SOURCE = "fitter/gande/gande_tov_pr_utility";
constexpr int VAR_PROJECT_OUTPUT_DIRECTORY = 139;
constexpr int VAR_PR_BASE_REVISION_FILE = 1306;
constexpr int VAR_PR_BASE_BLOCK_FILE = 1307;
constexpr int SECTION_GENERATED = 26;
constexpr int PR_BASE_FLAG_GENERATED = 5;
// The item of a partition's database whose path names its revision.
constexpr const char* REVISION_ITEM = "netlist";

TOV_DESIGN* base_current_design() { return TOV_ROOT::get()->get_design(""); }

// A partition without a netlist counts as not modifiable, so the code below treats it like one
// preserved from the base compile.
bool netlist_modifiable(const TOV_PARTITION* p) { return p->get_netlist() != nullptr && p->get_netlist()->is_modifiable(); }

// Gives the output directory with a slash added, so that a file name can be appended directly:
// "out" becomes "out/". Without the option the prefix is empty and the names stay relative.
std::string directory_prefix(const TOV_DESIGN* design)
{
    const ZAL_OPTION* option = ZAL_OPTION::get_option(design->get_option_interface(), VAR_PROJECT_OUTPUT_DIRECTORY, true);
    return option != nullptr ? option->get_string_value() + "/" : std::string();
}

// The revision is read from the path of the partition's netlist item, so a preserved partition
// yields the revision its netlist is filed under. A null partition or an empty revision is an
// internal error, which means callers get a usable name.
std::string revision_of(TOV_PARTITION* partition)
{
    if (partition == nullptr) GANDE_INTERNAL_ERROR("partition", PR_BASE_SOURCE);
    std::string revision = partition->get_database_item(REVISION_ITEM)->get_path().get_revision();
    if (revision.empty()) GANDE_INTERNAL_ERROR("!revision.empty()", PR_BASE_SOURCE);
    return revision;
}

// Counts the parent steps up to the top: 0 for the top itself, 1 for its direct child, 2 for a
// grandchild. A chain that ends in null before reaching a top also ends the count.
int depth_of(const TOV_PARTITION* p)
{
    int depth = 0;
    for (; p != nullptr && !p->is_top(); p = p->get_parent()) ++depth;
    return depth;
}

// The deepest partition taken from the base compile (the top or a PR
// partition with an unmodifiable netlist); the first in design order wins
// ties.
TOV_PARTITION* base_partition(const TOV_DESIGN* design)
{
    TOV_PARTITION* best = nullptr;
    for (TOV_PARTITION* p : design->get_partitions()) {
        if (!(p->is_top() || p->is_pr_partition()) || netlist_modifiable(p)) continue;
        // The comparison is strict, so an equal depth does not replace the earlier find: with
        // depths 0, 1, 2, 2 in design order the third partition is kept.
        if (best == nullptr || depth_of(p) > depth_of(best)) best = p;
    }
    return best;
}

// One revision is chosen for the whole design, that of the deepest preserved partition. It names
// the base revision's file only; the block files take the revision of their own partition.
std::string base_revision_name(const TOV_DESIGN* design)
{
    gen_hack_warning(PR_BASE_SOURCE, __LINE__, "fitter team", 0,
                     "For HPR, base SOF revision should be block specific or bundled inside wif");
    TOV_PARTITION* base = base_partition(design);
    if (base == nullptr) GANDE_INTERNAL_ERROR("partition", PR_BASE_SOURCE);
    std::string revision = revision_of(base);
    gande_debug_printf("BASE REVISION NAME: %s", revision.c_str());
    if (revision.empty()) GANDE_INTERNAL_ERROR("!base_revision.empty()", PR_BASE_SOURCE);
    return revision;
}

bool has_base_revision_record(const TOV_DESIGN* design)
{
    return ZAL_DERIVED_OPTION<2, 0>::get_single_option(design->get_option_interface(), VAR_PR_BASE_REVISION_FILE,
                                                       true) != nullptr;
}

// Looks for an existing "block=file" value of this block. The text before the first "=" must match
// as a whole: "a=out/x" splits into "a" and "out/x", so it is a record for "a" but not for "ab".
bool has_block_record(const TOV_DESIGN* design, const std::string& block_name)
{
    for (const ZAL_OPTION* option :
         ZAL_OPTION::get_multi_options(design->get_option_interface(), VAR_PR_BASE_BLOCK_FILE, ZAL_PROCESSING_NONE, true)) {
        std::vector<std::string> tokens;
        boost::algorithm::split(tokens, option->get_value_str(), [](char c) { return c == '='; });
        if (!tokens.empty() && tokens.front() == block_name) return true;
    }
    return false;
}

// Makes the assignment in the design's namespace, marks it with the generated flag, then turns it
// into an option in the design's option interface. The last step matters to this file too, as the
// has_..._record checks look in that interface and not in the namespace. A missing namespace,
// assignment or option is an internal error.
void create_global_assignment(const TOV_DESIGN* design, int variable, const std::string& value)
{
    ZAL_NAMESPACE* ns = design->get_namespace();
    ZAL_ASSIGNMENT* assignment = ns != nullptr ? ns->create_assignment(ZAL_CREATE_ASGN_INFO(SECTION_GENERATED, variable, value))
                                               : nullptr;
    if (assignment == nullptr) GANDE_INTERNAL_ERROR("assignment", PR_BASE_SOURCE);
    assignment->set_flag(PR_BASE_FLAG_GENERATED);
    if (assignment->create_option(nullptr, design->get_option_interface()) == nullptr)
        GANDE_INTERNAL_ERROR("option", PR_BASE_SOURCE);
    gande_debug_printf("GANDE_TOV_PR_UTIL: Generating global assignment %s %s",
                       wob_get_variable_user_name(variable).c_str(), value.c_str());
}

} // namespace

// Puts the names of the enclosing PR partitions in front, outermost first, and skips ancestors
// that are not PR partitions. For "c" inside PR "b" inside plain "m" inside PR "a" the name grows
// from "c" to "b.c" to "a.b.c".
std::string GANDE_TOV_PR_UTILITY_IMPL::get_full_block_name(const TOV_PARTITION* partition)
{
    std::string name = partition->get_name();
    for (const TOV_PARTITION* p = partition->get_parent(); p != nullptr; p = p->get_parent())
        if (p->is_pr_partition()) name = p->get_name() + "." + name;
    return name;
}

// Does nothing when the ini switch, on by default, is turned off or when the design has no
// suitable PR partition. Otherwise the base revision comes first, then one pass over the top and
// the PR partitions. Because existing records are looked up before each write, a second run adds
// no duplicates.
void GANDE_TOV_PR_UTILITY_IMPL::generate_pr_base_assignments()
{
    const TOV_DESIGN* design = base_current_design();
    if (!cfg_is_on("tov_pr_generate_pr_base_assignments", true) || !TOV_UTILS::has_any_non_cots_pr_partitions(design))
        return;
    const std::string prefix = directory_prefix(design);
    TOV_PARTITION* top = design->get_top_partition();
    // An unmodifiable top also meets the conditions of base_partition, so the search in
    // base_revision_name has at least one candidate here.
    if (!netlist_modifiable(top) && !has_base_revision_record(design))
        create_global_assignment(design, VAR_PR_BASE_REVISION_FILE,
                                 prefix + base_revision_name(design) +
                                     FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_COMPILE_DATABASE));
    for (TOV_PARTITION* p : design->get_partitions()) {
        if (!p->is_top() && !p->is_pr_partition()) continue;
        const std::string block_name = p->get_name();
        if (block_name.empty()) GANDE_INTERNAL_ERROR("!block_name.empty()", PR_BASE_SOURCE);
        // The lookup uses the short block name because that is what is written before the "="; the
        // full name goes into the file name only. Blocks compiled in this run have a modifiable
        // netlist and get no record.
        if (has_block_record(design, block_name) || netlist_modifiable(p)) continue;
        const std::string revision = revision_of(p);
        if (revision.empty()) GANDE_INTERNAL_ERROR("!base_revision.empty()", PR_BASE_SOURCE);
        std::string full_block_name = get_full_block_name(p);
        if (full_block_name.empty()) GANDE_INTERNAL_ERROR("!full_block_name.empty()", PR_BASE_SOURCE);
        if (p->is_top()) {
            gen_hack_warning(PR_BASE_SOURCE, __LINE__, "fitter team", 0,
                             "WAPL_REGION block name for top partition should be called static directly");
            full_block_name = "static";
        }
        // With prefix "out/", revision "base" and block "c" inside PR "a", the value is
        // "c=out/base.a.c" plus the PR block extension. A top named "root" gives
        // "root=out/base.static" plus the same extension.
        create_global_assignment(design, VAR_PR_BASE_BLOCK_FILE,
                                 block_name + "=" + prefix + revision + "." + full_block_name +
                                     FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_PR_BLOCK));
    }
}
