#pragma once
// Block annotators: the cell and routing-element timing of one netlist type
// of the delay-calculation library. The physical timing interface makes one
// per netlist type on first use and shares it among the blocks of that type
// (several at once on worker threads); it lives as long as the interface.
//
// Operations in table order: annotate_cell_timing (one block instance),
// annotate_re_arc_through_instance (a routing hop through a block instance),
// annotate_fcd_crf_arc (a clock-network arc between two routing elements),
// annotate_port_pair (an arc between two netlist ports), collect_timing_arcs
// (the arcs of a block netlist) and get_re_rpi_setting (the routing element's
// route-programming bit).
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_physical_timing_exchange.h"
#include "vlg_virsk/virsk_ids.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class DAX_PHYSICAL_TIMING_API;
class DAX_PHYSICAL_TIMING_GRAPH;
class VIRSK_TIMING_NETLIST;
class J4H4_PORT_MAP_DB;
class KRB_ATOM_NODE;
class VIRSK_DC_NETLIST;
class VIRSK_TIMING_MODULES_INTERFACE;
class WAPL_CHIP;
class WAPL_INSTANCE;
struct DAX_ROZ_BUILDER_CONTEXT;
struct DAX_PHYSICAL_ARC;
class DAX_RE_DELAYS;
class DAX_BLOCK_PORT_MAP_DATA;
struct DAX_BLOCK_NAMING;
class DAX_PHYSICAL_TIMING_GRAPH;
class VIRSK_TIMING_NETLIST;
struct VIRSK_TIMING_ARC;
struct ROZ_CAP;
struct ROZ_SLEW;
struct VUNE_PI_MODEL_PAIR;

// The block kind an annotator serves: the device family, the netlist type
// and whether the type is a generic clock tile (its names translate to the
// column names of the current die).
struct DAX_BLOCK_TYPE {
    int m_family = 0;
    std::string m_netlist_type;
    bool m_generic = false;
};

class DAX_EXPORT DAX_PHYSICAL_TIMING_ANNOTATOR {
public:
    virtual ~DAX_PHYSICAL_TIMING_ANNOTATOR();
    DAX_PHYSICAL_TIMING_ANNOTATOR(const DAX_PHYSICAL_TIMING_ANNOTATOR&) = delete;
    DAX_PHYSICAL_TIMING_ANNOTATOR& operator=(const DAX_PHYSICAL_TIMING_ANNOTATOR&) = delete;

    virtual bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                                      const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                      const J4H4_PORT_MAP_DB* port_map_db, VIRSK_TIMING_NETLIST* netlist,
                                      const std::map<int, KRB_ATOM_NODE*>& atoms_by_id, bool block_dump) const = 0;
    // The arc of a routing element through a block instance (bcm_instance,
    // inside the block's top-level instance) between two ports, evaluated
    // in the block's netlist. False when the annotation failed.
    virtual bool annotate_re_arc_through_instance(const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance,
                                                  std::uint32_t source_gid, std::uint32_t destination_gid,
                                                  const std::string& source_port,
                                                  const std::string& destination_port, VIRSK_TIMING_NETLIST* netlist,
                                                  DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew,
                                                  const ROZ_CAP& load, const VUNE_PI_MODEL_PAIR* pi_models,
                                                  ROZ_SLEW& output_slew, bool no_configure) const = 0;
    // The arc of a core-periphery crossing between two routing elements.
    virtual bool annotate_fcd_crf_arc(const WAPL_CHIP& chip, std::uint32_t source_gid, std::uint32_t destination_gid,
                                      VIRSK_TIMING_NETLIST* netlist, DAX_RE_DELAYS& delays,
                                      const ROZ_SLEW& input_slew, ROZ_SLEW& output_slew, bool tolerate) const = 0;
    // Evaluates the netlist's arc between two of its ports for an input slew
    // and a load: the element's delays and output slew
    // (dax_physical_timing_re.cpp). Always true.
    virtual bool annotate_port_pair(VIRSK_TIMING_NETLIST* netlist, DAX_BLOCK_PORT_MAP_DATA& port_map,
                                    DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                    ROZ_SLEW& output_slew, VIRSK_PORT_ID source, VIRSK_PORT_ID destination,
                                    bool no_configure) const;
    virtual bool collect_timing_arcs(VIRSK_DC_NETLIST* netlist, std::vector<DAX_PHYSICAL_ARC>& arcs,
                                     const std::string& source_port) const;
    virtual bool get_re_rpi_setting(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                    std::uint32_t gid) const = 0;

    const DAX_BLOCK_TYPE& get_block_type() const { return m_block_type; }
    const std::string& get_netlist_type() const { return m_block_type.m_netlist_type; }
    const DAX_PHYSICAL_TIMING_API* get_timing_api() const { return m_timing_api; }
    bool is_debug() const { return m_debug; }
    bool is_block_verbose() const { return m_block_verbose; }
    void set_block_verbose(bool on) { m_block_verbose = on; }
    bool is_prototype_flow_dump() const { return m_prototype_flow_dump; }
    void set_prototype_flow_dump(bool on) { m_prototype_flow_dump = on; }
    // Null until the interface loaded the netlist type.
    const VIRSK_TIMING_MODULES_INTERFACE* get_timing_modules_interface() const { return m_modules; }
    void set_timing_modules_interface(const VIRSK_TIMING_MODULES_INTERFACE* modules) { m_modules = modules; }

    // ---- cell timing of one block (dax_physical_timing_block_group.cpp,
    //      dax_physical_timing_graph_driver.cpp) ----
    // The base's cell annotation of a block group: with "enable_bcm_aiot"
    // the group's I/O buffers timed in every corner, the routing's input
    // slews and (given a routing annotator, where the family takes them) the
    // loads below the output ports into the block netlist per corner, the
    // block's arcs filtered to the device's instance, the physical timing
    // graph built and handed to the sink, the cells' output slews back into
    // the routing (or compared with it). The port-map database must be given. block_dump:
    // this group's own choice to dump its graph (the caller selected it).
    bool annotate_block_group(DAX_ROZ_BUILDER_CONTEXT* sink, const std::map<int, KRB_ATOM_NODE*>& atoms,
                              VIRSK_TIMING_NETLIST& netlist, const VIRSK_TIMING_NETLIST* pulse_netlist,
                              DAX_BLOCK_PORT_MAP_DATA& port_map, const DAX_SLEW_TABLE* slews,
                              const std::vector<VIRSK_TIMING_ARC>* pulse_arcs,
                              const J4H4_PORT_MAP_DB* port_map_db, bool block_dump = false) const;
    // Appends the block netlist's arcs (detailed graphs only when asked),
    // filtered to the device's own instance.
    bool collect_netlist_arcs(const VIRSK_TIMING_NETLIST& netlist, std::vector<VIRSK_TIMING_ARC>& arcs,
                              bool detailed) const;
    // Builds one block's physical timing graph and runs its passes. Block
    // mode hands the result to the sink; routing-element mode (re_result
    // given) fills the record with the arc between the two end ports. The
    // graph is dumped before and after when "dax_enable_mz_prototype_flow_dump"
    // is on or the caller says the block is verbose. Always true.
    bool build_cell_timing_graph(const VIRSK_TIMING_NETLIST* netlist, const VIRSK_TIMING_NETLIST* pulse_netlist,
                                 const std::map<int, KRB_ATOM_NODE*>& atoms, const DAX_BLOCK_PORT_MAP_DATA* port_map,
                                 const std::vector<VIRSK_TIMING_ARC>& arcs, const J4H4_PORT_MAP_DB* port_map_db,
                                 DAX_ROZ_BUILDER_CONTEXT* sink, const std::vector<VIRSK_TIMING_ARC>* pulse_arcs,
                                 DAX_ATOM_TIMING_ARC::SUMMARY* re_result, VIRSK_PORT_ID re_source,
                                 VIRSK_PORT_ID re_sink, bool tolerant, bool block_verbose) const;
    // Calls visit(port id, routing-element hop, port name) for each top-level
    // input port of the block that the routing reaches, and for each output
    // port once, with the first hop of its terminal that leaves by that port
    // (a register-pipelining register in a pipelining location: the hop of
    // its location). Nothing without a timing netlist's hops. A port the
    // block's timing modules lack is the internal error "No virsk port found
    // for <port>", on family 25 a debug line (the port is skipped).
    template <class VISIT>
    void for_each_input_port_hop(DAX_BLOCK_PORT_MAP_DATA& port_map, const std::map<int, KRB_ATOM_NODE*>& atoms,
                                 const VISIT& visit) const;
    template <class VISIT>
    void for_each_output_port_hop(DAX_BLOCK_PORT_MAP_DATA& port_map, const std::map<int, KRB_ATOM_NODE*>& atoms,
                                  const VISIT& visit) const;
    // One dot file of the block's physical timing graph per timing corner of
    // the interface: "dax_phys_graph_<corner>_netlist_<netlist>_<stage>.dot"
    // in the working folder (characters that can't stand in a file name
    // become '_'). A file that can't be written is noted on the debug output.
    void dump_physical_timing_graph(const DAX_PHYSICAL_TIMING_GRAPH& graph, const VIRSK_TIMING_NETLIST& netlist,
                                    const char* stage) const;

protected:
    DAX_PHYSICAL_TIMING_ANNOTATOR(const DAX_PHYSICAL_TIMING_API* timing_api, const std::string& netlist_type,
                                  bool debug);
    // Stops with an internal error naming an operation this netlist type's
    // family code does not offer.
    [[noreturn]] void report_missing_body(const char* operation) const;

private:
    DAX_BLOCK_TYPE m_block_type;
    const DAX_PHYSICAL_TIMING_API* m_timing_api;
    const VIRSK_TIMING_MODULES_INTERFACE* m_modules = nullptr;
    bool m_debug;
    bool m_block_verbose = false;
    bool m_prototype_flow_dump = false;
};

// A visitor of the port lookups given as a function (tests and callers
// outside the block annotation); the lookups are instantiated for it.
using DAX_PORT_HOP_VISIT = std::function<void(VIRSK_PORT_ID port, int hop, const std::string& name)>;
extern template DAX_EXPORT void DAX_PHYSICAL_TIMING_ANNOTATOR::for_each_input_port_hop<DAX_PORT_HOP_VISIT>(
    DAX_BLOCK_PORT_MAP_DATA&, const std::map<int, KRB_ATOM_NODE*>&, const DAX_PORT_HOP_VISIT&) const;
extern template DAX_EXPORT void DAX_PHYSICAL_TIMING_ANNOTATOR::for_each_output_port_hop<DAX_PORT_HOP_VISIT>(
    DAX_BLOCK_PORT_MAP_DATA&, const std::map<int, KRB_ATOM_NODE*>&, const DAX_PORT_HOP_VISIT&) const;

// The filter of a block netlist's arcs for a generic clock tile: only arcs
// whose two ports lie in the device's own instance stay. Other block types
// keep every arc. A generic name without translation is the internal error
// "Translation does not exists for instance uid <name>".
DAX_EXPORT bool dax_annotator_translate_arc_names(const DAX_PHYSICAL_TIMING_ANNOTATOR& annotator,
                                                  const VIRSK_TIMING_NETLIST& netlist,
                                                  std::vector<VIRSK_TIMING_ARC>& arcs);
// Builds the physical timing graph of the arcs: a block group's (handed to
// the sink) or, with re_result, a routing element's arc between two ports.
DAX_EXPORT bool dax_annotator_extract_arc_delays(
    const DAX_PHYSICAL_TIMING_ANNOTATOR& annotator, const VIRSK_TIMING_NETLIST* netlist,
    const VIRSK_TIMING_NETLIST* pulse_netlist, const std::map<int, KRB_ATOM_NODE*>& atoms,
    const DAX_BLOCK_PORT_MAP_DATA* port_map, const std::vector<VIRSK_TIMING_ARC>& arcs,
    const J4H4_PORT_MAP_DB* port_map_db, DAX_ROZ_BUILDER_CONTEXT* sink, const std::vector<VIRSK_TIMING_ARC>* pulse_arcs,
    DAX_ATOM_TIMING_ARC::SUMMARY* re_result, VIRSK_PORT_ID re_source, VIRSK_PORT_ID re_sink, bool tolerant);
// Zero delays of a routing element: the delay words 0, the detailed graph
// empty (dax_physical_timing_re.cpp).
DAX_EXPORT void dax_re_delays_zero(DAX_RE_DELAYS& delays);
// How the port maps of an annotator's block type name its instances.
DAX_EXPORT DAX_BLOCK_NAMING dax_block_naming_of(const DAX_BLOCK_TYPE& type);
// Has the netlist write its info file "virsk_netlist_<netlist name>.info".
DAX_EXPORT void dax_dump_virsk_netlist_info(const VIRSK_TIMING_NETLIST& netlist);
