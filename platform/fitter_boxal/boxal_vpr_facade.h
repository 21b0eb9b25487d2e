#pragma once
// The placer-and-router facade of the fitter main library. A fit runs in
// stages, each bracketed by begin_stage and end_stage with its stage code;
// inside a stage the fitter asks for placement, routing or finalisation.
// Operations that cannot run in the facade's present state answer false.
class BOXAL_VPR_FACADE {
public:
    // Stage codes of begin_stage and end_stage.
    enum STAGE_CODE : int {
        STAGE_EARLY_PLACE = 1,
        STAGE_LATE_PLACE = 2,
        STAGE_PLACE = 3,
        STAGE_POST_PLACE_OPERATION = 4,
        STAGE_ROUTE_FIXUP = 8,
        STAGE_BLOCK_SYNTHESIS = 16,
        STAGE_ROUTE_AND_FINALIZE = 32,
    };

    virtual ~BOXAL_VPR_FACADE();
    // Places, routes and finalises in one call.
    virtual bool place_route_and_finalize() = 0;
    // Releases the placer's data; placement is not possible afterwards.
    virtual void unload_placer() = 0;
    virtual void prepare_routing() = 0;
    virtual void prepare_route_fixup() = 0;
    virtual void prepare_finalize() = 0;
    virtual bool place(bool early) = 0;
    virtual bool global_route() = 0;
    // After prepare_routing or prepare_route_fixup.
    virtual bool route() = 0;
    // After prepare_finalize.
    virtual bool finalize() = 0;
    virtual bool post_place_operation() = 0;
    virtual void begin_stage(int stage_code) = 0;
    virtual void end_stage(int stage_code) = 0;
    // The route fix-up of a block-resynthesis recompile (stage code 8).
    virtual bool route_fixup() = 0;
    // One named step of block resynthesis after routing (stage code 16).
    virtual void run_named_step(const char* step_name) = 0;
    // The route fix-up of the blocks resynthesis changed; says whether the
    // routing and the netlist changed.
    virtual bool fix_up_resynthesized_blocks(bool& routing_changed, bool& netlist_changed) = 0;
};
