/*
 * Forwards each overridden boundary-port manager call to a wrapped manager and changes one answer:
 * the partition id of an atom in a public set comes out as KSH_OPEN. Writes are forwarded as well
 * as reads, so the double holds no partition data of its own, and what is set through it stays in
 * the wrapped manager afterwards. The set is looked up on each query, so a test may fill it before
 * or after handing the double to the code it tries.
 */
#pragma once
// A boundary-port manager that answers as the real one, except that the
// atoms it is told of belong to no partition.
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include <set>

// A virtual method added to the base has to be forwarded here too. Left out, it would either keep
// this class abstract or run the base's version on this object instead of on m.
class KSH_WITH_OPEN_ATOMS : public KSH_BOUNDARY_PORT_MANAGER {
public:
    // The real manager is borrowed, not owned: it must outlive the double, and it must not be
    // null, as the forwarding calls dereference it unchecked.
    explicit KSH_WITH_OPEN_ATOMS(KSH_BOUNDARY_PORT_MANAGER* real) : m(real) {}
    // Atoms are matched by address and never dereferenced here. While the set is empty the double
    // gives the wrapped manager's answers throughout.
    std::set<const KRB_ATOM_NODE*> open;

    // The set is asked first, and m only for atoms outside it. An atom that m keeps in partition 2
    // gives KSH_OPEN while it is in the set and 2 again once erased, because m's own record is not
    // touched.
    std::uint32_t get_partition_id(const KRB_ATOM_NODE* a) const override
    {
        return open.count(a) != 0 ? KSH_OPEN : m->get_partition_id(a);
    }
    int get_num_partitions() const override { return m->get_num_partitions(); }
    // A partition set for an atom in the open set does reach m, but get_partition_id keeps giving
    // KSH_OPEN until the atom leaves the set.
    void set_partition_id(const KRB_ATOM_NODE* a, std::uint32_t p) override { m->set_partition_id(a, p); }
    bool check_bp_info(bool v) const override { return m->check_bp_info(v); }
    void save_state(const std::string& n, int f) override { m->save_state(n, f); }
    bool reload_state(const std::string& n, int f) override { return m->reload_state(n, f); }
    void rebind(ZAL_NAMESPACE* c) override { m->rebind(c); }
    ZAL_NAMESPACE* get_bound_namespace() const override { return m->get_bound_namespace(); }
    std::uint32_t get_bp_index(const KRB_ATOM_OTERM* o) const override { return m->get_bp_index(o); }
    void set_bp_index(const KRB_ATOM_OTERM* o, std::uint32_t i) override { m->set_bp_index(o, i); }
    int get_bp_type(const KRB_ATOM_NODE* a) const override { return m->get_bp_type(a); }
    void set_bp_type(const KRB_ATOM_NODE* a, int t) override { m->set_bp_type(a, t); }
    std::uint32_t get_boundary_port_id(const KRB_ATOM_ITERM* i) const override { return m->get_boundary_port_id(i); }
    void set_boundary_port_id(const KRB_ATOM_ITERM* i, std::uint32_t id) override { m->set_boundary_port_id(i, id); }
    // The queries by partition number do not look at the open set. A caller that passes on the
    // KSH_OPEN it was given gets whatever m answers for that number.
    std::string get_partition_name(std::uint32_t p) const override { return m->get_partition_name(p); }
    int get_partition_source(std::uint32_t p) const override { return m->get_partition_source(p); }
    int get_partition_kind(std::uint32_t p) const override { return m->get_partition_kind(p); }
    int get_partition_setting(std::uint32_t p) const override { return m->get_partition_setting(p); }
    int get_preservation_level(std::uint32_t p) const override { return m->get_preservation_level(p); }
    bool set_preservation_level(std::uint32_t p, const std::string& v) override { return m->set_preservation_level(p, v); }
    int get_previous_device(std::uint32_t p) const override { return m->get_previous_device(p); }
    void downgrade_atom_preservation(int id) override { m->downgrade_atom_preservation(id); }
    bool is_atom_preservation_downgraded(int id) const override { return m->is_atom_preservation_downgraded(id); }
    void update_partition_info() override { m->update_partition_info(); }
    int get_num_partition_info_updates() const override { return m->get_num_partition_info_updates(); }
    // Just the partition id of an open atom is hidden: its entry, its port type and its ports
    // still come from m.
    std::uint32_t get_atom_entry(const KRB_ATOM_NODE* a) const override { return m->get_atom_entry(a); }
    int get_entry_kind(std::uint32_t e) const override { return m->get_entry_kind(e); }
    void set_entry_kind(const KRB_ATOM_NODE* a, int k) override { m->set_entry_kind(a, k); }
    std::uint32_t get_input_bp_index(const KRB_ATOM_ITERM* i) const override { return m->get_input_bp_index(i); }
    void clear_partition_used_pwr_tiles(std::uint32_t p) override { m->clear_partition_used_pwr_tiles(p); }
    void store_partition_pwr_tile_setting_info(std::uint32_t p, const KRB_PWR_TILE_SETTING_INFO& i) override
    {
        m->store_partition_pwr_tile_setting_info(p, i);
    }
    const KRB_PWR_TILE_SETTING_INFO* get_partition_pwr_tile_setting_info(std::uint32_t p) const override
    {
        return m->get_partition_pwr_tile_setting_info(p);
    }
    bool has_boundary_port(std::uint32_t id) const override { return m->has_boundary_port(id); }
    std::uint32_t get_boundary_port_reader(std::uint32_t id) const override { return m->get_boundary_port_reader(id); }
    void update_atom(int id, int f) override { m->update_atom(id, f); }
    int get_num_atom_updates(int id) const override { return m->get_num_atom_updates(id); }
    void add_boundary_port(std::uint32_t id, int k, std::uint32_t p, std::uint32_t parent, std::uint32_t up) override
    {
        m->add_boundary_port(id, k, p, parent, up);
    }
    int get_port_kind(std::uint32_t id) const override { return m->get_port_kind(id); }
    std::uint32_t get_parent_port(std::uint32_t id) const override { return m->get_parent_port(id); }
    std::uint32_t get_next_port_up(std::uint32_t id) const override { return m->get_next_port_up(id); }
    std::vector<std::uint32_t> get_child_ports(std::uint32_t id) const override { return m->get_child_ports(id); }
    std::uint32_t get_port_partition(std::uint32_t id) const override { return m->get_port_partition(id); }
    std::uint32_t get_enclosing_partition(std::uint32_t p) const override { return m->get_enclosing_partition(p); }
    void attach_boundary_port(const KRB_ATOM_OTERM* o, std::uint32_t id) override { m->attach_boundary_port(o, id); }
    std::vector<std::uint32_t> get_attached_ports(const KRB_ATOM_OTERM* o) const override
    {
        return m->get_attached_ports(o);
    }
    void release_boundary_port(std::uint32_t id) override { m->release_boundary_port(id); }
    // The wrapped manager works this out on its own object, so any partition lookup it makes on
    // itself sees the real partition and not KSH_OPEN.
    bool is_bypassable_node(const KRB_ATOM_NODE* a) const override { return m->is_bypassable_node(a); }

private:
    KSH_BOUNDARY_PORT_MANAGER* m;
};
