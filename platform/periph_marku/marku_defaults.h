#pragma once
// The in-memory defaults of the periphery flow's interfaces to the fitter,
// used until the fitter registers its own with MARKU_ENV.
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

class KRB_ATOM_NETLIST;
class ZUD_DEVICE;

// Moves a location at an I/O block (x, y, sub-location, element) to the
// block's pad leaf when the atom is an I/O pad; any other location stays.
void marku_pad_leaf_of_io_block(const KRB_ATOM_NODE* atom, int& x, int& y, int& sub_location,
                                DEV_ELEMENT_ENUM& element);

// Atom services over the netlist that the getter hands out (the flow
// environment's), indexed by atom id until the netlist changes.
class MARKU_DEFAULT_NETLIST_UTILS : public MARKU_NETLIST_UTILS {
public:
    explicit MARKU_DEFAULT_NETLIST_UTILS(std::function<KRB_ATOM_NETLIST*()> netlist) : m_netlist(std::move(netlist)) {}
    KRB_ATOM_NODE* get_atom(int atom_id) override;
    std::string get_atom_name(const KRB_ATOM_NODE* atom) override;
    ZAL_INSTANCE_NAME* get_instance_name(int atom_id) override;
    // The output term's name id; -1 for none.
    int get_unique_pin_id(const KRB_ATOM_OTERM* oterm) override;
    // Writes "id hierarchical-path" per atom, through a temporary file
    // renamed into place; false when the file cannot be written.
    bool dump_atom_netlist(const std::string& file_name) override;
    // The netlist's change count: a new cookie after every change.
    unsigned long long get_netlist_cookie() override;
    // Adds the atom to the netlist under a new id.
    bool insert_atom(KRB_ATOM_NODE* atom, bool check) override;

private:
    std::function<KRB_ATOM_NETLIST*()> m_netlist;
    const KRB_ATOM_NETLIST* m_indexed = nullptr;
    std::uint64_t m_indexed_change = ~std::uint64_t(0);
    std::unordered_map<int, KRB_ATOM_NODE*> m_by_id;
};

// Location constraints from the design's location assignments (read
// through the device's location texts), from the atoms locked by the flow
// and from the boxes added for them. Gids are turned into locations of the
// periphery device given with set_zud_device.
// The periphery device's location of the I/O bank with that id (its name in
// the current device's bank list); its pads lie below it. Null when either
// device does not know the bank.
ZUD_LOCATION* marku_bank_location(ZUD_DEVICE* zud_device, int bank_id);

class MARKU_DEFAULT_LOCATION_CONSTRAINTS : public MARKU_LOCATION_CONSTRAINTS {
public:
    explicit MARKU_DEFAULT_LOCATION_CONSTRAINTS(MARKU_NETLIST_UTILS* netlist) : m_netlist(netlist) {}
    void set_netlist_utils(MARKU_NETLIST_UTILS* netlist) { m_netlist = netlist; }
    void set_zud_device(ZUD_DEVICE* device) override { m_zud_device = device; }
    // Gid of each named cell in a previous placement.
    void set_previous_placement(std::map<std::string, unsigned> gids) { m_previous = std::move(gids); }

    void get_cell_region_constraint(const ZUD_CELL* cell, ZUD_REGION_CONSTRAINT& region) override;
    void get_atom_region_constraint(const KRB_ATOM_NODE* atom, ZUD_REGION_CONSTRAINT& region) override;
    void get_allowed_bboxes(std::vector<ZUD_BBOX>& boxes, const KRB_ATOM_NODE* atom) override;
    bool is_in_corral_region(const KRB_ATOM_NODE*) override { return false; }
    bool has_burin_region_list() override { return false; }
    bool is_burin_region_absolutely_locked(unsigned) override { return false; }
    bool is_atom_in_absolutely_locked_region(const KRB_ATOM_NODE*) override { return false; }
    void clear_zrg_constraint(KRB_ATOM_NODE* atom) override;
    void get_floating_location_string(std::string& text, const KRB_ATOM_NODE*) override { text.clear(); }
    unsigned get_corral_id(const KRB_ATOM_NODE*) override { return NONE; }
    bool has_previous_placement() override { return !m_previous.empty(); }
    ZUD_LOCATION* get_previous_location(const ZUD_CELL* cell) override;
    bool may_lock_atom_to_gid(const KRB_ATOM_NODE* atom, unsigned gid) override;
    bool may_lock_atom_to_region_constraint(const KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region) override;
    void lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid) override;
    void lock_atom_to_region_constraint(KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region) override;
    bool try_lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid) override;
    bool release_periphery_lock(KRB_ATOM_NODE* atom) override;
    bool try_lock_atom_to_region_constraint(KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region, int) override;
    bool has_user_hard_constraint(const KRB_ATOM_NODE* atom) override;
    bool is_user_hard_constraint_exact(const KRB_ATOM_NODE* atom) override;
    void get_user_hard_location(const KRB_ATOM_NODE* atom, int& x, int& y, int& sub_location,
                                DEV_ELEMENT_ENUM& element) override;
    void get_eplace_location(std::pair<int, int>& location, const KRB_ATOM_NODE* atom) override;
    void add(const KRB_ATOM_NODE* atom, const ZUD_BBOX& box) override;

    // The gid a locked atom went to; NONE when it is not locked.
    unsigned get_locked_gid(const KRB_ATOM_NODE* atom) const;

private:
    struct USER_LOCATION {
        bool found = false; // the atom has a readable location assignment
        bool exact = false; // a point: element and coordinates
        DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
        int x = -1, y = -1, z = -1, x2 = -1, y2 = -1;
    };
    USER_LOCATION user_location(const KRB_ATOM_NODE* atom) const;
    // The location of an exact user assignment; null when the device or the
    // periphery device knows none.
    static ZUD_LOCATION* narrowed_to(ZUD_LOCATION* location, ZUD_SYMBOL symbol);
    ZUD_LOCATION* location_of(const USER_LOCATION& user) const;
    ZUD_LOCATION* location_of_gid(unsigned gid) const;
    void region_of(const KRB_ATOM_NODE* atom, ZUD_SYMBOL symbol, ZUD_REGION_CONSTRAINT& region) const;

    MARKU_NETLIST_UTILS* m_netlist;
    // The periphery device's location of the bank with that id (its name in
    // the device's bank list); null when either does not know it.
    ZUD_LOCATION* bank_location(int bank_id) const;
    ZUD_DEVICE* m_zud_device = nullptr;
    std::map<int, unsigned> m_locked_gid;
    std::map<int, ZUD_REGION_CONSTRAINT> m_locked_region;
    std::map<int, std::vector<ZUD_BBOX>> m_boxes;
    std::map<std::string, unsigned> m_previous;
};

// Timing is prepared on request and reflects the netlist until it changes.
class MARKU_DEFAULT_TIMING : public MARKU_TIMING {
public:
    explicit MARKU_DEFAULT_TIMING(MARKU_NETLIST_UTILS* netlist) : m_netlist(netlist) {}
    void set_netlist_utils(MARKU_NETLIST_UTILS* netlist) { m_netlist = netlist; }
    void prepare_timing(bool use_routing, bool prefit) override;
    bool timing_reflects_netlist() override;

private:
    MARKU_NETLIST_UTILS* m_netlist;
    bool m_prepared = false;
    unsigned long long m_cookie = 0;
};

// Side-clock pairs and clock buffers kept in memory.
class MARKU_DEFAULT_SIDECLK_NETLIST_FIXER : public MARKU_SIDECLK_NETLIST_FIXER {
public:
    void add_pair(int first, int second) override { m_pairs[first] = second; }
    void add_clkbuf(int a, int b, int c, int d, int e, int f, int g, int h, int i) override
    {
        m_clkbufs.push_back({a, b, c, d, e, f, g, h, i});
    }
    bool find_pair(int first, int* second) override;
    const std::vector<std::vector<int>>& get_clkbufs() const { return m_clkbufs; }

private:
    std::map<int, int> m_pairs;
    std::vector<std::vector<int>> m_clkbufs;
};

// Without the fitter's signal-probe facade the compile offers no probing:
// no family is supported and no I/O standard is refused.
class MARKU_DEFAULT_NETSOUNDER : public MARKU_NETSOUNDER {
public:
    bool is_device_family_supported() const override { return false; }
    bool io_standard_ok_for_incremental_debug_pin(DEV_IO_STANDARD_ENUM) const override { return true; }
};
