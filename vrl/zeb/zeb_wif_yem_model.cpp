/*
 * Stores simulation managers as models in the project database and reads them back, by mapping
 * each model file to an archive whose unnamed segment holds the manager. On a read, the handler
 * derives the archive from the file's path, lets the archive function fill a manager pointer, and
 * wraps the result in a new model that takes ownership. A write goes the other way and leaves the
 * manager with its model. The archive functions turn library exceptions of type ERR_MSG_EXCEPTION
 * into a debug line and a false result, so the handler only tests a bool. One type name, taken
 * from the archive library, ties registration, model headers and the type check on writing
 * together.
 */
#include "vrl/zeb/zeb_wif_yem_model.h"

#include "db_wif/wif_manager.h"
#include "db_yem/yem_segment.h"
#include "kfm_err/err_msg_exception.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_msg/msg_debug.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_msg.h"

#include <memory>

namespace {
const char* const ZEB_WIF_YEM_MODEL_SOURCE = "vrl/zeb/zeb_wif_yem_model";

// The archive whose unnamed manager segment is FILE.
YEM_ARCHIVE archive_of(const WIF_FILE& file)
{
    // For example, a file at /db/top.ext gives the archive path /db/top; the segment's own
    // extension is added by the archive library.
    return YEM_ARCHIVE(FIO_PATH(file.get_full_path()).no_extension().fullpath());
}

// The extension the archive library gives the unnamed manager segment of an
// archive: the models' type name.
std::string manager_type_name()
{
    // "foo" is only a placeholder: the name built from it is never opened, and just its extension
    // is kept.
    return FIO_PATH(YEM_BASE_SEGMENT::filename(YEM_ARCHIVE("foo"), "", YEM_HSPICE_SEG_BASE::extension())).extension();
}
} // namespace

bool zeb_read_manager_archive(const YEM_ARCHIVE& archive, ZEB_MANAGER*& root)
{
    // Cleared first so that a caller can tell a readable archive without a manager (true, null)
    // from a failed read (false).
    root = nullptr;
    bool read = false;
    try {
        read = yem_read_ptr(archive, "", YEM_HSPICE_SEG_BASE::extension(), root);
    } catch (const ERR_MSG_EXCEPTION& e) {
        zeb_debug_printf("%s", e.what());
        read = false;
    }
    archive.close();
    return read;
}

bool zeb_write_manager_archive(const YEM_ARCHIVE& archive, ZEB_MANAGER* manager, int level,
                               CLW_COMPRESSION_TYPE compression)
{
    bool written = false;
    try {
        written = yem_write_ptr(archive, "", YEM_HSPICE_SEG_BASE::extension(), manager, level, compression);
        // close() stands first in the && so that it runs even when the write returned false; a
        // failed close also makes the result false.
        written = archive.close() && written;
    } catch (const ERR_MSG_EXCEPTION& e) {
        zeb_debug_printf("%s", e.what());
        written = false;
    }
    if (!written) zeb_debug_printf("An error occurred while writing the database.");
    return written;
}

void zeb_hack_warning(const char* source, int line, const char* fix)
{
    zeb_debug_printf("****** HACK WARNING ******");
    zeb_debug_printf("\t%s(%d) contains a hack by %s.", source, line, "the I/O simulation team");
    zeb_debug_printf("\tIt should be fixed by %s.", fix);
    zeb_debug_printf("**** END HACK WARNING ****");
}

WIF_YEM_MODEL<ZEB_MANAGER>::~WIF_YEM_MODEL()
{
    if (m_manager == nullptr) return;
    // An exception leaving a destructor would end the program, so whatever the manager's deletion
    // throws stops here.
    try {
        delete m_manager;
    } catch (...) {
        zeb_debug_printf("WIF_YEM_MODEL: could not free its manager");
    }
}

void WIF_YEM_MODEL<ZEB_MANAGER>::set_manager(ZEB_MANAGER* manager)
{
    // Setting the manager already held must not delete it, or the model would keep a dangling
    // pointer. Passing null frees the held one and empties the model.
    if (m_manager != nullptr && m_manager != manager) delete m_manager;
    m_manager = manager;
}

ZEB_MANAGER* WIF_YEM_MODEL<ZEB_MANAGER>::release_manager()
{
    ZEB_MANAGER* manager = m_manager;
    // Without this reset the destructor would delete a manager that now belongs to the caller.
    m_manager = nullptr;
    return manager;
}

WIF_YEM_MODEL_HANDLER<ZEB_MANAGER>::WIF_YEM_MODEL_HANDLER()
    : m_type_name(manager_type_name()), m_name(m_type_name)
{
}

WIF_MODEL* WIF_YEM_MODEL_HANDLER<ZEB_MANAGER>::create_new_model(const WIF_PATH& path)
{
    auto* model = new ZEB_MANAGER_MODEL();
    model->get_header().set_type(m_type_name);
    model->set_path(path);
    return model;
}

WIF_MODEL* WIF_YEM_MODEL_HANDLER<ZEB_MANAGER>::read_model_from_file(const WIF_PATH& path, const WIF_FILE& file)
{
    if (!file.exists()) ZEB_INTERNAL_ERROR("file.exists()", ZEB_WIF_YEM_MODEL_SOURCE);
    const YEM_ARCHIVE archive = archive_of(file);
    zeb_debug_printf("WIF_YEM_MODEL_HANDLER: reading from %s", archive.get_path().c_str());
    ZEB_MANAGER* manager = nullptr;
    // The banner appears once per process, but the user's warning is posted for each file that
    // fails.
    if (!zeb_read_manager_archive(archive, manager)) {
        static bool announced = false;
        if (!announced) zeb_hack_warning(ZEB_WIF_YEM_MODEL_SOURCE, __LINE__, "What to do if wif read fails?");
        announced = true;
        // A damaged file in the project's database is no reason to stop: the
        // user hears which file it is and its pins are simulated again.
        std::unique_ptr<MSG_POST> warning(zeb_msg_cannot_read_simulation_archive(file.get_full_path()));
        warning->post();
        return nullptr;
    }
    // The archive was readable but holds no manager, so null is returned without a warning.
    if (manager == nullptr) return nullptr;
    auto* model = static_cast<ZEB_MANAGER_MODEL*>(create_new_model(path));
    model->set_manager(manager);
    return model;
}

bool WIF_YEM_MODEL_HANDLER<ZEB_MANAGER>::write_model_to_file(WIF_MODEL* model, const WIF_FILE& file, bool)
{
    // A differing type name only triggers the banner; the cast below decides whether the model can
    // be written.
    if (model != nullptr && model->get_type() != m_type_name) {
        static bool announced = false;
        if (!announced) zeb_hack_warning(ZEB_WIF_YEM_MODEL_SOURCE, __LINE__, "Figure out derived-class type casting for custom handler name");
        announced = true;
    }
    auto* held = dynamic_cast<ZEB_MANAGER_MODEL*>(model);
    // A null model also ends here, since dynamic_cast of null yields null, and the file is not
    // touched.
    if (held == nullptr || held->get_manager() == nullptr) return false;
    FIO_FILE_SYSTEM::touch(FIO_PATH(file.get_full_path()));
    const YEM_ARCHIVE archive = archive_of(file);
    msg_local_debug("ZEB", 3, "WIF_YEM_MODEL_HANDLER: writing to %s", archive.get_path().c_str());
    return zeb_write_manager_archive(archive, held->get_manager(), -1, CLW_COMPRESSION_NONE);
}

bool WIF_YEM_MODEL_HANDLER<ZEB_MANAGER>::register_with(WIF_MANAGER* service)
{
    if (service == nullptr) ZEB_INTERNAL_ERROR("service", ZEB_WIF_YEM_MODEL_SOURCE);
    // A false result means the handler was newly registered, not that registration failed.
    if (service->has_handler(manager_type_name())) return true;
    service->register_handler(new ZEB_MANAGER_MODEL_HANDLER());
    return false;
}

std::string WIF_YEM_MODEL_HANDLER<ZEB_MANAGER>::handled_type() { return manager_type_name(); }
