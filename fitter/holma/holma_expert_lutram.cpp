// RAM-to-LUTRAM conversion during the plan stage.
#include "fitter/holma/holma_expert.h"

#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_ram_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_profiler.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Decides, during planning, which RAM slices left on the automatic block type become LUTRAMs and
// which are fixed as block RAM. Configuration switches are read once and cached; they can end the
// pass early or change the size test. Slices within the size limit then face a legality check, and
// those that pass are sorted and grouped by logical name before going to the LUT RAM utility in
// one call. Rejected slices are marked as block RAM only at the end, after the optional enable
// conversion. The outcome is left as text in the summary member.
constexpr int BLOCK_TYPE_AUTO = 3;
constexpr int BLOCK_TYPE_BLOCK_RAM = 1;
// One past the last REASONS index (0 to 25), so it reads as "unknown failure". A new entry
// appended to the table would take index 26, so this value must move with it.
constexpr int UNKNOWN_FAILURE = 26;

// Indexed by the reason number the legality check writes, so the order is part of the contract:
// reason 1 must stay "unsupported depth".
const char* const REASONS[] = {
    "WOB Disabled",
    "unsupported depth",
    "unsupported port usage (e.g. address stall)",
    "grounded input enables",
    "grounded read enables",
    "power up condition mismatches",
    "latch type behaviour",
    "illegal mode",
    "mixed width",
    "address width",
    "byte enable width",
    "unregistered data out with clear",
    "ce usage on portb",
    "mixed feed thru setting not don't care",
    "sp data out clear",
    "sp clock enable usage",
    "sp feed thru data is old",
    "sp feed thru data is new with unregistered data out",
    "sp feed thru data is new with clk1",
    "block type set to block RAM",
    "write address with clear",
    "gy,uj or hx: write address stall used",
    "read_addr using clk1 on portb",
    "clock0 is locally routed",
    "datain is tied off",
    "ecc is used",
};

// The defaults here are repeated as fallbacks in read_lutram_switches, which overwrites every
// field; change both together.
struct LUTRAM_SWITCHES {
    bool at_plan = false;
    bool look_bad = false;
    bool look_good = false;
    // In bits and inclusive: a RAM of exactly this size still goes on to the legality check.
    int size_limit = 640;
    bool verbose = false;
};

// Holds the one cached copy for the process. Empty means not read yet, which is what lets the test
// reset force a fresh read.
std::optional<LUTRAM_SWITCHES>& lutram_switches()
{
    static std::optional<LUTRAM_SWITCHES> switches;
    return switches;
}

// Fills the cache on the first call only, so later configuration changes go unnoticed until the
// reset. The returned reference points into the cache and must not be used after a reset.
const LUTRAM_SWITCHES& read_lutram_switches()
{
    std::optional<LUTRAM_SWITCHES>& s = lutram_switches();
    if (!s) {
        s = LUTRAM_SWITCHES{};
        s->at_plan = cfg_is_on("holma_perform_lutram_conversion_at_plan", false);
        s->look_bad = cfg_is_on("fitter_rams_make_lutram_look_bad", false);
        s->look_good = cfg_is_on("fitter_rams_make_lutram_look_good", false);
        s->size_limit = cfg_get_int_value("fit_max_ram_size_to_force_lutram_conversion", 640);
        s->verbose = cfg_is_on("holma_lutram_conversion_verbose_debug", false);
    }
    return *s;
}

// Only RAMs of the automatic type are taken, so an explicit block type choice is never overridden
// here. The RAM test comes first, so the block type is asked of RAM atoms only.
void collect_rams(const KRB_ATOM_NETLIST* netlist, std::vector<KRB_ATOM_NODE*>* rams)
{
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_ram() && HEP_RAM_UTIL::get_block_type(atom) == BLOCK_TYPE_AUTO) rams->push_back(atom);
}

std::string lutram_count_text(int count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

const char* holma_lutram_failure_reason_text(int reason)
{
    if (reason < 0 || reason >= static_cast<int>(sizeof REASONS / sizeof REASONS[0])) return "unknown failure";
    return REASONS[reason];
}

// Multiplies the width by 2 to the address width, saturating at INT64_MAX. Width 20 with 5 address
// bits gives 32 * 20 = 640, while a width of zero or less gives 0. An address width of 0 still
// counts as one word.
std::int64_t holma_ram_bit_count(int logical_width, int address_width)
{
    // Computed in 64 bits: a huge RAM must not wrap round to a small count.
    if (logical_width <= 0 || address_width < 0) return 0;
    // Must precede the shift, which would be undefined for counts of 64 or more.
    if (address_width >= 62) return INT64_MAX;
    const std::int64_t words = std::int64_t{1} << address_width;
    // Dividing the maximum by the width tests for overflow without performing the overflowing
    // multiplication.
    return words > INT64_MAX / logical_width ? INT64_MAX : words * logical_width;
}

void HOLMA_EXPERT::reset_lutram_switches_for_test()
{
    lutram_switches().reset();
}

// Returns true on every path, including both skips; callers learn what happened from
// m_lutram_summary. The skips return before any RAM is collected, so they leave block types
// untouched.
bool HOLMA_EXPERT::convert_lutram()
{
    GEN_PROFILER bin("HOLMA", "Lutram Conversion");
    const LUTRAM_SWITCHES& s = read_lutram_switches();
    HEP_ATOM_DUMPER dumper(m_env->get_chip_db_entry());
    if (s.verbose) dumper.dump_current_atom_netlist(FIO_PATH("atom_netlist.before_lutram_conversion"), true);
    // Tested before the plan switch, so with both on the conversion is still skipped and the
    // summary gives this reason.
    if (s.look_bad) {
        holma_debug_printf("Skipping lutram conversion due to fitter_rams_make_lutram_look_bad=on");
        m_lutram_summary = "skipped (fitter_rams_make_lutram_look_bad is on)";
        return true;
    }
    if (!s.at_plan) {
        holma_debug_printf("Skipping lutram conversion in plan, will run it during ram clustering in place stage");
        m_lutram_summary = "skipped (LUTRAMs are converted at placement)";
        return true;
    }
    std::vector<KRB_ATOM_NODE*> rams;
    collect_rams(m_env->get_atom_netlist(), &rams);
    std::vector<KRB_ATOM_NODE*> candidates;
    std::vector<KRB_ATOM_NODE*> block_rams;
    for (KRB_ATOM_NODE* ram : rams) {
        const std::int64_t bits =
            holma_ram_bit_count(HEP_RAM_UTIL::get_logical_width(ram, 0), HEP_RAM_UTIL::get_address_width(ram, 0));
        const std::string& name = ram->get_string_hpath();
        // look_good lifts only the size limit; the legality check below still applies. With the
        // default limit, 640 bits passes and 672 (21 wide, 32 words) goes to block RAM.
        if (!s.look_good && bits > s.size_limit) {
            block_rams.push_back(ram);
            if (s.verbose) holma_debug_printf("z20o candidate due to ram size: %d - %s", ram->get_id(), name.c_str());
            continue;
        }
        // Preset so that a check that fails without giving a reason still logs a valid text.
        int reason = UNKNOWN_FAILURE;
        if (HEP_RAM_UTIL::ram_slice_can_convert_to_lutram(ram, &reason, 0, 0)) {
            candidates.push_back(ram);
            if (s.verbose) holma_debug_printf("mlab candidate: %d - %s", ram->get_id(), name.c_str());
        } else {
            block_rams.push_back(ram);
            if (s.verbose)
                holma_debug_printf("lutram conversion legality check failed on %d - %s due to %s", ram->get_id(),
                                   name.c_str(), holma_lutram_failure_reason_text(reason));
        }
    }
    int converted = 0;
    // A set, because several slices can share one LUTRAM, which must be counted once.
    std::set<int> lutrams;
    if (!candidates.empty()) {
        std::vector<std::string> names;
        names.reserve(candidates.size());
        // Indices are sorted instead of the atoms, so names and candidates stay aligned and each
        // name is fetched once.
        std::vector<std::size_t> order(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            names.push_back(HEP_RAM_UTIL::get_logical_name_str(candidates[i]));
            order[i] = i;
        }
        // Descending byte order: a name that is a prefix of another sorts
        // after it.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] > names[b]; });
        std::vector<KRB_ATOM_NODE*> sorted;
        std::vector<int> groups;
        int group = 0;
        // Equal names are adjacent after the sort, so a change of name starts a new group.
        // Candidates named b, a, b come out in order 0, 2, 1 with groups 0, 0, 1; the stable sort
        // keeps equal names in netlist order.
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k > 0 && names[order[k]] != names[order[k - 1]]) {
                ++group;
                holma_debug_printf("%s - %s", names[order[k - 1]].c_str(), names[order[k]].c_str());
            }
            sorted.push_back(candidates[order[k]]);
            groups.push_back(group);
        }
        BOXAL_LUT_RAM_UTILITY* util = BOXAL_ENV::get_lut_ram_utility();
        if (util == nullptr) HOLMA_INTERNAL_ERROR("lut_ram_utility", "fitter/holma/holma_expert");
        std::vector<std::pair<int, int>> new_ids;
        // Parallel to sorted, as are second and groups: entry i of each describes the same slice,
        // so all must keep the same length and order.
        std::vector<int> first(sorted.size(), 0);
        const std::vector<int> second(sorted.size(), 0);
        util->perform_lutram_conversion(sorted.data(), static_cast<int>(sorted.size()), &new_ids, first.data(),
                                        second.data(), groups.data(), false);
        // The utility clears the entries of the slices it converted and
        // names the LUTRAM each went into.
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            // A surviving pointer means the slice was not converted, so its entry in first is not
            // a LUTRAM to count.
            if (sorted[i] != nullptr) continue;
            ++converted;
            lutrams.insert(first[i]);
        }
    }
    m_lutram_summary = lutram_count_text(converted, "RAM slice") + " into " +
                       lutram_count_text(static_cast<int>(lutrams.size()), "LUTRAM");
    // With 3 candidates, 2 of them converted into the same LUTRAM, the text is "2 RAM slices into
    // 1 LUTRAM, 1 candidate left as RAM (the conversion was refused)".
    if (converted < static_cast<int>(candidates.size()))
        m_lutram_summary += ", " + lutram_count_text(static_cast<int>(candidates.size()) - converted, "candidate") +
                            " left as RAM (the conversion was refused)";
    // Runs even when there were no candidates or none converted; it depends only on the PDC
    // setting.
    if (BOXAL_PDC_UTILITY* pdc = BOXAL_ENV::get_boxal_pdc_utility(); pdc != nullptr && pdc->extra_effort_pdc_is_on()) {
        holma_debug_printf("PDC is ON, perform ram enable conversion...");
        // The enable gates come from the family's conversion utility, made
        // with the fitter utilities; the conversion's answer is not used.
        auto* enables = dynamic_cast<VOSK_RAM_ENABLE_CONVERSION_UTIL*>(BOXAL_ENV::get_ram_enable_conversion_util());
        if (enables == nullptr) HOLMA_INTERNAL_ERROR("ram_enable_conversion_util", "fitter/holma/holma_expert");
        enables->perform_ram_enable_conversion();
    }
    // Covers the slices rejected for size or legality. Candidates the utility refused are not in
    // this list, so their block type is not set here.
    for (KRB_ATOM_NODE* ram : block_rams) HEP_RAM_UTIL::set_target_block_type(ram, BLOCK_TYPE_BLOCK_RAM);
    if (s.verbose) dumper.dump_current_atom_netlist(FIO_PATH("atom_netlist.after_lutram_conversion"), true);
    return true;
}
