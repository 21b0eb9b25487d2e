#pragma once
// Stateless queries the I/O modules and other periphery code share: the
// name an I/O message gives a pin, the delay-chain resource of a physical
// implementation, navigation between I/O pads and their single-ended and
// differential I/O clusters in the placement model, a bank's VCCIO and VREF
// voltages from its resources, and walks of the device routing graph that
// tell whether an I/O block connects to the core. Broken preconditions are
// internal errors.
#include "periph/pex/pex_export.h"
#include "periph_zud/zud_symbol.h"
#include "vlg_dev/dev_enums.h"

#include <string>
#include <vector>
#include <utility>

class DEV_PAD;
class KRB_ATOM_NODE;
class MOLP_PHYS_IMPL;
class MOLP_ROUTE_INFO;
class ZUD_CELL;
class ZUD_LOCATION;

// What the core-connectivity walks read of the routing graph of the
// current die: routing ids of block ports by port type and index, their
// decoding, the element kind of an id, the core-routing test and the
// neighbours in either direction.
class PEX_EXPORT PEX_CORE_ROUTING {
public:
    virtual ~PEX_CORE_ROUTING() = default;
    // -1 when the block has no such port.
    virtual long long get_block_port_gid(unsigned block_gid, bool output, int port_type, int index) const = 0;
    // False when the id is no port of a block in that direction.
    virtual bool decode_block_port(unsigned gid, bool output, unsigned& block_gid, int& port_type,
                                   int& index) const = 0;
    virtual int get_element_kind(unsigned gid) const = 0;
    virtual bool is_core_routing(unsigned gid) const = 0;
    // The fan-out (or fan-in) ids, in place of what OUT held.
    virtual void neighbours(unsigned gid, bool fanout, std::vector<unsigned>& out) const = 0;
};

// The core routing of a die's device routing graph. Block ports are named by
// the atom port type their description gives; the bits of all ports of one
// type and direction are numbered in description order. Core routing is a
// wire of the core data fabric. Borrows the routing information.
class PEX_EXPORT PEX_MOLP_CORE_ROUTING : public PEX_CORE_ROUTING {
public:
    explicit PEX_MOLP_CORE_ROUTING(const MOLP_ROUTE_INFO& route_info);
    long long get_block_port_gid(unsigned block_gid, bool output, int port_type, int index) const override;
    bool decode_block_port(unsigned gid, bool output, unsigned& block_gid, int& port_type, int& index) const override;
    int get_element_kind(unsigned gid) const override;
    bool is_core_routing(unsigned gid) const override;
    void neighbours(unsigned gid, bool fanout, std::vector<unsigned>& out) const override;

private:
    const MOLP_PHYS_IMPL* implementation_of(unsigned block_gid) const;
    const MOLP_ROUTE_INFO& m_route;
};

namespace PEX {

// The pin name of an I/O pad atom, else the short path of the instance name
// of the atom's preferred output (internal errors "oterm", "iname").
PEX_EXPORT std::string get_io_name_string(const KRB_ATOM_NODE* atom);
// "T1", "T7", "T8", "T9", "T10", "T11" or "TRF" for physical
// implementations 448, 449, 450, 451, 455, 459 and 460; any other is an
// internal error.
PEX_EXPORT ZUD_SYMBOL get_delay_chain_symbol(DEV_PHYS_IMPL_ENUM phys_impl);
// The delay-chain resource of a delay-chain atom, from the block driving its
// delay control (input 271) and the output it drives it through, by the
// family of the periphery flow (56 or 8).
PEX_EXPORT ZUD_SYMBOL get_delay_chain_symbol(const KRB_ATOM_NODE* delay_chain_atom);
// Adds to a "DELAY_CHAIN" cell the requirement of its resource and, for
// some resources, a high/low or index requirement that fixes which of the
// chains in a row it is. The cell's payload is its atom's id in the
// periphery flow's netlist.
PEX_EXPORT void add_delay_chain_requirements(ZUD_CELL* delay_chain_cell);
// Posts error 179014: the DDR register cannot be packed with the I/O node
// the source feeds (through delay chains) at output 114.
PEX_EXPORT void regpack_fanout_error(const KRB_ATOM_NODE* source, const KRB_ATOM_NODE* reg, int count);
PEX_EXPORT bool is_delay_chain_atom(const KRB_ATOM_NODE* atom);
PEX_EXPORT bool is_dqs_enable_ctrl_atom(const KRB_ATOM_NODE* atom);
// A delay chain on the input clock path inside the I/O: it feeds at most
// one DDIO input and one read FIFO and nothing else, and an I/O
// configuration block drives its delay control.
PEX_EXPORT bool is_t8_inclk_delay_chain_in_io(const KRB_ATOM_NODE* atom);

PEX_EXPORT bool is_hssi_refclk_io(const ZUD_LOCATION* io_pad_loc);
// The pad's single-ended I/O cluster (exactly one must exist).
PEX_EXPORT ZUD_LOCATION* get_se_io_cluster_location(const ZUD_LOCATION* pad_loc);
// The pad's differential I/O cluster; null when it has none.
PEX_EXPORT ZUD_LOCATION* get_diff_io_cluster_location(const ZUD_LOCATION* pad_loc);
PEX_EXPORT void get_diff_pad_locs_from_diff_cluster(const ZUD_LOCATION* diff_io_cluster_loc,
                                                    ZUD_LOCATION** pos_pad_loc_ptr, ZUD_LOCATION** neg_pad_loc_ptr);
PEX_EXPORT void get_se_io_cluster_locs_from_diff_cluster(const ZUD_LOCATION* diff_io_cluster_loc,
                                                         ZUD_LOCATION** pos_se_io_loc_ptr,
                                                         ZUD_LOCATION** neg_se_io_loc_ptr);

// Whether any I/O standard descriptor of the pad is differential.
PEX_EXPORT bool pad_has_io_standard_with_bool_feature(const DEV_PAD* pad);

// A bank's VCCIO: its one value, else the preferred one when offered, else
// the largest voltage code offered.
PEX_EXPORT DEV_VOLTAGE_ENUM get_bank_vccio_voltage(const ZUD_LOCATION* bank, DEV_VOLTAGE_ENUM preferred);
PEX_EXPORT bool bank_vccio_has_single_value(const ZUD_LOCATION* bank);
// 0 without a "VREF" resource; 1 (none) when it offers several values.
PEX_EXPORT DEV_VOLTAGE_ENUM get_bank_vref_voltage(const ZUD_LOCATION* bank);

// Breadth-first walks of at most 20 hops from the block's output port 114
// (fan-out) or input port 9 (fan-in): true when core routing with onward
// edges is reached; in mode 2 also when a node beyond the start ends the
// walk (an element 2927 that is no block port, or a block port that is not
// element 3131).
PEX_EXPORT bool walk_fanout_to_core(const PEX_CORE_ROUTING& routing, unsigned block_gid, int mode);
PEX_EXPORT bool walk_fanin_from_core(const PEX_CORE_ROUTING& routing, unsigned block_gid, int mode);
PEX_EXPORT bool fanout_reaches_core(const PEX_CORE_ROUTING& routing, unsigned block_gid);
PEX_EXPORT bool fanout_reaches_core_or_block(const PEX_CORE_ROUTING& routing, unsigned block_gid);
PEX_EXPORT bool fanin_reached_from_core(const PEX_CORE_ROUTING& routing, unsigned block_gid);
PEX_EXPORT bool fanin_reached_from_core_or_block(const PEX_CORE_ROUTING& routing, unsigned block_gid);
// The same on the routing graph of the current device's die, its route data
// loaded when it is not yet (internal error without a current device or
// when it cannot be loaded).
PEX_EXPORT bool fanout_reaches_core(unsigned block_gid);
PEX_EXPORT bool fanout_reaches_core_or_block(unsigned block_gid);
PEX_EXPORT bool fanin_reached_from_core(unsigned block_gid);
PEX_EXPORT bool fanin_reached_from_core_or_block(unsigned block_gid);

} // namespace PEX
