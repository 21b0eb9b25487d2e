#pragma once
// Timing helpers of the periphery database for one chip entry. The
// configuration-routing (CRF) forest it builds is the chip entry's CRF
// routing taken afresh: here, a copy of the chip entry's CRF forest (node
// data are routing-element global ids).
#include "db_krb_mgr/krb_chip_db_entry.h"

class J4H4_TIMING_UTIL {
public:
    explicit J4H4_TIMING_UTIL(KRB_CHIP_DB_ENTRY* chip_entry) : m_chip_entry(chip_entry) {}

    // Replaces `forest` with the chip entry's CRF routing; an empty forest
    // without a chip entry.
    void build_crf_network(KRB_CHIP_DB_ENTRY::RE_NETWORK& forest) const;

private:
    KRB_CHIP_DB_ENTRY* m_chip_entry;
};
