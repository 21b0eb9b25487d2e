/*
 * Folds a device's routing elements into a small graph for delay estimation, so that elements
 * sharing one parasitic network, or one liberty binning, share a circuit and its driver nodes. A
 * build first creates nodes by walking each element's net and the internal buffers behind it, then
 * bins the liberty elements, and then connects every circuit's loads to the nodes they drive. Two
 * adapters feed it: one answers device questions from the route info and parasitic data, the other
 * takes classification and liberty data from the tree annotator. Edges and later wire class
 * lookups find nodes by recomputing the same keys used at creation, so they need a finished node
 * pass. The last part estimates the heap the graph takes.
 */
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl/dax/dax_parallel_for.h"

#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl_vune/vune_engine.h"


#include <algorithm>
#include <type_traits>
#include <chrono>

namespace {

constexpr const char* DAX_RE_REDUCED_GRAPH_SOURCE = "vrl/dax/dax_re_reduced_graph";

double dax_graph_seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string dax_graph_elapsed(std::chrono::steady_clock::time_point start)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs", dax_graph_seconds_since(start));
    return text;
}

// The device as the route info and the parasitic data give it.
class DAX_RE_ROUTE_INFO_DEVICE final : public DAX_RE_GRAPH_DEVICE {
public:
    DAX_RE_ROUTE_INFO_DEVICE(const MOLP_ROUTE_INFO* route_info, std::shared_ptr<DSPF_WRAPPER> dspf)
        : m_route_info(route_info), m_dspf(std::move(dspf))
    {
        // The members are tested rather than the parameters because dspf has already been moved
        // from at this point.
        if (m_route_info == nullptr || m_dspf == nullptr)
            DAX_INTERNAL_ERROR("route_info && dspf_wrapper", DAX_RE_REDUCED_GRAPH_SOURCE);
    }
    std::uint32_t get_num_elements() const override { return m_route_info->get_node_count(); }
    unsigned get_global_id(std::uint32_t index) const override
    {
        return m_route_info->get_global_id(static_cast<int>(index));
    }
    int get_element_enum(unsigned gid) const override
    {
        const MOLP_ROUTE_ELEMENT* e = element(gid);
        return e == nullptr ? -1 : static_cast<int>(e->get_element_enum());
    }
    int get_fanout_size(unsigned gid) const override
    {
        const MOLP_ROUTE_ELEMENT* e = element(gid);
        return e == nullptr ? 0 : e->get_fanout_size();
    }
    // Dereferences the element without a test, so gid must be a routing gid with a route element
    // and index must lie below get_fanout_size(gid). That size is 0 where there is no element, so
    // a loop bounded by it never gets here.
    unsigned get_fanout(unsigned gid, int index) const override { return element(gid)->get_fanout(index); }
    int get_fanout_size_incl_purely_redundant_edges(unsigned gid) const override
    {
        const MOLP_ROUTE_ELEMENT* e = element(gid);
        return e == nullptr ? 0 : e->get_fanout_size_incl_purely_redundant_edges();
    }
    unsigned get_fanout_incl_purely_redundant_edges(unsigned gid, int index) const override
    {
        return element(gid)->get_fanout_incl_purely_redundant_edges(index);
    }
    // Linear search over the element's edges that returns the first match, or -1 when the element
    // is missing or does not reach target. The result indexes the list that includes purely
    // redundant edges, the numbering by which matched loads of a net are looked up, so it can't be
    // used with get_fanout.
    int find_fanout_edge_incl_purely_redundant_edges(unsigned gid, unsigned target) const override
    {
        const MOLP_ROUTE_ELEMENT* e = element(gid);
        if (e == nullptr) return -1;
        const int n = e->get_fanout_size_incl_purely_redundant_edges();
        for (int i = 0; i < n; ++i) {
            if (e->get_fanout_incl_purely_redundant_edges(i) == target) return i;
        }
        return -1;
    }
    std::string get_name(unsigned gid) const override { return m_route_info->get_name(gid); }
    DSPF_NET get_compressed_dspf_net(unsigned gid) const override { return m_dspf->get_dspf_net(gid); }
    bool is_internal_buffer_gid(unsigned gid) const override { return m_dspf->is_internal_buffer_gid(gid); }
    std::string get_internal_buffer_string_representation(unsigned gid) const override
    {
        return m_dspf->get_internal_buffer_string_representation(gid);
    }

private:
    // Null for a gid that is not a routing gid, such as an internal buffer's. The size queries
    // then answer 0 and get_element_enum answers -1 instead of asking the route info about it.
    const MOLP_ROUTE_ELEMENT* element(unsigned gid) const
    {
        return dax_net_is_routing_gid(gid) ? m_route_info->get_route_element(gid) : nullptr;
    }
    const MOLP_ROUTE_INFO* m_route_info;
    std::shared_ptr<DSPF_WRAPPER> m_dspf;
};

// The classification the tree annotator's dispatcher gives.
class DAX_RE_ANNOTATOR_CLASSIFICATION final : public DAX_RE_CLASSIFICATION_SOURCE {
public:
    explicit DAX_RE_ANNOTATOR_CLASSIFICATION(DAX_RE_TREE_ANNOTATOR* annotator) : m_annotator(annotator) {}
    int get_family_code() const override { return static_cast<int>(m_annotator->get_family_enum()); }
    // Lets the annotator dispatch the element to a recording visitor and copies what it recorded.
    // Mind the mapping: liberty_driver comes from a nonzero m_simulation_argument, while the
    // visitor's m_liberty_driver becomes evaluates_liberty.
    CLASSIFICATION classify_re(unsigned gid) override
    {
        DAX_RE_TREE_VISITOR_CLASSIFIER classifier;
        m_annotator->accept(gid, element_of(gid), classifier);
        CLASSIFICATION c;
        c.simulated = classifier.m_simulated;
        c.liberty_driver = classifier.m_simulation_argument != 0;
        c.evaluates_liberty = classifier.m_liberty_driver;
        return c;
    }
    bool is_liberty_re(unsigned gid) const override { return m_annotator->is_liberty_re(gid); }
    // The block type, its top-level block's type and the output port of
    // the element's liberty model; the element kind alone where the
    // annotator has no block model of the routing.
    BINNING get_liberty_re_binning_info(unsigned gid) const override
    {
        // With this fallback all liberty elements of one kind get the same key and so collapse
        // into a single node.
        if (m_annotator->get_j4h4_routing() == nullptr || m_annotator->get_wapl_chip() == nullptr)
            return BINNING(static_cast<int>(element_of(gid)), 0, 0);
        const auto [type, top, port] = m_annotator->get_liberty_re_binning_info(gid);
        return BINNING(static_cast<int>(type.value()), static_cast<int>(top.value()), static_cast<int>(port.value()));
    }
    void get_liberty_driver_delay(DAX_RE_DELAYS& delays, float& out_slew_rise, float& out_slew_fall,
                                  float in_slew_rise, float in_slew_fall, unsigned gid, unsigned other_gid) const override
    {
        // The outputs are set before the checks, so an early return leaves default delays and
        // slews of -3e38 rather than the caller's old values.
        delays = DAX_RE_DELAYS();
        out_slew_rise = -3e38f;
        out_slew_fall = -3e38f;
        // Without the block models of liberty routing there is no arc.
        if (m_annotator->get_liberty_timing() == nullptr || m_annotator->get_j4h4_routing() == nullptr ||
            m_annotator->get_wapl_chip() == nullptr)
            return;
        ROZ_SLEW out;
        // The one rise and fall pair fills both halves of the input slew, and only the maximum
        // rise and fall of the result are handed back.
        m_annotator->get_liberty_driver_delay(delays, out,
                                              ROZ_SLEW(in_slew_rise, in_slew_fall, in_slew_rise, in_slew_fall), gid,
                                              other_gid);
        out_slew_rise = out.get_max_rise();
        out_slew_fall = out.get_max_fall();
    }
    bool is_detailed_timing() const override { return m_annotator->is_detailed_timing(); }
    std::string get_timing_model_string() const override { return m_annotator->get_timing_model().get_debug_string(); }

private:
    // Yields element kind 0 when there is no route info, the gid is not a routing gid or no route
    // element is found.
    DEV_ELEMENT_ENUM element_of(unsigned gid) const
    {
        const MOLP_ROUTE_INFO* info = m_annotator->get_molp_route_info();
        const MOLP_ROUTE_ELEMENT* e =
            info != nullptr && dax_net_is_routing_gid(gid) ? info->get_route_element(gid) : nullptr;
        return e == nullptr ? static_cast<DEV_ELEMENT_ENUM>(0) : static_cast<DEV_ELEMENT_ENUM>(e->get_element_enum());
    }
    DAX_RE_TREE_ANNOTATOR* m_annotator;
};

} // namespace

// The returned source keeps the bare annotator pointer without owning it, so the annotator must
// outlive the source.
std::unique_ptr<DAX_RE_CLASSIFICATION_SOURCE> dax_make_annotator_classification_source(DAX_RE_TREE_ANNOTATOR* annotator)
{
    if (annotator == nullptr) DAX_INTERNAL_ERROR("annotator", DAX_RE_REDUCED_GRAPH_SOURCE);
    return std::make_unique<DAX_RE_ANNOTATOR_CLASSIFICATION>(annotator);
}

int dax_net_num_loads(const DSPF_NET& net)
{
    return net.get_num_matched_loads() + net.get_num_unmatched_loads();
}

// Numbers the loads of a net in one sequence, matched loads first and unmatched ones after them.
// With 3 matched loads, index 2 is the last matched load and index 4 is unmatched load 1. The
// index must lie in 0 to dax_net_num_loads(net) - 1; the pair holds the circuit node and the
// switch model.
std::pair<int, short> dax_net_load(const DSPF_NET& net, int index)
{
    const int matched = net.get_num_matched_loads();
    if (index < matched) return net.get_load_circuit_node_and_switch_model(index);
    const DSPF_NET::LOAD& load = net.get_unmatched_load(index - matched);
    return {load.circuit_node, load.switch_model};
}

// Routing gids carry the top bit, and the all-ones value is reserved for "no gid" although it has
// that bit too. So 0x80000005 is a routing gid, while 0x00000005 and 0xFFFFFFFF are not.
bool dax_net_is_routing_gid(unsigned gid)
{
    return gid != 0xFFFFFFFFu && (gid & 0x80000000u) != 0;
}

// Mixes the network address, element kind and model one after the other. The model goes through
// unsigned short, so -1 enters as 65535 instead of being sign-extended over the upper bits.
std::size_t DAX_RE_REDUCED_GRAPH_IMPL::KEY_HASH::operator()(const DRIVER_KEY& k) const
{
    std::size_t h = std::hash<const void*>()(std::get<0>(k));
    h ^= (static_cast<std::size_t>(std::get<1>(k)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    h ^= (static_cast<std::size_t>(static_cast<unsigned short>(std::get<2>(k))) + 0x9e3779b97f4a7c15ull + (h << 6) +
          (h >> 2));
    return h;
}

// Each step multiplies first and then XORs in the next part, so the order of the three binning
// values affects the hash.
std::size_t DAX_RE_REDUCED_GRAPH_IMPL::KEY_HASH::operator()(const DAX_RE_CLASSIFICATION_SOURCE::BINNING& k) const
{
    std::size_t h = static_cast<std::size_t>(static_cast<unsigned>(std::get<0>(k)));
    h = h * 1000003u ^ static_cast<unsigned>(std::get<1>(k));
    h = h * 1000003u ^ static_cast<unsigned>(std::get<2>(k));
    return h;
}

DAX_RE_REDUCED_GRAPH_IMPL::DAX_RE_REDUCED_GRAPH_IMPL(const MOLP_ROUTE_INFO* route_info, VUNE_ENGINE* engine,
                                                     std::shared_ptr<DSPF_WRAPPER> dspf_wrapper)
    : DAX_RE_REDUCED_GRAPH_IMPL(std::make_shared<DAX_RE_ROUTE_INFO_DEVICE>(route_info, std::move(dspf_wrapper)),
                                engine)
{
}

// Without an engine the model count is 0 and the map stays empty; driver keys then use the switch
// models as they are. With an engine the map is sized first, because build_map fills it for that
// number of models.
DAX_RE_REDUCED_GRAPH_IMPL::DAX_RE_REDUCED_GRAPH_IMPL(std::shared_ptr<const DAX_RE_GRAPH_DEVICE> device,
                                                     VUNE_ENGINE* engine)
    : m_device(std::move(device)), m_engine(engine), m_driver_key_to_node(60), m_liberty_key_to_node(60),
      m_gid_to_node(60), m_excluded_gids(60)
{
    if (m_device == nullptr) DAX_INTERNAL_ERROR("device", DAX_RE_REDUCED_GRAPH_SOURCE);
    m_num_models = engine != nullptr ? engine->get_num_switch_models() : 0;
    m_wm_map.reset(static_cast<std::size_t>(m_num_models), -1, -1, false);
    if (engine != nullptr) m_wm_map.build_map(*engine);
}

// Replaces the map taken from the engine by an empty one for num_models models and returns it for
// the caller to fill. Fill it before build_reduced_graph, which checks it for base models and
// derives node keys from it. Changing it after a build would make lookups compute keys other than
// the stored ones.
DAX_WM_MODEL_MAP& DAX_RE_REDUCED_GRAPH_IMPL::reset_wm_model_map(int num_models, bool is_miradonte)
{
    m_num_models = num_models;
    m_wm_map.reset(static_cast<std::size_t>(num_models), -1, -1, is_miradonte);
    return m_wm_map;
}

std::string DAX_RE_REDUCED_GRAPH_IMPL::get_model_name(short model) const
{
    // Checks against the engine's own model count, since m_num_models may have been changed by
    // reset_wm_model_map.
    if (model < 0 || m_engine == nullptr || model >= m_engine->get_num_switch_models()) return "none";
    return m_engine->get_switch_model_name(model);
}

// Builds the identity of a driver node: network address, element kind and a normalized model. With
// fewer than two drivers, or with model -1, the model part stays -1, so any load model leads to
// the net's one node. With two or more, the model is replaced by its base model, or kept if it has
// none. For example, model 7 without a base model gives 7 on a two-driver net but -1 on a
// single-driver net.
DAX_RE_REDUCED_GRAPH_IMPL::DRIVER_KEY DAX_RE_REDUCED_GRAPH_IMPL::get_driver_key(const DSPF_NET& net, int dev_elem,
                                                                                short model) const
{
    short key_model = -1;
    if (model != -1 && net.get_num_drivers() >= 2) {
        short b = model >= 0 && model < m_num_models ? m_wm_map.get_base_model(model) : short(-1);
        if (b == -1) b = model;
        // Reached with a negative value only for a model below -1, since -1 itself was filtered
        // out above.
        if (b < 0) DAX_INTERNAL_ERROR("base_model != -1", DAX_RE_REDUCED_GRAPH_SOURCE);
        // Outside the miradonte case, base models are folded further into one representative, so
        // drivers with different models can end up sharing a node.
        if (b < m_num_models && m_wm_map.is_base_model(b) && !m_wm_map.is_miradonte())
            b = m_wm_map.get_arbitrary_vyy_base_model(b);
        key_model = b;
    }
    return DRIVER_KEY(net.get_network().get(), dev_elem, key_model);
}

int DAX_RE_REDUCED_GRAPH_IMPL::find_node(const DRIVER_KEY& key) const
{
    auto found = m_driver_key_to_node.find(key);
    return found == m_driver_key_to_node.end() ? -1 : found->second;
}

DSPF_NET DAX_RE_REDUCED_GRAPH_IMPL::get_dspf_net(unsigned gid) const
{
    // An excluded gid looks like one without parasitic data, so node lookups, edges and wire
    // classes all treat it alike without testing for exclusion themselves.
    if (m_excluded_gids.count(gid) != 0) return DSPF_NET();
    return m_device->get_compressed_dspf_net(gid);
}

std::string DAX_RE_REDUCED_GRAPH_IMPL::get_gid_string(unsigned gid) const
{
    if (dax_net_is_routing_gid(gid)) return m_device->get_name(gid);
    if (gid != 0xFFFFFFFFu && m_device->is_internal_buffer_gid(gid))
        return m_device->get_internal_buffer_string_representation(gid);
    return std::string();
}

void DAX_RE_REDUCED_GRAPH_IMPL::build_reduced_graph(DAX_RE_TREE_ANNOTATOR* annotator, const std::vector<unsigned>* gids)
{
    std::unique_ptr<DAX_RE_CLASSIFICATION_SOURCE> source = dax_make_annotator_classification_source(annotator);
    build_reduced_graph(*source, gids);
}

// Creates all nodes, then all edges. Expects a graph without circuits, since circuit_gids starts
// empty here and must match m_circuits index for index: entry i lists the gids that share circuit
// i. A null gids means the whole device; a given subset also turns on the detailed debug output.
void DAX_RE_REDUCED_GRAPH_IMPL::build_reduced_graph(DAX_RE_CLASSIFICATION_SOURCE& source,
                                                    const std::vector<unsigned>* gids)
{
    dax_debug_printf("Building RE reduced graph");
    m_wm_has_rows = false;
    // Stops at the first base model found; the flag later decides whether models of loads behind
    // wires are mapped at all.
    for (int m = 0; m < m_num_models && !m_wm_has_rows; ++m) m_wm_has_rows = m_wm_map.is_base_model(static_cast<short>(m));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::vector<unsigned>> circuit_gids;
    std::vector<unsigned> liberty_gids;
    const bool verbose = gids != nullptr;
    if (gids != nullptr) {
        dax_debug_printf("Using a subset containing %d GIDs", static_cast<int>(gids->size()));
        for (unsigned gid : *gids) create_nodes_for_gid(gid, source, circuit_gids, liberty_gids, true);
    } else {
        const std::uint32_t n = m_device->get_num_elements();
        for (std::uint32_t i = 0; i < n; ++i)
            create_nodes_for_gid(m_device->get_global_id(i), source, circuit_gids, liberty_gids, false);
    }
    std::vector<DAX_RE_CLASSIFICATION_SOURCE::BINNING> keys(liberty_gids.size());
    // The binning queries run in parallel, each writing only its own slot of keys, so no lock is
    // needed but the source must allow concurrent calls. Nodes are created serially afterwards,
    // which keeps their numbering in the order of liberty_gids whatever the thread timing.
    dax_parallel_for(std::size_t{0}, liberty_gids.size(),
                     [&](std::size_t i) { keys[i] = source.get_liberty_re_binning_info(liberty_gids[i]); });
    for (std::size_t i = 0; i < liberty_gids.size(); ++i) {
        const unsigned gid = liberty_gids[i];
        const int elem = m_device->get_element_enum(gid);
        auto found = m_liberty_key_to_node.find(keys[i]);
        // The binning is already known, so the gid joins the existing circuit and no node is
        // added.
        if (found != m_liberty_key_to_node.end()) {
            const int node = found->second;
            m_gid_to_node[gid] = node;
            const int c = m_nodes[static_cast<std::size_t>(node)].circuit;
            circuit_gids[static_cast<std::size_t>(c)].push_back(gid);
            CIRCUIT& circuit = m_circuits[static_cast<std::size_t>(c)];
            ++circuit.num_gids;
            // Elements with equal binning must be of one kind, because the circuit stores a single
            // kind for all of them.
            if (elem != circuit.dev_elem) DAX_INTERNAL_ERROR("dev_elem == circuit.dev_elem", DAX_RE_REDUCED_GRAPH_SOURCE);
            continue;
        }
        const int node = static_cast<int>(m_nodes.size());
        m_liberty_key_to_node.emplace(keys[i], node);
        m_gid_to_node[gid] = node;
        CIRCUIT circuit;
        circuit.dev_elem = static_cast<short>(elem);
        // The first gid seen with a binning stands for the whole circuit.
        circuit.gid = gid;
        circuit.num_gids = 1;
        m_circuits.push_back(std::move(circuit));
        circuit_gids.push_back({gid});
        // A liberty circuit has exactly one node, without driver index or switch model, hence the
        // two -1. The circuit was pushed just before, so its index is the size less one.
        m_nodes.push_back({static_cast<int>(m_circuits.size()) - 1, -1, -1});
    }
    if (m_circuits.empty() || m_nodes.empty())
        DAX_INTERNAL_ERROR("No data for delay estimation", DAX_RE_REDUCED_GRAPH_SOURCE);
    dax_debug_printf("%d circuits, %d nodes, %d liberty (%s)", static_cast<int>(m_circuits.size()),
                     static_cast<int>(m_nodes.size()), static_cast<int>(m_liberty_key_to_node.size()),
                     dax_graph_elapsed(start).c_str());
    // Runs in parallel because each call writes only the fanouts and edges of its own circuit,
    // while the node maps are complete and only read from here on.
    dax_parallel_for(std::size_t{0}, m_circuits.size(), [&](std::size_t i) {
        create_edges_for_circuit(static_cast<int>(i), circuit_gids[i], source, verbose);
    });
    long long fanouts = 0, edges = 0, num_gids = 0, gid_fanouts = 0;
    for (const CIRCUIT& c : m_circuits) {
        fanouts += static_cast<long long>(c.fanouts.size());
        edges += static_cast<long long>(c.edges.size());
        num_gids += c.num_gids;
        // Weights the fanouts by the elements sharing the circuit: 12 fanouts shared by 1000 gids
        // count as 12 in fanouts and 12000 in gid_fanouts, which shows how much the reduction
        // saves.
        gid_fanouts += static_cast<long long>(c.fanouts.size()) * c.num_gids;
    }
    dax_debug_printf("%lld fanouts, %lld edges, %lld gids, %lld gid fanouts (%s)", fanouts, edges, num_gids,
                     gid_fanouts, dax_graph_elapsed(start).c_str());
    dax_debug_printf("RE reduced graph memory use: %9llu bytes", static_cast<unsigned long long>(get_memory_usage()));
}

// Walks from g0 through its net and the internal buffers behind it, one circuit per stage, reusing
// circuits that exist already. An element without a net is only collected in liberty_gids, since
// its node needs the binning computed later.
void DAX_RE_REDUCED_GRAPH_IMPL::create_nodes_for_gid(unsigned g0, DAX_RE_CLASSIFICATION_SOURCE& source,
                                                     std::vector<std::vector<unsigned>>& circuit_gids,
                                                     std::vector<unsigned>& liberty_gids, bool verbose)
{
    DSPF_NET net = get_dspf_net(g0);
    if (net.has_data()) {
        int elem = m_device->get_element_enum(g0);
        // Wire model elements get no node of their own; the edge pass looks through them to the
        // elements they drive.
        if (elem == DAX_RE_WIRE_MODEL_ELEMENT) return;
        const int family = source.get_family_code();
        // For these two family codes an element that is not simulated is dropped. Recording it
        // matters beyond this call, as get_dspf_net then hides its net from the edge pass and from
        // get_wire_class.
        if (family == 15 || family == 47) {
            if (!source.classify_re(g0).simulated) {
                m_excluded_gids.insert(g0);
                return;
            }
        }
        unsigned c = g0;
        // A chain of internal buffers is bounded by the net count of the
        // device; a cycle in damaged data must not loop for ever.
        for (int stage = 0; net.has_data() && stage < 64; ++stage) {
            if (net.get_num_drivers() < 1) DAX_INTERNAL_ERROR("ndrivers", DAX_RE_REDUCED_GRAPH_SOURCE);
            // The first driver is enough to recognize a known circuit, because all drivers of a
            // net are registered together when its circuit is created.
            const DRIVER_KEY key = get_driver_key(net, elem, net.get_driver_circuit_node_and_switch_model(0).second);
            const int existing = find_node(key);
            if (existing >= 0) {
                const int ci = m_nodes[static_cast<std::size_t>(existing)].circuit;
                // The head element g0 is listed even when c is an internal buffer further down.
                // The edge pass needs it there, since the matched loads of such a stage are found
                // through the fanout list of the routing element.
                circuit_gids[static_cast<std::size_t>(ci)].push_back(g0);
                CIRCUIT& circuit = m_circuits[static_cast<std::size_t>(ci)];
                ++circuit.num_gids;
                if (circuit.dev_elem != elem) {
                    const std::string text = "dev_elem mismatch " + get_gid_string(circuit.gid) + " " + get_gid_string(c);
                    DAX_INTERNAL_ERROR(text, DAX_RE_REDUCED_GRAPH_SOURCE);
                }
            } else {
                // Classifies c, the gid of this stage, which differs from g0 after the first
                // buffer.
                const DAX_RE_CLASSIFICATION_SOURCE::CLASSIFICATION cls = source.classify_re(c);
                CIRCUIT circuit;
                circuit.dev_elem = static_cast<short>(elem);
                circuit.gid = c;
                circuit.num_gids = 1;
                circuit.has_liberty_driver = cls.liberty_driver;
                m_circuits.push_back(std::move(circuit));
                circuit_gids.push_back({g0});
                const int ci = static_cast<int>(m_circuits.size()) - 1;
                // One node per distinct driver key. Drivers whose models fold to the same key
                // share the first one's node, which keeps that driver's index and its original
                // model.
                for (int i = 0; i < net.get_num_drivers(); ++i) {
                    const auto [cnode, model] = net.get_driver_circuit_node_and_switch_model(i);
                    const DRIVER_KEY key_i = get_driver_key(net, elem, model);
                    const int found = find_node(key_i);
                    if (found < 0) {
                        const int n = static_cast<int>(m_nodes.size());
                        m_driver_key_to_node.emplace(key_i, n);
                        m_nodes.push_back({ci, i, model});
                        if (verbose)
                            dax_debug_printf("node %d, circuit %d: %s (%s)", n, ci, get_gid_string(c).c_str(),
                                             get_model_name(model).c_str());
                        continue;
                    }
                    const NODE& other = m_nodes[static_cast<std::size_t>(found)];
                    const int other_cnode =
                        other.idriver >= 0 && other.idriver < net.get_num_drivers()
                            ? net.get_driver_circuit_node_and_switch_model(other.idriver).first
                            : -1;
                    // Sharing a node is valid only if both drivers sit on the same circuit node of
                    // the network; otherwise one node would stand for two different driving
                    // points.
                    if (cnode != other_cnode) {
                        char text[1024];
                        std::snprintf(text, sizeof text, "Duplicate: %s %s %d %d, %s %s %d %d",
                                      get_gid_string(c).c_str(), get_model_name(model).c_str(), i, cnode,
                                      get_gid_string(m_circuits[static_cast<std::size_t>(other.circuit)].gid).c_str(),
                                      get_model_name(other.driver_model).c_str(), other.idriver, other_cnode);
                        DAX_INTERNAL_ERROR(text, DAX_RE_REDUCED_GRAPH_SOURCE);
                    }
                }
            }
            // The chain goes on through the first unmatched load, taken as the next internal
            // buffer, and ends at a net without internal loads. From here on the element kind is
            // the internal buffer's, which must agree with the kind used in edge and wire class
            // lookups or the keys would not match.
            if (net.get_num_internal_loads() == 0) return;
            c = net.get_unmatched_load(0).gid;
            net = get_dspf_net(c);
            elem = DAX_RE_INTERNAL_BUFFER_ELEMENT;
        }
        return;
    }
    if (source.is_liberty_re(g0)) {
        // Only elements whose liberty model is really evaluated get a node; the others are left
        // out silently.
        if (source.classify_re(g0).evaluates_liberty) liberty_gids.push_back(g0);
    } else if (verbose) {
        dax_debug_printf("WARNING: no DSPF_NET for gid %s", get_gid_string(g0).c_str());
    }
}

// Fills the circuit's loads in compressed form: fanouts[j] is where load j starts in edges, and it
// ends where load j + 1 starts or at the end of edges. With targets {4, 7}, none and {4} for three
// loads, fanouts is 0, 2, 2 and edges is 4, 7, 4.
void DAX_RE_REDUCED_GRAPH_IMPL::create_edges_for_circuit(int ci, const std::vector<unsigned>& gids,
                                                         const DAX_RE_CLASSIFICATION_SOURCE& source, bool verbose)
{
    CIRCUIT& circuit = m_circuits[static_cast<std::size_t>(ci)];
    // The net of the representative gid serves all gids of the circuit, because they share its
    // network.
    const DSPF_NET net = get_dspf_net(circuit.gid);
    int matched = 0;
    int loads = 0;
    if (net.has_data()) {
        matched = net.get_num_matched_loads();
        loads = dax_net_num_loads(net);
    } else if (!gids.empty()) {
        // A liberty circuit has no net, so the fanout count of its first gid sets the number of
        // loads, all of them treated as matched.
        matched = loads = m_device->get_fanout_size_incl_purely_redundant_edges(gids.front());
    }
    const int family = source.get_family_code();
    const bool mz = family == 15 || family == 47;
    circuit.fanouts.assign(static_cast<std::size_t>(loads), 0);
    // Keeps the targets of the current load sorted and free of duplicates, so many gids driving
    // the same node leave one edge. It takes an offset rather than an iterator because an
    // insertion may reallocate edges.
    auto insert_target = [&](std::size_t begin, int target) {
        auto first = circuit.edges.begin() + static_cast<std::ptrdiff_t>(begin);
        auto at = std::lower_bound(first, circuit.edges.end(), target);
        if (at == circuit.edges.end() || *at != target) circuit.edges.insert(at, target);
    };
    for (int j = 0; j < loads; ++j) {
        const std::size_t begin = circuit.edges.size();
        circuit.fanouts[static_cast<std::size_t>(j)] = static_cast<int>(begin);
        const short g = net.has_data() ? dax_net_load(net, j).second : short(-1);
        for (unsigned p : gids) {
            unsigned m;
            if (j < matched) {
                // Gids sharing a circuit may differ in fanout count; one with no edge j adds
                // nothing to this load.
                if (!dax_net_is_routing_gid(p) || j >= m_device->get_fanout_size_incl_purely_redundant_edges(p)) continue;
                m = m_device->get_fanout_incl_purely_redundant_edges(p, j);
                // A negative model means that this stage gives no switch for fanout j, so no edge
                // is made here. get_wire_class likewise moves on to the next buffer stage in that
                // case.
                if (net.has_data() && g < 0) continue;
            } else {
                // An unmatched load comes from the shared net, so every p yields the same m and
                // the repeats vanish in insert_target.
                m = net.get_unmatched_load(j - matched).gid;
            }
            const int m_elem = dax_net_is_routing_gid(m) ? m_device->get_element_enum(m) : DAX_RE_INTERNAL_BUFFER_ELEMENT;
            // The load is a wire without a node, so the edges go to the elements it drives
            // instead, leaving out its purely redundant edges.
            if (dax_net_is_routing_gid(m) && m_elem == DAX_RE_WIRE_MODEL_ELEMENT) {
                const DSPF_NET m_net = get_dspf_net(m);
                const int nf = m_device->get_fanout_size(m);
                for (int o = 0; o < nf; ++o) {
                    const unsigned t = m_device->get_fanout(m, o);
                    const DSPF_NET t_net = get_dspf_net(t);
                    if (!t_net.has_data()) continue;
                    short load_model = g;
                    // In these families the wire's own net tells the model for each of its
                    // fanouts; elsewhere the model of the load that enters the wire is used for
                    // all of them.
                    if (mz && m_net.has_data() && o < dax_net_num_loads(m_net)) load_model = dax_net_load(m_net, o).second;
                    if (!m_wm_map.is_miradonte() && m_wm_has_rows)
                        load_model = m_wm_map.get_arbitrary_vyy_base_model(load_model);
                    if (load_model < 0) DAX_INTERNAL_ERROR("load_model >= 0", DAX_RE_REDUCED_GRAPH_SOURCE);
                    const int node = find_node(get_driver_key(t_net, m_device->get_element_enum(t), load_model));
                    if (node >= 0) {
                        insert_target(begin, node);
                        if (verbose)
                            dax_debug_printf("WM edge circuit %d -> node %d, load: %s", ci, node,
                                             get_model_name(load_model).c_str());
                    } else if (verbose) {
                        dax_debug_printf("WM edge not found circuit %d, load: %s", ci, get_model_name(load_model).c_str());
                    }
                }
                continue;
            }
            const DSPF_NET m_net = get_dspf_net(m);
            int target = -1;
            if (m_net.has_data()) {
                target = find_node(get_driver_key(m_net, m_elem, g));
            } else {
                // A target without a net can only be a liberty element, found by its gid rather
                // than by a driver key.
                auto found = m_gid_to_node.find(m);
                if (found != m_gid_to_node.end()) target = found->second;
            }
            // A missing target is skipped rather than treated as an error; in a subset build, for
            // instance, a load may lie outside the given gids.
            if (target < 0) {
                if (verbose) dax_debug_printf("edge not found circuit %d, load: %s", ci, get_model_name(g).c_str());
                continue;
            }
            insert_target(begin, target);
            if (verbose) dax_debug_printf("edge circuit %d -> node %d, load: %s", ci, target, get_model_name(g).c_str());
        }
    }
    circuit.edges.shrink_to_fit();
}

// Returns the node for gid when driven by other_gid, or its first driver's node when other_gid is
// all ones or gives no usable model. It first finds the switch model on the edge between the two,
// then rebuilds the driver key from it, so the graph must be built beforehand.
int DAX_RE_REDUCED_GRAPH_IMPL::get_wire_class(unsigned gid, unsigned other_gid) const
{
    if (!dax_net_is_routing_gid(gid)) return DAX_ILLEGAL_WIRE_CLASS;
    short c = -1;
    if (other_gid != 0xFFFFFFFFu) {
        DSPF_NET dnet = get_dspf_net(other_gid);
        if (dnet.has_data()) {
            const int e = m_device->find_fanout_edge_incl_purely_redundant_edges(other_gid, gid);
            if (e >= 0) {
                if (e < dax_net_num_loads(dnet)) c = dax_net_load(dnet, e).second;
                // The element may drive this edge only from behind its internal buffers. The same
                // edge index e is tried on each following net until one names a model, with the
                // same limit of 64 stages as in node creation.
                for (int stage = 0; c == -1 && dnet.get_num_internal_loads() > 0 && stage < 64; ++stage) {
                    dnet = get_dspf_net(dnet.get_unmatched_load(0).gid);
                    if (!dnet.has_data()) DAX_INTERNAL_ERROR("dspf_net", DAX_RE_REDUCED_GRAPH_SOURCE);
                    if (e < dax_net_num_loads(dnet)) c = dax_net_load(dnet, e).second;
                }
            }
        }
    }
    const DSPF_NET net = get_dspf_net(gid);
    // No net data, so this is a liberty element or one that has no node; only the gid map can
    // tell.
    if (!net.has_data()) {
        auto found = m_gid_to_node.find(gid);
        return found == m_gid_to_node.end() ? DAX_ILLEGAL_WIRE_CLASS : found->second;
    }
    if (net.get_num_drivers() < 1) return DAX_ILLEGAL_WIRE_CLASS;
    short model = net.get_driver_circuit_node_and_switch_model(0).second;
    // The edge's model is taken only if the net has a driver with exactly that model. With drivers
    // 3 and 5, an edge model of 5 selects 5, while 9 falls back to 3, the first driver's.
    if (c != -1) {
        for (int i = 0; i < net.get_num_drivers(); ++i) {
            if (net.get_driver_circuit_node_and_switch_model(i).second == c) {
                model = c;
                break;
            }
        }
    }
    const int elem = m_device->get_element_enum(gid);
    const int node = find_node(get_driver_key(net, elem, model));
    // A missing node is expected for wire model elements, which never get one, so only other kinds
    // are reported.
    if (node < 0 && elem != DAX_RE_WIRE_MODEL_ELEMENT)
        dax_debug_printf("WARNING: dspf_net exists but no wire class found: %s %s", get_gid_string(gid).c_str(),
                         get_model_name(model).c_str());
    return node;
}

// Here gid names the internal buffer itself, not the element in front of it. The fixed buffer kind
// repeats what node creation stored for stages after the first, so the key matches.
int DAX_RE_REDUCED_GRAPH_IMPL::get_next_internal_buffer_wire_class(unsigned gid, short switch_model) const
{
    const DSPF_NET net = get_dspf_net(gid);
    if (!net.has_data()) return DAX_ILLEGAL_WIRE_CLASS;
    return find_node(get_driver_key(net, DAX_RE_INTERNAL_BUFFER_ELEMENT, switch_model));
}

namespace {

// The heap a block of `bytes` takes: the allocator's header and its
// rounding to 16 bytes, at least its smallest chunk.
std::uint64_t dax_rg_heap_block(std::uint64_t bytes)
{
    // An empty container has allocated nothing, so not even the smallest chunk is counted.
    if (bytes == 0) return 0;
    // Adds an 8-byte header and rounds up to 16: 100 bytes become 112, 25 become 48, and 10 are
    // raised to the minimum of 32.
    return std::max<std::uint64_t>(32, (bytes + 8 + 15) / 16 * 16);
}

// The heap of a hash table: one node per entry (the link, the entry and,
// for hash functions that may throw, the cached hash) and its bucket array.
template <class TABLE>
std::uint64_t dax_rg_table_heap(const TABLE& table)
{
    using FUNCTION = typename TABLE::hasher;
    using KEY = typename TABLE::key_type;
    // KEY_HASH is not declared noexcept, so a table using it is counted with a stored hash in each
    // node, unlike one using a hash that cannot throw.
    constexpr bool cached = !std::is_nothrow_invocable_v<const FUNCTION&, const KEY&>;
    constexpr std::uint64_t node = sizeof(void*) + sizeof(typename TABLE::value_type) + (cached ? sizeof(std::size_t) : 0);
    // Rounds the node to 8 bytes before adding the allocator's share. With 8-byte pointers, an
    // entry of two 4-byte integers and no stored hash takes 16 bytes, so a 32-byte block, and 1000
    // entries take 32000 bytes plus the bucket array.
    return table.size() * dax_rg_heap_block((node + 7) / 8 * 8) + dax_rg_heap_block(table.bucket_count() * sizeof(void*));
}

} // namespace

// Counts capacities rather than sizes, as reserved space takes heap too. The result is an estimate
// for the circuits, nodes and four lookup tables; the switch model map is not included.
std::uint64_t DAX_RE_REDUCED_GRAPH_IMPL::get_memory_usage() const
{
    std::uint64_t bytes = dax_rg_heap_block(m_circuits.capacity() * sizeof(CIRCUIT)) +
                          dax_rg_heap_block(m_nodes.capacity() * sizeof(NODE));
    for (const CIRCUIT& c : m_circuits)
        bytes += dax_rg_heap_block(c.fanouts.capacity() * sizeof(int)) + dax_rg_heap_block(c.edges.capacity() * sizeof(int));
    bytes += dax_rg_table_heap(m_liberty_key_to_node) + dax_rg_table_heap(m_driver_key_to_node) +
             dax_rg_table_heap(m_gid_to_node) + dax_rg_table_heap(m_excluded_gids);
    return bytes;
}
