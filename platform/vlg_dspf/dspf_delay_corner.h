#pragma once
// The timing-routing-delay (TRD) data of a part at one corner: for a
// routing edge (source gid, destination gid) its data mode and its delay,
// scaled to the corner; the factor lists of the corner per data mode and
// factor class.
//
// An edge takes the record of its own (a pair of the data) when asked with
// the pair-data flag set, else the record of its element kinds and data
// mode. Copies share the tables; any number of threads may query at once.
#include "vlg_dspf/dspf_delay.h"
#include "vlg_dspf/dspf_trd_data.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class MOLP_ROUTE_INFO;

// The tables of a part laid over its routing graph.
class DSPF_TRD_TABLES {
public:
    // Throws DEV_DESCRIPTION_ERROR when a pair names an element the graph
    // lacks or two elements without an edge between them.
    DSPF_TRD_TABLES(std::shared_ptr<const DSPF_TRD_DATA> data, const MOLP_ROUTE_INFO* route_info);

    const DSPF_TRD_DATA& get_data() const { return *m_data; }
    const MOLP_ROUTE_INFO* get_route_info() const { return m_route; }
    bool is_mode_used(int mode) const { return mode >= 0 && mode < DSPF_DATA_MODE_MAX && m_modes[static_cast<std::size_t>(mode)]; }
    // DSPF_DATA_MODE_NONE when the edge's kinds have no table or there is no
    // such edge.
    int find_mode(std::uint32_t from, std::uint32_t to) const;
    // Null when no record of that mode covers the edge.
    const DSPF_TRD_RECORD* find(std::uint32_t from, std::uint32_t to, bool pair_data, int mode) const;
    // Bytes held beside the data (the per-element marks and the pair index).
    std::size_t get_index_bytes() const;

private:
    struct KIND_ENTRY {
        MOLP_ELEMENT to;
        std::int32_t mode;
        const DSPF_TRD_RECORD* record;
    };
    struct PAIR_ENTRY {
        std::int32_t mode;
        const DSPF_TRD_RECORD* record;
    };
    bool is_edge(std::uint32_t from, std::uint32_t to, MOLP_ELEMENT* from_kind, MOLP_ELEMENT* to_kind) const;
    void resolve_pairs();

    std::shared_ptr<const DSPF_TRD_DATA> m_data;
    const MOLP_ROUTE_INFO* m_route;
    std::vector<std::uint32_t> m_first_entry; // by source kind: [m_first_entry[k], m_first_entry[k + 1])
    std::vector<KIND_ENTRY> m_entries;
    std::vector<std::uint64_t> m_pair_sources; // one bit per graph node: a pair starts there
    std::unordered_map<std::uint64_t, std::vector<PAIR_ENTRY>> m_pairs;
    bool m_modes[DSPF_DATA_MODE_MAX] = {};
};

class DSPF_DELAY_CORNER {
public:
    // A corner without data: no mode is supported, every edge is no arc.
    DSPF_DELAY_CORNER() = default;
    DSPF_DELAY_CORNER(std::shared_ptr<const DSPF_TRD_TABLES> tables, const DSPF_TRD_CORNER& corner);

    bool has_data() const { return m_tables != nullptr; }
    // A mode some table or pair of the part uses.
    bool is_data_mode_supported(int mode) const;
    int get_data_mode_by_gid(std::uint32_t from, std::uint32_t to) const;
    // The same for the fan-out edge at that position of the source.
    int get_data_mode_by_molp_index(std::uint32_t from, int fanout_index) const;

    // The delay of the edge in that mode, scaled to the corner;
    // DSPF_DELAY_NO_ARC when no record of the mode covers it,
    // DSPF_DELAY_NO_DATA for a record without data. pair_data: an edge's own
    // record comes before its kinds' record.
    DSPF_DELAY get_routing_delay_by_gid(std::uint32_t from, std::uint32_t to, bool pair_data, int mode) const;
    DSPF_DELAY get_unscaled_routing_delay_by_gid(std::uint32_t from, std::uint32_t to, bool pair_data, int mode) const;
    DSPF_DELAY get_routing_delay_by_molp_index(std::uint32_t from, int fanout_index, bool pair_data, int mode) const;

    // The corner's factors for a data mode and factor class (for the clock
    // tree: 0 PSIJ, 1 end of line, 2 on-die variation); empty when it has
    // none.
    const std::vector<float>& get_scaling_factor_by_data_mode_and_class(int mode, int factor_class) const;

    int get_timing_model() const { return m_corner ? m_corner->timing_model : 0; }

private:
    std::uint32_t fanout_gid(std::uint32_t from, int fanout_index) const;

    std::shared_ptr<const DSPF_TRD_TABLES> m_tables;
    const DSPF_TRD_CORNER* m_corner = nullptr; // in the tables' data
};
