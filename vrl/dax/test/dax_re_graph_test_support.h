/*
 * Supplies, in memory, the two inputs a reduced routing graph is built from: a device that answers
 * for elements, fan-outs, names and nets, and a source that tells which elements are simulated or
 * have liberty data. A test fills the public maps first, and the const queries then read them back
 * by gid. The two objects are tied only by the gids used in both: an element's net goes into the
 * device, its liberty triple into the source. The ladder function makes the RC network that such a
 * net stands on.
 */
#pragma once
// A small device for the reduced routing graph and the delay estimator:
// routing elements with element kinds, fan-outs and hand-made parasitic
// nets, and a classification source with liberty elements.
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl/dax/dax_re_tree_node.h"

#include <map>
#include <set>
#include <string>

// Top bit of a routing element's gid; or in a small number to get one, so 0x80000001 is the
// element that get_name calls RE1.
inline constexpr unsigned DAX_RE_TEST_RE = 0x80000000u;

class DAX_RE_TEST_DEVICE final : public DAX_RE_GRAPH_DEVICE {
public:
    struct ELEMENT {
        int elem = 1;
        std::vector<unsigned> fanouts;
        DSPF_NET net;
    };
    std::vector<unsigned> order;
    std::map<unsigned, ELEMENT> elements;
    std::map<unsigned, DSPF_NET> buffers; // internal-buffer gids (top bit clear)

    // The returned reference stays valid while more elements are added, because a std::map doesn't
    // move its entries, so callers can set the net through it. Use each gid once: a repeat
    // overwrites the map entry but adds a second position in `order`, which get_num_elements
    // counts.
    ELEMENT& add(unsigned gid, int elem, std::vector<unsigned> fanouts = {})
    {
        order.push_back(gid);
        ELEMENT& e = elements[gid];
        e.elem = elem;
        e.fanouts = std::move(fanouts);
        return e;
    }
    std::uint32_t get_num_elements() const override { return static_cast<std::uint32_t>(order.size()); }
    unsigned get_global_id(std::uint32_t index) const override { return order.at(index); }
    int get_element_enum(unsigned gid) const override
    {
        auto f = elements.find(gid);
        return f == elements.end() ? -1 : f->second.elem;
    }
    int get_fanout_size(unsigned gid) const override { return fanout_size(gid); }
    // Throws std::out_of_range for an unknown gid or a bad index, whereas get_fanout_size answers
    // 0 for an unknown gid; loop up to that size.
    unsigned get_fanout(unsigned gid, int i) const override { return elements.at(gid).fanouts.at(static_cast<std::size_t>(i)); }
    // The device holds no purely redundant edges, so both views of the fan-outs give the same
    // sizes and the same indexes.
    int get_fanout_size_incl_purely_redundant_edges(unsigned gid) const override { return fanout_size(gid); }
    unsigned get_fanout_incl_purely_redundant_edges(unsigned gid, int i) const override { return get_fanout(gid, i); }
    int find_fanout_edge_incl_purely_redundant_edges(unsigned gid, unsigned target) const override
    {
        auto f = elements.find(gid);
        if (f == elements.end()) return -1;
        for (std::size_t i = 0; i < f->second.fanouts.size(); ++i)
            if (f->second.fanouts[i] == target) return static_cast<int>(i);
        return -1;
    }
    std::string get_name(unsigned gid) const override { return "RE" + std::to_string(gid & 0x7FFFFFFFu); }
    // Elements are searched before buffers, and a gid in neither map gets a default net instead of
    // an exception.
    DSPF_NET get_compressed_dspf_net(unsigned gid) const override
    {
        auto f = elements.find(gid);
        if (f != elements.end()) return f->second.net;
        auto b = buffers.find(gid);
        return b == buffers.end() ? DSPF_NET() : b->second;
    }
    bool is_internal_buffer_gid(unsigned gid) const override { return buffers.count(gid) != 0; }
    std::string get_internal_buffer_string_representation(unsigned gid) const override
    {
        return "BUF" + std::to_string(gid);
    }

private:
    int fanout_size(unsigned gid) const
    {
        auto f = elements.find(gid);
        return f == elements.end() ? 0 : static_cast<int>(f->second.fanouts.size());
    }
};

class DAX_RE_TEST_SOURCE final : public DAX_RE_CLASSIFICATION_SOURCE {
public:
    int family = 25;
    std::map<unsigned, BINNING> liberty;     // liberty elements and their triples
    std::set<unsigned> not_simulated;         // families 15 and 47
    float liberty_delay = 0.05f;              // ns
    float liberty_slew = 0.03f;               // ns

    int get_family_code() const override { return family; }
    CLASSIFICATION classify_re(unsigned gid) override
    {
        CLASSIFICATION c;
        c.simulated = not_simulated.count(gid) == 0;
        c.evaluates_liberty = liberty.count(gid) != 0;
        return c;
    }
    bool is_liberty_re(unsigned gid) const override { return liberty.count(gid) != 0; }
    BINNING get_liberty_re_binning_info(unsigned gid) const override { return liberty.at(gid); }
    // The load and slew arguments are ignored, so the answer is fixed: with the defaults the four
    // delays are 0.05, 0.1, 0.05, 0.1 and the slews 0.03 and 0.06. The factor of two lets a test
    // notice swapped values.
    void get_liberty_driver_delay(DAX_RE_DELAYS& delays, float& out_rise, float& out_fall, float, float, unsigned,
                                  unsigned) const override
    {
        delays = DAX_RE_DELAYS(liberty_delay, 2 * liberty_delay, liberty_delay, 2 * liberty_delay);
        out_rise = liberty_slew;
        out_fall = 2 * liberty_slew;
    }
    bool detailed = false;
    bool is_detailed_timing() const override { return detailed; }
};

// An RC ladder of `segments` resistors (ohms each) from node 1, a capacitor
// (farads) at every node behind the driver; nodes 1 .. segments + 1.
inline std::shared_ptr<VUNE_RC_NETWORK> dax_re_test_ladder(int segments, float ohms, float farads, int rc_index)
{
    auto network = std::make_shared<VUNE_RC_NETWORK>();
    // Node 0 counts too, as the far side of every capacitor. With 2 segments there are 4 nodes:
    // resistors 1-2 and 2-3, capacitors at 2 and 3.
    network->num_nodes = segments + 2;
    network->rc_data_index = rc_index;
    for (int i = 1; i <= segments; ++i) {
        network->resistors.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1), ohms});
        network->capacitors.push_back({static_cast<std::uint16_t>(i + 1), 0, farads});
    }
    return network;
}
