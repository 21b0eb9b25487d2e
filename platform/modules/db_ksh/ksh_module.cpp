// The boundary-port module. Its one manager follows the current design of
// the partition library; what was set by hand is forgotten when the
// current design changes.
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "comp_tov/tov_partition.h"
#include "vlg_dev/dev_part_manager.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The data given by hand sits in maps that belong to one design. Methods using those maps call
// current_design() first, directly or through a helper, so a design change empties them before the
// read or write. A setter without that call would lose its new entry at the next access.
// Checkpoints, filter counters, the update count and the bound namespace survive a design change.
class ACTIVE_MANAGER : public KSH_BOUNDARY_PORT_MANAGER {
public:
    void begin_routing_filter() override { ++m_filter_depth; }
    void end_routing_filter() override
    {
        // Filterings may nest: after begin, begin, end the depth is 1 and is_filtering_routing()
        // still answers true.
        if (m_filter_depth > 0) --m_filter_depth;
        ++m_filters_done;
    }
    bool is_filtering_routing() const override { return m_filter_depth > 0; }
    int get_num_routing_filters() const override { return m_filters_done; }

    int get_num_partitions() const override
    {
        const TOV_DESIGN* design = current_design();
        return design ? design->get_num_partitions() : 0;
    }

    std::uint32_t get_partition_id(const KRB_ATOM_NODE* atom) const override
    {
        const TOV_DESIGN* design = current_design();
        if (atom == nullptr || design == nullptr) return KSH_OPEN;
        auto given = m_given.find(atom->get_id());
        // A partition given by hand wins over the netlists. It is returned as it was given;
        // check_bp_info() is where it is tested against the design.
        if (given != m_given.end()) return given->second;
        // Walks outward from the atom's own netlist, so the innermost partition wins. If that
        // netlist belongs to no partition but its parent belongs to partition 4, the answer is 4.
        for (const KRB_ATOM_NETLIST* netlist = atom->get_parent_netlist(); netlist != nullptr;
             netlist = netlist->get_parent_netlist()) {
            for (const TOV_PARTITION* partition : design->get_partitions())
                if (partition->get_netlist() == netlist) return static_cast<std::uint32_t>(partition->get_id());
        }
        return KSH_OPEN;
    }

    void set_partition_id(const KRB_ATOM_NODE* atom, std::uint32_t partition) override
    {
        if (atom == nullptr) return;
        current_design();
        if (partition == KSH_OPEN) {
            // This does not put the atom outside the partitions: get_partition_id() falls back to
            // the netlist search.
            m_given.erase(atom->get_id());
        } else {
            m_given[atom->get_id()] = partition;
        }
    }

    bool check_bp_info(bool verbose) const override
    {
        const TOV_DESIGN* design = current_design();
        // Without a design this stays empty, so a single entry given by hand makes the check fail.
        std::unordered_map<std::uint32_t, bool> known;
        if (design != nullptr)
            for (const TOV_PARTITION* p : design->get_partitions()) known[static_cast<std::uint32_t>(p->get_id())] = true;
        bool ok = true;
        for (const auto& [atom_id, partition] : m_given) {
            if (known.count(partition) != 0) continue;
            ok = false;
            if (verbose) std::fprintf(stderr, "atom %d: partition %u does not exist\n", atom_id, partition);
        }
        return ok;
    }

    void save_state(const std::string& name, int) override
    {
        // Drops entries left from an earlier design, so that they can't enter the checkpoint.
        current_design();
        m_saved[name] = m_given;
    }

    bool reload_state(const std::string& name, int) override
    {
        auto saved = m_saved.find(name);
        if (saved == m_saved.end()) return false;
        // Must come before the assignment: if the design changed since the last access, a later
        // current_design() would clear the partitions just restored.
        current_design();
        // Replaces the map as a whole, so an atom given a partition after the save loses it. Port
        // indices, types and ids are not part of a checkpoint.
        m_given = saved->second;
        return true;
    }

    std::uint32_t get_bp_index(const KRB_ATOM_OTERM* oterm) const override
    {
        current_design();
        // The pointer is only a lookup key and is not dereferenced. Null is refused by
        // set_bp_index(), so it finds nothing here.
        const auto found = m_bp_index.find(oterm);
        return found != m_bp_index.end() ? found->second : KSH_OPEN;
    }

    void set_bp_index(const KRB_ATOM_OTERM* oterm, std::uint32_t index) override
    {
        if (oterm == nullptr) return;
        current_design();
        // KSH_OPEN is erased rather than stored, so a missing entry is the one form of "unknown".
        if (index == KSH_OPEN) m_bp_index.erase(oterm);
        else m_bp_index[oterm] = index;
    }

    int get_bp_type(const KRB_ATOM_NODE* atom) const override
    {
        current_design();
        const auto found = m_bp_type.find(atom);
        return found != m_bp_type.end() ? found->second : 0;
    }

    void set_bp_type(const KRB_ATOM_NODE* atom, int type) override
    {
        if (atom == nullptr) return;
        current_design();
        // Zero is what get_bp_type() answers for a missing entry, so it needs no storage.
        if (type == 0) m_bp_type.erase(atom);
        else m_bp_type[atom] = type;
    }

    std::uint32_t get_boundary_port_id(const KRB_ATOM_ITERM* iterm) const override
    {
        current_design();
        // Input terminals have their own map: m_bp_index and m_attached hold the driving side of a
        // port, this one the reading side.
        const auto found = m_iterm_ids.find(iterm);
        return found != m_iterm_ids.end() ? found->second : KSH_OPEN;
    }

    void set_boundary_port_id(const KRB_ATOM_ITERM* iterm, std::uint32_t id) override
    {
        if (iterm == nullptr) return;
        current_design();
        if (id == KSH_OPEN) m_iterm_ids.erase(iterm);
        else m_iterm_ids[iterm] = id;
    }
    std::string get_partition_name(std::uint32_t partition) const override
    {
        const TOV_PARTITION* p = partition_of(partition);
        return p ? p->get_name() : std::string();
    }
    int get_partition_source(std::uint32_t partition) const override
    {
        const TOV_PARTITION* p = partition_of(partition);
        return p ? p->get_source_kind() : 0;
    }
    int get_partition_kind(std::uint32_t partition) const override
    {
        const TOV_PARTITION* p = partition_of(partition);
        return p ? p->get_kind() : 0;
    }
    int get_partition_setting(std::uint32_t partition) const override
    {
        const TOV_PARTITION* p = partition_of(partition);
        return p ? p->get_partition_setting() : 0;
    }
    int get_preservation_level(std::uint32_t partition) const override
    {
        const TOV_PARTITION* p = partition_of(partition);
        return p ? p->get_preservation_level() : 0;
    }
    bool set_preservation_level(std::uint32_t partition, const std::string& value) override
    {
        TOV_PARTITION* p = partition_of(partition);
        if (p == nullptr) return false;
        int level;
        // The text must match exactly, including case. The numbers are codes, not a scale:
        // "PLACEMENT" is 4 although "PLACEMENT_AND_ROUTING", which keeps more, is 2.
        if (value == "NETLIST_ONLY" || value == "NONE") level = 0;
        else if (value == "PLACEMENT") level = 4;
        else if (value == "PLACEMENT_AND_ROUTING") level = 2;
        else return false;
        p->set_preservation_level(level);
        // Levels 0 and 4 also switch routing preservation off. Level 2 leaves that flag as it was
        // and does not switch it on.
        if (level != 2 && level != 5) p->set_preserve_routing(false);
        return true;
    }
    int get_previous_device(std::uint32_t partition) const override
    {
        const TOV_PARTITION* p = partition_of(partition);
        if (p == nullptr || p->get_previous_part().empty()) return 0;
        // A part the catalog does not know is no device of this one.
        const DEV_PART_MANAGER parts;
        const DEV_PART_ENUM part = parts.find_part(p->get_previous_part());
        const int device = static_cast<int>(parts.get_device_of(part));
        // A recorded part without a positive device number gives -1, which keeps it apart from the
        // 0 for "no part recorded".
        return device > 0 ? device : -1;
    }
    void downgrade_atom_preservation(int atom_id) override
    {
        current_design();
        // Only the presence of the key counts; the stored value is not read.
        m_downgraded[atom_id] = true;
    }
    bool is_atom_preservation_downgraded(int atom_id) const override
    {
        current_design();
        return m_downgraded.count(atom_id) != 0;
    }
    void update_partition_info() override
    {
        current_design();
        // This count is not cleared with the design's data, so it runs on across designs.
        ++m_updates;
    }
    int get_num_partition_info_updates() const override { return m_updates; }
    std::uint32_t get_atom_entry(const KRB_ATOM_NODE* atom) const override
    {
        current_design();
        // An entry's number is the atom's own id. Once atom 17 is given kind 2, its entry is 17
        // and get_entry_kind(17) gives 2; before that the answer is KSH_OPEN.
        if (atom == nullptr || m_entry_kind.count(static_cast<std::uint32_t>(atom->get_id())) == 0) return KSH_OPEN;
        return static_cast<std::uint32_t>(atom->get_id());
    }

    int get_entry_kind(std::uint32_t entry) const override
    {
        current_design();
        const auto found = m_entry_kind.find(entry);
        return found != m_entry_kind.end() ? found->second : 0;
    }

    void set_entry_kind(const KRB_ATOM_NODE* atom, int kind) override
    {
        if (atom == nullptr) return;
        current_design();
        if (kind == 0) m_entry_kind.erase(static_cast<std::uint32_t>(atom->get_id()));
        else m_entry_kind[static_cast<std::uint32_t>(atom->get_id())] = kind;
    }

    std::uint32_t get_input_bp_index(const KRB_ATOM_ITERM* iterm) const override
    {
        // A null terminal and one without a driver both end as KSH_OPEN. Only the driver's own
        // index counts; ports added with attach_boundary_port() are not consulted.
        const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        return source != nullptr ? get_bp_index(source) : KSH_OPEN;
    }

    int get_partition_num_pwr_setting_tiles(std::uint32_t partition) const override
    {
        const PWR_TILES* tiles = pwr_tiles_of(partition);
        return tiles != nullptr ? static_cast<int>(tiles->settings.size()) : 0;
    }
    int get_partition_pwr_tile_setting(std::uint32_t partition, int tile) const override
    {
        const PWR_TILES* tiles = pwr_tiles_of(partition);
        // With four settings, tiles 0 to 3 are valid, and both -1 and 4 give -1. The sign is
        // tested before the cast, which would turn a negative tile into a huge number.
        if (tiles == nullptr || tile < 0 || static_cast<std::size_t>(tile) >= tiles->settings.size()) return -1;
        return tiles->settings[static_cast<std::size_t>(tile)];
    }
    bool get_partition_used_pwr_tile(std::uint32_t partition, int tile) const override
    {
        const PWR_TILES* tiles = pwr_tiles_of(partition);
        // Checked against the length of its own list: with four settings but two used flags, tile
        // 3 has a setting and still counts as unused.
        return tiles != nullptr && tile >= 0 && static_cast<std::size_t>(tile) < tiles->used.size() &&
               tiles->used[static_cast<std::size_t>(tile)];
    }
    void set_partition_pwr_tiles(std::uint32_t partition, const std::vector<int>& settings,
                                 const std::vector<bool>& used) override
    {
        current_design();
        // Replaces an earlier entry, also one that pwr_tiles_of() copied from the design. Empty
        // settings are an entry too and hide what the design recorded.
        m_pwr_tiles[partition] = PWR_TILES{settings, used};
    }

    void clear_partition_used_pwr_tiles(std::uint32_t partition) override
    {
        current_design();
        m_stored_pwr_tiles.erase(partition);
    }

    void store_partition_pwr_tile_setting_info(std::uint32_t partition, const KRB_PWR_TILE_SETTING_INFO& info) override
    {
        current_design();
        // The map owns this copy. Storing again, clearing the partition or a design change deletes
        // it, so a pointer from get_partition_pwr_tile_setting_info() must not be held across
        // these.
        m_stored_pwr_tiles[partition] = std::make_unique<KRB_PWR_TILE_SETTING_INFO>(info);
    }

    const KRB_PWR_TILE_SETTING_INFO* get_partition_pwr_tile_setting_info(std::uint32_t partition) const override
    {
        current_design();
        const auto found = m_stored_pwr_tiles.find(partition);
        return found != m_stored_pwr_tiles.end() ? found->second.get() : nullptr;
    }

    bool has_boundary_port(std::uint32_t id) const override
    {
        current_design();
        if (id == KSH_OPEN) return false;
        // A record made by add_boundary_port() alone is not enough: an output terminal must drive
        // the port, by its index or by attachment.
        for (const auto& [oterm, index] : m_bp_index)
            if (index == id) return true;
        for (const auto& [oterm, ports] : m_attached)
            if (std::find(ports.begin(), ports.end(), id) != ports.end()) return true;
        return false;
    }

    std::uint32_t get_boundary_port_reader(std::uint32_t id) const override
    {
        current_design();
        if (id == KSH_OPEN) return KSH_OPEN;
        for (const auto& [iterm, port] : m_iterm_ids)
            if (port == id) return id;
        return KSH_OPEN;
    }

    void update_atom(int atom_id, int) override
    {
        current_design();
        // A new atom starts at 0, so its first update makes the count 1.
        ++m_atom_updates[atom_id];
    }

    int get_num_atom_updates(int atom_id) const override
    {
        current_design();
        const auto found = m_atom_updates.find(atom_id);
        return found != m_atom_updates.end() ? found->second : 0;
    }

    void add_boundary_port(std::uint32_t id, int kind, std::uint32_t partition, std::uint32_t parent,
                           std::uint32_t next_up) override
    {
        if (id == KSH_OPEN) return;
        current_design();
        // Adding an id again replaces its record and gives it a new order number, which moves it
        // behind its siblings: ports 5, 9 and again 5 under one next port up are listed as 9, 5.
        m_ports[id] = PORT{kind, partition, parent, next_up, m_next_port_order++};
    }
    int get_port_kind(std::uint32_t id) const override
    {
        const PORT* port = port_of(id);
        return port != nullptr ? port->kind : 0;
    }
    std::uint32_t get_parent_port(std::uint32_t id) const override
    {
        const PORT* port = port_of(id);
        return port != nullptr ? port->parent : KSH_OPEN;
    }
    std::uint32_t get_next_port_up(std::uint32_t id) const override
    {
        const PORT* port = port_of(id);
        return port != nullptr ? port->next_up : KSH_OPEN;
    }
    std::vector<std::uint32_t> get_child_ports(std::uint32_t id) const override
    {
        current_design();
        std::vector<std::pair<std::uint64_t, std::uint32_t>> ordered;
        // Topmost ports hold KSH_OPEN as their next port up; without this test a query for
        // KSH_OPEN would list them as children.
        if (id != KSH_OPEN)
            for (const auto& [child, port] : m_ports)
                if (port.next_up == id) ordered.emplace_back(port.order, child);
        // The hash map yields ports in no fixed order, so the order number sorts them. Those
        // numbers are unique, so the port id in the pair does not decide.
        std::sort(ordered.begin(), ordered.end());
        std::vector<std::uint32_t> children;
        children.reserve(ordered.size());
        for (const auto& entry : ordered) children.push_back(entry.second);
        return children;
    }
    std::uint32_t get_port_partition(std::uint32_t id) const override
    {
        const PORT* port = port_of(id);
        return port != nullptr ? port->partition : KSH_OPEN;
    }
    std::uint32_t get_enclosing_partition(std::uint32_t partition) const override
    {
        const TOV_PARTITION* p = partition_of(partition);
        return p != nullptr && p->get_parent() != nullptr ? static_cast<std::uint32_t>(p->get_parent()->get_id())
                                                          : KSH_OPEN;
    }
    void attach_boundary_port(const KRB_ATOM_OTERM* oterm, std::uint32_t id) override
    {
        if (oterm == nullptr || id == KSH_OPEN) return;
        current_design();
        // Taken after current_design(), which may clear the map and would leave the reference
        // dangling.
        std::vector<std::uint32_t>& ports = m_attached[oterm];
        // A port is listed once per terminal, at the place of its first attachment.
        if (std::find(ports.begin(), ports.end(), id) == ports.end()) ports.push_back(id);
    }
    std::vector<std::uint32_t> get_attached_ports(const KRB_ATOM_OTERM* oterm) const override
    {
        current_design();
        const auto found = m_attached.find(oterm);
        return found != m_attached.end() ? found->second : std::vector<std::uint32_t>();
    }
    void release_boundary_port(std::uint32_t id) override
    {
        if (id == KSH_OPEN) return;
        current_design();
        m_ports.erase(id);
        // Other ports keep their records and lose only the link. Children of the released port end
        // up without a next port up; they are not linked to the port above it.
        for (auto& [other, port] : m_ports) {
            if (port.parent == id) port.parent = KSH_OPEN;
            if (port.next_up == id) port.next_up = KSH_OPEN;
        }
        std::erase_if(m_bp_index, [id](const auto& entry) { return entry.second == id; });
        std::erase_if(m_iterm_ids, [id](const auto& entry) { return entry.second == id; });
        for (auto it = m_attached.begin(); it != m_attached.end();) {
            std::erase(it->second, id);
            // Dropping emptied lists keeps the map to terminals that have attached ports. The loop
            // continues from the iterator erase() returns, because the erased one is no longer
            // valid.
            it = it->second.empty() ? m_attached.erase(it) : std::next(it);
        }
    }
    bool is_bypassable_node(const KRB_ATOM_NODE* atom) const override
    {
        // An atom that was given no type has type 0 and passes; null does not.
        return atom != nullptr && get_bp_type(atom) != 3;
    }

    // Only the pointer is kept; the manager neither uses nor deletes the namespace.
    void rebind(ZAL_NAMESPACE* cap_inst) override { m_namespace = cap_inst; }
    ZAL_NAMESPACE* get_bound_namespace() const override { return m_namespace; }

private:
    int m_filter_depth = 0;
    int m_filters_done = 0;
    struct PORT {
        int kind;
        std::uint32_t partition;
        std::uint32_t parent;
        std::uint32_t next_up;
        // Position in the sequence of additions, used by get_child_ports().
        std::uint64_t order;
    };
    // The result points into m_ports and holds until the port is released or the design changes.
    const PORT* port_of(std::uint32_t id) const
    {
        current_design();
        const auto found = m_ports.find(id);
        return found != m_ports.end() ? &found->second : nullptr;
    }
    struct PWR_TILES {
        std::vector<int> settings;
        std::vector<bool> used;
    };
    // What was given by hand, else what the design recorded for the
    // partition's previous compile.
    const PWR_TILES* pwr_tiles_of(std::uint32_t partition) const
    {
        current_design();
        auto it = m_pwr_tiles.find(partition);
        if (it != m_pwr_tiles.end()) return &it->second;
        const TOV_PARTITION* p = partition_of(partition);
        // The settings decide: used tiles recorded without settings count as nothing recorded.
        if (p == nullptr || p->get_previous_pwr_tile_settings().empty()) return nullptr;
        // Copies the design's record into the map at the first request, so later changes to that
        // record are not seen while the entry stands. An unordered_map keeps its elements in place
        // as it grows, so the returned pointer survives other insertions.
        return &m_pwr_tiles.emplace(partition, PWR_TILES{p->get_previous_pwr_tile_settings(),
                                                         p->get_previous_used_pwr_tiles()})
                    .first->second;
    }

    TOV_PARTITION* partition_of(std::uint32_t id) const
    {
        const TOV_DESIGN* design = current_design();
        if (design == nullptr) return nullptr;
        // Searches by id because an id need not be the partition's position in the list. The
        // partition comes back non-const, which set_preservation_level() needs.
        for (TOV_PARTITION* p : design->get_partitions())
            if (static_cast<std::uint32_t>(p->get_id()) == id) return p;
        return nullptr;
    }

    // The current design; a new one clears what was given by hand.
    const TOV_DESIGN* current_design() const
    {
        const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
        // A change is noticed at the next access, not when it happens. Losing the design counts as
        // well: null differs from the old pointer, so the maps are emptied then too.
        if (design != m_design) {
            m_design = design;
            m_given.clear();
            m_bp_index.clear();
            m_bp_type.clear();
            m_iterm_ids.clear();
            m_downgraded.clear();
            m_entry_kind.clear();
            m_pwr_tiles.clear();
            m_stored_pwr_tiles.clear();
            m_atom_updates.clear();
            m_ports.clear();
            m_attached.clear();
        }
        return design;
    }

    // Mutable, like the maps that follow the design, because const getters run current_design()
    // too, and pwr_tiles_of() fills m_pwr_tiles from const queries.
    mutable const TOV_DESIGN* m_design = nullptr;
    // Keyed by atom id, whereas the port type and terminal maps are keyed by object address.
    mutable std::unordered_map<int, std::uint32_t> m_given;
    mutable std::unordered_map<const KRB_ATOM_OTERM*, std::uint32_t> m_bp_index;
    mutable std::unordered_map<const KRB_ATOM_NODE*, int> m_bp_type;
    mutable std::unordered_map<const KRB_ATOM_ITERM*, std::uint32_t> m_iterm_ids;
    mutable std::unordered_map<int, bool> m_downgraded;
    int m_updates = 0;
    mutable std::unordered_map<std::uint32_t, int> m_entry_kind;
    mutable std::unordered_map<std::uint32_t, PWR_TILES> m_pwr_tiles;
    // Checkpoint name to a full copy of m_given.
    std::unordered_map<std::string, std::unordered_map<int, std::uint32_t>> m_saved;
    ZAL_NAMESPACE* m_namespace = nullptr;
    mutable std::map<std::uint32_t, std::unique_ptr<KRB_PWR_TILE_SETTING_INFO>> m_stored_pwr_tiles;
    mutable std::unordered_map<int, int> m_atom_updates;
    mutable std::unordered_map<std::uint32_t, PORT> m_ports;
    mutable std::unordered_map<const KRB_ATOM_OTERM*, std::vector<std::uint32_t>> m_attached;
    // Not reset with the design: only the relative order matters, so gaps do no harm.
    std::uint64_t m_next_port_order = 0;
};

} // namespace

// C linkage keeps the name unmangled so that it can be looked up by name, and the visibility
// attribute exports it even where symbols are hidden by default.
extern "C" __attribute__((visibility("default"))) KSH_BOUNDARY_PORT_MANAGER* ksh_drl_get_active_boundary_port_manager()
{
    // Built at the first call and kept until the process ends. Callers share this one object and
    // must not delete it.
    static ACTIVE_MANAGER manager;
    return &manager;
}
