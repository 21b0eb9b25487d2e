// The design step of the generation-6 module: every I/O atom of the netlist
// becomes part of one placement cell. A positive pad becomes an
// "IO_CLUSTER" cell with a child per atom (pad, buffers, and for a pair the
// negative pad and, for a pseudo-differential output, its driver and the
// negative output buffer), carrying the requirements its location must
// meet; on parts with 3V I/O behind an AIB one "AIB_3VIO" cell ties the 3V
// clusters to the core.
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_memory_interface_types.h"
#include "db_krb_atom/krb_atom_periphery_types.h"
#include "db_krb_atom/krb_hier.h"
#include "db_nep/nep_info.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_post.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_gen6.h"
#include "periph/pex/pex_msg.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_placer.h"
#include "vlg_dev/dev_basic_info.h"

#include <algorithm>
#include <map>

namespace {

constexpr const char* PEX_GEN6_DESIGN_SOURCE = "periph/pex/pex_gen6";

// Ports 9 and 22 are also the ones create_aib_3vio_cells starts from on the device side. Both
// sides must agree, since the links made here for data and output enable end at nodes built from
// those buffer inputs.
constexpr DB_INPUT_PORT_TYPE PEX_GEN6_DESIGN_OBUF_DATA_IN = static_cast<DB_INPUT_PORT_TYPE>(9);
constexpr DB_INPUT_PORT_TYPE PEX_GEN6_DESIGN_OBUF_OE = static_cast<DB_INPUT_PORT_TYPE>(22);
constexpr DB_INPUT_PORT_TYPE PEX_GEN6_DESIGN_OBUF_570 = static_cast<DB_INPUT_PORT_TYPE>(570);
constexpr DB_OUTPUT_PORT_TYPE PEX_GEN6_DESIGN_IBUF_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(114);
constexpr DB_OUTPUT_PORT_TYPE PEX_GEN6_DESIGN_PSEUDO_DIFF_NEG_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(115);
// A PLL's clock output; the reference-clock input of a UIB I/O PHY.
constexpr DB_OUTPUT_PORT_TYPE PEX_GEN6_DESIGN_PLL_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(4541);
constexpr DB_INPUT_PORT_TYPE PEX_GEN6_DESIGN_UIB_PHY_REFCLK = static_cast<DB_INPUT_PORT_TYPE>(11591);

// The atom driving the input port, when the port exists and has a source.
KRB_ATOM_NODE* pex_gen6_design_driver(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
{
    // Each step tolerates null, including the atom itself, so callers can chain this helper along
    // a path without testing the parts.
    const KRB_ATOM_ITERM* iterm = atom != nullptr ? atom->get_input_term_by_type(port, 0) : nullptr;
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    return source != nullptr ? source->get_node() : nullptr;
}

// The first atom fed by the output port, when the port exists and is used.
KRB_ATOM_NODE* pex_gen6_design_first_fanout(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_OTERM* oterm = atom != nullptr ? atom->get_output_term_by_type(port, 0) : nullptr;
    if (oterm == nullptr) return nullptr;
    // The loop leaves on its first pass: the first load in fanout order is taken and the others
    // are not looked at. A caller sees just one of them when a port drives several atoms.
    for (const KRB_ATOM_ITERM* load : oterm->fanout()) return load->get_node();
    return nullptr;
}

bool pex_gen6_design_is_io_atom(const KRB_ATOM_NODE* atom)
{
    // This test fixes what the scan collects, and so which atoms validate_design expects to find
    // in a cell. Adding a kind here without clustering it makes designs that use it fail.
    return atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf() || atom->is_pseudo_diff_out() ||
           krb_is_io_config(atom);
}

bool pex_gen6_design_family_has_aib(DEV_FAMILY_ENUM family)
{
    return family == DEV_FAMILY_KORVEL || family == DEV_FAMILY_KORVELA;
}

// Error 184018 with one sub-message per atom (its WYSIWYG type name and its
// path), posted.
void pex_gen6_design_post_unsupported(const std::vector<KRB_ATOM_NODE*>& atoms, int family)
{
    MSG_E* error = pex_msg_unsupported_io_configuration();
    for (const KRB_ATOM_NODE* atom : atoms) {
        MSG_POST* sub = pex_make_error(184019, NEP_INFO::get_wysiwyg_string_name(atom->get_wysiwyg_type(), family),
                                       atom->get_string_hpath());
        krb_add_msg_location(sub, atom, false);
        error->add_msg(sub);
    }
    pex_post_message(error);
}

} // namespace

#define PEX_GEN6_DESIGN_ASSERT(condition) PEX_ASSERT(condition, PEX_GEN6_DESIGN_SOURCE)
#define PEX_GEN6_DESIGN_ERROR(text) PEX_INTERNAL_ERROR(text, PEX_GEN6_DESIGN_SOURCE)

// ---- buffers and pads -------------------------------------------------------

KRB_ATOM_NODE* PEX_GEN6::pad_of_buffer(const KRB_ATOM_NODE* buffer, bool positive)
{
    if (buffer == nullptr) return nullptr;
    if (buffer->is_io_ibuf()) {
        const KRB_ATOM_NODE* pad = pex_gen6_design_driver(buffer, positive ? DB_DATA : DB_NDATA);
        return pad != nullptr && pad->is_io_pad() ? const_cast<KRB_ATOM_NODE*>(pad) : nullptr;
    }
    if (buffer->is_io_obuf()) {
        const KRB_ATOM_OTERM* oterm = buffer->get_output_term_by_type(positive ? DB_BUFFER_OUT : DB_BUFFER_OUT_BAR, 0);
        if (oterm == nullptr) return nullptr;
        // A buffer output may have other loads than a pad, so the fanout is searched until the
        // first pad is met.
        for (const KRB_ATOM_ITERM* load : oterm->fanout())
            if (load->get_node()->is_io_pad()) return load->get_node();
    }
    return nullptr;
}

KRB_ATOM_NODE* PEX_GEN6::input_buffer_of_pad(const KRB_ATOM_NODE* pad, bool* negative) const
{
    if (negative != nullptr) *negative = false;
    const KRB_ATOM_OTERM* out = pad != nullptr ? pad->get_output_term_by_type(DB_PAD_OUT, 0) : nullptr;
    if (out == nullptr) return nullptr;
    for (const KRB_ATOM_ITERM* load : out->fanout()) {
        if (!load->get_node()->is_io_ibuf()) continue;
        // DB_NDATA is the inverted input of a differential buffer, so a pad feeding it is the
        // negative half of a pair.
        if (negative != nullptr) *negative = load->get_port_type() == DB_NDATA;
        return load->get_node();
    }
    return nullptr;
}

KRB_ATOM_NODE* PEX_GEN6::output_buffer_of_pad(const KRB_ATOM_NODE* pad, bool* negative) const
{
    if (negative != nullptr) *negative = false;
    const KRB_ATOM_ITERM* in = pad != nullptr ? pad->get_input_term_by_type(DB_PAD_IN, 0) : nullptr;
    const KRB_ATOM_OTERM* source = in != nullptr ? in->get_source() : nullptr;
    if (source == nullptr || !source->get_node()->is_io_obuf()) return nullptr;
    // This flags the negative pad of a true differential buffer only. The negative pad of a
    // pseudo-differential pair is driven by the plain output of a second buffer and is not flagged
    // here.
    if (negative != nullptr) *negative = source->get_port_type() == DB_BUFFER_OUT_BAR;
    return source->get_node();
}

// Finds the buffers of a pad and tells whether the pad heads a cluster. It returns true unless the
// pad is the negative half of a pair; such a pad is not clustered alone but comes in with its
// positive partner. Either buffer may be null on return.
bool PEX_GEN6::load_positive_buffers(KRB_ATOM_NODE* pad_atom, KRB_ATOM_NODE** ibuf_atom_ptr,
                                     KRB_ATOM_NODE** obuf_atom_ptr)
{
    PEX_GEN6_DESIGN_ASSERT(pad_atom != NULL);
    PEX_GEN6_DESIGN_ASSERT(obuf_atom_ptr != NULL);
    PEX_GEN6_DESIGN_ASSERT(ibuf_atom_ptr != NULL);
    KRB_ATOM_NODE* const pad = pad_atom;
    KRB_ATOM_NODE** const ibuf = ibuf_atom_ptr;
    KRB_ATOM_NODE** const obuf = obuf_atom_ptr;
    if (pex_debug) pex_debug_printf("         ::load_positive_buffers");
    bool neg_out = false;
    *obuf = output_buffer_of_pad(pad, &neg_out);
    KRB_ATOM_NODE* neg = nullptr;
    // The port type cannot show the negative pad of a pseudo-differential pair.
    // get_pseudo_diff_negative_pad starts from either pad, reaches the shared driver and yields
    // the pair's negative pad; if that is the pad itself, this is the negative half.
    if (!neg_out && get_pseudo_diff_negative_pad(pad, &neg, nullptr, nullptr) && neg == pad) neg_out = true;
    bool neg_in = false;
    *ibuf = input_buffer_of_pad(pad, &neg_in);
    if (*ibuf != nullptr && *obuf != nullptr && neg_in != neg_out)
        pex_debug_printf("WARNING: PEX_GEN6::load_positive_buffers: IO pad state inconsistent!");
    return !neg_in && !neg_out;
}

// The path runs from the pad to its output buffer, the driver of that buffer's data input, the
// driver's negative output, the second buffer and its pad. The output pointers may be null and are
// written only on success, so callers must initialise their variables.
bool PEX_GEN6::get_pseudo_diff_negative_pad(KRB_ATOM_NODE* pad_atom, KRB_ATOM_NODE** neg_pad_out,
                                            KRB_ATOM_NODE** neg_obuf_out, KRB_ATOM_NODE** driver_out)
{
    PEX_GEN6_DESIGN_ASSERT(pad_atom->is_io_pad());
    KRB_ATOM_NODE* const pad = pad_atom;
    KRB_ATOM_NODE* obuf = output_buffer_of_pad(pad, nullptr);
    if (obuf == nullptr) return false;
    PEX_GEN6_DESIGN_ASSERT(obuf->is_io_obuf());
    if (pad_of_buffer(obuf, false) != nullptr) return false;
    KRB_ATOM_NODE* driver = pex_gen6_design_driver(obuf, PEX_GEN6_DESIGN_OBUF_DATA_IN);
    if (driver == nullptr || !driver->is_pseudo_diff_out()) return false;
    KRB_ATOM_NODE* neg_obuf = pex_gen6_design_first_fanout(driver, PEX_GEN6_DESIGN_PSEUDO_DIFF_NEG_OUT);
    // Once a pseudo-differential driver is found, the rest of the negative path is taken for
    // granted: a driver without a negative buffer or pad stops here rather than being treated as
    // single-ended.
    PEX_GEN6_DESIGN_ASSERT(neg_obuf && neg_obuf->is_io_obuf());
    KRB_ATOM_NODE* neg_pad = pad_of_buffer(neg_obuf, true);
    PEX_GEN6_DESIGN_ASSERT(neg_pad && neg_pad->is_io_pad());
    if (neg_pad_out != nullptr) *neg_pad_out = neg_pad;
    if (neg_obuf_out != nullptr) *neg_obuf_out = neg_obuf;
    if (driver_out != nullptr) *driver_out = driver;
    return true;
}

// ---- the scan and the clusters -------------------------------------------------

void PEX_GEN6::scan_netlist_for_io_atoms()
{
    // The scan fills these containers and clears none of them, so it expects to run once per
    // module; left-over entries from an earlier run would mix old atoms with new ones.
    PEX_GEN6_DESIGN_ASSERT(m_pad_atom_hash.empty());
    PEX_GEN6_DESIGN_ASSERT(m_uib_pad_atom_hash.empty());
    PEX_GEN6_DESIGN_ASSERT(m_unclustered_io_atom_hash.empty());
    PEX_GEN6_DESIGN_ASSERT(m_unclustered_uib_io_atom_hash.empty());
    PEX_GEN6_DESIGN_ASSERT(m_obuf_to_dca_map.empty());
    PEX_GEN6_DESIGN_ASSERT(m_hps_pads_set.empty());
    PEX_GEN6_DESIGN_ASSERT(m_esram_pads_set.empty());
    PEX_GEN6_DESIGN_ASSERT(m_uib_pads_set.empty());
    if (pex_debug) pex_debug_printf("   PEX_GEN6::scan_netlist_for_io_atoms");
    if (m_atom_netlist == nullptr) return;
    for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr || !pex_gen6_design_is_io_atom(atom)) continue;
        const int id = atom->get_id();
        // is_uib_pad is true for pads alone, so the buffers behind a UIB pad go to the ordinary
        // map. add_atom_cell_to_cluster therefore looks in both.
        const bool uib = is_uib_pad(atom);
        if (uib) m_unclustered_uib_io_atom_hash[id] = atom;
        else m_unclustered_io_atom_hash[id] = atom;
        if (atom->is_io_pad()) {
            if (uib) {
                // UIB pads stay out of m_pad_atom_hash. The main loop of create_design then does
                // not give them an ordinary cluster, and its pad count does not include them.
                m_uib_pad_atom_hash[id] = atom;
            } else {
                m_pad_atom_hash[id] = atom;
                if (is_hps_pad(atom)) m_hps_pads_set.insert(atom);
                if (is_uib_refclk_pad(atom)) m_uib_pads_set.insert(atom);
                if (is_esram_refclk_pad(atom)) m_esram_pads_set.insert(atom);
            }
        }
        if (pex_debug) {
            const ZUD_LOCATION* loc = placed_or_constrained_location(atom);
            if (loc != nullptr)
                pex_debug_printf("      %s  %s", atom_to_string(atom).c_str(), loc->name().c_str());
            else
                pex_debug_printf("      %s  NO LOCATION", atom_to_string(atom).c_str());
        }
    }
}

// ---- pad patterns ------------------------------------------------------------------

bool PEX::is_hps_peripheral_atom(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    for (int p = 0; p < KRB_HPS_PERIPHERAL_COUNT; ++p)
        if (krb_is_hps_peripheral(atom, static_cast<KRB_HPS_PERIPHERAL>(p))) return true;
    return false;
}

bool PEX_GEN6::is_uib_pad(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr || !atom->is_io_pad()) return false;
    // The receiving side is looked at first; the driver is used only when the pad feeds nothing. A
    // bidirectional pad is thus judged by its input buffer alone.
    KRB_ATOM_NODE* buffer = pex_gen6_design_first_fanout(atom, DB_PAD_OUT);
    if (buffer == nullptr) buffer = pex_gen6_design_driver(atom, DB_PAD_IN);
    if (buffer == nullptr) return false;
    if (buffer->is_io_ibuf()) {
        const KRB_ATOM_OTERM* out = buffer->get_output_term_by_type(PEX_GEN6_DESIGN_IBUF_OUT, 0);
        if (out == nullptr) return false;
        for (const KRB_ATOM_ITERM* load : out->fanout())
            if (krb_is_uib_io_phy(load->get_node())) return true;
        return false;
    }
    return buffer->is_io_obuf() && krb_is_uib_io_phy(pex_gen6_design_driver(buffer, PEX_GEN6_DESIGN_OBUF_DATA_IN));
}

bool PEX_GEN6::is_hps_pad(const KRB_ATOM_NODE* pad) const
{
    bool hps = false;
    const KRB_ATOM_NODE* obuf = pex_gen6_design_driver(pad, DB_PAD_IN);
    if (obuf != nullptr && obuf->is_io_obuf()) {
        // On the output side either the data or the output-enable driver is enough. The input side
        // decides only if this fails, and there just the first load of the buffer counts.
        hps = PEX::is_hps_peripheral_atom(pex_gen6_design_driver(obuf, PEX_GEN6_DESIGN_OBUF_DATA_IN)) ||
              PEX::is_hps_peripheral_atom(pex_gen6_design_driver(obuf, PEX_GEN6_DESIGN_OBUF_OE));
    }
    const KRB_ATOM_NODE* ibuf = pex_gen6_design_first_fanout(pad, DB_PAD_OUT);
    if (!hps && ibuf != nullptr && ibuf->is_io_ibuf())
        return PEX::is_hps_peripheral_atom(pex_gen6_design_first_fanout(ibuf, PEX_GEN6_DESIGN_IBUF_OUT));
    return hps;
}

// Besides testing, this method has an effect: it can set integer data on the input buffer. A call
// made only to ask the question may therefore change the design.
bool PEX_GEN6::is_esram_refclk_pad(const KRB_ATOM_NODE* pad)
{
    KRB_ATOM_NODE* ibuf = pex_gen6_design_first_fanout(pad, DB_PAD_OUT);
    if (ibuf == nullptr || !ibuf->is_io_ibuf()) return false;
    const KRB_ATOM_NODE* pll = pex_gen6_design_first_fanout(ibuf, PEX_GEN6_DESIGN_IBUF_OUT);
    if (pll == nullptr || !pll->is_iopll()) return false;
    const KRB_ATOM_OTERM* clock = pll->get_output_term_by_type(PEX_GEN6_DESIGN_PLL_OUT, 4);
    bool esram = false;
    if (clock != nullptr)
        for (const KRB_ATOM_ITERM* load : clock->fanout()) {
            esram = krb_is_esram(load->get_node());
            break;
        }
    // With refclk_input_buffer_fix on, a buffer whose PLL does not feed an ESRAM is left alone.
    // With it off, the buffer data is set for the IOPLL in either case, and the return value still
    // tells whether an ESRAM was found.
    if (refclk_input_buffer_fix && !esram) return false;
    if (ibuf->is_modifiable() && lof_current_interface() != nullptr)
        lof_current_interface()->set_int_data(ibuf, static_cast<LOF_INT_DATA_ENUM>(256), 2);
    return esram;
}

// The path runs from the pad through the input buffer, a PLL reference clock, PLL output 0 and a
// CPA to a PHY reference clock. The PLLs on the buffer are tried in turn, while each PLL is
// followed to a single CPA.
bool PEX_GEN6::is_uib_refclk_pad(const KRB_ATOM_NODE* pad) const
{
    const KRB_ATOM_NODE* ibuf = HEP_ATOM_UTIL::get_atom_via_atom_oterm(pad, DB_PAD_OUT, 0, nullptr, KRB_TRAVERSE::HIERARCHICAL);
    if (ibuf == nullptr || !ibuf->is_io_ibuf()) return false;
    std::vector<KRB_ATOM_NODE*> plls;
    HEP_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(ibuf, PEX_GEN6_DESIGN_IBUF_OUT, DB_PLL_REFCLK,
                                                       KRB_ATOM_BASIC_TYPE_PLL, plls, KRB_TRAVERSE::HIERARCHICAL);
    const DB_OUTPUT_PORT_TYPE cpa_out = static_cast<DB_OUTPUT_PORT_TYPE>(is_special_device() ? 680 : 12696);
    for (const KRB_ATOM_NODE* pll : plls) {
        if (!pll->is_pll()) continue;
        const KRB_ATOM_NODE* cpa =
            HEP_ATOM_UTIL::get_atom_via_atom_oterm(pll, PEX_GEN6_DESIGN_PLL_OUT, 0, nullptr, KRB_TRAVERSE::HIERARCHICAL);
        if (cpa == nullptr || !krb_is_cpa(cpa)) continue;
        std::vector<KRB_ATOM_NODE*> phys;
        // Any atom on the PHY's reference-clock input; the PHY test picks.
        HEP_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(cpa, cpa_out, PEX_GEN6_DESIGN_UIB_PHY_REFCLK, -1, phys,
                                                           KRB_TRAVERSE::HIERARCHICAL);
        for (const KRB_ATOM_NODE* phy : phys)
            if (krb_is_uib_io_phy(phy)) return true;
    }
    return false;
}

// A skipped pad still gives true. The pad is not entered in m_pad_atom_id_to_cell_hash, and
// skipped_pad_count is shared with ordinary pads; create_design compares both numbers before it
// comes to UIB pads, so this must stay after that comparison.
bool PEX_GEN6::cluster_uib_pad_atom(KRB_ATOM_NODE* pad_atom)
{
    PEX_GEN6_DESIGN_ASSERT(m_zud_design);
    PEX_GEN6_DESIGN_ASSERT(pad_atom != NULL && pad_atom->is_io_pad());
    KRB_ATOM_NODE* ibuf = nullptr;
    KRB_ATOM_NODE* obuf = nullptr;
    if (!load_positive_buffers(pad_atom, &ibuf, &obuf))
        ++skipped_pad_count;
    else
        create_uib_io_cluster_cell(pad_atom, ibuf, obuf);
    return true;
}

// A UIB cluster gets no GPIO or I/O standard requirement here, in contrast to
// create_io_cluster_cell. The capacity check finds UIB_MSTACK on it and counts its pads as
// uib_mstack.
ZUD_CELL* PEX_GEN6::create_uib_io_cluster_cell(KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf)
{
    bool differential = false;
    ZUD_CELL* io_cluster = create_cluster_cell_with_buffers(pad, ibuf, obuf, differential);
    // A UIB pad may only go to a memory stack.
    io_cluster->add_requirement(ZUD_REQUIREMENT(UIB_MSTACK, ZUD_VAL(), 1, 0));
    return io_cluster;
}

bool PEX_GEN6::cluster_pad_atom(KRB_ATOM_NODE* pad_atom)
{
    PEX_GEN6_DESIGN_ASSERT(m_zud_design);
    PEX_GEN6_DESIGN_ASSERT(pad_atom != NULL && pad_atom->is_io_pad());
    KRB_ATOM_NODE* const pad = pad_atom;
    KRB_ATOM_NODE* ibuf = nullptr;
    KRB_ATOM_NODE* obuf = nullptr;
    // A negative pad is not lost: the cluster of its positive partner takes it in. The count lets
    // create_design tell such pads from pads that were missed.
    if (!load_positive_buffers(pad, &ibuf, &obuf))
        ++skipped_pad_count;
    else
        create_io_cluster_cell(pad, ibuf, obuf);
    return true;
}

ZUD_CELL* PEX_GEN6::create_cluster_cell_with_buffers(KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf,
                                                     bool& differential)
{
    PEX_GEN6_DESIGN_ASSERT(pad && pad->is_io_pad());
    ZUD_CELL* io_cluster = create_cell(IO_CLUSTER, HEP_ATOM_IO::get_user_pin_name(pad) + "~CLUSTER");
    PEX_GEN6_DESIGN_ASSERT(io_cluster);
    add_atom_cell_to_cluster(io_cluster, pad);
    ZUD_CELL* neg_in = nullptr;
    ZUD_CELL* neg_out = nullptr;
    // A buffer that already went into another pad's cluster gets no pair
    // of its own here: the shape is reported by the design step.
    if (ibuf != nullptr) {
        const bool own = add_atom_cell_to_cluster(io_cluster, ibuf) != nullptr;
        io_cluster->add_requirement(ZUD_REQUIREMENT(TYPE, ZUD_VAL(IO_INPUT_BUFFER), 1, 0));
        if (own) neg_in = add_differential_input_pad(io_cluster, pad, ibuf);
    }
    if (obuf != nullptr) {
        const bool own = add_atom_cell_to_cluster(io_cluster, obuf) != nullptr;
        io_cluster->add_requirement(ZUD_REQUIREMENT(TYPE, ZUD_VAL(IO_OUTPUT_BUFFER), 1, 0));
        if (own) neg_out = add_differential_output_pad(io_cluster, pad, obuf);
        // The case of a true pair at the input with a single-ended output:
        // add_differential_output_pad found no negative pad and so set no positive mark, which
        // leaves it to this call.
        if (neg_out == nullptr && neg_in != nullptr) mark_positive_output_buffer(obuf);
    }
    // Input and output of a bidirectional pair must name the same negative pad. The output step
    // returns the cell the input step made, so equal pointers mean one pair and different ones
    // mean three pads in a cluster.
    if (neg_in != nullptr && neg_out != nullptr && neg_in != neg_out)
        PEX_GEN6_DESIGN_ERROR("Found more than one negative pad associated with an IO_CLUSTER");
    differential = neg_in != nullptr || neg_out != nullptr;
    return io_cluster;
}

ZUD_CELL* PEX_GEN6::create_io_cluster_cell(KRB_ATOM_NODE* pad_atom, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf)
{
    KRB_ATOM_NODE* const pad = pad_atom;
    bool differential = false;
    ZUD_CELL* io_cluster = create_cluster_cell_with_buffers(pad, ibuf, obuf, differential);
    // create_design compares the size of this map with the number of pads; a pad that is neither
    // entered nor skipped makes the two differ.
    m_pad_atom_id_to_cell_hash[pad->get_id()] = io_cluster;
    if (!differential) io_cluster->add_requirement(ZUD_REQUIREMENT(SE_IO, ZUD_VAL(), 1, 0));

    add_io_standard_requirements(io_cluster, pad, ibuf);
    add_bonded_pad_requirement(io_cluster, pad);
    add_programming_pad_requirement(io_cluster, pad);
    add_jtag_requirements(io_cluster, pad);
    add_hps_requirements(io_cluster, pad);
    add_esram_refclk_requirement(io_cluster, pad);
    add_uib_refclk_requirement(io_cluster, pad);
    add_3v_io_requirement(io_cluster, pad);

    // The GPIO fallback has to come after all the helpers above, since it looks at the
    // requirements they left. A pin with no special kind becomes GPIO; if this ran earlier, a JTAG
    // pin would be given GPIO too.
    const ZUD_SYMBOL special[] = {PROGRAMMING_PAD, JTAG_PAD, HPS_IO, PLOVA_3VIO, ESRAM_REFCLK, UIB_REFCLK};
    if (std::none_of(std::begin(special), std::end(special),
                     [&](ZUD_SYMBOL s) { return io_cluster->has_requirement(s, ZUD_VAL()); })) {
        io_cluster->add_requirement(ZUD_REQUIREMENT(GPIO, ZUD_VAL(), 1, 0));
        io_cluster->add_requirement(ZUD_REQUIREMENT(IO_FUNCTION, ZUD_VAL(GPIO), 1, 0));
    }
    return io_cluster;
}

// Claims an atom for a cell: it is taken out of the unclustered map it was in, so a second claim
// finds it in neither and fails. The result is null then, and callers must allow for it. What is
// left in the ordinary map at the end is what validate_design looks at.
ZUD_CELL* PEX_GEN6::add_atom_cell_to_cluster(ZUD_CELL* parent_cell, KRB_ATOM_NODE* atom)
{
    PEX_GEN6_DESIGN_ASSERT(parent_cell);
    PEX_GEN6_DESIGN_ASSERT(atom);
    const int kind = atom->get_default_dev_element();
    if (kind == 0 || !is_clusterable_element(static_cast<unsigned>(kind)))
        PEX_GEN6_DESIGN_ERROR("Unrecognized subblk of a composite IO");
    // An atom that already went into a cell (one buffer shared by two pads)
    // is a shape the placer cannot take: it is reported with the design
    // step's error instead of being placed twice.
    auto it = m_unclustered_io_atom_hash.find(atom->get_id());
    if (it != m_unclustered_io_atom_hash.end()) {
        m_unclustered_io_atom_hash.erase(it);
    } else {
        auto uib = m_unclustered_uib_io_atom_hash.find(atom->get_id());
        if (uib == m_unclustered_uib_io_atom_hash.end()) {
            pex_debug_printf("Error: couldn't cluster I/O atom %d into a cell. (Maybe atom has already been processed?)",
                             atom->get_id());
            if (std::find(m_unsupported_io_atoms.begin(), m_unsupported_io_atoms.end(), atom) ==
                m_unsupported_io_atoms.end())
                m_unsupported_io_atoms.push_back(atom);
            return nullptr;
        }
        m_unclustered_uib_io_atom_hash.erase(uib);
    }
    ZUD_SYMBOL symbol;
    ZUD_CELL* cell = create_cell(PEX::dev_element_symbol(symbol, static_cast<std::uint16_t>(kind)), atom);
    PEX_GEN6_DESIGN_ASSERT(cell);
    if (atom->is_io_pad()) cell->set_name(HEP_ATOM_IO::get_user_pin_name(atom));
    if (krb_is_modal(atom) && atom->get_mode() > 1 && !atom->is_ff())
        PEX_GEN6_DESIGN_ERROR("TODO: Support for non-default impl modes doesn't exist yet.");
    parent_cell->add_child(cell);
    if (atom->is_pin()) cell->add_module(this);
    return cell;
}

ZUD_CELL* PEX_GEN6::add_differential_input_pad(ZUD_CELL* cluster, KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf)
{
    if (pad != pad_of_buffer(ibuf, true))
        PEX_GEN6_DESIGN_ERROR("pad_atom == m_hep_atom_io->get_pad_from_buffer(ibuf_atom, true)");
    KRB_ATOM_NODE* neg = pad_of_buffer(ibuf, false);
    if (neg == nullptr) return nullptr;
    ZUD_CELL* neg_pad_cell = add_atom_cell_to_cluster(cluster, neg);
    // Null means the pad was already claimed, and the refusal was recorded in
    // m_unsupported_io_atoms. With an empty list the failure has another cause and is an internal
    // error; otherwise create_design posts the user error later.
    if (neg_pad_cell == nullptr) {
        if (m_unsupported_io_atoms.empty()) PEX_GEN6_DESIGN_ERROR("neg_pad_cell");
        return nullptr;
    }
    neg_pad_cell->add_requirement(ZUD_REQUIREMENT(NEGATIVE_PAD, ZUD_VAL(), 1, 0));
    cluster->add_requirement(ZUD_REQUIREMENT(DIFF_IO_IN, ZUD_VAL(), 1, 0));
    return neg_pad_cell;
}

ZUD_CELL* PEX_GEN6::add_differential_output_pad(ZUD_CELL* cluster, KRB_ATOM_NODE* pad, KRB_ATOM_NODE* obuf)
{
    if (pad != pad_of_buffer(obuf, true))
        PEX_GEN6_DESIGN_ERROR("pad_atom == m_hep_atom_io->get_pad_from_buffer(obuf_atom, true)");
    KRB_ATOM_NODE* neg = pad_of_buffer(obuf, false);
    KRB_ATOM_NODE* neg_obuf = nullptr;
    KRB_ATOM_NODE* driver = nullptr;
    // The pseudo-differential search runs only when the inverted output leads to no pad, so a true
    // pair wins. If the search fails too, neg stays null and the output is single-ended.
    const bool pseudo = neg == nullptr && get_pseudo_diff_negative_pad(pad, &neg, &neg_obuf, &driver);
    if (pseudo && pad == neg) PEX_GEN6_DESIGN_ERROR("pad_atom != neg_pad_atom");
    if (neg == nullptr) return nullptr;
    // On a bidirectional pair the input step has already made this cell and marked it negative.
    // Adding the atom again would be refused as a second claim and reported as unsupported.
    ZUD_CELL* neg_cell = get_zud_cell_for_atom(neg);
    if (neg_cell == nullptr) {
        neg_cell = add_atom_cell_to_cluster(cluster, neg);
        if (neg_cell == nullptr) {
            if (m_unsupported_io_atoms.empty()) PEX_GEN6_DESIGN_ERROR("neg_pad_cell");
            return nullptr;
        }
        neg_cell->add_requirement(ZUD_REQUIREMENT(NEGATIVE_PAD, ZUD_VAL(), 1, 0));
    }
    if (pseudo) {
        // The driver and the second buffer belong to the pair, so they join this cluster. Their
        // own pad is skipped in the main loop, and no cluster of its own would take them in.
        add_atom_cell_to_cluster(cluster, driver);
        cluster->add_requirement(ZUD_REQUIREMENT(PSEUDO_DIFF_IO_OUT, ZUD_VAL(), 1, 0));
        if (ZUD_CELL* neg_obuf_cell = add_atom_cell_to_cluster(cluster, neg_obuf))
            neg_obuf_cell->add_requirement(ZUD_REQUIREMENT(NEGATIVE_OBUF, ZUD_VAL(), 1, 0));
    } else {
        if (ZUD_CELL* obuf_cell = get_zud_cell_for_atom(obuf))
            obuf_cell->add_requirement(ZUD_REQUIREMENT(POSITIVE_OBUF, ZUD_VAL(), 1, 0));
        cluster->add_requirement(ZUD_REQUIREMENT(DIFF_IO_OUT, ZUD_VAL(), 1, 0));
    }
    return neg_cell;
}

// The mark is set only when input port 570 is in use and has a source. The buffer needs its cell
// already, so it has to be clustered before this call.
void PEX_GEN6::mark_positive_output_buffer(KRB_ATOM_NODE* obuf)
{
    const KRB_ATOM_ITERM* in = obuf->get_input_term_by_type(PEX_GEN6_DESIGN_OBUF_570, 0);
    if (in == nullptr || !in->is_used() || in->get_source() == nullptr) return;
    if (ZUD_CELL* cell = get_zud_cell_for_atom(obuf))
        cell->add_requirement(ZUD_REQUIREMENT(POSITIVE_OBUF, ZUD_VAL(), 1, 0));
}

// ---- AIB 3VIO cells -------------------------------------------------------------

void PEX_GEN6::create_aib_3vio_design_cells()
{
    // The device model sets this flag when it finds a bonded 3V cluster behind an AIB, so the
    // device has to be built before the design. Without such a cluster the AIB location has no
    // nodes for the links below.
    if (!m_has_aib_3vio) return;
    ZUD_CELL* aib = create_cell(AIB_3VIO, "AIB_3VIO");
    PEX_GEN6_DESIGN_ASSERT(aib);
    // Keyed by the atom that drives the output enable. Buffers driven by atoms 12, 12 and 40 give
    // two AIB_3VIO_OE cells and three links, while the device offers as many such locations as it
    // found output-enable ends.
    std::map<int, ZUD_CELL*> design_to_oe_map;
    const std::vector<ZUD_CELL*> clusters = m_zud_design->get_cells(IO_CLUSTER);
    for (ZUD_CELL* cluster : clusters) {
        if (!cluster->has_requirement(PLOVA_3VIO, ZUD_VAL())) continue;
        std::vector<ZUD_CELL*> children;
        cluster->get_children(children, IO_INPUT_BUFFER);
        for (ZUD_CELL* child : children) {
            const KRB_ATOM_NODE* ibuf = get_atom_from_zud_cell(child);
            const KRB_ATOM_OTERM* out = ibuf != nullptr ? ibuf->get_output_term_by_type(PEX_GEN6_DESIGN_IBUF_OUT, 0)
                                                         : nullptr;
            // An input buffer without loads gets no link, so it takes no share of the AIB_3VIO_IN
            // capacity.
            if (out != nullptr && out->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) > 0)
                ZUD_LINK::create(cluster, OPORT_BUFFEROUT, aib, AIB_3VIO_IN, 0);
        }
        children.clear();
        cluster->get_children(children, IO_OUTPUT_BUFFER);
        for (ZUD_CELL* child : children) {
            const KRB_ATOM_NODE* obuf = get_atom_from_zud_cell(child);
            if (obuf == nullptr) continue;
            if (pex_gen6_design_driver(obuf, PEX_GEN6_DESIGN_OBUF_DATA_IN) != nullptr)
                ZUD_LINK::create(aib, AIB_3VIO_OUT, cluster, IPORT_BUFFERIN, 0);
            KRB_ATOM_NODE* oe = pex_gen6_design_driver(obuf, PEX_GEN6_DESIGN_OBUF_OE);
            if (oe == nullptr) continue;
            if (design_to_oe_map.find(oe->get_id()) == design_to_oe_map.end()) {
                ZUD_CELL* oe_cell = create_cell(AIB_3VIO_OE, "AIB_3VIO_CELL~" + oe->get_string_hpath());
                if (oe_cell == nullptr) PEX_GEN6_DESIGN_ERROR("aib_3vio_oe");
                aib->add_child(oe_cell);
                design_to_oe_map[oe->get_id()] = oe_cell;
            }
            auto q = design_to_oe_map.find(oe->get_id());
            PEX_GEN6_DESIGN_ASSERT(q != design_to_oe_map.end());
            ZUD_LINK::create(q->second, AIB_3VIO_OE_OUT, cluster, IPORT_OUTPUT_ENABLE, 0);
        }
    }
}

// ---- pad cells of a cluster ---------------------------------------------------------

void PEX_GEN6::get_cluster_pad_cells(const ZUD_CELL* io_cluster_cell, ZUD_CELL** pos, ZUD_CELL** neg) const
{
    PEX_GEN6_DESIGN_ASSERT(io_cluster_cell->type() == IO_CLUSTER);
    std::vector<ZUD_CELL*> pads;
    io_cluster_cell->get_descendants(pads, IO_PAD);
    ZUD_CELL* p = pads.empty() ? nullptr : pads.front();
    ZUD_CELL* n = nullptr;
    // A lone pad is taken as the positive one without looking at its requirement. With two or
    // more, each pad overwrites p or n: for a negative pad B listed before A, p starts as B and
    // ends as A, and n becomes B.
    if (pads.size() >= 2)
        for (ZUD_CELL* pad : pads) (pad->has_requirement(NEGATIVE_PAD, ZUD_VAL()) ? n : p) = pad;
    if (pos != nullptr) *pos = p;
    if (neg != nullptr) *neg = n;
}

ZUD_CELL* PEX_GEN6::get_positive_pad_cell(const ZUD_CELL* io_cluster_cell) const
{
    ZUD_CELL* pos = nullptr;
    get_cluster_pad_cells(io_cluster_cell, &pos, nullptr);
    // Covers a cluster whose pads are all marked negative, where the first pad would otherwise be
    // handed out as the positive one. An empty cluster gives null without an error.
    if (pos != nullptr && pos->has_requirement(NEGATIVE_PAD, ZUD_VAL()))
        PEX_GEN6_DESIGN_ERROR("Couldn't lookup positive pad cell from an IO_CLUSTER cell");
    return pos;
}

// ---- the steps ------------------------------------------------------------------------

int PEX_GEN6::design_family() const
{
    const DEV_BASIC_INFO* basic = basic_info();
    return basic != nullptr ? static_cast<int>(basic->get_family_enum()) : static_cast<int>(m_family);
}

// The order matters: the scan fills the pad map, then the clusters are made, the bank steps run,
// the counts are compared, and the AIB and UIB cells come last. A false return means either that
// unsupported shapes were posted as a user error or that a bank step failed.
bool PEX_GEN6::create_design()
{
    read_framework_settings();
    GEN_PROFILER profiler("PEX", "PEX_GEN6::create_design");
    // A second run on the same module would find the clusters of the first and stops here.
    PEX_GEN6_DESIGN_ASSERT(m_pad_atom_id_to_cell_hash.size() == 0);
    PEX_GEN6_DESIGN_ASSERT(m_zud_design != 0);
    m_unsupported_io_atoms.clear();
    scan_netlist_for_io_atoms();
    // Pads are clustered in atom-id order, so cell order does not depend on
    // the hash map.
    std::vector<std::pair<int, KRB_ATOM_NODE*>> pads(m_pad_atom_hash.begin(), m_pad_atom_hash.end());
    std::sort(pads.begin(), pads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool ok = true;
    for (const auto& entry : pads) {
        if (!ok) break;
        ok = ok && cluster_pad_atom(entry.second);
    }
    // If the assignments cannot be read, the bank requirements are not created, since the && stops
    // at the first false.
    const bool banks = read_bank_vccio_assignments() && create_pad_bank_requirements();
    bool result = ok && banks;
    zud_directive_type2bool_set(m_zud_design, ZUD_PLACER::ONLY_CHECK_MODULE_ON_COMMIT, IO_PAD);
    zud_directive_type2bool_set(m_zud_design, ZUD_PLACER::PLACE_CHILDREN_RECURSIVELY, IO_CLUSTER);
    // Tested before result, so refused atoms are reported to the user even when a bank step has
    // failed as well.
    if (!m_unsupported_io_atoms.empty()) {
        pex_gen6_design_post_unsupported(m_unsupported_io_atoms, design_family());
        return false;
    }
    if (!result) return false;

    pex_debug_printf("Identified %d pads; clustered %d and skipped %d", static_cast<int>(m_pad_atom_hash.size()),
                     static_cast<int>(m_pad_atom_id_to_cell_hash.size()), static_cast<int>(skipped_pad_count));
    std::map<std::string, int> tally;
    for (const auto& entry : pads) {
        if (m_pad_atom_id_to_cell_hash.count(entry.first) == 0) {
            pex_debug_printf("\tDidn't cluster atom id %d (%s)", entry.first, get_atom_name(entry.second).c_str());
            continue;
        }
        const ZUD_CELL* cell = get_zud_cell_for_atom(entry.second);
        const ZUD_CELL* cluster = cell != nullptr ? cell->ancestor(IO_CLUSTER) : nullptr;
        const ZUD_REQUIREMENT* vccio = cluster != nullptr ? cluster->requirement(VCCIO) : nullptr;
        if (vccio != nullptr) ++tally[vccio->value().to_string()];
    }
    // A pad that is neither clustered nor the negative half of a pair is a
    // configuration the clustering does not take: every such pad is named.
    if (m_pad_atom_hash.size() != skipped_pad_count + m_pad_atom_id_to_cell_hash.size()) {
        for (const auto& entry : pads) {
            if (m_pad_atom_id_to_cell_hash.count(entry.first) != 0) continue;
            // A skipped negative pad has its cell in its partner's cluster and is passed over.
            // With 10 pads, 6 clusters and 3 skipped the sum is 9, and the pad left without any
            // cell is the one named.
            if (get_zud_cell_for_atom(entry.second) != nullptr) continue;
            m_unsupported_io_atoms.push_back(entry.second);
        }
        // The counts differ but no pad lacks a cell, so there is nothing to name and only an
        // internal error is left.
        if (m_unsupported_io_atoms.empty())
            PEX_GEN6_DESIGN_ERROR(
                "This design contains an I/O hardware configuration that is not currently supported by Veltrim Corvo");
    } else {
        pex_debug_printf("Summary of VCCIO pads:");
        pex_debug_printf("%10s %4s", "voltage", "#");
        for (const auto& [voltage, count] : tally) pex_debug_printf("%10s %4d", voltage.c_str(), count);
    }
    if (!m_unsupported_io_atoms.empty()) {
        pex_gen6_design_post_unsupported(m_unsupported_io_atoms, design_family());
        return false;
    }

    if (pex_gen6_design_family_has_aib(m_family)) {
        if (enable_korvel_3vio) create_aib_3vio_design_cells();
        if (enable_uib_io) {
            pex_debug_printf("UIB IO CLUSTERING !\n");
            for (const auto& [id, pad] : std::map<int, KRB_ATOM_NODE*>(m_uib_pad_atom_hash.begin(), m_uib_pad_atom_hash.end()))
                cluster_uib_pad_atom(pad);
        }
    }
    return result;
}

// Checks what add_atom_cell_to_cluster left over, so it belongs after create_design. UIB pads are
// kept in a map of their own and are not looked at here.
bool PEX_GEN6::validate_design()
{
    // The setting is read on the first call and kept for the life of the process; a later change
    // of it has no effect.
    static const bool skip = cfg_is_on("pex_skip_validate_design", false);
    if (skip) return true;
    if (m_unclustered_io_atom_hash.empty()) return true;
    std::vector<std::pair<int, KRB_ATOM_NODE*>> atoms(m_unclustered_io_atom_hash.begin(),
                                                      m_unclustered_io_atom_hash.end());
    std::sort(atoms.begin(), atoms.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<KRB_ATOM_NODE*> unclustered;
    for (const auto& [id, atom] : atoms) {
        // Being left in the map is not enough to fail: the design is asked by atom id as well, and
        // an atom that has a cell there is passed over.
        if (m_zud_design != nullptr && m_zud_design->get_cell_by_payload(id) != nullptr) continue;
        pex_debug_printf("\t %s", atom_to_string(atom).c_str());
        unclustered.push_back(atom);
    }
    if (unclustered.empty()) return true;
    const int count = static_cast<int>(unclustered.size());
    pex_debug_printf("PEX_GEN6::create_design: Finished with %d unclustered I/O atoms:", count);
    pex_gen6_design_post_unsupported(unclustered, design_family());
    return false;
}
