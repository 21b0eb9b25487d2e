/*
 * Judges the delay of an interconnect edge and words the reports for edges whose source node can't
 * be settled. The delay check collects four delays in seconds, sorts them into illegal, negative,
 * zero or fine, and for zero asks a list of rules for connections where no delay is normal. What
 * remains becomes one message that either stops the run or goes to the debug output. The three
 * source reports share the same ending through small helpers, but they don't all obey the same
 * setting.
 */
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_roz_builder_checks.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <string>

namespace {

constexpr const char* DAX_RBIC_SOURCE = "vrl/dax/dax_roz_builder";
constexpr double DAX_RBIC_ILLEGAL = -3e38;

bool dax_rbic_strict_at_load()
{
    // Read once, on the first call, in spite of the function's name; a change of the setting after
    // that has no effect on the checks here.
    static const bool on = cfg_is_on("a2t_strict_ic_edge_check", true);
    return on;
}

bool dax_rbic_one_of(int value, std::initializer_list<int> values)
{
    for (int v : values)
        if (v == value) return true;
    return false;
}

} // namespace

bool dax_iterm_lacks_re_gid(const KRB_ATOM_ITERM* iterm, const ROZ_RE_HOP_MANAGER* manager)
{
    if (iterm == nullptr || manager == nullptr) return false;
    // A hop index of 0 is valid, so only a negative result counts as no routing element.
    if (manager->get_re_hop_for_iterm(iterm) >= 0) return false;
    const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
    // A missing source isn't an answer yet: the output buffer test below still decides.
    if (source != nullptr && source->get_node()->is_port()) return true;
    return iterm->get_node()->is_io_obuf();
}

bool dax_zero_ic_delay_expected(const KRB_ATOM_OTERM* src_oterm, const KRB_ATOM_ITERM* dst_iterm,
                                const ROZ_RE_HOP_MANAGER* manager)
{
    // Both terminals must be non-null, as they are dereferenced at once; the manager may be null,
    // which only switches off the rules that need hops.
    const KRB_ATOM_NODE* src = src_oterm->get_node();
    const KRB_ATOM_NODE* dst = dst_iterm->get_node();
    const int s = src->get_basic_type();
    const int d = dst->get_basic_type();
    const int sp = src_oterm->get_port_type();
    const int dp = dst_iterm->get_port_type();
    // Types within a group may be mixed, but the ports must match as a pair: 306 to 314 with ports
    // 0 and 2 passes, while ports 0 and 273 don't.
    const bool lut_like = dax_rbic_one_of(s, {306, 314}) && dax_rbic_one_of(d, {306, 314});
    const bool dsp_like = dax_rbic_one_of(s, {334, 60}) && dax_rbic_one_of(d, {334, 60});
    if (lut_like && ((sp == 0 && dp == 2) || (sp == 252 && dp == 273))) return true;
    if (dsp_like && ((sp == 223 && dp == 244) || (sp == 800 && dp == 543))) return true;
    if (s == 60 && d == 60 && sp >= 4792 && sp <= 4795 && dp >= 3607 && dp <= 3610) return true;
    // A pipelining register in the routing sits on the element by which
    // the routing of its output leaves its driver's block: its data takes
    // no routing, and its clock none until it is back on that element (the
    // clock then hangs where it enters the element's LAB).
    if (dax_is_pipelining_register_in_routing(dst) && manager != nullptr && manager->get_re_hop_for_iterm(dst_iterm) < 0)
        return true;
    if (s == 59 && src->get_mode() == 401) {
        // Location 281 is accepted for all three destination groups, while 282, 283 and 284 each
        // open just one. From 283 a destination of type 60 passes, but one of type 376 goes on to
        // the last test.
        const int l = src->get_location_element();
        if ((l == 281 || l == 284) && d == 376) return true;
        if ((l == 281 || l == 283) && dax_rbic_one_of(d, {60, 334})) return true;
        if ((l == 281 || l == 282) && dax_rbic_one_of(d, {323, 59, 306, 314})) return true;
    }
    return dax_iterm_lacks_re_gid(dst_iterm, manager);
}

const char* dax_ic_edge_delay_problem(const double delays[4])
{
    // One bad value is enough for illegal or negative, but zero needs all four: {0, 0, 0, 1e-12}
    // gives the empty string.
    bool illegal = false, negative = false, zero = true;
    for (int i = 0; i < 4; ++i) {
        illegal = illegal || delays[i] <= DAX_RBIC_ILLEGAL;
        negative = negative || delays[i] < 0;
        zero = zero && delays[i] == 0;
    }
    // An illegal value is below zero too and sets both flags, so this test has to come first.
    if (illegal) return "illegal delay";
    if (negative) return "negative delay";
    return zero ? "zero delay" : "";
}

void dax_check_ic_edge_delay(int hop, const KRB_ATOM_ITERM* dst_iterm, const KRB_ATOM_OTERM* src_oterm,
                             const ROZ_EDGE* edge, ROZ_NETLIST* netlist, int corner, bool stopping_device)
{
    if (dst_iterm == nullptr) DAX_INTERNAL_ERROR("dst_iterm != NULL", DAX_RBIC_SOURCE);
    if (src_oterm == nullptr || netlist == nullptr) return;
    const ROZ_RE_HOP_MANAGER* manager = netlist->get_re_hop_manager();
    const KRB_ATOM_NODE* src = src_oterm->get_node();
    const KRB_ATOM_NODE* dst = dst_iterm->get_node();
    // These exits leave only routed designs where at least one end is a core block and neither end
    // is a port or pad.
    if (manager->is_pre_route() || dst->is_port() || src->is_port()) return;
    if (!DAX_DELAY_ANNOTATOR::is_core_block(src) && !DAX_DELAY_ANNOTATOR::is_core_block(dst)) return;
    if (src->is_io_pad() || dst->is_io_pad()) return;

    // With neither a hop nor an edge the zeros stay, so an absent delay is handled as a zero delay
    // and may be excused below.
    double delays[4] = {0, 0, 0, 0};
    if (hop >= 0) {
        const ROZ_RE_HOP& sum = netlist->get_re_hop_delays(corner).get_partial_sum(hop);
        for (int i = 0; i < 4; ++i) delays[i] = sum.m_delays[i];
    } else if (edge != nullptr) {
        int values[4];
        edge->get_4_delays_for_corner(corner, values);
        // Picoseconds become seconds, so 250 turns into 2.5e-10. The illegal marker is replaced
        // instead of scaled, because an int times 1e-12 could never get down to -3e38 and would
        // pass as an ordinary number.
        for (int i = 0; i < 4; ++i) delays[i] = values[i] == ROZ_ILLEGAL_DELAY ? DAX_RBIC_ILLEGAL : values[i] * 1e-12;
    }
    std::string reason = dax_ic_edge_delay_problem(delays);
    if (reason.empty()) return;
    // Only a zero can be excused; illegal and negative delays are reported even for connections
    // where a zero would be expected.
    if (reason == "zero delay") {
        if (dax_zero_ic_delay_expected(src_oterm, dst_iterm, manager)) return;
        reason = "zero delay when not expected";
    }

    std::string src_gids;
    // Each id brings its own leading space, which is why the message has none after the source's
    // RE_GID label: ids 12 and 15 print as " 12 15".
    for (int root : manager->get_re_hops_for_oterm(src_oterm)) src_gids += " " + std::to_string(manager->get_gid(root));
    if (src_gids.empty()) src_gids = " None";
    const int dst_hop = manager->get_re_hop_for_iterm(dst_iterm);
    const std::string dst_gid = dst_hop >= 0 ? std::to_string(manager->get_gid(dst_hop)) : std::string("-1");
    const std::string message =
        "IC edge from src atom " + KIP_TRANSLATOR::get_debug_string_name(src->get_atom_type()) + ":" +
        KIP_TRANSLATOR::get_debug_string_name(src_oterm->get_port_type()) + " (Id: " + std::to_string(src->get_id()) +
        ", with associated RE_GID:" + src_gids + ") to dst atom " +
        KIP_TRANSLATOR::get_debug_string_name(dst->get_atom_type()) + ":" +
        KIP_TRANSLATOR::get_debug_string_name(dst_iterm->get_port_type()) + " (Id: " + std::to_string(dst->get_id()) +
        ", with associated RE_GID: " + dst_gid + ") has " + reason;
    if (dax_rbic_strict_at_load() && stopping_device) {
        // Family 25 doesn't stop: it goes on to the banner and then also prints the debug line.
        if (netlist->get_family_code() != 25) DAX_INTERNAL_ERROR(message, DAX_RBIC_SOURCE);
        gen_hack_warning(DAX_RBIC_SOURCE, __LINE__, "timing team", 468581, "Ignore zero IC edge checks for Drumwellis.");
    }
    dax_debug_printf("%s", message.c_str());
}

namespace {

std::string dax_rbic_type(const KRB_ATOM_NODE* atom)
{
    return KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type());
}

std::string dax_rbic_short_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(0) : atom->get_string_hpath();
}

// When it doesn't stop, control returns to the caller, which must be able to go on without the
// thing reported.
void dax_rbic_stop_or_print(bool stop, const std::string& message)
{
    if (stop) DAX_INTERNAL_ERROR(message, DAX_RBIC_SOURCE);
    dax_debug_printf("%s", message.c_str());
}

void dax_rbic_require(const KRB_ATOM_NODE* atom, const KRB_ATOM_OTERM* oterm, const KRB_ATOM_ITERM* iterm)
{
    // Runs before the callers take the destination atom from the input terminal, so a null one is
    // named here rather than dereferenced.
    if (atom == nullptr) DAX_INTERNAL_ERROR("atom != NULL", DAX_RBIC_SOURCE);
    if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm != NULL", DAX_RBIC_SOURCE);
    if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm != NULL", DAX_RBIC_SOURCE);
}

} // namespace

void dax_report_missing_source_node(const KRB_ATOM_NODE* src_atom, const KRB_ATOM_OTERM* oterm,
                                    const KRB_ATOM_ITERM* iterm)
{
    dax_rbic_require(src_atom, oterm, iterm);
    const KRB_ATOM_NODE* dst = iterm->get_node();
    // The bypass is the value cached at its first query, off by default, so this report stops the
    // run unless the setting was on by then.
    dax_rbic_stop_or_print(!dax_bypass_ie_on_timing_checks(),
                           "TIMING CHECK FAILED: ATOM Type: " + dax_rbic_type(src_atom) + " (atom name: " +
                               src_atom->get_string_hpath() + ") with OTERM type " +
                               KIP_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as()) +
                               " which should feed ITERM type " +
                               KIP_TRANSLATOR::get_debug_string_name(iterm->get_any_usage_as()) + " of ATOM Type : " +
                               dax_rbic_type(dst) + " (atom name: " + dst->get_string_hpath() +
                               ") was not created in the Liberty");
}

void dax_report_ambiguous_top_level_port(const KRB_ATOM_NODE* src_atom, const KRB_ATOM_OTERM* oterm,
                                         const KRB_ATOM_ITERM* iterm)
{
    dax_rbic_require(src_atom, oterm, iterm);
    const KRB_ATOM_NODE* dst = iterm->get_node();
    // This one follows the strict setting instead, which defaults to on; turning on the bypass
    // doesn't soften it.
    dax_rbic_stop_or_print(dax_rbic_strict_at_load(),
                           "TIMING CHECK FAILED: ATOM Type: " + dax_rbic_type(src_atom) + " (atom id " +
                               std::to_string(src_atom->get_id()) + ") with OTERM type " +
                               KIP_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as()) +
                               " which feeds ITERM type " +
                               KIP_TRANSLATOR::get_debug_string_name(iterm->get_any_usage_as()) + " of ATOM Type : " +
                               dax_rbic_type(dst) + " (atom id " + std::to_string(dst->get_id()) +
                               ") has multiple top-level ports and couldn't determine which one leads to ITERM");
}

void dax_report_oterm_without_top_level_port(const KRB_ATOM_NODE* src_atom, const KRB_ATOM_OTERM* oterm,
                                             const KRB_ATOM_ITERM* iterm)
{
    dax_rbic_require(src_atom, oterm, iterm);
    const KRB_ATOM_NODE* dst = iterm->get_node();
    dax_rbic_stop_or_print(!dax_bypass_ie_on_timing_checks(),
                           " ATOM " + dax_rbic_short_name(src_atom) + " Type: " + dax_rbic_type(src_atom) +
                               " (atom id " + std::to_string(src_atom->get_id()) + ") with OTERM type " +
                               KIP_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as()) + "[" +
                               std::to_string(oterm->get_literal_index()) + "] does not lead to top-level port when " +
                               "it wants to reach ITERM type " +
                               KIP_TRANSLATOR::get_debug_string_name(iterm->get_any_usage_as()) + "[" +
                               std::to_string(iterm->get_literal_index()) + "]  of ATOM " + dax_rbic_short_name(dst) +
                               " Type : " + dax_rbic_type(dst) + " (atom id " + std::to_string(dst->get_id()) + ")");
}
