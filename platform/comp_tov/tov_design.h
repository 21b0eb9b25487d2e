#pragma once
// A partitioned design of one revision: its partitions (the top partition
// first, then in creation order), its hierarchy namespace, its chip entry
// and its compilation database path with the current snapshot.
#include "comp_tov/tov_database_item.h"
#include "comp_tov/tov_partition.h"

#include <memory>
#include <string>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;

class TOV_DESIGN {
public:
    TOV_DESIGN(std::string revision, ZAL_NAMESPACE* ns);
    ~TOV_DESIGN();
    TOV_DESIGN(const TOV_DESIGN&) = delete;
    TOV_DESIGN& operator=(const TOV_DESIGN&) = delete;

    const std::string& get_revision() const { return m_revision; }
    ZAL_NAMESPACE* get_namespace() const { return m_namespace; }
    // The design's option interface: the namespace's project settings.
    const ZAL_OPTION_INTERFACE* get_option_interface() const;

    // The top partition is made first (parent null) and is rooted at the
    // namespace root unless an instance is given. A partition needs a
    // parent once the top exists; names are unique.
    TOV_PARTITION* create_partition(const std::string& name, ZAL_INSTANCE_NAME* instance, TOV_PARTITION* parent);
    TOV_PARTITION* get_top_partition() const { return m_partitions.empty() ? nullptr : m_partitions[0].get(); }
    int get_num_partitions() const { return static_cast<int>(m_partitions.size()); }
    std::vector<TOV_PARTITION*> get_partitions() const;
    TOV_PARTITION* find_partition(const std::string& name) const;
    TOV_PARTITION* get_partition_by_id(int id) const;
    // The innermost partition holding the name; null when no partition does.
    TOV_PARTITION* get_partition(const ZAL_INSTANCE_NAME* name) const;
    // The partition whose atom netlist this is; null when none.
    TOV_PARTITION* get_partition_of_netlist(const KRB_ATOM_NETLIST* netlist) const;
    bool has_pr_partition() const;
    std::vector<TOV_PARTITION*> get_pr_partitions() const;

    KRB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip; }
    void set_chip_db_entry(KRB_CHIP_DB_ENTRY* chip) { m_chip = chip; }

    // Compilation database: "<dir>/<revision>.<snapshot>".
    const std::string& get_database_dir() const { return m_db_dir; }
    void set_database_dir(const std::string& dir) { m_db_dir = dir; }
    std::string get_database_path() const;
    TOV_STATE_ENUM get_current_snapshot() const { return m_snapshot; }
    void set_current_snapshot(TOV_STATE::TYPE_BASE state) { m_snapshot = state; }
    // Snapshots committed so far, in commit order.
    const std::vector<TOV_STATE::TYPE_BASE>& get_committed_snapshots() const { return m_committed; }
    void add_committed_snapshot(TOV_STATE::TYPE_BASE state) { m_committed.push_back(state); }
    // A database opened read-only takes no commits.
    bool is_database_read_only() const { return m_db_read_only; }
    void set_database_read_only(bool read_only) { m_db_read_only = read_only; }

    // Items stored in the database, in the order they were added.
    TOV_DATABASE_ITEM* add_database_item(const std::string& name, const WIF_PATH& path);
    const std::vector<std::unique_ptr<TOV_DATABASE_ITEM>>& get_database_items() const { return m_items; }
    // Completes a path for this design's database. Mode 1 fills in an empty
    // directory, mode 2 an empty revision; mode 3 both.
    void resolve_path(WIF_PATH* path, int mode) const;

private:
    std::string m_revision;
    ZAL_NAMESPACE* m_namespace;
    std::vector<std::unique_ptr<TOV_PARTITION>> m_partitions;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    std::string m_db_dir = "db";
    TOV_STATE_ENUM m_snapshot;
    std::vector<TOV_STATE::TYPE_BASE> m_committed;
    bool m_db_read_only = false;
    std::vector<std::unique_ptr<TOV_DATABASE_ITEM>> m_items;
};
