#pragma once
// The timing library's answer to the fast-delay library's callback: it
// builds a stand-alone routing annotator for a timing model of the current
// part (with the routing-element delay estimator on), over the running
// compile or, without one, over a temporary fitter environment of the part,
// with the part's configuration-bit device loaded when no bundle is. One
// object exists from load to unload; what it made for itself (the fitter
// environment, the bundle, its test utilities) goes with it.
#include "vlg_gou_data/gou_dax_callback.h"
#include "vrl/dax/dax_export.h"

#include <memory>
#include <string>

class J4H4_TEST_UTILS;

class DAX_EXPORT DAX_RE_DELAY_ESTIMATOR_CALLBACK final : public GOU_DAX_CALLBACK_INTERFACE {
public:
    DAX_RE_DELAY_ESTIMATOR_CALLBACK();
    ~DAX_RE_DELAY_ESTIMATOR_CALLBACK() override;

    DAX_ROUTING_ANNOTATOR* create_routing_annotator(int family, int speed_grade, int corner,
                                                    int timing_model_kind) override;
    void get_gid_to_gid_delay(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& wire, ROZ_RE_HOP& driver,
                              unsigned from_gid, unsigned to_gid, unsigned other_gid) override;
    int get_wire_class(const DAX_ROUTING_ANNOTATOR* annotator, unsigned gid, unsigned other_gid) override;
    int get_num_wire_classes(const DAX_ROUTING_ANNOTATOR* annotator) override;
    void get_wire_class_details(const DAX_ROUTING_ANNOTATOR* annotator, int wire_class, DEV_ELEMENT_ENUM& element,
                                int& driver_model, int& num_fanouts, int& num_gids) override;
    void get_wire_class_fanout_delay(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& wire, ROZ_RE_HOP& driver,
                                     int wire_class, int column, int next_class) override;
    void get_avg_driver_delay(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& out, int wire_class) override;
    void get_fanout_delay_increase(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& out,
                                   const std::vector<DAX_FANOUT_INFO>& fanouts, int wire_class, int column) override;
    int get_load_model(const DAX_ROUTING_ANNOTATOR* annotator, int wire_class, int fanout) override;
    void get_wire_class_fanout_classes(const DAX_ROUTING_ANNOTATOR* annotator, int wire_class, std::vector<int>& out,
                                       int column) override;
    void delete_routing_annotator(DAX_ROUTING_ANNOTATOR* annotator) override;

    // The library's object.
    static DAX_RE_DELAY_ESTIMATOR_CALLBACK& get();
    // Releases what the object made for itself, as unloading does (tests).
    void release();
    bool has_test_utils() const { return m_test_utils != nullptr; }

private:
    // Loads the part's configuration-bit device and installs a bundle over a
    // chip of it, unless a bundle is installed already.
    void load_wapl_device(const std::string& part_name);

    std::unique_ptr<J4H4_TEST_UTILS> m_test_utils;
    bool m_made_environment = false;
    bool m_made_bundle = false;
};
