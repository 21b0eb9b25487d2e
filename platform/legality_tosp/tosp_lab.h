#pragma once
// LAB legality of the placement legality library: whether a set of atoms,
// each on a sub-location of one LAB, may share that LAB. The check here:
// every sub-location is valid and taken once, and the LAB's registers are
// clocked by at most two distinct clock signals (the LAB's two clock
// lines).
#include <cstdint>
#include <vector>

class KRB_ATOM_NODE;

// The options image the callers pass by value: 36 bytes, the first 34 of
// them fixed by the caller, the last two filler.
struct TOSP_OPTS {
    std::int32_t mode = 0;
    std::uint8_t flags[12] = {};
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int16_t d = 0;
    std::int16_t e = 0;
    std::int16_t f = 0;
    std::uint8_t filler[2] = {};
};
static_assert(sizeof(TOSP_OPTS) == 36, "the options image is 36 bytes");

// One trial: atoms and the sub-locations they would take.
class TOSP_TX_ON_ATOMS {
public:
    // Appends the pairs; the two vectors must have equal lengths (else
    // nothing is added and false is returned).
    bool add_atoms(const std::vector<const KRB_ATOM_NODE*>& atoms, const std::vector<int>& sub_locations);
    const std::vector<const KRB_ATOM_NODE*>& atoms() const { return m_atoms; }
    const std::vector<int>& sub_locations() const { return m_sub_locations; }

private:
    std::vector<const KRB_ATOM_NODE*> m_atoms;
    std::vector<int> m_sub_locations;
};

class TOSP_LAB {
public:
    static constexpr int MAX_CLOCKS = 2;
    // Whether the trial's atoms may share one LAB.
    static bool apply(const TOSP_TX_ON_ATOMS& trial, TOSP_OPTS opts);
    // The LAB rules hold for every family here, and need no set-up: the
    // fitter's start-up asks and initialises; initialize only counts its
    // calls (initialize_count, for tests).
    static bool is_supported() { return true; }
    static void initialize();
    static int initialize_count();
};
