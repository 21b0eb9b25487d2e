// Signal probing's pin lists: the pins that stay free as probe sinks (built
// from the device's pads or re-used from the saved fit, used pins removed
// after a fit, saved into the chip entry), the pins the I/O manager refused,
// the user-reserved probe pins and the unconnected design pins.
#include "fitter/gande/gande_netsounder_impl.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_file_util.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <filesystem>

#include <unistd.h>

namespace {

constexpr const char* GANDE_NETSOUNDER_PIN_LIST_SOURCE = "fitter/gande/gande_netsounder";
constexpr const char* PIN_PREFIX = "Pin_";
constexpr int PAD_INT_GLOBAL_ID = 0;
constexpr int PAD_STRING_PIN_NAME = 0;
constexpr int PAD_BOOL_DEDICATED = 0;
constexpr int PAD_BOOL_USABLE_AS_REGULAR_IO = 6;
constexpr int PORT_PAD_IN = 25;
// The answer is_pin_needed_for_programming gives for a pin that may be used; other text it returns
// is taken as the reason for refusal.
constexpr const char* GANDE_NETSOUNDER_PIN_LIST_USABLE = "usable";
constexpr const char* DUMP_FILE = "available_pin_list.txt";

// Lower-bound search of a list kept in ascending byte order.
template <typename LIST>
bool sorted_contains(const LIST& list, const std::string& name)
{
    if (list.empty()) return false;
    const auto at = std::lower_bound(list.begin(), list.end(), name);
    return at != list.end() && *at == name;
}

// A pad named "A1" becomes "Pin_A1". A pad without a valid name gives an empty string and not a
// bare prefix, so callers can test empty() to detect it.
std::string pin_name_of(const DEV_PAD* pad)
{
    return pad->is_valid_string_enum(PAD_STRING_PIN_NAME) ? PIN_PREFIX + pad->get_string_data(PAD_STRING_PIN_NAME)
                                                           : std::string();
}

} // namespace

// Stores the list of pins still free after the fit in the chip entry, where a later
// build_unused_pin_list(false) can pick it up and skip the pad scan.
void GANDE_NETSOUNDER_IMPL::save_usable_pin_list()
{
    // Passing true ignores a list saved earlier and takes out the pins that this fit uses.
    build_unused_pin_list(true);
    if (m_unused_pins.empty()) nsd_msg_vdebug("All Pins used!");
    nsd_msg_vdebug("%d useable output pins.\n", static_cast<int>(m_unused_pins.size()));
    KRB_NETSOUNDER_INFO* info = chip() != nullptr ? chip()->get_netsounder_info() : nullptr;
    if (info == nullptr) GANDE_INTERNAL_ERROR("netsounder_info != 0", GANDE_NETSOUNDER_PIN_LIST_SOURCE);
    // Replaces the earlier names completely, and copies them in the sorted order the build has
    // just produced.
    info->m_saved_unused_pin_names.assign(m_unused_pins.begin(), m_unused_pins.end());
    nsd_msg_vdebug("%d pins saved to database in usable pin list",
                   static_cast<int>(info->m_saved_unused_pin_names.size()));
    // Set last, so the list is marked as saved only when the names are in place.
    info->set_unused_pins_saved(true);
}

// Fills m_unused_pins in one of two ways, then sorts it. Before a fit, a saved list with at least
// one name is copied as it is. Otherwise each device pad goes through a chain of checks, and after
// a fit the pins in use are taken out. A current device with pad and die information must exist.
void GANDE_NETSOUNDER_IMPL::build_unused_pin_list(bool post_fitting)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    const DEV_DIE_INFO* die_info = device != nullptr ? device->get_die_info() : nullptr;
    if (pad_info == nullptr || die_info == nullptr) GANDE_INTERNAL_ERROR("pad_info != 0 && die_info != 0", GANDE_NETSOUNDER_PIN_LIST_SOURCE);
    nsd_msg_vdebug("Begin to build unused pin list ...");
    // Both ways of filling the list append to it, so a second call without this would leave
    // duplicates.
    if (!m_unused_pins.empty()) {
        nsd_verbose_msg_vdebug("The unused pin list is being cleared.");
        m_unused_pins.clear();
    }
    // Reserved names put in the list before this call are lost, so it has to be filled after the
    // build.
    if (!m_user_reserved_netsounder_pins.empty()) {
        nsd_verbose_msg_vdebug("The user reserved Netsounder pin list is being cleared.");
        m_user_reserved_netsounder_pins.clear();
    }

    const KRB_NETSOUNDER_INFO* info = chip() != nullptr ? chip()->get_netsounder_info() : nullptr;
    // A count of -1 stands for no saved list and leads to the pad scan, which is different from a
    // saved list with zero names.
    const int saved = info != nullptr ? info->get_num_unused_pins() : -1;
    bool reused = false;
    if (!post_fitting && saved != -1) {
        if (saved > 0) {
            std::vector<std::string> names(static_cast<std::size_t>(saved));
            // The buffer is sized by the announced count and then cut to the number of names
            // actually delivered: with 5 announced and 4 returned, 4 remain, and no blank name
            // enters the list.
            names.resize(static_cast<std::size_t>(info->get_unused_pins(saved, names.data())));
            m_unused_pins.insert(m_unused_pins.end(), names.begin(), names.end());
            nsd_msg_vdebug("Using unused pin list from database.");
            reused = true;
        } else {
            nsd_msg_vdebug("No unused pins.");
            post_gande_message(msg_WGANDE_GANDE_NETSOUNDER_ALL_PINS_USED());
        }
    } else {
        nsd_msg_vdebug("No unused pin info in database, or rebuilding from scratch");
    }

    if (!reused) {
        nsd_msg_vdebug("Constructing initial unused pin list");
        for (unsigned int index = 0; index < pad_info->get_number_of_pads(); ++index) {
            const DEV_PAD* pad = pad_info->get_pad(index);
            if (pad == nullptr) GANDE_INTERNAL_ERROR("this_pad != 0", GANDE_NETSOUNDER_PIN_LIST_SOURCE);
            std::string name;
            // An empty reason means the pad is still accepted. Each later check runs only while it
            // is empty, so the cheap pad properties are tested before the look-ups that follow.
            std::string reason;
            // Without a global ID the element cannot be looked up, so the name stays empty too and
            // the refusal is not reported below.
            if (!pad->is_valid_int_enum(PAD_INT_GLOBAL_ID)) {
                reason = "has no global ID";
            } else {
                const auto gid = static_cast<unsigned int>(pad->get_int_data(PAD_INT_GLOBAL_ID));
                const DEV_ELEMENT_DESC* desc = die_info->get_element_desc(gid);
                // A pad without an element description gets kind -1, which is then put to the same
                // sink test as a real kind.
                const int kind = desc != nullptr ? static_cast<int>(desc->get_element_enum()) : -1;
                name = pin_name_of(pad);
                if (name.empty()) reason = "does not have a user name";
                // Overwrites a missing-name reason when both apply; the pad is refused in either
                // case.
                if (!element_supported_as_netsounder_sink(kind)) reason = "is not a supported sink type";
            }
            // Refuses a dedicated pad only when the device states that it cannot serve as regular
            // I/O. If that second property is not valid for the pad, the pad passes this check.
            if (reason.empty() && pad->is_valid_bool_enum(PAD_BOOL_DEDICATED) && pad->get_bool_data(PAD_BOOL_DEDICATED) &&
                pad->is_valid_bool_enum(PAD_BOOL_USABLE_AS_REGULAR_IO) && !pad->get_bool_data(PAD_BOOL_USABLE_AS_REGULAR_IO))
                reason = "is not usable as regular IO";
            if (reason.empty()) {
                const std::string usable = incremental_utility()->is_pin_needed_for_programming(pad);
                if (usable != GANDE_NETSOUNDER_PIN_LIST_USABLE) reason = usable;
            }
            // Uses a binary search, so the refused list must be complete and in ascending order
            // before the build starts.
            if (reason.empty() && find_io_manager_refused_pin(name)) reason = "has been rejected by the IO manager";
            if (reason.empty()) {
                m_unused_pins.push_back(name);
            } else if (!name.empty()) {
                nsd_verbose_msg_vdebug("Netsounder Pin List: %s is invalid for Netsounder: (%s not included as it %s).",
                                       name.c_str(), name.c_str(), reason.c_str());
            }
        }
        // Can run only on a freshly scanned list, since post_fitting rules out re-use. Removal
        // compares names one by one, so it does not need the sort that follows.
        if (post_fitting) remove_used_pins();
    }

    // find_unused_pin relies on this order. Names copied from the chip entry are sorted as well,
    // so both ways end with the same guarantee.
    std::sort(m_unused_pins.begin(), m_unused_pins.end());
    nsd_msg_vdebug("End of building unused pin list. Pin list contains %d unused pins and pre-reserved Netsounder pins.",
                   static_cast<int>(m_unused_pins.size()));
}

// Takes out the pins the fitted design uses; a dangling output pin stays, as
// probing may take it over, unless "netsounder_no_hijack" is on.
void GANDE_NETSOUNDER_IMPL::remove_used_pins()
{
    nsd_verbose_msg_vdebug("Post-Fitting: removing used pins from list.");
    const DEV_PAD_INFO* pad_info = YUST_UTILITY::get_current_device()->get_pad_info();
    const bool no_hijack = cfg_is_on("netsounder_no_hijack", false);
    KRB_ATOM_NETLIST* atoms = netlist();
    if (atoms == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist != NULL", GANDE_NETSOUNDER_PIN_LIST_SOURCE);
    for (KRB_ATOM_NODE* atom : atoms->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // Atoms that belong to probing itself do not count as users of a pin, so their pins stay
        // available. The bit is tested only where it is legal for the atom.
        if (!atom->is_pin() || (atom->bit_is_legal(KRB_ATOM_BITS_NETSOUNDER_ATOM) &&
                                atom->test_bit(KRB_ATOM_BITS_NETSOUNDER_ATOM)))
            continue;
        const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
        if (iname == nullptr) continue;
        const std::string atom_name = iname->get_hierarchy_path();
        // The atom's location index serves as the pad's global ID; an atom without a matching pad
        // occupies no listed pin and is skipped.
        const DEV_PAD* pad = pad_info->get_pad_by_global_id(atom->get_location_index());
        if (pad == nullptr) {
            nsd_msg_vdebug("atom %s is a pin atom without a pad", atom_name.c_str());
            continue;
        }
        const std::string pin = pin_name_of(pad);
        if (pin.empty()) {
            nsd_msg_vdebug("No user name for pad with atom %s", atom_name.c_str());
            continue;
        }
        if (m_verbose_debug_msg) gande_debug_printf("Netsounder checking pin %s", pin.c_str());
        bool dangling = atom->get_number_of_non_constant_fanin() == 0;
        // An I/O pad fed by a buffer has a fan-in even when nothing useful drives it, so the test
        // is repeated on the atom behind its pad input. If that buffer has 0 non-constant inputs
        // the pin counts as dangling; with 2 it counts as used. A missing input or source leaves
        // it as used.
        if (!dangling && atom->is_io_pad()) {
            if (m_verbose_debug_msg) gande_debug_printf("Its an I/O pad, we're Lorma/Pelo");
            const KRB_ATOM_ITERM* pad_in = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PORT_PAD_IN), 0);
            if (pad_in != nullptr) {
                if (m_verbose_debug_msg) gande_debug_printf("Its has a pad_in");
                if (const KRB_ATOM_OTERM* source = pad_in->get_source()) {
                    const int driven = source->get_node()->get_number_of_non_constant_fanin();
                    dangling = driven == 0;
                    if (m_verbose_debug_msg) gande_debug_printf("The buffer is driven by %d non-const ins", driven);
                }
            }
        }
        // A pin stays listed only if it is an output, is dangling, is not a transceiver pin and
        // hijacking is allowed. An unused input pin is therefore still removed.
        if (!no_hijack && atom->is_output() && !incremental_utility()->is_hssi_pin(atom) && dangling) continue;
        nsd_verbose_msg_vdebug("%s is non-Netsounder and used by %s", pin.c_str(), atom_name.c_str());
        // Erases each entry equal to the name, and does nothing if an earlier check already kept
        // the pin off the list.
        m_unused_pins.erase(std::remove(m_unused_pins.begin(), m_unused_pins.end(), pin), m_unused_pins.end());
    }
}

void GANDE_NETSOUNDER_IMPL::add_to_unconnected_design_pins_list(std::string first, std::string second)
{
    // The arguments may have been moved from after this, so the message reads the pair back from
    // the map. For a repeated key it shows the value already held: adding (a, x) and then (a, y)
    // prints (a, x).
    const auto [at, inserted] = m_unconnected_design_pins.emplace(std::move(first), std::move(second));
    static_cast<void>(inserted);
    nsd_msg_vdebug("\tInserted (%s,%s) into unconnected design pins map", at->first.c_str(), at->second.c_str());
}

// Meaningful only after build_unused_pin_list has returned, as the list is unsorted while it is
// being filled.
bool GANDE_NETSOUNDER_IMPL::find_unused_pin(const std::string& name) const { return sorted_contains(m_unused_pins, name); }

bool GANDE_NETSOUNDER_IMPL::find_io_manager_refused_pin(const std::string& name) const
{
    return sorted_contains(m_io_manager_refused_pins, name);
}

bool GANDE_NETSOUNDER_IMPL::find_output_to_bidir(const std::string& name) const
{
    // The pointer is null when initialization() has not run, as with an unsupported family, and
    // the answer is then false.
    return m_output_to_bidir_names != nullptr && sorted_contains(*m_output_to_bidir_names, name);
}

bool GANDE_NETSOUNDER_IMPL::find_user_reserved_netsounder_pin(const std::string& name) const
{
    // Searches linearly because this list, which callers fill through a pointer, carries no
    // promise of order.
    return std::find(m_user_reserved_netsounder_pins.begin(), m_user_reserved_netsounder_pins.end(), name) !=
           m_user_reserved_netsounder_pins.end();
}

void GANDE_NETSOUNDER_IMPL::dump_unused_pin_list() const
{
    if (!cfg_is_on("netsounder_dump_available_pin_list", false)) return;
    std::error_code error;
    // symlink_status examines the link itself, so a link whose target is gone still counts as
    // existing. The error-code overload reports a failed query without throwing, and the file is
    // then treated as absent.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(DUMP_FILE, error));
    if (exists && ::access(DUMP_FILE, W_OK) != 0) {
        nsd_msg_vdebug("file %s is readonly!", DUMP_FILE);
        return;
    }
    nsd_verbose_msg_vdebug("Dumping list of available pins to %s", DUMP_FILE);
    // The whole text is put together first and written in one call. Pins "Pin_A1" and "Pin_B2"
    // give two lines, while an empty list gives a sentence saying so, which tells it apart from a
    // dump that never ran.
    std::string text;
    for (const std::string& pin : m_unused_pins) text += pin + "\n";
    if (m_unused_pins.empty()) text = "Available pin list is empty\n";
    // A symbolic link in the file's place is not followed.
    if (!gande_write_file_without_following_links(DUMP_FILE, text, true))
        nsd_msg_vdebug("file %s is readonly!", DUMP_FILE);
}
