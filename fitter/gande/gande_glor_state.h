#pragma once
// The state of the post-fit taps of one compile, shared by the files of
// GANDE_GLOR_UTILITY. Private to the library.
#include "fitter/gande/gande_glor_utility.h"

#include "db_krb_re/krb_re_stitched_network.h"

#include <memory>
#include <unordered_map>
#include <vector>

class GANDE_ENV;
class J4H4_PORT_MAP_INTERFACE;
class GLOR_FACTORY;
class KRB_ATOM_BOUNDARY_PORT;
class TOV_PARTITION;
class ZAL_INSTANCE_NAME;

struct GANDE_GLOR_STATE {
    GANDE_GLOR_STATE();
    ~GANDE_GLOR_STATE();

    const GANDE_ENV* owner = nullptr;
    unsigned long long attempt = 0;
    std::unique_ptr<GLOR_FACTORY> factory;
    GLOR_FACADE_IF* iface = nullptr; // belongs to the factory
    bool ok = false;
    std::vector<GANDE_GLOR_TAP_REQUEST> retry;
    std::unique_ptr<std::vector<GANDE_GLOR_REPORT_ENTRY>> report_info;
    // Boundary ports by instance name: built on first use, extended with the
    // ports made for taps.
    bool ports_by_name_built = false;
    std::unordered_map<const ZAL_INSTANCE_NAME*, KRB_ATOM_BOUNDARY_PORT*> ports_by_name;
};

// The state of the current hub's compile (made on first use; a state of
// another hub is dropped first).
GANDE_GLOR_STATE& gande_glor_state();

// Settings of the connection pass, read at the start of every pass and
// kept for the process (the lookup reads them too).
struct GANDE_GLOR_SETTINGS {
    bool zud_refresh = true;
    bool require_tappable_flag = true;
    bool qm_require_tappable_flag = true;
};
GANDE_GLOR_SETTINGS& gande_glor_settings();

// Walks of the partitioned design.
namespace gande_glor {
// The partitions of the current design in the root's order; empty without
// a design.
std::vector<TOV_PARTITION*> partitions();
// Every node of the partition's netlist, descending into blackboxes whose
// non-empty child netlist is no partition of its own (those are walked with
// their partition); the blackbox comes before its child's nodes.
void partition_nodes(const TOV_PARTITION* partition, std::vector<KRB_ATOM_NODE*>& out);
// The hierarchy name a partition is rooted at: its instance, or the
// namespace root for the top partition; null when neither exists.
const ZAL_INSTANCE_NAME* partition_root(const TOV_PARTITION* partition);
// The text of a root that names under it start with ("" for a namespace
// root, under which every short path lies).
std::string root_base_path(const ZAL_INSTANCE_NAME* root);
// The partition that holds NETLIST (its own, else the nearest enclosing
// one); null when none.
TOV_PARTITION* partition_of(const KRB_ATOM_NETLIST* netlist);
// The short path of a terminal's instance name, "NULL" for none.
std::string oterm_path(const KRB_ATOM_OTERM* oterm);
std::string node_path(const KRB_ATOM_NODE* node);
int current_snapshot();
// The stitched network of the chip entry's three routing-element networks;
// the caller frees it. Each missing piece is an internal error.
KRB_RE_STITCHED_NETWORK* create_stitched_network();
// The block-port map of the configuration-bit bundle; each missing piece is
// an internal error.
const J4H4_PORT_MAP_INTERFACE* block_port_map();
// The partition ids of the current design, each with its node walk, for the
// per-partition caches (sized to the largest id).
struct PARTITION_NODES {
    const TOV_PARTITION* partition;
    std::vector<KRB_ATOM_NODE*> nodes;
};
std::vector<PARTITION_NODES> nodes_by_partition(std::size_t& table_count);
} // namespace gande_glor
