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
#include "vrl/dax/dax_export.h"
#include "vlg_virsk/virsk_ids.h"

#include <cstdint>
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
                                      const J4H4_PORT_MAP_DB* port_map_db, VIRSK_DC_NETLIST* netlist,
                                      const std::map<int, KRB_ATOM_NODE*>& atoms_by_id) const = 0;
    virtual bool annotate_re_arc_through_instance(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                                  std::uint32_t source_gid, std::uint32_t sink_gid,
                                                  DAX_RE_DELAYS& delays) const = 0;
    virtual bool annotate_fcd_crf_arc(std::uint32_t source_gid, std::uint32_t sink_gid,
                                      DAX_RE_DELAYS& delays) const = 0;
    virtual bool annotate_port_pair(VIRSK_DC_NETLIST* netlist, VIRSK_PORT_ID source, VIRSK_PORT_ID sink,
                                    DAX_RE_DELAYS& delays) const;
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

// Has the netlist write its info file "virsk_netlist_<netlist name>.info".
DAX_EXPORT void dax_dump_virsk_netlist_info(const VIRSK_TIMING_NETLIST& netlist);
