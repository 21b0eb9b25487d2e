#pragma once
// Designs for the snapshot tests: an example design loaded into a compile of
// its part, with some atoms placed, every connection routed (trees in the
// FCD network, the first few rooted at block ports in the BLC network, one
// copied into the CRF network) and bound to its terminals, voltages and, on
// parts with power tiles, tile settings. Also a canonical text of the RE-hop
// trees an annotation builds, named by atoms, so that two designs can be
// compared across a save and a load.
#include "h/veltrim_temp_folder.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_design_snapshot.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_terminal_map.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "h/veltrim_source_dir.h"

namespace snapshot_test {

// A routing element bound to a terminal: the atom by name, the usage and
// literal index of the terminal.
struct BINDING {
    int id = 0;
    std::string atom;
    int port = 0;
    unsigned index = 0;
    bool source = false;
};

inline std::string design_path(const std::string& name)
{
    return veltrim_source_dir() + "/platform/data/designs/" + name;
}

inline void reset_process_state()
{
    cfg_reset_for_test();
    DAX_DELAY_ANNOTATOR::reload_switches_for_test();
    dax_design_snapshot_reload_switches_for_test();
    dax_delay_annotator_reset_dumps_for_test();
    ROZ_MANAGER::reset();
    ROZ_RE_TERMINAL_MAP::get().clear();
    J4H4_CFG_DB_MANAGER::destroy();
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    WAPL_DB_MANAGER::destroy_instance();
}

// A working folder of its own, left and removed at the end.
class TEMP_DIR : public VELTRIM_TEMP_WORKING_FOLDER {
public:
    TEMP_DIR() : VELTRIM_TEMP_WORKING_FOLDER("dax_snapshot") {}
};

// A loaded, placed and routed design in the process's fake environment.
class ROUTED_DESIGN {
public:
    ROUTED_DESIGN(const std::string& design_file, const std::string& part)
    {
        reset_process_state();
        std::unique_ptr<KRB_DESIGN_DESCRIPTION> design = KRB_DESIGN_LOADER::load(design_path(design_file));
        if (!design) return;
        cmp = zof_create_fake_fitter_environment_for_design(*design, part);
        if (cmp == nullptr) return;
        chip = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
        // The compile owns the configuration-bit database manager the
        // snapshots need.
        DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        die->load_data(DEV_DIE_DATA_PLACE, "");
        die->load_data(2, "");
        molp = die->get_molp_die_info();
        install_configuration_bits(part);
        place_some_atoms();
        set_configuration_bits();
        route_everything();
        chip->set_power_region_voltage(DEV_POWER_SUPPLY_VCC, DEV_POWER_REGION_CORE, 0.9, 0);
        chip->set_power_region_voltage(DEV_POWER_SUPPLY_VCCIO, DEV_POWER_REGION_IO, 1.8, 3);
        if (molp->get_num_tiles() > 1) {
            KRB_PWR_TILE_SETTING_INFO* tiles = chip->init_pwr_tile_setting_info_if_needed(molp->get_num_tiles());
            tiles->set_tile_setting(1, KRB_PWR_TILE_SETTING_LOW_POWER);
        }
        models = {ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL),
                  ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_FAST_MODEL)};
        models[0].set_voltage(900);
        models[0].set_temperature(85);
        models[1].set_voltage(950);
        models[1].set_temperature(0);
    }
    ~ROUTED_DESIGN() { release(); }
    ROUTED_DESIGN(const ROUTED_DESIGN&) = delete;
    ROUTED_DESIGN& operator=(const ROUTED_DESIGN&) = delete;

    void release()
    {
        if (cmp == nullptr) return;
        zof_destroy_fake_fitter_environment();
        cmp = nullptr;
        chip = nullptr;
        reset_process_state();
    }

    // The whole design as a snapshot.
    std::string save(bool stable_output = false, bool anonymize = false) const
    {
        DAX_DESIGN_SNAPSHOT snapshot;
        snapshot.initialize_from_veltrim_design(cmp, models, DAX_DELAY_ANNOTATOR::POST_FITTING, false, false);
        DAX_DESIGN_SNAPSHOT::FILTER filter;
        filter.stable_output = stable_output;
        filter.anonymize_names = anonymize;
        std::ostringstream out;
        snapshot.save_filtered(out, filter);
        return out.str();
    }

    KRB_ATOM_NODE* atom(const std::string& name) const
    {
        for (KRB_ATOM_NODE* a : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (a->get_string_hpath() == name) return a;
        return nullptr;
    }

    CMP_FACADE* cmp = nullptr;
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    MOLP_DIE_INFO* molp = nullptr;
    std::vector<ROZ_TIMING_MODEL> models;
    std::vector<std::string> re_names;  // names of the routing elements used, in routing order
    std::vector<BINDING> bindings;
    WAPL_CHIP* wapl_chip = nullptr;
    std::pair<MOLP_GID, MOLP_GID> crf_hop{MOLP_ILLEGAL_GID, MOLP_ILLEGAL_GID};  // the CRF tree's hop
    std::unique_ptr<J4H4_PORT_MAP_DB> port_maps;

private:
    // The configuration-bit database of the compile: a chip and a bundle
    // with the port maps.
    void install_configuration_bits(const std::string& part)
    {
        WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::create_instance("compile");
        wapl_chip = manager->create_chip(WAPL_DEVICE::get_device(part));
        port_maps = std::make_unique<J4H4_PORT_MAP_DB>();
        WAPL_BUNDLE_SINGLETON::create_instance(
            std::make_unique<WAPL_BUNDLE>(wapl_chip, chip->get_atom_netlist(), port_maps.get()));
    }

    // Settings on the block of the first placed atom, port maps on the
    // terminals of the first logic cell, a register on the first register.
    void set_configuration_bits()
    {
        for (KRB_ATOM_NODE* a : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            int layer = -1;
            std::optional<WAPL_INSTANCE> instance = a->is_placed() ? dax_get_bcm_instance_for_atom(a, layer) : std::nullopt;
            if (!instance) continue;
            const WAPL_BLOCK_TYPE* type = wapl_chip->get_device()->get_block_type_of(instance->get_id());
            for (const WAPL_ATTRIBUTE_DEF& attribute : type->get_attributes()) {
                if (attribute.custom && !attribute.values.empty()) instance->set_symbol(attribute.name, attribute.values.back());
                if (!attribute.custom && attribute.width > 0) {
                    VEK_BOOL_VECTOR bits;
                    bits = std::string(static_cast<std::size_t>(attribute.width), '1').replace(0, 1, "0").c_str();
                    instance->set_bitvec(attribute.name, bits);
                }
            }
            if (!type->get_rpi_bits().empty()) wapl_chip->get_rpi(instance->get_id()).set_rpi_bit(0, true, false);
            break;
        }
        bool mapped = false, registered = false;
        for (KRB_ATOM_NODE* a : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (!mapped && a->is_lcell_comb() && a->begin_iterm() != a->end_iterm()) {
                const KRB_ATOM_LOGICAL_PORT port = J4H4_LOGICAL_PORT_FACTORY::create(*a->begin_iterm());
                port_maps->map(port, "lab/alm_0:dataa", J4H4_PORT_MAP_TIMING);
                port_maps->map(port, "lab:data_in0", J4H4_PORT_MAP_TOP_LEVEL);
                port_maps->map(port, "lab:data_in1", J4H4_PORT_MAP_TOP_LEVEL);
                mapped = true;
            }
            if (!registered && a->is_ff()) {
                KRB_ATOM_LOGICAL_PORT reg;
                reg.atom_id = static_cast<std::uint32_t>(a->get_id());
                reg.port = BLIX::use(BLIX::use_namespace("REGISTER"), "q");
                reg.literal_index = 2;
                port_maps->add_logical_register(reg.atom_id, reg);
                port_maps->map(reg, "lab/alm_0:reg0", J4H4_PORT_MAP_TIMING);
                registered = true;
            }
        }
    }

    void place_some_atoms()
    {
        const MOLP_PLACE_INFO* place = molp->get_place_info();
        std::map<int, int> used;  // element -> blocks taken
        int placed = 0;
        for (KRB_ATOM_NODE* a : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            const int element = a->get_default_dev_element();
            if (placed >= 4 || element <= 0 || used[element] >= place->get_num_element(element)) continue;
            a->set_location(element, place->get_global_id(element, used[element]++));
            ++placed;
        }
    }

    void route_everything()
    {
        const MOLP_ROUTE_INFO* route = molp->get_route_info();
        std::vector<int> ports, wires;
        for (MOLP_ELEMENT kind : route->get_element_kinds()) {
            for (MOLP_GID gid : route->gids(kind)) {
                (route->get_blc_place_block_gid(gid) != MOLP_ILLEGAL_GID ? ports : wires)
                    .push_back(static_cast<int>(gid & 0x7fffffffu));
            }
        }
        std::size_t next_port = 0, next_wire = 0;
        ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
        int net = 0;
        for (KRB_ATOM_NODE* a : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            for (KRB_ATOM_OTERM* oterm : a->oterms()) {
                if (!oterm->has_fanout()) continue;
                const bool blc = net < 3 && next_port < ports.size();
                KRB_CHIP_DB_ENTRY::RE_NETWORK& forest = blc ? *chip->get_blc_re_network() : *chip->get_fcd_re_network();
                const int root_id = blc ? ports[next_port++] : wires[next_wire++];
                const int root = forest.append_root(root_id);
                map.bind_source(static_cast<std::uint32_t>(root_id), oterm);
                bindings.push_back({root_id, a->get_string_hpath(), oterm->get_any_usage_as(), oterm->get_literal_index(), true});
                re_names.push_back(route->get_name(route->get_global_id(0, root_id)));
                int parent = root;
                for (KRB_ATOM_ITERM* iterm : oterm->fanout()) {
                    const int id = blc ? ports[next_port++] : wires[next_wire++];
                    // A chain: each sink hangs below the one before.
                    parent = forest.append_child(parent, id);
                    map.bind_sink(static_cast<std::uint32_t>(id), iterm);
                    bindings.push_back({id, iterm->get_node()->get_string_hpath(), iterm->get_any_usage_as(),
                                        iterm->get_literal_index(), false});
                    re_names.push_back(route->get_name(route->get_global_id(0, id)));
                }
                ++net;
            }
        }
        // One clock-like tree in the CRF network: a wire and one it drives.
        KRB_CHIP_DB_ENTRY::RE_NETWORK& crf = *chip->get_crf_re_network();
        for (std::size_t w = wires.size(); w-- > next_wire;) {
            const MOLP_GID gid = route->get_global_id(0, wires[w]);
            if (route->begin_fanout_gids(gid) == route->end_fanout_gids(gid)) continue;
            crf_hop = {gid, *route->begin_fanout_gids(gid)};
            crf.append_child(crf.append_root(wires[w]), static_cast<int>(crf_hop.second & 0x7fffffffu));
            break;
        }
    }
};

// The RE-hop trees an annotation of the design makes, named by atoms: one
// line per hop, "source atom/port[index] gid parent-gid -> sink atom/port".
inline std::string hop_trees_text(const KRB_ATOM_NETLIST* netlist, const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks)
{
    ROZ_RE_HOP_MANAGER hops;
    hops.create_all_trees(netlist, networks, false, false);
    std::vector<std::string> lines;
    for (int hop = 0; hop < static_cast<int>(hops.get_num_hops()); ++hop) {
        const ROZ_RE_HOP_INFO& info = hops.get_hop(hop);
        if (info.m_deleted) continue;
        std::ostringstream line;
        line << info.m_oterm->get_node()->get_string_hpath() << "/" << info.m_oterm->get_port_type() << "["
             << info.m_oterm->get_literal_index() << "] " << info.m_gid << " "
             << (info.m_parent >= 0 ? static_cast<long>(hops.get_gid(info.m_parent)) : -1L);
        if (info.m_iterm != nullptr)
            line << " -> " << info.m_iterm->get_node()->get_string_hpath() << "/" << info.m_iterm->get_port_type();
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Binds the routing elements of a rebuilt design's networks to its
// terminals as they were bound in the original; the router does this in a
// compile.
inline void rebind(const DAX_DESIGN_SNAPSHOT& rebuilt, const std::vector<BINDING>& bindings)
{
    ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
    map.clear();
    for (const BINDING& b : bindings) {
        KRB_ATOM_NODE* atom = rebuilt.find_atom(b.atom);
        if (atom == nullptr) continue;
        if (b.source) {
            map.bind_source(static_cast<std::uint32_t>(b.id),
                            atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(b.port), b.index));
        } else {
            map.bind_sink(static_cast<std::uint32_t>(b.id),
                          atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(b.port), b.index));
        }
    }
}

} // namespace snapshot_test
