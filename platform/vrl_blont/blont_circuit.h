#pragma once
// An RC interconnect driven at one node by an ideal voltage source, reduced
// to a model of few poles that matches the moments of the response at a
// measured node (asymptotic waveform evaluation). It answers the pi model of
// the admittance the source sees and the response at a measured capacitor to
// a piecewise-linear input in the normalised form of VUNE_WAVEFORM (a rise
// from 0 to 1).
//
// The circuit must be a tree of resistors from the input node with
// capacitors to ground; a model whose poles are not all in the left half
// plane is replaced by one of lower order.
#include "vrl_vune/vune_rc_tree.h"
#include "vrl_vune/vune_waveform.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class BLONT_ELEMENT {
public:
    enum KIND { RESISTOR, CAPACITOR };
    KIND get_kind() const { return m_kind; }
    int get_node() const { return m_node1; }
    double get_value() const { return m_value; }

private:
    friend class BLONT_CIRCUIT;
    KIND m_kind = RESISTOR;
    int m_node1 = 0;
    int m_node2 = 0;
    double m_value = 0.0;
    bool m_measured = false;
};

class BLONT_CIRCUIT {
public:
    // Back to an empty circuit; the storage stays for the next one (a
    // caller that evaluates one net after another keeps one circuit).
    // Elements handed out before are no longer valid.
    void clear();
    void set_input_node(int node) { m_input_node = node; }
    int get_input_node() const { return m_input_node; }
    BLONT_ELEMENT* create_resistor(int node1, int node2, double ohms);
    // A capacitor from the node to ground.
    BLONT_ELEMENT* create_capacitor(int node, double farads);
    void enable_measurement(BLONT_ELEMENT* capacitor);
    // Fixes the nodes and elements; values may still change. A circuit that
    // is not a tree from the input node is an internal error.
    void finalize_topology();
    void change_value(BLONT_ELEMENT* element, double value);

    // C near, R, C far matching the first three admittance moments.
    void get_pi_model(double& c_near, double& r, double& c_far);
    // The response at the capacitor's node to `input` with a model of
    // `order` poles (lower when that one is unstable), from the input's
    // first point until it reaches `end_fraction` of its final value after
    // the input has ended. False (output empty) when the capacitor is not
    // measured or no stable model exists.
    bool get_pwl_response(const BLONT_ELEMENT* capacitor, int order, const VUNE_WAVEFORM& input,
                          VUNE_WAVEFORM& output, double end_fraction);
    // The order the last response used.
    int get_last_order() const { return m_last_order; }

    // Whether responses and models are kept for reuse: a response asked
    // again with moments, order, end fraction and input equal bit for bit
    // (a wire of one shape with the same loads and the same input waveform)
    // takes the kept waveform instead of fitting a model and stepping it,
    // and a node whose moments equal an earlier node's takes its model. The
    // stores outlive clear() and are bounded; off by default.
    void set_response_reuse(bool on);
    // Responses taken from the store since reuse was last switched on.
    std::uint64_t get_reused_responses() const { return m_reused; }

    // The element's present value (ohms or farads).
    double get_value(const BLONT_ELEMENT* element) const;
    // The Elmore delay (seconds) from the input node to the capacitor's
    // node with the present values; 0 for a node outside the tree.
    double get_elmore_delay(const BLONT_ELEMENT* capacitor);

    // A reduced model in time scaled by the node's Elmore delay: `order`
    // poles and residues of the normalised step response.
    struct REDUCED_MODEL {
        static constexpr int MAX_ORDER = 8;
        std::size_t order = 0;
        std::array<std::complex<double>, MAX_ORDER> poles{};
        std::array<std::complex<double>, MAX_ORDER> residues{};
    };

private:
    void refresh();
    // The voltage moments of every node, at least `count` of them, kept
    // until a value changes.
    const std::vector<std::vector<double>>& moments(int count);
    // The response at `node` once its moments are known and its Elmore
    // delay is positive: the body of get_pwl_response.
    bool respond(int node, int q_max, const std::vector<std::vector<double>>& all, const VUNE_WAVEFORM& input,
                 VUNE_WAVEFORM& output, double end_fraction);

    int m_input_node = -1;
    int m_num_nodes = 1;
    bool m_final = false;
    bool m_dirty = true;
    // Elements in blocks that never move, so that their addresses stay
    // valid while the circuit grows; blocks are kept across clear().
    static constexpr std::size_t BLOCK = 64;
    BLONT_ELEMENT& add_element();
    template <class VISIT>
    void for_each_element(VISIT visit) const
    {
        for (std::size_t i = 0; i < m_num_elements; ++i) visit(m_blocks[i / BLOCK][i % BLOCK]);
    }
    std::vector<std::unique_ptr<BLONT_ELEMENT[]>> m_blocks;
    std::size_t m_num_elements = 0;
    std::vector<VUNE_RC_TREE_RESISTOR> m_resistors; // scratch of finalize_topology
    VUNE_RC_TREE m_tree;
    int m_last_order = 0;
    std::vector<std::vector<double>> m_moments;
    int m_num_moments = 0; // the moments of m_moments that are up to date
    // Models found per measured node and asked order, kept with the
    // moments: the rise and the fall at one node share theirs.
    struct CACHED_MODEL {
        int node = -1;
        int asked = 0;
        int found = 0; // the order found, 0 when none is stable
        REDUCED_MODEL model;
    };
    std::vector<CACHED_MODEL> m_models;

    // Kept responses, by everything a response reads (see set_response_reuse).
    struct KEY_HASH {
        std::size_t operator()(const std::vector<std::uint64_t>& key) const;
    };
    struct KEPT_RESPONSE {
        bool found = false;
        int order = 0;
        VUNE_WAVEFORM output;
    };
    bool m_reuse = false;
    std::uint64_t m_reused = 0;
    std::size_t m_kept_bytes = 0;
    std::vector<std::uint64_t> m_key; // scratch of get_pwl_response
    std::unordered_map<std::vector<std::uint64_t>, KEPT_RESPONSE, KEY_HASH> m_kept;
    // Kept models, by the order asked and the node's scaled moments.
    struct KEPT_MODEL {
        int found = 0;
        REDUCED_MODEL model;
    };
    std::size_t m_kept_model_bytes = 0;
    std::vector<std::uint64_t> m_model_key;
    std::unordered_map<std::vector<std::uint64_t>, KEPT_MODEL, KEY_HASH> m_kept_models;
};

// The response of a linear system, given by the poles p and residues k of
// its normalised step response 1 + sum k exp(p t), to a piecewise-linear
// input in the normalised form (a rise from 0 to 1).
class BLONT_CONVOLUTION {
public:
    // `time_step`: the output's finest sampling step; `max_time` / `time_step`:
    // how many samples a response gets. A response that takes longer than
    // `max_time` to settle (a slow input or a slow pole) is sampled with as
    // many proportionally wider steps, so it always reaches its final value.
    BLONT_CONVOLUTION(double time_step, double max_time) : m_time_step(time_step), m_max_time(max_time) {}
    // Samples the response from the input's first point on until, after the
    // input has ended, it has passed `min_level` and is within `tolerance`
    // of the input's final value. The samples are exact for the
    // piecewise-linear input. False (output empty) for an empty input, a
    // count above the lists' sizes, a pole that is not negative or a
    // sampling step that is not positive.
    bool get_pwl_response(const std::vector<double>& poles, const std::vector<double>& residues, int count,
                          const VUNE_WAVEFORM& input, VUNE_WAVEFORM& output, double tolerance,
                          double min_level) const;

private:
    double m_time_step;
    double m_max_time;
};
