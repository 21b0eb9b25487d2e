/*
 * Builds the parasitic net of one routing element on request. A gid is first placed on its wire by
 * layout_of (wire kind, length, and whole, near or far half), then make_net takes the RC ladder
 * for that shape and adds drivers, matched loads and, on a near half, the internal buffer. Ladders
 * live in m_shapes, the only state that changes here after construction, guarded by m_mutex and
 * shared by the nets of one shape. Gids without a wire kind fall through every path to an empty or
 * negative answer.
 */
#include "vlg_dspf/dspf_wrapper.h"

#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl_vune/vune_model_data.h"

#include <algorithm>

namespace {

const char* const DSPF_WRAPPER_SOURCE = "platform/vlg_dspf/dspf_wrapper";
// Bit 30 beside the router bit marks an internal buffer's gid.
constexpr std::uint32_t DSPF_BUFFER_BITS = 0xC0000000u;

} // namespace

std::shared_ptr<DSPF_WRAPPER> DSPF_WRAPPER::create(const std::string& part, const std::string& routing_corner)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part);
    if (die == nullptr) return nullptr;
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE) && !die->load(MOLP_DIE_DATA_ROUTE, "")) return nullptr;
    try {
        const VUNE_MODEL_DATA models =
            VUNE_MODEL_DATA::read(DEV_JSON_DOCUMENT::read_file(molp_description_path(part, ".vune.json")));
        std::vector<std::string> names;
        // A model's position in this list becomes its id in every net, so the order of the file's
        // models must be kept.
        for (const VUNE_SWITCH_MODEL& model : models.models) names.push_back(model.name);
        const DEV_JSON_DOCUMENT document = DEV_JSON_DOCUMENT::read_file(molp_description_path(part, ".dspf.json"));
        auto data = std::make_shared<const DSPF_WIRE_DATA>(DSPF_WIRE_DATA::read(document, names));
        const nlohmann::json::json_pointer root;
        if (data->part != part) document.fail(root / "part", "the file holds the nets of part \"" + data->part + "\"");
        // Checked before the constructor runs, because there an unknown corner is an internal
        // error, while here it is reported as an error in the user's file.
        if (data->find_corner(routing_corner) == nullptr)
            document.fail(root / "routing_corners", "no routing corner \"" + routing_corner + "\"");
        return std::make_shared<DSPF_WRAPPER>(die->get_route_info(), data, names, routing_corner);
    } catch (const DEV_DESCRIPTION_ERROR& error) {
        molp_post_description_error(error);
        return nullptr;
    }
}

std::shared_ptr<DSPF_WRAPPER> DSPF_WRAPPER::create(int device, const std::string& routing_corner)
{
    const std::string part = DEV_PART_MANAGER().find_part_of_device(static_cast<DEV_DEVICE_ENUM>(device));
    if (part.empty())
        MSG_INTERNAL_ERROR::report("a part is on device " + std::to_string(device), "DSPF", DSPF_WRAPPER_SOURCE, __LINE__);
    return create(part, routing_corner);
}

DSPF_WRAPPER::DSPF_WRAPPER(const MOLP_ROUTE_INFO* route_info, std::shared_ptr<const DSPF_WIRE_DATA> data,
                           const std::vector<std::string>& model_names, const std::string& routing_corner)
    : m_route_info(route_info), m_data(std::move(data))
{
    // The route info is held as a plain pointer and is not owned, so the routing graph must
    // outlive the wrapper.
    if (m_route_info == nullptr || m_data == nullptr)
        MSG_INTERNAL_ERROR::report("route_info && data", "DSPF", DSPF_WRAPPER_SOURCE, __LINE__);
    const DSPF_ROUTING_CORNER* corner = m_data->find_corner(routing_corner);
    if (corner == nullptr)
        MSG_INTERNAL_ERROR::report("Unknown routing corner " + routing_corner, "DSPF", DSPF_WRAPPER_SOURCE, __LINE__);
    m_corner = *corner;
    // Ids are stored as short, so the loop stops at 32768 names and the highest id is 32767. If a
    // name occurs twice, emplace keeps the first position. A name past the limit is looked up as
    // -1, like an unknown one.
    for (std::size_t i = 0; i < model_names.size() && i < 32768; ++i) {
        m_model_ids.emplace(model_names[i], static_cast<short>(i));
    }
}

short DSPF_WRAPPER::model_id(const std::string& name) const
{
    const auto it = m_model_ids.find(name);
    return it == m_model_ids.end() ? static_cast<short>(-1) : it->second;
}

// Sets both marker bits and keeps the wire's node number in the low 30 bits, so node 5 gives
// 0xC0000005. The wire is found again by clearing both bits and passing the rest to
// molp_router_gid. Nothing here checks that the wire has a buffer; is_internal_buffer_gid does
// that.
std::uint32_t DSPF_WRAPPER::get_internal_buffer_gid(std::uint32_t wire_gid)
{
    return (wire_gid & ~DSPF_BUFFER_BITS) | DSPF_BUFFER_BITS;
}

const DSPF_WIRE_KIND* DSPF_WRAPPER::kind_of(std::uint32_t wire_gid, int* length) const
{
    if (!molp_is_router_id(wire_gid)) return nullptr;
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(wire_gid);
    if (element == nullptr) return nullptr;
    // A length below 1 counts as one tile, so the ladder and tap arithmetic always has a last
    // tile. The output is written only when an element was found.
    if (length) *length = std::max(1, element->get_length());
    return m_data->find_kind(element->get_element_enum());
}

bool DSPF_WRAPPER::has_buffer(const DSPF_WIRE_KIND& kind, int length) const
{
    // A minimum length of 0 means the kind has no internal buffer at any length.
    return kind.buffer_min_length > 0 && length >= kind.buffer_min_length;
}

// The two marker bits alone are not enough: the wire under them must exist, have a kind and be
// long enough to be split. Callers can therefore strip the bits without further checks once this
// returns true.
bool DSPF_WRAPPER::is_internal_buffer_gid(std::uint32_t gid) const
{
    if (gid == MOLP_ILLEGAL_GID || (gid & DSPF_BUFFER_BITS) != DSPF_BUFFER_BITS) return false;
    int length = 0;
    const std::uint32_t wire = molp_router_gid(gid & ~DSPF_BUFFER_BITS);
    const DSPF_WIRE_KIND* kind = kind_of(wire, &length);
    return kind != nullptr && has_buffer(*kind, length);
}

std::string DSPF_WRAPPER::get_internal_buffer_string_representation(std::uint32_t gid) const
{
    if (!is_internal_buffer_gid(gid)) return std::string();
    return m_route_info->get_name(molp_router_gid(gid & ~DSPF_BUFFER_BITS)) + "~IBUF";
}

bool DSPF_WRAPPER::is_from_mcf(std::uint32_t gid) const
{
    // A buffer's gid has no wire kind of its own, so the question is put to the wire it sits on
    // and both halves get the same variant.
    const std::uint32_t wire = is_internal_buffer_gid(gid) ? molp_router_gid(gid & ~DSPF_BUFFER_BITS) : gid;
    const DSPF_WIRE_KIND* kind = kind_of(wire, nullptr);
    return kind != nullptr && kind->mcf_c_scale > 0.0;
}

DSPF_NET DSPF_WRAPPER::get_dspf_net(std::uint32_t gid) const
{
    return make_net(gid, is_from_mcf(gid) ? MCF : PLAIN);
}

DSPF_NET DSPF_WRAPPER::get_non_mcf_dspf_net(std::uint32_t gid) const
{
    return make_net(gid, PLAIN);
}

DSPF_NET DSPF_WRAPPER::get_rpi_dspf_net(std::uint32_t gid) const
{
    const DSPF_WIRE_KIND* kind = kind_of(gid, nullptr);
    if (kind != nullptr && kind->rpi_r_scale > 0.0) return make_net(gid, RPI);
    return get_dspf_net(gid);
}

int DSPF_WRAPPER::get_num_srams(std::uint32_t gid) const
{
    if (kind_of(gid, nullptr) == nullptr) return 0;
    // Counted over the fan-outs with redundant edges included, the same list make_net walks, so
    // load numbers agree between the two.
    return 2 * m_route_info->get_route_element(gid)->get_fanout_size_incl_purely_redundant_edges();
}

int DSPF_WRAPPER::get_sram_index(std::uint32_t gid, int load, int bit) const
{
    if (bit < 0 || bit > 1 || load < 0 || 2 * load + bit >= get_num_srams(gid)) return -1;
    // The result is 1-based. Load 3, bit 1 gives 2 * 3 + 1 + 1 = 8, which needs at least four
    // matched loads; with three, 7 is not below 6 and the answer is -1.
    return 2 * load + bit + 1;
}

int DSPF_WRAPPER::get_num_rc_shapes() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return static_cast<int>(m_shapes.size());
}

std::shared_ptr<const VUNE_RC_NETWORK> DSPF_WRAPPER::shape(const DSPF_WIRE_KIND& kind, int length, HALF half,
                                                           VARIANT variant, int segments) const
{
    // The segment count is left out of the key because it follows from the kind, length and half.
    // Corner and temperature data are fixed for the wrapper's life and need no place in it either.
    const auto key = std::make_tuple(static_cast<int>(kind.element), length, static_cast<int>(half),
                                     static_cast<int>(variant));
    {
        std::shared_lock<std::shared_mutex> read(m_mutex);
        const auto found = m_shapes.find(key);
        if (found != m_shapes.end()) return found->second;
    }
    // A shared lock cannot be upgraded, so another thread may have made the shape between the two
    // locks. The slot is looked at again under the exclusive lock, which keeps one ladder and one
    // index per shape.
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    std::shared_ptr<const VUNE_RC_NETWORK>& slot = m_shapes[key];
    if (slot) return slot;
    auto network = std::make_shared<VUNE_RC_NETWORK>();
    // RPI changes only resistance and MCF only capacitance; an RPI net therefore carries the plain
    // capacitance even if its kind has MCF data.
    const double r_scale = m_corner.r_scale * (variant == RPI ? kind.rpi_r_scale : 1.0);
    const double c_scale = m_corner.c_scale * (variant == MCF ? kind.mcf_c_scale : 1.0);
    const double r = kind.r_per_tile / kind.segments_per_tile * r_scale;
    const double c = kind.c_per_tile / kind.segments_per_tile * c_scale;
    // A ladder of pi sections: nodes 1 .. segments + 1.
    network->num_nodes = segments + 2;
    std::vector<double> caps(static_cast<std::size_t>(segments + 2), 0.0);
    // Each section puts half its capacitance at either end, so inner nodes collect a full c and
    // the two end nodes half. Three segments give nodes 1 to 4 with c/2, c, c, c/2, which adds up
    // to 3c. Node 0 is the ground side of the capacitors, hence segments + 2 nodes.
    for (int k = 1; k <= segments; ++k) {
        network->resistors.push_back({static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k + 1), static_cast<float>(r)});
        caps[static_cast<std::size_t>(k)] += 0.5 * c;
        caps[static_cast<std::size_t>(k + 1)] += 0.5 * c;
    }
    for (int k = 1; k <= segments + 1; ++k) {
        network->capacitors.push_back({static_cast<std::uint16_t>(k), 0, static_cast<float>(caps[static_cast<std::size_t>(k)])});
    }
    network->temperature_coefficient = m_data->temperature_coefficient;
    network->reference_temperature = m_data->reference_temperature;
    // The slot was already inserted above, so the size counts this shape and the first one gets
    // index 0.
    network->rc_data_index = static_cast<int>(m_shapes.size()) - 1;
    slot = network;
    return slot;
}

bool DSPF_WRAPPER::layout_of(std::uint32_t gid, LAYOUT& layout) const
{
    const bool buffer_gid = is_internal_buffer_gid(gid);
    layout.wire = buffer_gid ? molp_router_gid(gid & ~DSPF_BUFFER_BITS) : gid;
    layout.length = 1;
    layout.kind = kind_of(layout.wire, &layout.length);
    if (layout.kind == nullptr) return false;
    layout.element = m_route_info->get_route_element(layout.wire);
    layout.per_tile = layout.kind->segments_per_tile;
    layout.total = layout.length * layout.per_tile;
    layout.half = buffer_gid ? FAR : has_buffer(*layout.kind, layout.length) ? NEAR : WHOLE;
    // The split falls on a tile boundary, rounded down. With 5 tiles of 2 segments, total is 10
    // and middle is 4: the near half covers 0 to 4 and the far half 4 to 10, giving 4 and 6
    // segments.
    layout.middle = (layout.length / 2) * layout.per_tile;
    layout.first = layout.half == FAR ? layout.middle : 0;
    layout.last = layout.half == NEAR ? layout.middle : layout.total;
    // A buffered wire of one tile has its middle at 0, which would leave the near half without a
    // segment; it gets one so that the ladder still has two ends.
    layout.segments = std::max(layout.last - layout.first, 1);
    const std::uint16_t max_nodes = 0xFFFE;
    if (layout.segments + 2 > max_nodes)
        MSG_INTERNAL_ERROR::report("wire fits 16-bit nodes", "DSPF", DSPF_WRAPPER_SOURCE, __LINE__);
    return true;
}

bool DSPF_WRAPPER::get_dspf_net_load_sram_indices(std::uint32_t gid, int index, std::pair<int, int>& bits) const
{
    LAYOUT layout;
    if (!layout_of(gid, layout)) return false;
    // The shape is made as get_dspf_net makes it: shapes are numbered in
    // the order they are first asked for.
    shape(*layout.kind, layout.length, layout.half, is_from_mcf(gid) ? MCF : PLAIN, layout.segments);
    // Tested only after the shape was made, since get_dspf_net makes it whatever index is asked
    // for later.
    if (index < 0 || index >= layout.element->get_fanout_size_incl_purely_redundant_edges()) return false;
    bits = get_connection_sram_indices(layout.wire, layout.element->get_fanout_incl_purely_redundant_edges(index));
    return true;
}

DSPF_NET DSPF_WRAPPER::make_net(std::uint32_t gid, VARIANT variant) const
{
    LAYOUT layout;
    if (!layout_of(gid, layout)) return DSPF_NET();
    const auto& [wire, length, kind, element, half, per_tile, total, middle, first, last, segments] = layout;
    DSPF_NET net(shape(*kind, length, half, variant, segments), gid);

    // Drivers at node 1.
    if (half == FAR) {
        // The far half is driven by the buffer alone; the wire's fan-ins drive the near half.
        net.m_drivers.emplace_back(1, model_id(kind->buffer_model));
    } else {
        // The fan-ins straight from the graph's edge array; neighbours are
        // mostly of one kind, whose model is looked up once.
        const auto last_fanin = m_route_info->end_fanin_gids(wire);
        MOLP_ELEMENT last_from = 0;
        bool any = false;
        for (auto at = m_route_info->begin_fanin_gids(wire); at != last_fanin; ++at) {
            const MOLP_ELEMENT from = m_route_info->get_dev_element_from_gid(*at);
            // Only a run of equal kinds is skipped here. The search below removes models that come
            // back later or are shared by different kinds, so each model appears once among the
            // drivers.
            if (any && from == last_from) continue;
            any = true;
            last_from = from;
            const short model = model_id(DSPF_WIRE_KIND::pick(kind->drivers, from));
            const auto found = std::find_if(net.m_drivers.begin(), net.m_drivers.end(),
                                            [&](const std::pair<int, short>& d) { return d.second == model; });
            if (found == net.m_drivers.end()) net.m_drivers.emplace_back(1, model);
        }
        // A wire without fan-ins still gets one driver, the model picked for the element value
        // 0xFFFF.
        if (net.m_drivers.empty()) net.m_drivers.emplace_back(1, model_id(DSPF_WIRE_KIND::pick(kind->drivers, 0xFFFF)));
    }

    // Taps: where along the wire each fan-out leaves (the end of its tile).
    std::vector<std::pair<int, int>> span;
    m_route_info->get_span_tiles(*element, span);
    const int fanouts = element->get_fanout_size_incl_purely_redundant_edges();
    net.m_matched.reserve(static_cast<std::size_t>(fanouts));
    // Loads of one kind in a row share their model.
    MOLP_ELEMENT last_to = 0;
    short last_load_model = -1;
    bool any_load = false;
    for (int i = 0; i < fanouts; ++i) {
        DSPF_NET::LOAD load;
        load.gid = element->get_fanout_incl_purely_redundant_edges(i);
        std::tie(load.sram_first, load.sram_second) = get_connection_sram_indices(wire, load.gid);
        const MOLP_ROUTE_ELEMENT* target = m_route_info->get_route_element(load.gid);
        // A fan-out whose target is missing or does not lie on one of the span's tiles is taken to
        // leave at the far end of the wire.
        int tile = length - 1;
        if (target != nullptr) {
            const auto at = std::find(span.begin(), span.end(), std::make_pair(target->get_x(), target->get_y()));
            if (at != span.end()) tile = static_cast<int>(std::min<std::ptrdiff_t>(at - span.begin(), length - 1));
        }
        const int tap = std::min((tile + 1) * per_tile, total);
        // A tap exactly at the middle belongs to the near half, so each fan-out is placed in just
        // one of the two nets.
        const bool here = half == WHOLE || (half == NEAR ? tap <= middle : tap > middle);
        if (here) {
            // Taps count from the wire's start, nodes from the half's start. In the 5-tile example
            // a target on tile index 3 has tap 8, and in the far half lands on node 1 + (8 - 4) =
            // 5.
            load.circuit_node = 1 + std::min(tap - first, segments);
            const MOLP_ELEMENT to = target ? target->get_element_enum() : MOLP_ELEMENT(0xFFFF);
            if (!any_load || to != last_to) {
                last_to = to;
                last_load_model = model_id(DSPF_WIRE_KIND::pick(kind->loads, to));
                any_load = true;
            }
            load.switch_model = last_load_model;
        }
        // Loads of the other half are pushed too, with gid and bits but no node or model set, so
        // that matched load i is fan-out i in both halves.
        net.m_matched.push_back(load);
    }
    // The buffer's input loads the last node of the near half. Its gid is what a caller passes
    // back to get_dspf_net to go on to the far half.
    if (half == NEAR) {
        DSPF_NET::LOAD buffer;
        buffer.gid = get_internal_buffer_gid(wire);
        buffer.circuit_node = 1 + segments;
        buffer.switch_model = model_id(kind->buffer_load_model);
        net.m_unmatched.push_back(buffer);
    }
    return net;
}
