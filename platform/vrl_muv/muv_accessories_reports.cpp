// MUV_ACCESSORIES: clean-up and text reports of the timing view.
#include "vrl_muv/muv_accessories.h"

#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_debug.h"
#include "vrl_roz/roz_netlist.h"

#include <cstdio>

void MUV_ACCESSORIES::set_edges_to_process(const std::vector<ROZ_EDGE*>& edges, bool)
{
    m_edges_to_process = edges;
}

void MUV_ACCESSORIES::delete_tvz_utility_nodes_and_assignments()
{
    reset_analysis_nodes();
    ++m_num_analysis_cleanups;
}

bool MUV_ACCESSORIES::dump_ascii_roz_netlist(const std::string& file, bool with_delays, bool with_slacks) const
{
    const ROZ_NETLIST* netlist = get_timing_netlist();
    if (netlist == nullptr) return false;
    FIO_ATOMIC_FILE output(file);
    if (!output.open()) return false;
    std::ostream& out = output.stream();
    for (std::size_t id = 0; id < netlist->get_num_nodes(); ++id)
        out << "node " << netlist->get_node(id)->get_string_name() << "\n";
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = netlist->get_edge(id);
        if (edge == nullptr) continue;
        out << "edge " << edge->get_src_node()->get_string_name() << " -> " << edge->get_dst_node()->get_string_name();
        if (with_delays) {
            int delays[4];
            edge->get_4_delays(delays);
            out << " " << delays[0] << " " << delays[1] << " " << delays[2] << " " << delays[3];
        }
        if (with_slacks) out << " slack " << edge->get_wc_slack();
        out << "\n";
    }
    return output.commit();
}

bool MUV_ACCESSORIES::dump_hold_slacks(const std::string& file) const
{
    const ROZ_NETLIST* netlist = get_timing_netlist();
    if (netlist == nullptr) return false;
    FIO_ATOMIC_FILE output(file);
    if (!output.open()) return false;
    std::ostream& out = output.stream();
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = netlist->get_edge(id);
        if (edge == nullptr || edge->get_wc_slack() == ROZ_ILLEGAL_DELAY) continue;
        out << edge->get_src_node()->get_string_name() << " -> " << edge->get_dst_node()->get_string_name() << " "
            << edge->get_wc_slack() << "\n";
    }
    return output.commit();
}

std::vector<std::string> MUV_ACCESSORIES::print_fmax_summary(const std::string& title, bool to_debug) const
{
    std::vector<std::string> lines{"Fmax Summary: " + title};
    const long long critical = static_cast<long long>(m_figure_of_merit_period) - m_figure_of_merit;
    if (get_timing_netlist() == nullptr || critical <= 0) {
        lines.push_back("no constrained paths");
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f MHz", 1e6 / static_cast<double>(critical));
        lines.push_back(text);
    }
    if (to_debug)
        for (const std::string& line : lines) msg_local_debug("MUV", 2, "%s", line.c_str());
    return lines;
}
