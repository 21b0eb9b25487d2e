#pragma once
// The power-analysis utility (a process-wide singleton) as power-driven
// compilation uses it: clock domains of the current design's netlist and
// signal activities of its output terminals.
//
// Clocks are the output terminals that drive a clock input (port type
// DB_CLK); each gets a domain id in netlist order. A clock's fmax
// requirement (MHz) is the FMAX_REQUIREMENT setting of the clock atom's
// name, else the project's, else 0. An output terminal belongs to the domain
// of the clock that clocks its atom; a clock's own terminal to its domain;
// any other terminal to none (-1).
//
// Activities are estimated, not read from a file: a clock toggles twice per
// period (2 x fmax), a clocked output at 12.5 % of its clock, anything else
// not at all; the static probability is 0.5 throughout. The files-read
// report says so.
#include <map>
#include <memory>
#include <set>
#include <vector>

class CMP_FACADE;
class KRB_ATOM_NETLIST;
class KRB_ATOM_OTERM;
class MAVRO_SA_DATA;

class ROV_UTILITY {
public:
    // Made on first call; kept until destroy_instance.
    static ROV_UTILITY* get_instance();
    static void destroy_instance();
    static bool instance_exists() { return s_instance != nullptr; }

    // Computes the clock domains of the compile's netlist.
    void initialize_clock_domain_calculator_for_pdc(CMP_FACADE* cmp);
    // Computes the clock domains and prepares the activity estimate.
    void initialize_for_pdc(CMP_FACADE* cmp);
    // Estimates the activity of every output terminal into a new table. The
    // three flags (combinational outputs, registered outputs, pins) choose
    // which terminals are estimated.
    void load_sa_data(bool combinational, bool registered, bool pins);
    // Hands the current table over: the caller owns and frees it. Each
    // initialisation starts an empty table and each load fills a new one;
    // null when the table was taken already.
    MAVRO_SA_DATA* get_sa_data();
    // Adds the table "Signal Activity Files Read" to the compile's report.
    void create_and_store_files_read_panel();

    int get_clock_domain_id_for_oterm(const KRB_ATOM_OTERM* oterm) const;
    float get_clock_fmax_requirement(const KRB_ATOM_OTERM* oterm) const;
    int get_num_clock_domains() const { return static_cast<int>(m_clock_fmax.size()); }

private:
    ROV_UTILITY() = default;
    void compute_clock_domains(CMP_FACADE* cmp);

    static ROV_UTILITY* s_instance;
    CMP_FACADE* m_cmp = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    std::map<const KRB_ATOM_OTERM*, int> m_domain_of;
    std::set<const KRB_ATOM_OTERM*> m_clocks;
    std::vector<float> m_clock_fmax;
    std::unique_ptr<MAVRO_SA_DATA> m_sa_data;
};
