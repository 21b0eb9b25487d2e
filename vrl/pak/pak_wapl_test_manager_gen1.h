#pragma once
// The generation-1 configuration-bit test manager, the one that can be made
// (PAK_TEST_FACTORY::allocate_wapl_test_manager) for families 15, 45 and
// 47: which terminals the test atoms get and how they are connected, which
// attributes carry the pin's settings, and the settings of the
// calibrated-termination block and its control logic.
#include "vrl/pak/pak_wapl_test_manager.h"

#include <utility>
#include <vector>

class PAK_EXPORT PAK_WAPL_TEST_MANAGER_GEN1 : public PAK_WAPL_TEST_MANAGER {
public:
    PAK_WAPL_TEST_MANAGER_GEN1(DEV_DEVICE* device, DEV_FAMILY_ENUM family);
    ~PAK_WAPL_TEST_MANAGER_GEN1() override;

    // Atoms, connections, attributes, then the netlist goes into the chip
    // entry of the fake environment.
    void create_io_atom_netlist(const PAK_PIN& pin) override;

protected:
    void create_termination_atoms(const PAK_PIN& pin) override;
    void setup_obuf_connectivities(const PAK_PIN& pin) override;
    void setup_ibuf_connectivities(const PAK_PIN& pin) override;
    void setup_pdiff_out_connectivities(const PAK_PIN& pin) override;
    void setup_termination_connectivities(const PAK_PIN& pin) override;
    void setup_io_atoms_properties(const PAK_PIN& pin) override;
    void setup_oct_atoms_properties(const PAK_PIN& pin) override;
    void set_direction(const PAK_PIN& pin, KRB_ATOM_NODE& atom) override;
    void set_io_std(const PAK_PIN& pin, KRB_ATOM_NODE& atom) override;
    void set_current_strength(const PAK_PIN& pin, KRB_ATOM_NODE& atom) override;
    void set_vod(const PAK_PIN& pin, KRB_ATOM_NODE& atom) override;
    void set_preemphasis(const PAK_PIN& pin, KRB_ATOM_NODE& atom) override;
    void set_slew_rate(const PAK_PIN& pin, KRB_ATOM_NODE& atom) override;
    void set_oct_impedance(const PAK_PIN& pin, KRB_ATOM_NODE& atom) override;
    void get_lvds_bcm_data() override {}
    void get_pdiff_bcm_data() override {}
    // The termination logic atom: enable and pseudo-open-drain mode.
    virtual void setup_oct_logic_block_properties(const PAK_PIN& pin);
    // The termination atom: the decision tables of calibrated termination.
    virtual void setup_oct_block_properties(const PAK_PIN& pin);

private:
    // The atom of a role; none is the internal error `text`.
    KRB_ATOM_NODE& required(PAK_IO_ATOM_TYPE_ENUM role, const char* text);
    void set_enum(KRB_ATOM_NODE& atom, int attribute, int value);
    void set_int(KRB_ATOM_NODE& atom, int attribute, int value);
    // On the atom and, for a pseudo-differential pin, on the complement
    // output buffer as well (an enumeration or an integer attribute).
    void set_on_buffers(const PAK_PIN& pin, KRB_ATOM_NODE& atom, int attribute, int value, bool enumeration);
};

// The attributes (id, value) the termination block of a calibrated
// termination gets, in the order they are written, from the output and
// input termination codes, the I/O standard code, whether the standard is
// pseudo-open-drain, the standard's voltage code and the family.
using PAK_TERMINATION_SETTINGS = std::vector<std::pair<int, int>>;
PAK_EXPORT PAK_TERMINATION_SETTINGS pak_termination_block_settings(int out, int in, int std_code, bool pod, int volt,
                                                                   DEV_FAMILY_ENUM family);
