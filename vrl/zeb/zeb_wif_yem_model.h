#pragma once
// Simulation managers kept in the project database: a model that holds (and
// owns) one manager, and the handler that makes, reads and writes such
// models. A model's file is the unnamed manager segment of an archive at the
// file's path without its extension, so it reads like any manager archive.
#include "db_wif/wif_model.h"
#include "db_yem/yem_archive.h"
#include "vrl/zeb/zeb_export.h"

#include <string>

class ZEB_MANAGER;
class WIF_MANAGER;

template <class T>
class WIF_YEM_MODEL;

template <>
class ZEB_EXPORT WIF_YEM_MODEL<ZEB_MANAGER> : public WIF_MODEL {
public:
    WIF_YEM_MODEL() = default;
    // Deletes the manager it holds.
    ~WIF_YEM_MODEL() override;
    WIF_YEM_MODEL(const WIF_YEM_MODEL&) = delete;
    WIF_YEM_MODEL& operator=(const WIF_YEM_MODEL&) = delete;

    ZEB_MANAGER* get_manager() const { return m_manager; }
    // Takes MANAGER over; another manager held before is deleted.
    void set_manager(ZEB_MANAGER* manager);
    // Gives the manager up without deleting it.
    ZEB_MANAGER* release_manager();

private:
    ZEB_MANAGER* m_manager = nullptr;
};

template <class T>
class WIF_YEM_MODEL_HANDLER;

template <>
class ZEB_EXPORT WIF_YEM_MODEL_HANDLER<ZEB_MANAGER> : public WIF_MODEL_HANDLER {
public:
    WIF_YEM_MODEL_HANDLER();

    // Both are the extension the archive library gives a manager segment.
    const std::string& get_type_name() const { return m_type_name; }
    std::string name_of_handled_type() const override { return m_name; }
    std::string get_type_extension() const override { return m_type_name; }
    WIF_MODEL* create_new_model(const WIF_PATH& path) override;
    // The file must exist; an archive that can't be read is an internal
    // error. Null when it holds no manager.
    WIF_MODEL* read_model_from_file(const WIF_PATH& path, const WIF_FILE& file) override;
    // False for a model without a manager or a failed write.
    bool write_model_to_file(WIF_MODEL* model, const WIF_FILE& file, bool flag) override;

    // Registers a handler with SERVICE unless it has one for the type; true
    // when one was there already. A null service is an internal error.
    static bool register_with(WIF_MANAGER* service);
    // The type name every such handler has.
    static std::string handled_type();

private:
    std::string m_type_name;
    std::string m_name;
};

using ZEB_MANAGER_MODEL = WIF_YEM_MODEL<ZEB_MANAGER>;
using ZEB_MANAGER_MODEL_HANDLER = WIF_YEM_MODEL_HANDLER<ZEB_MANAGER>;

// The root manager of an archive's unnamed manager segment, read into ROOT
// (null when there is none); false when the archive can't be read, whatever
// library refused it.
bool zeb_read_manager_archive(const YEM_ARCHIVE& archive, ZEB_MANAGER*& root);
// Writes MANAGER as the root of the archive's unnamed manager segment (level
// -1 with no compression, or LZMA at the level); false, with the debug line
// saying so, when it can't be written.
bool zeb_write_manager_archive(const YEM_ARCHIVE& archive, ZEB_MANAGER* manager, int level,
                               CLW_COMPRESSION_TYPE compression);

// The once-per-process banner of temporary code (source path and line, the
// owner and what should replace it).
void zeb_hack_warning(const char* source, int line, const char* fix);
