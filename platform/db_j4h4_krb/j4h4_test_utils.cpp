/*
 * Builds small atom netlists on top of a compilation facade. create_fitter_environment comes
 * first: it finds the chip entry, makes a netlist if there is none and installs the name binder.
 * Atoms and pads then go into that netlist, and connect joins their terminals, creating those that
 * don't exist yet. The facade and chip pointers are shared by the methods and borrowed; creating
 * atoms, pads or instance names returns null while the pointers they need are unset.
 */
#include "db_j4h4_krb/j4h4_test_utils.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_name_binder.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_zal/zal_namespace.h"

KRB_CHIP_DB_ENTRY* J4H4_TEST_UTILS::create_fitter_environment(CMP_FACADE* facade)
{
    m_facade = facade;
    // Cleared first, so a failed call can't leave the chip of an earlier facade in use.
    m_chip = nullptr;
    if (!facade || !facade->get_cap_inst()) return nullptr;
    KRB_DB_ENTRIES* entries = KRB_CMP_ENTRY::get_db_entries(facade->get_cap_inst());
    if (!entries) return nullptr;
    m_chip = entries->get_chip_db_entry();
    // A netlist already installed is kept, so calling this again for the same facade doesn't lose
    // its atoms.
    if (m_chip && !m_chip->get_atom_netlist()) {
        // The facade's owner (the fake environment) takes netlists over when
        // they are installed; one made here is handed to it the same way.
        auto* netlist = new KRB_ATOM_NETLIST();
        netlist->set_namespace(facade->get_cap_inst());
        m_chip->set_atom_netlist(netlist);
    }
    ZOF_NAME_BINDER::install();
    return m_chip;
}

// Only forgets the pointers; the netlist and its atoms stay with the chip entry.
void J4H4_TEST_UTILS::destroy_fitter_environment()
{
    m_facade = nullptr;
    m_chip = nullptr;
}

KRB_ATOM_NETLIST* J4H4_TEST_UTILS::get_atom_netlist() const { return m_chip ? m_chip->get_atom_netlist() : nullptr; }

KRB_ATOM_NODE* J4H4_TEST_UTILS::create_atom(int atom_type, int element, const std::string& name, int x, int y, int z,
                                            std::uint32_t location_index, int physical_implementation)
{
    (void)z; // the sub-location lives in the configuration coordinate, not in the atom
    KRB_ATOM_NETLIST* netlist = get_atom_netlist();
    if (!netlist || !krb_get_atom_type_info(atom_type)) return nullptr;
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(atom_type, false);
    if (!atom) return nullptr;
    netlist->add_node(atom, true);
    atom->set_chip_entry(m_chip);
    if (!name.empty()) atom->set_instance_name(name);
    // ELEMENT matters only together with a location index and is ignored without one. Likewise -1
    // leaves x or y unset and 0 leaves the mode alone, so an atom at x 0 does get its coordinate.
    if (location_index != KRB_ATOM_NO_LOCATION) atom->set_location(element, location_index);
    if (x != -1) atom->set_location_x(static_cast<float>(x));
    if (y != -1) atom->set_location_y(static_cast<float>(y));
    if (physical_implementation != 0) atom->set_mode(physical_implementation);
    return atom;
}

KRB_ATOM_NODE* J4H4_TEST_UTILS::create_pad(const std::string& name, int x, int y, int z)
{
    if (!m_facade) return nullptr;
    DEV_FAMILY_ENUM base = m_facade->get_base_family();
    // The two Korvel families share one pad type, and every other family gets the Miradonte one.
    int type = (base == DEV_FAMILY_KORVEL || base == DEV_FAMILY_KORVELA) ? KRB_ATOM_KORVEL_IO_PAD_ENUM
                                                                          : KRB_ATOM_MIRADONTE_IO_PAD_ENUM;
    const KRB_ATOM_TYPE_INFO* info = krb_get_atom_type_info(type);
    return create_atom(type, info ? info->default_dev_element : 0, name, x, y, z, KRB_ATOM_NO_LOCATION);
}

ZAL_INSTANCE_NAME* J4H4_TEST_UTILS::create_zal_instance_name(const std::string& hpath)
{
    if (!m_facade || !m_facade->get_cap_inst()) return nullptr;
    return ZOF_NAME_BINDER().get_instance_name(m_facade->get_cap_inst(), hpath);
}

// USAGE and the index identify the terminal, while TYPE is only given to a new one. Asking again
// for the same usage and index returns the terminal made first, even with another TYPE.
KRB_ATOM_ITERM* J4H4_TEST_UTILS::create_iterm(KRB_ATOM_NODE* atom, int type, int usage, unsigned literal_index)
{
    if (!atom) return nullptr;
    if (KRB_ATOM_ITERM* existing = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(usage), literal_index))
        return existing;
    KRB_ATOM_ITERM* iterm = atom->create_input_term(static_cast<DB_INPUT_PORT_TYPE>(type));
    atom->set_input_term_by_type(iterm, static_cast<DB_INPUT_PORT_TYPE>(usage), literal_index);
    return iterm;
}

KRB_ATOM_OTERM* J4H4_TEST_UTILS::create_oterm(KRB_ATOM_NODE* atom, int type, int usage, unsigned literal_index)
{
    if (!atom) return nullptr;
    if (KRB_ATOM_OTERM* existing = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(usage), literal_index))
        return existing;
    KRB_ATOM_OTERM* oterm = atom->create_output_term(static_cast<DB_OUTPUT_PORT_TYPE>(type));
    atom->set_output_term_by_type(oterm, static_cast<DB_OUTPUT_PORT_TYPE>(usage), literal_index);
    return oterm;
}

bool J4H4_TEST_UTILS::connect(KRB_ATOM_NODE* source, int source_type, int source_usage, unsigned source_index,
                              KRB_ATOM_NODE* sink, int sink_type, int sink_usage, unsigned sink_index)
{
    // Checked before any terminal is created, so a refused call leaves both atoms as they were.
    if (!source || !sink) return false;
    KRB_ATOM_OTERM* oterm = create_oterm(source, source_type, source_usage, source_index);
    KRB_ATOM_ITERM* iterm = create_iterm(sink, sink_type, sink_usage, sink_index);
    if (iterm->get_source() == oterm) return true;
    // An input has one source, so the old one is let go before the new fanout is added. The check
    // above makes a repeated call succeed without a second fanout.
    if (iterm->get_source()) iterm->disconnect_from_source();
    oterm->insert_fanout(iterm);
    return true;
}
