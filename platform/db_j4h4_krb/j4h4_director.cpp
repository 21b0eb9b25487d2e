#include "db_j4h4_krb/j4h4_director.h"

#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_instance.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace {

std::vector<J4H4_DIRECTOR::RUN>& runs()
{
    static std::vector<J4H4_DIRECTOR::RUN> s_runs;
    return s_runs;
}

// The database the director fills when the bundle brings none.
J4H4_PORT_MAP_DB& own_port_map_db()
{
    static J4H4_PORT_MAP_DB s_db;
    return s_db;
}

// "DB_DATA_A" index 0 -> "data_a", index 2 -> "data_a2".
std::string port_text(std::string type_name, unsigned index)
{
    if (type_name.rfind("DB_", 0) == 0) type_name.erase(0, 3);
    for (char& c : type_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return index == 0 ? type_name : type_name + std::to_string(index);
}

// The block ports of one terminal, by name (block type, cell and port) and
// by the physical key of the port on the placed instance: the timing port on
// the cell, the top-level port on the block. In an I/O bank the block is the
// bank, the cell lies in the bank's instance of the I/O block, and the
// top-level port names that instance ("io_3_data"). A cell the block type
// identifies by element has top-level ports of its own, named after it
// ("io_3_ibuf_data", "clkbuf_2_comb_out").
struct J4H4_DIRECTOR_PLACE {
    std::string block, cell, top_prefix;
    int block_id = -1, cell_id = -1;
};

// Where the atoms of one device are implemented: the block type of the
// top-level block an atom's placement lies in (the I/O bank above it, when
// the device describes the bank), and the cell of that block the placement
// names, with the configuration tree's instances of both (the cell's is the
// block's when the placement names no cell).
class BLOCK_FINDER {
public:
    explicit BLOCK_FINDER(const WAPL_DEVICE* device) : m_device(device)
    {
        if (device == nullptr) return;
        m_die = MOLP_DIE_INFO::get_instance(device->get_part_name());
        m_util = hep_dev_obtain_molp_wapl_util(m_die, device);
    }

    // False when the device does not know the atom's place.
    bool find(const KRB_ATOM_NODE* atom, J4H4_DIRECTOR_PLACE& out) const
    {
        if (!m_util) return false;
        const int id = m_util->get_top_level_wapl_instance_id(atom->get_location_index());
        const WAPL_BLOCK_TYPE* type = id < 0 ? nullptr : m_device->get_block_type_of(id);
        if (type == nullptr) return false;
        out.block = type->get_name().cname();
        out.cell.clear();
        out.top_prefix.clear();
        out.block_id = out.cell_id = id;
        const MOLP_PLACE_INFO* place = m_die->get_place_info();
        const MOLP_PLACE_BLOCK* at = place != nullptr ? place->get_place_block(atom->get_location_index()) : nullptr;
        if (at == nullptr) return true;
        if (at->is_contained() && !type->get_children().empty()) {
            const std::string cell = cell_of(*place, *at, *type);
            if (!cell.empty()) {
                const int found = m_device->get_tree().get_id(path_of(id) + cell, false);
                if (found != WAPL_TREE::INVALID) {
                    out.cell = cell;
                    out.cell_id = found;
                    // A cell that stands for an element of its own (a clock
                    // buffer, an I/O cell's input buffer) has top-level ports
                    // of its own; a logic cell reaches the block's shared ones.
                    if (identifies_elements(*type)) out.top_prefix = cell + "_";
                }
            }
        }
        in_bank(*place, *at, id, out);
        return true;
    }

private:
    static bool identifies_elements(const WAPL_BLOCK_TYPE& type)
    {
        for (const WAPL_CHILD_DEF& child : type.get_children())
            if (child.element >= 0) return true;
        return false;
    }

    std::string path_of(int id) const
    {
        std::string path;
        for (const BLIX& level : m_device->get_tree().get_path(id)) path += std::string(level.cname()) + "/";
        return path;
    }

    // The cell of a block type that a placement inside the block names; empty
    // when none. A child that says which element it implements takes the
    // sub-blocks of that element, by rank. Otherwise the placement is counted
    // like the block's first kind of child, and a sub-block of a second kind
    // (a LAB's registers after its logic cells) belongs to the cell of its
    // rank among the container's sub-blocks of that kind.
    static std::string cell_of(const MOLP_PLACE_INFO& place, const MOLP_PLACE_BLOCK& at, const WAPL_BLOCK_TYPE& type)
    {
        const auto rank = [&] {
            int n = 0;
            for (const MOLP_GID gid : place.get_blocks_at_coordinate(at.get_x(), at.get_y(), at.get_element_enum())) {
                const MOLP_PLACE_BLOCK* sibling = place.get_place_block(gid);
                if (sibling == &at) break;
                if (sibling->get_container_block() == at.get_container_block()) ++n;
            }
            return n;
        };
        const auto named = [](const WAPL_CHILD_DEF& child, int index) {
            if (index < 0 || index >= child.count) return std::string();
            return child.count > 1 ? std::string(child.name.cname()) + "_" + std::to_string(index)
                                   : std::string(child.name.cname());
        };
        bool by_element = false;
        for (const WAPL_CHILD_DEF& child : type.get_children()) {
            if (child.element < 0) continue;
            by_element = true;
            if (child.element == static_cast<int>(at.get_element_enum())) return named(child, rank());
        }
        if (by_element) return {};
        const WAPL_CHILD_DEF& child = type.get_children().front();
        const int z = at.get_z();
        return named(child, z >= child.count ? rank() : z);
    }

    // Moves the place into the I/O bank above the atom's top-level block,
    // when the device describes that bank: the bank's instance of the block
    // is its child of the block's type, counted among the bank's blocks of
    // the block's element.
    void in_bank(const MOLP_PLACE_INFO& place, const MOLP_PLACE_BLOCK& at, int block_id, J4H4_DIRECTOR_PLACE& out) const
    {
        const MOLP_PLACE_BLOCK* member = &at;
        while (const MOLP_PLACE_BLOCK* container = member->get_container_block()) member = container;
        const MOLP_GID bank_gid = place.get_hierarchy_info()->get_parent(member->get_global_id());
        if (bank_gid == MOLP_ILLEGAL_GID || !place.is_bank_block(bank_gid)) return;
        const MOLP_PLACE_BLOCK* bank = place.get_place_block(bank_gid);
        const int bank_id = m_device->get_instance_id(WAPL_COORDINATE(bank->get_x(), bank->get_y(), bank->get_z(), -1,
                                                                      static_cast<int>(bank->get_element_enum())));
        const WAPL_BLOCK_TYPE* bank_type = bank_id < 0 ? nullptr : m_device->get_block_type_of(bank_id);
        if (bank_type == nullptr) return;
        const std::vector<MOLP_GID> siblings =
            place.get_hierarchy_info()->get_child_blocks(bank_gid, member->get_element_enum(), false);
        const auto index = static_cast<int>(std::find(siblings.begin(), siblings.end(), member->get_global_id()) -
                                            siblings.begin());
        const BLIX member_type = m_device->get_tree().get_type(block_id);
        for (const WAPL_CHILD_DEF& child : bank_type->get_children()) {
            if (child.type != member_type || index >= child.count) continue;
            const std::string name =
                child.count > 1 ? std::string(child.name.cname()) + "_" + std::to_string(index) : child.name.cname();
            const std::string cell = out.cell.empty() ? name : name + "/" + out.cell;
            const int cell_id = m_device->get_tree().get_id(path_of(bank_id) + cell, false);
            if (cell_id == WAPL_TREE::INVALID) return;
            out.block = bank_type->get_name().cname();
            out.cell = cell;
            out.top_prefix = name + "_" + out.top_prefix;
            out.block_id = bank_id;
            out.cell_id = cell_id;
            return;
        }
    }

    const WAPL_DEVICE* m_device = nullptr;
    MOLP_DIE_INFO* m_die = nullptr;
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> m_util;
};

void map_term(J4H4_PORT_MAP_DB& db, const KRB_ATOM_LOGICAL_PORT& port, const J4H4_DIRECTOR_PLACE& at,
              const std::string& text, bool clock)
{
    db.unmap(port);
    db.unmap_physical(port);
    const std::string top_text = at.top_prefix + (clock ? "clkmx_" : "") + text;
    db.map(port, at.block + (at.cell.empty() ? "" : "/" + at.cell) + ":" + text, J4H4_PORT_MAP_TIMING);
    db.map(port, at.block + ":" + top_text, J4H4_PORT_MAP_TOP_LEVEL);
    db.map_physical(port, WAPL_DEVICE::make_port_key(at.cell_id, text), J4H4_PORT_MAP_TIMING);
    db.map_physical(port, WAPL_DEVICE::make_port_key(at.block_id, top_text), J4H4_PORT_MAP_TOP_LEVEL);
}

std::vector<const KRB_CHIP_DB_ENTRY*>& j4h4_director_cleanups()
{
    static std::vector<const KRB_CHIP_DB_ENTRY*> s_cleanups;
    return s_cleanups;
}

} // namespace

J4H4_DIRECTOR_ARGS J4H4_DIRECTOR_ARGS::get_post_fit_args()
{
    J4H4_DIRECTOR_ARGS args;
    args.m_post_fit = true;
    args.m_routing = true;
    return args;
}

J4H4_DIRECTOR_ARGS J4H4_DIRECTOR_ARGS::get_split_flow_args()
{
    J4H4_DIRECTOR_ARGS args;
    args.m_split_flow = true;
    return args;
}

J4H4_SPLIT_RESULT::J4H4_SPLIT_RESULT() = default;
J4H4_SPLIT_RESULT::~J4H4_SPLIT_RESULT() = default;

std::unique_ptr<WAPL_CHIP> J4H4_SPLIT_RESULT::release_chip() { return std::move(m_chip); }

const std::vector<J4H4_ATOM_GRP>& J4H4_DIRECTOR::setup(KRB_CHIP_DB_ENTRY* chip, const J4H4_DIRECTOR_ARGS& args)
{
    m_groups.clear();
    m_places.clear();
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    const J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get();
    if (!args.is_split_flow() || netlist == nullptr || cfg == nullptr) return m_groups;
    // Block coordinate and chip -> atom ids; the netlist's walk is in id
    // order of creation, so the groups are ordered afterwards.
    std::map<std::tuple<int, int, int, int, int>, J4H4_ATOM_GRP> by_place;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom->get_id() < 0) continue;
        const WAPL_COORDINATE at = cfg->get_location(static_cast<std::uint32_t>(atom->get_id()), true);
        if (at.layer <= 0) continue;
        by_place[{at.x, at.y, at.z, at.layer, at.element}].insert(atom->get_id());
    }
    std::vector<std::pair<int, std::tuple<int, int, int, int, int>>> order;
    for (const auto& [place, ids] : by_place) order.emplace_back(*ids.begin(), place);
    std::sort(order.begin(), order.end());
    for (const auto& [first, place] : order) {
        m_groups.push_back(by_place[place]);
        m_places.push_back(
            {std::get<0>(place), std::get<1>(place), std::get<2>(place), std::get<3>(place), std::get<4>(place)});
    }
    return m_groups;
}

std::unique_ptr<J4H4_SPLIT_RESULT> J4H4_DIRECTOR::create_j4h4_split_result() const
{
    return std::make_unique<J4H4_SPLIT_RESULT>();
}

bool J4H4_DIRECTOR::core_work(std::size_t group, J4H4_SPLIT_RESULT& result) const
{
    if (group >= m_places.size()) return false;
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    const WAPL_DEVICE* device = bundle != nullptr ? bundle->get_device() : nullptr;
    if (device == nullptr) return false;
    const GROUP_PLACE& place = m_places[group];
    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(device, place.chip);
    const WAPL_INSTANCE block =
        chip->get_instance(WAPL_COORDINATE(place.x, place.y, place.z, place.chip, place.element));
    if (!block.is_valid()) return false;
    block.propagate_procedural_attributes();
    result.m_chip = std::move(chip);
    return true;
}

void j4h4_unmap_atom_terms(J4H4_PORT_MAP_DB& db, const KRB_ATOM_NODE* atom)
{
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        db.unmap(J4H4_LOGICAL_PORT_FACTORY::create(iterm));
        db.unmap_physical(J4H4_LOGICAL_PORT_FACTORY::create(iterm));
    }
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        db.unmap(J4H4_LOGICAL_PORT_FACTORY::create(oterm));
        db.unmap_physical(J4H4_LOGICAL_PORT_FACTORY::create(oterm));
    }
}

bool J4H4_DIRECTOR::work(KRB_CHIP_DB_ENTRY* chip) { return work(chip, J4H4_DIRECTOR_ARGS::get_default_args()); }

bool J4H4_DIRECTOR::work(KRB_CHIP_DB_ENTRY* chip, const J4H4_DIRECTOR_ARGS& args)
{
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    if (netlist == nullptr) return false;

    RUN run;
    run.incremental = args.is_incremental();
    run.routing = args.uses_routing();
    run.post_fit = args.is_post_fit();
    if (run.incremental) run.atoms = args.get_incremental_atoms();

    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    J4H4_PORT_MAP_DB* db = nullptr;
    if (bundle != nullptr) {
        if (bundle->get_port_map_db() == nullptr) bundle->set_port_map_db(&own_port_map_db());
        db = bundle->get_port_map_db();
    }
    const BLOCK_FINDER finder(bundle != nullptr ? bundle->get_device() : nullptr);
    if (db != nullptr && !run.incremental) {
        db->unmap_all();
        db->unmap_all_physical();
    }

    J4H4_DIRECTOR_PLACE at;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (run.incremental && run.atoms.count(atom->get_id()) == 0) continue;
        if (db != nullptr && run.incremental) j4h4_unmap_atom_terms(*db, atom);
        if (!atom->is_placed()) continue;
        ++run.num_mapped;
        if (db == nullptr || !finder.find(atom, at)) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const std::string type = krb_input_port_type_name(iterm->get_port_type());
            map_term(*db, J4H4_LOGICAL_PORT_FACTORY::create(iterm), at, port_text(type, iterm->get_literal_index()),
                     type.find("CLK") != std::string::npos);
        }
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            map_term(*db, J4H4_LOGICAL_PORT_FACTORY::create(oterm), at,
                     port_text(krb_output_port_type_name(oterm->get_port_type()), oterm->get_literal_index()), false);
        ++run.num_in_blocks;
    }
    runs().push_back(std::move(run));
    return true;
}

const std::vector<J4H4_DIRECTOR::RUN>& J4H4_DIRECTOR::get_runs() { return runs(); }

void J4H4_DIRECTOR::clear_runs()
{
    runs().clear();
    j4h4_director_cleanups().clear();
    own_port_map_db() = J4H4_PORT_MAP_DB();
}

void J4H4_DIRECTOR::cleanup(KRB_CHIP_DB_ENTRY* chip) { j4h4_director_cleanups().push_back(chip); }

const std::vector<const KRB_CHIP_DB_ENTRY*>& J4H4_DIRECTOR::get_cleanups() { return j4h4_director_cleanups(); }
