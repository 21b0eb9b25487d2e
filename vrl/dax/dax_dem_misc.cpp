/*
 * Works out where a LUT data input may land after rotation, from the family, the cell's bit 44 and
 * the terminals in use. The shorter get_rotated_lut_input overloads fill in family, atom and usage
 * and end in the four-argument one, which keeps no state. The saved rotations are a separate map
 * that the calculation neither reads nor fills. dump_pin_rotation runs the calculation over a
 * netlist and writes through DAX_DEM_ECHO_FILE, whose text reaches the disk only in commit().
 */
#include "vrl/dax/dax_dem_misc.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "h/vek_hash_lite.h"
#include "kfm_fio/fio_atomic_file.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

constexpr int DAX_DEM_MISC_ATOM_BIT_44 = 44;

// Saved rotations, by terminal address.
VEK_HASH_LITE<const KRB_ATOM_ITERM*, int>& dax_dem_misc_saved_rotations()
{
    static VEK_HASH_LITE<const KRB_ATOM_ITERM*, int> rotations;
    return rotations;
}

bool dax_dem_misc_is_lut_input(int type) { return type >= DB_DATA_A && type <= DB_DATA_H; }

// An atom for which the bit is not legal counts as having it clear; legality is asked first so
// that test_bit runs only on a legal bit.
bool dax_dem_misc_bit_44(const KRB_ATOM_NODE* atom)
{
    return atom->bit_is_legal(DAX_DEM_MISC_ATOM_BIT_44) && atom->test_bit(DAX_DEM_MISC_ATOM_BIT_44);
}

} // namespace

DB_INPUT_PORT_TYPE DAX_DEM_MISC::get_rotated_lut_input(KRB_ATOM_ITERM* iterm)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_FAMILY_ENUM family =
        device != nullptr ? device->get_basic_info()->get_family_enum() : static_cast<DEV_FAMILY_ENUM>(0);
    return get_rotated_lut_input(iterm, family);
}

DB_INPUT_PORT_TYPE DAX_DEM_MISC::get_rotated_lut_input(KRB_ATOM_ITERM* iterm, DEV_FAMILY_ENUM family)
{
    // The next line dereferences the terminal, so null has to be turned away here.
    if (iterm == nullptr) return DB_MAX_INPUT_PORT_TYPE;
    return get_rotated_lut_input(iterm, family, iterm->get_node(), iterm->get_any_usage_as());
}

DB_INPUT_PORT_TYPE DAX_DEM_MISC::get_rotated_lut_input(KRB_ATOM_ITERM*, DEV_FAMILY_ENUM family,
                                                       const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    if (atom == nullptr || !atom->is_lcell_comb() || !dax_dem_misc_is_lut_input(type)) return DB_MAX_INPUT_PORT_TYPE;
    const bool wide = family == 15 || family == 47;
    const int t = type;
    if (dax_dem_misc_bit_44(atom)) {
        if (wide) {
            if (t == DB_DATA_H) return DB_MAX_INPUT_PORT_TYPE;
            if (t == 14 || t == 16 || t == 18) return type;
            return DB_DATA_A;
        }
        // Not wide, bit 44 set: the inputs fall into fixed groups and each group shares one
        // answer, so 12, 13 and 16 all give 13. The default case is left with 19, the last input.
        switch (t) {
        case 12: case 13: case 16: return static_cast<DB_INPUT_PORT_TYPE>(13);
        case 14: case 15: return static_cast<DB_INPUT_PORT_TYPE>(14);
        case 17: case 18: return static_cast<DB_INPUT_PORT_TYPE>(19);
        default: return static_cast<DB_INPUT_PORT_TYPE>(17);
        }
    }
    // Only terminals flagged as used count. Usages 2 and 273 are no data inputs: they set the mode
    // and leave the count alone.
    int used = 0;
    bool carry = false;
    bool share = false;
    for (const KRB_ATOM_ITERM* input : atom->iterms()) {
        if (!input->test_flag_bits(KRB_ATOM_ITERM::FLAG_USED)) continue;
        const int usage = input->get_any_usage_as();
        if (dax_dem_misc_is_lut_input(usage)) ++used;
        if (usage == 2) carry = true;
        if (usage == 273) share = true;
    }
    // Usage 273 takes a wide cell out of this branch even when usage 2 is present. Example: with
    // three data inputs used, type 12 gives 14 and type 15 gives 17; with four, they give 12 and
    // 15.
    if (wide && carry && !share) {
        if (t < 15) return static_cast<DB_INPUT_PORT_TYPE>(used < 4 ? 14 : 12);
        if (t == 15 || t == 17) return static_cast<DB_INPUT_PORT_TYPE>(used < 4 ? 17 : 15);
        return DB_MAX_INPUT_PORT_TYPE;
    }
    // The answer no longer depends on the type asked for. Two used inputs in plain mode give 12 +
    // 6 - 1 = 17, six give 12 + 6 - 3 = 15, and four with carry give 12 + 4 - 2 = 14. The max
    // keeps a single input at 17 too.
    return static_cast<DB_INPUT_PORT_TYPE>(12 + ((carry || share) ? 4 : 6) - std::max(1, used / 2));
}

void DAX_DEM_MISC::save_pin_rotation(const KRB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE type)
{
    // A second save for the same terminal replaces the first. The key is the bare address, so
    // clear the map before the terminals are freed.
    dax_dem_misc_saved_rotations()[iterm] = type;
}

DB_INPUT_PORT_TYPE DAX_DEM_MISC::get_saved_pin_rotation(const KRB_ATOM_ITERM* iterm)
{
    const auto& rotations = dax_dem_misc_saved_rotations();
    if (rotations.empty()) return DB_MAX_INPUT_PORT_TYPE;
    const auto found = rotations.find(iterm);
    return found != rotations.end() ? static_cast<DB_INPUT_PORT_TYPE>(found->second) : DB_MAX_INPUT_PORT_TYPE;
}

void DAX_DEM_MISC::clear_saved_pin_rotations() { dax_dem_misc_saved_rotations().clear(); }

void DAX_DEM_MISC::dump_pin_rotation(const KRB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM family,
                                     const std::string& file_name)
{
    DAX_DEM_ECHO_FILE file(file_name);
    if (file.get() == nullptr || netlist == nullptr) return;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_lcell_comb()) continue;
        int slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        char mode = dax_dem_misc_bit_44(atom) ? 'E' : 'N';
        for (KRB_ATOM_ITERM* input : atom->iterms()) {
            if (!input->test_flag_bits(KRB_ATOM_ITERM::FLAG_USED)) continue;
            const DB_INPUT_PORT_TYPE usage = input->get_any_usage_as();
            // Carry or share replaces the E or N letter, and the last such terminal decides. The
            // letter is display only: the rotation below tests bit 44 itself.
            if (usage == 2) mode = 'C';
            else if (usage == 273) mode = 'S';
            else if (dax_dem_misc_is_lut_input(usage)) {
                const int rotated = get_rotated_lut_input(input, family, atom, usage);
                // An input without a rotation is shown as staying in place, for example [H -> H],
                // so -1 keeps meaning an unused slot.
                slots[usage - DB_DATA_A] = rotated == DB_MAX_INPUT_PORT_TYPE ? usage - DB_DATA_A : rotated - DB_DATA_A;
            }
        }
        std::fprintf(file.get(), "%d (%c):", atom->get_id(), mode);
        for (int k = 0; k < 8; ++k)
            if (slots[k] != -1) std::fprintf(file.get(), " [%c -> %c]", 'A' + k, 'A' + slots[k]);
        std::fputc('\n', file.get());
    }
    file.commit();
}

DAX_DEM_ECHO_FILE::DAX_DEM_ECHO_FILE(const std::string& name) : m_name(name)
{
    m_file = ::open_memstream(&m_bytes, &m_size);
    if (m_file == nullptr) dax_debug_printf("DEM: cannot write %s: %s", name.c_str(), std::strerror(errno));
}

DAX_DEM_ECHO_FILE::~DAX_DEM_ECHO_FILE()
{
    // The stream must be closed before its buffer is freed, since closing still writes to it.
    if (m_file != nullptr) std::fclose(m_file);
    std::free(m_bytes);
}

bool DAX_DEM_ECHO_FILE::commit()
{
    if (m_file == nullptr) return false;
    // The flush brings m_bytes and m_size up to date, and the error flag has to be read while the
    // stream still exists.
    const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file);
    std::fclose(m_file);
    // Keeps the destructor from closing the stream again and makes a second commit() return false.
    m_file = nullptr;
    std::string error;
    if (!written || !fio_write_file_atomically(m_name, std::string_view(m_bytes, m_size), &error, 0644)) {
        dax_debug_printf("DEM: %s", written ? error.c_str() : ("cannot write " + m_name).c_str());
        return false;
    }
    return true;
}
