#pragma once
// Timing-driven resynthesis of the netlist before placement. The synthesis
// library's re-optimisation environment remaps the logic cells, driven by a
// timing analysis whose interconnect delays come from a table model (or,
// after an early placement, from the delay estimation model between the
// placed ends of each connection). Clock skews are saved and restored
// around the remapping; restricted and dont-touch atoms are kept; the
// design and the timing data follow the new netlist.
//
// HOLMA_RESYN_WRAPPER decides whether the step runs and runs it; one
// HOLMA_RESYN holds the state of a run (holma_resyn.cpp, the flow;
// holma_resyn_timing.cpp, delays, skews and analyses).
#include "fitter/holma/holma_export.h"
#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"
#include "synth_zolb/zolb_env.h"
#include "vrl/dax/dax_dem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BOXAL_VPR_FACADE;
class CMP_FACADE;
class GANDE_ENV;
class GANDE_MUV_UTILITY;
class HOLMA_EXPERT;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LUZ_ATOM_MOD_UTILITY;
class MSG_POST;
class MSG_E;
class MUV_ACCESSORIES;
class ROZ_EDGE;
class VIG_TABLE_TIMING_MODEL;

// The four delays of one clock edge, in the order get_4_delays gives them
// first, third, second, fourth; every reader uses that same correspondence.
struct HOLMA_RESYN_DELAY_STRUCT {
    int d0 = 0;
    int d2 = 0;
    int d1 = 0;
    int d3 = 0;
};
using HOLMA_RESYN_SKEWS = VEK_HASH_LITE<const KRB_ATOM_ITERM*, HOLMA_RESYN_DELAY_STRUCT>;

// What the delay estimator learns about one connection: where its two ends
// were placed. Both sub-locations are 0; the rotated-input question answers
// 27938, which keeps the estimator's own port.
class HOLMA_EXPORT HOLMA_DEM_CALLBACKS : public DAX_DEM::CONNECTION_CALLBACKS {
public:
    HOLMA_DEM_CALLBACKS(std::uint16_t src_x, std::uint16_t src_y, std::uint16_t dst_x, std::uint16_t dst_y)
        : m_src_x(src_x), m_src_y(src_y), m_dst_x(dst_x), m_dst_y(dst_y)
    {
    }
    bool get_pin_locations(std::int16_t* src_x, std::int16_t* src_y, std::int16_t* dst_x, std::int16_t* dst_y,
                           KRB_ATOM_ITERM* iterm, int iconn) override;
    bool get_atom_locations(std::int16_t* src_x, std::int16_t* src_y, std::int16_t* src_z, std::int16_t* dst_x,
                            std::int16_t* dst_y, std::int16_t* dst_z, KRB_ATOM_ITERM* iterm, int iconn) override;
    bool is_dedicated(bool* dedicated, KRB_ATOM_ITERM* iterm, int iconn) override;
    bool get_rotated_input(int* input_port, KRB_ATOM_ITERM* iterm, int iconn) override;

private:
    std::uint16_t m_src_x;
    std::uint16_t m_src_y;
    std::uint16_t m_dst_x;
    std::uint16_t m_dst_y;
};

class HOLMA_EXPORT HOLMA_RESYN {
public:
    // Resynthesis modes and their names in the debug output.
    static const char* mode_name(int mode);

    HOLMA_RESYN(CMP_FACADE* cmp, GANDE_ENV* env, bool physical);
    ~HOLMA_RESYN();
    // A copy would share the table model that each destructor deletes.
    HOLMA_RESYN(const HOLMA_RESYN&) = delete;
    HOLMA_RESYN& operator=(const HOLMA_RESYN&) = delete;

    // The full run; false only when initialising the timing data reported
    // errors (the netlist is then unchanged).
    bool resynthesize_netlist();
    // Only the final timing analysis; false on timing initialisation errors.
    bool run_timing_analysis_only();

    // ---- timing (holma_resyn_timing.cpp) -----------------------------------
    // Delays written, skews restored, then a setup analysis (RACAD through
    // the retiming utility when enabled), then the analysis command. True.
    bool perform_timing_analysis(GANDE_MUV_UTILITY* muv, const char* step_name, HOLMA_RESYN_SKEWS* skews,
                                 bool reset_global_connections);
    void set_or_reset_ic_delays(bool set, bool reset_global_connections);
    // The interconnect delay in ps of the connection ending at `sink`; the
    // counts, when given, count physical and table delays.
    int get_ic_delay(KRB_ATOM_ITERM* sink, int* num_physical, int* num_non_physical);
    // A new map of the clock-edge delays by clock input terminal; the caller
    // frees it. Writes "skews.txt" while "holma_resyn_show_skews" is on.
    HOLMA_RESYN_SKEWS* get_skews();
    // Writes the saved delays (or 0 with `reset`) back onto the clock edges;
    // whether every saved terminal was found.
    bool set_or_reset_skews(const HOLMA_RESYN_SKEWS* skews, bool reset);
    void clear_timing(const HOLMA_RESYN_SKEWS* skews);
    void remove_timing();
    void remove_racad_timing();
    GANDE_MUV_UTILITY* create_timing(bool reuse);
    bool is_racad_enabled() const { return m_racad_enabled; }
    static const KRB_ATOM_ITERM* get_roz_edge_iterm(const ROZ_EDGE* edge);
    static std::string get_roz_edge_string(const ROZ_EDGE* edge);
    static bool is_global_iterm(const KRB_ATOM_ITERM* iterm);

    const std::string& get_sta_command() const { return m_sta_command; }
    bool is_physical() const { return m_dem != nullptr && m_vpr != nullptr; }

private:
    // ---- the flow (holma_resyn.cpp) ------------------------------------------
    // False when the don't-touch list is refused (error 16172).
    bool get_atom_fit_info(ZOLB_FIT_INFO_MAP& fit_info, const HOLMA_RESYN_SKEWS* skews);
    void insert_atoms(const std::vector<KRB_ATOM_NODE*>& atoms);
    void delete_atoms(const std::vector<KRB_ATOM_NODE*>& atoms);
    GANDE_MUV_UTILITY* get_timing_utility(bool fresh);
    void dump_netlist(const char* file) const;

    KRB_ATOM_NETLIST* m_netlist = nullptr;
    CMP_FACADE* m_cmp;
    GANDE_ENV* m_env;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
    MUV_ACCESSORIES* m_muv = nullptr;
    VIG_TABLE_TIMING_MODEL* m_table_model = nullptr;
    bool m_racad_enabled = false;
    DAX_DEM* m_dem = nullptr;
    BOXAL_VPR_FACADE* m_vpr = nullptr;
    std::string m_sta_command;
    bool m_debug = false;
    // Ids of the atoms the last import deleted (the atoms are freed).
    std::vector<int> m_deleted_ids;
};

class HOLMA_EXPORT HOLMA_RESYN_WRAPPER {
public:
    // Whether the step succeeded (true also when it did nothing).
    static bool run(CMP_FACADE* cmp, GANDE_ENV* env, bool physical);

private:
    static void clear_placement(KRB_ATOM_NETLIST* netlist);
    static bool is_netlist_placed(KRB_ATOM_NETLIST* netlist);
};

// The flow driver's step: run with physical mode off.
HOLMA_EXPORT bool run_early_resynthesis(CMP_FACADE* cmp, GANDE_ENV* env);

// Whether physical delays serve the connection (the "dorva_phys_delay_*"
// switches).
HOLMA_EXPORT bool use_physical_delay(const KRB_ATOM_OTERM* src, const KRB_ATOM_ITERM* sink, int x1, int y1, int x2,
                                     int y2);
// A logic cell (a LUT, with or without its own register).
bool holma_resyn_is_logic_cell(const KRB_ATOM_NODE* atom);
HOLMA_EXPORT std::string iterm_text(const KRB_ATOM_ITERM* iterm);
HOLMA_EXPORT std::string oterm_text(const KRB_ATOM_OTERM* oterm);
// The names a don't-touch list holds, each once, read line by line as
// white-space separated words. A missing file gives none; anything but a
// regular file gives none and warning 16170. A name longer than
// HOLMA_RESYN_MAX_DONT_TOUCH_NAME bytes or holding a NUL byte is error 16172
// naming the file and line: false, with no names.
constexpr std::size_t HOLMA_RESYN_MAX_DONT_TOUCH_NAME = 1000;
HOLMA_EXPORT bool holma_resyn_read_dont_touch_names(const std::string& file, VEK_HASH_SET_LITE<std::string>& names);
// Warning 16170: the don't-touch list is a folder or another non-file.
HOLMA_EXPORT MSG_POST* holma_msg_resyn_dont_touch_not_a_file(const std::string& file);
// Error 16172: a name of the don't-touch list the fit can't take.
HOLMA_EXPORT MSG_E* holma_msg_resyn_dont_touch_bad_name(const std::string& file, int line, const std::string& reason);
// Forgets the once-per-process debug lines. For tests only.
HOLMA_EXPORT void holma_resyn_reset_for_test();
