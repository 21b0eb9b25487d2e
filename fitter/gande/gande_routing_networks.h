#pragma once
// The chip's routing as the readers of the routing-element networks walk
// it. Until finalisation converts the routing into the routing database the
// chip entry's CRF, BLC and FCD networks hold it; the conversion empties
// them, and then the routing's own forest stands for the CRF network (each
// net's whole tree), its block-local runs for the BLC network, and the FCD
// network is empty.
#include "fitter/gande/gande_export.h"
#include "h/fom_forest.h"

class KRB_CHIP_DB_ENTRY;
class MOLP_ROUTE_INFO;

class GANDE_EXPORT GANDE_ROUTING_NETWORKS {
public:
    using NETWORK = FOM::FOREST<int, int>;

    // ROUTE_INFO serves the BLC network of converted routing (empty
    // without it). A null chip entry has empty networks.
    GANDE_ROUTING_NETWORKS(KRB_CHIP_DB_ENTRY* chip, const MOLP_ROUTE_INFO* route_info);
    GANDE_ROUTING_NETWORKS(const GANDE_ROUTING_NETWORKS&) = delete;
    GANDE_ROUTING_NETWORKS& operator=(const GANDE_ROUTING_NETWORKS&) = delete;

    // Whether the networks are made from the routing database.
    bool converted() const { return m_converted; }
    NETWORK* crf() { return m_crf; }
    NETWORK* blc() { return m_blc; }
    NETWORK* fcd() { return m_fcd; }

private:
    bool m_converted = false;
    NETWORK m_own_crf;
    NETWORK m_own_blc;
    NETWORK m_own_fcd;
    NETWORK* m_crf = &m_own_crf;
    NETWORK* m_blc = &m_own_blc;
    NETWORK* m_fcd = &m_own_fcd;
};
