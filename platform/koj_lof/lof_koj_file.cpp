/*
 * Writes an atom netlist as a text listing: a header with family, intended use, content and atom
 * count, then one block per atom after a blank line. lof_write_koj_file checks its arguments,
 * opens an atomic file and passes its stream to write_atom for each node in turn. The commit at
 * the end decides the result.
 */
#include "koj_lof/lof_koj_file.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_fio/fio_atomic_file.h"

namespace {

std::string quoted(const std::string& name)
{
    // The placeholder stands without quotes, so it differs from a name that really reads
    // <unnamed>.
    return name.empty() ? std::string("<unnamed>") : "\"" + name + "\"";
}

void write_atom(std::ostream& out, const KRB_ATOM_NODE& atom)
{
    out << "atom " << atom.get_id() << " " << quoted(atom.get_string_hpath()) << "\n";
    out << "  type " << atom.get_type_info().name << "\n";
    out << "  location ";
    if (atom.is_placed()) out << atom.get_location_element() << " " << atom.get_location_index() << "\n";
    else out << "none\n";
    for (const KRB_ATOM_OTERM* oterm : atom.oterms())
        out << "  out " << krb_output_port_type_name(oterm->get_any_usage_as()) << "[" << oterm->get_literal_index()
            << "] " << quoted(oterm->get_string_hpath()) << "\n";
    for (const KRB_ATOM_ITERM* iterm : atom.iterms()) {
        out << "  in " << krb_input_port_type_name(iterm->get_any_usage_as()) << "[" << iterm->get_literal_index()
            << "] <- ";
        // This lookup is hierarchical whatever the caller's deep flag says.
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (source == nullptr) {
            out << "unconnected";
        } else {
            out << quoted(source->get_node()->get_string_hpath()) << " "
                << krb_output_port_type_name(source->get_any_usage_as()) << "[" << source->get_literal_index() << "]";
        }
        if (iterm->is_inverted()) out << " inverted";
        out << "\n";
    }
}

} // namespace

bool lof_write_koj_file(const std::string& file_name, const std::vector<std::string>* hierarchies,
                        KRB_CHIP_DB_ENTRY* /*chip_entry*/, int family, ZAL_NAMESPACE* /*name_space*/,
                        const KRB_ATOM_NETLIST* netlist, LOF_KOJ_FILE_INTENDED_USE_ENUM use,
                        LOF_KOJ_FILE_CONTENT_TYPE_ENUM content, bool deep)
{
    // Both refusals come before the file is opened, so the named file is not touched.
    if (hierarchies != nullptr || netlist == nullptr) return false;
    FIO_ATOMIC_FILE file(file_name);
    if (!file.open()) return false;
    std::ostream& out = file.stream();
    // One traversal serves both the count in the header and the loop, so the atom count matches
    // the blocks that follow.
    const KRB_TRAVERSE traverse = deep ? KRB_TRAVERSE::FULL_HIERARCHICAL : KRB_TRAVERSE::LOCAL;
    out << "KOJ atom netlist\n"
        << "family " << family << "\n"
        << "intended use " << static_cast<int>(use) << "\n"
        << "content " << static_cast<int>(content) << "\n"
        << "atoms " << netlist->size(traverse) << "\n";
    for (const KRB_ATOM_NODE* atom : netlist->nodes(traverse)) {
        out << "\n";
        write_atom(out, *atom);
    }
    // A listing that was streamed in full but fails to commit still answers false.
    return file.commit();
}
