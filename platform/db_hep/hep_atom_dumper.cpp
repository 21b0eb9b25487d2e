/*
 * Prints a netlist as text through an atomic file. The member functions and the free function all
 * end in the static dump_netlist, which succeeds only if the final commit does.
 */
#include "db_hep/hep_atom_dumper.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_path.h"

bool HEP_ATOM_DUMPER::dump_current_atom_netlist(const FIO_PATH& path, bool deep) const
{
    return m_chip_entry != nullptr && dump_netlist(m_chip_entry->get_atom_netlist(), path.str(), deep);
}

bool HEP_ATOM_DUMPER::dump_netlist(const KRB_ATOM_NETLIST* netlist, const std::string& path, bool deep)
{
    // Checked before the file is opened, so a missing netlist leaves the path untouched.
    if (netlist == nullptr) return false;
    FIO_ATOMIC_FILE file(path);
    if (!file.open()) return false;
    std::ostream& out = file.stream();
    for (const KRB_ATOM_NODE* atom :
         netlist->nodes(deep ? KRB_TRAVERSE::FULL_HIERARCHICAL : KRB_TRAVERSE::LOCAL)) {
        // An unplaced atom's line ends in "location none".
        out << "atom " << atom->get_id() << " " << atom->get_string_hpath() << " basic_type "
            << atom->get_basic_type() << " location ";
        if (atom->is_placed()) out << atom->get_location_index();
        else out << "none";
        out << '\n';
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            out << "  out " << oterm->get_any_usage_as() << "[" << oterm->get_literal_index() << "]\n";
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            out << "  in " << iterm->get_any_usage_as() << "[" << iterm->get_literal_index() << "] <- ";
            // The driver is searched through the hierarchy whatever `deep` is, so a local dump may
            // name a driver that has no block of its own. A driver with id 12, usage Q and index 0
            // shows as "12 Q[0]".
            const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            // An undriven input tied to a constant shows the constant.
            if (source == nullptr) out << (iterm->is_vcc() ? "vcc" : iterm->is_gnd() ? "gnd" : "none");
            else out << source->get_node()->get_id() << " " << source->get_any_usage_as() << "["
                     << source->get_literal_index() << "]";
            out << '\n';
        }
    }
    // Stream output isn't checked line by line; the caller learns the outcome from the commit.
    return file.commit();
}

bool hep_dump_atom_netlist(const KRB_ATOM_NETLIST* netlist, const std::string& path, bool deep)
{
    return HEP_ATOM_DUMPER::dump_netlist(netlist, path, deep);
}
