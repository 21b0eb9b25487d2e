// A placement description (<PART>.molp.json) over any bytes: parsed, read
// and, for a grid of at most 64 × 64 tiles, expanded into the block table
// with its bank and late blocks; faults are the reader's errors, never
// crashes.
#include "fuzz_support.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_place_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    try {
        const MOLP_DESCRIPTION description =
            MOLP_DESCRIPTION::read(DEV_JSON_DOCUMENT::parse_text(fuzz_text(data, size), "fuzz.molp.json"));
        // Larger grids only cost time and memory here; the expansion of a
        // small one meets every rule.
        if (description.nx > 64 || description.ny > 64) return 0;
        const MOLP_PLACE_INFO place(description);
        const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place.get_hierarchy_info();
        for (std::size_t b = 0; b < place.get_num_blocks(); ++b) {
            const MOLP_GID gid = static_cast<MOLP_GID>(b);
            static_cast<void>(hierarchy->get_top_level_parent(gid));
            static_cast<void>(hierarchy->get_child_blocks(gid, 0, false));
        }
    } catch (const DEV_DESCRIPTION_ERROR&) {
    }
    return 0;
}
