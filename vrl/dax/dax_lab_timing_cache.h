#pragma once
// The fast path of cell timing for logic blocks holding one logic cell or
// register: the atom's arcs built straight from the fast delay data of the
// pass's corners and handed to the timing-netlist builder. It keeps the
// fast delay models of the pass, counts every request by outcome (and
// failures by block type) and reports the counts when it goes.
#include "kfm_blix/blix.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_timing_model.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DAX_ATOM_TIMING_GRAPH;
class GOU_TIMING_MODEL;
class J4H4_TIMING_UTIL;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
struct DAX_ROZ_BUILDER_CONTEXT;
struct DAX_TRANSITION_DELAYS;
enum KRB_UNATENESS_ENUM : int;

class DAX_EXPORT DAX_LAB_TIMING_CACHE {
public:
    enum STATUS : int {
        STATUS_OK = 0,
        STATUS_MISSING_DATA,
        STATUS_TOO_MANY_ATOMS,
        STATUS_UNSUPPORTED_LUT_MODE,
        STATUS_UNSUPPORTED_FF_MODE,
        STATUS_UNSUPPORTED_BCM,
        STATUS_UNSUPPORTED_ATOM_TYPE,
        STATUS_ILLEGAL_GOU_DELAY,
        STATUS_LUT_MISSING_OTERM,
        STATUS_COUNT,
    };
    static const char* status_text(int status);

    // Loads one fast delay model per timing model of the pass, in order.
    DAX_LAB_TIMING_CACHE(const std::vector<ROZ_TIMING_MODEL>& models, KRB_CHIP_DB_ENTRY* chip);
    // Prints the closing report.
    ~DAX_LAB_TIMING_CACHE();
    DAX_LAB_TIMING_CACHE(const DAX_LAB_TIMING_CACHE&) = delete;
    DAX_LAB_TIMING_CACHE& operator=(const DAX_LAB_TIMING_CACHE&) = delete;

    // Builds and writes the timing of a block of `block_type` holding
    // `atoms`; `all_pipelining`: every atom is a register marked for
    // register pipelining. False leaves the block to its annotator: with
    // several atoms nothing is written unless every atom's arcs build.
    bool get_cell_timing_for_bcm(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                                 BLIX block_type, bool all_pipelining);
    // The arc the cache builds from the LUT input must have the signoff
    // sense; a mismatch is an internal error.
    void verify_lut_unateness(const KRB_ATOM_ITERM* iterm, KRB_UNATENESS_ENUM signoff) const;

    // Requests counted under the status so far.
    std::uint32_t get_count(int status) const;
    std::size_t num_models() const { return m_models.size(); }
    // Reads the load-time switches again (tests).
    static void reload_switches_for_test();

    // One atom's arcs into `graph`; the status of the attempt.
    int build_atom_arcs(KRB_ATOM_NODE* atom, DAX_ATOM_TIMING_GRAPH& graph) const;

private:
    using DELAYS = std::vector<DAX_TRANSITION_DELAYS>;
    bool run_blocks(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms, const std::string& type,
                    bool all_pipelining);
    void count(int status, const std::string& block_type);
    int cell_delays(int cell, DELAYS& out) const;
    int add_extra_output_delay(const KRB_ATOM_NODE* atom, DELAYS& delays, int cell) const;
    int lut_arcs(KRB_ATOM_NODE* atom, DAX_ATOM_TIMING_GRAPH& graph) const;
    int register_arcs(KRB_ATOM_NODE* atom, DAX_ATOM_TIMING_GRAPH& graph) const;
    int lut_unateness(const KRB_ATOM_NODE* atom, int port_type, int index, int used, bool invert) const;

    // Counts by status, kept on a few lines apart (a thread counts on its
    // own line): blocks timed at once would otherwise all write one line.
    static constexpr std::size_t COUNT_LINES = 16;
    struct alignas(64) COUNT_LINE {
        std::array<std::atomic<std::uint32_t>, STATUS_COUNT> m_by_status{};
    };
    std::array<COUNT_LINE, COUNT_LINES> m_counts{};
    void clear_counts();
    std::map<std::string, std::uint32_t> m_failures;
    // Each fast-delay cell's delays in every model, read once when the cache
    // is made: a block's arcs then copy them and ask no model (a model's
    // answer allocates). FAULT: the first model that fails has unateness
    // the cell cannot have (an internal error when the cell is asked for).
    struct CELL_ENTRY {
        enum : int { OK, ILLEGAL, FAULT } outcome = OK;
        DELAYS delays;
    };
    void load_cells();
    int model_cell_delays(int cell, DELAYS& out, bool* fault) const;
    std::vector<CELL_ENTRY> m_cells;
    // The hack banner of the output cells is written once per cache, not
    // once per arc (it takes a process-wide lock).
    mutable std::atomic<bool> m_output_hack_noted{false};
    std::unique_ptr<J4H4_TIMING_UTIL> m_timing_util;
    std::vector<std::shared_ptr<const GOU_TIMING_MODEL>> m_models;
    bool m_tolerant = false;
    bool m_family = false;
};
