#pragma once
// The clock-gate fan-out rewirer: once the fan-outs of a group of
// sector-level clock gates are placed, each is moved to the group member
// whose clock sector holds it; then the chip-legality library rewires the
// spine taps to the gates.
//
// Not copyable: the rewirer owns its implementation and deletes it, so a
// copy would delete it twice.
#include "fitter/holma/holma_export.h"
#include "fitter_boxal/boxal_utilities.h"

#include <map>
#include <utility>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_NODE;
class MOLP_DIE_INFO;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;
struct ZUD_BBOX;

struct HOLMA_CLKGATE_GROUP {
    std::vector<KRB_ATOM_NODE*> gates;
    KRB_ATOM_NODE* original_gate = nullptr;
};

class HOLMA_CLKGATE_FANOUT_REWIRER_IMPL;

class HOLMA_EXPORT HOLMA_CLKGATE_FANOUT_REWIRER : public BOXAL_CLKGATE_FANOUT_REWIRER {
public:
    // Needs the current device's die, placement and routing views
    // (internal errors otherwise).
    explicit HOLMA_CLKGATE_FANOUT_REWIRER(GANDE_ENV* env);
    ~HOLMA_CLKGATE_FANOUT_REWIRER() override;
    HOLMA_CLKGATE_FANOUT_REWIRER(const HOLMA_CLKGATE_FANOUT_REWIRER&) = delete;
    HOLMA_CLKGATE_FANOUT_REWIRER& operator=(const HOLMA_CLKGATE_FANOUT_REWIRER&) = delete;

    // Reads the groups (adding to those of earlier calls), then moves the
    // fan-outs; true when one moved. A gate without a sector box ends the
    // run with std::out_of_range ("invalid map<K, T> key").
    bool work() override;
    void set_atom_location(int atom_id, int x, int y) override;
    void free_all_atom_locations() override;

    GANDE_ENV* get_env() const;

private:
    HOLMA_CLKGATE_FANOUT_REWIRER_IMPL* m_impl;
};
