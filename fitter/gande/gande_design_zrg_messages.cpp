// GANDE_DESIGN: warnings about atoms that a new constraint took out of their
// user region, and the queue that collects the Fast I/O ones while the fitter
// prepares the netlist.
#include "fitter/gande/gande_design.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "kfm_msg/msg_post.h"

namespace {

constexpr const char* GANDE_DESIGN_ZRG_MESSAGES_SOURCE = "fitter/gande/gande_design";

// Slot of the queue that holds the top warning of the Fast I/O removals.
constexpr int FAST_IO_SLOT = 2;

} // namespace

// Starts collecting. The pointer itself is the mode flag: non-null means that Fast I/O warnings
// are held back. Each call must be matched by flush_queued_zrg_removal_messages before the next,
// because a second start would drop what is queued.
void GANDE_DESIGN::queue_zrg_removal_messages()
{
    if (m_queued_zrg_removal_msgs) GANDE_INTERNAL_ERROR("GANDE_DESIGN already in fitter_preparation_mode()", GANDE_DESIGN_ZRG_MESSAGES_SOURCE);
    m_queued_zrg_removal_msgs = std::make_unique<std::array<MSG_POST*, 3>>();
    m_queued_zrg_removal_msgs->fill(nullptr);
}

void GANDE_DESIGN::flush_queued_zrg_removal_messages()
{
    if (!m_queued_zrg_removal_msgs)
        GANDE_INTERNAL_ERROR("GANDE_DESIGN asked to leave fitter_preparation mode, but not in that mode!", GANDE_DESIGN_ZRG_MESSAGES_SOURCE);
    // Moving the array out leaves the member null, so collecting has already ended when the first
    // message is posted.
    std::unique_ptr<std::array<MSG_POST*, 3>> slots = std::move(m_queued_zrg_removal_msgs);
    for (MSG_POST*& msg : *slots) {
        // A slot that received no warning stays null and posts nothing.
        if (msg == nullptr) continue;
        msg->post();
        // The slots hold plain pointers, so destroying the array would not free the messages.
        delete msg;
        msg = nullptr;
    }
}

// Builds the warning for an atom that lost its region, then either queues or posts it. The caller
// must pass the old region's id; -1 means there was none to lose, which is an internal error.
void GANDE_DESIGN::post_atom_zrg_removed_for_new_constraint_msg(KRB_ATOM_NODE* atom, int old_region_id,
                                                                const BOXAL_LOCATION_CONSTRAINT& constraint,
                                                                int source)
{
    if (old_region_id == -1) GANDE_INTERNAL_ERROR("zrg_removed_msg() shouldn't be called", GANDE_DESIGN_ZRG_MESSAGES_SOURCE);
    check_atom_in_netlist(atom);
    const std::string name = get_atom_name(atom->get_id());
    GANDE_MSGR locator(m_env);

    MSG_POST* warning;
    if (source == CONSTRAINT_SOURCE_FAST_IO_REGISTER) {
        warning = msg_WGANDE_GANDE_ZRG_FAST_IO_TOAST(name, region_name(old_region_id));
    } else {
        gande_debug_printf("ERROR: --------------------------------------------");
        gande_debug_printf("ERROR: using generic catch-all ZRG toasting message");
        gande_debug_printf("ERROR: please file an SPR on this problem so that a");
        gande_debug_printf("ERROR: specific message may be written.");
        gande_debug_printf("ERROR: --------------------------------------------");
        warning = msg_WGANDE_GANDE_ZRG_GENERIC_TOAST(name, region_name(old_region_id));
    }
    locator.add_atom_location_to_msg(warning, atom);
    // When the user also locked the atom, that location is added below the warning, so both
    // assignments can be seen together.
    if (constraint.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) {
        MSG_POST* location = msg_IGANDE_GANDE_ZRG_TOAST_LOC_INFO_SUBMSG(name, constraint.get_location_string());
        locator.add_atom_location_to_msg(location, atom);
        warning->add_msg(location);
    }

    // Only Fast I/O warnings wait in the queue. Those from other sources go out at once, even
    // while collecting is on.
    if (source == CONSTRAINT_SOURCE_FAST_IO_REGISTER && m_queued_zrg_removal_msgs) {
        MSG_POST*& top = (*m_queued_zrg_removal_msgs)[FAST_IO_SLOT];
        // Made with the first warning, so a run without Fast I/O removals does not post a heading
        // with nothing below it.
        if (top == nullptr) top = msg_WGANDE_GANDE_ZRG_FAST_IO_TOAST_TOP();
        top->add_msg(warning);
        // Leaves before the post and delete below; from here the warning goes out with its top
        // message at the flush.
        return;
    }
    warning->post();
    delete warning;
}
