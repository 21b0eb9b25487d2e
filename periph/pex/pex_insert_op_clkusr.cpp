// The CLKUSR step of the I/O insert operation: on the families whose CLKUSR
// pin may carry a user clock, the one user port located at that pin keeps
// its I/O in the top partition through a partition-pin assignment.
#include "periph/pex/pex_insert_op.h"

#include "db_hep/hep_virtual_io_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_narv/narv_translator.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "db_zal/zal_source_component.h"
#include "kfm_gen/gen_profiler.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_wob.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

#include <string>
#include <vector>

namespace {

constexpr const char* PEX_CLKUSR_SOURCE = "periph/pex/pex_insert_op";
// The check for an existing assignment and the creation of a new one both use this number. They
// must stay the same variable, or the check would miss what the step creates.
constexpr int PEX_CLKUSR_PARTITION_PIN_VARIABLE = 1099;
constexpr int PEX_CLKUSR_PARTITION_SECTION = 37;
// The generated-assignment flag: made by the compiler, not by the user.
constexpr int PEX_CLKUSR_GENERATED_FLAG = 5;
// The step acts only when the current device's family enum equals one of these two values; another
// supported family needs its own constant and a place in the test in fix_user_clkusr_port.
constexpr unsigned PEX_CLKUSR_FAMILY_A = 47;
constexpr unsigned PEX_CLKUSR_FAMILY_B = 15;

} // namespace

// Works in three stages: resolve the atom's location option, translate its text to a device
// element, then map that element through the die to a pad. Each stage needs the one before it, so
// a failed lookup ends the search with null, which the caller reads as "not located at a pad".
const DEV_PAD* PEX_INSERT_OP::get_location_pad(const KRB_ATOM_NODE* atom)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr || atom == nullptr) return nullptr;
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    if (name == nullptr) return nullptr;
    const ZAL_OPTION* option =
        ZAL_OPTION::generic_placement_resolution(name, ZAL_LOCATION_VARIABLE, false, ZAL_PROCESSING_MARK_VISITED);
    if (option == nullptr) return nullptr;
    // The raw option value is parsed and printed again as an assignment string, and that form is
    // what the translator receives.
    const std::string text = ZAL_LOCATION_OPTION::create_asgn_string(ZAL_PARSED_LOCATION::parse(option->get_value_str()));
    const NARV_TRANSLATOR* translator = narv_get_translator(device->get_part_enum());
    if (translator == nullptr) return nullptr;
    NARV_LOCATION location;
    // Both tests are needed: the status covers a failed translation, the element test a
    // translation that names no element.
    if (translator->translate_location(text, location) != NARV_STATUS_OK || location.element == DEV_ELEMENT_INVALID)
        return nullptr;
    if (device->get_basic_info()->get_element_by_enum(location.element) == nullptr) return nullptr;
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) return nullptr;
    // Pads are looked up by global id, so the die first converts the translated pair of first and
    // element into one.
    return device->get_pad_info()->get_pad_by_global_id(die->get_global_id(location.first, location.element));
}

// Collects the ports located at a CLKUSR pad and acts only if there is exactly one. Every return
// gives true, so an unsupported family, no match or an existing assignment counts as success.
bool PEX_INSERT_OP::fix_user_clkusr_port()
{
    GEN_PROFILER profiler("PEX", "PEX_INSERT_OP::fix_user_clkusr_port");
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return true;
    const unsigned family = static_cast<unsigned>(device->get_basic_info()->get_family_enum());
    if (family != PEX_CLKUSR_FAMILY_A && family != PEX_CLKUSR_FAMILY_B) return true;

    std::vector<KRB_ATOM_NODE*> found;
    for (KRB_ATOM_NODE* atom : m_root_netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        // Ports with a user virtual I/O assignment are not counted. With two ports located at
        // CLKUSR, one of them virtual, found holds one entry and the step goes on.
        if (!atom->is_port() || HEP_VIRTUAL_IO_UTIL::has_user_vio_assignment(atom->get_instance_name())) continue;
        const DEV_PAD* pad = get_location_pad(atom);
        // The validity test comes first so that the flag is read only from pads that have it.
        if (pad == nullptr || !pad->is_valid_bool_enum(DEV_PAD_BOOL_CLKUSR) || !pad->get_bool_data(DEV_PAD_BOOL_CLKUSR))
            continue;
        found.push_back(atom);
        pex_debug_printf("Found boundary port %s with location constraint to CLKUSR pin location in the netlist.",
                         atom->get_string_hpath().c_str());
    }
    // Two ports at CLKUSR pins are an assignment conflict that the
    // legality checks report; nothing is decided for them here.
    if (found.size() != 1) return true;

    KRB_ATOM_NODE* port = found.front();
    ZAL_INSTANCE_NAME* iname = port->get_instance_name();
    if (iname == nullptr) PEX_INTERNAL_ERROR("iname", PEX_CLKUSR_SOURCE);
    // Only the presence of an option matters here; its value is not read, so an existing setting
    // is left as it stands.
    if (PEX_BOOL_OPTION::get_single_option(iname, PEX_CLKUSR_PARTITION_PIN_VARIABLE, true) != nullptr) return true;

    // The assignment is stored with the source component of the namespace's root, reached from the
    // port's instance name.
    ZAL_NAMESPACE* cap_inst = iname->get_namespace();
    if (cap_inst == nullptr) PEX_INTERNAL_ERROR("cap_inst != nullptr", PEX_CLKUSR_SOURCE);
    ZAL_INSTANCE_NAME* root_iname = cap_inst->get_rooted_at();
    if (root_iname == nullptr) PEX_INTERNAL_ERROR("root_iname != nullptr", PEX_CLKUSR_SOURCE);
    ZAL_SOURCE_COMPONENT* src_comp = root_iname->get_source_component();
    if (src_comp == nullptr) PEX_INTERNAL_ERROR("src_comp != nullptr", PEX_CLKUSR_SOURCE);
    ZAL_SECTION* section = ZAL_SECTION::find_section(src_comp, PEX_CLKUSR_PARTITION_SECTION, "");
    // An existing section is reused; a new one is made only when the lookup finds none.
    if (section == nullptr) {
        ZAL_CREATE_ASGN_INFO section_info;
        section_info.section_type = PEX_CLKUSR_PARTITION_SECTION;
        section = src_comp->create_section(section_info);
    }
    if (section == nullptr) PEX_INTERNAL_ERROR("section != nullptr", PEX_CLKUSR_SOURCE);
    const std::string short_path = iname->get_short_hpath();
    ZAL_CREATE_ASGN_INFO info(PEX_CLKUSR_PARTITION_SECTION, PEX_CLKUSR_PARTITION_PIN_VARIABLE, "ON");
    info.target_text = short_path;
    ZAL_ASSIGNMENT* asgn = section->create_assignment(info);
    if (asgn == nullptr) PEX_INTERNAL_ERROR("asgn != NULL", PEX_CLKUSR_SOURCE);
    asgn->set_flag(PEX_CLKUSR_GENERATED_FLAG, nullptr);
    // The option ties the new assignment to the port's own instance name, the same name the
    // earlier check queries.
    ZAL_OPTION* opt = asgn->create_option(iname, iname);
    if (opt == nullptr) PEX_INTERNAL_ERROR("opt", PEX_CLKUSR_SOURCE);
    pex_debug_printf("(CLKUSR) Successfuly created top partition pin assignment on boundary port %s!",
                     short_path.c_str());
    return true;
}
