/*
 * Finds registers next to I/O buffers and packs them by giving each register the buffer's
 * coordinates. Both public packing steps go through pack(), which gets its packers and listeners
 * from the installed interface, lets the listeners refuse pairs, and records the accepted ones.
 * That record, the interface pointer, the counters and the last explanation live in one
 * process-wide state shared by all op objects. The interface must therefore be installed before a
 * step runs, and what one step packed is seen by the next.
 */
#include "fitter_vosk/vosk_register_packer.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_kinds.h"

#include <memory>

namespace {

// The interface is borrowed, while the explanation is owned and never null: it is created with the
// state and only ever replaced by a new one, so it can be dereferenced without a test.
struct PACKER_STATE {
    VOSK_FF_REGISTER_PACKER_OP_INTERFACE* op_interface = nullptr;
    std::vector<VOSK_ATOM_PAIR> packed;
    int free_calls = 0;
    int creations = 0;
    std::unique_ptr<VOSK_RP_EXPLANATION> explanation = std::make_unique<VOSK_RP_EXPLANATION>();
};

PACKER_STATE& packer_state()
{
    static PACKER_STATE s;
    return s;
}

// Over one input, mask 0x2 has bit 1 set and bit 0 clear, so the output equals the input. An
// inverter would have 0x1 and does not match.
bool packer_is_wire_cell(const KRB_ATOM_NODE* atom)
{
    if (!atom->is_lcell_comb()) return false;
    int connected = 0;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms())
        if (iterm->is_connected()) ++connected;
    return connected == 1 && atom->get_lutmask() == KRB_LUTMASK(1, 0x2);
}

bool packer_has_user_location(GANDE_DESIGN* design, const KRB_ATOM_NODE* atom)
{
    const BOXAL_LOCATION_CONSTRAINT& c = design->get_atom_location_constraint(atom->get_id());
    return c.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) ||
           c.has_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
}

} // namespace

// The entries own their messages, so a message may be handed over only once.
VOSK_RP_EXPLANATION::~VOSK_RP_EXPLANATION()
{
    for (ENTRY& e : m_entries)
        for (MSG_POST* m : e.submessages) delete m;
}

void VOSK_RP_EXPLANATION::add_io_explanation(VOSK_IO_RP_STATUS status, const KRB_ATOM_NODE* reg,
                                             const KRB_ATOM_NODE* io_atom)
{
    m_entries.push_back({status, reg, io_atom, {}});
}

// Call add_io_explanation() first, since the messages go to the newest entry; repeated calls
// append. Ownership passes in either case, so with no entry to hold them the messages are deleted
// here.
void VOSK_RP_EXPLANATION::io_set_submessages(const std::vector<MSG_POST*>& messages)
{
    if (m_entries.empty()) {
        for (MSG_POST* m : messages) delete m;
        return;
    }
    m_entries.back().submessages.insert(m_entries.back().submessages.end(), messages.begin(), messages.end());
}

VOSK_IO_REGISTER_PACKER_INTERFACE::~VOSK_IO_REGISTER_PACKER_INTERFACE() = default;
VOSK_LORMA_IO_REGISTER_PACKER_OP::~VOSK_LORMA_IO_REGISTER_PACKER_OP() = default;
VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER::~VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER() = default;

std::vector<VOSK_ATOM_PAIR> VOSK_LORMA_IO_REGISTER_PACKER_OP::find_io_register_pairs() const
{
    std::vector<VOSK_ATOM_PAIR> pairs;
    if (m_env == nullptr || m_env->get_atom_netlist() == nullptr) return pairs;
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ff()) continue;
        const KRB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REG_OUT);
        if (q != nullptr && q->has_fanout_exactly(1)) {
            KRB_ATOM_NODE* sink = q->get_first_fanout()->get_node();
            if (sink != nullptr && sink->is_io_obuf()) {
                pairs.emplace_back(atom, sink);
                // A register that sits between an input and an output buffer is paired once, with
                // the output buffer.
                continue;
            }
        }
        const KRB_ATOM_ITERM* d = atom->get_input_term_by_type(DB_DATA_IN);
        const KRB_ATOM_OTERM* source = d != nullptr ? d->get_source() : nullptr;
        if (source != nullptr && source->get_node()->is_io_ibuf()) pairs.emplace_back(atom, source->get_node());
    }
    return pairs;
}

// Handles exactly one wire cell between register and output buffer. With two in a row neither
// qualifies: the first does not drive the buffer and the second is not driven by a register. Cells
// are gathered before any net is changed, so the walk sees the original connections.
int VOSK_RP_UTIL::sweep_inverters_and_wire_luts_at_packable_boundaries(GANDE_ENV* env)
{
    if (env == nullptr || env->get_atom_netlist() == nullptr) return 0;
    std::vector<KRB_ATOM_NODE*> wires;
    for (KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!packer_is_wire_cell(atom)) continue;
        const KRB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_COMB_OUT);
        if (out == nullptr || !out->has_fanout_exactly(1) || !out->get_first_fanout()->get_node()->is_io_obuf())
            continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = iterm->get_source();
            if (source != nullptr && source->get_node()->is_ff()) wires.push_back(atom);
        }
    }
    for (KRB_ATOM_NODE* wire : wires) {
        KRB_ATOM_OTERM* out = wire->get_output_term_by_type(DB_COMB_OUT);
        KRB_ATOM_ITERM* sink = out->get_first_fanout();
        KRB_ATOM_OTERM* source = nullptr;
        // A wire cell has exactly one connected input, so this finds a single source.
        for (const KRB_ATOM_ITERM* iterm : wire->iterms())
            if (iterm->is_connected()) source = iterm->get_source();
        out->delete_fanout(sink);
        source->insert_fanout(sink);
    }
    return static_cast<int>(wires.size());
}

void VOSK_FF_REGISTER_PACKER_OP::set_op_interface(VOSK_FF_REGISTER_PACKER_OP_INTERFACE* op_interface)
{
    packer_state().op_interface = op_interface;
}

VOSK_FF_REGISTER_PACKER_OP_INTERFACE* VOSK_FF_REGISTER_PACKER_OP::get_op_interface()
{
    return packer_state().op_interface;
}

bool VOSK_FF_REGISTER_PACKER_OP::initialize_and_sweep_netlist()
{
    return packer_state().op_interface != nullptr && m_env != nullptr && m_env->get_atom_netlist() != nullptr;
}

bool VOSK_FF_REGISTER_PACKER_OP::pack_registers_due_to_location_assignments()
{
    return pack(true);
}

bool VOSK_FF_REGISTER_PACKER_OP::pack_registers_opportunistically()
{
    return pack(false);
}

// Once the packers are created there is no early return, so the interface always gets its
// delete_register_packers() call and the listeners are freed.
bool VOSK_FF_REGISTER_PACKER_OP::pack(bool user_located_only)
{
    VOSK_FF_REGISTER_PACKER_OP_INTERFACE* op = packer_state().op_interface;
    if (op == nullptr || m_env == nullptr || m_env->get_design() == nullptr) return false;
    GANDE_DESIGN* design = m_env->get_design();
    // Each step starts a fresh explanation, so the refusals of the location step must be read
    // before the opportunistic step runs.
    packer_state().explanation = std::make_unique<VOSK_RP_EXPLANATION>();
    // Counts one per step, not one per packer.
    ++packer_state().creations;
    VOSK_IO_REGISTER_PACKER_INTERFACE* io_packer = op->create_io_register_packer(m_env, design);
    op->create_ram_register_packer(m_env);
    op->create_mac_register_packer(m_env);
    std::vector<VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*> listeners;
    op->create_register_packer_legality_listeners(listeners);

    bool ok = true;
    for (const VOSK_ATOM_PAIR& pair : io_packer->find_io_register_pairs()) {
        bool packed_already = false;
        // The record spans both steps, so a register packed by an earlier one is not offered to
        // the listeners again.
        for (const VOSK_ATOM_PAIR& p : packer_state().packed) packed_already |= p.first == pair.first;
        if (packed_already) continue;
        const bool user_located = packer_has_user_location(design, pair.first);
        // The two steps split the registers between them. A user-located register refused in the
        // location step is therefore not tried again in the opportunistic one.
        if (user_located != user_located_only) continue;
        bool accepted = true;
        for (VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER* l : listeners)
            if (accepted) accepted = l->check_io_register_packing(pair, 0, packer_state().explanation.get());
        if (!accepted) {
            // Only a user-located register turns a refusal into a failed step, and the loop still
            // handles the remaining pairs.
            if (user_located) ok = false;
            continue;
        }
        pair.first->set_location_x(pair.second->get_location_x());
        pair.first->set_location_y(pair.second->get_location_y());
        packer_state().packed.push_back(pair);
    }
    // Listeners belong to this function once the interface has filled the vector, so each must
    // come from new and must not be kept by the interface.
    for (VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER* l : listeners) delete l;
    op->delete_register_packers();
    return ok;
}

// The pairs hold plain atom pointers, so they should be dropped before the atoms are destroyed.
// Coordinates already given to registers stay.
void VOSK_FF_REGISTER_PACKER_OP::free_permanent_data()
{
    packer_state().packed.clear();
    ++packer_state().free_calls;
}

// Returns the live record, not a copy: a later step adds to it and free_permanent_data() empties
// it.
const std::vector<VOSK_ATOM_PAIR>& VOSK_FF_REGISTER_PACKER_OP::get_packed_pairs()
{
    return packer_state().packed;
}

int VOSK_FF_REGISTER_PACKER_OP::get_free_count()
{
    return packer_state().free_calls;
}

int VOSK_FF_REGISTER_PACKER_OP::get_packer_creation_count()
{
    return packer_state().creations;
}

// The reference is valid only until the next packing step or reset_for_test(), both of which
// replace the object.
const VOSK_RP_EXPLANATION& VOSK_FF_REGISTER_PACKER_OP::get_last_explanation()
{
    return *packer_state().explanation;
}

// The installed interface stays in place, and clearing the pairs here does not count as a free.
void VOSK_FF_REGISTER_PACKER_OP::reset_for_test()
{
    packer_state().packed.clear();
    packer_state().free_calls = 0;
    packer_state().creations = 0;
    packer_state().explanation = std::make_unique<VOSK_RP_EXPLANATION>();
}
