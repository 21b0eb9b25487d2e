// The transceiver tile's attribute instances: the sub-instances of a
// transceiver tile whose own delay-calculation instance carries the
// attributes of everything below it, under names relative to it.
#include "vrl/dax/dax_xcvr_reconfig.h"

#include "kfm_gen/gen_string.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Both ends are included and the numbers are not padded: 0 to 3 with the tail "/xmcnt_fpll" gives
// "0/xmcnt_fpll" up to "3/xmcnt_fpll". A `first` above `last` adds nothing.
void dax_xcvr_add_range(std::vector<std::string>& out, const std::string& head, int first, int last,
                        const std::string& tail = std::string())
{
    for (int i = first; i <= last; ++i) out.push_back(head + std::to_string(i) + tail);
}

// Spells out every listed instance as a full path from the tile down. Lookups compare whole
// strings with their letter case, so a name changed here stops matching without any message, and
// settings below it then keep their unflattened path.
std::unordered_set<std::string> dax_xcvr_build_hssi_instances()
{
    std::vector<std::string> paths;
    const std::string pma = "hssi_tile/pm_pma_6pack/";
    std::vector<std::string> channel = {"x7", "xint", "xchnl_buf", "xdprio_tx_rx", "xrx_path/xrx", "xtx_path/xtx",
                                        "xtx_path/xcgb", "xtx_path/xser", "xrx_path/xadapt", "xrx_path/xclk_pfd",
                                        "xpm_tx_rx__pm_tx_rx", "xrx_path/xcdr_deser/xdeser",
                                        "xrx_path/xdfe/xbase/xcore/xclkbuf", "xrx_path/xcdr_deser/xpm_cdr_refclk"};
    // These names share one long head and join the 14 above, which makes 34 names for each
    // channel.
    for (const char* cdr : {"XBBPD", "xPPM_DIV", "xFREF_MUX", "xTXPLL/x38", "xTXPLL/xcp", "xCLKLOW_MUX", "xDESER_BUFF",
                            "xTXPLL/xpfd", "xTXPLL/xmcnt", "xTXPLL/xncnt", "xTXPLL/xtopvco", "XCLKBUFF_DFE/XYODA",
                            "xRSLPBK_BUFF/XYODA", "XCLKBUFF_DFE/XIVANA", "xRSLPBK_BUFF/XIVANA", "xTXPLL/xCLK_PFD_BUFF",
                            "xTXPLL/XDFE_BUFF/XYODA", "xTXPLL/xODI_BUFF/XYODA", "xTXPLL/XDFE_BUFF/XIVANA",
                            "xTXPLL/xODI_BUFF/XIVANA"})
        channel.push_back(std::string("xrx_path/xcdr_deser/xcdr/xCDR_TOP/") + cdr);
    // Six channels with the same 34 names below each give 204 paths.
    for (int c = 0; c <= 5; ++c)
        for (const std::string& sub : channel) paths.push_back(pma + "xpm_tx_rx" + std::to_string(c) + "/" + sub);

    const std::string clk = pma + "xclk_6pack/";
    for (const char* name : {"x0", "x331", "x332", "x333", "xhsclk"}) paths.push_back(clk + name);
    const std::string ls = clk + "xlsclk/";
    // The numbering has gaps that must stay: x12 and x25 are listed, while x13 to x24 are not, and
    // a path through one of those is not cut there.
    dax_xcvr_add_range(paths, ls + "x", 1, 12);
    dax_xcvr_add_range(paths, ls + "x", 25, 30);
    dax_xcvr_add_range(paths, ls + "x", 57, 58);
    dax_xcvr_add_range(paths, ls + "x", 60, 77);
    dax_xcvr_add_range(paths, ls + "x", 81, 92);
    dax_xcvr_add_range(paths, ls + "xnd", 0, 5);
    for (const char* name : {"xhclk_bot", "xhclk_top", "xhclk_lc0_in", "xhclk_lc1_in", "xhclk_fpll0_in",
                             "xhclk_fpll1_in", "xiqtxrxclk_lc0", "xiqtxrxclk_lc1"})
        paths.push_back(ls + name);
    dax_xcvr_add_range(paths, ls + "xiqtxrxclk", 0, 5, "_top");
    // Each channel number appears twice, with the suffixes a and b, as in xiqtxrxclk_ch0a and
    // xiqtxrxclk_ch0b.
    for (int c = 0; c <= 5; ++c) {
        paths.push_back(ls + "xiqtxrxclk_ch" + std::to_string(c) + "a");
        paths.push_back(ls + "xiqtxrxclk_ch" + std::to_string(c) + "b");
    }
    dax_xcvr_add_range(paths, ls + "xrefclk_botinv", 0, 3);
    dax_xcvr_add_range(paths, ls + "xrefclk_topinv", 0, 3);
    for (const char* name : {"xiqtxrxclk_fpll0", "xiqtxrxclk_fpll1", "xiqtxrxclk_mcgb0", "xiqtxrxclk_mcgb1"})
        paths.push_back(ls + name);

    for (const char* lc : {"xpm_cmu_lc0", "xpm_cmu_lc1"})
        for (const char* sub : {"xcgb", "xdprio", "xlvpecl", "xrefclk", "xpll/x20", "xpll/x21", "xpll/xpfd",
                                "xpll/xlcnt", "xpll/xncnt", "xpll/xfbmux", "xpll/xmcnt/x282", "xpll/xpll_lc_core",
                                "xpll/xpm_pll_lc_16g__pm_pll_lc_16g", "xpll/x_pm_cmu_lc_fpll_refclk_selection"})
            paths.push_back(pma + lc + "/" + sub);

    // Both blocks have the same inner layout, so one list of names serves them under two heads.
    for (const char* fpll : {"xpm_cmu_fpll0", "xpm_cmu_fpll1"}) {
        const std::string head = pma + fpll + "/";
        paths.push_back(head + "xpm_cmu_fpll_refclk");
        paths.push_back(head + "xpm_cmu_fpll_atom/xpm_dprio_dps_fpll");
        // The number sits in the middle of the path here, as in xpm_ccnt_fpll_c0/xmcnt_fpll, hence
        // the tail.
        dax_xcvr_add_range(paths, head + "xpm_cmu_fpll_atom/xpm_ccnt_fpll_c", 0, 3, "/xmcnt_fpll");
        paths.push_back(head + "xpm_cmu_fpll_atom/xpm_cmu_fpll_atom__pm_cmu_fpll_atom");
        for (const char* core : {"xcpvco", "xclkbuf", "xpm_pfd", "xpm_ref", "xpm_ncnt", "xlcnt_buf", "xmcnt_buf",
                                 "xpm_testmux", "xpm_lcnt_fpll", "xpm_mcnt_fpll", "xpm_cmu_fpll_fbclk",
                                 "x_pm_cmu_fpll_source", "xpm_cmu_fpll_core__pm_cmu_fpll_core"})
            paths.push_back(head + "xpm_cmu_fpll_atom/xpm_cmu_fpll_core/" + core);
    }
    dax_xcvr_add_range(paths, "hssi_tile/hd_pcs_6pack/hd_pcs_channel_ch", 0, 5);
    // These sit beside hssi_tile and not below it, so they take no common head.
    for (const char* aux : {"hssi_aux_top/xdprio_aux", "hssi_aux_top/xhssi_aux_top2", "hssi_aux_top/xximpctrl_rx_dig",
                            "hssi_aux_top/xximpctrl_tx_dig_top", "hssi_aux_bot/xpm_uc", "hssi_aux_bot/xdprio_aux",
                            "hssi_aux_bot/xhssi_aux_bot2", "hssi_aux_bot/xximpctrl_rx_dig",
                            "hssi_aux_bot/xximpctrl_tx_dig_top"})
        paths.push_back(aux);
    // The set drops repeated paths, so its size counts distinct instances.
    return {paths.begin(), paths.end()};
}

const std::unordered_set<std::string>& dax_xcvr_hssi_instances()
{
    // Built on the first call and shared afterwards; the language runs this initialization once
    // even when several threads arrive together.
    static const std::unordered_set<std::string> instances = dax_xcvr_build_hssi_instances();
    return instances;
}

} // namespace

// Splits the path at the shortest prefix that is a listed instance and moves the remainder into
// the names. For ".../xpm_tx_rx0/xint/a/b" with attribute "mode" and value "ON", the target
// becomes ".../xpm_tx_rx0/xint", the attribute "a__b__mode" and the value "A__B__ON". Without a
// match the three outputs keep what the caller put there, so callers set them first.
void dax_mz_flatten_hssi_attribute(const std::string& path, std::string& target_path, std::string& attribute,
                                   std::string& value)
{
    const auto& instances = dax_xcvr_hssi_instances();
    // Only prefixes that end before a slash are tried. A path that is itself a listed instance is
    // therefore left alone, as there is nothing below it to move into the names.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (instances.count(path.substr(0, slash)) == 0) continue;
        std::string rest;
        for (char c : path.substr(slash + 1)) {
            if (c == '/') rest += "__";
            else rest += c;
        }
        target_path = path.substr(0, slash);
        attribute = rest + "__" + attribute;
        // The remainder is upper-cased for the value only; in the attribute it keeps the letter
        // case of the path.
        value = gen_ascii_toupper(rest) + "__" + value;
        return;
    }
}

// Builds the set if no lookup has done so yet.
std::size_t dax_xcvr_hssi_instance_count() { return dax_xcvr_hssi_instances().size(); }
