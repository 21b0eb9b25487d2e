#pragma once
// Row clocks of the pipelining-register fabric. The chip keeps no row-clock
// routing here: routing, unrouting and committing only record, per chip
// entry, whether its row clocks are routed and how often the clock routing
// was committed; the fitter's results do not depend on them.
class KRB_CHIP_DB_ENTRY;

void wendo_route_rowclocks(KRB_CHIP_DB_ENTRY* chip, int mode);
void wendo_unroute_rowclocks(KRB_CHIP_DB_ENTRY* chip);
bool wendo_rowclocks_are_routed(const KRB_CHIP_DB_ENTRY* chip);

class WENDO_UTPL_MANAGER {
public:
    explicit WENDO_UTPL_MANAGER(KRB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    void commit_clock_routing();
    static int get_commit_count(const KRB_CHIP_DB_ENTRY* chip);

private:
    KRB_CHIP_DB_ENTRY* m_chip;
};

// Forgets every record. For tests only.
void wendo_utpl_reset_for_test();
