#pragma once
// Post-fit preservation checks of incremental compiles: the post-fit netlist
// against the one preserved on disk, and the preservation (WUD) report.
//
// No netlist is preserved on disk by this stand-in, so a comparison has
// nothing to differ from: it is counted and answers true. The report keeps
// the lines added to it until it is flushed; a flush empties it and is
// counted.
#include <string>
#include <vector>

class CMP_FACADE;
class KUB_FOLDER_OBJECT;
class KRB_ATOM_NETLIST;
class KSH_BOUNDARY_PORT_MANAGER;

class JEX_POSTFIT_COMPARE_UTIL {
public:
    JEX_POSTFIT_COMPARE_UTIL(CMP_FACADE* cmp, KSH_BOUNDARY_PORT_MANAGER* bp_manager, KRB_ATOM_NETLIST* netlist);
    bool compare_postfit_netlist_to_disk();
    static int get_num_comparisons();
    static void reset_for_test();

private:
    CMP_FACADE* m_cmp;
    KSH_BOUNDARY_PORT_MANAGER* m_bp_manager;
    KRB_ATOM_NETLIST* m_netlist;
};

class JEX_WUD_RPT {
public:
    static JEX_WUD_RPT* get_wud_report();
    static void flush_wud_report();
    static int get_num_flushes();
    static void reset_for_test();

    void add_line(const std::string& line) { m_lines.push_back(line); }
    // The routing statistics of the incremental compile: how many nets keep
    // their routing constraints, overall and per partition (the arrays have
    // one entry per partition, PARTITIONS of them; null arrays give none).
    void add_route_stats(int constrained_nets, int nets);
    void add_partition_route_stats(int nets, int constrained_nets, const int* partition_nets,
                                   const int* partition_constrained_nets, int partitions = 0);
    const std::vector<std::string>& get_lines() const { return m_lines; }

    // The atom netlist whose marked atoms the report lists (not owned; null
    // lists none).
    void set_atom_netlist(const KRB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    // Before placement and routing: adds a line "Kept ground cell: NAME"
    // for every atom of the netlist, inside blackboxes too, that carries
    // atom flag 16 (the cells the compile keeps however partitions change).
    void record_flagged_atoms();

    // The report's folder in the compile's report database, given by the
    // compile that writes the report (not owned; null until given). The
    // report's tables go there; which = 1 asks for that folder.
    void set_report_folder(KUB_FOLDER_OBJECT* folder) { m_folder = folder; }
    bool has_report_folder() const { return m_folder != nullptr; }
    KUB_FOLDER_OBJECT* get_report_folder(int which) const { return which == 1 ? m_folder : nullptr; }
    // A user placement region and the partitions with logic in it (origin
    // and size -1 when the region floats or sizes itself), one line each.
    void add_region(const std::string& name, const std::vector<int>& partitions, int x, int y, int width, int height);
    // Partitions of a secured design: their placement regions may not
    // change. None unless given.
    void set_partition_secured(int partition, bool secured);
    bool is_partition_secured(int partition) const;

private:
    std::vector<std::string> m_lines;
    const KRB_ATOM_NETLIST* m_netlist = nullptr;
    KUB_FOLDER_OBJECT* m_folder = nullptr;
    std::vector<int> m_secured;
};
