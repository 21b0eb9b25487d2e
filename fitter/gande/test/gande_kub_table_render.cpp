// Writes a small netlist-modification table, as a compile's report shows
// it, to standard output: records of three nodes added out of name order,
// one of them a duplication with its destination and ports. The script
// gande_kub_table_render_test.py reads it.
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_kub/kub_table_object.h"

#include <iostream>
#include <memory>

int main()
{
    HUB_FIXTURE fixture;
    if (fixture.cmp == nullptr) return 2;
    GANDE_ENV env(fixture.cmp, 0, nullptr);
    ZAL_NAMESPACE* ns = fixture.cmp->get_cap_inst();
    auto name = [&](const char* path) { return ns->create_instance_name_from_path(path, nullptr, true); };
    // Registers: their port maps name the output.
    std::unique_ptr<KRB_ATOM_NODE> reg(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
    const int FF = reg->get_wysiwyg_type();
    {
        GANDE_KUB_TABLE table(&env);
        table.set_gande_kub_table_algorithm(GANDE_REGISTER_PACKING_TABLE);
        table.push_reason(GANDE_KUB_TIMING_OPTIMIZATION_REASON);
        table.add_netlist_modification(
            GANDE_KUB_NETLIST_MOD(name("render_zeta"), FF, GANDE_KUB_CREATED_ACTION, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr));
        GANDE_KUB_NETLIST_MOD duplicated(name("render_alpha"), FF, GANDE_KUB_DUPLICATED_ACTION, 0, 0, nullptr, nullptr,
                                         nullptr, nullptr);
        duplicated.set_dest_node(name("render_alpha_Duplicate"));
        duplicated.set_output_port(DB_REG_OUT);
        duplicated.set_dest_nep_type(FF);
        duplicated.set_dest_output_port(DB_REG_OUT);
        table.add_netlist_modification(duplicated);
        table.add_netlist_modification(
            GANDE_KUB_NETLIST_MOD(name("render_mid"), FF, GANDE_KUB_INVERTED_ACTION, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr));
        table.add_netlist_modification(
            GANDE_KUB_NETLIST_MOD(name("render_mid"), FF, GANDE_KUB_PACKED_REGISTER_ACTION, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr));
        table.flush();
        table.pop_reason();
    }
    const KUB_TABLE_OBJECT* written = GANDE_KUB_TABLE::get_kub_table();
    if (written == nullptr) return 3;
    written->render(std::cout);
    return 0;
}
