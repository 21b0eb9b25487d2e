// The reader of a previous periphery placement (a chip entry with its atom
// netlist) over any bytes: as the segment file of an archive, and as the
// plain bytes of a segment. Each gives entries or a refusal, never a crash
// or a leak.
#include "fuzz_support.h"

#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_kuf/kuf_yem_item.h"
#include "db_yem/yem_segment.h"
#include "h/veltrim_temp_folder.h"

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using ITEM = KUF_YEM_ITEM<KRB_DB_ENTRIES>;

YEM_ARCHIVE archive()
{
    static const VELTRIM_TEMP_FOLDER folder("fuzz_zud_placement");
    return YEM_ARCHIVE((folder.path() / (std::string("previous.") + KUF_TYPE_ZUD)).string());
}

void release(ITEM* item)
{
    if (item != nullptr) kuf_delete_db_entries(item->take());
    delete item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    const YEM_ARCHIVE a = archive();
    const std::string file = YEM_BASE_SEGMENT::filename(a, "", YEM_KRB_SEG_BASE::extension());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ITEM* item = nullptr;
    yem_read_ptr(a, "", YEM_KRB_SEG_BASE::extension(), item);
    release(item);

    try {
        YEM_SEGMENT segment(std::vector<unsigned char>(data, data + size));
        ITEM* root = nullptr;
        segment.stream_ptr(root);
        segment.finish();
        release(root);
    } catch (const YEM_DATABASE_EXCEPTION&) {
    }
    ::unlink(file.c_str());
    return 0;
}
