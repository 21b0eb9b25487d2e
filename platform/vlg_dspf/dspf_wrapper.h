#pragma once
// The parasitic nets of a part's routing elements for one routing corner,
// made from the part's per-wire-kind data over its routing graph: an RC
// ladder per wire (resistance and capacitance per tile, scaled by the
// corner), a driver per switch model that can drive the wire, the matched
// loads in fan-out order with their taps along the wire, and for long wires
// of a kind with an internal buffer a split at mid-length (the far half is
// the net of the buffer's own gid). Nets of one shape share one ladder.
//
// Nets are made on request and may be asked for from any thread.
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wire_data.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class MOLP_ROUTE_ELEMENT;

class MOLP_ROUTE_INFO;

class DSPF_WRAPPER {
public:
    // The part's routing graph, its `<part>.dspf.json` and the names of its
    // switch models (`<part>.vune.json`); null after posting the user error
    // that names the file and line. An unknown routing corner is a user
    // error of the file too.
    static std::shared_ptr<DSPF_WRAPPER> create(const std::string& part, const std::string& routing_corner);
    // The same for a device of the device library (its part's data); a
    // device no part is on is an internal error.
    static std::shared_ptr<DSPF_WRAPPER> create(int device, const std::string& routing_corner);
    // From read data; an unknown routing corner is an internal error.
    DSPF_WRAPPER(const MOLP_ROUTE_INFO* route_info, std::shared_ptr<const DSPF_WIRE_DATA> data,
                 const std::vector<std::string>& model_names, const std::string& routing_corner);

    const std::string& get_routing_corner() const { return m_corner.name; }
    const MOLP_ROUTE_INFO* get_route_info() const { return m_route_info; }

    // The net of a routing element, or of the far half behind an internal
    // buffer for a buffer's gid; an empty net for any other gid. Wire kinds
    // with MCF data give their MCF variant.
    DSPF_NET get_dspf_net(std::uint32_t gid) const;
    DSPF_NET get_non_mcf_dspf_net(std::uint32_t gid) const;
    // The variant for a wire reached through its RPI setting (the plain or
    // MCF net when the kind has none).
    DSPF_NET get_rpi_dspf_net(std::uint32_t gid) const;
    bool is_from_mcf(std::uint32_t gid) const;

    // Internal buffers: a gid of its own per buffered wire.
    static std::uint32_t get_internal_buffer_gid(std::uint32_t wire_gid);
    bool is_internal_buffer_gid(std::uint32_t gid) const;
    // "<wire name>~IBUF"; empty for a gid that is no internal buffer.
    std::string get_internal_buffer_string_representation(std::uint32_t gid) const;

    // Configuration bits of a routing element's loads: two per matched load.
    int get_num_srams(std::uint32_t gid) const;
    // The bit `bit` (0 or 1) of matched load `load`; -1 outside.
    int get_sram_index(std::uint32_t gid, int load, int bit) const;

    // Configuration bits of the whole routing graph, numbered load by load:
    // a load element with k fan-ins has ceil(k / 4) group bits (one per
    // group of four fan-ins, the first stage of its input multiplexer)
    // followed by one bit per fan-in (the second stage). A connection turns
    // on its driver's group bit and its own bit.
    int get_num_srams() const;
    // The global number of a load's bit `local` (1-based, as
    // DSPF_NET::get_load_sram_indices gives it); -1 outside.
    int get_sram_index(std::uint32_t gid, int local) const;
    // The local bits (group, own) of the connection from `driver` into
    // `load`; (0, 0) when the load has no such fan-in.
    std::pair<int, int> get_connection_sram_indices(std::uint32_t driver, std::uint32_t load) const;
    // What get_dspf_net(gid).get_load_sram_indices(index) answers, without
    // making the whole net (each of whose loads scans its fan-ins); false
    // where that net is empty or has no matched load `index`.
    bool get_dspf_net_load_sram_indices(std::uint32_t gid, int index, std::pair<int, int>& bits) const;

    // Shapes made so far (each a shared ladder).
    int get_num_rc_shapes() const;

private:
    enum VARIANT { PLAIN = 0, MCF = 1, RPI = 2 };
    enum HALF { WHOLE = 0, NEAR = 1, FAR = 2 };

    // Where a gid's net lies along its wire.
    struct LAYOUT {
        std::uint32_t wire = 0;
        int length = 1;
        const DSPF_WIRE_KIND* kind = nullptr;
        const MOLP_ROUTE_ELEMENT* element = nullptr;
        HALF half = WHOLE;
        int per_tile = 0, total = 0, middle = 0, first = 0, last = 0, segments = 0;
    };
    // False for a gid without a wire kind (its net is empty).
    bool layout_of(std::uint32_t gid, LAYOUT& layout) const;
    DSPF_NET make_net(std::uint32_t gid, VARIANT variant) const;
    std::shared_ptr<const VUNE_RC_NETWORK> shape(const DSPF_WIRE_KIND& kind, int length, HALF half, VARIANT variant,
                                                 int segments) const;
    const DSPF_WIRE_KIND* kind_of(std::uint32_t wire_gid, int* length) const;
    bool has_buffer(const DSPF_WIRE_KIND& kind, int length) const;
    short model_id(const std::string& name) const;

    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    std::shared_ptr<const DSPF_WIRE_DATA> m_data;
    DSPF_ROUTING_CORNER m_corner;
    std::map<std::string, short> m_model_ids;
    mutable std::shared_mutex m_mutex;
    mutable std::map<std::tuple<int, int, int, int>, std::shared_ptr<const VUNE_RC_NETWORK>> m_shapes;
    // First global bit of each routing node's loads (one more entry: the
    // total), made on first use.
    const std::vector<std::uint32_t>& sram_bases() const;
    mutable std::once_flag m_sram_once;
    mutable std::vector<std::uint32_t> m_sram_bases;
};
