#include "comp_zof_facade/zof_fake_environment.h"

#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "comp_zof_facade/zof_name_binder.h"
#include "comp_zof_facade/zof_partition_states.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_krb_mgr/krb_design_description.h"
#include "db_r9w/r9w_directives.h"
#include "kfm_blix/blix.h"
#include "db_wob/wob_manager.h"
#include "db_zal/zal.h"
#include "h/veltrim_name_limit.h"
#include "kfm_msg/msg.h"
#include "kfm_big/big_time.h"
#include "koj_lof/lof_interface.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace {

const unsigned k_ids[] = {ZOF_MSG_ID_UNKNOWN_PART, ZOF_MSG_ID_BAD_ASSIGNMENT, ZOF_MSG_ID_BAD_PARTITION,
                          ZOF_MSG_ID_UNBOUND_ASSIGNMENT, ZOF_MSG_ID_NO_PART, ZOF_MSG_ID_BAD_ATTRIBUTE,
                          ZOF_MSG_ID_BAD_LOCATION};
const MSG_POST_TYPE k_types[] = {MSG_POST_ERROR, MSG_POST_ERROR,   MSG_POST_ERROR, MSG_POST_WARNING,
                                 MSG_POST_ERROR, MSG_POST_ERROR,   MSG_POST_ERROR};
const MSG_ID_REGISTRAR s_registrar(k_ids, k_types, 7, "ZOF");

struct ENVIRONMENT {
    std::string part_name;
    std::unique_ptr<CMP_FACADE> facade;
    std::unique_ptr<ZAL_NAMESPACE> ns;
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    std::vector<std::unique_ptr<KRB_ATOM_NETLIST>> netlists;
    // The configuration-bit database manager the compile made (null when
    // one was there before it): the compile's for as long as it lives.
    J4H4_CFG_DB_MANAGER* cfg_manager = nullptr;
    // The family's attribute interface, which holds the atoms' attributes
    // from the design file until the atoms go.
    LOF_INTERFACE* lof = nullptr;
    // The directives the design gives each partition (atom metadata).
    std::vector<std::unique_ptr<R9W_DIRECTIVES>> directives;
};

std::unique_ptr<ENVIRONMENT>& current()
{
    static std::unique_ptr<ENVIRONMENT> env;
    return env;
}

// Takes a netlist over (once).
void own(ENVIRONMENT& env, KRB_ATOM_NETLIST* netlist)
{
    if (!netlist) return;
    for (const auto& n : env.netlists)
        if (n.get() == netlist) return;
    env.netlists.emplace_back(netlist);
}

void install_netlist(ENVIRONMENT& env, KRB_ATOM_NETLIST* netlist)
{
    own(env, netlist);
    netlist->set_namespace(env.ns.get());
    env.chip->set_atom_netlist(netlist);
    if (TOV_DESIGN* design = TOV_ROOT::get()->get_design(env.facade->get_revision_name()))
        if (TOV_PARTITION* top = design->get_top_partition()) top->set_netlist(netlist);
}

void post_error(unsigned id, const std::string& text)
{
    MSG_E msg;
    msg.fill_text(text);
    msg.set_id(id);
    msg.post();
}

void post_warning(unsigned id, const std::string& text)
{
    MSG_W msg;
    msg.fill_text(text);
    msg.set_id(id);
    msg.post();
}

std::string where(const KRB_DESIGN_DESCRIPTION& design, int line)
{
    return "Design file " + design.file + ", line " + std::to_string(line) + ": ";
}

// The project setting that names the device family.
constexpr int FAMILY_VARIABLE = 355;
// The DSP blocks' basic mode (int attribute 410) of the 27x27 multiplier.
constexpr int MAC_MODE_27X27 = 9;

ENVIRONMENT* make(const std::string& part_name, const std::string& root_name)
{
    DEV_PART_MANAGER parts;
    DEV_PART_ENUM part = parts.find_part(part_name);
    if (part == DEV_PART_INVALID) {
        post_error(ZOF_MSG_ID_UNKNOWN_PART, "Unknown part " + part_name + "; the known parts are " +
                                                parts.get_part_names_text() + "/EZOF_UNKNOWN_PART");
        return nullptr;
    }
    if (!YUST_UTILITY::create_device(part)) return nullptr;
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();

    auto env = std::make_unique<ENVIRONMENT>();
    env->part_name = part_name;
    if (J4H4_CFG_DB_MANAGER::get() == nullptr) env->cfg_manager = J4H4_CFG_DB_MANAGER::create();
    env->facade = std::make_unique<CMP_FACADE>(root_name, ".", root_name);
    DEV_FAMILY_ENUM family = device->get_family_enum();
    env->facade->set_base_family(DEV_FAMILY_MANAGER().get_base_family_enum(family));
    env->facade->set_device(family, family, part, part_name, device->get_device_enum());
    // The compile's atoms carry their generic attributes in the family's
    // attribute interface.
    lof_init_for(family);
    env->ns = std::make_unique<ZAL_NAMESPACE>(root_name);
    env->facade->set_cap_inst(env->ns.get());
    zal_get_current_name_mgr()->open_cap_inst(env->ns.get());

    // The compiler names the device family in the project's settings.
    env->ns->create_assignment(ZAL_CREATE_ASGN_INFO(WOB_SECTION_TYPE_PROJECT, FAMILY_VARIABLE,
                                                    dev_enum_table(DEV_ENUM_FAMILY).get_debug_string(family)));
    env->ns->post_process_wildcard(true);

    env->chip = KRB_CMP_ENTRY::create_db_entries(env->ns.get())->get_chip_db_entry();
    env->chip->set_chip(env->ns->get_chip());
    env->chip->set_device_name(part_name);
    env->chip->set_part_enum(part);
    env->chip->set_base_family_enum(env->facade->get_base_family());

    TUSKARN::MANAGER::get()->reset_regions(); // the regions of the design made next
    TOV_DESIGN* design = TOV_ROOT::get()->create_design(env->facade->get_revision_name(), env->ns.get());
    design->set_chip_db_entry(env->chip);
    design->set_database_dir(zof_get_project_db_path("."));

    ZOF_NAME_BINDER::install();
    WOB_MANAGER::get_wob_manager()->open_project(root_name, root_name);
    ZOF_FACADE_UTIL::get_instance()->set_facade(env->facade.get());
    current() = std::move(env);
    return current().get();
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool read_bool(const std::string& text)
{
    std::string t = upper(text);
    return t == "TRUE" || t == "ON" || t == "1";
}

// A list of whole numbers from LOW to HIGH separated by commas (at most
// MAX_LIST_ENTRIES of them); false for anything else.
constexpr std::size_t MAX_LIST_ENTRIES = 1u << 20;
bool read_int_list(const std::string& text, int low, int high, std::vector<int>& out)
{
    out.clear();
    if (text.empty()) return true;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (true) {
        while (at != end && *at == ' ') ++at;
        int value = 0;
        auto [next, ec] = std::from_chars(at, end, value);
        if (ec != std::errc() || value < low || value > high || out.size() >= MAX_LIST_ENTRIES) return false;
        out.push_back(value);
        at = next;
        while (at != end && *at == ' ') ++at;
        if (at == end) return true;
        if (*at != ',') return false;
        ++at;
    }
}

// Power-tile settings: one of 0, 1, -1 for each power tile of the current
// die, separated by commas; an error text, empty when they are good.
std::string read_pwr_tile_settings(const std::string& text, std::vector<int>& settings)
{
    if (!read_int_list(text, -1, 1, settings) || settings.empty())
        return "\"pwr_tile_settings\" is not a list of settings 0, 1 or -1 separated by commas";
    int num_tiles = 0;
    if (const DEV_DEVICE* device = YUST_UTILITY::get_current_device()) {
        MOLP_DIE_INFO* die = device->get_die_info() != nullptr ? device->get_die_info()->get_molp_die_info() : nullptr;
        if (die != nullptr && (die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, "")))
            num_tiles = die->get_num_tiles();
    }
    if (static_cast<int>(settings.size()) != num_tiles)
        return "\"pwr_tile_settings\" has " + std::to_string(settings.size()) + " settings but the die has " +
               std::to_string(num_tiles) + " power tiles";
    return {};
}

// The chip's power-tile settings of the design file, per tile; false after
// an error.
bool apply_chip_pwr_tile_settings(const KRB_DESIGN_DESCRIPTION& design, KRB_CHIP_DB_ENTRY& chip)
{
    if (design.pwr_tile_settings.empty()) return true;
    std::vector<int> settings;
    const std::string error = read_pwr_tile_settings(design.pwr_tile_settings, settings);
    if (!error.empty()) {
        post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, where(design, design.pwr_tile_settings_line) + "chip: " + error +
                                                  "/EZOF_BAD_ASSIGNMENT");
        return false;
    }
    KRB_PWR_TILE_SETTING_INFO* info =
        chip.init_pwr_tile_setting_info_if_needed(static_cast<int>(settings.size()), KRB_PWR_TILE_SETTING_INVALID);
    for (std::size_t t = 0; t < settings.size(); ++t)
        info->set_tile_setting(static_cast<int>(t), static_cast<KRB_PWR_TILE_SETTING_ENUM>(settings[t]));
    return true;
}

// The partition's previous power-tile settings ("pwr_tile_settings": one of
// 0, 1, -1 per tile of the die) and the tiles its routing used
// ("used_pwr_tiles": tile numbers); an error text, empty when they are good
// or absent.
std::string read_previous_pwr_tiles(TOV_PARTITION* part, const std::string* settings_text,
                                    const std::string* used_text)
{
    if (settings_text == nullptr && used_text == nullptr) return {};
    if (settings_text == nullptr) return "\"used_pwr_tiles\" needs \"pwr_tile_settings\"";
    std::vector<int> settings;
    const std::string error = read_pwr_tile_settings(*settings_text, settings);
    if (!error.empty()) return error;
    const int num_tiles = static_cast<int>(settings.size());
    std::vector<int> used_ids;
    if (used_text != nullptr && !read_int_list(*used_text, 0, num_tiles - 1, used_ids))
        return "\"used_pwr_tiles\" is not a list of tile numbers from 0 to " + std::to_string(num_tiles - 1) +
               " separated by commas";
    std::vector<bool> used(settings.size(), false);
    for (const int tile : used_ids) used[static_cast<std::size_t>(tile)] = true;
    part->set_previous_pwr_tiles(std::move(settings), std::move(used));
    return {};
}

// The partitions of the design, top first; false after an error.
bool build_partitions(ENVIRONMENT& env, KRB_DESIGN_DESCRIPTION& design)
{
    TOV_DESIGN* tov = TOV_ROOT::get()->get_design(env.facade->get_revision_name());
    const KRB_DESIGN_PARTITION* top = nullptr;
    for (const KRB_DESIGN_PARTITION& p : design.partitions)
        if (p.hierarchy.empty()) top = &p;
    TOV_PARTITION* top_partition = tov->create_partition(top ? top->name : "Top", nullptr, nullptr);
    top_partition->set_netlist(env.chip->get_atom_netlist());

    std::vector<const KRB_DESIGN_PARTITION*> rest;
    for (const KRB_DESIGN_PARTITION& p : design.partitions)
        if (&p != top) rest.push_back(&p);
    // Parents before children: by depth of the instance path.
    std::stable_sort(rest.begin(), rest.end(), [](const KRB_DESIGN_PARTITION* a, const KRB_DESIGN_PARTITION* b) {
        return std::count(a->hierarchy.begin(), a->hierarchy.end(), '|') <
               std::count(b->hierarchy.begin(), b->hierarchy.end(), '|');
    });
    ZOF_NAME_BINDER binder;
    std::vector<std::pair<const KRB_DESIGN_PARTITION*, TOV_PARTITION*>> made;
    if (top) made.emplace_back(top, top_partition);
    for (const KRB_DESIGN_PARTITION* p : rest) {
        ZAL_INSTANCE_NAME* instance = binder.get_instance_name(env.ns.get(), p->hierarchy);
        TOV_PARTITION* parent = instance ? tov->get_partition(instance) : nullptr;
        if (!parent) {
            post_error(ZOF_MSG_ID_BAD_PARTITION, where(design, p->line) + "partition \"" + p->name +
                                                     "\" stands for no instance of the design/EZOF_BAD_PARTITION");
            return false;
        }
        TOV_PARTITION* part = tov->create_partition(p->name, instance, parent);
        part->set_netlist(p->netlist);
        made.emplace_back(p, part);
    }
    std::map<TOV_PARTITION*, std::array<int, 4>> regions;
    for (const auto& made_partition : made) {
        const KRB_DESIGN_PARTITION* p = made_partition.first;
        TOV_PARTITION* part = made_partition.second;
        auto bad = [&](const std::string& what) {
            post_error(ZOF_MSG_ID_BAD_PARTITION,
                       where(design, p->line) + "partition \"" + p->name + "\": " + what + "/EZOF_BAD_PARTITION");
            return false;
        };
        const std::string* pwr_tile_settings = nullptr;
        const std::string* used_pwr_tiles = nullptr;
        for (const auto& [key, value] : p->properties) {
            std::string v = upper(value);
            if (key == "reconfigurable" || key == "pr") {
                if (read_bool(value)) part->set_kind(TOV_PARTITION::KIND_RECONFIGURABLE);
            } else if (key == "type") {
                if (v == "RECONFIGURABLE") part->set_kind(TOV_PARTITION::KIND_RECONFIGURABLE);
                else if (v == "RESERVED_CORE") part->set_kind(TOV_PARTITION::KIND_RESERVED_CORE);
                else if (v == "STANDARD") part->set_kind(TOV_PARTITION::KIND_STANDARD);
                else if (v == "FUSA") part->set_kind(TOV_PARTITION::KIND_FUSA);
                else if (v == "PERIPHERY_REUSE") part->set_kind(TOV_PARTITION::KIND_PERIPHERY_REUSE);
                else return bad("unknown type \"" + value +
                                "\" (STANDARD, RECONFIGURABLE, RESERVED_CORE, FUSA or PERIPHERY_REUSE)");
            } else if (key == "parent") {
                std::string actual = part->get_parent() ? part->get_parent()->get_name() : "";
                if (value != actual)
                    return bad("\"parent\" is \"" + value + "\" but the partition lies in " +
                               (actual.empty() ? std::string("no other partition") : "partition \"" + actual + "\""));
            } else if (key == "preservation") {
                if (v == "PLACEMENT_AND_ROUTING") {
                    part->set_preserve_routing(true);
                    part->set_preservation_level(2);
                } else if (v == "PLACEMENT_ROUTING_AND_TILES") {
                    part->set_preserve_routing(true);
                    part->set_preservation_level(5);
                } else if (v == "PLACEMENT") {
                    part->set_preservation_level(4);
                } else if (v == "NETLIST_ONLY") {
                    part->set_preservation_level(0);
                    part->set_partition_setting(0);
                } else if (v == "NONE") {
                    part->set_preservation_level(0);
                } else {
                    return bad("unknown preservation \"" + value +
                               "\" (NONE, NETLIST_ONLY, PLACEMENT, PLACEMENT_AND_ROUTING or "
                               "PLACEMENT_ROUTING_AND_TILES)");
                }
            } else if (key == "preservation_level" || key == "source") {
                // Small numbers: a level 0 to 5, a source kind 1 to 8.
                int number = -1;
                auto [next, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
                const int high = key == "source" ? 8 : 5;
                const int low = key == "source" ? 1 : 0;
                if (ec != std::errc() || next != value.data() + value.size() || number < low || number > high)
                    return bad("\"" + key + "\" is \"" + value + "\", not a whole number from " +
                               std::to_string(low) + " to " + std::to_string(high));
                if (key == "source" && number == 7) return bad("source 7 (inline) is not a partition's source");
                if (key == "source") part->set_source_kind(number);
                else part->set_preservation_level(number);
            } else if (key == "previous_device") {
                part->set_previous_part(value);
            } else if (key == "preserve_tiles") {
                part->set_preserve_tiles(read_bool(value));
            } else if (key == "strict_preservation") {
                part->set_strict_preservation(read_bool(value));
            } else if (key == "cots") {
                part->set_cots(read_bool(value));
            } else if (key == "pr_unsecured") {
                part->set_pr_unsecured(read_bool(value));
            } else if (key == "region") {
                // "x1,y1,x2,y2": the device region the partition owns.
                std::array<int, 4> corners{};
                const char* at = value.data();
                const char* end = value.data() + value.size();
                for (std::size_t i = 0; i < corners.size(); ++i) {
                    auto [next, ec] = std::from_chars(at, end, corners[i]);
                    if (ec != std::errc() || corners[i] < 0 || (i < 3 ? next == end || *next != ',' : next != end))
                        return bad("region \"" + value + "\" is not four non-negative numbers \"x1,y1,x2,y2\"");
                    at = next + 1;
                }
                if (corners[2] < corners[0] || corners[3] < corners[1])
                    return bad("region \"" + value + "\" has its second corner below or left of its first");
                regions[part] = corners;
            } else if (key == "imported") {
                part->set_imported(read_bool(value));
            } else if (key == "read_only") {
                part->set_read_only(read_bool(value));
            } else if (key == "pwr_tile_settings") {
                pwr_tile_settings = &value;
            } else if (key == "used_pwr_tiles") {
                used_pwr_tiles = &value;
            } else {
                post_warning(ZOF_MSG_ID_UNBOUND_ASSIGNMENT, where(design, p->line) + "partition \"" + p->name +
                                                                "\": setting \"" + key + "\" is not known and is ignored" +
                                                                "/WZOF_UNBOUND_ASSIGNMENT");
            }
        }
        const std::string tiles_error = read_previous_pwr_tiles(part, pwr_tile_settings, used_pwr_tiles);
        if (!tiles_error.empty()) return bad(tiles_error);
    }
    // A reconfigurable partition's logic and routing are written with its
    // region: one without a region cannot be fitted.
    for (const auto& [p, part] : made)
        if (part->is_pr_partition() && regions.find(part) == regions.end()) {
            post_error(ZOF_MSG_ID_BAD_PARTITION, where(design, p->line) + "partition \"" + p->name +
                                                     "\" is reconfigurable but has no \"region\" (\"x1,y1,x2,y2\")"
                                                     "/EZOF_BAD_PARTITION");
            return false;
        }
    // Regions in partition order (parents first), each under the region of
    // its closest ancestor partition that has one.
    std::map<const TOV_PARTITION*, int> region_ids;
    for (const auto& made_partition : made) {
        TOV_PARTITION* part = made_partition.second;
        auto it = regions.find(part);
        if (it == regions.end()) continue;
        int parent_region = TUSKARN::INVALID_ID;
        for (const TOV_PARTITION* a = part->get_parent(); a != nullptr && parent_region == TUSKARN::INVALID_ID;
             a = a->get_parent())
            if (region_ids.count(a)) parent_region = region_ids[a];
        const std::array<int, 4>& c = it->second;
        std::string member = part->get_instance_name() != nullptr ? part->get_instance_name()->get_short_hpath() : "";
        region_ids[part] = TUSKARN::MANAGER::get()->add_region(part->get_name(), parent_region, {member},
                                                               part->is_pr_partition(), c[0], c[1], c[2], c[3]);
    }
    // A partition preserved with its routing whose netlist may not change
    // is a finished compile.
    std::vector<ZOF_PRESERVED_PARTITION> preserved;
    for (const auto& [p, part] : made)
        if (part->is_preserve_routing() && p->netlist != nullptr && !p->netlist->is_modifiable())
            preserved.push_back({part, p->netlist, p->netlist_name});
    zof_give_preserved_partitions_final_states(preserved, design.file, tov->get_database_dir(),
                                               env.facade->get_revision_name());
    std::vector<ZOF_PRESERVED_PARTITION> compiled;
    for (const auto& entry : made) {
        TOV_PARTITION* part = entry.second;
        if (entry.first->netlist != nullptr &&
            std::none_of(preserved.begin(), preserved.end(), [part](const auto& kept) { return kept.partition == part; }))
            compiled.push_back({part, entry.first->netlist, entry.first->netlist_name});
    }
    // A design that names no top partition is compiled whole in the one made
    // for it.
    if (top == nullptr) compiled.push_back({top_partition, env.chip->get_atom_netlist(), std::string()});
    zof_give_compiled_partitions_netlist_models(compiled, tov->get_database_dir(), env.facade->get_revision_name(),
                                                tov->get_current_snapshot().to_string());
    // Every partition carries atom-to-cell directives from the plan on; no
    // compile before this one mapped any, so they start empty.
    for (TOV_PARTITION* part : tov->get_partitions()) part->get_or_create_own_r9w();
    return true;
}

// Every atom and output terminal gets its hierarchy name.
void name_atoms(const KRB_ATOM_NETLIST* netlist)
{
    for (KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        node->get_instance_name();
        for (KRB_ATOM_OTERM* o : node->oterms())
            if (o) o->get_instance_name();
    }
}

// Synthesis hands every pad its I/O standard attribute, "none" until the
// fitter gives it one, and its open-drain option.
void set_pad_attributes(const KRB_ATOM_NETLIST* netlist)
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) return;
    for (KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!node->is_io_pad()) continue;
        int standard = DEV_IO_STANDARD_INVALID;
        if (!lof->get_enum_data(node, LOF_ENUM_IO_STANDARD, &standard) || standard == DEV_IO_STANDARD_INVALID)
            lof->set_enum_data(node, LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_NONE);
        if (node->test_bit(KRB_ATOM_BITS_OPEN_DRAIN)) lof->set_bool_data(node, LOF_BOOL_OPEN_DRAIN, true);
    }
}

// The section an assignment names: a partition of the design (its
// partition section), or a kind of section ("global", "chip", ...) with an
// optional name after a blank or a colon.
bool section_of(const KRB_DESIGN_DESCRIPTION& design, const std::string& section, ZAL_CREATE_ASGN_INFO& info)
{
    for (const KRB_DESIGN_PARTITION& p : design.partitions)
        if (p.name == section) {
            info.section_type = WOB_SECTION_TYPE_PARTITION;
            info.section_name = section;
            return true;
        }
    std::string type = section, name;
    size_t sep = section.find_first_of(" :");
    if (sep != std::string::npos) {
        type = section.substr(0, sep);
        name = section.substr(sep + 1);
    }
    int t = wob_string_to_section_type(type);
    if (t == WOB_SECTION_TYPE_INVALID) return false;
    info.section_type = t;
    info.section_name = t == WOB_SECTION_TYPE_PROJECT ? "" : name;
    return true;
}

// A partition's device region is a locked placement region of the
// partition's logic (named "partition_region_" and the partition's name,
// nested as the partitions are, reserved): the placer keeps the logic
// inside it and all other logic out of it, and the router keeps the
// routing inside it.
void add_partition_region_assignments(ENVIRONMENT& env, const KRB_DESIGN_DESCRIPTION& design)
{
    const TUSKARN::MANAGER* manager = TUSKARN::MANAGER::get();
    auto section = [](const std::string& partition) { return "partition_region_" + partition; };
    for (const TUSKARN::REGION& region : manager->regions()) {
        if (region.ignored || region.members.empty()) continue;
        auto add = [&](const char* variable, const std::string& value, const std::string& target) {
            ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CORRAL_REGION, wob_string_to_variable_type_enum(variable), value);
            info.section_name = section(region.name);
            info.target_text = target;
            info.source_text = design.file;
            env.ns->create_assignment(info);
        };
        add("CORRAL_REGION_STATE", "LOCKED", "");
        add("CORRAL_REGION_RESERVED", "ON", "");
        add("CORRAL_REGION_ORIGIN", "X" + std::to_string(region.x1) + "_Y" + std::to_string(region.y1), "");
        add("CORRAL_REGION_WIDTH", std::to_string(region.x2 - region.x1 + 1), "");
        add("CORRAL_REGION_HEIGHT", std::to_string(region.y2 - region.y1 + 1), "");
        const TUSKARN::REGION* parent = manager->get_region(region.parent);
        if (parent != nullptr && parent->id != manager->get_root_region_id())
            add("CORRAL_REGION_PARENT", section(parent->name), "");
        add("CORRAL_REGION_MEMBER", "ON", region.members.front());
    }
}

// The registers that hold the PR bitstream's id ("PR_POF_ID_REGISTER" on):
// none, or 32 registers of the static region, one per bit of the id, each
// named by its bus index 0 to 31 and with a data input the fitter can tie.
// Both bitstream-id schemes at once cannot be built.
bool check_pr_pof_id_assignments(const KRB_DESIGN_DESCRIPTION& design,
                                 const std::vector<std::pair<const KRB_DESIGN_ASSIGNMENT*, ZAL_ASSIGNMENT*>>& made,
                                 const KRB_ATOM_NETLIST* top)
{
    const int id_register = wob_string_to_variable_type_enum("PR_POF_ID_REGISTER");
    const int hierarchical = wob_string_to_variable_type_enum("HIERARCHICAL_PR_POF_ID");
    const int static_scheme = wob_string_to_variable_type_enum("STATIC_PR_POF_ID");
    const KRB_DESIGN_ASSIGNMENT* hierarchical_on = nullptr;
    const KRB_DESIGN_ASSIGNMENT* static_on = nullptr;
    const TOV_DESIGN* tov = TOV_ROOT::get()->get_design();
    std::map<int, const KRB_ATOM_NODE*> bits;
    const KRB_DESIGN_ASSIGNMENT* first = nullptr;
    for (const auto& [a, z] : made) {
        if (z == nullptr) continue;
        if (z->get_wob_type() == hierarchical || z->get_wob_type() == static_scheme) {
            for (const auto& option : z->options())
                if (option->get_bool_value()) (z->get_wob_type() == hierarchical ? hierarchical_on : static_on) = a;
            continue;
        }
        if (z->get_wob_type() != id_register) continue;
        for (const auto& option : z->options()) {
            if (!option->get_bool_value()) continue;
            if (first == nullptr) first = a;
            const ZAL_INSTANCE_NAME* name = option->cast_target_to_iname();
            const KRB_ATOM_NODE* atom =
                name != nullptr ? top->get_atom(name->get_short_hpath(), KRB_TRAVERSE::HIERARCHICAL) : nullptr;
            const std::string what = where(design, a->line) + "setting \"" + a->variable + "\" on " +
                                     veltrim_quoted(name != nullptr ? name->get_short_hpath() : a->target) + ": ";
            auto bad = [&](const std::string& why) {
                post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, what + why + "/EZOF_BAD_ASSIGNMENT");
                return false;
            };
            if (atom == nullptr || !atom->is_ff()) return bad("only a register can hold a bit of the PR bitstream id");
            for (const TOV_PARTITION* p = tov != nullptr ? tov->get_partition(name) : nullptr; p != nullptr && !p->is_top();
                 p = p->get_parent())
                if (p->is_pr_partition())
                    return bad("the register lies in reconfigurable partition " + veltrim_quoted(p->get_name()) +
                               "; the id registers belong to the static region");
            const int bit = name->get_bus_index();
            if (bit < 0 || bit > 31) return bad("the register's name must end in its bit of the id, [0] to [31]");
            if (bits.count(bit)) return bad("bit " + std::to_string(bit) + " of the id has two registers");
            const KRB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_DATA_IN);
            if (data == nullptr) data = atom->get_input_term_by_type(DB_SYNCH_DATA);
            if (data == nullptr || data->is_inverted() || data->is_gnd())
                return bad("the register needs a data input that is neither inverted nor tied to ground");
            bits[bit] = atom;
        }
    }
    if (!bits.empty() && bits.size() != 32) {
        post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, where(design, first->line) + "setting \"" + first->variable + "\" is on for " +
                                                  std::to_string(bits.size()) +
                                                  " registers; the PR bitstream id needs one for each of its 32 bits"
                                                  "/EZOF_BAD_ASSIGNMENT");
        return false;
    }
    if (hierarchical_on != nullptr && static_on != nullptr) {
        post_error(ZOF_MSG_ID_BAD_ASSIGNMENT,
                   where(design, std::max(hierarchical_on->line, static_on->line)) +
                       "settings \"HIERARCHICAL_PR_POF_ID\" (line " + std::to_string(hierarchical_on->line) +
                       ") and \"STATIC_PR_POF_ID\" (line " + std::to_string(static_on->line) +
                       ") are both on; a design uses one PR bitstream id scheme/EZOF_BAD_ASSIGNMENT");
        return false;
    }
    return true;
}

// A post-fit tap connects a probe to a signal of the fitted design through
// new routing: the signal cannot be the probe itself, and neither end may lie
// in a functional-safety partition, whose netlist the fit may not change.
bool check_post_fit_taps(const KRB_DESIGN_DESCRIPTION& design, const KRB_ATOM_NETLIST* top)
{
    const TOV_DESIGN* tov = TOV_ROOT::get()->get_design();
    for (const KRB_DESIGN_ASSIGNMENT& a : design.assignments) {
        if (a.variable != "POST_FIT_TAP") continue;
        const std::string what = where(design, a.line) + "setting \"POST_FIT_TAP\" on " + veltrim_quoted(a.target) +
                                 " with the value " + veltrim_quoted(a.value) + ": ";
        if (a.value == a.target) {
            post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, what + "a probe cannot tap itself/EZOF_BAD_ASSIGNMENT");
            return false;
        }
        // The analyser answers only for probes on its boundary ports.
        const KRB_ATOM_NODE* probe = top->get_atom(a.target, KRB_TRAVERSE::HIERARCHICAL);
        if (probe == nullptr || !probe->is_port()) {
            post_error(ZOF_MSG_ID_BAD_ASSIGNMENT,
                       what + veltrim_quoted(a.target) + " is not a port of the logic analyser; " +
                           "post-fit taps go on the analyser's ports/EZOF_BAD_ASSIGNMENT");
            return false;
        }
        for (const std::string* end : {&a.target, &a.value}) {
            const KRB_ATOM_NODE* atom = top->get_atom(*end, KRB_TRAVERSE::HIERARCHICAL);
            const TOV_PARTITION* p = atom != nullptr && tov != nullptr ? tov->get_partition(atom->get_instance_name()) : nullptr;
            for (; p != nullptr; p = p->get_parent())
                if (p->get_kind() == TOV_PARTITION::KIND_FUSA) {
                    post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, what + veltrim_quoted(*end) + " lies in functional-safety partition " +
                                                              veltrim_quoted(p->get_name()) +
                                                              ", which a post-fit tap cannot reach/EZOF_BAD_ASSIGNMENT");
                    return false;
                }
        }
    }
    return true;
}

// The setting that reserves a pin by name.
constexpr int ZOF_RESERVE_PIN_VARIABLE = 1021;

bool build_assignments(ENVIRONMENT& env, const KRB_DESIGN_DESCRIPTION& design)
{
    std::vector<std::pair<const KRB_DESIGN_ASSIGNMENT*, ZAL_ASSIGNMENT*>> made;
    for (const KRB_DESIGN_ASSIGNMENT& a : design.assignments) {
        int variable = wob_string_to_variable_type_enum(a.variable);
        if (variable == WOB_VARIABLE_TYPE_NONE) {
            post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, where(design, a.line) + "unknown setting \"" + a.variable + "\"" +
                                                      "/EZOF_BAD_ASSIGNMENT");
            return false;
        }
        std::string why;
        if (!ZAL_OPTION::is_valid_value(variable, a.value, &why)) {
            post_error(ZOF_MSG_ID_BAD_ASSIGNMENT,
                       where(design, a.line) + "setting \"" + a.variable + "\": " + why + "/EZOF_BAD_ASSIGNMENT");
            return false;
        }
        if (wob_variable_takes_target(variable) == a.target.empty()) {
            post_error(ZOF_MSG_ID_BAD_ASSIGNMENT,
                       where(design, a.line) + "setting \"" + a.variable + "\" " +
                           (a.target.empty() ? "needs a target node" : "applies to the whole project and takes no target") +
                           "/EZOF_BAD_ASSIGNMENT");
            return false;
        }
        // The compile already names its part's family in the project
        // settings: the design's own FAMILY of that value is the same
        // setting, not a second one.
        if (variable == FAMILY_VARIABLE && a.target.empty() && a.from.empty() &&
            upper(a.value) == upper(dev_enum_table(DEV_ENUM_FAMILY).get_debug_string(env.facade->get_family())))
            continue;
        ZAL_CREATE_ASGN_INFO info(a.target.empty() ? WOB_SECTION_TYPE_PROJECT : WOB_SECTION_TYPE_CHIP, variable, a.value);
        if (!a.section.empty() && !section_of(design, a.section, info)) {
            post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, where(design, a.line) + "unknown section \"" + a.section +
                                                      "\" (a partition's name, \"global\" or a section kind)" +
                                                      "/EZOF_BAD_ASSIGNMENT");
            return false;
        }
        info.target_text = a.target;
        info.from_text = a.from;
        info.source_text = design.file;
        made.emplace_back(&a, env.ns->create_assignment(info));
    }
    add_partition_region_assignments(env, design);
    // A reserved pin names a pin the design does not have: its name is made
    // here, so that the reservation and the pin's other settings bind to it.
    for (const auto& [a, z] : made)
        if (z->get_wob_type() == ZOF_RESERVE_PIN_VARIABLE && !a->target.empty() &&
            a->target.find_first_of("*?") == std::string::npos && env.ns->get_instance_name(a->target) == nullptr)
            env.ns->create_instance_name_from_path(a->target);
    env.ns->post_process_wildcard(true);
    for (const auto& [a, z] : made)
        if (!z->has_options())
            post_warning(ZOF_MSG_ID_UNBOUND_ASSIGNMENT,
                         where(design, a->line) + "setting " + veltrim_quoted(a->variable) +
                             " names no node of the design (" +
                             (a->from.empty() ? "" : "from " + veltrim_quoted(a->from) + " ") + "to " +
                             veltrim_quoted(a->target) + "); the assignment is ignored/WZOF_UNBOUND_ASSIGNMENT");
    return check_pr_pof_id_assignments(design, made, env.chip->get_atom_netlist()) &&
           check_post_fit_taps(design, env.chip->get_atom_netlist());
}

// What the design file gives the fitter's directives and IP information
// (and which cells are wire-LUTs of a previous compile):
// atom metadata goes to the directives of the partition that holds the
// atom (and to the running compile's directives, which the fitter reads
// where it keeps them), and so do the cell ports an earlier compile mapped
// outputs of a preserved netlist to; a blackbox's IP kind marks its instance
// as the IP the atoms below it belong to.
void apply_directives(ENVIRONMENT& env, const KRB_DESIGN_DESCRIPTION& design)
{
    for (const auto& [box, kind] : design.get_ip_kinds())
        if (ZAL_INSTANCE_NAME* name = box->get_instance_name()) name->set_ip_kind(kind);
    // A previous compile's wire-LUT carries the name flag of the ones the
    // fitter inserts (bit 0x40000), so that the fit finds it in place.
    for (const KRB_ATOM_NODE* wirelut : design.wirelut_atoms)
        if (ZAL_INSTANCE_NAME* name = wirelut->get_instance_name()) name->set_flag(0x40000u);
    if (design.get_atom_metadata().empty() && design.get_output_mappings().empty()) return;
    const TOV_DESIGN* tov = TOV_ROOT::get()->get_design();
    R9W_INTERFACE* running = R9W_INTERFACE::get_or_create_instance();
    std::map<TOV_PARTITION*, R9W_DIRECTIVES*> of_partition;
    // The directives of the partition that holds the atom; null outside
    // every partition.
    const auto directives_of = [&](const KRB_ATOM_NODE* atom) -> R9W_DIRECTIVES* {
        TOV_PARTITION* partition = nullptr;
        for (const KRB_ATOM_NETLIST* netlist = atom->get_parent_netlist(); netlist != nullptr && partition == nullptr;) {
            partition = tov != nullptr ? tov->get_partition_of_netlist(netlist) : nullptr;
            const KRB_ATOM_BLACKBOX* box = netlist->get_parent_blackbox();
            netlist = box != nullptr ? box->get_parent_netlist() : nullptr;
        }
        if (partition == nullptr) return nullptr;
        R9W_DIRECTIVES*& directives = of_partition[partition];
        if (directives == nullptr) {
            directives = partition->get_r9w();
            if (directives == nullptr) {
                directives = env.directives.emplace_back(std::make_unique<R9W_DIRECTIVES>()).get();
                partition->set_r9w(directives);
            }
        }
        return directives;
    };
    const BLIX name_space(BLIX::VALUE(4));
    for (const KRB_DESIGN_DESCRIPTION::ATOM_METADATA& m : design.get_atom_metadata()) {
        const BLIX key = BLIX::use(name_space, m.key), value = BLIX::use(name_space, m.value);
        if (running != nullptr) running->set_atom_metadata(m.atom->get_id(), key, value);
        if (R9W_DIRECTIVES* directives = directives_of(m.atom)) directives->set_atom_metadata(m.atom->get_id(), key, value);
    }
    for (const KRB_DESIGN_DESCRIPTION::OUTPUT_MAPPING& m : design.get_output_mappings()) {
        if (R9W_DIRECTIVES* directives = directives_of(m.oterm->get_node()))
            directives->set_atom_mapping(m.oterm, BLIX::use(name_space, m.cell_port));
    }
}

// The atoms' typed attributes go into the family's attribute interface; an
// attribute number beyond its kind's range is an error.
// A netlist that may not be modified comes from a previous compile, which
// gave every pad its I/O standard: a pad there without one (enum attribute
// LOF_ENUM_IO_STANDARD) cannot be fitted, and is refused naming it.
bool preserved_pads_have_io_standards(const ENVIRONMENT& env, const KRB_DESIGN_DESCRIPTION& design)
{
    for (KRB_ATOM_NETLIST* netlist : design.get_netlists()) {
        if (netlist->is_modifiable()) continue;
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
            int standard = DEV_IO_STANDARD_INVALID;
            if (!atom->is_io_pad() || (env.lof != nullptr && env.lof->get_enum_data(atom, LOF_ENUM_IO_STANDARD, &standard) &&
                                       standard > DEV_IO_STANDARD_NONE))
                continue;
            post_error(ZOF_MSG_ID_BAD_ATTRIBUTE,
                       "Design file " + design.file + ": pad \"" + atom->get_string_hpath() + "\" of netlist \"" +
                           design.get_netlist_name(netlist) +
                           "\", which may not be modified, has no I/O standard (give it as enum attribute " +
                           std::to_string(static_cast<int>(LOF_ENUM_IO_STANDARD)) + ")/EZOF_BAD_ATTRIBUTE");
            return false;
        }
    }
    return true;
}

bool apply_attributes(ENVIRONMENT& env, const KRB_DESIGN_DESCRIPTION& design)
{
    LOF_INTERFACE* lof = env.lof;
    for (const auto& [atom, a] : design.get_atom_attributes()) {
        bool set = false;
        const char* kind = "";
        switch (a.kind) {
        case KRB_DESIGN_ATTRIBUTE::BOOL:
            kind = "bool";
            set = lof && lof->set_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(a.id), a.number != 0);
            break;
        case KRB_DESIGN_ATTRIBUTE::INT:
            kind = "int";
            set = lof && lof->set_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(a.id), static_cast<int>(a.number));
            break;
        case KRB_DESIGN_ATTRIBUTE::UINT:
            kind = "uint";
            set = lof &&
                  lof->set_uint_data(atom, static_cast<LOF_UINT_DATA_ENUM>(a.id), static_cast<std::uint32_t>(a.number));
            break;
        case KRB_DESIGN_ATTRIBUTE::ENUM:
            kind = "enum";
            set = lof && lof->set_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(a.id), static_cast<int>(a.number));
            break;
        case KRB_DESIGN_ATTRIBUTE::STRING:
            kind = "string";
            set = lof && lof->set_string_data(atom, static_cast<LOF_STRING_DATA_ENUM>(a.id), a.text);
            break;
        }
        if (!set) {
            post_error(ZOF_MSG_ID_BAD_ATTRIBUTE, where(design, a.line) + "atom \"" + atom->get_string_hpath() +
                                                     "\": there is no " + kind + " attribute " +
                                                     std::to_string(a.id) + "/EZOF_BAD_ATTRIBUTE");
            return false;
        }
    }
    // A DSP block in the 27x27 mode says where its coefficient-select port B
    // takes its operand from.
    if (lof == nullptr) return preserved_pads_have_io_standards(env, design);
    for (const auto& [atom, a] : design.get_atom_attributes()) {
        int source = 0;
        if (a.kind != KRB_DESIGN_ATTRIBUTE::INT || a.id != LOF_INT_MAC_BASIC_MODE || a.number != MAC_MODE_27X27 ||
            !atom->is_mac() || lof->get_enum_data(atom, LOF_ENUM_OPERAND_SOURCE_MAX, &source))
            continue;
        post_error(ZOF_MSG_ID_BAD_ATTRIBUTE,
                   where(design, a.line) + "atom \"" + atom->get_string_hpath() + "\": a DSP block in the 27x27 mode (int attribute " +
                       std::to_string(LOF_INT_MAC_BASIC_MODE) + " = " + std::to_string(MAC_MODE_27X27) +
                       ") needs enum attribute " + std::to_string(LOF_ENUM_OPERAND_SOURCE_MAX) +
                       ", the operand source of its port B (0: a copy of port A)/EZOF_BAD_ATTRIBUTE");
        return false;
    }
    return preserved_pads_have_io_standards(env, design);
}

// The time attribute of a PLL's VCO period.
constexpr int ZOF_PLL_VCO_PERIOD_TIME = 82;

// Parameters the fit reads as whole numbers: a clock buffer's clock type and
// a DSP block's port widths and signedness.
bool is_whole_number_parameter(const std::string& name)
{
    if (name == "clock_type") return true;
    for (const char* prefix : {"in_width_", "in_natural_width_", "in_signed_", "out_width_"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// The atoms' parameters become parameters of the attribute interface by
// their names: whole numbers (and true or false, as 1 or 0) as integers,
// anything else as text. A value the parameter cannot hold is an error.
bool apply_parameters(ENVIRONMENT& env, const KRB_DESIGN_DESCRIPTION& design)
{
    LOF_INTERFACE* lof = env.lof;
    for (KRB_ATOM_NODE* atom : design.get_atoms_with_parameters()) {
        const std::vector<KRB_DESIGN_PARAMETER>* parameters = design.get_atom_parameters(atom->get_id());
        if (parameters == nullptr) continue;
        for (const KRB_DESIGN_PARAMETER& p : *parameters) {
            const std::string what =
                where(design, p.line) + "atom \"" + atom->get_string_hpath() + "\": parameter " + veltrim_quoted(p.name);
            long long whole = 0;
            bool is_whole = p.kind == KRB_DESIGN_PARAMETER::BOOLEAN;
            if (is_whole) whole = p.value == "true" ? 1 : 0;
            if (p.kind == KRB_DESIGN_PARAMETER::NUMBER) {
                const char* end = p.value.data() + p.value.size();
                const auto read = std::from_chars(p.value.data(), end, whole);
                is_whole = read.ec == std::errc() && read.ptr == end;
                if (read.ec == std::errc::result_out_of_range) whole = p.value[0] == '-' ? INT64_MIN : INT64_MAX;
                is_whole = is_whole || read.ec == std::errc::result_out_of_range;
            }
            bool set = false;
            if (is_whole) {
                if (whole < INT32_MIN || whole > INT32_MAX) {
                    post_error(ZOF_MSG_ID_BAD_ATTRIBUTE, what + " is " + p.value +
                                                             ", beyond what a whole-number parameter holds (-2147483648 to 2147483647)/EZOF_BAD_ATTRIBUTE");
                    return false;
                }
                set = lof != nullptr && lof->set_int_param(atom, BLIX::use(LOF_PARAM_NAMESPACE, p.name), static_cast<int>(whole));
            } else {
                if (is_whole_number_parameter(p.name)) {
                    post_error(ZOF_MSG_ID_BAD_ATTRIBUTE,
                               what + " takes a whole number, not " + veltrim_quoted(p.value) + "/EZOF_BAD_ATTRIBUTE");
                    return false;
                }
                set = lof != nullptr && lof->set_string_param(atom, BLIX::use(LOF_PARAM_NAMESPACE, p.name), p.value);
            }
            // A PLL's VCO frequency is also its VCO period (time attribute
            // 82), which the clock constraints of its outputs start from.
            if (set && p.name == "vco_mhz" && atom->is_pll()) {
                double mhz = 0.0;
                const char* end = p.value.data() + p.value.size();
                const auto read = std::from_chars(p.value.data(), end, mhz);
                if (read.ec != std::errc() || read.ptr != end || !(mhz >= 1.0 && mhz <= 100000.0)) {
                    post_error(ZOF_MSG_ID_BAD_ATTRIBUTE, what + " is " + veltrim_quoted(p.value) +
                                                             ": a VCO frequency is a number of MHz from 1 to 100000/EZOF_BAD_ATTRIBUTE");
                    return false;
                }
                const long long ps = std::llround(1e6 / mhz);
                set = lof->set_time_data(atom, static_cast<LOF_TIME_DATA_ENUM>(ZOF_PLL_VCO_PERIOD_TIME),
                                         BIG_TIME(ps, BIG_TIME_UNIT_PS));
            }
            if (!set) {
                post_error(ZOF_MSG_ID_BAD_ATTRIBUTE, what + " cannot be set on this atom/EZOF_BAD_ATTRIBUTE");
                return false;
            }
        }
    }
    return true;
}

ZOF_LOCATION_CHECK& location_check()
{
    static ZOF_LOCATION_CHECK s_check = nullptr;
    return s_check;
}

// What the design asks of its part's die: every placed atom on a site of the
// die of its own kind that the installed location check accepts, and a
// default I/O standard the part has.
bool check_design_against_part(const KRB_DESIGN_DESCRIPTION& design)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return true;
    auto io_standard = design.chip_settings.find("default_io_standard");
    if (io_standard != design.chip_settings.end()) {
        const int standard = io_standard->second;
        const DEV_PAD_INFO* pads = device->get_pad_info();
        const bool known = standard > DEV_IO_STANDARD_NONE && standard < DEV_IO_STANDARD_MAX && pads != nullptr &&
                           pads->get_default_desc_for_io_standard(static_cast<DEV_IO_STANDARD_ENUM>(standard)) != nullptr;
        if (!known) {
            post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, "Design file " + design.file + ": chip setting \"default_io_standard\" is " +
                                                      std::to_string(standard) + ", which is no I/O standard of part " +
                                                      device->get_part_name() + "/EZOF_BAD_ASSIGNMENT");
            return false;
        }
    }
    // How a configuration pin is reserved: 0 as an input, 1 and 2 as an
    // output, 5 not at all (a user pin), 7 as an output driving VCC; the
    // reservation takes no other mode.
    for (const auto& [setting, mode] : design.chip_settings) {
        const std::string_view suffix = "_reserved_mode";
        if (setting.size() <= suffix.size() || setting.compare(setting.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (mode == 0 || mode == 1 || mode == 2 || mode == 5 || mode == 7) continue;
        post_error(ZOF_MSG_ID_BAD_ASSIGNMENT, "Design file " + design.file + ": chip setting \"" + setting + "\" is " +
                                                  std::to_string(mode) +
                                                  ", which is no way to reserve a pin (0 input, 1 or 2 output, 5 not "
                                                  "reserved, 7 output driving VCC)/EZOF_BAD_ASSIGNMENT");
        return false;
    }
    // The die's graph is made only for a design that places atoms.
    if (design.located_atoms.empty()) return true;
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) return true;
    for (const auto& [atom, line] : design.located_atoms) {
        const int element = atom->get_location_element();
        const std::uint32_t index = atom->get_location_index();
        const std::string what = where(design, line) + "atom " + veltrim_quoted(atom->get_string_hpath()) +
                                 ": location {" + std::to_string(element) + "," + std::to_string(index) + "}";
        auto bad = [&](const std::string& why) {
            post_error(ZOF_MSG_ID_BAD_LOCATION, what + " " + why + "/EZOF_BAD_LOCATION");
            return false;
        };
        if (element != atom->get_default_dev_element())
            return bad("is not a site of the atom's kind: an atom of type " + std::string(atom->get_type_info().name) +
                       " is placed on element " + std::to_string(atom->get_default_dev_element()));
        const int sites = element > 0 && element <= 0xFFFF ? die->get_number_of_elements(static_cast<DEV_ELEMENT_ENUM>(element)) : 0;
        if (sites <= 0) return bad("names an element that part " + device->get_part_name() + " does not have");
        // The index of a location is the global id of its site on the die
        // (what a fit records for the atoms it places), not the site's rank
        // among the sites of its element.
        const std::string of_element = std::to_string(sites) + " sites of element " + std::to_string(element) +
                                       ", with global ids from " +
                                       std::to_string(die->get_global_id(static_cast<DEV_ELEMENT_ENUM>(element), 0)) + " on";
        const MOLP_DIE_INFO* graph = die->get_molp_die_info();
        const MOLP_PLACE_INFO* place = graph != nullptr ? graph->get_place_info() : nullptr;
        if (place == nullptr) continue;
        const MOLP_PLACE_BLOCK* site = place->get_place_block(index);
        if (site == nullptr)
            return bad("lies off the die: part " + device->get_part_name() + " has " + of_element +
                       ", and none with the global id " + std::to_string(index));
        if (static_cast<int>(site->get_element_enum()) != element)
            return bad("is not a site of element " + std::to_string(element) + ": global id " + std::to_string(index) +
                       " is a site of element " + std::to_string(static_cast<int>(site->get_element_enum())) +
                       " (part " + device->get_part_name() + " has " + of_element + ")");
        if (const ZOF_LOCATION_CHECK check = location_check()) {
            const std::string why = check(*atom, index);
            if (!why.empty()) return bad(why);
        }
    }
    return true;
}

} // namespace

ZOF_LOCATION_CHECK zof_set_location_check(ZOF_LOCATION_CHECK check)
{
    return std::exchange(location_check(), check);
}

CMP_FACADE* zof_create_fake_fitter_environment(const std::string& part_name, KRB_ATOM_NETLIST* netlist)
{
    ENVIRONMENT* env = current().get();
    if (env && env->part_name != part_name) {
        zof_destroy_fake_fitter_environment();
        env = nullptr;
    }
    if (!env) env = make(part_name, "top");
    if (!env) {
        delete netlist;
        return nullptr;
    }
    if (netlist || !env->chip->get_atom_netlist()) install_netlist(*env, netlist ? netlist : new KRB_ATOM_NETLIST());
    TOV_DESIGN* design = TOV_ROOT::get()->get_design(env->facade->get_revision_name());
    if (design && !design->get_top_partition())
        design->create_partition("Top", nullptr, nullptr)->set_netlist(env->chip->get_atom_netlist());
    return env->facade.get();
}

CMP_FACADE* zof_create_fake_fitter_environment_for_design(KRB_DESIGN_DESCRIPTION& design, const std::string& part_name)
{
    std::string part = part_name.empty() ? design.part : part_name;
    if (part.empty()) {
        post_error(ZOF_MSG_ID_NO_PART, "Design file " + design.file +
                                           " names no part; give one with --part/EZOF_NO_PART");
        return nullptr;
    }
    zof_destroy_fake_fitter_environment();
    ENVIRONMENT* env = make(part, design.name.empty() ? "top" : design.name);
    if (!env) return nullptr;
    for (auto& n : design.release_netlists()) own(*env, n.release());
    KRB_ATOM_NETLIST* top = design.get_top_netlist();
    if (!top) {
        top = new KRB_ATOM_NETLIST();
        own(*env, top);
    }
    install_netlist(*env, top);
    design.apply_chip_settings(*env->chip);
    if (!check_design_against_part(design) || !apply_chip_pwr_tile_settings(design, *env->chip)) {
        zof_destroy_fake_fitter_environment();
        return nullptr;
    }
    env->lof = lof_current_interface();
    for (const auto& [pad, reserved] : design.pad_reserved_types)
        env->lof->set_enum_data(pad, LOF_ENUM_IO_RESERVED_TYPE, reserved);
    name_atoms(top);
    set_pad_attributes(top);
    if (!build_partitions(*env, design) || !build_assignments(*env, design) || !apply_attributes(*env, design) ||
        !apply_parameters(*env, design)) {
        zof_destroy_fake_fitter_environment();
        return nullptr;
    }
    apply_directives(*env, design);
    return env->facade.get();
}

void zof_destroy_fake_fitter_environment()
{
    std::unique_ptr<ENVIRONMENT> env = std::move(current());
    if (!env) return;
    if (ZOF_FACADE_UTIL::get_instance()->get_facade() == env->facade.get())
        ZOF_FACADE_UTIL::get_instance()->set_facade(nullptr);
    // The netlist last installed goes with the environment, whoever made it.
    own(*env, env->chip->get_atom_netlist());
    env->chip->set_atom_netlist(nullptr);
    TOV_ROOT::get()->destroy_design(env->facade->get_revision_name());
    zof_forget_partition_states();
    WOB_MANAGER::get_wob_manager()->close_project();
    // The atoms go with their netlists, and so do their attributes, which a
    // later compile's atoms must not inherit. Blackboxes are untied from
    // their child netlists so that the order of deletion does not matter.
    LOF_INTERFACE* lof = lof_current_interface();
    for (const auto& n : env->netlists) {
        if (lof != nullptr)
            for (KRB_ATOM_NODE* node : n->nodes(KRB_TRAVERSE::LOCAL))
                if (node != nullptr) lof->clear_data(node);
        n->set_parent_blackbox(nullptr);
        for (KRB_ATOM_BLACKBOX* box : n->blackboxes()) box->set_child_netlist(nullptr);
    }
    env->netlists.clear();
    // A namespace restored from a checkpoint took the entries with it.
    if (env->facade != nullptr && env->facade->get_cap_inst() != env->ns.get())
        KRB_CMP_ENTRY::destroy_db_entries(env->facade->get_cap_inst());
    KRB_CMP_ENTRY::destroy_db_entries(env->ns.get());
    zal_get_current_name_mgr()->close_cap_inst_for_delete(env->ns.get());
    env->ns.reset();
    env->facade.reset();
    if (env->cfg_manager != nullptr && J4H4_CFG_DB_MANAGER::get() == env->cfg_manager) J4H4_CFG_DB_MANAGER::destroy();
}

CMP_FACADE* zof_get_fake_fitter_environment() { return current() ? current()->facade.get() : nullptr; }
