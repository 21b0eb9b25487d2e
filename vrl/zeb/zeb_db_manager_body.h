#pragma once
// The simulation database manager: one process-wide object holding one
// simulation manager per process corner. A corner's manager is read from its
// archive the first time it is asked for (the project's archive, else the
// device database's read-only baseline), created new when there is none,
// and written back when the corner is unloaded. Family 45 on a device
// without trait 34 keeps a second database manager for device 435 (the
// alternate), which loads and unloads every corner with the first.
//
// Every operation runs on one thread at a time (the main flow or the Tcl
// interpreter).
#include "vlg_dev/dev_enums.h"
#include "vrl/zeb/zeb_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ZEB_MANAGER;
class ZEB_MANAGER_BODY;
class ZEB_PROCESS_MODEL;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class PAK_PIN;

class ZEB_EXPORT ZEB_DB_MANAGER {
public:
    virtual ~ZEB_DB_MANAGER();
    virtual ZEB_MANAGER* read_or_create_manager(const ZEB_PROCESS_MODEL* process_model) = 0;
    virtual ZEB_MANAGER* get_manager(const ZEB_PROCESS_MODEL* process_model, const PAK_PIN* pin) = 0;
    virtual ZEB_MANAGER* get_manager(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom) = 0;
    virtual ZEB_MANAGER* get_manager(const ZEB_PROCESS_MODEL* process_model) = 0;
    virtual ZEB_MANAGER* load_manager(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom) = 0;
    virtual void delete_process_model(ZEB_PROCESS_MODEL* process_model) = 0;
    virtual void post_all_messages() = 0;
    virtual void run_simulations(const KRB_ATOM_NETLIST* netlist, const ZEB_PROCESS_MODEL* process_model) = 0;
};

class ZEB_EXPORT ZEB_DB_MANAGER_BODY : public ZEB_DB_MANAGER {
public:
    static constexpr int ALTERNATE_DEVICE = 435;

    ZEB_DB_MANAGER_BODY(const std::string& revision, bool ibis_flow, DEV_DEVICE_ENUM device,
                        ZEB_DB_MANAGER_BODY* alternate, bool main);
    // Deletes the managers left in the store; zeb_delete_db_manager checks
    // first that there are none.
    ~ZEB_DB_MANAGER_BODY() override;
    ZEB_DB_MANAGER_BODY(const ZEB_DB_MANAGER_BODY&) = delete;
    ZEB_DB_MANAGER_BODY& operator=(const ZEB_DB_MANAGER_BODY&) = delete;

    ZEB_MANAGER* read_or_create_manager(const ZEB_PROCESS_MODEL* process_model) override;
    // The manager for the model in the database manager that serves the
    // pin's (or atom's) device: this one, or an alternate when the store's
    // first manager sends the pin to another device.
    ZEB_MANAGER* get_manager(const ZEB_PROCESS_MODEL* process_model, const PAK_PIN* pin) override;
    ZEB_MANAGER* get_manager(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom) override;
    // The manager in this store for an equal model, else null.
    ZEB_MANAGER* get_manager(const ZEB_PROCESS_MODEL* process_model) override;
    ZEB_MANAGER* load_manager(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom) override;
    void delete_process_model(ZEB_PROCESS_MODEL* process_model) override;
    void post_all_messages() override;
    // Simulates, on the parallel job's threads, every I/O pin of NETLIST
    // that the corner's manager simulates and whose board model is not the
    // default one, so that the managers' caches hold their results before
    // any delay is asked for. Nothing happens with fewer than 2 threads.
    // The corner must have been loaded (read_or_create_manager) first.
    void run_simulations(const KRB_ATOM_NETLIST* netlist, const ZEB_PROCESS_MODEL* process_model) override;
    // Prepares the simulation models of the corner's manager in each
    // alternate and in this one, so that the parallel workers only read
    // them; a corner that is not loaded is the internal error
    // "manager != NULL".
    void initialize_managers(const ZEB_PROCESS_MODEL* process_model);

    ZEB_MANAGER_BODY* read_manager_from_disk(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom);
    // Writes the corner's manager (uncompressed) and drops one reference.
    void unload_manager(const ZEB_PROCESS_MODEL* process_model);
    // Unloads every manager whatever its reference count, alternates first.
    void unload_managers();
    ZEB_MANAGER_BODY* get_manager_body(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom);
    ZEB_MANAGER_BODY* load_manager_body(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom);
    // Drops one reference; at 0 the manager leaves the store and is deleted.
    void delete_manager_from_memory(const ZEB_PROCESS_MODEL* process_model);
    void delete_managers_from_memory();
    int get_num_zeb_managers() const { return static_cast<int>(m_managers.size()); }
    bool is_ibis_flow() const { return m_ibis_flow; }

    const std::string& get_rev_name() const { return m_revision; }
    void set_rev_name(const std::string& revision) { m_revision = revision; }
    DEV_DEVICE_ENUM get_manager_device() const { return m_device; }
    void set_manager_device(DEV_DEVICE_ENUM device) { m_device = device; }
    ZEB_DB_MANAGER_BODY* get_multi_manager() const { return m_alternate; }
    void set_multi_manager(ZEB_DB_MANAGER_BODY* alternate) { m_alternate = alternate; }
    // Deletes the alternate chain below this manager, deepest first.
    void delete_multi_db_manager();
    // This manager or the first in its alternate chain serving DEVICE.
    ZEB_DB_MANAGER_BODY* get_db_manager(DEV_DEVICE_ENUM device);
    // "korvel_io_sim_cache.900mv_tt_85c_slow": the archive name of a corner.
    std::string get_type_name(const ZEB_PROCESS_MODEL* process_model) const;
    // The file holding a corner's archive in the project, and its baseline
    // in the device database.
    std::string get_archive_file(const ZEB_PROCESS_MODEL* process_model) const;
    std::string get_baseline_archive(const ZEB_PROCESS_MODEL* process_model) const;

    std::int64_t get_last_modified_time(const ZEB_PROCESS_MODEL* process_model) const;
    // Above 0 stores the time, anything else forgets it.
    void set_last_modified_time(const ZEB_PROCESS_MODEL* process_model, std::int64_t time);
    void set_manager(ZEB_MANAGER* manager);

    // Archive routines of file mode.
    ZEB_MANAGER_BODY* yem_read_zeb_manager(const ZEB_PROCESS_MODEL* process_model);
    // Compressed unless UNLOADING or "disable_lzma_compression".
    void yem_write_zeb_manager(const ZEB_PROCESS_MODEL* process_model, bool unloading);
    // True when the archive file is gone (alternates first).
    bool yem_delete_zeb_manager(const ZEB_PROCESS_MODEL* process_model);
    // Modification time of the archive file, 0 when there is none.
    std::int64_t get_zeb_manager_file_time_stamp(const ZEB_PROCESS_MODEL* process_model) const;
    void delete_zeb_manager_in_memory(const ZEB_PROCESS_MODEL* process_model);
    void delete_zeb_manager_from_disk(const ZEB_PROCESS_MODEL* process_model);

    // Archive routines of project-database mode: the corner's manager is the
    // model of its archive name in the database of the current design's top
    // partition, loaded, looked up, saved and removed under the database's
    // inter-process mutexes.
    bool is_project_database_mode() const { return m_project_database_mode; }
    ZEB_MANAGER_BODY* wif_read_zeb_manager(const ZEB_PROCESS_MODEL* process_model);
    void wif_write_zeb_manager(const ZEB_PROCESS_MODEL* process_model);
    // Closes the corner's model, which deletes the manager it holds; no model
    // is an internal error.
    void wif_remove_zeb_manager(const ZEB_PROCESS_MODEL* process_model);

private:
    // The database manager serving DEVICE (0: the current device): this one
    // or one of its alternates.
    ZEB_DB_MANAGER_BODY* serving(DEV_DEVICE_ENUM device);
    ZEB_MANAGER_BODY* read_baseline(const ZEB_PROCESS_MODEL* process_model, const std::string& name) const;
    void delete_invalid(const ZEB_PROCESS_MODEL* process_model);
    // Deletes a body that leaves the store: in project-database mode the
    // model holding it is closed as well (its file stays).
    void destroy_body(ZEB_MANAGER_BODY* body);
    // A new body in project-database mode gets its model at once, so that
    // the next write finds one.
    void open_project_model(const ZEB_PROCESS_MODEL* process_model);

    std::vector<ZEB_MANAGER_BODY*> m_managers;
    // Keyed by the model's value (a copy), never by a pointer that may be
    // freed.
    std::vector<std::pair<std::unique_ptr<ZEB_PROCESS_MODEL>, std::int64_t>> m_time_stamps;
    ZEB_DB_MANAGER_BODY* m_alternate = nullptr;
    DEV_DEVICE_ENUM m_device = DEV_DEVICE_INVALID;
    bool m_use_baseline = true;
    std::string m_revision;
    bool m_project_database_mode = false;
    bool m_ibis_flow = false;
    bool m_main = false;
};

// The process-wide database manager, made on first use. The revision is the
// current section's name when there is one, else REVISION (null: empty); a
// later call with another revision is an internal error.
ZEB_EXPORT ZEB_DB_MANAGER* zeb_get_db_manager(const char* revision, bool ibis_flow);
// Deletes the alternates, then the manager; managers still held are an
// internal error (after they are deleted) except in an abnormal exit or a
// customer release.
ZEB_EXPORT void zeb_delete_db_manager();
// Unloads the corner; the database manager goes when its last manager does.
ZEB_EXPORT void zeb_unload_manager(const ZEB_PROCESS_MODEL* process_model);
ZEB_EXPORT void zeb_unload_all_managers_and_delete_db_manager();
