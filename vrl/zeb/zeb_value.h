#pragma once
// The value of one circuit element or electrical setting of a board model,
// package model or pin: a number, or a symbolic value that is resolved only
// when a netlist is built (open, short, the I/O supply or half of it, half
// the signal swing, matched to the drive strength).
#include "vrl/zeb/zeb_export.h"

#include <string>

class YEM_SEGMENT;

class ZEB_EXPORT ZEB_VALUE {
public:
    enum TYPE : int {
        INVALID = -1,
        OPEN = 0,
        SHORT = 1,
        DOUBLE = 2,
        TRACK_HALF_VCCIO = 3,
        TRACK_FULL_VCCIO = 4,
        TRACK_HALF_SIGNAL_SWING = 5,
        DRIVE_STRENGTH_MATCHING = 6,
    };

    ZEB_VALUE() = default;
    ZEB_VALUE(double d) : m_type(DOUBLE), m_double(d) {}
    ZEB_VALUE(TYPE t) : m_type(t) {}
    // The value the text reads as (ZEB_VALUE_UTILS::translate).
    explicit ZEB_VALUE(const std::string& text);

    // The number whatever the kind.
    operator double() const { return m_double; }
    TYPE get_type() const { return m_type; }

    // Kinds must agree; numbers are compared only for DOUBLE.
    bool operator==(const ZEB_VALUE& other) const;
    // The number alone.
    bool operator==(const double& d) const { return m_double == d; }
    // The kind alone.
    bool operator==(const TYPE& t) const { return m_type == t; }

    bool is_open() const { return m_type == OPEN; }
    bool is_short() const { return m_type == SHORT; }
    bool is_double() const { return m_type == DOUBLE; }
    bool is_track_half_vccio() const { return m_type == TRACK_HALF_VCCIO; }
    bool is_track_full_vccio() const { return m_type == TRACK_FULL_VCCIO; }
    bool is_track_half_signal_swing() const { return m_type == TRACK_HALF_SIGNAL_SWING; }
    bool is_drive_strength_matching() const { return m_type == DRIVE_STRENGTH_MATCHING; }

    // "OPEN", "SHORT", the number in SPICE notation, "HALF VCCIO", "VCCIO",
    // "HALF SIGNAL SWING", "INVALID"; a drive-strength value cannot be
    // printed (internal error).
    std::string stringify() const;

    // Streams kind and number (vrl_zeb__yem).
    void serialize(YEM_SEGMENT& segment);

private:
    friend class ZEB_VALUE_UTILS;
    ZEB_VALUE(TYPE t, double d) : m_type(t), m_double(d) {}

    TYPE m_type = INVALID;
    double m_double = 0.0;
};
