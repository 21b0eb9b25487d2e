/*
 * Lets tests run a routing-element tree walk and look at what it did. The scripted annotator
 * replaces the dispatcher with a test's own function, which drives the visitor, and the overridden
 * steps write a text log instead of computing real delays. The recording sink takes what the walk
 * stores and the terminals it reaches. Set the script, flags and slews before the walk and read
 * the results after it; the mutexes guard the log and the sink's recording calls, not those
 * settings or the public result members.
 */
#pragma once
// Helpers of the routing-element tree tests: a working folder of its own, a
// sink that records what a walk stores, and an annotator whose dispatcher
// follows a script and whose steps record their calls.
#include "h/veltrim_temp_folder.h"
#include "vrl/dax/dax_re_delay_sink.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_visitor.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

// The test's working folder, left and removed at the end.
class DAX_RE_TEST_FOLDER : public VELTRIM_TEMP_WORKING_FOLDER {
public:
    DAX_RE_TEST_FOLDER() : VELTRIM_TEMP_WORKING_FOLDER("dax_re_tree") {}
};

// Records every stored hop and every reached input terminal.
class DAX_RE_RECORDING_SINK : public DAX_RE_DELAY_SINK {
public:
    struct STORED {
        ROZ_RE_HOP hop;
        KRB_UNATENESS_ENUM unateness;
        // Compares the hop value, the unateness and all delays. The floats must match exactly,
        // with no tolerance, so it suits checks that two walks gave identical results.
        bool operator==(const STORED& other) const
        {
            return hop.m_value == other.hop.m_value && unateness == other.unateness &&
                   std::equal(std::begin(hop.m_delays), std::end(hop.m_delays), std::begin(other.hop.m_delays));
        }
    };
    // A second store for the same hop replaces the first but still raises store_count. Two stores
    // to hop 5 leave one entry and a count of 2, which is how a test can see repeated work.
    void store_hop_delays(int hop, const ROZ_RE_HOP& record, KRB_UNATENESS_ENUM unateness,
                          const KEVO_DETAILED_TIMING_GRAPH&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stored[hop] = STORED{record, unateness};
        ++store_count;
    }
    // A hop without an entry gets a default slew. The lookup takes no lock, so `slews` must not
    // change during a walk.
    ROZ_SLEW get_slew(int hop) override
    {
        auto it = slews.find(hop);
        return it == slews.end() ? ROZ_SLEW() : it->second;
    }
    // Keeps just the first of the hop's delays, in order of arrival; a terminal reached twice is
    // listed twice.
    void reached_iterm(const ROZ_RE_HOP& hop, KRB_ATOM_ITERM* iterm) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reached.emplace_back(iterm, hop.m_delays[0]);
    }

    std::map<int, STORED> stored;
    int store_count = 0;
    std::map<int, ROZ_SLEW> slews;
    std::vector<std::pair<KRB_ATOM_ITERM*, float>> reached;

private:
    std::mutex m_mutex;
};

// An annotator of the current device whose dispatcher runs `script` and
// whose steps record "step gid" lines. Its simulation step gives every
// child the delay (gid of the child) picoseconds, rise and fall alike.
class DAX_RE_SCRIPTED_ANNOTATOR : public DAX_RE_TREE_ANNOTATOR_KZ {
public:
    using SCRIPT = std::function<void(unsigned gid, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor)>;

    explicit DAX_RE_SCRIPTED_ANNOTATOR(const CONSTRUCTOR_ARGS& args) : DAX_RE_TREE_ANNOTATOR_KZ(args) {}

    // With no script set, every element is simply simulated with argument 0, enough for tests that
    // care only about the walk.
    void accept(unsigned gid, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor) override
    {
        if (script)
            script(gid, element, visitor);
        else
            visitor.simulate_delay(0);
    }

    SCRIPT script;
    // What evaluate_liberty_driver_delay returns to its caller; the step itself sets no delays,
    // whichever answer is chosen.
    bool liberty_answer = false;
    // This setter and the two after it open inherited members to the tests, which otherwise
    // couldn't switch them from outside.
    void set_use_gou_model(bool on) { m_use_gou_model = on; }
    void set_hack_core_transfers(bool on) { m_hack_core_transfers = on; }
    void set_dem(DAX_DEM* dem) { m_dem = dem; }

    // Swapping empties the log under the lock, so a second call returns only the steps recorded
    // since the first.
    std::vector<std::string> take_log()
    {
        std::lock_guard<std::mutex> lock(m_log_mutex);
        std::vector<std::string> out;
        out.swap(m_log);
        return out;
    }

    void setup_initial_driver_type(const DAX_RE_TREE_NODE* n) override { log("setup_initial_driver_type", n); }
    void set_no_delay(const DAX_RE_TREE_NODE* n) override { log("set_no_delay", n); }
    void set_fixed_slew_waveform(const DAX_RE_TREE_NODE* n) override { log("set_fixed_slew_waveform", n); }
    // The delays go to the children of `n`, not to `n` itself, so a leaf only leaves a log line.
    // The argument is part of that line, which lets a test tell simulation variants apart.
    void simulate_vune_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, VUNE_CIRCUIT&,
                             DAX_RE_ANNOTATION_PROFILER_STATS&, DAX_RE_DELAY_SINK&, int argument) override
    {
        log("simulate_vune_delay(" + std::to_string(argument) + ")", n);
        for (const DAX_RE_TREE_NODE* c = n->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
            // Only the low 16 bits count: a child with gid 0x80000005 gets 5 ps. Keep the low
            // halves of test gids distinct, or two children get equal delays.
            const float d = static_cast<float>(c->get_gid() & 0xFFFFu) * 1e-12f;
            c->get_transient_data().append_delays(DAX_RE_DELAYS(d, d, d, d));
        }
    }
    bool evaluate_liberty_driver_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, DAX_RE_DELAY_SINK&,
                                       int argument) override
    {
        log("evaluate_liberty_driver_delay(" + std::to_string(argument) + ")", n);
        return liberty_answer;
    }
    void apply_vertical_redundancy_tax(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, unsigned a) override
    {
        log("apply_vertical_redundancy_tax(" + std::to_string(a) + ")", n);
    }
    void propagate_vertical_redundancy_tax(const DAX_RE_TREE_NODE* n) override
    {
        log("propagate_vertical_redundancy_tax", n);
    }
    // The flag is logged as 1 or 0 ahead of the gid, so the text for node 12 is "add_blc_delay(1)
    // 12" when it is set.
    void add_blc_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, bool a, DAX_RE_ANNOTATION_PROFILER_STATS&,
                       DAX_RE_DELAY_SINK&) override
    {
        log(std::string("add_blc_delay(") + (a ? "1" : "0") + ")", n);
    }
    void evaluate_fcd_crf_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*,
                                DAX_RE_ANNOTATION_PROFILER_STATS&) override
    {
        log("evaluate_fcd_crf_delay", n);
    }
    void apply_rpi_inversion(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*) override
    {
        log("apply_rpi_inversion", n);
    }
    void evaluate_clock_tree_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, DAX_RE_DELAY_SINK&,
                                   DAX_RE_TREE_VISITOR&) override
    {
        log("evaluate_clock_tree_delay", n);
    }
    void evaluate_timing_routing_delay(const DAX_RE_TREE_NODE* n) override { log("evaluate_timing_routing_delay", n); }
    void evaluate_redundancy_chain_delay(const DAX_RE_TREE_NODE* n, DAX_RE_DELAY_SINK&) override
    {
        log("evaluate_redundancy_chain_delay", n);
    }
    void dispatch_by_child_element(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, DAX_RE_TREE_VISITOR&) override
    {
        log("dispatch_by_child_element", n);
    }
    void add_xtalk_delay_pushout(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, DAX_RE_DELAY_SINK&) override
    {
        log("add_xtalk_delay_pushout", n);
    }
    void set_gou_delay_only(const DAX_RE_TREE_NODE* n) override { log("set_gou_delay_only", n); }
    // The log tells whether a parent was passed, since the two calls would otherwise leave the
    // same text.
    void evaluate_fcd_crf_crossing_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE* parent,
                                         DAX_RE_ANNOTATION_PROFILER_STATS&) override
    {
        log(parent == nullptr ? "evaluate_fcd_crf_crossing_delay" : "evaluate_fcd_crf_crossing_delay(parent)", n);
    }
    // The bool isn't logged, so a test can't tell from the log which value was passed.
    void evaluate_gou_delay(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*, DAX_RE_ANNOTATION_PROFILER_STATS&,
                            bool) override
    {
        log("evaluate_gou_delay", n);
    }
    void annotate_delay_estimates_to_tree(const DAX_RE_TREE_NODE* n, const DAX_RE_TREE_NODE*,
                                          DAX_RE_ANNOTATION_PROFILER_STATS&) override
    {
        log("annotate_delay_estimates_to_tree", n);
    }
    void set_fixed_delay(const DAX_RE_TREE_NODE* n) override { log("set_fixed_delay", n); }

private:
    // Writes the whole gid in decimal, not just its low bits, so expected lines must be built from
    // the full number. When steps run on several threads, lines appear in the order in which they
    // get the lock; compare such logs without relying on order.
    void log(const std::string& step, const DAX_RE_TREE_NODE* node)
    {
        std::lock_guard<std::mutex> lock(m_log_mutex);
        m_log.push_back(step + " " + std::to_string(node->get_gid()));
    }
    std::mutex m_log_mutex;
    std::vector<std::string> m_log;
};
