#pragma once
// The compilation-database model of a partition's routing (name "routing"
// in a partition state): three routing-element networks indexed by network
// type (0 blc, 1 crf, 2 fcd; each may be absent), the routing with its
// attached terminals, the atom netlist the routing refers to (not owned),
// and the power-tile settings, tile usage bits and supply voltages.
#include "db_krb_re/krb_re_routing.h"
#include "db_wif/wif_model.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KRB_ATOM_NETLIST;

class KRB_ROUTING_MODEL : public WIF_MODEL {
public:
    static constexpr const char* s_model_type_string = "krb_routing";
    using NETWORK = FOM::FOREST<int, int>;
    enum NETWORK_TYPE : int { BLC = 0, CRF = 1, FCD = 2, NUM_NETWORKS = 3 };

    // Takes the networks over by type; an absent entry stays absent. A list
    // of another length than three is refused (no model: null).
    static std::unique_ptr<KRB_ROUTING_MODEL> create(std::vector<std::unique_ptr<NETWORK>> networks)
    {
        if (networks.size() != NUM_NETWORKS) return nullptr;
        std::unique_ptr<KRB_ROUTING_MODEL> model(new KRB_ROUTING_MODEL());
        for (int i = 0; i < NUM_NETWORKS; ++i) model->m_networks[i] = std::move(networks[std::size_t(i)]);
        return model;
    }
    KRB_ROUTING_MODEL() { get_header().set_type(s_model_type_string); }

    // The network of a type; null when absent or for a type out of range.
    NETWORK* get_network(int type) const
    {
        return type >= 0 && type < NUM_NETWORKS ? m_networks[std::size_t(type)].get() : nullptr;
    }
    void set_network(int type, std::unique_ptr<NETWORK> network)
    {
        if (type >= 0 && type < NUM_NETWORKS) m_networks[std::size_t(type)] = std::move(network);
    }

    KRB_RE_ROUTING* get_routing() const { return m_routing.get(); }
    void set_routing(std::unique_ptr<KRB_RE_ROUTING> routing) { m_routing = std::move(routing); }

    KRB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    void set_atom_netlist(KRB_ATOM_NETLIST* netlist) { m_netlist = netlist; }

    bool has_tile_settings() const { return m_tile_settings.has_value(); }
    const std::vector<int>* get_tile_settings() const { return m_tile_settings ? &*m_tile_settings : nullptr; }
    void set_tile_settings(const std::vector<int>& settings) { m_tile_settings = settings; }
    bool has_tile_usage() const { return m_tile_usage.has_value(); }
    const std::vector<bool>* get_tile_usage() const { return m_tile_usage ? &*m_tile_usage : nullptr; }
    void set_tile_usage(const std::vector<bool>& usage) { m_tile_usage = usage; }
    // Route-graph ids of unused wires hung onto the routing to add delay
    // (the hold fix-up's), in the order they were added.
    const std::vector<int>& get_dangling_wires() const { return m_dangling_wires; }
    void set_dangling_wires(std::vector<int> wires) { m_dangling_wires = std::move(wires); }
    const std::vector<double>& get_power_supply_voltages() const { return m_voltages; }
    void set_power_supply_voltages(const std::vector<double>& voltages) { m_voltages = voltages; }

private:
    std::array<std::unique_ptr<NETWORK>, NUM_NETWORKS> m_networks;
    std::unique_ptr<KRB_RE_ROUTING> m_routing;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    std::optional<std::vector<int>> m_tile_settings;
    std::optional<std::vector<bool>> m_tile_usage;
    std::vector<double> m_voltages;
    std::vector<int> m_dangling_wires;
};
