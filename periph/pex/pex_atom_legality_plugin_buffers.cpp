// The legality plug-ins' routines for input and output buffers and
// PSEUDO_DIFF_OUT primitives, and the register comparisons they share with
// the pad routine.
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_legality_rule.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_atom_legality_plugin.h"
#include "periph/pex/pex_atom_legality_plugin_netlist.h"
#include "periph/pex/pex_msg.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// Once-read switch of the PSEUDO_DIFF_OUT routine, per plug-in class (0 MZ,
// 1 KZ).
std::optional<bool> g_pexlp_skip_pseudo_diff[2];

} // namespace

// Empties both cached switches, so the next check_pseudo_diff_out of either plug-in class reads
// the configuration again. Without this, the value found by the first check stays in force for the
// rest of the process, whatever the configuration says later.
void pexlp_reset_pseudo_diff_switch()
{
    g_pexlp_skip_pseudo_diff[0].reset();
    g_pexlp_skip_pseudo_diff[1].reset();
}

// ---- registers -----------------------------------------------------------

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_register_sources(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b,
                                                           bool data_ports)
{
    // The two control ports have different numbers on the two kinds of register, so they are
    // looked up for a and b separately. With a flip-flop as a and another kind of register as b,
    // port 6 is compared with port 73 and port 30 with port 74.
    const auto controls = [](const KRB_ATOM_NODE* r) {
        return r->is_ff() ? std::pair<int, int>{6, 30} : std::pair<int, int>{73, 74};
    };
    const auto [a1, a2] = controls(a);
    const auto [b1, b2] = controls(b);
    std::vector<std::pair<int, int>> pairs;
    // Outside the Korvel plug-in data_ports has no effect and the four pairs are compared. The
    // Korvel plug-in drops 7 and 8 when data_ports is false. The order of the list is also the
    // order in which errors are reported.
    if (!m_korvel) pairs = {{7, 7}, {a1, b1}, {a2, b2}, {8, 8}};
    else if (data_ports) pairs = {{a1, b1}, {a2, b2}, {7, 7}, {8, 8}};
    else pairs = {{a1, b1}, {a2, b2}};
    bool answer = true;
    for (const auto& [pa, pb] : pairs) {
        const auto port_a = static_cast<DB_INPUT_PORT_TYPE>(pa);
        const auto port_b = static_cast<DB_INPUT_PORT_TYPE>(pb);
        const KRB_ATOM_ITERM* ta = pexlp_source_iterm(a, port_a);
        const KRB_ATOM_ITERM* tb = pexlp_source_iterm(b, port_b);
        const KRB_ATOM_NODE* sa = pexlp_source(a, port_a);
        const KRB_ATOM_NODE* sb = pexlp_source(b, port_b);
        // A port without a source atom on either side is skipped, so a driven port set against an
        // undriven one is no mismatch here.
        if (sa == nullptr || sb == nullptr) continue;
        // The source must be the same atom with the same polarity: one register taking a signal
        // directly and the other taking it inverted is a mismatch.
        if (sa->get_id() != sb->get_id() || ta->is_inverted() != tb->is_inverted()) {
            // The message names both atoms and both ports, so no single atom is attached as its
            // location.
            report(pex_make_error(12615, iport_name(a, port_a), atom_name(a), iport_name(b, port_b), atom_name(b)),
                   nullptr);
            answer = false;
        }
    }
    return answer;
}

// Compares the registers behind an output buffer, walking back from its data and output-enable
// inputs. The data side must be a DDIO output or a flip-flop in output-register mode; with
// anything else there, nothing is compared and the buffer passes.
bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_obuf_registers(KRB_ATOM_NODE* buffer)
{
    const KRB_ATOM_NODE* d = pexlp_source(buffer, PEXLP_IN_BUFFER);
    const KRB_ATOM_NODE* e = pexlp_source(buffer, PEXLP_IN_OE);
    if (is_boundary_port_atom(d) || is_boundary_port_atom(e)) return true;
    bool answer = true;
    if (d == nullptr || !(pexlp_is_ddio_out(d) || pexlp_is_ff_with_mode(d, PEXLP_MODE_OUTPUT_REG))) return true;
    // The answer is still true here, so a plain assignment loses nothing; the later comparisons
    // have to combine with it.
    if (pexlp_is_ff_with_mode(e, PEXLP_MODE_OE_REG)) answer = check_register_sources(d, e, true);
    if (pexlp_is_ddio_out(d)) {
        const KRB_ATOM_NODE* a = pexlp_source(d, PEXLP_IN_DDIO_OUT_HI);
        const KRB_ATOM_NODE* b = pexlp_source(d, PEXLP_IN_DDIO_OUT_LO);
        // A DDIO output fed by two more DDIO outputs forms a two-stage tree, and its first-stage
        // registers a and b must agree. If only one of the two inputs comes from a DDIO output,
        // the first stage is not compared.
        if (a != nullptr && b != nullptr && pexlp_is_ddio_out(a) && pexlp_is_ddio_out(b)) {
            answer = check_register_sources(a, b, true) && answer;
            const KRB_ATOM_NODE* c = pexlp_source(e, PEXLP_IN_REG_DATA);
            // When the output-enable register is fed by a DDIO output as well, that one must agree
            // with both data halves. With the three ports driven, a port on which only b differs
            // gives two errors, one from a against b and one from b against c.
            if (e != nullptr && c != nullptr && pexlp_is_ddio_out(c)) {
                answer = check_register_sources(a, c, true) && answer;
                answer = check_register_sources(b, c, true) && answer;
            }
        }
    }
    return answer;
}

// Compares the registers of a two-stage DDIO input: r, fed by the buffer, and f1 and f2, fed by
// the high and low outputs of r. The walk follows the first fanout at each step, and a chain of
// any other shape passes without a comparison.
bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_ibuf_registers(KRB_ATOM_NODE* buffer)
{
    const KRB_ATOM_NODE* r = pexlp_first_fanout_atom(buffer, PEXLP_OUT_BUFFER);
    if (r == nullptr || is_boundary_port_atom(r) || !pexlp_is_ddio_in(r)) return true;
    const KRB_ATOM_NODE* f1 = pexlp_first_fanout_atom(r, PEXLP_OUT_DDIO_IN_HI);
    const KRB_ATOM_NODE* f2 = pexlp_first_fanout_atom(r, PEXLP_OUT_DDIO_IN_LO);
    if (f1 == nullptr || f2 == nullptr || !pexlp_is_ddio_in(f1) || !pexlp_is_ddio_in(f2)) return true;
    const bool pair = check_register_sources(f1, f2, true);
    // Between the stages the data_ports argument is false, so the Korvel plug-in, the one that
    // calls this, compares just the two control ports. The call stands before pair so that its
    // errors are reported even when the first comparison failed.
    return check_register_sources(f1, r, false) && pair;
}

// ---- buffers -------------------------------------------------------------

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_termination_sources(HEP_ATOM_LEGALITY* legality,
                                                              const KRB_ATOM_NODE* buffer, bool output_buffer)
{
    bool answer = true;
    // Both buses are checked on the strength of the series bus alone: once it has a source, the
    // parallel bus goes through its rule too. A buffer whose series bus has no source skips both
    // rules.
    if (pexlp_source_oterm(buffer, PEXLP_IN_SERIES_BUS) != nullptr) {
        HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE series(PEXLP_IN_SERIES_BUS, 0, 0);
        series.add_legal_source(PEXLP_BASIC_TERMINATION, static_cast<DB_OUTPUT_PORT_TYPE>(8142), 0, 0xFFFF);
        series.process(legality, buffer);
        answer = legality->is_legal() && answer;
        HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE parallel(PEXLP_IN_PARALLEL_BUS, 0, 0);
        parallel.add_legal_source(PEXLP_BASIC_TERMINATION, static_cast<DB_OUTPUT_PORT_TYPE>(8141), 0, 0xFFFF);
        parallel.process(legality, buffer);
        answer = legality->is_legal() && answer;
    }
    if (pexlp_source_oterm(buffer, PEXLP_IN_TERM_CTRL) != nullptr) {
        HEP_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE control(PEXLP_IN_TERM_CTRL, 0, 8);
        control.add_legal_source(KRB_ATOM_BASIC_TYPE_IO_12_LANE, static_cast<DB_OUTPUT_PORT_TYPE>(12616), 0, 0xFFFF);
        // An output buffer may also take its termination control from two outputs of the bridge
        // atom, 4577 and 4578. For an input buffer the 12-lane I/O atom is the one source listed.
        if (output_buffer) {
            control.add_legal_source(PEXLP_BASIC_TERM_BRIDGE, static_cast<DB_OUTPUT_PORT_TYPE>(4577), 0, 0xFFFF);
            control.add_legal_source(PEXLP_BASIC_TERM_BRIDGE, static_cast<DB_OUTPUT_PORT_TYPE>(4578), 0, 0xFFFF);
        }
        control.process(legality, buffer);
    }
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_io_ibuf(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* buffer)
{
    if (buffer->get_atom_type() != m_types.ibuf && buffer->get_atom_type() != m_types.other_ibuf)
        internal_error(m_types.ibuf_text, __LINE__);
    const KRB_ATOM_NODE* sp = pexlp_source(buffer, PEXLP_IN_DATA);
    const KRB_ATOM_NODE* sn = pexlp_source(buffer, PEXLP_IN_NDATA);
    // A boundary port on either input ends the check as legal before anything is reported, because
    // the pad tests below would otherwise reject it as a source that is not a pad.
    if (is_boundary_port_atom(sp) || is_boundary_port_atom(sn)) return true;
    bool answer = true;
    if (sp == nullptr || !sp->is_io_pad()) {
        report(pex_make_error(12406, iport_name(buffer, PEXLP_IN_DATA), atom_name(buffer)), buffer);
        answer = false;
    }
    // The complement input may be left open, as on a single-ended buffer, but once used it must
    // come from a pad. A constant there is an error too; it needs its own test because a tied
    // input need not have a source atom.
    if ((sn != nullptr && !sn->is_io_pad()) || pexlp_tied(buffer, PEXLP_IN_NDATA)) {
        report(pex_make_error(12406, iport_name(buffer, PEXLP_IN_NDATA), atom_name(buffer)), buffer);
        answer = false;
    }
    int registers = 0;
    // Counts the flip-flops in input-register mode that take the buffer's output on their data
    // port. One is allowed and two are an error; fanouts of any other kind do not count.
    for (const KRB_ATOM_ITERM* fanout : pexlp_fanouts(buffer, PEXLP_OUT_BUFFER))
        if (fanout->is_used_as(PEXLP_IN_REG_DATA) && pexlp_is_ff_with_mode(fanout->get_node(), PEXLP_MODE_INPUT_REG))
            ++registers;
    if (registers > 1) {
        report(pex_make_error(12408, atom_name(buffer), std::string("I/O Input FF"), 1), buffer);
        answer = false;
    }
    if (m_korvel) answer = check_ibuf_registers(buffer) && answer;
    // The differential check needs a source on both inputs and is left out when either pad has no
    // I/O standard set for it to compare.
    if (sp != nullptr && sn != nullptr && !is_none_standard_pad(sp) && !is_none_standard_pad(sn))
        answer = m_hep_atom_io->check_legality_for_true_diff(buffer, true) && answer;
    answer = check_termination_sources(legality, buffer, false) && answer;
    return answer;
}

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_io_obuf(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* buffer)
{
    if (buffer->get_atom_type() != m_types.obuf && buffer->get_atom_type() != m_types.other_obuf)
        internal_error(m_types.obuf_text, __LINE__);
    const KRB_ATOM_NODE* pt = pexlp_first_fanout_atom(buffer, PEXLP_OUT_BUFFER);
    const KRB_ATOM_NODE* pc = pexlp_first_fanout_atom(buffer, PEXLP_OUT_NBUFFER);
    if (is_boundary_port_atom(pt) || is_boundary_port_atom(pc)) return true;
    bool answer = true;
    if (pt == nullptr || !pt->is_io_pad()) {
        report(pex_make_error(12406, oport_name(buffer, PEXLP_OUT_BUFFER), atom_name(buffer)), buffer);
        answer = false;
    } else if (pt->is_bidir()) {
        // A buffer that drives a bidirectional pad may not use its complement output. The
        // output-enable test below runs only when that output is free.
        if (pexlp_oport_connected(buffer, PEXLP_OUT_NBUFFER)) {
            report(pex_make_error(12608, atom_name(pt)), buffer);
            answer = false;
        } else {
            const KRB_ATOM_ITERM* oe = buffer->get_input_term_by_type(PEXLP_IN_OE);
            bool warn = oe == nullptr;
            if (oe != nullptr && pexlp_source_oterm(buffer, PEXLP_IN_OE) == nullptr) {
                bool tied_on = false;
                // An enable input without a source is accepted in one case: it is tied to a
                // constant and the buffer's tied-on attribute reads true. A constant without that
                // attribute still gives the warning, as does a missing enable terminal.
                warn = !(oe->is_vcc_or_gnd() && hep_lof_get_bool_data(buffer, PEXLP_ATTR_OE_TIED, &tied_on) && tied_on);
            }
            if (warn) {
                // Posted directly instead of through report(), which hands over errors; the answer
                // is left alone, so the buffer stays legal.
                MSG_POST* warning = pex_make_msg(12620, iport_name(buffer, PEXLP_IN_OE), atom_name(buffer));
                krb_add_msg_location(warning, buffer, false);
                pex_post_message(warning);
            }
        }
    }
    const KRB_ATOM_OTERM* out = buffer->get_output_term_by_type(PEXLP_OUT_BUFFER);
    // The pad test above looked at the first fanout alone, so the count must be tested as well: a
    // buffer driving a pad and one more atom passes that test and is caught here.
    if (out != nullptr && out->get_number_of_fanout(PEXLP_TRAVERSE) > 1) {
        report(pex_make_error(12407, oport_name(buffer, PEXLP_OUT_BUFFER), atom_name(buffer),
                              out->get_number_of_fanout(PEXLP_TRAVERSE)),
               buffer);
        answer = false;
    }
    // Unlike the true output, the complement output may be unconnected; a missing fanout is no
    // error.
    if (pc != nullptr && !pc->is_io_pad()) {
        report(pex_make_error(12406, oport_name(buffer, PEXLP_OUT_NBUFFER), atom_name(buffer)), buffer);
        answer = false;
    }
    const KRB_ATOM_OTERM* nout = buffer->get_output_term_by_type(PEXLP_OUT_NBUFFER);
    if (nout != nullptr && nout->get_number_of_fanout(PEXLP_TRAVERSE) > 1) {
        report(pex_make_error(12407, oport_name(buffer, PEXLP_OUT_NBUFFER), atom_name(buffer),
                              nout->get_number_of_fanout(PEXLP_TRAVERSE)),
               buffer);
        answer = false;
    }
    answer = check_obuf_registers(buffer) && answer;
    if (pt != nullptr && pc != nullptr && !is_none_standard_pad(pt) && !is_none_standard_pad(pc))
        answer = m_hep_atom_io->check_legality_for_true_diff(buffer, true) && answer;
    answer = check_termination_sources(legality, buffer, true) && answer;
    return answer;
}

// ---- PSEUDO_DIFF_OUT -------------------------------------------------------

bool PEX_ATOM_LEGALITY_PLUGIN_BASE::check_pseudo_diff_out(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* d)
{
    if (d->get_atom_type() != m_types.pseudo_diff_out) internal_error(m_types.pseudo_diff_out_text, __LINE__);
    std::optional<bool>& skip = g_pexlp_skip_pseudo_diff[m_korvel ? 1 : 0];
    // Read on the first check of this plug-in class and kept until pexlp_reset_pseudo_diff_switch
    // empties it. The atom type is asserted before this, so a wrong type is an internal error even
    // with the check switched off.
    if (!skip) skip = cfg_is_on("hep_map_skip_pseudo_diff_check", false);
    if (*skip) return true;

    const KRB_ATOM_ITERM* fo = pexlp_first_fanout(d, PEXLP_OUT_BUFFER);
    const KRB_ATOM_ITERM* fn = pexlp_first_fanout(d, PEXLP_OUT_NBUFFER);
    KRB_ATOM_NODE* op = fo == nullptr ? nullptr : fo->get_node();
    KRB_ATOM_NODE* on = fn == nullptr ? nullptr : fn->get_node();
    const KRB_ATOM_ITERM* gp = pexlp_first_fanout(d, PEXLP_OUT_PDO_OE);
    const KRB_ATOM_ITERM* gn = pexlp_first_fanout(d, PEXLP_OUT_PDO_NOE);
    if (is_boundary_port_atom(op) || is_boundary_port_atom(on) || (gp != nullptr && is_boundary_port_atom(gp->get_node())) ||
        (gn != nullptr && is_boundary_port_atom(gn->get_node())) ||
        is_boundary_port_atom(pexlp_source(d, PEXLP_IN_PDO_OE)))
        return true;

    bool answer = true;
    // Each data output must drive exactly one atom, an output buffer, on its data input. The order
    // of the tests matters: f may be null, but then o is null too and the condition ends before f
    // is used.
    const auto check_side = [&](const KRB_ATOM_NODE* o, const KRB_ATOM_ITERM* f, DB_OUTPUT_PORT_TYPE port) {
        const KRB_ATOM_OTERM* out = d->get_output_term_by_type(port);
        const bool many = out != nullptr && out->get_number_of_fanout(PEXLP_TRAVERSE) > 1;
        if (o == nullptr || !o->is_io_obuf() || !f->is_used_as(PEXLP_IN_BUFFER) || many) {
            report(pex_make_error(12413, atom_name(d), oport_name(d, port)), d);
            answer = false;
        }
    };
    check_side(op, fo, PEXLP_OUT_BUFFER);
    check_side(on, fn, PEXLP_OUT_NBUFFER);

    const bool oe_driven = pexlp_source_oterm(d, PEXLP_IN_PDO_OE) != nullptr;
    const auto check_oe = [&](const KRB_ATOM_NODE* o, const KRB_ATOM_ITERM* g, DB_OUTPUT_PORT_TYPE port) {
        // The enable outputs matter only when the primitive's own enable input has a source. A
        // missing buffer was already reported by check_side and is not reported again.
        if (o == nullptr || !oe_driven) return;
        const bool same = g != nullptr && g->get_node() != nullptr &&
                          std::equal(g->get_node()->get_string_hpath().begin(), g->get_node()->get_string_hpath().end(),
                                     o->get_string_hpath().begin(), o->get_string_hpath().end(),
                                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }) &&
                          g->is_used_as(PEXLP_IN_OE);
        // Data and enable must arrive at the same buffer: the first fanout of the enable output
        // has to be the OE input of the buffer that the matching data output drives.
        if (!same) {
            report(pex_make_error(12414, oport_name(d, port), atom_name(d), std::string("OE"), atom_name(o)), d);
            answer = false;
        }
    };
    check_oe(op, gp, PEXLP_OUT_PDO_OE);
    check_oe(on, gn, PEXLP_OUT_PDO_NOE);

    const auto pad_of = [&](const KRB_ATOM_NODE* o) -> KRB_ATOM_NODE* {
        if (o == nullptr || !o->is_io_obuf()) return nullptr;
        // Each half drives its own single-ended buffer, so that buffer's complement output must be
        // free. The error does not stop the walk; the pad is still returned for the checks that
        // follow.
        if (pexlp_oport_connected(o, PEXLP_OUT_NBUFFER)) {
            report(pex_make_error(12415, atom_name(d), atom_name(o), oport_name(o, PEXLP_OUT_NBUFFER)), d);
            answer = false;
        }
        return pexlp_first_fanout_atom(o, PEXLP_OUT_BUFFER);
    };
    KRB_ATOM_NODE* pp = pad_of(op);
    KRB_ATOM_NODE* pn = pad_of(on);

    // Both halves must reach the same complement pin through either path.
    bool complement_error = false;
    // A bidirectional true pad may also feed a differential input buffer. If it does, the pad on
    // that buffer's complement input must be pn, the pad reached through the other output buffer;
    // otherwise input and output would pair different pins.
    if (pp != nullptr && pp->is_io_pad() && pp->is_bidir()) {
        const KRB_ATOM_ITERM* f = pexlp_first_fanout(pp, PEXLP_OUT_PAD);
        if (f != nullptr && f->is_used_as(PEXLP_IN_DATA) && f->get_node()->is_io_ibuf()) {
            const KRB_ATOM_NODE* other = pexlp_source(f->get_node(), PEXLP_IN_NDATA);
            if (other != nullptr && other != pn) {
                report(pex_make_error(12416, atom_name(pp)), d);
                answer = false;
                complement_error = true;
            }
        }
    }
    // The same test from the complement pad, whose input buffer must take its true input from pp.
    // It is skipped after an error on the first path so that one wrong pairing is not reported
    // twice.
    if (!complement_error && pn != nullptr && pn->is_io_pad() && pn->is_bidir()) {
        const KRB_ATOM_ITERM* f = pexlp_first_fanout(pn, PEXLP_OUT_PAD);
        if (f != nullptr && f->is_used_as(PEXLP_IN_NDATA) && f->get_node()->is_io_ibuf()) {
            const KRB_ATOM_NODE* ib = f->get_node();
            const KRB_ATOM_ITERM* true_in = pexlp_source_iterm(ib, PEXLP_IN_DATA);
            if (true_in != nullptr && !true_in->is_vcc_or_gnd()) {
                const KRB_ATOM_NODE* other = pexlp_source(ib, PEXLP_IN_DATA);
                if (other != nullptr && other != pp) {
                    report(pex_make_error(12416, atom_name(pn)), d);
                    answer = false;
                }
            }
        }
    }

    // Feedthrough mode: the rules' outcomes and the two connectivity
    // messages make the primitive illegal like every other error here.
    const KRB_ATOM_NODE* f = HEP_ATOM_UTIL::get_atom_via_atom_iterm(d, PEXLP_IN_DATA, 0, false, nullptr, PEXLP_TRAVERSE);
    bool feedthrough = false;
    hep_lof_get_bool_data(d, PEXLP_ATTR_FEEDTHROUGH, &feedthrough);
    const char* feedthrough_text = "Pseudo Differential Feedthrough";
    // The attribute and the data source must agree. A 12-lane source without feedthrough and
    // feedthrough without a 12-lane source are both errors; with both present the feedthrough
    // rules run, and with neither the extra inputs must be unconnected.
    if (f != nullptr && f->is_io_12_lane()) {
        if (!feedthrough) {
            report(pex_make_error(12604, std::string(feedthrough_text), atom_name(d), std::string("true")), d);
            answer = false;
        } else {
            HEP_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE driven(PEXLP_IN_NDATA, 0, 0, 0xFFFF);
            driven.process(legality, d);
            answer = legality->is_legal() && answer;
            const auto same_state = [&](DB_INPUT_PORT_TYPE a, DB_INPUT_PORT_TYPE b) {
                // Ports of the two halves go in pairs: both connected or both open is fine, while
                // one connected and the other open is an error.
                if (pexlp_connected(d, a) == pexlp_connected(d, b)) return;
                report(pex_make_error(12603, iport_name(d, a), iport_name(d, b), atom_name(d)), d);
                answer = false;
            };
            same_state(PEXLP_IN_PDO_OE, PEXLP_IN_PDO_3635);
            same_state(PEXLP_IN_TERM_CTRL, PEXLP_IN_PDO_3634);
            HEP_ATOM_IPORTS_MUST_BE_DRIVEN_BY_COMMON_SOURCE_LEGALITY_RULE common;
            // The three pairs of inputs are handed to one rule together, so that they are held to
            // one common source rather than compared pair by pair.
            for (DB_INPUT_PORT_TYPE port : {PEXLP_IN_DATA, PEXLP_IN_NDATA, PEXLP_IN_PDO_OE, PEXLP_IN_PDO_3635,
                                            PEXLP_IN_TERM_CTRL, PEXLP_IN_PDO_3634})
                common.add_port_type_to_check(port, true);
            common.process(legality, d);
            answer = legality->is_legal() && answer;
        }
    } else if (feedthrough) {
        report(pex_make_error(12604, std::string(feedthrough_text), atom_name(d), std::string("false")), d);
        answer = false;
    } else {
        // Outside feedthrough mode the second half's inputs have no use, so a connection on any of
        // the three makes the primitive illegal.
        for (DB_INPUT_PORT_TYPE port : {PEXLP_IN_NDATA, PEXLP_IN_PDO_3635, PEXLP_IN_PDO_3634}) {
            HEP_ATOM_IPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE unconnected(port, 0, 0, 0xFFFF);
            unconnected.process(legality, d);
            answer = legality->is_legal() && answer;
        }
    }

    // Comes last because it needs the pads found through both buffers. It is left out when either
    // pad is missing, is a boundary port or has no I/O standard set.
    if (pp != nullptr && pn != nullptr && !is_boundary_port_atom(pp) && !is_boundary_port_atom(pn) &&
        !is_none_standard_pad(pp) && !is_none_standard_pad(pn))
        answer = m_hep_atom_io->check_legality_for_pseudo_diff_out(d, true) && answer;
    return answer;
}
