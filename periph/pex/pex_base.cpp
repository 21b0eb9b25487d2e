/*
 * Builds the supply-voltage tables of the periphery code and offers lookups into them. At load a
 * single state object sets up the memory initialiser, reads the debug switch and registers
 * property symbols. The PEX_BASE constructor then needs a current device: it first fills the
 * voltage symbols, then derives VCCIO, VREF and VCCPD for each I/O standard the device describes,
 * with fixed exceptions by standard number. The getters afterwards only read these tables and
 * return the null symbol for an index out of range.
 */
#include "periph/pex/pex_base.h"

#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_mem/mem_initializer.h"
#include "periph/pex/pex_debug.h"
#include "periph_zud/zud_location.h"
#include "vlg_dev/dev_device.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

namespace {

constexpr const char* PEX_BASE_SOURCE = "periph/pex/pex_base";

// The condition is turned into text for the report. The do/while makes the macro a single
// statement, so it can stand in an unbraced if.
#define PEX_BASE_CHECK(condition)                                                                                   \
    do {                                                                                                            \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "PEX", PEX_BASE_SOURCE, __LINE__);                 \
    } while (0)

// Standards whose pins need neither VCCIO nor VCCPD, those that need no
// VCCPD, and those that need no VCCIO (the device library does not say).
bool pex_base_needs_no_supply(int s) { return s == 103 || s == 105; }
bool pex_base_needs_no_vccpd(int s) { return s == 67 || s == 104 || s == 106; }
bool pex_base_needs_no_vccio(int s) { return s == 62 || s == 67 || s == 104 || s == 106; }
constexpr int PEX_BASE_DEFAULT_VCCPD = 30;

const char* pex_base_text(const char* text)
{
    // Callers build strings and symbols from the result, and a null pointer must not reach
    // std::string.
    return text != nullptr ? text : "";
}

// Load-time state of the library: its memory initialiser, the switch the
// logical module reads and the property symbols of the periphery model.
struct PEX_LOAD_TIME {
    // Members are initialised in the order declared, so the memory initialiser exists before the
    // switch is read and before the constructor body registers symbols.
    MEM_INITIALIZER memory{"PEX"};
    bool debug = cfg_is_on("pex_debug", false);

    PEX_LOAD_TIME()
    {
        static const std::pair<const char*, std::vector<const char*>> PROPERTIES[] = {
            {"adc_noise_tolerant_non_user", {"user_pin_type", "non_user_pin_type"}},
            {"adc_noise_tolerant_user", {"user_pin_type"}},
            {"adc_pin_coupling_factor", {"io_std_internal_name", "current_strength", "termination", "property"}},
            {"adc_pin_type", {"pin_aux"}},
            {"lvds_pkg_properties", {"property"}},
            {"lvds_ii_and_ti_rise", {"io_std", "drive_strength", "termination", "slew_rate", "property"}},
            {"lvds_max_ssn_total", {"property", "iobank"}},
            {"lvds_rx_fvid_factor", {"vid", "property"}},
            {"lvds_rx_sw_pre", {"slew_rate"}},
            {"lvds_rx_sw_ssn_nor", {"iobank", "property"}},
            {"lvds_rx_sw_xtalk_nor", {"slew_rate"}},
            {"lvds_tx_tj_nor", {"iobank", "property"}},
        };
        ZUD_SYMBOL::use("Properties");
        // Each property gives one symbol under "Properties" and one per member under its own name:
        // adc_pin_type yields "Properties::adc_pin_type" and "adc_pin_type::pin_aux".
        for (const auto& [property, members] : PROPERTIES) {
            ZUD_SYMBOL::use(std::string("Properties::") + property);
            for (const char* member : members) ZUD_SYMBOL::use(std::string(property) + "::" + member);
        }
    }
};

const PEX_LOAD_TIME& pex_load_time()
{
    // Built on the first call, so code that runs during static initialisation gets a complete
    // object even if this file's own globals are not initialised yet.
    static const PEX_LOAD_TIME state;
    return state;
}

// Built at load, like the registrars.
const PEX_LOAD_TIME& s_pex_load_time = pex_load_time();

bool s_pex_banner_vccpd = false;

} // namespace

// Goes through the function rather than the global reference, which may still be unbound during
// static initialisation. The value is read once, whereas the PEX_BASE constructor reads the
// setting anew for each object.
bool pex_debug_switch()
{
    return pex_load_time().debug;
}

// Prints at most once per flag. The caller owns the flag and must keep it alive between calls;
// here it is a file-level variable, so the loop over the standards gives one banner, not one per
// standard.
void pex_hack_banner(bool& flag, const char* source, int line, int tracking_case, const char* description)
{
    if (flag) return;
    flag = true;
    pex_debug_printf("****** HACK WARNING ******");
    pex_debug_printf("\t%s(%d) contains a hack by %s and is tracked by case %d", source, line, "the periphery team",
                     tracking_case);
    pex_debug_printf("\tDescription: %s.", description);
    pex_debug_printf("**** END HACK WARNING ****");
}

bool PEX_LOCATION_ID_LESS::operator()(const ZUD_LOCATION* a, const ZUD_LOCATION* b) const
{
    // Orders by id instead of address, so the order does not depend on where objects were
    // allocated. Two locations with equal ids count as the same key, and neither pointer may be
    // null.
    return a->id() < b->id();
}

PEX_BASE::PEX_BASE()
{
    (void)s_pex_load_time;
    pex_debug = cfg_is_on("pex_debug", false);
    dump_io_bank_info = cfg_is_on("pex_dump_io_bank_info", false);

    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    PEX_BASE_CHECK(dev_device != NULL);
    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    PEX_BASE_CHECK(basic_info != NULL);
    const DEV_PAD_INFO* pad_info = dev_device->get_pad_info();

    // Must run before the loop over the standards, which reads these symbols both directly and
    // through get_voltage_symbol. Entry 0 is not set here.
    for (int v = 1; v <= 47; ++v)
        voltage_symbols[v] = ZUD_SYMBOL::use(pex_base_text(kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(v))));

    for (int s = 1; s <= 121; ++s) {
        const auto standard = static_cast<DEV_IO_STANDARD_ENUM>(s);
        io_standard_symbols[s] = ZUD_SYMBOL::use(pex_base_text(kolv_get_debug_string(standard)));
        const std::string user_name = pex_base_text(kolv_get_user_string(standard));
        // The map is keyed by the symbol of the debug name, so if two standards gave the same
        // symbol, the later user name would replace the earlier one.
        io_standard_user_names[io_standard_symbols[s]] = user_name;

        const DEV_IO_STANDARD_DESC* desc = pad_info != nullptr ? pad_info->get_default_desc_for_io_standard(standard) : nullptr;
        // A standard the device does not describe keeps its symbol and user name, set above, but
        // gets no supply requirements here. Without pad information this holds for all standards.
        if (desc == nullptr) continue;
        const int vio = desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_VIO_VOLTAGE_TYPE)
                            ? desc->get_int_data(DEV_IO_STANDARD_DESC_INT_VIO_VOLTAGE_TYPE)
                            : DEV_VOLTAGE_INVALID;
        if (vio != DEV_VOLTAGE_INVALID)
            MSG_INTERNAL_ERROR::report("desc->get_vio_voltage_enum() == DEV_VOLTAGE_INVALID", "PEX", PEX_BASE_SOURCE,
                                       __LINE__);

        required_vccio[s] = get_voltage_symbol(desc->get_voltage_enum());
        const int vref = desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE)
                             ? desc->get_int_data(DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE)
                             : DEV_VOLTAGE_INVALID;
        // The null symbol stands for a standard that needs no reference voltage.
        required_vref[s] = vref != DEV_VOLTAGE_INVALID ? get_voltage_symbol(vref) : ZUD_SYMBOL::NULL_VALUE;

        pex_hack_banner(s_pex_banner_vccpd, PEX_BASE_SOURCE, __LINE__, 66443,
                        "VLG should know IO standards that don't require VCCPD");
        // The exceptions override what the descriptor gave, so this has to come after the VCCIO
        // assignment above. Standard 103 loses both supplies here; 67 loses VCCPD in the next
        // branch and VCCIO in the test after it.
        if (pex_base_needs_no_supply(s)) {
            required_vccio[s] = ZUD_SYMBOL::NULL_VALUE;
            required_vccpd[s] = ZUD_SYMBOL::NULL_VALUE;
        } else if (pex_base_needs_no_vccpd(s)) {
            required_vccpd[s] = ZUD_SYMBOL::NULL_VALUE;
        } else {
            required_vccpd[s] = voltage_symbols[PEX_BASE_DEFAULT_VCCPD];
        }
        // A separate test, not another else branch, because a standard may lose VCCIO whichever
        // VCCPD branch it took: 62 took the default branch and 104 the one without VCCPD.
        if (pex_base_needs_no_vccio(s)) required_vccio[s] = ZUD_SYMBOL::NULL_VALUE;

        if (required_vccio[s].is_null() &&
            (required_vccpd[s] == voltage_symbols[35] || required_vccpd[s] == voltage_symbols[36]) &&
            !required_vccpd[s].is_null()) {
            required_vccio[s] = required_vccpd[s];
            if (pex_debug)
                pex_debug_printf("Setting implied VCCIO: %s for IOSTD: %s", required_vccio[s].cname(), user_name.c_str());
        }
        if (pex_debug)
            pex_debug_printf("IOSTD: %s\n\tVCCIO: %s\n\tVREF: %s\n\tVCCPD: %s\n", user_name.c_str(),
                             required_vccio[s].cname(), required_vref[s].cname(), required_vccpd[s].cname());
    }
}

PEX_BASE::~PEX_BASE() = default;

// The base accepts any cell without looking at it, null included.
bool PEX_BASE::check_io_cluster_cell(ZUD_CELL*)
{
    return true;
}

void PEX_BASE::walk_atoms(const KRB_ATOM_NETLIST* netlist, const std::function<void(KRB_ATOM_NODE*)>& visit)
{
    // A null netlist means no visits. The callback must not be empty if there are atoms, since
    // calling an empty std::function throws.
    if (netlist == nullptr) return;
    for (KRB_ATOM_ITERATOR it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL, !netlist->is_modifiable());
         it != netlist->end_node_list(); ++it)
        visit(*it);
}

ZUD_SYMBOL PEX_BASE::get_voltage_symbol(int voltage) const
{
    // Also used while the constructor is running, so it depends on the voltage symbols already
    // being filled.
    return voltage >= 0 && voltage < DEV_VOLTAGE_MAX ? voltage_symbols[voltage] : ZUD_SYMBOL::NULL_VALUE;
}

ZUD_SYMBOL PEX_BASE::get_io_standard_symbol(int io_standard) const
{
    return io_standard >= 0 && io_standard < DEV_IO_STANDARD_MAX ? io_standard_symbols[io_standard]
                                                                 : ZUD_SYMBOL::NULL_VALUE;
}

// A symbol that was not registered by the constructor gives an empty string; the lookup uses find,
// so it does not add an entry to the map.
std::string PEX_BASE::get_io_standard_user_name(ZUD_SYMBOL symbol) const
{
    auto it = io_standard_user_names.find(symbol);
    return it != io_standard_user_names.end() ? it->second : std::string();
}

// A null symbol can mean either that the standard needs no VCCIO or that the index is out of
// range; callers cannot tell these apart from the result.
ZUD_SYMBOL PEX_BASE::get_required_vccio(int io_standard) const
{
    return io_standard >= 0 && io_standard < DEV_IO_STANDARD_MAX ? required_vccio[io_standard] : ZUD_SYMBOL::NULL_VALUE;
}

ZUD_SYMBOL PEX_BASE::get_required_vref(int io_standard) const
{
    return io_standard >= 0 && io_standard < DEV_IO_STANDARD_MAX ? required_vref[io_standard] : ZUD_SYMBOL::NULL_VALUE;
}

ZUD_SYMBOL PEX_BASE::get_required_vccpd(int io_standard) const
{
    return io_standard >= 0 && io_standard < DEV_IO_STANDARD_MAX ? required_vccpd[io_standard] : ZUD_SYMBOL::NULL_VALUE;
}

#undef PEX_BASE_CHECK
