#pragma once
// The chip's routing as the delay annotation reads it: while one lives, the
// routing database's trees (with their terminals bound, as the routed fit
// hands them to timing) stand in for the chip's CRF network; the network
// comes back after. Timing requests that take the chip's networks then see
// the routing as it is, wires added since the last handing over included.
// The process's terminal bindings are put back as well: they name the atoms
// of this compile and must not outlive the scope.
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/holma/holma_fit_timing.h"
#include "vrl_roz/roz_re_terminal_map.h"

#include <utility>

class HOLMA_ROUTING_FOR_TIMING {
public:
    explicit HOLMA_ROUTING_FOR_TIMING(KRB_CHIP_DB_ENTRY* chip) : m_crf(chip != nullptr ? chip->get_crf_re_network() : nullptr)
    {
        if (m_crf == nullptr) return;
        m_saved_bindings = ROZ_RE_TERMINAL_MAP::get();
        KRB_CHIP_DB_ENTRY::RE_NETWORK handed;
        holma_hand_over_routing_for_timing(handed);
        std::swap(*m_crf, handed);
        m_saved = std::move(handed);
    }
    ~HOLMA_ROUTING_FOR_TIMING()
    {
        if (m_crf == nullptr) return;
        std::swap(*m_crf, m_saved);
        ROZ_RE_TERMINAL_MAP::get() = std::move(m_saved_bindings);
    }
    HOLMA_ROUTING_FOR_TIMING(const HOLMA_ROUTING_FOR_TIMING&) = delete;
    HOLMA_ROUTING_FOR_TIMING& operator=(const HOLMA_ROUTING_FOR_TIMING&) = delete;

private:
    KRB_CHIP_DB_ENTRY::RE_NETWORK* m_crf;
    KRB_CHIP_DB_ENTRY::RE_NETWORK m_saved;
    ROZ_RE_TERMINAL_MAP m_saved_bindings;
};
