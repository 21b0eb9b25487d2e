#pragma once
// The placer-and-router facade installed by BOXAL_ENV::set_vpr20k_facade.
// It keeps the state of the fit it runs: an operation whose prerequisite has
// not run (routing before placement, finalisation before routing, anything
// but finalisation after the placer was unloaded) answers false. Stages
// must not overlap: beginning one while another is open, or ending one that
// is not open, is an internal error. Every call is written to a journal.
#include "fitter_boxal/boxal_vpr_facade.h"

#include <string>
#include <vector>

class BOXAL_VPR20K_FACADE : public BOXAL_VPR_FACADE {
public:
    BOXAL_VPR20K_FACADE() = default;
    ~BOXAL_VPR20K_FACADE() override;

    bool place_route_and_finalize() override;
    void unload_placer() override;
    void prepare_routing() override;
    void prepare_route_fixup() override;
    void prepare_finalize() override;
    bool place(bool early) override;
    bool global_route() override;
    bool route() override;
    bool finalize() override;
    bool post_place_operation() override;
    void begin_stage(int stage_code) override;
    void end_stage(int stage_code) override;
    bool route_fixup() override;

    // "begin 3", "place", "route: false", ... in call order.
    const std::vector<std::string>& get_journal() const { return m_journal; }
    bool is_placed() const { return m_placed; }
    bool is_routed() const { return m_routed; }
    bool is_finalized() const { return m_finalized; }
    // The stage code of the open stage; 0 when none is open.
    int get_open_stage() const { return m_open_stage; }

private:
    bool note(const char* operation, bool result);

    std::vector<std::string> m_journal;
    int m_open_stage = 0;
    bool m_placed = false;
    bool m_early_placed = false;
    bool m_routing_prepared = false;
    bool m_fixup_prepared = false;
    bool m_routed = false;
    bool m_finalize_prepared = false;
    bool m_finalized = false;
    bool m_unloaded = false;
};
