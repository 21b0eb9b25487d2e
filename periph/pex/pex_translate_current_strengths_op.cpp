/*
 * Runs two walks over the netlist's pins. The first moves placed programming, JTAG and PLL-enable
 * pins to an I/O standard that suits the configuration voltage. The second asks translate_pin for
 * a strength and a pair of drive-bit values, then stores the bits in the output buffer and, in a
 * final run, the strength on the pin. The first walk must come first, because a changed standard
 * also resets the strength that the second one reads. Both share m_is_final and
 * m_configuration_voltage, which starts from the chip entry and may be resolved while the first
 * walk runs.
 */
#include "periph/pex/pex_translate_current_strengths_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_hep_dev/hep_dev_resource_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "db_wob/wob_variable.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_post.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_queries.h"
#include "periph_marku/marku_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

namespace {

constexpr const char* PEX_TCS_SOURCE = "periph/pex/pex_translate_current_strengths_op";

// The condition is evaluated exactly once and its text becomes the report. It may therefore
// contain calls that do real work, as in work(), where the whole first walk runs inside a check.
#define PEX_TCS_CHECK(condition)                                                                                    \
    do {                                                                                                            \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "PEX", PEX_TCS_SOURCE, __LINE__);                  \
    } while (0)

// The strength that resets fall back to. PEX_TCS_CUSTOM below marks a pin whose drive bits are
// read from its output buffer instead of being derived from a strength.
constexpr DEV_CURRENT_STRENGTH_ENUM PEX_TCS_DEFAULT = static_cast<DEV_CURRENT_STRENGTH_ENUM>(1);
constexpr DEV_CURRENT_STRENGTH_ENUM PEX_TCS_CUSTOM = static_cast<DEV_CURRENT_STRENGTH_ENUM>(17);
constexpr int PEX_TCS_BASIC_BOOL_DYNAMIC_OCT = 112;
constexpr int PEX_TCS_PAD_BOOL_PLL_ENABLE = 11;
constexpr int PEX_TCS_PAD_BOOL_CONFIGURATION = 128;
constexpr int PEX_TCS_PAD_BOOL_DUAL_PURPOSE = 129;
constexpr int PEX_TCS_PAD_2D_STRENGTH_RECORDS = 0;
// Fields per strength record of a pad. Only field 0 is read here, and it is compared with the
// programming mode.
constexpr size_t CURRENT_STRENGTH_RECORD_SIZE = 3;
constexpr int PEX_TCS_VARIABLE_CONFIGURATION_VOLTAGE = 1017;
constexpr int PEX_TCS_ATTR_IO_STANDARD = 15;
bool s_pex_tcs_banner = false;

// An item the data does not hold reads as false, so callers need no validity test of their own.
bool pex_tcs_bool(const DEV_DATA& data, int item) { return data.is_valid_bool_enum(item) && data.get_bool_data(item); }

// No termination: off (1), or never set (0).
bool pex_tcs_no_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    return oct == DEV_OCT_IMPEDANCE_MATCHING_OFF || oct == DEV_OCT_IMPEDANCE_MATCHING_INVALID;
}

std::string pex_tcs_strength_text(int strength)
{
    // A strength without a user string is printed as its number: a null text for 17 gives "17".
    const char* text = kolv_get_user_string(static_cast<DEV_CURRENT_STRENGTH_ENUM>(strength));
    return text != nullptr ? text : std::to_string(strength);
}

// With a null atom or no current LOF interface this returns false and leaves *value untouched, so
// callers that ignore the result must preset it.
bool pex_tcs_read(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute, int* value)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    return atom != nullptr && lof != nullptr && lof->get_int_data(atom, attribute, value);
}

} // namespace

bool pex_post_and_delete_msg(MSG_POST* msg)
{
    return pex_post_message(msg);
}

// Each pointer is checked before the next step uses it. Only m_hep_atom_io and m_io_standard_util
// are owned by the object; chip, netlist and device data are borrowed and must outlive it.
PEX_TRANSLATE_CURRENT_STRENGTHS_OP::PEX_TRANSLATE_CURRENT_STRENGTHS_OP()
{
    m_debug = cfg_is_on("translate_current_strengths_debug", false);
    MARKU_ENV* env = MARKU_ENV::get();
    PEX_TCS_CHECK(env != NULL);
    m_chip = env->get_chip();
    PEX_TCS_CHECK(m_chip != NULL);
    m_netlist = env->get_netlist();
    PEX_TCS_CHECK(m_netlist != NULL);
    m_hep_atom_io = HEP_ATOM_IO::create_util(nullptr, env->get_family(), false);
    PEX_TCS_CHECK(m_hep_atom_io != NULL);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    PEX_TCS_CHECK(device != NULL);
    m_family = device->get_basic_info()->get_family_enum();
    m_io_standard_util = new PEX_IO_STANDARD_UTIL();
    m_basic_info = device->get_basic_info();
    m_pad_info = device->get_pad_info();
    // This may be DEV_VOLTAGE_AUTO, in which case the first configuration pin handled by
    // fix_io_std_for_programming_pins settles it.
    m_configuration_voltage = static_cast<DEV_VOLTAGE_ENUM>(m_chip->get_configuration_vccio_level());
}

PEX_TRANSLATE_CURRENT_STRENGTHS_OP::~PEX_TRANSLATE_CURRENT_STRENGTHS_OP()
{
    delete m_io_standard_util;
    delete m_hep_atom_io;
}

bool PEX_TRANSLATE_CURRENT_STRENGTHS_OP::work(bool is_final)
{
    GEN_PROFILER profiler("PEX", "Translate current strengths");
    // Stored before the first walk, since fix_io_std_for_programming_pins and both strength resets
    // read the member and not the argument.
    m_is_final = is_final;
    PEX_TCS_CHECK(pex_tcs_bool(*m_basic_info, PEX_TCS_BASIC_BOOL_DYNAMIC_OCT));
    PEX_TCS_CHECK(translate_current_strengths_pre_op());
    PEX_BASE::walk_atoms(m_netlist, [&](KRB_ATOM_NODE* atom) {
        if (!atom->is_pin()) return;
        // Input-only pins are reset ahead of the translation, so that a final run translates them
        // from the default strength.
        if (atom->is_input() && !atom->is_output()) reset_input_pin_current_strength(atom);
        int up = 0;
        int down = 0;
        bool has_pad = false;
        const DEV_CURRENT_STRENGTH_ENUM translated = translate_pin(atom, &up, &down, &has_pad);
        // Read after translate_pin on purpose: in a final run that call may itself have reset the
        // strength, and then there is nothing left to write.
        const DEV_CURRENT_STRENGTH_ENUM current = m_hep_atom_io->get_current_strength(atom);
        if (is_final && current != translated) m_hep_atom_io->set_current_strength(atom, translated);
        if (m_debug)
            pex_debug_printf("%s drive strength translation %s -> %s (is_final = %d)\n",
                             PEX::get_io_name_string(atom).c_str(), pex_tcs_strength_text(current).c_str(),
                             pex_tcs_strength_text(translated).c_str(), is_final ? 1 : 0);
        // A pin off the device's pads has no drive bits to write.
        if (!has_pad || !atom->is_io_pad() || !(atom->is_output() || atom->is_bidir())) return;
        KRB_ATOM_NODE* obuf = m_hep_atom_io->get_output_buffer(atom);
        if (obuf == nullptr) return;
        // The bits are written whether or not the run is final. A buffer that cannot be modified
        // must already hold exactly the values just computed, otherwise an internal error is
        // reported.
        if (obuf->is_modifiable()) {
            LOF_INTERFACE* lof = lof_current_interface();
            PEX_TCS_CHECK(lof != NULL);
            lof->set_int_data(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH, up);
            lof->set_int_data(obuf, LOF_INT_PULLDOWN_CURRENT_STRENGTH, down);
        } else {
            // translate_pin turns -1 into 0 before it returns, so a value still at -1 because
            // nothing was read cannot pass the comparison below.
            int curr_up_bits = -1;
            int curr_dn_bits = -1;
            pex_tcs_read(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH, &curr_up_bits);
            pex_tcs_read(obuf, LOF_INT_PULLDOWN_CURRENT_STRENGTH, &curr_dn_bits);
            const int up_bits = up;
            const int dn_bits = down;
            PEX_TCS_CHECK(curr_up_bits == up_bits);
            PEX_TCS_CHECK(curr_dn_bits == dn_bits);
        }
        if (m_debug)
            pex_debug_printf("%s uses drive strength bit setting- up (%d), dn (%d)\n",
                             PEX::get_io_name_string(atom).c_str(), up, down);
    });
    return true;
}

// Visits only placed pins, since the PLL-enable property is read from the pad at the pin's
// location. One table object serves the whole walk. The result of each fix is not looked at, and
// the method itself returns true.
bool PEX_TRANSLATE_CURRENT_STRENGTHS_OP::translate_current_strengths_pre_op()
{
    PEX_TCS_CHECK(m_pad_info != NULL);
    PEX_IO_STANDARD_UTIL tables;
    PEX_BASE::walk_atoms(m_netlist, [&](KRB_ATOM_NODE* atom) {
        if (!atom->is_pin() || atom->get_location_index() == DEV_ILLEGAL_GLOBAL_ID) return;
        const DEV_PAD* pad = m_pad_info->get_pad_by_global_id(atom->get_location_index());
        if (pad == nullptr) return;
        const bool pll_enable = pex_tcs_bool(*pad, PEX_TCS_PAD_BOOL_PLL_ENABLE);
        const bool programming = m_hep_atom_io->is_programming_io_atom(atom);
        const bool jtag = m_hep_atom_io->is_jtag_io_atom(atom);
        if (!programming && !jtag && !pll_enable) return;
        if (m_debug)
            pex_debug_printf("IO pin %s with pad id %d is a programming(%d)/jtag(%d)/pll_enable(%d) pin : %s\n",
                             pad->is_valid_string_enum(0) ? pad->get_string_data(0).c_str() : "",
                             static_cast<int>(atom->get_location_index()), programming ? 1 : 0, jtag ? 1 : 0,
                             pll_enable ? 1 : 0, PEX::get_io_name_string(atom).c_str());
        fix_io_std_for_programming_pins(atom, &tables);
    });
    return true;
}

// Keeps the pin's standard if it needs no reference voltage and its VCCIO equals the configuration
// voltage. Otherwise the target is the chip's default standard when that matches the voltage, or
// else the single-ended standard for the voltage. For example, with a default standard at 2.5 V
// and a configuration voltage of 1.8 V, a 2.5 V pin gets the single-ended 1.8 V standard.
bool PEX_TRANSLATE_CURRENT_STRENGTHS_OP::fix_io_std_for_programming_pins(KRB_ATOM_NODE* atom,
                                                                         const PEX_IO_STANDARD_UTIL* tables)
{
    pex_hack_banner(s_pex_tcs_banner, PEX_TCS_SOURCE, __LINE__, 67230,
                    "Need to implement and verify fix_io_std_for_programming_pins()");
    const auto default_std = static_cast<DEV_IO_STANDARD_ENUM>(m_chip->get_default_io_standard());
    const DEV_VOLTAGE_ENUM default_vccio = tables->get_vccio_voltage(default_std);
    const int programming_mode = m_chip->get_programming_mode();
    // All entries stay false for a family the variable does not include; an automatic voltage then
    // cannot be resolved and the check after the loop reports it.
    bool supported[DEV_VOLTAGE_MAX] = {};
    if (wob_variable_includes_family(PEX_TCS_VARIABLE_CONFIGURATION_VOLTAGE, m_family))
        PEX_TCS_CHECK(HEP_DEV_RESOURCE_UTIL::find_configuration_device_support_voltage(programming_mode, supported, m_pad_info));
    // The loop does not stop at the first hit, so the highest supported enum value wins: with
    // entries 3 and 5 set, 3 is stored and then replaced by 5. The result goes into the member, so
    // later pins skip this step.
    if (m_configuration_voltage == DEV_VOLTAGE_AUTO)
        for (int v = 0; v < DEV_VOLTAGE_MAX; ++v)
            if (supported[v]) m_configuration_voltage = static_cast<DEV_VOLTAGE_ENUM>(v);
    PEX_TCS_CHECK(m_configuration_voltage != DEV_VOLTAGE_AUTO);

    // The range test guards the table lookup. A standard outside the enum's range leaves features
    // null, which rules out keeping it and leads on to the replacement below.
    const DEV_IO_STANDARD_ENUM current = HEP_ATOM_IO::get_atom_io_std_using_lof(atom);
    const PEX_IO_STANDARD_FEATURES* features =
        current >= 0 && current < DEV_IO_STANDARD_MAX ? tables->get_default_features(current) : nullptr;
    if (features != nullptr && features->m_vref_voltage == DEV_VOLTAGE_NONE &&
        tables->get_vccio_voltage(current) == m_configuration_voltage)
        return true;
    DEV_IO_STANDARD_ENUM target = default_std;
    if (default_vccio != m_configuration_voltage) target = tables->get_single_ended_io_standard(m_configuration_voltage);
    if (current == target) return true;
    // A trial run stops here with a printed line, which does not depend on m_debug, and leaves
    // both standard and strength as they were.
    if (!m_is_final) {
        pex_debug_printf("%s would change to I/O standard %s for the configuration voltage\n",
                         PEX::get_io_name_string(atom).c_str(), kolv_get_user_string(target));
        return true;
    }
    LUZ_ATOM_MOD_UTILITY* amu = MARKU_ENV::get()->get_amu();
    PEX_TCS_CHECK(amu != NULL);
    amu->set_int_attribute(atom, PEX_TCS_ATTR_IO_STANDARD, target);
    // The old strength was set for the old standard. Starting from the default lets the second
    // walk resolve one that fits the new standard.
    m_hep_atom_io->set_current_strength(atom, PEX_TCS_DEFAULT);
    return true;
}

namespace {

// The strength the pad supports for the standard: the chosen one, else the
// standard's default (resolved without a termination).
DEV_CURRENT_STRENGTH_ENUM pex_tcs_resolve(const DEV_PAD* pad, DEV_IO_STANDARD_ENUM io_standard,
                                          DEV_CURRENT_STRENGTH_ENUM strength, const DEV_PAD_INFO* pad_info)
{
    // The pad's own descriptor takes precedence over the device-wide one for the standard. If
    // neither exists there is nothing to resolve against, and the strength comes back unchanged.
    const DEV_IO_STANDARD_DESC* desc = pad != nullptr ? pad->get_io_standard_desc_by_enum(io_standard) : nullptr;
    if (desc == nullptr && pad_info != nullptr) desc = pad_info->get_default_desc_for_io_standard(io_standard);
    if (desc == nullptr) return strength;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = DEV_OCT_IMPEDANCE_MATCHING_OFF;
    HEP_ATOM_IO::resolve_drive_strength(desc, strength, oct);
    return strength;
}

} // namespace

// A configuration pin gets bits for its resolved strength and is then held to the default. A
// custom-strength pin keeps the bits already in its output buffer. Any other placed pin gets the
// default or a resolved strength, with bits only if it drives. An unplaced pin keeps its strength
// and ends with both bit values at 0.
DEV_CURRENT_STRENGTH_ENUM PEX_TRANSLATE_CURRENT_STRENGTHS_OP::translate_pin(KRB_ATOM_NODE* atom, int* up, int* down,
                                                                            bool* has_pad)
{
    GEN_PROFILER profiler("PEX", "Translate current strengths");
    PEX_TCS_CHECK(YUST_UTILITY::get_current_device() != NULL);
    PEX_TCS_CHECK(m_pad_info != NULL);
    PEX_TCS_CHECK(atom->is_pin());
    PEX_TCS_CHECK(up != NULL && down != NULL);
    const int programming_mode = m_chip->get_programming_mode();
    const DEV_PAD* pad = atom->get_location_index() != DEV_ILLEGAL_GLOBAL_ID
                             ? m_pad_info->get_pad_by_global_id(atom->get_location_index())
                             : nullptr;
    if (has_pad != nullptr) *has_pad = pad != nullptr;
    *up = -1;
    *down = -1;
    DEV_CURRENT_STRENGTH_ENUM result = m_hep_atom_io->get_current_strength(atom);
    const DEV_IO_STANDARD_ENUM io_standard = HEP_ATOM_IO::get_atom_io_std_using_lof(atom);
    const bool drives = atom->is_output() || atom->is_bidir();

    // On a dual-purpose pad the atom decides: it counts as a configuration pin only when used for
    // programming or JTAG. On other pads the pad's configuration property decides alone.
    bool configuration_pin = false;
    if (drives && pad != nullptr) {
        if (pex_tcs_bool(*pad, PEX_TCS_PAD_BOOL_DUAL_PURPOSE))
            configuration_pin = m_hep_atom_io->is_programming_io_atom(atom) || m_hep_atom_io->is_jtag_io_atom(atom);
        else
            configuration_pin = pex_tcs_bool(*pad, PEX_TCS_PAD_BOOL_CONFIGURATION);
    }
    if (configuration_pin) {
        const DEV_CURRENT_STRENGTH_ENUM resolved = pex_tcs_resolve(pad, io_standard, result, m_pad_info);
        // The order of the two calls matters. The warning, which in a final run also resets the
        // strength, is issued only after the bits were set up successfully.
        if (m_hep_atom_io->setup_bitlevel_drive_strengths(atom, pad, resolved, programming_mode, *up, *down) &&
            warn_pin_must_have_default_strength(atom))
            result = PEX_TCS_DEFAULT; // the reset strength is the one to keep
    } else if (pad != nullptr) {
        if (result == PEX_TCS_CUSTOM) {
            const KRB_ATOM_NODE* obuf = m_hep_atom_io->get_output_buffer(atom);
            if (obuf == nullptr)
                MSG_INTERNAL_ERROR::report("Pad atom with custom drive strength must have an obuf", "PEX", PEX_TCS_SOURCE,
                                           __LINE__);
            // Both reads must succeed with values of 0 or more, because these bits are passed on
            // as they are and nothing later derives them again.
            PEX_TCS_CHECK(pex_tcs_read(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH, up) && *up >= 0);
            PEX_TCS_CHECK(pex_tcs_read(obuf, LOF_INT_PULLDOWN_CURRENT_STRENGTH, down) && *down >= 0);
            if (m_debug)
                pex_debug_printf("%s uses user specified drive strength - up (%d), dn (%d)\n",
                                 PEX::get_io_name_string(atom).c_str(), *up, *down);
        } else {
            // A pad can force the default for certain programming modes. With records starting 2
            // and 5 and mode 5, the second record matches, by_mode becomes true and the pin's own
            // strength is dropped.
            bool by_mode = false;
            if (!must_use_default_current_strength(atom) && pad->is_valid_2d_int_enum(PEX_TCS_PAD_2D_STRENGTH_RECORDS)) {
                for (const std::vector<int>& record : pad->get_2d_int_data(PEX_TCS_PAD_2D_STRENGTH_RECORDS)) {
                    PEX_TCS_CHECK(record.size() == CURRENT_STRENGTH_RECORD_SIZE);
                    if (record[0] == programming_mode) {
                        by_mode = true;
                        break;
                    }
                }
            }
            if (must_use_default_current_strength(atom) || by_mode)
                result = PEX_TCS_DEFAULT;
            else
                result = pex_tcs_resolve(pad, io_standard, result, m_pad_info);
            // The bits are derived from the translated strength, not the one the pin came with, so
            // this must follow the choice above.
            if (atom->is_io_pad() && drives) compute_drive_strength_bits(atom, pad, result, up, down);
        }
    }
    // -1 means that no step supplied a value, for instance for an input pin or a pad atom without
    // an output buffer. Callers receive 0 instead.
    if (*up == -1) *up = 0;
    if (*down == -1) *down = 0;
    return result;
}

// True for pins that do not drive. A driving pin without any termination keeps its own strength,
// and one with a termination keeps it only if oct_allows_current_strength agrees. An output pin
// with an output termination therefore gets the default.
bool PEX_TRANSLATE_CURRENT_STRENGTHS_OP::must_use_default_current_strength(const KRB_ATOM_NODE* atom) const
{
    if (!atom->is_output() && !atom->is_bidir()) return true;
    PEX_TCS_CHECK(atom->is_io_pad());
    if (pex_tcs_no_oct(m_hep_atom_io->get_output_oct_impedance(atom)) &&
        pex_tcs_no_oct(m_hep_atom_io->get_input_oct_impedance(atom)))
        return false;
    return !oct_allows_current_strength(atom);
}

// Names the exceptions in which a terminated pin may still have its own strength. Both need the
// output side to be without termination: a bidirectional pin with parallel input termination, and,
// if the setting below is on, an input with differential termination.
bool PEX_TRANSLATE_CURRENT_STRENGTHS_OP::oct_allows_current_strength(const KRB_ATOM_NODE* atom) const
{
    PEX_TCS_CHECK(atom->is_io_pad());
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM output_oct = m_hep_atom_io->get_output_oct_impedance(atom);
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM input_oct = m_hep_atom_io->get_input_oct_impedance(atom);
    if (atom->is_bidir() && pex_tcs_no_oct(output_oct) && HEP_ATOM_IO::is_parallel_oct(input_oct)) return true;
    // Read once, on the first call that gets this far, and kept for the life of the process; later
    // changes to the setting have no effect.
    static const bool enable_oct_rd_for_blvds = cfg_is_on("enable_oct_rd_for_blvds", false);
    if (enable_oct_rd_for_blvds && atom->is_input() && pex_tcs_no_oct(output_oct))
        return HEP_ATOM_IO::is_differential_oct(input_oct);
    return false;
}

void PEX_TRANSLATE_CURRENT_STRENGTHS_OP::compute_drive_strength_bits(const KRB_ATOM_NODE* atom, const DEV_PAD* pad,
                                                                     DEV_CURRENT_STRENGTH_ENUM strength, int* up,
                                                                     int* down) const
{
    PEX_TCS_CHECK(atom != NULL);
    PEX_TCS_CHECK(pad != NULL);
    PEX_TCS_CHECK(atom->is_io_pad());
    PEX_TCS_CHECK(up != NULL && down != NULL);
    const KRB_ATOM_NODE* obuf = m_hep_atom_io->get_output_buffer(atom);
    // Without an output buffer *up and *down are left alone, so the caller's preset values stand.
    if (obuf == nullptr) return;
    int up_bits = -1;
    int down_bits = -1;
    if (strength != PEX_TCS_CUSTOM) {
        // The call's result is not tested. Bits it leaves at -1 are copied out as such, and
        // translate_pin then turns them into 0.
        m_hep_atom_io->setup_bitlevel_drive_strengths(atom, pad, strength, m_chip->get_programming_mode(), up_bits,
                                                      down_bits);
    } else {
        PEX_TCS_CHECK(pex_tcs_read(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH, &up_bits) && up_bits >= 0);
        PEX_TCS_CHECK(pex_tcs_read(obuf, LOF_INT_PULLDOWN_CURRENT_STRENGTH, &down_bits) && down_bits >= 0);
    }
    *up = up_bits;
    *down = down_bits;
}

void PEX_TRANSLATE_CURRENT_STRENGTHS_OP::reset_input_pin_current_strength(KRB_ATOM_NODE* atom)
{
    PEX_TCS_CHECK(atom->is_io_pad() && atom->is_input() && !atom->is_output());
    const DEV_CURRENT_STRENGTH_ENUM strength = m_hep_atom_io->get_current_strength(atom);
    // Unset (0) is the default as well.
    if (strength == PEX_TCS_DEFAULT || strength == DEV_CURRENT_STRENGTH_INVALID) return;
    // The message is posted in trial and final runs alike, so a trial run followed by a final one
    // reports the same pin twice if its strength is still set.
    pex_post_and_delete_msg(
        pex_msg_input_pin_current_drive_strength_ignored(PEX::get_io_name_string(atom), pex_tcs_strength_text(strength)));
    if (m_is_final) m_hep_atom_io->set_current_strength(atom, PEX_TCS_DEFAULT);
}

// Returns true when the pin's strength differed from the default, which tells translate_pin to
// answer with the default even in a trial run, where the atom itself is not changed.
bool PEX_TRANSLATE_CURRENT_STRENGTHS_OP::warn_pin_must_have_default_strength(KRB_ATOM_NODE* atom)
{
    const DEV_CURRENT_STRENGTH_ENUM strength = m_hep_atom_io->get_current_strength(atom);
    if (strength == PEX_TCS_DEFAULT) return false;
    HEP_MSGR msgr(0);
    msgr.add_msg(pex_make_msg(11990, PEX::get_io_name_string(atom), pex_tcs_strength_text(strength),
                              pex_tcs_strength_text(PEX_TCS_DEFAULT)),
                 atom);
    msgr.post();
    if (m_is_final) m_hep_atom_io->set_current_strength(atom, PEX_TCS_DEFAULT);
    return true;
}

#undef PEX_TCS_CHECK
