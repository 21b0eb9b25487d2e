#pragma once
// Checkpoints of the fitter state. A netlist checkpoint (init, then
// save_atom_netlist_and_gande_state) writes the hub's atom netlist, the
// location constraint and chip entry of every atom, the compile's hierarchy
// namespace, the boundary-port manager's state and the instance-data
// database; restore_atom_netlist_and_gande_state puts it back, as often as
// asked. The post-route checkpoint adds the CRF routing network and the
// atom-to-cell directives. The object also keeps a row-count checkpoint of
// the netlist-modification report table and can roll the table back to it.
//
// Files live in the database folder under "<base>_<n>.save_restore", where
// <base> is the leaf of the compile's output base name and <n> the
// checkpoint's number (the first of the process is 1). Each is written as a
// new file (never through an existing file or a link) and the destructor
// removes exactly the files this object wrote. Every broken precondition
// and failed write or read is an internal error.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "h/fom_forest.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CMP_FACADE;
class GANDE_DESIGN;
class GANDE_ENV;
class KRB_CHIP_DB_ENTRY;

struct GANDE_SAVED_ATOM_INFORMATION {
    std::uint32_t atom_id;
    BOXAL_LOCATION_CONSTRAINT location_constraint;
    KRB_CHIP_DB_ENTRY* chip_entry;
    // The atom's family settings (RAM widths and modes, PLL type, ...): the
    // stored netlist keeps none of them, so they are put back from here.
    std::vector<std::pair<int, int>> family_settings;
};

class GANDE_EXPORT GANDE_SAVE_RESTORE {
public:
    explicit GANDE_SAVE_RESTORE(GANDE_ENV* env);
    // Removes the checkpoint's files; a numbered object that never saved has
    // none and does nothing. A file that can't be removed is reported as a
    // debug line.
    ~GANDE_SAVE_RESTORE();
    GANDE_SAVE_RESTORE(const GANDE_SAVE_RESTORE&) = delete;
    GANDE_SAVE_RESTORE& operator=(const GANDE_SAVE_RESTORE&) = delete;

    // Binds to the hub's compile and design and takes the next number.
    void init();
    bool save_atom_netlist_and_gande_state();
    // With the flag the hierarchy namespace is read back too.
    bool restore_atom_netlist_and_gande_state(bool restore_cap_inst);
    bool does_saved_netlist_exist() const { return m_netlist_id > 0; }

    void checkpoint_kub_table();
    void rollback_kub_table();

    void save_post_route(FOM::FOREST<int, int>* routing);
    void restore_post_route();

    // The checkpoint's name; empty until the save.
    const std::string& get_db_filename() const { return m_db_filename; }
    int get_netlist_id() const { return m_netlist_id; }
    std::uint32_t get_kub_table_checkpoint() const { return m_kub_table_checkpoint; }
    // The files this object wrote and still owns, by full path.
    const std::vector<std::string>& get_written_files() const { return m_written_files; }
    // Back to checkpoint number 0; tests only.
    static void reset_for_test() { m_gande_save_restore_global_netlist_id = 0; }

private:
    void save_r9w();
    void restore_r9w();
    void save_crf(FOM::FOREST<int, int>* routing);
    void restore_crf();
    void restore_cap_inst();
    BOXAL_LOCATION_CONSTRAINT get_saved_constraint_for_atom(std::uint32_t atom_id) const;
    // "<base>_<n>", the name the boundary-port manager keeps its state under.
    std::string get_boundary_port_state_name() const;
    // The archive path of the checkpoint.
    std::string get_archive_path() const;
    void note_written(const std::string& file);

    std::vector<GANDE_SAVED_ATOM_INFORMATION*> m_saved_atom_information;
    GANDE_ENV* m_gande_env;
    CMP_FACADE* m_cmp_facade = nullptr;
    std::string m_db_filename;
    std::uint32_t m_kub_table_checkpoint = 0;
    std::int32_t m_netlist_id = 0;
    std::vector<std::string> m_written_files;

    static std::int32_t m_gande_save_restore_global_netlist_id;
};
