// The boundary-port module. Its one manager follows the current design of
// the partition library; what was set by hand is forgotten when the
// current design changes.
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

class ACTIVE_MANAGER : public KSH_BOUNDARY_PORT_MANAGER {
public:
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
        if (given != m_given.end()) return given->second;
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
            m_given.erase(atom->get_id());
        } else {
            m_given[atom->get_id()] = partition;
        }
    }

    bool check_bp_info(bool verbose) const override
    {
        const TOV_DESIGN* design = current_design();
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
        current_design();
        m_saved[name] = m_given;
    }

    bool reload_state(const std::string& name, int) override
    {
        auto saved = m_saved.find(name);
        if (saved == m_saved.end()) return false;
        current_design();
        m_given = saved->second;
        return true;
    }

    std::uint32_t get_bp_index(const KRB_ATOM_OTERM* oterm) const override
    {
        current_design();
        const auto found = m_bp_index.find(oterm);
        return found != m_bp_index.end() ? found->second : KSH_OPEN;
    }

    void set_bp_index(const KRB_ATOM_OTERM* oterm, std::uint32_t index) override
    {
        if (oterm == nullptr) return;
        current_design();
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
        if (type == 0) m_bp_type.erase(atom);
        else m_bp_type[atom] = type;
    }

    void rebind(ZAL_NAMESPACE* cap_inst) override { m_namespace = cap_inst; }
    ZAL_NAMESPACE* get_bound_namespace() const override { return m_namespace; }

private:
    // The current design; a new one clears what was given by hand.
    const TOV_DESIGN* current_design() const
    {
        const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
        if (design != m_design) {
            m_design = design;
            m_given.clear();
            m_bp_index.clear();
            m_bp_type.clear();
        }
        return design;
    }

    mutable const TOV_DESIGN* m_design = nullptr;
    mutable std::unordered_map<int, std::uint32_t> m_given;
    mutable std::unordered_map<const KRB_ATOM_OTERM*, std::uint32_t> m_bp_index;
    mutable std::unordered_map<const KRB_ATOM_NODE*, int> m_bp_type;
    std::unordered_map<std::string, std::unordered_map<int, std::uint32_t>> m_saved;
    ZAL_NAMESPACE* m_namespace = nullptr;
};

} // namespace

extern "C" __attribute__((visibility("default"))) KSH_BOUNDARY_PORT_MANAGER* ksh_drl_get_active_boundary_port_manager()
{
    static ACTIVE_MANAGER manager;
    return &manager;
}
