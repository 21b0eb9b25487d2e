#pragma once
// The pmux that drives each register-pipelining mux a placed flip-flop
// uses, in the chip's routed network: built once, then looked up.
#include "fitter/gande/gande_export.h"
#include "h/fom_forest.h"

#include <cstdint>
#include <unordered_map>

class GANDE_ROUTE_INFO_INTERFACE;
class KRB_ATOM_NETLIST;
class MOLP_ROUTE_INFO;

class GANDE_EXPORT GANDE_UTPL_MUX_CALCULATOR {
public:
    // Over the device's routing information.
    GANDE_UTPL_MUX_CALCULATOR(const MOLP_ROUTE_INFO* route_info, const KRB_ATOM_NETLIST* netlist,
                              const FOM::FOREST<int, int>* re_network);
    // Over a view of it; takes the view and deletes it when built.
    GANDE_UTPL_MUX_CALCULATOR(GANDE_ROUTE_INFO_INTERFACE* view, const KRB_ATOM_NETLIST* netlist,
                              const FOM::FOREST<int, int>* re_network);

    // The pmux of a mux gid; -1 when unknown or none was found.
    std::uint32_t get_pmux(std::uint32_t mux_gid) const;
    std::size_t size() const { return m_mux_to_pmux.size(); }

private:
    void build(GANDE_ROUTE_INFO_INTERFACE* view, const KRB_ATOM_NETLIST* netlist,
               const FOM::FOREST<int, int>* re_network);

    std::unordered_map<std::uint32_t, std::uint32_t> m_mux_to_pmux;
};
