// Timing-driven selection of delay-chain settings: the worst setup and hold
// slack of each (pin, kind) over the I/O edges, the candidate settings of
// each kind with their delays, the choice that best balances the two slacks,
// and the atom dump.
#include "fitter/holma/holma_delay_chain_op.h"

#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_delay_chain_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "comp_zof_facade/cmp_facade.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_msg.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_stopwatch.h"
#include "vlg_biq/biq_node.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"

#include <string>

namespace {

constexpr const char* DCX_SOURCE = "fitter/holma/holma_delay_chain_op";
// The project's automatic delay-chain switch.
constexpr int DCX_AUTO_DELAY_CHAINS_VARIABLE = 855;
// A slack at least this large is comfortable: the choice then gives slack
// back towards it instead of gaining more.
constexpr int DCX_COMFORT_MARGIN = 2500;
// Added to or taken from a candidate's slack product for LOF_UINT_TCOE_DELAY when the setup slack
// would change sign, so that crossing zero weighs more than a small difference in the product.
constexpr int DCX_TCOE_BONUS = 1000;
// The device timing model's delay-chain node and its delay codes.
constexpr int DCX_DELAY_CHAIN_NODE = 8;
constexpr int DCX_HORIZONTAL_CODE = 46;
constexpr int DCX_VERTICAL_CODE = 47;

// Gives an empty string for a null atom or one without an instance name, so the trace and message
// lines need no test of their own.
std::string dcx_short_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

// A chain's delay at a setting in the device timing model: settings are the
// points of series index setting / 10 (point setting % 10) of the kind's
// buffer; translated values the same under the negative index -1 - value / 10.
int biq_delay(const BIQ_NODE* node, int kind, int setting, bool by_value, int code)
{
    // A missing model node or a negative setting yields HOLMA_UNSET_SLACK, which set_delay_value
    // reads as no delay being available.
    if (node == nullptr || setting < 0) return HOLMA_UNSET_SLACK;
    // Setting 23 gives index 2, point 3; translated value 23 gives index -3, point 3. The extra -1
    // puts values 0 to 9 at index -1, apart from index 0 of the plain settings.
    const int index = by_value ? -1 - setting / 10 : setting / 10;
    return node->get_value(kind, index, BIQ_NODE::get_biq_point_enum_for_index(setting % 10), code);
}

} // namespace

// The rules of the choice (see get_best_delay_chain_setting). The products of
// two slacks are taken in 64 bits: a 32-bit product overflows from about
// 46,341 ps on each side.
unsigned holma_best_delay_chain_candidate(std::uint32_t kind, int tsu_slack, int th_slack, unsigned current, int d0,
                                          const std::vector<std::pair<unsigned, int>>& candidates, long long* product,
                                          bool trace)
{
    // Finds the setting whose delay d, put in place of the current delay d0, suits the slacks
    // best. More delay costs setup slack and adds the same amount to hold slack: the new setup
    // slack is tsu_slack - d + d0, the new hold slack th_slack + d - d0. With one slack set only
    // that one counts; with both, their product does. The product argument is written only when
    // both are set.
    const bool tsu_set = tsu_slack != HOLMA_UNSET_SLACK;
    const bool th_set = th_slack != HOLMA_UNSET_SLACK;
    unsigned best = current;
    if (!tsu_set && !th_set) return best;
    const auto slack_lines = [&] {
        if (!trace) return;
        holma_debug_printf("    tsu slack:  %d", tsu_slack);
        holma_debug_printf("    th slack:   %d", th_slack);
    };
    if (tsu_set != th_set) {
        if (trace) {
            holma_debug_printf(tsu_set ? "* No Th requirement *" : "* No Tsu requirement *");
            holma_debug_printf(tsu_set ? "* search for largest positive slack for Tsu *"
                                       : "* search for largest positive slack for Th *");
        }
        slack_lines();
        // This holds the slack of the best choice so far, starting from the current setting. It is
        // this value, not the original slack, that decides which rule the next candidate meets.
        long long s = tsu_set ? tsu_slack : th_slack;
        for (const auto& [setting, d] : candidates) {
            const long long new_slack = tsu_set ? static_cast<long long>(tsu_slack) - d + d0
                                                : static_cast<long long>(th_slack) + d - d0;
            if (trace) holma_debug_printf("            %u      ==> %lld", setting, new_slack);
            // Below the margin a larger slack wins; from the margin on, a smaller one wins as long
            // as it stays at 2500 or more. With a setup slack of 2000 and d0 of 600, a candidate
            // delay of 0 gives 2600 and is taken. A delay of 50 then gives 2550 and replaces it,
            // while 150 gives 2450 and is refused.
            const bool take = s < DCX_COMFORT_MARGIN ? new_slack > s : (new_slack < s && new_slack >= DCX_COMFORT_MARGIN);
            if (take) {
                s = new_slack;
                best = setting;
            }
        }
        return best;
    }
    if (trace) holma_debug_printf("* Got Tsu and Th requirement *");
    slack_lines();
    // A change of delay leaves the sum of the two slacks as it was, so their product is largest
    // when they are equal. Setup 100, hold 900 and d0 500 start at 90000; a candidate delay of 100
    // gives 500 and 500, and its 250000 wins. This holds for a negative sum too: -100 and -100
    // beat -50 and -150.
    long long p = static_cast<long long>(tsu_slack) * th_slack;
    long long t = tsu_slack;
    for (const auto& [setting, d] : candidates) {
        const long long new_tsu = static_cast<long long>(tsu_slack) - d + d0;
        const long long new_th = static_cast<long long>(th_slack) + d - d0;
        if (trace) {
            holma_debug_printf("         %u", setting);
            holma_debug_printf("            new tsu slack: %lld", new_tsu);
            holma_debug_printf("            new th slack: %lld", new_th);
        }
        long long bonus = 0;
        // The variable t is the setup slack of the best choice so far. Example: setup 5 and hold
        // -45 give a product of -225. A candidate at -20 and -20 has 400, but with the 1000 taken
        // off it stands at -600 and loses, so the setup slack stays positive.
        if (kind == LOF_UINT_TCOE_DELAY) {
            if (t < 0) bonus = new_tsu >= 0 ? DCX_TCOE_BONUS : 0;
            else bonus = new_tsu < 0 ? -DCX_TCOE_BONUS : 0;
        }
        // The bonus sways this comparison only; p keeps the bare product, so a bonus does not
        // carry over to later candidates. The strict comparison leaves the earlier choice in place
        // on a tie, and so favours the current setting.
        if (bonus + new_tsu * new_th > p) {
            p = new_tsu * new_th;
            t = new_tsu;
            best = setting;
        }
    }
    if (product != nullptr) *product = p;
    return best;
}

// Works in two passes, first over the core-to-pin edges, then over the pin-to-core edges. Each
// pass collects setup slacks, collects hold slacks, sets the chains and empties the slack map. If
// the user's switch is off, nothing is set and the result is true; if muv_is_on() is false, the
// result is false whatever the switch says.
bool HOLMA_DELAY_CHAIN_OP::resolve_using_estimate_timing()
{
    GEN_STOPWATCH stopwatch;
    stopwatch.start();
    const bool also_thru = cfg_is_on("holma_auto_delay_chain_uses_ia2t_and_sta_filter", true);
    CMP_FACADE* cmp = m_env->get_cmp();
    const ZAL_SECTION* section =
        cmp != nullptr ? ZAL_SECTION::find_section(cmp->get_cap_inst(), WOB_SECTION_TYPE_PROJECT, "") : nullptr;
    // A null facade ends here as well, because the section cannot be looked up without it.
    if (section == nullptr) HOLMA_INTERNAL_ERROR("default_section != 0", DCX_SOURCE);
    const auto* option = ZAL_DERIVED_OPTION<1, 0>::get_single_option(section, DCX_AUTO_DELAY_CHAINS_VARIABLE, true);
    const bool switch_on = option != nullptr && option->get_value();
    bool result = false;
    if (switch_on && m_env->muv_is_on()) {
        // The candidate tables are built once and serve both passes.
        build_auto_delay_chain_vec();
        GANDE_MUV_UTILITY* facade = m_env->get_muv_utility_or_create_if_necessary(
            GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS, static_cast<dat_timing_models>(5), true,
            false, false, false, nullptr, false, false);
        init_roz_edges_for_processing(muv_get_accessories(), also_thru);

        holma_debug_printf("********  Collect and process core to pin edges  **********");
        // Both collections read the same get_wc_slack() of an edge, so each has to follow its own
        // analysis. With the calls swapped, hold slacks would be filed as setup slacks.
        facade->perform_timing_analysis(false);
        bool found = collect_tsu_slack(m_core_to_pin_edges, HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN);
        facade->perform_min_timing_analysis();
        // The setup result is passed on so that the hold collection knows whether there are
        // entries to extend.
        collect_th_slack(m_core_to_pin_edges, HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, found);
        process_delay_chain_setting();
        // The map has to be empty before the next pass, or the core-to-pin entries would be
        // processed a second time along with the pin-to-core ones.
        delete_slack_info_map();

        holma_debug_printf("********  Collect and process pin to core edges  **********");
        // The analysis is repeated because the last one was the minimum analysis, and the first
        // pass may have changed settings since.
        facade->perform_timing_analysis(false);
        found = collect_tsu_slack(m_pin_to_core_edges, HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN);
        facade->perform_min_timing_analysis();
        const bool hold_found = collect_th_slack(m_pin_to_core_edges, HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, found);
        result = process_delay_chain_setting();
        // When the pin-to-core edges yield no hold slack, success is reported whatever the setting
        // step returned.
        if (!hold_found) result = true;
        delete_slack_info_map();
    } else if (m_env->muv_is_on()) {
        holma_debug_printf("AUTO DELAY CHAIN turned OFF by user");
        result = true;
    }
    if (cfg_is_on("holma_delay_chain_atom_dump", false)) dump_atoms();
    stopwatch.stop();
    holma_debug_printf("Seconds spent in (fitter) AUTO DELAY CHAIN: %s", stopwatch.lap_text().c_str());
    return result;
}

// Builds the candidate table of each kind open to automatic choice. For a kind skipped here
// find_info returns null, so get_dmf_value gives 0 and the choice has no candidates and keeps the
// current setting.
void HOLMA_DELAY_CHAIN_OP::build_auto_delay_chain_vec()
{
    for (LOF_UINT_DATA_ENUM kind : m_supported_chain_types) {
        if (m_hep_delay_chain_util->is_excluded_from_auto(kind)) continue;
        // Of the kinds that is_fake_pll_enum accepts, LOF_UINT_PLL_PHASE_SHIFT is left out in
        // every case, the others only while m_set_pll_delay_chains is off.
        if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind) &&
            (kind == LOF_UINT_PLL_PHASE_SHIFT || !m_set_pll_delay_chains))
            continue;
        m_auto_delay_chain_infos.push_back(create_delay_chain_info_vec_element(kind));
    }
}

std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_INFO> HOLMA_DELAY_CHAIN_OP::create_delay_chain_info_vec_element(
    LOF_UINT_DATA_ENUM kind)
{
    auto info = std::make_unique<HOLMA_AUTO_DELAY_CHAIN_INFO>();
    info->type = kind;
    info->values = create_delay_chain_value_vec_element(kind);
    return info;
}

std::vector<std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_VALUE>> HOLMA_DELAY_CHAIN_OP::create_delay_chain_value_vec_element(
    LOF_UINT_DATA_ENUM kind)
{
    std::vector<std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_VALUE>> values;
    // The maximum is itself a valid setting, hence the inclusive loops below: a maximum of 7 gives
    // eight candidates.
    const unsigned m = m_vosk_delay_chain_util->get_max_delay_chain_setting(kind);
    const LOF_UINT_DATA_ENUM paired = m_hep_delay_chain_util->get_paired_delay_chain_type(kind);
    // A kind with a paired type gets one entry per combination of the two chains, so that a single
    // choice settles both.
    if (paired != LOF_UINT_DATA_INVALID) {
        const unsigned f = m_vosk_delay_chain_util->get_max_delay_chain_setting(paired);
        for (unsigned c = 0; c <= m; ++c)
            for (unsigned fine = 0; fine <= f; ++fine) {
                std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_VALUE> coarse_value = set_delay_value(kind, c);
                std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_VALUE> fine_value = set_delay_value(paired, fine);
                auto value = std::make_unique<HOLMA_AUTO_DELAY_CHAIN_VALUE>();
                // Packs both settings into one number with the fine part lowest. With f = 7, c = 2
                // and fine = 3 it is 8 * 2 + 3 = 19; dividing by f + 1 gives 2 again, with
                // remainder 3. The numbers run from 0 upwards without gaps or repeats.
                value->setting = (f + 1) * c + fine;
                // The delays of the two chains are summed for each orientation, so a combination
                // can be compared like a single chain.
                value->delay_vertical = coarse_value->delay_vertical + fine_value->delay_vertical;
                value->delay_horizontal = coarse_value->delay_horizontal + fine_value->delay_horizontal;
                values.push_back(std::move(value));
            }
        return values;
    }
    for (unsigned c = 0; c <= m; ++c) values.push_back(set_delay_value(kind, c));
    return values;
}

// Returns the setting together with its delay for horizontal and for vertical pads.
// Pad-to-input-register chains use m_pad_to_reg_util when there is one; otherwise the delays come
// from the device timing model.
std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_VALUE> HOLMA_DELAY_CHAIN_OP::set_delay_value(LOF_UINT_DATA_ENUM kind,
                                                                                   unsigned setting)
{
    auto value = std::make_unique<HOLMA_AUTO_DELAY_CHAIN_VALUE>();
    value->setting = setting;
    if (kind == LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY && m_pad_to_reg_util != nullptr) {
        // The second argument selects the orientation, true for horizontal and false for vertical;
        // the delay is the second half of the returned pair.
        value->delay_horizontal = m_pad_to_reg_util->get_setting_delay_pair(setting, true, false, false).second;
        value->delay_vertical = m_pad_to_reg_util->get_setting_delay_pair(setting, false, false, false).second;
        return value;
    }
    const BIQ_NODE* root = YUST_UTILITY::retrieve_biq_root_node(false);
    const BIQ_NODE* node = root != nullptr ? root->get_node({DCX_DELAY_CHAIN_NODE}) : nullptr;
    const int biq_kind = VOSK_DELAY_CHAIN_UTIL_BODY::translate_delay_chain_from_lof_to_biq(kind);
    const int translated = VOSK_DELAY_CHAIN_UTIL_BODY::translate_delay_value(kind, setting);
    const int s = static_cast<int>(setting);
    // The horizontal delay serves as the probe. If the model has none under the plain setting,
    // both orientations are read under the translated value instead.
    const bool by_value = biq_delay(node, biq_kind, s, false, DCX_HORIZONTAL_CODE) == HOLMA_UNSET_SLACK;
    const int at = by_value ? translated : s;
    // A chain the model gives no delay for adds none.
    const int horizontal = biq_delay(node, biq_kind, at, by_value, DCX_HORIZONTAL_CODE);
    const int vertical = biq_delay(node, biq_kind, at, by_value, DCX_VERTICAL_CODE);
    value->delay_horizontal = horizontal == HOLMA_UNSET_SLACK ? 0 : horizontal;
    value->delay_vertical = vertical == HOLMA_UNSET_SLACK ? 0 : vertical;
    return value;
}

const HOLMA_AUTO_DELAY_CHAIN_INFO* HOLMA_DELAY_CHAIN_OP::find_info(LOF_UINT_DATA_ENUM kind) const
{
    for (const auto& info : m_auto_delay_chain_infos)
        if (info->type == kind) return info.get();
    return nullptr;
}

// Looks up the delay of a setting for the orientation of the atom's pad. A kind without a table,
// or a setting missing from it, gives 0. An atom that is not an input, output or bidirectional pin
// is an internal error, raised even when the kind has no table.
int HOLMA_DELAY_CHAIN_OP::get_dmf_value(LOF_UINT_DATA_ENUM kind, unsigned setting, const KRB_ATOM_NODE* atom)
{
    const HOLMA_AUTO_DELAY_CHAIN_INFO* info = find_info(kind);
    if (!atom->is_input() && !atom->is_output() && !atom->is_bidir())
        HOLMA_INTERNAL_ERROR("atom->is_input() || atom->is_output()", DCX_SOURCE);
    if (info == nullptr) return 0;
    const bool horizontal = is_horizontal_pad(atom);
    // A pad that is not horizontal gets the vertical delay without a further test.
    for (const auto& value : info->values)
        if (value->setting == setting) return horizontal ? value->delay_horizontal : value->delay_vertical;
    return 0;
}

// Only writes the trace; the caller does the skipping itself. The flag tsu selects the wording for
// the setup or the hold collection.
void HOLMA_DELAY_CHAIN_OP::debug_clock_source_note(const ROZ_EDGE* edge, const KRB_ATOM_NODE* atom, bool tsu) const
{
    if (!m_print_debug_msg) return;
    holma_debug_printf("%s", std::string(54, '_').c_str());
    holma_debug_printf("**** Edge:       %d ", static_cast<int>(edge->get_id()));
    holma_debug_printf("**** pin:        %s  is used as a clk.", dcx_short_name(atom).c_str());
    holma_debug_printf(tsu ? "****             skipping the pad-to-core path delay chain processing"
                           : "****             skipping the pad-to-core delay chain processing");
    holma_debug_printf("%s", std::string(54, '_').c_str());
}

// Keeps the smallest setup slack, and its edge, for each pair of atom and kind. Edges with slacks
// 400, -50 and 200 on the same pin and kind leave -50, since one setting has to serve them all.
// The result tells whether an entry was created, and the caller passes it to collect_th_slack as
// update_existing.
bool HOLMA_DELAY_CHAIN_OP::collect_tsu_slack(const std::vector<ROZ_EDGE*>& edges, HOLMA_OPT_ELEMENT_GROUP_TYPE group)
{
    holma_debug_printf("*** Collecting TSU slack info ***");
    bool added = false;
    std::vector<LOF_UINT_DATA_ENUM> kinds;
    for (ROZ_EDGE* edge : edges) {
        if (edge == nullptr || edge->get_src_node() == nullptr) continue;
        const int slack = edge->get_wc_slack();
        // This value marks an edge without a requirement. It is not a real slack and must not
        // enter the minimum.
        if (slack == HOLMA_NO_REQUIREMENT_SLACK) continue;
        const bool clock_source = is_clock_source(edge->get_src_node());
        get_delay_chain_type_vec(edge, kinds, group);
        for (LOF_UINT_DATA_ENUM kind : kinds) {
            if (kind == LOF_UINT_DATA_INVALID) continue;
            const bool pad_to_core = kind == 12 || kind == 13 || (kind >= 144 && kind <= 147);
            KRB_ATOM_NODE* atom = get_io_atom(edge, kind);
            // Comes before the null test, so an edge from a clock source is passed over for these
            // kinds even when it has no atom, instead of raising the error below.
            if (clock_source && pad_to_core) {
                debug_clock_source_note(edge, atom, true);
                continue;
            }
            if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != 0", DCX_SOURCE);
            if (!atom->is_pin()) continue;
            auto key = std::make_pair(static_cast<const KRB_ATOM_NODE*>(atom), kind);
            auto it = m_slack_info_map.find(key);
            if (it == m_slack_info_map.end()) {
                auto info = std::make_unique<HOLMA_SLACK_INFO>();
                info->tsu_edge = edge;
                info->type = kind;
                info->tsu_slack = slack;
                m_slack_info_map.emplace(key, std::move(info));
                added = true;
                if (m_print_debug_msg) {
                    holma_debug_printf("Adding edge:       %d : %s", static_cast<int>(edge->get_id()),
                                       dcx_short_name(atom).c_str());
                    holma_debug_printf("       delay type: %s", holma_delay_chain_type_name(kind));
                    holma_debug_printf("       tsu slack:  %d", slack);
                }
            } else if (it->second->tsu_slack == HOLMA_UNSET_SLACK || it->second->tsu_slack > slack) {
                if (m_print_debug_msg) {
                    holma_debug_printf("Found edge %d in map", static_cast<int>(edge->get_id()));
                    holma_debug_printf("    update tsu slack: from %d to %d", it->second->tsu_slack, slack);
                }
                // Edge and slack are replaced together, because update_slack_info_on_edge later
                // compares edges to tell whether two entries rest on the same path.
                it->second->tsu_edge = edge;
                it->second->tsu_slack = slack;
            }
        }
    }
    if (!added) holma_debug_printf("*******  NO TSU EDGES!!! ********");
    return added;
}

// A null atom for a kind of an edge the hold collection takes is skipped,
// as a non-pin atom is.
bool HOLMA_DELAY_CHAIN_OP::collect_th_slack(const std::vector<ROZ_EDGE*>& edges, HOLMA_OPT_ELEMENT_GROUP_TYPE group,
                                            bool update_existing)
{
    // Adds hold slacks to the entries of the setup collection, again keeping the smallest. The
    // result is true once a slack has met an entry or been stored, even if the entry already held
    // a smaller one.
    holma_debug_printf("*** Collecting TH slack info ***");
    bool found = false;
    std::vector<LOF_UINT_DATA_ENUM> kinds;
    for (ROZ_EDGE* edge : edges) {
        if (edge == nullptr || edge->get_src_node() == nullptr) continue;
        const int slack = edge->get_wc_slack();
        if (slack == HOLMA_NO_REQUIREMENT_SLACK) continue;
        get_delay_chain_type_vec(edge, kinds, group);
        for (LOF_UINT_DATA_ENUM kind : kinds) {
            KRB_ATOM_NODE* atom = get_io_atom(edge, kind);
            auto key = std::make_pair(static_cast<const KRB_ATOM_NODE*>(atom), kind);
            // With update_existing, an edge whose entry is already there is finished in this block
            // and does not go through the clock-source and pin tests below. An edge without an
            // entry falls through and may still be added with a hold slack alone.
            if (update_existing) {
                auto it = atom != nullptr ? m_slack_info_map.find(key) : m_slack_info_map.end();
                if (it != m_slack_info_map.end()) {
                    found = true;
                    if (it->second->th_slack == HOLMA_UNSET_SLACK || it->second->th_slack > slack) {
                        if (m_print_debug_msg) {
                            holma_debug_printf("Found edge %d in map", static_cast<int>(edge->get_id()));
                            holma_debug_printf("    update th slack: from %d to %d", it->second->th_slack, slack);
                        }
                        it->second->th_edge = edge;
                        it->second->th_slack = slack;
                    }
                    continue;
                }
            }
            if (is_clock_source(edge->get_src_node()) && (kind == 12 || kind == 13)) {
                debug_clock_source_note(edge, atom, false);
                continue;
            }
            if (atom == nullptr || !atom->is_pin()) continue;
            auto it = m_slack_info_map.find(key);
            if (it == m_slack_info_map.end()) {
                auto info = std::make_unique<HOLMA_SLACK_INFO>();
                // An entry made here has a hold edge only, which is why later steps fall back to
                // th_edge when they look for the atom.
                info->th_edge = edge;
                info->type = kind;
                info->th_slack = slack;
                m_slack_info_map.emplace(key, std::move(info));
                if (m_print_debug_msg) {
                    holma_debug_printf("Adding edge:       %d", static_cast<int>(edge->get_id()));
                    holma_debug_printf("       delay type: %s", holma_delay_chain_type_name(kind));
                    holma_debug_printf("       th slack:  %d", slack);
                }
            } else if (it->second->th_slack == HOLMA_UNSET_SLACK || it->second->th_slack > slack) {
                // Reached only without update_existing, when an entry for the same pin and kind is
                // already in the map; otherwise the block above has dealt with it.
                it->second->th_edge = edge;
                it->second->th_slack = slack;
            }
            found = true;
        }
    }
    if (!found) holma_debug_printf("*******  NO TH EDGES!!! ********");
    return found;
}

// Gathers what holma_best_delay_chain_candidate needs: the current setting and its delay, the
// candidates with their delays for this pad's orientation, and the two slacks. Applying the chosen
// setting is left to the caller.
unsigned HOLMA_DELAY_CHAIN_OP::get_best_delay_chain_setting(HOLMA_SLACK_INFO* info)
{
    // Both collections store an edge when they create an entry, so one of the two is there to find
    // the atom by.
    const ROZ_EDGE* edge = info->tsu_edge != nullptr ? info->tsu_edge : info->th_edge;
    KRB_ATOM_NODE* atom = get_io_atom(edge, info->type);
    if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != 0", DCX_SOURCE);
    const unsigned current = get_delay_chain_setting(atom, info->type);
    const int d0 = get_dmf_value(info->type, current, atom);
    const HOLMA_AUTO_DELAY_CHAIN_INFO* chain_info = find_info(info->type);
    const bool horizontal = is_horizontal_pad(atom);
    const bool vertical = is_vertical_pad(atom);
    std::vector<std::pair<unsigned, int>> candidates;
    if (chain_info != nullptr)
        for (const auto& value : chain_info->values) {
            // Tested inside the loop, so a pad that is neither horizontal nor vertical raises the
            // error only when the kind has candidates.
            if (!horizontal && !vertical) HOLMA_INTERNAL_ERROR("is_vrt_pad", DCX_SOURCE);
            candidates.emplace_back(value->setting, horizontal ? value->delay_horizontal : value->delay_vertical);
        }
    if (m_print_debug_msg) {
        holma_debug_printf("%s", std::string(40, '_').c_str());
        holma_debug_printf("  pin:         %s", dcx_short_name(atom).c_str());
        if (info->th_edge != nullptr) holma_debug_printf("  Th edge:        %d", static_cast<int>(info->th_edge->get_id()));
        if (info->tsu_edge != nullptr)
            holma_debug_printf("  Tsu edge:        %d", static_cast<int>(info->tsu_edge->get_id()));
        holma_debug_printf("  delay_type:  %s", holma_delay_chain_type_name(info->type));
    }
    const unsigned best = holma_best_delay_chain_candidate(info->type, info->tsu_slack, info->th_slack, current, d0,
                                                           candidates, nullptr, m_print_debug_msg);
    // Without a slack the current setting stays, and there is no choice to report.
    if (m_print_debug_msg && (info->tsu_slack != HOLMA_UNSET_SLACK || info->th_slack != HOLMA_UNSET_SLACK)) {
        holma_debug_printf("  ====> Best Setting:   %d", static_cast<int>(best));
        holma_debug_printf("%s", std::string(62, '_').c_str());
    }
    return best;
}

// Chooses and applies a setting for each collected pin and kind. Pins that delay_chain_op_allowed
// refuses, chains with a user setting and pins that is_dq accepts keep what they have, and their
// slacks are left unchanged.
bool HOLMA_DELAY_CHAIN_OP::process_delay_chain_setting()
{
    bool result = true;
    for (auto& [key, info] : m_slack_info_map) {
        const ROZ_EDGE* edge = info->tsu_edge != nullptr ? info->tsu_edge : info->th_edge;
        KRB_ATOM_NODE* atom = get_io_atom(edge, info->type);
        if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom != NULL", DCX_SOURCE);
        if (!delay_chain_op_allowed(atom)) continue;
        if (m_vosk_delay_chain_util->has_user_uint_setting(atom, info->type)) continue;
        if (is_dq(atom)) continue;
        // The old setting and its delay are read before anything is applied, because the
        // difference from the new delay later tells how far the slacks have moved.
        const unsigned current = get_delay_chain_setting(atom, info->type);
        const int current_delay = get_dmf_value(info->type, current, atom);
        const unsigned best = get_best_delay_chain_setting(info.get());
        const int best_delay = get_dmf_value(info->type, best, atom);
        if (info->type == LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY && m_hep_atom_io_util != nullptr) {
            const KRB_ATOM_NODE* partner = m_hep_atom_io_util->get_delay_chain_partner(atom);
            // It is enough that the pin or its delay-chain partner is PLL compensated: the chain
            // is then left alone, and a message is posted only if a different setting would have
            // been chosen.
            const bool compensated = m_hep_atom_io_util->is_pll_compensated(atom) ||
                                     (partner != nullptr && m_hep_atom_io_util->is_pll_compensated(partner));
            if (compensated) {
                if (best == current) continue;
                // A slack below zero means that a requirement is missed, which selects the
                // conflict message; otherwise the message says only that the timing cannot be
                // optimized. Unset slacks are left out of the test.
                const bool negative = (info->tsu_slack != HOLMA_UNSET_SLACK && info->tsu_slack < 0) ||
                                      (info->th_slack != HOLMA_UNSET_SLACK && info->th_slack < 0);
                MSG_POST* msg =
                    negative ? holma_msg_auto_delay_chain_find_conflict_requirements_on_pll_compensated_pin(dcx_short_name(atom))
                             : holma_msg_auto_delay_chain_cant_optimize_io_timing_on_pll_compensated_pin(dcx_short_name(atom));
                if (msg != nullptr) m_msgr->add_msg(msg, atom, nullptr);
                continue;
            }
        }
        result = set_best_delay_chain_setting(atom, info->type, best);
        // Updating at once lets entries of the same pin that come later in this loop work with the
        // slacks as they stand after this change. Only values are altered and no entry is inserted
        // or erased, so the loop over the map stays valid.
        update_slack_info(atom, info.get(), current_delay - best_delay);
    }
    return result;
}

// Here delta is the old delay minus the new one. Going from 500 to 200 gives 300, so the setup
// slack gains 300 and the hold slack loses 300, in line with the formulas of the choice. The
// entry's own slacks must change first, because related kinds may copy them below.
void HOLMA_DELAY_CHAIN_OP::update_slack_info(const KRB_ATOM_NODE* atom, HOLMA_SLACK_INFO* info, int delta)
{
    if (info->tsu_slack != HOLMA_UNSET_SLACK) info->tsu_slack += delta;
    if (info->th_slack != HOLMA_UNSET_SLACK) info->th_slack -= delta;
    // Without this flag the other entries of the pin are left as they are.
    if (!m_direct_chain_kinds) return;
    struct RELATED {
        LOF_UINT_DATA_ENUM kind;
        bool shift;
    };
    std::vector<RELATED> related;
    // Lists the kinds whose entries on the same pin are affected. With shift true the other entry
    // moves by the same delta; with false it may take over the slacks of this one. The relation
    // depends on the direction: 148 offers its slacks to 152 and 153, while 152 and 153 each shift
    // 148.
    switch (static_cast<std::uint32_t>(info->type)) {
    case 144: related = {{LOF_UINT_D3_0_DELAY, false}, {LOF_UINT_D2_DELAY, false}}; break;
    case 145: related = {{LOF_UINT_D3_0_DELAY, true}, {LOF_UINT_D3_1_DELAY, true}, {LOF_UINT_D1_DELAY, true}}; break;
    case 146: related = {{LOF_UINT_D1_DELAY, true}, {LOF_UINT_D2_DELAY, false}}; break;
    case 147: related = {{LOF_UINT_D2_DELAY, false}}; break;
    case 148: related = {{static_cast<LOF_UINT_DATA_ENUM>(152), false}, {static_cast<LOF_UINT_DATA_ENUM>(153), false}}; break;
    case 152: related = {{static_cast<LOF_UINT_DATA_ENUM>(148), true}, {static_cast<LOF_UINT_DATA_ENUM>(153), true}}; break;
    case 153: related = {{static_cast<LOF_UINT_DATA_ENUM>(148), true}, {static_cast<LOF_UINT_DATA_ENUM>(152), true}}; break;
    case 154: related = {{static_cast<LOF_UINT_DATA_ENUM>(155), true}}; break;
    case 155: related = {{static_cast<LOF_UINT_DATA_ENUM>(154), true}}; break;
    default: break;
    }
    for (const RELATED& r : related) update_slack_info_on_edge(atom, r.kind, info, delta, r.shift);
}

// Brings the same pin's entry for another kind up to date. If no slack was collected for that kind
// there is nothing to do, and no entry is created.
void HOLMA_DELAY_CHAIN_OP::update_slack_info_on_edge(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind,
                                                     HOLMA_SLACK_INFO* info, int delta, bool shift)
{
    auto it = m_slack_info_map.find(std::make_pair(atom, kind));
    if (it == m_slack_info_map.end()) return;
    HOLMA_SLACK_INFO* other = it->second.get();
    if (shift) {
        if (other->tsu_slack != HOLMA_UNSET_SLACK) other->tsu_slack += delta;
        if (other->th_slack != HOLMA_UNSET_SLACK) other->th_slack -= delta;
        return;
    }
    // The other entry follows when this slack is now the smaller one, or when both rest on the
    // same edge. In the second case its figure is out of date even if the slack grew: with both at
    // -200 on one edge and a delta of 300, this entry stands at 100 and the other is set to 100 as
    // well.
    if ((info->tsu_slack != HOLMA_UNSET_SLACK && other->tsu_slack > info->tsu_slack) ||
        (info->tsu_edge != nullptr && other->tsu_edge == info->tsu_edge)) {
        other->tsu_slack = info->tsu_slack;
        other->tsu_edge = info->tsu_edge;
    }
    // Hold is judged apart from setup, because the worst hold edge need not be the worst setup
    // edge. One may be taken over while the other stays.
    if ((info->th_slack != HOLMA_UNSET_SLACK && other->th_slack > info->th_slack) ||
        (info->th_edge != nullptr && other->th_edge == info->th_edge)) {
        other->th_slack = info->th_slack;
        other->th_edge = info->th_edge;
    }
}

// The map owns its entries through unique_ptr, so clearing it frees them; the edges they point to
// are untouched.
void HOLMA_DELAY_CHAIN_OP::delete_slack_info_map() { m_slack_info_map.clear(); }

// Writes the current atom netlist to a file named after the project, or delay_chains.dly without a
// facade. It runs only when holma_delay_chain_atom_dump is on, and after the settings have been
// made, so the dump shows the outcome. The result is true in every case, and
// resolve_using_estimate_timing ignores it.
bool HOLMA_DELAY_CHAIN_OP::dump_atoms()
{
    holma_debug_printf("Begin Dumping atoms");
    CMP_FACADE* cmp = m_env->get_cmp();
    const std::string project = cmp != nullptr ? cmp->get_project_name() : std::string("delay_chains");
    HEP_ATOM_DUMPER dumper(m_env->get_chip_db_entry());
    dumper.dump_current_atom_netlist(FIO_PATH(project + ".dly"), true);
    holma_debug_printf("End Dumping atoms");
    return true;
}
