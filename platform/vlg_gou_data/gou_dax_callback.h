#pragma once
// The hook through which the fast-delay data library has the timing library
// build routing annotators for a timing model. The timing library makes one
// object of a class derived from this at load; constructing it makes it the
// process's callback and destroying it withdraws it.
class DAX_ROUTING_ANNOTATOR;

class GOU_DAX_CALLBACK_INTERFACE {
public:
    GOU_DAX_CALLBACK_INTERFACE();
    virtual ~GOU_DAX_CALLBACK_INTERFACE();
    GOU_DAX_CALLBACK_INTERFACE(const GOU_DAX_CALLBACK_INTERFACE&) = delete;
    GOU_DAX_CALLBACK_INTERFACE& operator=(const GOU_DAX_CALLBACK_INTERFACE&) = delete;

    // A routing annotator of the timing model (family, speed grade, timing
    // corner, timing-model kind); the caller owns it and returns it through
    // delete_routing_annotator.
    virtual DAX_ROUTING_ANNOTATOR* create_routing_annotator(int family, int speed_grade, int corner,
                                                            int timing_model_kind) = 0;
    // Frees an annotator; null is ignored.
    virtual void delete_routing_annotator(DAX_ROUTING_ANNOTATOR* annotator) = 0;

    // The process's callback; null when no timing library installed one.
    static GOU_DAX_CALLBACK_INTERFACE* get_callback();
};
