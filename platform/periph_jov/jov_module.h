#pragma once
// The framework's module classes: JOV_PERIPH_MODULE holds what the
// periphery flow fills in before the first step (the compile, the device
// and the flow's services); JOV_MODULE adds the helpers the modules build
// their device and design with: locations and cells, global ids, routing
// nodes, atoms of cells, names and the debug printer.
#include "periph_zud/zud_module.h"

#include <cstdio>
#include <string>
#include <vector>

class CMP_FACADE;
class DEV_BASIC_INFO;
class DEV_DIE_INFO;
class DEV_PAD_INFO;
class HEP_ATOM_IO;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class LUZ_ATOM_MOD_MANAGER;
class LUZ_ATOM_MOD_UTILITY;
class MARKU_ENV;
class MARKU_LOCATION_CONSTRAINTS;
class MOLP_DIE_INFO;

class JOV_PERIPH_MODULE : public ZUD_MODULE {
public:
    ~JOV_PERIPH_MODULE() override;

    // What the flow fills in before the first step; null (or
    // DEV_FAMILY_INVALID) where the compile has none.
    struct FRAMEWORK_DATA {
        MARKU_ENV* marku_env = nullptr;
        CMP_FACADE* cmp = nullptr;
        KRB_CHIP_DB_ENTRY* chip = nullptr;
        KRB_ATOM_NETLIST* atom_netlist = nullptr;
        DEV_FAMILY_ENUM family = DEV_FAMILY_INVALID;
        DEV_FAMILY_ENUM second_family = DEV_FAMILY_INVALID;
        const DEV_BASIC_INFO* basic_info = nullptr;
        const DEV_PAD_INFO* pad_info = nullptr;
        const DEV_DIE_INFO* dev_die_info = nullptr;
        MOLP_DIE_INFO* die_info = nullptr;
        HEP_ATOM_IO* hep_atom_io = nullptr;
        LUZ_ATOM_MOD_UTILITY* amu = nullptr;
        LUZ_ATOM_MOD_MANAGER* mod_checker = nullptr;
        MARKU_LOCATION_CONSTRAINTS* location_constraints = nullptr;
    };
    void set_framework_data(const FRAMEWORK_DATA& data);

protected:
    JOV_PERIPH_MODULE();

    MARKU_ENV* m_marku_env = nullptr;
    CMP_FACADE* m_cmp = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    DEV_FAMILY_ENUM m_second_family = DEV_FAMILY_INVALID;
    const DEV_BASIC_INFO* m_basic_info = nullptr;
    const DEV_PAD_INFO* m_pad_info = nullptr;
    const DEV_DIE_INFO* m_dev_die_info = nullptr;
    MOLP_DIE_INFO* m_die_info = nullptr;
    HEP_ATOM_IO* m_hep_atom_io = nullptr;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
    LUZ_ATOM_MOD_MANAGER* m_mod_checker = nullptr;
    MARKU_LOCATION_CONSTRAINTS* m_location_constraints = nullptr;
};

class JOV_MODULE : public JOV_PERIPH_MODULE {
public:
    ~JOV_MODULE() override;

    // Slot overrides: names of cells from their atoms, cells of atoms, the
    // framework's element symbols.
    std::string user_name(const ZUD_CELL* cell, bool with_prefix) override;
    std::string user_ip_name(ZUD_CELL* cell) override;
    ZUD_CELL* create_cell(ZUD_SYMBOL type, const std::string& name) override;
    ZUD_CELL* create_cell(ZUD_SYMBOL type, KRB_ATOM_NODE* atom) override;
    ZUD_CELL* create_cell(KRB_ATOM_NODE* atom) override;
    ZUD_SYMBOL get_atom_symbol(const KRB_ATOM_NODE* atom) override;
    ZUD_SYMBOL dev_element_enum_to_symbol(DEV_ELEMENT_ENUM element) override;
    void get_non_atom_cells(std::vector<ZUD_CELL*>& cells) override;

    // Locations: by type and name, or by global id (type from the
    // element, named by gid_to_string, payload the gid); null on failure
    // (no device, an unknown gid).
    ZUD_LOCATION* create_location(ZUD_SYMBOL type, const std::string& name);
    ZUD_LOCATION* create_location(unsigned gid);
    ZUD_LOCATION* create_location_with_gid(ZUD_SYMBOL type, const std::string& name, unsigned gid);
    // The location's global id; -1 when it has none.
    long long get_gid_from_zud_location(const ZUD_LOCATION* location) const;
    void set_gid_on_location(ZUD_LOCATION* location, unsigned gid);
    // "IO_PAD_X3_Y0_N1"; "gid N" for an id the device does not know.
    std::string gid_to_string(unsigned gid) const;
    // The element's user text; false for an invalid kind.
    bool get_user_string(DEV_ELEMENT_ENUM element, std::string& text) const;

    // Routing nodes of the periphery model: the node of the name on the
    // location, made when missing; the node of a routing element (named by
    // the device, payload the element's gid).
    ZUD_RR_NODE* create_or_get_node(ZUD_LOCATION* location, ZUD_SYMBOL name, bool is_source, bool is_sink);
    ZUD_RR_NODE* create_rr_node_for_re(ZUD_LOCATION* location, unsigned re_gid);
    // Routing helpers over the die's routing graph (empty or -1 where the
    // die has no routing information): the block a routing element is a
    // port of when the block is of the kind (any kind for
    // DEV_ELEMENT_INVALID); the routing elements of the kind within depth
    // steps of fan-out or fan-in of a routing element (for fan-in, only
    // ports of blocks of block_kind when that is not DEV_ELEMENT_INVALID,
    // and of ports of the port type when that is not negative).
    long long get_block_gid_from_re_gid(unsigned re_gid, DEV_ELEMENT_ENUM kind) const;
    // The routing elements of a block's input ports of the port type (the
    // port's type index), and of its output ports of the type.
    std::vector<unsigned> get_iport_re_gid_from_block_gid(unsigned block_gid, int port_type) const;
    void get_blk_output_re_gids(unsigned block_gid, int port_type, std::vector<unsigned>& out) const;
    // The type index of the block port whose bit the routing element is;
    // -1 for a wire.
    int get_port_type_of_re(unsigned re_gid) const;
    void collect_res_in_fanout_by_type(unsigned re_gid, DEV_ELEMENT_ENUM kind, int depth,
                                       std::vector<unsigned>& out) const;
    void collect_res_in_fanin_by_port_type(unsigned re_gid, DEV_ELEMENT_ENUM kind, int depth,
                                           std::vector<unsigned>& out, DEV_ELEMENT_ENUM block_kind,
                                           int port_type) const;

    // Atoms and cells: the cell whose payload is the atom's id, the atom of
    // a cell (null for a cell without one), every atom of a cell's tree.
    ZUD_CELL* get_zud_cell_for_atom(const KRB_ATOM_NODE* atom) const;
    KRB_ATOM_NODE* get_atom_from_zud_cell(const ZUD_CELL* cell) const;
    void get_all_atoms_in_hierarchy(const ZUD_CELL* cell, std::vector<KRB_ATOM_NODE*>& atoms) const;
    // The atom's hierarchical path; "" for an unknown id.
    std::string get_atom_name(int atom_id) const;
    std::string get_atom_name(const KRB_ATOM_NODE* atom) const;
    // "12 (top|pin~pad)".
    std::string atom_to_string(const KRB_ATOM_NODE* atom) const;
    // Where the atom's cell is placed, else the location its constraint
    // names; null when neither.
    ZUD_LOCATION* placed_or_constrained_location(const KRB_ATOM_NODE* atom) const;

    // A requirement of the name with the value "HIGH" or "LOW"; one with
    // the integer value.
    void add_high_low_requirement_to_cell(ZUD_CELL* cell, ZUD_SYMBOL name, bool high);
    void add_index_requirement_to_cell(ZUD_CELL* cell, ZUD_SYMBOL name, int index);

    // printf to the file; nothing without one.
    static void my_fprintf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

protected:
    JOV_MODULE();

private:
    KRB_ATOM_NODE* atom_by_id(long long id) const;
    void block_port_gids(unsigned block_gid, int direction, int port_type, std::vector<unsigned>& out) const;
};
