// The simulation-manager archive reader over any bytes, three ways: as the
// segment file of an archive (header, lengths, checksum, LZMA stream), as
// the plain bytes of a segment holding a manager, and as those bytes wrapped
// in a well-formed file, which reaches the object reader past the checksum.
// Each gives a manager or a refusal, never a crash, a leak or an allocation
// the bytes do not pay for.
#include "fuzz_support.h"

#include "db_yem/yem_segment.h"
#include "h/veltrim_temp_folder.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// An archive of its own per process, rewritten for each input, in a
// temporary folder removed when the process ends.
YEM_ARCHIVE archive()
{
    static const VELTRIM_TEMP_FOLDER folder("fuzz_yem_archive");
    return YEM_ARCHIVE((folder.path() / "archive").string());
}

void read_file(const YEM_ARCHIVE& a)
{
    ZEB_MANAGER* root = nullptr;
    if (yem_read_ptr(a, "", YEM_HSPICE_SEG_BASE::extension(), root)) std::unique_ptr<ZEB_MANAGER> holder(root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    // Managers are read with a device current, as the fitter reads them; the
    // caches read here get no simulation interface.
    static const bool set_up =
        (YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10")),
         ZEB_FACTORY::set_simulation_interface_maker([](ZEB_SIMULATION_CACHE*, DEV_DEVICE_ENUM) { return nullptr; }),
         true);
    static_cast<void>(set_up);
    const YEM_ARCHIVE a = archive();
    const std::string file = YEM_BASE_SEGMENT::filename(a, "", YEM_HSPICE_SEG_BASE::extension());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    read_file(a);

    const std::vector<unsigned char> bytes(data, data + size);
    try {
        YEM_SEGMENT segment(bytes);
        ZEB_MANAGER* root = nullptr;
        segment.stream_ptr(root);
        segment.finish();
        std::unique_ptr<ZEB_MANAGER> holder(root);
    } catch (const YEM_DATABASE_EXCEPTION&) {
    }

    try {
        a.write_segment("", YEM_HSPICE_SEG_BASE::extension(), bytes, -1, CLW_COMPRESSION_NONE);
        read_file(a);
    } catch (const YEM_DATABASE_EXCEPTION&) {
    }
    ::unlink(file.c_str());
    return 0;
}
