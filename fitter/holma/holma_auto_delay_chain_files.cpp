// The optimiser's text files for the engineers who tune it: the model
// after the groups are built, the slacks around each search, the trace of
// the searches and the atom dump. All are written in the working folder
// through the atomic writer, and only when their switches ask for them.
#include "fitter/holma/holma_auto_delay_chain_op.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_path.h"

#include <cstdio>

namespace {

// Shared by trace_optimization and dump_optimization_timing_info_for_opt_element, which interleave
// their text in this one file. Both open it with true as the second argument, where the two full
// dumps pass false; keep the two trace writers alike.
const char* const ADC_TRACE_FILE = "holma_optimization_timing_info_for_opt_element.out";

// Gives an empty string when the atom or its instance name is null, so callers can print without
// checking. The result is a temporary: its c_str() lasts to the end of the calling fprintf
// statement and must not be stored.
std::string adf_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

// -1 marks a null atom; together with adf_name, a missing atom prints as an empty name followed by
// (-1).
int adf_id(const KRB_ATOM_NODE* atom) { return atom != nullptr ? atom->get_id() : -1; }

const char* adc_kind_name(int kind) { return holma_delay_chain_type_name(static_cast<std::uint32_t>(kind)); }

// Both full dumps call this last for an element, so their settings blocks stay line for line alike
// and can be compared before and after a search.
void adc_write_settings(std::FILE* f, const OPTIMIZATION_ELEMENT* e)
{
    std::fprintf(f, "\t\t\tinitial_setting:%d\n", e->initial_setting);
    std::fprintf(f, "\t\t\tcurrent_best_setting:%d\n", e->current_best_setting);
    std::fprintf(f, "\t\t\ttmp_setting:%d\n", e->tmp_setting);
    std::fprintf(f, "\t\t\tmin_setting:%d\n", e->min_setting);
    std::fprintf(f, "\t\t\tmax_setting:%d\n", e->max_setting);
}

// The two dump files print a group's four scores alike, apart from the
// separator after each name.
void adc_write_group_scores(std::FILE* f, const OPTIMIZATION_GROUP& g, const char* sep)
{
    // The separator carries its own spacing: a score of -120 prints as
    // "current_best_score1_wc_slack:-120" with ":" and as "current_best_score1_wc_slack: -120"
    // with ": ". The empty line at the end closes the group's block in either file.
    std::fprintf(f, "\t\tOptimization Group Data:\n");
    std::fprintf(f, "\t\t\tcurrent_best_score1_wc_slack%s%d\n", sep, g.current_best_score1_wc_slack);
    std::fprintf(f, "\t\t\tcurrent_best_score2_sum_of_wc_slack%s%d\n", sep, g.current_best_score2_sum_of_wc_slack);
    std::fprintf(f, "\t\t\ttmp_score1_wc_slack%s%d\n", sep, g.tmp_score1_wc_slack);
    std::fprintf(f, "\t\t\ttmp_score2_sum_of_wc_slack%s%d\n", sep, g.tmp_score2_sum_of_wc_slack);
    std::fprintf(f, "\n");
}

} // namespace

// Writes one section per container, in the order DQ/DQS groups, groups, elements, edge slacks and,
// when m_set_t9_oe is on, the two atom sets. It only reads the optimiser's state, so it can be
// called without changing a result.
void HOLMA_AUTO_DELAY_CHAIN_OP::dump_optimization_info()
{
    std::FILE* f = fio_fopen_atomically("holma_opt_elements_info.out", false);
    // A file that cannot be opened ends the dump silently; the optimiser carries on without it.
    if (f == nullptr) return;
    std::fprintf(f, "\n\n");
    std::fprintf(f, "VEC_OF_DQ_DQS_OPTIMIZATION_GROUP:\n");
    // The number is the position in the container, starting at 0, and it restarts for each
    // section. Group and element numbers therefore match those in the timing dump as long as the
    // containers have not changed between the two calls.
    int n = 0;
    for (const auto& d : m_dq_dqs_optimization_groups) {
        std::fprintf(f, "\tDQ DQS Optimization Group #%d\n", n++);
        for (const OPTIMIZATION_GROUP* g : d->dq_groups) {
            // The first element stands for the whole group. An empty group passes null atoms and
            // type -1, so it still gets a line, with an empty name and id -1.
            const OPTIMIZATION_ELEMENT* e = g->optimization_elements.empty() ? nullptr : g->optimization_elements.front();
            std::fprintf(f, "\t\tDQ atom: %s (%d) - ", adf_name(e ? e->atom : nullptr).c_str(), adf_id(e ? e->atom : nullptr));
            std::fprintf(f, "%s\n", get_opt_element_group_type_string(e ? e->optimization_element_group_type : -1));
        }
        for (const OPTIMIZATION_GROUP* g : d->dqs_groups) {
            const OPTIMIZATION_ELEMENT* e = g->optimization_elements.empty() ? nullptr : g->optimization_elements.front();
            std::fprintf(f, "\t\tDQS atom: %s (%d)\n", adf_name(e ? e->atom : nullptr).c_str(), adf_id(e ? e->atom : nullptr));
        }
    }
    std::fprintf(f, "\n\n");
    std::fprintf(f, "VEC_OF_OPTIMIZATION_GROUP:\n");
    n = 0;
    for (const auto& g : m_optimization_groups) {
        std::fprintf(f, "\tOptimization Group #%d - Is DQ_DQS: ", n++);
        std::fprintf(f, "%s", g->is_dq_dqs ? "YES" : "NO");
        // Finishes the line begun with the group number, so both texts must keep their newline.
        std::fprintf(f, "%s", g->is_high_fanout_input_pin ? " - Is high fanout input pin: YES\n"
                                                          : " - Is high fanout input pin: NO\n");
        // The group type is read from the first element only, and front() needs a non-empty list.
        // A group without elements goes straight to its scores.
        if (!g->optimization_elements.empty()) {
            std::fprintf(f, "\t\tOpt Element Group Type: %s\n",
                         get_opt_element_group_type_string(g->optimization_elements.front()->optimization_element_group_type));
            for (const OPTIMIZATION_ELEMENT* e : g->optimization_elements) {
                std::fprintf(f, "\t\tOpt Element Atom Id Name (Id): %s (%d) - ", adf_name(e->atom).c_str(), adf_id(e->atom));
                std::fprintf(f, "Opt Element Type %s - Edge Type:%s\n", adc_kind_name(e->kind),
                             get_opt_element_edge_type_string(e->edge_type));
            }
        }
        adc_write_group_scores(f, *g, ":");
    }
    std::fprintf(f, "\n\n");
    std::fprintf(f, "VEC_OF_OPTIMIZATION_ELEMENT:\n");
    n = 0;
    for (const auto& e : m_optimization_elements) {
        std::fprintf(f, "\tOptimization Element #%d\n", n++);
        std::fprintf(f, "\t\tOpt Element Element Type:%s\n", adc_kind_name(e->kind));
        std::fprintf(f, "\t\tOpt Element Group Type: %s\n", get_opt_element_group_type_string(e->optimization_element_group_type));
        std::fprintf(f, "\t\tAtom Identifier Name (Id): %s (%d)\n", adf_name(e->atom).c_str(), adf_id(e->atom));
        // The cast makes the size match %u, as size_t may be wider than unsigned int.
        std::fprintf(f, "\t\tOptimization Element Pos Edge Ids (Num. of Edges = %u):\n", static_cast<unsigned>(e->pos_edges.size()));
        for (const ROZ_EDGE_SLACK_INFO* r : e->pos_edges) std::fprintf(f, "\t\t\t%d\n", r->edge_id);
        std::fprintf(f, "\t\tOptimization Element Neg Edge Ids (Num. of Edges = %u):\n", static_cast<unsigned>(e->neg_edges.size()));
        for (const ROZ_EDGE_SLACK_INFO* r : e->neg_edges) std::fprintf(f, "\t\t\t%d\n", r->edge_id);
        std::fprintf(f, "\t\tOptimization Element Data:\n");
        // Index 0 is the setup side and index 1 the hold side, the same order as slack[0] and
        // slack[1] of an edge; the timing dump labels them tsu and th.
        std::fprintf(f, "\t\t\twc_slack[0]:%d\n", e->wc_slack[0]);
        std::fprintf(f, "\t\t\twc_slack[1]:%d\n", e->wc_slack[1]);
        adc_write_settings(f, e.get());
    }
    std::fprintf(f, "\n\n");
    std::fprintf(f, "VEC_OF_ROZ_EDGE_SLACK_INFO:\n");
    for (const auto& r : m_slack_infos) {
        std::fprintf(f, "\tROZ Edge ID: #%d\n", r->edge_id);
        std::fprintf(f, "\t\tOpt Element Group Type: %s\n", get_opt_element_group_type_string(r->group_type));
        std::fprintf(f, "\t\tOptimization Elements Types:\n");
        // Each link is a pair whose first member is the element; the second member is not printed.
        for (const auto& link : r->opt_elements) std::fprintf(f, "\t\t\t%s\n", adc_kind_name(link.first->kind));
        std::fprintf(f, "\t\tROZ Edge Slack Info Data:\n");
        // Only the corners in use are printed. Slots past m_num_timing_corners were filled with
        // HOLMA_UNSET_SLACK by the record's constructor and would only add noise.
        for (int c = 0; c < m_num_timing_corners; ++c) {
            std::fprintf(f, "\t\t\t");
            std::fprintf(f, "Setup(slack[0][%d]):%d", c, r->slack[0][c]);
            std::fprintf(f, "\t");
            std::fprintf(f, "\t\t\t");
            std::fprintf(f, "Hold(slack[1][%d]):%d", c, r->slack[1][c]);
            std::fprintf(f, "\n");
        }
    }
    // The first set holds the atoms that were reached through the optimisation groups, the second
    // those without valid slacks; an atom's place tells the reader whether timing could guide its
    // setting.
    if (m_set_t9_oe) {
        std::fprintf(f, "\n\n");
        std::fprintf(f, "SET_OF_ATOMS_WITH_OE_OFFSET that are found from the optimzation groups (i.e. with valid slacks):\n");
        for (const KRB_ATOM_NODE* a : m_oe_offset_atoms)
            std::fprintf(f, "\t\tAtom Identifier Name (Id): %s (%d)\n", adf_name(a).c_str(), adf_id(a));
        std::fprintf(f, "\n\n");
        std::fprintf(f, "SET_OF_ATOMS_WITH_OE_OFFSET that does not have timing constraints (i.e. without valid slacks):\n");
        for (const KRB_ATOM_NODE* a : m_unconstrained_oe_offset_atoms)
            std::fprintf(f, "\t\tAtom Identifier Name (Id): %s (%d)\n", adf_name(a).c_str(), adf_id(a));
    }
    // Buffered output can fail as late as the close, so the result is checked here. A failure
    // leaves only a debug message and does not reach the caller.
    if (std::fclose(f) != 0) holma_debug_printf("Could not write holma_opt_elements_info.out");
}

// The name becomes part of the file name, so each stage of a search needs its own: "before" gives
// holma_opt_elements_timing_info_before.out, and using the same name again targets the same file.
void HOLMA_AUTO_DELAY_CHAIN_OP::dump_optimization_timing_info(const std::string& name)
{
    const std::string file = "holma_opt_elements_timing_info_" + name + ".out";
    std::FILE* f = fio_fopen_atomically(file, false);
    if (f == nullptr) return;
    std::fprintf(f, "\n\n");
    std::fprintf(f, "VEC_OF_OPTIMIZATION_GROUP:\n");
    int n = 0;
    for (const auto& g : m_optimization_groups) {
        std::fprintf(f, "\tOptimization Group #%d\n", n++);
        adc_write_group_scores(f, *g, ": ");
    }
    std::fprintf(f, "\n\n");
    std::fprintf(f, "VEC_OF_OPTIMIZATION_ELEMENT:\n");
    n = 0;
    // Prints one line per edge: the setup slacks of all corners in use, then their hold slacks.
    // Corners appear by name here, not by index as in the other dump. The lambda captures the
    // stream by reference and so must run before the fclose below.
    auto edge_lines = [&](const std::vector<ROZ_EDGE_SLACK_INFO*>& list) {
        for (const ROZ_EDGE_SLACK_INFO* r : list) {
            std::fprintf(f, "\t\t\t%d - slack: ", r->edge_id);
            for (int c = 0; c < m_num_timing_corners; ++c)
                std::fprintf(f, "slack[tsu][%s]):%d ", HEP_DELAY_CHAIN_UTIL::get_timing_mondel_type_string(m_timing_corners[c]),
                             r->slack[0][c]);
            for (int c = 0; c < m_num_timing_corners; ++c)
                std::fprintf(f, "slack[th][%s]):%d ", HEP_DELAY_CHAIN_UTIL::get_timing_mondel_type_string(m_timing_corners[c]),
                             r->slack[1][c]);
            std::fprintf(f, "\n");
        }
    };
    for (const auto& e : m_optimization_elements) {
        std::fprintf(f, "\tOptimization Element #%d\n", n++);
        std::fprintf(f, "\t\tOpt Element Element Type:%s\n", adc_kind_name(e->kind));
        std::fprintf(f, "\t\tOpt Element Group Type: %s\n", get_opt_element_group_type_string(e->optimization_element_group_type));
        std::fprintf(f, "\t\tAtom Identifier Name (Id): %s (%d)\n", adf_name(e->atom).c_str(), adf_id(e->atom));
        std::fprintf(f, "\t\tOptimization Element Pos Edge Ids:\n");
        edge_lines(e->pos_edges);
        std::fprintf(f, "\t\tOptimization Element Neg Edge Ids:\n");
        edge_lines(e->neg_edges);
        std::fprintf(f, "\t\tOptimization Element Data:\n");
        std::fprintf(f, "\t\t\twc_slack[tsu]:%d\n", e->wc_slack[0]);
        std::fprintf(f, "\t\t\twc_slack[th]:%d\n", e->wc_slack[1]);
        adc_write_settings(f, e.get());
    }
    if (std::fclose(f) != 0) holma_debug_printf("Could not write %s", file.c_str());
}

// Does nothing unless m_verbose_optimizations is set. The text goes out through fputs, so percent
// signs in it are literal and no newline is added; callers end their own lines.
void HOLMA_AUTO_DELAY_CHAIN_OP::trace_optimization(const char* text)
{
    if (!m_verbose_optimizations) return;
    // The stream is opened and closed within each call, so no handle is held between calls and the
    // element trace can open the same file next.
    std::FILE* f = fio_fopen_atomically(ADC_TRACE_FILE, true);
    if (f == nullptr) return;
    std::fputs(text, f);
    std::fclose(f);
}

// Adds one line with the element's worst slacks and the setting being tried. The switch is tested
// before the element is touched; with tracing on, the element must not be null, though its atom
// may be.
void HOLMA_AUTO_DELAY_CHAIN_OP::dump_optimization_timing_info_for_opt_element(const OPTIMIZATION_ELEMENT* element)
{
    if (!m_verbose_optimizations) return;
    std::FILE* f = fio_fopen_atomically(ADC_TRACE_FILE, true);
    if (f == nullptr) return;
    std::fprintf(f, "Opt Element Element Type:%s ", adc_kind_name(element->kind));
    std::fprintf(f, "Atom Name (Id): %s (%d) -- ", adf_name(element->atom).c_str(), adf_id(element->atom));
    std::fprintf(f, "twc_slack[tsu]:%d ", element->wc_slack[0]);
    std::fprintf(f, "twc_slack[th]:%d ", element->wc_slack[1]);
    std::fprintf(f, "tmp_setting:%d\n", element->tmp_setting);
    std::fclose(f);
}

// Returns true whatever the dumper does, so the result says nothing about whether a file was
// written. It has no switch of its own; the caller decides when to run it.
bool HOLMA_AUTO_DELAY_CHAIN_OP::dump_atoms()
{
    CMP_FACADE* cmp = m_env->get_cmp();
    // The project name gives the file its stem: project "top" writes top.dly, and without a facade
    // the file is delay_chains.dly.
    const std::string project = cmp != nullptr ? cmp->get_project_name() : std::string("delay_chains");
    HEP_ATOM_DUMPER dumper(m_env->get_chip_db_entry());
    dumper.dump_current_atom_netlist(FIO_PATH(project + ".dly"), true);
    return true;
}
