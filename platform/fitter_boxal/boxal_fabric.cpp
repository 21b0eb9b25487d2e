/*
 * Flattens the block hierarchy and the route graph into vectors indexed by block or node, so that
 * later queries are mostly plain lookups. The constructor's passes build on each other: blocks and
 * sites first, then the port nodes, then the blocks with only local outputs, and last the block
 * whose ports each block uses. The node getters go through that last table to the owner's list.
 */
#include "fitter_boxal/boxal_fabric.h"

#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

#include <string>

namespace {
// Lets the getters return a reference when a block has no ports.
const std::vector<int> NO_NODES;
}

BOXAL_FABRIC::BOXAL_FABRIC(const MOLP_PLACE_INFO* place, const MOLP_ROUTE_INFO* route)
    : m_place(place), m_route(route), m_nx(place->get_nx()), m_ny(place->get_ny())
{
    const std::size_t num_blocks = place->get_num_blocks();
    m_top.resize(num_blocks);
    m_xy.resize(num_blocks);
    m_outputs.resize(num_blocks);
    m_inputs.resize(num_blocks);
    m_port_block.assign(num_blocks, MOLP_ILLEGAL_GID);
    for (std::size_t b = 0; b < num_blocks; ++b) {
        const MOLP_PLACE_BLOCK* block = place->get_place_block(static_cast<MOLP_GID>(b));
        m_xy[b] = {block->get_x(), block->get_y()};
        const MOLP_PLACE_BLOCK* top = block;
        while (top->get_container_block() != nullptr) top = top->get_container_block();
        m_top[b] = top->get_global_id();
        // Keeps a block only if its own address leads back to it. If (0, 4, 7, 2) resolves to
        // another block, this one is no site.
        if (block->get_level() == 0 && block->get_z() >= 0 &&
            place->get_global_id(0, block->get_x(), block->get_y(), block->get_z()) == block->get_global_id())
            m_sites.push_back(block->get_global_id());
    }
    if (route != nullptr) {
        const std::uint32_t num_nodes = route->get_node_count();
        m_node_owner.assign(num_nodes, MOLP_ILLEGAL_GID);
        m_node_kind.assign(num_nodes, 0);
        const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(MOLP_GRAPH_ROUTING);
        for (std::uint32_t n = 0; n < num_nodes; ++n) {
            const MOLP_GID owner = route->get_blc_place_block_gid(molp_router_gid(n));
            if (owner == MOLP_ILLEGAL_GID || molp_gid_index(owner) >= num_blocks) continue;
            const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(n);
            // Fanout 3 with fanin 0 makes an output (kind 1), fanin 2 with fanout 0 an input (kind
            // 2). Skipped nodes keep kind 0 and no owner.
            const bool drives = element->get_fanout_size() > 0;
            const bool driven = element->get_fanin_size() > 0;
            if (drives == driven) continue; // neither a pure output nor a pure input
            // A carry-chain output (B_LABNCC, B_MLABNCC) only links a block
            // to the next one's chain input (T_LABNCC, T_MLABNCC): no
            // ordinary net leaves or enters on either.
            if (route->get_name(element->get_element_enum(), element->get_index()).find("NCC") != std::string::npos)
                continue;
            m_node_owner[n] = owner;
            m_node_kind[n] = drives ? 1 : 2;
            (drives ? m_outputs : m_inputs)[molp_gid_index(owner)].push_back(static_cast<int>(n));
        }
    }
    // Needs a pass of its own, because an output may lead to a node with a higher id, whose kind
    // is known only once the loop above has ended.
    m_local_outputs.assign(num_blocks, 0);
    if (route != nullptr) {
        const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(MOLP_GRAPH_ROUTING);
        for (std::size_t b = 0; b < num_blocks; ++b) {
            if (m_outputs[b].empty()) continue;
            bool local = true;
            for (int node : m_outputs[b]) {
                const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(static_cast<std::uint32_t>(node));
                for (int e = 0, ne = element->get_fanout_size(); e < ne && local; ++e) {
                    const std::uint32_t to = molp_gid_index(element->get_fanout(e));
                    const MOLP_ROUTE_ELEMENT* next = graph->get_molp_route_element(to);
                    // For a block at (3, 5), an input port at (3, 5) keeps it local; a wire, a
                    // skipped chain input or a port at (4, 5) ends the search with false.
                    local = m_node_kind[to] == 2 && next->get_x() == m_xy[b].first && next->get_y() == m_xy[b].second;
                }
            }
            m_local_outputs[b] = local ? 1 : 0;
        }
    }
    // A block without ports of its own uses those of its nearest container
    // that has some.
    for (std::size_t b = 0; b < num_blocks; ++b) {
        // The climb starts at the block itself and stops at the first one with either kind of
        // port. A block with inputs only therefore keeps an empty output list and doesn't borrow
        // its container's outputs.
        const MOLP_PLACE_BLOCK* at = place->get_place_block(static_cast<MOLP_GID>(b));
        while (at != nullptr && m_outputs[molp_gid_index(at->get_global_id())].empty() &&
               m_inputs[molp_gid_index(at->get_global_id())].empty())
            at = at->get_container_block();
        if (at != nullptr) m_port_block[b] = at->get_global_id();
    }
}

// Read from the place info on each call, which must therefore outlive the fabric.
int BOXAL_FABRIC::get_z(MOLP_GID block) const { return m_place->get_place_block(block)->get_z(); }

const std::vector<int>& BOXAL_FABRIC::get_output_nodes(MOLP_GID block) const
{
    const MOLP_GID owner = m_port_block[molp_gid_index(block)];
    return owner == MOLP_ILLEGAL_GID ? NO_NODES : m_outputs[molp_gid_index(owner)];
}

const std::vector<int>& BOXAL_FABRIC::get_input_nodes(MOLP_GID block) const
{
    const MOLP_GID owner = m_port_block[molp_gid_index(block)];
    return owner == MOLP_ILLEGAL_GID ? NO_NODES : m_inputs[molp_gid_index(owner)];
}
