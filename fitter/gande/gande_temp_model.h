#pragma once
// A port-map database parked on disk as a model of the compilation
// database, of the model type "gande_temp" (also its name), while the
// device data is unloaded. The model's own file stays empty; the database
// goes beside it (J4H4_PORT_MAP_DB::write_to_yem under the file's path
// without extension). The model never owns the database: whoever puts one
// in takes it out again.
#include "fitter/gande/gande_export.h"

#include "db_wif/wif_model.h"

#include <string>

class J4H4_PORT_MAP_DB;

class GANDE_EXPORT GANDE_TEMP_MODEL : public WIF_MODEL {
public:
    static const char* const s_model_type_string;

    GANDE_TEMP_MODEL();
    ~GANDE_TEMP_MODEL() override = default;

    J4H4_PORT_MAP_DB* get_port_map_db() const { return m_port_map_db; }
    void set_port_map_db(J4H4_PORT_MAP_DB* port_map_db) { m_port_map_db = port_map_db; }

    // Writes the database (the caller keeps it) into the model at the
    // current design's database path; a failed write is an internal error.
    static void write_to_temp_wif_model(J4H4_PORT_MAP_DB* port_map_db);
    // A new database read back from the model, owned by the caller; a model
    // without one is an internal error.
    static J4H4_PORT_MAP_DB* read_from_temp_wif_model();
    // Removes the model and its files.
    static void delete_temp_wif_model();

private:
    J4H4_PORT_MAP_DB* m_port_map_db = nullptr;
};

class GANDE_EXPORT GANDE_TEMP_MODEL_HANDLER : public WIF_MODEL_HANDLER {
public:
    GANDE_TEMP_MODEL_HANDLER();

    std::string name_of_handled_type() const override { return m_type_name; }
    std::string get_type_extension() const override { return m_type_extension; }
    WIF_MODEL* create_new_model(const WIF_PATH& path) override;
    // A model holding the database read from beside FILE (null database
    // when there is none or it is damaged).
    WIF_MODEL* read_model_from_file(const WIF_PATH& path, const WIF_FILE& file) override;
    // False, touching nothing, for a null model or one of another type.
    bool write_model_to_file(WIF_MODEL* model, const WIF_FILE& file, bool flag) override;

private:
    std::string m_type_name;
    std::string m_type_extension;
};
