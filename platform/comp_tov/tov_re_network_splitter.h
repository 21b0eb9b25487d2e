#pragma once
// Dividing the chip's routing among the partitions of a design: every
// routing tree goes to the partition whose netlist holds the atom driving
// it (as the chip's attached routing records it); a tree whose driver is
// not known goes to the top partition.
#include "h/fom_forest.h"

#include <array>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;
class KRB_RE_ROUTING;
class KRB_ROUTING_MODEL;
class TOV_DESIGN;
class TOV_PARTITION;

class TOV_RE_NETWORK_SPLITTER {
public:
    using NETWORK = FOM::FOREST<int, int>;
    // Splits CRF, BLC and FCD (route-graph ids) of DESIGN's chip for the
    // partition state STATE_NAME of family FAMILY.
    TOV_RE_NETWORK_SPLITTER(std::string state_name, const NETWORK* crf, const NETWORK* blc, const NETWORK* fcd,
                            const TOV_DESIGN* design, int family);
    TOV_RE_NETWORK_SPLITTER(const TOV_RE_NETWORK_SPLITTER&) = delete;
    TOV_RE_NETWORK_SPLITTER& operator=(const TOV_RE_NETWORK_SPLITTER&) = delete;

    // The partition's share, in the order a routing model takes its
    // networks (blc, crf, fcd); each entry is present, empty when the
    // partition drives no tree of that network.
    std::vector<std::unique_ptr<NETWORK>> get_re_networks_for_partition(const TOV_PARTITION* partition) const;
    // Drops the partition's share.
    void clear_partition(const TOV_PARTITION* partition);

    const std::string& get_state_name() const { return m_state_name; }
    int get_family() const { return m_family; }

private:
    std::string m_state_name;
    int m_family = 0;
    // Per partition: its trees of blc, crf and fcd.
    std::map<const TOV_PARTITION*, std::array<NETWORK, 3>> m_shares;
};

namespace TOV_ROUTING_SPLITTER {
// The partition driving each routing tree of the chip's attached routing,
// by the route-graph id of every element of the tree.
std::unordered_map<int, const TOV_PARTITION*> owners_by_element(const TOV_DESIGN* design);
// The trees of CHIP's routing whose driver lies in PARTITION's netlist,
// with their terminals; null when the chip has no routing.
std::unique_ptr<KRB_RE_ROUTING> get_routing_for_partition(const KRB_CHIP_DB_ENTRY* chip,
                                                          const TOV_PARTITION* partition);
// The power-tile data of PARTITION's routing model MODEL at snapshot STATE:
// the chip's setting of every tile, and per tile whether the partition
// uses it (an atom of NETLIST placed in it, or an element of the model's
// networks passing through it). Nothing when the chip has no power-tile
// settings or no device is current.
void split_hslp_tiles(KRB_ROUTING_MODEL* model, const TOV_PARTITION* partition, const KRB_ATOM_NETLIST* netlist,
                      const KRB_CHIP_DB_ENTRY* chip, int state);
} // namespace TOV_ROUTING_SPLITTER

// Copies the tree below ROOT of FROM as a new last tree of TO.
void tov_copy_tree(FOM::FOREST<int, int>& to, const FOM::FOREST<int, int>& from, int root);
