#pragma once
// The routing search's questions answered from the device, the timing model,
// the caller's tables of routing-node data and of atoms placed per LAB, and
// the two guard-band switches. One per solving call.
//
// Lookups never insert into the caller's tables: a node the tables do not
// know is not usable and weighs 0, and a LAB the atom table does not name
// holds no atoms.
#include "fitter/gande/gande_c2p_solver_iface.h"
#include "fitter/gande/gande_periph_to_core_routing_solver.h"
#include "vlg_molp/molp_types.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

class BOXAL_LOCKED_CONSTRAINT;
class DEV_BASIC_INFO;
class DEV_DEVICE;
class GANDE_ENV;
class GOU_TIMING_MODEL;
class KRB_ATOM_NODE;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_GRAPH;
class MOLP_ROUTE_INFO;
class MOLP_ROUTE_ELEMENT;

// The register site of a LAB's register slot SLOT (a cell of six slots,
// its registers at 1, 2, 4 and 5): the LAB's block at sub-location SLOT
// when that is a register site, else, in a LAB with one register per cell,
// the register of cell SLOT / 6; MOLP_ILLEGAL_GID when neither.
GANDE_EXPORT MOLP_GID gande_c2p_register_site(const MOLP_PLACE_INFO* place, int x, int y, int slot);

class GANDE_EXPORT GANDE_DEFAULT_C2P_SOLVER : public GANDE_C2P_SOLVER_IFACE {
public:
    GANDE_DEFAULT_C2P_SOLVER(GANDE_ENV* env, const DEV_DEVICE* device,
                             const VEK_HASH_LITE<int, KRB_ATOM_NODE*>* periphery_node_id_to_core_atom,
                             const GOU_TIMING_MODEL* timing_model, float hold_scaling_ratio, int min_weight,
                             int max_weight, float min_delay, float max_delay, std::tuple<int, int, int> target_location,
                             std::shared_ptr<BOXAL_LOCKED_CONSTRAINT> region, bool is_p2c, bool use_weights,
                             bool commit_partial_solution, VEK_HASH_LITE<int, bool>& used,
                             GANDE_C2P_LAB_ATOMS& lab_atoms, GANDE_C2P_METADATA_CACHE& metadata,
                             std::unordered_map<int, int>& weights);
    ~GANDE_DEFAULT_C2P_SOLVER() override;

    bool is_usable(int node) override;
    bool is_used(int node) override;
    void set_used(int node) override;
    int get_weight(int node) override;
    bool is_suitable_target(int node) override;
    int get_min_weight() override { return m_min_weight; }
    int get_max_weight() override { return m_max_weight; }
    double get_max_delay() override { return m_max_delay; }
    double get_min_delay() override { return m_min_delay; }
    std::pair<float, float> get_wire_delay(int from, unsigned to_element) override;
    GANDE_C2P_DELAY get_delay_into(int from, int to) override;
    GANDE_C2P_DELAY get_delay_out_of(int from, int to) override;
    int get_element_timing(const GANDE_C2P_ELEMENT_DESC& desc, int which) override;
    GANDE_C2P_DELAY get_port_delay(const GANDE_C2P_ELEMENT_DESC& desc) override;
    GANDE_C2P_DELAY get_register_delay() override;
    int get_element_int_data(int element_type) override;
    unsigned get_route_element_id(const GANDE_C2P_ELEMENT_DESC& desc) override;
    void add_root_sources(int node, int value_id) override;
    bool is_p2c() override { return m_is_p2c; }
    float get_hold_scaling_ratio() override { return m_hold_scaling_ratios; }
    bool use_weights() override { return m_use_weights; }
    bool commit_partial_solution() override { return m_commit_partial_solution; }

    // Register sub-location of a LAB output index (c2p) and of a LAB input
    // index (p2c); -1 where the index has no register.
    int get_c2p_sub_location(const GANDE_C2P_ELEMENT_DESC& desc);
    int get_p2c_sub_location(const GANDE_C2P_ELEMENT_DESC& desc);

    const MOLP_ROUTE_GRAPH* get_route_graph() const { return m_route_graph; }
    const MOLP_ROUTE_INFO* get_route_info() const { return m_route_info; }
    // The two placement-limit switches are read once per process; tests
    // read them again after this.
    static void reset_switches_for_test();
    int get_family_code() const { return m_family; }

    // Element type codes the target test knows.
    static constexpr int LAB_ELEMENT = 282;
    static constexpr int DIRECT_TARGET_ELEMENT = 45;
    // A LAB's register inputs (its late ports LEIM*): input n (n % 8 the
    // input of a register pair, n / 8 the pair) is the LAB element of index
    // FIRST_REGISTER_INPUT_INDEX + n.
    static constexpr int FIRST_REGISTER_INPUT_INDEX = 134;
    // A LAB's outputs (LABOUTT[0..19], then LABOUTB[0..19]): output k, the
    // register of cell k / 2, is the LAB element of index
    // first_output_index(family) + k: 94 on base family 45, 90 elsewhere.
    static constexpr int KORVEL_FIRST_OUTPUT_INDEX = 94;
    static constexpr int FIRST_OUTPUT_INDEX = 90;
    static constexpr int OUTPUTS = 40;
    static constexpr int first_output_index(int family)
    {
        return family == 45 ? KORVEL_FIRST_OUTPUT_INDEX : FIRST_OUTPUT_INDEX;
    }
    // Whether a LAB element's index is one of the LAB's outputs on FAMILY.
    static constexpr bool is_lab_output_index(int family, int index)
    {
        return index >= first_output_index(family) && index < first_output_index(family) + OUTPUTS;
    }

protected:
    // The cell delay record of a routing element: two maximum values, then
    // two minimum values.
    // (The timing data's record of the element's kind.)
    virtual std::array<float, 4> cell_delay_record(unsigned element_id) const;
    // The element that fan-out edge I of ELEMENT_ID leads to (bit 31
    // clear); 0xFFFFFFFF past its edges.
    virtual unsigned fanout_element(unsigned element_id, int i) const;
    // The description of a routing node's element; false when the routing
    // graph has no such node.
    virtual bool describe(int node, GANDE_C2P_ELEMENT_DESC& desc) const;
    // The register location (level 0) at (x, y, sub); MOLP_ILLEGAL_GID for
    // none.
    virtual unsigned register_gid(int x, int y, int sub) const;
    // The port a LAB routing element's index stands for: its port type and
    // name; false for an index that is no port.
    virtual bool lab_port(int index, int* port_type, std::string* name) const;
    // The sub-location of a placed atom's location; -1 when unknown.
    virtual int placed_sub_location(const KRB_ATOM_NODE* atom) const;
    unsigned element_id_of(int node) const;

    int m_family = 0;

private:
    GANDE_C2P_DELAY with_guard_bands(float max, float min) const;

    const DEV_DEVICE* m_device;
    const DEV_BASIC_INFO* m_basic_info = nullptr;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    const MOLP_ROUTE_GRAPH* m_route_graph = nullptr;
    const GOU_TIMING_MODEL* m_timing_model;
    GANDE_ENV* m_env;
    int m_min_weight;
    int m_max_weight;
    float m_min_delay;
    float m_max_delay;
    const VEK_HASH_LITE<int, KRB_ATOM_NODE*>* m_periphery_node_id_to_core_atom_hash;
    VEK_HASH_LITE<int, bool>& m_used;
    GANDE_C2P_LAB_ATOMS& m_lab_atoms;
    VEK_HASH_LITE<int, std::set<int>> m_root_source_lookup;
    bool m_is_p2c;
    bool m_use_weights;
    bool m_commit_partial_solution;
    bool m_use_lab_legality_checker = false;
    float m_hold_scaling_ratios;
    std::tuple<int, int, int> m_target_location;
    std::shared_ptr<BOXAL_LOCKED_CONSTRAINT> m_region;
    GANDE_C2P_METADATA_CACHE& m_route_node_id_metadata_cache;
    std::unordered_map<int, int>& m_weights;
};
