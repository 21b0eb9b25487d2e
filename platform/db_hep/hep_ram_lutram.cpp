/*
 * Keeps a process-wide table of the block type set for each RAM atom and decides whether a RAM
 * slice can become a LUTRAM. The decision combines that table with the widths recorded for the
 * atom and the state of its data inputs. Table access goes through one mutex, taken inside the
 * getter and the setter.
 */
#include "db_hep/hep_ram_util.h"

#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"

#include <map>
#include <mutex>

namespace {

constexpr int BLOCK_TYPE_BLOCK_RAM = 1;
constexpr int BLOCK_TYPE_AUTO = 3;

struct BLOCK_TYPES {
    std::mutex mutex;
    std::map<std::pair<const KRB_ATOM_NODE*, int>, int> types;
};

BLOCK_TYPES& block_types()
{
    // The table is allocated once and never deleted, so it can still be used while other static
    // objects are destroyed at exit.
    static auto* types = new BLOCK_TYPES;
    return *types;
}

} // namespace

int HEP_RAM_UTIL::get_block_type(const KRB_ATOM_NODE* ram)
{
    if (ram == nullptr || !ram->is_ram()) return -1;
    BLOCK_TYPES& t = block_types();
    std::lock_guard lock(t.mutex);
    const auto it = t.types.find({ram, ram->get_id()});
    // A RAM without an entry reads as automatic, so a missing entry and a stored 3 look the same
    // to the caller.
    return it != t.types.end() ? it->second : BLOCK_TYPE_AUTO;
}

bool HEP_RAM_UTIL::set_target_block_type(const KRB_ATOM_NODE* ram, int block_type)
{
    if (ram == nullptr || !ram->is_ram()) return false;
    BLOCK_TYPES& t = block_types();
    std::lock_guard lock(t.mutex);
    t.types[{ram, ram->get_id()}] = block_type;
    return true;
}

int HEP_RAM_UTIL::get_logical_width(const KRB_ATOM_NODE* ram, int)
{
    return krb_get_ram_width(ram, KRB_RAM_WIDTH_PORT_A_DATA);
}

int HEP_RAM_UTIL::get_address_width(const KRB_ATOM_NODE* ram, int port)
{
    // Any port number other than 1 reads port A.
    return krb_get_ram_width(ram, port == 1 ? KRB_RAM_WIDTH_PORT_B_ADDRESS : KRB_RAM_WIDTH_PORT_A_ADDRESS);
}

std::string HEP_RAM_UTIL::get_logical_name_str(const KRB_ATOM_NODE* ram)
{
    if (ram == nullptr) return {};
    // The first output whose slice information has a logical name decides; later outputs are not
    // looked at.
    for (const KRB_ATOM_OTERM* oterm : ram->oterms()) {
        KRB_RAM_SLICE_INFO info;
        if (get_slice_info(ram, oterm, &info) && info.logical_name != nullptr) return info.logical_name->get_short_hpath();
    }
    const std::string& name = ram->get_string_hpath();
    const std::size_t bar = name.rfind('|');
    // The name "a|b|ram" gives "a|b"; a name without a bar is returned whole.
    return bar == std::string::npos ? name : name.substr(0, bar);
}

bool HEP_RAM_UTIL::ram_slice_can_convert_to_lutram(const KRB_ATOM_NODE* ram, int* reason, int, int)
{
    // The value -1 means no objection. The tests below form one chain, so only the first that
    // matches sets the code: a RAM set to block RAM reports 19 even if its address widths differ
    // too.
    int code = -1;
    if (get_block_type(ram) == BLOCK_TYPE_BLOCK_RAM) {
        code = 19;
    } else if (get_address_width(ram, 0) <= 0) {
        // A port B width of 0 raises no objection: widths 5 and 0 pass this test, while 5 and 6
        // are refused with 8.
        code = 1;
    } else if (get_address_width(ram, 1) != 0 && get_address_width(ram, 1) != get_address_width(ram, 0)) {
        code = 8;
    } else if (get_byte_enable_mask_width(ram) > 1) {
        code = 10;
    } else {
        for (const KRB_ATOM_ITERM* iterm : ram->iterms())
            if (iterm->get_port_type() == DB_PORT_A_DATA_IN && iterm->get_source() == nullptr && iterm->is_vcc_or_gnd())
                code = 24;
    }
    if (code < 0) return true;
    if (reason != nullptr) *reason = code;
    return false;
}
