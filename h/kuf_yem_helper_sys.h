#pragma once
// Files of single persistent objects: an atom netlist, a hierarchy
// namespace (and, through the same archive calls, a routing package) stored
// as one segment of the archive "<db folder>/<name>[.<extension>]" (see
// gen_generate_yem_filename). Compiled into the library that uses it; its
// messages go to that library's debug output.
//
// read_file yields null for a missing or damaged file: the archive layer
// checks every length, count and reference before it builds anything.
#include "db_kuf/kuf_yem_item.h"
#include "db_yem/yem_archive.h"
#include "db_yem/yem_segment.h"
#include "h/vek_internal_error.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_debug.h"

#include <memory>
#include <string>

template <typename T>
class KUF_YEM {
public:
    using ITEM = KUF_YEM_ITEM<T>;
    using SEG_BASE = typename KUF_SEG_BASE<T>::TYPE;

    // COMPRESSION 0 stores the object as it is, 1 compresses it at LEVEL;
    // anything else is an internal error. False (after a debug line) when
    // the object can't be written.
    static bool write_file(T* object, const std::string& name, const std::string& extension, int level,
                           int compression)
    {
        int yem_level = -1;
        CLW_COMPRESSION_TYPE type = CLW_COMPRESSION_NONE;
        if (compression == 1) {
            yem_level = level;
            type = CLW_COMPRESSION_LZMA;
        } else if (compression != 0) {
            MSG_INTERNAL_ERROR::report("Unsupported compression type.", VEK_MODULE_TOKEN, "h/kuf_yem_helper_sys",
                                       __LINE__);
        }
        const YEM_ARCHIVE archive(gen_generate_yem_filename(name, extension));
        ITEM item(object);
        const bool ok = yem_write_ptr(archive, "", SEG_BASE::extension(), &item, yem_level, type);
        archive.close();
        if (!ok) msg_local_debug(VEK_MODULE_TOKEN, 2, "An error occurred while writing the database.");
        return ok;
    }

    // The object stored under the name, owned by the caller; null when the
    // file is missing or damaged.
    static T* read_file(const std::string& name, const std::string& extension)
    {
        const YEM_ARCHIVE archive(gen_generate_yem_filename(name, extension));
        ITEM* item = nullptr;
        const bool ok = yem_read_ptr(archive, "", SEG_BASE::extension(), item);
        archive.close();
        std::unique_ptr<ITEM> holder(item);
        return ok && holder ? holder->take() : nullptr;
    }

    // The segment's file name.
    static std::string segment_filename(const std::string& name, const std::string& extension)
    {
        return YEM_BASE_SEGMENT::filename(YEM_ARCHIVE(gen_generate_yem_filename(name, extension)), "",
                                          SEG_BASE::extension());
    }

    // Removes the segment's file; false (after a debug line) when it is
    // still there afterwards.
    static bool delete_file(const std::string& name, const std::string& extension)
    {
        const std::string file = segment_filename(name, extension);
        FIO_FILE_SYSTEM::remove_if_exists(FIO_PATH(file));
        if (FIO_FILE_SYSTEM::exists(FIO_PATH(file))) {
            msg_local_debug(VEK_MODULE_TOKEN, 2, "Failed to delete %s", file.c_str());
            return false;
        }
        msg_local_debug(VEK_MODULE_TOKEN, 2, "Deleted %s", file.c_str());
        return true;
    }
};
