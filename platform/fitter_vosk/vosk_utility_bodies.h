#pragma once
// The fitter-operations library's helpers that the flow library installs
// into the placer library and the hub when a fit starts, and deletes when
// it ends. Each is made over the hub (or the device family) it serves.
#include "fitter/gande/gande_lut_ram_conversion_util.h"
#include "fitter_boxal/boxal_utilities.h"
#include "db_krb_atom/krb_port_type.h"
#include "vlg_dev/dev_enums.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class GANDE_ENV;
class GANDE_KUB_TABLE;
class KRB_ATOM_NODE;

// The helpers' common part: the hub they serve.
class VOSK_ENV_HOLDER {
public:
    explicit VOSK_ENV_HOLDER(GANDE_ENV* env) : m_env(env) {}
    GANDE_ENV* get_env() const { return m_env; }

private:
    GANDE_ENV* m_env;
};

// Builds LUTRAM atoms from RAM slices with the hub's conversion rules and
// the LUT-RAM utility's terminal operations. The slices of one group key
// become one LUTRAM (found again by the group's hash name): a slice takes
// data bit SECOND of it and shares the inputs the LUTRAM already has; FIRST
// receives the LUTRAM's atom id. A slice that a rule refuses changes nothing
// and answers false.
class VOSK_LUT_RAM_CONVERSION_UTIL : public GANDE_LUT_RAM_CONVERSION_UTIL, public VOSK_ENV_HOLDER {
public:
    explicit VOSK_LUT_RAM_CONVERSION_UTIL(GANDE_ENV* env) : VOSK_ENV_HOLDER(env) {}
    ~VOSK_LUT_RAM_CONVERSION_UTIL() override;
    bool create_new_lutram_atom_from_ram_slice(KRB_ATOM_NODE* ram_atom, int* first, int second,
                                               int group_key) override;
    // A copy of the register (same inputs) that takes over the LUTRAM's
    // inputs the register drove; null when the register can't be copied.
    KRB_ATOM_NODE* duplicate_lutram_datain_register(KRB_ATOM_NODE* lutram_atom, KRB_ATOM_NODE* ff_atom) override;
    // The name under which the LUTRAM of a group key is hashed.
    static std::string group_hash_name(int group_key);
    // The pre-fit LUTRAM checks (vosk_netlist_check_op.cpp): every LUTRAM of
    // the current environment's netlist has a driven address (port A); a
    // LUTRAM without one is written as a debug line and fails the check.
    static bool perform_prefit_lutram_netlist_checks();
};

// The I/O and PLL delay chains of a family (vosk_delay_chain_util.cpp): the
// ranges come from the current device's delay-chain table
// (db_hep/hep_delay_chain_util.h), settings are the atoms' generic
// attributes (unsigned, or times for the PLL kinds 414-418).
class VOSK_DELAY_CHAIN_UTIL_BODY : public BOXAL_DELAY_CHAIN_UTIL {
public:
    explicit VOSK_DELAY_CHAIN_UTIL_BODY(DEV_FAMILY_ENUM family) : m_family(family) {}
    ~VOSK_DELAY_CHAIN_UTIL_BODY() override;
    DEV_FAMILY_ENUM get_family() const { return m_family; }

    // The largest legal setting of a kind; 0 for a kind the table lacks.
    unsigned get_max_delay_chain_setting(std::uint32_t kind) const;
    // A kind's unsigned setting on an atom (0 when not set); writing it
    // answers false for a null atom or without an attribute interface.
    unsigned get_delay_chain_unit_value_on_atom(const KRB_ATOM_NODE* atom, std::uint32_t kind) const;
    bool set_delay_chain_uint_value_on_atom(const KRB_ATOM_NODE* atom, std::uint32_t kind, unsigned value) const;
    // The PLL kinds 414-418 and their time attributes (150 + kind - 414);
    // LOF_TIME_DATA_COUNT for another kind.
    static bool is_fake_pll_enum(std::uint32_t kind) { return kind >= 414 && kind <= 418; }
    static std::uint32_t convert_fake_uint_enum_to_time_enum(std::uint32_t kind);
    // A PLL chain's setting as a time: `value` steps of 1 ps.
    bool set_delay_chain_time_value_on_atom(const KRB_ATOM_NODE* atom, std::uint32_t time_enum, int value) const;
    // The time attribute in 1-ps steps (0 when not set).
    unsigned get_delay_chain_setting_for_time_data(const KRB_ATOM_NODE* atom, std::uint32_t time_enum) const;
    // The device timing model numbers a chain and its settings as the
    // attributes do.
    static int translate_delay_chain_from_lof_to_biq(std::uint32_t kind) { return static_cast<int>(kind); }
    static int translate_delay_value(std::uint32_t, unsigned setting) { return static_cast<int>(setting); }
    // The atom that carries a chain's setting: a buffer's pad, else the atom.
    KRB_ATOM_NODE* get_atom_with_delay_chain_property(KRB_ATOM_NODE* atom, std::uint32_t kind) const;
    // A DQ pin (atom boolean 43).
    bool is_dq(const KRB_ATOM_NODE* atom) const;
    // Whether the user set the chain (the kind's user-set atom boolean).
    bool has_user_uint_setting(const KRB_ATOM_NODE* atom, std::uint32_t kind) const;

private:
    DEV_FAMILY_ENUM m_family;
};

class VOSK_RAM_PACKING_CHECK_BODY : public BOXAL_RAM_PACKER, public VOSK_ENV_HOLDER {
public:
    explicit VOSK_RAM_PACKING_CHECK_BODY(GANDE_ENV* env) : VOSK_ENV_HOLDER(env) {}
    ~VOSK_RAM_PACKING_CHECK_BODY() override;
};

class VOSK_MZ_MERGE_RAM_OP_BODY : public BOXAL_RAM_MERGER, public VOSK_ENV_HOLDER {
public:
    VOSK_MZ_MERGE_RAM_OP_BODY(GANDE_ENV* env, bool enable_merging)
        : VOSK_ENV_HOLDER(env), m_enable_merging(enable_merging)
    {
    }
    ~VOSK_MZ_MERGE_RAM_OP_BODY() override;
    bool merging_enabled() const { return m_enable_merging; }

private:
    bool m_enable_merging;
};

// Keeps the pairs (as alternates of each other) and clock buffers in
// memory for the compile.
class VOSK_CLKBUF_FIX_ATOM_NETLIST : public BOXAL_CLKBUF_FIX_ATOM_NETLIST, public VOSK_ENV_HOLDER {
public:
    explicit VOSK_CLKBUF_FIX_ATOM_NETLIST(GANDE_ENV* env) : VOSK_ENV_HOLDER(env) {}
    ~VOSK_CLKBUF_FIX_ATOM_NETLIST() override;
    void add_pair(int first, int second) override { pair_clkbufs(first, second); }
    void add_clkbuf(int a, int b, int c, int d, int e, int f, int g, int h, int i) override
    {
        m_clkbufs.push_back({a, b, c, d, e, f, g, h, i});
    }
    bool find_pair(int first, int* second) override;
    const std::vector<std::array<int, 9>>& get_clkbufs() const { return m_clkbufs; }

private:
    std::vector<std::array<int, 9>> m_clkbufs;
};

class VOSK_GND_LCELL_MANAGER : public BOXAL_GND_LCELL_MANAGER, public VOSK_ENV_HOLDER {
public:
    explicit VOSK_GND_LCELL_MANAGER(GANDE_ENV* env) : VOSK_ENV_HOLDER(env) {}
    ~VOSK_GND_LCELL_MANAGER() override;
};

class VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY : public BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL, public VOSK_ENV_HOLDER {
public:
    explicit VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY(GANDE_ENV* env) : VOSK_ENV_HOLDER(env) {}
    ~VOSK_DEVICE_MIGRATION_CONSTRAINTS_BODY() override;
};

// The RAM-enable conversion singleton; the flow library makes it (as its
// own subclass) and destroys it through destroy_utility.
class VOSK_RAM_ENABLE_CONVERSION_UTIL : public BOXAL_RAM_ENABLE_CONVERSION_UTIL {
public:
    ~VOSK_RAM_ENABLE_CONVERSION_UTIL() override;
    // Null when none exists.
    static VOSK_RAM_ENABLE_CONVERSION_UTIL* get_utility() { return s_utility; }
    // Deletes the singleton; nothing when there is none.
    static void destroy_utility();

    // The report table the gates are recorded in (not owned); null: none.
    void set_kub_table(GANDE_KUB_TABLE* table) { m_kub_table = table; }
    GANDE_KUB_TABLE* get_kub_table() const { return m_kub_table; }

    // The conversion (vosk_ram_enable_conversion.cpp): a RAM block whose
    // write enable (DB_WE) and clock enable (DB_ENA) are both driven gets its
    // write enable from an AND gate of the two; one whose read enable
    // (DB_RE) and clock enable are driven gets its read enable from an OR
    // gate of the two; one with all three gets a dual gate instead of both.
    // The gates come from the family's create operations; a family whose
    // operation gives none leaves the RAM as it is. Answers false without a
    // current environment.
    virtual bool perform_ram_enable_conversion();
    virtual bool do_any_block_rams_need_netlist_updates();
    virtual bool do_wren_conversion(KRB_ATOM_NODE* ram);
    virtual bool do_rden_conversion(KRB_ATOM_NODE* ram);
    virtual bool do_dual_conversion(KRB_ATOM_NODE* ram);
    virtual bool hook_before_or_lcell() { return false; }
    virtual KRB_ATOM_NODE* create_ram_enable_or_lcell(KRB_ATOM_NODE*) { return nullptr; }
    virtual bool hook_before_and_lcell() { return false; }
    virtual KRB_ATOM_NODE* create_ram_enable_and_lcell(KRB_ATOM_NODE*) { return nullptr; }
    virtual KRB_ATOM_NODE* create_ram_enable_dual_lcell(KRB_ATOM_NODE*) { return nullptr; }
    virtual bool hook_after_conversion() { return false; }
    virtual bool hook_keep_registered_enables() { return false; }

protected:
    VOSK_RAM_ENABLE_CONVERSION_UTIL() = default;
    static VOSK_RAM_ENABLE_CONVERSION_UTIL* s_utility;

private:
    // Drives PORT of RAM from a new gate fed by the RAM's current drivers of
    // INPUTS.
    bool gate_port(KRB_ATOM_NODE* ram, KRB_ATOM_NODE* gate, DB_INPUT_PORT_TYPE port,
                   std::initializer_list<DB_INPUT_PORT_TYPE> inputs);
    GANDE_KUB_TABLE* m_kub_table = nullptr;
};

// What the register packer asks of the fitter that runs it.
// (vosk_register_packer.h holds the packer and the objects it trades.)
class GANDE_DESIGN;
class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;
class VOSK_IO_REGISTER_PACKER_INTERFACE;
class VOSK_FF_RAM_REGISTER_PACKER;
class VOSK_FF_DSP_REGISTER_PACKER;
class VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER;
class VOSK_FF_REGISTER_PACKER_OP_INTERFACE {
public:
    virtual ~VOSK_FF_REGISTER_PACKER_OP_INTERFACE();
    virtual VOSK_IO_REGISTER_PACKER_INTERFACE* create_io_register_packer(GANDE_ENV* env, GANDE_DESIGN* design) = 0;
    virtual VOSK_FF_RAM_REGISTER_PACKER* create_ram_register_packer(GANDE_ENV* env) = 0;
    virtual VOSK_FF_DSP_REGISTER_PACKER* create_mac_register_packer(GANDE_ENV* env) = 0;
    // Appends the listeners; the caller owns them.
    virtual void create_register_packer_legality_listeners(
        std::vector<VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*>& listeners) = 0;
    virtual void delete_register_packers() = 0;
    virtual int get_delay_for_connection(const KRB_ATOM_OTERM* driver, const KRB_ATOM_ITERM* sink,
                                         bool* is_dedicated) const = 0;
    virtual void get_packing_input_ports_for_register(std::vector<DB_INPUT_PORT_TYPE>* ports) = 0;
};

class VOSK_FF_REGISTER_PACKER_OP;

// The register packer (VOSK_FF_REGISTER_PACKER_OP and what it trades) is
// still reached through this header, as before it had one of its own.
#include "fitter_vosk/vosk_register_packer.h"
