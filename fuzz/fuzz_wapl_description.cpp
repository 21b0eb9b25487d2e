// A configuration-bit description (<PART>.wapl.json) over any bytes, read
// over MDS20's placement: a description that reads has its configuration
// tree walked from the root, with every instance's coordinate and block
// type looked up; faults are the reader's errors, never crashes.
#include "fuzz_support.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_device.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static MOLP_DIE_INFO* die = [] {
        MOLP_DIE_INFO* d = MOLP_DIE_INFO::get_instance("MDS20");
        return d->is_data_loaded(MOLP_DIE_DATA_PLACE) || d->load(MOLP_DIE_DATA_PLACE, "") ? d : nullptr;
    }();
    if (die == nullptr) return 0;
    try {
        const std::unique_ptr<WAPL_DEVICE> device =
            WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(fuzz_text(data, size), "fuzz.wapl.json"), *die);
        const WAPL_TREE& tree = device->get_tree();
        std::vector<int> pending = tree.get_children(WAPL_TREE::ROOT);
        while (!pending.empty()) {
            const int id = pending.back();
            pending.pop_back();
            static_cast<void>(device->get_coordinate(id));
            static_cast<void>(device->get_block_type_of(id));
            static_cast<void>(device->get_top_instance_index(id));
            for (const int child : tree.get_children(id)) pending.push_back(child);
        }
    } catch (const DEV_DESCRIPTION_ERROR&) {
    }
    return 0;
}
