/*
 * Translates ports and instances of the chip into ids of a block's timing modules, and records
 * which logical ports of atoms lie on which physical port. DAX_PORT_MAP_DATA chooses a path prefix
 * and a cache when built; each lookup then replaces the first part of a path by that prefix and
 * goes through the cache. DAX_BLOCK_PORT_MAP_DATA builds on these lookups: map_atom_ports passes
 * the ports of each atom through map_logical_port to map_port, which fills the maps and marks
 * netlist ports as used. Timing mappings must be recorded before existence mappings. The caches
 * belong to the caller and are shared by objects with equal prefix and timing database version.
 */
#include "vrl/dax/dax_port_map_data.h"

#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_generic_names.h"

#include <map>

namespace {

constexpr const char* DAX_PORT_MAP_DATA_SOURCE = "vrl/dax/dax_port_map_data";
constexpr std::uint32_t IO_HACK_FAMILY = 25;
constexpr std::uint32_t MZ_FAMILIES[] = {15, 47};
constexpr std::uint32_t FLAGS_IN = 0x001;
constexpr std::uint32_t FLAGS_OUT = 0x100;
// The union of the two directions: 0x001 | 0x100 = 0x101.
constexpr std::uint32_t FLAGS_BOTH = 0x101;
// Input terminals with this flag bit (and a source) carry a timing port.
constexpr std::uint32_t ITERM_TIMING_FLAG = 1u << 6;

// Only the carry-skip remapping is on unless the configuration says otherwise; the tracing and the
// two checks have to be asked for.
DAX_PORT_MAP_SWITCHES dax_port_map_data_read_switches()
{
    DAX_PORT_MAP_SWITCHES s;
    s.dump_port_map_msgs = cfg_is_on("dax_dump_port_map_msgs", false);
    s.enable_carry_skip_port_mapping_hacks = cfg_is_on("dax_enable_carry_skip_port_mapping_hacks", true);
    s.verify_wapl_virsk_port_id_cache = cfg_is_on("dax_verify_wapl_virsk_port_id_cache", false);
    s.ie_on_invalid_virsk_port = cfg_is_on("dax_ie_on_invalid_virsk_port", false);
    return s;
}

DAX_PORT_MAP_SWITCHES& switch_values()
{
    // Being local to the function, the values are read on first use, so code that runs during
    // static initialisation elsewhere also finds them set.
    static DAX_PORT_MAP_SWITCHES s = dax_port_map_data_read_switches();
    return s;
}

// Read at load, like the other switches of the library.
const bool g_switches_read = (switch_values(), true);

// IO port-name prefixes of the pseudo-RW devices and their replacements.
const std::map<std::string, std::string>& io_prefix_table()
{
    // Each replacement has the same length as its key, which translate_port_path checks before it
    // replaces. Several replacements are keys themselves, so the table must be applied only once
    // to a name: "m0_9_0__" becomes "m0_7_0__" and must not go on to "m0_5_0__".
    static const std::map<std::string, std::string> table = {
        {"m0_7_0__", "m0_5_0__"},   {"m0_8_0__", "m0_6_0__"},   {"m0_9_0__", "m0_7_0__"},
        {"m0_11_0_", "m0_9_0__"},   {"m0_12_0__", "m0_10_0__"}, {"m0_13_0__", "m0_11_0__"},
        {"m0_16_0__", "m0_12_0__"}, {"m0_17_0__", "m0_13_0__"}, {"m0_18_0__", "m0_14_0__"},
        {"m0_21_0__", "m0_17_0__"}, {"m0_28_0__", "m0_26_0__"}, {"m0_29_0__", "m0_27_0__"},
        {"m0_30_0__", "m0_28_0__"}, {"m0_33_0__", "m0_29_0__"}, {"m0_34_0__", "m0_30_0__"},
        {"m0_35_0__", "m0_31_0__"}, {"m0_37_0__", "m0_33_0__"}, {"m0_38_0__", "m0_34_0__"},
        {"m0_39_0__", "m0_35_0__"}, {"m0_42_0__", "m0_36_0__"}, {"m0_43_0__", "m0_37_0__"},
        {"m0_44_0__", "m0_38_0__"}, {"m1_19_0__", "m1_15_0__"}, {"m1_27_0__", "m1_25_0__"},
        {"m3_25_0__", "m3_23_0__"}, {"s2_20_0__", "s2_23_0__"},
    };
    return table;
}

BLIX carry_in_symbol()
{
    static const BLIX s = BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, "DB_IPORT_CARRY_IN");
    return s;
}

BLIX carry_out_symbol()
{
    static const BLIX s = BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, "DB_OPORT_CARRY_OUT");
    return s;
}

bool is_mz_family(std::uint32_t family)
{
    for (const std::uint32_t f : MZ_FAMILIES)
        if (f == family) return true;
    return false;
}

// Atom kinds that have ports of the top-level blocks but no timing ports.
bool may_lack_timing_mapping(const KRB_ATOM_NODE* node)
{
    // Without a node there is no kind to excuse, so map_port treats a missing timing mapping as an
    // error.
    if (node == nullptr) return false;
    switch (node->get_atom_type()) {
    case KRB_ATOM_KORVEL_IO_PAD_ENUM:
    case KRB_ATOM_KORVEL_TERMINATION_ENUM:
    case KRB_ATOM_KORVEL_TERMINATION_LOGIC_ENUM:
    case KRB_ATOM_KORVEL_TILE_CTRL_ENUM: return true;
    default: return false;
    }
}

std::string port_text(const KRB_ATOM_LOGICAL_PORT& port)
{
    return port.port.get_full_name() + "[" + std::to_string(port.literal_index) + "]";
}

void trace_port(const char* header, const KRB_ATOM_LOGICAL_PORT& port, const KRB_ATOM_NODE* node,
                const std::string* physical)
{
    // Registers and ports may be traced without an atom; the type and name are then printed empty.
    const std::string type = node != nullptr ? std::to_string(static_cast<int>(node->get_atom_type())) : "";
    const std::string name = node != nullptr ? node->get_string_hpath() : "";
    if (physical == nullptr)
        dax_debug_printf("\n*****************\n%s:\nATOM_TYPE = %s\nATOM_NAME: %s\nLOGICAL_PORT = %s, INDEX = %d\n",
                         header, type.c_str(), name.c_str(), port.port.cname(), static_cast<int>(port.literal_index));
    else
        dax_debug_printf(
            "\n*****************\n%s:\nATOM_TYPE = %s\nATOM_NAME: %s\nLOGICAL_PORT = %s, INDEX = %d\nIHC_PORT_PATH = %s\n",
            header, type.c_str(), name.c_str(), port.port.cname(), static_cast<int>(port.literal_index),
            physical->c_str());
}

} // namespace

const DAX_PORT_MAP_SWITCHES& DAX_PORT_MAP_DATA::switches() { return switch_values(); }
void DAX_PORT_MAP_DATA::set_switches(const DAX_PORT_MAP_SWITCHES& s) { switch_values() = s; }
// Reads the configuration again and so discards whatever set_switches put in place.
void DAX_PORT_MAP_DATA::reload_switches() { switch_values() = dax_port_map_data_read_switches(); }

DAX_PORT_MAP_DATA::DAX_PORT_MAP_DATA(const VIRSK_TIMING_MODULES_INTERFACE* modules, const DAX_BLOCK_NAMING* block,
                                     const WAPL_DEVICE* device, const WAPL_INSTANCE& block_instance,
                                     DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP& caches)
    : m_modules(modules), m_block(block), m_device(device)
{
    DAX_ASSERT(m_modules != nullptr, DAX_PORT_MAP_DATA_SOURCE);
    DAX_ASSERT(m_block != nullptr, DAX_PORT_MAP_DATA_SOURCE);
    DAX_ASSERT(m_device != nullptr, DAX_PORT_MAP_DATA_SOURCE);
    // With block-level naming the prefix is derived from the instance: the part of its name before
    // the first slash, "blk" for "blk/sub" and the whole name when there is no slash, goes through
    // the generic name table. A name missing from that table is an internal error, because no path
    // of the block could be translated.
    if (m_block->block_level_naming) {
        const std::string name = block_instance.get_name().cname();
        const std::string block_name = name.substr(0, name.find('/'));
        if (!dax_mz_translate_generic_name(block_name, m_path_prefix))
            DAX_INTERNAL_ERROR("No block-level to column-level translation found for instance " + block_name +
                                   ". DON'T FORGET TO HARDCODE IT",
                               DAX_PORT_MAP_DATA_SOURCE);
    } else {
        // Otherwise the timing modules name their own top-level instance, and that name is the
        // prefix for any instance of the block.
        m_path_prefix = m_modules->get_virsk_instance_name(m_modules->get_top_level_instance_id());
    }
    // The entry is created empty on first use. Blocks with the same prefix and database version
    // have the same ids, so they share one; a different version gets its own. Only pointers are
    // kept, so `caches` must outlive this object.
    auto& entry = caches[std::make_pair(m_path_prefix, m_modules->get_timing_db_version())];
    m_port_id_cache = &entry.first;
    m_instance_id_cache = &entry.second;
}

void DAX_PORT_MAP_DATA::translate_port_path(std::string& path) const
{
    // A leading slash would make the first part empty, and the prefix would then be put in front
    // of the path instead of replacing its first part.
    if (!path.empty() && path[0] == '/') DAX_INTERNAL_ERROR("port_name.empty() || port_name[0] != '/'", DAX_PORT_MAP_DATA_SOURCE);
    const std::size_t first_slash = path.find('/');
    std::string translated = m_path_prefix;
    // With prefix "top", "blk/x/in" becomes "top/x/in". A path without a slash is replaced by the
    // prefix entirely.
    if (first_slash != std::string::npos) translated += path.substr(first_slash);

    if (m_block->family == IO_HACK_FAMILY && m_block->block_name == "io_48_lvds_tile") {
        gen_hack_warning(DAX_PORT_MAP_DATA_SOURCE, 150, "dax", 477234, "Hack IO port names for pseudo-RW devices");
        const std::size_t last_slash = translated.rfind('/');
        if (last_slash != std::string::npos && last_slash == first_slash) {
            const std::size_t tail = last_slash + 1;
            // The fifth character of the port name decides how much of it is looked up:
            // "m0_7_0__x" has an underscore there, so 8 characters are taken, while "m0_12_0__x"
            // has a 2, so 9 are.
            const std::size_t prefix_length = translated.size() > tail + 4 && translated[tail + 4] == '_' ? 8 : 9;
            // A tail shorter than a key has none.
            if (translated.size() - tail >= prefix_length) {
                const auto it = io_prefix_table().find(translated.substr(tail, prefix_length));
                if (it != io_prefix_table().end()) {
                    // Guards the table itself: an entry whose two names differ in length is
                    // reported rather than applied.
                    if (it->second.length() != prefix_length)
                        DAX_INTERNAL_ERROR("it->second.length() == prefix_length", DAX_PORT_MAP_DATA_SOURCE);
                    translated.replace(tail, prefix_length, it->second);
                }
            }
        }
    }
    path = std::move(translated);
}

std::string DAX_PORT_MAP_DATA::get_instance_path(const WAPL_INSTANCE& instance) const
{
    std::string path = instance.get_path_str("/", 0, 1);
    translate_port_path(path);
    return path;
}

namespace {

// The cached id of a key, or the looked-up one (inserted); with verification
// on, a cached id is looked up again and must not have changed.
template <typename CACHE, typename LOOKUP, typename NAME_OF>
auto cached_id(CACHE& cache, std::uint32_t key, const char* what, LOOKUP lookup, NAME_OF name_of)
{
    const auto cached = cache.find(key);
    const bool have_cached = cached != cache.end();
    // The usual path: a hit returns without building any name, which is what the cache saves.
    if (have_cached && !DAX_PORT_MAP_DATA::switches().verify_wapl_virsk_port_id_cache) return cached->second;
    std::string name;
    const auto id = lookup(name);
    if (!have_cached) {
        // The id is stored as the lookup returned it, illegal ids included, so a port the modules
        // lack is not searched for again. A check made inside the lookup, such as the one for
        // invalid ports, therefore runs only on a miss or with verification on.
        cache.insert(key, id);
    } else if (cached->second != id) {
        DAX_INTERNAL_ERROR(std::string("virsk ") + what + " id cache mismatch: " + name + " " + name_of(cached->second),
                           DAX_PORT_MAP_DATA_SOURCE);
    }
    return id;
}

} // namespace

// Goes from port key to chip port name to translated path to id, through the cache. A port the
// modules lack gives the illegal id, or an internal error when that switch is on; a key the device
// has no name for is always an error if the lookup runs.
VIRSK_PORT_ID DAX_PORT_MAP_DATA::get_virsk_port_id(std::uint64_t port_key)
{
    if (port_key == ILLEGAL_PORT_KEY) return VIRSK_ILLEGAL_PORT_ID;
    const auto lookup = [&](std::string& name) {
        name = m_device->get_port_name(port_key);
        if (name.empty())
            DAX_INTERNAL_ERROR("No virsk port id found for " + m_device->get_printable_port_name(port_key), DAX_PORT_MAP_DATA_SOURCE);
        translate_port_path(name);
        const VIRSK_PORT_ID id = m_modules->get_virsk_port_id(name);
        if (switches().ie_on_invalid_virsk_port && id == VIRSK_ILLEGAL_PORT_ID)
            DAX_INTERNAL_ERROR("Could not find VIRSK_PORT_ID for port_name " + name + " (from IHC port " +
                                   m_device->get_printable_port_name(port_key) + ")",
                               DAX_PORT_MAP_DATA_SOURCE);
        return id;
    };
    return cached_id(*m_port_id_cache, m_device->get_port_key32(port_key, 1), "port", lookup,
                     [&](VIRSK_PORT_ID id) { return m_modules->get_virsk_port_name(id); });
}

// A plain question with no side effects: it bypasses the cache and answers false where
// get_virsk_port_id would raise an internal error, so map_logical_port can try a port that may not
// exist.
bool DAX_PORT_MAP_DATA::names_virsk_port(std::uint64_t port_key) const
{
    if (port_key == ILLEGAL_PORT_KEY) return false;
    std::string name = m_device->get_port_name(port_key);
    if (name.empty()) return false;
    translate_port_path(name);
    return m_modules->get_virsk_port_id(name) != VIRSK_ILLEGAL_PORT_ID;
}

VIRSK_INSTANCE_ID DAX_PORT_MAP_DATA::get_virsk_instance_id(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& parent)
{
    const auto lookup = [&](std::string& path) {
        path = get_instance_path(instance);
        return m_modules->get_virsk_instance_id(path);
    };
    // The key combines the instance with its parent block. An instance unknown to the modules
    // comes back as the illegal id without an error, and the caller has to test for it.
    return cached_id(*m_instance_id_cache, m_device->get_instance_key(instance.get_id(), parent.get_id()), "instance",
                     lookup, [&](VIRSK_INSTANCE_ID id) { return m_modules->get_virsk_instance_name(id); });
}

// Finds only ports that map_port recorded with a timing mapping. A port known through existence
// alone, or skipped as not mapped, gives ILLEGAL_PORT_KEY.
std::uint64_t DAX_BLOCK_PORT_MAP_DATA::get_timing_key(const KRB_ATOM_LOGICAL_PORT& port) const
{
    const auto found = m_logical_to_physical.find(port);
    return found != m_logical_to_physical.end() ? found->second : ILLEGAL_PORT_KEY;
}

// The reverse map is filled by both kinds of mapping and by the register pairs, and holds the last
// key recorded for an id.
std::uint64_t DAX_BLOCK_PORT_MAP_DATA::get_key_of_id(VIRSK_PORT_ID id) const
{
    const auto found = m_id_to_key.find(id);
    return found != m_id_to_key.end() ? found->second : ILLEGAL_PORT_KEY;
}

// Works atom by atom: terminals, then logical registers, then register pairs, and last the ports
// and pairs to be unregistered. The ports to be preserved follow once, after all atoms, so they
// are marked used in both directions even if no atom maps them.
void DAX_BLOCK_PORT_MAP_DATA::map_atom_ports(VIRSK_DC_NETLIST* netlist, const std::vector<const KRB_ATOM_NODE*>& atoms,
                                             const J4H4_PORT_MAP_DB* db)
{
    DAX_ASSERT(netlist != nullptr, DAX_PORT_MAP_DATA_SOURCE);
    if (db == nullptr) DAX_INTERNAL_ERROR("j4h4_port_map_db != NULL", DAX_PORT_MAP_DATA_SOURCE);
    for (const KRB_ATOM_NODE* atom : atoms) {
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm->get_source() != nullptr && iterm->test_flag_bits(ITERM_TIMING_FLAG))
                map_logical_port(netlist, J4H4_LOGICAL_PORT_FACTORY::create(iterm), db, atom);
        // Outputs are mapped unconditionally, whereas an input needs a source and the timing flag.
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            map_logical_port(netlist, J4H4_LOGICAL_PORT_FACTORY::create(oterm), db, atom);
        const std::uint32_t atom_id = static_cast<std::uint32_t>(atom->get_id());
        for (const KRB_ATOM_LOGICAL_PORT& reg : db->get_logical_registers_for_atom(atom_id))
            map_logical_port(netlist, reg, db, atom);
        // Register pairs are given as physical keys, so they bypass map_port: they get a reverse
        // entry, a used mark and a place in m_register_keys, but no net and no logical port. Clock
        // and data alike are marked with the output flag.
        for (const auto& [clock_key, data_key] : db->get_register_map_range(atom_id)) {
            const VIRSK_PORT_ID clock_id = get_virsk_port_id(clock_key);
            const VIRSK_PORT_ID data_id = get_virsk_port_id(data_key);
            m_id_to_key[clock_id] = clock_key;
            m_id_to_key[data_id] = data_key;
            netlist->set_port_used(clock_id, FLAGS_OUT);
            netlist->set_port_used(data_id, FLAGS_OUT);
            m_register_keys.insert(clock_key);
            m_register_keys.insert(data_key);
        }
        for (const KRB_ATOM_LOGICAL_PORT& port : db->get_unregisters_for_atom(atom_id))
            for (const std::uint64_t key : db->get_physical_ports(port, MAP_TYPE_TIMING))
                netlist->unregister_port(get_virsk_port_id(key));
        for (const auto& [from_key, to_key] : db->get_unregister_map_range(atom_id))
            netlist->unregister_map(get_virsk_port_id(from_key), get_virsk_port_id(to_key));
    }
    for (const VIRSK_PORT_ID id : m_modules->get_all_preserve_port_ids()) netlist->set_port_used(id, FLAGS_BOTH);
}

bool DAX_BLOCK_PORT_MAP_DATA::map_logical_port(VIRSK_DC_NETLIST* netlist, const KRB_ATOM_LOGICAL_PORT& port,
                                               const J4H4_PORT_MAP_DB* db, const KRB_ATOM_NODE* node)
{
    if (db == nullptr) DAX_INTERNAL_ERROR("j4h4_port_map_db != NULL", DAX_PORT_MAP_DATA_SOURCE);
    const DAX_PORT_MAP_SWITCHES& s = switches();
    if (s.dump_port_map_msgs) trace_port("PORT MAPPING EXISTENCE", port, node, nullptr);
    const J4H4_PORT_MAP_DB::PHYSICAL_PORTS& mapped = db->get_physical_ports(port, MAP_TYPE_TIMING);
    // A copy, because the carry handling below rewrites the list and the database's own set must
    // stay as it is.
    std::vector<std::uint64_t> timing(mapped.begin(), mapped.end());
    const J4H4_PORT_MAP_DB::PHYSICAL_PORTS& existence = db->get_physical_ports(port, MAP_TYPE_EXISTENCE);
    bool map_existence = true;
    if (s.enable_carry_skip_port_mapping_hacks) {
        if (timing.size() == 1 && existence.size() == 1 && port.port == carry_out_symbol()) {
            // Only onto a port the block netlist has: a block that names no
            // port of its own for the carry output (a LAB whose cells chain
            // from one to the next) keeps the cell's, which times the link,
            // and has no block port to map.
            if (names_virsk_port(existence[0])) timing.assign(existence.begin(), existence.end());
            else map_existence = false;
        } else if (timing.size() == 1 && existence.empty() && port.port == carry_in_symbol()) {
            // The carry-in of the top half skips to the bottom half's.
            static const std::string top_out = "/xtophalf/xale4/xlut:ncout";
            const std::string name = m_device->get_printable_port_name(timing[0]);
            if (name.size() > top_out.size() && name.compare(name.size() - top_out.size(), top_out.size(), top_out) == 0) {
                // For example "a/xtophalf/xale4/xlut:ncout" is replaced by
                // "a/xbothalf/xale0/xlut:cin". The size test above demands something in front of
                // the suffix, and a chip without the new port is an internal error.
                timing[0] = m_device->find_port_key(name.substr(0, name.size() - top_out.size()) +
                                                    "/xbothalf/xale0/xlut:cin");
                if (timing[0] == ILLEGAL_PORT_KEY) DAX_INTERNAL_ERROR("timing_ports[0] != IHC_ILLEGAL_PORT_ID", DAX_PORT_MAP_DATA_SOURCE);
            }
        }
    }
    // A register the routing's pipelining placed (a location index below -1)
    // also maps its timing ports for existence.
    const auto location = node != nullptr ? static_cast<std::int32_t>(node->get_location_index()) : -1;
    const bool pipelined = location < -1 && HEP_ATOM_UTIL::is_utpl_marked_reg(node);
    // Timing goes first because map_port accepts an existence mapping only for a port that already
    // has a timing one, apart from a few atom kinds. For a pipelined register the same key is
    // mapped twice in a row for that reason.
    for (const std::uint64_t key : timing) {
        map_port(netlist, port, get_virsk_port_id(key), MAP_TYPE_TIMING, node, key);
        if (pipelined) map_port(netlist, port, get_virsk_port_id(key), MAP_TYPE_EXISTENCE, node, key);
    }
    if (map_existence)
        for (const std::uint64_t key : existence)
            map_port(netlist, port, get_virsk_port_id(key), MAP_TYPE_EXISTENCE, node, key);
    // True if the database knows the port in either way, whether or not map_port went on to record
    // it.
    return !timing.empty() || !existence.empty();
}

void DAX_BLOCK_PORT_MAP_DATA::map_port(VIRSK_DC_NETLIST* netlist, const KRB_ATOM_LOGICAL_PORT& port, VIRSK_PORT_ID id,
                                       int map_type, const KRB_ATOM_NODE* node, std::uint64_t key)
{
    // Comes before any bookkeeping, so such a port leaves no reverse entry, net or used mark.
    if (port.not_mapped != 0) return;
    if (switches().dump_port_map_msgs) {
        const std::string physical = m_device->get_printable_port_name(key);
        trace_port("PHYSICAL PORT MAPPING", port, node, &physical);
    }
    m_id_to_key[id] = key;
    std::uint32_t flags = FLAGS_BOTH;
    // Netlists of the families in MZ_FAMILIES get both directions marked. For other families the
    // port's namespace decides, and whatever is not an input port, registers included, counts as
    // an output.
    if (!is_mz_family(m_block->family))
        flags = port.port.get_namespace().value() == DB_INPUT_PORT_TYPE_NAMESPACE::value ? FLAGS_IN : FLAGS_OUT;

    const auto mapped = m_logical_to_physical.find(port);
    if (mapped != m_logical_to_physical.end()) {
        // Mapping the same port to the same key again is harmless and adds no second entry to the
        // net. A second timing key is an error, since get_timing_key can return only one; an
        // existence key may differ.
        if (map_type == MAP_TYPE_TIMING && mapped->second != key)
            DAX_INTERNAL_ERROR("Port " + port_text(port) + " is being mapped to more than one unique physical port",
                               DAX_PORT_MAP_DATA_SOURCE);
        netlist->set_port_used(id, flags);
        if (map_type == MAP_TYPE_EXISTENCE) {
            const auto [it, inserted] = m_existence.try_emplace(key, EXISTENCE{port, node});
            // When several logical ports share a physical one, the smallest stays, so the entry
            // does not depend on the order in which atoms are visited: A and B with A < B leave A
            // either way.
            if (!inserted && port < it->second.logical_port) it->second = EXISTENCE{port, node};
        }
        return;
    }
    // These ports keep their reverse entry from above, but they get no net and are not marked as
    // used in the netlist.
    if (map_type == MAP_TYPE_EXISTENCE && may_lack_timing_mapping(node)) return;
    // From here on the port is new, and only a timing mapping may introduce it; any other
    // existence mapping without one is an error.
    if (map_type != MAP_TYPE_TIMING) DAX_INTERNAL_ERROR("port_map_type == J4H4_PORT_MAP_TYPE_TIMING", DAX_PORT_MAP_DATA_SOURCE);
    // Several logical ports may collect in one net, as nets are keyed by the physical port.
    NET& net = m_nets[key];
    net.key = key;
    m_logical_to_physical.emplace(port, key);
    net.logical_ports.push_back(port);
    netlist->set_port_used(id, flags);
}

// Extends the net only. The port is not entered in m_logical_to_physical, so get_timing_key does
// not find it through this call, and a port added twice is listed twice.
void DAX_BLOCK_PORT_MAP_DATA::add_timing_record(std::uint64_t key, const KRB_ATOM_LOGICAL_PORT& port)
{
    NET& net = m_nets[key];
    net.key = key;
    net.logical_ports.push_back(port);
}

void DAX_BLOCK_PORT_MAP_DATA::set_top_level_entry(std::uint64_t key, const KRB_ATOM_LOGICAL_PORT& port,
                                                  const KRB_ATOM_NODE* node)
{
    // Replaces an existing entry outright, unlike map_port, which keeps the smaller logical port.
    // A later existence mapping through map_port can still displace this one if its port is
    // smaller.
    m_existence[key] = EXISTENCE{port, node};
}
