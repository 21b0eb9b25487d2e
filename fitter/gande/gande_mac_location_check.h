#pragma once
// Checks the user's location assignments on DSP (MAC) atoms before and
// after placement: the design uses no more DSP blocks than the device has,
// no two DSP atoms are locked to one block, and the locations of a DSP
// chain's members fit the chain's shape (consecutive rows of one column,
// each member one row below the one before) inside the device. Each
// violation is an error message; the answer is false when there was one.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <string>

class BOXAL_LOCATION_CONSTRAINT;
class GANDE_ENV;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_MAC_LOCATION_CHECK {
public:
    // Reads the switch "gande_fake_mac_device_count" (-1: use the device's
    // count). A family without DSP chains here is the internal error
    // "Unsupported family".
    GANDE_MAC_LOCATION_CHECK(GANDE_ENV* env, const char* name);
    GANDE_MAC_LOCATION_CHECK(const GANDE_MAC_LOCATION_CHECK& other) = default;
    GANDE_MAC_LOCATION_CHECK& operator=(const GANDE_MAC_LOCATION_CHECK& other) = default;
    ~GANDE_MAC_LOCATION_CHECK();

    // The block count (when CHECK_BLOCK_USAGE), then the overlap check, then
    // the chain check; a failure stops the checks after it.
    bool work(bool check_block_usage);
    // The same run in the profiling bin "MAC Loc Check"; true without
    // checking when the switch "gande_mac_location_check_skip" is on.
    static bool check_legality(GANDE_ENV* env, const char* name, bool check_block_usage);

private:
    bool check_mac_block_usage();
    bool check_for_constraint_overlap();
    bool check_chain_location_constraint_legality();
    bool is_dsp_chain_head(const KRB_ATOM_NODE* atom) const;
    KRB_ATOM_NODE* get_next_atom_in_dsp_chain(const KRB_ATOM_NODE* atom) const;
    KRB_ATOM_NODE* get_next_atom_in_complex_chain_mode(const KRB_ATOM_NODE* atom) const;
    // The exact locked location of the atom's user constraint; (-1, -1)
    // when it has none. ATOM_ID, when given, receives the atom's id only
    // when the location is exact.
    void get_x_y_locked_constraint_of_mac(const KRB_ATOM_NODE* atom, int& x, int& y, int* atom_id) const;
    void print_illegal_chain_message(int atom_id) const;
    void print_illegal_mac_overlap(const KRB_ATOM_NODE* atom1, const KRB_ATOM_NODE* atom2,
                                   const BOXAL_LOCATION_CONSTRAINT& constraint1) const;

    GANDE_ENV* m_env;
    std::string m_name;
    std::int32_t m_fake_device_count;
    std::uint16_t m_dsp_element;
};
