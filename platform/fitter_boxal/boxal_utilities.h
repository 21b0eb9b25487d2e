#pragma once
#include <map>
// The helpers the fitter main library calls back into while it places and
// routes. The fitter installs one object of each kind with BOXAL_ENV when a
// fit starts and removes them when it ends; the library owns none of them.
#include <map>
#include <string>
#include <utility>
#include <vector>

class KRB_ATOM_OTERM;
class BOXAL_DELAY_CHAIN_UTIL {
public:
    virtual ~BOXAL_DELAY_CHAIN_UTIL();
};

class BOXAL_RAM_PACKER {
public:
    virtual ~BOXAL_RAM_PACKER();
};

class BOXAL_RAM_MERGER {
public:
    virtual ~BOXAL_RAM_MERGER();
};

// Pairs clock buffers that stand in for each other (an atom id and its
// alternate's id); pairing is symmetric and the first pair of an id stays.
// The periphery flow records its side-clock pairs and clock buffers through
// the three hooks, which the fitter operations library's body implements.
class BOXAL_CLKBUF_FIX_ATOM_NETLIST {
public:
    virtual ~BOXAL_CLKBUF_FIX_ATOM_NETLIST();
    void pair_clkbufs(int id, int alternate_id);
    // The alternate of a clock buffer; -1 when it has none.
    int get_alternate_clkbuf(int id) const;
    // Pairs FIRST with SECOND.
    virtual void add_pair(int first, int second) = 0;
    // Records a clock buffer by its nine numbers.
    virtual void add_clkbuf(int a, int b, int c, int d, int e, int f, int g, int h, int i) = 0;
    // The partner of FIRST into *SECOND (when not null); false when FIRST
    // has none.
    virtual bool find_pair(int first, int* second) = 0;

    // Where the atoms sit while a netlist is placed for a moment (two
    // coordinates per atom id); run and close only count their calls and
    // clear forgets the locations: nothing here moves an atom yet.
    void set_atom_location(int id, int x, int y) { m_locations[id] = {x, y}; }
    const std::map<int, std::pair<int, int>>& get_atom_locations() const { return m_locations; }
    bool run() { ++m_runs; return true; }
    void close() { ++m_closes; }
    void clear(bool /*all*/) { m_locations.clear(); ++m_clears; }
    int get_num_runs() const { return m_runs; }
    int get_num_closes() const { return m_closes; }
    int get_num_clears() const { return m_clears; }

private:
    std::map<int, int> m_alternates;
    std::map<int, std::pair<int, int>> m_locations;
    int m_runs = 0;
    int m_closes = 0;
    int m_clears = 0;
};

// Moves the fan-outs of sector-level clock gates to the gate whose sector
// holds them, once the placer has told it where the fan-outs sit. The
// base does nothing: work answers false.
class BOXAL_CLKGATE_FANOUT_REWIRER {
public:
    virtual ~BOXAL_CLKGATE_FANOUT_REWIRER();
    // True when a fan-out moved.
    virtual bool work() { return false; }
    virtual void set_atom_location(int, int, int) {}
    virtual void free_all_atom_locations() {}
};

// The ground cell (a logic cell driving 0) that each partition keeps, by
// partition index.
class KRB_ATOM_NODE;
class BOXAL_GND_LCELL_MANAGER {
public:
    virtual ~BOXAL_GND_LCELL_MANAGER();
    // Null when the partition has none.
    KRB_ATOM_NODE* get_gnd_lcell(int partition) const;
    // Null forgets the partition's cell.
    void set_gnd_lcell(int partition, KRB_ATOM_NODE* cell);
    // The atom is the ground cell of some partition.
    bool is_gnd_lcell(const KRB_ATOM_NODE* atom) const;

private:
    std::map<int, KRB_ATOM_NODE*> m_cells;
};

class BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL {
public:
    virtual ~BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL();
};

// The fitter's side of RAM-to-LUTRAM conversion: the placer decides which
// RAM atoms become LUTRAMs and asks the fitter to carry it out on the atom
// netlist, and asks it whether registers pack with LUTRAMs.
class GANDE_KUB_TABLE;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class MEM_SEGMENT;
class ZAL_INSTANCE_NAME;
enum DB_INPUT_PORT_TYPE : int;
enum DB_OUTPUT_PORT_TYPE : int;

class BOXAL_LUT_RAM_UTILITY {
public:
    virtual ~BOXAL_LUT_RAM_UTILITY();
    virtual bool register_is_packable_with_lut_ram_input(KRB_ATOM_NODE* atom) = 0;
    virtual bool register_is_packable_with_lut_ram_output(KRB_ATOM_NODE* atom) = 0;
    virtual bool does_saved_atom_netlist_exist() const = 0;
    virtual void restore_saved_atom_netlist() = 0;
    // Converts RAM_ATOMS[0 .. COUNT-1]; atoms of one GROUP_KEYS value become
    // one LUTRAM. (new id, old id) pairs go to NEW_ATOM_IDS; FIRST and SECOND
    // are per-atom numbers that the conversion rules read.
    virtual bool perform_lutram_conversion(KRB_ATOM_NODE** ram_atoms, int count,
                                           std::vector<std::pair<int, int>>* new_atom_ids, int* first,
                                           const int* second, const int* group_keys, bool permanently_commit) = 0;
    virtual void clear_new_atom_id_map() = 0;
    virtual GANDE_KUB_TABLE* get_lut_ram_kub_table() = 0;
    virtual void set_input_term_by_type_and_create_if_necessary(KRB_ATOM_NODE* atom, KRB_ATOM_ITERM* new_iterm,
                                                                DB_INPUT_PORT_TYPE port_type) = 0;
    virtual KRB_ATOM_NODE* get_hash_entry(const std::string& name) = 0;
    virtual void insert_atom(KRB_ATOM_NODE** old_atoms, int num_old_atoms, KRB_ATOM_NODE* new_atom,
                             const char* hash_name, bool add_to_created_from_map) = 0;
    virtual void insert_atom(KRB_ATOM_NODE* old_atom, KRB_ATOM_NODE* new_atom, const char* hash_name,
                             bool add_to_created_from_map, bool leave_out_of_id_list) = 0;
    virtual bool copy_iterm(KRB_ATOM_ITERM* old_iterm, KRB_ATOM_NODE* new_atom, unsigned short literal_index,
                            DB_INPUT_PORT_TYPE port_type) = 0;
    virtual bool move_iterm(KRB_ATOM_ITERM* old_iterm, KRB_ATOM_NODE* new_atom, unsigned short literal_index,
                            DB_INPUT_PORT_TYPE port_type) = 0;
    virtual bool move_oterm(KRB_ATOM_OTERM* old_oterm, KRB_ATOM_OTERM* new_oterm, KRB_ATOM_NODE* new_atom,
                            unsigned short literal_index, DB_OUTPUT_PORT_TYPE port_type, bool already_attached) = 0;
    virtual bool create_and_move_oterm(KRB_ATOM_OTERM* old_oterm, MEM_SEGMENT* segment, KRB_ATOM_OTERM** new_oterm,
                                       KRB_ATOM_NODE* new_atom, DB_OUTPUT_PORT_TYPE port_type) = 0;
    virtual bool iterm_is_ram_control_signal(const KRB_ATOM_ITERM* iterm) const = 0;
    virtual void create_new_oterm(MEM_SEGMENT* segment, KRB_ATOM_OTERM** new_oterm, KRB_ATOM_NODE* atom,
                                  DB_OUTPUT_PORT_TYPE port_type, ZAL_INSTANCE_NAME* name) = 0;
};

class BOXAL_RAM_ENABLE_CONVERSION_UTIL {
public:
    virtual ~BOXAL_RAM_ENABLE_CONVERSION_UTIL();
};

// The placer's power-driven-compile data: whether power-driven compilation
// is on and how hard, and per output terminal its clock domain, clock fmax
// requirement (MHz), toggle rate and static probability. The data goes
// stale when the netlist changes.
class BOXAL_PDC_UTILITY {
public:
    virtual ~BOXAL_PDC_UTILITY();
    virtual void destroy_data() = 0;
    virtual void load_clock_domain_data() = 0;
    virtual void load_signal_activity_data() = 0;
    virtual float get_clock_fmax_requirement(KRB_ATOM_OTERM* oterm) const = 0;
    virtual float get_toggle_rate(KRB_ATOM_OTERM* oterm) const = 0;
    virtual float get_static_probability(KRB_ATOM_OTERM* oterm) const = 0;
    virtual int get_clock_domain_id(KRB_ATOM_OTERM* oterm) const = 0;
    virtual bool pdc_is_on() const = 0;
    virtual void indicate_atom_netlist_is_modified() = 0;
    virtual bool sa_data_reflects_atom_netlist_exactly() const = 0;
    virtual bool normal_pdc_is_on() const = 0;
    virtual bool extra_effort_pdc_is_on() const = 0;
    virtual void set_should_do_mac_port_swapping(bool on) = 0;
    virtual bool get_should_do_mac_port_swapping() const = 0;
};
