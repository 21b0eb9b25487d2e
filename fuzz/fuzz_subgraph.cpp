// The readers of netlist subgraph documents over any bytes. A text that
// starts with "{" is one node object for the typed-attribute reader; any
// other text is a document for the envelope decoder, each of whose nodes then
// goes through the typed-attribute reader. Both set attributes on one scratch
// combinational cell, cleared after every input. Every failure must be an
// exception (internal error, JSON error or number conversion error).
#include "fuzz_support.h"

#include "periph/pex/pex_netlist_subgraph_attributes.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "h/json/json_reader.h"

#include <exception>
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

void fuzz_subgraph_read_nodes(const json::Object& root, KRB_ATOM_NODE* atom)
{
    const json::Array& nodes = root[pex_subgraph_keys::NODE_INFO];
    for (const json::UnknownElement& node : nodes) read_typed_attributes(node, atom);
}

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
            fuzz_subgraph_read_nodes(PEX_NETLIST_SUBGRAPH_ENVELOPE::read_document(text), scratch.atom);
        }
    } catch (const std::exception&) {
    }
    lof_current_interface()->clear_data(scratch.atom);
    scratch.atom->set_sum_lutmask(KRB_LUTMASK(), false);
    return 0;
}
