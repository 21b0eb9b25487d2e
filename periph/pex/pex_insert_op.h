#pragma once
// The I/O insert operation: before I/O placement every top-level port of the
// design gets its pad and the buffers its direction needs, hierarchical
// bidirectional connections are completed, buffers that serve no top-level
// pin are removed and wire-LUTs may be put at the buffers. An I/O module
// constructs it, calls work once and destroys it.
#include "periph/pex/pex_export.h"

#include <cstdint>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class LUZ_ATOM_MOD_UTILITY;
class DEV_PAD;
class PEX_INSERT_UTIL;

class PEX_EXPORT PEX_INSERT_OP {
public:
    // The flag the netlist keeps on pads and buffers that this operation
    // found complete or made for a top port: they are never removed.
    static constexpr std::uint32_t INSERT_MARK = 16;

    PEX_INSERT_OP(std::uint32_t family, KRB_ATOM_NETLIST* netlist, LUZ_ATOM_MOD_UTILITY* amu, bool logical);
    ~PEX_INSERT_OP();
    PEX_INSERT_OP(const PEX_INSERT_OP&) = delete;
    PEX_INSERT_OP& operator=(const PEX_INSERT_OP&) = delete;

    // Runs the operation; true when every step of the chain succeeded.
    bool work();

    // Whether the port's I/O assignments ask for its I/O inside the
    // partition of the logic it serves (variable 649 with value 155).
    static bool wants_partition_placement_by_assignment(const KRB_ATOM_NODE* port);
    // The device pad that the atom's location assignment names; null
    // without a current device, an assignment or a pad there.
    static const DEV_PAD* get_location_pad(const KRB_ATOM_NODE* atom);
    // The debug report of every input and output buffer of the netlist.
    static void dump_io_buffers(const KRB_ATOM_NETLIST* netlist);

    bool inserts_wireluts_at_obufs() const { return m_insert_wireluts_at_obufs; }
    bool inserts_wireluts_at_ibufs() const { return m_insert_wireluts_at_ibufs; }

private:
    bool add_missing_iterms_to_blackboxes();
    bool fix_broken_bidir_connections_through_hierarchy();
    bool fix_user_clkusr_port();
    bool make_io_atoms();
    bool process_top_bp_input(KRB_ATOM_NODE* port);
    bool process_top_bp_output(KRB_ATOM_NODE* port);
    bool process_top_bp_bidir(KRB_ATOM_NODE* port);
    bool partition_placement_flag(KRB_ATOM_NODE* port, int direction) const;
    bool absorb_constant_and_inverter_drivers();
    bool mark_virtual_io_ports();
    bool remove_unconnected_io_buffers();
    void insert_wireluts_at_obufs();
    void insert_wireluts_at_ibufs();

    KRB_ATOM_NETLIST* m_root_netlist = nullptr;
    PEX_INSERT_UTIL* m_util = nullptr;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
    bool m_debug = false;
    bool m_create_pads_in_partitions = true;
    bool m_remove_buf_for_virtual_io = false;
    bool m_use_wxb_for_io_partition_placement = true;
    bool m_insert_wireluts_at_obufs = false;
    bool m_insert_wireluts_at_ibufs = false;
};
