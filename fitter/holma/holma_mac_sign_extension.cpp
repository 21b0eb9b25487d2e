/*
 * Walks the modifiable DSP blocks of the atom netlist and, on their signed inputs, repeats the top
 * used bit up to the port's natural width. work() gathers the blocks first, then runs sign
 * extension and coefficient-select duplication on each until one fails. sign_extend_port() fills
 * the upper bits of a port and, where the block's output chain depends on that port, starts
 * widen_scan_chain(), which recurses from block to block. Connections are changed through one
 * shared modification utility, and each change is reported to the environment. The per-block flag
 * and the chain step counter are members that must be reset before they are used.
 */
#include "fitter/holma/holma_mac_sign_extension.h"

#include "db_zal/zal_instance_name.h"

#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_mac_unified_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_netlist_dumps.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_msg.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "koj_lof/lof_interface.h"

#include <algorithm>

namespace {

constexpr const char* MAC_SIGN_SOURCE = "fitter/holma/holma_mac_sign_extension";
// Turns a plain port number into the port enumeration, so that the port lists can be written as
// numbers.
constexpr auto MAC_IN(int v) { return static_cast<DB_INPUT_PORT_TYPE>(v); }
constexpr auto MAC_SIGN_CHAIN_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(223);
constexpr DB_INPUT_PORT_TYPE MAC_SIGN_CHAIN_IN = MAC_IN(244);
constexpr DB_INPUT_PORT_TYPE MAC_SIGN_COEF_SEL_A = MAC_IN(3045);
constexpr DB_INPUT_PORT_TYPE MAC_SIGN_COEF_SEL_B = MAC_IN(3048);
constexpr int MAC_SIGN_MODE_27X27 = 9;
constexpr int MAC_SIGN_ATTR_482 = 482;
constexpr int MAC_SIGN_ATTR_488 = 488;
// The operand-source setting of a 27x27 block (enumerated attribute 175).

bool mac_iterm_connected(const KRB_ATOM_ITERM* iterm)
{
    // A null term counts as unconnected, so callers can pass the result of a term lookup directly.
    return iterm != nullptr && krb_is_connected(iterm, KRB_TRAVERSE::HIERARCHICAL);
}

} // namespace

// The three port lists are fixed here and chosen later by mode. The environment must outlive this
// object, because the destructor hands the modification utility back to it.
HOLMA_MAC_SIGN_EXTENSION::HOLMA_MAC_SIGN_EXTENSION(GANDE_ENV* env)
    : m_debug(cfg_is_on("holma_mac_sign_ext_debug", false)), m_env(env), m_msgr(new GANDE_MSGR(env)),
      m_lof_interface(lof_current_interface()), m_amu(env->create_atom_mod_utility_for_algorithm(9, nullptr)),
      m_mac_util(new HEP_MAC_UNIFIED_UTIL()), m_family(env->get_base_family_code()),
      m_ports_27x27{MAC_IN(408), MAC_IN(409), MAC_IN(3043)},
      m_ports_mode34{MAC_IN(408), MAC_IN(409), MAC_IN(3043), MAC_IN(410), MAC_IN(411), MAC_IN(3364), MAC_IN(412), MAC_IN(413), MAC_IN(414), MAC_IN(415)},
      m_ports_default{MAC_IN(408), MAC_IN(409), MAC_IN(3043), MAC_IN(410), MAC_IN(411), MAC_IN(3364)}
{
}

// The modification utility goes back to the environment that created it and is not deleted here.
// The environment and the LOF interface are borrowed and left alone.
HOLMA_MAC_SIGN_EXTENSION::~HOLMA_MAC_SIGN_EXTENSION()
{
    delete m_mac_util;
    if (m_amu != nullptr) m_env->free_atom_mod_utility_for_algorithm(m_amu);
    delete m_msgr;
}

// Mode 9 uses three ports, mode 34 ten, and other modes six. The first three ports are the same in
// each list.
const std::vector<DB_INPUT_PORT_TYPE>& HOLMA_MAC_SIGN_EXTENSION::get_extension_ports(int mode) const
{
    if (mode == MAC_SIGN_MODE_27X27) return m_ports_27x27;
    if (mode == 34) return m_ports_mode34;
    return m_ports_default;
}

// False stands for three cases: no LOF interface, a failed read, and a value that is really false.
// Callers that test for a clear attribute therefore also accept one that could not be read.
bool HOLMA_MAC_SIGN_EXTENSION::attribute(const KRB_ATOM_NODE* mac, int attribute) const
{
    bool value = false;
    return m_lof_interface != nullptr &&
           m_lof_interface->get_bool_data(mac, static_cast<LOF_BOOL_DATA_ENUM>(attribute), &value) && value;
}

// One connected bit is enough. Bits at or above the recorded port width are not looked at, so the
// width must be set before this is asked about new bits.
bool HOLMA_MAC_SIGN_EXTENSION::is_output_port_connected(const KRB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const
{
    const int width = m_mac_util->get_output_port_width(mac, port);
    for (int i = 0; i < width; ++i) {
        const KRB_ATOM_OTERM* oterm = mac->get_output_term_by_type(port, static_cast<unsigned>(i));
        if (oterm != nullptr && krb_is_connected(oterm, KRB_TRAVERSE::HIERARCHICAL)) return true;
    }
    return false;
}

// The source term must exist, since it is dereferenced at once; both callers check it with
// mac_iterm_connected() first. A missing target term is created, while an existing one is only
// moved to the new source.
void HOLMA_MAC_SIGN_EXTENSION::copy_connection(KRB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE from_port, unsigned from,
                                               DB_INPUT_PORT_TYPE to_port, unsigned to)
{
    KRB_ATOM_OTERM* source = mac->get_input_term_by_type(from_port, from)->get_source();
    KRB_ATOM_ITERM* target = mac->get_input_term_by_type(to_port, to);
    if (target == nullptr) target = mac->create_iterm_by_type(to_port, to);
    m_amu->change_source(target, source, 0);
    m_env->indicate_that_atom_netlist_is_modified(mac->get_id(), false);
}

// Returns false as soon as one block fails, and later blocks are then left as they were. The
// summary and the collected messages still come out in that case.
bool HOLMA_MAC_SIGN_EXTENSION::work()
{
    holma_debug_printf("START MAC Sign Extension:");
    if (m_debug)
        HEP_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH("holma_mac_pre_sign_ext.echo"), true);
    for (int m = 0; m < NUM_MODES; ++m) m_num_macs[m] = m_num_sign_extended[m] = 0;
    bool ok = true;
    // The blocks are collected before any is changed, so the netlist is not edited while its nodes
    // are being walked.
    std::vector<KRB_ATOM_NODE*> macs;
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (atom->is_modifiable() && atom->is_mac()) macs.push_back(atom);
    for (KRB_ATOM_NODE* mac : macs) {
        if (ok) {
            ok = perform_sign_extension(mac);
            if (ok) ok = perform_duplication_coeff_select(mac);
        }
        // This runs for the failing block too, before the loop stops.
        hep_add_observable_oterms(mac);
        if (!ok) break;
    }
    if (m_debug)
        HEP_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH("holma_mac_post_sign_ext.echo"), true);
    holma_debug_printf("\tMAC Sign Extension Summary:");
    for (int m = 0; m < NUM_MODES; ++m) {
        if (m_num_macs[m] == 0) continue;
        holma_debug_printf("\t\tNumber of MACs of mode %d: %d", m, m_num_macs[m]);
        if (m_num_sign_extended[m] > 0) holma_debug_printf("\t\t\tnumber of these sign extended: %d", m_num_sign_extended[m]);
    }
    m_msgr->post();
    return ok;
}

// Extends the ports listed for the block's mode. After the first failing port the remaining ones
// are skipped. The range tests on the mode protect the counter arrays, whose last index is 34.
bool HOLMA_MAC_SIGN_EXTENSION::perform_sign_extension(KRB_ATOM_NODE* mac)
{
    const int mode = HEP_MAC_UNIFIED_UTIL::get_basic_mode(mac);
    if (mode >= 0 && mode < NUM_MODES) ++m_num_macs[mode];
    // Counted once per block: the blocks on which at least one bit was copied.
    m_extended_this_mac = false;
    bool ok = true;
    for (DB_INPUT_PORT_TYPE port : get_extension_ports(mode)) {
        const int natural = m_mac_util->get_input_port_natural_width(mac, port);
        // A port without a natural width is skipped; otherwise 0 - 1 would turn into 65535 as the
        // top index in the cast below.
        if (natural == 0) continue;
        if (ok) ok = sign_extend_port(mac, port, 0, static_cast<std::uint16_t>(natural - 1));
    }
    if (m_extended_this_mac && mode >= 0 && mode < NUM_MODES) ++m_num_sign_extended[mode];
    return ok;
}

// Here top is the last bit index, not a width. With a recorded width of 18 and top 26, bit 17 is
// the sign, bits 18 to 26 are driven from its source, and the width becomes 27. Unsigned ports and
// ports of width 0 succeed unchanged; the zero test also keeps w - 1 from going below 0.
bool HOLMA_MAC_SIGN_EXTENSION::sign_extend_port(KRB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, std::uint16_t,
                                                std::uint16_t top)
{
    const int w = m_mac_util->get_input_port_width(mac, port);
    if (!m_mac_util->is_signed_input_port(mac, port) || w == 0) return true;
    KRB_ATOM_ITERM* sign = mac->get_input_term_by_type(port, static_cast<unsigned>(w - 1));
    // Without a driven sign bit there is nothing to repeat. The message is posted at once rather
    // than collected in m_msgr, and the failure ends the whole step.
    if (!mac_iterm_connected(sign)) {
        holma_debug_printf("Error: Could not sign extend MAC %d", mac->get_id());
        const ZAL_INSTANCE_NAME* name = mac->get_instance_name();
        GANDE_MSGR::post_now(m_env, holma_msg_illegal_dsp_atom(name != nullptr ? name->get_short_hpath() : mac->get_string_hpath()), mac);
        return false;
    }
    for (int i = w; i <= top; ++i) {
        KRB_ATOM_ITERM* existing = mac->get_input_term_by_type(port, static_cast<unsigned>(i));
        if (mac_iterm_connected(existing)) {
            // An upper bit that is already connected is kept, provided it carries the same signal
            // as the sign bit or comes from an equivalent register. Anything else would change the
            // value of the operand, so it is an internal error.
            if (!(iterms_are_identical(mac, mac, existing, sign) ||
                  iterms_are_from_different_but_equivalent_registers(mac, mac, existing, sign)))
                HOLMA_INTERNAL_ERROR("iterms_are_identical(mac, mac, existing_iterm, iterm_to_copy) || "
                                     "iterms_are_from_different_but_equivalent_registers(mac, mac, existing_iterm, "
                                     "iterm_to_copy)",
                                     MAC_SIGN_SOURCE);
            continue;
        }
        copy_connection(mac, port, static_cast<unsigned>(w - 1), port, static_cast<unsigned>(i));
        m_extended_this_mac = true;
        if (m_debug) holma_debug_printf("HOLMA_MAC_SIGN: Copy iterm to MAC %d, Port %d, Iterm %d", mac->get_id(), port, i);
    }
    bool result = true;
    // The width only grows. If it already covers top, neither the width nor the scan chain is
    // touched.
    if (top + 1 > m_mac_util->get_input_port_width(mac, port)) {
        m_mac_util->set_input_port_width(mac, port, top + 1);
        if (m_debug) holma_debug_printf("HOLMA_MAC_SIGN: Set data width %d on MAC %d port %d", top + 1, mac->get_id(), port);
        const int mode = HEP_MAC_UNIFIED_UTIL::get_basic_mode(mac);
        const bool a482 = attribute(mac, MAC_SIGN_ATTR_482);
        // The chain can need widening only in families 45 and 25, for ports 409 and 411, and when
        // the chain output is in use.
        bool widen = (m_family == 45 || m_family == 25) && (port == MAC_IN(409) || port == MAC_IN(411)) &&
                     is_output_port_connected(mac, MAC_SIGN_CHAIN_OUT);
        // Attribute 482 and the mode decide which port matters to the chain. In mode 9 it is 409,
        // with the attribute clear. In mode 4 it is 409, with the attribute set. In other modes a
        // set attribute picks 409 and a clear one picks 411.
        if (widen && port == MAC_IN(409)) widen = (a482 && mode != MAC_SIGN_MODE_27X27) || (!a482 && mode == MAC_SIGN_MODE_27X27);
        if (widen && port == MAC_IN(411)) widen = !a482 && mode != MAC_SIGN_MODE_27X27 && mode != 4;
        if (widen) {
            // The counter belongs to one chain. Without this reset a later chain would start with
            // the steps of earlier ones and could stop too soon.
            m_chain_steps = 0;
            result = widen_scan_chain(mac, static_cast<std::uint16_t>(w), top);
        }
    }
    return result;
}

// Adds chain bits first to last, both included, between this block and the one it feeds, then goes
// on from that block if it passes the chain along.
bool HOLMA_MAC_SIGN_EXTENSION::widen_scan_chain(KRB_ATOM_NODE* mac, std::uint16_t first, std::uint16_t last)
{
    if (++m_chain_steps > m_env->get_atom_netlist()->size(KRB_TRAVERSE::HIERARCHICAL)) return true;
    const int c = m_mac_util->get_output_port_width(mac, MAC_SIGN_CHAIN_OUT);
    // The output already has bit last, for example last 26 with width 27, so the walk ends here
    // and blocks further down are not visited.
    if (last < c) return true;
    KRB_ATOM_NODE* dst_mac = nullptr;
    // The existing bits identify the next block: the first load of each must sit on the same node.
    // With no bits at all dst_mac stays null, which is the internal error after the loop.
    for (int b = 0; b < c; ++b) {
        const KRB_ATOM_OTERM* oterm = mac->get_output_term_by_type(MAC_SIGN_CHAIN_OUT, static_cast<unsigned>(b));
        if (oterm == nullptr) HOLMA_INTERNAL_ERROR("oterm != nullptr", MAC_SIGN_SOURCE);
        // A chain bit without a load is not a chain: an internal error.
        const KRB_ATOM_ITERM* iterm = oterm->get_first_fanout();
        if (iterm == nullptr) HOLMA_INTERNAL_ERROR("iterm != nullptr", MAC_SIGN_SOURCE);
        if (dst_mac == nullptr) dst_mac = iterm->get_node();
        if (dst_mac == nullptr) HOLMA_INTERNAL_ERROR("dst_mac != nullptr", MAC_SIGN_SOURCE);
        if (dst_mac != iterm->get_node()) HOLMA_INTERNAL_ERROR("dst_mac == iterm->get_my_node()", MAC_SIGN_SOURCE);
    }
    if (dst_mac == nullptr) HOLMA_INTERNAL_ERROR("dst_mac != nullptr", MAC_SIGN_SOURCE);
    if (!dst_mac->is_mac()) HOLMA_INTERNAL_ERROR("dst_mac->is_mac()", MAC_SIGN_SOURCE);
    // The output term has to exist before the ports are connected, so a missing one is created
    // first.
    for (int i = first; i <= last; ++i) {
        if (mac->get_output_term_by_type(MAC_SIGN_CHAIN_OUT, static_cast<unsigned>(i)) == nullptr)
            mac->create_oterm_by_type(MAC_SIGN_CHAIN_OUT, static_cast<unsigned>(i));
        m_amu->connect_ports(mac, MAC_SIGN_CHAIN_OUT, static_cast<unsigned>(i), dst_mac, MAC_SIGN_CHAIN_IN, static_cast<unsigned>(i));
    }
    // Widths are one more than the last index, so last 26 gives 27. A later walk that reaches this
    // block with the same last then stops at the width test above.
    m_mac_util->set_output_port_width(mac, MAC_SIGN_CHAIN_OUT, last + 1);
    m_mac_util->set_input_port_width(dst_mac, MAC_SIGN_CHAIN_IN, last + 1);
    if (m_debug) {
        holma_debug_printf("HOLMA_MAC_SIGN: Set output data width %d on MAC %d port %d", last + 1, mac->get_id(), 223);
        holma_debug_printf("HOLMA_MAC_SIGN: Set input data width %d on MAC %d port %d", last + 1, dst_mac->get_id(), 244);
    }
    m_env->indicate_that_atom_netlist_is_modified(mac->get_id(), false);
    m_env->indicate_that_atom_netlist_is_modified(dst_mac->get_id(), false);

    // The walk goes on only if the next block's own chain output is connected and its attribute
    // 488 is set. Modes 9 and 4 need no more than that; other modes also need attribute 482.
    if (!is_output_port_connected(dst_mac, MAC_SIGN_CHAIN_OUT) || !attribute(dst_mac, MAC_SIGN_ATTR_488)) return true;
    const int mode = HEP_MAC_UNIFIED_UTIL::get_basic_mode(dst_mac);
    if (mode == MAC_SIGN_MODE_27X27 || mode == 4) return widen_scan_chain(dst_mac, first, last);
    if (!attribute(dst_mac, MAC_SIGN_ATTR_482)) return true;
    return widen_scan_chain(dst_mac, first, last);
}

// Acts only on mode 9 blocks whose operand-source setting is 0; others succeed untouched. The
// family is checked before the mode, so an unsupported family is an internal error for a block of
// any mode.
bool HOLMA_MAC_SIGN_EXTENSION::perform_duplication_coeff_select(KRB_ATOM_NODE* mac)
{
    if (m_family != 15 && m_family != 25 && m_family != 45 && m_family != 47)
        HOLMA_INTERNAL_ERROR("Unsupported family", MAC_SIGN_SOURCE);
    if (HEP_MAC_UNIFIED_UTIL::get_basic_mode(mac) != MAC_SIGN_MODE_27X27) return true;
    int max = 0;
    if (m_lof_interface == nullptr || !m_lof_interface->get_enum_data(mac, LOF_ENUM_OPERAND_SOURCE_MAX, &max))
        HOLMA_INTERNAL_ERROR("m_lof_interface->get_enum_data(mac, LOF_ENUM_OPERAND_SOURCE_MAX, &max)", MAC_SIGN_SOURCE);
    if (max != 0) return true;
    // The wider of the two ports sets the count, so select bits of A are also visited where B is
    // still narrower.
    const int n = std::max(m_mac_util->get_input_port_width(mac, MAC_SIGN_COEF_SEL_B),
                           m_mac_util->get_input_port_width(mac, MAC_SIGN_COEF_SEL_A));
    for (int i = 0; i < n; ++i) {
        KRB_ATOM_ITERM* a = mac->get_input_term_by_type(MAC_SIGN_COEF_SEL_A, static_cast<unsigned>(i));
        if (!mac_iterm_connected(a)) return true;
        KRB_ATOM_ITERM* b = mac->get_input_term_by_type(MAC_SIGN_COEF_SEL_B, static_cast<unsigned>(i));
        if (mac_iterm_connected(b)) {
            // A bit of B that is already driven must agree with A, because both selects have to
            // pick the same coefficient; a different signal is an internal error.
            if (!(iterms_are_identical(mac, mac, b, a) || iterms_are_from_different_but_equivalent_registers(mac, mac, b, a)))
                HOLMA_INTERNAL_ERROR("iterms_are_identical(mac, mac, existing_iterm, iterm_coef_sel_a) || "
                                     "iterms_are_from_different_but_equivalent_registers(mac, mac, existing_iterm, "
                                     "iterm_coef_sel_a)",
                                     MAC_SIGN_SOURCE);
            continue;
        }
        copy_connection(mac, MAC_SIGN_COEF_SEL_A, static_cast<unsigned>(i), MAC_SIGN_COEF_SEL_B,
                        static_cast<unsigned>(i));
        if (m_debug) holma_debug_printf("HOLMA_MAC_DUP: Copy iterm to MAC %d, Port %d, Iterm %d", mac->get_id(), 3048, i);
    }
    // Parameter type 0 means the ports are compared by clock, any other type by clock enable. Both
    // variables below then hold clock enables despite their names.
    const bool by_clock = m_mac_util->get_mac_clk_param_type(mac) == 0;
    const int clock_a = by_clock ? m_mac_util->get_input_port_clock(mac, MAC_SIGN_COEF_SEL_A)
                                 : m_mac_util->get_input_port_clock_enable(mac, MAC_SIGN_COEF_SEL_A, nullptr, 0);
    const int clock_b = by_clock ? m_mac_util->get_input_port_clock(mac, MAC_SIGN_COEF_SEL_B)
                                 : m_mac_util->get_input_port_clock_enable(mac, MAC_SIGN_COEF_SEL_B, nullptr, 0);
    // B has no setting of its own and takes over A's. With A at 1 and B at 0, B becomes 1.
    if (clock_b == 0) {
        by_clock ? m_mac_util->set_input_port_clock(mac, MAC_SIGN_COEF_SEL_B, clock_a)
                 : m_mac_util->set_input_port_clock_enable(mac, MAC_SIGN_COEF_SEL_B, clock_a);
        return true;
    }
    // Two different nonzero settings conflict, such as A at 1 and B at 2. The message is only
    // queued here, and work() posts it at the end. A at 0 with B at 2 passes unchanged.
    if (clock_a != 0 && clock_a != clock_b) {
        const KRB_ATOM_OTERM* out = mac->get_preferred_oterm();
        m_msgr->add_msg(holma_msg_coef_sel_clk_mismatch(out != nullptr ? out->get_string_hpath() : mac->get_string_hpath()),
                        mac, nullptr);
        return false;
    }
    return true;
}

// With the skip switch on, the step reports success without building the operation, so neither
// dumps nor counts are made.
bool holma_run_mac_sign_extension(GANDE_ENV* env)
{
    if (cfg_is_on("vosk_mac_width_adjust_skip", false)) return true;
    HOLMA_MAC_SIGN_EXTENSION op(env);
    return op.work();
}
