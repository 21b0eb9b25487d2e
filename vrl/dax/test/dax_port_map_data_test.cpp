/*
 * Checks how ports of a small one-block device are named, looked up and mapped to physical ports.
 * A test registers port names such as "p/xtophalf/xale0/a" in m_modules, then gets a map from
 * data(), which joins a naming, a module interface, the device and the caches shared by the maps
 * of one test. Results are read from two places: the map holds timing keys, nets and existence
 * entries, while the VIRSK_DC_NETLIST passed into each mapping call collects the port flags. The
 * switches are process-wide, so the fixture resets them before and after each test.
 */
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_mz_generic_names.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// LABs with two halves of adaptive logic elements.
const char* const DESCRIPTION = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "type": "lab"}],
  "types": [
    {"name": "lab", "children": [{"name": "xtophalf", "type": "half"}, {"name": "xbothalf", "type": "half"}]},
    {"name": "half", "children": [{"name": "xale0", "type": "ale"}, {"name": "xale1", "type": "ale"},
                                  {"name": "xale2", "type": "ale"}, {"name": "xale4", "type": "ale"}]},
    {"name": "ale"}
  ]})json";

// The type is named by its symbol and resolved in the input namespace. The index is part of the
// port's identity: atom 5, DB_IPORT_DATAA, index 0 and the same with index 1 are two logical ports
// and can be mapped separately.
KRB_ATOM_LOGICAL_PORT input(std::uint32_t atom, const char* type, std::uint16_t index = 0)
{
    return {atom, BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, type), index};
}

// Same as input(), but resolved in the output namespace; the direction of the type decides which
// flag map_port() sets in the netlist.
KRB_ATOM_LOGICAL_PORT output(std::uint32_t atom, const char* type, std::uint16_t index = 0)
{
    return {atom, BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, type), index};
}

} // namespace

// Holds a one-lab device, its chip and one set of module names. Tests add ports to m_modules
// themselves, because a key whose name is not registered there yields the illegal id.
class DaxPortMapData : public ::testing::Test {
protected:
    // The order matters: the device is read against a die that has its place data, the chip is
    // built on the device, and the top-level id comes from the device.
    void SetUp() override
    {
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        // load() runs only if the die does not hold its place data yet.
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
        m_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(DESCRIPTION, "test.wapl.json"), *die);
        m_chip = std::make_unique<WAPL_CHIP>(m_device.get(), 0, true);
        m_top = m_device->get_top_level_instance_ids().at(0);
        // This name is the prefix that most expected paths start with: the block's own name is
        // replaced by "p".
        m_modules.set_top_level_instance(m_modules.add_instance("p"));
        DAX_PORT_MAP_DATA::set_switches(DAX_PORT_MAP_SWITCHES{});
    }
    // Several tests end with switches still changed, so the defaults are put back here and not at
    // the end of each test.
    void TearDown() override { DAX_PORT_MAP_DATA::set_switches(DAX_PORT_MAP_SWITCHES{}); }

    WAPL_INSTANCE block() const { return m_chip->get_instance(m_top); }
    // Takes a path relative to the block, such as "xtophalf/xale4", and puts the block's own name
    // in front before asking the tree for the id.
    int child(const std::string& path) const
    {
        return m_device->get_tree().get_id(std::string(block().get_name().cname()) + "/" + path, true);
    }
    // Joins an instance id and a port name into one 64-bit key. The id-cache test also builds such
    // a key by hand, with the instance id shifted left by 32 bits.
    std::uint64_t key(const std::string& instance, const std::string& port) const
    {
        return WAPL_DEVICE::make_port_key(child(instance), port);
    }
    // The map is given the addresses of the naming and the modules, so pass named objects that
    // live as long as the map, not temporaries. Since m_caches is shared, a second map in the same
    // test can answer with ids that the first one looked up.
    DAX_BLOCK_PORT_MAP_DATA data(const DAX_BLOCK_NAMING& naming, const VIRSK_TIMING_MODULES_INTERFACE& modules)
    {
        return DAX_BLOCK_PORT_MAP_DATA(&modules, &naming, m_device.get(), block(), m_caches);
    }

    // Declared before m_chip, which is built on this pointer, so that the chip is destroyed first.
    std::unique_ptr<WAPL_DEVICE> m_device;
    std::unique_ptr<WAPL_CHIP> m_chip;
    int m_top = -1;
    // The 3 is the version, and together with the prefix it selects the cache: this object uses
    // the entry {"p", 3}.
    VIRSK_TIMING_MODULES_INTERFACE m_modules{3};
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP m_caches;
};

// Everything up to the first slash is replaced by the prefix, so "a/b/c" becomes "p/b/c", and a
// path without a slash becomes the prefix alone. One io block type also has some of its names
// renumbered after that.
TEST_F(DaxPortMapData, PathsTakeTheColumnLevelPrefixAndTheIoWorkAround)
{
    VIRSK_TIMING_MODULES_INTERFACE pq(3);
    pq.set_top_level_instance(pq.add_instance("pq"));
    const DAX_BLOCK_NAMING lab{30, "lab", false};
    const DAX_BLOCK_NAMING io{25, "io_48_lvds_tile", false};
    // Differs from io in its number alone, 26 against 25, which is enough to leave m0_12_0__y as
    // it is.
    const DAX_BLOCK_NAMING io_other_family{26, "io_48_lvds_tile", false};
    // In the io rows that change, the number after m0_ drops by two: 12 becomes 10 and 7 becomes
    // 5. The name must come straight after the prefix, so "x/a/m0_12_0__y" keeps its 12.
    struct CASE {
        const DAX_BLOCK_NAMING* naming;
        const VIRSK_TIMING_MODULES_INTERFACE* modules;
        const char* path;
        const char* expected;
    } cases[] = {
        {&lab, &m_modules, "a/b/c", "p/b/c"},
        {&lab, &m_modules, "abc", "p"},
        {&lab, &m_modules, "", "p"},
        {&io, &m_modules, "x/m0_12_0__y", "p/m0_10_0__y"},
        {&io, &m_modules, "x/m0_7_0__y", "p/m0_5_0__y"},
        {&io, &m_modules, "x/m0_11_0_y", "p/m0_11_0_y"},  // nine characters, not in the table
        {&io, &m_modules, "x/m0_11_0_", "p/m0_11_0_"},    // shorter than its nine-character key
        {&io, &m_modules, "x/m0_1", "p/m0_1"},
        {&io, &m_modules, "x/a/m0_12_0__y", "p/a/m0_12_0__y"},
        {&io, &pq, "x/m0_12_0__y", "pq/m0_12_0__y"},     // slashes no longer line up
        {&io_other_family, &m_modules, "x/m0_12_0__y", "p/m0_12_0__y"},
    };
    for (const CASE& c : cases) {
        const DAX_BLOCK_PORT_MAP_DATA map = data(*c.naming, *c.modules);
        std::string path = c.path;
        map.translate_port_path(path);
        EXPECT_EQ(path, c.expected) << c.path;
    }
    const DAX_BLOCK_PORT_MAP_DATA map = data(lab, m_modules);
    // A leading slash would leave an empty first part to replace, so it is refused as an internal
    // error, whereas an entirely empty path is accepted and gives "p".
    EXPECT_EQ(internal_error_of([&] {
                  std::string path = "/a";
                  map.translate_port_path(path);
              }),
              "port_name.empty() || port_name[0] != '/'");
    EXPECT_EQ(map.get_instance_path(m_chip->get_instance(child("xtophalf/xale4"))), "p/xtophalf/xale4");
}

// With the third naming field set, the prefix comes from the table of generic names, looked up by
// the block's name, and not from the modules' top-level instance "p".
TEST_F(DaxPortMapData, BlockLevelNamesNeedATranslation)
{
    const DAX_BLOCK_NAMING mz{15, "lab", true};
    const std::string name = block().get_name().cname();
    dax_mz_set_generic_names({{name, "col_7"}});
    EXPECT_EQ(data(mz, m_modules).get_path_prefix(), "col_7");
    // Emptying the table sets up the failing case and also leaves nothing behind for later tests,
    // since the table is not part of the fixture.
    dax_mz_set_generic_names({});
    // The lambda does nothing but build the map, so the missing translation is reported by the
    // constructor and not at the first lookup.
    EXPECT_EQ(internal_error_of([&] { data(mz, m_modules); }),
              "No block-level to column-level translation found for instance " + name +
                  ". DON'T FORGET TO HARDCODE IT");
}

TEST_F(DaxPortMapData, IdsAreCachedPerPrefixAndVersionAndVerifiedOnRequest)
{
    const DAX_BLOCK_NAMING lab{30, "lab", false};
    const VIRSK_PORT_ID a = m_modules.add_port("p/xtophalf/xale4/xlut:ncout");
    const VIRSK_INSTANCE_ID ale = m_modules.add_instance("p/xtophalf/xale4");
    const std::uint64_t port = key("xtophalf/xale4", "xlut:ncout");
    DAX_BLOCK_PORT_MAP_DATA map = data(lab, m_modules);
    EXPECT_EQ(map.get_virsk_port_id(DAX_PORT_MAP_DATA::ILLEGAL_PORT_KEY), VIRSK_ILLEGAL_PORT_ID);
    // at() throws for an absent entry, so the cache for {"p", 3} must exist by now, though it is
    // still empty.
    EXPECT_EQ(m_caches.at({"p", 3}).first.size(), 0u) << "the illegal key looks nothing up";
    EXPECT_EQ(map.get_virsk_port_id(port), a);
    const WAPL_INSTANCE ale_instance = m_chip->get_instance(child("xtophalf/xale4"));
    EXPECT_EQ(map.get_virsk_instance_id(ale_instance, ale_instance.get_parent()), ale);
    // An unknown name gives the illegal id without an error as long as ie_on_invalid_virsk_port is
    // off.
    EXPECT_EQ(map.get_virsk_port_id(key("xbothalf/xale0", "nowhere")), VIRSK_ILLEGAL_PORT_ID);

    // Modules of the same prefix and version whose ids moved: the cache
    // answers until verification is on.
    VIRSK_TIMING_MODULES_INTERFACE moved(3);
    moved.set_top_level_instance(moved.add_instance("p"));
    // Registering "p/other" first takes the place that the ncout port had in m_modules, and the
    // next line does the same for the instance. The ids cached from m_modules therefore stand for
    // "p/other" in these modules.
    moved.add_port("p/other");
    moved.add_instance("p/other");
    moved.add_port("p/xtophalf/xale4/xlut:ncout");
    moved.add_instance("p/xtophalf/xale4");
    DAX_BLOCK_PORT_MAP_DATA stale = data(lab, moved);
    EXPECT_EQ(stale.get_virsk_port_id(port), a);
    EXPECT_EQ(stale.get_virsk_instance_id(ale_instance, ale_instance.get_parent()), ale);
    DAX_PORT_MAP_SWITCHES verify;
    verify.verify_wapl_virsk_port_id_cache = true;
    DAX_PORT_MAP_DATA::set_switches(verify);
    // The message gives the name that was asked for, then the name that the cached id has in the
    // current modules.
    EXPECT_EQ(internal_error_of([&] { stale.get_virsk_port_id(port); }),
              "virsk port id cache mismatch: p/xtophalf/xale4/xlut:ncout p/other");
    EXPECT_EQ(internal_error_of([&] { stale.get_virsk_instance_id(ale_instance, ale_instance.get_parent()); }),
              "virsk instance id cache mismatch: p/xtophalf/xale4 p/other");
    EXPECT_EQ(map.get_virsk_port_id(port), a) << "unchanged ids pass verification";

    // Another version has caches of its own.
    VIRSK_TIMING_MODULES_INTERFACE next(4);
    next.set_top_level_instance(next.add_instance("p"));
    next.add_port("p/other");
    // Here the port is the second one added, while it was the first in m_modules. An answer taken
    // from the version 3 cache would be wrong, and verification, which is still on, would report
    // it.
    const VIRSK_PORT_ID b = next.add_port("p/xtophalf/xale4/xlut:ncout");
    EXPECT_EQ(data(lab, next).get_virsk_port_id(port), b);

    verify.ie_on_invalid_virsk_port = true;
    DAX_PORT_MAP_DATA::set_switches(verify);
    // A port that has not been looked up before, unlike the one under xale0 above, so no cached
    // illegal id can answer for it.
    const std::uint64_t missing = key("xbothalf/xale1", "nowhere");
    EXPECT_EQ(internal_error_of([&] { map.get_virsk_port_id(missing); }),
              "Could not find VIRSK_PORT_ID for port_name p/xbothalf/xale1/nowhere (from IHC port " +
                  m_device->get_port_name(missing) + ")");
    // This key is made by hand and not by make_port_key(). The first 27 characters are the fixed
    // part of the message; the rest is left unchecked.
    EXPECT_EQ(internal_error_of([&] { map.get_virsk_port_id(std::uint64_t(child("xtophalf")) << 32 | 5); }).substr(0, 27),
              "No virsk port id found for ");
}

// For timing, a logical port may have one physical port, though several logical ports may share
// it. For existence, each physical port keeps one logical port, the smallest.
TEST_F(DaxPortMapData, LogicalPortsMapOntoOnePhysicalPortOrTheSmallestForExistence)
{
    const DAX_BLOCK_NAMING lab{30, "lab", false};
    DAX_BLOCK_PORT_MAP_DATA map = data(lab, m_modules);
    VIRSK_DC_NETLIST netlist;
    const std::uint64_t k1 = key("xtophalf/xale0", "a");
    const std::uint64_t k2 = key("xtophalf/xale0", "b");
    const VIRSK_PORT_ID id1 = m_modules.add_port("p/xtophalf/xale0/a");
    const VIRSK_PORT_ID id2 = m_modules.add_port("p/xtophalf/xale0/b");
    const KRB_ATOM_LOGICAL_PORT in = input(5, "DB_IPORT_DATAA");
    const KRB_ATOM_LOGICAL_PORT in_b = input(5, "DB_IPORT_DATAA", 1);
    const KRB_ATOM_LOGICAL_PORT out = output(5, "DB_OPORT_COMBOUT");

    map.map_port(&netlist, in, id1, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, k1);
    map.map_port(&netlist, out, id2, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, k2);
    // An input sets 0x001 and an output sets 0x100.
    EXPECT_EQ(netlist.get_port_flags(id1), 0x001u);
    EXPECT_EQ(netlist.get_port_flags(id2), 0x100u);
    EXPECT_EQ(map.get_timing_key(in), k1);
    EXPECT_EQ(map.get_nets().at(k1).logical_ports, std::vector<KRB_ATOM_LOGICAL_PORT>{in});
    EXPECT_EQ(map.get_key_of_id(id2), k2);
    map.map_port(&netlist, in, id1, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, k1);
    EXPECT_EQ(map.get_nets().at(k1).logical_ports.size(), 1u) << "the same key again adds nothing";
    // The port already has k1 as its timing key, so a second key is an error and does not replace
    // the first.
    EXPECT_EQ(internal_error_of([&] { map.map_port(&netlist, in, id2, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, k2); }),
              "Port DB_INPUT_PORT_TYPE::DB_IPORT_DATAA[0] is being mapped to more than one unique physical port");

    // Existence: the smaller logical port is kept, whichever comes first.
    map.map_port(&netlist, in_b, id1, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, k1);
    map.map_port(&netlist, in_b, id2, DAX_PORT_MAP_DATA::MAP_TYPE_EXISTENCE, nullptr, k2);
    // Index 0 arrives after index 1 and takes its place; when index 1 is offered again below, it
    // does not win it back.
    map.map_port(&netlist, in, id2, DAX_PORT_MAP_DATA::MAP_TYPE_EXISTENCE, nullptr, k2);
    EXPECT_EQ(map.get_existence().at(k2).logical_port, in);
    map.map_port(&netlist, in_b, id2, DAX_PORT_MAP_DATA::MAP_TYPE_EXISTENCE, nullptr, k2);
    EXPECT_EQ(map.get_existence().at(k2).logical_port, in);

    // Without a timing mapping only a few atom kinds may be mapped for existence.
    const KRB_ATOM_LOGICAL_PORT lone = input(6, "DB_IPORT_DATAB");
    std::unique_ptr<KRB_ATOM_NODE> pad(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false));
    // The pad atom lets the call through, but an existence mapping leaves no timing key behind.
    // The same call with a null node fails below.
    map.map_port(&netlist, lone, id1, DAX_PORT_MAP_DATA::MAP_TYPE_EXISTENCE, pad.get(), k1);
    EXPECT_EQ(map.get_timing_key(lone), DAX_PORT_MAP_DATA::ILLEGAL_PORT_KEY);
    EXPECT_EQ(internal_error_of([&] { map.map_port(&netlist, lone, id1, DAX_PORT_MAP_DATA::MAP_TYPE_EXISTENCE, nullptr, k1); }),
              "port_map_type == J4H4_PORT_MAP_TYPE_TIMING");
    KRB_ATOM_LOGICAL_PORT unmapped = lone;
    // A port with this mark is passed over silently: the timing mapping is requested, yet no key
    // is recorded and no error is raised.
    unmapped.not_mapped = 1;
    map.map_port(&netlist, unmapped, id1, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, k2);
    EXPECT_EQ(map.get_timing_key(unmapped), DAX_PORT_MAP_DATA::ILLEGAL_PORT_KEY);

    // MZ blocks use both directions for every port.
    const DAX_BLOCK_NAMING mz{47, "lab", false};
    DAX_BLOCK_PORT_MAP_DATA mz_map = data(mz, m_modules);
    // A fresh netlist, so that the flags set on id1 above cannot hide what this call sets. The
    // single input gives 0x001 and 0x100 together, 0x101.
    VIRSK_DC_NETLIST mz_netlist;
    mz_map.map_port(&mz_netlist, in, id1, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, k1);
    EXPECT_EQ(mz_netlist.get_port_flags(id1), 0x101u);
}

// With the hacks on, a carry input recorded at the ncout of xtophalf/xale4 is mapped to the cin of
// xbothalf/xale0, and a carry output takes its second physical port as its timing port. With them
// off, the recorded ports are used as they are.
TEST_F(DaxPortMapData, CarryChainsSubstituteTheirPorts)
{
    const DAX_BLOCK_NAMING lab{30, "lab", false};
    J4H4_PORT_MAP_DB db;
    const std::uint64_t ncout = key("xtophalf/xale4", "xlut:ncout");
    const std::uint64_t cin = key("xbothalf/xale0", "xlut:cin");
    const std::uint64_t cout_timing = key("xtophalf/xale1", "cout_t");
    const std::uint64_t cout_exist = key("xtophalf/xale1", "cout_e");
    const VIRSK_PORT_ID cin_id = m_modules.add_port("p/xbothalf/xale0/xlut:cin");
    const VIRSK_PORT_ID exist_id = m_modules.add_port("p/xtophalf/xale1/cout_e");
    m_modules.add_port("p/xtophalf/xale4/xlut:ncout");
    m_modules.add_port("p/xtophalf/xale1/cout_t");
    const KRB_ATOM_LOGICAL_PORT carry_in = input(9, "DB_IPORT_CARRY_IN");
    const KRB_ATOM_LOGICAL_PORT carry_out = output(9, "DB_OPORT_CARRY_OUT");
    db.map_physical(carry_in, ncout, 0);
    // The output gets two physical ports, told apart by the last argument: 0 for the usual timing
    // port and 1 for the other.
    db.map_physical(carry_out, cout_timing, 0);
    db.map_physical(carry_out, cout_exist, 1);

    for (const bool hacks : {true, false}) {
        DAX_PORT_MAP_SWITCHES s;
        s.enable_carry_skip_port_mapping_hacks = hacks;
        DAX_PORT_MAP_DATA::set_switches(s);
        // Each pass needs a new map: in the old one the ports would still have the first pass's
        // keys, and a different key is an error.
        DAX_BLOCK_PORT_MAP_DATA map = data(lab, m_modules);
        VIRSK_DC_NETLIST netlist;
        EXPECT_TRUE(map.map_logical_port(&netlist, carry_in, &db, nullptr));
        EXPECT_TRUE(map.map_logical_port(&netlist, carry_out, &db, nullptr));
        EXPECT_EQ(map.get_timing_key(carry_in), hacks ? cin : ncout);
        EXPECT_EQ(map.get_timing_key(carry_out), hacks ? cout_exist : cout_timing);
        EXPECT_EQ(netlist.is_port_used(cin_id), hacks);
        // Used in both passes, since the second physical port is mapped even when it is not the
        // timing port.
        EXPECT_TRUE(netlist.is_port_used(exist_id));
    }
    DAX_BLOCK_PORT_MAP_DATA map = data(lab, m_modules);
    VIRSK_DC_NETLIST netlist;
    // A port without a physical entry in the database is reported through the return value, while
    // a null database is an internal error.
    EXPECT_FALSE(map.map_logical_port(&netlist, input(9, "DB_IPORT_DATAC"), &db, nullptr));
    EXPECT_EQ(internal_error_of([&] { map.map_logical_port(&netlist, carry_in, nullptr, nullptr); }),
              "j4h4_port_map_db != NULL");
}

// One call to map_atom_ports() takes in the atom's logical ports, its register and unregister
// entries, and the ports that are to be kept regardless of atoms.
TEST_F(DaxPortMapData, AtomsRegisterUnregisterAndKeepPreservePorts)
{
    const DAX_BLOCK_NAMING lab{30, "lab", false};
    std::unique_ptr<KRB_ATOM_NODE> atom(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
    const auto id = static_cast<std::uint32_t>(atom->get_id());
    J4H4_PORT_MAP_DB db;
    const std::uint64_t clk = key("xtophalf/xale2", "clk");
    const std::uint64_t d = key("xtophalf/xale2", "d");
    const std::uint64_t q = key("xtophalf/xale2", "q");
    const VIRSK_PORT_ID clk_id = m_modules.add_port("p/xtophalf/xale2/clk");
    const VIRSK_PORT_ID d_id = m_modules.add_port("p/xtophalf/xale2/d");
    const VIRSK_PORT_ID q_id = m_modules.add_port("p/xtophalf/xale2/q");
    // No atom or database entry names this port; the true argument alone makes it end up with both
    // flags, 0x101.
    const VIRSK_PORT_ID keep = m_modules.add_port("p/keep", true);
    const KRB_ATOM_LOGICAL_PORT reg = output(id, "DB_OPORT_REGOUT");
    db.map_physical(reg, q, 0);
    db.add_logical_register(id, reg);
    db.add_register_map(id, clk, d);
    db.add_unregister(id, reg);
    db.add_unregister_map(id, d, q);

    DAX_BLOCK_PORT_MAP_DATA map = data(lab, m_modules);
    VIRSK_DC_NETLIST netlist;
    map.map_atom_ports(&netlist, {atom.get()}, &db);
    EXPECT_EQ(map.get_timing_key(reg), q);
    // The clock and data ports are named by the register map, not by a mapped logical port, and
    // both get the flag that outputs get.
    EXPECT_EQ(netlist.get_port_flags(clk_id), 0x100u);
    EXPECT_EQ(netlist.get_port_flags(d_id), 0x100u);
    EXPECT_EQ(map.get_register_keys().size(), 2u);
    EXPECT_EQ(map.get_key_of_id(clk_id), clk);
    // The unregistered logical port is turned into the id of its physical port q, and the
    // unregister map into the id pair d to q.
    EXPECT_EQ(netlist.get_unregistered_ports(), std::vector<VIRSK_PORT_ID>{q_id});
    EXPECT_EQ(netlist.get_unregister_maps(), (std::vector<std::pair<VIRSK_PORT_ID, VIRSK_PORT_ID>>{{d_id, q_id}}));
    EXPECT_EQ(netlist.get_port_flags(keep), 0x101u);
}

// The extra existence entry needs two things at once: the mark on the atom and the location value
// -2. Either one alone leaves just the timing mapping.
TEST_F(DaxPortMapData, PipelinedRegistersMapTheirTimingPortsForExistence)
{
    const DAX_BLOCK_NAMING lab{30, "lab", false};
    const std::uint64_t q = key("xtophalf/xale2", "q");
    m_modules.add_port("p/xtophalf/xale2/q");
    const struct {
        bool marked;
        std::uint32_t location;
        bool existence;
    } cases[] = {
        {true, 0xFFFFFFFEu, true},              // placed by the pipelining: -2
        {true, KRB_ATOM_NO_LOCATION, false},    // -1: not placed
        {true, 7u, false},                      // an ordinary location
        {false, 0xFFFFFFFEu, false},            // no mark
    };
    for (const auto& c : cases) {
        std::unique_ptr<KRB_ATOM_NODE> atom(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
        if (c.marked) atom->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        atom->set_location(643, c.location);
        const KRB_ATOM_LOGICAL_PORT reg = output(static_cast<std::uint32_t>(atom->get_id()), "DB_OPORT_REGOUT");
        J4H4_PORT_MAP_DB db;
        db.map_physical(reg, q, 0);
        DAX_BLOCK_PORT_MAP_DATA map = data(lab, m_modules);
        VIRSK_DC_NETLIST netlist;
        EXPECT_TRUE(map.map_logical_port(&netlist, reg, &db, atom.get()));
        // The timing key is the same in all four cases; the existence entry, when there is one, is
        // added under the same key q.
        EXPECT_EQ(map.get_timing_key(reg), q);
        EXPECT_EQ(map.get_existence().count(q), c.existence ? 1u : 0u) << c.marked << " " << c.location;
        if (c.existence) {
            EXPECT_EQ(map.get_existence().at(q).node, atom.get());
        }
    }
}

// The switches are a stored copy of the settings, so changing a setting has no effect until
// reload_switches() is called.
TEST_F(DaxPortMapData, SwitchesComeFromTheIniAndTraceEveryMapping)
{
    cfg_set_value("dax_dump_port_map_msgs", "on");
    cfg_set_value("dax_enable_carry_skip_port_mapping_hacks", "off");
    DAX_PORT_MAP_DATA::reload_switches();
    EXPECT_TRUE(DAX_PORT_MAP_DATA::switches().dump_port_map_msgs);
    EXPECT_FALSE(DAX_PORT_MAP_DATA::switches().enable_carry_skip_port_mapping_hacks);
    EXPECT_FALSE(DAX_PORT_MAP_DATA::switches().verify_wapl_virsk_port_id_cache);

    const DAX_BLOCK_NAMING lab{30, "lab", false};
    J4H4_PORT_MAP_DB db;
    const KRB_ATOM_LOGICAL_PORT in = input(3, "DB_IPORT_DATAD", 2);
    db.map_physical(in, key("xbothalf/xale1", "d"), 0);
    m_modules.add_port("p/xbothalf/xale1/d");
    DAX_BLOCK_PORT_MAP_DATA map = data(lab, m_modules);
    VIRSK_DC_NETLIST netlist;
    {
        // The capture has to be alive while the port is mapped. With a null atom, the type and
        // name in the trace stay empty.
        MSG_CAPTURE capture;
        map.map_logical_port(&netlist, in, &db, nullptr);
        EXPECT_TRUE(capture.has_debug("PORT MAPPING EXISTENCE:\nATOM_TYPE = \nATOM_NAME: \nLOGICAL_PORT = DB_IPORT_DATAD, INDEX = 2"));
        EXPECT_TRUE(capture.has_debug("PHYSICAL PORT MAPPING:"));
        EXPECT_TRUE(capture.has_debug("IHC_PORT_PATH = " + m_device->get_port_name(key("xbothalf/xale1", "d"))));
    }
    // The reset must come before the reload, or the values set above would be read again and stay
    // in force for later tests.
    cfg_reset_for_test();
    DAX_PORT_MAP_DATA::reload_switches();
    EXPECT_TRUE(DAX_PORT_MAP_DATA::switches().enable_carry_skip_port_mapping_hacks);
}
