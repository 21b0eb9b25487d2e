// The routing-constraint module: the wrapper, the process's current one,
// and the persistent copies (a ".kwf" file per path).
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "modules/db_kwf/kwf_text.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_netlist.h"
#include "kfm_fio/fio_atomic_file.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The net name of a terminal: its own name, else its atom's and port type.
std::string net_name(const KRB_ATOM_OTERM* oterm)
{
    if (!oterm->get_string_hpath().empty()) return oterm->get_string_hpath();
    const KRB_ATOM_NODE* atom = oterm->get_node();
    return (atom != nullptr ? atom->get_string_hpath() : std::string()) + "." +
           std::to_string(static_cast<int>(oterm->get_port_type()));
}

class WRAPPER final : public KWF_INTERFACE_WRAPPER {
public:
    int get_num_nets() const override { return static_cast<int>(m_nets.size()); }
    const std::vector<KWF_NET>& get_nets() const override { return m_nets; }
    int get_kind() const override { return m_kind; }
    int get_level() const override { return m_level; }
    bool is_complete() const override { return m_complete; }

    const KWF_NET* find_net(const std::string& name) const override
    {
        if (m_indexed) {
            auto it = m_index.find(name);
            return it == m_index.end() ? nullptr : &m_nets[it->second];
        }
        for (const KWF_NET& net : m_nets)
            if (net.name == name) return &net;
        return nullptr;
    }

    void add_net(const KWF_NET& net) override
    {
        if (!m_indexed) post_load();
        auto it = m_index.find(net.name);
        if (it != m_index.end()) {
            m_nets[it->second] = net;
            return;
        }
        m_index.emplace(net.name, m_nets.size());
        m_nets.push_back(net);
        m_complete = false;
    }

    bool build_from_re_netlist(const KRB_ATOM_NETLIST* netlist, const KRB_RE_NETLIST* re_netlist, int kind,
                               int level) override
    {
        replace({}, kind, level);
        if (netlist == nullptr || re_netlist == nullptr) return false;
        // Nets in the order their first routing element comes.
        for (const auto& [gid, node] : re_netlist->nodes()) {
            for (const KRB_ATOM_OTERM* oterm : node->get_oterms()) {
                const KRB_ATOM_NODE* atom = oterm != nullptr ? oterm->get_node() : nullptr;
                if (atom == nullptr) continue;
                const std::string name = net_name(oterm);
                auto it = m_index.find(name);
                if (it == m_index.end()) {
                    it = m_index.emplace(name, m_nets.size()).first;
                    KWF_NET net;
                    net.name = name;
                    net.atom = atom->get_string_hpath();
                    net.port_type = static_cast<int>(oterm->get_port_type());
                    m_nets.push_back(std::move(net));
                }
                m_nets[it->second].steps.push_back(KWF_STEP{{gid}});
            }
        }
        return true;
    }

    bool write_text_file(const std::string& file, bool with_names, const KRB_ATOM_NETLIST* netlist) const override
    {
        // Never written through a symbolic link at the name.
        struct stat info {};
        if (::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
        return fio_write_file_atomically(file, kwf_format_text(content(), with_names ? netlist : nullptr), nullptr,
                                         0644);
    }

    bool read_text_file(const std::string& file) override
    {
        std::optional<KWF_TEXT_CONTENT> read = kwf_read_file(file);
        if (!read) return false;
        assign_loaded(std::move(*read));
        return true;
    }

    // Read nets, not yet indexed.
    void assign_loaded(KWF_TEXT_CONTENT content)
    {
        m_nets = std::move(content.nets);
        m_kind = content.kind;
        m_level = content.level;
        m_complete = false;
        m_index.clear();
        m_indexed = false;
    }

    bool adjust_for_ram_split(const std::vector<KRB_ATOM_NODE*>& rams) override
    {
        std::unordered_set<std::string> split;
        for (const KRB_ATOM_NODE* ram : rams) {
            if (ram == nullptr) return false;
            split.insert(ram->get_string_hpath());
        }
        keep_if([&](const KWF_NET& net) { return split.count(net.atom) == 0; });
        return true;
    }

    bool adjust_port_names(const KRB_ATOM_NETLIST* netlist, bool quickmend) override
    {
        if (netlist == nullptr) return false;
        std::vector<KWF_NET> nets;
        std::unordered_set<std::string> names;
        for (KWF_NET& net : m_nets) {
            const KRB_ATOM_NODE* atom = netlist->get_atom(net.atom, KRB_TRAVERSE::FULL_HIERARCHICAL);
            const KRB_ATOM_OTERM* terminal = nullptr;
            if (atom != nullptr)
                for (const KRB_ATOM_OTERM* oterm : atom->oterms())
                    if (oterm != nullptr && static_cast<int>(oterm->get_port_type()) == net.port_type) {
                        terminal = oterm;
                        break;
                    }
            if (terminal != nullptr) net.name = net_name(terminal);
            else if (!quickmend) continue;
            // Two nets renamed onto one terminal: the first keeps it.
            if (names.insert(net.name).second) nets.push_back(std::move(net));
        }
        replace(std::move(nets), m_kind, m_level);
        return true;
    }

    void complete() override
    {
        for (KWF_NET& net : m_nets) {
            for (KWF_STEP& step : net.steps) {
                std::unordered_set<MOLP_GID> seen;
                std::erase_if(step.choices, [&](MOLP_GID gid) { return !seen.insert(gid).second; });
            }
            std::erase_if(net.steps, [](const KWF_STEP& step) { return step.choices.empty(); });
        }
        keep_if([](const KWF_NET& net) { return !net.steps.empty(); });
        m_complete = true;
    }

    void post_load() override
    {
        m_index.clear();
        for (std::size_t i = 0; i < m_nets.size(); ++i) m_index.emplace(m_nets[i].name, i);
        m_indexed = true;
    }

    bool filter_nets(int mode, const KWF_FILTER* filter) override
    {
        if (mode != 0 || filter == nullptr) return false;
        std::vector<KWF_NET> kept;
        for (const KWF_NET& net : m_nets)
            if (filter->keep_net(net)) kept.push_back(net);
        replace(std::move(kept), m_kind, m_level);
        return true;
    }

private:
    KWF_TEXT_CONTENT content() const { return KWF_TEXT_CONTENT{m_kind, m_level, m_nets}; }

    void replace(std::vector<KWF_NET> nets, int kind, int level)
    {
        m_nets = std::move(nets);
        m_kind = kind;
        m_level = level;
        m_complete = false;
        post_load();
    }

    template <class KEEP>
    void keep_if(KEEP keep)
    {
        std::erase_if(m_nets, [&](const KWF_NET& net) { return !keep(net); });
        post_load();
    }

    std::vector<KWF_NET> m_nets;
    std::unordered_map<std::string, std::size_t> m_index;
    bool m_indexed = true;
    bool m_complete = false;
    int m_kind = 0;
    int m_level = 0;
};

std::mutex g_lock;
KWF_INTERFACE_WRAPPER* g_current = nullptr;

KWF_INTERFACE_WRAPPER* get_current()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_current;
}

void set_current(KWF_INTERFACE_WRAPPER* wrapper)
{
    std::unique_ptr<KWF_INTERFACE_WRAPPER> old;
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_current != wrapper) old.reset(g_current);
    g_current = wrapper;
}

KWF_INTERFACE_WRAPPER* make_detached() { return new WRAPPER(); }

KWF_INTERFACE_WRAPPER* factory()
{
    KWF_INTERFACE_WRAPPER* wrapper = make_detached();
    set_current(wrapper);
    return wrapper;
}

void destroy(KWF_INTERFACE_WRAPPER* wrapper)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_current == wrapper) g_current = nullptr;
    }
    delete wrapper;
}

bool db_exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

KWF_INTERFACE_WRAPPER* db_load(const std::string& path)
{
    std::optional<KWF_TEXT_CONTENT> read = kwf_read_file(path, true);
    if (!read) return nullptr;
    auto wrapper = std::make_unique<WRAPPER>();
    wrapper->assign_loaded(std::move(*read));
    return wrapper.release();
}

bool db_save(const std::string& path, const KWF_INTERFACE_WRAPPER* wrapper)
{
    return wrapper != nullptr && wrapper->write_text_file(path, false, nullptr);
}

bool db_remove(const std::string& path) { return db_exists(path) && ::unlink(path.c_str()) == 0; }

const KWF_DRL_API s_api = {get_current, set_current, factory, destroy,  make_detached,
                           db_exists,   db_load,     db_save, db_remove};

} // namespace

extern "C" __attribute__((visibility("default"))) const KWF_DRL_API* kwf_drl_get_api() { return &s_api; }
