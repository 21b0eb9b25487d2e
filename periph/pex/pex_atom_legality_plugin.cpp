/*
 * Checks pad, buffer and pseudo-differential output atoms for illegal connections and settings,
 * and reports each violation as a numbered error. The loader registers one plug-in for each class;
 * check() is the entry, which settles the skip switch, prepares the tables of the current device
 * and dispatches on the atom's type. A pad is judged on its connections first, then on its
 * partition ports, then on its settings, since the later steps read the buffers the first one
 * confirmed. Illegal designs give false after a report, while broken assumptions end in
 * internal_error. The registry and the switches are shared by the process, the device tables
 * belong to the plug-in.
 */
#include "periph/pex/pex_atom_legality_plugin.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_legality_rule.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_msgr.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_periphery_types.h"
#include "db_krb_atom/krb_hier.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_atom_legality_plugin_netlist.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_wob.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Once-read switches, per plug-in class (0 MZ, 1 KZ).
std::optional<bool> g_pexlp_skip_all[2];
// The first index is the plug-in class, the second the banner: 0 belongs to the placement banner
// of check_io_pad, 1 to that of check_slew_rate. A new banner needs a number of its own below 8.
bool g_pexlp_banner_flags[2][8];

// The plug-ins this library registered; removed from the checker when the
// library is unloaded.
struct PEX_LEGALITY_PLUGIN_REGISTRY {
    // Null until the loader has registered the plug-in. The pointers serve to find the plug-ins in
    // the checker again; nothing is deleted through them here.
    const HEP_ATOM_LEGALITY_PLUGIN* mz = nullptr;
    const HEP_ATOM_LEGALITY_PLUGIN* kz = nullptr;
    ~PEX_LEGALITY_PLUGIN_REGISTRY()
    {
        if (mz != nullptr) HEP_ATOM_LEGALITY::remove_plugin(mz);
        if (kz != nullptr) HEP_ATOM_LEGALITY::remove_plugin(kz);
    }
};
PEX_LEGALITY_PLUGIN_REGISTRY g_pex_legality_plugins;

} // namespace

// The reference-clock switch is read once, at construction, so a later change of the setting does
// not reach a plug-in that already exists. The switch for the termination-control check, in
// contrast, is read for each pad.
PEX_ATOM_LEGALITY_PLUGIN_BASE::PEX_ATOM_LEGALITY_PLUGIN_BASE(const PEX_PLUGIN_TYPES& types, bool korvel,
                                                             const char* source)
    : HEP_ATOM_LEGALITY_PLUGIN({types.pad, types.ibuf, types.obuf, types.pseudo_diff_out}), m_types(types),
      m_korvel(korvel), m_source(source),
      m_skip_pll_refclk_io_std_check(cfg_is_on("pex_skip_pll_refclk_io_std_check", false))
{
}

PEX_ATOM_LEGALITY_PLUGIN_BASE::~PEX_ATOM_LEGALITY_PLUGIN_BASE() = default;

// May be called repeatedly: a plug-in is made only when none is remembered or the checker no
// longer holds the remembered one. A second call with both still registered does nothing.
void PEX::load_hep_atom_legality_plugin()
{
    PEX_LEGALITY_PLUGIN_REGISTRY& r = g_pex_legality_plugins;
    if (r.mz == nullptr || !HEP_ATOM_LEGALITY::has_plugin(r.mz)) {
        auto* plugin = new PEX_ATOM_MZ_LEGALITY_PLUGIN;
        HEP_ATOM_LEGALITY::add_plugin(plugin);
        r.mz = plugin;
    }
    if (r.kz == nullptr || !HEP_ATOM_LEGALITY::has_plugin(r.kz)) {
        auto* plugin = new PEX_ATOM_KZ_LEGALITY_PLUGIN;
        HEP_ATOM_LEGALITY::add_plugin(plugin);
        r.kz = plugin;
    }
}

// The plug-ins are forgotten, not taken out of the checker, so the next load adds a new pair
// whether or not the old one is still registered. The skip switches become unread and are looked
// up again at the next check.
void PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test()
{
    g_pex_legality_plugins.mz = nullptr;
    g_pex_legality_plugins.kz = nullptr;
    pexlp_reset_pseudo_diff_switch();
    for (int i = 0; i < 2; ++i) {
        g_pexlp_skip_all[i].reset();
        std::fill(std::begin(g_pexlp_banner_flags[i]), std::end(g_pexlp_banner_flags[i]), false);
    }
}

// A null atom gives false, so check_io_pad can ask about a missing neighbour. Atoms of these two
// basic types are accepted there in the place of a buffer.
bool PEX_ATOM_LEGALITY_PLUGIN_BASE::is_boundary_port_atom(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && (atom->get_basic_type() == 5 || atom->get_basic_type() == 371);
}

// Callers count on this not returning: check() would go on to use a null atom, and
// pin_direction_string would run off its end without a value.
void PEX_ATOM_LEGALITY_PLUGIN_BASE::internal_error(const char* condition, int line) const
{
    MSG_INTERNAL_ERROR::report(condition, "PEX", m_source, line);
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) internal_error("atom != NULL", __LINE__);
    // Shared by all plug-ins of the class and read at the first check. Once it is found to be on,
    // each later atom passes as legal without even a look at the device.
    std::optional<bool>& skip_all = g_pexlp_skip_all[m_korvel ? 1 : 0];
    if (!skip_all) skip_all = cfg_is_on("skip_pex_atom_legality_checks", false);
    if (*skip_all) return true;
    // Must come before the dispatch, as the checks use the standard tables and the I/O utility
    // without testing them for null.
    initialize_utilities();
    const KRB_ATOM_TYPE type = atom->get_atom_type();
    if (type == m_types.pad) return check_io_pad(atom);
    if (type == m_types.ibuf || type == m_types.other_ibuf) return check_io_ibuf(legality, atom);
    if (type == m_types.obuf || type == m_types.other_obuf) return check_io_obuf(legality, atom);
    if (type == m_types.pseudo_diff_out) return check_pseudo_diff_out(legality, atom);
    internal_error("Unsupported atom type", __LINE__);
}

void PEX_ATOM_LEGALITY_PLUGIN_BASE::initialize_utilities()
{
    const DEV_DEVICE* current = YUST_UTILITY::get_current_device();
    if (current == nullptr) internal_error("m_dev_device != NULL", __LINE__);
    // Tables of an earlier device are dropped: a plug-in outlives the
    // compile that first used it, and a later device may sit at an earlier
    // one's address, so the device's generation tells them apart.
    const unsigned long long generation = YUST_UTILITY::get_device_generation();
    // The same address with another generation, say 4 after 3, still counts as a new device. The
    // reset empties the table pointer, which makes the block below build again for the current
    // device.
    if (m_io_standard_util != nullptr && (current != m_dev_device || generation != m_device_generation)) {
        m_io_standard_util.reset();
        m_hep_atom_io.reset();
        m_dev_device = nullptr;
    }
    if (m_io_standard_util == nullptr) {
        m_hep_atom_io.reset();
        m_dev_device = current;
        m_device_generation = generation;
        const DEV_FAMILY_ENUM family = current->get_family_enum();
        // The class without the Korvel flag knows only the families 15 and 47. With another family
        // the tables stay null and the error below is raised; the next call tries again, since the
        // null pointer is what triggers a build.
        if (m_korvel || family == 15 || family == 47) {
            m_io_standard_util = std::make_unique<PEX_IO_STANDARD_UTIL>();
            m_hep_atom_io.reset(
                HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_MANAGER().get_base_family_enum(family), false));
        }
    }
    if (m_io_standard_util == nullptr) internal_error("m_io_standard_util != NULL", __LINE__);
    if (m_hep_atom_io == nullptr) internal_error("m_hep_atom_io != NULL", __LINE__);
}

// ---- reporting ---------------------------------------------------------

std::string PEX_ATOM_LEGALITY_PLUGIN_BASE::atom_name(const KRB_ATOM_NODE* atom) const
{
    // A message has to name its atom, so a missing or empty path is an internal error, not an
    // empty name in the text.
    if (atom == nullptr || atom->get_string_hpath().empty()) internal_error("instance_name!=NULL", __LINE__);
    return atom->get_string_hpath();
}

std::string PEX_ATOM_LEGALITY_PLUGIN_BASE::iport_name(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const
{
    return atom_name(atom) + "|" + krb_input_port_type_name(port);
}

std::string PEX_ATOM_LEGALITY_PLUGIN_BASE::oport_name(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) const
{
    return atom_name(atom) + "|" + krb_output_port_type_name(port);
}

std::string PEX_ATOM_LEGALITY_PLUGIN_BASE::pin_direction_string(const KRB_ATOM_NODE* pad) const
{
    // Bidirectional is asked first, so a pad that also counts as input or output is still called
    // bi-directional.
    if (pad->is_bidir()) return "bi-directional";
    if (pad->is_input()) return "input";
    if (pad->is_output()) return "output";
    internal_error("Unknown pin direction", __LINE__);
}

// Takes ownership of the message and deletes it, so callers pass a freshly made one and do not
// touch it again. A null location is allowed and just leaves the location out.
void PEX_ATOM_LEGALITY_PLUGIN_BASE::report(MSG_POST* msg, const KRB_ATOM_NODE* location) const
{
    if (location != nullptr) krb_add_msg_location(msg, location, false);
    HEP_ATOM_LEGALITY::process_error_msg(msg);
    delete msg;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::is_none_standard_pad(const KRB_ATOM_NODE* atom) const
{
    return atom != nullptr && atom->is_io_pad() && HEP_ATOM_IO::get_atom_io_std_using_lof(atom) == DEV_IO_STANDARD_NONE;
}

// For checks that cannot go on without the standard's entry. check_io_standard_usage and
// check_current_strength ask the table directly instead, because they have an answer of their own
// for a missing entry.
const PEX_IO_STANDARD_FEATURES& PEX_ATOM_LEGALITY_PLUGIN_BASE::features(DEV_IO_STANDARD_ENUM io_standard) const
{
    const PEX_IO_STANDARD_FEATURES* desc = m_io_standard_util->get_default_features(io_standard);
    if (desc == nullptr) internal_error("desc != NULL", __LINE__);
    return *desc;
}

// Valid only for a pad with an output buffer, which is why the callers first return for pads that
// are neither output nor bidirectional. The result stays -1 when the query stores no value.
int PEX_ATOM_LEGALITY_PLUGIN_BASE::output_buffer_setting(const KRB_ATOM_NODE* pad, int attribute) const
{
    const KRB_ATOM_NODE* obuf = m_hep_atom_io->get_output_buffer(pad);
    if (obuf == nullptr) internal_error("obuf != NULL", __LINE__);
    int value = -1;
    hep_lof_get_int_data(obuf, attribute, &value);
    return value;
}

// ---- the I/O pad ---------------------------------------------------------

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_io_pad(KRB_ATOM_NODE* pad)
{
    if (pad->get_atom_type() != m_types.pad) internal_error(m_types.pad_text, __LINE__);
    // The connection checks only clear this flag and carry on, so one pad can collect several
    // messages before the early return below.
    bool answer = true;
    KRB_ATOM_NODE* obuf = pexlp_source(pad, PEXLP_IN_PAD);
    KRB_ATOM_NODE* ibuf = pexlp_first_fanout_atom(pad, PEXLP_OUT_PAD);
    const bool obuf_port = is_boundary_port_atom(obuf);
    const bool ibuf_port = is_boundary_port_atom(ibuf);

    // A driver that is neither an output buffer nor a boundary port is an error whatever the pad's
    // direction. On an output pad it also fails the test for 12410 below, so such a pad gets both
    // messages.
    if (obuf != nullptr && !obuf->is_io_obuf() && !obuf_port) {
        report(pex_make_error(12411, atom_name(pad) + "|" + krb_input_port_type_name(PEXLP_IN_PAD), atom_name(pad)),
               pad);
        answer = false;
    }
    const KRB_ATOM_OTERM* pad_out = pad->get_output_term_by_type(PEXLP_OUT_PAD);
    // The pad may feed one input buffer or port and nothing else. The connection test stands
    // before the fan-out count because pad_out is only then known to be usable.
    if ((ibuf != nullptr && !ibuf->is_io_ibuf() && !ibuf_port) ||
        (pexlp_oport_connected(pad, PEXLP_OUT_PAD) && pad_out->get_number_of_fanout(PEXLP_TRAVERSE) > 1)) {
        report(pex_make_error(12412, atom_name(pad)), pad);
        answer = false;
    }
    // A missing buffer gives 12409 alone; a wrong atom in its place gives 12412 above and 12409
    // here.
    if ((pad->is_input() || pad->is_bidir()) && (ibuf == nullptr || (!ibuf->is_io_ibuf() && !ibuf_port))) {
        report(pex_make_error(12409, atom_name(pad)), pad);
        answer = false;
    }
    if ((pad->is_output() || pad->is_bidir()) && (obuf == nullptr || (!obuf->is_io_obuf() && !obuf_port))) {
        report(pex_make_error(12410, atom_name(pad)), pad);
        answer = false;
    }
    // Only for this class, and only when both sides are real buffers: the registers behind a
    // bidirectional pad are then compared. The type tests come first, since is_io_ibuf and
    // is_io_obuf alone do not show that a buffer is of a type this plug-in handles.
    if (m_korvel && pad->is_bidir() && obuf != nullptr && obuf->is_io_obuf() && ibuf != nullptr && ibuf->is_io_ibuf()) {
        if (ibuf->get_atom_type() != m_types.ibuf && ibuf->get_atom_type() != m_types.other_ibuf)
            internal_error("dst_atom->get_atom_type() == KRB_ATOM_KORVEL_IO_IBUF_ENUM || "
                           "dst_atom->get_atom_type() == KRB_ATOM_DRUMWELLIS_IO_IBUF_ENUM",
                           __LINE__);
        if (obuf->get_atom_type() != m_types.obuf && obuf->get_atom_type() != m_types.other_obuf)
            internal_error("src_atom->get_atom_type() == KRB_ATOM_KORVEL_IO_OBUF_ENUM || "
                           "src_atom->get_atom_type() == KRB_ATOM_DRUMWELLIS_IO_OBUF_ENUM",
                           __LINE__);
        // One step past each buffer: the first atom the input buffer feeds and the atom that
        // drives the output buffer. Their sources are compared only if each is a double-data-rate
        // or a register atom in the matching mode and no connection error has been found.
        const KRB_ATOM_NODE* ri = pexlp_first_fanout_atom(ibuf, PEXLP_OUT_BUFFER);
        const KRB_ATOM_NODE* ro = pexlp_source(obuf, PEXLP_IN_BUFFER);
        if (ri != nullptr && ro != nullptr && (pexlp_is_ddio_in(ri) || pexlp_is_ff_with_mode(ri, PEXLP_MODE_INPUT_REG)) &&
            (pexlp_is_ddio_out(ro) || pexlp_is_ff_with_mode(ro, PEXLP_MODE_OUTPUT_REG)) && answer)
            answer = check_register_sources(ri, ro, false);
    }
    // A pad with a connection error is judged no further: its partition
    // ports and settings need the buffers it lacks.
    if (!answer) return false;
    answer = check_partition_port(pad);
    // With a port in place of a buffer, the settings kept on that buffer cannot be read here, so
    // the result of the partition check is final.
    if (obuf_port || ibuf_port) return answer;
    if (m_hep_atom_io->is_pci_io_enabled(pad)) internal_error("!atom->is_pci_io_enabled()", __LINE__);

    const DEV_IO_STANDARD_ENUM io_standard = HEP_ATOM_IO::get_atom_io_std_using_lof(pad);
    // A pad without a standard skips the whole group of settings, but still goes through the
    // termination-control check below.
    if (io_standard != DEV_IO_STANDARD_NONE) {
        bool settings = check_io_standard_usage(pad, io_standard);
        // The call stands to the left of && so that it runs even after an earlier failure; turned
        // round, the first bad setting would hide the messages of all later ones.
        settings = check_current_strength(pad, io_standard) && settings;
        settings = check_termination(pad, io_standard) && settings;
        settings = check_slew_rate(pad, io_standard) && settings;
        settings = check_bus_hold_and_pull_up(pad, io_standard) && settings;
        settings = check_open_drain(pad, io_standard) && settings;
        settings = check_preemphasis(pad, io_standard) && settings;
        settings = check_vod(pad, io_standard) && settings;
        answer = answer && settings;
    }
    if (pad->is_placed())
        pex_hack_banner(g_pexlp_banner_flags[m_korvel ? 1 : 0][0], m_source, __LINE__, 77016,
                        "Location-based legality check not yet implemented");

    // Needs both buffers, so pure input and pure output pads pass by. The call again comes before
    // && so that its messages appear even when a setting has already failed.
    if (!cfg_is_on("pex_skip_serpar_buffer_check", false) && obuf != nullptr && ibuf != nullptr)
        answer = check_termination_controls(obuf, ibuf) && answer;
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_termination_controls(const KRB_ATOM_NODE* obuf, const KRB_ATOM_NODE* ibuf)
{
    bool answer = true;
    // One message per bus, however many of its indices differ.
    for (DB_INPUT_PORT_TYPE bus : {PEXLP_IN_SERIES_BUS, PEXLP_IN_PARALLEL_BUS}) {
        bool mismatch = false;
        // Looks at up to 16 indices and stops at the first difference. An index without a source
        // on the input buffer is never a mismatch; one fed by atom 40 there needs atom 40 on the
        // output buffer too, and no source or atom 41 fails. Atoms are compared, not their output
        // ports.
        for (unsigned i = 0; i < 16 && !mismatch; ++i) {
            const KRB_ATOM_NODE* in_source = pexlp_source(ibuf, bus, i);
            const KRB_ATOM_NODE* out_source = pexlp_source(obuf, bus, i);
            mismatch = in_source != nullptr && (out_source == nullptr || out_source->get_id() != in_source->get_id());
        }
        if (mismatch) {
            report(pex_make_error(12615, iport_name(obuf, bus), atom_name(obuf), iport_name(ibuf, bus), atom_name(ibuf)),
                   nullptr);
            answer = false;
        }
    }
    const KRB_ATOM_NODE* s = pexlp_source(obuf, PEXLP_IN_TERM_CTRL);
    // The output buffer's control may come through a bridge atom. The bridge output in use tells
    // which of its inputs carries the signal, and s then becomes the atom behind the bridge, so
    // that it can be compared with the input buffer's direct source.
    if (s != nullptr && s->get_basic_type() == PEXLP_BASIC_TERM_BRIDGE) {
        const KRB_ATOM_OTERM* through = pexlp_source_oterm(obuf, PEXLP_IN_TERM_CTRL);
        const bool first = through->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(4577));
        s = pexlp_source(s, first ? PEXLP_IN_TERM_CTRL : PEXLP_IN_PDO_3634);
    }
    const KRB_ATOM_NODE* t = pexlp_source(ibuf, PEXLP_IN_TERM_CTRL);
    bool ok = true;
    // A constant on the input buffer demands the same constant on the output buffer, or no source
    // at all there: VCC against ground fails. A real source demands the same atom on both sides.
    // An input buffer with neither leaves ok true.
    if (pexlp_tied(ibuf, PEXLP_IN_TERM_CTRL)) {
        const KRB_ATOM_ITERM* in_term = pexlp_source_iterm(ibuf, PEXLP_IN_TERM_CTRL);
        const KRB_ATOM_ITERM* out_term = pexlp_source_iterm(obuf, PEXLP_IN_TERM_CTRL);
        if (pexlp_tied(obuf, PEXLP_IN_TERM_CTRL)) ok = in_term->is_vcc() == out_term->is_vcc();
        else ok = s == nullptr;
    } else if (t != nullptr) {
        ok = s != nullptr && s->get_id() == t->get_id();
    }
    if (!ok) {
        report(pex_make_error(12615, iport_name(obuf, PEXLP_IN_TERM_CTRL), atom_name(obuf),
                              iport_name(ibuf, PEXLP_IN_TERM_CTRL), atom_name(ibuf)),
               nullptr);
        answer = false;
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_partition_port(const KRB_ATOM_NODE* pad)
{
    // Stays empty when there is no design or the pad lies in no partition; the checks below run
    // all the same, since the name only goes into the message.
    std::string partition_name;
    if (TOV_ROOT* root = TOV_ROOT::get())
        if (const TOV_DESIGN* design = root->get_design())
            if (const TOV_PARTITION* partition = design->get_partition(pad->get_instance_name()))
                partition_name = partition->get_name();
    const std::string name = atom_name(pad);
    bool answer = true;
    if ((pad->is_output() || pad->is_bidir()) && pad->get_output_term_by_type(PEXLP_OUT_PARTITION) != nullptr) {
        // Each fan-out of the partition output has to end in a port. The loop stops at the first
        // that does not, so a pad gets one message however many are wrong.
        for (const KRB_ATOM_ITERM* fanout : pexlp_fanouts(pad, PEXLP_OUT_PARTITION)) {
            if (fanout->get_node() != nullptr && !fanout->get_node()->is_port()) {
                report(pex_make_error(18568, name, partition_name), pad);
                answer = false;
                break;
            }
        }
    }
    // A missing source is accepted; only a source that is not a port is an error.
    if ((pad->is_input() || pad->is_bidir()) && pad->get_input_term_by_type(PEXLP_IN_PARTITION) != nullptr) {
        const KRB_ATOM_NODE* source = pexlp_source(pad, PEXLP_IN_PARTITION);
        if (source != nullptr && !source->is_port()) {
            report(pex_make_error(18569, name, partition_name), pad);
            answer = false;
        }
    }
    return answer;
}

// ---- the pad's settings ----------------------------------------------------

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_io_standard_usage(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard)
{
    bool answer = true;
    // A standard without an entry skips just the two direction limits; the reference-clock and
    // LVDS rules below do not need it.
    const PEX_IO_STANDARD_FEATURES* desc = m_io_standard_util->get_default_features(io_standard);
    if (desc != nullptr && desc->m_input_operation_only && (pad->is_output() || pad->is_bidir())) {
        report(pex_make_error(12667, pexlp_std_text(io_standard), atom_name(pad)), pad);
        answer = false;
    }
    if (desc != nullptr && desc->m_output_operation_only && (pad->is_input() || pad->is_bidir())) {
        report(pex_make_error(12668, pexlp_std_text(io_standard), atom_name(pad)), pad);
        answer = false;
    }
    // Concerns standards that are differential but not truly so. Such a pad must not feed the
    // reference clock of an I/O PLL through its input buffer; one message is given, however many
    // PLLs it reaches.
    if ((pad->is_input() || pad->is_bidir()) && !m_skip_pll_refclk_io_std_check &&
        m_io_standard_util->is_differential(io_standard) && !m_io_standard_util->is_true_differential(io_standard)) {
        std::vector<KRB_ATOM_NODE*> plls;
        if (const KRB_ATOM_NODE* ibuf = m_hep_atom_io->get_input_buffer(pad))
            HEP_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(ibuf, PEXLP_OUT_BUFFER, PEXLP_IN_PLL_REFCLK,
                                                               KRB_ATOM_BASIC_TYPE_PLL, plls, PEXLP_TRAVERSE);
        if (std::any_of(plls.begin(), plls.end(), [](const KRB_ATOM_NODE* a) { return a->is_iopll(); })) {
            report(pex_make_error(18314, atom_name(pad)), pad);
            answer = false;
        }
    }
    // With an output buffer only its driver is examined, and the pad's input side is not looked
    // at. Without one there has to be an input buffer, and its fan-outs are searched.
    if (io_standard == PEXLP_IO_STANDARD_LVDS) {
        if (const KRB_ATOM_NODE* obuf = m_hep_atom_io->get_output_buffer(pad)) {
            const KRB_ATOM_NODE* source = pexlp_source(obuf, PEXLP_IN_BUFFER);
            if (source != nullptr && source->get_basic_type() == KRB_ATOM_BASIC_TYPE_IO_12_LANE) {
                report(pex_make_error(16680, atom_name(pad)), pad);
                answer = false;
            }
        } else {
            const KRB_ATOM_NODE* ibuf = m_hep_atom_io->get_input_buffer(pad);
            if (ibuf == nullptr) internal_error("iobuf", __LINE__);
            // There is no break here, so three connections to such lanes give three messages for
            // the pad.
            for (const KRB_ATOM_ITERM* fanout : pexlp_fanouts(ibuf, PEXLP_OUT_BUFFER)) {
                if (fanout->get_node()->get_basic_type() == KRB_ATOM_BASIC_TYPE_IO_12_LANE) {
                    report(pex_make_error(16680, atom_name(pad)), pad);
                    answer = false;
                }
            }
        }
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_current_strength(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard)
{
    if (!pad->is_output() && !pad->is_bidir()) return true;
    const int cs = m_hep_atom_io->get_current_strength(pad);
    // These two settings are accepted under any standard, before the table is consulted.
    if (cs == DEV_CURRENT_STRENGTH_DEFAULT || cs == 17) return true;
    const PEX_IO_STANDARD_FEATURES* desc = m_io_standard_util->get_default_features(io_standard);
    // A missing entry counts as not supporting the strength, so it is reported to the user and not
    // raised as an internal error. Past this point desc is not null.
    if (desc == nullptr || !pexlp_in_table(desc->m_support_current_strength, cs)) {
        report(pex_make_error(12417, pexlp_cs_text(cs), atom_name(pad), pexlp_std_text(io_standard)), pad);
        return false;
    }
    // The standard's default strength at the pad's location.
    int default_cs = DEV_CURRENT_STRENGTH_DEFAULT;
    const DEV_PAD_INFO* pads = m_dev_device->get_pad_info();
    // A placed pad takes its default from the device pad at its location, others from the
    // standard's general description. If the device pad does not offer the standard, default_cs
    // keeps its starting value.
    const DEV_PAD* device_pad = pads != nullptr && pad->is_placed() ? pads->get_pad(pad->get_location_index()) : nullptr;
    const DEV_IO_STANDARD_DESC* pad_desc =
        device_pad != nullptr ? device_pad->get_io_standard_desc_by_enum(io_standard) : desc->get_io_std_desc();
    if (pad_desc != nullptr && pad_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT))
        default_cs = pad_desc->get_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT);
    // A strength other than the default clashes only when output and input termination are both
    // on; with either of them off it is legal.
    if (cs != default_cs && m_hep_atom_io->get_output_oct_impedance(pad) != DEV_OCT_IMPEDANCE_MATCHING_OFF &&
        m_hep_atom_io->get_input_oct_impedance(pad) != DEV_OCT_IMPEDANCE_MATCHING_OFF) {
        report(pex_make_error(12673, pexlp_cs_text(cs), atom_name(pad)), pad);
        return false;
    }
    return true;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_termination(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard)
{
    // Raises an internal error for a standard without an entry, even for a pad whose termination
    // would not be examined.
    const PEX_IO_STANDARD_FEATURES& desc = features(io_standard);
    bool answer = true;
    // Input and output termination are judged apart, so a bidirectional pad can get 12418 twice. A
    // side is passed over when the device has no tables for it, and transceiver termination is
    // exempt from the table.
    if (m_io_standard_util->has_input_termination_tables() && (pad->is_input() || pad->is_bidir())) {
        const DEV_OCT_IMPEDANCE_MATCHING_ENUM t = m_hep_atom_io->get_input_oct_impedance(pad);
        if (!HEP_ATOM_IO::is_gxb_oct(t) && !pexlp_in_table(desc.m_supports_input_termination, t)) {
            report(pex_make_error(12418, pexlp_std_text(io_standard), pin_direction_string(pad), atom_name(pad),
                                  pexlp_oct_text(t)),
                   pad);
            answer = false;
        }
    }
    if (m_io_standard_util->has_output_termination_tables() && (pad->is_output() || pad->is_bidir())) {
        const DEV_OCT_IMPEDANCE_MATCHING_ENUM t = m_hep_atom_io->get_output_oct_impedance(pad);
        if (!HEP_ATOM_IO::is_gxb_oct(t) && !pexlp_in_table(desc.m_supports_output_termination, t)) {
            report(pex_make_error(12418, pexlp_std_text(io_standard), pin_direction_string(pad), atom_name(pad),
                                  pexlp_oct_text(t)),
                   pad);
            answer = false;
        }
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_slew_rate(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard)
{
    if (!pad->is_output() && !pad->is_bidir()) return true;
    const int s = output_buffer_setting(pad, PEXLP_ATTR_SLEW);
    const PEX_IO_STANDARD_FEATURES& desc = features(io_standard);
    // The default is accepted even if the table does not list it: with default 1 and a table of 0
    // alone, 0 and 1 pass and 2 is reported. Each failure in this method returns at once, so a pad
    // gets at most one slew message.
    if (s != desc.m_default_slew_rate_setting && !pexlp_in_table(desc.m_supports_slew_rate_setting, s)) {
        report(pex_make_error(12419, pexlp_std_text(io_standard), atom_name(pad), s), pad);
        return false;
    }
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = m_hep_atom_io->get_output_oct_impedance(pad);
    int required = m_io_standard_util->get_slew_rate_forced_by_oct(oct, io_standard);
    // -1 means that the termination forces no slew rate. The output termination is asked first and
    // the input termination only after -1; oct is overwritten along with required, so the message
    // names the termination that set the demand.
    if (required == -1) {
        oct = m_hep_atom_io->get_input_oct_impedance(pad);
        required = m_io_standard_util->get_slew_rate_forced_by_oct(oct, io_standard);
    }
    if (required != -1 && required != s) {
        report(pex_make_error(12420, pexlp_oct_text(oct), atom_name(pad), s), pad);
        return false;
    }
    bool answer = true;
    if (m_korvel) answer = check_slew_rate_by_current_strength(pad, io_standard, s);
    if (answer)
        pex_hack_banner(g_pexlp_banner_flags[m_korvel ? 1 : 0][1], m_source, __LINE__, 77016,
                        "Location-based legality check not yet implemented");
    return answer;
}

// Turns the symbolic strengths into the value the standard's description holds for them. With a
// setting of 2 and an item 10 that holds 8 the result is 8; without that item it stays 2, and
// callers then compare the symbolic code itself.
int PEX_ATOM_LEGALITY_PLUGIN_BASE::effective_current_strength(const KRB_ATOM_NODE* pad,
                                                              DEV_IO_STANDARD_ENUM io_standard) const
{
    int cs = m_hep_atom_io->get_current_strength(pad);
    const DEV_IO_STANDARD_DESC* desc = features(io_standard).get_io_std_desc();
    const auto item = [&](int e) -> std::optional<int> {
        const auto key = static_cast<DEV_IO_STANDARD_DESC_INT_DATA_ENUM>(e);
        if (desc != nullptr && desc->is_valid_int_enum(key)) return desc->get_int_data(key);
        return std::nullopt;
    };
    std::optional<int> replaced;
    if (cs == DEV_CURRENT_STRENGTH_DEFAULT) replaced = item(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT);
    else if (cs == 2) replaced = item(10);
    else if (cs == 3) replaced = item(11);
    return replaced.value_or(cs);
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::applies_current_strength_slew_limit(const KRB_ATOM_NODE* pad,
                                                                        DEV_IO_STANDARD_ENUM io_standard) const
{
    if (!pad->is_io_pad()) return false;
    const DEV_IO_STANDARD_DESC* desc = features(io_standard).get_io_std_desc();
    // This voltage brings the limit by itself; otherwise it depends on an assignment found under
    // one of the pad's names.
    if (desc != nullptr && desc->get_voltage_enum() == 35) return true;
    PEX_INAME_LIST inames;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(pad, inames, true, true, true);
    // Only the option found matters here, so the messenger handed to the lookup is a local that is
    // never read.
    HEP_MSGR discarded(0);
    const PEX_BOOL_OPTION* option =
        PEX::get_bool_assignment_for_atom(pad, inames, PEXLP_VARIABLE_SLEW_LIMIT, &discarded);
    // An option that merely carries the default does not switch the limit on; it must stem from an
    // assignment that is not a default.
    return option != nullptr && option->get_assignment() != nullptr && !option->get_assignment()->is_default();
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_slew_rate_by_current_strength(const KRB_ATOM_NODE* pad,
                                                                        DEV_IO_STANDARD_ENUM io_standard, int slew)
{
    int e = effective_current_strength(pad, io_standard);
    // Where the limit applies, strengths up to 12 require slew 1. With strength 8 and slew 0 this
    // reports and returns, so the rule below cannot report the same pad again.
    if (applies_current_strength_slew_limit(pad, io_standard) && e <= 12 && slew != 1) {
        report(pex_make_error(12421, pexlp_cs_text(e), atom_name(pad), slew), pad);
        return false;
    }
    if (!m_io_standard_util->is_true_differential(io_standard)) {
        e = effective_current_strength(pad, io_standard);
        // Without the limit above, strength 8 and slew 0 fail under the threshold 9 but pass under
        // 6, as only strengths below the threshold are restricted. Truly differential standards
        // are exempt.
        const int threshold = m_hep_atom_io->device_has_dqs_in_buffer_reduction() ? 6 : 9;
        if (e < threshold && slew != 1) {
            report(pex_make_error(12421, pexlp_cs_text(e), atom_name(pad), slew), pad);
            return false;
        }
    }
    return true;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_bus_hold_and_pull_up(const KRB_ATOM_NODE* pad,
                                                               DEV_IO_STANDARD_ENUM io_standard)
{
    const KRB_ATOM_NODE* ibuf = m_hep_atom_io->get_input_buffer(pad);
    const KRB_ATOM_NODE* obuf = m_hep_atom_io->get_output_buffer(pad);
    // The value for the pad is meaningful only if both buffers agree, so a difference is treated
    // as a broken netlist, not as a user error.
    if (ibuf != nullptr && obuf != nullptr && m_hep_atom_io->get_bus_hold(ibuf) != m_hep_atom_io->get_bus_hold(obuf))
        internal_error("m_hep_atom_io->get_bus_hold(ibuf) == m_hep_atom_io->get_bus_hold(obuf)", __LINE__);
    const bool hold = m_hep_atom_io->get_bus_hold(pad);
    const bool pull_up = m_hep_atom_io->get_weak_pull_up(pad);
    bool answer = true;
    // A single-ended pad may use bus hold or the pull-up, but not both. A differential pad may use
    // neither, and one with both gets two messages, 12670 and 12671.
    if (!m_io_standard_util->is_differential(io_standard)) {
        if (hold && pull_up) {
            report(pex_make_error(12669, atom_name(pad)), pad);
            answer = false;
        }
        return answer;
    }
    if (hold) {
        report(pex_make_error(12670, atom_name(pad)), pad);
        answer = false;
    }
    if (pull_up) {
        report(pex_make_error(12671, atom_name(pad)), pad);
        answer = false;
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_open_drain(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard)
{
    // Open drain matters only for differential standards; for the others the pad's setting is not
    // even read.
    if (!m_io_standard_util->is_differential(io_standard) || !HEP_ATOM_IO::get_open_drain(pad)) return true;
    report(pex_make_error(12422, atom_name(pad)), pad);
    return false;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_preemphasis(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard)
{
    if (!pad->is_output() && !pad->is_bidir()) return true;
    const int e = output_buffer_setting(pad, PEXLP_ATTR_PRE_EMPHASIS);
    const PEX_IO_STANDARD_FEATURES& desc = features(io_standard);
    bool answer = true;
    // As with the slew rate, the standard's default passes even when the table lacks it. A failure
    // does not return here, because the combination below is judged separately.
    if (e != desc.m_default_pre_emphasis_setting && !pexlp_in_table(desc.m_supports_pre_emphasis_setting, e)) {
        report(pex_make_error(12532, pexlp_std_text(io_standard), atom_name(pad), e), pad);
        answer = false;
    }
    // For these standards slew and pre-emphasis must not be opposed: (0, 1) and (1, 0) are
    // reported, while (0, 0) and (1, 1) pass, as does any pair with a value outside 0 and 1, such
    // as an unset -1.
    if (m_korvel && (io_standard == 40 || io_standard == 91 || io_standard == 108 || io_standard == 110)) {
        const int s = output_buffer_setting(pad, PEXLP_ATTR_SLEW);
        if ((s == 0 && e == 1) || (s == 1 && e == 0)) {
            report(pex_make_error(20093, pexlp_std_text(io_standard), atom_name(pad), e, s), pad);
            answer = false;
        }
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_vod(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard)
{
    if (!pad->is_output() && !pad->is_bidir()) return true;
    const int v = output_buffer_setting(pad, PEXLP_ATTR_VOD);
    const PEX_IO_STANDARD_FEATURES& desc = features(io_standard);
    // The default is compared first, so an unset value of -1 passes when the standard's default is
    // -1 too, whatever the table lists.
    if (v == desc.m_default_vod_setting || pexlp_in_table(desc.m_supports_vod_setting, v)) return true;
    report(pex_make_error(12533, pexlp_std_text(io_standard), atom_name(pad), v), pad);
    return false;
}
