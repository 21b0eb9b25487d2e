/*
 * Builds and serves the delay estimates for one device, held in seconds and printed in
 * picoseconds. setup_cached_delays fills numbered cached_delay slots from three sources: extracted
 * DSPF delays, sums along chains of routing elements, and averages over real gap crossings found
 * in the timing model. It runs load_dspf_delays first, because later sums read its records, and
 * ends with setup_gap_crossings. setup_spine_tap_cache separately walks the clock hop trees to
 * record spine taps per region. At query time, get_delta_lookahead_delay tries tables before
 * falling back to a delay function or distance model, and uses get_gap_detour to lengthen routes
 * around gaps.
 */
#include "vrl/dax/dax_dem_body_kz.h"

#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dspf/dspf_delay.h"
#include "vlg_dspf/dspf_delay_corner.h"
#include "vlg_dspf/dspf_delay_corner_manager.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_floorplan_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem_lookahead.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* DAX_DEM_KZ_SOURCE = "vrl/dax/dax_dem_body_kz";

// The four delays in picoseconds, "min rise,min fall,max rise,max fall".
std::string dax_dem_kz_delays_text(const DAX_DEM_DELAY& d)
{
    // Used for log text only. Values are rounded to whole picoseconds, so 1.234e-10 prints as 123
    // and anything under half a picosecond prints as 0.
    char text[128];
    std::snprintf(text, sizeof text, "%.0f,%.0f,%.0f,%.0f", d.min_rise * 1e12, d.min_fall * 1e12, d.max_rise * 1e12,
                  d.max_fall * 1e12);
    return text;
}

// Divides each of the four values separately. The count must not be zero, and callers test for
// that before calling.
DAX_DEM_DELAY dax_dem_kz_divided(const DAX_DEM_DELAY& d, int count)
{
    const float n = static_cast<float>(count);
    return {d.min_rise / n, d.min_fall / n, d.max_rise / n, d.max_fall / n};
}

} // namespace

DAX_DEM_BODY_KZ::~DAX_DEM_BODY_KZ() = default;

// Scans the fanouts of one routing element and returns the delay of the one with the largest max
// rise. All four numbers come from that single fanout: with max rises of 30 and 45 ps the second
// wins entirely, even if the first has the larger max fall. An unknown element, or one with no
// usable fanout, yields a default-constructed delay.
DAX_DEM_DELAY DAX_DEM_BODY_KZ::worst_dspf_fanout_delay(const DSPF_DELAY_CORNER& corner, std::uint32_t gid) const
{
    const MOLP_ROUTE_ELEMENT* re = route_info()->get_route_element(gid);
    DAX_DEM_DELAY worst;
    bool found = false;
    if (re == nullptr) return worst;
    for (int i = 0; i < re->get_fanout_size(); ++i) {
        const int mode = corner.get_data_mode_by_molp_index(gid, i);
        if (mode == 8) continue;
        const DSPF_DELAY d = corner.get_routing_delay_by_molp_index(gid, i, true, mode);
        if (!d.has_data()) continue;
        // The found flag lets the first fanout with data win whatever its value, so the result
        // never depends on how the starting value compares. DSPF values arrive in picoseconds and
        // are scaled to seconds here.
        if (!found || d.get_max_rise() * 1e-12f > worst.max_rise) {
            worst = {d.get_min_rise() * 1e-12f, d.get_min_fall() * 1e-12f, d.get_max_rise() * 1e-12f,
                     d.get_max_fall() * 1e-12f};
            found = true;
        }
    }
    return worst;
}

// Writes the records for elements 311, 310, 318 and 2509, then cached slot 21 for carry out to
// carry in. It can return early without writing anything, so the caller must set defaults
// beforehand.
void DAX_DEM_BODY_KZ::load_dspf_delays(VEK_HASH_LITE<int, DAX_DEM_DELAY>& records)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    DSPF_DELAY_CORNER_MANAGER* manager = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
    if (device == nullptr || manager == nullptr) return;
    const DEV_SPEED_ENUM speed = YUST_UTILITY::get_speed_enum_for_model(0);
    DEV_VOLTAGE_ENUM voltage{};
    int temperature = 0;
    DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(
        static_cast<DEV_TIMING_MODEL_ENUM>(timing_model_kind()), &voltage, &temperature);
    const DEV_GRADE_REVISION_ENUM revision = YUST_UTILITY::get_grade_revision_enum_for_model(0);
    const DEV_DEVICE_ENUM device_enum = static_cast<DEV_DEVICE_ENUM>(device->get_device_enum());
    // The corner is keyed by device, speed, voltage, temperature and revision together. Without an
    // exact entry nothing is loaded and the caller's zeros stand.
    if (!manager->has_corner(device_enum, speed, voltage, temperature, revision)) return;
    const DSPF_DELAY_CORNER corner = manager->get_corner(device_enum, speed, voltage, temperature, revision);
    const bool debug = debug_on();

    for (int e : {311, 310, 318, 2509}) {
        const MOLP_ELEMENT code = static_cast<MOLP_ELEMENT>(e);
        const int count = route_info()->get_element_count(code);
        const std::string name = place_info()->get_element_name(code);
        if (debug) dax_debug_printf("DEM: Loading DSPF delay %s, %d REs", name.c_str(), count);
        DAX_DEM_DELAY sum;
        DAX_DEM_DELAY worst;
        bool have_worst = false;
        for (MOLP_GID gid : route_info()->gids(code)) {
            const DAX_DEM_DELAY d = worst_dspf_fanout_delay(corner, gid);
            sum += d;
            // Elements are compared by max rise plus max fall, unlike the fanout choice inside
            // worst_dspf_fanout_delay, which looks at max rise alone.
            if (!have_worst || d.max_rise + d.max_fall > worst.max_rise + worst.max_fall) {
                worst = d;
                have_worst = true;
            }
        }
        // An element the device lacks keeps a zero average.
        DAX_DEM_DELAY& record = records[e];
        // Element 2509 keeps its single worst delay while the other three keep an average. The
        // divisor is the device's element count, so elements without DSPF data are still counted
        // in it.
        if (e == 2509) record = worst;
        else if (count > 0) record = dax_dem_kz_divided(sum, count);
        if (debug)
            dax_debug_printf("DEM: Average DSPF delay %s = %.0f,%.0f,%.0f,%.0f (%d delays)", name.c_str(),
                             record.min_rise * 1e12, record.min_fall * 1e12, record.max_rise * 1e12,
                             record.max_fall * 1e12, count);
    }

    if (debug) dax_debug_printf("Finding LAB and MLAB COUT->CIN delay from DSPF");
    int lab_cout_pin = -1;
    int mlab_cout_pin = -1;
    DAX_DEM_DELAY sums[2];
    int counts[2] = {0, 0};
    const int labs = place_info()->get_num_element(226);
    for (int i = 0; i < labs; ++i) {
        const MOLP_GID block_gid = place_info()->get_global_id(226, i);
        const MOLP_PLACE_BLOCK* block = place_info()->get_place_block(block_gid);
        const MOLP_PHYS_IMPL* impl = block != nullptr ? block->get_physical_implementation() : nullptr;
        if (impl == nullptr) continue;
        const int kind = impl->get_type();
        const bool is_lab = kind == 392;
        // Kind 392 uses the first pin and sum slot; everything else shares the second. Each pin
        // index is looked up once, on the first block of its kind, and reused for later blocks,
        // which relies on blocks of a kind listing their ports in the same order.
        int* pin = is_lab ? &lab_cout_pin : &mlab_cout_pin;
        if ((kind == 392 || kind == 393) && *pin == -1) {
            const char* wanted = is_lab ? "B_LABNCC" : "B_MLABNCC";
            const std::vector<MOLP_BLK_PORT_INFO>& ports = impl->get_port_infos();
            for (int p = 0; p < static_cast<int>(ports.size()); ++p) {
                if (debug)
                    dax_debug_printf("      Port %d: %s %s", p, ports[p].get_identifier().c_str(),
                                     ports[p].get_type() == 2 ? "INPUT" : "OUTPUT");
                // Type 1 is an output port, as the debug text above shows. Both direction and
                // identifier must match before the index is kept.
                if (ports[p].get_type() == 1 && ports[p].get_identifier() == wanted) {
                    *pin = p;
                    break;
                }
            }
            if (*pin == -1) {
                if (is_lab) DAX_INTERNAL_ERROR("lab_cout_pin != -1", DAX_DEM_KZ_SOURCE);
                DAX_INTERNAL_ERROR("mlab_cout_pin != -1", DAX_DEM_KZ_SOURCE);
            }
            dax_debug_printf("%s cout found at index %d: %s", impl->get_name().c_str(), *pin,
                             ports[*pin].get_identifier().c_str());
        }
        if (*pin == -1) DAX_INTERNAL_ERROR("mlab_cout_pin != -1", DAX_DEM_KZ_SOURCE);
        const std::vector<MOLP_BLK_PORT_INFO>& ports = impl->get_port_infos();
        // The index came from another block, so it has to be checked against this block's own port
        // list before use.
        if (*pin >= static_cast<int>(ports.size())) continue;
        const MOLP_BLK_PORT_INFO& port = ports[*pin];
        for (auto it = port.begin_valid_gids(block_gid, route_info()); it != port.end_valid_gids(block_gid, route_info());
             ++it) {
            const MOLP_ROUTE_ELEMENT* re = route_info()->get_route_element(*it);
            // Only wires of element 282 driven by the carry-out port count. One port can reach
            // several of them, and each adds its own delay and its own count.
            if (re == nullptr || re->get_element_enum() != 282) continue;
            sums[is_lab ? 0 : 1] += worst_dspf_fanout_delay(corner, *it);
            ++counts[is_lab ? 0 : 1];
        }
    }
    // A kind with no matching wires is left undivided, which avoids a division by zero.
    for (int k = 0; k < 2; ++k)
        if (counts[k] != 0) sums[k] = dax_dem_kz_divided(sums[k], counts[k]);
    // Only the average for kind 392 is stored, and it serves both block kinds. The other average
    // exists just for the debug line below.
    cached_delay(21) = sums[0];
    if (debug) {
        dax_debug_printf("DEM: LAB COUT->CIN:  %s (%d delays) (using this for LABs and MLABs) ",
                         dax_dem_kz_delays_text(sums[0]).c_str(), counts[0]);
        dax_debug_printf("DEM: MLAB COUT->CIN:  %s (%d delays) (not used)", dax_dem_kz_delays_text(sums[1]).c_str(), counts[1]);
    }
}

// Fills the cached_delay slots in dependency order: lookahead tables, DSPF records, element
// records, then the sums built from them. Without die information it returns at once and leaves
// the slots as they were.
void DAX_DEM_BODY_KZ::setup_cached_delays()
{
    if (die_info() == nullptr) return;
    dax_debug_printf("DEM: KZ setup_cached_delays()");
    const bool dspf_cout_cin = cfg_is_on("dax_dem_enable_dspf_cout_cin", false);
    // The delta lookups read the tables the lookahead builds: with the
    // lookahead left unbuilt, placer queries take the delay function.
    const bool use_lookahead = cfg_is_on("dax_dem_use_local_lookahead", true);
    set_delta_lookahead_enabled(cfg_is_on("dax_dem_enable_delta_lookahead", true) && use_lookahead);
    if (use_lookahead && lookahead() != nullptr) lookahead()->initialize(gou_timing_model());

    VEK_HASH_LITE<int, DAX_DEM_DELAY> records;
    // load_dspf_delays may return before writing a record or slot 21, yet the sums below read
    // them, so they must start at zero.
    for (int e : {311, 310, 318, 2509}) records[e] = DAX_DEM_DELAY{};
    cached_delay(21) = DAX_DEM_DELAY{};
    load_dspf_delays(records);

    auto path_of = [&](std::initializer_list<int> elements, const char* title) {
        return evaluate_path(elements, title);
    };
    records[911] = path_of({911}, "GLOBAL_LOCAL_SEL");
    records[266] = path_of({266}, "RPI");

    // Slot 32 is the path through elements 281 and 266 plus the worst 2509 delay. The last part is
    // added by hand because it comes from the DSPF records rather than from evaluate_path.
    DAX_DEM_DELAY io = path_of({281, 266}, "IO BLOCK_INPUT_MUX_PASSTHROUGH -> RPI");
    const DAX_DEM_DELAY redmux = records[2509];
    dax_debug_printf(" + %4.0f %4.0f %4.0f %4.0f REDMUX", redmux.min_rise * 1e12, redmux.min_fall * 1e12,
                     redmux.max_rise * 1e12, redmux.max_fall * 1e12);
    io += redmux;
    dax_debug_printf(" = %4.0f %4.0f %4.0f %4.0f total (IO_BLOCK_INPUT -> REDMUX)", io.min_rise * 1e12,
                     io.min_fall * 1e12, io.max_rise * 1e12, io.max_fall * 1e12);
    cached_delay(32) = io;

    cached_delay(0) = DAX_DEM_DELAY{};
    cached_delay(1) = path_of({1541, 1809, 1810, 659, 311, 311}, "Regional Clock");
    cached_delay(2) = path_of({1062, 1811, 659, 311, 311}, "Periphery Clock");
    cached_delay(3) = path_of({341, 607, 1198, 910, 282}, "Lab Region");
    cached_delay(5) = DAX_DEM_DELAY{};
    cached_delay(4) = path_of({341, 607, 704, 279, 282}, "Lab Region (thru Lab Line)");

    // The delay of one 318 element feeding another, used as the common first term of the three row
    // clock totals below.
    const DAX_DEM_DELAY s = get_element_to_element_record(318, 318);
    struct ROWCLK {
        int index;
        const char* title;
        bool local_sel;
    };
    for (const ROWCLK& r : {ROWCLK{6, "Rowclk to LAB", false}, ROWCLK{7, "Rowclk to MAC", true},
                            ROWCLK{8, "Rowclk to RAM", true}}) {
        // Each total is the 318-to-318 switch plus the records for 318, 311 and 310; slots 7 and 8
        // also add 911. With parts of 10, 20, 30 and 40 ps and a 911 delay of 5 ps, slot 6 gets
        // 100 ps and slots 7 and 8 get 105 ps.
        DAX_DEM_DELAY total = s;
        total += records[318];
        total += records[311];
        total += records[310];
        if (r.local_sel) total += records[911];
        cached_delay(r.index) = total;
        // The slot is already stored at this point, so skipping here drops only the printed
        // breakdown.
        if (!debug_on()) continue;
        auto line = [](const DAX_DEM_DELAY& d, const char* name) {
            dax_debug_printf("   %4.0f %4.0f %4.0f %4.0f %s", d.min_rise * 1e12, d.min_fall * 1e12, d.max_rise * 1e12,
                             d.max_fall * 1e12, name);
        };
        dax_debug_printf("     mR   mF   MR   MF %s", r.title);
        line(s, "SPINE_TAP_RE to SPINE_TAP_RE switch");
        line(records[318], "SPINE_TAP_RE");
        line(records[311], "SCLK_TO_ROWCLK_BUF");
        line(records[310], "ROWCLK_TAPOFF");
        if (r.local_sel) {
            line(records[911], "GLOBAL_LOCAL_SEL");
            dax_debug_printf("      0    0    0    0 RPI (always zero after GLOBAL_LOCAL_SEL, same timing molecule)");
        }
        dax_debug_printf(" = %4.0f %4.0f %4.0f %4.0f total", total.min_rise * 1e12, total.min_fall * 1e12,
                         total.max_rise * 1e12, total.max_fall * 1e12);
    }

    cached_delay(19) = path_of({282, 279, 282}, "LAB Self Sneak");
    cached_delay(20) = path_of({284, 279, 284}, "RAM Self Sneak");
    // Slot 21 already holds the value from load_dspf_delays. Unless the option is on, which it is
    // not by default, that value is replaced by the 282-to-282 path.
    if (!dspf_cout_cin) {
        cached_delay(21) = path_of({282, 282}, "Carry Out to Carry In");
    } else {
        const DAX_DEM_DELAY& c = cached_delay(21);
        dax_debug_printf("COUT to CIN = %.0f,%.0f,%.0f,%.0f (LABs and MLABs) ", c.min_rise * 1e12, c.min_fall * 1e12,
                         c.max_rise * 1e12, c.max_fall * 1e12);
    }
    cached_delay(25) = DAX_DEM_DELAY{};
    cached_delay(26) = DAX_DEM_DELAY{};
    cached_delay(27) = get_element_to_element_record(282, 279);
    cached_delay(29) = get_element_to_element_record(284, 279);
    // The slots do not follow the order of these lines: 27, 28 and 29 hold the step into element
    // 279 from 282, 283 and 284 respectively.
    cached_delay(28) = get_element_to_element_record(283, 279);
    setup_gap_crossings();
}

// Collects the gap crossings that start from element 287 wires. Slots 22 to 24 get averages by the
// kind of wire reached, slot 31 the average over all crossings, and slot 30 the crossing a quarter
// of the way up the sorted list.
void DAX_DEM_BODY_KZ::setup_gap_crossings()
{
    // The slots serve as running sums below, so they must be cleared first; a second call would
    // otherwise add to old averages. It also leaves them at zero when there is no timing model.
    for (int k : {22, 23, 24, 30, 31}) cached_delay(k) = DAX_DEM_DELAY{};
    const GOU_TIMING_MODEL* model = gou_timing_model();
    if (model == nullptr || route_info() == nullptr) return;
    int counts[3] = {0, 0, 0};
    int total = 0;
    std::vector<DAX_DEM_DELAY> crossings;
    std::vector<std::uint32_t> h_wires;
    std::vector<GOU_DELAY> delays;
    for (MOLP_GID gid : route_info()->gids(static_cast<MOLP_ELEMENT>(287))) {
        // Wires to which the timing model gives no wire class are left out of the search.
        if (model->get_wire_class(gid) == GOU_INVALID_WIRE_CLASS_ID) continue;
        h_wires.clear();
        delays.clear();
        DAX_DEM_LOOKAHEAD_BODY::find_gap_crossings(h_wires, &delays, gid, MOLP_ILLEGAL_GID, model, route_info());
        // The two vectors run in parallel, the far wire and its delay sharing an index, and the
        // loop stops at the shorter one.
        for (std::size_t i = 0; i < h_wires.size() && i < delays.size(); ++i) {
            const GOU_DELAY& g = delays[i];
            if (g.values[0] + g.values[1] < 0) continue;
            // The timing model puts max rise and fall in values 0 and 1 and the minimums in 2 and
            // 3, while DAX_DEM_DELAY takes the minimums first, so the pairs are swapped.
            const DAX_DEM_DELAY d{g.values[2], g.values[3], g.values[0], g.values[1]};
            cached_delay(31) += d;
            ++total;
            crossings.push_back(d);
            const MOLP_ROUTE_ELEMENT* far = route_info()->get_route_element(h_wires[i]);
            const int code = far != nullptr ? far->get_element_enum() : 0;
            int slot = -1;
            // Slots 0, 1 and 2 map to cached delays 22, 23 and 24. A wire of another kind is only
            // logged here, but it has already been counted in the overall average and the sorted
            // list.
            if (code == 273 || code == 274) slot = 0;
            else if (code == 276) slot = 1;
            else if (code == 278) slot = 2;
            if (slot >= 0) {
                cached_delay(22 + slot) += d;
                ++counts[slot];
            } else {
                dax_debug_printf("DEM: Unexpected G10 gap crossing ending in %s, delay=%.0f,%.0f,%.0f,%.0f",
                                 place_info()->get_element_name(static_cast<MOLP_ELEMENT>(code)).c_str(),
                                 d.min_rise * 1e12, d.min_fall * 1e12, d.max_rise * 1e12, d.max_fall * 1e12);
            }
        }
    }
    if (total != 0) cached_delay(31) = dax_dem_kz_divided(cached_delay(31), total);
    for (int slot = 0; slot < 3; ++slot)
        if (counts[slot] != 0) cached_delay(22 + slot) = dax_dem_kz_divided(cached_delay(22 + slot), counts[slot]);
    // Sorts fastest first by max rise plus max fall. The stable sort keeps equal crossings in the
    // order found, so the pick below is repeatable.
    std::stable_sort(crossings.begin(), crossings.end(), [](const DAX_DEM_DELAY& a, const DAX_DEM_DELAY& b) {
        return a.max_rise + a.max_fall < b.max_rise + b.max_fall;
    });
    // Integer division rounds down: 10 crossings give index 2, the third fastest, and fewer than 4
    // give index 0. An empty list also gives 0, hence the guard on the next line.
    const int index = static_cast<int>(crossings.size()) / 4;
    if (!crossings.empty()) cached_delay(30) = crossings[static_cast<std::size_t>(index)];
    dax_debug_printf("DEM: Gap crossing H4 = %s  (%d crossings)", dax_dem_kz_delays_text(cached_delay(22)).c_str(), counts[0]);
    dax_debug_printf("DEM: Gap crossing H10 = %s  (%d crossings)", dax_dem_kz_delays_text(cached_delay(23)).c_str(), counts[1]);
    dax_debug_printf("DEM: Gap crossing H24 = %s  (%d crossings)", dax_dem_kz_delays_text(cached_delay(24)).c_str(), counts[2]);
    dax_debug_printf("DEM: Average Gap crossing = %s  (%d crossings)", dax_dem_kz_delays_text(cached_delay(31)).c_str(), total);
    dax_debug_printf("DEM: 25 percentile Gap crossing = %s  (index %d)", dax_dem_kz_delays_text(cached_delay(30)).c_str(), index);
}

// For each clock root with a known atom node, records which 318 hop serves each spine clock
// region. Without a netlist or hop manager it logs the reason and leaves the cache alone.
void DAX_DEM_BODY_KZ::setup_spine_tap_cache()
{
    dax_debug_printf("DEM: KZ setup spine tap cache...");
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    const ROZ_NETLIST* netlist = manager != nullptr ? manager->get_roz_netlist() : nullptr;
    if (netlist == nullptr || netlist->get_re_hop_manager() == nullptr) {
        dax_debug_printf("DEM: roz_netlist is NULL (is muv off?), skipping SPINE_TAP_RE to ROZ_RE_HOP cache");
        return;
    }
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    const bool debug = debug_on();
    for (const KRB_ATOM_OTERM* oterm : hops->get_oterms()) {
        for (int root : hops->get_re_hops_for_oterm(oterm)) {
            const KRB_ATOM_OTERM* root_oterm = hops->get_oterm_for_re_hop(root);
            const bool has_root = root_oterm != nullptr && root_oterm->get_node() != nullptr;
            if (has_root && debug)
                dax_debug_printf("Current root = hop_id:%d, atom id: %d", root, root_oterm->get_node()->get_id());
            if (!has_root) continue;
            // Pre-order walk with an explicit stack of (hop, depth).
            std::vector<std::pair<int, int>> stack;
            // Siblings are chained through m_next_sibling and end at -1. The list is reversed
            // afterwards so that the first child is on top of the stack and visited first.
            for (int c = hops->get_hop(root).m_first_child; c != -1; c = hops->get_hop(c).m_next_sibling)
                stack.emplace_back(c, 1);
            std::reverse(stack.begin(), stack.end());
            while (!stack.empty()) {
                const auto [hop, depth] = stack.back();
                stack.pop_back();
                const ROZ_RE_HOP_INFO& info = hops->get_hop(hop);
                std::vector<std::pair<int, int>> children;
                // A deleted child is never pushed, so nothing beneath it is reached through this
                // hop. The list also decides the leaf flag in the debug line.
                for (int c = info.m_first_child; c != -1; c = hops->get_hop(c).m_next_sibling)
                    if (!hops->get_hop(c).m_deleted) children.emplace_back(c, depth + 1);
                stack.insert(stack.end(), children.rbegin(), children.rend());
                // These filters come after the children are pushed, so a hop that has no wire, or
                // is not element 318, still has its subtree searched.
                if (info.m_deleted || info.m_gid == MOLP_ILLEGAL_GID) continue;
                if (die_info()->get_element_enum_of_gid(info.m_gid) != 318) continue;
                const MOLP_ROUTE_ELEMENT* re = route_info()->get_route_element(info.m_gid);
                if (re == nullptr) {
                    if (debug) dax_debug_printf("   SPINE_TAP_RE hop_id:%d is not a route element!", hop);
                    continue;
                }
                // The region comes from the position of the tap's own wire, not from that of the
                // root.
                const int region = floorplan_info()->get_spine_clock_region(re->get_x(), re->get_y());
                set_spine_tap(root, region, hop);
                if (debug)
                    dax_debug_printf("   SPINE_TAP_RE hop_id:%d xy:%d,%d associated with (root_hop_id:%d,spine_region:%d), "
                                     "depth=%d, leaf=%d",
                                     hop, re->get_x(), re->get_y(), root, region, depth, children.empty() ? 1 : 0);
            }
        }
    }
}

// Charges one crossing cost per gap column between the endpoints, so 2 columns at 100 ps max rise
// give 200 ps. When there are none it returns false and leaves the output untouched.
bool DAX_DEM_BODY_KZ::get_gap_crossing_delay(DAX_DEM_DELAY* out, const DAX_DEM_CONNECTION_DATA* d, int extra)
{
    if (d == nullptr) DAX_INTERNAL_ERROR("data", DAX_DEM_KZ_SOURCE);
    const int n = io_gap_columns_between(d->src_x, d->dst_x);
    if (n == 0) return false;
    const DAX_DEM_DELAY& cost = gap_crossing_cost(d->dx, true);
    (void)extra;
    const float f = static_cast<float>(n);
    *out = {cost.min_rise * f, cost.min_fall * f, cost.max_rise * f, cost.max_fall * f};
    return true;
}

// Returns the rows a route must travel vertically to get around gaps that block its straight path,
// summed over gap kinds 2 and 0. It gives 0 without a floorplan or when no gap lies between the
// endpoints.
int DAX_DEM_BODY_KZ::get_gap_detour(const DAX_DEM_CONNECTION_DATA* d) const
{
    if (floorplan_info() == nullptr) return 0;
    int detour = 0;
    for (int kind : {2, 0}) {
        MOLP_GAP_RECT r;
        if (!floorplan_info()->get_gap_rectangle(kind, &r)) continue;
        // The endpoints must lie strictly on opposite sides of the gap, in either direction. One
        // sitting in a gap column does not count as crossing.
        const bool crosses = (d->src_x < r.xmin && r.xmax < d->dst_x) || (r.xmax < d->src_x && d->dst_x < r.xmin);
        if (!crosses) continue;
        const char* condition = "dy >= 0 && dy <= (2*(gap_rect.ymax-gap_rect.ymin+1))";
        // The gap starts at the bottom edge and covers both rows, so the route has to pass over it
        // at row ymax + 1. With ymax 9, source row 4 and destination row 7, that is 6 up and 3
        // down: 18 - 4 - 7 + 2 = 9.
        if (r.ymin == 0 && r.ymax >= d->src_y && r.ymax >= d->dst_y) {
            const int dy = 2 * r.ymax - d->src_y - d->dst_y + 2;
            if (!(dy >= 0 && dy <= 2 * r.ymax + 2)) DAX_INTERNAL_ERROR(condition, DAX_DEM_KZ_SOURCE);
            detour += dy;
        }
        // The mirror case: the gap reaches the top row and the route passes under it at row ymin -
        // 1. With ymin 50 and rows 52 and 55, that is 3 down and 6 up: 52 + 55 - 100 + 2 = 9.
        if (r.ymax + 1 == get_ny() && d->src_y >= r.ymin && d->dst_y >= r.ymin) {
            const int dy = d->src_y + d->dst_y - 2 * r.ymin + 2;
            if (!(dy >= 0 && dy <= 2 * (r.ymax - r.ymin) + 2)) DAX_INTERNAL_ERROR(condition, DAX_DEM_KZ_SOURCE);
            detour += dy;
        }
    }
    return detour;
}

// Tries the local table, then the placer delta table, then the client delay function or the
// distance model. On success crossing_ok is false only for a local table hit; when the distance
// model fails, the method returns false without setting it. The connection's locations must be
// filled in beforehand.
bool DAX_DEM_BODY_KZ::get_delta_lookahead_delay(DAX_DEM_DELAY* out, const DAX_DEM_CONNECTION_DATA* d, bool* crossing_ok)
{
    if (d == nullptr) DAX_INTERNAL_ERROR("data", DAX_DEM_KZ_SOURCE);
    if (!d->have_locations) DAX_INTERNAL_ERROR("data->have_locations", DAX_DEM_KZ_SOURCE);
    const DAX_DEM_LOOKAHEAD* la = lookahead();
    if (la != nullptr) {
        const DAX_DEM_DELAY* local = la->get_local_delay(d->src_x, d->src_y, d->dst_x, d->dst_y);
        // The limit is 0.1 second, vastly above any real wire delay, so a larger value is treated
        // as no usable entry and the search goes on.
        if (local != nullptr && local->max_rise < 0.1f) {
            *out = *local;
            *crossing_ok = false;
            return true;
        }
        if (delta_lookahead_enabled()) {
            const DAX_DEM_DELAY* r = la->get_placer_delta_delay(d->src_x, d->src_y, d->dst_x, d->dst_y, 1);
            if (r == nullptr || r->max_rise > 0.1f) report_failed_delta_lookup(d, r, DAX_DEM_KZ_SOURCE);
            *out = *r;
            *crossing_ok = true;
            // Placer queries take the table value as it is; only other queries pay for going
            // around gaps.
            if (!d->placer_query) {
                const int detour = get_gap_detour(d);
                if (detour != 0) {
                    // The detour is priced as a purely vertical move of that many rows from the
                    // origin. If the table has no usable entry for it, the base delay is returned
                    // without the addition.
                    const DAX_DEM_DELAY* extra = la->get_placer_delta_delay(0, 0, 0, detour, 1);
                    if (extra != nullptr && extra->max_rise <= 0.1f) *out += *extra;
                }
            }
            return true;
        }
    } else if (delta_lookahead_enabled()) {
        DAX_INTERNAL_ERROR("!m_enable_delta_lookahead", DAX_DEM_KZ_SOURCE);
    }
    const DAX_DEM::OPTIONS options = get_options();
    // Reached when the delta tables are switched off and no local entry applied. The detour is
    // added to the vertical distance before the lookup instead of being priced separately.
    const int detour = d->placer_query ? 0 : get_gap_detour(d);
    if (options.delay_function == nullptr) {
        // No client model: the wire classes' fastest chain at the distance.
        if (!get_distance_delay(out, d->dx + d->dy + detour)) return false;
        *crossing_ok = true;
        return true;
    }
    options.delay_function(d->dx, d->dy + detour, &out->min_rise, &out->min_fall, &out->max_rise, &out->max_fall, 0);
    *crossing_ok = true;
    return true;
}
