#pragma once
// The hook through which the fast-delay data library has the timing library
// build routing annotators for a timing model. The timing library makes one
// object of a class derived from this at load; constructing it makes it the
// process's callback and destroying it withdraws it.
#include "vlg_dev/dev_enums.h"

#include <vector>

class DAX_ROUTING_ANNOTATOR;
struct DAX_FANOUT_INFO;
struct ROZ_RE_HOP;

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
    // Questions to an annotator made above, answered by its first timing
    // model's routing-element delay estimator. Delays are hop records
    // (unateness, then max rise, max fall, min rise, min fall in seconds).
    virtual void get_gid_to_gid_delay(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& wire, ROZ_RE_HOP& driver,
                                      unsigned from_gid, unsigned to_gid, unsigned other_gid) = 0;
    virtual int get_wire_class(const DAX_ROUTING_ANNOTATOR* annotator, unsigned gid, unsigned other_gid) = 0;
    virtual int get_num_wire_classes(const DAX_ROUTING_ANNOTATOR* annotator) = 0;
    // Element kind, driver model, number of fan-outs and number of gids.
    virtual void get_wire_class_details(const DAX_ROUTING_ANNOTATOR* annotator, int wire_class,
                                        DEV_ELEMENT_ENUM& element, int& driver_model, int& num_fanouts,
                                        int& num_gids) = 0;
    virtual void get_wire_class_fanout_delay(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& wire,
                                             ROZ_RE_HOP& driver, int wire_class, int column, int next_class) = 0;
    virtual void get_avg_driver_delay(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& out, int wire_class) = 0;
    virtual void get_fanout_delay_increase(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& out,
                                           const std::vector<DAX_FANOUT_INFO>& fanouts, int wire_class,
                                           int column) = 0;
    virtual int get_load_model(const DAX_ROUTING_ANNOTATOR* annotator, int wire_class, int fanout) = 0;
    virtual void get_wire_class_fanout_classes(const DAX_ROUTING_ANNOTATOR* annotator, int wire_class,
                                               std::vector<int>& out, int column) = 0;
    // Frees an annotator; null is ignored.
    virtual void delete_routing_annotator(DAX_ROUTING_ANNOTATOR* annotator) = 0;

    // The process's callback; null when no timing library installed one.
    static GOU_DAX_CALLBACK_INTERFACE* get_callback();
};
