// GANDE_DESIGN: the netlist cookie, the placement dump and the atom-netlist
// file.
#include "fitter/gande/gande_design.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_lof/lof_koj_file.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"

#include <atomic>

namespace {

constexpr const char* GANDE_DESIGN_COOKIE_SOURCE = "fitter/gande/gande_design";

std::atomic<int> s_cookie_dump_counter{0};

bool cookie_ignores_name_ids()
{
    // The setting is read on the first call and kept, so a later change has no effect and one run
    // computes all its cookies the same way.
    static const bool on = cfg_is_on("krb_netlist_cookie_ignore_name_ids", false);
    return on;
}

// One atom's share of the cookie; every product wraps modulo 2^64.
std::uint64_t atom_cookie(const KRB_ATOM_NODE* atom)
{
    // The added 1 keeps name id 0 from zeroing the product. With name id 4, basic type 2 and
    // location index 9 the start value is 5 * 3 * 10 = 150; an atom without a location skips the
    // last factor and starts at 15.
    const std::uint64_t name = static_cast<std::uint32_t>(atom->get_instance_name_id() + 1u);
    const std::uint64_t basic = static_cast<std::uint64_t>(static_cast<std::int64_t>(atom->get_basic_type() + 1));
    std::uint64_t h = name * basic;
    if (atom->get_location_index() != GANDE_DESIGN::NO_LOCATION)
        h *= static_cast<std::uint32_t>(atom->get_location_index() + 1u);
    // k runs on from the outputs into the inputs, so each terminal is weighted by its position and
    // a swap of two terminals normally shows. Going on from 150, a first output with name id 6 and
    // usage 3 gets k = 2 and adds 6 * 2 * 3 = 36, giving 186.
    std::uint64_t k = 1;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        ++k;
        h += static_cast<std::uint64_t>(static_cast<std::uint32_t>(oterm->get_instance_name_id())) * k *
             static_cast<std::uint64_t>(static_cast<std::int64_t>(oterm->get_any_usage_as()));
    }
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        ++k;
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        // An undriven input counts as 1 rather than 0, so its usage still enters the sum: after
        // one output, usage 5 adds 5 * 3 * 1 = 15.
        const std::uint64_t v =
            source != nullptr ? static_cast<std::uint32_t>(source->get_instance_name_id() + 1u) : 1u;
        h += static_cast<std::uint64_t>(static_cast<std::int64_t>(iterm->get_any_usage_as())) * k * v;
    }
    return h;
}

} // namespace

// Adds up atom_cookie over the netlist. The sum does not depend on the order in which atoms are
// visited, while a changed name id, type, location or connection normally alters it. In the
// default mode a missing netlist gives 0.
std::uint64_t GANDE_DESIGN::get_cookie() const
{
    GEN_PROFILER profiler("GANDE", "GANDE_DESIGN::get_cookie");
    // While the switch is on, each call writes its own file, cookie_0.dump, then cookie_1.dump and
    // so on, so the netlists behind two differing cookies can be compared.
    if (m_switches[DUMP_NETLIST_COOKIE]) {
        const std::string file = printf_string_to_cstr("cookie_%d.dump", s_cookie_dump_counter++);
        HEP_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(file), true);
    }
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    // This mode never reaches atom_cookie, so its values must not be compared with those of the
    // default mode.
    if (cookie_ignores_name_ids()) return krb_get_atom_netlist_cookie(netlist, KRB_TRAVERSE::HIERARCHICAL);
    std::uint64_t cookie = 0;
    if (netlist == nullptr) return cookie;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_DESIGN_COOKIE_SOURCE);
        cookie += atom_cookie(atom);
    }
    return cookie;
}

// Walks the atom table by index and writes the name and place of each atom that is not
// hierarchical. A failure to open or commit the file is only printed as a debug message; the
// caller is not told.
void GANDE_DESIGN::dump_locations_annotated_on_atoms(const char* file_name) const
{
    GEN_PROFILER profiler("GANDE", "Dump locations annotated on atoms");
    FIO_ATOMIC_FILE file(file_name != nullptr ? file_name : "");
    if (!file.open()) {
        gande_debug_printf("Error opening %s", file.path().c_str());
        return;
    }
    std::ostream& out = file.stream();
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (die == nullptr) GANDE_INTERNAL_ERROR("dev_die_info != 0", GANDE_DESIGN_COOKIE_SOURCE);
    const MOLP_DIE_INFO* molp_info = die->get_molp_die_info();
    if (molp_info == nullptr) GANDE_INTERNAL_ERROR("molp_info != 0", GANDE_DESIGN_COOKIE_SOURCE);
    if (molp_info->get_place_info() == nullptr) GANDE_INTERNAL_ERROR("place_info != 0", GANDE_DESIGN_COOKIE_SOURCE);
    const DEV_LOCATION_ENUM third = m_env->get_device() != nullptr
                                        ? static_cast<DEV_LOCATION_ENUM>(m_env->get_device()->get_third_coordinate_enum())
                                        : DEV_LOCATION_SUB_LOC;

    out << "Placement Annotated on Atom Netlist\n"
        << "-----------------------------------\n"
        << "\n"
        << "NOTE #1: The following atom ids and atom names match up with the atom netlist dump\n"
        << "         <design name>.post_fit_netlist. To dump this atom netlist, you need\n"
        << "         to have 'gande_dump_post_fit_netlist = on' in your veltrim.ini file.\n"
        << "\n"
        << "NOTE #2: If SUBLOCATION = -1, this implies that the atom actually represents\n"
        << "         a composite block and having a sublocation does not make any sense.\n"
        << "         This could happen with Vostrim RAMs since they go through a special\n"
        << "         operation which converts all RAM slices at an (x, y) location into 1\n"
        << "         large RAM atom at that (x, y) location.\n"
        << "\n";
    for (int id = 0; id < static_cast<int>(m_atom_information_vector.size()); ++id) {
        const GANDE_ATOM_INFORMATION* record = m_atom_information_vector[id];
        // The printed number is the table index, so skipped records leave gaps in the numbering
        // instead of shifting the atoms after them.
        if (record == nullptr || krb_is_hierarchical(record->atom_node)) continue;
        out << "Atom #" << id << ": " << get_atom_name(id) << "\n";
        const std::uint32_t gid = record->atom_node->get_location_index();
        // An unplaced atom has no index the die could look up, so it is handled before the die is
        // asked. X and Y of -1 tell it apart from a composite block, which lacks only its
        // sublocation.
        if (gid == NO_LOCATION) {
            out << "Placement: X = -1, Y = -1, SUBLOCATION = -1\n\n";
            continue;
        }
        if (die->get_element_desc(gid) == nullptr) GANDE_INTERNAL_ERROR("element_desc != 0", GANDE_DESIGN_COOKIE_SOURCE);
        DEV_LOCATION location;
        die->get_location(gid, location);
        out << "Placement: X = " << location.get_coordinate(DEV_LOCATION_X)
            << ", Y = " << location.get_coordinate(DEV_LOCATION_Y)
            << ", SUBLOCATION = " << location.get_coordinate(third) << "\n\n";
    }
    if (!file.commit()) gande_debug_printf("%s", file.error().c_str());
}

void GANDE_DESIGN::dump_current_atom_netlist_to_koj_file(std::string file_name) const
{
    GEN_PROFILER profiler("GANDE", "Dump atom netlist");
    CMP_FACADE* facade = m_env->get_cmp();
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade!=0", GANDE_DESIGN_COOKIE_SOURCE);
    ZAL_NAMESPACE* cap = facade->get_cap_inst();
    if (cap == nullptr) GANDE_INTERNAL_ERROR("cap!=0", GANDE_DESIGN_COOKIE_SOURCE);
    // The entries are only tested for presence; the writer below is given cap itself.
    if (KRB_CMP_ENTRY::get_db_entries(cap) == nullptr) GANDE_INTERNAL_ERROR("db_entries!=0", GANDE_DESIGN_COOKIE_SOURCE);
    lof_write_koj_file(file_name, nullptr, m_env->get_chip_db_entry(), m_env->get_internal_family_code(), cap,
                       m_env->get_atom_netlist(), LOF_KOJ_FILE_USE_DEBUG, LOF_KOJ_FILE_CONTENT_ATOM_NETLIST, true);
}
