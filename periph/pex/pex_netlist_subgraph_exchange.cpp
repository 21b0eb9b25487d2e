// Export of a set of atoms as a netlist subgraph document, cutting its
// boundary connections into cross-partition ports, and the import that puts
// the atoms back and reattaches them to the same ports.
#include "periph/h/pex_netlist_subgraph_util_export.h"
#include "periph/pex/pex_netlist_subgraph_attributes.h"
#include "periph/pex/pex_tov_util.h"

#include "comp_tov/tov_partition.h"
#include "db_hep/hep_ram_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_latch_info.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_ram_slice_info.h"
#include "db_luz/luz_atom_mod.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "h/json/json_reader.h"
#include "h/json/json_writer.h"
#include "kfm_blix/blix.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_piwe/piwe_krb_atom.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "vlg_kolv/kolv.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <tuple>
#include <sstream>

namespace pex_subgraph_keys {
// Members of the caller's metadata object.
const std::string METADATA_FAMILY = "metadata family";
// Looked up only by get_part_enum_from_metadata. Its absence from the metadata object is not an
// error and yields DEV_PART_INVALID.
const std::string METADATA_PART = "metadata part";
} // namespace pex_subgraph_keys

namespace pex_sgk = pex_subgraph_keys;

namespace {

// Source name for the failure raised in get_atom, which calls PEX_INTERNAL_ERROR directly instead
// of going through PEX_SGX_FAIL.
const char* const PEX_SGX_HEADER_SOURCE = "periph/h/pex_netlist_subgraph_util_export";
// This key and the next two are used by both a write_ and a read_ method. The readers return
// quietly when a key is absent, so changing a key's text would make older documents lose that data
// on import without any error.
const std::string PEX_SGX_R9W = "metadata r9w";
const std::string PEX_SGX_R9W_MAPPING = "metadata r9w_mapping";
const std::string PEX_SGX_ATOM_BITS = "krb_atom_bits";

// The code after each use relies on this not returning: pointers are dereferenced and map
// iterators followed right after the test that calls it. During an import the failure also has to
// arrive as an exception, because the catch block there is what removes the atoms already made.
#define PEX_SGX_FAIL(text) PEX_INTERNAL_ERROR(text, PEX_NETLIST_SUBGRAPH_SOURCE)
#define PEX_SGX_ASSERT(condition) PEX_ASSERT(condition, PEX_NETLIST_SUBGRAPH_SOURCE)
// Reads the member m_debug, so it works only inside methods of the class. The do/while wrapper
// makes a use behave as one statement, even under an if without braces.
#define PEX_SGX_TRACE(...) \
    do { \
        if (m_debug) pex_debug_printf(__VA_ARGS__); \
    } while (0)

// Gives the atom's name relative to base, in three steps: the full path when there is no base, the
// path from the atom's instance name when it has one, and otherwise a textual cut of the base's
// path from the front.
std::string pex_sgx_iname(const KRB_ATOM_NODE* atom, const ZAL_INSTANCE_NAME* base)
{
    const std::string& path = atom->get_string_hpath();
    if (base == nullptr) return path;
    if (const ZAL_INSTANCE_NAME* iname = atom->get_instance_name()) return iname->get_hierarchy_path(base, false);
    // A name outside the namespace: its text below the base's (root-less) path.
    std::string base_path = base->get_hierarchy_path();
    // Drops the first component of the base path, because the atom's own path is compared without
    // a root. With a base path of "top|a|b" the text to match becomes "a|b"; a path without a "|"
    // is kept whole.
    if (base_path.find('|') != std::string::npos) base_path = base_path.substr(base_path.find('|') + 1);
    // The "|" after the match is required so that only whole components count. Below "a|b", the
    // path "a|b|c" gives "c", while "a|bc" merely begins with the same letters and is returned
    // unchanged, as is a path equal to the base itself.
    if (path.size() > base_path.size() && path.compare(0, base_path.size(), base_path) == 0 &&
        path[base_path.size()] == '|')
        return path.substr(base_path.size() + 1);
    return path;
}

// The text made here and in the next function goes into the document, and the import turns it back
// into a port type with the translator's by_string calls. The two directions must stay inverse to
// each other.
std::string pex_sgx_iport_name(int type) { return KIP_TRANSLATOR::get_debug_string_name(static_cast<DB_INPUT_PORT_TYPE>(type)); }
std::string pex_sgx_oport_name(int type) { return KIP_TRANSLATOR::get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(type)); }

// A member's whole string (names and ports may hold blanks).
const std::string& pex_sgx_text(const json::Object& object, const std::string& key)
{
    // The cast is unchecked, so the member has to be a JSON string. The result refers into the
    // object and is valid only while that object lives; callers test optional members with
    // pex_sgx_has first.
    return static_cast<const json::String&>(object[key]).Value();
}

// Needed before reading optional members such as the terminal lists, the latch record and the atom
// bits, which the export leaves out when there is nothing to say.
bool pex_sgx_has(const json::Object& object, const std::string& key) { return object.Find(key) != object.End(); }

// Numbers are stored in the document as strings, so each numeric reader fetches the text and
// converts it. This one serves the node ids used by nodes, edges and connections.
int pex_sgx_int(const json::Object& object, const std::string& key)
{
    int value = 0;
    from_string(value, pex_sgx_text(object, key));
    return value;
}

// Used for literal indices on the import side, matching the 16-bit index that the connect and
// create calls are given.
std::uint16_t pex_sgx_u16(const json::Object& object, const std::string& key)
{
    std::uint16_t value = 0;
    from_string(value, pex_sgx_text(object, key));
    return value;
}

// Used for the RAM slice fields, which need more range than a 16-bit literal index: widths,
// depths, addresses and bit numbers.
std::uint32_t pex_sgx_u32(const json::Object& object, const std::string& key)
{
    std::uint32_t value = 0;
    from_string(value, pex_sgx_text(object, key));
    return value;
}

// For members that hold a single word, such as TRUE or FALSE, a port name in a latch record, or an
// enum name. Text that may contain blanks has to be read with pex_sgx_text instead.
std::string pex_sgx_word(const json::Object& object, const std::string& key)
{
    std::string value;
    from_string(value, pex_sgx_text(object, key));
    return value;
}

// A null atom counts as outside the set, so a terminal without a node is handled as a boundary by
// the callers and never dereferenced here.
bool pex_sgx_in_set(const std::unordered_set<int>& ids, const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && ids.count(atom->get_id()) != 0;
}

// A boundary connection of an exported atom: the input terminal and its
// source.
struct PEX_SGX_PAIR {
    // In a fan-in pair this terminal sits on the exported atom; in a fan-out pair it sits on the
    // outside load. Either way it is the terminal that gets disconnected, since the input end
    // identifies a connection uniquely while an output may feed many.
    KRB_ATOM_ITERM* iterm;
    KRB_ATOM_OTERM* oterm;
};

// The id, port and literal index describe the exported atom's end in both directions. For DIR_OUT
// the port is one of its outputs, for DIR_IN one of its inputs; the outside atom is represented
// only by the partition port name.
json::Object pex_sgx_connection(int id, const std::string& port, unsigned lit_idx, const std::string& tov_port,
                                const std::string& dir)
{
    json::Object conn;
    conn[pex_sgk::ID] = to_json_string(id);
    conn[pex_sgk::ATOM_PORT] = to_json_string(port);
    conn[pex_sgk::ATOM_LIT_IDX] = to_json_string(static_cast<std::uint32_t>(lit_idx));
    conn[pex_sgk::TOV_PORT] = to_json_string(tov_port);
    conn[pex_sgk::DIR] = to_json_string(dir);
    return conn;
}

} // namespace

// ---- the class's atom lookup and metadata ------------------------------------

KRB_ATOM_NODE* PEX_NETLIST_SUBGRAPH_UTIL::get_atom(std::uint32_t atom_id) const
{
    // The all-ones value is what an id of -1 becomes after the cast to unsigned, and it is refused
    // as an error. Other ids are passed to the environment's lookup.
    if (atom_id == 0xFFFFFFFFu) PEX_INTERNAL_ERROR("atom_id!=-1", PEX_SGX_HEADER_SOURCE);
    MARKU_ENV* env = MARKU_ENV::get();
    // Without an environment the result is null rather than an error, so callers have to test it,
    // as export_subgraph does.
    return env != nullptr ? env->netlist_utils()->get_atom(static_cast<int>(atom_id)) : nullptr;
}

DEV_FAMILY_ENUM PEX_NETLIST_SUBGRAPH_UTIL::get_family_enum_from_metadata(const json::Object& metadata) const
{
    // A missing family gives the enum value 0, so the caller sees a value and not a failure.
    if (!pex_sgx_has(metadata, pex_sgk::METADATA_FAMILY)) return static_cast<DEV_FAMILY_ENUM>(0);
    return kolv_get_dev_family_enum_by_string(pex_sgx_text(metadata, pex_sgk::METADATA_FAMILY).c_str());
}

int PEX_NETLIST_SUBGRAPH_UTIL::get_part_enum_from_metadata(const json::Object& metadata) const
{
    // A missing part gives DEV_PART_INVALID, which a caller can tell apart from a part that was
    // named.
    if (!pex_sgx_has(metadata, pex_sgk::METADATA_PART)) return static_cast<int>(DEV_PART_INVALID);
    return static_cast<int>(kolv_get_dev_part_enum_by_string(pex_sgx_text(metadata, pex_sgk::METADATA_PART).c_str()));
}

void PEX_NETLIST_SUBGRAPH_UTIL::load_annotated_per_node_metadata(const json::Object&, KRB_ATOM_NETLIST*,
                                                                 std::map<int, KRB_ATOM_NODE*>&) const
{
}

// ---- export -------------------------------------------------------------------

std::string PEX_NETLIST_SUBGRAPH_UTIL::terminal_reference(const KRB_ATOM_ITERM* iterm)
{
    // The three blank-separated fields are port type, usage and literal index, in that order.
    // read_terminal_lists extracts them as triples, so the order must match and no field may
    // contain a blank.
    return pex_sgx_iport_name(iterm->get_port_type()) + " " + pex_sgx_iport_name(iterm->get_any_usage_as()) + " " +
           std::to_string(iterm->get_literal_index());
}

// Adds the slice list for a RAM, or the latch record for a combinational cell that has one. A
// flip-flop passes the kind check and leaves the node unchanged.
void PEX_NETLIST_SUBGRAPH_UTIL::write_ram_and_latch_info(const KRB_ATOM_NODE* atom_node, json::Object& node) const
{
    if (!(atom_node->is_ram() || atom_node->is_lcell_comb() || atom_node->is_ff()))
        PEX_SGX_FAIL("atom_node->is_iossm() || atom_node->is_io_aux() || atom_node->is_ram() || "
                     "atom_node->is_lcell_comb() || atom_node->is_ff()");
    // A RAM gets its slice list even when no output qualifies, because read_ram_and_latch_info
    // refuses a RAM node that lacks the member. An empty array is accepted there.
    if (atom_node->is_ram()) {
        json::Array slices;
        for (KRB_ATOM_OTERM* oterm : atom_node->oterms()) {
            // The reader applies the same test on the same two output usages. Slices carry no
            // terminal name and are matched by counting the qualifying outputs of a literal index,
            // so a change to this filter on one side alone would attach slices to the wrong
            // outputs.
            if (!oterm->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(41)) &&
                !oterm->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(42)))
                continue;
            KRB_RAM_SLICE_INFO info;
            HEP_RAM_UTIL::get_slice_info(atom_node, oterm, &info);
            json::Object slice;
            slice[pex_sgk::SRC_LIT_IDX] = to_json_string(static_cast<std::uint32_t>(oterm->get_literal_index()));
            // Below the namespace root, as the reader looks it up.
            const ZAL_NAMESPACE* name_space =
                atom_node->get_parent_netlist() != nullptr ? atom_node->get_parent_netlist()->get_namespace() : nullptr;
            const ZAL_INSTANCE_NAME* root = name_space != nullptr ? name_space->get_root() : nullptr;
            // A slice without a logical name is written with an empty string, so the member is
            // present for each slice and the reader can fetch it without a test.
            slice[pex_sgk::LOGICAL_NAME] = to_json_string(
                info.logical_name != nullptr ? info.logical_name->get_hierarchy_path(root, false) : std::string());
            slice[pex_sgk::MIF_FILE] = to_json_string(info.mif_file);
            slice[pex_sgk::LOGICAL_WIDTH] = to_json_string(info.logical_width);
            slice[pex_sgk::LOGICAL_DEPTH] = to_json_string(info.logical_depth);
            slice[pex_sgk::FIRST_ADDRESS] = to_json_string(info.first_address);
            slice[pex_sgk::LAST_ADDRESS] = to_json_string(info.last_address);
            slice[pex_sgk::BIT_NUM] = to_json_string(info.bit_number);
            slice[pex_sgk::MIF_VIEW] = to_json_string(piwe_get_debug_string(info.mif_view));
            slices.Insert(slice);
        }
        node[pex_sgk::SLICE_VEC] = slices;
        return;
    }
    KRB_ATOM_LATCH_INFO latch;
    // Leaves the node without LATCH_INFO for flip-flops and for cells with no latch record. The
    // reader takes the missing member to mean that there is nothing to restore.
    if (!atom_node->is_lcell_comb() || !hep_get_atom_latch_info(atom_node, &latch)) return;
    json::Object info;
    // The reader compares these flags with the exact word TRUE and takes any other word as false.
    info[pex_sgk::IS_LATCH] = to_json_string(latch.is_latch() ? "TRUE" : "FALSE");
    info[pex_sgk::IS_LATCH_HEAD] = to_json_string(latch.is_latch_head() ? "TRUE" : "FALSE");
    info[pex_sgk::IS_LATCH_TAIL] = to_json_string(latch.is_latch_tail() ? "TRUE" : "FALSE");
    // Roles the latch does not have are still written, under the name the translator gives to the
    // "no port" value. The reader accepts exactly that name and refuses other words it cannot
    // resolve.
    info[pex_sgk::LATCH_OPORT] = to_json_string(pex_sgx_oport_name(latch.latch_oport));
    info[pex_sgk::LATCH_FEEDBACK] = to_json_string(pex_sgx_iport_name(latch.feedback));
    info[pex_sgk::LATCH_CLEAR] = to_json_string(pex_sgx_iport_name(latch.clear));
    info[pex_sgk::LATCH_PRESET] = to_json_string(pex_sgx_iport_name(latch.preset));
    info[pex_sgk::LATCH_ENABLE] = to_json_string(pex_sgx_iport_name(latch.enable));
    info[pex_sgk::LATCH_TAIL] = to_json_string(pex_sgx_iport_name(latch.tail));
    info[pex_sgk::LATCH_ENABLE_MODE] = to_json_string(piwe_get_debug_string(latch.enable_mode));
    node[pex_sgk::LATCH_INFO] = info;
}

// Records the input states that edges and connections do not carry: constants, inversion and
// global use. It must run while the atom's inputs are still connected, because an input without a
// local source is what counts as unconnected here.
void PEX_NETLIST_SUBGRAPH_UTIL::write_terminal_lists(const KRB_ATOM_NODE* atom, json::Object& node) const
{
    std::vector<std::string> vcc, gnd, inv;
    std::vector<std::pair<std::string, std::string>> global;
    for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
        // Constants are listed only for inputs without a local driver. An input that has a source
        // is described by its edge or connection instead, whereas inversion and global use are
        // recorded whether it is driven or not.
        const bool unconnected = iterm->get_source(KRB_TRAVERSE::LOCAL) == nullptr;
        if (unconnected && iterm->is_vcc()) vcc.push_back(terminal_reference(iterm));
        if (unconnected && iterm->is_gnd()) gnd.push_back(terminal_reference(iterm));
        if (iterm->is_inverted()) inv.push_back(terminal_reference(iterm));
        if (iterm->is_global()) {
            const char* type = piwe_get_debug_string(iterm->get_global());
            global.emplace_back(terminal_reference(iterm), type != nullptr ? type : "");
        }
    }
    // Sorting makes the lists independent of the order of the atom's terminals. The order is that
    // of text, not numbers: a reference ending in "10" comes before the same port's reference
    // ending in "2".
    std::sort(vcc.begin(), vcc.end());
    std::sort(gnd.begin(), gnd.end());
    std::sort(inv.begin(), inv.end());
    // Reference and type are sorted together as pairs and split only afterwards, so the n-th entry
    // of one list still belongs to the n-th entry of the other. Sorting the two lists separately
    // would give inputs the wrong global type.
    std::sort(global.begin(), global.end());
    std::vector<std::string> refs, types;
    for (const auto& [ref, type] : global) {
        refs.push_back(ref);
        types.push_back(type);
    }
    const std::pair<const std::string*, const std::vector<std::string>*> lists[] = {
        {&pex_sgk::IS_VCC, &vcc}, {&pex_sgk::IS_GND, &gnd}, {&pex_sgk::IS_INV, &inv}, {&pex_sgk::IS_GLOBAL, &refs}, {&pex_sgk::GLOBAL_TYPE, &types}};
    // Empty lists are left out of the node, and read_terminal_lists skips absent keys.
    for (const auto& [key, list] : lists)
        if (!list->empty()) node[*key] = to_json_string(join_strings(list->begin(), list->end(), " "));
}

// Copies the directives held for the atom and for its terminals into two separate members, one
// keyed by directive and one keyed by port symbol. Nothing is written when no directive interface
// exists; the export does not create one.
void PEX_NETLIST_SUBGRAPH_UTIL::write_r9w_metadata(const KRB_ATOM_NODE* atom_node, json::Object& node) const
{
    if (atom_node == nullptr) PEX_SGX_FAIL("atom_node != nullptr");
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
    if (r9w == nullptr) return;
    const auto pairs = r9w->get_atom_metadata(atom_node->get_id());
    if (!pairs.empty()) {
        // The member comes into being through this access, so it is reached only once there is at
        // least one pair to store.
        json::Object& metadata = node[PEX_SGX_R9W];
        for (const auto& [key, value] : pairs) metadata[key.get_full_name()] = to_json_string(value.get_full_name());
    }
    // Stores all symbols mapped to one terminal as a single blank-separated string under the
    // port's full name. parse_r9w_member splits it again at the blanks, and the namespace in the
    // port's full name later tells the reader whether an input or an output is meant.
    auto write_mapping = [&](const R9W_DIRECTIVES::SYMBOLS& symbols, BLIX port) {
        if (symbols.empty()) return;
        std::vector<std::string> names;
        for (BLIX symbol : symbols) names.push_back(symbol.get_full_name());
        json::Object& mapping = node[PEX_SGX_R9W_MAPPING];
        mapping[port.get_full_name()] = to_json_string(join_strings(names.begin(), names.end(), " "));
    };
    for (KRB_ATOM_ITERM* iterm : atom_node->iterms())
        write_mapping(r9w->get_atom_mapping(iterm), KIP_TRANSLATOR::get_iport_symbol_by_type(iterm->get_port_type()));
    for (KRB_ATOM_OTERM* oterm : atom_node->oterms())
        write_mapping(r9w->get_atom_mapping(oterm), KIP_TRANSLATOR::get_oport_symbol_by_type(oterm->get_port_type()));
}

// Lists only bits that are both legal for this atom and set. The legality test comes first, so
// test_bit is not asked about a bit the atom does not support.
void PEX_NETLIST_SUBGRAPH_UTIL::write_atom_bits(const KRB_ATOM_NODE* atom, json::Object& node) const
{
    for (int bit = 0; bit < KRB_ATOM_BITS_NUM; ++bit) {
        if (!atom->bit_is_legal(bit) || !atom->test_bit(bit)) continue;
        json::Object& bits = node[PEX_SGX_ATOM_BITS];
        bits[piwe_get_debug_string(static_cast<KRB_ATOM_BITS_ENUM>(bit))] = json::Boolean(true);
    }
}

void PEX_NETLIST_SUBGRAPH_UTIL::write_preferred_oport(const KRB_ATOM_NODE* atom, json::Object& node) const
{
    // The result is dereferenced without a test: export_subgraph has already refused each atom
    // that lacks a preferred output, before writing any node.
    const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
    node[pex_sgk::PREFERRED_OPORT] = to_json_string(KIP_TRANSLATOR::get_oport_symbol_by_type(oterm->get_any_usage_as()).cname());
}

// Works in two passes: the first only looks and may refuse, the second writes each atom and cuts
// its boundary connections. The caller's netlist is therefore changed on return, with each cut
// connection standing behind a partition port named in the document. The netlist argument is not
// used; atoms are found by id.
std::string PEX_NETLIST_SUBGRAPH_UTIL::export_subgraph(const std::unordered_set<int>& atom_ids, KRB_ATOM_NETLIST*,
                                                       const ZAL_INSTANCE_NAME* base, const std::string* debug_path)
{
    GEN_PROFILER profiler("PEX", "PEX_NETLIST_SUBGRAPH_UTIL::export_subgraph");
    // Every atom is checked, and every boundary found, before anything is
    // cut: a refused export leaves the netlist as it was.
    std::vector<KRB_ATOM_NODE*> atoms;
    atoms.reserve(atom_ids.size());
    // The interface is needed only for writing typed attributes, so an empty set of atoms goes
    // through without one and yields a document with empty node, edge and connection lists.
    LOF_INTERFACE* lof = atom_ids.empty() ? nullptr : lof_current_interface();
    if (!atom_ids.empty() && lof == nullptr) PEX_SGX_FAIL("lof");
    bool has_boundary = false;
    for (int id : atom_ids) {
        KRB_ATOM_NODE* atom = get_atom(static_cast<std::uint32_t>(id));
        if (atom == nullptr) PEX_SGX_FAIL("atom");
        if (!(atom->is_ram() || atom->is_lcell_comb() || atom->is_ff()))
            PEX_SGX_FAIL("atom_node->is_iossm() || atom_node->is_io_aux() || atom_node->is_ram() || "
                         "atom_node->is_lcell_comb() || atom_node->is_ff()");
        if (atom->get_preferred_oterm() == nullptr) PEX_SGX_FAIL("atom_node->get_preferred_oterm()");
        // Both directions have to be searched: an outside driver shows up on this atom's inputs,
        // an outside load only in the fan-out of its outputs.
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            if (source != nullptr && !pex_sgx_in_set(atom_ids, source->get_node())) has_boundary = true;
        }
        for (KRB_ATOM_OTERM* oterm : atom->oterms())
            for (KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::LOCAL))
                if (!pex_sgx_in_set(atom_ids, load->get_node())) has_boundary = true;
        atoms.push_back(atom);
    }
    // A port can only be made for an outside atom below the top partition.
    if (has_boundary) {
        // Looked up only when something has to be cut. A set whose atoms connect just among
        // themselves can be exported from the top partition as well.
        const KRB_ATOM_NETLIST* top = PEX_TOV_UTIL::top_partition()->get_netlist();
        for (KRB_ATOM_NODE* atom : atoms)
            if (atom->get_parent_netlist() == top) PEX_SGX_FAIL("port_name != \"\"");
    }

    json::Array nodes, edges, conns;
    for (KRB_ATOM_NODE* atom : atoms) {
        // This id ties the document together: edges and connections name their atoms by it. After
        // an import it serves only as a key into the map of new atoms.
        const int id = atom->get_id();
        json::Object node;
        node[pex_sgk::INAME] = to_json_string(pex_sgx_iname(atom, base));
        node[pex_sgk::ID] = to_json_string(id);
        node[pex_sgk::TYPE] = to_json_string(KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type()));
        // All node data is written before this atom's inputs are cut below. Once cut, a boundary
        // input has no local source, and write_terminal_lists could then record it as a constant.
        // Cuts made for other atoms do no harm here, since they disconnect either their own inputs
        // or those of outside loads.
        write_all_typed_attributes(lof, atom, node);
        write_ram_and_latch_info(atom, node);
        write_terminal_lists(atom, node);
        write_r9w_metadata(atom, node);
        write_atom_bits(atom, node);
        write_preferred_oport(atom, node);
        nodes.Insert(node);

        // The pairs are gathered first and cut later, so that disconnect does not alter a fan-out
        // list while it is being walked.
        std::vector<PEX_SGX_PAIR> fanin, fanout;
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            if (source == nullptr) continue;
            // An outside source becomes a connection, an inside one an edge. Edges are written
            // only from the receiving atom, so a link between two exported atoms appears exactly
            // once.
            if (!pex_sgx_in_set(atom_ids, source->get_node())) {
                fanin.push_back({iterm, source});
                continue;
            }
            json::Object edge;
            edge[pex_sgk::SRC_ID] = to_json_string(source->get_node()->get_id());
            // Edges name ports by usage on both ends, not by port type. Terminal references carry
            // both, because the import may have to create the input there.
            edge[pex_sgk::SRC_PORT] = to_json_string(pex_sgx_oport_name(source->get_any_usage_as()));
            edge[pex_sgk::SRC_LIT_IDX] = to_json_string(static_cast<std::uint32_t>(source->get_literal_index()));
            edge[pex_sgk::DST_ID] = to_json_string(id);
            edge[pex_sgk::DST_PORT] = to_json_string(pex_sgx_iport_name(iterm->get_any_usage_as()));
            edge[pex_sgk::DST_LIT_IDX] = to_json_string(static_cast<std::uint32_t>(iterm->get_literal_index()));
            edges.Insert(edge);
        }
        for (KRB_ATOM_OTERM* oterm : atom->oterms())
            for (KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::LOCAL))
                if (!pex_sgx_in_set(atom_ids, load->get_node())) fanout.push_back({load, oterm});

        for (const PEX_SGX_PAIR& pair : fanout) {
            KRB_ATOM_NODE* src_atom = pair.oterm->get_node();
            KRB_ATOM_NODE* dst_atom = pair.iterm->get_node();
            if (src_atom == nullptr) PEX_SGX_FAIL("src_atom");
            if (dst_atom == nullptr) PEX_SGX_FAIL("dst_atom");
            // Ports and literal indices of both ends are copied before the disconnect; after it
            // the terminals of the pair are not read again.
            const DB_OUTPUT_PORT_TYPE src_port = pair.oterm->get_any_usage_as();
            const unsigned src_lit = pair.oterm->get_literal_index();
            const DB_INPUT_PORT_TYPE dst_port = pair.iterm->get_any_usage_as();
            const auto dst_lit = static_cast<std::uint16_t>(pair.iterm->get_literal_index());
            m_atom_mod_util->disconnect(pair.iterm, nullptr);
            PEX_SGX_TRACE("Creating port for atom %s", dst_atom->get_string_hpath().c_str());
            std::string port_name;
            // The outside load receives an input-side partition port in place of the driver it
            // just lost. The call hands back the port's name, the only link the import has to find
            // this place again, so an empty name is an error.
            m_tov_util->create_cross_partition_iterm(dst_atom, dst_port, dst_lit, port_name, nullptr);
            if (port_name.empty()) PEX_SGX_FAIL("port_name != \"\"");
            // One connection is written for each outside load. An output that feeds three outside
            // inputs gives three DIR_OUT entries with the same atom end.
            conns.Insert(pex_sgx_connection(id, pex_sgx_oport_name(src_port), src_lit, port_name, pex_sgk::DIR_OUT));
        }
        for (const PEX_SGX_PAIR& pair : fanin) {
            KRB_ATOM_NODE* src_atom = pair.oterm->get_node();
            KRB_ATOM_NODE* dst_atom = pair.iterm->get_node();
            if (src_atom == nullptr) PEX_SGX_FAIL("src_atom");
            if (dst_atom == nullptr) PEX_SGX_FAIL("dst_atom");
            const DB_OUTPUT_PORT_TYPE src_port = pair.oterm->get_any_usage_as();
            const auto src_lit = static_cast<std::uint16_t>(pair.oterm->get_literal_index());
            const DB_INPUT_PORT_TYPE dst_port = pair.iterm->get_any_usage_as();
            const unsigned dst_lit = pair.iterm->get_literal_index();
            m_atom_mod_util->disconnect(pair.iterm, nullptr);
            PEX_SGX_TRACE("Creating port for atom %s", dst_atom->get_string_hpath().c_str());
            std::string port_name;
            // The mirror case: here the outside driver gets the port, and the entry describes the
            // exported atom's input. Several inputs may end up naming the same partition port,
            // which check_document allows for DIR_IN.
            m_tov_util->create_cross_partition_oterm(src_atom, src_port, src_lit, port_name, nullptr);
            if (port_name.empty()) PEX_SGX_FAIL("port_name != \"\"");
            conns.Insert(pex_sgx_connection(id, pex_sgx_iport_name(dst_port), dst_lit, port_name, pex_sgk::DIR_IN));
        }
    }
    const std::string no_path;
    // A missing debug path is passed on as an empty string. The three arrays are moved, so they
    // must not be used after this call.
    return PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(std::move(nodes), std::move(edges), std::move(conns), m_debug,
                                                        debug_path != nullptr ? *debug_path : no_path);
}

// ---- import -------------------------------------------------------------------

KRB_ATOM_ITERM* PEX_NETLIST_SUBGRAPH_UTIL::get_or_create_iterm(KRB_ATOM_NODE* atom_node, std::uint16_t lit_idx,
                                                               int port_type, int port_usage)
{
    // Finds the input by port type and literal index and creates it only if it is absent. The
    // usage is applied to a new terminal alone; an existing one keeps the usage it has, for
    // example the one it got when an edge was connected.
    if (atom_node == nullptr) PEX_SGX_FAIL("atom_node != nullptr");
    if (!(port_type < static_cast<int>(DB_MAX_INPUT_PORT_TYPE))) PEX_SGX_FAIL("port_type < DB_MAX_INPUT_PORT_TYPE");
    if (!(port_usage < static_cast<int>(DB_MAX_INPUT_PORT_TYPE))) PEX_SGX_FAIL("port_usage < DB_MAX_INPUT_PORT_TYPE");
    // Port numbers come from name lookups on document text, so both ends of the range are tested
    // before the casts to the enum.
    if (port_type < 0 || port_usage < 0) PEX_SGX_FAIL("port_type >= 0");
    const auto type = static_cast<DB_INPUT_PORT_TYPE>(port_type);
    const auto usage = static_cast<DB_INPUT_PORT_TYPE>(port_usage);
    if (KRB_ATOM_ITERM* iterm = atom_node->get_input_term_by_type(type, lit_idx)) return iterm;
    KRB_ATOM_ITERM* iterm = atom_node->create_iterm_by_type(type, lit_idx);
    iterm->set_usage_as(usage);
    return iterm;
}

void PEX_NETLIST_SUBGRAPH_UTIL::read_terminal_lists(const json::Object& node, KRB_ATOM_NODE* atom) const
{
    // The position in this array selects the action in the switch below, and index 3 is the one
    // with the extra type list. Reordering the keys means changing both.
    const std::string* keys[] = {&pex_sgk::IS_VCC, &pex_sgk::IS_GND, &pex_sgk::IS_INV, &pex_sgk::IS_GLOBAL};
    for (int k = 0; k < 4; ++k) {
        if (!pex_sgx_has(node, *keys[k])) continue;
        // Whole references only: a trailing blank never applies one twice.
        std::istringstream refs(pex_sgx_text(node, *keys[k]));
        const bool typed = k == 3 && pex_sgx_has(node, pex_sgk::GLOBAL_TYPE);
        // Types are read from a second stream in step with the references, one word for each.
        // Without a type list, inputs named as global get the plain GLOBAL type.
        std::istringstream types(typed ? pex_sgx_text(node, pex_sgk::GLOBAL_TYPE) : std::string());
        std::string port, usage;
        unsigned lit = 0;
        // Each round needs a complete triple. With "A B 0 C D 1" the body runs twice, and the
        // third attempt fails at the end of the text, which is the normal way out.
        while (refs >> port >> usage >> lit) {
            // Tested before the narrowing cast: an index of 70000 would otherwise turn into 4464
            // and mark the wrong input.
            if (lit > 0xFFFF) PEX_SGX_FAIL("!ss.bad() && !ss.fail()");
            KRB_ATOM_ITERM* iterm = get_or_create_iterm(atom, static_cast<std::uint16_t>(lit),
                                                        KIP_TRANSLATOR::get_input_port_type_by_string(port),
                                                        KIP_TRANSLATOR::get_input_port_type_by_string(usage));
            switch (k) {
            case 0: iterm->set_vcc(); break;
            case 1: iterm->set_gnd(); break;
            case 2: iterm->set_invert(); break;
            default: {
                std::string type_name;
                KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM type = KRB_ATOM_ITERM_GLOBAL_TYPE_GLOBAL;
                if (typed) {
                    // Fewer types than references is an error, since the remaining inputs would
                    // have no type of their own.
                    if (!(types >> type_name)) PEX_SGX_FAIL("global_type");
                    type = piwe_get_krb_atom_iterm_global_type_enum_by_string(type_name.c_str());
                    if (type <= KRB_ATOM_ITERM_GLOBAL_TYPE_NONE) PEX_SGX_FAIL("global_type");
                }
                iterm->set_global(type);
                break;
            }
            }
        }
        // Tells a normal end from a stop in the middle. In "A B x" the letter is not a number,
        // extraction stops before the end of the text, and the document is refused.
        if (!refs.eof()) PEX_SGX_FAIL("!ss.bad() && !ss.fail()");
    }
}

// Goes through the atom's legal bits and looks each one up by name. Names in the document that
// match no legal bit are therefore ignored, and bits that are not mentioned keep the state the new
// atom came with.
void PEX_NETLIST_SUBGRAPH_UTIL::read_atom_bits(const json::Object& node, KRB_ATOM_NODE* atom) const
{
    if (!pex_sgx_has(node, PEX_SGX_ATOM_BITS)) return;
    const json::Object& bits = node[PEX_SGX_ATOM_BITS];
    for (int bit = 0; bit < KRB_ATOM_BITS_NUM; ++bit) {
        if (!atom->bit_is_legal(bit)) continue;
        auto it = bits.Find(piwe_get_debug_string(static_cast<KRB_ATOM_BITS_ENUM>(bit)));
        if (it == bits.End()) continue;
        const json::UnknownElement& value = it->element;
        // Only a JSON true sets a bit; the string "true" or a false value leaves it as it is. Bits
        // are never cleared here.
        if (value == json::UnknownElement(json::Boolean(true))) atom->set_bit(bit);
    }
}

// Turns one member into a directive symbol and its list of value symbols. Names have the form
// "space::name", and the value is a blank-separated list of such names; an empty value gives an
// empty list.
std::pair<BLIX, std::vector<BLIX>> PEX_NETLIST_SUBGRAPH_UTIL::parse_r9w_member(const json::Object::Member& member)
{
    auto split = [](const std::string& text, std::string& name_space, std::string& name) {
        // Splits at the first colon, which must be followed directly by a second. The length is
        // tested before the next character is read, so a name ending in a single colon is refused
        // without reading past the end.
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos || colon + 1 >= text.size() || text[colon + 1] != ':')
            PEX_SGX_FAIL("ignore_char==':'");
        name_space = text.substr(0, colon);
        name = text.substr(colon + 2);
    };
    std::string key_space, key_name;
    split(member.name, key_space, key_name);
    // Cuts the key at a further colon: "S::N:rest" gives the space "S" and the name "N". Value
    // names are not shortened this way.
    key_name = key_name.substr(0, key_name.find(':'));
    // The key's namespace and symbol must both exist already, so an unknown directive or port
    // stops the import. Values are treated more loosely below: a value symbol that does not exist
    // yet is added.
    const BLIX r9w_namespace_blix = BLIX::get_namespace(key_space);
    if (r9w_namespace_blix.is_null()) PEX_SGX_FAIL("r9w_namespace_blix != BLIX_NULL");
    const BLIX r9w_key_blix = BLIX::get(r9w_namespace_blix, key_name);
    if (r9w_key_blix.is_null()) PEX_SGX_FAIL("r9w_key_blix != BLIX_NULL");
    std::vector<BLIX> values;
    std::istringstream words(static_cast<const json::String&>(member.element).Value());
    std::string word;
    while (words >> word) {
        std::string value_space, value_name;
        split(word, value_space, value_name);
        const BLIX name_space = BLIX::use_namespace(value_space);
        const BLIX r9w_val_blix = BLIX::has(name_space, value_name) ? BLIX::get(name_space, value_name)
                                                                    : BLIX::add(name_space, value_name);
        if (r9w_val_blix.is_null()) PEX_SGX_FAIL("r9w_val_blix != BLIX_NULL");
        values.push_back(r9w_val_blix);
    }
    return {r9w_key_blix, values};
}

// Restores terminal mappings and atom directives. Each entry replaces what is stored for its key,
// because the old values are deleted before the new ones are set.
void PEX_NETLIST_SUBGRAPH_UTIL::read_r9w_metadata(const json::Object& node, KRB_ATOM_NODE* atom_node) const
{
    if (atom_node == nullptr) PEX_SGX_FAIL("atom_node != nullptr");
    const bool has_mapping = pex_sgx_has(node, PEX_SGX_R9W_MAPPING);
    const bool has_metadata = pex_sgx_has(node, PEX_SGX_R9W);
    if (!has_mapping && !has_metadata) return;
    // Unlike the export, this may create the interface. That happens only after one of the two
    // members has been found, so a document without directives does not bring one into being.
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    if (r9w == nullptr) return;
    if (has_mapping) {
        const json::Object& mapping = node[PEX_SGX_R9W_MAPPING];
        for (const json::Object::Member& member : mapping) {
            auto [key, values] = parse_r9w_member(member);
            // The namespace of the key decides between input and output; a key from a third
            // namespace is refused.
            if (key.get_namespace() == BLIX::get_namespace("DB_INPUT_PORT_TYPE")) {
                KRB_ATOM_ITERM* iterm =
                    atom_node->get_input_term_by_type(KIP_TRANSLATOR::get_input_port_type_by_symbol(key), 0);
                // The terminal at literal index 0 must exist by now. import_subgraph makes the
                // edges, the connection ends and the listed inputs before it calls this method.
                if (iterm == nullptr) PEX_SGX_FAIL("iterm");
                r9w->delete_atom_mapping(R9W_TERM_KEY::of(iterm));
                for (BLIX value : values) r9w->set_atom_mapping(iterm, value, true);
            } else {
                if (key.get_namespace() != BLIX::get_namespace("DB_OUTPUT_PORT_TYPE"))
                    PEX_SGX_FAIL("r9w_key_blix.get_namespace() == BLIX::get_namespace(\"DB_OUTPUT_PORT_TYPE\")");
                KRB_ATOM_OTERM* oterm =
                    atom_node->get_output_term_by_type(KIP_TRANSLATOR::get_output_port_type_by_symbol(key), 0);
                if (oterm == nullptr) PEX_SGX_FAIL("oterm");
                r9w->delete_atom_mapping(R9W_TERM_KEY::of(oterm));
                for (BLIX value : values) r9w->set_atom_mapping(oterm, value, true);
            }
        }
    }
    if (has_metadata) {
        const json::Object& metadata = node[PEX_SGX_R9W];
        for (const json::Object::Member& member : metadata) {
            auto [key, values] = parse_r9w_member(member);
            // Clears only this key for the atom; its other directives stay in place.
            r9w->delete_atom_metadata(atom_node->get_id(), key);
            for (BLIX value : values) r9w->set_atom_metadata(atom_node->get_id(), key, value);
        }
    }
}

// Restores the slices of a RAM or the latch record of a combinational cell. It looks output
// terminals up and never creates them, so it has to run after the import has made the edges and
// the atoms' connection ends.
void PEX_NETLIST_SUBGRAPH_UTIL::read_ram_and_latch_info(const json::Object& node, KRB_ATOM_NODE* atom) const
{
    if (atom->is_ram()) {
        if (!pex_sgx_has(node, pex_sgk::SLICE_VEC)) PEX_SGX_FAIL("node_json.Find(SLICE_VEC) != node_json.End()");
        const json::Array& slices = node[pex_sgk::SLICE_VEC];
        ZAL_NAMESPACE* name_space = atom->get_parent_netlist() != nullptr ? atom->get_parent_netlist()->get_namespace() : nullptr;
        if (name_space == nullptr) PEX_SGX_FAIL("name_space");
        // The k-th slice of a literal index belongs to the k-th RAM data
        // output of that literal, in output-terminal order (the order the
        // slices were written in).
        std::map<std::uint32_t, unsigned> taken;
        for (const json::UnknownElement& element : slices) {
            const json::Object& slice = element;
            const std::uint32_t lit_idx = pex_sgx_u32(slice, pex_sgk::SRC_LIT_IDX);
            // Holds how many earlier slices had this literal index. For two slices with index 0,
            // the first gets 0 and takes the first matching output; the second gets 1, passes over
            // that output and takes the next.
            unsigned skip = taken[lit_idx]++;
            KRB_ATOM_OTERM* oterm = nullptr;
            for (KRB_ATOM_OTERM* candidate : atom->oterms()) {
                if (candidate->get_literal_index() != lit_idx ||
                    (!candidate->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(41)) &&
                     !candidate->is_used_as(static_cast<DB_OUTPUT_PORT_TYPE>(42))))
                    continue;
                // The comparison uses the value before the decrement. When it is zero the loop
                // ends at once, so the unsigned wrap that follows is never read.
                if (skip-- == 0) {
                    oterm = candidate;
                    break;
                }
            }
            // Reached when the document holds more slices for a literal index than the atom has
            // matching outputs.
            if (oterm == nullptr) PEX_SGX_FAIL("oterm");
            std::string name = pex_sgx_text(slice, pex_sgk::LOGICAL_NAME);
            // Logical names are flattened like atom names, so "m|ram" is looked up and, if needed,
            // created as "m_ram" directly under the root.
            std::replace(name.begin(), name.end(), '|', '_');
            // An existing name is reused, which lets several slices of one logical memory share a
            // single instance name. Only a name that is not found is created.
            ZAL_INSTANCE_NAME* logical_iname = name_space->get_root()->find_in_descendants(name, false, 1);
            if (logical_iname == nullptr)
                logical_iname = name_space->create_instance_name_from_path(name, name_space->get_root(), false);
            if (logical_iname == nullptr) PEX_SGX_FAIL("logical_iname");
            KRB_RAM_SLICE_INFO info;
            info.logical_name = logical_iname;
            info.mif_file = pex_sgx_text(slice, pex_sgk::MIF_FILE);
            info.logical_width = pex_sgx_u32(slice, pex_sgk::LOGICAL_WIDTH);
            info.logical_depth = pex_sgx_u32(slice, pex_sgk::LOGICAL_DEPTH);
            info.first_address = pex_sgx_u32(slice, pex_sgk::FIRST_ADDRESS);
            info.last_address = pex_sgx_u32(slice, pex_sgk::LAST_ADDRESS);
            info.bit_number = pex_sgx_u32(slice, pex_sgk::BIT_NUM);
            info.mif_view = piwe_get_krb_ram_mif_file_view_enum_by_string(pex_sgx_word(slice, pex_sgk::MIF_VIEW).c_str());
            // A view name the converter does not know is refused here, before the slice is stored.
            if (info.mif_view == KRB_RAM_MIF_FILE_VIEW_INVALID) PEX_SGX_FAIL("mif_view != KRB_RAM_MIF_FILE_VIEW_INVALID");
            info.netlist = atom->get_parent_netlist();
            HEP_RAM_UTIL::set_slice_info(atom, oterm, info);
        }
        return;
    }
    if (!atom->is_lcell_comb() || !pex_sgx_has(node, pex_sgk::LATCH_INFO)) return;
    const json::Object& object = node[pex_sgk::LATCH_INFO];
    // One latch record, owned here and copied into the store.
    KRB_ATOM_LATCH_INFO latch;
    // The flags are put together by OR from the three words below, so they have to start from
    // zero.
    latch.flags = 0;
    if (pex_sgx_word(object, pex_sgk::IS_LATCH) == "TRUE") latch.flags |= KRB_ATOM_LATCH_INFO::FLAG_LATCH;
    if (pex_sgx_word(object, pex_sgk::IS_LATCH_HEAD) == "TRUE") latch.flags |= KRB_ATOM_LATCH_INFO::FLAG_LATCH_HEAD;
    if (pex_sgx_word(object, pex_sgk::IS_LATCH_TAIL) == "TRUE") latch.flags |= KRB_ATOM_LATCH_INFO::FLAG_LATCH_TAIL;
    // Each role names a port of the kind's namespace, or the name of no port
    // (a role the latch does not have); the mode is one of the mode names.
    auto input_role = [&object](const std::string& key) {
        const std::string word = pex_sgx_word(object, key);
        const DB_INPUT_PORT_TYPE port = KIP_TRANSLATOR::get_input_port_type_by_string(word);
        // A port at or past the maximum can mean two things: a role that is absent on purpose, or
        // a misspelt name. Only the exact text the export writes for the "no port" value is
        // accepted as the former.
        if (port >= DB_MAX_INPUT_PORT_TYPE && word != pex_sgx_iport_name(DB_MAX_INPUT_PORT_TYPE))
            PEX_SGX_FAIL("unknown input port \"" + word + "\" in " + key + " of LATCH_INFO");
        return port;
    };
    const std::string oport_word = pex_sgx_word(object, pex_sgk::LATCH_OPORT);
    latch.latch_oport = KIP_TRANSLATOR::get_output_port_type_by_string(oport_word);
    if (latch.latch_oport >= DB_MAX_OUTPUT_PORT_TYPE && oport_word != pex_sgx_oport_name(DB_MAX_OUTPUT_PORT_TYPE))
        PEX_SGX_FAIL("unknown output port \"" + oport_word + "\" in " + pex_sgk::LATCH_OPORT + " of LATCH_INFO");
    latch.feedback = input_role(pex_sgk::LATCH_FEEDBACK);
    latch.clear = input_role(pex_sgk::LATCH_CLEAR);
    latch.preset = input_role(pex_sgk::LATCH_PRESET);
    latch.enable = input_role(pex_sgk::LATCH_ENABLE);
    latch.tail = input_role(pex_sgk::LATCH_TAIL);
    const std::string mode = pex_sgx_word(object, pex_sgk::LATCH_ENABLE_MODE);
    latch.enable_mode = piwe_get_krb_latch_enable_mode_enum_by_string(mode.c_str());
    // Negative results of the name conversion are treated as an unknown mode and refused.
    if (latch.enable_mode < 0)
        PEX_SGX_FAIL("unknown mode \"" + mode + "\" in " + pex_sgk::LATCH_ENABLE_MODE + " of LATCH_INFO");
    hep_set_atom_latch_info(atom, latch);
}

namespace {

// The atom type an import makes for a basic type: the first of that basic
// type, as the atom-modification utility chooses it.
const KRB_ATOM_TYPE_INFO* pex_sgx_type_of_basic(int basic_type)
{
    for (const KRB_ATOM_TYPE_INFO* info : krb_get_all_atom_type_infos())
        if (info->basic_type == basic_type) return info;
    return nullptr;
}

// A node's flat name in the target netlist: the prefix and the document's
// name, every "|" turned into "_".
std::string pex_sgx_flat_name(const std::string& prefix, const std::string& iname)
{
    std::string name = prefix + iname;
    std::replace(name.begin(), name.end(), '|', '_');
    return name;
}

// The output port a preferred-output name stands for, as the import's
// symbol of that name would give it ("DB_OPORT_<type>" or the type's name).
DB_OUTPUT_PORT_TYPE pex_sgx_oport_of_name(const std::string& name)
{
    // The symbol-style name is tried first, and the lookup by type name is only the fallback.
    // Neither creates a symbol, so the document check leaves the symbol tables alone.
    if (const auto type = krb_output_port_type_by_symbol_name(name)) return *type;
    return KIP_TRANSLATOR::get_output_port_type_by_string(name);
}

// What the check knows of a node: its type and preferred output.
struct PEX_SGX_NODE_KIND {
    const KRB_ATOM_TYPE_INFO* info;
    DB_OUTPUT_PORT_TYPE preferred;
};

// An input is accepted only if the type lists it. The overload for outputs is wider and also
// accepts the node's preferred output when the type's list does not contain it.
bool pex_sgx_kind_has(const PEX_SGX_NODE_KIND& kind, DB_INPUT_PORT_TYPE port)
{
    const auto& ports = kind.info->ordered_inputs;
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

bool pex_sgx_kind_has(const PEX_SGX_NODE_KIND& kind, DB_OUTPUT_PORT_TYPE port)
{
    const auto& ports = kind.info->outputs;
    return port == kind.preferred || std::find(ports.begin(), ports.end(), port) != ports.end();
}

} // namespace

// Tests names, ids, ports and drivers of the whole document before import_subgraph creates
// anything, and raises on the first conflict. Later steps lean on it: they use ids without a test
// and dereference the partition. Slices, latch records, directives and terminal lists are not
// covered here; they are tested as they are read, with undo_import as the way back.
void PEX_NETLIST_SUBGRAPH_UTIL::check_document(const json::Object& root, KRB_ATOM_NETLIST* netlist,
                                               const std::string& prefix, TOV_PARTITION* partition) const
{
    if (netlist == nullptr || netlist->get_namespace() == nullptr) PEX_SGX_FAIL("name_space");
    std::map<int, PEX_SGX_NODE_KIND> kinds;
    std::map<std::string, std::string> flat_names; // flat name -> the document's name
    const json::Array& nodes = root[pex_sgk::NODE_INFO];
    for (const json::UnknownElement& element : nodes) {
        const json::Object& node = element;
        // Only the kinds an export writes: RAMs, combinational cells, flip-flops.
        const int basic_type = KIP_TRANSLATOR::get_atom_basic_type_by_string(pex_sgx_text(node, pex_sgk::TYPE));
        const KRB_ATOM_TYPE_INFO* type_info = pex_sgx_type_of_basic(basic_type);
        if (type_info == nullptr ||
            !(type_info->has_kind(KRB_KIND_RAM) || type_info->has_kind(KRB_KIND_LCELL_COMB) || type_info->has_kind(KRB_KIND_FF)))
            PEX_SGX_FAIL("basic_type");
        if (!pex_sgx_has(node, pex_sgk::PREFERRED_OPORT)) PEX_SGX_FAIL("node_json.Find(PREFERRED_OPORT) != node_json.End()");
        // Read from the name itself: the import makes the symbol, so a fresh
        // process may not have it yet.
        const DB_OUTPUT_PORT_TYPE preferred = pex_sgx_oport_of_name(pex_sgx_text(node, pex_sgk::PREFERRED_OPORT));
        if (preferred >= DB_MAX_OUTPUT_PORT_TYPE) PEX_SGX_FAIL("preferred_oport");
        const std::string& iname = pex_sgx_text(node, pex_sgk::INAME);
        if (iname.empty()) PEX_SGX_FAIL("iname");
        // Two names that flatten alike would make one atom name twice.
        const std::string flat = pex_sgx_flat_name(prefix, iname);
        // The map keeps the document's own name beside the flat one, so the message can show both
        // names that collide.
        auto [named, fresh] = flat_names.emplace(flat, iname);
        if (!fresh)
            PEX_SGX_FAIL("the names \"" + named->second + "\" and \"" + iname + "\" both become the atom name \"" +
                         flat + "\"");
        if (netlist->get_atom(flat) != nullptr)
            PEX_SGX_FAIL("the name \"" + iname + "\" becomes \"" + flat + "\", which the netlist already has");
        const int id = pex_sgx_int(node, pex_sgk::ID);
        // An id used twice would make edges and connections ambiguous, so the second node with the
        // same id is refused.
        if (!kinds.emplace(id, PEX_SGX_NODE_KIND{type_info, preferred}).second)
            PEX_SGX_FAIL("unique_id");
    }
    // Every input takes one driver: an edge or a connection from outside.
    std::set<std::tuple<int, int, unsigned>> driven;
    auto drive = [&driven](int id, DB_INPUT_PORT_TYPE port, unsigned lit_idx, const std::string& port_name) {
        if (!driven.emplace(id, static_cast<int>(port), lit_idx).second)
            PEX_SGX_FAIL("two drivers of input " + port_name + " " + std::to_string(lit_idx) + " of node " +
                         std::to_string(id));
    };
    // Returns a reference into the map, which is no longer changed once the node loop is done. An
    // id that no node carries is refused with the text given by the caller.
    auto kind_of = [&kinds](int id, const char* what) -> const PEX_SGX_NODE_KIND& {
        auto it = kinds.find(id);
        if (it == kinds.end()) PEX_SGX_FAIL(what);
        return it->second;
    };
    const json::Array& edges = root[pex_sgk::EDGE_INFO];
    for (const json::UnknownElement& element : edges) {
        const json::Object& edge = element;
        const std::string& src_port_name = pex_sgx_text(edge, pex_sgk::SRC_PORT);
        const std::string& dst_port_name = pex_sgx_text(edge, pex_sgk::DST_PORT);
        const DB_OUTPUT_PORT_TYPE src_port = KIP_TRANSLATOR::get_output_port_type_by_string(src_port_name);
        const DB_INPUT_PORT_TYPE dst_port = KIP_TRANSLATOR::get_input_port_type_by_string(dst_port_name);
        if (src_port >= DB_MAX_OUTPUT_PORT_TYPE) PEX_SGX_FAIL("src_port");
        if (dst_port >= DB_MAX_INPUT_PORT_TYPE) PEX_SGX_FAIL("dst_port");
        // The value is not compared with anything. Reading it here means that converting this
        // member is attempted before any atom exists.
        pex_sgx_u16(edge, pex_sgk::SRC_LIT_IDX);
        const std::uint16_t dst_lit = pex_sgx_u16(edge, pex_sgk::DST_LIT_IDX);
        const int src_id = pex_sgx_int(edge, pex_sgk::SRC_ID);
        const int dst_id = pex_sgx_int(edge, pex_sgk::DST_ID);
        const PEX_SGX_NODE_KIND& src = kind_of(src_id, "src_atom");
        const PEX_SGX_NODE_KIND& dst = kind_of(dst_id, "dst_atom");
        if (!pex_sgx_kind_has(src, src_port))
            PEX_SGX_FAIL("node " + std::to_string(src_id) + " (" + src.info->name + ") has no output " + src_port_name);
        if (!pex_sgx_kind_has(dst, dst_port))
            PEX_SGX_FAIL("node " + std::to_string(dst_id) + " (" + dst.info->name + ") has no input " + dst_port_name);
        // Called after the port has been found valid for the node, so only real inputs enter the
        // set of driven ones.
        drive(dst_id, dst_port, dst_lit, dst_port_name);
    }
    // A partition port is driven from one side only: one OUT connection, or
    // any number of IN connections reading it.
    std::map<std::string, std::string> port_dirs; // partition port -> its direction
    const json::Array& conns = root[pex_sgk::CONN_INFO];
    for (const json::UnknownElement& element : conns) {
        const json::Object& conn = element;
        const int id = pex_sgx_int(conn, pex_sgk::ID);
        const PEX_SGX_NODE_KIND& kind = kind_of(id, "subgraph_atom");
        const std::string& dir = pex_sgx_text(conn, pex_sgk::DIR);
        const std::string& port = pex_sgx_text(conn, pex_sgk::ATOM_PORT);
        const std::uint16_t lit_idx = pex_sgx_u16(conn, pex_sgk::ATOM_LIT_IDX);
        const std::string& tov_port = pex_sgx_text(conn, pex_sgk::TOV_PORT);
        if (tov_port.empty() && (dir == pex_sgk::DIR_IN || dir == pex_sgk::DIR_OUT)) PEX_SGX_FAIL("tov_port");
        if (dir == pex_sgk::DIR_IN || dir == pex_sgk::DIR_OUT) {
            // The first use of a partition port fixes its direction. Two IN entries on one port
            // pass, IN together with OUT fails on the direction, and OUT together with OUT fails
            // on the second driver.
            auto [seen, fresh] = port_dirs.emplace(tov_port, dir);
            if (!fresh && seen->second != dir)
                PEX_SGX_FAIL("the partition port \"" + tov_port + "\" is used both as IN and as OUT");
            if (!fresh && dir == pex_sgk::DIR_OUT)
                PEX_SGX_FAIL("two OUT connections drive the partition port \"" + tov_port + "\"");
        }
        if (dir == pex_sgk::DIR_OUT) {
            const DB_OUTPUT_PORT_TYPE type = KIP_TRANSLATOR::get_output_port_type_by_string(port);
            if (type >= DB_MAX_OUTPUT_PORT_TYPE) PEX_SGX_FAIL("atom_port");
            if (!pex_sgx_kind_has(kind, type))
                PEX_SGX_FAIL("node " + std::to_string(id) + " (" + kind.info->name + ") has no output " + port);
        }
        if (dir == pex_sgk::DIR_IN) {
            const DB_INPUT_PORT_TYPE type = KIP_TRANSLATOR::get_input_port_type_by_string(port);
            if (type >= DB_MAX_INPUT_PORT_TYPE) PEX_SGX_FAIL("atom_port");
            if (!pex_sgx_kind_has(kind, type))
                PEX_SGX_FAIL("node " + std::to_string(id) + " (" + kind.info->name + ") has no input " + port);
            // A connection from outside counts as a driver just as an edge does, so both go
            // through the same set.
            drive(id, type, lit_idx, port);
        }
        // A partition is demanded only when some connection uses it. A document without boundary
        // connections can be imported with a null partition.
        if ((dir == pex_sgk::DIR_IN || dir == pex_sgk::DIR_OUT) && (partition == nullptr || partition->get_netlist() == nullptr ||
                                                  partition->get_netlist()->get_parent_blackbox() == nullptr))
            PEX_SGX_FAIL("partition");
    }
}

// Removes atoms in the reverse of their creation order. Directive records are dropped first, since
// their keys are taken from the atom's terminals and id, which are out of reach once the atom is
// deleted. An empty list does nothing.
void PEX_NETLIST_SUBGRAPH_UTIL::undo_import(const std::vector<KRB_ATOM_NODE*>& created) const
{
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (r9w != nullptr) {
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) r9w->delete_atom_mapping(R9W_TERM_KEY::of(iterm));
            for (KRB_ATOM_OTERM* oterm : atom->oterms()) r9w->delete_atom_mapping(R9W_TERM_KEY::of(oterm));
            r9w->delete_atom_metadata(atom->get_id());
        }
        // The RAM utility is told to forget the atom while the pointer is still valid, that is,
        // before delete_atom.
        HEP_RAM_UTIL::forget_atom(atom);
        m_atom_mod_util->delete_atom(atom, 0);
    }
}

// Checks the document, then builds atoms, edges, connection ends and node data in that order, and
// attaches to the partition last. A failure after the check removes the atoms made so far and
// passes the same exception on to the caller.
void PEX_NETLIST_SUBGRAPH_UTIL::import_subgraph(const std::string& text, KRB_ATOM_NETLIST* netlist,
                                                const ZAL_INSTANCE_NAME* base, TOV_PARTITION* partition)
{
    GEN_PROFILER profiler("PEX", "PEX_NETLIST_SUBGRAPH_UTIL::import_subgraph");
    const json::Object root = PEX_NETLIST_SUBGRAPH_ENVELOPE::read_document(text);
    // The "|" added here is flattened along with the rest of the name. Without a base the prefix
    // is empty and the document's names are used directly.
    const std::string prefix = base != nullptr ? base->get_hierarchy_path() + "|" : std::string();
    // Has to come before the next line, which dereferences the netlist: the null test for it and
    // for its namespace is inside this check.
    check_document(root, netlist, prefix, partition);
    ZAL_NAMESPACE* name_space = netlist->get_namespace();
    const json::Array& nodes = root[pex_sgk::NODE_INFO];
    const json::Array& edges = root[pex_sgk::EDGE_INFO];
    const json::Array& conns = root[pex_sgk::CONN_INFO];
    const BLIX oport_space = BLIX::use_namespace("DB_OUTPUT_PORT_TYPE");

    // The atoms, their edges, their node data, then their connections to
    // the partition. A refusal on the way takes every atom made so far away
    // again; the partition is not touched before all of them have read
    // their data.
    std::map<int, KRB_ATOM_NODE*> atoms;
    std::vector<KRB_ATOM_NODE*> created;
    try {
        for (const json::UnknownElement& element : nodes) {
            const json::Object& node = element;
            const int basic_type = KIP_TRANSLATOR::get_atom_basic_type_by_string(pex_sgx_text(node, pex_sgk::TYPE));
            const BLIX oport = BLIX::use(oport_space, pex_sgx_text(node, pex_sgk::PREFERRED_OPORT));
            const std::string name = pex_sgx_flat_name(prefix, pex_sgx_text(node, pex_sgk::INAME));
            // The flat name is entered in the namespace before the atom of that name is made.
            if (name_space->create_instance_name_from_path(name, name_space->get_root(), false) == nullptr)
                PEX_SGX_FAIL("iname");
            KRB_ATOM_NODE* atom = m_atom_mod_util->create_atom(basic_type, oport, name, netlist);
            if (atom == nullptr) PEX_SGX_FAIL("atom");
            // Recorded at once, before the id is read or anything else can throw, so that
            // undo_import knows of each atom that was made.
            created.push_back(atom);
            // The key is the id from the document, not the id the new atom received. Later steps
            // find atoms only through this map.
            atoms[pex_sgx_int(node, pex_sgk::ID)] = atom;
        }
        for (const json::UnknownElement& element : edges) {
            const json::Object& edge = element;
            // The lookup cannot miss, because check_document has refused edges whose ids belong to
            // no node.
            KRB_ATOM_NODE* src_atom = atoms.at(pex_sgx_int(edge, pex_sgk::SRC_ID));
            KRB_ATOM_NODE* dst_atom = atoms.at(pex_sgx_int(edge, pex_sgk::DST_ID));
            // Both ends must exist before they are joined, hence the separate loop after all nodes
            // are made. An edge may name nodes in any order of the document.
            if (!m_atom_mod_util->connect_ports(
                    src_atom, KIP_TRANSLATOR::get_output_port_type_by_string(pex_sgx_text(edge, pex_sgk::SRC_PORT)),
                    pex_sgx_u16(edge, pex_sgk::SRC_LIT_IDX), dst_atom,
                    KIP_TRANSLATOR::get_input_port_type_by_string(pex_sgx_text(edge, pex_sgk::DST_PORT)), pex_sgx_u16(edge, pex_sgk::DST_LIT_IDX)))
                PEX_SGX_FAIL("connect_ports");
        }
        // The atoms' own ends of the partition connections, which the node
        // data may name (a slice's output, a directive's terminal).
        for (const json::UnknownElement& element : conns) {
            const json::Object& conn = element;
            KRB_ATOM_NODE* atom = atoms.at(pex_sgx_int(conn, pex_sgk::ID));
            const std::string& port = pex_sgx_text(conn, pex_sgk::ATOM_PORT);
            const std::uint16_t lit_idx = pex_sgx_u16(conn, pex_sgk::ATOM_LIT_IDX);
            const std::string& dir = pex_sgx_text(conn, pex_sgk::DIR);
            // Only the atom's own terminal is made here. The link to the partition port follows in
            // connect_to_partition, once the node data has been read.
            if (dir == pex_sgk::DIR_OUT)
                atom->create_oterm_by_type(KIP_TRANSLATOR::get_output_port_type_by_string(port), lit_idx);
            else if (dir == pex_sgk::DIR_IN)
                atom->create_iterm_by_type(KIP_TRANSLATOR::get_input_port_type_by_string(port), lit_idx);
        }
        for (const json::UnknownElement& element : nodes) {
            const json::Object& node = element;
            KRB_ATOM_NODE* atom = atoms.at(pex_sgx_int(node, pex_sgk::ID));
            // Comes first because it creates the inputs it names when they are missing, and a
            // directive mapping read further down may refer to one of them.
            read_terminal_lists(node, atom);
            read_atom_bits(node, atom);
            read_typed_attributes(node, atom);
            read_r9w_metadata(node, atom);
            read_ram_and_latch_info(node, atom);
        }
        connect_to_partition(conns, atoms, partition);
    } catch (...) {
        // The list holds exactly the atoms created in this call, so atoms that were in the netlist
        // before are not touched.
        undo_import(created);
        throw;
    }
}

// Joins the terminals made earlier to partition ports that already exist, found by the names the
// export stored. The partition may be null only if no entry has the direction IN or OUT, which
// check_document has made sure of.
void PEX_NETLIST_SUBGRAPH_UTIL::connect_to_partition(const json::Array& conns, const std::map<int, KRB_ATOM_NODE*>& atoms,
                                                     TOV_PARTITION* partition) const
{
    for (const json::UnknownElement& element : conns) {
        const json::Object& conn = element;
        KRB_ATOM_NODE* atom = atoms.at(pex_sgx_int(conn, pex_sgk::ID));
        const std::string& port = pex_sgx_text(conn, pex_sgk::ATOM_PORT);
        const std::uint16_t lit_idx = pex_sgx_u16(conn, pex_sgk::ATOM_LIT_IDX);
        std::string tov_port = pex_sgx_text(conn, pex_sgk::TOV_PORT);
        const std::string& dir = pex_sgx_text(conn, pex_sgk::DIR);
        if (dir == pex_sgk::DIR_OUT) {
            PEX_SGX_TRACE("Making connection INTO of Partition from atom %s to port %s to partition %s",
                          atom->get_string_hpath().c_str(), tov_port.c_str(), partition->get_name().c_str());
            // Leaving the subgraph means entering the partition port, so DIR_OUT pairs the atom's
            // output with an existing input-side terminal. This is the counterpart of
            // create_cross_partition_iterm in the export.
            m_tov_util->connect_atom_to_existing_iterm(atom, KIP_TRANSLATOR::get_output_port_type_by_string(port), lit_idx,
                                                       tov_port, partition);
        } else if (dir == pex_sgk::DIR_IN) {
            PEX_SGX_TRACE("Making connection OUT OF Partition to atom %s from port %s to partition %s",
                          atom->get_string_hpath().c_str(), tov_port.c_str(), partition->get_name().c_str());
            // For DIR_IN the existing port drives the atom's input, the counterpart of
            // create_cross_partition_oterm. Several atoms may be attached to the same port in this
            // way.
            m_tov_util->connect_atom_to_existing_oterm(atom, KIP_TRANSLATOR::get_input_port_type_by_string(port), lit_idx,
                                                       tov_port, partition);
        }
    }
}

#undef PEX_SGX_FAIL
#undef PEX_SGX_ASSERT
#undef PEX_SGX_TRACE
