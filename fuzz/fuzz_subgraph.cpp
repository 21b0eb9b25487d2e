// The readers of netlist subgraph documents over any bytes. A text that
// starts with "{" is one node object for the typed-attribute reader, which
// sets attributes on one scratch combinational cell, cleared after every
// input. A text that starts with "#" is a document's JSON text: the rest is
// put in the envelope with its own encoder and imported, so that mutations
// of the JSON reach the import instead of breaking the compressed stream.
// Any other text is a whole document (the envelope's hexadecimal text)
// imported into a fresh scratch design (a top netlist and one partition
// below it), so that the envelope, the up-front checks, the atoms, edges,
// partition ports and every node reader see it. Every failure must be an
// exception (internal error, JSON error or number conversion error), and a
// refused import leaves the top netlist's atom count as it was.
#include "fuzz_support.h"

#include "periph/h/pex_netlist_subgraph_util_export.h"
#include "periph/pex/pex_netlist_subgraph_attributes.h"
#include "periph/pex/pex_tov_util.h"
#include "periph/pex/test/pex_subgraph_partitions.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_ram_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_luz/luz_atom_mod.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_namespace.h"
#include "h/json/json_reader.h"
#include "periph_marku/marku_env.h"

#include <exception>
#include <memory>
#include <sstream>

namespace {

struct FUZZ_SUBGRAPH_SCRATCH {
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* atom = nullptr;
    FUZZ_SUBGRAPH_SCRATCH()
    {
        lof_init_for(47);
        netlist.set_own_all_nodes(true);
        atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
        netlist.add_node(atom);
    }
};

// A top netlist with blackbox "p" whose child netlist is partition p; the
// extra resets undo what an import leaves in the RAM and directive tables.
struct FUZZ_SUBGRAPH_DESIGN : PEX_SUBGRAPH_PARTITIONS {
    ~FUZZ_SUBGRAPH_DESIGN()
    {
        HEP_RAM_UTIL::reset_for_test();
        R9W_INTERFACE::destroy_instance();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static FUZZ_SUBGRAPH_SCRATCH scratch;
    std::string text = fuzz_text(data, size);
    try {
        if (!text.empty() && text[0] == '{') {
            std::istringstream in(text);
            json::Object node;
            json::Reader::Read(node, in);
            read_typed_attributes(node, scratch.atom);
        } else {
            const std::string document =
                !text.empty() && text[0] == '#' ? PEX_NETLIST_SUBGRAPH_ENVELOPE::encode(text.substr(1)) : text;
            FUZZ_SUBGRAPH_DESIGN design;
            const int before = design.top_netlist.size();
            try {
                design.util.import_subgraph(document, &design.top_netlist, nullptr, design.p);
            } catch (const std::exception&) {
                if (design.top_netlist.size() != before) __builtin_trap();
                throw;
            }
        }
    } catch (const std::exception&) {
    }
    lof_current_interface()->clear_data(scratch.atom);
    scratch.atom->set_sum_lutmask(KRB_LUTMASK(), false);
    return 0;
}
