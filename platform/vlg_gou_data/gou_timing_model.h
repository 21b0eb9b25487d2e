#pragma once
#include <array>
// The fast delay model of one part at one timing corner: delays of routing
// elements, switches between element kinds, wire classes, cells and
// crossings, from the part's <PART>.gou.json scaled to the corner.
//
// Models are shared: get_timing_model hands out the process's model of a
// (part, kind, timing model) and loads it on first request, also in the
// background (get_timing_model_async). A model is immutable; any number of
// threads may query it at once. Wire classes come from the part's routing
// graph, whose data set the model loads on the part's die and needs loaded
// for as long as the model lives.
#include "vlg_gou_data/gou_cell_delay.h"
#include "vlg_gou_data/gou_delay.h"
#include "vlg_gou_data/gou_model_data.h"
#include "vlg_gou_data/gou_path.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class MOLP_DIE_INFO;
class MOLP_ROUTE_INFO;

class GOU_TIMING_MODEL {
public:
    // The model of a part for a corner kind (0 slow, 1 fast) and timing
    // model. Without a corner of that timing model the first corner of the
    // kind stands in and *is_real_model is false. Null (after posting the
    // fault) when the data cannot be loaded or has no corner of the kind.
    // keep_loaded keeps the model after its last user lets go; reload reads
    // the data again instead of sharing a loaded model.
    static std::shared_ptr<const GOU_TIMING_MODEL> get_timing_model(const std::string& part_name, int kind,
                                                                    int timing_model, bool* is_real_model,
                                                                    bool* is_fully_sampled, bool keep_loaded,
                                                                    bool reload);
    // The same for a device of the device library (its part's data).
    static std::shared_ptr<const GOU_TIMING_MODEL> get_timing_model(int device_enum, int kind, int timing_model,
                                                                    bool* is_real_model, bool* is_fully_sampled,
                                                                    bool keep_loaded, bool reload);
    // Starts loading in the background; a later get_timing_model waits for
    // it and gets its result, a failed load's null included. Without
    // keep_loaded the model is held only until it is first asked for. The
    // process's end waits for loads still running.
    static void get_timing_model_async(const std::string& part_name, int kind, int timing_model, bool keep_loaded);
    static void get_timing_model_async(int device_enum, int kind, int timing_model, bool keep_loaded);
    // Makes the next background load the persistent default model: it stays
    // loaded for the process whatever its caller's keep_loaded says.
    static void preload_persistant_default_timing_model();
    // Drops every shared model after waiting for background loads (tests).
    static void reset_for_test();
    // Makes MODEL the shared model of a part's corner, kept loaded, with
    // its flags, until the next reset (tests: a corner the part's data lacks).
    static void share_for_test(const std::string& part_name, int kind, int timing_model,
                               std::shared_ptr<const GOU_TIMING_MODEL> model, bool is_real_model,
                               bool is_fully_sampled);

    // A model from a data file over a die whose routing data is loaded, not
    // shared (tests, tools). Null after posting the fault.
    static std::shared_ptr<const GOU_TIMING_MODEL> load(const std::string& file, const MOLP_DIE_INFO* die, int kind,
                                                        int timing_model, bool* is_real_model, bool* is_fully_sampled);

    const std::string& get_part_name() const { return m_part; }
    const GOU_CORNER& get_corner() const { return m_corner; }
    // Whether the data only stands in for the part's real delays.
    bool is_fake_model() const;

    // Full-length delay of an element kind; illegal for an unknown kind.
    GOU_DELAY get_element_delay(MOLP_ELEMENT element) const;
    // Delay of the switch from one element kind into another; illegal
    // (1e30 in every value) when no such switch exists.
    GOU_DELAY get_element_to_element_delay(MOLP_ELEMENT from, MOLP_ELEMENT to) const;

    // Wire classes: one per (element kind, length) the routing graph has
    // for the kinds the data models.
    int get_num_wire_classes() const { return static_cast<int>(m_classes.size()); }
    // GOU_INVALID_WIRE_CLASS_ID for a gid the model does not model.
    int get_wire_class(MOLP_GID gid) const;
    GOU_DELAY get_wire_class_delay(int wire_class) const;
    MOLP_ELEMENT get_wire_class_element(int wire_class) const;
    int get_wire_class_length(int wire_class) const;

    // The wire of `from` plus its switch into `to`; illegal when `from`
    // does not drive `to` or either part of the delay is missing.
    GOU_DELAY get_wire_to_wire_delay(MOLP_GID from, MOLP_GID to) const;
    // The wire of `gid`, plus the switch from `previous` into it unless
    // previous is all ones.
    GOU_DELAY get_gid_delay(MOLP_GID gid, MOLP_GID previous) const;
    // The sum over the entries and the switches between consecutive
    // entries; illegal when any part is missing; zero for an empty path.
    GOU_DELAY get_path_delay(const GOU_PATH& path) const;

    // A kind outside 0 .. GOU_CELL_DELAY_MAX - 1 is an internal error; an
    // unknown (kind, variant) is undefined.
    GOU_CELL_DELAY get_cell_delay(int kind, int variant) const;
    // Crossing delays; illegal for an unknown crossing. The extra delay is
    // zero when not asked for.
    GOU_DELAY get_crossing_delay(int kind, int variant) const;
    GOU_DELAY get_crossing_extra_delay(int kind, int variant, bool with_extra) const;

    // The model's illegal class value: one past its last class, so no gid
    // has it; a class number from elsewhere that reaches it is none of this
    // model's.
    int get_illegal_wire_class_id() const { return get_num_wire_classes(); }
    // The delay of a wire class's driver driving its wire (the class delay);
    // illegal for an unknown class.
    GOU_DELAY get_wire_class_driver_delay(int wire_class) const;
    // 0 positive, 1 negative; positive for an unknown class.
    int get_wire_class_unateness(int wire_class) const;
    // The switch from one gid into another it drives (the switch of their
    // kinds); illegal when `from` does not drive `to` or the data has no
    // such switch.
    GOU_DELAY get_switch_delay(MOLP_GID from, MOLP_GID to) const;
    // One record per switch that the routing element at LOCATION drives (its
    // real fan-outs, in fan-out order): the switch delay of that fan-out,
    // illegal where the data has none. Empty for a location that is not a
    // routing element. Safe to call from several threads at once.
    std::vector<GOU_DELAY> get_switch_delays(MOLP_GID location) const;
    // What a fan-out of kind `to` adds to a driver of kind `from`; illegal
    // when the data has none.
    GOU_DELAY get_fanout_delay(MOLP_ELEMENT from, MOLP_ELEMENT to) const;
    // Hold scaling factors of OTHER against this model: per delay value,
    // the ratio of OTHER's element delays to this model's, as four floats
    // (minimum rise, minimum fall, maximum rise, maximum fall). SCOPE 1
    // (global) sums every element kind both models have; scope 0 (local)
    // takes the first such kind alone. 1.0 where this model has no delay
    // to compare. DELAY_KIND and VARIANT select nothing here (one slew).
    std::array<float, 4> get_hold_scaling_factors(const GOU_TIMING_MODEL& other, int delay_kind, int scope,
                                                  int variant) const;
    // The delay of a reference path at this corner; illegal for an unknown
    // one.
    GOU_DELAY get_reference_delay(int reference, int delay_kind, int variant) const;

    GOU_TIMING_MODEL(std::shared_ptr<const GOU_MODEL_DATA> data, const GOU_CORNER& corner,
                     const MOLP_ROUTE_INFO* route_info);

    // The stored routing lookahead: its map data (null when the model has
    // none) and its delay data. load reads them from the file beside the
    // delay data, <PART>.lookahead.bin, when there is one (format in
    // gou_lookahead_data.h).
    const std::vector<std::int32_t>* get_lookahead_map_data() const
    {
        return m_lookahead_map_data.empty() ? nullptr : &m_lookahead_map_data;
    }
    const std::vector<float>& get_lookahead_delay_data() const { return m_lookahead_delay_data; }
    // A copy of the model that carries the given stored lookahead (tools
    // that hand a model stored maps, tests).
    std::shared_ptr<const GOU_TIMING_MODEL> with_lookahead_data(std::vector<std::int32_t> map_data,
                                                                std::vector<float> delay_data) const;

private:
    struct WIRE_CLASS {
        MOLP_ELEMENT element;
        int length;
        GOU_DELAY delay;
        int unateness;
    };

    GOU_DELAY scaled(const GOU_PS4& ps) const;
    MOLP_ELEMENT element_of(MOLP_GID gid) const;

    std::shared_ptr<const GOU_MODEL_DATA> m_data;
    std::string m_part;
    GOU_CORNER m_corner;
    const MOLP_ROUTE_INFO* m_route_info;
    std::vector<WIRE_CLASS> m_classes;
    std::vector<std::int32_t> m_class_of_node; // per routing node; -1 when unmodelled
    std::vector<std::int32_t> m_lookahead_map_data;
    std::vector<float> m_lookahead_delay_data;
};
