/*
 * Decides how a RAM atom's inputs and registered output carry over to a LUTRAM on the current
 * device. The constructor reads the LUTRAM element description and two family or device traits
 * once, and the later answers depend on them. get_lutram_iterm_port_usage is the entry for one RAM
 * terminal: it settles data, address and byte enable itself and hands clocks, enables and clears
 * to the three port map methods. Those compare the modes of both atoms, so the LUTRAM atom must
 * have its output modes set before terminals are mapped. Building atoms is left to a subclass.
 */
#include "fitter/gande/gande_lut_ram_conversion_util.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_ram_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_values.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_env.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

namespace {

// Internal errors raised here carry this name, which is the same string the LUTRAM utility uses
// for its own errors.
constexpr const char* GANDE_LUT_RAM_CONVERSION_SOURCE = "fitter/gande/gande_lut_ram_utility";

// Traits that shape the rules.
constexpr int FAMILY_TRAIT_FIRST_CLEAR_PAIR = 218;
// This family trait and the device trait below are the same two numbers that switch off input
// packing in the LUTRAM utility. Keep both pairs in step, or the two classes will disagree about
// where the data input is registered.
constexpr int FAMILY_TRAIT_DATA_IN_OUTSIDE = 203;
constexpr int DEVICE_TRAIT_DATA_IN_OUTSIDE = 42;

// Atom-netlist port types the rules name by role.
constexpr auto PORT_CLOCK1 = static_cast<DB_INPUT_PORT_TYPE>(36);
constexpr auto PORT_B_ADDRESS = static_cast<DB_INPUT_PORT_TYPE>(110);
constexpr auto PORT_BYTE_ENABLE = static_cast<DB_INPUT_PORT_TYPE>(173);
constexpr auto PORT_INTERNAL_REGISTERED = static_cast<DB_INPUT_PORT_TYPE>(537);
// Kept as plain integers because the code does arithmetic on them: subtracting PORT_ENA0 from a
// usage gives the enable's index, 0 to 3.
constexpr int PORT_ENA0 = 41;
constexpr int PORT_ENA3 = 44;
constexpr auto PORT_CLEAR_SECOND = static_cast<DB_INPUT_PORT_TYPE>(30);
constexpr auto PORT_CLEAR0 = static_cast<DB_INPUT_PORT_TYPE>(39);
constexpr auto PORT_CLEAR1 = static_cast<DB_INPUT_PORT_TYPE>(40);
constexpr auto LUTRAM_WRITE_CLOCK = DB_CLOCK0;
constexpr auto LUTRAM_OUTPUT_CLOCK = PORT_CLOCK1;
constexpr auto LUTRAM_CLEAR = DB_ACLR;
// These number inputs of the LUTRAM, while PORT_ENA0 to PORT_ENA3 number inputs of the RAM, and
// the ranges overlap. Equal numbers do not imply a mapping: RAM enable 43 becomes LUTRAM input 41
// when the RAM's core enable flag selects index 2.
constexpr auto LUTRAM_WRITE_CE = static_cast<DB_INPUT_PORT_TYPE>(41);
constexpr auto LUTRAM_OUTPUT_CE = static_cast<DB_INPUT_PORT_TYPE>(42);
constexpr auto LUTRAM_INPUT_CE = static_cast<DB_INPUT_PORT_TYPE>(43);
constexpr auto BURIED_DATA_IN = static_cast<DB_OUTPUT_PORT_TYPE>(121);
constexpr auto BURIED_A_ADDRESS = static_cast<DB_OUTPUT_PORT_TYPE>(123);
constexpr auto BURIED_B_ADDRESS = static_cast<DB_OUTPUT_PORT_TYPE>(124);
constexpr auto BURIED_BYTE_ENABLE = static_cast<DB_OUTPUT_PORT_TYPE>(125);

bool mode(const KRB_ATOM_NODE* ram, int port, int flag) { return HEP_RAM_UTIL::ram_mode_is(ram, port, flag); }

// Tests an inclusive range, so both end flags are asked. It relies on the flags of one kind having
// consecutive values, as the enable mapping also does when it adds an index to the first flag.
bool any_mode(const KRB_ATOM_NODE* ram, int port, int first, int last)
{
    for (int flag = first; flag <= last; ++flag)
        if (mode(ram, port, flag)) return true;
    return false;
}

bool is_global_input(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    // A terminal that does not exist counts as not global, which makes the control signal count in
    // is_lutram_dataout_registered_packable larger rather than smaller.
    const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(type);
    return iterm != nullptr && iterm->is_global();
}

// The compile the placer works for; the hub's when the placer has none.
const CMP_FACADE* placer_cmp()
{
    if (const CMP_FACADE* cmp = BOXAL_ENV::get_cmp_facade()) return cmp;
    // With neither source available the result is null, and the enable mapping passes that on to
    // is_utpl_device as it is.
    const GANDE_ENV* env = GANDE_ENV::get_env();
    return env != nullptr ? env->get_cmp() : nullptr;
}

} // namespace

GANDE_LUT_RAM_CONVERSION_UTIL::GANDE_LUT_RAM_CONVERSION_UTIL()
{
    // The device and its basic info are required, because nothing below can be answered without
    // them.
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("dev_device", GANDE_LUT_RAM_CONVERSION_SOURCE);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (basic_info == nullptr) GANDE_INTERNAL_ERROR("basic_info", GANDE_LUT_RAM_CONVERSION_SOURCE);
    m_lutram_desc = basic_info->get_element_by_enum(DEV_ELEMENT_LUTRAM);
    // A missing LUTRAM element is tolerated at construction. The address width getters and the
    // enable mapping raise an internal error when they later need the description.
    if (m_lutram_desc == nullptr)
        gande_debug_printf("Warning DEV_ELEMENT_LUTRAM not defined in family HDR File & DEV_BASIC_INFO.  "
                           "GANDE_LUT_RAM_CONVERSION_UTIL will not work correctly");
    const GANDE_ENV* env = GANDE_ENV::get_env();
    // Without an environment the first-clear-pair rule keeps its default of false, and the data
    // input rule then rests on the device trait alone.
    if (env != nullptr) {
        m_first_clear_pair = GANDE_ENV::family_has_trait(env->get_base_family_code(), FAMILY_TRAIT_FIRST_CLEAR_PAIR);
        m_data_in_outside = GANDE_ENV::family_has_trait(env->get_base_family_code(), FAMILY_TRAIT_DATA_IN_OUTSIDE);
    }
    // Either trait is enough. The family result stands on the left, so the part manager is asked
    // only when the family does not already decide it.
    m_data_in_outside = m_data_in_outside ||
                        DEV_PART_MANAGER().test_device_trait_of(
                            device->get_device_enum(), static_cast<DEV_DEVICE_TRAIT_ENUM>(DEVICE_TRAIT_DATA_IN_OUTSIDE));
}

GANDE_LUT_RAM_CONVERSION_UTIL::~GANDE_LUT_RAM_CONVERSION_UTIL() = default;

// A subclass has to override this before any conversion can run, since the utility calls it for
// each RAM slice.
bool GANDE_LUT_RAM_CONVERSION_UTIL::create_new_lutram_atom_from_ram_slice(KRB_ATOM_NODE*, int*, int, int)
{
    GANDE_INTERNAL_ERROR("Unimplemented", GANDE_LUT_RAM_CONVERSION_SOURCE);
}

// Needed from a subclass as soon as a LUTRAM's data input register also feeds something else,
// which is when the utility asks for a copy.
KRB_ATOM_NODE* GANDE_LUT_RAM_CONVERSION_UTIL::duplicate_lutram_datain_register(KRB_ATOM_NODE*, KRB_ATOM_NODE*)
{
    GANDE_INTERNAL_ERROR("Unimplemented", GANDE_LUT_RAM_CONVERSION_SOURCE);
}

unsigned short GANDE_LUT_RAM_CONVERSION_UTIL::get_max_lutram_addr_width(const KRB_ATOM_NODE*) const
{
    // The description may be null here, as the constructor only warns about it.
    if (m_lutram_desc == nullptr) GANDE_INTERNAL_ERROR("m_lutram_desc", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (!m_lutram_desc->is_valid_int_enum(DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH))
        GANDE_INTERNAL_ERROR(
            "m_lutram_desc && m_lutram_desc->is_valid_int_enum( DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH )",
            GANDE_LUT_RAM_CONVERSION_SOURCE);
    // The datum is an int narrowed to unsigned short, the type that the address bit comparisons
    // work with.
    return static_cast<unsigned short>(m_lutram_desc->get_int_data(DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH));
}

// Reads the same datum as the read-write case. It is a separate virtual method so that a subclass
// can give read-only use its own limit, and max_addr_width_for picks between the two.
unsigned short GANDE_LUT_RAM_CONVERSION_UTIL::get_max_lutrom_addr_width(const KRB_ATOM_NODE*) const
{
    if (m_lutram_desc == nullptr) GANDE_INTERNAL_ERROR("m_lutram_desc", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (!m_lutram_desc->is_valid_int_enum(DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH))
        GANDE_INTERNAL_ERROR("m_lutram_desc->is_valid_int_enum( DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH )",
                             GANDE_LUT_RAM_CONVERSION_SOURCE);
    return static_cast<unsigned short>(m_lutram_desc->get_int_data(DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH));
}

bool GANDE_LUT_RAM_CONVERSION_UTIL::is_read_only(const KRB_ATOM_NODE* ram_atom)
{
    // The read-only flag is asked of port A, whichever port the caller is interested in.
    return mode(ram_atom, KRB_RAM_PORT_A, RAM_FLAG_READ_ONLY);
}

int GANDE_LUT_RAM_CONVERSION_UTIL::get_output_port(const KRB_ATOM_NODE* ram_atom)
{
    // Read-only and single-port RAMs deliver data on port A, and every other RAM on port B. The
    // output register, clock, clear and enable flags must be asked of this port, or the mapping
    // would look at the wrong register.
    return is_read_only(ram_atom) || mode(ram_atom, KRB_RAM_PORT_A, RAM_FLAG_SINGLE_PORT) ? KRB_RAM_PORT_A
                                                                                         : KRB_RAM_PORT_B;
}

unsigned short GANDE_LUT_RAM_CONVERSION_UTIL::max_addr_width_for(const KRB_ATOM_NODE* ram_atom) const
{
    return is_read_only(ram_atom) ? get_max_lutrom_addr_width(ram_atom) : get_max_lutram_addr_width(ram_atom);
}

bool GANDE_LUT_RAM_CONVERSION_UTIL::lutram_iterm_port_is_internal_registered(DB_INPUT_PORT_TYPE usage) const
{
    // Data is the one usage whose answer depends on the device. Where it is registered outside,
    // the utility has to find a separate flip-flop in front of the LUTRAM.
    if (usage == DB_PORT_A_DATA_IN) return !m_data_in_outside;
    return usage == DB_PORT_A_ADDRESS || usage == PORT_BYTE_ENABLE || usage == PORT_INTERNAL_REGISTERED;
}

bool GANDE_LUT_RAM_CONVERSION_UTIL::get_lutram_iterm_port_usage(KRB_ATOM_NODE* ram_atom, KRB_ATOM_ITERM* ram_iterm,
                                                                KRB_ATOM_NODE* lutram_atom,
                                                                DB_INPUT_PORT_TYPE* lutram_iterm_types,
                                                                DB_OUTPUT_PORT_TYPE* buried_oterm_types,
                                                                int* num_port_usage) const
{
    // All pointers are checked before the first write, so a bad call leaves the caller's arrays
    // untouched.
    if (ram_atom == nullptr) GANDE_INTERNAL_ERROR("ram_atom", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (ram_iterm == nullptr) GANDE_INTERNAL_ERROR("ram_iterm", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (lutram_atom == nullptr) GANDE_INTERNAL_ERROR("lutram_atom", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (buried_oterm_types == nullptr) GANDE_INTERNAL_ERROR("buried_oterm_type", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (lutram_iterm_types == nullptr) GANDE_INTERNAL_ERROR("iterm_usage", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (num_port_usage == nullptr) GANDE_INTERNAL_ERROR("num_port_usage", GANDE_LUT_RAM_CONVERSION_SOURCE);
    // Entry 0 starts as the no-port value, so a terminal without a buried register output, such as
    // a clock, does not leave the caller an old value there.
    buried_oterm_types[0] = DB_MAX_OUTPUT_PORT_TYPE;
    *num_port_usage = 0;
    const unsigned literal = ram_iterm->get_literal_index();
    const DB_INPUT_PORT_TYPE usage = ram_iterm->get_any_usage_as();
    // Keeps the two arrays in parallel: entry i of one belongs to entry i of the other. The
    // caller's arrays need room for MAX_PORT_USAGE entries.
    auto add = [&](DB_INPUT_PORT_TYPE in, DB_OUTPUT_PORT_TYPE buried) {
        lutram_iterm_types[*num_port_usage] = in;
        buried_oterm_types[*num_port_usage] = buried;
        ++*num_port_usage;
    };
    const int as_int = static_cast<int>(usage);
    if (usage == PORT_BYTE_ENABLE) {
        // A bit beyond the RAM's real mask width is unused, so it maps to nothing and does not
        // block the conversion. With a mask width of 4, bits 0 and 1 are mapped, bits 2 and 3
        // refuse the RAM, and bit 4 is ignored.
        if (literal >= HEP_RAM_UTIL::get_byte_enable_mask_width(ram_atom)) return true;
        if (literal >= 2) return false;
        add(PORT_BYTE_ENABLE, BURIED_BYTE_ENABLE);
        return true;
    }
    if (usage == DB_PORT_A_DATA_IN) {
        if (literal >= HEP_RAM_UTIL::get_port_a_data_width(ram_atom)) return true;
        // A slice may bring one data bit. With a data width of 1, bit 0 is mapped and bit 1 is
        // ignored; with a width of 2, bit 1 makes the RAM unconvertible.
        if (literal != 0) return false;
        add(DB_PORT_A_DATA_IN, BURIED_DATA_IN);
        return true;
    }
    if (usage == DB_PORT_A_ADDRESS) {
        // Bits at or above either width are accepted with zero entries. With a limit of 5 and a
        // RAM address width of 7, bits 0 to 4 are mapped while bits 5 and 6 yield nothing and
        // still return true.
        if (literal >= HEP_RAM_UTIL::get_port_a_address_width(ram_atom) || literal >= max_addr_width_for(ram_atom))
            return true;
        if (is_read_only(ram_atom)) {
            // A read-only RAM has no write address, so its port A address goes to the LUTRAM's
            // port B, the read side.
            add(PORT_B_ADDRESS, BURIED_A_ADDRESS);
        } else if (mode(ram_atom, KRB_RAM_PORT_A, RAM_FLAG_SINGLE_PORT)) {
            // A single-port RAM reads and writes at one address, so the terminal feeds both LUTRAM
            // ports. Both entries name the same buried register output.
            add(DB_PORT_A_ADDRESS, BURIED_A_ADDRESS);
            add(PORT_B_ADDRESS, BURIED_A_ADDRESS);
        } else {
            add(DB_PORT_A_ADDRESS, BURIED_A_ADDRESS);
        }
        return true;
    }
    if (usage == PORT_B_ADDRESS) {
        // Read-only and single-port RAMs already got their read address from the port A terminals,
        // so a port B address terminal adds nothing for them.
        if (is_read_only(ram_atom) || mode(ram_atom, KRB_RAM_PORT_A, RAM_FLAG_SINGLE_PORT) ||
            literal >= HEP_RAM_UTIL::get_port_b_address_width(ram_atom) || literal >= max_addr_width_for(ram_atom))
            return true;
        add(PORT_B_ADDRESS, BURIED_B_ADDRESS);
        return true;
    }
    // From here on the control mappings decide the count. A count of 0 with a true result means
    // the terminal has no use in the LUTRAM and can be dropped.
    if (usage == DB_CLOCK0 || usage == PORT_CLOCK1) {
        *num_port_usage = perform_lutram_clock_port_map(ram_atom, lutram_atom, ram_iterm, lutram_iterm_types);
        return true;
    }
    if (as_int >= PORT_ENA0 && as_int <= PORT_ENA3) {
        *num_port_usage = perform_lutram_clock_enable_port_map(ram_atom, lutram_atom, ram_iterm, lutram_iterm_types);
        return true;
    }
    // Without the first-clear-pair trait these two usages fall through to the last line, which
    // refuses the RAM.
    if ((usage == DB_ACLR || usage == PORT_CLEAR_SECOND) && m_first_clear_pair) {
        *num_port_usage = perform_lutram_clear_port_map(ram_atom, lutram_atom, ram_iterm, lutram_iterm_types);
        return true;
    }
    if (usage == PORT_CLEAR0 || usage == PORT_CLEAR1) {
        *num_port_usage = perform_lutram_clear_port_map(ram_atom, lutram_atom, ram_iterm, lutram_iterm_types);
        return true;
    }
    // These three usages are accepted without any LUTRAM input. Every usage not handled by now
    // makes the RAM unconvertible.
    return as_int == 90 || as_int == 91 || as_int == 103;
}

int GANDE_LUT_RAM_CONVERSION_UTIL::perform_lutram_clock_port_map(KRB_ATOM_NODE* ram_atom, KRB_ATOM_NODE* lutram_atom,
                                                                 KRB_ATOM_ITERM* ram_iterm,
                                                                 DB_INPUT_PORT_TYPE* lutram_iterm_types) const
{
    const DB_INPUT_PORT_TYPE usage = ram_iterm->get_any_usage_as();
    if (usage != DB_CLOCK0 && usage != PORT_CLOCK1)
        GANDE_INTERNAL_ERROR("orig_usage != DB_MAX_INPUT_PORT_TYPE", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (!ram_atom->is_ram()) GANDE_INTERNAL_ERROR("ram_atom->is_ram()", GANDE_LUT_RAM_CONVERSION_SOURCE);
    int count = 0;
    // The write clock comes from clock 0, and a read-only RAM has none.
    if (usage == DB_CLOCK0 && !is_read_only(ram_atom)) lutram_iterm_types[count++] = LUTRAM_WRITE_CLOCK;
    const int out = get_output_port(ram_atom);
    if (mode(lutram_atom, KRB_RAM_PORT_B, RAM_FLAG_OUTPUT_REGISTERED) && mode(ram_atom, out, RAM_FLAG_OUTPUT_REGISTERED)) {
        const bool clock1 = mode(ram_atom, out, RAM_FLAG_OUTPUT_CLOCK1);
        // The output clock is taken from whichever RAM clock drives the output register. If that
        // is clock 0, a writable RAM's clock 0 terminal fills two entries, write clock and output
        // clock, and its clock 1 terminal fills none. If it is clock 1, each terminal fills one.
        if ((usage == PORT_CLOCK1 && clock1) || (usage == DB_CLOCK0 && !clock1))
            lutram_iterm_types[count++] = LUTRAM_OUTPUT_CLOCK;
    }
    return count;
}

int GANDE_LUT_RAM_CONVERSION_UTIL::perform_lutram_clear_port_map(KRB_ATOM_NODE* ram_atom, KRB_ATOM_NODE* lutram_atom,
                                                                 KRB_ATOM_ITERM* ram_iterm,
                                                                 DB_INPUT_PORT_TYPE* lutram_iterm_types) const
{
    const DB_INPUT_PORT_TYPE usage = ram_iterm->get_any_usage_as();
    const bool in_pair = m_first_clear_pair ? (usage == DB_ACLR || usage == PORT_CLEAR_SECOND)
                                            : (usage == PORT_CLEAR0 || usage == PORT_CLEAR1);
    // A clear outside the pair this family uses is an internal error here, not a count of 0.
    if (!in_pair) GANDE_INTERNAL_ERROR("orig_usage != DB_MAX_INPUT_PORT_TYPE", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (!ram_atom->is_ram()) GANDE_INTERNAL_ERROR("ram_atom->is_ram()", GANDE_LUT_RAM_CONVERSION_SOURCE);
    const int out = get_output_port(ram_atom);
    const bool lutram_cleared =
        mode(lutram_atom, KRB_RAM_PORT_B, RAM_FLAG_OUTPUT_REGISTERED) &&
        (mode(lutram_atom, KRB_RAM_PORT_B, RAM_FLAG_OUTPUT_CLEAR_FIRST) ||
         mode(lutram_atom, KRB_RAM_PORT_B, RAM_FLAG_OUTPUT_CLEAR_SECOND));
    const bool ram_cleared = mode(ram_atom, out, RAM_FLAG_OUTPUT_REGISTERED) &&
                             (mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR_FIRST) ||
                              mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR_SECOND));
    // Both output registers must exist and be cleared. If either side has no cleared register, the
    // terminal is dropped.
    if (!lutram_cleared || !ram_cleared) return 0;
    bool clears_output = false;
    // With the first pair, each clear has its own flag. With the other pair, one flag selects
    // between them: if RAM_FLAG_OUTPUT_CLEAR1 is set, PORT_CLEAR1 is the output clear and
    // PORT_CLEAR0 maps to nothing, and the reverse holds when it is not set.
    if (usage == DB_ACLR) clears_output = mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR_FIRST);
    else if (usage == PORT_CLEAR_SECOND) clears_output = mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR_SECOND);
    else if (usage == PORT_CLEAR0) clears_output = !mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR1);
    else clears_output = mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR1);
    if (!clears_output) return 0;
    lutram_iterm_types[0] = LUTRAM_CLEAR;
    return 1;
}

// Can fill up to three entries for one enable: write, output and input enable, in that order. This
// is the case that MAX_PORT_USAGE has to cover.
int GANDE_LUT_RAM_CONVERSION_UTIL::perform_lutram_clock_enable_port_map(KRB_ATOM_NODE* ram_atom,
                                                                        KRB_ATOM_NODE* lutram_atom,
                                                                        KRB_ATOM_ITERM* ram_iterm,
                                                                        DB_INPUT_PORT_TYPE* lutram_iterm_types) const
{
    if (m_lutram_desc == nullptr) GANDE_INTERNAL_ERROR("m_lutram_desc", GANDE_LUT_RAM_CONVERSION_SOURCE);
    const int usage = static_cast<int>(ram_iterm->get_any_usage_as());
    if (usage < PORT_ENA0 || usage > PORT_ENA3)
        GANDE_INTERNAL_ERROR("orig_usage != DB_MAX_INPUT_PORT_TYPE", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (!ram_atom->is_ram()) GANDE_INTERNAL_ERROR("ram_atom->is_ram()", GANDE_LUT_RAM_CONVERSION_SOURCE);
    // The index selects the matching mode flag. Usage 43 gives 2, so the flag asked for the core
    // enable is KRB_RAM_CORE_CE_ENA0 + 2.
    const int e = usage - PORT_ENA0;
    const bool read_only = is_read_only(ram_atom);
    int count = 0;
    if (!read_only && mode(ram_atom, KRB_RAM_PORT_A, KRB_RAM_CORE_CE_ENA0 + e)) lutram_iterm_types[count++] = LUTRAM_WRITE_CE;
    const int out = get_output_port(ram_atom);
    if (mode(lutram_atom, KRB_RAM_PORT_B, RAM_FLAG_OUTPUT_REGISTERED) &&
        mode(lutram_atom, KRB_RAM_PORT_B, RAM_FLAG_OUTPUT_CE_SECOND) && mode(ram_atom, out, RAM_FLAG_OUTPUT_REGISTERED) &&
        (mode(ram_atom, out, RAM_FLAG_OUTPUT_CE_FIRST) || mode(ram_atom, out, RAM_FLAG_OUTPUT_CE_SECOND))) {
        const bool clock1 = mode(ram_atom, out, RAM_FLAG_OUTPUT_CLOCK1);
        // Enable 0 goes with an output register on clock 0, and enable 1 with one on clock 1.
        // Enables 2 and 3 do not reach the output register.
        if ((e == 0 && !clock1) || (e == 1 && clock1)) lutram_iterm_types[count++] = LUTRAM_OUTPUT_CE;
    }
    if (HEP_DEV_UTPL_UTIL::is_utpl_device(placer_cmp(), false) || read_only ||
        !mode(ram_atom, KRB_RAM_PORT_A, KRB_RAM_INPUT_CE_ENA0 + e))
        return count;
    if (m_lutram_desc->is_valid_bool_enum(DEV_ELEMENT_DESC_BOOL_LUTRAM_INPUT_CE_SHARED) &&
        m_lutram_desc->get_bool_data(DEV_ELEMENT_DESC_BOOL_LUTRAM_INPUT_CE_SHARED)) {
        // With a shared input enable there is no separate input to fill, because the write enable
        // recorded above serves both. A terminal tied to VCC leaves before the comparison below,
        // so it cannot trigger that error.
        if (ram_iterm->is_vcc()) return count;
        // Sharing is valid only if input and core enables use the same RAM signals, so all four
        // flag pairs must agree. A mismatch would lose one of the enables, hence the internal
        // error.
        for (int k = 0; k < 4; ++k)
            if (mode(ram_atom, KRB_RAM_PORT_A, KRB_RAM_INPUT_CE_ENA0 + k) !=
                mode(ram_atom, KRB_RAM_PORT_A, KRB_RAM_CORE_CE_ENA0 + k))
                GANDE_INTERNAL_ERROR("HEP_RAM_UTIL::ram_mode_is( ram_atom, KRB_RAM_PORT_A, KRB_RAM_INPUT_CE_ENA0 + k ) "
                                     "== HEP_RAM_UTIL::ram_mode_is( ram_atom, KRB_RAM_PORT_A, KRB_RAM_CORE_CE_ENA0 + k )",
                                     GANDE_LUT_RAM_CONVERSION_SOURCE);
        return count;
    }
    lutram_iterm_types[count++] = LUTRAM_INPUT_CE;
    return count;
}

bool GANDE_LUT_RAM_CONVERSION_UTIL::is_lutram_dataout_registered_packable(KRB_ATOM_NODE* ram_atom) const
{
    bool r = lutram_can_have_dataout_registered();
    // The address limit is compared with the port A width for every RAM, read-only ones against
    // the read-only limit.
    if (r && max_addr_width_for(ram_atom) < HEP_RAM_UTIL::get_port_a_address_width(ram_atom)) r = false;
    const int out = get_output_port(ram_atom);
    // A RAM without an output register needs no extra LAB control signals, so the address check
    // alone decides.
    if (!r || !mode(ram_atom, out, RAM_FLAG_OUTPUT_REGISTERED)) return r;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device != NULL", GANDE_LUT_RAM_CONVERSION_SOURCE);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (basic_info == nullptr) GANDE_INTERNAL_ERROR("basic_info != NULL", GANDE_LUT_RAM_CONVERSION_SOURCE);
    if (!basic_info->is_valid_int_enum(DEV_BASIC_INFO_INT_MAX_LAB_CONTROL_SIGNALS)) return r;
    const int limit = basic_info->get_int_data(DEV_BASIC_INFO_INT_MAX_LAB_CONTROL_SIGNALS);
    // The count below can reach at most 6: two clocks, core enable, input enable, output enable
    // and clear. A limit of 6 or more therefore cannot fail.
    if (limit >= 6) return r;

    const bool clock1 = mode(ram_atom, out, RAM_FLAG_OUTPUT_CLOCK1);
    // The clocks count as one signal when clock 0 or the output clock is global, otherwise as two.
    // With no global clock, all three enable kinds and a non-global clear the total is 2 + 3 + 1 =
    // 6, which a limit of 5 rejects.
    int needed = is_global_input(ram_atom, DB_CLOCK0) || is_global_input(ram_atom, clock1 ? PORT_CLOCK1 : DB_CLOCK0) ? 1 : 2;
    // Any number of core enables adds one signal, and the same goes for the input enables on the
    // next line.
    if (any_mode(ram_atom, KRB_RAM_PORT_A, KRB_RAM_CORE_CE_ENA0, KRB_RAM_CORE_CE_ENA3)) ++needed;
    if (any_mode(ram_atom, KRB_RAM_PORT_A, KRB_RAM_INPUT_CE_ENA0, KRB_RAM_INPUT_CE_ENA3)) ++needed;
    if (mode(ram_atom, out, RAM_FLAG_OUTPUT_CE_FIRST) || mode(ram_atom, out, RAM_FLAG_OUTPUT_CE_SECOND)) ++needed;
    // The maximum value serves as "no clear". Which flag leads to which port has to follow the
    // same family rule as the clear port mapping.
    DB_INPUT_PORT_TYPE clear = DB_MAX_INPUT_PORT_TYPE;
    if (!m_first_clear_pair) {
        if (mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR_FIRST))
            clear = mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR1) ? PORT_CLEAR1 : PORT_CLEAR0;
    } else if (mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR_FIRST)) {
        clear = DB_ACLR;
    } else if (mode(ram_atom, out, RAM_FLAG_OUTPUT_CLEAR_SECOND)) {
        clear = PORT_CLEAR_SECOND;
    }
    if (clear != DB_MAX_INPUT_PORT_TYPE) {
        const KRB_ATOM_ITERM* clear_iterm = ram_atom->get_input_term_by_type(clear);
        // A clear on a global network takes no LAB control signal, and a missing terminal adds
        // none either.
        if (clear_iterm != nullptr && !clear_iterm->is_global()) ++needed;
    }
    return limit < needed ? false : r;
}
