// The parts of the generation-6 device model that only families 25 and 45
// have: the AIB path that carries the 3V I/O to and from the core, modelled
// as routing nodes the periphery placer routes over, and the memory stacks
// of the UIB blocks, each an I/O cluster of its own.
#include "periph/pex/pex_gen6.h"

#include "kfm_gen/gen_profiler.h"
#include "periph/pex/pex_debug.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_info.h"

#include <cstdio>
#include <unordered_map>

namespace {

constexpr const char* PEX_GEN6_AIB_SOURCE = "periph/pex/pex_gen6_aib";

// Input and output-enable ports of an output buffer.
constexpr int PEX_GEN6_AIB_DATA_PORT = 9;
constexpr int PEX_GEN6_AIB_OE_PORT = 22;

// UIB blocks, their control child and the routing elements that lead to a
// memory stack; the control outputs by device.
constexpr unsigned PEX_GEN6_UIB_BLOCK = 1326;
constexpr unsigned PEX_GEN6_UIB_CONTROL = 2863;
constexpr unsigned PEX_GEN6_UIB_MSTACK_RE = 903;
constexpr int PEX_GEN6_UIB_OUTPUT_PORT_SPECIAL = 14029;
constexpr int PEX_GEN6_UIB_OUTPUT_PORT = 22327;

// Element kinds of the I/O banks whose 3V clusters go behind the AIB. create_aib_3vio_cells passes
// over a bank of any other kind, together with its clusters.
bool pex_gen6_is_aib_bank_kind(unsigned kind)
{
    return kind == 1332 || kind == 2233 || kind == 2018;
}

// Output-enable end nodes in routing-element order, so that the OE
// locations are numbered alike in every run.
struct PEX_GEN6_RR_NODE_LESS {
    // The address decides between two nodes with the same payload. Without that second test
    // std::set would take them for one node and drop the later one, and an output-enable end would
    // be lost.
    bool operator()(const ZUD_RR_NODE* a, const ZUD_RR_NODE* b) const
    {
        return a->payload() != b->payload() ? a->payload() < b->payload() : a < b;
    }
};

} // namespace

// ---- AIB 3V I/O ------------------------------------------------------------------------------

void PEX_GEN6::create_aib_3vio_cells()
{
    const MOLP_PLACE_INFO* place = place_info();
    PEX_ASSERT(place != nullptr, PEX_GEN6_AIB_SOURCE);
    ZUD_LOCATION* aib_3vio = create_location(AIB_3VIO, "AIB_3VIO");
    if (aib_3vio == nullptr) PEX_INTERNAL_ERROR("aib_3vio", PEX_GEN6_AIB_SOURCE);
    aib_3vio->set_exact_coordinate(place->get_nx() / 2, place->get_ny() / 2, 0);

    std::vector<ZUD_LOCATION*> clusters;
    for (ZUD_LOCATION* bank : m_zud_device->get_locations(IO_BANK)) {
        const long long gid = get_gid_from_zud_location(bank);
        // The sign test comes first: a negative gid is no usable block id, and the cast would turn
        // it into a very large unsigned one.
        if (gid < 0 || !pex_gen6_is_aib_bank_kind(element_of(static_cast<unsigned>(gid)))) continue;
        for (ZUD_LOCATION* cluster : io_cluster_descendants(bank)) {
            if (!cluster->has_resource(PLOVA_3VIO) || !cluster->has_resource(BONDED_IO_PAD)) continue;
            pex_debug_printf("%s", cluster->cname());
            clusters.push_back(cluster);
        }
    }
    // Without a cluster m_has_aib_3vio is not set here, and create_aib_3vio_design_cells leaves at
    // once when that flag is false. The AIB_3VIO location already exists at this point, but it
    // gets no nodes.
    if (clusters.empty()) return;

    m_has_aib_3vio = true;
    ZUD_RR_NODE* aib_in = ZUD_RR_NODE::create(aib_3vio, AIB_3VIO_IN, true, true);
    // The design side links the used 3V input buffers to this one node, so it has to take as many
    // nets as there are clusters: 48 clusters give a capacity of 48.
    aib_in->set_capacity(static_cast<int>(clusters.size()));
    ZUD_RR_NODE* aib_out = ZUD_RR_NODE::create(aib_3vio, AIB_3VIO_OUT, true, true);

    // One node per routing element, on the AIB location, shared by every
    // walk; a walk's start element is the buffer port's node.
    std::unordered_map<unsigned, ZUD_RR_NODE*> nodes;
    const auto walk_from = [&](ZUD_RR_NODE* port_node, unsigned start, bool forward) {
        const auto node_of = [&, port_node, start](unsigned g) -> ZUD_RR_NODE* {
            // The start element must map to the cluster's own node. A new node on the AIB location
            // would leave the path cut off from the port that the design's links name.
            if (g == start) return port_node;
            // try_emplace puts in a null entry on the first visit and the next line fills it. A
            // later walk over the same routing element finds that node, so the paths of two
            // clusters that meet share it and are not modelled as separate wires.
            auto [it, fresh] = nodes.try_emplace(g, nullptr);
            if (fresh) it->second = create_rr_node_for_re(aib_3vio, g);
            return it->second;
        };
        const auto stop = [this](unsigned g) { return is_dout_route_element(g); };
        const auto match = [this, forward](unsigned g) { return forward ? feeds_element_2509(g) : fed_by_element_2509(g); };
        std::vector<ZUD_RR_NODE*> ends;
        pex_walk_routing_nodes(start, routing_walk(forward, node_of, stop, match), forward, ends);
        return ends;
    };
    const auto port_node = [this](ZUD_LOCATION* cluster, ZUD_SYMBOL port, unsigned re) {
        ZUD_RR_NODE* node = create_or_get_node(cluster, port, true, true);
        if (node == nullptr) PEX_INTERNAL_ERROR("rr_node", PEX_GEN6_AIB_SOURCE);
        node->set_payload(re);
        return node;
    };

    // A set, because buffers of several clusters may end at the same output-enable node. Its size
    // fixes the number of AIB_3VIO_OE locations made below.
    std::set<ZUD_RR_NODE*, PEX_GEN6_RR_NODE_LESS> oe_ends;
    for (ZUD_LOCATION* cluster : clusters) {
        const unsigned in_re = get_block_output_port_gid(cluster->child(IO_INPUT_BUFFER));
        for (ZUD_RR_NODE* end : walk_from(port_node(cluster, OPORT_BUFFEROUT, in_re), in_re, true))
            end->add_fanout(aib_in);

        ZUD_LOCATION* obuf = cluster->child(IO_OUTPUT_BUFFER);
        const unsigned data_re = get_block_input_port_gid(obuf, PEX_GEN6_AIB_DATA_PORT);
        for (ZUD_RR_NODE* end : walk_from(port_node(cluster, IPORT_BUFFERIN, data_re), data_re, false))
            aib_out->add_fanout(end);

        const unsigned oe_re = get_block_input_port_gid(obuf, PEX_GEN6_AIB_OE_PORT);
        for (ZUD_RR_NODE* end : walk_from(port_node(cluster, IPORT_OUTPUT_ENABLE, oe_re), oe_re, false))
            oe_ends.insert(end);
    }

    // One location per distinct end, each wired to all ends, so an output-enable cell can reach
    // them from whichever location it gets. With 4 ends this gives AIB_3VIO_OE~0 to AIB_3VIO_OE~3
    // and 16 fanout edges.
    for (size_t i = 0; i < oe_ends.size(); ++i) {
        ZUD_LOCATION* oe = create_location(AIB_3VIO_OE, "AIB_3VIO_OE~" + std::to_string(i));
        if (oe == nullptr) PEX_INTERNAL_ERROR("aib_3vio_oe", PEX_GEN6_AIB_SOURCE);
        oe->set_exact_coordinate(place->get_nx() / 2, place->get_ny() / 2, 0);
        aib_3vio->add_child(oe);
        ZUD_RR_NODE* oe_out = ZUD_RR_NODE::create(oe, AIB_3VIO_OE_OUT, true, true);
        for (ZUD_RR_NODE* end : oe_ends) oe_out->add_fanout(end);
    }
}

// ---- UIB memory stacks -----------------------------------------------------------------------

void PEX_GEN6::find_uib_blocks()
{
    const MOLP_PLACE_INFO* place = place_info();
    PEX_ASSERT(place != nullptr, PEX_GEN6_AIB_SOURCE);
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* tree = hierarchy();
    const int output_port = is_special_device() ? PEX_GEN6_UIB_OUTPUT_PORT_SPECIAL : PEX_GEN6_UIB_OUTPUT_PORT;
    const int count = place->get_num_element(PEX_GEN6_UIB_BLOCK);
    for (int i = 0; i < count; ++i) {
        const MOLP_GID gid = place->get_global_id(PEX_GEN6_UIB_BLOCK, i);
        const MOLP_PLACE_BLOCK* block = place->get_place_block(gid);
        if (block == nullptr) PEX_INTERNAL_ERROR("block", PEX_GEN6_AIB_SOURCE);
        const int x = block->get_x(), y = block->get_y(), z = block->get_z();

        // A block is kept when it shares x and y with a known I/O bank; z is not compared.
        // m_io_bank_locations must be filled before this runs, or no UIB block is found.
        bool at_bank = false;
        for (const ZUD_LOCATION* bank : m_io_bank_locations) {
            const long long bank_gid = get_gid_from_zud_location(bank);
            if (bank_gid < 0) continue;
            const MOLP_PLACE_BLOCK* bank_block = place->get_place_block(static_cast<MOLP_GID>(bank_gid));
            if (bank_block == nullptr) PEX_INTERNAL_ERROR("block", PEX_GEN6_AIB_SOURCE);
            if (bank_block->get_x() == x && bank_block->get_y() == y) at_bank = true;
        }
        if (!at_bank) continue;
        pex_debug_printf("PEX_GEN6: Found UIB_BLOCK @ (%d,%d,%d)", x, y, z);

        UIB_BLOCK_INFO info;
        info.x = static_cast<std::int16_t>(x);
        info.y = static_cast<std::int16_t>(y);
        for (MOLP_GID child = tree->get_first_child(gid); child != MOLP_ILLEGAL_GID; child = tree->get_next_sibling(child)) {
            const unsigned kind = element_of(child);
            if (kind == 0) PEX_INTERNAL_ERROR("dev_element != DEV_ELEMENT_INVALID", PEX_GEN6_AIB_SOURCE);
            if (kind != PEX_GEN6_UIB_CONTROL) continue;
            info.control_gid = static_cast<std::int32_t>(child);
            std::vector<unsigned> outputs;
            get_blk_output_re_gids(gid, output_port, outputs);
            for (unsigned output : outputs) {
                std::vector<unsigned> stack_inputs;
                collect_res_in_fanout_by_type(output, static_cast<DEV_ELEMENT_ENUM>(PEX_GEN6_UIB_MSTACK_RE), 3,
                                              stack_inputs);
                for (unsigned re : stack_inputs) {
                    const long long owner = get_block_gid_from_re_gid(re, DEV_ELEMENT_INVALID);
                    if (owner < 0) continue;
                    // The routing element belongs to a block inside the stack, and the stack is
                    // that block's parent. A routing element with no owner, or an owner with no
                    // parent, adds nothing.
                    const MOLP_GID stack = tree->get_parent(static_cast<MOLP_GID>(owner));
                    if (stack != MOLP_ILLEGAL_GID) info.mstack_gids.push_back(stack);
                }
            }
        }
        uib_block_map.emplace(std::make_pair(info.x, info.y), std::move(info));
    }
}

// Turns the stacks found by find_uib_blocks into IO_CLUSTER locations with their pad and buffer
// children, and hangs each one under the I/O bank at its pad's position.
void PEX_GEN6::create_uib_mstack_clusters()
{
    GEN_PROFILER profiler("PEX", "PEX MSTACK::create_device");
    // find_uib_blocks only adds entries, so the map is emptied first; a second call would
    // otherwise work on entries of the first.
    uib_block_map.clear();
    find_uib_blocks();
    const MOLP_PLACE_INFO* place = place_info();
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* tree = hierarchy();
    for (const auto& [position, info] : uib_block_map) {
        int k = 0;
        for (unsigned stack : info.mstack_gids) {
            char name[64];
            // k restarts at 0 for each UIB block, so the block at (3, 10) names its stacks
            // UIB_X3_Y10_MSTACK0, UIB_X3_Y10_MSTACK1 and so on. The longest possible text is below
            // 40 characters and fits the buffer.
            std::snprintf(name, sizeof name, "UIB_X%d_Y%d_MSTACK%d", info.x, info.y, k++);
            ZUD_LOCATION* io_loc = create_location(IO_CLUSTER, name);
            if (io_loc == nullptr) PEX_INTERNAL_ERROR("io_loc", PEX_GEN6_AIB_SOURCE);
            // This resource answers the UIB_MSTACK requirement of the cells from
            // create_uib_io_cluster_cell, and is_uib_mstack_pad_location looks for it above a pad.
            io_loc->add_resource(ZUD_RESOURCE::create_simple(UIB_MSTACK, ZUD_VAL(ZUD_SYMBOL::NULL_VALUE), 1, 1), true);
            for (MOLP_GID child = tree->get_first_child(stack); child != MOLP_ILLEGAL_GID;
                 child = tree->get_next_sibling(child)) {
                const unsigned kind = element_of(child);
                // Kinds 646 and 647 give the cluster a TYPE resource, the counterpart of the TYPE
                // requirement a cluster cell gets for its input or output buffer. Children of
                // other kinds become child locations without one.
                if (kind == 646 || kind == 647)
                    io_loc->add_resource(
                        ZUD_RESOURCE::create_simple(TYPE, ZUD_VAL(kind == 646 ? IO_INPUT_BUFFER : IO_OUTPUT_BUFFER), 1, 1),
                        true);
                create_child_location(io_loc, child);
            }
            // The stack's position is read from its pad, whose payload holds the block id, so the
            // children must have been created by the loop above. A stack without a pad block stops
            // with an internal error.
            const ZUD_LOCATION* pad_loc = io_loc->child(IO_PAD);
            const MOLP_PLACE_BLOCK* io_cluster_block =
                pad_loc != nullptr && pad_loc->payload() >= 0
                    ? place->get_place_block(static_cast<MOLP_GID>(pad_loc->payload()))
                    : nullptr;
            if (io_cluster_block == nullptr) PEX_INTERNAL_ERROR("io_cluster_block", PEX_GEN6_AIB_SOURCE);
            for (ZUD_LOCATION* bank : m_io_bank_locations) {
                const long long bank_gid = get_gid_from_zud_location(bank);
                const MOLP_PLACE_BLOCK* bank_block =
                    bank_gid >= 0 ? place->get_place_block(static_cast<MOLP_GID>(bank_gid)) : nullptr;
                if (bank_block != nullptr && bank_block->get_x() == io_cluster_block->get_x() &&
                    bank_block->get_y() == io_cluster_block->get_y())
                    bank->add_child(io_loc);
            }
        }
    }
}
