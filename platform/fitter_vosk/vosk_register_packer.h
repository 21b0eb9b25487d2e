#pragma once
// The fitter-operations library's register packer: it merges registers
// into the I/O blocks beside the buffers they drive or are driven by. The
// running fitter supplies, through the installed operation interface, the
// packers themselves, the legality listeners that accept or refuse each
// pairing, the register ports it may pack through, and a connection delay.
//
// A packing op creates the packers and the listeners, asks the I/O packer
// for register / I/O pairs, asks every listener, packs the pairs all accept
// (the register takes the I/O atom's coordinates and is remembered as
// packed), then hands the packers back for deletion and deletes the
// listeners. The packed pairs are the packer's permanent data until
// free_permanent_data. The RAM and DSP packers take no register here: they
// are made and deleted so the fitter's create and delete calls pair up.
#include "fitter_vosk/vosk_utility_bodies.h"

#include <utility>
#include <vector>

class GANDE_DESIGN;
class GANDE_ENV;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class MSG_POST;

using VOSK_ATOM_PAIR = std::pair<KRB_ATOM_NODE*, KRB_ATOM_NODE*>;

enum VOSK_IO_RP_STATUS : int {
    VOSK_IO_RP_STATUS_OK = 0,
    VOSK_IO_RP_STATUS_CLOCK_REGION = 8,
};

// Why the I/O packings of one op were refused: one entry per refusal with
// the messages the listener gave (owned here).
class VOSK_RP_EXPLANATION {
public:
    struct ENTRY {
        VOSK_IO_RP_STATUS status;
        const KRB_ATOM_NODE* reg;
        const KRB_ATOM_NODE* io_atom;
        std::vector<MSG_POST*> submessages;
    };
    VOSK_RP_EXPLANATION() = default;
    VOSK_RP_EXPLANATION(const VOSK_RP_EXPLANATION&) = delete;
    VOSK_RP_EXPLANATION& operator=(const VOSK_RP_EXPLANATION&) = delete;
    ~VOSK_RP_EXPLANATION();
    void add_io_explanation(VOSK_IO_RP_STATUS status, const KRB_ATOM_NODE* reg, const KRB_ATOM_NODE* io_atom);
    // Attaches the messages (taking them over) to the last entry.
    void io_set_submessages(const std::vector<MSG_POST*>& messages);
    const std::vector<ENTRY>& entries() const { return m_entries; }

private:
    std::vector<ENTRY> m_entries;
};

class VOSK_IO_REGISTER_PACKER_INTERFACE {
public:
    virtual ~VOSK_IO_REGISTER_PACKER_INTERFACE();
    // Registers beside I/O buffers: (register, output buffer) when the
    // register's output drives the buffer's input and nothing else;
    // (register, input buffer) when the buffer alone drives the register's
    // data input. Netlist order.
    virtual std::vector<VOSK_ATOM_PAIR> find_io_register_pairs() const = 0;
};

class VOSK_LORMA_IO_REGISTER_PACKER_OP : public VOSK_IO_REGISTER_PACKER_INTERFACE {
public:
    VOSK_LORMA_IO_REGISTER_PACKER_OP(GANDE_ENV* env, GANDE_DESIGN* design) : m_env(env), m_design(design) {}
    ~VOSK_LORMA_IO_REGISTER_PACKER_OP() override;
    std::vector<VOSK_ATOM_PAIR> find_io_register_pairs() const override;
    GANDE_DESIGN* get_design() const { return m_design; }

private:
    GANDE_ENV* m_env;
    GANDE_DESIGN* m_design;
};

class VOSK_FF_RAM_REGISTER_PACKER : public VOSK_ENV_HOLDER {
public:
    explicit VOSK_FF_RAM_REGISTER_PACKER(GANDE_ENV* env) : VOSK_ENV_HOLDER(env) {}
};

class VOSK_FF_DSP_REGISTER_PACKER : public VOSK_ENV_HOLDER {
public:
    explicit VOSK_FF_DSP_REGISTER_PACKER(GANDE_ENV* env) : VOSK_ENV_HOLDER(env) {}
};

// Makes and deletes the DSP register packer of a family.
class VOSK_MZ_QDSP_REGISTER_PACKER_INTERFACE : public VOSK_ENV_HOLDER {
public:
    explicit VOSK_MZ_QDSP_REGISTER_PACKER_INTERFACE(GANDE_ENV* env) : VOSK_ENV_HOLDER(env) {}
    VOSK_FF_DSP_REGISTER_PACKER* create_dsp_register_packer() { return new VOSK_FF_DSP_REGISTER_PACKER(get_env()); }
    void delete_dsp_register_packer(VOSK_FF_DSP_REGISTER_PACKER* packer) { delete packer; }
};

class VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER {
public:
    virtual ~VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER();
    // `io_rp_type` is the kind of I/O register packing asked for (0 here).
    virtual bool check_io_register_packing(const VOSK_ATOM_PAIR& reg_and_io, int io_rp_type,
                                           VOSK_RP_EXPLANATION* explanation) = 0;
    virtual bool check_register_packing(const VOSK_ATOM_PAIR& atoms) = 0;
    virtual bool check_register_packing_alt(const VOSK_ATOM_PAIR& atoms) = 0;
};

class VOSK_RP_UTIL {
public:
    // Takes wire cells (one connected input, the identity mask) that sit
    // between a register and an output buffer out of the path: the buffer
    // is driven by the wire's source instead. Returns how many were taken
    // out; the wire cells stay in the netlist without fan-out.
    static int sweep_inverters_and_wire_luts_at_packable_boundaries(GANDE_ENV* env);
};

class VOSK_FF_REGISTER_PACKER_OP {
public:
    explicit VOSK_FF_REGISTER_PACKER_OP(GANDE_ENV* env) : m_env(env) {}

    // The running fitter's interface; not owned; null clears it.
    static void set_op_interface(VOSK_FF_REGISTER_PACKER_OP_INTERFACE* op_interface);
    static VOSK_FF_REGISTER_PACKER_OP_INTERFACE* get_op_interface();
    // Checks that an operation interface is installed and the netlist is
    // there; false otherwise.
    bool initialize_and_sweep_netlist();
    // Packs the registers that carry a user location assignment (locked or
    // floating, any source) into the I/O block beside them. A refused pair
    // of a user-located register fails the step (the user asked for a
    // location the packing would give); no interface fails it too.
    bool pack_registers_due_to_location_assignments();
    // Packs the remaining I/O registers the listeners accept; a refusal
    // leaves the register where it is. False without an interface.
    bool pack_registers_opportunistically();

    // Forgets the packed pairs.
    static void free_permanent_data();
    static const std::vector<VOSK_ATOM_PAIR>& get_packed_pairs();
    // Calls of free_permanent_data and of the interface's packer creation,
    // since the last reset. For tests.
    static int get_free_count();
    static int get_packer_creation_count();
    static void reset_for_test();
    // The last op's refusals.
    static const VOSK_RP_EXPLANATION& get_last_explanation();

private:
    bool pack(bool user_located_only);
    GANDE_ENV* m_env;
};
