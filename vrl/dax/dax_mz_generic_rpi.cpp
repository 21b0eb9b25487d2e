// Route-programming bits of routing elements: the name the device's routing
// graph gives an element, its bit-model port symbol, and the chip's setting
// of that bit in a block instance.
#include "vrl/dax/dax_mz_generic_atom_translator.h"

#include "kfm_blix/blix.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_instance.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr const char* DAX_MZ_RPI_SOURCE = "vrl/dax/dax_mz_generic_atom_translator";

// A null at any step down from the current device becomes a null result instead of a dereference,
// so the overloads that take no route info need no check of their own. The device is looked up
// afresh on each call.
const MOLP_ROUTE_INFO* dax_mz_rpi_current_route_info()
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    return molp != nullptr ? molp->get_route_info() : nullptr;
}

} // namespace

std::string dax_get_route_element_name(std::uint32_t gid)
{
    return dax_get_route_element_name(dax_mz_rpi_current_route_info(), gid);
}

// The empty string stands for no name: no route info, a gid that is not a router id, or an id
// without an element. dax_mz_icd_port_symbol turns an empty name into a null symbol, which
// dax_mz_get_port_rpi_bit reports as an internal error.
std::string dax_get_route_element_name(const MOLP_ROUTE_INFO* route_info, std::uint32_t gid)
{
    if (route_info == nullptr || !molp_is_router_id(gid)) return std::string();
    const MOLP_ROUTE_ELEMENT* element = route_info->get_route_element(gid);
    return element == nullptr ? std::string() : route_info->get_name(element->get_element_enum(), element->get_index());
}

BLIX dax_mz_icd_port_symbol(const std::string& port_name)
{
    // "LAB_LINE[3]" names the bit-model port "lab_line_3"; a port of one bit
    // keeps its name, in lower case.
    std::string name;
    name.reserve(port_name.size() + 1);
    for (std::size_t i = 0; i < port_name.size(); ++i) {
        const char c = port_name[i];
        if (c == '[') {
            const std::size_t close = port_name.find(']', i);
            // The bracket must end the name and hold only digits. For "LAB_LINE[3]" i is 8 and
            // close is 10, the last of 11 characters, so "3" follows the underscore; "A[3]x",
            // "A[]" and "A[x]" all give the null symbol.
            if (close == std::string::npos || close != port_name.size() - 1 || close == i + 1) return BLIX();
            for (std::size_t d = i + 1; d < close; ++d) {
                if (std::isdigit(static_cast<unsigned char>(port_name[d])) == 0) return BLIX();
            }
            name += '_';
            name.append(port_name, i + 1, close - i - 1);
            break;
        }
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name.empty() ? BLIX() : BLIX::get(BLIX(BLIX::VALUE{1}), name);
}

bool dax_mz_get_port_rpi_bit(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance, std::uint32_t gid,
                             const std::string& port_name)
{
    const BLIX port = dax_mz_icd_port_symbol(port_name);
    if (port.is_null()) {
        char text[64];
        std::snprintf(text, sizeof text, "No ICD port name mapping found for %u", gid);
        DAX_INTERNAL_ERROR(text, DAX_MZ_RPI_SOURCE);
    }
    const WAPL_DEVICE* device = instance.get_device();
    if (device == nullptr) return false;
    const int bit = device->get_rpi_bit(instance.get_id(), port);
    const WAPL_RPI* rpi = chip.find_rpi(instance.get_id());
    // The bit number is tested first, so a negative one never reaches the setting queries. False
    // covers both a bit that is set to 0 and a bit without any setting; a caller can't tell them
    // apart.
    return bit >= 0 && rpi != nullptr && rpi->has_rpi_setting(bit) && rpi->get_rpi_bit(bit);
}

bool dax_mz_get_re_rpi_setting(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance, std::uint32_t gid)
{
    return dax_mz_get_re_rpi_setting(dax_mz_rpi_current_route_info(), chip, instance, gid);
}

bool dax_mz_get_re_rpi_setting(const MOLP_ROUTE_INFO* route_info, const WAPL_CHIP& chip,
                               const WAPL_INSTANCE& instance, std::uint32_t gid)
{
    // An element without a setting of its own ends here with false, before its name is looked up.
    // Past this test an empty or malformed name is an error, not a quiet false.
    if (route_info == nullptr || !route_info->has_own_rpi_setting(gid)) return false;
    return dax_mz_get_port_rpi_bit(chip, instance, gid, dax_get_route_element_name(route_info, gid));
}
