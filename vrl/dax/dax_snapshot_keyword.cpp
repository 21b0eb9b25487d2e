#include "vrl/dax/dax_snapshot_keyword.h"

#include <unordered_map>
#include <vector>

namespace {

struct TABLE {
    std::vector<std::string> texts;
    std::unordered_map<std::string_view, DAX_SNAPSHOT_KEYWORD> codes;

    TABLE()
        : texts{"",
                "atoms",
                "bitvec",
                "blc_network",
                "children",
                "clock_data_registers",
                "clock_data_unregisters",
                "crf_network",
                "custom",
                "wapl_chip",
                "develem",
                "fcd_network",
                "id",
                "index",
                "inverted",
                "invoke_mode",
                "iotype",
                "iterms",
                "layer_id",
                "name",
                "original_atom_id",
                "oterms",
                "part",
                "ports_timing",
                "ports_toplevel",
                "power_supply_voltages",
                "registers",
                "retimer_mode",
                "rpi",
                "source_atom",
                "source_index",
                "source_type",
                "source_usage",
                "store_power_info",
                "temperature",
                "tiles",
                "timing_model",
                "type",
                "j4h4_x",
                "j4h4_y",
                "j4h4_z",
                "unregisters",
                "usage",
                "use_gou_set",
                "voltage",
                "wedge",
                "x",
                "y",
                "z"}
    {
        for (std::size_t i = 1; i < texts.size(); ++i) codes.emplace(texts[i], static_cast<DAX_SNAPSHOT_KEYWORD>(i));
    }
};

const TABLE s_table;
static_assert(DAX_KW_COUNT == 49);

} // namespace

DAX_SNAPSHOT_KEYWORD dax_snapshot_keyword_code(std::string_view text)
{
    const auto found = s_table.codes.find(text);
    return found != s_table.codes.end() ? found->second : DAX_KW_NONE;
}

const std::string& dax_snapshot_keyword_text(DAX_SNAPSHOT_KEYWORD code)
{
    const int c = static_cast<int>(code);
    return s_table.texts[c > 0 && c < DAX_KW_COUNT ? static_cast<std::size_t>(c) : 0];
}
