/*
 * Gathers the routing elements of each net from a routing-element netlist and writes them out as
 * text. Building fills m_nets and m_atoms under the same names, which the text writer relies on.
 * Apart from that, the free functions keep one current wrapper for the process. g_lock covers that
 * pointer but not the wrapper behind it, so a fetched wrapper must not be used once another thread
 * may replace or delete it.
 */
#include "db_kwf/kwf_wrapper.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_netlist.h"
#include "kfm_fio/fio_atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace {

std::mutex g_lock;
KWF_WRAPPER* g_current = nullptr;

// The net name of a terminal: its own name, else its atom's and port type.
std::string net_name(const KRB_ATOM_OTERM* oterm)
{
    // An unnamed terminal of atom a|b with port type 2 becomes "a|b.2".
    if (!oterm->get_string_hpath().empty()) return oterm->get_string_hpath();
    const KRB_ATOM_NODE* atom = oterm->get_node();
    return (atom != nullptr ? atom->get_string_hpath() : std::string()) + "." +
           std::to_string(static_cast<int>(oterm->get_port_type()));
}

} // namespace

std::vector<MOLP_GID> KWF_WRAPPER::get_net(const std::string& path) const
{
    auto it = m_nets.find(path);
    return it == m_nets.end() ? std::vector<MOLP_GID>() : it->second;
}

bool KWF_WRAPPER::build_from_re_netlist(const KRB_ATOM_NETLIST* netlist, const KRB_RE_NETLIST* re_netlist, int kind,
                                        int level)
{
    // Cleared before the null check, so a failed build doesn't leave the nets of an earlier one.
    m_nets.clear();
    m_atoms.clear();
    m_kind = kind;
    m_level = level;
    if (netlist == nullptr || re_netlist == nullptr) return false;
    for (const auto& [gid, node] : re_netlist->nodes()) {
        for (const KRB_ATOM_OTERM* oterm : node->get_oterms()) {
            const KRB_ATOM_NODE* atom = oterm != nullptr ? oterm->get_node() : nullptr;
            if (atom == nullptr) continue;
            const std::string name = net_name(oterm);
            // Nothing sorts the ids afterwards; a net lists them in the order nodes() yields them.
            m_nets[name].push_back(gid);
            m_atoms[name] = atom->get_string_hpath();
        }
    }
    return true;
}

bool KWF_WRAPPER::write_text_file(const std::string& file, bool with_names, const KRB_ATOM_NETLIST* netlist) const
{
    std::string text = "# routing constraints: " + std::to_string(m_nets.size()) + " nets\n";
    for (const auto& [name, gids] : m_nets) {
        // at() finds every net because the build sets both maps together.
        if (with_names && netlist != nullptr) text += "# atom " + m_atoms.at(name) + "\n";
        text += name + ":";
        char id[16];
        for (MOLP_GID gid : gids) {
            // Id 26 gives " 0x0000001a", 11 characters and the terminator, which fits in 16.
            std::snprintf(id, sizeof(id), " 0x%08x", static_cast<unsigned>(gid));
            text += id;
        }
        text += "\n";
    }
    // Never written through a symbolic link at the name.
    struct stat info {};
    // lstat looks at the link itself, not its target; when nothing exists at the name it fails and
    // the write goes on.
    if (::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
    return fio_write_file_atomically(file, text, nullptr, 0644);
}

KWF_WRAPPER* kwf_drl_get_kwf_wrapper_ptr()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_current;
}

void kwf_drl_set_kwf_wrapper_ptr(KWF_WRAPPER* wrapper)
{
    // Declared outside the locked block, so the old wrapper is destroyed after the lock is
    // released.
    std::unique_ptr<KWF_WRAPPER> old;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Installing the current wrapper again must not delete it.
        if (g_current != wrapper) old.reset(g_current);
        g_current = wrapper;
    }
}

KWF_WRAPPER* kwf_drl_kwf_wrapper_factory()
{
    auto* wrapper = new KWF_WRAPPER();
    kwf_drl_set_kwf_wrapper_ptr(wrapper);
    return wrapper;
}

void kwf_drl_kwf_wrapper_delete(KWF_WRAPPER* wrapper)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Cleared before the delete, so the getter can't hand out a freed wrapper.
        if (g_current == wrapper) g_current = nullptr;
    }
    delete wrapper;
}
