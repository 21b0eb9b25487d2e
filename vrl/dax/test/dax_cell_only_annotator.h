/*
 * Callers that go through the base interface run the inherited code for everything but three
 * overrides, and those ignore their arguments and leave the netlist, the delays and the slew
 * references as they were passed in.
 */
#pragma once
// A block annotator for tests and benchmarks that time cells only: its
// routing-element operations answer `element_answer` without timing
// anything, and no element reads a route-programming bit.
#include "vrl/dax/dax_physical_timing_annotator.h"

#include <cstdint>
#include <string>

class DAX_CELL_ONLY_ANNOTATOR : public DAX_PHYSICAL_TIMING_ANNOTATOR {
public:
    DAX_CELL_ONLY_ANNOTATOR(const DAX_PHYSICAL_TIMING_API* api, const std::string& type, bool debug,
                            bool element_answer = false)
        : DAX_PHYSICAL_TIMING_ANNOTATOR(api, type, debug), m_element_answer(element_answer)
    {
    }
    bool annotate_re_arc_through_instance(const WAPL_INSTANCE&, const WAPL_INSTANCE&, std::uint32_t, std::uint32_t,
                                          const std::string&, const std::string&, VIRSK_TIMING_NETLIST*,
                                          DAX_RE_DELAYS&, const ROZ_SLEW&, const ROZ_CAP&,
                                          const VUNE_PI_MODEL_PAIR*, ROZ_SLEW&, bool) const override
    {
        // The delays and the output slew keep the caller's initial values even when the answer is
        // true.
        return m_element_answer;
    }
    bool annotate_fcd_crf_arc(const WAPL_CHIP&, std::uint32_t, std::uint32_t, VIRSK_TIMING_NETLIST*, DAX_RE_DELAYS&,
                              const ROZ_SLEW&, ROZ_SLEW&, bool) const override
    {
        return m_element_answer;
    }
    bool get_re_rpi_setting(const WAPL_CHIP&, const WAPL_INSTANCE&, std::uint32_t) const override { return false; }

private:
    // Set once by the constructor and shared by both arc overrides, so one object cannot answer
    // them differently.
    bool m_element_answer;
};
