/*
 * Gives the top-level ports of an atom netlist the pads and buffers they need, or a virtual I/O
 * cell where the user asked for one, and tidies the logic around the buffers. work() drives it: it
 * first repairs bidirectional connections at black boxes, then handles the ports by direction,
 * absorbs constants and inverters in front of output buffers, and removes buffers that lead
 * nowhere. The port steps flag what they keep with INSERT_MARK, and the removal step reads that
 * flag, so their order matters. Wire-LUTs next to the buffers come last and are optional. The
 * netlist is edited in place through m_util and m_amu.
 */
#include "periph/pex/pex_insert_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_msgr.h"
#include "db_hep/hep_virtual_io_util.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_port_caps.h"
#include "db_krb_atom/krb_hier.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_ip.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_insert_util.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_wob.h"

#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* PEX_INSERT_OP_SOURCE = "periph/pex/pex_insert_op";
constexpr int PEX_INSERT_OP_BIT_INPUT = 4;
constexpr int PEX_INSERT_OP_BIT_OUTPUT = 5;
constexpr int PEX_INSERT_OP_BIT_BIDIR = 6;
constexpr int PEX_INSERT_OP_TOP_PARTITION_PIN_VARIABLE = 1099;
constexpr int PEX_INSERT_OP_IO_PARTITION_VARIABLE = 649;
constexpr int PEX_INSERT_OP_IO_PARTITION_VALUE = 155;
// The stems also serve to recognise wire-LUTs: pex_insert_op_is_wirelut searches names for them. A
// changed stem would make a netlist that already holds such cells get a second set.
constexpr const char* PEX_INSERT_OP_OBUF_STEM = "pex_inserted_obuf_wirelut_";
constexpr const char* PEX_INSERT_OP_IBUF_STEM = "pex_inserted_ibuf_wirelut_";
// Input port type of a PLL's reference clock that must see the input
// buffer directly.
constexpr int PEX_INSERT_OP_PLL_DIRECT_INPUT = 3156;
// Input port type of an I/O PLL whose driver's I/O belongs to the PLL's
// partition.
constexpr int PEX_INSERT_OP_IOPLL_PARTITION_INPUT = 10605;

bool pex_insert_op_test_bit(const KRB_ATOM_NODE* atom, int bit)
{
    // A bit that is not legal for this kind of atom counts as clear and is not read.
    return atom->bit_is_legal(bit) && atom->test_bit(bit);
}

bool pex_insert_op_has_vio(const KRB_ATOM_NODE* atom)
{
    return HEP_VIRTUAL_IO_UTIL::has_user_vio_assignment(atom->get_instance_name());
}

// The virtual-I/O cell made for a port; the assignment that asked for it is
// used.
bool pex_insert_op_made_virtual(const ZAL_INSTANCE_NAME* port_name, const KRB_ATOM_NODE* cell)
{
    // Without a cell the port's step fails, and the assignment stays unmarked.
    if (cell == nullptr) return false;
    HEP_VIRTUAL_IO_UTIL::mark_user_vio_assignment_used(port_name);
    return true;
}

bool pex_insert_op_is_wirelut(const KRB_ATOM_NODE* atom, const char* stem)
{
    // Both tests are needed, as the stem could also appear in the name of an atom that is not a
    // LUT.
    return atom->is_lcell_comb() &&
           std::string(krb_get_unit_name(atom->get_string_hpath())).find(stem) != std::string::npos;
}

// Whether the atom belongs to an IP instance.
bool pex_insert_op_serves_ip(const KRB_ATOM_NODE* atom)
{
    // A missing atom or one without a name counts as not belonging to an IP, so callers may pass a
    // terminal's node unchecked.
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr && ZAL_IP::get_basic_ip_info(name, false).is_ip;
}

void pex_insert_op_mark(KRB_ATOM_NODE* atom)
{
    // remove_unconnected_io_buffers passes over atoms with this flag, which keeps the buffers of
    // handled ports in the netlist.
    if (atom != nullptr) atom->set_flags(PEX_INSERT_OP::INSERT_MARK);
}

// The name of a wire-LUT made at `oterm`: a name below the terminal's.
std::string pex_insert_op_wirelut_name(const KRB_ATOM_OTERM* oterm, const char* stem, int counter)
{
    // A terminal without a path of its own lends its node's path. For a terminal a|b and counter
    // 3, the OBUF stem gives a|b|pex_inserted_obuf_wirelut_3.
    const std::string& base = oterm->get_string_hpath().empty() ? oterm->get_node()->get_string_hpath()
                                                                 : oterm->get_string_hpath();
    return base + "|" + stem + std::to_string(counter);
}

// A pad without the buffer its direction needs: error 184018 naming the
// port in a sub-message; the port's step fails.
bool pex_insert_op_unsupported(const std::string& port_name)
{
    MSG_E* error = pex_msg_unsupported_io_configuration();
    error->add_msg(pex_make_error(184019, std::string("boundary port"), port_name));
    pex_post_message(error);
    // The constant result lets a port step report the error and fail in one return statement.
    return false;
}

} // namespace

#define PEX_IO_ASSERT(condition) PEX_ASSERT(condition, PEX_INSERT_OP_SOURCE)

// Reads the switches once, so a later change of the configuration does not reach this object,
// apart from the skip switch that work() reads itself. The helper is built only when both the
// netlist and the utility are given; without it work() stops at its assertion unless the skip
// switch is on.
PEX_INSERT_OP::PEX_INSERT_OP(std::uint32_t family, KRB_ATOM_NETLIST* netlist, LUZ_ATOM_MOD_UTILITY* amu,
                             bool logical)
{
    m_debug = cfg_is_on("pex_insert_op_debug", false);
    m_create_pads_in_partitions = cfg_is_on("pex_create_pads_in_partitions", true);
    m_remove_buf_for_virtual_io = cfg_is_on("pex_remove_buf_for_virtual_io", false);
    m_use_wxb_for_io_partition_placement = cfg_is_on("pex_use_wxb_for_io_partition_placement", true);
    // The two modes read different switches with opposite defaults: wire-LUTs are on for logical
    // use and off otherwise.
    if (logical) {
        m_insert_wireluts_at_obufs = cfg_is_on("logical_io_insert_wireluts_at_obufs", true);
        m_insert_wireluts_at_ibufs = cfg_is_on("logical_io_insert_wireluts_at_ibufs", true);
    } else {
        m_insert_wireluts_at_obufs = cfg_is_on("pex_insert_wireluts_at_obufs", false);
        m_insert_wireluts_at_ibufs = cfg_is_on("pex_insert_wireluts_at_ibufs", false);
    }
    pex_debug_printf("Initializing PEX_INSERT_OP (debug is %s)", m_debug ? "on" : "off");
    if (netlist != nullptr && amu != nullptr) {
        m_root_netlist = netlist;
        m_amu = amu;
        m_util = new PEX_INSERT_UTIL(family, amu, cfg_is_on("pex_insert_op_debug", false),
                                     m_create_pads_in_partitions);
        PEX_IO_ASSERT(m_util);
    }
}

PEX_INSERT_OP::~PEX_INSERT_OP()
{
    // Only the helper belongs to this object. The netlist and m_amu come from the caller and are
    // left alone.
    delete m_util;
    m_util = nullptr;
    m_root_netlist = nullptr;
}

bool PEX_INSERT_OP::work()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::work");
    // Comes before the assertion, so a skipped run succeeds even for an object built without a
    // netlist.
    if (cfg_is_on("pex_insert_op_skip", false)) return true;
    PEX_IO_ASSERT(m_util);
    // The && chain stops at the first step that fails. Order counts: the box inputs must exist
    // before the bidirectional connections can be completed, absorption has to see the output
    // buffers that make_io_atoms creates, and the removal of buffers depends on the marks set
    // there.
    const bool ok = add_missing_iterms_to_blackboxes() && fix_broken_bidir_connections_through_hierarchy() &&
                    fix_user_clkusr_port() && make_io_atoms() && absorb_constant_and_inverter_drivers() && mark_virtual_io_ports() &&
                    remove_unconnected_io_buffers();
    // The wire-LUT passes do not depend on ok and do not change it.
    if (m_insert_wireluts_at_obufs) insert_wireluts_at_obufs();
    if (m_insert_wireluts_at_ibufs) insert_wireluts_at_ibufs();
    return ok;
}

bool PEX_INSERT_OP::add_missing_iterms_to_blackboxes()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::add_missing_iterms_to_blackboxes");
    // The boxes are gathered first, so that no terminal is created while the netlist is being
    // walked.
    std::vector<KRB_ATOM_BLACKBOX*> boxes;
    for (KRB_ATOM_NODE* atom : m_root_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_box()) boxes.push_back(atom->cast_to_blackbox());
    for (KRB_ATOM_BLACKBOX* box : boxes) {
        KRB_ATOM_NETLIST* child = box->get_child_netlist();
        if (child == nullptr) continue;
        // For each bidirectional port inside a box, looks for the matching terminals on the box
        // itself. The output one must be there; a missing input one is created.
        for (KRB_ATOM_NODE* atom : child->nodes(KRB_TRAVERSE::LOCAL)) {
            if (!atom->is_port() || !pex_insert_op_test_bit(atom, PEX_INSERT_OP_BIT_BIDIR)) continue;
            // A port that is to become virtual needs no real connection through the hierarchy.
            if (pex_insert_op_has_vio(atom)) continue;
            KRB_ATOM_BOUNDARY_PORT* port = atom->cast_to_boundary_port();
            KRB_ATOM_ITERM* port_in = port->get_port_input();
            KRB_ATOM_OTERM* port_out = port->get_port_output();
            KRB_ATOM_OTERM* source_oterm = port_in != nullptr ? krb_hier_get_equivalent_oterm(port_in) : nullptr;
            if (source_oterm == nullptr) PEX_INTERNAL_ERROR("source_oterm", PEX_INSERT_OP_SOURCE);
            // The input terminal is already there, so nothing has to be added for this port.
            if (port_out != nullptr && krb_hier_get_equivalent_iterm(port_out) != nullptr) continue;
            pex_debug_printf("PEX_INSERT_OP(): Black box '%s' missing iterm for boundary port '%s'",
                             box->get_string_hpath().c_str(), port->get_string_hpath().c_str());
            KRB_ATOM_ITERM* iterm = box->create_input_term(DB_DATA_IN);
            iterm->set_usage_as(DB_DATA_IN);
            iterm->set_port_type(DB_DATA_IN);
            // Files the new input under the port's name together with the existing output. That
            // shared name is how fix_broken_bidir_connections_through_hierarchy gets from the
            // output to this input.
            box->set_port_by_name(port->get_port_name(), iterm, source_oterm);
        }
    }
    return true;
}

bool PEX_INSERT_OP::fix_broken_bidir_connections_through_hierarchy()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::fix_broken_bidir_connections_through_hierarchy");
    // Ports are listed before any of them is connected, which keeps the edits out of the
    // traversal.
    std::vector<KRB_ATOM_NODE*> ports;
    for (KRB_ATOM_NODE* atom : m_root_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_port() && pex_insert_op_test_bit(atom, PEX_INSERT_OP_BIT_BIDIR)) ports.push_back(atom);
    for (KRB_ATOM_NODE* atom : ports) {
        if (pex_insert_op_has_vio(atom)) continue;
        KRB_ATOM_BOUNDARY_PORT* port = atom->cast_to_boundary_port();
        KRB_ATOM_OTERM* bp_oterm = port->get_port_output();
        KRB_ATOM_ITERM* bp_iterm = port->get_port_input();
        PEX_IO_ASSERT(bp_oterm);
        PEX_IO_ASSERT(bp_iterm);
        KRB_ATOM_OTERM* source = bp_iterm->get_source(KRB_TRAVERSE::LOCAL);
        // Only a port driven directly by a box output is of interest. Other drivers, and ports
        // without one, are left as they are.
        if (source == nullptr || source->get_node() == nullptr || !source->get_node()->is_box()) continue;
        KRB_ATOM_BLACKBOX* box = source->get_node()->cast_to_blackbox();
        // The input and output halves of a bidirectional box port share a name, so the name of the
        // driving output finds the input. If output x of a box drives the port and input x has no
        // source, the port's output gets connected to input x.
        KRB_ATOM_ITERM* box_iterm = box->get_port_by_name(box->get_name(source));
        // An input that already has a source keeps it.
        if (box_iterm == nullptr || box_iterm->get_source(KRB_TRAVERSE::LOCAL) != nullptr) continue;
        pex_debug_printf("PEX_INSERT_OP(): Creating missing connection from '%s' to black box '%s'",
                         port->get_string_hpath().c_str(), box->get_string_hpath().c_str());
        bp_oterm->insert_fanout(box_iterm);
    }
    return true;
}

bool PEX_INSERT_OP::mark_virtual_io_ports()
{
    // Only the ports of the root netlist are visited, since those are the ones that can be
    // top-level pins. Atoms for which the bit is not legal are passed over.
    for (KRB_ATOM_NODE* atom : m_root_netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (atom->is_port() && pex_insert_op_has_vio(atom) && atom->bit_is_legal(KRB_ATOM_BITS_VIRTUAL_IO))
            atom->set_bit(KRB_ATOM_BITS_VIRTUAL_IO);
    return true;
}

// ---- top ports --------------------------------------------------------------------------------

bool PEX_INSERT_OP::make_io_atoms()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::make_io_atoms");
    PEX_IO_ASSERT(m_root_netlist);
    if (m_debug) {
        pex_debug_printf("Input and output buffers in the netlist before PEX_INSERT_OP()::make_io_atoms() processing:");
        dump_io_buffers(m_root_netlist);
        pex_debug_printf("%s", std::string(91, '-').c_str());
    }
    // A netlist that may not be changed counts as success, with its ports left untouched.
    if (!m_root_netlist->is_modifiable()) return true;
    // Handling a port adds pads and buffers to this same netlist, so the ports are listed
    // beforehand.
    std::vector<KRB_ATOM_NODE*> ports;
    for (KRB_ATOM_NODE* atom : m_root_netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!atom->is_port()) continue;
        KRB_ATOM_NODE* bp = atom->cast_to_boundary_port();
        PEX_IO_ASSERT(bp);
        ports.push_back(bp);
    }
    pex_debug_printf("PEX_INSERT_OP(): Found %d top level ports...", static_cast<int>(ports.size()));
    bool ok = true;
    for (KRB_ATOM_NODE* atom : ports) {
        PEX_IO_ASSERT(atom);
        PEX_IO_ASSERT(atom->is_port());
        if (m_debug) pex_debug_printf("PEX_INSERT_OP: processing top boundary port %s", atom->get_string_hpath().c_str());
        // The step stands left of && so that it runs even after an earlier port failed; with ok
        // first, one failure would skip the remaining ports. BIDIR is tested first, so a port that
        // also has another direction bit is still handled as bidirectional. A port with none of
        // the three bits is ignored.
        if (pex_insert_op_test_bit(atom, PEX_INSERT_OP_BIT_BIDIR)) ok = process_top_bp_bidir(atom) && ok;
        else if (pex_insert_op_test_bit(atom, PEX_INSERT_OP_BIT_OUTPUT)) ok = process_top_bp_output(atom) && ok;
        else if (pex_insert_op_test_bit(atom, PEX_INSERT_OP_BIT_INPUT)) ok = process_top_bp_input(atom) && ok;
    }
    if (m_debug) {
        pex_debug_printf("Input and output buffers in the netlist after PEX_INSERT_OP()::make_io_atoms() processing:");
        dump_io_buffers(m_root_netlist);
        pex_debug_printf("%s", std::string(90, '-').c_str());
    }
    return ok;
}

// Reads the partition option through the names collected for the port. No option, or one with
// another value, gives false.
bool PEX_INSERT_OP::wants_partition_placement_by_assignment(const KRB_ATOM_NODE* port)
{
    PEX_INAME_LIST names;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(port, names, false, true, true);
    HEP_MSGR msgr(0);
    const PEX_ENUM_OPTION* option =
        PEX_WOB::get_enum_assignment_for_atom(port, names, PEX_INSERT_OP_IO_PARTITION_VARIABLE, &msgr);
    return option != nullptr && option->get_value() == PEX_INSERT_OP_IO_PARTITION_VALUE;
}

// Tells whether a port's buffers should go down into the partition it serves instead of staying at
// the top. The answer comes either from the user's assignment or from a look at what the port
// connects to.
bool PEX_INSERT_OP::partition_placement_flag(KRB_ATOM_NODE* port, int direction) const
{
    // With the switch on, which is the default, the direction plays no part and the netlist is not
    // scanned.
    if (m_use_wxb_for_io_partition_placement) return wants_partition_placement_by_assignment(port);
    // The netlist scan: the port serves a partition's logic when it feeds
    // an I/O PLL's input 10605 or connects to an atom of an IP.
    KRB_ATOM_OTERM* out = port->get_output_term_by_type(DB_PORT_OUT, 0);
    KRB_ATOM_ITERM* in = port->get_input_term_by_type(DB_DATA_IN, 0);
    KRB_ATOM_OTERM* source = in != nullptr ? in->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    bool serves = false;
    // On the output side the driver decides, and on the input side below the loads do. A
    // bidirectional port is tested both ways, and one hit is enough.
    if (direction == PEX_INSERT_OP_BIT_OUTPUT || direction == PEX_INSERT_OP_BIT_BIDIR)
        serves = source != nullptr && pex_insert_op_serves_ip(source->get_node());
    if ((direction == PEX_INSERT_OP_BIT_INPUT || direction == PEX_INSERT_OP_BIT_BIDIR) && out != nullptr) {
        for (KRB_ATOM_ITERM* load : out->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
            KRB_ATOM_NODE* node = load->get_node();
            if (node == nullptr) continue;
            // The PLL input counts only for pure inputs. A bidirectional port that feeds it must
            // qualify through an IP.
            if (direction == PEX_INSERT_OP_BIT_INPUT && node->is_iopll() &&
                load->get_any_usage_as() == PEX_INSERT_OP_IOPLL_PARTITION_INPUT)
                serves = true;
            if (pex_insert_op_serves_ip(node)) serves = true;
        }
    }
    if (direction == PEX_INSERT_OP_BIT_BIDIR && pex_insert_op_serves_ip(port)) serves = true;
    return serves;
}

// Acts on which of pad and input buffer already exist: both are kept, a buffer alone gets a pad,
// and if neither exists both are created. A pad without a buffer is an error. Returns false when
// the port could not be completed.
bool PEX_INSERT_OP::process_top_bp_input(KRB_ATOM_NODE* bp)
{
    PEX_IO_ASSERT(bp);
    const std::string name = bp->get_string_hpath();
    if (m_debug) pex_debug_printf("process_top_bp_input(%d,%s)", bp->get_id(), name.c_str());
    KRB_ATOM_NODE* pad = m_util->get_destination_pad(bp);
    KRB_ATOM_NODE* ibuf = m_util->get_destination_ibuf(bp);
    if (pex_insert_op_has_vio(bp)) {
        // The buffer is removed first, because a port can become virtual only when nothing real is
        // attached to it. A pad is not removed.
        if (m_remove_buf_for_virtual_io && ibuf != nullptr) {
            m_util->remove_buffer(ibuf);
            ibuf = nullptr;
        }
        if (pad == nullptr && ibuf == nullptr) {
            const ZAL_INSTANCE_NAME* port_name = bp->get_instance_name();
            return pex_insert_op_made_virtual(port_name, m_util->create_virtual_input(bp));
        }
        // The virtual assignment cannot be honoured with a pad or buffer in place, so after the
        // message the port is handled as a real pin.
        pex_post_message(pex_msg_vio_to_pad_or_buf(name));
    }
    if (pad != nullptr && ibuf == nullptr) {
        pex_debug_printf("Illegal I/O configuration found BP->PAD->!iBUF (%s)", name.c_str());
        return pex_insert_op_unsupported(name);
    }
    if (pad == nullptr && ibuf != nullptr) {
        pad = m_util->create_input_pad(bp, ibuf);
    } else if (pad == nullptr) {
        // If no partition is chosen, the buffer is made at the top port itself. Otherwise the last
        // input port on the way down takes that role.
        KRB_ATOM_NODE* last_port = bp;
        // The input buffer of a port that serves partitioned logic goes to
        // the partition, unless the port is pinned to the top partition.
        if (m_create_pads_in_partitions && partition_placement_flag(bp, PEX_INSERT_OP_BIT_INPUT)) {
            const PEX_BOOL_OPTION* top = PEX_BOOL_OPTION::get_single_option(
                bp->get_instance_name(), PEX_INSERT_OP_TOP_PARTITION_PIN_VARIABLE, true);
            // An option that is missing or off does not pin the port, so the partition placement
            // stands.
            if (top == nullptr || !top->get_value()) last_port = m_util->find_last_input_port(bp);
        }
        ibuf = m_util->create_ibuf(bp, last_port);
        pad = m_util->create_input_pad(bp, ibuf);
    }
    if (pad == nullptr) return false;
    // Each path that yields a pad has a buffer as well, so a null here means that the creation
    // failed.
    if (ibuf == nullptr) PEX_INTERNAL_ERROR("ibuf_node", PEX_INSERT_OP_SOURCE);
    pex_insert_op_mark(ibuf);
    pex_insert_op_mark(pad);
    return true;
}

// Mirrors process_top_bp_input with the data flowing the other way, from the output buffer through
// the pad to the port. The option that pins an input to the top partition is not consulted here.
bool PEX_INSERT_OP::process_top_bp_output(KRB_ATOM_NODE* bp)
{
    PEX_IO_ASSERT(bp);
    const std::string name = bp->get_string_hpath();
    if (m_debug) pex_debug_printf("process_top_bp_output(%d,%s)", bp->get_id(), name.c_str());
    KRB_ATOM_NODE* pad = m_util->get_source_pad(bp);
    KRB_ATOM_NODE* obuf = m_util->get_source_obuf(bp);
    if (pex_insert_op_has_vio(bp)) {
        // As for inputs, the buffer has to go before the port can be made virtual.
        if (m_remove_buf_for_virtual_io && obuf != nullptr) {
            m_util->remove_buffer(obuf);
            obuf = nullptr;
        }
        if (pad == nullptr && obuf == nullptr) {
            const ZAL_INSTANCE_NAME* port_name = bp->get_instance_name();
            return pex_insert_op_made_virtual(port_name, m_util->create_virtual_output(bp));
        }
        pex_post_message(pex_msg_vio_to_pad_or_buf(name));
    }
    if (pad != nullptr && obuf != nullptr) {
        if (m_debug) pex_debug_printf("Case A: Both pad and OBUF exist");
    } else if (pad != nullptr) {
        pex_debug_printf("Illegal I/O configuration found !OBUF->PAD->BP (%s)", name.c_str());
        return pex_insert_op_unsupported(name);
    } else if (obuf != nullptr) {
        if (m_debug) pex_debug_printf("Case B: OBUF exists but no pad");
        pad = m_util->create_output_pad(bp, obuf);
    } else {
        if (m_debug) pex_debug_printf("Case C: Neither Pad nor OBUF exist");
        KRB_ATOM_NODE* last_port = bp;
        if (m_create_pads_in_partitions && partition_placement_flag(bp, PEX_INSERT_OP_BIT_OUTPUT))
            last_port = m_util->find_last_output_port(bp);
        obuf = m_util->create_obuf(bp, last_port);
        pad = m_util->create_output_pad(bp, obuf);
    }
    if (pad == nullptr) return false;
    if (obuf == nullptr) PEX_INTERNAL_ERROR("obuf_node", PEX_INSERT_OP_SOURCE);
    pex_insert_op_mark(obuf);
    pex_insert_op_mark(pad);
    return true;
}

// Completes a port that needs one pad, an input buffer and an output buffer with an output enable.
// What is there is kept and the missing parts are built around it; the buffers come before the
// pad, since create_bidir_pad takes both of them.
bool PEX_INSERT_OP::process_top_bp_bidir(KRB_ATOM_NODE* bp)
{
    PEX_IO_ASSERT(bp);
    const std::string name = bp->get_string_hpath();
    if (m_debug) pex_debug_printf("process_top_bp_bidir(%d,%s)", bp->get_id(), name.c_str());
    KRB_ATOM_NODE* obuf = m_util->get_source_obuf(bp);
    KRB_ATOM_NODE* ibuf = m_util->get_destination_ibuf(bp);
    KRB_ATOM_NODE* pad = nullptr;
    // The pad of a bidirectional pin sits between the port and both
    // buffers. (Looked up whatever "pex_create_pads_in_partitions" says, so
    // that a pin that has its pad keeps it and gets no second one.)
    KRB_ATOM_NODE* ipad = m_util->get_destination_pad(bp);
    KRB_ATOM_NODE* opad = m_util->get_source_pad(bp);
    if (ipad != nullptr || opad != nullptr) {
        // Seen from either direction the port must lead to the same pad. Two different pads, or a
        // pad in one direction only, is an internal error.
        if (ipad != opad) PEX_INTERNAL_ERROR("ipad == opad", PEX_INSERT_OP_SOURCE);
        pad = ipad;
    }
    if (pex_insert_op_has_vio(bp)) {
        if (m_remove_buf_for_virtual_io) {
            if (obuf != nullptr) m_util->remove_buffer(obuf);
            if (ibuf != nullptr) m_util->remove_buffer(ibuf);
            obuf = ibuf = nullptr;
        }
        // All three have to be absent; a leftover pad alone is enough to rule out a virtual cell.
        if (pad == nullptr && obuf == nullptr && ibuf == nullptr) {
            const ZAL_INSTANCE_NAME* port_name = bp->get_instance_name();
            return pex_insert_op_made_virtual(port_name, m_util->create_virtual_bidir(bp));
        }
        pex_post_message(pex_msg_vio_to_pad_or_buf(name));
    }
    const bool in_partition = partition_placement_flag(bp, PEX_INSERT_OP_BIT_BIDIR);
    if (pad != nullptr && obuf != nullptr) {
        if (m_debug) pex_debug_printf("Case A: Pad, IBUF and OBUF exist");
    } else if (pad != nullptr) {
        pex_debug_printf("Illegal I/O configuration found (%s)", name.c_str());
        return pex_insert_op_unsupported(name);
    } else if (obuf != nullptr && ibuf != nullptr) {
        if (m_debug) pex_debug_printf("Case B: IBUF and OBUF exists but no pad");
        pad = m_util->create_bidir_pad(bp, ibuf, obuf);
    } else if (obuf != nullptr) {
        if (m_debug) pex_debug_printf("Case D: OBUF exists but no pad or IBUF");
        // Looks for the first box or boundary port that the existing output buffer drives, so that
        // the new input buffer attaches at the same spot in the hierarchy. Other loads do not
        // qualify.
        KRB_ATOM_NODE* target = nullptr;
        KRB_ATOM_OTERM* out = obuf->get_output_term_by_type(DB_BUFFER_OUT, 0);
        if (out != nullptr) {
            for (KRB_ATOM_ITERM* load : out->fanout(KRB_TRAVERSE::LOCAL)) {
                KRB_ATOM_NODE* node = load->get_node();
                if (node != nullptr && (node->get_basic_type() == KRB_ATOM_BASIC_TYPE_BOX ||
                                        node->get_basic_type() == KRB_ATOM_BASIC_TYPE_BOUNDARY_PORT)) {
                    target = node;
                    break;
                }
            }
        }
        if (target == nullptr) PEX_INTERNAL_ERROR("target_bp", PEX_INSERT_OP_SOURCE);
        ibuf = m_util->create_ibuf(bp, target);
        pad = m_util->create_bidir_pad(bp, ibuf, obuf);
    } else if (ibuf != nullptr) {
        if (m_debug) pex_debug_printf("Case C: IBUF exists but no pad or OBUF");
        KRB_ATOM_NODE* target = nullptr;
        // The input buffer's pin side may be connected through one of several input types, so they
        // are tried in this order and the first with a local source wins.
        for (DB_INPUT_PORT_TYPE type : {DB_BUFFER_IN, DB_DATA, DB_NDATA}) {
            KRB_ATOM_ITERM* iterm = ibuf->get_input_term_by_type(type, 0);
            KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
            if (source != nullptr) {
                target = source->get_node();
                break;
            }
        }
        if (target == nullptr || !(target->is_box() || target->is_port()))
            PEX_INTERNAL_ERROR("target_bp && krb_is_hierarchical(target_bp)", PEX_INSERT_OP_SOURCE);
        // A bidirectional pin must be able to stop driving, so the new buffer is one with an
        // output enable.
        obuf = m_util->create_obuf_with_oe(bp, target);
        pad = m_util->create_bidir_pad(bp, ibuf, obuf);
    } else {
        if (m_debug) pex_debug_printf("Case E: Only boundary port exists");
        // The two directions can end at different ports further down, so each has its own last
        // port. Without partition placement both buffers stay at the top port.
        KRB_ATOM_NODE* out_last = bp;
        KRB_ATOM_NODE* in_last = bp;
        if (m_create_pads_in_partitions && in_partition) {
            out_last = m_util->find_last_output_port(bp);
            in_last = m_util->find_last_input_port(bp);
        }
        obuf = m_util->create_obuf_with_oe(bp, out_last);
        ibuf = m_util->create_ibuf(bp, in_last);
        pad = m_util->create_bidir_pad(bp, ibuf, obuf);
    }
    if (pad == nullptr) return false;
    // The case with pad and OBUF does not test the IBUF, so this check also covers that branch.
    if (ibuf == nullptr || obuf == nullptr) PEX_INTERNAL_ERROR("ibuf_node && obuf_node", PEX_INSERT_OP_SOURCE);
    pex_insert_op_mark(ibuf);
    pex_insert_op_mark(obuf);
    pex_insert_op_mark(pad);
    return true;
}

// ---- clean-ups ----------------------------------------------------------------------------------

namespace {

// How a terminal is left when its constant driver is absorbed.
enum class PEX_INSERT_OP_TIE { OFF, LOGICAL_VCC, LOGICAL_GND };

void pex_insert_op_untie(KRB_ATOM_ITERM* iterm, PEX_INSERT_OP_TIE tie)
{
    // The disconnect comes first, so the logical level is set on a terminal that has no source any
    // more. OFF sets no level and leaves the value to the tie-off.
    iterm->disconnect_from_source(KRB_NET_ITERM::DISCONNECT);
    if (tie == PEX_INSERT_OP_TIE::LOGICAL_VCC) iterm->set_logical_vcc();
    else if (tie == PEX_INSERT_OP_TIE::LOGICAL_GND) iterm->set_logical_gnd();
}

bool pex_insert_op_skip_driver(const KRB_ATOM_NODE* source)
{
    // A driver with one of these bits set stays in place, whatever its function. Legality is
    // checked first, as in pex_insert_op_test_bit.
    for (int bit : {51, 46, static_cast<int>(KRB_ATOM_BITS_VIRTUAL_IO)})
        if (source->bit_is_legal(bit) && source->test_bit(bit)) return true;
    return false;
}

} // namespace

// Looks at the local driver of each input of the output buffers and similar output atoms. A
// constant LUT is replaced by a level the input can supply itself, and an inverter LUT by the
// input's own inversion. If the input supports neither, the driver stays.
bool PEX_INSERT_OP::absorb_constant_and_inverter_drivers()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::absorb_constant_and_inverter_drivers");
    // The atoms to treat are gathered first, because inverter LUTs are deleted from the same
    // netlist during the work.
    std::vector<KRB_ATOM_NODE*> driven;
    for (auto it = m_root_netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != m_root_netlist->end_node_list();
         ++it) {
        KRB_ATOM_NODE* atom = *it;
        PEX_IO_ASSERT(atom);
        if (atom->is_port()) continue;
        if (atom->is_io_obuf() || (atom->is_output() && !atom->is_io_pad())) driven.push_back(atom);
    }
    for (auto at = driven.rbegin(); at != driven.rend(); ++at) {
        KRB_ATOM_NODE* atom = *at;
        PEX_IO_ASSERT(atom);
        // A copy of the list, so that cutting terminals loose cannot disturb the loop.
        std::vector<KRB_ATOM_ITERM*> iterms(atom->begin_iterm(), atom->end_iterm());
        for (KRB_ATOM_ITERM* iterm : iterms) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            if (source == nullptr) continue;
            KRB_ATOM_NODE* src_node = source->get_node();
            PEX_IO_ASSERT(src_node);
            // A terminal that already inverts is left alone, since a constant or inverter in front
            // of it would have to be read the other way round.
            if (pex_insert_op_skip_driver(src_node) || iterm->is_inverted()) continue;
            const DB_INPUT_PORT_TYPE pt = iterm->get_port_type();
            const auto trace = [&](const char* what) {
                if (m_debug)
                    pex_debug_printf("Found %s atom %d driving %d: %d %d %d: %d %d", what, src_node->get_id(),
                                     atom->get_id(), krb_has_tie_off_vcc(atom, pt), krb_has_tie_off_gnd(atom, pt),
                                     krb_has_programmable_invert(atom, pt), krb_floats_high(atom, pt),
                                     krb_float_has_programmable_invert(atom, pt));
            };
            if (HEP_LCELL_UTIL::oterm_is_comb_vcc(source)) {
                trace("VCC");
                // A real tie-off needs no more than the disconnect. Otherwise the input must float
                // high, or be able to invert its floating level, and is then marked as logical
                // VCC. If neither holds, the constant LUT has to stay.
                if (krb_has_tie_off_vcc(atom, pt)) pex_insert_op_untie(iterm, PEX_INSERT_OP_TIE::OFF);
                else if (krb_floats_high(atom, pt) || krb_float_has_programmable_invert(atom, pt))
                    pex_insert_op_untie(iterm, PEX_INSERT_OP_TIE::LOGICAL_VCC);
            } else if (HEP_LCELL_UTIL::oterm_is_comb_gnd(source)) {
                trace("GND");
                // The counterpart for GND: here an input that does not float high already rests at
                // the right level.
                if (krb_has_tie_off_gnd(atom, pt)) pex_insert_op_untie(iterm, PEX_INSERT_OP_TIE::OFF);
                else if (!krb_floats_high(atom, pt) || krb_float_has_programmable_invert(atom, pt))
                    pex_insert_op_untie(iterm, PEX_INSERT_OP_TIE::LOGICAL_GND);
            } else if (HEP_LCELL_UTIL::atom_is_inverter_lut(src_node)) {
                trace("INV");
                if (!krb_has_programmable_invert(atom, pt)) continue;
                KRB_ATOM_ITERM* inv_in = HEP_LCELL_UTIL::get_inverter_lut_iterm(src_node);
                KRB_ATOM_OTERM* inv_source = inv_in != nullptr ? inv_in->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
                // With nothing in front of the inverter there is no signal to take over, so the
                // LUT is kept.
                if (inv_source == nullptr) continue;
                source->delete_fanout(iterm, KRB_NET_ITERM::DISCONNECT);
                inv_source->insert_fanout(iterm);
                // The load is moved away first, so the count covers only the others. If an
                // inverter feeds two buffers, the first move leaves it in place and the second one
                // deletes it.
                if (source->has_fanout_exactly(0, KRB_TRAVERSE::LOCAL)) m_amu->delete_atom(src_node, 0);
                // Toggles the terminal's inversion to make up for the bypassed LUT, so the buffer
                // sees the same level as before.
                if (iterm->is_inverted()) iterm->clear_invert();
                else iterm->set_invert();
            }
        }
    }
    return true;
}

bool PEX_INSERT_OP::remove_unconnected_io_buffers()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::remove_unconnected_io_buffers");
    // Ordered by atom id, so that the warning lists the buffers in the same
    // order on every run.
    const auto by_id = [](const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) { return a->get_id() < b->get_id(); };
    // The set treats equal ids as the same element, so it relies on ids being unique within the
    // netlist.
    std::set<KRB_ATOM_NODE*, decltype(by_id)> removal(by_id);
    const HEP_ATOM_UTIL::FILTER no_filter;
    for (KRB_ATOM_NODE* atom : m_root_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // Buffers that a port step marked are kept, whatever they connect to.
        if (atom->test_flags(INSERT_MARK)) continue;
        if (!atom->is_io_ibuf() && !atom->is_io_obuf()) continue;
        // Looks from the buffer towards the pin: through the data input of an input buffer and
        // through the output of an output buffer. If no atom is found that way, the buffer serves
        // no pin.
        KRB_ATOM_NODE* reached =
            atom->is_io_ibuf()
                ? HEP_ATOM_UTIL::get_atom_via_atom_iterm(atom, DB_DATA, 0, false, no_filter, KRB_TRAVERSE::HIERARCHICAL)
                : HEP_ATOM_UTIL::get_atom_via_atom_oterm(atom, DB_BUFFER_OUT, 0, no_filter,
                                                         KRB_TRAVERSE::HIERARCHICAL);
        if (reached == nullptr) removal.insert(atom);
    }
    // With nothing to remove, no message is created or posted.
    if (removal.empty()) return true;
    MSG_POST* top_msg = pex_msg_remove_unconnected_io_top();
    PEX_IO_ASSERT(top_msg);
    for (KRB_ATOM_NODE* atom : removal) {
        // The path has to be read while the atom still exists. Deletion waits for this loop,
        // because the traversal above must not lose the atom it stands on.
        top_msg->add_msg(pex_msg_remove_unconnected_io(atom->get_string_hpath()));
        m_amu->delete_atom(atom, 0);
    }
    pex_post_message(top_msg);
    return true;
}

// ---- wire-LUTs ----------------------------------------------------------------------------------

void PEX_INSERT_OP::insert_wireluts_at_obufs()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::insert_wireluts_at_obufs");
    // A six-input mask for input 0: the LUT passes on the one input connected below, DB_DATA_A,
    // and so acts as a wire.
    const std::uint64_t mask = KRB_LUTMASK::imask(6, 0).get_value();
    int counter = 0;
    for (auto it = m_root_netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != m_root_netlist->end_node_list();) {
        // Steps the iterator on before the netlist changes. A LUT created here may still turn up
        // later in the walk, where the test for an output buffer skips it.
        KRB_ATOM_NODE* obuf = *it.post_increment();
        if (!obuf->is_io_obuf()) continue;
        KRB_ATOM_ITERM* buffer_in = obuf->get_input_term_by_type(DB_BUFFER_IN, 0);
        // An input that is absent or not flagged as used gets no LUT.
        if (buffer_in == nullptr || (buffer_in->get_flags() & KRB_ATOM_ITERM::FLAG_USED) == 0) continue;
        KRB_ATOM_OTERM* source = buffer_in->get_source(KRB_TRAVERSE::LOCAL);
        if (source == nullptr) continue;
        KRB_ATOM_NODE* source_node = source->get_node();
        if (source_node == nullptr) PEX_INTERNAL_ERROR("source_node != nullptr", PEX_INSERT_OP_SOURCE);
        // The buffer already has its wire-LUT, which makes a second run harmless for it.
        if (pex_insert_op_is_wirelut(source_node, PEX_INSERT_OP_OBUF_STEM)) continue;
        // The counter keeps names apart when buffers share a source: with 0 as the first number,
        // two of them on terminal t give t|pex_inserted_obuf_wirelut_0 and
        // t|pex_inserted_obuf_wirelut_1.
        const std::string name = pex_insert_op_wirelut_name(source, PEX_INSERT_OP_OBUF_STEM, counter++);
        KRB_ATOM_NODE* lcell = m_amu->create_atom(PEX_INSERT_UTIL::LCELL_ATOM_TYPE, DB_COMB_OUT, name,
                                                  source_node->get_parent_netlist());
        if (lcell == nullptr) PEX_INTERNAL_ERROR("lcell != nullptr", PEX_INSERT_OP_SOURCE);
        m_amu->set_lut_mask(lcell, mask, 6);
        // The source was saved above, so the direct connection can be cut now. The two connections
        // below then rebuild the path as source, LUT, buffer.
        m_amu->disconnect(buffer_in, nullptr);
        LUZ_CONNECTION_RECORD into;
        into.source_oterm = source;
        into.destination_node = lcell;
        into.destination_port_usage = DB_DATA_A;
        m_amu->connect(into);
        KRB_ATOM_OTERM* combout_oterm = lcell->get_output_term_by_type(DB_COMB_OUT, 0);
        if (combout_oterm == nullptr) PEX_INTERNAL_ERROR("combout_oterm != nullptr", PEX_INSERT_OP_SOURCE);
        LUZ_CONNECTION_RECORD out;
        out.source_oterm = combout_oterm;
        out.destination_iterm = buffer_in;
        m_amu->connect(out);
    }
}

void PEX_INSERT_OP::insert_wireluts_at_ibufs()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::insert_wireluts_at_ibufs");
    const std::uint64_t mask = KRB_LUTMASK::imask(6, 0).get_value();
    int counter = 0;
    for (auto it = m_root_netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != m_root_netlist->end_node_list();) {
        KRB_ATOM_NODE* ibuf = *it.post_increment();
        if (!ibuf->is_io_ibuf()) continue;
        KRB_ATOM_OTERM* buffer_out = ibuf->get_output_term_by_type(DB_BUFFER_OUT, 0);
        if (buffer_out == nullptr || !buffer_out->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) continue;
        // The loads are copied because change_source alters the fanout that this list was read
        // from.
        std::vector<KRB_ATOM_ITERM*> loads;
        // Stays true for an empty list too, so a buffer whose loads are not local gets no LUT.
        bool all_global = true;
        bool stop = false;
        for (KRB_ATOM_ITERM* load : buffer_out->fanout(KRB_TRAVERSE::LOCAL)) {
            if (load == nullptr) PEX_INTERNAL_ERROR("destination_iterm != nullptr", PEX_INSERT_OP_SOURCE);
            KRB_ATOM_NODE* dest_node = load->get_node();
            if (dest_node == nullptr) PEX_INTERNAL_ERROR("dest_node != nullptr", PEX_INSERT_OP_SOURCE);
            const int port_type = load->get_port_type();
            if (pex_insert_op_is_wirelut(dest_node, PEX_INSERT_OP_IBUF_STEM)) {
                stop = true;
                break;
            }
            // This input has to see the buffer directly. One such load rules out the LUT for all
            // loads of the buffer, since they would all be moved behind it.
            if ((dest_node->is_pll() || dest_node->is_iopll()) && port_type == PEX_INSERT_OP_PLL_DIRECT_INPUT) {
                stop = true;
                break;
            }
            // A single load that is not global is enough to ask for a LUT, and the global ones
            // then move along: of two global loads and one other, all three end up behind it.
            if (!load->is_global()) all_global = false;
            loads.push_back(load);
        }
        if (all_global || stop) continue;
        const std::string name = pex_insert_op_wirelut_name(buffer_out, PEX_INSERT_OP_IBUF_STEM, counter++);
        KRB_ATOM_NODE* lcell = m_amu->create_atom(PEX_INSERT_UTIL::LCELL_ATOM_TYPE, DB_COMB_OUT, name,
                                                  ibuf->get_parent_netlist());
        KRB_ATOM_OTERM* combout_oterm = lcell != nullptr ? lcell->get_output_term_by_type(DB_COMB_OUT, 0) : nullptr;
        if (combout_oterm == nullptr) PEX_INTERNAL_ERROR("combout_oterm != nullptr", PEX_INSERT_OP_SOURCE);
        m_amu->set_lut_mask(lcell, mask, 6);
        // The list was made before the LUT existed, so the LUT's own input is not in it and cannot
        // be tied to the LUT's output.
        for (KRB_ATOM_ITERM* load : loads) m_amu->change_source(load, combout_oterm, 0);
        LUZ_CONNECTION_RECORD into;
        into.source_oterm = buffer_out;
        into.destination_node = lcell;
        into.destination_port_usage = DB_DATA_A;
        m_amu->connect(into);
    }
}

// ---- the buffer report ----------------------------------------------------------------------------

namespace {

std::string pex_insert_op_type_name(const KRB_ATOM_NODE* atom)
{
    return atom->get_type_info().name;
}

void pex_insert_op_dump_source(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, const char* label)
{
    // A missing terminal, a terminal without a source and a source without a node all print as
    // "--".
    KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port, 0);
    KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    if (source != nullptr && source->get_node() != nullptr)
        pex_debug_printf("\t%s: %s (%s)", label, source->get_node()->get_string_hpath().c_str(),
                         pex_insert_op_type_name(source->get_node()).c_str());
    else
        pex_debug_printf("\t%s: --", label);
}

} // namespace

// Serves the debug report alone: make_io_atoms calls it before and after its work when m_debug is
// set, so that the two listings can be compared. It changes nothing in the netlist.
void PEX_INSERT_OP::dump_io_buffers(const KRB_ATOM_NETLIST* netlist)
{
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom->is_io_obuf()) {
            pex_debug_printf("%s: %s", pex_insert_op_type_name(atom).c_str(), atom->get_string_hpath().c_str());
            pex_insert_op_dump_source(atom, DB_BUFFER_IN, "DB_BUFFER_IN");
            pex_insert_op_dump_source(atom, DB_OUTPUT_ENABLE, "DB_OUTPUT_ENABLE");
            KRB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_BUFFER_OUT, 0);
            if (out != nullptr && out->has_fanout(KRB_TRAVERSE::LOCAL)) {
                // The report expects an output buffer to have exactly one local load. An input
                // buffer may have several, so those are listed in a loop below.
                KRB_ATOM_NODE* load = out->get_only_fanout_or_die(KRB_TRAVERSE::LOCAL)->get_node();
                pex_debug_printf("\tDB_BUFFER_OUT: %s (%s)", load->get_string_hpath().c_str(),
                                 pex_insert_op_type_name(load).c_str());
            } else {
                pex_debug_printf("\tDB_BUFFER_OUT: --");
            }
        } else if (atom->is_io_ibuf()) {
            pex_debug_printf("%s: %s", pex_insert_op_type_name(atom).c_str(), atom->get_string_hpath().c_str());
            pex_insert_op_dump_source(atom, DB_DATA, "DB_DATA");
            pex_insert_op_dump_source(atom, DB_NDATA, "DB_NDATA");
            KRB_ATOM_OTERM* out = atom->get_output_term_by_type(DB_BUFFER_OUT, 0);
            if (out != nullptr && out->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                std::string text;
                for (KRB_ATOM_ITERM* load : out->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                    text += " " + load->get_node()->get_string_hpath() + " (" +
                            pex_insert_op_type_name(load->get_node()) + ":" +
                            krb_input_port_type_name(load->get_any_usage_as()) + "),";
                }
                // Drops the comma after the last entry. The has_fanout test above makes sure there
                // is at least one entry, so the text is not empty here.
                text.pop_back();
                pex_debug_printf("\tDB_BUFFER_OUT: %s", text.c_str());
            } else {
                pex_debug_printf("\tDB_BUFFER_OUT: --");
            }
        }
    }
}

#undef PEX_IO_ASSERT
