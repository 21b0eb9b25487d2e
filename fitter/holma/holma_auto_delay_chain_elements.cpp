// The optimiser's model of the I/O timing edges: a slack record per edge,
// an optimisation element per (atom, kind) that may change, the groups of
// one atom's elements, the DQ/DQS groups of one strobe, and the marking of
// high-fan-out input pins.
#include "fitter/holma/holma_auto_delay_chain_op.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_msg.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_muv/muv_clock_util.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <climits>

namespace {

// Turns timing edges into records, elements and groups that point at each other.
// build_optimization_elements has to run first: it makes one slack record per usable edge, finds
// or builds the elements that can change that edge, and then fills each element's pos_edges and
// neg_edges. build_optimization_groups reads those lists to find the strobe of a DQ element, so it
// comes second, and the high-fan-out marking needs both the groups and the lists. Elements and
// groups are shared through maps keyed on an atom and an int, which is the kind for elements and
// the group type for groups.
constexpr const char* ADE_SOURCE = "fitter/holma/holma_auto_delay_chain_op";
constexpr const char* ADC_CORE_TO_PIN_CHECK =
    "(HOLMA_OPT_ELEMENT_GROUP_TYPE)i_group_type == HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN";
constexpr LOF_UINT_DATA_ENUM ADC_KIND_D5 = static_cast<LOF_UINT_DATA_ENUM>(152);

// A null atom, or one without an instance name, gives an empty string, so the log calls can pass
// whatever get_io_atom returned.
std::string ade_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

int ade_id(const KRB_ATOM_NODE* atom) { return atom != nullptr ? atom->get_id() : -1; }

// Guards the output-enable offset paths, which are defined for core-to-pin edges alone; any other
// group type raises an internal error.
void adc_require_core_to_pin(HOLMA_OPT_ELEMENT_GROUP_TYPE group)
{
    if (group != HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN) HOLMA_INTERNAL_ERROR(ADC_CORE_TO_PIN_CHECK, ADE_SOURCE);
}

// Keeps a record at most once in a list. The test is a linear scan, so its cost grows with the
// number of edges already on the element.
void adc_add_unique(std::vector<ROZ_EDGE_SLACK_INFO*>& list, ROZ_EDGE_SLACK_INFO* record)
{
    if (!HOLMA_AUTO_DELAY_CHAIN_OP::is_edge_in_vec_list(record, list)) list.push_back(record);
}

} // namespace

// A record keeps only the edge's id, so the edge is looked up again here, in m_test_netlist when
// that is set and otherwise in the timing netlist. Without a netlist, or with a negative id, the
// result is null, which find_dqs_clock_edge accepts.
ROZ_EDGE* HOLMA_AUTO_DELAY_CHAIN_OP::get_edge_of(const ROZ_EDGE_SLACK_INFO* record) const
{
    const ROZ_NETLIST* netlist = m_test_netlist != nullptr ? m_test_netlist : muv_get_accessories()->get_timing_netlist();
    if (netlist == nullptr || record->edge_id < 0) return nullptr;
    const std::size_t count = netlist->get_num_edges();
    // Ids are held as int, so the netlist must have fewer than INT_MAX edges for each id to fit.
    // Valid ids run from 0 to count - 1: with 5 edges, id 4 is the last and id 5 raises the error
    // below.
    if (count >= static_cast<std::size_t>(INT_MAX)) HOLMA_INTERNAL_ERROR("roz_netlist->get_edge_count() < INT_MAX", ADE_SOURCE);
    if (static_cast<std::size_t>(record->edge_id) >= count) HOLMA_INTERNAL_ERROR("num_edge > this->edge_id", ADE_SOURCE);
    return netlist->get_edge(static_cast<std::size_t>(record->edge_id));
}

void HOLMA_AUTO_DELAY_CHAIN_OP::build_optimization_elements()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "build_optimization_elements", 2147483647, nullptr);
    for (ROZ_EDGE* edge : *m_delay_chain_op->get_pin_to_core_edges())
        build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, edge, nullptr);
    for (ROZ_EDGE* edge : *m_delay_chain_op->get_core_to_pin_edges())
        build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, edge, nullptr);
    // The PLL maps are hashed: their edges are taken in edge-id order so a
    // run repeats exactly.
    auto by_id = [](std::unordered_map<int, PLL_AFFECTED_ROZ_EDGE>* map) {
        // The sorted list points into the map's own entries, so no entry may be erased while the
        // loops below walk it.
        std::vector<const PLL_AFFECTED_ROZ_EDGE*> out;
        for (const auto& [id, entry] : *map) out.push_back(&entry);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->edge_id < b->edge_id; });
        return out;
    };
    // PLL edges pass their map entry along, because the atoms of their elements come from the
    // entry's list of PLLs and not from get_io_atom.
    if (m_set_pll_delay_chains)
        for (const PLL_AFFECTED_ROZ_EDGE* entry : by_id(m_delay_chain_op->get_pll_edges()))
            build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_PLL_DELAY_CHAIN, entry->edge, entry);
    if (m_set_pll_phase_shift)
        for (const PLL_AFFECTED_ROZ_EDGE* entry : by_id(m_delay_chain_op->get_pll_phase_edges()))
            build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_PLL_PHASE_SHIFT, entry->edge, entry);
    // Comes last because it reads the links that the calls above stored in the records, and looks
    // up strobe elements that any of those calls may have built.
    update_optimization_elements_roz_edge_lists();
    GEN_PROFILE_BINS::close("build_optimization_elements");
}

// True means that the element exists but the edge must not be linked to it. This happens only when
// an offset is needed: kinds 298 and 299 are left out on an edge that is not an output-enable
// edge, and kind 153 or 152, depending on the family, on one that is. For example, kind 152 on an
// output-enable edge gives true for family 7 and false for family 56.
bool HOLMA_AUTO_DELAY_CHAIN_OP::skip_linking_for_oe_offset(LOF_UINT_DATA_ENUM kind, HOLMA_OPT_ELEMENT_GROUP_TYPE group,
                                                           bool need_oe_offset, bool is_oe_edge) const
{
    if (!need_oe_offset) return false;
    const int k = static_cast<int>(kind);
    if (!is_oe_edge) {
        if (k == 298 || k == 299) {
            adc_require_core_to_pin(group);
            return true;
        }
        return false;
    }
    if (k == 153) {
        adc_require_core_to_pin(group);
        // Kind 153 on an output-enable edge is expected in families 56 and 9 alone; in the others
        // kind 152 is the one left out.
        if (m_family != 56 && m_family != 9)
            HOLMA_INTERNAL_ERROR("m_family_enum == DEV_FAMILY_GROVANTV || m_family_enum == DEV_FAMILY_TEPLOVGZ", ADE_SOURCE);
        return true;
    }
    if (k == 152 && m_family != 56 && m_family != 9) {
        adc_require_core_to_pin(group);
        return true;
    }
    return false;
}

// Asks which kinds can change the edge, drops those that must stay as they are, and links the
// edge's record to one element per remaining kind, or per kind and PLL. Elements are looked up
// before they are built, so edges that share an atom and a kind share the element.
void HOLMA_AUTO_DELAY_CHAIN_OP::build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_GROUP_TYPE group, ROZ_EDGE* edge,
                                                                     const PLL_AFFECTED_ROZ_EDGE* pll_edge)
{
    // The range test relies on the enum order: pin-to-core has to stay the first value and PLL
    // phase shift the last.
    if (group < HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN || group > HOLMA_OPT_ELEMENT_PLL_PHASE_SHIFT)
        HOLMA_INTERNAL_ERROR("Unsupported element group type.", ADE_SOURCE);
    // An edge without a source node or without a timing requirement gets no record, and so never
    // appears in an element's edge lists.
    if (edge == nullptr || edge->get_src_node() == nullptr || edge->get_wc_slack() == HOLMA_NO_REQUIREMENT_SLACK) return;
    std::vector<LOF_UINT_DATA_ENUM> kinds;
    bool need_oe_offset = false;
    bool is_oe_edge = false;
    get_optimization_elements_for_given_edge(edge, kinds, group, need_oe_offset, is_oe_edge);
    ROZ_EDGE_SLACK_INFO* record = nullptr;
    bool oe_offset_handled = false;
    for (LOF_UINT_DATA_ENUM kind : kinds) {
        if (skip_creating_optimization_element(edge, kind)) continue;
        // The record is made at the first kind that is not skipped, so an edge whose kinds are all
        // skipped leaves none behind. Its DQ or DQS type comes from the atom of that first kind
        // and is not worked out again for later kinds.
        if (record == nullptr) {
            record = build_roz_edge_slack_info_for_given_edge(edge, group, kind);
            if (record == nullptr) HOLMA_INTERNAL_ERROR("roz_edge_slack_info != NULL", ADE_SOURCE);
        }
        // Done once per edge. The atom noted is the one that carries kind 152, whichever kind the
        // loop is at. Control then goes on to the common path below, so this first kind still gets
        // its element.
        if (need_oe_offset && !oe_offset_handled) {
            adc_require_core_to_pin(group);
            if (KRB_ATOM_NODE* atom = m_delay_chain_op->get_io_atom(edge, ADC_KIND_D5)) m_oe_offset_atoms.insert(atom);
            oe_offset_handled = true;
        } else if (group == HOLMA_OPT_ELEMENT_PLL_DELAY_CHAIN || group == HOLMA_OPT_ELEMENT_PLL_PHASE_SHIFT) {
            if (pll_edge == nullptr) continue;
            // The two lists are walked in step: the n-th relationship belongs to the n-th PLL. An
            // edge with PLLs A and B and relationships 0 and 1 gets the links (A's element, 0) and
            // (B's element, 1).
            auto atom_it = pll_edge->plls.begin();
            auto rel_it = pll_edge->relationships.begin();
            for (; atom_it != pll_edge->plls.end() && rel_it != pll_edge->relationships.end(); ++atom_it, ++rel_it) {
                OPTIMIZATION_ELEMENT* element = is_there_existing_optimization_element(edge, kind, *atom_it);
                if (element == nullptr) element = build_optimization_element(edge, kind, group, record->edge_type, *atom_it);
                record->opt_elements.emplace_back(element, static_cast<int>(*rel_it));
            }
            // The walk stops at the end of the shorter list, so an iterator that is not at its end
            // here means the two lists differ in length.
            if (atom_it != pll_edge->plls.end()) HOLMA_INTERNAL_ERROR("atom_iter == pll_edge->atoms.end()", ADE_SOURCE);
            if (rel_it != pll_edge->relationships.end())
                HOLMA_INTERNAL_ERROR("rel_iter == pll_edge->relationships.end()", ADE_SOURCE);
            // The common path below passes a null atom, which the lookup rejects for PLL kinds.
            continue;
        }
        // The element is found or built before the linking test, so a chain that this edge may not
        // be linked to is still part of the model and gets its group later.
        OPTIMIZATION_ELEMENT* element = is_there_existing_optimization_element(edge, kind, nullptr);
        if (element == nullptr) element = build_optimization_element(edge, kind, group, record->edge_type, nullptr);
        if (skip_linking_for_oe_offset(kind, group, need_oe_offset, is_oe_edge)) continue;
        // The -1 marks a link without a PLL relationship; the linking pass accepts only 0 or 1 for
        // PLL groups and does not look at the value for the others.
        record->opt_elements.emplace_back(element, -1);
    }
}

void HOLMA_AUTO_DELAY_CHAIN_OP::get_optimization_elements_for_given_edge(const ROZ_EDGE* edge,
                                                                         std::vector<LOF_UINT_DATA_ENUM>& kinds,
                                                                         HOLMA_OPT_ELEMENT_GROUP_TYPE group,
                                                                         bool& need_oe_offset, bool& is_oe_edge)
{
    // The list and both flags are reset first, so nothing is carried over from a caller's previous
    // edge.
    kinds.clear();
    need_oe_offset = false;
    is_oe_edge = false;
    m_delay_chain_op->get_delay_chain_type_vec_new(edge, kinds, group, &need_oe_offset, &is_oe_edge);
    append_fine_chain_kinds(m_family, kinds);
}

// In families 7, 36 and 59 a chain of kind 144, 152 or 153 brings a second kind with it: 300, 305
// or 301. Kinds {144, 153} become {144, 153, 300, 301}; other families keep the list unchanged.
void HOLMA_AUTO_DELAY_CHAIN_OP::append_fine_chain_kinds(int family, std::vector<LOF_UINT_DATA_ENUM>& kinds)
{
    if (family != 7 && family != 36 && family != 59) return;
    auto has = [&](unsigned k) { return std::find(kinds.begin(), kinds.end(), static_cast<LOF_UINT_DATA_ENUM>(k)) != kinds.end(); };
    const bool d1 = has(144);
    const bool d5 = has(152);
    const bool d6 = has(153);
    if (d1) kinds.push_back(static_cast<LOF_UINT_DATA_ENUM>(300));
    if (d5) kinds.push_back(static_cast<LOF_UINT_DATA_ENUM>(305));
    if (d6) kinds.push_back(static_cast<LOF_UINT_DATA_ENUM>(301));
}

// True means the chain is to be left as it is. That is so when the pin feeds a clock (checked for
// kinds 12 and 13 only), when netlist reuse forbids a change, or when the user has set the chain.
// PLL kinds leave before any of these tests.
bool HOLMA_AUTO_DELAY_CHAIN_OP::skip_creating_optimization_element(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind)
{
    if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind)) return false;
    KRB_ATOM_NODE* atom = m_delay_chain_op->get_io_atom(edge, kind);
    bool clock_fed = false;
    if (kind == 12 || kind == 13) {
        const MUV_CLOCK_UTIL* clocks = muv_get_clock_util();
        const ROZ_NODE* src = edge->get_src_node();
        if (clocks != nullptr && src != nullptr)
            for (const ROZ_EDGE* fanin : src->get_fanin_edges())
                if (fanin->get_src_node() != nullptr && clocks->is_clock(fanin->get_src_node(), 0)) clock_fed = true;
    }
    // A missing atom is not a reason to skip. The edge goes on to build_optimization_element,
    // which raises an internal error for it, so the case is not passed over in silence.
    if (!clock_fed) {
        GANDE_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
        const bool allowed = atom == nullptr || reuse == nullptr || reuse->allowed_to_optimize_delay_chain(atom);
        if (allowed && (atom == nullptr || !has_user_option(atom, kind))) return false;
    }
    if (m_verbose) {
        holma_debug_printf("______________________________________________________");
        holma_debug_printf("**** Edge:       %d ", static_cast<int>(edge->get_id()));
        holma_debug_printf("**** Delay Type: %s ", holma_delay_chain_type_name(kind));
        if (clock_fed) {
            holma_debug_printf("**** pin:        %s  is used as a clk.", ade_name(atom).c_str());
            holma_debug_printf("****             skipping the pad-to-core delay chain processing");
        } else {
            holma_debug_printf("**** pin:        %s  has a user assignment or was prevented from being optimized by LUZ.",
                               ade_name(atom).c_str());
            holma_debug_printf("****             skipping the delay chain processing");
        }
        holma_debug_printf("______________________________________________________");
    }
    return true;
}

// The key is the atom and the kind; the edge serves only to find the atom when none is given, and
// for the log. PLL kinds must come with their atom, since one edge can depend on several PLLs.
OPTIMIZATION_ELEMENT* HOLMA_AUTO_DELAY_CHAIN_OP::is_there_existing_optimization_element(const ROZ_EDGE* edge,
                                                                                        LOF_UINT_DATA_ENUM kind,
                                                                                        KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) {
        if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind))
            HOLMA_INTERNAL_ERROR("We need an atom to define a PLL delay chain.", ADE_SOURCE);
        atom = m_delay_chain_op->get_io_atom(edge, kind);
    }
    const auto found = m_optimization_element_map.find({atom, static_cast<int>(kind)});
    if (found == m_optimization_element_map.end()) return nullptr;
    if (m_verbose) holma_debug_printf("Found optimization element for edge %d in map", static_cast<int>(edge->get_id()));
    return found->second;
}

// The new element takes its edge type and group type from the edge that first needs it. Later
// edges that find it in the map do not change them; only update_dqs_edge_info does.
OPTIMIZATION_ELEMENT* HOLMA_AUTO_DELAY_CHAIN_OP::build_optimization_element(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind,
                                                                            HOLMA_OPT_ELEMENT_GROUP_TYPE group,
                                                                            HOLMA_ROZ_EDGE_TYPE edge_type,
                                                                            KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) {
        if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind))
            HOLMA_INTERNAL_ERROR("We need an atom to define a PLL delay chain.", ADE_SOURCE);
        atom = m_delay_chain_op->get_io_atom(edge, kind);
    }
    // An edge whose chain sits on no atom cannot be modelled.
    if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom is NULL!", ADE_SOURCE);
    auto element = std::make_unique<OPTIMIZATION_ELEMENT>();
    element->kind = kind;
    element->edge_type = edge_type;
    element->optimization_element_group_type = group;
    element->atom = atom;
    // The search starts from the atom's present setting, so initial, best and trial values are
    // equal until a move is made. The range goes from 0 up to the kind's maximum, which does not
    // depend on the atom.
    const int setting = static_cast<int>(get_delay_chain_setting(atom, kind));
    element->initial_setting = element->current_best_setting = element->tmp_setting = setting;
    element->min_setting = 0;
    element->max_setting = static_cast<int>(get_max_delay_chain_setting(kind));
    if (m_verbose) {
        holma_debug_printf("Creating optimization element for edge:       %d", static_cast<int>(edge->get_id()));
        holma_debug_printf("                            delay type: %s", holma_delay_chain_type_name(kind));
    }
    return add_optimization_element(std::move(element));
}

// The atom that carries the given kind decides the type, with DQ tested before DQS. If it is
// neither, or there is no atom, the record keeps its default type.
ROZ_EDGE_SLACK_INFO* HOLMA_AUTO_DELAY_CHAIN_OP::build_roz_edge_slack_info_for_given_edge(
    const ROZ_EDGE* edge, HOLMA_OPT_ELEMENT_GROUP_TYPE group, LOF_UINT_DATA_ENUM kind)
{
    auto record = std::make_unique<ROZ_EDGE_SLACK_INFO>();
    record->edge_id = static_cast<int>(edge->get_id());
    record->group_type = group;
    const KRB_ATOM_NODE* atom = m_delay_chain_op->get_io_atom(edge, kind);
    if (atom != nullptr && m_hep_delay_chain_util->is_dq(atom)) record->edge_type = HOLMA_ROZ_EDGE_DQ;
    else if (atom != nullptr && m_hep_delay_chain_util->is_dqs(atom)) record->edge_type = HOLMA_ROZ_EDGE_DQS;
    return add_slack_info(std::move(record));
}

// Tries the lookup with its last argument false and repeats it with true only when that finds
// nothing. A null edge or a PLL group gives null, which callers treat as having no strobe.
ROZ_EDGE* HOLMA_AUTO_DELAY_CHAIN_OP::find_dqs_clock_edge(const ROZ_EDGE* edge, HOLMA_OPT_ELEMENT_GROUP_TYPE group) const
{
    if (edge == nullptr || (group != HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN && group != HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN))
        return nullptr;
    const MUV_ACCESSORIES* accessories = muv_get_accessories();
    const bool core_to_pin = group == HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN;
    ROZ_EDGE* clock = accessories->find_clock_edge_of_io_edge(edge, core_to_pin, false);
    return clock != nullptr ? clock : accessories->find_clock_edge_of_io_edge(edge, core_to_pin, true);
}

// Second pass over the records, which puts each one into the edge lists of its elements. Data
// records go into pos_edges, or for PLL groups into one of the two lists by relationship. A DQ
// record goes into its own element's pos_edges and into neg_edges of the strobe's elements. A DQS
// record adds itself to no list.
void HOLMA_AUTO_DELAY_CHAIN_OP::update_optimization_elements_roz_edge_lists()
{
    for (std::size_t i = 0; i < m_slack_infos.size(); ++i) {
        ROZ_EDGE_SLACK_INFO* record = m_slack_infos[i].get();
        const auto links = record->opt_elements;
        for (const auto& [element, relationship] : links) {
            const int group = element->optimization_element_group_type;
            const int k = static_cast<int>(element->kind);
            if (record->edge_type == HOLMA_ROZ_EDGE_DATA) {
                if (group == HOLMA_OPT_ELEMENT_PLL_DELAY_CHAIN) {
                    if (relationship != 0 && relationship != 1) HOLMA_INTERNAL_ERROR("Not a valid PLL edge relationship", ADE_SOURCE);
                    if (k < 414 || k > 417) HOLMA_INTERNAL_ERROR("Not a valid PLL delay chain type", ADE_SOURCE);
                    // Kinds 414 and 417 put a record with relationship 0 into pos_edges, while 415
                    // and 416 put it into neg_edges; relationship 1 swaps the two. So kind 415
                    // with relationship 1 ends in pos_edges.
                    const bool forward_kind = k == 414 || k == 417;
                    const bool pos = relationship == 0 ? forward_kind : !forward_kind;
                    (pos ? element->pos_edges : element->neg_edges).push_back(record);
                } else if (group == HOLMA_OPT_ELEMENT_PLL_PHASE_SHIFT) {
                    if (relationship != 0 && relationship != 1) HOLMA_INTERNAL_ERROR("Not a valid PLL edge relationship", ADE_SOURCE);
                    (relationship == 0 ? element->pos_edges : element->neg_edges).push_back(record);
                } else {
                    adc_add_unique(element->pos_edges, record);
                }
            } else if (record->edge_type == HOLMA_ROZ_EDGE_DQ) {
                adc_add_unique(element->pos_edges, record);
                const auto group_type = static_cast<HOLMA_OPT_ELEMENT_GROUP_TYPE>(group);
                // The strobe is the atom on the clock edge that belongs to this data edge. Without
                // a clock edge or an atom on it, the record stays in its own element's pos_edges
                // alone.
                ROZ_EDGE* clock = find_dqs_clock_edge(get_edge_of(record), group_type);
                KRB_ATOM_NODE* dqs_atom = clock != nullptr ? m_delay_chain_op->get_io_atom(clock, element->kind) : nullptr;
                if (dqs_atom == nullptr) continue;
                std::vector<LOF_UINT_DATA_ENUM> kinds;
                bool need_oe_offset = false;
                bool is_oe_edge = false;
                // The kinds are asked for again, for the clock edge, because the strobe's chains
                // and its need for an offset can differ from those of the data pin.
                get_optimization_elements_for_given_edge(clock, kinds, group_type, need_oe_offset, is_oe_edge);
                if (need_oe_offset) {
                    holma_debug_printf("WARNING: DQS atom requires OE offset to solve the output glitch problem.");
                    adc_require_core_to_pin(group_type);
                    if (KRB_ATOM_NODE* oe_atom = m_delay_chain_op->get_io_atom(clock, ADC_KIND_D5)) m_oe_offset_atoms.insert(oe_atom);
                }
                for (LOF_UINT_DATA_ENUM kind : kinds) {
                    const auto found = m_optimization_element_map.find({dqs_atom, static_cast<int>(kind)});
                    OPTIMIZATION_ELEMENT* dqs_element = found != m_optimization_element_map.end() ? found->second : nullptr;
                    const bool existed = dqs_element != nullptr;
                    // A strobe element that the first pass did not make is built here from the
                    // clock edge and marked DQS from the start.
                    if (!existed) dqs_element = build_optimization_element(clock, kind, group_type, HOLMA_ROZ_EDGE_DQS, nullptr);
                    if (skip_linking_for_oe_offset(kind, group_type, need_oe_offset, is_oe_edge)) continue;
                    // An element already in the map may hold this record through another of the
                    // record's kinds, so it needs the duplicate test; one built just now cannot.
                    if (existed) adc_add_unique(dqs_element->neg_edges, record);
                    else dqs_element->neg_edges.push_back(record);
                }
            } else if (record->edge_type != HOLMA_ROZ_EDGE_DQS) {
                HOLMA_INTERNAL_ERROR("Unsupported edge type.", ADE_SOURCE);
            }
        }
    }
}

// Collects elements into one group per atom and group type, then gathers the groups that share a
// strobe into one DQ/DQS group. With strobe S and data atoms D0 and D1 in the same group type, the
// result is dq_groups {D0, D1} and dqs_groups {S}.
void HOLMA_AUTO_DELAY_CHAIN_OP::build_optimization_groups()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "build_optimization_groups", 2147483647, nullptr);
    for (std::size_t i = 0; i < m_optimization_elements.size(); ++i) {
        OPTIMIZATION_ELEMENT* element = m_optimization_elements[i].get();
        const bool pll_kind = VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(element->kind);
        // Elements on the atoms that is_dqsn reports get no group; PLL kinds are exempt from the
        // test.
        if (!pll_kind && m_hep_delay_chain_util->is_dqsn(element->atom)) continue;
        KRB_ATOM_NODE* dqs_atom = nullptr;
        if (element->edge_type == HOLMA_ROZ_EDGE_DQS) {
            dqs_atom = element->atom;
        } else if (element->edge_type == HOLMA_ROZ_EDGE_DQ) {
            if (!element->pos_edges.empty()) {
                // The first edge in the list stands for all of the element's edges when the strobe
                // is looked up.
                ROZ_EDGE* clock = find_dqs_clock_edge(get_edge_of(element->pos_edges.front()),
                                                      element->optimization_element_group_type);
                dqs_atom = clock != nullptr ? m_delay_chain_op->get_io_atom(clock, element->kind) : nullptr;
                // Done before the group lookups below, because it can change the types of elements
                // anywhere in the list, whether this loop has passed them or not.
                if (dqs_atom != nullptr) update_dqs_edge_info(dqs_atom);
            }
        } else if (element->edge_type != HOLMA_ROZ_EDGE_DATA) {
            HOLMA_INTERNAL_ERROR("Unsupported edge type.", ADE_SOURCE);
        }
        const int group_type = element->optimization_element_group_type;
        OPTIMIZATION_GROUP* group = nullptr;
        const auto found = m_optimization_group_map.find({element->atom, group_type});
        if (found == m_optimization_group_map.end()) {
            group = build_optimization_group(element, element->atom, dqs_atom != nullptr);
        } else {
            group = found->second;
            group->optimization_elements.push_back(element);
            if (m_verbose)
                holma_debug_printf("Found optimization group for atom %s %d", ade_name(element->atom).c_str(), ade_id(element->atom));
        }
        if (dqs_atom == nullptr) continue;
        // Read only now, since update_dqs_edge_info may just have turned this very element into a
        // DQS one, when it sits on the strobe atom itself.
        const bool dqs_element = element->edge_type == HOLMA_ROZ_EDGE_DQS;
        const auto dq_found = m_dq_dqs_optimization_group_map.find({dqs_atom, group_type});
        if (dq_found == m_dq_dqs_optimization_group_map.end()) {
            build_dq_dqs_group(group, dqs_atom, element);
        } else {
            auto& list = dqs_element ? dq_found->second->dqs_groups : dq_found->second->dq_groups;
            // An atom with several kinds comes here once per element with the same group, which
            // must be listed only once.
            if (!is_op_group_in_vec_list(group, list)) list.push_back(group);
            if (m_verbose)
                holma_debug_printf("Found dq dqs optimization group for atom %s %d", ade_name(dqs_atom).c_str(), ade_id(dqs_atom));
        }
    }
    GEN_PROFILE_BINS::close("build_optimization_groups");
}

// Registers the group under its atom and group type, which is how the atom's next element finds it
// instead of making a second one.
OPTIMIZATION_GROUP* HOLMA_AUTO_DELAY_CHAIN_OP::build_optimization_group(OPTIMIZATION_ELEMENT* element,
                                                                        KRB_ATOM_NODE* atom, bool is_dq_dqs)
{
    auto group = std::make_unique<OPTIMIZATION_GROUP>();
    group->optimization_elements.push_back(element);
    group->is_dq_dqs = is_dq_dqs;
    OPTIMIZATION_GROUP* g = add_optimization_group(std::move(group));
    m_optimization_group_map.emplace(std::make_pair(static_cast<const KRB_ATOM_NODE*>(atom),
                                                    static_cast<int>(element->optimization_element_group_type)),
                                     g);
    if (m_verbose) holma_debug_printf("Creating a new optimization group for atom %s (%d)", ade_name(atom).c_str(), ade_id(atom));
    return g;
}

// The element's edge type picks the list that takes the group, so it must be final before this
// call.
DQ_DQS_OPTIMIZATION_GROUP* HOLMA_AUTO_DELAY_CHAIN_OP::build_dq_dqs_group(OPTIMIZATION_GROUP* group,
                                                                         KRB_ATOM_NODE* dqs_atom,
                                                                         OPTIMIZATION_ELEMENT* element)
{
    auto dq_dqs = std::make_unique<DQ_DQS_OPTIMIZATION_GROUP>();
    (element->edge_type == HOLMA_ROZ_EDGE_DQS ? dq_dqs->dqs_groups : dq_dqs->dq_groups).push_back(group);
    // The vector holds owning pointers, so the raw pointer kept in the map stays valid when the
    // vector grows.
    m_dq_dqs_optimization_groups.push_back(std::move(dq_dqs));
    DQ_DQS_OPTIMIZATION_GROUP* d = m_dq_dqs_optimization_groups.back().get();
    m_dq_dqs_optimization_group_map.emplace(
        std::make_pair(static_cast<const KRB_ATOM_NODE*>(dqs_atom), static_cast<int>(element->optimization_element_group_type)), d);
    if (m_verbose)
        holma_debug_printf("Creating a new dq dqs optimization group for atom %s (%d)", ade_name(dqs_atom).c_str(), ade_id(dqs_atom));
    return d;
}

// Called once an atom proves to be the strobe of some DQ edge. Each element on that atom, of
// whatever group type, becomes DQS, and a group already built for it is marked as DQ/DQS. Elements
// that are DQS already are passed over, so a further call for the same strobe changes nothing
// more.
void HOLMA_AUTO_DELAY_CHAIN_OP::update_dqs_edge_info(KRB_ATOM_NODE* dqs_atom)
{
    for (std::size_t i = 0; i < m_optimization_elements.size(); ++i) {
        OPTIMIZATION_ELEMENT* element = m_optimization_elements[i].get();
        if (element->atom == nullptr || element->atom->get_id() != dqs_atom->get_id() ||
            element->edge_type == HOLMA_ROZ_EDGE_DQS)
            continue;
        element->edge_type = HOLMA_ROZ_EDGE_DQS;
        // The records are retyped before the list is emptied, as the list is the only way to reach
        // them here. A strobe element keeps just its neg_edges, the data edges measured against
        // it.
        for (ROZ_EDGE_SLACK_INFO* record : element->pos_edges) record->edge_type = HOLMA_ROZ_EDGE_DQS;
        element->pos_edges.clear();
        const int group_type = element->optimization_element_group_type;
        const auto found = m_optimization_group_map.find({element->atom, group_type});
        // An element without a group has not been handled by the main loop yet; that loop will see
        // the new type and group it as a strobe.
        if (found == m_optimization_group_map.end() || found->second->is_dq_dqs) continue;
        found->second->is_dq_dqs = true;
        // The type was set to DQS above, so a group made here receives the strobe in dqs_groups.
        if (m_dq_dqs_optimization_group_map.count({dqs_atom, group_type}) == 0)
            build_dq_dqs_group(found->second, dqs_atom, element);
    }
}

// Compares pointers, not contents: two records for the same edge id count as different.
bool HOLMA_AUTO_DELAY_CHAIN_OP::is_edge_in_vec_list(const ROZ_EDGE_SLACK_INFO* record,
                                                    const std::vector<ROZ_EDGE_SLACK_INFO*>& list)
{
    return std::find(list.begin(), list.end(), record) != list.end();
}

bool HOLMA_AUTO_DELAY_CHAIN_OP::is_op_group_in_vec_list(const OPTIMIZATION_GROUP* group,
                                                        const std::vector<OPTIMIZATION_GROUP*>& list)
{
    return std::find(list.begin(), list.end(), group) != list.end();
}

// Marks a pin-to-core group when one of its elements has more edges than the limit. The comparison
// is strict: with the default of 10000, an element with 10000 edges is not marked and one with
// 10001 is.
void HOLMA_AUTO_DELAY_CHAIN_OP::identify_pin_to_core_optimization_groups_with_high_fanout_pins()
{
    const char* bin = "identify_pin_to_core_optimization_groups_with_high_fanout_pins";
    GEN_PROFILE_BINS::open_with_tag("HOLMA", bin, 2147483647, nullptr);
    const int threshold = cfg_get_int_value("holma_high_fanout_input_pins_thershold", 10000);
    for (const auto& group : m_optimization_groups) {
        // A group marked by an earlier call is passed over, so its message is not posted twice.
        if (group->is_high_fanout_input_pin) continue;
        // The first element speaks for the whole group, because groups are keyed on the group type
        // and all their elements share it.
        if (!group->optimization_elements.empty() &&
            group->optimization_elements.front()->optimization_element_group_type != HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN)
            continue;
        for (const OPTIMIZATION_ELEMENT* element : group->optimization_elements) {
            const long long fanout = static_cast<long long>(element->pos_edges.size() + element->neg_edges.size());
            if (fanout <= threshold) continue;
            group->is_high_fanout_input_pin = true;
            // The fan-out is capped at INT_MAX to fit the message's int argument. The break that
            // follows stops at the first element over the limit, so a group gives at most one
            // message.
            if (MSG_POST* msg = holma_msg_auto_delay_chain_disable_high_input_pin_optimization(
                    ade_name(element->atom), static_cast<int>(std::min<long long>(fanout, INT_MAX)), threshold))
                m_msgr->add_msg(msg, element->atom, nullptr);
            break;
        }
    }
    GEN_PROFILE_BINS::close(bin);
}
