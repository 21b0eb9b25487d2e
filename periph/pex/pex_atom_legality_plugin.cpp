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

constexpr KRB_TRAVERSE PEXLP_TRAVERSE = KRB_TRAVERSE::HIERARCHICAL;

// Port types and codes of the I/O cell.
constexpr auto PEXLP_IN_DATA = static_cast<DB_INPUT_PORT_TYPE>(10);
constexpr auto PEXLP_IN_NDATA = static_cast<DB_INPUT_PORT_TYPE>(11);
constexpr auto PEXLP_IN_BUFFER = static_cast<DB_INPUT_PORT_TYPE>(9);
constexpr auto PEXLP_IN_OE = static_cast<DB_INPUT_PORT_TYPE>(22);
constexpr auto PEXLP_IN_PAD = static_cast<DB_INPUT_PORT_TYPE>(25);
constexpr auto PEXLP_IN_REG_DATA = static_cast<DB_INPUT_PORT_TYPE>(20);
constexpr auto PEXLP_IN_SERIES_BUS = static_cast<DB_INPUT_PORT_TYPE>(392);
constexpr auto PEXLP_IN_PARALLEL_BUS = static_cast<DB_INPUT_PORT_TYPE>(570);
constexpr auto PEXLP_IN_TERM_CTRL = static_cast<DB_INPUT_PORT_TYPE>(569);
constexpr auto PEXLP_IN_PDO_OE = static_cast<DB_INPUT_PORT_TYPE>(842);
constexpr auto PEXLP_IN_PDO_3635 = static_cast<DB_INPUT_PORT_TYPE>(3635);
constexpr auto PEXLP_IN_PDO_3634 = static_cast<DB_INPUT_PORT_TYPE>(3634);
constexpr auto PEXLP_IN_PARTITION = static_cast<DB_INPUT_PORT_TYPE>(3649);
constexpr auto PEXLP_IN_PLL_REFCLK = static_cast<DB_INPUT_PORT_TYPE>(3156);
constexpr auto PEXLP_OUT_BUFFER = static_cast<DB_OUTPUT_PORT_TYPE>(114);
constexpr auto PEXLP_OUT_NBUFFER = static_cast<DB_OUTPUT_PORT_TYPE>(115);
constexpr auto PEXLP_OUT_PAD = static_cast<DB_OUTPUT_PORT_TYPE>(116);
constexpr auto PEXLP_OUT_PDO_OE = static_cast<DB_OUTPUT_PORT_TYPE>(718);
constexpr auto PEXLP_OUT_PDO_NOE = static_cast<DB_OUTPUT_PORT_TYPE>(717);
constexpr auto PEXLP_OUT_PARTITION = static_cast<DB_OUTPUT_PORT_TYPE>(4821);
constexpr auto PEXLP_OUT_DDIO_IN_HI = static_cast<DB_OUTPUT_PORT_TYPE>(510);
constexpr auto PEXLP_OUT_DDIO_IN_LO = static_cast<DB_OUTPUT_PORT_TYPE>(509);
constexpr auto PEXLP_IN_DDIO_OUT_HI = static_cast<DB_INPUT_PORT_TYPE>(551);
constexpr auto PEXLP_IN_DDIO_OUT_LO = static_cast<DB_INPUT_PORT_TYPE>(550);

constexpr int PEXLP_MODE_INPUT_REG = 396;
constexpr int PEXLP_MODE_OUTPUT_REG = 397;
constexpr int PEXLP_MODE_OE_REG = 398;
constexpr int PEXLP_BASIC_TERMINATION = 432;
constexpr int PEXLP_BASIC_TERM_BRIDGE = 375;
constexpr int PEXLP_ATTR_SLEW = 285;
constexpr int PEXLP_ATTR_PRE_EMPHASIS = 99;
constexpr int PEXLP_ATTR_VOD = 100;
constexpr int PEXLP_ATTR_OE_TIED = 24;
constexpr int PEXLP_ATTR_FEEDTHROUGH = 556; // its user text below
constexpr int PEXLP_IO_STANDARD_LVDS = 54;
constexpr int PEXLP_VARIABLE_SLEW_LIMIT = 1104;

// Once-read switches, per plug-in class (0 MZ, 1 KZ).
std::optional<bool> g_pexlp_skip_all[2];
std::optional<bool> g_pexlp_skip_pseudo_diff[2];
bool g_pexlp_banner_flags[2][8];

// The plug-ins this library registered; removed from the checker when the
// library is unloaded.
struct PEX_LEGALITY_PLUGIN_REGISTRY {
    const HEP_ATOM_LEGALITY_PLUGIN* mz = nullptr;
    const HEP_ATOM_LEGALITY_PLUGIN* kz = nullptr;
    ~PEX_LEGALITY_PLUGIN_REGISTRY()
    {
        if (mz != nullptr) HEP_ATOM_LEGALITY::remove_plugin(mz);
        if (kz != nullptr) HEP_ATOM_LEGALITY::remove_plugin(kz);
    }
};
PEX_LEGALITY_PLUGIN_REGISTRY g_pex_legality_plugins;

KRB_ATOM_ITERM* pexlp_source_iterm(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    return atom == nullptr ? nullptr : atom->get_input_term_by_type(port, index);
}

// The output terminal driving the port; null when the port is missing,
// unconnected or tied to a constant.
KRB_ATOM_OTERM* pexlp_source_oterm(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    const KRB_ATOM_ITERM* iterm = pexlp_source_iterm(atom, port, index);
    if (iterm == nullptr || iterm->is_vcc_or_gnd()) return nullptr;
    return iterm->get_source(PEXLP_TRAVERSE);
}

KRB_ATOM_NODE* pexlp_source(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    const KRB_ATOM_OTERM* oterm = pexlp_source_oterm(atom, port, index);
    return oterm == nullptr ? nullptr : oterm->get_node();
}

bool pexlp_tied(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    const KRB_ATOM_ITERM* iterm = pexlp_source_iterm(atom, port, index);
    return iterm != nullptr && iterm->is_vcc_or_gnd();
}

// Driven or tied to a constant.
bool pexlp_connected(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
{
    return pexlp_tied(atom, port) || pexlp_source_oterm(atom, port) != nullptr;
}

KRB_ATOM_ITERM* pexlp_first_fanout(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_OTERM* oterm = atom == nullptr ? nullptr : atom->get_output_term_by_type(port);
    if (oterm == nullptr || !krb_is_connected(oterm, PEXLP_TRAVERSE)) return nullptr;
    auto it = oterm->begin_iterm_fanout(PEXLP_TRAVERSE);
    return it == oterm->end_iterm_fanout() ? nullptr : *it;
}

KRB_ATOM_NODE* pexlp_first_fanout_atom(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_ITERM* iterm = pexlp_first_fanout(atom, port);
    return iterm == nullptr ? nullptr : iterm->get_node();
}

std::vector<KRB_ATOM_ITERM*> pexlp_fanouts(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    std::vector<KRB_ATOM_ITERM*> out;
    const KRB_ATOM_OTERM* oterm = atom == nullptr ? nullptr : atom->get_output_term_by_type(port);
    if (oterm == nullptr) return out;
    for (auto it = oterm->begin_iterm_fanout(PEXLP_TRAVERSE); it != oterm->end_iterm_fanout(); ++it)
        out.push_back(*it);
    return out;
}

bool pexlp_oport_connected(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    const KRB_ATOM_OTERM* oterm = atom == nullptr ? nullptr : atom->get_output_term_by_type(port);
    return oterm != nullptr && krb_is_connected(oterm, PEXLP_TRAVERSE);
}

bool pexlp_is_ff_with_mode(const KRB_ATOM_NODE* atom, int mode)
{
    return atom != nullptr && atom->is_ff() && atom->get_mode() == mode;
}

bool pexlp_is_ddio_in(const KRB_ATOM_NODE* atom) { return krb_is_ddio_in(atom); }
bool pexlp_is_ddio_out(const KRB_ATOM_NODE* atom) { return krb_is_ddio_out(atom); }

bool pexlp_in_table(const std::optional<std::array<bool, PEX_NUM_DRIVE_SETTINGS>>& table, int value)
{
    return value >= 0 && value < PEX_NUM_DRIVE_SETTINGS && table.has_value() && (*table)[value];
}

template <size_t N>
bool pexlp_in_table(const std::optional<std::array<bool, N>>& table, int value)
{
    return value >= 0 && value < static_cast<int>(N) && table.has_value() && (*table)[value];
}

std::string pexlp_text(const char* text, int value)
{
    return text != nullptr ? std::string(text) : std::to_string(value);
}
std::string pexlp_std_text(int io_standard)
{
    return pexlp_text(kolv_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(io_standard)), io_standard);
}
std::string pexlp_cs_text(int current_strength)
{
    return pexlp_text(kolv_get_user_string(static_cast<DEV_CURRENT_STRENGTH_ENUM>(current_strength)), current_strength);
}
std::string pexlp_oct_text(int oct)
{
    return pexlp_text(kolv_get_user_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct)), oct);
}

} // namespace

PEX_ATOM_LEGALITY_PLUGIN_BASE::PEX_ATOM_LEGALITY_PLUGIN_BASE(const PEX_PLUGIN_TYPES& types, bool korvel,
                                                             const char* source)
    : HEP_ATOM_LEGALITY_PLUGIN({types.pad, types.ibuf, types.obuf, types.pseudo_diff_out}), m_types(types),
      m_korvel(korvel), m_source(source),
      m_skip_pll_refclk_io_std_check(cfg_is_on("pex_skip_pll_refclk_io_std_check", false))
{
}

PEX_ATOM_LEGALITY_PLUGIN_BASE::~PEX_ATOM_LEGALITY_PLUGIN_BASE() = default;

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

void PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test()
{
    g_pex_legality_plugins.mz = nullptr;
    g_pex_legality_plugins.kz = nullptr;
    for (int i = 0; i < 2; ++i) {
        g_pexlp_skip_all[i].reset();
        g_pexlp_skip_pseudo_diff[i].reset();
        std::fill(std::begin(g_pexlp_banner_flags[i]), std::end(g_pexlp_banner_flags[i]), false);
    }
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::is_boundary_port_atom(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && (atom->get_basic_type() == 5 || atom->get_basic_type() == 371);
}

void PEX_ATOM_LEGALITY_PLUGIN_BASE::internal_error(const char* condition, int line) const
{
    MSG_INTERNAL_ERROR::report(condition, "PEX", m_source, line);
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) internal_error("atom != NULL", __LINE__);
    std::optional<bool>& skip_all = g_pexlp_skip_all[m_korvel ? 1 : 0];
    if (!skip_all) skip_all = cfg_is_on("skip_pex_atom_legality_checks", false);
    if (*skip_all) return true;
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
    // compile that first used it.
    if (m_io_standard_util != nullptr && current != m_dev_device) {
        m_io_standard_util.reset();
        m_hep_atom_io.reset();
        m_dev_device = nullptr;
    }
    if (m_io_standard_util == nullptr) {
        m_hep_atom_io.reset();
        m_dev_device = current;
        const DEV_FAMILY_ENUM family = current->get_family_enum();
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
    if (pad->is_bidir()) return "bi-directional";
    if (pad->is_input()) return "input";
    if (pad->is_output()) return "output";
    internal_error("Unknown pin direction", __LINE__);
}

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

const PEX_IO_STANDARD_FEATURES& PEX_ATOM_LEGALITY_PLUGIN_BASE::features(DEV_IO_STANDARD_ENUM io_standard) const
{
    const PEX_IO_STANDARD_FEATURES* desc = m_io_standard_util->get_default_features(io_standard);
    if (desc == nullptr) internal_error("desc != NULL", __LINE__);
    return *desc;
}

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
    bool answer = true;
    KRB_ATOM_NODE* obuf = pexlp_source(pad, PEXLP_IN_PAD);
    KRB_ATOM_NODE* ibuf = pexlp_first_fanout_atom(pad, PEXLP_OUT_PAD);
    const bool obuf_port = is_boundary_port_atom(obuf);
    const bool ibuf_port = is_boundary_port_atom(ibuf);

    if (obuf != nullptr && !obuf->is_io_obuf() && !obuf_port) {
        report(pex_make_error(12411, atom_name(pad) + "|" + krb_input_port_type_name(PEXLP_IN_PAD), atom_name(pad)),
               pad);
        answer = false;
    }
    const KRB_ATOM_OTERM* pad_out = pad->get_output_term_by_type(PEXLP_OUT_PAD);
    if ((ibuf != nullptr && !ibuf->is_io_ibuf() && !ibuf_port) ||
        (pexlp_oport_connected(pad, PEXLP_OUT_PAD) && pad_out->get_number_of_fanout(PEXLP_TRAVERSE) > 1)) {
        report(pex_make_error(12412, atom_name(pad)), pad);
        answer = false;
    }
    if ((pad->is_input() || pad->is_bidir()) && (ibuf == nullptr || (!ibuf->is_io_ibuf() && !ibuf_port))) {
        report(pex_make_error(12409, atom_name(pad)), pad);
        answer = false;
    }
    if ((pad->is_output() || pad->is_bidir()) && (obuf == nullptr || (!obuf->is_io_obuf() && !obuf_port))) {
        report(pex_make_error(12410, atom_name(pad)), pad);
        answer = false;
    }
    if (m_korvel && pad->is_bidir() && obuf != nullptr && obuf->is_io_obuf() && ibuf != nullptr && ibuf->is_io_ibuf()) {
        if (ibuf->get_atom_type() != m_types.ibuf && ibuf->get_atom_type() != m_types.other_ibuf)
            internal_error("dst_atom->get_atom_type() == KRB_ATOM_KORVEL_IO_IBUF_ENUM || "
                           "dst_atom->get_atom_type() == KRB_ATOM_DRUMWELLIS_IO_IBUF_ENUM",
                           __LINE__);
        if (obuf->get_atom_type() != m_types.obuf && obuf->get_atom_type() != m_types.other_obuf)
            internal_error("src_atom->get_atom_type() == KRB_ATOM_KORVEL_IO_OBUF_ENUM || "
                           "src_atom->get_atom_type() == KRB_ATOM_DRUMWELLIS_IO_OBUF_ENUM",
                           __LINE__);
        const KRB_ATOM_NODE* ri = pexlp_first_fanout_atom(ibuf, PEXLP_OUT_BUFFER);
        const KRB_ATOM_NODE* ro = pexlp_source(obuf, PEXLP_IN_BUFFER);
        if (ri != nullptr && ro != nullptr && (pexlp_is_ddio_in(ri) || pexlp_is_ff_with_mode(ri, PEXLP_MODE_INPUT_REG)) &&
            (pexlp_is_ddio_out(ro) || pexlp_is_ff_with_mode(ro, PEXLP_MODE_OUTPUT_REG)) && answer)
            answer = check_register_sources(ri, ro, false);
    }
    // A pad with a connection error is not judged by its partition ports.
    if (answer) answer = check_partition_port(pad);
    if (obuf_port || ibuf_port) return answer;
    if (m_hep_atom_io->is_pci_io_enabled(pad)) internal_error("!atom->is_pci_io_enabled()", __LINE__);

    const DEV_IO_STANDARD_ENUM io_standard = HEP_ATOM_IO::get_atom_io_std_using_lof(pad);
    if (io_standard != DEV_IO_STANDARD_NONE) {
        bool settings = check_io_standard_usage(pad, io_standard);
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
    if (s != nullptr && s->get_basic_type() == PEXLP_BASIC_TERM_BRIDGE) {
        const KRB_ATOM_OTERM* through = pexlp_source_oterm(obuf, PEXLP_IN_TERM_CTRL);
        const bool first = through->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(4577));
        s = pexlp_source(s, first ? PEXLP_IN_TERM_CTRL : PEXLP_IN_PDO_3634);
    }
    const KRB_ATOM_NODE* t = pexlp_source(ibuf, PEXLP_IN_TERM_CTRL);
    bool ok = true;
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
    std::string partition_name;
    if (TOV_ROOT* root = TOV_ROOT::get())
        if (const TOV_DESIGN* design = root->get_design())
            if (const TOV_PARTITION* partition = design->get_partition(pad->get_instance_name()))
                partition_name = partition->get_name();
    const std::string name = atom_name(pad);
    bool answer = true;
    if ((pad->is_output() || pad->is_bidir()) && pad->get_output_term_by_type(PEXLP_OUT_PARTITION) != nullptr) {
        for (const KRB_ATOM_ITERM* fanout : pexlp_fanouts(pad, PEXLP_OUT_PARTITION)) {
            if (fanout->get_node() != nullptr && !fanout->get_node()->is_port()) {
                report(pex_make_error(18568, name, partition_name), pad);
                answer = false;
                break;
            }
        }
    }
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
    const PEX_IO_STANDARD_FEATURES* desc = m_io_standard_util->get_default_features(io_standard);
    if (desc != nullptr && desc->m_input_operation_only && (pad->is_output() || pad->is_bidir())) {
        report(pex_make_error(12667, pexlp_std_text(io_standard), atom_name(pad)), pad);
        answer = false;
    }
    if (desc != nullptr && desc->m_output_operation_only && (pad->is_input() || pad->is_bidir())) {
        report(pex_make_error(12668, pexlp_std_text(io_standard), atom_name(pad)), pad);
        answer = false;
    }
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
    if (cs == DEV_CURRENT_STRENGTH_DEFAULT || cs == 17) return true;
    const PEX_IO_STANDARD_FEATURES* desc = m_io_standard_util->get_default_features(io_standard);
    if (desc == nullptr || !pexlp_in_table(desc->m_support_current_strength, cs)) {
        report(pex_make_error(12417, pexlp_cs_text(cs), atom_name(pad), pexlp_std_text(io_standard)), pad);
        return false;
    }
    // The standard's default strength at the pad's location.
    int default_cs = DEV_CURRENT_STRENGTH_DEFAULT;
    const DEV_PAD_INFO* pads = m_dev_device->get_pad_info();
    const DEV_PAD* device_pad = pads != nullptr && pad->is_placed() ? pads->get_pad(pad->get_location_index()) : nullptr;
    const DEV_IO_STANDARD_DESC* pad_desc =
        device_pad != nullptr ? device_pad->get_io_standard_desc_by_enum(io_standard) : desc->get_io_std_desc();
    if (pad_desc != nullptr && pad_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT))
        default_cs = pad_desc->get_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT);
    if (cs != default_cs && m_hep_atom_io->get_output_oct_impedance(pad) != DEV_OCT_IMPEDANCE_MATCHING_OFF &&
        m_hep_atom_io->get_input_oct_impedance(pad) != DEV_OCT_IMPEDANCE_MATCHING_OFF) {
        report(pex_make_error(12673, pexlp_cs_text(cs), atom_name(pad)), pad);
        return false;
    }
    return true;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_termination(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard)
{
    const PEX_IO_STANDARD_FEATURES& desc = features(io_standard);
    bool answer = true;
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
    if (s != desc.m_default_slew_rate_setting && !pexlp_in_table(desc.m_supports_slew_rate_setting, s)) {
        report(pex_make_error(12419, pexlp_std_text(io_standard), atom_name(pad), s), pad);
        return false;
    }
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = m_hep_atom_io->get_output_oct_impedance(pad);
    int required = m_io_standard_util->get_slew_rate_forced_by_oct(oct, io_standard);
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
    if (desc != nullptr && desc->get_voltage_enum() == 35) return true;
    PEX_INAME_LIST inames;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(pad, inames, true, true, true);
    HEP_MSGR discarded(0);
    const PEX_BOOL_OPTION* option =
        PEX::get_bool_assignment_for_atom(pad, inames, PEXLP_VARIABLE_SLEW_LIMIT, &discarded);
    return option != nullptr && option->get_assignment() != nullptr && !option->get_assignment()->is_default();
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_slew_rate_by_current_strength(const KRB_ATOM_NODE* pad,
                                                                        DEV_IO_STANDARD_ENUM io_standard, int slew)
{
    int e = effective_current_strength(pad, io_standard);
    if (applies_current_strength_slew_limit(pad, io_standard) && e <= 12 && slew != 1) {
        report(pex_make_error(12421, pexlp_cs_text(e), atom_name(pad), slew), pad);
        return false;
    }
    if (!m_io_standard_util->is_true_differential(io_standard)) {
        e = effective_current_strength(pad, io_standard);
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
    if (ibuf != nullptr && obuf != nullptr && m_hep_atom_io->get_bus_hold(ibuf) != m_hep_atom_io->get_bus_hold(obuf))
        internal_error("m_hep_atom_io->get_bus_hold(ibuf) == m_hep_atom_io->get_bus_hold(obuf)", __LINE__);
    const bool hold = m_hep_atom_io->get_bus_hold(pad);
    const bool pull_up = m_hep_atom_io->get_weak_pull_up(pad);
    bool answer = true;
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
    if (e != desc.m_default_pre_emphasis_setting && !pexlp_in_table(desc.m_supports_pre_emphasis_setting, e)) {
        report(pex_make_error(12532, pexlp_std_text(io_standard), atom_name(pad), e), pad);
        answer = false;
    }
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
    if (v == desc.m_default_vod_setting || pexlp_in_table(desc.m_supports_vod_setting, v)) return true;
    report(pex_make_error(12533, pexlp_std_text(io_standard), atom_name(pad), v), pad);
    return false;
}

// ---- registers -----------------------------------------------------------

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_register_sources(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b,
                                                           bool data_ports)
{
    const auto controls = [](const KRB_ATOM_NODE* r) {
        return r->is_ff() ? std::pair<int, int>{6, 30} : std::pair<int, int>{73, 74};
    };
    const auto [a1, a2] = controls(a);
    const auto [b1, b2] = controls(b);
    std::vector<std::pair<int, int>> pairs;
    if (!m_korvel) pairs = {{7, 7}, {a1, b1}, {a2, b2}, {8, 8}};
    else if (data_ports) pairs = {{a1, b1}, {a2, b2}, {7, 7}, {8, 8}};
    else pairs = {{a1, b1}, {a2, b2}};
    bool answer = true;
    for (const auto& [pa, pb] : pairs) {
        const auto port_a = static_cast<DB_INPUT_PORT_TYPE>(pa);
        const auto port_b = static_cast<DB_INPUT_PORT_TYPE>(pb);
        const KRB_ATOM_ITERM* ta = pexlp_source_iterm(a, port_a);
        const KRB_ATOM_ITERM* tb = pexlp_source_iterm(b, port_b);
        const KRB_ATOM_NODE* sa = pexlp_source(a, port_a);
        const KRB_ATOM_NODE* sb = pexlp_source(b, port_b);
        if (sa == nullptr || sb == nullptr) continue;
        if (sa->get_id() != sb->get_id() || ta->is_inverted() != tb->is_inverted()) {
            report(pex_make_error(12615, iport_name(a, port_a), atom_name(a), iport_name(b, port_b), atom_name(b)),
                   nullptr);
            answer = false;
        }
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_obuf_registers(KRB_ATOM_NODE* buffer)
{
    const KRB_ATOM_NODE* d = pexlp_source(buffer, PEXLP_IN_BUFFER);
    const KRB_ATOM_NODE* e = pexlp_source(buffer, PEXLP_IN_OE);
    if (is_boundary_port_atom(d) || is_boundary_port_atom(e)) return true;
    bool answer = true;
    if (d == nullptr || !(pexlp_is_ddio_out(d) || pexlp_is_ff_with_mode(d, PEXLP_MODE_OUTPUT_REG))) return true;
    if (pexlp_is_ff_with_mode(e, PEXLP_MODE_OE_REG)) answer = check_register_sources(d, e, true);
    if (pexlp_is_ddio_out(d)) {
        const KRB_ATOM_NODE* a = pexlp_source(d, PEXLP_IN_DDIO_OUT_HI);
        const KRB_ATOM_NODE* b = pexlp_source(d, PEXLP_IN_DDIO_OUT_LO);
        if (a != nullptr && b != nullptr && pexlp_is_ddio_out(a) && pexlp_is_ddio_out(b)) {
            answer = check_register_sources(a, b, true) && answer;
            const KRB_ATOM_NODE* c = pexlp_source(e, PEXLP_IN_REG_DATA);
            if (e != nullptr && c != nullptr && pexlp_is_ddio_out(c)) {
                answer = check_register_sources(a, c, true) && answer;
                answer = check_register_sources(b, c, true) && answer;
            }
        }
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_ibuf_registers(KRB_ATOM_NODE* buffer)
{
    const KRB_ATOM_NODE* r = pexlp_first_fanout_atom(buffer, PEXLP_OUT_BUFFER);
    if (r == nullptr || is_boundary_port_atom(r) || !pexlp_is_ddio_in(r)) return true;
    const KRB_ATOM_NODE* f1 = pexlp_first_fanout_atom(r, PEXLP_OUT_DDIO_IN_HI);
    const KRB_ATOM_NODE* f2 = pexlp_first_fanout_atom(r, PEXLP_OUT_DDIO_IN_LO);
    if (f1 == nullptr || f2 == nullptr || !pexlp_is_ddio_in(f1) || !pexlp_is_ddio_in(f2)) return true;
    const bool pair = check_register_sources(f1, f2, true);
    return check_register_sources(f1, r, false) && pair;
}

// ---- buffers -------------------------------------------------------------

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_termination_sources(HEP_ATOM_LEGALITY* legality,
                                                              const KRB_ATOM_NODE* buffer, bool output_buffer)
{
    bool answer = true;
    if (pexlp_source_oterm(buffer, PEXLP_IN_SERIES_BUS) != nullptr) {
        HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE series(PEXLP_IN_SERIES_BUS, 0, 0);
        series.add_legal_source(PEXLP_BASIC_TERMINATION, static_cast<DB_OUTPUT_PORT_TYPE>(8142), 0, 0xFFFF);
        series.process(legality, buffer);
        answer = legality->is_legal() && answer;
        HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE parallel(PEXLP_IN_PARALLEL_BUS, 0, 0);
        parallel.add_legal_source(PEXLP_BASIC_TERMINATION, static_cast<DB_OUTPUT_PORT_TYPE>(8141), 0, 0xFFFF);
        parallel.process(legality, buffer);
        answer = legality->is_legal() && answer;
    }
    if (pexlp_source_oterm(buffer, PEXLP_IN_TERM_CTRL) != nullptr) {
        HEP_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE control(PEXLP_IN_TERM_CTRL, 0, 8);
        control.add_legal_source(KRB_ATOM_BASIC_TYPE_IO_12_LANE, static_cast<DB_OUTPUT_PORT_TYPE>(12616), 0, 0xFFFF);
        if (output_buffer) {
            control.add_legal_source(PEXLP_BASIC_TERM_BRIDGE, static_cast<DB_OUTPUT_PORT_TYPE>(4577), 0, 0xFFFF);
            control.add_legal_source(PEXLP_BASIC_TERM_BRIDGE, static_cast<DB_OUTPUT_PORT_TYPE>(4578), 0, 0xFFFF);
        }
        control.process(legality, buffer);
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_io_ibuf(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* buffer)
{
    if (buffer->get_atom_type() != m_types.ibuf && buffer->get_atom_type() != m_types.other_ibuf)
        internal_error(m_types.ibuf_text, __LINE__);
    const KRB_ATOM_NODE* sp = pexlp_source(buffer, PEXLP_IN_DATA);
    const KRB_ATOM_NODE* sn = pexlp_source(buffer, PEXLP_IN_NDATA);
    if (is_boundary_port_atom(sp) || is_boundary_port_atom(sn)) return true;
    bool answer = true;
    if (sp == nullptr || !sp->is_io_pad()) {
        report(pex_make_error(12406, iport_name(buffer, PEXLP_IN_DATA), atom_name(buffer)), buffer);
        answer = false;
    }
    if ((sn != nullptr && !sn->is_io_pad()) || pexlp_tied(buffer, PEXLP_IN_NDATA)) {
        report(pex_make_error(12406, iport_name(buffer, PEXLP_IN_NDATA), atom_name(buffer)), buffer);
        answer = false;
    }
    int registers = 0;
    for (const KRB_ATOM_ITERM* fanout : pexlp_fanouts(buffer, PEXLP_OUT_BUFFER))
        if (fanout->is_used_as(PEXLP_IN_REG_DATA) && pexlp_is_ff_with_mode(fanout->get_node(), PEXLP_MODE_INPUT_REG))
            ++registers;
    if (registers > 1) {
        report(pex_make_error(12408, atom_name(buffer), std::string("I/O Input FF"), 1), buffer);
        answer = false;
    }
    if (m_korvel) answer = check_ibuf_registers(buffer) && answer;
    if (sp != nullptr && sn != nullptr && !is_none_standard_pad(sp) && !is_none_standard_pad(sn))
        answer = m_hep_atom_io->check_legality_for_true_diff(buffer, true) && answer;
    answer = check_termination_sources(legality, buffer, false) && answer;
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_io_obuf(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* buffer)
{
    if (buffer->get_atom_type() != m_types.obuf && buffer->get_atom_type() != m_types.other_obuf)
        internal_error(m_types.obuf_text, __LINE__);
    const KRB_ATOM_NODE* pt = pexlp_first_fanout_atom(buffer, PEXLP_OUT_BUFFER);
    const KRB_ATOM_NODE* pc = pexlp_first_fanout_atom(buffer, PEXLP_OUT_NBUFFER);
    if (is_boundary_port_atom(pt) || is_boundary_port_atom(pc)) return true;
    bool answer = true;
    if (pt == nullptr || !pt->is_io_pad()) {
        report(pex_make_error(12406, oport_name(buffer, PEXLP_OUT_BUFFER), atom_name(buffer)), buffer);
        answer = false;
    } else if (pt->is_bidir()) {
        if (pexlp_oport_connected(buffer, PEXLP_OUT_NBUFFER)) {
            report(pex_make_error(12608, atom_name(pt)), buffer);
            answer = false;
        } else {
            const KRB_ATOM_ITERM* oe = buffer->get_input_term_by_type(PEXLP_IN_OE);
            bool warn = oe == nullptr;
            if (oe != nullptr && pexlp_source_oterm(buffer, PEXLP_IN_OE) == nullptr) {
                bool tied_on = false;
                warn = !(oe->is_vcc_or_gnd() && hep_lof_get_bool_data(buffer, PEXLP_ATTR_OE_TIED, &tied_on) && tied_on);
            }
            if (warn) {
                MSG_POST* warning = pex_make_msg(12620, iport_name(buffer, PEXLP_IN_OE), atom_name(buffer));
                krb_add_msg_location(warning, buffer, false);
                pex_post_message(warning);
            }
        }
    }
    const KRB_ATOM_OTERM* out = buffer->get_output_term_by_type(PEXLP_OUT_BUFFER);
    if (out != nullptr && out->get_number_of_fanout(PEXLP_TRAVERSE) > 1) {
        report(pex_make_error(12407, oport_name(buffer, PEXLP_OUT_BUFFER), atom_name(buffer),
                              out->get_number_of_fanout(PEXLP_TRAVERSE)),
               buffer);
        answer = false;
    }
    if (pc != nullptr && !pc->is_io_pad()) {
        report(pex_make_error(12406, oport_name(buffer, PEXLP_OUT_NBUFFER), atom_name(buffer)), buffer);
        answer = false;
    }
    const KRB_ATOM_OTERM* nout = buffer->get_output_term_by_type(PEXLP_OUT_NBUFFER);
    if (nout != nullptr && nout->get_number_of_fanout(PEXLP_TRAVERSE) > 1) {
        report(pex_make_error(12407, oport_name(buffer, PEXLP_OUT_NBUFFER), atom_name(buffer),
                              nout->get_number_of_fanout(PEXLP_TRAVERSE)),
               buffer);
        answer = false;
    }
    answer = check_obuf_registers(buffer) && answer;
    if (pt != nullptr && pc != nullptr && !is_none_standard_pad(pt) && !is_none_standard_pad(pc))
        answer = m_hep_atom_io->check_legality_for_true_diff(buffer, true) && answer;
    answer = check_termination_sources(legality, buffer, true) && answer;
    return answer;
}

// ---- PSEUDO_DIFF_OUT -------------------------------------------------------

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_pseudo_diff_out(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* d)
{
    if (d->get_atom_type() != m_types.pseudo_diff_out) internal_error(m_types.pseudo_diff_out_text, __LINE__);
    std::optional<bool>& skip = g_pexlp_skip_pseudo_diff[m_korvel ? 1 : 0];
    if (!skip) skip = cfg_is_on("hep_map_skip_pseudo_diff_check", false);
    if (*skip) return true;

    const KRB_ATOM_ITERM* fo = pexlp_first_fanout(d, PEXLP_OUT_BUFFER);
    const KRB_ATOM_ITERM* fn = pexlp_first_fanout(d, PEXLP_OUT_NBUFFER);
    KRB_ATOM_NODE* op = fo == nullptr ? nullptr : fo->get_node();
    KRB_ATOM_NODE* on = fn == nullptr ? nullptr : fn->get_node();
    const KRB_ATOM_ITERM* gp = pexlp_first_fanout(d, PEXLP_OUT_PDO_OE);
    const KRB_ATOM_ITERM* gn = pexlp_first_fanout(d, PEXLP_OUT_PDO_NOE);
    if (is_boundary_port_atom(op) || is_boundary_port_atom(on) || (gp != nullptr && is_boundary_port_atom(gp->get_node())) ||
        (gn != nullptr && is_boundary_port_atom(gn->get_node())) ||
        is_boundary_port_atom(pexlp_source(d, PEXLP_IN_PDO_OE)))
        return true;

    bool answer = true;
    const auto check_side = [&](const KRB_ATOM_NODE* o, const KRB_ATOM_ITERM* f, DB_OUTPUT_PORT_TYPE port) {
        const KRB_ATOM_OTERM* out = d->get_output_term_by_type(port);
        const bool many = out != nullptr && out->get_number_of_fanout(PEXLP_TRAVERSE) > 1;
        if (o == nullptr || !o->is_io_obuf() || !f->is_used_as(PEXLP_IN_BUFFER) || many) {
            report(pex_make_error(12413, atom_name(d), oport_name(d, port)), d);
            answer = false;
        }
    };
    check_side(op, fo, PEXLP_OUT_BUFFER);
    check_side(on, fn, PEXLP_OUT_NBUFFER);

    const bool oe_driven = pexlp_source_oterm(d, PEXLP_IN_PDO_OE) != nullptr;
    const auto check_oe = [&](const KRB_ATOM_NODE* o, const KRB_ATOM_ITERM* g, DB_OUTPUT_PORT_TYPE port) {
        if (o == nullptr || !oe_driven) return;
        const bool same = g != nullptr && g->get_node() != nullptr &&
                          std::equal(g->get_node()->get_string_hpath().begin(), g->get_node()->get_string_hpath().end(),
                                     o->get_string_hpath().begin(), o->get_string_hpath().end(),
                                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }) &&
                          g->is_used_as(PEXLP_IN_OE);
        if (!same) {
            report(pex_make_error(12414, oport_name(d, port), atom_name(d), std::string("OE"), atom_name(o)), d);
            answer = false;
        }
    };
    check_oe(op, gp, PEXLP_OUT_PDO_OE);
    check_oe(on, gn, PEXLP_OUT_PDO_NOE);

    const auto pad_of = [&](const KRB_ATOM_NODE* o) -> KRB_ATOM_NODE* {
        if (o == nullptr || !o->is_io_obuf()) return nullptr;
        if (pexlp_oport_connected(o, PEXLP_OUT_NBUFFER)) {
            report(pex_make_error(12415, atom_name(d), atom_name(o), oport_name(o, PEXLP_OUT_NBUFFER)), d);
            answer = false;
        }
        return pexlp_first_fanout_atom(o, PEXLP_OUT_BUFFER);
    };
    KRB_ATOM_NODE* pp = pad_of(op);
    KRB_ATOM_NODE* pn = pad_of(on);

    // Both halves must reach the same complement pin through either path.
    bool complement_error = false;
    if (pp != nullptr && pp->is_io_pad() && pp->is_bidir()) {
        const KRB_ATOM_ITERM* f = pexlp_first_fanout(pp, PEXLP_OUT_PAD);
        if (f != nullptr && f->is_used_as(PEXLP_IN_DATA) && f->get_node()->is_io_ibuf()) {
            const KRB_ATOM_NODE* other = pexlp_source(f->get_node(), PEXLP_IN_NDATA);
            if (other != nullptr && other != pn) {
                report(pex_make_error(12416, atom_name(pp)), d);
                answer = false;
                complement_error = true;
            }
        }
    }
    if (!complement_error && pn != nullptr && pn->is_io_pad() && pn->is_bidir()) {
        const KRB_ATOM_ITERM* f = pexlp_first_fanout(pn, PEXLP_OUT_PAD);
        if (f != nullptr && f->is_used_as(PEXLP_IN_NDATA) && f->get_node()->is_io_ibuf()) {
            const KRB_ATOM_NODE* ib = f->get_node();
            const KRB_ATOM_ITERM* true_in = pexlp_source_iterm(ib, PEXLP_IN_DATA);
            if (true_in != nullptr && !true_in->is_vcc_or_gnd()) {
                const KRB_ATOM_NODE* other = pexlp_source(ib, PEXLP_IN_DATA);
                if (other != nullptr && other != pp) {
                    report(pex_make_error(12416, atom_name(pn)), d);
                    answer = false;
                }
            }
        }
    }

    // Feedthrough mode: the rules' outcomes and the two connectivity
    // messages make the primitive illegal like every other error here.
    const KRB_ATOM_NODE* f = HEP_ATOM_UTIL::get_atom_via_atom_iterm(d, PEXLP_IN_DATA, 0, false, nullptr, PEXLP_TRAVERSE);
    bool feedthrough = false;
    hep_lof_get_bool_data(d, PEXLP_ATTR_FEEDTHROUGH, &feedthrough);
    const char* feedthrough_text = "Pseudo Differential Feedthrough";
    if (f != nullptr && f->is_io_12_lane()) {
        if (!feedthrough) {
            report(pex_make_error(12604, std::string(feedthrough_text), atom_name(d), std::string("true")), d);
            answer = false;
        } else {
            HEP_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE driven(PEXLP_IN_NDATA, 0, 0, 0xFFFF);
            driven.process(legality, d);
            answer = legality->is_legal() && answer;
            const auto same_state = [&](DB_INPUT_PORT_TYPE a, DB_INPUT_PORT_TYPE b) {
                if (pexlp_connected(d, a) == pexlp_connected(d, b)) return;
                report(pex_make_error(12603, iport_name(d, a), iport_name(d, b), atom_name(d)), d);
                answer = false;
            };
            same_state(PEXLP_IN_PDO_OE, PEXLP_IN_PDO_3635);
            same_state(PEXLP_IN_TERM_CTRL, PEXLP_IN_PDO_3634);
            HEP_ATOM_IPORTS_MUST_BE_DRIVEN_BY_COMMON_SOURCE_LEGALITY_RULE common;
            for (DB_INPUT_PORT_TYPE port : {PEXLP_IN_DATA, PEXLP_IN_NDATA, PEXLP_IN_PDO_OE, PEXLP_IN_PDO_3635,
                                            PEXLP_IN_TERM_CTRL, PEXLP_IN_PDO_3634})
                common.add_port_type_to_check(port, true);
            common.process(legality, d);
            answer = legality->is_legal() && answer;
        }
    } else if (feedthrough) {
        report(pex_make_error(12604, std::string(feedthrough_text), atom_name(d), std::string("false")), d);
        answer = false;
    } else {
        for (DB_INPUT_PORT_TYPE port : {PEXLP_IN_NDATA, PEXLP_IN_PDO_3635, PEXLP_IN_PDO_3634}) {
            HEP_ATOM_IPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE unconnected(port, 0, 0, 0xFFFF);
            unconnected.process(legality, d);
            answer = legality->is_legal() && answer;
        }
    }

    if (pp != nullptr && pn != nullptr && !is_boundary_port_atom(pp) && !is_boundary_port_atom(pn) &&
        !is_none_standard_pad(pp) && !is_none_standard_pad(pn))
        answer = m_hep_atom_io->check_legality_for_pseudo_diff_out(d, true) && answer;
    return answer;
}
