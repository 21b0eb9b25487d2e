#pragma once
// Shared fixture of the placer and router tests and benchmark: a fitter
// double that answers legality from the atom types' default elements and
// hands out constraints set by the test, the dies of the small parts and of
// a generated large part, generated designs of logic cells and registers
// wired at random, and the netlist-order serpentine fill that placements
// are compared with.
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_interface.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_molp/molp_place_info.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

class BOXAL_TEST_FITTER : public BOXAL_INTERFACE {
public:
    explicit BOXAL_TEST_FITTER(const MOLP_PLACE_INFO* place) : m_place(place) {}

    FITTER_FLOW_ENUM get_fitter_flow_enum() const override { return FITTER_FLOW_GANDE; }
    NARV_TRANSLATOR* get_loc_device() const override { return nullptr; }
    NARV_TRANSLATOR* get_loc_base_device() const override { return nullptr; }
    ROZ_NETLIST* get_roz_netlist() override { return nullptr; }
    void remove_roz_netlist() override {}
    DEV_FAMILY_ENUM get_base_family_enum() const override { return DEV_FAMILY_ENUM(0); }
    DEV_FAMILY_ENUM get_internal_family_enum() const override { return DEV_FAMILY_ENUM(0); }
    KRB_CHIP_DB_ENTRY* get_krb_chip_db_entry() const override { return nullptr; }
    ZAL_NAMESPACE* get_cap() const override { return cap; }
    DEV_DEVICE* get_dev_device() const override { return nullptr; }
    void* get_vlg_die() const override { return nullptr; }
    void get_atom_real_name(const KRB_ATOM_NODE* atom, std::string& name) const override
    {
        name = atom->get_string_hpath();
    }
    void get_atom_debug_name(const KRB_ATOM_NODE* atom, std::string& name) const override
    {
        name = atom->get_string_hpath();
    }
    int gande_device_demote_subloc_to_composite(const BOXAL_LOCKED_CONSTRAINT*, BOXAL_LOCKED_CONSTRAINT*) const override
    {
        return 0;
    }
    bool gande_device_is_atom_type_valid_for_packing_in_region(int, const BOXAL_LOCKED_CONSTRAINT*) const override
    {
        return false;
    }
    int gande_device_get_corresponding_atom_type(int) const override { return 0; }

    bool get_atom_location_constraint(const KRB_ATOM_NODE* atom, BOXAL_LOCATION_CONSTRAINT& c) const override
    {
        auto it = constraints.find(atom);
        if (it == constraints.end()) return false;
        c = it->second;
        return true;
    }
    // Legal where the block's element is the type's default element.
    bool gande_device_can_atom_type_be_placed_at_location(int atom_type, int x, int y, int z) const override
    {
        const MOLP_GID gid = m_place->get_global_id(0, x, y, z);
        if (gid == MOLP_ILLEGAL_GID) return false;
        for (const KRB_ATOM_TYPE_INFO* info : krb_get_all_atom_type_infos())
            if (int(info->wysiwyg_type) == atom_type)
                return m_place->get_place_block(gid)->get_element_enum() == info->default_dev_element;
        return false;
    }
    void gande_device_place_atom_at_sub_location(int x, int y, int z, const KRB_ATOM_NODE* atom) override
    {
        const MOLP_GID gid = m_place->get_global_id(0, x, y, z);
        const_cast<KRB_ATOM_NODE*>(atom)->set_location(m_place->get_place_block(gid)->get_element_enum(), gid);
    }

    std::map<const KRB_ATOM_NODE*, BOXAL_LOCATION_CONSTRAINT> constraints;
    // The assignment namespace the user regions are read from.
    ZAL_NAMESPACE* cap = nullptr;

private:
    const MOLP_PLACE_INFO* m_place;
};

// A die of a small part with placement and routing loaded.
inline std::unique_ptr<MOLP_DIE_INFO> boxal_test_load_die(const std::string& part)
{
    auto die = std::make_unique<MOLP_DIE_INFO>(part);
    if (!die->load(MOLP_DIE_DATA_TIMING, "")) return nullptr;
    return die;
}

// The unit the generated dies' wires are counted in: a thin channel of
// 8.75 wires starting in a tile.
constexpr double BOXAL_TEST_WIRE_UNIT = 8.75;

// The KVS10 description scaled to an n x n grid with WIRES times
// BOXAL_TEST_WIRE_UNIT wires starting in a tile, loaded as a die of its own.
// With ROW_SHARE below 1, the wires that start in a tile along its row are
// so many fewer (at least one of each kind).
inline std::unique_ptr<MOLP_DIE_INFO> boxal_test_generated_die(int n, double wires = 4.0, double row_share = 1.0)
{
    std::ifstream in(molp_description_path("KVS10"));
    const nlohmann::json base = nlohmann::json::parse(in);
    const std::string part = "KVS10_G" + std::to_string(n);
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       (part + "_" + std::to_string(::getpid()) + ".molp.json");
    nlohmann::json description =
        molp_generate_description(base, part, n, n, std::max(1, static_cast<int>(wires * BOXAL_TEST_WIRE_UNIT)));
    if (row_share < 1.0)
        for (nlohmann::json& wire : description["routing"]["wires"]) {
            const std::vector<int> directions = wire.value("directions", std::vector<int>{});
            const bool row = std::find(directions.begin(), directions.end(), 1) != directions.end() ||
                             std::find(directions.begin(), directions.end(), 2) != directions.end();
            if (row && wire.contains("per_tile"))
                wire["per_tile"] = std::max(1, static_cast<int>(std::lround(row_share * wire["per_tile"].get<int>())));
        }
    std::ofstream(file) << description.dump();
    auto die = std::make_unique<MOLP_DIE_INFO>(part);
    const bool ok = die->load(MOLP_DIE_DATA_TIMING, file.string());
    std::filesystem::remove(file);
    return ok ? std::move(die) : nullptr;
}

// The KVS10 element delays for DIE, a KVS10 die; null when they do not load.
inline std::shared_ptr<const GOU_TIMING_MODEL> boxal_test_load_delays(MOLP_DIE_INFO* die, const std::string& file = "")
{
    bool is_real = false, fully_sampled = false;
    return GOU_TIMING_MODEL::load(file.empty() ? molp_description_path("KVS10", ".gou.json") : file, die, 0, 1,
                                  &is_real, &fully_sampled);
}

// The KVS10 element delays, renamed to the generated part of DIE.
inline std::shared_ptr<const GOU_TIMING_MODEL> boxal_test_generated_delays(MOLP_DIE_INFO* die)
{
    std::ifstream in(molp_description_path("KVS10", ".gou.json"));
    nlohmann::json data = nlohmann::json::parse(in);
    data["part"] = die->get_part_name();
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("boxal_test_" + std::to_string(::getpid()) + ".gou.json");
    std::ofstream(file) << data.dump();
    auto delays = boxal_test_load_delays(die, file.string());
    std::filesystem::remove(file);
    return delays;
}

// An atom of TYPE named NAME with its type's first output and ordered inputs.
inline KRB_ATOM_NODE* boxal_test_add_atom(KRB_ATOM_NETLIST& netlist, int type, const std::string& name)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
    atom->set_instance_name(name);
    const KRB_ATOM_TYPE_INFO& info = atom->get_type_info();
    if (!info.outputs.empty()) atom->create_oterm_by_type(info.outputs.front());
    for (DB_INPUT_PORT_TYPE port : info.ordered_inputs) atom->create_iterm_by_type(port);
    netlist.add_node(atom);
    return atom;
}

// ATOMS logic cells and registers in pairs, each logic cell fed by up to
// three earlier atoms, each register by its logic cell; neighbours in
// creation order are wired more often than far ones, so a good placement
// is much shorter than a random one.
inline std::unique_ptr<KRB_ATOM_NETLIST> boxal_test_generated_design(int atoms, std::uint32_t seed)
{
    auto netlist = std::make_unique<KRB_ATOM_NETLIST>();
    std::mt19937 random(seed);
    std::vector<KRB_ATOM_NODE*> made;
    for (int i = 0; i + 1 < atoms; i += 2) {
        KRB_ATOM_NODE* comb = boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "c" + std::to_string(i));
        KRB_ATOM_NODE* reg = boxal_test_add_atom(*netlist, KRB_ATOM_FF_ENUM, "r" + std::to_string(i));
        int fed = 0;
        for (KRB_ATOM_ITERM* in : comb->iterms()) {
            if (made.empty() || fed++ == 3) break;
            const int span = std::min<int>(static_cast<int>(made.size()), 12);
            KRB_ATOM_NODE* from = made[made.size() - 1 - std::size_t(random() % unsigned(span))];
            (*from->oterms().begin())->insert_fanout(in);
        }
        (*comb->oterms().begin())->insert_fanout(*reg->iterms().begin());
        made.push_back(comb);
        made.push_back(reg);
    }
    return netlist;
}

// How the inputs of a generated design pick their sources.
enum class BOXAL_TEST_WIRING {
    // Each input's source at a log-uniform distance back in creation order:
    // connections span the design as those of real netlists do.
    SPAN,
    // As SPAN, and one more logic cell drives the clock of every register.
    SPAN_CLOCKED,
};

// ATOMS logic cells and registers in pairs, each logic cell fed by INPUTS
// earlier atoms and feeding its register, wired as WIRING says.
inline std::unique_ptr<KRB_ATOM_NETLIST> boxal_test_span_design(int atoms, std::uint32_t seed, BOXAL_TEST_WIRING wiring,
                                                                int inputs = 3)
{
    auto netlist = std::make_unique<KRB_ATOM_NETLIST>();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<KRB_ATOM_NODE*> made;
    KRB_ATOM_OTERM* clock = nullptr;
    int pairs = atoms / 2;
    if (wiring == BOXAL_TEST_WIRING::SPAN_CLOCKED) {
        KRB_ATOM_NODE* source = boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "clk");
        clock = *source->oterms().begin();
        pairs = (atoms - 1) / 2;
    }
    for (int i = 0; i < pairs; ++i) {
        KRB_ATOM_NODE* comb = boxal_test_add_atom(*netlist, KRB_ATOM_LCELL_COMB_ENUM, "c" + std::to_string(i));
        KRB_ATOM_NODE* reg = boxal_test_add_atom(*netlist, KRB_ATOM_FF_ENUM, "r" + std::to_string(i));
        int fed = 0;
        for (KRB_ATOM_ITERM* in : comb->iterms()) {
            if (made.empty() || fed++ == inputs) break;
            // Distance back 1 .. made.size(), uniform in its logarithm.
            const double back = std::exp(unit(random) * std::log(double(made.size())));
            const std::size_t distance = std::clamp<std::size_t>(std::size_t(back), 1, made.size());
            (*made[made.size() - distance]->oterms().begin())->insert_fanout(in);
        }
        auto input = reg->iterms().begin();
        (*comb->oterms().begin())->insert_fanout(*input);
        if (clock != nullptr) clock->insert_fanout(*++input);
        made.push_back(comb);
        made.push_back(reg);
    }
    return netlist;
}

// Logic-cell sites of a die.
inline int boxal_test_count_sites(const MOLP_PLACE_INFO* place, const std::vector<MOLP_GID>& sites, MOLP_ELEMENT element)
{
    int count = 0;
    for (MOLP_GID site : sites) count += place->get_place_block(site)->get_element_enum() == element ? 1 : 0;
    return count;
}

// The atoms laid out in their order along a serpentine over the tiles
// (row by row, every other row right to left), at most PER_TILE atoms of
// each block type a tile; MOLP_ILLEGAL_GID for an atom that found no site.
inline std::vector<MOLP_GID> boxal_test_serpentine_fill(const MOLP_PLACE_INFO* place, const std::vector<MOLP_GID>& sites,
                                                        int nx, int ny, const std::vector<KRB_ATOM_NODE*>& atoms,
                                                        int per_tile)
{
    std::map<std::pair<int, int>, std::map<MOLP_ELEMENT, std::vector<MOLP_GID>>> by_tile;
    for (MOLP_GID site : sites) {
        const MOLP_PLACE_BLOCK* block = place->get_place_block(site);
        by_tile[{block->get_y(), block->get_x()}][block->get_element_enum()].push_back(site);
    }
    std::map<MOLP_ELEMENT, std::vector<MOLP_GID>> order; // per block type, the sites in fill order
    for (int y = 0; y < ny; ++y)
        for (int k = 0; k < nx; ++k) {
            const int x = y % 2 == 0 ? k : nx - 1 - k;
            auto tile = by_tile.find({y, x});
            if (tile == by_tile.end()) continue;
            for (auto& [element, list] : tile->second)
                for (std::size_t i = 0; i < list.size() && int(i) < per_tile; ++i) order[element].push_back(list[i]);
        }
    std::map<MOLP_ELEMENT, std::size_t> next;
    std::vector<MOLP_GID> result;
    for (const KRB_ATOM_NODE* atom : atoms) {
        const MOLP_ELEMENT element = atom->get_type_info().default_dev_element;
        std::size_t& at = next[element];
        const std::vector<MOLP_GID>& list = order[element];
        result.push_back(at < list.size() ? list[at++] : MOLP_ILLEGAL_GID);
    }
    return result;
}

// Port blocks whose nets (those routed: from a block with outputs to one
// with inputs) entering or leaving them at SITES are more than their
// input or output elements.
inline int boxal_test_blocks_past_ports(const BOXAL_FABRIC& fabric, const std::vector<BOXAL_NET>& nets,
                                        const std::vector<MOLP_GID>& sites)
{
    std::map<MOLP_GID, std::set<int>> entering, leaving;
    for (std::size_t n = 0; n < nets.size(); ++n) {
        const MOLP_GID from = sites[std::size_t(nets[n].driver)];
        if (fabric.get_output_nodes(from).empty()) continue;
        bool routed = false;
        for (const auto& [sink, iterm] : nets[n].sinks) {
            const MOLP_GID to = sites[std::size_t(sink)];
            if (fabric.get_input_nodes(to).empty()) continue;
            routed = true;
            entering[fabric.get_port_block(to)].insert(int(n));
        }
        if (routed) leaving[fabric.get_port_block(from)].insert(int(n));
    }
    int past = 0;
    for (const auto& [block, in] : entering) past += in.size() > fabric.get_input_nodes(block).size() ? 1 : 0;
    for (const auto& [block, out] : leaving) past += out.size() > fabric.get_output_nodes(block).size() ? 1 : 0;
    return past;
}
