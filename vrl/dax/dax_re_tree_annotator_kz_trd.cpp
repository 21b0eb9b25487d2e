// Delays the KZ families look up in the timing-routing-delay (TRD) tables:
// clock-tree arcs with fan-out scaling and the spreads clock analysis
// needs, point-to-point arcs, and redundancy and chain arcs.
#include "vrl/dax/dax_re_tree_annotator_family.h"

#include "bey_clk/clk_block_db.h"
#include "vlg_dspf/dspf_delay.h"
#include "vlg_dspf/dspf_delay_corner.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl_vune/vune_waveform.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr const char* DAX_RE_KZ_TRD_SOURCE = "vrl/dax/dax_re_tree_annotator_kz_trd";

// Used where execution must not go on. The abort() holds the [[noreturn]] promise even if the
// report returns.
[[noreturn]] void dax_re_trd_error(const std::string& text)
{
    DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_KZ_TRD_SOURCE);
    std::abort();
}

// A routing gid has its top bit set. The no-gid value ~0u has that bit too, so it needs its own
// test: 0x80000005 passes, while 0x00000005 and 0xFFFFFFFF do not.
bool dax_re_trd_is_routing_gid(unsigned gid) { return gid != ~0u && (gid & 0x80000000u) != 0; }

// A looked-up arc as a piece of delay (seconds), with a fresh graph.
DAX_RE_DELAYS dax_re_trd_piece(const DSPF_DELAY& delay, KRB_UNATENESS_ENUM unateness)
{
    // Table values are in picoseconds, so 250 becomes 2.5e-10 s. The order is max rise, max fall,
    // min rise, min fall; swapping two of them would still compile.
    return DAX_RE_DELAYS(delay.get_max_rise() * 1e-12f, delay.get_max_fall() * 1e-12f, delay.get_min_rise() * 1e-12f,
                         delay.get_min_fall() * 1e-12f, unateness);
}

KRB_UNATENESS_ENUM dax_re_trd_unateness(int unateness)
{
    // Code 1 is negative and 2 is non-unate; 0 and unknown codes fall through to positive unate.
    return unateness == 1 ? KRB_NEG_UNATE : unateness == 2 ? KRB_NON_UNATE : KRB_POS_UNATE;
}

ROZ_RE_MIN_MAX_SPREAD dax_re_trd_spread(const DSPF_SPREAD& spread) { return {spread.first, spread.second}; }

} // namespace

// One process-wide mutex for writes of spreads to a delay sink. It has external linkage so that
// other files can lock the same object. It is not recursive: the store_clock_tree_* helpers run
// with it held by their caller and must not lock it themselves.
std::mutex& dax_re_sparse_spread_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// ---- neighbour queries of the look-ups ---------------------------------------------

bool DAX_RE_TREE_ANNOTATOR_KZ::get_route_element_xy(unsigned gid, int& x, int& y) const
{
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    const MOLP_ROUTE_ELEMENT* element =
        info != nullptr && dax_re_trd_is_routing_gid(gid) ? info->get_route_element(gid) : nullptr;
    // On failure x and y are left as they were, so a caller that ignores the result must
    // initialise them first.
    if (element == nullptr) return false;
    x = element->get_x();
    y = element->get_y();
    return true;
}

bool DAX_RE_TREE_ANNOTATOR_KZ::has_clock_block_db() const { return get_block_db() != nullptr; }

// Returns -1 without a clock block database, so a comparison with a real type, such as the test
// for 0 in the fan-out scaling, simply fails.
int DAX_RE_TREE_ANNOTATOR_KZ::get_clock_node_type(unsigned gid) const
{
    const CLK::BLOCK_DB* db = get_block_db().get();
    return db != nullptr ? db->get_node_type(db->get_node_id(gid)) : -1;
}

int DAX_RE_TREE_ANNOTATOR_KZ::get_clock_node_plane(unsigned gid) const
{
    const CLK::BLOCK_DB* db = get_block_db().get();
    return db != nullptr ? db->get_node_plane(db->get_node_id(gid)) : -1;
}

int DAX_RE_TREE_ANNOTATOR_KZ::get_clock_node_direction(unsigned gid) const
{
    const CLK::BLOCK_DB* db = get_block_db().get();
    return db != nullptr ? db->get_node_direction(gid) : -1;
}

// Also -1 without a database; the chain code stores that value as the region.
int DAX_RE_TREE_ANNOTATOR_KZ::get_sclk_region_for_xy(int x, int y) const
{
    const CLK::BLOCK_DB* db = get_block_db().get();
    return db != nullptr ? db->get_sclk_region_for_xy(x, y) : -1;
}

// The mode picks the table family for an arc. In this file 0 goes with clock-tree arcs, 2 with
// point-to-point arcs, and 3, 4 and 5 with redundancy and chain arcs.
int DAX_RE_TREE_ANNOTATOR_KZ::get_trd_data_mode(unsigned source, unsigned destination) const
{
    return get_dspf_corner().get_data_mode_by_gid(source, destination);
}

// Both variants take the same arguments and differ only in whether the corner applies its scaling.
// The unscaled form serves the chain spread; the delays themselves come from the scaled one.
DSPF_DELAY DAX_RE_TREE_ANNOTATOR_KZ::get_trd_delay(unsigned source, unsigned destination, int mode,
                                                   bool unscaled) const
{
    const DSPF_DELAY_CORNER& corner = get_dspf_corner();
    return unscaled ? corner.get_unscaled_routing_delay_by_gid(source, destination, uses_trd_lookup_flag(), mode)
                    : corner.get_routing_delay_by_gid(source, destination, uses_trd_lookup_flag(), mode);
}

// The clock-tree code asks for class 0 as psij, 1 as eol and 2 as odv, and expects exactly one
// factor in each answer.
std::vector<float> DAX_RE_TREE_ANNOTATOR_KZ::get_trd_factors(int mode, int factor_class) const
{
    return get_dspf_corner().get_scaling_factor_by_data_mode_and_class(mode, factor_class);
}

// ---- shared pieces ---------------------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR_KZ::check_trd_autofill(unsigned source, unsigned destination,
                                                  const DSPF_DELAY& delay) const
{
    // Fatal only on devices set to assert; elsewhere an autofilled value is used like any other.
    // The look-ups call this before they read the delay.
    if (!asserts_no_trd_autofill() || !delay.is_autofilled()) return;
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    const auto name = [info](unsigned gid) { return info != nullptr ? info->get_name(gid) : std::string(); };
    dax_re_trd_error("TRD delay for " + std::to_string(source) + "(" + name(source) + ")->" +
                     std::to_string(destination) + "(" + name(destination) +
                     ") is autofilled when this device is set to assert no autofilled TRD");
}

void DAX_RE_TREE_ANNOTATOR_KZ::set_trd_waveforms(const DAX_RE_TREE_NODE* child, const DSPF_DELAY& delay) const
{
    DAX_RE_PROPAGATED_DATA& data = child->get_transient_data();
    // The child must not have waveforms yet, since a second set would replace those of an earlier
    // piece.
    if (!data.get_rise_waveform()->empty()) DAX_INTERNAL_ERROR("rise_waveform->empty()", DAX_RE_KZ_TRD_SOURCE);
    if (!data.get_fall_waveform()->empty()) DAX_INTERNAL_ERROR("fall_waveform->empty()", DAX_RE_KZ_TRD_SOURCE);
    // Picoseconds become seconds, and dividing by 0.6 stretches the table's transition to the
    // length of the linear ramp: 30 ps gives a 50 ps ramp. Only the max transitions are used. The
    // chain slew below applies the same 0.6, so change them together.
    data.get_rise_waveform()->set_linear_waveform(get_vdd(), delay.get_max_rise_transition() * 1e-12 / 0.6,
                                                  VUNE_TRANSITION_RISING);
    data.get_fall_waveform()->set_linear_waveform(get_vdd(), delay.get_max_fall_transition() * 1e-12 / 0.6,
                                                  VUNE_TRANSITION_FALLING);
}

// ---- clock tree ---------------------------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR_KZ::store_clock_tree_wire_spreads(DEV_ELEMENT_ENUM a, DEV_ELEMENT_ENUM b,
                                                             unsigned node_gid, unsigned child_gid, int child_hop,
                                                             DAX_RE_DELAY_SINK& sink, const DSPF_DELAY& delay,
                                                             const std::vector<float>& odv) const
{
    // The kind is 1 or 2 for pairs that get a wire spread, and 0 for the rest. It depends on the
    // family and on the two elements, mostly in either order. The caller holds the spread mutex.
    int kind = 0;
    const int family = static_cast<int>(get_family_enum());
    if (family == 45) {
        if ((a == 315 && b == 317) || (a == 317 && b == 315)) kind = 1;
        if ((a == 315 && b == 316) || (a == 316 && b == 315)) kind = 2;
    } else if (family == 25) {
        if ((a == 315 && b == 316) || (a == 316 && b == 315)) kind = 2;
        if (a == 315 && b == 315) {
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // Two 315 elements count only if both positions are known and their x differs; a pair
            // in the same column keeps kind 0.
            if (get_route_element_xy(node_gid, x1, y1) && get_route_element_xy(child_gid, x2, y2) && x1 != x2)
                kind = 1;
        }
        if (a == 316 && b == 316) {
            const int direction = get_clock_node_direction(child_gid);
            // Without a clock block database the direction is -1, so the pair keeps kind 0.
            if (direction == 0 || direction == 2) kind = 2;
        }
    } else {
        DAX_INTERNAL_ERROR("unsupported family", DAX_RE_KZ_TRD_SOURCE);
    }
    // Kind 0 writes nothing, so slots 2 and 5 are either both set for a hop or both left alone.
    if (kind == 0) return;
    sink.set_min_max_spread(child_hop, 2, dax_re_trd_spread(delay.convert_to_re_spread_wire(odv)));
    // Slot 5 is a tag, not a spread: its first member holds the kind that explains the value in
    // slot 2, and the second is unused and zero.
    sink.set_min_max_spread(child_hop, 5, ROZ_RE_MIN_MAX_SPREAD{static_cast<float>(kind), 0.0f});
}

void DAX_RE_TREE_ANNOTATOR_KZ::store_clock_tree_cell_spreads(const DAX_RE_TREE_NODE* node, DEV_ELEMENT_ENUM a,
                                                             int child_hop, DAX_RE_DELAY_SINK& sink,
                                                             const DSPF_DELAY& delay,
                                                             const std::vector<float>& odv) const
{
    // Written for any element, even without a clock block database; only the location tag in slot
    // 6 depends on the database and the element.
    sink.set_min_max_spread(child_hop, 3, dax_re_trd_spread(delay.convert_to_re_spread_cell(odv)));
    if (!has_clock_block_db()) return;
    // -1 stands for no location. It cannot clash with an encoded one as long as region and plane
    // are not negative.
    float location = -1.0f;
    if (a == 310 || a == 311) {
        location = -1.0f;
    } else if (a == 318) {
        // Start at 0 because a failed position look-up leaves them untouched.
        int x = 0, y = 0;
        get_route_element_xy(node->get_gid(), x, y);
        const float region = static_cast<float>(get_sclk_region_for_xy(x, y));
        const float plane = static_cast<float>(get_clock_node_plane(node->get_gid()));
        // Packs two numbers into one float: region 3 and plane 12 give 300012. They can be told
        // apart while the plane stays within 0 to 99999, and the sum is exact up to 16777216, the
        // limit for consecutive whole numbers in a float.
        location = region * 100000.0f + plane;
    } else if (a == 323 && get_family_enum() == 25) {
        location = -1.0f;
    } else {
        // Other elements get a cell spread but no location tag.
        return;
    }
    sink.set_min_max_spread(child_hop, 6, ROZ_RE_MIN_MAX_SPREAD{3.0f, location});
}

// Works in two passes over the children. The first counts routed children and detects a node that
// feeds its own kind; the second looks up each arc, stores its spreads and waveforms and appends a
// piece. The count must be complete before the second pass, because the scale factor depends on
// it. A node of the BLC kind goes to the visitor instead, and one without counted children is left
// alone.
void DAX_RE_TREE_ANNOTATOR_KZ::evaluate_clock_tree_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                         DAX_RE_DELAY_SINK& sink, DAX_RE_TREE_VISITOR& visitor)
{
    if (node == nullptr || parent == nullptr) DAX_INTERNAL_ERROR("node && parent_node", DAX_RE_KZ_TRD_SOURCE);
    const DEV_ELEMENT_ENUM a = node->get_dev_element();
    const bool clock_global = a == 318 || a == 319 || a == 320;
    bool is_blc = false;
    int crf_count = 0;
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        if (clock_global) {
            // For 318, 319 and 320, a child of the same element marks the whole node as BLC.
            if (child->get_dev_element() == a) {
                is_blc = true;
                continue;
            }
            // Arcs of another data mode do not count towards the fan-out, although the second pass
            // still visits them.
            if (get_trd_data_mode(node->get_gid(), child->get_gid()) != 0) continue;
        }
        if (dax_re_trd_is_routing_gid(child->get_gid())) ++crf_count;
    }
    if (is_blc) {
        // A node may not mix both kinds: the visitor handles the whole node, so counted arcs would
        // get no delay from here.
        if (crf_count > 0) DAX_INTERNAL_ERROR("!(is_blc && is_crf)", DAX_RE_KZ_TRD_SOURCE);
        visitor.add_blc_delay(true);
        return;
    }
    if (crf_count == 0) return;
    // A single fan-out needs no scaling, and the test also keeps crf_count - 2 from going below
    // zero as an index.
    const bool fanout_scaling = crf_count > 1 && uses_kz_crf_flag();
    bool simulate = false;
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        // Stays at its default for a child without table data, and is still appended at the end of
        // the loop.
        DAX_RE_DELAYS piece;
        if (uses_trd_corner()) {
            if (dax_re_trd_is_routing_gid(child->get_gid())) {
                // Not const, since the fan-out scaling may change it. Everything derived from it
                // must come after that step.
                DSPF_DELAY delay = get_trd_delay(node->get_gid(), child->get_gid(), 0, false);
                check_trd_autofill(node->get_gid(), child->get_gid(), delay);
                // A missing value is fatal only where CCT data is required; otherwise has_data()
                // decides whether the arc is used.
                if (delay.get_max_rise() == DSPF_DELAY_NO_DATA && requires_cct_data())
                    dax_re_trd_error("Missing CCT data from " + std::to_string(node->get_gid()) + " to " +
                                     std::to_string(child->get_gid()));
                if (delay.has_data()) {
                    if (fanout_scaling && child->get_dev_element() == 315 &&
                        get_clock_node_type(child->get_gid()) == 0) {
                        if (crf_count > 4)
                            DAX_INTERNAL_ERROR("Don't expect more than 4 fanouts to clock switch box",
                                               DAX_RE_KZ_TRD_SOURCE);
                        // The table starts at a fan-out of two: counts 2, 3 and 4 use entries 0, 1
                        // and 2.
                        const float factor = static_cast<float>(m_sclk_fo_scale[crf_count - 2]);
                        // Done before the piece, the spreads and the waveforms are built, so all
                        // of them see the scaled delay.
                        delay.scale_delays_by_scale_factor(DSPF_DELAY_SCALE_FACTOR::for_delays(factor));
                    }
                    piece = dax_re_trd_piece(delay, dax_re_trd_unateness(delay.get_unateness()));
                    // Fetched before the lock is taken, which keeps the look-ups out of the
                    // critical section.
                    const std::vector<float> eol = get_trd_factors(0, 1);
                    const std::vector<float> psij = get_trd_factors(0, 0);
                    const std::vector<float> odv = get_trd_factors(0, 2);
                    if (eol.size() != 1) DAX_INTERNAL_ERROR("eol_scaling_factors.size() == 1", DAX_RE_KZ_TRD_SOURCE);
                    if (psij.size() != 1)
                        DAX_INTERNAL_ERROR("psij_scaling_factors.size() == 1", DAX_RE_KZ_TRD_SOURCE);
                    if (odv.size() != 1) DAX_INTERNAL_ERROR("odv_scaling_factors.size() == 1", DAX_RE_KZ_TRD_SOURCE);
                    const int hop = child->get_re_hop_index();
                    {
                        // The block limits the lock to the sink writes. Both store helpers rely on
                        // it being held here, and the waveform and slew work below runs without
                        // it.
                        std::lock_guard<std::mutex> lock(dax_re_sparse_spread_mutex());
                        sink.set_min_max_spread(hop, 0, dax_re_trd_spread(delay.convert_to_re_spread(psij)));
                        // Slot 1, the eol spread, is left out for edges that is_clock_edge_pr_able
                        // accepts; slot 0 is written either way.
                        if (!is_clock_edge_pr_able(node, child))
                            sink.set_min_max_spread(hop, 1, dax_re_trd_spread(delay.convert_to_re_spread(eol)));
                        store_clock_tree_wire_spreads(a, child->get_dev_element(), node->get_gid(), child->get_gid(),
                                                      hop, sink, delay, odv);
                        store_clock_tree_cell_spreads(node, a, hop, sink, delay, odv);
                    }
                    // Must come before the detailed arc, which derives the child's slew from the
                    // transient data filled here.
                    set_trd_waveforms(child, delay);
                    if (is_detailed_timing()) {
                        const ROZ_SLEW in = node->get_transient_data().derive_slew(get_vdd(), m_mz_family);
                        const ROZ_SLEW out = child->get_transient_data().derive_slew(get_vdd(), m_mz_family);
                        piece.set_detailed_arc("DSPFD", "", in, out, delay.get_max_rise_cap() * 0.001f,
                                               delay.get_max_fall_cap() * 0.001f);
                    }
                }
            }
        } else if (is_detailed_timing()) {
            // Without a TRD corner no look-up takes place: the piece keeps its default delay and
            // is merely labelled as fixed for detailed reports.
            piece.set_detailed_arc("FIXED", "", ROZ_SLEW(), ROZ_SLEW(), 0.0f, 0.0f);
        }
        // Only a flag, so that the simulation runs once after the loop even if several 279
        // children match, and after all pieces have been appended.
        if (a == 310 && child->get_dev_element() == 279 && !uses_fixed_routing_delays()) simulate = true;
        child->get_transient_data().append_delays(piece);
    }
    if (simulate) {
        // The fixed slew waveform and the driver type are the simulation's inputs, so both are set
        // up before it starts.
        visitor.set_fixed_slew_waveform_if_unset();
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
    }
}

// ---- point to point ----------------------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR_KZ::evaluate_timing_routing_delay(const DAX_RE_TREE_NODE* node)
{
    if (node == nullptr) DAX_INTERNAL_ERROR("node", DAX_RE_KZ_TRD_SOURCE);
    const DEV_ELEMENT_ENUM a = node->get_dev_element();
    // Point-to-point arcs start at a 2465 or at a plova element; a table delay or fallback then
    // needs the child to be of the opposite kind.
    if (a != 2465 && !is_plova_re(a))
        DAX_INTERNAL_ERROR("node_dev_elem == DEV_ELEMENT_B1000A_RE || is_plova_re(node_dev_elem)",
                           DAX_RE_KZ_TRD_SOURCE);
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        DAX_RE_DELAYS piece;
        const DEV_ELEMENT_ENUM b = child->get_dev_element();
        // Arcs that do not cross between the two kinds, such as plova to plova, append a default
        // piece.
        if ((is_plova_re(a) && b == 2465) || (a == 2465 && is_plova_re(b))) {
            // The gid test comes first, so the data mode is queried only for routing gids.
            if (dax_re_trd_is_routing_gid(child->get_gid()) &&
                get_trd_data_mode(node->get_gid(), child->get_gid()) == 2) {
                if (!uses_trd_corner()) DAX_INTERNAL_ERROR("m_use_timing_routing_delays", DAX_RE_KZ_TRD_SOURCE);
                const DSPF_DELAY delay = get_trd_delay(node->get_gid(), child->get_gid(), 2, false);
                check_trd_autofill(node->get_gid(), child->get_gid(), delay);
                if (!delay.has_data())
                    DAX_INTERNAL_ERROR("Unexpected arc going through korvel_p2p_3vio_delay_lookup",
                                       DAX_RE_KZ_TRD_SOURCE);
                // Positive unate by rule here; the table's own unateness is not consulted.
                piece = dax_re_trd_piece(delay, KRB_POS_UNATE);
            } else {
                // No table arc of mode 2: use a wide window instead, with 100 ns for both max
                // delays and zero for both min delays.
                piece = DAX_RE_DELAYS(1e-7f, 1e-7f, 0.0f, 0.0f);
            }
        }
        child->get_transient_data().append_delays(piece);
    }
}

// ---- redundancy and chains ----------------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR_KZ::evaluate_redundancy_chain_delay(const DAX_RE_TREE_NODE* node, DAX_RE_DELAY_SINK& sink)
{
    if (node == nullptr) DAX_INTERNAL_ERROR("node", DAX_RE_KZ_TRD_SOURCE);
    const DEV_ELEMENT_ENUM a = node->get_dev_element();
    // These three start elements also fix the data mode below: 282 and 283 always use mode 4,
    // while 2509 uses 3 or 5.
    if (a != 282 && a != 283 && a != 2509)
        DAX_INTERNAL_ERROR("KZ redundancy queries only possible on MP_MAC_RE, LAB_RE, and REDMUX", DAX_RE_KZ_TRD_SOURCE);
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        DAX_RE_DELAYS piece;
        if (!uses_trd_corner()) {
            child->get_transient_data().append_delays(piece);
            continue;
        }
        int mode = 4;
        // From a 2509 the child decides: a 315 or 318 gives mode 5, anything else mode 3.
        if (a == 2509) mode = child->get_dev_element() == 315 || child->get_dev_element() == 318 ? 5 : 3;
        const DSPF_DELAY delay = get_trd_delay(node->get_gid(), child->get_gid(), mode, false);
        check_trd_autofill(node->get_gid(), child->get_gid(), delay);
        // The no-arc and no-data values are markers, not delays. They have to be caught before the
        // conversion to seconds, which would turn them into ordinary-looking numbers.
        if (delay.get_max_rise() == DSPF_DELAY_NO_ARC)
            dax_re_trd_error("Bad RedCT/ChainCT query: " + std::to_string(node->get_gid()) + " to " +
                             std::to_string(child->get_gid()) + " is not expected.");
        if (delay.get_max_rise() == DSPF_DELAY_NO_DATA) {
            if (uses_trd_lookup_flag())
                dax_re_trd_error("Missing RedCT/ClkRedCT/ChainCT data from " + std::to_string(node->get_gid()) +
                                 " to " + std::to_string(child->get_gid()));
            continue;
        }
        piece = dax_re_trd_piece(delay, KRB_POS_UNATE);
        set_trd_waveforms(child, delay);
        if (mode == 4) {
            if (a == 282 && m_propagate_chainct_min_transitions) {
                // The slew is cached for the step from child to grandchild, so there must be
                // exactly one grandchild; none or several is an error.
                const DAX_RE_TREE_NODE* grandchild = child->get_first_child();
                if (grandchild == nullptr)
                    DAX_INTERNAL_ERROR("Found KORVEL_CHAIN delay with no children! This likely means the top-level "
                                       "LAB carry-in has no top-level port map.",
                                       DAX_RE_KZ_TRD_SOURCE);
                if (grandchild->get_next_sibling() != nullptr)
                    DAX_INTERNAL_ERROR("Found multiple fanouts from ChainCT dest node, but only one is expected",
                                       DAX_RE_KZ_TRD_SOURCE);
                // Picoseconds to nanoseconds with the same 0.6 as the waveforms: 30 ps gives 0.05
                // ns. Unlike the waveforms, the slew carries min transitions as well as max.
                const auto ns = [](float ps) { return static_cast<float>(ps * 1e-12 / 0.6 * 1e9); };
                const ROZ_SLEW slew(ns(delay.get_max_rise_transition()), ns(delay.get_max_fall_transition()),
                                    ns(delay.get_min_rise_transition()), ns(delay.get_min_fall_transition()));
                insert_node_slew_to_rc_slew_cache(node, child, grandchild, sink, slew);
            }
            // The chain spread is max minus min of the unscaled delay, so corner scaling does not
            // enter it. It stays in table units: 50 and 42 give 8, not 8e-12.
            const DSPF_DELAY unscaled = get_trd_delay(node->get_gid(), child->get_gid(), 4, true);
            int x = 0, y = 0;
            get_route_element_xy(node->get_gid(), x, y);
            const int region = get_sclk_region_for_xy(x, y);
            // Taken after the look-ups and the slew cache insert, and held to the end of this
            // block, so it covers just the two spread writes.
            std::lock_guard<std::mutex> lock(dax_re_sparse_spread_mutex());
            sink.set_min_max_spread(child->get_re_hop_index(), 4,
                                    ROZ_RE_MIN_MAX_SPREAD{unscaled.get_max_rise() - unscaled.get_min_rise(),
                                                          unscaled.get_max_fall() - unscaled.get_min_fall()});
            // Slot 7 carries a position rather than a spread: the region and the y of the start
            // node. The region is -1 without a clock block database.
            sink.set_min_max_spread(child->get_re_hop_index(), 7,
                                    ROZ_RE_MIN_MAX_SPREAD{static_cast<float>(region), static_cast<float>(y)});
        }
        child->get_transient_data().append_delays(piece);
    }
}
