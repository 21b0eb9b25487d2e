/*
 * Moves the loads of gated clocks between the gates of a group until each sits on a gate whose
 * sector box contains its position. The public class forwards to an implementation object that
 * holds the groups, the gate boxes and the positions that callers record by atom id. Those
 * positions must be recorded before work, which first collects groups and boxes from the netlist
 * and then walks the loads of the gates. The boxes serve both to leave a load in place and to
 * choose its new gate. The spine taps are rewired once at the end, after a move.
 */
#include "fitter/holma/holma_clkgate_fanout_rewirer.h"

#include "db_hep/hep_atom_dumper.h"
#include "kfm_fio/fio_path.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "legality_wendo/wendo_manager.h"
#include "periph_zud/zud_region.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_clock_region_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <cstdlib>
#include <set>
#include <stdexcept>

namespace {

constexpr const char* CLKGATE_SOURCE = "fitter/holma/holma_clkgate_fanout_rewirer";
constexpr int SECTOR_CLK_GATE_ELEMENT = 1850;
constexpr auto GATED_CLOCK_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(4541);
constexpr int SECTOR_REGION_TYPE = 7;

// The lookup of a map whose missing key ends the run, as the library's map
// does.
template <typename MAP>
const typename MAP::mapped_type& clkgate_box_at(const MAP& map, const typename MAP::key_type& key)
{
    // Using find instead of operator[] keeps a failed lookup from adding an empty box; the
    // returned reference points into the map.
    const auto it = map.find(key);
    if (it == map.end()) throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

} // namespace

class HOLMA_CLKGATE_FANOUT_REWIRER_IMPL {
public:
    explicit HOLMA_CLKGATE_FANOUT_REWIRER_IMPL(GANDE_ENV* env);
    bool work();
    // A later position for the same atom id replaces the earlier one.
    void set_atom_location(int atom_id, int x, int y) { m_atom_locations[atom_id] = {x, y}; }
    void free_all_atom_locations() { m_atom_locations.clear(); }
    GANDE_ENV* get_env() const { return m_env; }

private:
    void extract_clkgate_group_info();
    bool rewire_fanouts();
    // The flag is set to true on a move and otherwise left as it was, so one variable gathers the
    // result over all gates.
    void rewire_gate(const HOLMA_CLKGATE_GROUP& group, KRB_ATOM_NODE* gate, bool& rewired);
    // False when a UTPL register has no usable location.
    bool get_utpl_location(KRB_ATOM_NODE* atom, std::pair<int, int>& location);
    void dump(const char* path) const;

    // Keyed by the number in the group metadata; the ordered map makes groups come up in ascending
    // id.
    std::map<int, HOLMA_CLKGATE_GROUP> m_groups;
    // Keyed by atom id and filled for gates, not for their loads; a gate that lies in no sector
    // box has no entry.
    std::map<int, ZUD_BBOX> m_atom_bboxes;
    GANDE_ENV* m_env;
    // Keyed by atom id, in the same coordinates as the gate boxes.
    std::map<int, std::pair<int, int>> m_atom_locations;
    bool m_debug_verbose;
    // Set at the end of extract_clkgate_group_info and checked by rewire_fanouts, which keeps the
    // two steps in order.
    bool m_all_data_ready = false;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    const MOLP_DIE_INFO* m_die_info = nullptr;
};

HOLMA_CLKGATE_FANOUT_REWIRER_IMPL::HOLMA_CLKGATE_FANOUT_REWIRER_IMPL(GANDE_ENV* env)
    : m_env(env), m_debug_verbose(cfg_is_on("holma_clkgate_fanout_rewirer_debug_verbose", false))
{
    // Each pointer is needed to fetch the next, so the checks run in order from the device down to
    // the placement view.
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    if (dev_device == nullptr) HOLMA_INTERNAL_ERROR("dev_device != NULL", CLKGATE_SOURCE);
    const DEV_DIE_INFO* dev_die_info = dev_device->get_die_info();
    if (dev_die_info == nullptr) HOLMA_INTERNAL_ERROR("dev_die_info != NULL", CLKGATE_SOURCE);
    m_die_info = dev_die_info->get_molp_die_info();
    if (m_die_info == nullptr) HOLMA_INTERNAL_ERROR("m_die_info != NULL", CLKGATE_SOURCE);
    m_place_info = m_die_info->get_place_info();
    if (m_place_info == nullptr) HOLMA_INTERNAL_ERROR("m_place_info != NULL", CLKGATE_SOURCE);
    // The routing view is loaded after the fitter utilities are made, and
    // the rewiring does not read it: a missing one is no error here.
    m_route_info = m_die_info->get_route_info();
}

bool HOLMA_CLKGATE_FANOUT_REWIRER_IMPL::work()
{
    GEN_PROFILER bin("HOLMA", "Sector Level Clock Gating Fanout Rewiring", "VPR - Other");
    extract_clkgate_group_info();
    return rewire_fanouts();
}

void HOLMA_CLKGATE_FANOUT_REWIRER_IMPL::extract_clkgate_group_info()
{
    // The sector boxes are built once, as lower left then upper right corner, before the netlist
    // walk tests the gates against them.
    std::vector<ZUD_BBOX> boxes;
    for (const MOLP_CLOCK_REGION& region :
         m_place_info->get_clock_region_info()->get_clock_region_list(SECTOR_REGION_TYPE)) {
        const auto [x0, y0] = region.get_lower_left_corner();
        const auto [x1, y1] = region.get_upper_right_corner();
        boxes.emplace_back(x0, y0, x1, y1);
    }
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    const BLIX group_key = BLIX::use(4u, "SECTOR_LEVEL_CLK_GATE_GROUP");
    const BLIX gate_key = BLIX::use(4u, "SECTOR_LEVEL_CLK_GATE");
    const BLIX original = BLIX::use(4u, "ORIGINAL");
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (atom->get_default_dev_element() != SECTOR_CLK_GATE_ELEMENT) continue;
        const BLIX group_text = r9w->get_atom_metadata(atom->get_id(), group_key);
        // A gate without group metadata joins no group, so rewire_gate neither visits it nor picks
        // it as a target.
        if (group_text.is_null()) continue;
        // The text "12" gives group 12, and atoi yields 0 when the text does not begin with a
        // number.
        const int group_id = std::atoi(group_text.cname());
        HOLMA_CLKGATE_GROUP& group = m_groups[group_id];
        // If more than one gate of a group carries the mark, the last one in netlist order is
        // kept.
        if (r9w->get_atom_metadata(atom->get_id(), gate_key) == original) group.original_gate = atom;
        // The original gate goes into the list as well, so it can be chosen as a target like the
        // other members.
        group.gates.push_back(atom);

        // Gates must be placed by now, because their sector is found from the coordinates of their
        // place block.
        const std::uint32_t location_gid = atom->get_location_index();
        if (location_gid == DEV_ILLEGAL_GLOBAL_ID) HOLMA_INTERNAL_ERROR("location_gid != DEV_ILLEGAL_GLOBAL_ID", CLKGATE_SOURCE);
        const MOLP_PLACE_BLOCK* place_block = m_place_info->get_place_block(location_gid);
        if (place_block == nullptr) HOLMA_INTERNAL_ERROR("place_block", CLKGATE_SOURCE);
        // There is no early exit, so where several boxes contain the gate the last one in the
        // region list is kept.
        for (const ZUD_BBOX& box : boxes)
            if (box.contains(place_block->get_x(), place_block->get_y())) m_atom_bboxes[atom->get_id()] = box;
    }
    // The printing looks boxes up with clkgate_box_at, so with the switch on, a gate without a box
    // in a group that has an original ends the run here, before a load has moved.
    if (m_debug_verbose) {
        holma_debug_printf("KORVEL clkgate fanout rewirer: Extract_clkgate_group_info...");
        for (const auto& [id, group] : m_groups) {
            if (group.original_gate == nullptr) continue;
            holma_debug_printf(" group %d with original gate id %d with bbox %s", id, group.original_gate->get_id(),
                               clkgate_box_at(m_atom_bboxes, group.original_gate->get_id()).describe().c_str());
            for (const KRB_ATOM_NODE* gate : group.gates)
                holma_debug_printf("    %d with bbox %s", gate->get_id(),
                                   clkgate_box_at(m_atom_bboxes, gate->get_id()).describe().c_str());
        }
    }
    m_all_data_ready = true;
}

void HOLMA_CLKGATE_FANOUT_REWIRER_IMPL::dump(const char* path) const
{
    HEP_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(path), true);
}

bool HOLMA_CLKGATE_FANOUT_REWIRER_IMPL::rewire_fanouts()
{
    if (!m_all_data_ready) HOLMA_INTERNAL_ERROR("m_all_data_ready", CLKGATE_SOURCE);
    if (m_debug_verbose) dump("atom_netlist.before_kz_clkgate_fanout_rewiring");
    bool rewired = false;
    for (const auto& [id, group] : m_groups) {
        // A group whose original gate was never marked is left alone.
        if (group.original_gate == nullptr) {
            holma_debug_printf("Clock gate group %d has no original gate: not rewired", id);
            continue;
        }
        // The original gate goes first and comes round again through the list. That is harmless: a
        // load already moved lies in the box of its new gate, so that gate's turn leaves it there.
        rewire_gate(group, group.original_gate, rewired);
        const std::vector<KRB_ATOM_NODE*> gates = group.gates;
        for (KRB_ATOM_NODE* gate : gates) rewire_gate(group, gate, rewired);
    }
    // Runs after the last group, so the taps are matched to the final connections and not to a
    // half-moved netlist.
    if (rewired) wendo_rewire_spine_tap_to_sector_level_clk_gate(m_env->get_chip_db_entry());
    if (m_debug_verbose) dump("atom_netlist.after_kz_clkgate_fanout_rewiring");
    return rewired;
}

void HOLMA_CLKGATE_FANOUT_REWIRER_IMPL::rewire_gate(const HOLMA_CLKGATE_GROUP& group, KRB_ATOM_NODE* gate,
                                                    bool& rewired)
{
    KRB_ATOM_OTERM* out = gate->get_output_term_by_type(GATED_CLOCK_OUT);
    if (out == nullptr) return;
    // The loads are copied out first because breaking and inserting connections below changes the
    // fanout being walked.
    std::vector<KRB_ATOM_ITERM*> loads;
    for (KRB_ATOM_ITERM* load : out->fanout(KRB_TRAVERSE::HIERARCHICAL)) loads.push_back(load);
    for (KRB_ATOM_ITERM* load : loads) {
        KRB_ATOM_NODE* atom = load->get_node();
        // Periphery atoms and periphery registers stay on their present gate, whatever their
        // position.
        if (HEP_ATOM_UTIL::must_be_in_periphery(atom) || HEP_ATOM_UTIL::is_periphery_ff(atom)) continue;
        std::pair<int, int> location;
        // A marked register takes the position of an anchor atom found along its data path;
        // without an anchor it stays on this gate.
        if (HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) {
            if (!get_utpl_location(atom, location)) continue;
        } else {
            location = m_atom_locations[atom->get_id()];
        }
        const auto [x, y] = location;
        if (clkgate_box_at(m_atom_bboxes, gate->get_id()).contains(x, y)) {
            if (m_debug_verbose)
                holma_debug_printf("fanout %d placed in (%d, %d) is already in the correct spot", atom->get_id(), x, y);
            continue;
        }
        KRB_ATOM_NODE* target = nullptr;
        // The first gate in list order whose box holds the position wins, and after that no
        // further box is looked up. With boxes (0, 0) to (9, 9) and (10, 0) to (19, 9), a load at
        // (14, 5) on the first gate moves to the second.
        for (KRB_ATOM_NODE* other : group.gates)
            if (target == nullptr && clkgate_box_at(m_atom_bboxes, other->get_id()).contains(x, y)) target = other;
        if (target == nullptr) {
            holma_debug_printf("fanout %d (%d, %d) is outside of all clkgate fanout bbox", atom->get_id(), x, y);
            // A position outside the boxes of the whole group is an internal error, not a reason
            // to leave the load where it is.
            HOLMA_INTERNAL_ERROR("rewired", CLKGATE_SOURCE);
        }
        // The load leaves the old output before it joins the new one, since an input terminal has
        // a single source.
        m_env->get_design()->break_connection_between_iterm_and_oterm(out, load);
        m_env->get_design()->insert_fanout(load, target->get_output_term_by_type(GATED_CLOCK_OUT));
        if (m_debug_verbose)
            holma_debug_printf(" rewire atom %d from gate %d to gate %d", atom->get_id(), gate->get_id(),
                               target->get_id());
        rewired = true;
    }
}

bool HOLMA_CLKGATE_FANOUT_REWIRER_IMPL::get_utpl_location(KRB_ATOM_NODE* atom, std::pair<int, int>& location)
{
    // The anchor: downstream along the first load of each marked register,
    // else upstream along the data input; the walks stop at a ring.
    const KRB_ATOM_NODE* anchor = nullptr;
    std::set<const KRB_ATOM_NODE*> seen;
    const KRB_ATOM_NODE* a = atom;
    while (a != nullptr && HEP_ATOM_UTIL::is_utpl_marked_reg(a) && seen.insert(a).second) {
        const KRB_ATOM_OTERM* q = a->get_output_term_by_type(DB_REG_OUT);
        const KRB_ATOM_ITERM* first = q != nullptr ? q->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        a = first != nullptr ? first->get_node() : nullptr;
    }
    // The walk ends at null, at a register of a ring or at the first unmarked atom, and that atom
    // serves as anchor if it has a recorded position. In a path R1, R2, L with R1 and R2 marked
    // and L at (14, 5), both registers are taken to be at (14, 5).
    if (a != nullptr && m_atom_locations.count(a->get_id()) != 0) anchor = a;
    if (anchor == nullptr) {
        // The upstream walk begins at the same register, which is already in the set; without the
        // clear it would stop at once.
        seen.clear();
        a = atom;
        while (a != nullptr && HEP_ATOM_UTIL::is_utpl_marked_reg(a) && seen.insert(a).second) {
            const KRB_ATOM_ITERM* d = a->get_input_term_by_type(DB_DATA_IN);
            const KRB_ATOM_OTERM* source = d != nullptr ? d->get_source() : nullptr;
            a = source != nullptr ? source->get_node() : nullptr;
        }
        if (a != nullptr && m_atom_locations.count(a->get_id()) != 0) anchor = a;
    }
    if (anchor == nullptr) {
        holma_debug_printf("Not rewiring UTPL atom %d", atom->get_id());
        return false;
    }
    location = m_atom_locations.at(anchor->get_id());
    return true;
}

HOLMA_CLKGATE_FANOUT_REWIRER::HOLMA_CLKGATE_FANOUT_REWIRER(GANDE_ENV* env)
    : m_impl(new HOLMA_CLKGATE_FANOUT_REWIRER_IMPL(env))
{
}

HOLMA_CLKGATE_FANOUT_REWIRER::~HOLMA_CLKGATE_FANOUT_REWIRER()
{
    delete m_impl;
}

bool HOLMA_CLKGATE_FANOUT_REWIRER::work()
{
    if (m_impl == nullptr) HOLMA_INTERNAL_ERROR("m_impl", CLKGATE_SOURCE);
    return m_impl->work();
}

void HOLMA_CLKGATE_FANOUT_REWIRER::set_atom_location(int atom_id, int x, int y)
{
    if (m_impl == nullptr) HOLMA_INTERNAL_ERROR("m_impl", CLKGATE_SOURCE);
    m_impl->set_atom_location(atom_id, x, y);
}

void HOLMA_CLKGATE_FANOUT_REWIRER::free_all_atom_locations()
{
    if (m_impl == nullptr) HOLMA_INTERNAL_ERROR("m_impl", CLKGATE_SOURCE);
    m_impl->free_all_atom_locations();
}

GANDE_ENV* HOLMA_CLKGATE_FANOUT_REWIRER::get_env() const
{
    return m_impl != nullptr ? m_impl->get_env() : nullptr;
}
