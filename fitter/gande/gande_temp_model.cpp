/*
 * Moves a port-map database out to the compilation database and back through the WIF manager. A
 * write opens the "gande_temp" model, lends it the caller's database for the length of the save
 * and takes the pointer out again; a read loads the model and hands its database to the caller.
 * Both rely on the handler class at the end, which does the actual file work and is registered by
 * the write, not by the read or the delete.
 */
#include "fitter/gande/gande_temp_model.h"

#include "fitter/gande/gande_debug.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_wif/wif_manager.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_fio/fio_path.h"

namespace {

constexpr const char* GANDE_TEMP_MODEL_SOURCE = "fitter/gande/gande_temp_model";

// The type string is compared before the downcast, so a null model or one of another type comes
// back as null and callers need a single check.
GANDE_TEMP_MODEL* as_temp_model(WIF_MODEL* model)
{
    return model != nullptr && model->get_type() == GANDE_TEMP_MODEL::s_model_type_string
               ? static_cast<GANDE_TEMP_MODEL*>(model)
               : nullptr;
}

// The model's path: the current design's database path with the model
// "gande_temp".
WIF_PATH temp_model_path()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    GANDE_ASSERT(design, GANDE_TEMP_MODEL_SOURCE);
    WIF_PATH path(design->get_database_path());
    path.set_model(GANDE_TEMP_MODEL::s_model_type_string);
    return path;
}

WIF_MANAGER* manager() { return TOV_ROOT::get()->get_wif_manager(); }

} // namespace

const char* const GANDE_TEMP_MODEL::s_model_type_string = "gande_temp";

GANDE_TEMP_MODEL::GANDE_TEMP_MODEL() { get_header().set_type(s_model_type_string); }

void GANDE_TEMP_MODEL::write_to_temp_wif_model(J4H4_PORT_MAP_DB* port_map_db)
{
    if (!manager()->has_handler(s_model_type_string)) manager()->register_handler(new GANDE_TEMP_MODEL_HANDLER());
    GANDE_TEMP_MODEL* model =
        as_temp_model(manager()->open_model(temp_model_path(), s_model_type_string, WIF_MANAGER::OPEN_OR_CREATE));
    GANDE_ASSERT(model, GANDE_TEMP_MODEL_SOURCE);
    model->m_port_map_db = port_map_db;
    bool ok = false;
    manager()->write_model(model, &ok);
    // The pointer was only lent, so it is cleared before the result is checked; the open model is
    // not left pointing at a database the caller may free.
    model->m_port_map_db = nullptr;
    GANDE_ASSERT(ok, GANDE_TEMP_MODEL_SOURCE);
}

J4H4_PORT_MAP_DB* GANDE_TEMP_MODEL::read_from_temp_wif_model()
{
    GANDE_TEMP_MODEL* model = as_temp_model(manager()->load_model(temp_model_path(), s_model_type_string));
    J4H4_PORT_MAP_DB* port_map = model != nullptr ? model->m_port_map_db : nullptr;
    GANDE_ASSERT(port_map, GANDE_TEMP_MODEL_SOURCE);
    // Clearing the member completes the hand-over: the caller is now the sole owner.
    model->m_port_map_db = nullptr;
    return port_map;
}

void GANDE_TEMP_MODEL::delete_temp_wif_model() { manager()->delete_model(temp_model_path(), s_model_type_string); }

GANDE_TEMP_MODEL_HANDLER::GANDE_TEMP_MODEL_HANDLER()
    : m_type_name(GANDE_TEMP_MODEL::s_model_type_string), m_type_extension("krb")
{
}

WIF_MODEL* GANDE_TEMP_MODEL_HANDLER::create_new_model(const WIF_PATH&) { return new GANDE_TEMP_MODEL(); }

WIF_MODEL* GANDE_TEMP_MODEL_HANDLER::read_model_from_file(const WIF_PATH& path, const WIF_FILE& file)
{
    auto* model = new GANDE_TEMP_MODEL();
    // A null result is stored as it is; read_from_temp_wif_model turns it into an internal error.
    model->set_port_map_db(J4H4_PORT_MAP_DB::read_from_yem(file.get_full_path_without_extension()));
    model->get_header().set_path(path);
    return model;
}

bool GANDE_TEMP_MODEL_HANDLER::write_model_to_file(WIF_MODEL* model, const WIF_FILE& file, bool)
{
    GANDE_TEMP_MODEL* temp = as_temp_model(model);
    if (temp == nullptr) return false;
    FIO_FILE_SYSTEM::touch(FIO_PATH(file.get_full_path()));
    return temp->get_port_map_db() != nullptr &&
           temp->get_port_map_db()->write_to_yem(file.get_full_path_without_extension());
}
