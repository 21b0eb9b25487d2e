/*
 * Builds a small netlist for one pin at a time and has the tile translator turn it into
 * configuration bits of the current bundle's chip. Construction loads the die data and makes the
 * translator before the first empty netlist; each later update drops the old atoms, lets the
 * subclass assemble new ones through create_io_atom_netlist and translates the result. The same
 * atom pointers stand in m_atoms and in the netlist, so each reset and the destructor must settle
 * which of the two frees them. m_installed tells whether the environment refers to the current
 * netlist and so who deletes it at the end.
 */
#include "vrl/pak/pak_wapl_test_manager.h"

#include "comp_zof_facade/zof_fake_environment.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_j4h4_core/j4h4_io48tile_translator_utils.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_zal/zal.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_enum_translators.h"
#include "vrl/pak/pak_test_factory.h"
#include "vrl/pak/pak_utils.h"

#include <memory>
#include <string>

namespace {

const char* const PAK_WAPL_TEST_MANAGER_SOURCE = "vrl/pak/pak_wapl_test_manager";

// The die-data parts the manager needs loaded: global ids, routing,
// placement.
const int DIE_DATA_PARTS[] = {1, 2, 4};

// Pad datum: the pad id of the complement pad.
const int PAD_INT_COMPLEMENT_PAD_ID = 6;

// A std::string can't be made from a null char pointer, so a code without a debug string adds an
// empty piece to the atom's name.
const char* debug_name(const char* name) { return name != nullptr ? name : ""; }

} // namespace

// Goes from the current namespace to its database entries and on to the chip entry, giving null at
// the first missing link. The reset takes null as nothing to detach, the install as an internal
// error.
KRB_CHIP_DB_ENTRY* pak_test_chip_entry()
{
    ZAL_NAMESPACE* cap_inst = PAK_UTILS::get_cap_inst();
    if (cap_inst == nullptr) return nullptr;
    KRB_DB_ENTRIES* entries = KRB_CMP_ENTRY::get_db_entries(cap_inst);
    return entries != nullptr ? entries->get_chip_db_entry() : nullptr;
}

PAK_WAPL_TEST_MANAGER::PAK_WAPL_TEST_MANAGER(DEV_DEVICE* device, DEV_FAMILY_ENUM family) : m_family(family)
{
    PAK_ASSERT(device != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    m_wapl_bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    PAK_ASSERT(m_wapl_bundle != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    // Virtual calls made in a constructor stop at this class, so a subclass override of
    // load_molp_die_info or reset_atom_netlist is not run from here.
    load_molp_die_info(device);
    std::unique_ptr<HEP_ATOM_IO> m_hep_io(HEP_ATOM_IO::create_util(nullptr, family, false));
    PAK_ASSERT(m_hep_io != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    m_io48_utils = PAK_TEST_FACTORY::allocate_j4h4_io48tile_translator(family, *device);
    PAK_ASSERT(m_io48_utils != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    // Making the environment may have made the part's device current
    // afresh; take the bundle that now stands for it.
    m_wapl_bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    PAK_ASSERT(m_wapl_bundle != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    reset_atom_netlist();
}

PAK_WAPL_TEST_MANAGER::~PAK_WAPL_TEST_MANAGER()
{
    // Runs while the atoms still exist, as clear_data takes the atom itself. The interface is
    // asked for directly because get_lof_interface would assert on null, while here null just
    // means there is nothing to clear.
    if (LOF_INTERFACE* lof = lof_current_interface())
        for (const auto& [role, atom] : m_atoms)
            if (atom != nullptr) lof->clear_data(atom);
    KRB_ATOM_NETLIST* netlist = m_atom_netlist;
    m_atom_netlist = nullptr;
    if (!m_installed) {
        // Never handed to the environment: the netlist is ours to free, with
        // the atoms it holds and any atom that never reached it.
        for (const auto& [role, atom] : m_atoms)
            if (atom != nullptr && atom->get_parent_netlist() != netlist) delete atom;
        delete netlist;
    }
    // The map holds raw pointers: clearing it frees nothing, and by now some may point to atoms
    // already deleted above.
    m_atoms.clear();
    // The environment takes the netlist last installed in it, with its atoms.
    zof_destroy_fake_fitter_environment();
    delete m_io48_utils;
    m_io48_utils = nullptr;
}

// The reset has to come first: store_and_add keeps an atom already filed under a role, so without
// it the new pin would be given the previous pin's atoms.
void PAK_WAPL_TEST_MANAGER::update_test_wapl_chip(const PAK_PIN& pin)
{
    reset_atom_netlist();
    create_io_atom_netlist(pin);
    PAK_ASSERT(m_io48_utils != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    m_io48_utils->translate_netlist(*m_atom_netlist);
}

void PAK_WAPL_TEST_MANAGER::reset_test_wapl_chip(const PAK_PIN& pin)
{
    WAPL_CHIP* chip = m_wapl_bundle->get_chip();
    PAK_ASSERT(chip != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    // A pin of the netlist resets at its own pad atom; a free-standing pin
    // has none and resets at its location, where the update built it.
    const int id = pin.is_virtual_pin() ? PAK_UTILS::get_top_bcm_id(pin.get_location_index())
                                        : PAK_UTILS::get_top_bcm_id(pin.get_pad_atom());
    const WAPL_INSTANCE instance = chip->get_instance(id);
    chip->reset(instance);
}

// Asked of the bundle at each call, so the answer follows the bundle that the constructor took
// last.
const WAPL_DEVICE* PAK_WAPL_TEST_MANAGER::get_wapl_device() const { return m_wapl_bundle->get_device(); }

// The utility is obtained anew for the die info and device on each call and let go before the
// return, so the manager holds no share in it between calls.
int PAK_WAPL_TEST_MANAGER::get_top_bcm_id(unsigned int location_index) const
{
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> util = hep_dev_obtain_molp_wapl_util(m_molp_die_info, get_wapl_device());
    PAK_ASSERT(util != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    const int id = util->get_top_level_wapl_instance_id(location_index);
    util.reset();
    return id;
}

// Uses find and not atom_slot, since an inserted empty entry would make has_atom answer false for
// a role it should still report as unknown.
KRB_ATOM_NODE* PAK_WAPL_TEST_MANAGER::get_atom(PAK_IO_ATOM_TYPE_ENUM role) const
{
    auto it = m_atoms.find(role);
    return it != m_atoms.end() ? it->second : nullptr;
}

// Loads just the parts the device's die info doesn't have yet, and asks for the molp die info only
// once they are in.
void PAK_WAPL_TEST_MANAGER::load_molp_die_info(DEV_DEVICE* device)
{
    PAK_ASSERT(device != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    DEV_DIE_INFO* die_info = device->get_die_info();
    PAK_ASSERT(die_info != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    for (int part : DIE_DATA_PARTS)
        if (!die_info->is_data_loaded(part)) die_info->load_data(part, "");
    m_molp_die_info = die_info->get_molp_die_info();
    PAK_ASSERT(m_molp_die_info != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
}

// The order fixes the atom ids. A differential, pseudo-differential output pin gets PAD 0, PAD_B
// 1, OBUF 2, OBUF_B 3 and PSEUDO_DIFF_OUT 4, with termination atoms after that.
void PAK_WAPL_TEST_MANAGER::create_atoms(const PAK_PIN& pin)
{
    create_io_pad_atom(pin, false);
    create_io_buf_atoms(pin, false);
    create_termination_atoms(pin);
}

// Takes over `made`, which the caller must not use afterwards as it may be deleted here. Whichever
// atom the slot ends up with gets the next id, a location and a name.
void PAK_WAPL_TEST_MANAGER::store_and_add(PAK_IO_ATOM_TYPE_ENUM role, KRB_ATOM_NODE* made, const PAK_PIN& pin,
                                          bool complement)
{
    KRB_ATOM_NODE*& slot = atom_slot(role);
    if (slot == nullptr) slot = made;
    else delete made;
    add_atom_to_netlist(*slot, pin, complement);
}

// Calls itself once with the flag set, and the flag stops a further round. A differential pin thus
// gets two pads with consecutive ids.
void PAK_WAPL_TEST_MANAGER::create_io_pad_atom(const PAK_PIN& pin, bool complement)
{
    store_and_add(complement ? PAK_IO_ATOM_TYPE_PAD_B : PAK_IO_ATOM_TYPE_PAD,
                  PAK_TEST_FACTORY::allocate_io_pad_atom(m_family), pin, complement);
    if (pin.is_differential() && !complement) create_io_pad_atom(pin, true);
}

void PAK_WAPL_TEST_MANAGER::create_io_buf_atoms(const PAK_PIN& pin, bool)
{
    if (pin.is_input()) create_ibuf_atom(pin, false);
    if (pin.is_output()) {
        create_obuf_atom(pin, false);
        if (pin.is_pseudo_differential()) create_pdiff_out_atom(pin, false);
    }
}

void PAK_WAPL_TEST_MANAGER::create_ibuf_atom(const PAK_PIN& pin, bool complement)
{
    store_and_add(complement ? PAK_IO_ATOM_TYPE_IBUF_B : PAK_IO_ATOM_TYPE_IBUF,
                  PAK_TEST_FACTORY::allocate_ibuf_atom(m_family), pin, complement);
    if (pin.is_differential() && !complement) create_ibuf_atom(pin, true);
}

void PAK_WAPL_TEST_MANAGER::create_obuf_atom(const PAK_PIN& pin, bool complement)
{
    store_and_add(complement ? PAK_IO_ATOM_TYPE_OBUF_B : PAK_IO_ATOM_TYPE_OBUF,
                  PAK_TEST_FACTORY::allocate_obuf_atom(m_family), pin, complement);
    if (pin.is_differential() && !complement) create_obuf_atom(pin, true);
}

// The role is the same whatever the flag says; the flag only affects the placement, and
// create_io_buf_atoms passes false.
void PAK_WAPL_TEST_MANAGER::create_pdiff_out_atom(const PAK_PIN& pin, bool complement)
{
    store_and_add(PAK_IO_ATOM_TYPE_PSEUDO_DIFF_OUT, PAK_TEST_FACTORY::allocate_pdiff_out_atom(m_family), pin,
                  complement);
}

// The id must be set before the name is built, since the text begins with it: the third atom after
// a reset has id 2 and a name starting with "atom2_".
void PAK_WAPL_TEST_MANAGER::add_atom_to_netlist(KRB_ATOM_NODE& atom, const PAK_PIN& pin, bool complement)
{
    atom.set_id(static_cast<int>(m_next_atom_id));
    ++m_next_atom_id;
    set_atom_location(atom, pin, complement);
    m_atom_netlist->add_node(&atom, false);
    atom.initialize_new_atom();

    std::string text = "atom" + std::to_string(atom.get_id());
    text += "_";
    text += pak_get_debug_string(pin.get_io_direction());
    text += "_";
    text += debug_name(kolv_get_debug_string(pin.get_io_standard()));
    const DEV_CURRENT_STRENGTH_ENUM cs = pin.get_current_strength();
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = pin.get_oct_impedance();
    // At most one of strength and termination enters the name. A default strength gives way to any
    // termination but INVALID, even OFF; another valid strength wins over the termination; with an
    // invalid strength the termination is named unless it is INVALID or OFF.
    if (cs == DEV_CURRENT_STRENGTH_DEFAULT && oct != DEV_OCT_IMPEDANCE_MATCHING_INVALID) {
        text += std::string("_") + debug_name(kolv_get_debug_string(oct));
    } else if (cs != DEV_CURRENT_STRENGTH_INVALID) {
        text += std::string("_") + debug_name(kolv_get_debug_string(cs));
    } else if (oct != DEV_OCT_IMPEDANCE_MATCHING_INVALID && oct != DEV_OCT_IMPEDANCE_MATCHING_OFF) {
        text += std::string("_") + debug_name(kolv_get_debug_string(oct));
    }
    // True differential pins and the others keep their pre-emphasis on different scales, hence two
    // getters. The VOD part below depends on support alone, not on the direction.
    if (pin.has_preemphasis_support() && pin.is_output()) {
        if (pin.is_true_differential()) text += std::string("_preemph_") + pak_get_debug_string(pin.get_preemphasis());
        else text += std::string("_") + pak_get_debug_string(pin.get_preemphasis_strength());
    }
    if (pin.has_vod_support()) text += std::string("_vod_") + pak_get_debug_string(pin.get_vod());
    if (pin.has_slew_rate()) text += std::string("_slew_") + pak_get_debug_string(pin.get_slew_rate());

    ZAL_INSTANCE_NAME* zal_root_name = PAK_UTILS::get_zal_root_name();
    PAK_ASSERT(zal_root_name != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    ZAL_CREATE_NAME_INFO info(zal_root_name, text, ZAL_INSTANCE_NAME_FLAG(), 0, true);
    ZAL_INSTANCE_NAME* inst_name = nullptr;
    ZAL_INSTANCE_NAME::create_name(info, &inst_name, nullptr, true);
    PAK_ASSERT(inst_name != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    // Naming the atom with the name object ties its name id to the name in
    // the namespace of the compile.
    atom.set_instance_name(inst_name);
}

// An atom of the pin itself goes to the pin's location. A complement atom goes to the partner pad,
// found by way of the pin's pad id, that pad's complement pad id and the partner's global id.
void PAK_WAPL_TEST_MANAGER::set_atom_location(KRB_ATOM_NODE& atom, const PAK_PIN& pin, bool complement)
{
    unsigned int location_index = pin.get_location_index();
    if (complement) {
        const DEV_DEVICE* current_device = YUST_UTILITY::get_current_device();
        PAK_ASSERT(current_device != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
        const DEV_PAD_INFO* pad_info = current_device->get_pad_info();
        PAK_ASSERT(pad_info != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
        const DEV_PAD* pad = pad_info->get_pad(pin.get_pad_id());
        PAK_ASSERT(pad != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
        // A pad that names no complement pad can't place a complement atom.
        PAK_ASSERT(pad->is_valid_int_enum(PAD_INT_COMPLEMENT_PAD_ID), PAK_WAPL_TEST_MANAGER_SOURCE);
        const DEV_PAD* complement_pad =
            pad_info->get_pad(static_cast<unsigned int>(pad->get_int_data(PAD_INT_COMPLEMENT_PAD_ID)));
        PAK_ASSERT(complement_pad != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
        location_index = static_cast<unsigned int>(complement_pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    }
    // The first matching test wins, and both termination logic kinds share one location type. A
    // new kind of atom needs a branch here, or placing it ends in the internal error.
    KRB_ATOM_LOCATION_TYPE_ENUM location_type;
    if (atom.is_io_pad()) location_type = KRB_ATOM_LOCATION_TYPE_IO_PAD;
    else if (atom.is_io_obuf()) location_type = KRB_ATOM_LOCATION_TYPE_IO_OBUF;
    else if (atom.is_io_ibuf()) location_type = KRB_ATOM_LOCATION_TYPE_IO_IBUF;
    else if (atom.is_termination_logic()) location_type = KRB_ATOM_LOCATION_TYPE_TERMINATION_LOGIC;
    else if (atom.is_termination_s2p_logic()) location_type = KRB_ATOM_LOCATION_TYPE_TERMINATION_LOGIC;
    else if (atom.is_termination()) location_type = KRB_ATOM_LOCATION_TYPE_TERMINATION;
    else if (atom.is_pseudo_diff_out()) location_type = KRB_ATOM_LOCATION_TYPE_PSEUDO_DIFF_OUT;
    else PAK_INTERNAL_ERROR("Unknown atom type!", PAK_WAPL_TEST_MANAGER_SOURCE);
    atom.set_location(location_type, location_index);
}

// One calibrated side is enough. Creation, wiring and settings of the termination atoms all hang
// on this one test; if they used different ones, a later step could look for an atom that was
// never made.
bool PAK_WAPL_TEST_MANAGER::has_calibrated_termination(const PAK_PIN& pin)
{
    return HEP_ATOM_IO::is_calibrated_oct(pin.get_output_oct_impedance()) ||
           HEP_ATOM_IO::is_calibrated_oct(pin.get_input_oct_impedance());
}

// Needs the atoms from create_atoms, because the wiring finds them by role.
void PAK_WAPL_TEST_MANAGER::setup_connectivities(const PAK_PIN& pin)
{
    if (pin.is_input()) setup_ibuf_connectivities(pin);
    if (pin.is_output()) setup_obuf_connectivities(pin);
    if (has_calibrated_termination(pin)) setup_termination_connectivities(pin);
}

// Frees the atoms directly, so a netlist holding them must have given up ownership first, as
// reset_atom_netlist sees to.
void PAK_WAPL_TEST_MANAGER::delete_atoms()
{
    LOF_INTERFACE* lof = lof_current_interface();
    for (const auto& [role, atom] : m_atoms) {
        // Looking up a role that was never filled leaves a null entry behind.
        if (atom == nullptr) continue;
        if (lof != nullptr) lof->clear_data(atom);
        delete atom;
    }
    m_atoms.clear();
}

void PAK_WAPL_TEST_MANAGER::reset_atom_netlist()
{
    // Without this, deleting the old netlist at the end would free the atoms a second time.
    if (m_atom_netlist != nullptr) m_atom_netlist->set_own_all_nodes(false);
    delete_atoms();
    m_next_atom_id = 0;
    KRB_ATOM_NETLIST* previous = m_atom_netlist;
    m_atom_netlist = new KRB_ATOM_NETLIST();
    if (m_installed) {
        // The environment must not keep a netlist that is about to go.
        KRB_CHIP_DB_ENTRY* chip_entry = pak_test_chip_entry();
        // Detaches only our own netlist; another one set in the entry meanwhile stays. On the
        // constructor's first call there is no previous netlist, and deleting null does nothing.
        if (chip_entry != nullptr && chip_entry->get_atom_netlist() == previous) chip_entry->set_atom_netlist(nullptr);
        m_installed = false;
    }
    delete previous;
    m_atom_netlist->set_namespace(PAK_UTILS::get_cap_inst());
}

// From here on the destructor leaves freeing to the environment, until a reset detaches the
// netlist and takes it back.
void PAK_WAPL_TEST_MANAGER::install_atom_netlist()
{
    KRB_CHIP_DB_ENTRY* chip_entry = pak_test_chip_entry();
    if (chip_entry == nullptr) PAK_INTERNAL_ERROR("chip_entry != nullptr", "vrl/pak/pak_wapl_test_manager_gen1");
    chip_entry->set_atom_netlist(m_atom_netlist);
    m_installed = true;
}

// An input-only pin with calibrated termination gives false for OBUF, because the GEN1 wiring
// looked that slot up; without calibration the same question is the internal error.
bool PAK_WAPL_TEST_MANAGER::has_atom(PAK_IO_ATOM_TYPE_ENUM role) const
{
    auto it = m_atoms.find(role);
    if (it == m_atoms.end()) PAK_INTERNAL_ERROR("Unknown IO atom type", PAK_WAPL_TEST_MANAGER_SOURCE);
    return it->second != nullptr;
}

// The cached pointer outlives netlist resets.
LOF_INTERFACE* PAK_WAPL_TEST_MANAGER::get_lof_interface()
{
    if (m_lof_iface == nullptr) {
        m_lof_iface = lof_current_interface();
        PAK_ASSERT(m_lof_iface != nullptr, PAK_WAPL_TEST_MANAGER_SOURCE);
    }
    return m_lof_iface;
}
