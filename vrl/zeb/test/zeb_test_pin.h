/*
 * Overrides a set of the virtual pin's getters so that they read public fields at each call, and a
 * changed field shows in the next query. The DQS and location answers are fixed instead. Nothing
 * checks the fields against each other, so a test has to set a consistent combination itself.
 */
#pragma once
// A free-standing pin whose cell, decoder, differential kind and input slews
// a test or benchmark sets directly (the other settings as any virtual pin).
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_virtual_pin.h"

#include <string>

class ZEB_TEST_PIN : public PAK_VIRTUAL_PIN {
public:
    explicit ZEB_TEST_PIN(PAK_ORACLE* oracle) : PAK_VIRTUAL_PIN(oracle) {}
    ~ZEB_TEST_PIN() override = default;

    std::string get_cell_name() const override { return cell; }
    // Falls back to the plain cell name while family_cell is empty, so setting cell alone changes
    // both names.
    std::string get_family_based_cell_name() const override { return family_cell.empty() ? cell : family_cell; }
    std::string get_ic_io_cell_name() const override { return ic_cell; }
    int get_io_decoder_number() const override { return decoder; }
    bool is_veltrim_bcm_pin() const override { return bcm; }
    bool is_differential() const override { return differential; }
    // Independent of differential: a truly differential pin needs both flags set.
    bool is_true_differential() const override { return true_differential; }
    bool get_dqs_related() const override { return false; }
    double get_input_slew_rate(bool rise) const override { return rise ? slew_rise : slew_fall; }
    bool is_pseudo_open_drain_io_std() const override { return pseudo_open_drain; }
    DEV_PAD_BOOL_DATA_ENUM get_location() const override { return static_cast<DEV_PAD_BOOL_DATA_ENUM>(1); }
    PAK_INT_PAIR get_rt_bit_settings() const override { return rt_bits; }
    PAK_INT_PAIR get_linearization_bit() const override { return linearization_bits; }
    int get_lvrten_bit() const override { return lvrten; }

    std::string cell = "IO_48_LVDS_TILE";
    std::string family_cell;
    std::string ic_cell = "io48tile";
    PAK_INT_PAIR rt_bits{-1, -1};
    PAK_INT_PAIR linearization_bits{-1, -1};
    int lvrten = -1;
    int decoder = 0;
    bool bcm = true;
    bool differential = false;
    bool true_differential = false;
    bool pseudo_open_drain = false;
    // Equal by default; set them apart to tell rising from falling edges.
    double slew_rise = 4.0;
    double slew_fall = 4.0;
};

