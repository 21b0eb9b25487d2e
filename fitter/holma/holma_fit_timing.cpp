/*
 * Times the placed or routed design and feeds that timing back to the placer.
 * holma_annotate_fit_timing drops the previous timing, prepares pads and atoms, hands over the
 * routing if there is one, and has the timing facade build and analyse a fresh netlist under
 * temporarily replaced annotation passes. The timing hook starts that build from a quick
 * placement, fits a straight line of delay against tile distance, writes the line's estimates onto
 * the netlist's edges and turns the resulting slacks into criticalities. The fitted line is kept
 * in a file-wide variable, so that the routed call can compare it with real routed delays. Designs
 * with a RAM or DSP terminal outside the described ones stay untimed.
 */
#include "fitter/holma/holma_fit_timing.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_kub/kub_report.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_timing.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_services.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_factory.h"
#include "kfm_msg/msg_post.h"
#include "kfm_msg/msg_registrar.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_dem.h"
#include "vrl/dax/dax_dem_body.h"
#include "vrl/dax/dax_roz_builder_korvel.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_terminal_map.h"
#include "vrl_roz/roz_timing_model.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cctype>
#include <unordered_map>
#include <stdexcept>
#include <vector>

void holma_hand_over_routing_for_timing(FOM::FOREST<int, int>& network)
{
    // Both the forest and the terminal map are emptied before the first early return, so a compile
    // without routing leaves nothing behind from an earlier design.
    network = FOM::FOREST<int, int>();
    ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
    map.clear();
    const GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_CHIP_DB_ENTRY* chip = env != nullptr ? env->get_chip_db_entry() : nullptr;
    const KRB_RE_ROUTING* routed = chip != nullptr ? chip->get_routing() : nullptr;
    if (routed == nullptr) return;
    // The chip keeps route-graph node ids; annotation reads global ids.
    // Routing node -> node of `network` (-1: not handed over yet), by the
    // routing's forest id.
    std::vector<int> at(routed->get_forest().num_node_ids(), -1);
    // The elements that carry terminals, by gid: one pass over the chip's
    // element netlist instead of a search of it for every routing node.
    std::unordered_map<MOLP_GID, KRB_RE_NODE*> element_of;
    // Without an element netlist the map stays empty: the forest is still built, but no terminal
    // is bound to it.
    if (const KRB_RE_NETLIST* elements = chip->get_re_netlist()) {
        element_of.reserve(elements->size());
        for (const auto& [gid, element] : elements->nodes()) element_of.emplace(gid, element.get());
    }
    // Translates a parent's routing id into its node in the new forest. It throws if that parent
    // was not appended yet, because a child can only be attached to a node that already exists.
    const auto handed_over = [&](int id) {
        if (id < 0 || static_cast<std::size_t>(id) >= at.size() || at[static_cast<std::size_t>(id)] < 0)
            throw std::out_of_range("holma_hand_over_routing_for_timing: a parent after its child");
        return at[static_cast<std::size_t>(id)];
    };
    // The loop relies on nodes() giving each parent before its children. A node without a valid
    // parent starts a new tree, and each node's data is its global id.
    for (const KRB_RE_ROUTING_NODE& node : routed->nodes()) {
        const KRB_RE_ROUTING_NODE parent = routed->get_parent(node);
        const MOLP_GID gid = node.get_global_id();
        const int data = static_cast<int>(gid);
        at[static_cast<std::size_t>(node.get_id())] = parent.is_valid()
                                                          ? network.append_child(handed_over(parent.get_id()), data)
                                                          : network.append_root(data);
        // A routing node whose element is not in the element netlist stays in the forest but binds
        // no terminal.
        const auto found = element_of.find(gid);
        if (found == element_of.end() || found->second == nullptr) continue;
        const KRB_RE_NODE* element = found->second;
        // An element can contribute both a source and sinks: its single output terminal, if it has
        // one, is bound as the source, and each input terminal is added as a sink of the same
        // global id.
        if (KRB_ATOM_OTERM* oterm = element->get_single_oterm()) map.bind_source(gid, oterm);
        for (KRB_ATOM_ITERM* iterm : element->get_iterms()) map.add_sink(gid, iterm);
    }
}

namespace {

constexpr unsigned int HOLMA_FIT_TIMING_MSG_IDS[] = {16171};
constexpr MSG_POST_TYPE HOLMA_FIT_TIMING_MSG_TYPES[] = {MSG_POST_WARNING};
// The count of 1 is the length of both arrays above, so a new message needs an entry in each and a
// higher count. The id has to match the one used in holma_msg_fit_not_timed.
MSG_ID_REGISTRAR s_holma_fit_timing_msg_registrar(HOLMA_FIT_TIMING_MSG_IDS, HOLMA_FIT_TIMING_MSG_TYPES, 1, "HOLMA");

} // namespace

namespace {

// A pad that nothing reserved (the design's pins, and pins the fit added,
// such as the complements of differential pins) is a user pin: the family
// builders read that from every pad they time.
void mark_unreserved_pads(const KRB_ATOM_NETLIST* netlist)
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || netlist == nullptr) return;
    for (KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // Only receives the value of the query, which serves to learn whether the pad has a
        // reserved type at all. A pad that has one keeps it; only a pad without one is written.
        int reserved = KRB_ATOM_IO_NOT_RESERVED;
        if (node->is_io_pad() && !lof->get_enum_data(node, LOF_ENUM_IO_RESERVED_TYPE, &reserved))
            lof->set_enum_data(node, LOF_ENUM_IO_RESERVED_TYPE, KRB_ATOM_IO_NOT_RESERVED);
    }
}

} // namespace

namespace {

// The terminals the RAM and DSP block netlists of the parts describe: per
// port type, how many bits.
int holma_described_bits(bool ram, int port, bool input)
{
    // Answers how many bits a port has, counted from index 0, so a terminal is described when its
    // literal index is below the answer. For the RAM's DB_PORT_A_ADDRESS with 14 bits, index 13 is
    // described and index 14 is not.
    struct BITS {
        int port, bits;
    };
    static constexpr BITS ram_inputs[] = {{DB_PORT_A_DATA_IN, 40}, {DB_PORT_A_ADDRESS, 14}, {DB_CLOCK0, 1}};
    static constexpr BITS ram_outputs[] = {{DB_PORT_A_DATA_OUT, 40}, {DB_PORT_B_DATA_OUT, 40}};
    static constexpr BITS dsp_inputs[] = {{DB_DATA_A, 18}, {DB_DATA_B, 18}, {DB_DATA_BY, 18}, {DB_CLOCK0, 1}};
    static constexpr BITS dsp_outputs[] = {{DB_COMB_OUT, 37}};
    auto find = [port](const auto& table) {
        for (const BITS& b : table)
            if (b.port == port) return b.bits;
        // A port missing from the table has 0 bits, so even its index 0 counts as not described.
        return 0;
    };
    return ram ? (input ? find(ram_inputs) : find(ram_outputs)) : (input ? find(dsp_inputs) : find(dsp_outputs));
}

} // namespace

const KRB_ATOM_NODE* holma_fit_timing_untimable_atom(const GANDE_ENV* env, std::string* port)
{
    // A null environment or netlist also gives null, the same answer as a design in which every
    // block can be timed, so callers test the environment themselves.
    KRB_ATOM_NETLIST* netlist = env != nullptr ? env->get_atom_netlist() : nullptr;
    if (netlist == nullptr) return nullptr;
    // Builds the terminal's name for the message: the DB_ prefix is dropped, the rest is put in
    // lower case and a nonzero index is appended. DB_DATA_A with index 18 becomes data_a18, and
    // with index 0 it becomes data_a.
    auto name = [](const std::string& type, unsigned index) {
        std::string text = type.rfind("DB_", 0) == 0 ? type.substr(3) : type;
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return index == 0 ? text : text + std::to_string(index);
    };
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ram() && !atom->is_mac()) continue;
        // Only terminals in use can make a block untimable: inputs that are connected and, below,
        // outputs that have fan-out. The search ends at the first such terminal.
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm->is_connected() &&
                int(iterm->get_literal_index()) >= holma_described_bits(atom->is_ram(), iterm->get_port_type(), true)) {
                if (port != nullptr) *port = name(krb_input_port_type_name(iterm->get_port_type()), iterm->get_literal_index());
                return atom;
            }
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            if (oterm->has_fanout() &&
                int(oterm->get_literal_index()) >= holma_described_bits(atom->is_ram(), oterm->get_port_type(), false)) {
                if (port != nullptr)
                    *port = name(krb_output_port_type_name(oterm->get_port_type()), oterm->get_literal_index());
                return atom;
            }
    }
    return nullptr;
}

bool holma_fit_timing_is_on(const GANDE_ENV* env)
{
    // The walk over the whole atom hierarchy comes last, so it is skipped when a cheaper condition
    // has already settled the answer.
    return env != nullptr && env->muv_is_on() && cfg_is_on("holma_fit_timing", true) &&
           holma_fit_timing_untimable_atom(env) == nullptr;
}

void holma_prepare_timing_netlist_build(GANDE_ENV* env)
{
    // The block timing of the cell pass reads the compile's atoms through
    // the configuration-bit model.
    if (WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle(); bundle != nullptr)
        bundle->set_atom_netlist(env->get_atom_netlist());
    // ENV is dereferenced without a test, so a caller must have checked it, as
    // holma_annotate_fit_timing does. This has to happen before the timing netlist is built, since
    // the builders read the reserved type from the pads.
    mark_unreserved_pads(env->get_atom_netlist());
}

MSG_POST* holma_msg_fit_not_timed(const std::string& atom)
{
    // The caller owns the message and deletes it after posting. The text in ATOM takes the place
    // of %1!s!, and holma_annotate_fit_timing puts both the atom's path and its port there.
    return msg_make_warning(16171,
                            "The fit is not timed -- the timing library has no block timing for the RAM or DSP "
                            "block %1!s!/WHOLMA_FIT_NOT_TIMED",
                            atom);
}

namespace {

// The line the timing-driven placement of this compile last fitted (see
// HOLMA_TIMING_HOOK), for the routed fit's comparison.
struct HOLMA_ESTIMATE_LINE {
    bool fitted = false;
    double base = 0.0;
    double per_tile = 0.0;
};
// Cleared when a timing hook is constructed, set by fit_estimate and read after routing by
// holma_compare_estimate_with_routing. It lives outside the hook because the comparison has no
// access to the hook.
HOLMA_ESTIMATE_LINE s_holma_estimate_line;

// One row of the comparison. The three vectors grow together, with one entry per connection, until
// printing sorts the ratios.
struct HOLMA_ESTIMATE_BUCKET {
    const char* name;
    int low;
    int high; // inclusive; -1: no bound
    std::vector<double> estimate, routed, ratio;
};

// Puts a connection into the first bucket whose range holds VALUE; a value outside every range is
// dropped. ROUTED must not be zero because it is divided by, and the caller skips such
// connections.
void holma_add_to_bucket(std::vector<HOLMA_ESTIMATE_BUCKET>& buckets, int value, double estimate, double routed)
{
    for (HOLMA_ESTIMATE_BUCKET& b : buckets)
        if (value >= b.low && (b.high < 0 || value <= b.high)) {
            b.estimate.push_back(estimate);
            b.routed.push_back(routed);
            b.ratio.push_back(estimate / routed);
            return;
        }
}

void holma_print_buckets(const char* by, std::vector<HOLMA_ESTIMATE_BUCKET>& buckets)
{
    for (HOLMA_ESTIMATE_BUCKET& b : buckets) {
        if (b.ratio.empty()) continue;
        double estimate = 0.0, routed = 0.0;
        for (double v : b.estimate) estimate += v;
        for (double v : b.routed) routed += v;
        // Sorting is needed for the quantiles below. It breaks the match between ratios and the
        // other two vectors, which are only summed and so do not need it.
        std::sort(b.ratio.begin(), b.ratio.end());
        // Takes the nearest rank without interpolating. With 11 ratios the 10% value is entry 1,
        // the median entry 5 and the 90% value entry 9; with one ratio all three are entry 0.
        const auto at = [&](double q) { return b.ratio[std::size_t(q * double(b.ratio.size() - 1) + 0.5)]; };
        const double n = double(b.ratio.size());
        // The first ratio is that of the sums, so slow connections weigh more in it than in the
        // quantiles. Estimates of 100 and 900 ps against routed 200 and 800 ps give 1.00, although
        // the single ratios are 0.50 and 1.13. Dividing by 1000 turns picoseconds into
        // nanoseconds.
        holma_debug_printf("Estimate against routing by %s %s: %d connections, estimate %.3f ns, routed %.3f ns, "
                           "ratio %.2f (connections: median %.2f, 10%% %.2f, 90%% %.2f)",
                           by, b.name, static_cast<int>(b.ratio.size()), estimate / n / 1000.0, routed / n / 1000.0,
                           routed > 0 ? estimate / routed : 0.0, at(0.5), at(0.1), at(0.9));
    }
}

// The placer's estimate of each routed connection (the line at its tile
// distance) against the delay its routing got in the slow corner, by
// distance and by the fan-out of its net: debug lines, for the
// route-quality benchmark.
void holma_compare_estimate_with_routing(const ROZ_NETLIST* netlist)
{
    // Without a line fitted during this compile's placement there is nothing to compare.
    if (!s_holma_estimate_line.fitted || netlist == nullptr) return;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (die == nullptr) return;
    std::vector<HOLMA_ESTIMATE_BUCKET> by_tiles = {
        {"0-1", 0, 1, {}, {}, {}},      {"2-9", 2, 9, {}, {}, {}},     {"10-49", 10, 49, {}, {}, {}},
        {"50-99", 50, 99, {}, {}, {}}, {"100-", 100, -1, {}, {}, {}}};
    std::vector<HOLMA_ESTIMATE_BUCKET> by_fanout = {
        {"1", 1, 1, {}, {}, {}},         {"2-9", 2, 9, {}, {}, {}},         {"10-99", 10, 99, {}, {}, {}},
        {"100-999", 100, 999, {}, {}, {}}, {"1000-", 1000, -1, {}, {}, {}}};
    // Finds an atom's tile coordinates. It fails for a missing atom, for the location index
    // 0xFFFFFFFF and for an index the die does not know, and the connection is then left out.
    auto place = [&](const KRB_ATOM_NODE* atom, int* x, int* y) {
        if (atom == nullptr || atom->get_location_index() == 0xFFFFFFFFu) return false;
        DEV_LOCATION location;
        if (!die->get_location(atom->get_location_index(), location)) return false;
        *x = location.get_x();
        *y = location.get_y();
        return true;
    };
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = netlist->get_edge(id);
        const KRB_ATOM_ITERM* iterm = edge != nullptr ? edge->get_iterm() : nullptr;
        // Connections with a nonzero global type are left out: fit_estimate skips global clock
        // connections because their delay does not depend on distance, and the line would be no
        // fair estimate for them.
        if (iterm == nullptr || iterm->get_global() != 0) continue;
        const KRB_ATOM_OTERM* source = iterm->get_source();
        int sx = 0, sy = 0, dx = 0, dy = 0;
        if (source == nullptr || !place(source->get_node(), &sx, &sy) || !place(iterm->get_node(), &dx, &dy)) continue;
        int delays[4] = {0, 0, 0, 0};
        // Corner 0 is the slow model, the first one holma_annotate_fit_timing passes to the
        // facade. Edges without delays of their own for that corner fall back to their general
        // four, and the largest of the four counts as the routed delay.
        if (edge->has_4_delays_for_corner(0)) edge->get_4_delays_for_corner(0, delays);
        else edge->get_4_delays(delays);
        const double routed = *std::max_element(delays, delays + 4);
        if (routed <= 0) continue;
        const int tiles = std::abs(sx - dx) + std::abs(sy - dy);
        // The same formula as the hook's estimate_delay, but not rounded. A base of 200 ps and 15
        // ps a tile give 350 ps at 10 tiles.
        const double estimate =
            std::max(0.0, s_holma_estimate_line.base + s_holma_estimate_line.per_tile * double(tiles));
        holma_add_to_bucket(by_tiles, tiles, estimate, routed);
        holma_add_to_bucket(by_fanout, source->get_number_of_fanout(), estimate, routed);
    }
    holma_debug_printf("Estimate against routing: the line %.1f ps + %.1f ps a tile against the slow corner",
                       s_holma_estimate_line.base, s_holma_estimate_line.per_tile);
    holma_print_buckets("tiles", by_tiles);
    holma_print_buckets("fan-out", by_fanout);
}

} // namespace

HOLMA_FIT_TIMING_RESULT holma_annotate_fit_timing(GANDE_ENV* env, bool routed)
{
    HOLMA_FIT_TIMING_RESULT result;
    // These are the tests of holma_fit_timing_is_on without the block search, which follows
    // separately because its atom and port are needed for the warning.
    if (env == nullptr || !env->muv_is_on() || !cfg_is_on("holma_fit_timing", true)) return result;
    std::string port;
    if (const KRB_ATOM_NODE* atom = holma_fit_timing_untimable_atom(env, &port)) {
        // Said once, after placement.
        if (!routed) {
            // The routed call finds the same kind of block but returns silently, so the warning
            // does not appear a second time.
            MSG_POST* msg = holma_msg_fit_not_timed(atom->get_string_hpath() + " (its port " + port + ")");
            msg->post();
            delete msg;
        }
        return result;
    }
    GEN_PROFILER bin("HOLMA", routed ? "Post-route timing" : "Post-place timing", "VPR - Other");

    // Placement moved every atom and routing replaced every estimate: the
    // timing of the last call no longer holds.
    env->delete_muv_utility_completely();
    ROZ_MANAGER::get()->delete_roz_netlist();
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint = muv_get_atom_netlist_taint_manager();
    taint->indicate_that_atom_netlist_is_modified();

    holma_prepare_timing_netlist_build(env);
    // The blocks' port maps follow the placement.
    env->run_j4h4_postfit();

    FOM::FOREST<int, int> routing;
    if (routed) holma_hand_over_routing_for_timing(routing);

    CMP_FACADE* cmp = env->get_cmp();
    // The slow model has to stay first: holma_compare_estimate_with_routing reads the delays of
    // corner 0 as the slow corner's.
    std::vector<ROZ_TIMING_MODEL> models{ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL),
                                         ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_FAST_MODEL)};
    // Taken now because the vector is moved into the facade call below and its size cannot be
    // relied on afterwards.
    const std::size_t corners = models.size();
    // Every pass of delay annotation: the library's routing and cell
    // passes with the family's timing-netlist builder.
    const HOLMA_FIT_TIMING_PASSES passes;

    // The passes object above must be alive during this call, and the old facade and netlist must
    // already be gone, so that the design is built anew with the family's builder. The routing is
    // handed in only for a routed design; a placed one gets a null pointer.
    GANDE_MUV_UTILITY* facade = env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, routed ? MUV_ACCESSORIES::POST_FITTING : MUV_ACCESSORIES::POST_SYNTHESIS,
        std::move(models), false, false, false, false, routed ? &routing : nullptr, false, false);
    // A failure here returns the result as it was initialised, with timed false and all counts
    // zero. The timing of the previous call has already been deleted and is not restored.
    if (facade == nullptr || facade->get_had_muv_init_errors()) return result;
    facade->perform_timing_analysis(true);

    const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    if (netlist == nullptr) return result;
    result.timed = true;
    result.nodes = netlist->get_num_live_nodes();
    result.edges = netlist->get_num_live_edges();
    result.corners = corners;
    if (routed) {
        // The routed fit's figures go to the fit report.
        result.summary = holma_summarise_fit_timing(env);
        // Reads the line that placement left in s_holma_estimate_line, so it prints nothing when
        // the placement was not timing-driven.
        holma_compare_estimate_with_routing(netlist);
        KUB_REPORT* report = cmp != nullptr ? cmp->get_report() : nullptr;
        holma_report_fit_timing(result.summary, report != nullptr ? report->get_current_folder() : nullptr);
    }
    holma_debug_printf("Fit timing (%s): %d nodes, %d edges, %d corners", routed ? "routed" : "placed",
                       static_cast<int>(result.nodes), static_cast<int>(result.edges), static_cast<int>(corners));
    return result;
}

namespace {

// Gives the placer delays and criticalities from the compile's timing netlist. The netlist comes
// from time_placement when needs_placed_atoms asks for it; criticalities then fits the line, and
// estimate_delay can answer only after that. The fit and the edge index are cached and renewed
// when the netlist changes.
class HOLMA_TIMING_HOOK : public BOXAL_TIMING_HOOK {
public:
    // Clears the line of an earlier compile so that it cannot enter this one's comparison. The
    // destructor leaves the line alone, which lets the routed fit read it after the hook is gone.
    explicit HOLMA_TIMING_HOOK(GANDE_ENV* env) : m_env(env) { s_holma_estimate_line = HOLMA_ESTIMATE_LINE{}; }
    // The estimation model was set up for this compile: it goes with it.
    ~HOLMA_TIMING_HOOK() override
    {
        // Dropped only if this hook obtained it, so a hook that never fitted a line leaves an
        // existing instance untouched.
        if (m_used_dem) DAX_DEM::drop_instance();
    }
    HOLMA_TIMING_HOOK(const HOLMA_TIMING_HOOK&) = delete;
    HOLMA_TIMING_HOOK& operator=(const HOLMA_TIMING_HOOK&) = delete;

    int estimate_delay(int dx, int dy) override
    {
        // The answer -1 means that there is no estimate; a fitted line never gives a negative
        // delay.
        if (!m_fitted) return -1;
        // DX and DY are added as they come, so they have to be distances without sign. With a base
        // of 150.4 ps and 12.5 ps a tile, 3 and 4 tiles give 237.9, rounded to 238 ps.
        return static_cast<int>(std::lround(std::max(0.0, m_base + m_per_tile * double(dx + dy))));
    }

    // Fills CRITICALITY by net and then by sink, in the order of NETS. On false it is left
    // unchanged and the caller has no timing to go by.
    bool criticalities(const std::vector<KRB_ATOM_NODE*>&, const std::vector<BOXAL_NET>& nets,
                       const std::vector<MOLP_GID>& site_of_atom, const BOXAL_FABRIC& fabric,
                       std::vector<std::vector<float>>& criticality) override
    {
        MUV_ACCESSORIES* muv = muv_get_accessories();
        ROZ_NETLIST* netlist = muv->get_timing_netlist();
        if (m_env == nullptr || !holma_fit_timing_is_on(m_env) || netlist == nullptr) return false;
        // Manhattan distance in tiles between the sites of the net's driver and its sink S. It
        // reads SITE_OF_ATOM rather than the atoms' own locations, so it follows the placement
        // being asked about.
        auto distance = [&](const BOXAL_NET& net, std::size_t s) {
            const MOLP_GID a = site_of_atom[std::size_t(net.driver)];
            const MOLP_GID b = site_of_atom[std::size_t(net.sinks[s].first)];
            return std::abs(fabric.get_x(a) - fabric.get_x(b)) + std::abs(fabric.get_y(a) - fabric.get_y(b));
        };
        // For each new timing netlist, the delay estimation model's estimate
        // of every connection at this placement; a line through them by
        // tile distance is the placer's estimate.
        const std::uint64_t generation = ROZ_MANAGER::get()->get_roz_netlist_generation();
        if (generation != m_generation) {
            // Stored before the fit is tried, so a fit that fails is not repeated at each call but
            // only once a new timing netlist exists.
            m_generation = generation;
            fit_estimate(nets, site_of_atom, fabric, distance);
        }
        if (!m_fitted) return false;
        // The interconnect edge of each connection, in the order of the nets'
        // sinks (null where the connection has none).
        const std::vector<ROZ_EDGE*>& edges = connection_edges(netlist, generation, nets);
        // The connections take the estimates of this placement, and the
        // analysis follows.
        std::size_t c = 0;
        // The counter c runs over all sinks of all nets in the same order as connection_edges
        // does. It advances in the loop header, so skipping a missing edge keeps the two in step.
        for (const BOXAL_NET& net : nets)
            for (std::size_t s = 0; s < net.sinks.size(); ++s, ++c) {
                if (edges[c] == nullptr) continue;
                // The full distance goes in as DX with DY zero, which is enough because
                // estimate_delay only uses their sum.
                const int delay = estimate_delay(distance(net, s), 0);
                muv->annotate_edge_delay(edges[c], delay, delay);
            }
        // Has to follow the loop above: the slacks read below must come from the delays of this
        // placement.
        muv->run_timing_analysis(0, true, 0, 1);
        criticality.assign(nets.size(), {});
        c = 0;
        for (std::size_t n = 0; n < nets.size(); ++n) {
            criticality[n].assign(nets[n].sinks.size(), 0.0f);
            for (std::size_t s = 0; s < nets[n].sinks.size(); ++s, ++c) {
                const ROZ_EDGE* edge = edges[c];
                // A sink without an edge, or with the largest int as its slack, has no usable
                // slack and keeps the criticality 0 set above.
                if (edge == nullptr || edge->get_wc_slack() == std::numeric_limits<int>::max()) continue;
                // The less slack, the closer to 1: a slack ratio of 0.25 gives 0.75, a negative
                // one is held at 1 and one above 1 gives 0.
                criticality[n][s] = std::clamp(1.0f - edge->get_slack_ratio(), 0.0f, 1.0f);
            }
        }
        return true;
    }

    // The design is timed from a quick placement before the main one (a
    // PLL included: it sits on a site whose block times it).
    bool needs_placed_atoms() override
    {
        // Once a timing netlist exists the answer is false, so the quick placement is not asked
        // for again.
        return holma_fit_timing_is_on(m_env) && muv_get_accessories()->get_timing_netlist() == nullptr;
    }

    bool time_placement() override
    {
        const int errors = holma_count_error_messages();
        holma_annotate_fit_timing(m_env, false);
        // Success means that annotation added no error message. The returned result, with its
        // timed flag, is not looked at.
        return holma_count_error_messages() == errors;
    }

private:
    // The interconnect edge of each of the nets' connections (sinks in
    // order), null where the timing netlist has none; where two edges end at
    // one terminal, the first in edge order. The terminal-to-edge index is
    // made once per timing netlist; the connections are matched again only
    // when the nets are not those of the last call.
    const std::vector<ROZ_EDGE*>& connection_edges(const ROZ_NETLIST* netlist, std::uint64_t generation,
                                                   const std::vector<BOXAL_NET>& nets)
    {
        // The pointer alone is not enough, since a new netlist can be allocated at the address of
        // a deleted one. Generation and edge counts reveal that case as well as edges added or
        // removed.
        if (netlist != m_index_netlist || generation != m_index_generation ||
            netlist->get_num_edges() != m_index_edges || netlist->get_num_live_edges() != m_index_live_edges) {
            m_index_netlist = netlist;
            m_index_generation = generation;
            m_index_edges = netlist->get_num_edges();
            m_index_live_edges = netlist->get_num_live_edges();
            m_edge_of.clear();
            m_edge_of.reserve(m_index_edges);
            for (std::size_t id = 0; id < m_index_edges; ++id)
                if (ROZ_EDGE* edge = netlist->get_edge(id); edge != nullptr && edge->get_iterm() != nullptr)
                    m_edge_of.emplace(edge->get_iterm(), edge);
            // Forces the matching below to run again, because the stored connection edges still
            // point into the previous index.
            m_sinks.clear();
        }
        std::size_t count = 0;
        bool same = true;
        for (const BOXAL_NET& net : nets)
            for (const auto& sink : net.sinks) {
                // The size test comes before the access, as the new list may be longer than the
                // old one. Counting goes on after a mismatch because the total sizes the vectors
                // below.
                same = same && count < m_sinks.size() && m_sinks[count] == sink.second;
                ++count;
            }
        // The count must match too: if the last call had five sinks and this one has just the
        // first three, every comparison succeeds but the old result is two entries too long.
        if (same && count == m_sinks.size()) return m_connection_edges;
        m_sinks.clear();
        m_sinks.reserve(count);
        for (const BOXAL_NET& net : nets)
            for (const auto& sink : net.sinks) m_sinks.push_back(sink.second);
        m_connection_edges.assign(count, nullptr);
        for (std::size_t c = 0; c < count; ++c)
            if (auto it = m_edge_of.find(m_sinks[c]); it != m_edge_of.end()) m_connection_edges[c] = it->second;
        return m_connection_edges;
    }

    // Fits delay against tile distance by least squares, using the estimation model's answer for
    // each usable connection. If the model is not available or the points do not determine a line,
    // m_fitted stays false and the hook gives no estimates.
    template <class DISTANCE>
    void fit_estimate(const std::vector<BOXAL_NET>& nets, const std::vector<MOLP_GID>& site_of_atom,
                      const BOXAL_FABRIC& fabric, const DISTANCE& distance)
    {
        m_fitted = false;
        auto* dem = dynamic_cast<DAX_DEM_BODY*>(DAX_DEM::get_instance(m_env->get_cmp(), 0));
        if (dem != nullptr && dem->get_atom_netlist() != m_env->get_atom_netlist()) {
            // Made for an earlier compile of the process.
            DAX_DEM::drop_instance();
            dem = dynamic_cast<DAX_DEM_BODY*>(DAX_DEM::get_instance(m_env->get_cmp(), 0));
        }
        if (dem == nullptr) return;
        m_used_dem = true;
        // CONNECTIONS and OF are filled together, so one index leads to the sink terminal and to
        // its net and sink number. The same index identifies the connection when the model is
        // queried.
        std::vector<KRB_ATOM_ITERM*> connections;
        std::vector<std::pair<const BOXAL_NET*, std::size_t>> of;
        for (const BOXAL_NET& net : nets)
            for (std::size_t s = 0; s < net.sinks.size(); ++s) {
                connections.push_back(net.sinks[s].second);
                of.emplace_back(&net, s);
            }
        // The cache is switched on for exactly this list and off again after the loop. The loop
        // skips connections with continue and never returns, so the switch-off is always reached.
        dem->enable_netlist_cache(connections, true, nullptr);
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        // The model's answers by tile distance, for the debug line below.
        constexpr int bucket_low[] = {0, 2, 10, 50, 100};
        double bucket_sum[5] = {0, 0, 0, 0, 0};
        int bucket_count[5] = {0, 0, 0, 0, 0};
        for (std::size_t i = 0; i < connections.size(); ++i) {
            // A connection on a global network (a clock's) takes that
            // network's delay wherever its ends lie: it says nothing of
            // what a tile of routing costs.
            if (const KRB_ATOM_ITERM* sink = connections[i];
                sink != nullptr && sink->get_global() != KRB_ATOM_ITERM_GLOBAL_TYPE_NONE &&
                sink->get_global() != KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK)
                continue;
            const BOXAL_NET& net = *of[i].first;
            const MOLP_GID a = site_of_atom[std::size_t(net.driver)];
            const MOLP_GID b = site_of_atom[std::size_t(net.sinks[of[i].second].first)];
            const int ax = fabric.get_x(a), ay = fabric.get_y(a), bx = fabric.get_x(b), by = fabric.get_y(b);
            DAX_DEM_DELAY d;
            if (!dem->get_ic_delay_for_placer(&d, nullptr, static_cast<int>(i), ax, ay, ax, ay, 0, bx, by, bx, by, 0,
                                              0, false))
                continue;
            // The slower of rise and fall, converted from seconds to picoseconds: 3.5e-10 becomes
            // 350.
            const double y = 1e12 * std::max(d.max_rise, d.max_fall);
            if (!std::isfinite(y) || y <= 0) continue;
            const double x = distance(net, of[i].second);
            // Starts at the last bucket and steps down while the distance is below its lower
            // bound. A distance of 30 passes 100 and 50 and stops at the bucket that starts at 10.
            int bucket = 4;
            while (bucket > 0 && x < bucket_low[bucket]) --bucket;
            bucket_sum[bucket] += y;
            ++bucket_count[bucket];
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        dem->disable_netlist_cache();
        // Zero when all connections have the same distance, in which case no slope can be
        // determined and the division below must not happen.
        const double spread = n * sxx - sx * sx;
        m_fitted = n >= 2 && spread > 0;
        if (m_fitted) {
            // Distances 2 and 10 with delays 130 and 210 ps give a spread of 64, a slope of 640 /
            // 64 = 10 ps a tile and a base of (340 - 120) / 2 = 110 ps. The floor of 1 ps keeps a
            // longer connection from being estimated as faster than a shorter one.
            m_per_tile = std::max(1.0, (n * sxy - sx * sy) / spread);
            // Computed from the slope after its floor was applied, so the line still passes
            // through the mean point unless the base itself is raised to zero.
            m_base = std::max(0.0, (sy - m_per_tile * sx) / n);
            s_holma_estimate_line = {true, m_base, m_per_tile};
        }
        holma_debug_printf("Timing-driven estimate: %.1f ps + %.1f ps a tile over %d connections", m_base, m_per_tile,
                           static_cast<int>(n));
        for (int b = 0; b < 5; ++b)
            if (bucket_count[b] > 0)
                holma_debug_printf("Timing-driven estimate: the model gives %.3f ns on average at %d tiles or more "
                                   "(%d connections)",
                                   bucket_sum[b] / bucket_count[b] / 1000.0, bucket_low[b], bucket_count[b]);
    }

    GANDE_ENV* m_env;
    std::uint64_t m_generation = 0;
    bool m_fitted = false;
    double m_base = 0.0, m_per_tile = 1.0;
    bool m_used_dem = false;
    // Together with the next three members this is the key of the edge index. The pointer is only
    // compared and never followed, so it may outlive its netlist.
    const ROZ_NETLIST* m_index_netlist = nullptr;
    std::uint64_t m_index_generation = 0;
    std::size_t m_index_edges = 0;
    std::size_t m_index_live_edges = 0;
    std::unordered_map<const KRB_ATOM_ITERM*, ROZ_EDGE*> m_edge_of;
    // The sinks of the last matching, entry by entry parallel to m_connection_edges. The edges
    // themselves belong to the timing netlist.
    std::vector<const KRB_ATOM_ITERM*> m_sinks;
    std::vector<ROZ_EDGE*> m_connection_edges;
};

} // namespace

BOXAL_TIMING_HOOK* holma_create_timing_hook(GANDE_ENV* env) { return new HOLMA_TIMING_HOOK(env); }

struct HOLMA_FIT_TIMING_PASSES::SAVED {
    DAX_ANNOTATION_PASSES passes;
};

// The current passes are saved before the body replaces them. The setting is shared, so nested
// objects have to be destroyed in reverse order of creation, or an inner set of passes would be
// put back last.
HOLMA_FIT_TIMING_PASSES::HOLMA_FIT_TIMING_PASSES() : m_saved(new SAVED{dax_get_annotation_passes()})
{
    // Starts from the library's passes rather than the current ones, so replacements made earlier
    // do not leak into the fit's timing. Only the netlist builder is changed.
    DAX_ANNOTATION_PASSES passes = dax_get_library_annotation_passes();
    passes.m_roz_builder = [](DAX_ROZ_BUILDER::FAMILY_KIND kind,
                              const DAX_ROZ_BUILDER_RECORD* record) -> DAX_ROZ_BUILDER* {
        // KORVEL has its own builder, and every other family kind gets the Miradonte one. The
        // record is dereferenced in both cases and must not be null.
        if (kind == DAX_ROZ_BUILDER::KORVEL) return dax_create_korvel_roz_builder(*record);
        return new DAX_ROZ_BUILDER_MIRADONTE(*record);
    };
    dax_set_annotation_passes(passes);
}

HOLMA_FIT_TIMING_PASSES::~HOLMA_FIT_TIMING_PASSES()
{
    dax_set_annotation_passes(m_saved->passes);
    delete m_saved;
}
