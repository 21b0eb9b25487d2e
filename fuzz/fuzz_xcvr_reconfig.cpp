// Transceiver reconfiguration-settings documents over any bytes, plain or
// gzip-compressed: read from a file in the project folder as an atom names
// it, and parsed from memory; configurations reach the store or the
// document adds nothing. Never a crash, a hang or an internal error.
#include "fuzz_support.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_gen/gen_project.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_xcvr_reconfig.h"

#include <fstream>
#include <sstream>

namespace {

// The project folder of this process (removed when it ends) and the
// transceiver atom naming the settings file in it.
struct FUZZ_XCVR_SETUP {
    FUZZ_XCVR_SETUP() : folder("fuzz_xcvr_reconfig")
    {
        gen_set_project_dir(folder.path().string());
        if (lof_current_interface() == nullptr) lof_init_for(15);
        atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, false);
        atom->set_instance_name("top|xcvr");
        netlist.add_node(atom, true);
        lof_current_interface()->set_string_data(atom, LOF_STRING_HSSI_RECONFIG_SETTINGS_FILE, "settings.json");
    }
    VELTRIM_TEMP_FOLDER folder;
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* atom = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static FUZZ_XCVR_SETUP setup;
    const std::string text = fuzz_text(data, size);
    std::ofstream(setup.folder.path() / "settings.json", std::ios::binary | std::ios::trunc) << text;
    DAX_HSSI_RECONFIG_STORE store;
    dax_mz_hssi_read_reconfig_settings(setup.atom, store, true);

    std::istringstream in(text);
    json::Object document;
    std::string error;
    if (dax_mz_hssi_parse_reconfig_document(in, document, &error))
        dax_mz_hssi_collect_configurations(setup.atom, "memory", document, store, true);
    return 0;
}
