#pragma once
// The fitter's view of the target device for one compile: the placement
// grid, which block kind lies where, which atom types a block kind accepts
// and in which implementation, region legality (cached), the per-atom-type
// layout of physical pin ids, and the recording of placements on atoms.
// The hub makes one per compile, through the installed device factory when
// there is one. A view owns tables; it cannot be copied.
#include "fitter/gande/gande_export.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class BOXAL_LOCKED_CONSTRAINT;
class DEV_DEVICE;
class DEV_PAD;
class GANDE_ENV;
class GANDE_EXPAND_TO_BLOCK_UTIL;
class GANDE_MSGR;
class KRB_ATOM_NODE;
class MOLP_PLACE_INFO;
class NARV_TRANSLATOR;
class VOSK_DEVICE;

class GANDE_EXPORT GANDE_DEVICE {
public:
    enum PORT_PIN_DIRECTION : int { OUTPUT = 0, INPUT = 1, NUM_PORT_PIN_DIRECTIONS = 2 };

    static constexpr int NO_ATOM_TYPE = 990;
    static constexpr int DB_MAX_INPUT_PORT_TYPE = 27938;
    static constexpr int DB_MAX_OUTPUT_PORT_TYPE = 31236;
    static constexpr std::uint32_t ILLEGAL_GID = 0xFFFFFFFFu;

    struct PORT_TYPE_INFO {
        std::uint16_t width = 0;
        std::uint16_t first_id = 0;
    };
    struct ATOM_TYPE_INFO {
        std::uint16_t default_element = 0;
        std::vector<std::uint16_t> acceptable_element_types;
        int num_port_map_entries = 0;
        std::array<int, NUM_PORT_PIN_DIRECTIONS> num_physical_pins{};
        std::unordered_map<int, PORT_TYPE_INFO> input_ports;
        std::unordered_map<int, PORT_TYPE_INFO> output_ports;
        std::vector<std::uint16_t> parent_block_types;
    };

    // Every missing device datum is an internal error.
    explicit GANDE_DEVICE(const GANDE_ENV* env);
    virtual ~GANDE_DEVICE();
    GANDE_DEVICE(const GANDE_DEVICE&) = delete;
    GANDE_DEVICE& operator=(const GANDE_DEVICE&) = delete;

    // Only a family's own device view may be cast; here an internal error.
    virtual VOSK_DEVICE* cast_to_vosk_device();

    const GANDE_ENV* get_env() const { return m_env; }
    DEV_DEVICE* get_dev_device() const { return m_dev_device; }
    const MOLP_PLACE_INFO* get_place_info() const { return m_molp_place_info; }

    // Grid and identity.
    int get_nx() const { return m_nx; }
    int get_ny() const { return m_ny; }
    int get_num_sub_locations(int x, int y) const;
    int get_third_coordinate_enum() const { return m_third_coordinate_enum; }
    const std::string& get_device_name() const { return m_device_name; }
    NARV_TRANSLATOR* get_loc_device() const { return m_loc_device; }
    std::uint32_t get_gid_for_atom(const KRB_ATOM_NODE* atom, int x, int y, int sub_loc) const;
    int get_element_enum(int x, int y, int sub_loc) const;
    int get_physical_location_type(int x, int y, int sub_loc) const { return get_element_enum(x, y, sub_loc); }
    int get_phys_impl_enum(int x, int y, int sub_loc) const;
    const DEV_PAD* get_pad_from_location(int x, int y, int sub_loc) const;
    bool has_block_type_at_location(int element, int x, int y) const;
    bool is_structured_asic_family(int family) const;
    std::string get_dev_element_string(int element, bool debug) const;

    // Atom types and elements.
    int get_element_enum(int atom_type) const;
    const std::vector<std::uint16_t>& get_compatible_element_enums(int atom_type) const;
    const std::vector<std::uint16_t>& get_parent_block_types(int atom_type) const;
    int get_physical_location_type_which_can_accept_atom_type(int atom_type) const;
    bool is_atom_type_compatible_with_element_enum(int atom_type, int element) const;
    int get_corresponding_atom_type(int element) const;
    int get_legal_atom_type(int element) const;
    int get_legal_atom_type(int x, int y, int sub_loc) const;
    void get_legal_atom_types_and_phys_impl(int x, int y, int sub_loc, std::vector<std::pair<int, int>>* out) const;
    int get_num_sub_locations_which_accept_atoms_of_type(int atom_type) const;
    int get_num_physical_pins_driving_in_this_direction(int atom_type, PORT_PIN_DIRECTION direction) const;
    int get_unique_pin_id_for_pin_on_atom_type(int atom_type, PORT_PIN_DIRECTION direction, int port_type,
                                              int bus_index) const;

    // Legality.
    bool can_atom_type_be_placed_at_location(int atom_type, int x, int y, int sub_loc) const;
    bool can_atom_type_be_placed_at_gid(int atom_type, std::uint32_t gid) const;
    bool can_atom_type_and_mode_be_placed_at_location(int atom_type, int phys_impl, int x, int y, int sub_loc) const;
    bool can_atom_type_and_mode_be_placed_at_gid(int atom_type, int phys_impl, std::uint32_t gid) const;
    bool is_atom_type_valid_for_packing_in_region(int atom_type, const BOXAL_LOCKED_CONSTRAINT* region,
                                                  GANDE_MSGR* msgr);
    bool is_atom_type_and_mode_valid_for_packing_in_region(int atom_type, int phys_impl,
                                                           const BOXAL_LOCKED_CONSTRAINT* region, GANDE_MSGR* msgr);
    int get_num_of_atom_type_in_region(int atom_type, const BOXAL_LOCKED_CONSTRAINT* region) const;
    int demote_subloc_to_composite(const BOXAL_LOCKED_CONSTRAINT* in, BOXAL_LOCKED_CONSTRAINT* out) const;
    std::uint32_t get_io_subblock_gid(std::uint32_t io_gid, int element, int phys_impl) const;
    // Number of cached region answers (for tracing and tests).
    std::size_t get_num_cached_region_answers() const;

    // Expanders of locked constraints to whole I/O blocks (element 162) and
    // whole DSP blocks (element 264); each made on first request and owned
    // by the view.
    GANDE_EXPAND_TO_BLOCK_UTIL* get_io_expander_util() const;
    GANDE_EXPAND_TO_BLOCK_UTIL* get_mac_expander_util() const;

    // Placement bookkeeping on the atoms of the hub's design.
    void place_atom_at_sub_location(int x, int y, int sub_loc, int atom_id);
    void place_atom_at_parent_location(int x, int y, int z, int level, int atom_id);
    void clear_atom_location(int atom_id);
    void get_placed_atom_position(int atom_id, int* x, int* y, int* sub_loc) const;

private:
    void record_atom_region(int atom_id) const;
    void load_atom_type_info();
    void load_io_information();
    void check_atom_type(int atom_type) const;
    const ATOM_TYPE_INFO& record_of(int atom_type) const;
    void check_coordinate(int x, int y, int sub_loc) const;
    bool touches_io_on_device_edge(int xmin, int ymin, int xmax, int ymax) const;
    std::string atom_type_name(int atom_type) const;
    KRB_ATOM_NODE* atom_of(int atom_id) const;

    using BOX = std::tuple<int, int, int, int>;

    const GANDE_ENV* m_env;
    std::string m_device_name;
    NARV_TRANSLATOR* m_loc_device = nullptr;
    DEV_DEVICE* m_dev_device = nullptr;
    const MOLP_PLACE_INFO* m_molp_place_info = nullptr;
    int m_nx = 0;
    int m_ny = 0;
    std::array<std::unique_ptr<ATOM_TYPE_INFO>, NO_ATOM_TYPE> m_atom_type_info;
    bool m_gid_database_loaded_here = false;
    std::unordered_map<std::uint16_t, int> m_element_to_atom_type;
    std::unique_ptr<std::vector<bool>> m_io_location_bitmap;
    std::unique_ptr<std::map<std::pair<int, int>, std::unique_ptr<std::map<BOX, bool>>>> m_atom_bbox_query_cache;
    int m_third_coordinate_enum = 0;
    mutable std::unique_ptr<GANDE_EXPAND_TO_BLOCK_UTIL> m_mac_expander_util;
    mutable std::unique_ptr<GANDE_EXPAND_TO_BLOCK_UTIL> m_io_expander_util;
};
