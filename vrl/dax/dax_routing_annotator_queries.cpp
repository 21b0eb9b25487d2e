// The routing annotator's estimation queries: the first corner's tree
// annotator and its routing-element delay estimator answer them; delays go
// out as hop records of the timing database.
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_delay_estimator.h"
#include "vrl/dax/dax_re_delay_estimator_model.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_re_hop.h"

namespace {

constexpr const char* DAX_RA_QUERIES_SOURCE = "vrl/dax/dax_routing_annotator";

// Slots 0 to 3 hold max rise, max fall, min rise and min fall. Code that reads the hop by index
// relies on this order.
ROZ_RE_HOP dax_ra_queries_hop_of(const DAX_RE_DELAYS& d)
{
    ROZ_RE_HOP hop;
    hop.m_value = roz_get_unateness_from_krb_unateness(d.get_unateness());
    hop.m_delays[0] = d.m_max_rise;
    hop.m_delays[1] = d.m_max_fall;
    hop.m_delays[2] = d.m_min_rise;
    hop.m_delays[3] = d.m_min_fall;
    return hop;
}

// Runs a query that appends to a wire and a driver delay, from zero.
template <typename QUERY>
void dax_ra_queries_wire_and_driver(ROZ_RE_HOP& wire, ROZ_RE_HOP& driver, QUERY query)
{
    DAX_RE_DELAYS w;
    DAX_RE_DELAYS d;
    query(w, d);
    // The outputs are replaced, not added to, and only once the query has filled both delays.
    wire = dax_ra_queries_hop_of(w);
    driver = dax_ra_queries_hop_of(d);
}

} // namespace

// Gives the annotator that answers the estimation queries: the first one, even when there are
// several. It checks that an annotator and its estimator exist, so callers may use the returned
// annotator's estimator pointer without a test of their own.
const DAX_RE_TREE_ANNOTATOR& DAX_RE_ROUTING_ANNOTATOR::estimating_tree_annotator() const
{
    if (m_re_annotators.empty()) DAX_INTERNAL_ERROR("!m_re_annotators.empty()", DAX_RA_QUERIES_SOURCE);
    const DAX_RE_TREE_ANNOTATOR& first = *m_re_annotators.front();
    if (first.get_re_delay_estimator() == nullptr) DAX_INTERNAL_ERROR("m_re_delay_estimator", DAX_RA_QUERIES_SOURCE);
    return first;
}

void DAX_RE_ROUTING_ANNOTATOR::get_gid_to_gid_delay(ROZ_RE_HOP& wire, ROZ_RE_HOP& driver, unsigned from_gid,
                                                    unsigned to_gid, unsigned other_gid) const
{
    dax_ra_queries_wire_and_driver(wire, driver, [&](DAX_RE_DELAYS& w, DAX_RE_DELAYS& d) {
        estimating_tree_annotator().get_gid_to_gid_delay(w, d, from_gid, to_gid, other_gid);
    });
}

void DAX_RE_ROUTING_ANNOTATOR::get_fanout_delay_increase(ROZ_RE_HOP& out, const std::vector<DAX_FANOUT_INFO>& fanouts,
                                                         int wire_class, int column) const
{
    // Starts from a fresh object, so nothing that out held before enters the result.
    DAX_RE_DELAYS d;
    estimating_tree_annotator().get_fanout_delay_increase(d, fanouts, wire_class, column);
    out = dax_ra_queries_hop_of(d);
}

void DAX_RE_ROUTING_ANNOTATOR::get_wire_class_fanout_delay(ROZ_RE_HOP& wire, ROZ_RE_HOP& driver, int wire_class,
                                                           int column, int next_class) const
{
    dax_ra_queries_wire_and_driver(wire, driver, [&](DAX_RE_DELAYS& w, DAX_RE_DELAYS& d) {
        estimating_tree_annotator().get_wire_class_fanout_delay(w, d, wire_class, column, next_class);
    });
}

void DAX_RE_ROUTING_ANNOTATOR::get_avg_driver_delay(ROZ_RE_HOP& out, int wire_class) const
{
    DAX_RE_DELAYS d;
    estimating_tree_annotator().get_avg_driver_delay(d, wire_class);
    out = dax_ra_queries_hop_of(d);
}

int DAX_RE_ROUTING_ANNOTATOR::get_num_wire_classes() const
{
    // Only the estimator model keeps wire-class records.
    const auto* model =
        dynamic_cast<const DAX_RE_DELAY_ESTIMATOR_MODEL*>(estimating_tree_annotator().get_re_delay_estimator());
    // Zero classes is the normal answer for another kind of estimator, not an error, so a loop
    // over the classes simply does nothing.
    return model != nullptr ? model->get_num_wire_classes() : 0;
}

void DAX_RE_ROUTING_ANNOTATOR::get_wire_class_details(int wire_class, DEV_ELEMENT_ENUM& element, int& driver_model,
                                                      int& num_fanouts, int& num_gids) const
{
    const auto* model =
        dynamic_cast<const DAX_RE_DELAY_ESTIMATOR_MODEL*>(estimating_tree_annotator().get_re_delay_estimator());
    // Here a different kind of estimator is an error, reported with the same text as a class out
    // of range. With 4 classes, 3 is the last valid index and 4 is rejected. The null test must
    // come first, as the range test uses the model.
    if (model == nullptr || wire_class < 0 || wire_class >= model->get_num_wire_classes())
        DAX_INTERNAL_ERROR("wc >= 0 && wc < get_num_wire_classes()", DAX_RA_QUERIES_SOURCE);
    const DAX_RE_DELAY_ESTIMATOR_MODEL::WIRE_CLASS& c = model->get_class(wire_class);
    // Going through a 16-bit unsigned type keeps the low 16 bits and stops a negative stored value
    // from being sign-extended into the enum.
    element = static_cast<DEV_ELEMENT_ENUM>(static_cast<std::uint16_t>(c.dev_elem));
    driver_model = c.driver_model;
    // The fanout count is not a stored number but the length of the class's driver delay list.
    num_fanouts = static_cast<int>(c.driver_delays.size());
    num_gids = c.num_gids;
}

int DAX_RE_ROUTING_ANNOTATOR::get_wire_class(unsigned gid, unsigned other_gid) const
{
    // The estimator is dereferenced directly because estimating_tree_annotator() has already ruled
    // out null.
    return estimating_tree_annotator().get_re_delay_estimator()->get_wire_class(gid, other_gid);
}

int DAX_RE_ROUTING_ANNOTATOR::get_load_model(int wire_class, int fanout) const
{
    return estimating_tree_annotator().get_re_delay_estimator()->get_load_model(wire_class, fanout);
}

void DAX_RE_ROUTING_ANNOTATOR::get_wire_class_fanout_classes(int wire_class, std::vector<int>& out, int column) const
{
    estimating_tree_annotator().get_wire_class_fanout_classes(wire_class, out, column);
}

float DAX_RE_ROUTING_ANNOTATOR::get_total_cap_for_dspf_circuit(unsigned gid) const
{
    // Demands exactly one annotator, where the other queries accept several and use the first.
    if (m_re_annotators.size() != 1) DAX_INTERNAL_ERROR("m_re_annotators.size() == 1", DAX_RA_QUERIES_SOURCE);
    const std::shared_ptr<DSPF_WRAPPER>& wrapper = m_re_annotators.front()->get_dspf_wrapper();
    // A negative result means that no capacitance is known, either because there is no wrapper or
    // because the net has no data. Callers must test for it before adding the value to a sum.
    if (wrapper == nullptr) return -1.0f;
    const DSPF_NET net = wrapper->get_non_mcf_dspf_net(gid);
    return net.has_data() ? net.get_total_cap() : -1.0f;
}

bool DAX_RE_ROUTING_ANNOTATOR::is_liberty_re(unsigned gid) const
{
    // Checks for an annotator itself instead of calling estimating_tree_annotator(), which would
    // raise an error when there is no estimator. This query needs none.
    if (m_re_annotators.empty()) DAX_INTERNAL_ERROR("!m_re_annotators.empty()", DAX_RA_QUERIES_SOURCE);
    return m_re_annotators.front()->is_liberty_re(gid);
}

DAX_RE_ROUTING_ANNOTATOR::BINNING_SYMBOLS DAX_RE_ROUTING_ANNOTATOR::get_liberty_re_binning_info(unsigned gid) const
{
    if (m_re_annotators.empty()) DAX_INTERNAL_ERROR("!m_re_annotators.empty()", DAX_RA_QUERIES_SOURCE);
    // The three parts come back as type, top type and port, and go into BINNING_SYMBOLS in that
    // same order. Swapping two of them would still compile, since all three are wrapped in the
    // same symbol type.
    const auto [type, top_type, port] = m_re_annotators.front()->get_liberty_re_binning_info(gid);
    return BINNING_SYMBOLS(BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>(type), BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>(top_type),
                           BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>(port));
}
