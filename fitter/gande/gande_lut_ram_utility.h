#pragma once
// The LUT-RAM utility: the fitter's side of RAM-to-LUTRAM conversion. The
// placer decides which RAM atoms become LUTRAMs and calls
// perform_lutram_conversion; the utility has the installed conversion rules
// (GANDE_ENV::get_lut_ram_conversion_util) build each LUTRAM through the
// terminal operations below, deletes the converted RAM atoms, gives every
// LUTRAM data input that is registered outside the LUTRAM a register of its
// own, records every change in its netlist-modification table and keeps a
// non-permanent conversion undoable until it ends. One per fit: made when the
// fit starts and registered with the placer library, destroyed when it ends.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_utilities.h"

#include "db_krb_atom/krb_port_type.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class GANDE_ENV;
class GANDE_KUB_TABLE;
class GANDE_LUT_RAM_CONVERSION_UTIL;
class GANDE_SAVE_RESTORE;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class MEM_SEGMENT;
class ZAL_INSTANCE_NAME;

class GANDE_EXPORT GANDE_LUT_RAM_UTILITY : public BOXAL_LUT_RAM_UTILITY {
public:
    // Makes the utility over the current hub with the packing threshold and
    // registers it (BOXAL_ENV::set_lut_ram_utility); true. One that exists
    // is the internal error "s_utility == NULL".
    static bool create_utility(unsigned threshold);
    // Null when none exists.
    static GANDE_LUT_RAM_UTILITY* get_utility() { return s_utility; }
    // Deletes the utility; internal error "s_utility != NULL" without one.
    // The registration is the caller's to clear.
    static void destroy_utility();

    // The LUTRAM attribute 128 a register next to a LUTRAM output needs
    // before it packs with it (0: every such register packs).
    unsigned get_mode() const { return s_threshold; }
    ~GANDE_LUT_RAM_UTILITY() override;

    void flush_reports();
    // Forgets the undo copy, the table's records (flushed), the id list and
    // both hash maps.
    void reset_utility();

    // ---- the placer's slots ---------------------------------------------------
    bool register_is_packable_with_lut_ram_input(KRB_ATOM_NODE* atom) override;
    bool register_is_packable_with_lut_ram_output(KRB_ATOM_NODE* atom) override;
    bool does_saved_atom_netlist_exist() const override;
    void restore_saved_atom_netlist() override;
    // A RAM atom whose LUTRAM could not be built stays in the netlist; the
    // first failure ends the conversion, and a non-permanent conversion then
    // puts the saved netlist back. No undo copy outlives the call.
    bool perform_lutram_conversion(KRB_ATOM_NODE** ram_atoms, int count,
                                   std::vector<std::pair<int, int>>* new_atom_ids, int* first, const int* second,
                                   const int* group_keys, bool permanently_commit) override;
    void clear_new_atom_id_map() override;
    GANDE_KUB_TABLE* get_lut_ram_kub_table() override { return m_kub_table; }
    void set_input_term_by_type_and_create_if_necessary(KRB_ATOM_NODE* atom, KRB_ATOM_ITERM* new_iterm,
                                                        DB_INPUT_PORT_TYPE port_type) override;
    KRB_ATOM_NODE* get_hash_entry(const std::string& name) override;
    void insert_atom(KRB_ATOM_NODE** old_atoms, int num_old_atoms, KRB_ATOM_NODE* new_atom, const char* hash_name,
                     bool add_to_created_from_map) override;
    void insert_atom(KRB_ATOM_NODE* old_atom, KRB_ATOM_NODE* new_atom, const char* hash_name,
                     bool add_to_created_from_map, bool leave_out_of_id_list) override;
    bool copy_iterm(KRB_ATOM_ITERM* old_iterm, KRB_ATOM_NODE* new_atom, unsigned short literal_index,
                    DB_INPUT_PORT_TYPE port_type) override;
    bool move_iterm(KRB_ATOM_ITERM* old_iterm, KRB_ATOM_NODE* new_atom, unsigned short literal_index,
                    DB_INPUT_PORT_TYPE port_type) override;
    bool move_oterm(KRB_ATOM_OTERM* old_oterm, KRB_ATOM_OTERM* new_oterm, KRB_ATOM_NODE* new_atom,
                    unsigned short literal_index, DB_OUTPUT_PORT_TYPE port_type, bool already_attached) override;
    bool create_and_move_oterm(KRB_ATOM_OTERM* old_oterm, MEM_SEGMENT* segment, KRB_ATOM_OTERM** new_oterm,
                               KRB_ATOM_NODE* new_atom, DB_OUTPUT_PORT_TYPE port_type) override;
    bool iterm_is_ram_control_signal(const KRB_ATOM_ITERM* iterm) const override;
    void create_new_oterm(MEM_SEGMENT* segment, KRB_ATOM_OTERM** new_oterm, KRB_ATOM_NODE* atom,
                          DB_OUTPUT_PORT_TYPE port_type, ZAL_INSTANCE_NAME* name) override;

    // Marks a register don't-touch (atom bit 42).
    static void mark_ff_atom_as_dont_touch(KRB_ATOM_NODE* ff_atom);
    // The data port of a LUTRAM: input 20 when it has one, else port-A data.
    static DB_INPUT_PORT_TYPE get_lutram_data_port(const KRB_ATOM_NODE* lutram);

private:
    GANDE_LUT_RAM_UTILITY();
    GANDE_LUT_RAM_CONVERSION_UTIL* get_conversion_util() const;
    bool convert_ram_atom_to_lutram(GANDE_LUT_RAM_CONVERSION_UTIL* rules, KRB_ATOM_NODE* ram_atom, int* first,
                                    int second, int group_key);
    void handle_datain_registers(GANDE_LUT_RAM_CONVERSION_UTIL* rules, bool first_pass);
    void insert_one(KRB_ATOM_NODE* const* old_atoms, int num_old_atoms, KRB_ATOM_NODE* new_atom,
                    const char* hash_name, bool add_to_created_from_map, bool leave_out_of_id_list);
    bool inform_world_of_changed_atom(ZAL_INSTANCE_NAME* old_name, ZAL_INSTANCE_NAME* new_name);
    bool inform_world_of_changed_oterm(KRB_ATOM_OTERM* old_oterm, KRB_ATOM_OTERM* new_oterm);
    bool inform_world_of_changed_iterm(KRB_ATOM_ITERM* old_iterm, KRB_ATOM_ITERM* new_iterm);
    void reset_saved_netlist();
    void new_kub_table();
    void verbose(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    GANDE_SAVE_RESTORE* m_saved_netlist = nullptr;
    GANDE_KUB_TABLE* m_kub_table = nullptr;
    GANDE_ENV* m_env = nullptr;
    bool m_verbose = false;
    std::unordered_map<std::string, KRB_ATOM_NODE*> m_name_hash;
    std::unordered_map<int, int> m_group_map;
    std::vector<std::pair<int, int>>* m_new_atom_ids = nullptr;
    bool m_input_packing_off = false;

    static GANDE_LUT_RAM_UTILITY* s_utility;
    static unsigned s_threshold;
};
