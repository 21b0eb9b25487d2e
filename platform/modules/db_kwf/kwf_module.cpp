// The routing-constraint module: the wrapper, the process's current one,
// and the persistent copies (a ".kwf" file per path).
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "modules/db_kwf/kwf_text.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_netlist.h"
#include "kfm_fio/fio_atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name conflicts give for a net: its driving atom's, else its own.
const std::string& source_name(const KWF_NET& net) { return net.atom.empty() ? net.name : net.atom; }

// The net name of a terminal: its own name, else its atom's and port type.
std::string net_name(const KRB_ATOM_OTERM* oterm)
{
    if (!oterm->get_string_hpath().empty()) return oterm->get_string_hpath();
    const KRB_ATOM_NODE* atom = oterm->get_node();
    return (atom != nullptr ? atom->get_string_hpath() : std::string()) + "." +
           std::to_string(static_cast<int>(oterm->get_port_type()));
}

// Holds the nets in order, with an index from net name to position and two caches of places. While
// m_indexed is set, m_index must match m_nets, so code that removes or reorders nets has to end in
// post_load(), and code that changes nets or their places has to clear m_places_valid and
// m_gids_valid.
class WRAPPER final : public KWF_INTERFACE_WRAPPER {
public:
    int get_num_nets() const override { return static_cast<int>(m_nets.size()); }
    const std::vector<KWF_NET>& get_nets() const override { return m_nets; }
    int get_kind() const override { return m_kind; }
    int get_level() const override { return m_level; }
    bool is_complete() const override { return m_complete; }

    // Both paths give the first net of that name. The pointer goes into m_nets, so a later change
    // to the list can leave it dangling.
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

    // A net of a known name is overwritten where it stands, so its position and the index stay
    // right; a new one goes to the end.
    void add_net(const KWF_NET& net) override
    {
        // Nets just read have no index yet; without this the lookup below would miss them and
        // append a duplicate.
        if (!m_indexed) post_load();
        m_places_valid = false;
        m_gids_valid = false;
        auto it = m_index.find(net.name);
        if (it != m_index.end()) {
            m_nets[it->second] = net;
            return;
        }
        m_index.emplace(net.name, m_nets.size());
        m_nets.push_back(net);
        m_complete = false;
    }

    // One step per routing element of the route that starts at `root`, in
    // depth-first order (each branch to its end before the next one); an
    // element the net reached before (`seen`) is not stepped again. Walked
    // with a stack of our own: a route's depth is the design's.
    static void append_route(KWF_NET& net, const KRB_RE_NODE* root, std::unordered_set<const KRB_RE_NODE*>& seen)
    {
        std::vector<const KRB_RE_NODE*> pending{root};
        while (!pending.empty()) {
            const KRB_RE_NODE* node = pending.back();
            pending.pop_back();
            // A node that two branches lead to can be pending twice, so the test is made when it
            // is taken off, not when it is put on.
            if (node == nullptr || !seen.insert(node).second) continue;
            net.steps.push_back(KWF_STEP{{node->get_global_id()}});
            const std::vector<KRB_RE_NODE*>& next = node->get_fanouts();
            // Pushed last to first, so the first fan-out is on top: with fan-outs A and B, A's
            // branch is stepped before B.
            for (auto it = next.rbegin(); it != next.rend(); ++it) pending.push_back(*it);
        }
    }

    // Replaces the content with one net per output terminal that has routing. With a null netlist
    // it returns false, but the old nets are gone by then and the kind and level are the new ones.
    bool build_from_re_netlist(const KRB_ATOM_NETLIST* netlist, const KRB_RE_NETLIST* re_netlist, int kind,
                               int level) override
    {
        replace({}, kind, level);
        if (netlist == nullptr || re_netlist == nullptr) return false;
        // Nets in the order their first routing element comes.
        std::unordered_map<std::size_t, std::unordered_set<const KRB_RE_NODE*>> stepped;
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
                    if (atom->is_placed()) net.gid = atom->get_location_index();
                    // Each fan-out atom once, in fan-out order.
                    std::unordered_set<const KRB_ATOM_NODE*> seen;
                    for (const KRB_ATOM_ITERM* iterm : oterm->fanout()) {
                        const KRB_ATOM_NODE* sink = iterm != nullptr ? iterm->get_node() : nullptr;
                        if (sink == nullptr || !seen.insert(sink).second) continue;
                        KWF_DEST dest;
                        dest.name = sink->get_string_hpath();
                        if (sink->is_placed()) dest.gid = sink->get_location_index();
                        net.dests.push_back(std::move(dest));
                    }
                    m_nets.push_back(std::move(net));
                }
                // The set of reached elements is kept per net position, so two routing nodes of
                // one terminal don't step a shared part of the route twice.
                append_route(m_nets[it->second], node.get(), stepped[it->second]);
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

    // A failed read posts its error and leaves the nets held so far untouched. A good one leaves
    // them without an index, so get_gid_map() gives null until post_load() or a change that builds
    // it.
    bool read_text_file(const std::string& file) override
    {
        std::optional<KWF_TEXT_CONTENT> read = kwf_read_file(file);
        if (!read) return false;
        assign_loaded(std::move(*read));
        return true;
    }

    bool read_file(const std::string& file, bool report, bool index) override
    {
        std::optional<KWF_TEXT_CONTENT> read = kwf_read_file(file, !report);
        if (!read) return false;
        assign_loaded(std::move(*read));
        if (index) post_load();
        return true;
    }

    // Returns how many nets are left; a null filter changes nothing. Nets are tested by name
    // first, then by destinations, then by number of steps.
    int filter(KWF_FILTER* filter, int /*flags*/) override
    {
        if (filter == nullptr) return get_num_nets();
        const bool one_hops = filter->keep_one_hops();
        const bool any_dest = filter->keep_any_dest();
        keep_if([&](KWF_NET& net) {
            if (!filter->keep_net(net.name)) return false;
            // A net that came without destinations needs keep_any_dest(). Without keep_one_hops()
            // the step test drops nets of exactly one step, so a net with no steps still passes
            // it.
            if (net.dests.empty()) return any_dest && (one_hops || net.steps.size() != 1);
            std::erase_if(net.dests, [&](KWF_DEST& dest) {
                int value = dest.value;
                if (!filter->keep_dest(dest.name, &value)) return true;
                dest.value = value;
                return false;
            });
            // Having lost its last destination here drops the net even if keep_any_dest() is set.
            return !net.dests.empty() && (one_hops || net.steps.size() != 1);
        });
        return get_num_nets();
    }

    // Appends the nets whose names are new here, in the other's order. For a name both have, ours
    // stays unless `flags` is 1, when the other's net takes its place and position.
    void merge(const KWF_INTERFACE_WRAPPER& other, int flags) override
    {
        if (&other == this) return;
        if (!m_indexed) post_load();
        m_places_valid = false;
        m_gids_valid = false;
        for (const KWF_NET& net : other.get_nets()) {
            auto it = m_index.find(net.name);
            if (it == m_index.end()) {
                m_index.emplace(net.name, m_nets.size());
                m_nets.push_back(net);
            } else if (flags == 1) {
                m_nets[it->second] = net;
            }
        }
        m_complete = false;
    }

    // Gives each single-choice element to the first net in m_nets order that uses it and removes
    // the step from later nets. If nets 0 and 1 both have a step with only element 5, net 0 keeps
    // it, net 1 loses its step and the result is 1.
    int check_conflicts(KWF_CONFLICT_MESSENGER* messenger) override
    {
        std::unordered_map<MOLP_GID, std::size_t> claimed; // element -> net
        int conflicts = 0;
        for (std::size_t n = 0; n < m_nets.size(); ++n) {
            KWF_NET& net = m_nets[n];
            std::erase_if(net.steps, [&](const KWF_STEP& step) {
                // A step with several choices neither claims its elements nor loses to a claim.
                if (step.choices.size() != 1) return false;
                auto [it, fresh] = claimed.emplace(step.choices.front(), n);
                if (fresh || it->second == n) return false;
                ++conflicts;
                if (messenger != nullptr) {
                    char id[16];
                    std::snprintf(id, sizeof(id), "0x%08x", static_cast<unsigned>(step.choices.front()));
                    messenger->report_conflict(source_name(m_nets[it->second]), source_name(net), id);
                }
                return true;
            });
        }
        if (conflicts > 0) m_complete = false;
        return conflicts;
    }

    // Matches a net by its own name, its atom or any of its destinations, and then marks all its
    // steps, not only those towards the named destination. The count is of nets, including matched
    // ones without steps.
    int demote(KWF_FILTER* filter) override
    {
        if (filter == nullptr) return 0;
        int demoted = 0;
        for (KWF_NET& net : m_nets) {
            bool named = filter->keep_name(net.name) || filter->keep_name(net.atom);
            for (std::size_t d = 0; !named && d < net.dests.size(); ++d) named = filter->keep_name(net.dests[d].name);
            if (!named) continue;
            for (KWF_STEP& step : net.steps) {
                step.set_flag(KWF_STEP_FLAG_IS_HARD, false);
                step.set_flag(KWF_STEP_FLAG_DEMOTED, true);
            }
            ++demoted;
        }
        return demoted;
    }

    // Drops the nets that have no destination and returns how many went; destinations of the other
    // nets stay.
    int remove_all_dest_constraints() override
    {
        const int before = get_num_nets();
        keep_if([](const KWF_NET& net) { return !net.dests.empty(); });
        return before - get_num_nets();
    }

    bool has_name(const std::string& name) const override
    {
        return places().count(name) != 0;
    }

    // Only a recorded place that differs is a mismatch. A name not known, or known without a
    // place, matches any gid; with places 7 and MOLP_ILLEGAL_GID recorded, 7 matches and 8 does
    // not.
    bool location_matches(const std::string& name, MOLP_GID gid) const override
    {
        auto it = places().find(name);
        if (it == places().end()) return true;
        for (MOLP_GID place : it->second)
            if (place != MOLP_ILLEGAL_GID && place != gid) return false;
        return true;
    }

    // Covers atoms and destinations, not net names, and gives null while the nets are not indexed.
    // The map belongs to the wrapper and is refilled by the first call after a change.
    const std::unordered_map<std::string, MOLP_GID>* get_gid_map() const override
    {
        if (!m_indexed) return nullptr;
        if (!m_gids_valid) {
            m_gids.clear();
            auto note = [&](const std::string& name, MOLP_GID gid) {
                if (!name.empty() && gid != MOLP_ILLEGAL_GID) m_gids.emplace(name, gid);
            };
            for (const KWF_NET& net : m_nets) {
                note(net.atom, net.gid);
                for (const KWF_DEST& dest : net.dests) note(dest.name, dest.gid);
            }
            m_gids_valid = true;
        }
        return &m_gids;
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
        m_places_valid = false;
        m_gids_valid = false;
    }

    bool adjust_for_ram_split(const std::vector<KRB_ATOM_NODE*>& rams) override
    {
        std::unordered_set<std::string> split;
        for (const KRB_ATOM_NODE* ram : rams) {
            // Returns before keep_if, so a null entry leaves the nets as they were.
            if (ram == nullptr) return false;
            split.insert(ram->get_string_hpath());
        }
        keep_if([&](const KWF_NET& net) { return split.count(net.atom) == 0; });
        return true;
    }

    // Finds the net's atom by name and its first terminal of the same port type, and names the net
    // after it. Without a match, `quickmend` decides: the net keeps its old name, or is dropped.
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

    // Works from the inside out: repeated choices go first, then steps without choices, then nets
    // left without steps. Choices 5, 7, 5 become 5, 7, with the order kept.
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

    // Has to run after nets are removed, since positions shift: without net 0, net 1 becomes 0. Of
    // two nets with one name, the index keeps the first.
    void post_load() override
    {
        m_places_valid = false;
        m_gids_valid = false;
        m_index.clear();
        for (std::size_t i = 0; i < m_nets.size(); ++i) m_index.emplace(m_nets[i].name, i);
        m_indexed = true;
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
        std::erase_if(m_nets, [&](KWF_NET& net) { return !keep(net); });
        post_load();
    }

    // Every name the nets mention (net, atom, destination) with the places
    // recorded for it; made on the first name or location test after a
    // change.
    const std::unordered_map<std::string, std::vector<MOLP_GID>>& places() const
    {
        if (!m_places_valid) {
            m_places.clear();
            for (const KWF_NET& net : m_nets) {
                m_places[net.name];
                m_places[net.atom].push_back(net.gid);
                for (const KWF_DEST& dest : net.dests) m_places[dest.name].push_back(dest.gid);
            }
            m_places_valid = true;
        }
        return m_places;
    }

    std::vector<KWF_NET> m_nets;
    mutable std::unordered_map<std::string, std::vector<MOLP_GID>> m_places;
    mutable bool m_places_valid = false;
    mutable std::unordered_map<std::string, MOLP_GID> m_gids;
    mutable bool m_gids_valid = false;
    std::unordered_map<std::string, std::size_t> m_index;
    // True at the start because an empty index fits an empty list.
    bool m_indexed = true;
    bool m_complete = false;
    int m_kind = 0;
    int m_level = 0;
};

std::mutex g_lock;
// Owned here: set_current() deletes the one it replaces.
KWF_INTERFACE_WRAPPER* g_current = nullptr;

KWF_INTERFACE_WRAPPER* get_current()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_current;
}

void set_current(KWF_INTERFACE_WRAPPER* wrapper)
{
    // Declared before the lock, so it is destroyed after the lock is released and the old
    // wrapper's destructor runs outside it.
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
        // Clears the current pointer before the delete, so get_current() doesn't hand out this
        // wrapper once it is gone. A null argument ends in a delete of null, which does nothing.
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

// Gives null without a message when the file can't be read or parsed. The caller owns the wrapper,
// which has no index yet.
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

// The order must be that of the fields in KWF_DRL_API. get_current, factory and make_detached have
// the same signature, so the compiler would not notice a swap.
const KWF_DRL_API s_api = {get_current, set_current, factory, destroy,  make_detached,
                           db_exists,   db_load,     db_save, db_remove};

} // namespace

extern "C" __attribute__((visibility("default"))) const KWF_DRL_API* kwf_drl_get_api() { return &s_api; }
