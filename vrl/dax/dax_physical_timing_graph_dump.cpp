// Names and labels of the physical timing graph's nodes and its dot dump.
#include "vrl/dax/dax_physical_timing_graph.h"

#include "kfm_fio/fio_atomic_file.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_physical_timing_api.h"

namespace {

// Gives graph nodes readable names and writes the graph as dot text, one file per corner. The
// functions for names, labels and dot text go through one resolver that asks the netlist for a
// port's name, so a node reads the same in error messages and in dumps. The annotator supplies the
// corner descriptions, and their position in the list is the corner index used for the text.
std::function<std::string(std::int32_t)> dax_ptg_dump_port_names(const VIRSK_TIMING_NETLIST* netlist)
{
    // Without a netlist the result is an empty std::function, which callers must test before
    // calling.
    if (netlist == nullptr) return {};
    // The lambda keeps the pointer, not a copy, so the netlist has to outlive the returned
    // function.
    return [netlist](std::int32_t id) { return netlist->get_port_name(id); };
}

} // namespace

void DAX_PHYSICAL_TIMING_GRAPH::port_name(std::int32_t n, std::string& name) const
{
    dax_timing_port_name(node(n), dax_ptg_dump_port_names(m_netlist), name);
}

// Convenience form that returns the text filled in by the overload above.
std::string DAX_PHYSICAL_TIMING_GRAPH::port_name(std::int32_t n) const
{
    std::string name;
    port_name(n, name);
    return name;
}

void DAX_PHYSICAL_TIMING_GRAPH::node_label(std::int32_t n, std::string& label) const
{
    label = dax_timing_node_label(*this, n, dax_ptg_dump_port_names(m_netlist));
}

std::string DAX_PHYSICAL_TIMING_GRAPH::node_label(std::int32_t n) const
{
    return dax_timing_node_label(*this, n, dax_ptg_dump_port_names(m_netlist));
}

std::string DAX_PHYSICAL_TIMING_GRAPH::dot_text(std::size_t corner) const
{
    return dax_timing_graph_dot(*this, corner, dax_ptg_dump_port_names(m_netlist));
}

// The caller opens and closes the file; this only appends the text for one corner.
void DAX_PHYSICAL_TIMING_GRAPH::write_dot(std::FILE* file, std::size_t corner) const
{
    const std::string text = dot_text(corner);
    std::fwrite(text.data(), 1, text.size(), file);
}

// Returns false if at least one file failed, but still tries the remaining corners. An empty
// corner list writes nothing and returns true.
bool dax_write_physical_timing_graph_dots(const DAX_PHYSICAL_TIMING_GRAPH& graph,
                                          const std::vector<std::string>& corner_descriptions,
                                          const std::string& netlist_name, const char* stage)
{
    bool written = true;
    for (std::size_t i = 0; i < corner_descriptions.size(); ++i) {
        // Corner, netlist and stage are all part of the name, so the "initial" and "final" dumps
        // of one block do not overwrite each other.
        const std::string name = virsk_safe_file_name("dax_phys_graph_" + corner_descriptions[i] + "_netlist_" +
                                                      netlist_name + "_" + stage + ".dot");
        std::string error;
        if (!fio_write_file_atomically(name, graph.dot_text(i), &error)) {
            dax_debug_printf("%s", error.c_str());
            written = false;
        }
    }
    return written;
}

void DAX_PHYSICAL_TIMING_ANNOTATOR::dump_physical_timing_graph(const DAX_PHYSICAL_TIMING_GRAPH& graph,
                                                               const VIRSK_TIMING_NETLIST& netlist,
                                                               const char* stage) const
{
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    std::vector<std::string> corners;
    // With no timing API the list stays empty and no dot file is written.
    for (std::size_t i = 0; api != nullptr && i < api->get_num_corners(); ++i)
        corners.push_back(api->get_corner_description(i));
    dax_write_physical_timing_graph_dots(graph, corners, netlist.get_name(), stage);
}

void dax_dump_virsk_netlist_info(const VIRSK_TIMING_NETLIST& netlist)
{
    std::string error;
    // A failed write is only reported as debug text; the caller gets no result.
    if (!netlist.write_info_file("virsk_netlist_" + netlist.get_name() + ".info", &error))
        dax_debug_printf("%s", error.c_str());
}
