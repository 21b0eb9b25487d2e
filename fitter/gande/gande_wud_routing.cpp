// Preservation utility: power-tile constraints, routing demotion, dependent
// routing and row-clock capacity of the preserved routing constraints.
#include "fitter/gande/gande_wud_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_wud_kwf_filter.h"

#include "db_krb/krb_dfp_result.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_narv/narv_translator.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace {

constexpr const char* WUD_ROUTING_SOURCE = "fitter/gande/gande_wud_utility";
// Region constraints of an atom.
constexpr int CONSTRAINT_SOURCE_REGION = 8;
// The bit by which clear_dependent_routing recognises atoms the filter has marked; marking and
// testing must use the same value.
constexpr std::uint32_t ROUTING_FILTER_FLAG = 16;
// Routing elements of row clocks.
constexpr int ROW_CLOCK_ELEMENT = 341;

bool is_valid_setting(KRB_PWR_TILE_SETTING_ENUM setting) { return setting != KRB_PWR_TILE_SETTING_INVALID; }

// Builds the key of the row-clock table, for example "X12Y7" for 12 and 7. load_kwf_cr_info stores
// under it and get_kwf_row_clock_capacity_reduction looks it up, so both depend on this one
// format. Two full-range ints fit in the buffer.
std::string tile_name(int x, int y)
{
    char text[32];
    std::snprintf(text, sizeof text, "X%dY%d", x, y);
    return text;
}

// Gives null when there is no current device or it has no die info.
const MOLP_DIE_INFO* current_molp_die()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    return die != nullptr ? die->get_molp_die_info() : nullptr;
}

} // namespace

// ---- power tiles ----

bool GANDE_WUD_UTILITY::get_previous_compile_tile_setting_was_low_power(int tile) const
{
    // Answers from the set that constrain_tiles fills, so it is meaningful only after that has
    // run. An empty set answers false at once.
    if (m_low_power_tiles.empty()) return false;
    return m_low_power_tiles.find(tile) != m_low_power_tiles.end();
}

// Fixes power tile settings from the previous compile. An ECO-style compile pins every tile at its
// present setting; otherwise the settings of the partitions are merged tile by tile; with no
// partition data just the summary is printed. The result is left in the chip's tile info and, for
// tiles that were low power, in m_low_power_tiles.
void GANDE_WUD_UTILITY::constrain_tiles()
{
    GEN_PROFILER bin("GANDE", "GANDE_WUD_UTILITY::merge_pwr_tile_setting_info");
    // While this is off, a low-power setting from an imported partition is ignored in the merge,
    // but its high-speed setting still counts.
    const bool keep_imported_low_power = cfg_is_on("gande_wud_preserve_low_power_tiles_from_zlp", false);
    const MOLP_DIE_INFO* die = current_molp_die();
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    KRB_PWR_TILE_SETTING_INFO* tile_info = chip != nullptr ? chip->get_pwr_tile_setting_info() : nullptr;
    int num_tiles = tile_info != nullptr ? tile_info->get_num_pwr_setting_tiles() : 0;
    int max = 0, min = 0, ignored = 0;

    if (is_eco_style_compile()) {
        for (int i = 0; i < num_tiles; ++i) {
            const KRB_PWR_TILE_SETTING_ENUM setting = tile_info->get_tile_setting(i);
            if (!is_valid_setting(setting)) GANDE_INTERNAL_ERROR("is_valid_setting( m_tile_settings[i] )", WUD_ROUTING_SOURCE);
            // Each tile keeps its setting whatever it is, and is only marked so that it cannot
            // change. Everything that is not high speed is counted as low power.
            tile_info->set_tile_constrained(i, true);
            if (setting == KRB_PWR_TILE_SETTING_HIGH_SPEED) ++max;
            else ++min;
        }
    } else if (m_bp_manager != nullptr && !m_partition_info.empty()) {
        const int records = static_cast<int>(m_partition_info.size());
        // The partition's tile settings are usable only if they are to be preserved and have not
        // been found invalid.
        auto keeps_tiles = [&](int pid) {
            const GANDE_WUD_PARTITION_INFO& info = m_partition_info[static_cast<std::size_t>(pid)];
            return info.preserve_tiles && !info.invalid_tiles;
        };
        // This pass settles the number of tiles. If the chip has none, the first count above zero
        // is taken, and a partition without tiles is accepted. With a chip count of 0 and
        // partitions of 0, 500 and 500 the result is 500; a further one of 480 would be an
        // internal error.
        for (int pid = 0; pid < records; ++pid) {
            const int source = m_bp_manager->get_partition_source(static_cast<std::uint32_t>(pid));
            if ((source != 3 && source != 5 && source != 6 && source != 8) || !keeps_tiles(pid)) continue;
            const int k = m_bp_manager->get_partition_num_pwr_setting_tiles(static_cast<std::uint32_t>(pid));
            if (num_tiles < 1) num_tiles = k;
            else if (k > 0 && k != num_tiles)
                GANDE_INTERNAL_ERROR("num_tiles == m_bp_manager->get_partition_num_pwr_setting_tiles(pid)",
                                     WUD_ROUTING_SOURCE);
        }
        if (num_tiles > 0) {
            if (chip == nullptr) GANDE_INTERNAL_ERROR("chip_db_entry", WUD_ROUTING_SOURCE);
            // The chip may not have tile info yet, so it is created here. From here on a positive
            // tile count implies valid tile info, which the merge loop relies on.
            tile_info = chip->init_pwr_tile_setting_info_if_needed(num_tiles);
            if (tile_info == nullptr || num_tiles != tile_info->get_num_pwr_setting_tiles())
                GANDE_INTERNAL_ERROR("num_tiles == tile_info->get_num_pwr_setting_tiles()", WUD_ROUTING_SOURCE);
        }
        bool any_preserving = false;
        for (int pid = 0; pid < records && !any_preserving; ++pid)
            any_preserving = m_bp_manager->get_partition_kind(static_cast<std::uint32_t>(pid)) == 0 && keeps_tiles(pid);

        // Tiles that installed routing constraints run through.
        std::unique_ptr<VEK_HASH_SET_LITE<int>> routed_tiles;
        const KWF_INTERFACE_WRAPPER* installed = kwf_drl_get_kwf_wrapper_ptr();
        // Walking every installed net is worthwhile only if some partition preserves its tiles.
        // Otherwise the set stays null and the fallback to post_fit below is not used.
        if (installed != nullptr && any_preserving) {
            routed_tiles = std::make_unique<VEK_HASH_SET_LITE<int>>(61);
            for (const KWF_NET& net : installed->get_nets())
                for (const KWF_STEP& step : net.steps)
                    for (KWF_ROUTE_CONSTRAINT_CHOICE_ITERATOR choice(step, die); choice.valid(); choice.next()) {
                        // Choices that are not routing elements are given -1 and left out, as are
                        // elements without a tile.
                        const int tile = choice.is_routing_element() ? choice.get_tile() : -1;
                        if (tile >= 0) routed_tiles->insert(tile);
                    }
        }

        // An invalid global setting means that the tiles carry their own settings. Only then does
        // the loop demand a valid setting from each tile and overwrite it.
        const bool per_tile = tile_info != nullptr && tile_info->get_global_setting() == KRB_PWR_TILE_SETTING_INVALID;
        for (int i = 0; i < num_tiles; ++i) {
            if (per_tile && tile_info->get_tile_setting(i) == KRB_PWR_TILE_SETTING_INVALID)
                GANDE_INTERNAL_ERROR("orig_tile_setting != KRB_PWR_TILE_SETTING_INVALID", WUD_ROUTING_SOURCE);
            // A tile that is constrained already (by an earlier merge or as
            // it arrived) keeps its setting and its constraint.
            if (tile_info->is_tile_constrained(i)) {
                ++ignored;
                continue;
            }
            bool constrained = false;
            // Two candidates, with -1 for none. The first comes from partitions that use the tile
            // and preserve both routing and tiles; the second from partitions of source 3 or 6,
            // whether they use the tile or not. The smaller value wins, so 0 (high speed) beats 1
            // (low power).
            int kept = -1, post_fit = -1;
            for (int pid = 0; pid < records; ++pid) {
                const GANDE_WUD_PARTITION_INFO& info = m_partition_info[static_cast<std::size_t>(pid)];
                const auto upid = static_cast<std::uint32_t>(pid);
                if (info.invalid_tiles || m_bp_manager->get_partition_num_pwr_setting_tiles(upid) == 0) continue;
                const int s = m_bp_manager->get_partition_pwr_tile_setting(upid, i);
                if (s == -1) continue;
                const int source = m_bp_manager->get_partition_source(upid);
                // High speed is taken from any partition; low power from an imported one only when
                // the option allows it.
                const bool counts = keep_imported_low_power || !info.is_imported || s == 0;
                if ((source == 3 || source == 6) && counts) post_fit = post_fit < 0 ? s : std::min(post_fit, s);
                if (m_bp_manager->get_partition_used_pwr_tile(upid, i) && info.preserve_routing &&
                    !info.invalid_routing && info.preserve_tiles && !info.invalid_tiles) {
                    // One using partition that needs high speed is enough to constrain the tile,
                    // whatever the others say.
                    if (s == 0) constrained = true;
                    if (keep_imported_low_power || !info.is_imported) kept = kept < 0 ? s : std::min(kept, s);
                }
            }
            if (!constrained) {
                int value = kept;
                // The fallback serves tiles that no preserving partition decided but that
                // installed routing crosses. With no kept value and a post_fit of 0, such a tile
                // is constrained; with 1 it is remembered as low power; if no installed route
                // crosses it, it stays free.
                if (value < 0 && routed_tiles != nullptr && routed_tiles->find(i) != routed_tiles->end()) value = post_fit;
                if (value == 0) {
                    constrained = true;
                } else if (value == 1) {
                    ++min;
                    // A low-power tile is not constrained. It is only remembered for
                    // get_previous_compile_tile_setting_was_low_power.
                    m_low_power_tiles.insert(i);
                }
            }
            tile_info->set_tile_used(i, false);
            // This applies to low-power tiles too, so their earlier state survives only in
            // m_low_power_tiles. It must come before the constraint below, which fixes the tile at
            // the setting it has by then.
            if (per_tile) tile_info->set_tile_setting(i, KRB_PWR_TILE_SETTING_HIGH_SPEED);
            if (constrained) {
                if (!is_valid_setting(tile_info->get_tile_setting(i)))
                    GANDE_INTERNAL_ERROR("is_valid_setting( m_tile_settings[i] )", WUD_ROUTING_SOURCE);
                tile_info->set_tile_constrained(i, true);
                ++max;
            } else {
                tile_info->set_tile_constrained(i, false);
            }
        }
    }
    // The first figure covers only tiles counted as high speed or low power; tiles that were
    // already constrained appear as ignored, and tiles without a usable earlier setting appear in
    // neither.
    gande_debug_printf("Found %d of %d tiles with previous power settings, constrained %d tiles to max power (%d due to "
                       "conflicts), %d tiles to min power, and ignored %d tiles",
                       max + min, num_tiles, max, 0, min, ignored);
}

// ---- demotion ----

void GANDE_WUD_UTILITY::demote_routing(KWF_INTERFACE_WRAPPER* constraints)
{
    // Demotes the routing constraints of atoms whose region is floating or has moved. It first
    // marks the regions whose origin changed, then collects the names of the affected atoms and
    // their outputs, and passes these names to the constraints through a filter.
    GEN_PROFILER bin("GANDE", "GANDE_WUD_UTILITY::demote_routing");
    if (constraints == nullptr) GANDE_INTERNAL_ERROR("top_kwf", WUD_ROUTING_SOURCE);
    const bool for_floating = cfg_is_on("wik_enable_rkwf_for_floating", false);
    const bool for_moved = cfg_is_on("wik_enable_rkwf_for_moved", false);
    // Leaves before the region list, the translator and the placement result are demanded, so
    // these may be absent while both options are off.
    if (!for_floating && !for_moved) return;
    const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
    if (regions == nullptr) GANDE_INTERNAL_ERROR("xr_list", WUD_ROUTING_SOURCE);
    const int num_regions = regions->get_num_regions();
    if (num_regions <= 0) return;
    const GANDE_DEVICE* device = m_env->get_device();
    const auto* translator = device != nullptr ? device->get_loc_device() : nullptr;
    if (translator == nullptr) GANDE_INTERNAL_ERROR("narv_translator", WUD_ROUTING_SOURCE);
    std::vector<bool> region_moved(static_cast<std::size_t>(num_regions), false);
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    const KRB_DFP_RESULT* dfp = chip != nullptr ? chip->get_dfp_result() : nullptr;
    if (dfp == nullptr) GANDE_INTERNAL_ERROR("dfp", WUD_ROUTING_SOURCE);
    int moved = 0;
    for (int did = 0; did < dfp->get_num_dfp_result_xrs(); ++did) {
        const KRB_DFP_RESULT_XR* xr = dfp->get_dfp_result_xr(did);
        if (xr == nullptr) continue;
        // Results are matched to regions by name; one that names no known region is ignored.
        const int region = regions->find_region(xr->get_name());
        if (region < 0 || region >= num_regions) continue;
        NARV_LOCATION location;
        // An origin that cannot be translated leaves the region marked as not moved.
        if (translator->translate_location(xr->get_origin(), location) != NARV_STATUS_OK) continue;
        const DEV_DEVICE* dev = YUST_UTILITY::get_current_device();
        if (dev == nullptr) GANDE_INTERNAL_ERROR("dev_device", WUD_ROUTING_SOURCE);
        if (dev->get_die_info() == nullptr) GANDE_INTERNAL_ERROR("die_info", WUD_ROUTING_SOURCE);
        // The origins are compared only after translation, so that both are in the same
        // coordinates. A difference in either x or y counts as a move.
        if (location.first.get_x() != regions->get_origin_x(region) ||
            location.first.get_y() != regions->get_origin_y(region)) {
            // Tested before the mark is set, so a region with several results is counted once.
            if (!region_moved[static_cast<std::size_t>(region)]) ++moved;
            region_moved[static_cast<std::size_t>(region)] = true;
        }
    }
    gande_debug_printf("WUD: Detected that %d Corral regions moved...", moved);

    std::unordered_set<std::string> names;
    const GANDE_DESIGN* design = m_env->get_design();
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr || design == nullptr) continue;
        const BOXAL_FLOATING_CONSTRAINT floating =
            design->get_atom_location_constraint(atom->get_id()).get_floating_constraint(CONSTRAINT_SOURCE_REGION);
        // Atoms without a region constraint keep their routing constraints.
        if (floating.is_empty()) continue;
        const int region = floating.region_id;
        const bool locked = regions->is_xr_absolutely_locked(region);
        const bool region_was_moved =
            region < num_regions && region_moved[static_cast<std::size_t>(region)];
        // The two options cover separate cases: one takes every atom in a region that is not
        // locked, moved or not; the other takes atoms in a locked region whose origin changed. An
        // unlocked region that moved is therefore demoted only under the floating option.
        if ((for_floating && !locked) || (for_moved && locked && region_was_moved)) {
            names.insert(gande_wud_kwf_name(atom));
            for (const KRB_ATOM_OTERM* oterm : atom->oterms())
                if (oterm != nullptr && oterm->get_instance_name_id() != 0) names.insert(oterm->get_string_hpath());
        }
    }
    if (names.empty()) return;
    gande_debug_printf("Demoting KWF for %d names...\n", static_cast<int>(names.size()));
    // The filter is given the address of the local set, so the set must live until demote has
    // returned.
    GANDE_WUD_KWF_FILTER filter(&names);
    constraints->demote(&filter);
}

// ---- dependent routing ----

void GANDE_WUD_UTILITY::clear_dependent_routing(GANDE_WUD_KWF_FILTER* filter, bool use_wildcards)
{
    // Treats the clock and clock enable of a flip-flop as a pair: if the filter covers the source
    // of only one of them, that connection is taken out of the filter. Only the filter changes
    // here; the constraints themselves are not touched.
    GEN_PROFILER bin("GANDE", "GANDE_WUD_UTILITY::clear_dependent_routing");
    if (filter == nullptr || filter->names_empty()) return;
    const bool unpaired_clk = cfg_is_on("gande_wud_remove_unpaired_clk_kwf", false);
    const bool unpaired_clke = cfg_is_on("gande_wud_remove_unpaired_clke_kwf", false);
    if (!unpaired_clk && !unpaired_clke) return;
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_ATOM_NETLIST* netlist = env != nullptr ? env->get_atom_netlist() : nullptr;
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", WUD_ROUTING_SOURCE);
    // Marks the atoms before the walk, so that the loop can test a flag on the flip-flop and on
    // its two sources instead of looking up names.
    filter->mark_nodes(netlist, ROUTING_FILTER_FLAG);
    int clk_signals = 0, clke_signals = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr || !atom->is_ff() || !atom->test_flags(ROUTING_FILTER_FLAG)) continue;
        const KRB_ATOM_ITERM* ena = atom->get_input_term_by_type(DB_ENA);
        const KRB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_CLK);
        // Without both inputs there is no pair to compare; the same holds below when either input
        // has no driving atom.
        if (ena == nullptr || clk == nullptr) continue;
        const KRB_ATOM_OTERM* ena_source = ena->get_source();
        const KRB_ATOM_OTERM* clk_source = clk->get_source();
        const KRB_ATOM_NODE* ena_atom = ena_source != nullptr ? ena_source->get_node() : nullptr;
        const KRB_ATOM_NODE* clk_atom = clk_source != nullptr ? clk_source->get_node() : nullptr;
        if (ena_atom == nullptr || clk_atom == nullptr) continue;
        const bool e = ena_atom->test_flags(ROUTING_FILTER_FLAG);
        const bool k = clk_atom->test_flags(ROUTING_FILTER_FLAG);
        // Both sources covered, or neither, is a consistent pair and stays as it is. Only a mixed
        // pair goes on.
        if (e == k) continue;
        // If the enable source is covered and the clock source is not, the enable connection is
        // removed, and the reverse case removes the clock connection. Each direction needs its own
        // option, so with only the clock option on, an unpaired enable is left alone.
        if (e && unpaired_clke) {
            gande_debug_printf("Removing %s (%d) from KWF names since it drives CLKENA of %d with unconstrained CLK %s (%d)",
                               gande_wud_kwf_name(ena_atom).c_str(), ena_atom->get_id(), atom->get_id(),
                               gande_wud_kwf_name(clk_atom).c_str(), clk_atom->get_id());
            // Wildcard names need the removal by switch; the plain form serves otherwise.
            if (use_wildcards) filter->remove_connection_by_switch(ena);
            else filter->remove_connection(ena, false);
            ++clke_signals;
        } else if (k && unpaired_clk) {
            gande_debug_printf("Removing %s (%d) from KWF names since it drives CLK of %d with unconstrained CLKENA %s (%d)",
                               gande_wud_kwf_name(clk_atom).c_str(), clk_atom->get_id(), atom->get_id(),
                               gande_wud_kwf_name(ena_atom).c_str(), ena_atom->get_id());
            filter->remove_connection(clk, false);
            ++clk_signals;
        }
    }
    gande_debug_printf("Removed routing constraints for %d CLK and %d CLKE signals", clk_signals, clke_signals);
}

// ---- row-clock capacity ----

void GANDE_WUD_UTILITY::load_kwf_cr_info(const KWF_INTERFACE_WRAPPER* constraints)
{
    // Finds, for each net, how many row-clock elements its constraints name in each tile and
    // stores that number less one as the tile's capacity reduction. Elements are written as text,
    // sorted and then counted in groups of equal X and Y.
    if (constraints == nullptr) GANDE_INTERNAL_ERROR("kwf", WUD_ROUTING_SOURCE);
    const bool debug = cfg_is_on("wik_debug_ini", false);
    const MOLP_DIE_INFO* die = current_molp_die();
    std::vector<std::string> texts;
    for (const KWF_NET& net : constraints->get_nets()) {
        // The list is reused from net to net, so it must be emptied here or elements of one net
        // would be counted for the next.
        texts.clear();
        for (const KWF_STEP& step : net.steps) {
            if (step.test_flag(0) || step.test_flag(3) || step.choices.empty()) continue;
            for (KWF_ROUTE_CONSTRAINT_CHOICE_ITERATOR choice(step, die); choice.valid(); choice.next()) {
                // Only single routing elements of the row-clock type are counted; blocks and other
                // elements are passed over.
                if (choice.is_block() || !choice.is_routing_element() || choice.get_type(0) != ROW_CLOCK_ELEMENT)
                    continue;
                char text[64];
                // The casts keep the low 16 bits as a signed number, so 65535 is written as -1.
                // With at most six characters per number the text fits in the buffer.
                std::snprintf(text, sizeof text, "X%dY%dS%dI%d", static_cast<std::int16_t>(choice.get_coordinate(0)),
                              static_cast<std::int16_t>(choice.get_coordinate(1)),
                              static_cast<std::int16_t>(choice.get_coordinate(2)),
                              static_cast<std::int16_t>(choice.get_coordinate(3)));
                texts.emplace_back(text);
            }
        }
        // Brings all elements of a tile together, since the letter after Y ends the number: the
        // texts starting with "X1Y2S" stay adjacent and "X1Y20S" does not fall among them. The
        // numeric order of the tiles does not matter. Equal texts are kept and each one counts.
        std::sort(texts.begin(), texts.end());
        int group_x = 0, group_y = 0, n = 0;
        auto close_group = [&](bool last) {
            // One element, or none, causes no reduction; three in a tile give 2.
            if (n <= 1) return;
            const std::string tile = tile_name(group_x, group_y);
            // The first net that stores a value for a tile decides it; a later net with a larger
            // count does not change it.
            if (m_kwf_cr_info.find(tile) == m_kwf_cr_info.end()) m_kwf_cr_info.insert(tile, n - 1);
            gande_debug_printf_if(debug, last ? "KWF_CR_INFO2: %d (%d,%d) %s" : "KWF_CR_INFO1: %d (%d,%d): %s", n - 1,
                                  group_x, group_y, net.name.c_str());
        };
        // For X3Y5S0I1, X3Y5S0I4 and X3Y6S0I2 the first group closes with two elements and stores
        // 1 for X3Y5. The second group has one element and stores nothing.
        for (const std::string& text : texts) {
            int x = 0, y = 0;
            if (std::sscanf(text.c_str(), "X%dY%d", &x, &y) != 2) continue;
            // The count guards the first text, when no group is open and the group coordinates are
            // still only their starting zeros.
            if (n > 0 && (x != group_x || y != group_y)) {
                close_group(false);
                n = 0;
            }
            group_x = x;
            group_y = y;
            ++n;
        }
        // No further text follows to close the last group, so it is closed here. For a net without
        // row-clock elements the count is zero and nothing happens.
        close_group(true);
    }
    gande_debug_printf("Found %d KWF CR constraints", static_cast<int>(m_kwf_cr_info.size()));
}

// Returns 0 for a tile without an entry, which is also the answer for every tile until
// load_kwf_cr_info has stored something.
int GANDE_WUD_UTILITY::get_kwf_row_clock_capacity_reduction(int x, int y) const
{
    if (m_kwf_cr_info.empty()) return 0;
    auto it = m_kwf_cr_info.find(tile_name(x, y));
    return it != m_kwf_cr_info.end() ? it->second : 0;
}
