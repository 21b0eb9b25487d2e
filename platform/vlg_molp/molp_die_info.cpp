/*
 * Builds one die's placement and routing data from its description and answers gid lookups over
 * both. A load builds new data in local variables, installs it under m_mutex and ends in publish,
 * which stores raw pointers in two atomic views that the lookups read without locking.
 * molp_is_router_id decides which side a gid belongs to, while power tiles come from the placement
 * side for both. Routing refers to placement, so a routing load builds placement too.
 */
#include "vlg_molp/molp_die_info.h"

#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_messages.h"

#include <algorithm>
#include <map>

namespace {

constexpr const char* SOURCE = "platform/vlg_molp/molp_die_info";

std::mutex s_instances_mutex;
// Dies are held by unique_ptr, so a pointer from get_instance stays good while other parts are
// added, until reset_for_test destroys them.
std::map<std::string, std::unique_ptr<MOLP_DIE_INFO>>& instances()
{
    static std::map<std::string, std::unique_ptr<MOLP_DIE_INFO>> s_instances;
    return s_instances;
}

bool needs_route(int kind) { return kind == MOLP_DIE_DATA_ROUTE || kind == MOLP_DIE_DATA_TIMING; }

bool known_kind(int kind)
{
    return kind == MOLP_DIE_DATA_GID_DATABASE || kind == MOLP_DIE_DATA_ROUTE || kind == MOLP_DIE_DATA_PLACE ||
           kind == MOLP_DIE_DATA_TIMING;
}

} // namespace

MOLP_DIE_INFO* MOLP_DIE_INFO::get_instance(const std::string& part_name)
{
    std::lock_guard<std::mutex> lock(s_instances_mutex);
    std::unique_ptr<MOLP_DIE_INFO>& die = instances()[part_name];
    if (!die) die = std::make_unique<MOLP_DIE_INFO>(part_name);
    return die.get();
}

void MOLP_DIE_INFO::reset_for_test()
{
    std::lock_guard<std::mutex> lock(s_instances_mutex);
    instances().clear();
}

MOLP_DIE_INFO::MOLP_DIE_INFO(std::string part_name)
    : m_part_name(std::move(part_name)), m_crosstalk(std::make_unique<MOLP_CROSSTALK_INFO>(this))
{
}

MOLP_DIE_INFO::~MOLP_DIE_INFO() = default;

std::string MOLP_DIE_INFO::get_description_file() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.empty() ? molp_description_path(m_part_name) : m_file;
}

bool MOLP_DIE_INFO::load(int kind, const std::string& file_name)
{
    if (!known_kind(kind)) MSG_INTERNAL_ERROR::report("known_kind(kind)", "MOLP", SOURCE, __LINE__);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Worked out again here because get_description_file would lock m_mutex a second time, and
    // std::mutex is not recursive.
    const std::string current = m_file.empty() ? molp_description_path(m_part_name) : m_file;
    // Needs a different file and some loaded data: with a.json current and loaded, an empty name
    // or a.json adds to what is there, while b.json replaces it.
    const bool replace = !file_name.empty() && file_name != current && !m_loaded.empty();
    const std::string file = file_name.empty() ? current : file_name;
    try {
        // Build everything first; install only when all of it succeeded.
        std::shared_ptr<const MOLP_DESCRIPTION> description = replace ? nullptr : m_description;
        // A set added to loaded ones reuses the description in memory; the file is read when there
        // is none or it is being replaced.
        if (!description) {
            const DEV_JSON_DOCUMENT document = DEV_JSON_DOCUMENT::read_file(file);
            auto read = std::make_shared<MOLP_DESCRIPTION>(MOLP_DESCRIPTION::read(document));
            if (read->part != m_part_name) {
                document.fail(nlohmann::json::json_pointer("/part"),
                              "the file describes part \"" + read->part + "\", not \"" + m_part_name + "\"");
            }
            description = std::move(read);
        }
        std::unique_ptr<MOLP_PLACE_INFO> place;
        if (replace || !m_place) place = std::make_unique<MOLP_PLACE_INFO>(*description);
        std::unique_ptr<MOLP_ROUTE_INFO> route;
        const bool keep_route = !replace && m_route;
        if (needs_route(kind) && !keep_route) {
            // The routing is tied to the placement that will be installed: the new one if it was
            // just built, else the one already there.
            route = std::make_unique<MOLP_ROUTE_INFO>(*description, place ? place.get() : m_place.get());
        }

        if (replace) {
            m_loaded.clear();
            // The view is cleared before the routing is destroyed, so that get_route_info cannot
            // hand out a pointer to freed data.
            m_route_view.store(nullptr, std::memory_order_release);
            m_route.reset();
        }
        // An empty name leaves m_file alone, and unload does not clear it, so a named file stays
        // current for later loads with an empty name.
        m_file = file_name.empty() ? m_file : file_name;
        m_description = std::move(description);
        if (place) {
            // Moves the old placement out first; the assignment below would otherwise destroy it
            // while m_place_view still points to it.
            retire_place();
            m_place = std::move(place);
        }
        if (route) m_route = std::move(route);
        m_loaded.insert(kind);
        publish();
        return true;
    } catch (const DEV_DESCRIPTION_ERROR& error) {
        molp_post_description_error(error);
        return false;
    }
}

bool MOLP_DIE_INFO::is_data_loaded(int kind) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_loaded.count(kind) != 0) return true;
    // The timing set holds every other one; the placement side serves both
    // the gid database and the placement data.
    if (m_loaded.count(MOLP_DIE_DATA_TIMING) != 0) return true;
    // A route load builds placement too, so after loading just MOLP_DIE_DATA_ROUTE this is true
    // for MOLP_DIE_DATA_PLACE, although that kind is not in m_loaded.
    if (kind == MOLP_DIE_DATA_GID_DATABASE || kind == MOLP_DIE_DATA_PLACE) return m_place != nullptr;
    return false;
}

void MOLP_DIE_INFO::unload(int kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loaded.erase(kind);
    // With ROUTE and PLACE loaded, unloading ROUTE drops the routing and keeps the placement; with
    // TIMING also loaded it frees nothing, as TIMING needs the routing.
    const bool route_needed = std::any_of(m_loaded.begin(), m_loaded.end(), needs_route);
    if (!route_needed) {
        m_route_view.store(nullptr, std::memory_order_release);
        m_route.reset();
    }
    // Whatever set remains needs the placement, so that goes with the last one, after the routing
    // that refers to it.
    if (m_loaded.empty()) {
        m_place_view.store(nullptr, std::memory_order_release);
        retire_place();
        m_description.reset();
    }
    publish();
}

void MOLP_DIE_INFO::retire_place()
{
    if (!m_place) return;
    // The flag is cleared on the object itself, so a holder of an old pointer can still ask it;
    // m_retired_places keeps the object until the die is destroyed.
    m_place->m_loaded.store(false, std::memory_order_release);
    m_retired_places.push_back(std::move(m_place));
}

void MOLP_DIE_INFO::publish()
{
    // Release stores pair with the acquire loads in the getters: a thread that sees a pointer also
    // sees the finished data behind it.
    m_place_view.store(m_place.get(), std::memory_order_release);
    m_route_view.store(m_route.get(), std::memory_order_release);
}

const MOLP_FLOORPLAN_INFO* MOLP_DIE_INFO::get_floorplan_info() const
{
    const MOLP_PLACE_INFO* place = get_place_info();
    return place != nullptr ? place->get_floorplan_info() : nullptr;
}

// Router gids pass here and block gids pass require_route, so callers run both checks and just the
// side owning the gid must be loaded.
void MOLP_DIE_INFO::require_place(MOLP_GID gid) const
{
    if (!molp_is_router_id(gid) && get_place_info() == nullptr) {
        MSG_INTERNAL_ERROR::report("the placement data of the die is loaded", "MOLP", SOURCE, __LINE__);
    }
}

void MOLP_DIE_INFO::require_route(MOLP_GID gid) const
{
    if (molp_is_router_id(gid) && get_route_info() == nullptr) {
        MSG_INTERNAL_ERROR::report("the routing data of the die is loaded", "MOLP", SOURCE, __LINE__);
    }
}

MOLP_ELEMENT MOLP_DIE_INFO::get_element_enum_of_gid(MOLP_GID gid) const
{
    // 0 stands for no element; a block gid without a block gives it too.
    if (gid == MOLP_ILLEGAL_GID) return 0;
    require_place(gid);
    require_route(gid);
    if (molp_is_router_id(gid)) return get_route_info()->get_dev_element_from_gid(gid);
    const MOLP_PLACE_BLOCK* block = get_place_info()->get_place_block(gid);
    return block != nullptr ? block->get_element_enum() : 0;
}

bool MOLP_DIE_INFO::get_location_of_gid(MOLP_GID gid, int* x, int* y, int* z) const
{
    int lx = -1;
    int ly = -1;
    int lz = -1;
    bool found = false;
    if (gid != MOLP_ILLEGAL_GID) {
        require_place(gid);
        require_route(gid);
        if (molp_is_router_id(gid)) {
            if (const MOLP_ROUTE_ELEMENT* e = get_route_info()->get_route_element(gid)) {
                lx = e->get_x();
                ly = e->get_y();
                lz = e->get_z();
                found = true;
            }
        } else if (const MOLP_PLACE_BLOCK* block = get_place_info()->get_place_block(gid)) {
            lx = block->get_x();
            ly = block->get_y();
            lz = block->get_z();
            found = true;
        }
    }
    // The outputs are written on failure too, as -1, and each may be null if not wanted.
    if (x != nullptr) *x = lx;
    if (y != nullptr) *y = ly;
    if (z != nullptr) *z = lz;
    return found;
}

int MOLP_DIE_INFO::get_num_tiles() const
{
    const MOLP_PLACE_INFO* place = get_place_info();
    return place != nullptr ? place->get_num_power_tiles() : 0;
}

int MOLP_DIE_INFO::get_tile_id(MOLP_GID gid) const
{
    int x = -1;
    int y = -1;
    if (!get_location_of_gid(gid, &x, &y, nullptr)) return -1;
    // The tile map belongs to the placement side for routing elements as well.
    return get_place_info()->get_power_tile_id(x, y);
}

std::vector<int> MOLP_DIE_INFO::get_tile_ids(MOLP_GID gid) const
{
    std::vector<int> result;
    if (gid == MOLP_ILLEGAL_GID) return result;
    require_place(gid);
    require_route(gid);
    const MOLP_PLACE_INFO* place = get_place_info();
    std::vector<std::pair<int, int>> tiles;
    if (molp_is_router_id(gid)) {
        const MOLP_ROUTE_ELEMENT* e = get_route_info()->get_route_element(gid);
        if (e == nullptr) return result;
        get_route_info()->get_span_tiles(*e, tiles);
    } else {
        const MOLP_PLACE_BLOCK* block = place->get_place_block(gid);
        if (block == nullptr) return result;
        const MOLP_PHYS_IMPL* impl = block->get_physical_implementation();
        // A block at (10, 4) of width 1 and height 2 gives (10, 4) and (10, 5).
        for (int dx = 0; dx < impl->get_width(); ++dx) {
            for (int dy = 0; dy < impl->get_height(); ++dy) tiles.emplace_back(block->get_x() + dx, block->get_y() + dy);
        }
    }
    for (const auto& [x, y] : tiles) {
        const int tile = place->get_power_tile_id(x, y);
        // Negative ids are skipped and repeats dropped in order of first sight: 3, 3, -1, 4 gives
        // 3, 4. The overload with two gids relies on that order.
        if (tile >= 0 && std::find(result.begin(), result.end(), tile) == result.end()) result.push_back(tile);
    }
    return result;
}

std::vector<int> MOLP_DIE_INFO::get_tile_ids(MOLP_GID from, MOLP_GID to, int limit) const
{
    std::vector<int> tiles = get_tile_ids(to);
    const std::vector<int> entered_from = get_tile_ids(from);
    const auto first = std::find_if(tiles.begin(), tiles.end(), [&](int tile) {
        return std::find(entered_from.begin(), entered_from.end(), tile) != entered_from.end();
    });
    // If `to` covers 5, 6, 7 and `from` covers 9, 6, the first shared tile is 6, so 5 is erased
    // and 6, 7 remain; a limit of 1 then keeps 6.
    if (first != tiles.end()) tiles.erase(tiles.begin(), first);
    if (limit >= 0 && tiles.size() > static_cast<std::size_t>(limit)) tiles.resize(static_cast<std::size_t>(limit));
    return tiles;
}

int MOLP_DIE_INFO::get_tile_id_of_implicit_leim(MOLP_GID gid, int leim_index) const
{
    if (!molp_is_router_id(gid)) return -1;
    require_route(gid);
    const MOLP_ROUTE_ELEMENT* e = get_route_info()->get_route_element(gid);
    if (e == nullptr) return -1;
    // The tile is that of the edge's target, not of gid itself; a target without a location gives
    // -1.
    return get_tile_id(e->get_fanout_incl_purely_redundant_edges(leim_index));
}

int molp_get_tile_id(const MOLP_DIE_INFO* die_info, MOLP_GID gid)
{
    return die_info != nullptr ? die_info->get_tile_id(gid) : -1;
}

std::vector<int> molp_get_tile_ids(const MOLP_DIE_INFO* die_info, MOLP_GID gid)
{
    return die_info != nullptr ? die_info->get_tile_ids(gid) : std::vector<int>();
}

std::vector<int> molp_get_tile_ids(const MOLP_DIE_INFO* die_info, MOLP_GID from, MOLP_GID to, int limit)
{
    return die_info != nullptr ? die_info->get_tile_ids(from, to, limit) : std::vector<int>();
}

int molp_get_tile_id_of_implicit_leim(const MOLP_DIE_INFO* die_info, MOLP_GID gid, int leim_index)
{
    return die_info != nullptr ? die_info->get_tile_id_of_implicit_leim(gid, leim_index) : -1;
}
