#pragma once
// Everything of the configuration-bit test netlist that depends on the
// device family, in one place: which test manager to make, which atom type
// stands for each test atom, which port types the test atoms' terminals
// use, and how the periphery tile translator and its fake fitter
// environment are made. Supported families: 15, 45 and 47; every function
// raises the internal error "Family <name> not supported by
// PAK_TEST_FACTORY" for any other.
#include "db_krb_atom/krb_port_type.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/pak/pak_export.h"

#include <cstdint>

class DEV_DEVICE;
class J4H4_IO48TILE_TRANSLATOR_UTILS;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class PAK_WAPL_TEST_MANAGER;

class PAK_EXPORT PAK_TEST_FACTORY {
public:
    PAK_TEST_FACTORY() = delete;

    static bool is_supported_family(DEV_FAMILY_ENUM family);

    // A new generation-1 manager, owned by the caller. A null device is an
    // internal error before the family is looked at.
    static PAK_WAPL_TEST_MANAGER* allocate_wapl_test_manager(DEV_FAMILY_ENUM family, DEV_DEVICE* device);

    // New test atoms of the family's types, owned by the caller.
    static KRB_ATOM_NODE* allocate_io_pad_atom(DEV_FAMILY_ENUM family);
    static KRB_ATOM_NODE* allocate_ibuf_atom(DEV_FAMILY_ENUM family);
    static KRB_ATOM_NODE* allocate_obuf_atom(DEV_FAMILY_ENUM family);
    static KRB_ATOM_NODE* allocate_pdiff_out_atom(DEV_FAMILY_ENUM family);
    static KRB_ATOM_NODE* allocate_termination_atom(DEV_FAMILY_ENUM family);
    static KRB_ATOM_NODE* allocate_termination_logic_atom(DEV_FAMILY_ENUM family);

    // The translator of the device's part, owned by the caller. The fake
    // fitter environment of the part is made (or kept) first; it is torn
    // down with zof_destroy_fake_fitter_environment. The family is tested
    // before the environment is made, so an unsupported family leaves none
    // behind.
    static J4H4_IO48TILE_TRANSLATOR_UTILS* allocate_j4h4_io48tile_translator(DEV_FAMILY_ENUM family,
                                                                            DEV_DEVICE& device);

    // Terminals of the test atoms. Those marked "reused" answer the atom's
    // terminal of that port type at index 0 when it exists and is
    // connected, else make a new one there; the others always make a new
    // one. Each checks a null atom ("atom"), the atom's kind and the family.
    static KRB_ATOM_ITERM* create_pad_in_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom);       // 25, reused
    static KRB_ATOM_OTERM* create_pad_out_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom);      // 116, reused
    static KRB_ATOM_ITERM* create_ibuf_data_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom,
                                                 bool complement);                                // 11 / 10, reused
    static KRB_ATOM_OTERM* create_ibuf_out_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom);     // 114, reused
    static KRB_ATOM_ITERM* create_obuf_in_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom);      // 9, reused
    static KRB_ATOM_OTERM* create_obuf_out_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom,
                                                bool complement);                                 // 115 / 114, reused
    static KRB_ATOM_ITERM* create_pdiffout_in_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom);  // 10, reused
    static KRB_ATOM_OTERM* create_pdiffout_out_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom,
                                                    bool complement);                             // 115 / 114, reused
    static KRB_ATOM_OTERM* create_term_atom_serdata_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom); // 8139, reused
    static KRB_ATOM_ITERM* create_term_logic_serdata_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom); // 7246, reused
    // An unordered output with literal index `index`: 8141 with the flag,
    // else 8142.
    static KRB_ATOM_OTERM* create_term_logic_term_control_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom,
                                                               std::uint16_t index, bool flag);
    // An unordered input 392 on an input or output buffer.
    static KRB_ATOM_ITERM* create_buf_term_control_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom);

    // A new terminal of the atom filed under (port type, index), used as its
    // port type; an output terminal also takes the atom's instance name.
    static KRB_ATOM_ITERM* create_iterm_by_type(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type, std::uint16_t index);
    static KRB_ATOM_OTERM* create_oterm_by_type(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type, std::uint16_t index);
    // New terminals among the atom's unordered ones.
    static KRB_ATOM_ITERM* create_unordered_iterm(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type);
    static KRB_ATOM_OTERM* create_unordered_oterm(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type, std::uint16_t index);
};
