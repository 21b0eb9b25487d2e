#pragma once
// The device graph of one die: the part's placement and routing data,
// loaded on request from its description file.
//
// One die per part name for the process (get_instance); tests and
// benchmarks may also make their own. Data sets: MOLP_DIE_DATA_GID_DATABASE
// and MOLP_DIE_DATA_PLACE build the placement side, MOLP_DIE_DATA_ROUTE the
// routing side (with the placement it refers to), MOLP_DIE_DATA_TIMING both.
// A load that fails posts the user error and leaves the die as it was.
//
// Loads and unloads are serialised; the loaded data is immutable and may be
// read from any number of threads. Pointers handed out stay valid until the
// data set is unloaded.
#include "vlg_molp/molp_crosstalk_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

#include <atomic>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct MOLP_DESCRIPTION;

class MOLP_DIE_INFO {
public:
    // The process's die of a part; made on first request, nothing loaded.
    static MOLP_DIE_INFO* get_instance(const std::string& part_name);
    // Drops every die made by get_instance (tests only).
    static void reset_for_test();

    explicit MOLP_DIE_INFO(std::string part_name);
    ~MOLP_DIE_INFO();
    MOLP_DIE_INFO(const MOLP_DIE_INFO&) = delete;
    MOLP_DIE_INFO& operator=(const MOLP_DIE_INFO&) = delete;

    const std::string& get_part_name() const { return m_part_name; }
    // The description file in use: the part's file in the device data
    // folder unless a load named another.
    std::string get_description_file() const;

    // Loads a data set (MOLP_DIE_DATA_KIND). An empty file name means the
    // part's own description; naming another file replaces all loaded data
    // with that file's. False after posting the fault.
    bool load(int kind, const std::string& file_name);
    bool is_data_loaded(int kind) const;
    // Frees what no loaded data set needs any longer.
    void unload(int kind);

    // Null until the data set is loaded.
    const MOLP_PLACE_INFO* get_place_info() const { return m_place_view.load(std::memory_order_acquire); }
    const MOLP_ROUTE_INFO* get_route_info() const { return m_route_view.load(std::memory_order_acquire); }
    const MOLP_FLOORPLAN_INFO* get_floorplan_info() const;

    // Gid lookups over both sides. A gid of a side that is not loaded is an
    // internal error.
    bool is_route_element_id(MOLP_GID gid) const { return molp_is_router_id(gid); }
    MOLP_ELEMENT get_element_enum_of_gid(MOLP_GID gid) const;
    // Grid position (x, y, third coordinate); false for an unknown gid.
    bool get_location_of_gid(MOLP_GID gid, int* x, int* y, int* z) const;

    // Power tiles: the tile of a block's origin or an element's driver; all
    // tiles a block or element covers; the tile of the element that edge
    // `leim_index` of a routing element drives. -1 / empty for none.
    int get_num_tiles() const;
    int get_tile_id(MOLP_GID gid) const;
    std::vector<int> get_tile_ids(MOLP_GID gid) const;
    // The tiles `to` covers from where `from` enters it: `to`'s tiles in
    // span order (from its driver on), starting at the first one `from`
    // also covers, or all of them when the two share none; `limit` >= 0
    // keeps at most that many, -1 all.
    std::vector<int> get_tile_ids(MOLP_GID from, MOLP_GID to, int limit) const;
    int get_tile_id_of_implicit_leim(MOLP_GID gid, int leim_index) const;

    // The crosstalk model of the routing graph; without data until it
    // loads (MOLP_CROSSTALK_INFO::load_data_from_yem).
    MOLP_CROSSTALK_INFO* get_crosstalk_info() const { return m_crosstalk.get(); }

    // Boolean facts of an element by query code. False, leaving *value alone,
    // when the element has no answer to the query. The answers are kept in
    // memory (set by whoever describes the die).
    bool get_element_bool(MOLP_GID gid, int query, bool* value) const;
    void set_element_bool(MOLP_GID gid, int query, bool value);

private:
    void require_place(MOLP_GID gid) const;
    void require_route(MOLP_GID gid) const;
    void publish();
    // Marks the placement data unloaded and keeps it (see
    // MOLP_PLACE_INFO::is_data_loaded).
    void retire_place();

    const std::string m_part_name;
    mutable std::mutex m_mutex;
    std::string m_file; // empty: the part's own
    std::set<int> m_loaded;
    std::shared_ptr<const MOLP_DESCRIPTION> m_description;
    std::unique_ptr<MOLP_PLACE_INFO> m_place;
    std::vector<std::unique_ptr<MOLP_PLACE_INFO>> m_retired_places;
    std::unique_ptr<MOLP_ROUTE_INFO> m_route;
    std::atomic<const MOLP_PLACE_INFO*> m_place_view{nullptr};
    std::atomic<const MOLP_ROUTE_INFO*> m_route_view{nullptr};
    std::unique_ptr<MOLP_CROSSTALK_INFO> m_crosstalk;
    std::map<std::pair<MOLP_GID, int>, bool> m_element_bools;
};

// Free forms of the tile queries.
int molp_get_tile_id(const MOLP_DIE_INFO* die_info, MOLP_GID gid);
std::vector<int> molp_get_tile_ids(const MOLP_DIE_INFO* die_info, MOLP_GID gid);
std::vector<int> molp_get_tile_ids(const MOLP_DIE_INFO* die_info, MOLP_GID from, MOLP_GID to, int limit);
int molp_get_tile_id_of_implicit_leim(const MOLP_DIE_INFO* die_info, MOLP_GID gid, int leim_index);
