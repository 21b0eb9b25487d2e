#include "fitter_vosk/vosk_netlist_check_op.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_env.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_msg/msg_debug.h"

#include <set>

bool VOSK_NETLIST_CHECK_OP::netlist_is_ok()
{
    m_faults = 0;
    if (m_env == nullptr || m_env->get_atom_netlist() == nullptr) return false;
    std::set<const KRB_ATOM_NODE*> atoms;
    for (const KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        atoms.insert(atom);
    for (const KRB_ATOM_NODE* atom : atoms) {
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            for (const KRB_ATOM_ITERM* load : oterm->fanout())
                if (load->get_source() != oterm) {
                    ++m_faults;
                    msg_local_debug("VOSK", 2, "Load of %s does not name it as its source",
                                    atom->get_string_hpath().c_str());
                }
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = iterm->get_source();
            if (source == nullptr) continue;
            bool listed = false;
            for (const KRB_ATOM_ITERM* load : source->fanout()) listed |= load == iterm;
            if (!listed || atoms.count(source->get_node()) == 0) {
                ++m_faults;
                msg_local_debug("VOSK", 2, "Input of %s has a driver that does not list it or is not in the netlist",
                                atom->get_string_hpath().c_str());
            }
        }
    }
    return m_faults == 0;
}

bool VOSK_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr || env->get_atom_netlist() == nullptr) return false;
    bool ok = true;
    for (const KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_lutram()) continue;
        const KRB_ATOM_ITERM* address = atom->get_input_term_by_type(DB_PORT_A_ADDRESS);
        if (address == nullptr || !address->is_connected()) {
            msg_local_debug("VOSK", 2, "LUTRAM %s has no address", atom->get_string_hpath().c_str());
            ok = false;
        }
    }
    return ok;
}
