// Reading design snapshots: the whole file (load), the routing of another
// snapshot (load_only_routing), added atoms, atom-name lists, and the fake
// drivers that stand in for sources a partial snapshot does not hold.
//
// The file is hostile input: every value is checked before use, numbers
// against the field they go to, names against the device and the design;
// configuration instances nest at most DAX_SNAPSHOT_MAX_INSTANCE_DEPTH deep.
#include "vrl/dax/dax_design_snapshot.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_hep/hep_atom_netlist_subgraph_import_export.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_test_utils.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "h/json/json_elements.h"
#include "h/json/json_reader.h"
#include "h/veltrim_name_limit.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_put/put_hand_off.h"
#include "koj_piwe/piwe.h"
#include "koj_piwe/piwe_pwr_tile.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp_haz/molp_haz_emulator.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_design_snapshot_support.h"
#include "vrl/dax/dax_json_parser.h"
#include "vrl/dax/dax_snapshot_keyword.h"

#include <boost/lexical_cast.hpp>
#include <tbb/task_group.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <istream>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

namespace {

// Fills a design object from JSON in one forward pass, acting on each key as it is met, so the
// order of keys matters: "part" builds the environment that atoms, configuration bits and networks
// then go into. Atoms are entered in m_atom_name_map, and inputs whose source is not yet known
// wait in m_pending_sources, from which later partial loads and the fake drivers work. Bad values
// raise faults, to which with_line_faults adds the line. Meanwhile a background task group may
// warm up the routing emulator; it has to be waited for before the device changes.
const char* const DAX_DESIGN_SNAPSHOT_LOAD_SOURCE = "vrl/dax/dax_design_snapshot";
using RE_NETWORK = KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK;

// Atom types whose atoms get a fresh id, and the type whose inputs are
// left unconnected.
constexpr int ATOM_TYPE_FRESH_ID_A = 309;
constexpr int ATOM_TYPE_FRESH_ID_B = 420;
// Shares its number with ATOM_TYPE_FRESH_ID_A, so an atom of this type gets a fresh id when it is
// made and later has its recorded sources dropped in load_atom_netlist instead of connected.
constexpr int ATOM_TYPE_UNCONNECTED = 309;
// The fake drivers' output: port type and usage.
constexpr int FAKE_DRIVER_OUTPUT = 116;
constexpr int FAKE_DRIVER_BIT = 4;
// Layers a file may name.
constexpr int MAX_LAYER = 15;
// The largest value a std::int16_t holds. The j4h4 coordinates are narrowed to that type after the
// range check, so a larger bound here would let a value change in the cast.
constexpr std::int64_t MAX_COORDINATE = 32767;
// This is 100 V in either direction; read_voltages divides by 1000.0 before it hands the value on.
constexpr std::int64_t MAX_MILLIVOLTS = 100000;

DAX_SNAPSHOT_KEYWORD code_of(const std::string& keyword) { return dax_snapshot_keyword_code(keyword); }

// ---- background preload of the routing emulator ------------------------------

// Runs preloads on oneTBB's threads. oneTBB hands a task to its thread
// inside libtbb.so, which ThreadSanitizer does not see into, and it builds
// the task (a copy of the closure given to run) after any point where we
// could say so. So a task waits in a queue of the group, and the closure
// holds only the group: everything the body reads (the group itself, the
// queued task, what the caller did before) is written before the hand-off
// is marked, right before the spawn. The queue's mutex orders concurrent
// preloads, and each run before a wait.
class PRELOAD_GROUP {
public:
    ~PRELOAD_GROUP()
    {
        // Bodies that have not begun are dropped, while one already running is finished. The wait
        // has to follow the cancel, since oneTBB wants a task group waited for before it is
        // destroyed.
        m_group.cancel();
        m_group.wait();
    }
    // Queues the task and spawns one body, which takes whatever task is oldest by then, not
    // necessarily this one. The push must precede feed and feed must precede the spawn, or a body
    // could start before the hand-off it relies on was marked.
    void run(std::function<void()> task)
    {
        {
            // The lock covers the push alone and is released before the spawn, so a body that
            // starts at once is not held up by this thread.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back(std::move(task));
        }
        PUT_PARALLEL_HAND_OFF::feed(&m_pending);
        m_group.run([this] {
            const PUT_PARALLEL_HAND_OFF::BODY hand_off(&m_pending);
            run_next();
        });
    }
    void wait()
    {
        // The group is waited for without the lock. Bodies need m_mutex to fetch their task and
        // again to finish, so holding it across this wait would block them and the wait would not
        // end.
        m_group.wait();
        // Takes up what the finished preloads did.
        const std::lock_guard<std::mutex> lock(m_mutex);
    }

private:
    // One body of the group: runs the oldest queued task (each run queues
    // one task and spawns one body; a cancelled body leaves its task to the
    // queue's destructor).
    void run_next()
    {
        {
            // The task lives in this inner block so that its closure is destroyed before the last
            // lock below is taken; what that destruction touches is then handed to wait() as well.
            std::function<void()> task;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (m_pending.empty()) return;
                // Moved out under the lock but run after the lock is released, so a long preload
                // does not hold up run() or another body.
                task = std::move(m_pending.front());
                m_pending.pop_front();
            }
            // Only a warm-up: what fails here the load meets again, and
            // reports, when it does the work itself. Nothing is left for
            // the wait to throw.
            try {
                task();
            } catch (...) {
            }
        }
        // Hands what the task did to wait().
        const std::lock_guard<std::mutex> lock(m_mutex);
    }

    std::mutex m_mutex;
    // Holds the oldest task at the front and is pushed and popped under m_mutex. Its address also
    // joins feed in run() with BODY in the spawned closure, so both must name this same object.
    std::deque<std::function<void()>> m_pending;
    tbb::task_group m_group; // last: its wait in the destructor comes first
};

// A function-local static is built on the first call, and C++ guarantees that only one thread
// builds it. Its destructor runs at program exit and cancels and waits for what is left.
PRELOAD_GROUP& preload_group()
{
    static PRELOAD_GROUP group;
    return group;
}

// The device is looked up inside the task, when a body gets to it, not when this function is
// called. The current device therefore has to stay in place until the group has been waited for.
void start_preload()
{
    preload_group().run([] {
        std::shared_ptr<MOLP_HAZ::EMULATOR> emulator =
            MOLP_HAZ::EMULATOR::obtain(YUST_UTILITY::get_current_device(), false);
        emulator.reset();
    });
}

// ---- faults ----------------------------------------------------------------------

// Runs a read; every fault it raises leaves as an internal error whose text
// names the line where the parser stood.
template <typename FN>
auto with_line_faults(JSON_PARSER& parser, FN&& read) -> decltype(read())
{
    // The handlers return no value, so this function counts on dax_snapshot_fail to throw. What
    // one handler throws is not caught by the handlers next to it but goes straight to the caller.
    try {
        return read();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        if (e.condition().rfind("line ", 0) == 0) throw;
        dax_snapshot_fail(parser, e.condition());
    } catch (const boost::bad_lexical_cast&) {
        dax_snapshot_fail(parser, "number does not fit its field");
    } catch (const json::Exception& e) {
        dax_snapshot_fail(parser, e.what());
    } catch (const std::invalid_argument& e) {
        dax_snapshot_fail(parser, e.what());
    }
}

std::string quote_text(const std::string& text) { return "\"" + veltrim_cut_text(text) + "\""; }

// ---- reading networks ------------------------------------------------------------

void load_network(JSON_PARSER& parser, RE_NETWORK& network)
{
    // Two passes are needed because a node may name a parent that stands later in the array. The
    // first appends each node as a root and notes its id, the second moves nodes under their
    // parents, and a walk from the roots then proves that each node can be reached.
    const MOLP_ROUTE_INFO* route_info = dax_snapshot_route_info();
    if (route_info == nullptr) dax_snapshot_fail(parser, "the part has no routing graph");
    auto resolve = [&](const std::string& name) {
        const MOLP_GID gid = route_info->get_gid_by_name(name);
        if (gid == MOLP_ILLEGAL_GID) dax_snapshot_fail(parser, "Unknown RE GID " + veltrim_cut_text(name));
        // The illegal id is tested before the mask, which would change it. Clearing the top bit
        // keeps the int from being negative, so that -1 stays free to mean "not given";
        // 0x80000005, for example, becomes 5.
        return static_cast<int>(gid & 0x7fffffffu);
    };
    std::vector<int> nodes;
    std::vector<int> parents;  // parent id per node, -1 for none
    // Leads from a resource id to its node index, for this array alone. If an id occurs twice,
    // both nodes are kept, but children go to the later one, whose entry overwrites the earlier.
    std::unordered_map<int, int> id_map;
    if (dax_snapshot_open_array(parser)) {
        for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) {
            int data = -1, parent = -1;
            for (JSON_OBJECT_READER node(parser); !node.done(); node.next()) {
                if (node.keyword() == "data") data = resolve(dax_snapshot_read_string(parser));
                else if (node.keyword() == "parent") parent = resolve(dax_snapshot_read_string(parser));
                else parser.skip_value();
            }
            dax_snapshot_check(parser, data != -1, "data != -1");
            const int index = network.append_root(data);
            nodes.push_back(index);
            parents.push_back(parent);
            id_map[data] = index;
        }
    }
    // nodes and parents were pushed together, so the same position in both speaks of the same
    // node. Nodes without a parent stay roots.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (parents[i] == -1) continue;
        const auto it = id_map.find(parents[i]);
        // The parent has to be in the same array. A node that an earlier array put into this
        // network is not in id_map and so is not accepted as a parent.
        dax_snapshot_check(parser, it != id_map.end(), "it != id_map.end()");
        const int node = nodes[i];
        const int parent = it->second;
        // A node that names itself as its parent stays where it is, since hanging it under itself
        // would cut it off from the roots. One already under the right parent needs no move.
        if (parent == node || network.parent(node) == parent) continue;
        // The node must leave its present place, at first the list of roots, before it is added
        // under the parent; otherwise it would be linked in two places.
        network.unlink(node);
        network.append_child_node(parent, node);
    }
    // Parents that name each other in a ring leave nodes no root reaches.
    std::size_t reached = 0;
    std::vector<int> pending;
    for (int root = network.first_root(); root != RE_NETWORK::NONE; root = network.next_sibling(root))
        pending.push_back(root);
    // Counts the nodes that can be reached from the roots. If A names B and B names A, both have
    // left the roots, so 0 of 2 nodes are reached. The bound on reached ends the walk even if
    // links were to lead back to a visited node.
    while (!pending.empty() && reached <= network.num_nodes()) {
        const int at = pending.back();
        pending.pop_back();
        ++reached;
        for (int child = network.first_child(at); child != RE_NETWORK::NONE; child = network.next_sibling(child))
            pending.push_back(child);
    }
    if (reached != network.num_nodes()) {
        // Emptied before the fault is raised, so that no unreachable nodes stay behind. This also
        // removes what an earlier array put into the same network.
        network.clear();
        dax_snapshot_fail(parser, "network nodes whose parents form a cycle");
    }
}

// Adds to the set without emptying it, so a repeated key accumulates and a repeated name counts
// once. Unlike load_network, it keeps the id whole, with its top bit.
void read_gou_set(JSON_PARSER& parser, VEK_HASH_SET_LITE<std::uint32_t>& gou_set)
{
    const MOLP_ROUTE_INFO* route_info = dax_snapshot_route_info();
    if (route_info == nullptr) dax_snapshot_fail(parser, "the part has no routing graph");
    if (!dax_snapshot_open_array(parser)) return;
    for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) {
        const std::string name = dax_snapshot_read_string(parser);
        const MOLP_GID gid = route_info->get_gid_by_name(name);
        if (gid == MOLP_ILLEGAL_GID) dax_snapshot_fail(parser, "Unknown RE GID " + veltrim_cut_text(name));
        gou_set.insert(gid);
    }
}

// ---- reading configuration instances -----------------------------------------------

WAPL_CHIP* chip_of_layer(JSON_PARSER& parser, WAPL_DB_MANAGER* manager, const WAPL_DEVICE* device, int layer)
{
    if (manager == nullptr || device == nullptr) dax_snapshot_fail(parser, "the part has no configuration-bit model");
    // create_chip is not told a layer, so chips are added until the wanted one exists: with only
    // layer 0 present, a request for layer 2 calls it twice if each new chip takes the next layer.
    // The loop ends with that chip or with a null, which is raised as a fault. Callers limit the
    // layer to MAX_LAYER.
    while (manager->get_chip(layer) == nullptr) {
        if (manager->create_chip(device) == nullptr) dax_snapshot_fail(parser, "no chip for layer " + std::to_string(layer));
    }
    return manager->get_chip(layer);
}

// Lets only '0' and '1' through. The caller hands the text on as a C string, where an embedded
// null character would otherwise cut the vector short unnoticed. An empty text passes.
std::string bit_string(JSON_PARSER& parser)
{
    std::string text = dax_snapshot_read_string(parser);
    for (char c : text) {
        if (c != '0' && c != '1') dax_snapshot_fail(parser, "Invalid character seen in VEK_BOOL_VECTOR::operator =");
    }
    return text;
}

// Reads the rest of an instance object whose "name" is the current key.
void read_instance(JSON_PARSER& parser, JSON_OBJECT_READER& object, WAPL_CHIP* chip, int parent, int depth)
{
    // A chip's top instance has depth 0 and each level of "children" adds one. An instance at
    // exactly the limit is read, one level deeper is refused. Testing this before anything else
    // bounds the recursion, and with it the stack, whatever the file holds.
    if (depth > DAX_SNAPSHOT_MAX_INSTANCE_DEPTH) dax_snapshot_fail(parser, "configuration instances nest too deeply");
    // The name has to be the first key because the other keys act at once on the instance it
    // selects; nothing is put aside to be applied later.
    dax_snapshot_check(parser, !object.done() && object.keyword() == "name", "parser.keyword() == \"name\"");
    const WAPL_DEVICE* device = chip->get_device();
    const std::string name = dax_snapshot_read_string(parser);
    // The name is looked up among the children of the given parent only, so an instance is
    // identified by its path from the root and not by its name alone.
    const int id = device->get_tree().get_child(parent, wapl_symbol(name));
    if (id == WAPL_TREE::INVALID) dax_snapshot_fail(parser, "unknown configuration instance " + quote_text(name));
    const WAPL_INSTANCE instance = chip->get_instance(id);
    // Settings go to the chip as they are read. A fault further on in the file does not take back
    // those already made.
    for (object.next(); !object.done(); object.next()) {
        const std::string& key = object.keyword();
        if (key == "bitvec") {
            for (JSON_OBJECT_READER bits(parser); !bits.done(); bits.next()) {
                const BLIX attribute = wapl_symbol(bits.keyword());
                VEK_BOOL_VECTOR vector;
                vector = bit_string(parser).c_str();
                instance.set_bitvec(attribute, vector);
            }
        } else if (key == "custom") {
            for (JSON_OBJECT_READER custom(parser); !custom.done(); custom.next()) {
                const BLIX attribute = wapl_symbol(custom.keyword());
                instance.set_symbol(attribute, wapl_symbol(dax_snapshot_read_string(parser)));
            }
        } else if (key == "children") {
            // With no array to read, continue still runs object.next(), so the reader moves on to
            // the following key.
            if (!dax_snapshot_open_array(parser)) continue;
            for (JSON_ARRAY_READER children(parser); !children.done(); children.next()) {
                // The reader is opened here and passed down because read_instance expects one that
                // already stands on "name". That lets read_wapl_chip use the same function after
                // it has taken an optional "layer_id" from the entry.
                JSON_OBJECT_READER child(parser);
                read_instance(parser, child, chip, id, depth + 1);
            }
        } else if (key == "rpi") {
            for (JSON_OBJECT_READER rpi(parser); !rpi.done(); rpi.next()) {
                // The bit is looked up for this instance id, and a negative answer means the
                // instance has no such bit. Testing it before the value is read keeps a bad index
                // away from set_rpi_bit.
                const int bit = device->get_rpi_bit(id, wapl_symbol(rpi.keyword()));
                if (bit < 0) dax_snapshot_fail(parser, "unknown rpi bit " + quote_text(rpi.keyword()));
                chip->get_rpi(id).set_rpi_bit(bit, dax_snapshot_read_bool(parser), false);
            }
        } else {
            dax_snapshot_fail(parser, "keyword not supported in a configuration instance: " + quote_text(key));
        }
    }
}

// Reads one top instance per array element. "layer_id" may be left out, which means layer 0, but
// if present it must be the first key: further on it would reach read_instance, which knows no
// such key and refuses it.
void read_wapl_chip(JSON_PARSER& parser, WAPL_DB_MANAGER* manager, const WAPL_DEVICE* device)
{
    if (!dax_snapshot_open_array(parser)) return;
    for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) {
        JSON_OBJECT_READER entry(parser);
        int layer = 0;
        if (!entry.done() && entry.keyword() == "layer_id") {
            layer = dax_snapshot_read_int_in(parser, "layer_id", 0, MAX_LAYER);
            entry.next();
        }
        read_instance(parser, entry, chip_of_layer(parser, manager, device, layer), WAPL_TREE::ROOT, 0);
    }
}

// ---- voltages and tiles ------------------------------------------------------------

void read_voltages(JSON_PARSER& parser, KRB_CHIP_DB_ENTRY* chip)
{
    if (!dax_snapshot_open_array(parser)) return;
    for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) {
        // The -1 marks a supply or region that the entry did not name, which the check below
        // refuses. The other two have working defaults: bank 0 and a voltage of 0.
        int supply = -1, region = -1, bank = 0, millivolts = 0;
        for (JSON_OBJECT_READER object(parser); !object.done(); object.next()) {
            const std::string& key = object.keyword();
            if (key == "power_supply") {
                const std::string text = dax_snapshot_read_string(parser);
                supply = piwe_get_dev_power_supply_enum_by_string(text.c_str());
                if (supply == DEV_POWER_SUPPLY_INVALID) dax_snapshot_fail(parser, "unknown power supply " + quote_text(text));
            } else if (key == "power_region") {
                const std::string text = dax_snapshot_read_string(parser);
                region = piwe_get_dev_power_region_enum_by_string(text.c_str());
                if (region == DEV_POWER_REGION_INVALID) dax_snapshot_fail(parser, "unknown power region " + quote_text(text));
            } else if (key == "bank") {
                bank = dax_snapshot_read_int_in(parser, "bank", -1, 65535);
            } else if (key == "voltage") {
                millivolts = dax_snapshot_read_int_in(parser, "voltage", -MAX_MILLIVOLTS, MAX_MILLIVOLTS);
            } else {
                dax_snapshot_fail(parser, "keyword not supported in a voltage: " + quote_text(key));
            }
        }
        dax_snapshot_check(parser, supply != -1 && region != -1, "a voltage needs \"power_supply\" and \"power_region\"");
        // The file counts in millivolts, so 850 is set as 0.85. The divisor has to be floating
        // point; 850 / 1000 in integers would give 0.
        chip->set_power_region_voltage(supply, region, millivolts / 1000.0, bank);
    }
}

void read_tiles(JSON_PARSER& parser, KRB_CHIP_DB_ENTRY* chip)
{
    if (!dax_snapshot_open_array(parser)) return;
    MOLP_DIE_INFO* die = dax_snapshot_molp_die();
    const int num_tiles = die != nullptr ? die->get_num_tiles() : 0;
    for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) {
        int tile = -1;
        KRB_PWR_TILE_SETTING_ENUM setting = KRB_PWR_TILE_SETTING_INVALID;
        for (JSON_OBJECT_READER object(parser); !object.done(); object.next()) {
            const std::string& key = object.keyword();
            if (key == "id") {
                // With 8 tiles the ids run from 0 to 7. With none the upper bound is max(0 - 1, 0)
                // = 0, so id 0 would pass the range check; the separate test on num_tiles refuses
                // it.
                tile = dax_snapshot_read_int_in(parser, "a tile id", 0, std::max(num_tiles - 1, 0));
                if (num_tiles == 0) dax_snapshot_fail(parser, "the part has no power tiles");
            } else if (key == "hslp") {
                const std::string text = dax_snapshot_read_string(parser);
                setting = piwe_get_krb_pwr_tile_setting_enum_by_string(text.c_str());
                if (setting == KRB_PWR_TILE_SETTING_INVALID) dax_snapshot_fail(parser, "unknown tile setting " + quote_text(text));
            } else {
                dax_snapshot_fail(parser, "keyword not supported in a tile: " + quote_text(key));
            }
        }
        dax_snapshot_check(parser, tile != -1, "a tile needs \"id\"");
        // A tile without "hslp" has its id checked but changes nothing, and it does not cause the
        // setting info to be created.
        if (setting == KRB_PWR_TILE_SETTING_INVALID) continue;
        KRB_PWR_TILE_SETTING_INFO* info = chip->init_pwr_tile_setting_info_if_needed(num_tiles);
        // A global setting takes precedence: once there is one, the settings of single tiles are
        // passed over without a message.
        if (info->get_global_setting() != KRB_PWR_TILE_SETTING_INVALID) continue;
        // Naming the setting a constrained tile already has is accepted; only a different one is a
        // fault.
        if (info->is_tile_constrained(tile) && info->get_tile_setting(tile) != setting)
            dax_snapshot_fail(parser, "Can't change the setting of a constrained tile");
        info->set_tile_setting(tile, setting);
    }
}

} // namespace

// ---- the top-level object ------------------------------------------------------------

std::string DAX_DESIGN_SNAPSHOT::describe_load_fault(const std::string& condition)
{
    // The left side holds condition texts as the checks raise them, the right side what a user is
    // told. The comparison is exact over the whole text, so a text changed in a check has to be
    // changed here too, or the raw condition is shown.
    static const std::pair<const char*, const char*> WORDS[] = {
        {"m_pos <= m_end", "the file ends inside a value"},
        {"m_atom_name_map.find(name) == m_atom_name_map.end()", "an atom name is used twice"},
        {"iusage == iterm->get_any_usage_as()", "an input terminal's usage does not match its type"},
        {"ousage == oterm->get_any_usage_as()", "an output terminal's usage does not match its type"},
        {"data != -1", "a network node has no \"data\""},
        {"it != id_map.end()", "a network node's \"parent\" is no node of the network"},
        {"!m_timing_models.empty()", "\"voltage\" or \"temperature\" comes before any \"timing_model\""},
        {"m_timing_models.front().is_valid_for_part(chip_entry->get_part_enum())",
         "the configuration bits need a \"timing_model\" of the part first"},
        {"parser.keyword() == \"name\"", "a configuration instance does not begin with \"name\""},
        {"wedge_parser.keyword() == \"label\"", "a wedge does not begin with \"label\""},
        {"register_parser.keyword() == \"id\"", "a register does not begin with \"id\""},
        {"clock != IHC_ILLEGAL_PORT_ID", "a register's clock port is unknown"},
        {"data != IHC_ILLEGAL_PORT_ID", "a register's data port is unknown"},
    };
    std::string prefix;
    std::string text = condition;
    if (text.rfind("line ", 0) == 0) {
        const std::string::size_type colon = text.find(": ");
        if (colon != std::string::npos) {
            prefix = text.substr(0, colon + 2);
            text.erase(0, colon + 2);
        }
    }
    for (const auto& [raw, words] : WORDS)
        if (text == raw) return prefix + words;
    // A condition the table does not hold is returned whole, with its line prefix.
    return condition;
}

bool DAX_DESIGN_SNAPSHOT::load(const std::string& path)
{
    dax_debug_printf("JSON parser starting");
    // The parser reads directly from the mapped bytes, so the file is declared before it and must
    // outlive it. An empty file gives false, whereas faulty content is raised.
    JSON_MAPPED_FILE file(path);
    if (file.get_size() == 0) return false;
    JSON_PARSER parser(file.begin(), file.end());
    return with_line_faults(parser, [&] { return read_top_level(parser, path); });
}

bool DAX_DESIGN_SNAPSHOT::read_top_level(JSON_PARSER& parser, const std::string& /*path*/)
{
    // m_chip_entry is set by "part", and so are the network pointers, the manager and the device
    // that the other cases use. Without this test, a file that puts its keys in another order
    // would have them work on null pointers.
    auto need_environment = [&](const std::string& key) {
        if (m_chip_entry == nullptr) dax_snapshot_fail(parser, "\"part\" must come before " + quote_text(key));
    };
    for (JSON_OBJECT_READER top(parser); !top.done(); top.next()) {
        const std::string key = top.keyword();
        dax_debug_printf("JSON parser top-level keyword: %s", key.c_str());
        switch (code_of(key)) {
        case DAX_KW_PART: {
            std::string part = dax_snapshot_read_string(parser);
            // The file's value is read even when it is overridden, since the parser has to get
            // past it. The checks below then apply to the part really used.
            if (m_override_part) part = *m_override_part;
            // One object builds its environment once. This refuses both two "part" keys in a file
            // and a second file with a "part" loaded into the same object.
            if (m_owns_environment) dax_snapshot_fail(parser, "a second \"part\"");
            if (!kolv_exists_dev_part_enum_by_string(part.c_str())) dax_snapshot_fail(parser, "unknown part " + quote_text(part));
            // A preload still reading the device it started on must end
            // before that device can go.
            dax_design_snapshot_wait_for_preload();
            zof_destroy_fake_fitter_environment();
            m_facade = zof_create_fake_fitter_environment(part, nullptr);
            if (m_facade == nullptr) dax_snapshot_fail(parser, "unknown part " + quote_text(part));
            // Noted as soon as the facade exists and before the steps below that can raise, so the
            // ownership is on record even if one of them fails.
            m_owns_environment = true;
            if (dax_snapshot_switches().preload_haz) start_preload();
            // A loaded design has no timing requirements of its own: the
            // facade gets their section, empty, where the timing code looks.
            if (ZAL_NAMESPACE* cap_inst = m_facade->get_cap_inst()) {
                cap_inst->create_subsection(WOB_SECTION_TYPE_DEFAULT_TIMING_REQUIREMENTS, "");
                if (cap_inst->find_section(WOB_SECTION_TYPE_DEFAULT_TIMING_REQUIREMENTS) == nullptr)
                    DAX_INTERNAL_ERROR("cap_inst->find_section(WOB_SECTION_TYPE_DEFAULT_TIMING_REQUIREMENTS)", DAX_DESIGN_SNAPSHOT_LOAD_SOURCE);
            }
            m_chip_entry = m_utils->create_fitter_environment(m_facade);
            if (m_chip_entry == nullptr) dax_snapshot_fail(parser, "no chip entry for part " + quote_text(part));
            // These pointers lead to the chip entry's own networks, which load_network later fills
            // in place.
            m_re_networks.m_crf_network = m_chip_entry->get_crf_re_network();
            m_re_networks.m_fcd_network = m_chip_entry->get_fcd_re_network();
            m_re_networks.m_blc_network = m_chip_entry->get_blc_re_network();
            // The new manager frees the chips of the old one: no bundle may keep them.
            WAPL_BUNDLE_SINGLETON::destroy_instance();
            m_load_manager = WAPL_DB_MANAGER::create_instance("test_instance");
            m_load_device = WAPL_DEVICE::get_device(m_facade->get_part_name());
            break;
        }
        case DAX_KW_TIMING_MODEL: {
            need_environment(key);
            std::string name = dax_snapshot_read_string(parser);
            // The override replaces each name the file gives, not the number of models: three
            // "timing_model" keys still make three entries.
            if (m_override_timing_model) name = *m_override_timing_model;
            dat_timing_models id = DAT_INVALID_MODEL;
            if (name == "slow") id = DAT_SLOW_MODEL;
            else if (name == "fast") id = DAT_FAST_MODEL;
            else if (name == "fastest_slow") id = DAT_FASTEST_SLOW_MODEL;
            else if (name == "typical") id = DAT_TYPICAL_MODEL;
            else dax_snapshot_fail(parser, "Unknown DAT_TIMING_MODEL string " + quote_text(name));
            ROZ_TIMING_MODEL model;
            model.set_family_speed_and_type(m_facade->get_part_name(), id);
            m_timing_models.push_back(model);
            break;
        }
        case DAX_KW_VOLTAGE:
        case DAX_KW_TEMPERATURE: {
            // Both keys apply to the model read last. With slow, voltage 850, fast, voltage 900 in
            // that order, slow gets 850 and fast gets 900, so a value before the first model has
            // nothing to go to.
            dax_snapshot_check(parser, !m_timing_models.empty(), "!m_timing_models.empty()");
            int value = dax_snapshot_read_int(parser, key.c_str());
            const bool voltage = code_of(key) == DAX_KW_VOLTAGE;
            // The part override decides here: when a part is overridden, voltage and temperature
            // come from the override members too, and the file's number is read only to move the
            // parser on.
            if (m_override_part) value = voltage ? m_override_voltage : m_override_temperature;
            if (voltage) m_timing_models.back().set_voltage(value);
            else m_timing_models.back().set_temperature(value);
            break;
        }
        case DAX_KW_INVOKE_MODE:
            m_invoke_mode = DAX_DELAY_ANNOTATOR::get_invoke_mode_enum(dax_snapshot_read_string(parser));
            break;
        case DAX_KW_STORE_POWER_INFO: m_store_power_info = dax_snapshot_read_bool(parser); break;
        case DAX_KW_RETIMER_MODE: m_retimer_mode = dax_snapshot_read_bool(parser); break;
        case DAX_KW_ATOMS:
            need_environment(key);
            // Starts the table of original ids afresh for this netlist. load_added_atom_list calls
            // load_atom_netlist directly, without this step, and so adds to the table that is
            // there.
            dax_snapshot_original_atom_ids() = VEK_HASH_LITE<int, int>();
            load_atom_netlist(parser, m_chip_entry, m_load_manager, m_load_device);
            break;
        case DAX_KW_WAPL_CHIP:
            need_environment(key);
            read_wapl_chip(parser, m_load_manager, m_load_device);
            break;
        case DAX_KW_CRF_NETWORK: need_environment(key); load_network(parser, *m_re_networks.m_crf_network); break;
        case DAX_KW_BLC_NETWORK: need_environment(key); load_network(parser, *m_re_networks.m_blc_network); break;
        case DAX_KW_FCD_NETWORK: need_environment(key); load_network(parser, *m_re_networks.m_fcd_network); break;
        case DAX_KW_USE_GOU_SET:
            need_environment(key);
            read_gou_set(parser, m_gou_set);
            // Set only when the file has this key. It points at a member, so it holds no longer
            // than this object lives.
            m_re_networks.m_fast_delay_data_re_gids = &m_gou_set;
            break;
        case DAX_KW_POWER_SUPPLY_VOLTAGES: need_environment(key); read_voltages(parser, m_chip_entry); break;
        case DAX_KW_TILES: need_environment(key); read_tiles(parser, m_chip_entry); break;
        case DAX_KW_WEDGE: {
            need_environment(key);
            JSON_OBJECT_READER wedge_parser(parser);
            // The label has to come first because it selects the wedge into which the networks
            // after it are read.
            dax_snapshot_check(parser, !wedge_parser.done() && wedge_parser.keyword() == "label",
                               "wedge_parser.keyword() == \"label\"");
            const std::string label = dax_snapshot_read_string(parser);
            // A new label gets an empty slot, which the next line fills; a label seen before gives
            // its wedge back, so several "wedge" objects can add to the same one.
            std::shared_ptr<DAX_SNAPSHOT_WEDGE>& wedge = m_wedges[label];
            if (!wedge) wedge = std::make_shared<DAX_SNAPSHOT_WEDGE>();
            for (wedge_parser.next(); !wedge_parser.done(); wedge_parser.next()) {
                switch (code_of(wedge_parser.keyword())) {
                case DAX_KW_CRF_NETWORK: load_network(parser, wedge->crf); break;
                case DAX_KW_BLC_NETWORK: load_network(parser, wedge->blc); break;
                case DAX_KW_FCD_NETWORK: load_network(parser, wedge->fcd); break;
                default:
                    std::fprintf(stderr, "keyword not supported by wedge: %s\n", veltrim_cut_text(wedge_parser.keyword()).c_str());
                    // An unknown key in a wedge is not raised like the other faults: the message
                    // goes to stderr and load returns false. What was read up to this point stays
                    // in the object.
                    return false;
                }
            }
            break;
        }
        default: dax_snapshot_fail(parser, "unknown top-level keyword " + quote_text(key));
        }
    }
    parser.skip_whitespace();
    // peek gives -1 at the end of the text, so only whitespace may follow the closing brace.
    if (parser.peek() != -1) dax_snapshot_fail(parser, "text after the top-level object");
    return true;
}

// ---- atoms -----------------------------------------------------------------------------

namespace {

// Gathers one input terminal, since create_iterm needs type, usage and index together while the
// file may give them in any order. The DB_MAX values mean "not given", and index and inversion
// have defaults that apply when the keys are left out.
struct ITERM_STATE {
    int type = DB_MAX_INPUT_PORT_TYPE;
    int usage = DB_MAX_INPUT_PORT_TYPE;
    int index = 0;
    bool inverted = false;
    std::string source_atom;
    int source_type = DB_MAX_OUTPUT_PORT_TYPE;
    int source_usage = DB_MAX_OUTPUT_PORT_TYPE;
    int source_index = 0;
};

// Refuses a negative result as well as one at or past DB_MAX_INPUT_PORT_TYPE, so the value that
// ITERM_STATE uses for "not given" cannot come from the file.
int input_port(JSON_PARSER& parser)
{
    const std::string text = dax_snapshot_read_string(parser);
    const int type = KIP_TRANSLATOR::get_input_port_type_by_string(text);
    if (type < 0 || type >= DB_MAX_INPUT_PORT_TYPE) dax_snapshot_fail(parser, "unknown input port type " + quote_text(text));
    return type;
}

int output_port(JSON_PARSER& parser)
{
    const std::string text = dax_snapshot_read_string(parser);
    const int type = KIP_TRANSLATOR::get_output_port_type_by_string(text);
    if (type < 0 || type >= DB_MAX_OUTPUT_PORT_TYPE) dax_snapshot_fail(parser, "unknown output port type " + quote_text(text));
    return type;
}

// Reads the block ports of a "ports_timing" or "ports_toplevel" array into
// the port map.
void read_ports(JSON_PARSER& parser, J4H4_PORT_MAP_DB* port_maps, const KRB_ATOM_LOGICAL_PORT& port, int kind)
{
    if (!dax_snapshot_open_array(parser)) return;
    for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) {
        const std::string name = dax_snapshot_read_string(parser);
        if (name.empty()) dax_snapshot_fail(parser, "an empty port name");
        port_maps->map(port, name, kind);
    }
}

// The port keys and what follows them: port arrays are read, anything else
// is skipped. The reader stands on the first port key.
void read_port_keys(JSON_PARSER& parser, JSON_OBJECT_READER& object, J4H4_PORT_MAP_DB* port_maps,
                    const KRB_ATOM_LOGICAL_PORT& port)
{
    // Once the first port key is reached, the terminal or register already exists, so other keys
    // can no longer affect it: an "index" after "ports_timing" is skipped, not applied.
    for (; !object.done(); object.next()) {
        const DAX_SNAPSHOT_KEYWORD code = code_of(object.keyword());
        if (code == DAX_KW_PORTS_TIMING) read_ports(parser, port_maps, port, J4H4_PORT_MAP_TIMING);
        else if (code == DAX_KW_PORTS_TOPLEVEL) read_ports(parser, port_maps, port, J4H4_PORT_MAP_TOP_LEVEL);
        else parser.skip_value();
    }
}

// Looks at the current key, so the caller has to test done() first, as both terminal loops do.
bool is_port_key(const JSON_OBJECT_READER& object)
{
    const DAX_SNAPSHOT_KEYWORD code = code_of(object.keyword());
    return code == DAX_KW_PORTS_TIMING || code == DAX_KW_PORTS_TOPLEVEL;
}

} // namespace

void DAX_DESIGN_SNAPSHOT::load_atom_netlist(JSON_PARSER& parser, KRB_CHIP_DB_ENTRY* chip_entry,
                                            WAPL_DB_MANAGER* manager, const WAPL_DEVICE* device)
{
    const std::string part = m_facade != nullptr ? m_facade->get_part_name() : std::string();
    dax_snapshot_check(parser, !m_timing_models.empty() && m_timing_models.front().is_valid_for_part(part),
                       "m_timing_models.front().is_valid_for_part(chip_entry->get_part_enum())");
    if (manager == nullptr || device == nullptr) dax_snapshot_fail(parser, "the part has no configuration-bit model");
    J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get_or_create_instance();
    // The port map is made once and kept: a later load of added atoms puts its ports into the same
    // map, and the bundle test below compares against it.
    if (m_port_map_db == nullptr) {
        m_port_map_db = new J4H4_PORT_MAP_DB();
        m_owns_environment = true;
    }
    KRB_ATOM_NETLIST* netlist = chip_entry->get_atom_netlist();
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    // A bundle is used again only if it ties together this very netlist and this very port map.
    // Otherwise a new one is made around the chip of layer 0, which is created if it does not
    // exist yet.
    if (bundle == nullptr || bundle->get_atom_netlist() != netlist || bundle->get_port_map_db() != m_port_map_db) {
        WAPL_CHIP* chip = manager->get_chip(0) != nullptr ? manager->get_chip(0) : manager->create_chip(device);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip, netlist, m_port_map_db));
        m_owns_bundle = true;
    }
    // Sources to connect once every atom is read: the ones still open from
    // an earlier load, then one per input terminal that names its source
    // (millions in a big design, so kept where growing moves nothing).
    std::deque<DAX_SNAPSHOT_PENDING_SOURCE> pending(std::make_move_iterator(m_pending_sources.begin()),
                                                    std::make_move_iterator(m_pending_sources.end()));
    // What remains after the move are emptied records. The container is filled again at the end
    // with those sources that still have no atom.
    m_pending_sources.clear();
    int max_atom_id = -1;
    // Locations wait here until the atoms are read, because the configuration database is first
    // sized by the highest atom id, which is not known before then.
    std::vector<std::pair<int, WAPL_COORDINATE>> coordinates;
    const BLIX register_space = BLIX::use_namespace("REGISTER");

    // Read buffers that keep their room from atom to atom.
    std::string name, type_name, element_name;
    if (dax_snapshot_open_array(parser)) {
        for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) {
            name.clear();
            type_name.clear();
            element_name.clear();
            int original_id = -1, x = -1, y = -1, z = -1;
            std::uint32_t location_index = KRB_ATOM_NO_LOCATION;
            bool have_location_index = false, have_layer = false, have_xyz = false;
            // Layer -1 means that the file gave no block coordinate, as opposed to one at 0, 0, 0.
            WAPL_COORDINATE cfg_coordinate(0, 0, 0, -1);
            json::Object custom;
            KRB_ATOM_NODE* atom = nullptr;
            // Terminals and registers are attached to the atom while they are read, so it has to
            // exist by then, and "develem" is the key that makes it.
            auto need_atom = [&](const std::string& key) {
                if (atom == nullptr) dax_snapshot_fail(parser, "\"develem\" must come before " + quote_text(key));
            };
            for (JSON_OBJECT_READER object(parser); !object.done(); object.next()) {
                const std::string key = object.keyword();
                switch (code_of(key)) {
                case DAX_KW_NAME: dax_snapshot_read_string_into(parser, name); break;
                case DAX_KW_TYPE: dax_snapshot_read_string_into(parser, type_name); break;
                case DAX_KW_ORIGINAL_ATOM_ID: original_id = dax_snapshot_read_int_in(parser, "original_atom_id", -1, INT32_MAX); break;
                case DAX_KW_X: x = dax_snapshot_read_int_in(parser, "x", -1, MAX_COORDINATE); have_xyz = true; break;
                case DAX_KW_Y: y = dax_snapshot_read_int_in(parser, "y", -1, MAX_COORDINATE); have_xyz = true; break;
                case DAX_KW_Z: z = dax_snapshot_read_int_in(parser, "z", -1, MAX_COORDINATE); have_xyz = true; break;
                case DAX_KW_INDEX:
                    location_index = static_cast<std::uint32_t>(dax_snapshot_read_int_in(parser, "index", 0, UINT32_MAX));
                    // An index equal to KRB_ATOM_NO_LOCATION counts as none given, so x, y and z
                    // may still supply the coordinate.
                    have_location_index = location_index != KRB_ATOM_NO_LOCATION;
                    break;
                case DAX_KW_J4H4_X: cfg_coordinate.x = static_cast<std::int16_t>(dax_snapshot_read_int_in(parser, "j4h4_x", 0, MAX_COORDINATE)); break;
                case DAX_KW_J4H4_Y: cfg_coordinate.y = static_cast<std::int16_t>(dax_snapshot_read_int_in(parser, "j4h4_y", 0, MAX_COORDINATE)); break;
                case DAX_KW_J4H4_Z: cfg_coordinate.z = static_cast<std::int16_t>(dax_snapshot_read_int_in(parser, "j4h4_z", 0, MAX_COORDINATE)); break;
                case DAX_KW_LAYER_ID:
                    cfg_coordinate.layer = static_cast<std::int16_t>(dax_snapshot_read_int_in(parser, "layer_id", 0, MAX_LAYER));
                    have_layer = true;
                    break;
                case DAX_KW_DEVELEM: {
                    // The atom is made here from what has been read so far. Name, type, x, y, z
                    // and index have to stand before "develem" in the file to reach create_atom.
                    dax_snapshot_read_string_into(parser, element_name);
                    if (atom != nullptr) dax_snapshot_fail(parser, "a second \"develem\"");
                    const int type = KIP_TRANSLATOR::get_atom_type_by_string(type_name);
                    if (type < 0 || krb_get_atom_type_info(type) == nullptr)
                        dax_snapshot_fail(parser, "unknown atom type " + quote_text(type_name));
                    // Element 0 doubles as the answer for a name that is not known, so it is
                    // accepted only when the file gives an empty text.
                    const int element =
                        element_name.empty() ? 0 : kolv_get_dev_element_enum_by_string(element_name.c_str());
                    if (!element_name.empty() && element == 0)
                        dax_snapshot_fail(parser, "unknown device element " + quote_text(element_name));
                    // Either no coordinate is given and the three stay -1, or the missing ones
                    // become 0: x = 5 alone gives 5, 0, 0.
                    if (x != -1 || y != -1 || z != -1) {
                        x = std::max(x, 0);
                        y = std::max(y, 0);
                        z = std::max(z, 0);
                    }
                    // Sources and partial loads find atoms by name, and a second atom of the same
                    // name would take over the first one's entry. It is therefore refused before
                    // anything is created.
                    dax_snapshot_check(parser, m_atom_name_map.find(name) == m_atom_name_map.end(),
                                       "m_atom_name_map.find(name) == m_atom_name_map.end()");
                    atom = m_utils->create_atom(type, element, name, x, y, z, location_index, 0);
                    if (atom == nullptr) dax_snapshot_fail(parser, "the atom of type " + quote_text(type_name) + " can't be made");
                    // create_atom names the atom exactly when the file gives a name;
                    // asking the atom would make its hierarchy name before anyone needs it.
                    if (name.empty()) {
                        const std::string substitute = "atom" + std::to_string(original_id);
                        dax_debug_printf("Substituting name %s for %s", substitute.c_str(), name.c_str());
                        atom->set_instance_name(m_utils->create_zal_instance_name(substitute));
                    }
                    // This has to happen before the id is first used below: the port map, the
                    // stored coordinates and max_atom_id all go by the id after the reset.
                    if (type == ATOM_TYPE_FRESH_ID_A || type == ATOM_TYPE_FRESH_ID_B) atom->reset_id();
                    atom->set_chip_entry(chip_entry);
                    m_atom_name_map[name] = atom;
                    max_atom_id = std::max(max_atom_id, atom->get_id());
                    break;
                }
                case DAX_KW_ITERMS: {
                    need_atom(key);
                    if (!dax_snapshot_open_array(parser)) break;
                    for (JSON_ARRAY_READER iterms(parser); !iterms.done(); iterms.next()) {
                        ITERM_STATE s;
                        JSON_OBJECT_READER term(parser);
                        // Stops at the first port key, because mapping ports needs the finished
                        // terminal and making the terminal needs the keys before them.
                        // read_port_keys goes on with the same reader.
                        for (; !term.done() && !is_port_key(term); term.next()) {
                            switch (code_of(term.keyword())) {
                            case DAX_KW_TYPE: s.type = input_port(parser); break;
                            case DAX_KW_USAGE: s.usage = input_port(parser); break;
                            case DAX_KW_INDEX: s.index = dax_snapshot_read_int_in(parser, "index", 0, 65535); break;
                            case DAX_KW_INVERTED: s.inverted = dax_snapshot_read_bool(parser); break;
                            case DAX_KW_SOURCE_ATOM: s.source_atom = dax_snapshot_read_string(parser); break;
                            case DAX_KW_SOURCE_TYPE: s.source_type = output_port(parser); break;
                            case DAX_KW_SOURCE_USAGE: s.source_usage = output_port(parser); break;
                            case DAX_KW_SOURCE_INDEX: s.source_index = dax_snapshot_read_int_in(parser, "source_index", 0, 65535); break;
                            default: dax_snapshot_fail(parser, "Unexpected token " + quote_text(term.keyword()));
                            }
                        }
                        dax_snapshot_check(parser, s.type != DB_MAX_INPUT_PORT_TYPE && s.usage != DB_MAX_INPUT_PORT_TYPE,
                                           "an input terminal needs \"type\" and \"usage\"");
                        KRB_ATOM_ITERM* iterm = m_utils->create_iterm(atom, s.type, s.usage, static_cast<unsigned>(s.index));
                        // The terminal is compared with what was asked for, so a type and usage
                        // that do not belong together are refused here and not connected under
                        // another port.
                        dax_snapshot_check(parser,
                                           iterm != nullptr && iterm->get_any_usage_as() == s.usage &&
                                               iterm->get_port_type() == s.type,
                                           "iusage == iterm->get_any_usage_as()");
                        if (s.inverted) iterm->set_invert();
                        // No source name means an unconnected input. Otherwise the connection is
                        // put off until the atoms are read, since the source may stand later in
                        // the file. The index was limited to 65535, so the cast to std::uint16_t
                        // loses nothing.
                        if (!s.source_atom.empty()) {
                            dax_snapshot_check(parser,
                                               s.source_type != DB_MAX_OUTPUT_PORT_TYPE &&
                                                   s.source_usage != DB_MAX_OUTPUT_PORT_TYPE,
                                               "a source needs \"source_type\" and \"source_usage\"");
                            pending.push_back({iterm, std::move(s.source_atom), s.source_type, s.source_usage,
                                               static_cast<std::uint16_t>(s.source_index)});
                        }
                        read_port_keys(parser, term, m_port_map_db, J4H4_LOGICAL_PORT_FACTORY::create(iterm));
                    }
                    break;
                }
                case DAX_KW_OTERMS: {
                    need_atom(key);
                    if (!dax_snapshot_open_array(parser)) break;
                    for (JSON_ARRAY_READER oterms(parser); !oterms.done(); oterms.next()) {
                        int type = DB_MAX_OUTPUT_PORT_TYPE, usage = DB_MAX_OUTPUT_PORT_TYPE, index = 0;
                        std::string iotype;
                        JSON_OBJECT_READER term(parser);
                        for (; !term.done() && !is_port_key(term); term.next()) {
                            switch (code_of(term.keyword())) {
                            case DAX_KW_TYPE: type = output_port(parser); break;
                            case DAX_KW_USAGE: usage = output_port(parser); break;
                            case DAX_KW_INDEX: index = dax_snapshot_read_int_in(parser, "index", 0, 65535); break;
                            case DAX_KW_IOTYPE: iotype = dax_snapshot_read_string(parser); break;
                            default: dax_snapshot_fail(parser, "Unexpected token " + quote_text(term.keyword()));
                            }
                        }
                        dax_snapshot_check(parser, type != DB_MAX_OUTPUT_PORT_TYPE && usage != DB_MAX_OUTPUT_PORT_TYPE,
                                           "an output terminal needs \"type\" and \"usage\"");
                        KRB_ATOM_OTERM* oterm = m_utils->create_oterm(atom, type, usage, static_cast<unsigned>(index));
                        dax_snapshot_check(parser, oterm != nullptr && oterm->get_port_type() == type,
                                           "ousage == oterm->get_any_usage_as()");
                        read_port_keys(parser, term, m_port_map_db, J4H4_LOGICAL_PORT_FACTORY::create(oterm));
                        // Any other text, or none, gives 0 and leaves the output unmarked.
                        unsigned flag = iotype == "input" ? ZAL_INSTANCE_NAME_FLAG::INPUT_PIN
                                        : iotype == "output" ? ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN
                                        : iotype == "bidir" ? ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN
                                                            : 0u;
                        if (flag != 0) {
                            // An unnamed output is named after its atom, so that the mark has a home.
                            if (oterm->get_instance_name() == nullptr) oterm->set_instance_name(atom->get_instance_name());
                            if (ZAL_INSTANCE_NAME* oname = oterm->get_instance_name()) oname->set_flag(flag);
                        }
                    }
                    break;
                }
                case DAX_KW_REGISTERS:
                case DAX_KW_UNREGISTERS: {
                    need_atom(key);
                    const bool unregistered = code_of(key) == DAX_KW_UNREGISTERS;
                    if (!dax_snapshot_open_array(parser)) break;
                    for (JSON_ARRAY_READER registers(parser); !registers.done(); registers.next()) {
                        JSON_OBJECT_READER register_parser(parser);
                        dax_snapshot_check(parser, !register_parser.done() && register_parser.keyword() == "id",
                                           "register_parser.keyword() == \"id\"");
                        KRB_ATOM_LOGICAL_PORT port;
                        port.atom_id = static_cast<std::uint32_t>(atom->get_id());
                        port.port = BLIX::use(register_space, dax_snapshot_read_string(parser));
                        register_parser.next();
                        // "index" is taken only directly after "id", because the port has to be
                        // complete before it is entered in the map; further on, read_port_keys
                        // would skip it.
                        if (!register_parser.done() && register_parser.keyword() == "index") {
                            port.literal_index = static_cast<std::uint16_t>(dax_snapshot_read_int_in(parser, "index", 0, 65535));
                            register_parser.next();
                        }
                        if (unregistered) m_port_map_db->add_unregister(port.atom_id, port);
                        else m_port_map_db->add_logical_register(port.atom_id, port);
                        read_port_keys(parser, register_parser, m_port_map_db, port);
                    }
                    break;
                }
                case DAX_KW_CLOCK_DATA_REGISTERS:
                case DAX_KW_CLOCK_DATA_UNREGISTERS: {
                    need_atom(key);
                    const bool unregistered = code_of(key) == DAX_KW_CLOCK_DATA_UNREGISTERS;
                    if (!dax_snapshot_open_array(parser)) break;
                    for (JSON_ARRAY_READER records(parser); !records.done(); records.next()) {
                        // The illegal key stands for a name that was not given and, as the checks
                        // after the loop count on, for one that the device does not know.
                        std::uint64_t clock = WAPL_DEVICE::WAPL_ILLEGAL_PORT_KEY, data = WAPL_DEVICE::WAPL_ILLEGAL_PORT_KEY;
                        for (JSON_OBJECT_READER record(parser); !record.done(); record.next()) {
                            // "name" and "packed_register_name" are allowed, but their texts are
                            // read only to get past them; the map takes just the two port keys.
                            const std::string& k = record.keyword();
                            if (k == "clock") clock = device->find_port_key(dax_snapshot_read_string(parser));
                            else if (k == "data") data = device->find_port_key(dax_snapshot_read_string(parser));
                            else if (k == "name" || k == "packed_register_name") dax_snapshot_read_string(parser);
                            else dax_snapshot_fail(parser, "keyword not supported in a clock-data record: " + quote_text(k));
                        }
                        dax_snapshot_check(parser, clock != WAPL_DEVICE::WAPL_ILLEGAL_PORT_KEY, "clock != IHC_ILLEGAL_PORT_ID");
                        dax_snapshot_check(parser, data != WAPL_DEVICE::WAPL_ILLEGAL_PORT_KEY, "data != IHC_ILLEGAL_PORT_ID");
                        const auto id = static_cast<std::uint32_t>(atom->get_id());
                        if (unregistered) m_port_map_db->add_unregister_map(id, clock, data);
                        else m_port_map_db->add_register_map(id, clock, data);
                    }
                    break;
                }
                default: {
                    // A key not known here is no fault. Its value is kept under that key for the
                    // HEP loaders, which run after the whole object has been read, when the atom
                    // is sure to exist.
                    json::UnknownElement value;
                    parser.skip_whitespace();
                    parser.read_document_value(value);
                    custom[key] = std::move(value);
                    break;
                }
                }
            }
            dax_snapshot_check(parser, atom != nullptr, "an atom needs \"develem\"");
            // Removed so that the loaders below do not see it; the atom got its location when it
            // was made, from "index" or from x, y and z.
            const auto location_member = custom.Find("uint UINT_LOCATION_INDEX");
            if (location_member != custom.End()) custom.Erase(location_member);
            using HEP_IO = HEP_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT;
            HEP_IO::load_connection_property_data_on_node(custom, *atom);
            HEP_IO::load_atom_bit_data_on_node(custom, *atom);
            HEP_IO::load_annotated_lof_data_on_node(custom, *atom);
            HEP_IO::load_r9w_data_on_node(custom, *atom);
            // A placed atom's block coordinate follows from its placement (the
            // top-level block around it); x, y and z give it only to an
            // unplaced atom.
            if (!have_location_index && !have_layer && have_xyz) cfg_coordinate = WAPL_COORDINATE(x, y, z, 0);
            // A coordinate written without its layer lies on layer 0.
            if (cfg_coordinate.layer == -1 && (cfg_coordinate.x != 0 || cfg_coordinate.y != 0 || cfg_coordinate.z != 0))
                cfg_coordinate.layer = 0;
            // Only j4h4_x = 4 gives 4, 0, 0 on layer 0 and is stored. All zeros without a layer
            // still has layer -1 here and is left out, so that atom gets no location.
            if (cfg_coordinate.layer != -1) coordinates.emplace_back(atom->get_id(), cfg_coordinate);
            if (original_id >= 0) dax_snapshot_original_atom_ids()[atom->get_id()] = original_id;
        }
    }

    dax_debug_printf("JSON parser connecting atoms");
    // The size grows but does not shrink. With a highest id of 41 and a present size of 30 it
    // becomes 42; if no atom was read, max_atom_id + 1 is 0 and the present size stays.
    cfg->set_atom_netlist_size(static_cast<std::uint32_t>(std::max(max_atom_id + 1, static_cast<int>(cfg->get_atom_netlist_size()))));
    for (const auto& [atom_id, coordinate] : coordinates) {
        // Chips for upper layers are made only when a coordinate needs one. Layer 0 is expected to
        // exist by now, so its absence is a fault and not a reason to create it.
        if (manager->get_chip(coordinate.layer) == nullptr) {
            dax_snapshot_check(parser, coordinate.layer > 0, "j4h4_loc.get_layer_id() > 0");
            chip_of_layer(parser, manager, device, coordinate.layer);
        }
        // set_location goes by atom id, and the database was sized for ids up to max_atom_id just
        // above.
        dax_snapshot_check(parser, atom_id <= max_atom_id, "atom_id <= max_atom_id");
        cfg->set_location(static_cast<std::uint32_t>(atom_id), coordinate);
    }
    for (DAX_SNAPSHOT_PENDING_SOURCE& record : pending) {
        const auto found = m_atom_name_map.find(record.source_atom);
        // A source that is not in the design is no fault. Its record is kept, so that a later load
        // can bring the atom or create_fake_driver_atoms can stand in for it.
        if (found == m_atom_name_map.end()) {
            m_pending_sources.push_back(std::move(record));
            continue;
        }
        KRB_ATOM_NODE* sink = record.iterm->get_node();
        // For this atom type the record is dropped: the input is not connected now, and the record
        // is not kept for a later load either.
        if (sink->get_atom_type() == ATOM_TYPE_UNCONNECTED) continue;
        // An input has one driver. A record left from an earlier load may have been given a fake
        // one in between, which load_added_atom_list removes before it comes here.
        dax_snapshot_check(parser, record.iterm->get_source() == nullptr, "!iterm->get_source()");
        m_utils->connect(found->second, record.source_type, record.source_usage, record.source_index, sink,
                         record.iterm->get_port_type(), record.iterm->get_any_usage_as(),
                         record.iterm->get_literal_index());
    }
}

// ---- partial loads -----------------------------------------------------------------------

bool DAX_DESIGN_SNAPSHOT::load_only_routing(const std::string& path, std::vector<int>& removed_atom_ids)
{
    JSON_MAPPED_FILE file(path);
    if (file.get_size() == 0) return false;
    // An earlier load must have set up the networks, since they come from "part", and a "part" in
    // this file is skipped like other keys not handled below.
    if (m_re_networks.m_crf_network == nullptr || m_re_networks.m_blc_network == nullptr ||
        m_re_networks.m_fcd_network == nullptr)
        DAX_INTERNAL_ERROR("m_re_networks", DAX_DESIGN_SNAPSHOT_LOAD_SOURCE);
    // load_network appends to what is there, so the old routing has to go first. A fault in the
    // file then leaves the networks empty or partly filled, while m_atom_name_map is changed only
    // after the read has succeeded.
    m_re_networks.m_crf_network->clear();
    m_re_networks.m_blc_network->clear();
    m_re_networks.m_fcd_network->clear();
    // The old set must not stay in use when the new file has no such key; the pointer is set again
    // only if one is read.
    m_re_networks.m_fast_delay_data_re_gids = nullptr;
    m_gou_set = VEK_HASH_SET_LITE<std::uint32_t>();
    // Starts with the known names, and those found in the file are struck off, so the atoms the
    // file lacks remain. A file without "atoms" strikes off nothing, and each known atom then
    // counts as removed.
    std::unordered_set<std::string> unseen;
    for (const auto& entry : m_atom_name_map) unseen.insert(entry.first);

    JSON_PARSER parser(file.begin(), file.end());
    with_line_faults(parser, [&] {
        for (JSON_OBJECT_READER top(parser); !top.done(); top.next()) {
            switch (code_of(top.keyword())) {
            case DAX_KW_ATOMS:
                if (!dax_snapshot_open_array(parser)) break;
                for (JSON_ARRAY_READER atoms(parser); !atoms.done(); atoms.next()) {
                    for (JSON_OBJECT_READER atom(parser); !atom.done(); atom.next()) {
                        // Striking off a name the design does not have does nothing, so atoms that
                        // are new in this file go unnoticed here.
                        if (code_of(atom.keyword()) == DAX_KW_NAME) unseen.erase(dax_snapshot_read_string(parser));
                        else parser.skip_value();
                    }
                }
                break;
            case DAX_KW_CRF_NETWORK: load_network(parser, *m_re_networks.m_crf_network); break;
            case DAX_KW_BLC_NETWORK: load_network(parser, *m_re_networks.m_blc_network); break;
            case DAX_KW_FCD_NETWORK: load_network(parser, *m_re_networks.m_fcd_network); break;
            case DAX_KW_USE_GOU_SET:
                read_gou_set(parser, m_gou_set);
                m_re_networks.m_fast_delay_data_re_gids = &m_gou_set;
                break;
            default: parser.skip_value(); break;
            }
        }
    });
    std::vector<int> removed;
    for (const std::string& name : unseen) {
        // The id is fetched before the map entry goes. The atom itself is not deleted here; it is
        // only forgotten by name, and the caller gets its id.
        removed.push_back(m_atom_name_map[name]->get_id());
        m_atom_name_map.erase(name);
    }
    // The set has no order of its own, so sorting makes the result repeatable. Only the new ids
    // are sorted; they go after what the caller's vector already holds.
    std::sort(removed.begin(), removed.end());
    removed_atom_ids.insert(removed_atom_ids.end(), removed.begin(), removed.end());
    return true;
}

bool DAX_DESIGN_SNAPSHOT::load_added_atom_list(const std::string& path, std::vector<KRB_ATOM_NODE*>& added_atoms,
                                               std::vector<int>& fake_driver_ids)
{
    JSON_MAPPED_FILE file(path);
    if (file.get_size() == 0) return false;
    if (m_chip_entry == nullptr) DAX_INTERNAL_ERROR("m_chip_entry", DAX_DESIGN_SNAPSHOT_LOAD_SOURCE);
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::get_instance();
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    // Without a bundle the device is null, which load_atom_netlist raises as a fault.
    const WAPL_DEVICE* device = bundle != nullptr ? bundle->get_device() : nullptr;
    // This has to come before the load. The inputs with fake drivers are the pending ones whose
    // real source this file may bring, and load_atom_netlist refuses to connect an input that
    // still has a source.
    disconnect_fake_driver_atoms(fake_driver_ids);
    // load_atom_netlist does not say which atoms it made, so the known names are noted and
    // compared afterwards. Names are enough for this, because one already in the map is refused
    // when it is read again.
    std::unordered_set<std::string> before;
    for (const auto& entry : m_atom_name_map) before.insert(entry.first);
    JSON_PARSER parser(file.begin(), file.end());
    with_line_faults(parser, [&] { load_atom_netlist(parser, m_chip_entry, manager, device); });
    std::vector<KRB_ATOM_NODE*> added;
    for (const auto& [name, atom] : m_atom_name_map) {
        if (before.count(name) == 0) added.push_back(atom);
    }
    // Sorted by id, so the order does not depend on how the name map is walked.
    std::sort(added.begin(), added.end(), DAX_COMPARE_ATOMS_BY_ID());
    added_atoms.insert(added_atoms.end(), added.begin(), added.end());
    return true;
}

// Looks up the listed names and changes nothing in the design. Malformed JSON, or an element that
// is not a string, gives false, but atoms found before it stay in the caller's vector. An unknown
// name is only reported on stderr and skipped.
bool DAX_DESIGN_SNAPSHOT::load_incremental_atom_list(std::istream& in, std::vector<KRB_ATOM_NODE*>& atoms) const
{
    json::Array names;
    try {
        // The handlers below run from the special to the general, since C++ takes the first that
        // fits; the first two are the ones that can tell line and column.
        json::Reader::Read(names, in);
    } catch (const json::Reader::ScanException& e) {
        std::fprintf(stderr, "%d:%d: scan error: %s\n", e.location().line, e.location().column,
                     *e.what() ? e.what() : "Unknown exception");
        return false;
    } catch (const json::Reader::ParseException& e) {
        std::fprintf(stderr, "%d:%d: parse error: %s\n", e.location().line, e.location().column,
                     *e.what() ? e.what() : "Unknown exception");
        return false;
    } catch (const json::Exception& e) {
        std::fprintf(stderr, "json exception: %s\n", e.what());
        return false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unknown json exception: %s\n", e.what());
        return false;
    }
    for (const json::UnknownElement& element : names) {
        std::string name;
        try {
            name = static_cast<const json::String&>(element).Value();
        } catch (const json::Exception& e) {
            std::fprintf(stderr, "json exception: %s\n", e.what());
            return false;
        }
        const auto found = m_atom_name_map.find(name);
        if (found != m_atom_name_map.end()) atoms.push_back(found->second);
        else std::fprintf(stderr, "Could not find incremental atom %s\n", veltrim_cut_text(name).c_str());
    }
    return true;
}

// ---- fake drivers ------------------------------------------------------------------------------

void DAX_DESIGN_SNAPSHOT::create_fake_driver_atoms()
{
    int k = 0;
    // Each open input gets a pad of its own, even if two name the same source. Pads are not
    // entered in m_atom_name_map, so a later load does not take them for added atoms. The records
    // stay pending, which is how disconnect_fake_driver_atoms finds the inputs again.
    for (const DAX_SNAPSHOT_PENDING_SOURCE& record : m_pending_sources) {
        // The names count up from fake_driver0 and start again at 0 on each call. The three -1
        // coordinates match those load_atom_netlist uses for an atom without a given place.
        KRB_ATOM_NODE* pad = m_utils->create_pad("fake_driver" + std::to_string(k++), -1, -1, -1);
        if (pad == nullptr) DAX_INTERNAL_ERROR("pad", DAX_DESIGN_SNAPSHOT_LOAD_SOURCE);
        if (pad->bit_is_legal(FAKE_DRIVER_BIT)) pad->set_bit(FAKE_DRIVER_BIT);
        KRB_ATOM_ITERM* iterm = record.iterm;
        m_utils->connect(pad, FAKE_DRIVER_OUTPUT, FAKE_DRIVER_OUTPUT, 0, iterm->get_node(), iterm->get_port_type(),
                         iterm->get_any_usage_as(), iterm->get_literal_index());
    }
}

void DAX_DESIGN_SNAPSHOT::disconnect_fake_driver_atoms(std::vector<int>& fake_driver_ids)
{
    for (const DAX_SNAPSHOT_PENDING_SOURCE& record : m_pending_sources) {
        KRB_ATOM_OTERM* source = record.iterm->get_source();
        if (source == nullptr) continue;  // never given a driver
        // The id is taken before the disconnect, after which the input no longer leads to its
        // driver. The pad is not deleted here; its id goes to the caller.
        fake_driver_ids.push_back(source->get_node()->get_id());
        record.iterm->disconnect_from_source(KRB_NET_ITERM::DISCONNECT);
    }
}

// To be called before the current device is replaced or destroyed, as the "part" key does, because
// a preload may still be reading it. If none was started, it returns at once.
void dax_design_snapshot_wait_for_preload() { preload_group().wait(); }
