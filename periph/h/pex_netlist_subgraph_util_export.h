#pragma once
// Netlist subgraph documents: a set of atoms moved between places of the
// compile as one text. The text is the document's JSON, compressed as a zlib
// stream and written as upper-case hexadecimal (two digits per byte, high
// nibble first, nothing else). This header holds the document's key names,
// the small value helpers that its writers and readers share, and the class
// that writes and reads the envelope.
#include "h/json/json_elements.h"
#include "kfm_blix/blix.h"
#include "vlg_dev/dev_enums.h"
#include "periph/pex/pex_export.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// Key names of the document, shared by its writers and readers.
namespace pex_subgraph_keys {

// Type words of the typed attribute members ("uint IO_VOD_SETTING").
PEX_EXPORT extern const std::string UINT_TYPE;
PEX_EXPORT extern const std::string INT_TYPE;
PEX_EXPORT extern const std::string QWORD_TYPE;
PEX_EXPORT extern const std::string STRING_TYPE;
PEX_EXPORT extern const std::string BOOL_TYPE;
PEX_EXPORT extern const std::string LUTMASK_TYPE;
PEX_EXPORT extern const std::string ENUM_TYPE;
PEX_EXPORT extern const std::string TIME_TYPE;
PEX_EXPORT extern const std::string BITVEC_TYPE;
PEX_EXPORT extern const std::string FLAG_TYPE;
PEX_EXPORT extern const std::string UINT_VECTOR_TYPE;
PEX_EXPORT extern const std::string INT_VECTOR_TYPE;
PEX_EXPORT extern const std::string STRING_VECTOR_TYPE;
PEX_EXPORT extern const std::string FLAG_VECTOR_TYPE;
PEX_EXPORT extern const std::string INT_2D_TYPE;

// Connection objects.
PEX_EXPORT extern const std::string DIR_IN;
PEX_EXPORT extern const std::string DIR_OUT;
PEX_EXPORT extern const std::string DIR;
PEX_EXPORT extern const std::string ATOM_LIT_IDX;
PEX_EXPORT extern const std::string ATOM_PORT;
PEX_EXPORT extern const std::string TOV_PORT;
// Reserved names: neither written nor read.
PEX_EXPORT extern const std::string PART_LIT_IDX;
PEX_EXPORT extern const std::string PART_PORT;
PEX_EXPORT extern const std::string PART_INAME;
PEX_EXPORT extern const std::string DESC;

// Edge objects (SRC_LIT_IDX also names a slice's RAM output literal index).
PEX_EXPORT extern const std::string DST_ID;
PEX_EXPORT extern const std::string SRC_ID;
PEX_EXPORT extern const std::string DST_PORT;
PEX_EXPORT extern const std::string SRC_PORT;
PEX_EXPORT extern const std::string DST_LIT_IDX;
PEX_EXPORT extern const std::string SRC_LIT_IDX;

// Root and node objects.
PEX_EXPORT extern const std::string TYPE;
PEX_EXPORT extern const std::string ID;
PEX_EXPORT extern const std::string CONN_INFO;
PEX_EXPORT extern const std::string EDGE_INFO;
PEX_EXPORT extern const std::string NODE_INFO;
PEX_EXPORT extern const std::string IS_VCC;
PEX_EXPORT extern const std::string IS_GND;
PEX_EXPORT extern const std::string IS_INV;
PEX_EXPORT extern const std::string IS_GLOBAL;
PEX_EXPORT extern const std::string GLOBAL_TYPE;
PEX_EXPORT extern const std::string PREFERRED_OPORT;
PEX_EXPORT extern const std::string INAME;

// Slice objects of RAM atoms.
PEX_EXPORT extern const std::string LOGICAL_NAME;
PEX_EXPORT extern const std::string MIF_FILE;
PEX_EXPORT extern const std::string LOGICAL_WIDTH;
PEX_EXPORT extern const std::string LOGICAL_DEPTH;
PEX_EXPORT extern const std::string FIRST_ADDRESS;
PEX_EXPORT extern const std::string LAST_ADDRESS;
PEX_EXPORT extern const std::string BIT_NUM;
PEX_EXPORT extern const std::string MIF_VIEW;
PEX_EXPORT extern const std::string SLICE_VEC;

// Latch objects of combinational cells.
PEX_EXPORT extern const std::string LATCH_INFO;
PEX_EXPORT extern const std::string LATCH_OPORT;
PEX_EXPORT extern const std::string LATCH_FEEDBACK;
PEX_EXPORT extern const std::string LATCH_CLEAR;
PEX_EXPORT extern const std::string LATCH_PRESET;
PEX_EXPORT extern const std::string LATCH_ENABLE;
PEX_EXPORT extern const std::string LATCH_TAIL;
PEX_EXPORT extern const std::string LATCH_ENABLE_MODE;
PEX_EXPORT extern const std::string IS_LATCH;
PEX_EXPORT extern const std::string IS_LATCH_TAIL;
PEX_EXPORT extern const std::string IS_LATCH_HEAD;

} // namespace pex_subgraph_keys

// A value as a JSON string: numbers in plain decimal ("-" before a negative
// one), texts unchanged.
PEX_EXPORT json::String to_json_string(std::uint16_t value);
PEX_EXPORT json::String to_json_string(std::uint32_t value);
PEX_EXPORT json::String to_json_string(int value);
PEX_EXPORT json::String to_json_string(const std::string& value);
PEX_EXPORT json::String to_json_string(const char* value);

// The strings from first to end joined with the separator ("" for none).
PEX_EXPORT std::string join_strings(std::vector<std::string>::const_iterator first,
                                    std::vector<std::string>::const_iterator end, const std::string& separator);

// One value read from a field's text: white space is skipped, a number is
// decimal with an optional sign and ends at the first character that cannot
// continue it, a text is the first white-space-delimited word. The empty text
// leaves the value as it was; a text that holds no such value (or a number
// outside the value's range) is the internal error "!ss.bad() && !ss.fail()".
// A "-" before an unsigned number negates it modulo its range.
PEX_EXPORT void from_string(std::uint32_t& value, const std::string& text);
PEX_EXPORT void from_string(int& value, const std::string& text);
PEX_EXPORT void from_string(std::uint16_t& value, const std::string& text);
PEX_EXPORT void from_string(std::string& value, const std::string& text);

class BLIX;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class LUZ_ATOM_MOD_UTILITY;
class PEX_TOV_UTIL;
class TOV_PARTITION;
class ZAL_INSTANCE_NAME;

// Moves sets of atoms between places of the compile as netlist subgraph
// documents. It keeps the two utilities it is given without owning them.
class PEX_EXPORT PEX_NETLIST_SUBGRAPH_UTIL {
public:
    // Reads the switch emif_tov_debug (default off).
    PEX_NETLIST_SUBGRAPH_UTIL(LUZ_ATOM_MOD_UTILITY* atom_mod_util, PEX_TOV_UTIL* tov_util);
    PEX_NETLIST_SUBGRAPH_UTIL(const PEX_NETLIST_SUBGRAPH_UTIL&) = default;
    PEX_NETLIST_SUBGRAPH_UTIL& operator=(const PEX_NETLIST_SUBGRAPH_UTIL& other);
    ~PEX_NETLIST_SUBGRAPH_UTIL();

    bool is_debug() const { return m_debug; }

    // Writes the atoms of the ids as a document. Every connection between
    // an atom of the set and one outside it is cut and replaced by a
    // cross-partition port, whose name the document keeps. Names are
    // relative to `base` when one is given; with the debug switch on and a
    // debug path, the JSON text also goes to that file. Every atom is checked
    // before anything is cut: a refused export leaves the netlist as it was.
    std::string export_subgraph(const std::unordered_set<int>& atom_ids, KRB_ATOM_NETLIST* netlist,
                                const ZAL_INSTANCE_NAME* base, const std::string* debug_path);
    // Re-creates the atoms of a document in the netlist (flat names under
    // the namespace root, prefixed by the base's path), their connections
    // among them, their data, then their connections to the partition's
    // named ports. The document's kinds, ids, names, ports and drivers are
    // checked before anything is created, and a refusal after that (a node
    // reader's) takes every atom made back: a refused import leaves the
    // target netlist as it was. (Ports the partition made for connections
    // before a refused one stay.)
    void import_subgraph(const std::string& text, KRB_ATOM_NETLIST* netlist, const ZAL_INSTANCE_NAME* base,
                         TOV_PARTITION* partition);

    // The family ("metadata family") and part ("metadata part") the object
    // names; family 0 and DEV_PART_INVALID without them.
    DEV_FAMILY_ENUM get_family_enum_from_metadata(const json::Object& metadata) const;
    int get_part_enum_from_metadata(const json::Object& metadata) const;

private:
    KRB_ATOM_NODE* get_atom(std::uint32_t atom_id) const;

    // Node writers of the export.
    void write_ram_and_latch_info(const KRB_ATOM_NODE* atom, json::Object& node) const;
    void write_terminal_lists(const KRB_ATOM_NODE* atom, json::Object& node) const;
    void write_r9w_metadata(const KRB_ATOM_NODE* atom, json::Object& node) const;
    void write_atom_bits(const KRB_ATOM_NODE* atom, json::Object& node) const;
    void write_preferred_oport(const KRB_ATOM_NODE* atom, json::Object& node) const;
    static std::string terminal_reference(const KRB_ATOM_ITERM* iterm);

    // Node readers of the import.
    // Refuses, before anything is made: unknown kinds, ports and ids, two
    // drivers of one input, and names that meet an atom of the netlist or
    // another name of the document once flattened under `prefix`.
    void check_document(const json::Object& root, KRB_ATOM_NETLIST* netlist, const std::string& prefix,
                        TOV_PARTITION* partition) const;
    // The imported atoms' connections to the partition's named ports.
    void connect_to_partition(const json::Array& conns, const std::map<int, KRB_ATOM_NODE*>& atoms,
                              TOV_PARTITION* partition) const;
    // Takes the atoms an import made, and what it recorded of them, away.
    void undo_import(const std::vector<KRB_ATOM_NODE*>& created) const;
    void read_terminal_lists(const json::Object& node, KRB_ATOM_NODE* atom) const;
    void read_atom_bits(const json::Object& node, KRB_ATOM_NODE* atom) const;
    void read_r9w_metadata(const json::Object& node, KRB_ATOM_NODE* atom) const;
    void read_ram_and_latch_info(const json::Object& node, KRB_ATOM_NODE* atom) const;
    static KRB_ATOM_ITERM* get_or_create_iterm(KRB_ATOM_NODE* atom, std::uint16_t lit_idx, int port_type,
                                               int port_usage);
    static std::pair<BLIX, std::vector<BLIX>> parse_r9w_member(const json::Object::Member& member);
    // Per-node metadata kept by the compile: nothing to load here.
    void load_annotated_per_node_metadata(const json::Object& root, KRB_ATOM_NETLIST* netlist,
                                          std::map<int, KRB_ATOM_NODE*>& atoms) const;

    // The envelope: dst becomes the upper-case hexadecimal text of src
    // compressed (a failing compressor is an internal error).
    void compress_and_encode_string(const std::string& src, std::string& dst) const;
    // Its inverse. An odd length ("src.size() % 2 == 0"), a character other
    // than "0" to "9" and "A" to "F" ("nib >= 0x0 && nib <= 0xF"), compressed
    // data that is damaged, cut short or inflates to more than 64 bytes per
    // compressed byte (or to 2^30 bytes or more), and bytes after the end of
    // the compressed stream are internal errors; dst is then unchanged.
    void decode_and_uncompress_string(const std::string& src, std::string& dst) const;

    bool m_debug = false;
    LUZ_ATOM_MOD_UTILITY* m_atom_mod_util = nullptr;
    PEX_TOV_UTIL* m_tov_util = nullptr;
};

// The envelope alone (the same two steps as the class's private members),
// for the document's readers and writers and their tests.
class PEX_EXPORT PEX_NETLIST_SUBGRAPH_ENVELOPE {
public:
    static std::string encode(const std::string& json_text);
    static std::string decode(const std::string& hex_text);

    // A whole document: the root object with "NODES", "EDGES" and "CONNS" in
    // this order, printed and encoded. With `debug` and a debug path, the
    // JSON text also goes to that file (a file that cannot be written is
    // passed over).
    static std::string write_document(json::Array nodes, json::Array edges, json::Array conns, bool debug = false,
                                      const std::string& debug_path = std::string());
    // Its root object, decoded and parsed. A root without one of the three
    // members is an internal error ("root.Find(NODE_INFO) != root.End()" and
    // the like); malformed JSON raises the JSON reader's exception.
    static json::Object read_document(const std::string& hex_text);
};

#include "periph/pex/pex_tov_util.h"
