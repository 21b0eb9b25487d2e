#pragma once
// The truth table of a look-up table of up to six inputs. Bit i of the value
// is the output for the input combination i (input 0 is the lowest bit of i);
// a mask of n inputs uses the low 2^n bits. Masks compare by input count and
// value.
#include <cstdint>
#include <string>

class KRB_LUTMASK {
public:
    static constexpr int MAX_INPUTS = 6;

    KRB_LUTMASK() = default;
    KRB_LUTMASK(int num_inputs, std::uint64_t value) { set_value(num_inputs, value); }

    // The largest number of LUT inputs the tools use at the moment (the
    // resynthesis sets it); never above MAX_INPUTS.
    static int max_num_inputs;

    // Sets the input count (0 to 6) and the value; bits above 2^n are dropped.
    void set_value(int num_inputs, std::uint64_t value);
    int get_num_inputs() const { return m_num_inputs; }
    std::uint64_t get_value() const { return m_value; }

    // The output for the input combination (bit i = input i).
    bool evaluate(unsigned inputs) const;
    // True when the output does not depend on input `input`.
    bool is_independent_of(int input) const;

    KRB_LUTMASK inverted() const;
    // How the output follows input `input`: 0 positive (a rise never makes
    // it fall), 1 negative, 2 both ways, 3 independent (also for an input
    // outside the mask).
    int get_unateness(int input) const;

    // The mask of `num_inputs` inputs whose output equals input `input`.
    static KRB_LUTMASK imask(int num_inputs, int input);
    // Constant one and constant zero.
    static KRB_LUTMASK get_vcc_mask(int num_inputs);
    static KRB_LUTMASK get_gnd_mask(int num_inputs);

    // A six-input mask seen as four 4-input tables (bits 0-15, 16-31, 32-47,
    // 48-63): keeps the tables whose flag is set and clears the others.
    KRB_LUTMASK get_sub_lutmask_from_4luts(bool lut0, bool lut1, bool lut2, bool lut3) const;

    // "6'h0000000000000000" style text: input count, then the value in hex
    // with as many digits as the table needs.
    std::string to_string() const;
    // Reads the text to_string writes; false (and the mask unchanged) when
    // the text is not such a mask or the value does not fit the inputs.
    bool from_string(const std::string& text);

    friend bool operator==(const KRB_LUTMASK&, const KRB_LUTMASK&) = default;

private:
    int m_num_inputs = 0;
    // Four-byte aligned, so that a mask takes 12 bytes: every logic cell of
    // a design holds one.
    std::uint64_t m_value __attribute__((packed, aligned(4))) = 0;
};
