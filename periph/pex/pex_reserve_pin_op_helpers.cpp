// What the reserve-pin steps share: reserved I/O atoms with their pad
// terminals, buffers and tied inputs, pin-location records and their
// constraints, the search for a pin already reserved, I/O-standard defaults
// and the special (JTAG) pins.
#include "periph/pex/pex_reserve_pin_op.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_msg.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <memory>

namespace {

// Passed as the source argument of each internal error raised here and printed in the hack banner,
// so it must stay a valid string literal.
constexpr const char* PEX_RPH_SOURCE = "periph/pex/pex_reserve_pin_op";
// Port types, cast to DB_OUTPUT_PORT_TYPE or DB_INPUT_PORT_TYPE when a terminal is made. The
// buffer steps later look up the pad's terminals with these same numbers, so a value changed at
// only one end makes that lookup return null and raises an internal error.
constexpr int PEX_RPH_PAD_OUT = 116;
constexpr int PEX_RPH_PAD_IN = 25;
// Used when the created atom is not an I/O pad: such an atom has no buffers and carries its output
// and data input itself.
constexpr int PEX_RPH_ATOM_OUT = 7;
constexpr int PEX_RPH_ATOM_DATA_IN = 20;
constexpr int PEX_RPH_OUTPUT_ENABLE = 22;
constexpr int PEX_RPH_IBUF_DATA_IN = 10;
// Shared by both buffer kinds: input and output buffers differ in their data input type but not in
// their output type.
constexpr int PEX_RPH_BUFFER_OUT = 114;
constexpr int PEX_RPH_OBUF_DATA_IN = 9;

// One flag for the whole process, not one per operation object.
bool pex_rph_hack_banner_printed = false;

// The flags serve two uses: on creation, input and output choose which buffers a pad gets; in a
// search, all three must equal what the atom reports about itself.
struct PEX_RPH_MODE {
    const char* kind;
    bool input, output, bidir;
};

// What a cell mode builds and what a pin of that mode answers.
PEX_RPH_MODE pex_rph_mode(int cell_mode, bool for_search)
{
    // A bidir sets all three flags, because the search compares each of them and expects a bidir
    // pin to report itself as input and output too. Open drain carries the same flags as a plain
    // output, so the flags alone cannot tell these two apart.
    switch (cell_mode) {
    case PEX_RESERVE_PIN_OP::CELL_INPUT: return {"input", true, false, false};
    case PEX_RESERVE_PIN_OP::CELL_OUTPUT: return {"output", false, true, false};
    case PEX_RESERVE_PIN_OP::CELL_BIDIR: return {"bidir", true, true, true};
    case PEX_RESERVE_PIN_OP::CELL_OPEN_DRAIN: return {"open-drain output", false, true, false};
    case PEX_RESERVE_PIN_OP::CELL_BIDIR_OTHER:
        // This mode can be searched for but not created. Its kind text stays empty because only
        // the creation path prints it.
        if (for_search) return {"", true, true, true};
        PEX_INTERNAL_ERROR("Bidir pins not implemented for this function", PEX_RPH_SOURCE);
    default: PEX_INTERNAL_ERROR("Invalid hep IO cell mode", PEX_RPH_SOURCE);
    }
    return {"", false, false, false};
}

// Used by the buffer and terminal steps as a precondition check, with the result ignored. The two
// texts let each caller's failed condition show up in the error.
KRB_CHIP_DB_ENTRY* pex_rph_chip(MARKU_ENV* env, const char* chip_text, const char* netlist_text)
{
    KRB_CHIP_DB_ENTRY* chip = env->get_chip();
    if (chip == nullptr) PEX_INTERNAL_ERROR(chip_text, PEX_RPH_SOURCE);
    if (chip->get_atom_netlist() == nullptr) PEX_INTERNAL_ERROR(netlist_text, PEX_RPH_SOURCE);
    return chip;
}

} // namespace

// Lets a test see the hack banner again, since the flag otherwise stays set across operation
// objects.
void PEX_RESERVE_PIN_OP::reset_for_test() { pex_rph_hack_banner_printed = false; }

// Walks the whole netlist hierarchy and marks each JTAG I/O pad as reserved. Every return gives
// true, including those where the step is switched off or has nothing to work on, so the result
// does not say whether a pin was found.
bool PEX_RESERVE_PIN_OP::identify_special_pins()
{
    GEN_PROFILER profiler("PEX", "PEX_RESERVE_PIN_OP::identify_special_pins");
    if (cfg_is_on("pex_disable_special_pin_identification", false)) return true;
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip();
    // The chip's base family is preferred; the environment's family stands in when no chip exists
    // yet.
    const int family = chip != nullptr ? chip->get_base_family_enum() : static_cast<int>(m_env->get_family());
    // Owned here and released on return; it is needed only while the loop sets or reads the
    // reserved mark.
    std::unique_ptr<HEP_ATOM_IO> hep_io(HEP_ATOM_IO::create_util(nullptr, static_cast<DEV_FAMILY_ENUM>(family), false));
    KRB_ATOM_NETLIST* netlist = m_env->get_netlist();
    if (hep_io == nullptr || netlist == nullptr) return true;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_io_pad() || !HEP_UTIL::is_jtag_pin(atom)) continue;
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        pex_debug_printf("Found jtag pin: %s\n",
                         name != nullptr ? name->get_short_hpath(0).c_str() : atom->get_string_hpath().c_str());
        const KRB_ATOM_NETLIST* parent = atom->get_parent_netlist();
        // The mark can only be written where the parent netlist is modifiable. In any other
        // netlist the pin must already carry it, and a JTAG pin without it there is an internal
        // error.
        if (parent != nullptr && parent->is_modifiable())
            hep_io->set_reserved_as(atom, RESERVED_JTAG);
        else if (!hep_io->is_reserved_as(atom, RESERVED_JTAG))
            PEX_INTERNAL_ERROR("hep_io->is_reserved_as( atom, KRB_ATOM_IO_RESERVED_JTAG_PIN)", PEX_RPH_SOURCE);
    }
    return true;
}

// Creates the name as a direct child of the namespace root. The namespace and its root are
// dereferenced unchecked, so the caller must supply both.
ZAL_INSTANCE_NAME* PEX_RESERVE_PIN_OP::create_top_level_name(const std::string& text, ZAL_NAMESPACE* name_space)
{
    // The flag is set before printing, so the banner appears on the first call only, until
    // reset_for_test clears it.
    if (!pex_rph_hack_banner_printed) {
        pex_rph_hack_banner_printed = true;
        pex_debug_printf("****** HACK WARNING ******\n");
        pex_debug_printf("\t%s(%d) contains a hack by %s and is tracked by case %d\n", PEX_RPH_SOURCE, __LINE__,
                         "pex", 225092);
        pex_debug_printf("\tDescription: %s.\n", "Use TOV_LEGACY_STATE if possible.");
        pex_debug_printf("**** END HACK WARNING ****\n");
    }
    return name_space->get_rooted_at()->create_child(text, ZAL_INSTANCE_NAME_FLAG(), 0, true,
                                                     name_space->get_source_components());
}

// Builds a complete reserved pin: name flags, the atom itself, its terminals, the buffers its mode
// needs and constant ties on the driven inputs. The steps depend on their order: buffers derive
// their names from the pad's name and look up its terminals, and the ties need the output buffer
// to exist.
KRB_ATOM_NODE* PEX_RESERVE_PIN_OP::create_io_atom(ZAL_INSTANCE_NAME* inst_name, const std::string& pin_name,
                                                  int cell_mode, HEP_ATOM_IO* hep_io, int reserved_kind,
                                                  bool drive_vcc, bool open_drain_gnd)
{
    if (inst_name == nullptr) PEX_INTERNAL_ERROR("inst_name != NULL", PEX_RPH_SOURCE);
    if (m_env == nullptr) PEX_INTERNAL_ERROR("m_env != NULL", PEX_RPH_SOURCE);
    const PEX_RPH_MODE mode = pex_rph_mode(cell_mode, false);
    pex_debug_printf("PEX_RESERVE_PIN_OP: Creating %s IO atom %s...\n", mode.kind, pin_name.c_str());

    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip();
    if (chip == nullptr) PEX_INTERNAL_ERROR("NULL != chip", PEX_RPH_SOURCE);
    CMP_FACADE* cmp = m_env->cmp();
    if (cmp == nullptr) PEX_INTERNAL_ERROR("NULL != cmp", PEX_RPH_SOURCE);
    ZAL_NAMESPACE* cap = cmp->get_cap_inst();
    if (cap == nullptr) PEX_INTERNAL_ERROR("NULL != cap", PEX_RPH_SOURCE);
    if (cap->get_rooted_at() == nullptr) PEX_INTERNAL_ERROR("NULL != cap_root", PEX_RPH_SOURCE);
    if (chip->get_atom_netlist() == nullptr) PEX_INTERNAL_ERROR("NULL != netlist", PEX_RPH_SOURCE);

    ZAL_INSTANCE_NAME_FLAG& flags = inst_name->get_flags();
    // The direction flags are cleared before one is set, so a name that already carried another
    // direction ends with exactly one. Open drain falls into the last case and is flagged as an
    // output.
    flags.set_flag(ZAL_INSTANCE_NAME_FLAG::REPORT_LINK | ZAL_INSTANCE_NAME_FLAG::BOUNDARY_PORT);
    flags.clear_flag(ZAL_INSTANCE_NAME_FLAG::INPUT_PIN | ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN |
                     ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN);
    flags.set_flag(cell_mode == CELL_INPUT  ? ZAL_INSTANCE_NAME_FLAG::INPUT_PIN
                   : cell_mode == CELL_BIDIR ? ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN
                                             : ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN);

    KRB_ATOM_NODE* atom = hep_io->create_io_atom(nullptr, cell_mode, static_cast<int>(m_env->get_family()));
    if (atom == nullptr) PEX_INTERNAL_ERROR("NULL != atom", PEX_RPH_SOURCE);
    hep_io->set_reserved_as(atom, reserved_kind);
    // Named before it joins the design, so that a pin the user reserved
    // takes the user's own location assignment as the fitter reads it for
    // every pin of the design (the assignment then counts as used, the pin
    // as located by the user).
    atom->set_instance_name(inst_name);
    atom->set_chip_entry(chip);
    atom->set_hierarchy(m_hierarchy);
    // Only a user reservation passes true here; the buffers added later always pass false.
    m_env->netlist_utils()->insert_atom(atom, reserved_kind == RESERVED_USER);

    // A pad gets both terminals whatever its mode, and gets them before the buffers, which fetch
    // them by type and raise an internal error if they are absent. A bidir pad then receives both
    // an output and an input buffer.
    if (atom->is_io_pad()) {
        create_output_terminal(atom, inst_name, PEX_RPH_PAD_OUT);
        create_input_terminal(atom, PEX_RPH_PAD_IN);
        if (mode.output) create_output_buffer(atom, hep_io);
        if (mode.input) create_input_buffer(atom, hep_io);
    } else {
        create_output_terminal(atom, inst_name, PEX_RPH_ATOM_OUT);
    }
    const bool open_drain = cell_mode == CELL_OPEN_DRAIN;
    if (open_drain) HEP_ATOM_IO::set_open_drain(atom, true);

    // A reserved pin has no user logic behind it, so whatever drives it needs constant inputs. For
    // a pad the driver is its output buffer, otherwise the atom itself; a pure input skips this
    // block.
    if (mode.output) {
        KRB_ATOM_NODE* driver = atom;
        if (atom->is_io_pad()) {
            driver = hep_io->get_output_buffer(atom);
            if (driver == nullptr) PEX_INTERNAL_ERROR("NULL != obuf", PEX_RPH_SOURCE);
        }
        // Only a bidir gets an output enable terminal, tied to ground; plain and open-drain
        // outputs are left without one.
        if (cell_mode == CELL_BIDIR) create_input_terminal(driver, PEX_RPH_OUTPUT_ENABLE)->set_logical_gnd();
        KRB_ATOM_ITERM* data = create_input_terminal(driver, driver == atom ? PEX_RPH_ATOM_DATA_IN : PEX_RPH_OBUF_DATA_IN);
        if (data == nullptr) PEX_INTERNAL_ERROR("NULL != iterm", PEX_RPH_SOURCE);
        // The value is VCC if drive_vcc is set, or for an open drain unless open_drain_gnd asks
        // for ground. For example, CELL_OPEN_DRAIN with both arguments false gives VCC, and with
        // only open_drain_gnd true gives ground. CELL_OUTPUT with drive_vcc false gives ground
        // whatever open_drain_gnd says.
        if (drive_vcc || (open_drain && !open_drain_gnd))
            data->set_logical_vcc();
        else
            data->set_logical_gnd();
    }
    // The buffers were already recorded by add_buffer_atom, so the pad's own name goes in last.
    m_names_in_use.insert(name_id(inst_name));
    note_bearer(inst_name, atom);
    pex_debug_printf("PEX_RESERVE_PIN_OP: Just added IO atom %s to the netlist.\n", pin_name.c_str());
    return atom;
}

// Connects the pad's output terminal to the data input of a new buffer. The pad must already be
// named and have its output terminal.
void PEX_RESERVE_PIN_OP::create_input_buffer(KRB_ATOM_NODE* pad, HEP_ATOM_IO* hep_io)
{
    pex_rph_chip(m_env, "chip !=0", "netlist!=0");
    KRB_ATOM_NODE* ibuf = hep_io->create_input_buffer(nullptr, static_cast<int>(m_env->get_family()));
    if (ibuf == nullptr) PEX_INTERNAL_ERROR("ibuf != NULL", PEX_RPH_SOURCE);
    // Done before any terminal is made, because the output terminal takes the name returned here.
    ZAL_INSTANCE_NAME* name = add_buffer_atom(pad, ibuf, "ibuf");
    create_output_terminal(ibuf, name, PEX_RPH_BUFFER_OUT);
    KRB_ATOM_OTERM* pad_out = pad->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(PEX_RPH_PAD_OUT));
    if (pad_out == nullptr) PEX_INTERNAL_ERROR("pad_out != NULL", PEX_RPH_SOURCE);
    KRB_ATOM_ITERM* iterm = create_input_terminal(ibuf, PEX_RPH_IBUF_DATA_IN);
    if (iterm == nullptr) PEX_INTERNAL_ERROR("iterm != NULL", PEX_RPH_SOURCE);
    // The connection is made from the source side and then read back from the sink, so a fanout
    // that did not take effect is caught at once.
    pad_out->insert_fanout(iterm);
    if (iterm->get_source() != pad_out) PEX_INTERNAL_ERROR("result", PEX_RPH_SOURCE);
}

// Mirror of the input case: the buffer's output drives the pad's input terminal. The buffer's own
// data input is not made here; create_io_atom adds it and ties it to a constant.
void PEX_RESERVE_PIN_OP::create_output_buffer(KRB_ATOM_NODE* pad, HEP_ATOM_IO* hep_io)
{
    pex_rph_chip(m_env, "chip !=0", "netlist!=0");
    KRB_ATOM_NODE* obuf = hep_io->create_output_buffer(nullptr, static_cast<int>(m_env->get_family()));
    if (obuf == nullptr) PEX_INTERNAL_ERROR("obuf != NULL", PEX_RPH_SOURCE);
    ZAL_INSTANCE_NAME* name = add_buffer_atom(pad, obuf, "obuf");
    KRB_ATOM_ITERM* pad_in = pad->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_RPH_PAD_IN));
    if (pad_in == nullptr) PEX_INTERNAL_ERROR("pad_in != NULL", PEX_RPH_SOURCE);
    create_output_terminal(obuf, name, PEX_RPH_BUFFER_OUT);
    // create_output_terminal returns nothing, so the new terminal is fetched back by its type.
    KRB_ATOM_OTERM* oterm = obuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(PEX_RPH_BUFFER_OUT));
    if (oterm == nullptr) PEX_INTERNAL_ERROR("oterm != NULL", PEX_RPH_SOURCE);
    oterm->insert_fanout(pad_in);
    if (pad_in->get_source() != oterm) PEX_INTERNAL_ERROR("result", PEX_RPH_SOURCE);
}

// Common part of both buffer steps: names the buffer after its pad, puts it into the netlist and
// records the name. The returned name is also used for the buffer's output terminal.
ZAL_INSTANCE_NAME* PEX_RESERVE_PIN_OP::add_buffer_atom(KRB_ATOM_NODE* pad, KRB_ATOM_NODE* buffer,
                                                       const std::string& suffix)
{
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip();
    if (chip == nullptr) PEX_INTERNAL_ERROR("chip !=0", PEX_RPH_SOURCE);
    CMP_FACADE* facade = m_env->cmp();
    if (facade == nullptr) PEX_INTERNAL_ERROR("facade!=0", PEX_RPH_SOURCE);
    ZAL_NAMESPACE* cap = facade->get_cap_inst();
    if (cap == nullptr) PEX_INTERNAL_ERROR("cap !=0", PEX_RPH_SOURCE);
    if (cap->get_rooted_at() == nullptr) PEX_INTERNAL_ERROR("cap_root!=0", PEX_RPH_SOURCE);
    ZAL_INSTANCE_NAME* pad_name = pad->get_instance_name();
    // A pad without a name yields null and thus an internal error, which is why create_io_atom
    // names the pad first.
    ZAL_INSTANCE_NAME* name = pad_name != nullptr ? pad_name->create_synthesized_name(suffix, false, true) : nullptr;
    if (name == nullptr) PEX_INTERNAL_ERROR("inst_name!=0", PEX_RPH_SOURCE);
    m_env->netlist_utils()->insert_atom(buffer, false);
    buffer->set_instance_name(name);
    buffer->set_chip_entry(chip);
    buffer->set_hierarchy(m_hierarchy);
    m_names_in_use.insert(name_id(name));
    note_bearer(name, buffer);
    return name;
}

// The terminal takes the name of its atom, so a pad and its output terminal share one name object.
void PEX_RESERVE_PIN_OP::create_output_terminal(KRB_ATOM_NODE* atom, ZAL_INSTANCE_NAME* name, int port_type)
{
    pex_rph_chip(m_env, "chip !=0", "netlist!=0");
    KRB_ATOM_OTERM* oterm = atom->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port_type));
    if (oterm == nullptr) PEX_INTERNAL_ERROR("oterm != NULL", PEX_RPH_SOURCE);
    oterm->set_instance_name(name);
}

// Unlike output terminals, input terminals are given no name. A failed creation is reported here,
// which lets create_io_atom call set_logical_gnd directly on the result.
KRB_ATOM_ITERM* PEX_RESERVE_PIN_OP::create_input_terminal(KRB_ATOM_NODE* atom, int port_type)
{
    pex_rph_chip(m_env, "chip !=0", "netlist!=0");
    KRB_ATOM_ITERM* iterm = atom->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(port_type), 0);
    if (iterm == nullptr) PEX_INTERNAL_ERROR("iterm!=0", PEX_RPH_SOURCE);
    return iterm;
}

// Only fills the record; no constraint is placed until apply_pin_locations receives it. The
// location must already be translated, and just its first position is used.
void PEX_RESERVE_PIN_OP::make_pin_location(KRB_ATOM_NODE* atom, const std::string& location_text,
                                           const PEX_TRANSLATED_LOCATION& location, PEX_PIN_LOCATION& record,
                                           std::uint32_t pad_number)
{
    if (atom == nullptr) PEX_INTERNAL_ERROR("atom!=0", PEX_RPH_SOURCE);
    // The element is kept in the record because apply_pin_locations passes it to the placement
    // lookup, where it decides what the sub-location counts.
    if (location.element != DEV_ELEMENT_IO && location.element != DEV_ELEMENT_IO_PAD)
        PEX_INTERNAL_ERROR("loc_loc.element == DEV_ELEMENT_IO || loc_loc.element == DEV_ELEMENT_IO_PAD",
                           PEX_RPH_SOURCE);
    record.atom = atom;
    record.pad_number = pad_number;
    record.x = location.first.get_coordinate(DEV_LOCATION_X);
    record.y = location.first.get_coordinate(DEV_LOCATION_Y);
    record.sub_location = location.first.get_coordinate(DEV_LOCATION_SUB_LOC);
    record.element = location.element;
    // location_text serves this message only. Coordinates 3, 0 and 2 are printed as (3,0,2) after
    // it.
    pex_debug_printf("PEX_RESERVE_PIN_OP: Creating constraint of IO atom %s to location %s = (%i,%i,%i).\n",
                     atom->get_string_hpath().c_str(), location_text.c_str(), record.x, record.y,
                     record.sub_location);
}

// Takes the first standard the pad lists. With an empty list, or without the attribute utility,
// the atom's I/O standard is left as it was.
void PEX_RESERVE_PIN_OP::set_io_standard_from_pad(KRB_ATOM_NODE* atom, const DEV_PAD* pad)
{
    if (atom == nullptr) PEX_INTERNAL_ERROR("atom!=0", PEX_RPH_SOURCE);
    if (pad == nullptr) PEX_INTERNAL_ERROR("pad!=0", PEX_RPH_SOURCE);
    const auto& descs = pad->get_io_standard_descs();
    LUZ_ATOM_MOD_UTILITY* amu = m_env->get_amu();
    if (descs.empty() || amu == nullptr) return;
    amu->set_int_attribute(atom, LUZ_ATOM_MOD_UTILITY::INT_ATTRIBUTE_IO_STANDARD,
                           static_cast<int>(descs.front()->get_io_standard_enum()));
}

// Writes the same attribute as set_io_standard_from_pad, but from the chip's default, so it needs
// no pad. Without the attribute utility it does nothing.
void PEX_RESERVE_PIN_OP::set_default_io_standard(KRB_ATOM_NODE* atom, const KRB_CHIP_DB_ENTRY* chip)
{
    if (atom == nullptr) PEX_INTERNAL_ERROR("atom!=0", PEX_RPH_SOURCE);
    if (chip == nullptr) PEX_INTERNAL_ERROR("chip!=0", PEX_RPH_SOURCE);
    if (LUZ_ATOM_MOD_UTILITY* amu = m_env->get_amu())
        amu->set_int_attribute(atom, LUZ_ATOM_MOD_UTILITY::INT_ATTRIBUTE_IO_STANDARD, chip->get_default_io_standard());
}

// Turns each record into a lock of its atom to a placement id. With three records of which the
// second has no id, the first and third are locked, one message is added and the result is false.
bool PEX_RESERVE_PIN_OP::apply_pin_locations(const std::vector<PEX_PIN_LOCATION>& locations)
{
    if (m_env == nullptr) PEX_INTERNAL_ERROR("m_env!=0", PEX_RPH_SOURCE);
    // Nothing to place needs no placement graph.
    if (locations.empty()) return true;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) PEX_INTERNAL_ERROR("device != NULL", PEX_RPH_SOURCE);
    DEV_DIE_INFO* die_info = device->get_die_info();
    MOLP_DIE_INFO* molp_die = die_info != nullptr ? die_info->get_molp_die_info() : nullptr;
    if (molp_die == nullptr) PEX_INTERNAL_ERROR("molp_die_info != NULL", PEX_RPH_SOURCE);
    // Placement data is loaded on demand and only if absent; this must come before get_place_info.
    if (!molp_die->is_data_loaded(MOLP_DIE_DATA_PLACE)) molp_die->load(MOLP_DIE_DATA_PLACE, "");
    const MOLP_PLACE_INFO* place = molp_die->get_place_info();
    if (place == nullptr) PEX_INTERNAL_ERROR("molp_place_info != NULL", PEX_RPH_SOURCE);

    // A record without a placement id fails the call; the other records
    // still get their constraints.
    bool result = true;
    for (const PEX_PIN_LOCATION& pin : locations) {
        if (pin.atom == nullptr) PEX_INTERNAL_ERROR("pin_loc.atom!=0", PEX_RPH_SOURCE);
        m_msgr->post();
        // The block of the record's element at that place: the sub-location
        // of an I/O block counts I/O blocks, not the leaves below them.
        const MOLP_GID gid = place->get_global_id(static_cast<int>(pin.element), pin.x, pin.y, pin.sub_location);
        if (gid == MOLP_ILLEGAL_GID) {
            result = false;
            const ZAL_INSTANCE_NAME* name = pin.atom->get_instance_name();
            if (name == nullptr) PEX_INTERNAL_ERROR("inst_name!=0", PEX_RPH_SOURCE);
            // The message names the pin by its short path and carries the atom, hence the check
            // for a name just before.
            m_msgr->add_msg(pex_msg_reserve_pin_invalid_loc(name->get_short_hpath(0)), pin.atom);
        } else {
            m_env->location_constraints()->lock_atom_to_gid(pin.atom, gid);
        }
    }
    return result;
}

// Looks for an existing pin that could serve the same reservation: same name object, same
// direction flags and same reserved kind. Returns null if none fits. Every CELL mode is accepted,
// including CELL_BIDIR_OTHER.
KRB_ATOM_NODE* PEX_RESERVE_PIN_OP::find_reserved_pin(const ZAL_INSTANCE_NAME* inst_name, int cell_mode,
                                                     const HEP_ATOM_IO* hep_io, int reserved_kind) const
{
    if (m_env == nullptr) PEX_INTERNAL_ERROR("m_env != NULL", PEX_RPH_SOURCE);
    if (hep_io == nullptr) PEX_INTERNAL_ERROR("hep_io != NULL", PEX_RPH_SOURCE);
    const PEX_RPH_MODE expected = pex_rph_mode(cell_mode, true);
    // The id only narrows the candidates; each atom listed under it still goes through the full
    // comparison below.
    const auto named = m_pins_by_name.find(name_id(inst_name));
    if (named == m_pins_by_name.end()) return nullptr;
    for (KRB_ATOM_NODE* atom : named->second) {
        // Entries are checked as they are reached, so a null or non-pin entry is an internal error
        // even when a fitting pin follows it.
        if (atom == nullptr || !atom->is_pin()) PEX_INTERNAL_ERROR("atom!=0 && atom->is_pin()", PEX_RPH_SOURCE);
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        if (name == nullptr) PEX_INTERNAL_ERROR("inst_name!=0", PEX_RPH_SOURCE);
        const bool input = atom->is_input(), output = atom->is_output(), bidir = atom->is_bidir();
        if (!input && !output && !bidir) {
            pex_debug_printf("Pin %s is not an input, output, or bidir\n", name->get_short_hpath(0).c_str());
            PEX_INTERNAL_ERROR("Bad pin found.", PEX_RPH_SOURCE);
        }
        // Names are compared by pointer, not by text. All three flags must agree: a pin reporting
        // input and output but not bidir matches no mode, since the modes expect input alone,
        // output alone or all three.
        if (name == inst_name && input == expected.input && output == expected.output && bidir == expected.bidir &&
            hep_io->is_reserved_as(atom, reserved_kind))
            return atom;
    }
    return nullptr;
}

// True as soon as one pad of the current device has the feature set; a device without pads gives
// false.
bool PEX_RESERVE_PIN_OP::device_has_pad_feature(int feature) const
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // A missing device and a device without pad information both end in null here and raise the
    // same internal error.
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    if (pad_info == nullptr) PEX_INTERNAL_ERROR("pad_info != NULL", PEX_RPH_SOURCE);
    for (unsigned i = 0; i < pad_info->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pad_info->get_pad(i);
        if (pad == nullptr) PEX_INTERNAL_ERROR("pad != NULL", PEX_RPH_SOURCE);
        // Validity is asked first, so the value is read only where the feature applies to that
        // pad; elsewhere the pad counts as not having it.
        if (pad->is_valid_bool_enum(feature) && pad->get_bool_data(feature)) return true;
    }
    return false;
}

// Both features must sit on the same pad. If pad 3 has only the first and pad 7 only the second,
// two calls of device_has_pad_feature would each return true while this returns false.
bool PEX_RESERVE_PIN_OP::device_has_pad_with_both_features() const
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    if (pad_info == nullptr) PEX_INTERNAL_ERROR("pad_info != NULL", PEX_RPH_SOURCE);
    // The same validity-then-value test as in device_has_pad_feature, applied here to one pad for
    // two features.
    auto has = [](const DEV_PAD* pad, int f) { return pad->is_valid_bool_enum(f) && pad->get_bool_data(f); };
    for (unsigned i = 0; i < pad_info->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pad_info->get_pad(i);
        if (pad == nullptr) PEX_INTERNAL_ERROR("pad != NULL", PEX_RPH_SOURCE);
        if (has(pad, DEV_PAD_BOOL_DATA0) && has(pad, DEV_PAD_BOOL_PROGRAMMING)) return true;
    }
    return false;
}
