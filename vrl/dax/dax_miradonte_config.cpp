/*
 * Copies the attribute settings of a WAPL instance tree onto the matching instances of a VIRSK
 * timing netlist. The annotator's entry checks the instance, packs it with its paths, family and
 * device into a callback, and then either runs the callback over the whole subtree or registers it
 * so that the netlist can ask for one instance at a time. Both routes meet in configure_by_family,
 * which picks plain per-instance copying or the timing-molecule handling. On some tiles paths,
 * attribute names and values are rewritten on the way, because a setting made deep in the WAPL
 * tree belongs to a netlist instance higher up or under another name. The configuration switches
 * are process-wide state behind one mutex, and the warning banners are process-wide once-only
 * flags.
 */
#include "vrl/dax/dax_miradonte_config.h"

#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_flattened_settings.h"
#include "vlg_wapl/wapl_tree.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_setting_mirror.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr const char* DAX_MZ_CONFIG_SOURCE = "vrl/dax/dax_physical_timing_mz";

struct DAX_MZ_CONFIG_SWITCHES {
    // When off, subtrees are configured at once instead of on request; some tiles are configured
    // at once whatever this says.
    bool lazy_configuration = true;
    // Traces the requests and the paths being configured; it does not change what is set.
    bool debug_lazy_configuration = false;
    bool dump_attributes = false;
    // Compared for equality with the BCM path of the top instance, so it selects one whole
    // annotated instance and not a prefix or a single child.
    std::string dump_attributes_loc;
};

DAX_MZ_CONFIG_SWITCHES dax_mzc_read_switches()
{
    DAX_MZ_CONFIG_SWITCHES switches;
    switches.lazy_configuration = cfg_is_on("dax_lazy_configuration", true);
    switches.debug_lazy_configuration = cfg_is_on("dax_debug_lazy_configuration", false);
    switches.dump_attributes = cfg_is_on("dax_dump_attributes", false);
    switches.dump_attributes_loc = cfg_get_value("dax_dump_attributes_loc", "");
    return switches;
}

// Guards the switch store, which a reload may overwrite while configuration callbacks read it.
std::mutex dax_mzc_switch_mutex;

// The caller must hold dax_mzc_switch_mutex for as long as it uses the returned reference, since a
// reload assigns to the same object. The configuration is read on the first call.
DAX_MZ_CONFIG_SWITCHES& dax_mzc_switch_store()
{
    static DAX_MZ_CONFIG_SWITCHES switches = dax_mzc_read_switches();
    return switches;
}

// The member pointer lets one function serve each of the bool switches. The flag is returned by
// value, so the lock is already released when the caller acts on it.
bool dax_mzc_switch(bool DAX_MZ_CONFIG_SWITCHES::*flag)
{
    std::lock_guard<std::mutex> lock(dax_mzc_switch_mutex);
    return dax_mzc_switch_store().*flag;
}

// Once-per-process banners of the temporary paths.
std::atomic<bool> dax_mzc_hssi_rename_banner{false};
std::atomic<bool> dax_mzc_missing_instance_banner{false};
std::atomic<bool> dax_mzc_wide_bitvec_banner{false};

// exchange() hands back the old flag, so when several threads arrive together exactly one of them
// sees false and prints.
void dax_mzc_banner(std::atomic<bool>& done, int case_number, const char* description)
{
    if (!done.exchange(true)) gen_hack_warning(DAX_MZ_CONFIG_SOURCE, 0, "the timing team", case_number, description);
}

// These families have settings copied at each instance of the tree; the others are configured at
// timing molecules alone.
bool dax_mzc_is_miradonte(int family) { return family == 15 || family == 47; }

// Callers test the result with is_null() where an unknown name has to be skipped.
BLIX dax_mzc_bcm(const std::string& name) { return BLIX::get(BLIX::VALUE{1}, name); }

// The symbol is made on first use rather than at load time, so it does not depend on the order in
// which static objects are initialised.
const BLIX& dax_mzc_timing_molecule()
{
    static const BLIX symbol = BLIX::use(BLIX::VALUE{1}, "TIMING_MOLECULE");
    return symbol;
}

// Null both for an instance without a device and for a type the device has no block for; callers
// have to test the result before using it.
const WAPL_BLOCK_TYPE* dax_mzc_block_of(const WAPL_INSTANCE& instance)
{
    const WAPL_DEVICE* device = instance.get_device();
    return device != nullptr ? device->get_block_type(instance.get_type()) : nullptr;
}

std::string dax_mzc_upper(const std::string& text)
{
    std::string upper = text;
    // The cast to unsigned char is required: toupper() is undefined for the negative values a
    // plain char may hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string dax_mzc_slashes_to_underscores(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '/') out += "__";
        else out += c;
    }
    return out;
}

// Looks the attribute and value up in "BCM" and sets them on the netlist
// instance of the path when the attribute is a known symbol.
void dax_mzc_set_by_name(VIRSK_TIMING_NETLIST* netlist, const std::string& path, const std::string& attribute,
                         const std::string& value, const std::string& bcm_path)
{
    // Only the attribute decides whether anything is set; the value's symbol is passed on as the
    // lookup returns it.
    const BLIX attribute_symbol = dax_mzc_bcm(attribute);
    if (attribute_symbol.is_null()) return;
    dax_mz_set_virsk_attribute(netlist, attribute_symbol, dax_mzc_bcm(value), netlist->get_virsk_instance_id(path),
                               bcm_path);
}

// Builds the list of netlist instances that take HSSI attributes directly; settings from below one
// of them are folded into it. The search in dax_mz_flatten_hssi_attribute takes the first match,
// so an entry that is a parent of another entry would have to come after it.
std::vector<std::string> dax_mzc_build_hssi_instances()
{
    std::vector<std::string> paths;
    static const char* const channel[] = {
        "x7", "xint", "xchnl_buf", "xdprio_tx_rx", "xrx_path/xrx", "xtx_path/xtx", "xtx_path/xcgb", "xtx_path/xser",
        "xrx_path/xadapt", "xrx_path/xclk_pfd", "xpm_tx_rx__pm_tx_rx", "xrx_path/xcdr_deser/xdeser",
        "xrx_path/xdfe/xbase/xcore/xclkbuf", "xrx_path/xcdr_deser/xpm_cdr_refclk"};
    static const char* const cdr_top[] = {
        "XBBPD", "xPPM_DIV", "xFREF_MUX", "xTXPLL/x38", "xTXPLL/xcp", "xCLKLOW_MUX", "xDESER_BUFF", "xTXPLL/xpfd",
        "xTXPLL/xmcnt", "xTXPLL/xncnt", "xTXPLL/xtopvco", "XCLKBUFF_DFE/XYODA", "xRSLPBK_BUFF/XYODA",
        "XCLKBUFF_DFE/XIVANA", "xRSLPBK_BUFF/XIVANA", "xTXPLL/xCLK_PFD_BUFF", "xTXPLL/XDFE_BUFF/XYODA",
        "xTXPLL/xODI_BUFF/XYODA", "xTXPLL/XDFE_BUFF/XIVANA", "xTXPLL/xODI_BUFF/XIVANA"};
    // Six channels with 14 direct and 20 CDR_TOP entries each, which makes 204 paths.
    for (int ch = 0; ch < 6; ++ch) {
        const std::string base = "hssi_tile/pm_pma_6pack/xpm_tx_rx" + std::to_string(ch) + "/";
        for (const char* sub : channel) paths.push_back(base + sub);
        for (const char* sub : cdr_top) paths.push_back(base + "xrx_path/xcdr_deser/xcdr/xCDR_TOP/" + sub);
    }
    const std::string clk = "hssi_tile/pm_pma_6pack/xclk_6pack/";
    for (const char* sub : {"x0", "x331", "x332", "x333", "xhsclk"}) paths.push_back(clk + sub);
    std::vector<std::string> ls;
    // Both ends are included, and the suffix follows the number: range("xiqtxrxclk", 0, 5, "_top")
    // adds xiqtxrxclk0_top up to xiqtxrxclk5_top.
    const auto range = [&](const char* prefix, int from, int to, const char* suffix = "") {
        for (int i = from; i <= to; ++i) ls.push_back(prefix + std::to_string(i) + suffix);
    };
    range("x", 1, 12);
    range("x", 25, 30);
    ls.push_back("x57");
    ls.push_back("x58");
    range("x", 60, 77);
    range("x", 81, 92);
    range("xnd", 0, 5);
    for (const char* name : {"xhclk_bot", "xhclk_top", "xhclk_lc0_in", "xhclk_lc1_in", "xhclk_fpll0_in",
                             "xhclk_fpll1_in", "xiqtxrxclk_lc0", "xiqtxrxclk_lc1"})
        ls.push_back(name);
    range("xiqtxrxclk", 0, 5, "_top");
    for (int i = 0; i <= 5; ++i) {
        ls.push_back("xiqtxrxclk_ch" + std::to_string(i) + "a");
        ls.push_back("xiqtxrxclk_ch" + std::to_string(i) + "b");
    }
    range("xrefclk_botinv", 0, 3);
    range("xrefclk_topinv", 0, 3);
    for (const char* name : {"xiqtxrxclk_fpll0", "xiqtxrxclk_fpll1", "xiqtxrxclk_mcgb0", "xiqtxrxclk_mcgb1"})
        ls.push_back(name);
    // The names were gathered without their parent; here they become full paths below xlsclk,
    // which is how they are compared later.
    for (const std::string& name : ls) paths.push_back(clk + "xlsclk/" + name);
    for (const char* lc : {"hssi_tile/pm_pma_6pack/xpm_cmu_lc0", "hssi_tile/pm_pma_6pack/xpm_cmu_lc1"})
        for (const char* sub : {"xcgb", "xdprio", "xlvpecl", "xrefclk", "xpll/x20", "xpll/x21", "xpll/xpfd",
                                "xpll/xlcnt", "xpll/xncnt", "xpll/xfbmux", "xpll/xmcnt/x282", "xpll/xpll_lc_core",
                                "xpll/xpm_pll_lc_16g__pm_pll_lc_16g", "xpll/x_pm_cmu_lc_fpll_refclk_selection"})
            paths.push_back(std::string(lc) + "/" + sub);
    for (const char* fpll : {"hssi_tile/pm_pma_6pack/xpm_cmu_fpll0", "hssi_tile/pm_pma_6pack/xpm_cmu_fpll1"}) {
        const std::string base = std::string(fpll) + "/";
        paths.push_back(base + "xpm_cmu_fpll_refclk");
        paths.push_back(base + "xpm_cmu_fpll_atom/xpm_dprio_dps_fpll");
        for (int c = 0; c <= 3; ++c)
            paths.push_back(base + "xpm_cmu_fpll_atom/xpm_ccnt_fpll_c" + std::to_string(c) + "/xmcnt_fpll");
        paths.push_back(base + "xpm_cmu_fpll_atom/xpm_cmu_fpll_atom__pm_cmu_fpll_atom");
        for (const char* sub : {"xcpvco", "xclkbuf", "xpm_pfd", "xpm_ref", "xpm_ncnt", "xlcnt_buf", "xmcnt_buf",
                                "xpm_testmux", "xpm_lcnt_fpll", "xpm_mcnt_fpll", "xpm_cmu_fpll_fbclk",
                                "x_pm_cmu_fpll_source", "xpm_cmu_fpll_core__pm_cmu_fpll_core"})
            paths.push_back(base + "xpm_cmu_fpll_atom/xpm_cmu_fpll_core/" + sub);
    }
    for (int ch = 0; ch <= 5; ++ch) paths.push_back("hssi_tile/hd_pcs_6pack/hd_pcs_channel_ch" + std::to_string(ch));
    for (const char* aux : {"hssi_aux_top/xdprio_aux", "hssi_aux_top/xhssi_aux_top2", "hssi_aux_top/xximpctrl_rx_dig",
                            "hssi_aux_top/xximpctrl_tx_dig_top", "hssi_aux_bot/xpm_uc", "hssi_aux_bot/xdprio_aux",
                            "hssi_aux_bot/xhssi_aux_bot2", "hssi_aux_bot/xximpctrl_rx_dig",
                            "hssi_aux_bot/xximpctrl_tx_dig_top"})
        paths.push_back(aux);
    return paths;
}

} // namespace

// The configuration is read before the lock is taken, so readers wait just for the assignment.
// Callbacks that are already registered see the new debug and dump values, but the choice between
// lazy and immediate configuration is not made again for them.
void dax_mz_config_reload_switches()
{
    const DAX_MZ_CONFIG_SWITCHES fresh = dax_mzc_read_switches();
    std::lock_guard<std::mutex> lock(dax_mzc_switch_mutex);
    dax_mzc_switch_store() = fresh;
}

// Built once, on first use; initialisation of a local static is thread-safe, and the reference
// stays valid until the process ends.
const std::vector<std::string>& dax_mz_hssi_attribute_instances()
{
    static const std::vector<std::string> paths = dax_mzc_build_hssi_instances();
    return paths;
}

bool dax_mz_is_hssi_tile(const std::string& block_type) { return block_type == "hssi_tile"; }

// Two spellings of the block type count as the same tile; dax_mz_rename_io48_lvds_path maps both
// to the second one, which is the name the netlist path uses.
bool dax_mz_is_io48_lvds_tile(const std::string& block_type)
{
    return block_type == "io_48_lvds_tile" || block_type == "io48tilelvds_0";
}

// Joins without a leading or trailing slash: the symbols a, b, c give "a/b/c", and an empty path
// gives an empty string.
std::string dax_wapl_tree_path_to_string(const std::vector<BLIX>& path)
{
    std::string text;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i != 0) text += '/';
        text += path[i].cname();
    }
    return text;
}

// Custom attributes from the different routes end here, which is why the dump sits here. Bit
// vectors take another function and do not appear in the dump. The result is whatever the
// netlist's set_attribute returns.
bool dax_mz_set_virsk_attribute(VIRSK_TIMING_NETLIST* netlist, BLIX attribute, BLIX value, VIRSK_INSTANCE_ID instance,
                                const std::string& bcm_path)
{
    // The decision is copied out under the lock so that the printing and the netlist call below
    // run without holding it.
    bool dump = false;
    {
        std::lock_guard<std::mutex> lock(dax_mzc_switch_mutex);
        const DAX_MZ_CONFIG_SWITCHES& switches = dax_mzc_switch_store();
        dump = switches.dump_attributes && bcm_path == switches.dump_attributes_loc;
    }
    if (dump)
        std::printf("-add_setting %s/%s/%s\n", netlist->get_virsk_instance_name(instance).c_str(), attribute.cname(),
                    value.cname());
    return netlist->set_attribute(attribute, value, instance);
}

// Packs the bits into one 64-bit word with bit i of the vector at bit i of the word: a vector with
// bits 0 and 2 set becomes 5.
bool dax_mz_set_virsk_bitvec_attribute(VIRSK_TIMING_NETLIST* netlist, VIRSK_INSTANCE_ID instance, BLIX attribute,
                                       const VEK_BOOL_VECTOR& bits, bool debug)
{
    std::uint32_t width = bits.size();
    // The netlist call takes a 64-bit value, so a wider vector is cut to its low 64 bits. The cap
    // also keeps the shift below 64, beyond which it would be undefined.
    if (width > 64) {
        dax_mzc_banner(dax_mzc_wide_bitvec_banner, 0, "skipping all attributes with bit-vectors > 64");
        width = 64;
    }
    std::uint64_t value = 0;
    // The one being shifted must be 64 bits wide; a plain int could not be shifted to the upper
    // half of the word.
    for (std::uint32_t i = 0; i < width; ++i)
        if (bits.get(i)) value |= std::uint64_t(1) << i;
    // The name is asked for only when the id is valid; the set call below is made either way.
    if (debug && instance != VIRSK_ILLEGAL_INSTANCE_ID)
        dax_debug_printf("Setting vec %s/%s - %016llX", netlist->get_virsk_instance_name(instance).c_str(),
                         attribute.cname(), static_cast<unsigned long long>(value));
    return netlist->set_bitvec_attribute(attribute, value, instance);
}

// Folds a setting made below one of the listed I/O subblocks into that subblock. With path
// "t/xio_hmc/a/b", attribute "m" and value "v" the results are target "t/xio_hmc", attribute
// "a__b__m" and value "A__B__v": the added prefix is upper-cased, the value itself is not. The
// outputs are untouched when nothing matches, so the caller must set target_path to the path
// beforehand.
void dax_mz_flatten_io_subblock_attribute(const std::string& path, std::string& target_path, std::string& attribute,
                                          std::string& value)
{
    static const std::vector<std::string> subblocks = [] {
        std::vector<std::string> names = {"xclkin_sw", "data_buffer", "xio_hmc"};
        for (int i = 0; i <= 5; ++i) names.push_back("xio_serdes_dpa" + std::to_string(i));
        for (int i = 0; i <= 8; ++i) names.push_back("xccnt_iopll" + std::to_string(i));
        names.push_back("xmcnt_iopll");
        return names;
    }();
    for (const std::string& name : subblocks) {
        const std::size_t at = path.find(name);
        if (at == std::string::npos) continue;
        const std::size_t slash = path.find('/', at);
        // A path that ends at the subblock has nothing to fold; its attributes already belong to
        // that instance.
        if (slash == std::string::npos) continue;
        const std::string rest = dax_mzc_slashes_to_underscores(path.substr(slash + 1));
        target_path = path.substr(0, slash);
        attribute = rest + "__" + attribute;
        value = dax_mzc_upper(rest) + "__" + value;
    }
}

// Same folding as for the I/O subblocks, but the path must begin with a full listed instance path
// instead of containing a name somewhere. Here too the outputs change only on a match, so the
// caller presets target_path.
void dax_mz_flatten_hssi_attribute(const std::string& path, std::string& target_path, std::string& attribute,
                                   std::string& value)
{
    for (const std::string& entry : dax_mz_hssi_attribute_instances()) {
        // The slash test stops an entry ending in "xlsclk/x1" from claiming a path through
        // "xlsclk/x10". The size test comes first: it keeps the index in range and rejects a path
        // equal to the entry, which needs no folding.
        if (path.size() <= entry.size() || path.compare(0, entry.size(), entry) != 0 || path[entry.size()] != '/')
            continue;
        const std::string rest = dax_mzc_slashes_to_underscores(path.substr(entry.size() + 1));
        target_path = entry;
        attribute = rest + "__" + attribute;
        value = dax_mzc_upper(rest) + "__" + value;
        return;
    }
}

// Rewrites the value in place and may be applied just once: "FREQ_800" becomes "FREQ_08GHZ", but
// "FREQ_08GHZ" is not in the left column and would raise the internal error. "NULL" passes
// unchanged.
void dax_mz_convert_phase_alignment_frequency(std::string& value)
{
    static const std::pair<const char*, const char*> frequencies[] = {{"FREQ_800", "FREQ_08GHZ"},
                                                                      {"FREQ_1000", "FREQ_10GHZ"},
                                                                      {"FREQ_1600", "FREQ_16GHZ"},
                                                                      {"FREQ_1200", "FREQ_12GHZ"}};
    if (value == "NULL") return;
    for (const auto& [from, to] : frequencies)
        if (value == from) {
            value = to;
            return;
        }
    DAX_INTERNAL_ERROR("Unexpected attribute value: " + value, DAX_MZ_CONFIG_SOURCE);
}

void dax_mz_add_jtag_prefix(std::string& value) { value = "JTAG_" + value; }

// Sets the mirrors of a setting, not the setting itself, which the caller has to make separately.
// The lookup takes the path, attribute and value as they stand after flattening.
void dax_mz_redirect_io_attribute(VIRSK_TIMING_NETLIST* netlist, const std::string& path, const std::string& attribute,
                                  const std::string& value, const std::string& bcm_path)
{
    for (const DAX_MZ_MIRRORED_SETTING& mirror : dax_mz_get_setting_mirrors(path, attribute, value))
        dax_mzc_set_by_name(netlist, mirror.m_instance_path, mirror.m_setting, mirror.m_value, bcm_path);
}

// Replaces the one component, so "p/xpm_cmu_lc_cdr_fbclk/a" becomes "p/xCDR_TOP/xTXPLL/x38/a". The
// new form is what the HSSI instance list contains, so this has to run before
// dax_mz_flatten_hssi_attribute.
void dax_mz_rename_cdr_fbclk_path(const std::string& path, std::string& renamed)
{
    static const std::string from = "/xpm_cmu_lc_cdr_fbclk";
    // Copied first so that the early returns below leave a usable path.
    renamed = path;
    const std::size_t at = path.find(from);
    if (at == std::string::npos) return;
    const std::size_t end = at + from.size();
    // Accepts the name only as a whole component; a longer name that merely starts with it is left
    // alone.
    if (end != path.size() && path[end] != '/') return;
    renamed = path.substr(0, at) + "/xCDR_TOP/xTXPLL/x38" + path.substr(end);
}

// Swaps the first component and keeps the rest: "top/a/b" on an LVDS tile becomes
// "io48tilelvds_0/a/b". A path without a slash is replaced entirely.
void dax_mz_rename_io48_lvds_path(const std::string& path, std::string& renamed, const std::string& block_type)
{
    const std::string first = dax_mz_is_io48_lvds_tile(block_type) ? "io48tilelvds_0" : block_type;
    const std::size_t slash = path.find('/');
    renamed = slash == std::string::npos ? first : first + path.substr(slash);
}

// ---- the callback ----------------------------------------------------------------

DAX_LAZY_CONFIG_CALLBACK::DAX_LAZY_CONFIG_CALLBACK(std::string block_type, const WAPL_INSTANCE& instance,
                                                   std::string bcm_path, std::string top_level_path, int family,
                                                   int device, bool debug)
    : m_block_type(std::move(block_type)), m_instance(instance), m_bcm_path(std::move(bcm_path)),
      m_top_level_path(std::move(top_level_path)), m_family(family), m_device(device), m_debug(debug)
{
}

DAX_LAZY_CONFIG_CALLBACK::~DAX_LAZY_CONFIG_CALLBACK() = default;

// On the families outside dax_mzc_is_miradonte, an instance that is not a timing molecule sets
// nothing, and neither does one without a block type.
void DAX_LAZY_CONFIG_CALLBACK::configure_by_family(const WAPL_INSTANCE& instance, const std::string& path,
                                                   VIRSK_TIMING_NETLIST* netlist) const
{
    if (dax_mzc_is_miradonte(m_family)) {
        configure_bcm_instance(instance, path, netlist);
        return;
    }
    const WAPL_BLOCK_TYPE* block = dax_mzc_block_of(instance);
    if (block != nullptr && block->get_block_kind() == dax_mzc_timing_molecule())
        configure_timing_molecule(instance, path, netlist);
}

void DAX_LAZY_CONFIG_CALLBACK::configure_one(const WAPL_INSTANCE& instance, const std::string& path,
                                             VIRSK_TIMING_NETLIST* netlist) const
{
    if (dax_mzc_switch(&DAX_MZ_CONFIG_SWITCHES::debug_lazy_configuration)) dax_debug_printf("Configuring %s", path.c_str());
    configure_by_family(instance, path, netlist);
}

// Walks the tree with an explicit stack instead of recursion. Parents are configured before their
// children, and siblings in reverse order because the last one pushed is taken first.
void DAX_LAZY_CONFIG_CALLBACK::configure_subtree(VIRSK_TIMING_NETLIST* netlist, const WAPL_INSTANCE& instance,
                                                 const std::string& path) const
{
    std::vector<std::pair<WAPL_INSTANCE, std::string>> work{{instance, path}};
    while (!work.empty()) {
        // The entry is moved out before pop_back() destroys it; the pushes further down may also
        // reallocate the vector.
        const std::pair<WAPL_INSTANCE, std::string> item = std::move(work.back());
        work.pop_back();
        configure_one(item.first, item.second, netlist);
        const WAPL_BLOCK_TYPE* block = dax_mzc_block_of(item.first);
        if (block == nullptr) continue;
        // A timing molecule is a leaf of this walk on these families: configure_timing_molecule
        // takes in the settings of its children through the flattened settings.
        if (!dax_mzc_is_miradonte(m_family) && block->get_block_kind() == dax_mzc_timing_molecule()) continue;
        for (BLIX child : block->get_child_instance_names()) {
            // The tree is descended by WAPL child name while the netlist path is built from timing
            // names, so a child without a timing name has no place in the netlist and is an
            // internal error.
            const BLIX timing_name = block->get_child_timing_name(child);
            if (timing_name.is_null()) DAX_INTERNAL_ERROR("timing_name != BLIX_NULL", DAX_MZ_CONFIG_SOURCE);
            work.emplace_back(item.first.get_child_instance(child), item.second + "/" + timing_name.cname());
        }
    }
}

// Walks from the top-level instance down to the requested one, configuring instances on the way
// that the netlist does not yet report as configured. Returns false only for a name that does not
// start with the top-level path; a walk that stops early at an unknown component still returns
// true, with the instances above that point handled.
bool DAX_LAZY_CONFIG_CALLBACK::on_instance_config_request(VIRSK_TIMING_NETLIST* netlist, VIRSK_INSTANCE_ID id)
{
    const bool debug = dax_mzc_switch(&DAX_MZ_CONFIG_SWITCHES::debug_lazy_configuration);
    const std::string name = netlist->get_virsk_instance_name(id);
    if (debug) dax_debug_printf("Requesting instance config for %s", name.c_str());
    if (name.compare(0, m_top_level_path.size(), m_top_level_path) != 0 || name.size() < m_top_level_path.size()) {
        if (debug)
            dax_debug_printf("Instance %s is not in the same path as top-level instance %s", name.c_str(),
                             m_top_level_path.c_str());
        return false;
    }
    WAPL_INSTANCE current = m_instance;
    std::string current_path = m_top_level_path;
    if (!netlist->is_instance_configured(netlist->get_virsk_instance_id(name))) {
        if (debug) dax_debug_printf("Configuring %s", current_path.c_str());
        configure_by_family(current, current_path, netlist);
    }
    // The extra one steps over the slash. When the request is for the top-level instance itself,
    // this lies past the end of the name and the loop does not run.
    std::size_t position = m_top_level_path.size() + 1;
    while (position < name.size()) {
        std::size_t end = name.find('/', position);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(position, end - position);
        position = end + 1;
        const BLIX symbol = dax_mzc_bcm(component);
        if (symbol.is_null()) {
            if (debug) dax_debug_printf("Could not find BCM symbol %s for %s", component.c_str(), current_path.c_str());
            break;
        }
        const WAPL_BLOCK_TYPE* block = dax_mzc_block_of(current);
        // The reverse of the mapping in configure_subtree: the requested name holds timing names,
        // and the WAPL child name is needed to descend.
        const BLIX child = block != nullptr ? block->get_child_name_of_timing_name(symbol) : BLIX_NULL;
        if (child.is_null() || !current.has_child_instance(child)) {
            if (debug) dax_debug_printf("Could not find child %s for %s", child.cname(), current_path.c_str());
            break;
        }
        // Instance and path must advance together, since the settings are read from one and
        // written to the netlist instance named by the other.
        current = current.get_child_instance(child);
        current_path += "/" + component;
        if (!netlist->is_instance_configured(netlist->get_virsk_instance_id(current_path))) {
            if (debug) dax_debug_printf("Configuring %s", current_path.c_str());
            configure_by_family(current, current_path, netlist);
        }
    }
    return true;
}

// Copies the attributes of this one instance, without its children. Custom attributes are symbols
// and may be renamed or folded into another instance; the rest are bit vectors, copied only when
// set, under their own name and on the given path.
void DAX_LAZY_CONFIG_CALLBACK::configure_bcm_instance(const WAPL_INSTANCE& instance, const std::string& path,
                                                      VIRSK_TIMING_NETLIST* netlist) const
{
    const WAPL_BLOCK_TYPE* block = dax_mzc_block_of(instance);
    if (block == nullptr) return;
    const VIRSK_INSTANCE_ID id = netlist->get_virsk_instance_id(path);
    for (const WAPL_ATTRIBUTE_DEF& definition : block->get_attributes()) {
        if (definition.custom) {
            const BLIX value_symbol = instance.get_symbol(definition.name);
            std::string attribute = definition.name.cname();
            std::string value = value_symbol.cname();
            // This trait is tested before the tile type, so a netlist that has it gets the I/O
            // treatment even on an HSSI tile.
            if (netlist->has_bcm_trait(15)) {
                std::string target = path;
                dax_mz_flatten_io_subblock_attribute(path, target, attribute, value);
                // Mirrors are looked up with the flattened names, so this must follow the
                // flattening; the setting itself is made by the next call.
                dax_mz_redirect_io_attribute(netlist, target, attribute, value, m_bcm_path);
                dax_mzc_set_by_name(netlist, target, attribute, value, m_bcm_path);
            } else if (dax_mz_is_hssi_tile(m_block_type)) {
                dax_mzc_banner(dax_mzc_hssi_rename_banner, 128977, "Renaming Attributes for HSSI_TILE");
                std::string renamed;
                dax_mz_rename_cdr_fbclk_path(path, renamed);
                // Presets the target for paths that no list entry matches, which then keep their
                // attribute and value unchanged.
                std::string target = renamed;
                dax_mz_flatten_hssi_attribute(renamed, target, attribute, value);
                dax_mzc_set_by_name(netlist, target, attribute, value, m_bcm_path);
            } else {
                // Nothing was renamed here, so the symbols and the id are used directly without
                // another lookup by name.
                dax_mz_set_virsk_attribute(netlist, definition.name, value_symbol, id, m_bcm_path);
                if (m_debug)
                    dax_debug_printf("Setting attribute %s/%s - %s", path.c_str(), attribute.c_str(), value.c_str());
            }
        } else if (instance.direct_attr_exists_and_set(definition.name)) {
            dax_mz_set_virsk_bitvec_attribute(netlist, id, definition.name, *instance.get_bitvec(definition.name),
                                              m_debug);
        }
    }
}

// Puts the settings of a molecule, including those of its children, on the single netlist instance
// of the molecule.
void DAX_LAZY_CONFIG_CALLBACK::configure_timing_molecule(const WAPL_INSTANCE& instance, const std::string& given_path,
                                                         VIRSK_TIMING_NETLIST* netlist) const
{
    std::string path = given_path;
    if (dax_mz_is_io48_lvds_tile(m_block_type)) dax_mz_rename_io48_lvds_path(given_path, path, m_block_type);
    const VIRSK_INSTANCE_ID id = netlist->get_virsk_instance_id(path);
    // The banner appears once per process, while the debug line names the path each time. The
    // molecule is then skipped and the rest of the walk goes on.
    if (id == VIRSK_ILLEGAL_INSTANCE_ID) {
        dax_mzc_banner(dax_mzc_missing_instance_banner, 431273, "Missing virsk instance for configuration");
        dax_debug_printf("Warning: virsk instance %s not found for configuration of bcm %s", path.c_str(),
                         instance.get_path_str("/").c_str());
        return;
    }
    const WAPL_BLOCK_TYPE* block = dax_mzc_block_of(instance);
    if (block == nullptr) return;
    // Without children the block's own attribute definitions are enough, and their names are
    // already symbols.
    if (block->get_children().empty()) {
        for (const WAPL_ATTRIBUTE_DEF& definition : block->get_attributes()) {
            if (definition.custom) {
                const BLIX value = instance.get_symbol(definition.name);
                dax_mz_set_virsk_attribute(netlist, definition.name, value, id, m_bcm_path);
                if (m_debug)
                    dax_debug_printf("Setting attribute %s/%s - %s", path.c_str(), definition.name.cname(),
                                     value.cname());
            } else if (instance.direct_attr_exists_and_set(definition.name)) {
                dax_mz_set_virsk_bitvec_attribute(netlist, id, definition.name, *instance.get_bitvec(definition.name),
                                                  m_debug);
            }
        }
        return;
    }
    static const BLIX custom = BLIX::use(BLIX::VALUE{1}, "CUSTOM");
    static const BLIX direct = BLIX::use(BLIX::VALUE{1}, "DIRECT");
    // With children the settings come flattened, with attribute names as text. They have to be
    // looked up as symbols, and names without one are skipped.
    for (WAPL_FLATTENED_SETTINGS settings(instance); !settings.is_end(); settings.incr()) {
        if (settings.get_type() == custom) {
            const std::string& attribute = settings.get_attribute_name();
            const char* value = settings.get_symbol().cname();
            if (m_debug)
                dax_debug_printf("Setting flattened attribute %s/%s - %s", path.c_str(), attribute.c_str(), value);
            const BLIX attribute_symbol = dax_mzc_bcm(attribute);
            if (!attribute_symbol.is_null())
                dax_mz_set_virsk_attribute(netlist, attribute_symbol, dax_mzc_bcm(value), id, m_bcm_path);
        } else if (settings.get_type() == direct && settings.bitvec_exists()) {
            const BLIX attribute_symbol = dax_mzc_bcm(settings.get_attribute_name());
            if (!attribute_symbol.is_null())
                dax_mz_set_virsk_bitvec_attribute(netlist, id, attribute_symbol, settings.get_bitvec(), m_debug);
        }
    }
}

// ---- the annotator's entry ---------------------------------------------------------

void DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::configure_instance(const std::string& top_level_path,
                                                          const WAPL_INSTANCE& instance, const WAPL_CHIP&,
                                                          VIRSK_TIMING_NETLIST* netlist) const
{
    const std::string name = instance.get_name().cname();
    // When the name has no slash, find() returns npos and substr() yields the whole name.
    netlist->set_top_level_instance_name(name.substr(0, name.find('/')).c_str());
    const WAPL_DEVICE* wapl_device = instance.get_device();
    // Has to come before the path lookup below, which needs a device and an id that is valid in
    // that device's tree.
    if (!instance.is_valid() || wapl_device == nullptr || !wapl_device->get_tree().is_valid_id(instance.get_id()))
        DAX_INTERNAL_ERROR("instance_id != WAPL_TREE::INVALID", DAX_MZ_CONFIG_SOURCE);
    const std::string bcm_path = dax_wapl_tree_path_to_string(wapl_device->get_tree().get_path(instance.get_id()));

    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    // A missing API is turned into device 0, so it meets the same check as an invalid device,
    // ahead of the use of api for the family.
    const int device = api != nullptr ? api->get_device_code() : 0;
    if (device == 0) DAX_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", DAX_MZ_CONFIG_SOURCE);
    const int family = api->get_family();

    const std::string& block_type = get_netlist_type();
    // Shared ownership lets the netlist keep the callback after this function returns; when the
    // subtree is configured at once, the callback ends with this call.
    auto callback = std::make_shared<DAX_LAZY_CONFIG_CALLBACK>(block_type, instance, bcm_path, top_level_path, family,
                                                               device, is_debug());
    // The trait and the two tile types are configured at once because their paths can be
    // rewritten. The settings for one netlist instance may then come from a deeper or differently
    // named WAPL instance, which a walk along the requested name would not reach.
    if (!dax_mzc_switch(&DAX_MZ_CONFIG_SWITCHES::lazy_configuration) || netlist->has_bcm_trait(15) || dax_mz_is_hssi_tile(block_type) ||
        dax_mz_is_io48_lvds_tile(block_type))
        callback->configure_subtree(netlist, instance, top_level_path);
    else
        netlist->register_lazy_config_callback(std::move(callback));
}
