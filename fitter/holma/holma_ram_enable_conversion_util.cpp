/*
 * Builds the small lookup-table gates that combine a RAM's enable signals. One shared utility
 * object is created and registered with BOXAL_ENV; its three creation methods differ only in name
 * suffix and lookup mask, and all go through create_gate. That method makes the cell beside the
 * RAM, in the same hierarchy, netlist and partition, and enters it in the design. The cell comes
 * back with an output terminal, but its inputs are not connected here.
 */
#include "fitter/holma/holma_ram_enable_conversion_util.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_boxal/boxal_env.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

namespace {

constexpr const char* RAM_ENABLE_SOURCE = "fitter/holma/holma_ram_enable_conversion_util";
constexpr unsigned SYNTHESIZED_NAME_FLAG = 16384;

} // namespace

void HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_utility()
{
    if (s_utility != nullptr) HOLMA_INTERNAL_ERROR("s_utility == NULL", RAM_ENABLE_SOURCE);
    s_utility = new HOLMA_RAM_ENABLE_CONVERSION_UTIL();
    BOXAL_ENV::set_ram_enable_conversion_util(s_utility);
}

HOLMA_RAM_ENABLE_CONVERSION_UTIL::~HOLMA_RAM_ENABLE_CONVERSION_UTIL() = default;

KRB_ATOM_NODE* HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_ram_enable_or_lcell(KRB_ATOM_NODE* ram)
{
    // Bit n of the mask is the output for input value n. Each hex digit 7 (0111) gives 1 for
    // values 0 to 2 and 0 for 3, so the output is low only when both lowest inputs are high.
    return create_gate(ram, "RAM_ENABLE_OR", 0x7777777777777777ull);
}

KRB_ATOM_NODE* HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_ram_enable_and_lcell(KRB_ATOM_NODE* ram)
{
    // Digit 1 (0001) gives 1 only for value 0: both lowest inputs must be low.
    return create_gate(ram, "RAM_ENABLE_AND", 0x1111111111111111ull);
}

KRB_ATOM_NODE* HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_ram_enable_dual_lcell(KRB_ATOM_NODE* ram)
{
    // The byte 07 gives 1 for values 0 to 2 only: the third input must be low and the lower two
    // not both high.
    return create_gate(ram, "RAM_ENABLE_DUAL", 0x0707070707070707ull);
}

KRB_ATOM_NODE* HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_gate(KRB_ATOM_NODE* ram, const char* suffix,
                                                             std::uint64_t mask)
{
    if (ram == nullptr) HOLMA_INTERNAL_ERROR("atom != NULL", RAM_ENABLE_SOURCE);
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", RAM_ENABLE_SOURCE);
    GANDE_DESIGN* design = env->get_design();
    ZAL_INSTANCE_NAME* name = design->create_unique_synthesized_name(ram->get_instance_name(), suffix, true);
    name->get_flags().set_flag(SYNTHESIZED_NAME_FLAG);

    const int family = static_cast<int>(env->get_internal_family_code());
    // Tested before the cell is allocated, so an unsupported family adds no gate to the netlist.
    if (family != 15 && family != 47) HOLMA_INTERNAL_ERROR("Unsupported family", RAM_ENABLE_SOURCE);
    KRB_ATOM_NODE* gate = new KRB_ATOM_MIRADONTE_LCELL_COMB(false);
    gate->set_hierarchy(ram->get_hierarchy());
    gate->set_instance_name(name);
    ram->get_parent_netlist()->add_node(gate, false);

    KRB_ATOM_OTERM* out = gate->create_output_term(DB_COMB_OUT);
    gate->set_output_term(0, out);
    // The output shares the gate's name object, and must have it before the modification record
    // below reads it.
    out->set_instance_name(name);

    if (GANDE_KUB_TABLE* table = get_kub_table()) {
        GANDE_KUB_NETLIST_MOD record(out->get_instance_name(), gate->get_wysiwyg_type(), 1, 0, 0, nullptr, nullptr,
                                     nullptr, nullptr);
        record.set_output_port(out->get_port_type());
        table->add_netlist_modification(record);
    }
    if (KSH_BOUNDARY_PORT_MANAGER* ports = env->get_boundary_port_manager()) {
        const std::uint32_t pid = ports->get_partition_id(ram);
        if (pid == KSH_OPEN) HOLMA_INTERNAL_ERROR("pid != KSH_OPEN", RAM_ENABLE_SOURCE);
        // The gate joins the RAM's partition, so a RAM without one is an internal error.
        ports->set_partition_id(gate, pid);
    }
    design->insert_atom(gate, true);
    gate->set_sum_lutmask(KRB_LUTMASK(6, mask), false);
    return gate;
}
