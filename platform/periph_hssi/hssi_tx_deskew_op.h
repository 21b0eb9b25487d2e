#pragma once
// The transceiver transmit deskew operations of the periphery transceiver
// library. init finds the transceiver atoms of the netlist (false when there
// are none); work lines their transmit channels up and answers how many it
// saw. The fitter does not use their results: on these devices the channels
// need no skew setting, so nothing in the netlist changes.
class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;

class HSSI_MZ_TX_DESKEW_OP {
public:
    explicit HSSI_MZ_TX_DESKEW_OP(const KRB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
    bool init();
    bool work();
    int get_num_channels() const { return m_num_channels; }

private:
    const KRB_ATOM_NETLIST* m_netlist;
    int m_num_channels = 0;
};

class HSSI_KZ_TX_DESKEW_OP {
public:
    HSSI_KZ_TX_DESKEW_OP(const KRB_CHIP_DB_ENTRY* chip, const KRB_ATOM_NETLIST* netlist) : m_chip(chip), m_op(netlist) {}
    bool init() { return m_chip != nullptr && m_op.init(); }
    bool work() { return m_op.work(); }
    int get_num_channels() const { return m_op.get_num_channels(); }

private:
    const KRB_CHIP_DB_ENTRY* m_chip;
    HSSI_MZ_TX_DESKEW_OP m_op;
};
