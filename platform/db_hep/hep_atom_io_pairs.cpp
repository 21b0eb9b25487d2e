// Differential pairs of the I/O atom utility: recorded pairs, the search
// for the other pad of a pair through the netlist, the pads it makes when
// one is missing, and the pair checks of the legality plug-ins.
#include "db_hep/hep_atom_io.h"

#include "db_hep/hep_atom_legality.h"
#include "db_hep/hep_atom_legality_rule.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_values.h"
#include "db_krb_atom/krb_hier.h"
#include "koj_lof/lof_interface.h"
#include "kfm_msg/msg.h"

namespace {

// Returns the driver whatever its type, so callers must test is_io_pad themselves. An absent or
// unconnected terminal gives null; the atom itself must not be null.
KRB_ATOM_NODE* hep_pairs_source_atom(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
{
    const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port);
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    return source != nullptr ? source->get_node() : nullptr;
}

// The first load atom of the output that is a pad (or, with `obuf`, an
// output buffer reading it on its data input 9).
KRB_ATOM_NODE* hep_pairs_load(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, bool obuf)
{
    const KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(port);
    if (oterm == nullptr) return nullptr;
    for (const KRB_ATOM_ITERM* load : oterm->fanout()) {
        KRB_ATOM_NODE* node = load->get_node();
        // In buffer mode the load must arrive on DB_BUFFER_IN. An output buffer that reads this
        // signal on another input, such as its output enable, is passed over.
        if (obuf ? node->is_io_obuf() && load->get_port_type() == DB_BUFFER_IN : node->is_io_pad()) return node;
    }
    return nullptr;
}

// The recorded partner, when it still names `pad` back.
KRB_ATOM_NODE* hep_pairs_recorded(const KRB_ATOM_NODE* pad)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    KRB_ATOM_NETLIST* netlist = pad->get_parent_netlist();
    std::string name;
    if (lof == nullptr || netlist == nullptr || !lof->get_string_data(pad, LOF_STRING_IO_COMPLEMENT_PAD, &name))
        return nullptr;
    // The record holds a name rather than a pointer, so it is resolved again on each call, and a
    // name that no longer exists in the netlist yields no partner.
    KRB_ATOM_NODE* partner = netlist->get_atom(name);
    std::string back;
    // Both records must agree. If pad a names b but b names c, asking for a gives null, and
    // get_complement_pad_atom_if_exists goes on to search the netlist.
    if (partner == nullptr || partner == pad || !lof->get_string_data(partner, LOF_STRING_IO_COMPLEMENT_PAD, &back) ||
        back != pad->get_string_hpath())
        return nullptr;
    return partner;
}

bool hep_pairs_flag(const KRB_ATOM_NODE* pad, LOF_BOOL_DATA_ENUM attribute)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    bool value = false;
    return pad != nullptr && lof != nullptr && lof->get_bool_data(pad, attribute, &value) && value;
}

// A new atom named `name` in `netlist` (null when the name is taken).
KRB_ATOM_NODE* hep_pairs_new_atom(KRB_ATOM_NETLIST* netlist, KRB_ATOM_TYPE type, const std::string& name,
                                  std::vector<KRB_ATOM_NODE*>* created_atoms)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
    if (atom == nullptr) return nullptr;
    atom->set_instance_name(name);
    netlist->add_node(atom, true);
    // The optional list tells the caller which atoms were added. Check the name with
    // hep_pairs_changeable before coming here, as both creating methods do.
    if (created_atoms != nullptr) created_atoms->push_back(atom);
    return atom;
}

// A pad of the same type and direction as `like`, reading nothing yet.
KRB_ATOM_NODE* hep_pairs_new_pad(const KRB_ATOM_NODE* like, const std::string& name,
                                 std::vector<KRB_ATOM_NODE*>* created_atoms)
{
    KRB_ATOM_NETLIST* netlist = like->get_parent_netlist();
    KRB_ATOM_NODE* pad = hep_pairs_new_atom(netlist, like->get_atom_type(), name, created_atoms);
    if (pad == nullptr) return nullptr;
    // Bidirectional is tested first, then output; input is what remains.
    pad->set_bit(like->is_bidir() ? KRB_IO_TYPE_BIDIR : like->is_output() ? KRB_IO_TYPE_OUTPUT : KRB_IO_TYPE_INPUT);
    // The output terminal is made for pads of each direction. create_lvds_complement_atom relies
    // on it when it connects the new pad to an input buffer.
    pad->create_oterm_by_type(DB_PAD_OUT)->set_instance_name(name);
    return pad;
}

// Gate to pass before creating an atom: the pad must belong to a netlist that may be modified, and
// the name must still be free there.
bool hep_pairs_changeable(const KRB_ATOM_NODE* pad, const std::string& name)
{
    KRB_ATOM_NETLIST* netlist = pad->get_parent_netlist();
    return netlist != nullptr && netlist->is_modifiable() && netlist->get_atom(name) == nullptr;
}

// Reports a pair error of a check: through the running legality check,
// else posted when asked.
void hep_pairs_report(const KRB_ATOM_NODE* atom, unsigned id, const char* format, const std::string& a,
                      const std::string& b, bool post)
{
    MSG_E msg;
    msg.fill_args(format, atom->get_string_hpath(), a, b);
    msg.set_id(id);
    krb_add_msg_location(&msg, atom, false);
    // A running legality check takes the message over and the post flag is then ignored. Outside
    // such a check, post set to false makes the check a silent query with the same return value.
    if (HEP_ATOM_LEGALITY::get_running() != nullptr) HEP_ATOM_LEGALITY::process_error_msg(&msg);
    else if (post) msg.post();
}

// The common pair rules for the two pads of a differential buffer.
bool hep_pairs_check(const KRB_ATOM_NODE* atom, const KRB_ATOM_NODE* p, const KRB_ATOM_NODE* n, unsigned id,
                     const char* format, bool post)
{
    // A missing half appears as (none) in the message. The early return is needed because the
    // attribute comparisons below read both pads.
    if (p == nullptr || n == nullptr || !p->is_io_pad() || !n->is_io_pad()) {
        hep_pairs_report(atom, id, format, p != nullptr ? p->get_string_hpath() : "(none)",
                         n != nullptr ? n->get_string_hpath() : "(none)", post);
        return false;
    }
    bool ok = true;
    const DEV_IO_STANDARD_ENUM sp = HEP_ATOM_IO::get_atom_io_std_using_lof(p);
    const DEV_IO_STANDARD_ENUM sn = HEP_ATOM_IO::get_atom_io_std_using_lof(n);
    // Standards are compared just when both are recorded: two different known standards fail,
    // while a known one beside an unset one passes.
    const bool known = sp != DEV_IO_STANDARD_INVALID && sn != DEV_IO_STANDARD_INVALID;
    KRB_ATOM_NODE* rp = hep_pairs_recorded(p);
    KRB_ATOM_NODE* rn = hep_pairs_recorded(n);
    // A pad without a mutual record is accepted, but a record naming a pad other than the one
    // wired to this buffer is not. Open drain on either pad also fails. However many of these
    // apply, one message is reported.
    if ((known && sp != sn) || HEP_ATOM_IO::get_open_drain(p) || HEP_ATOM_IO::get_open_drain(n) ||
        (rp != nullptr && rp != n) || (rn != nullptr && rn != p)) {
        hep_pairs_report(atom, id, format, p->get_string_hpath(), n->get_string_hpath(), post);
        ok = false;
    }
    return ok;
}

} // namespace

// Writes this one flag; the negative flag and the partner are left alone. Use
// define_differential_pair to keep all the records of a pair consistent.
bool HEP_ATOM_IO::set_differential_positive(const KRB_ATOM_NODE* pad, bool on)
{
    LOF_INTERFACE* lof = lof_current_interface();
    return pad != nullptr && lof != nullptr && lof->set_bool_data(pad, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE, on);
}

bool HEP_ATOM_IO::set_differential_negative(const KRB_ATOM_NODE* pad, bool on)
{
    LOF_INTERFACE* lof = lof_current_interface();
    return pad != nullptr && lof != nullptr && lof->set_bool_data(pad, LOF_BOOL_IO_DIFFERENTIAL_NEGATIVE, on);
}

bool HEP_ATOM_IO::is_differential_negative(const KRB_ATOM_NODE* pad)
{
    return hep_pairs_flag(pad, LOF_BOOL_IO_DIFFERENTIAL_NEGATIVE);
}

// Records a pair on both pads: opposite polarity flags, and each pad's path as the partner of the
// other. Writing both names is essential, since hep_pairs_recorded rejects a one-sided record.
bool HEP_ATOM_IO::define_differential_pair(KRB_ATOM_NODE* positive, KRB_ATOM_NODE* negative)
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr || positive == nullptr || negative == nullptr || positive == negative) return false;
    // The flags of the opposite polarity are cleared explicitly, so swapping the halves of an
    // existing pair leaves no pad marked as both. The first write that fails ends the chain with
    // false, and the writes before it stay.
    return set_differential_positive(positive, true) && set_differential_negative(positive, false) &&
           set_differential_positive(negative, false) && set_differential_negative(negative, true) &&
           lof->set_string_data(positive, LOF_STRING_IO_COMPLEMENT_PAD, negative->get_string_hpath()) &&
           lof->set_string_data(negative, LOF_STRING_IO_COMPLEMENT_PAD, positive->get_string_hpath());
}

// Looks for the partner in three places, in order: the mutual record, a shared input buffer, a
// shared output buffer. The record wins over the wiring. On return, reversed is true when the
// given pad is the negative half, and false when no partner was found.
KRB_ATOM_NODE* HEP_ATOM_IO::get_complement_pad_atom_if_exists(const KRB_ATOM_NODE* pad, bool* reversed)
{
    bool dummy = false;
    bool& rev = reversed != nullptr ? *reversed : dummy;
    rev = false;
    if (pad == nullptr) return nullptr;
    if (KRB_ATOM_NODE* partner = hep_pairs_recorded(pad)) {
        // A partner flagged as positive means that the given pad is the negative half.
        rev = hep_pairs_flag(partner, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE);
        return partner;
    }
    // An input buffer reading the pad on one data input and another pad on
    // the other.
    for (const KRB_ATOM_OTERM* oterm : pad->oterms())
        for (const KRB_ATOM_ITERM* load : oterm->fanout()) {
            const KRB_ATOM_NODE* ibuf = load->get_node();
            if (!ibuf->is_io_ibuf()) continue;
            const bool on_true = load->get_port_type() == DB_DATA;
            if (!on_true && load->get_port_type() != DB_NDATA) continue;
            KRB_ATOM_NODE* other = hep_pairs_source_atom(ibuf, on_true ? DB_NDATA : DB_DATA);
            // A buffer with both data inputs on the same pad does not make a pair, hence the
            // comparison with the pad itself.
            if (other != nullptr && other->is_io_pad() && other != pad) {
                // Example: with pad a on DB_DATA and pad b on DB_NDATA, asking for a returns b
                // with reversed false, and asking for b returns a with reversed true.
                rev = !on_true;
                return other;
            }
        }
    // An output buffer driving the pad from one output and another pad from
    // the other.
    for (const KRB_ATOM_ITERM* iterm : pad->iterms()) {
        const KRB_ATOM_OTERM* source = iterm->get_source();
        if (source == nullptr || !source->get_node()->is_io_obuf()) continue;
        const bool from_true = source->get_port_type() == DB_BUFFER_OUT;
        if (!from_true && source->get_port_type() != DB_BUFFER_OUT_BAR) continue;
        // From the output that drives this pad, switch to the opposite output of the same buffer
        // and take the first pad it loads.
        KRB_ATOM_NODE* other = hep_pairs_load(source->get_node(), from_true ? DB_BUFFER_OUT_BAR : DB_BUFFER_OUT, false);
        if (other != nullptr && other != pad) {
            rev = !from_true;
            return other;
        }
    }
    return nullptr;
}

// Finds the partner of a pad whose output buffer is fed by a pseudo-differential splitter, going
// pad, buffer, splitter, other buffer, other pad. The memory segment and the atom list are
// ignored. The three flags are optional and are reset first, so they are defined on each return
// path.
KRB_ATOM_NODE* HEP_ATOM_IO::get_complement_pad_atom_for_pseudo_diff_output_if_exists(
    MEM_SEGMENT*, const KRB_ATOM_NODE* pad, bool* reversed, bool* result, bool* needs_splitter_fix,
    std::vector<KRB_ATOM_NODE*>*)
{
    bool dummy_reversed = false, dummy_result = false, dummy_fix = false;
    bool& rev = reversed != nullptr ? *reversed : dummy_reversed;
    bool& ok = result != nullptr ? *result : dummy_result;
    bool& fix = needs_splitter_fix != nullptr ? *needs_splitter_fix : dummy_fix;
    rev = false;
    fix = false;
    ok = false;
    if (pad == nullptr) return nullptr;
    // The temporary object gives access to the non-static buffer lookup. The class-qualified call
    // binds to this class's own version even if the method is overridden.
    HEP_ATOM_IO probe(DEV_FAMILY_INVALID);
    const KRB_ATOM_NODE* obuf = probe.HEP_ATOM_IO::get_output_buffer(pad);
    if (obuf == nullptr) return nullptr;
    // The result flag says that the pad has an output buffer, not that a partner was found; it
    // stays true when null is returned below.
    ok = true;
    const KRB_ATOM_ITERM* data = obuf->get_input_term_by_type(DB_BUFFER_IN);
    const KRB_ATOM_OTERM* source = data != nullptr ? data->get_source() : nullptr;
    if (source == nullptr || !source->get_node()->is_pseudo_diff_out()) {
        // Without a splitter the wiring tells nothing here, so the recorded pair is the remaining
        // source.
        if (KRB_ATOM_NODE* partner = hep_pairs_recorded(pad)) {
            rev = hep_pairs_flag(partner, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE);
            return partner;
        }
        return nullptr;
    }
    const bool from_true = source->get_port_type() == DB_BUFFER_OUT;
    if (!from_true && source->get_port_type() != DB_BUFFER_OUT_BAR) return nullptr;
    const KRB_ATOM_NODE* other_obuf =
        hep_pairs_load(source->get_node(), from_true ? DB_BUFFER_OUT_BAR : DB_BUFFER_OUT, true);
    KRB_ATOM_NODE* other = other_obuf != nullptr ? get_pad_from_buffer(other_obuf, true) : nullptr;
    if (other == nullptr || other == pad) {
        // This is the one path that asks for a splitter fix: the splitter exists, but its other
        // output reaches no second pad. legalize_splitter_missing_complement_pad can build that
        // branch.
        fix = true;
        return nullptr;
    }
    rev = !from_true;
    return other;
}

// Builds the missing half behind a splitter: a new output buffer on the splitter's other output,
// and a new pad driven by that buffer. Pass the reversed value that fits the existing pad, since
// it decides the suffix of the new name. Null means that nothing was created.
KRB_ATOM_NODE* HEP_ATOM_IO::legalize_splitter_missing_complement_pad(MEM_SEGMENT*, const KRB_ATOM_NODE* pad,
                                                                     bool reversed,
                                                                     std::vector<KRB_ATOM_NODE*>* created_atoms)
{
    if (pad == nullptr) return nullptr;
    HEP_ATOM_IO probe(DEV_FAMILY_INVALID);
    const KRB_ATOM_NODE* obuf = probe.HEP_ATOM_IO::get_output_buffer(pad);
    const KRB_ATOM_ITERM* data = obuf != nullptr ? obuf->get_input_term_by_type(DB_BUFFER_IN) : nullptr;
    const KRB_ATOM_OTERM* source = data != nullptr ? data->get_source() : nullptr;
    if (source == nullptr || !source->get_node()->is_pseudo_diff_out()) return nullptr;
    KRB_ATOM_NODE* splitter = source->get_node();
    // The existing buffer occupies one splitter output, so the new one gets the opposite port.
    const DB_OUTPUT_PORT_TYPE free_port =
        source->get_port_type() == DB_BUFFER_OUT ? DB_BUFFER_OUT_BAR : DB_BUFFER_OUT;
    // For a pad with path tx and reversed false, the new pad is tx(n) and its buffer tx(n)~obuf.
    // With reversed true the pad becomes tx(p).
    const std::string name = pad->get_string_hpath() + (reversed ? "(p)" : "(n)");
    const std::string obuf_name = name + "~obuf";
    // Both names are checked before the first atom is made, so a clash on either leaves the
    // netlist untouched.
    if (!hep_pairs_changeable(pad, name) || !hep_pairs_changeable(pad, obuf_name)) return nullptr;
    KRB_ATOM_NODE* new_obuf = hep_pairs_new_atom(pad->get_parent_netlist(), obuf->get_atom_type(), obuf_name,
                                                 created_atoms);
    KRB_ATOM_OTERM* out = new_obuf->create_oterm_by_type(DB_BUFFER_OUT);
    out->set_instance_name(obuf_name);
    // Connects in signal order: splitter output to buffer input here, then buffer output to pad
    // input once the pad exists.
    splitter->create_oterm_by_type(free_port)->insert_fanout(new_obuf->create_iterm_by_type(DB_BUFFER_IN));
    KRB_ATOM_NODE* new_pad = hep_pairs_new_pad(pad, name, created_atoms);
    out->insert_fanout(new_pad->create_iterm_by_type(DB_PAD_IN));
    return new_pad;
}

// Makes the negative pad for a pad that is taken as the positive half, and attaches it to
// whichever I/O buffers the given pad has. Neither the differential flags nor the partner names
// are written; define_differential_pair does that.
KRB_ATOM_NODE* HEP_ATOM_IO::create_lvds_complement_atom(MEM_SEGMENT*, KRB_ATOM_NODE* pad, bool allowed,
                                                        std::vector<KRB_ATOM_NODE*>* created_atoms)
{
    if (pad == nullptr || !allowed || !pad->is_io_pad()) return nullptr;
    const std::string name = pad->get_string_hpath() + "(n)";
    if (!hep_pairs_changeable(pad, name)) return nullptr;
    HEP_ATOM_IO probe(DEV_FAMILY_INVALID);
    KRB_ATOM_NODE* ibuf = probe.HEP_ATOM_IO::get_input_buffer(pad);
    KRB_ATOM_NODE* obuf = probe.HEP_ATOM_IO::get_output_buffer(pad);
    KRB_ATOM_NODE* complement = hep_pairs_new_pad(pad, name, created_atoms);
    if (ibuf != nullptr) {
        KRB_ATOM_ITERM* bar = ibuf->create_iterm_by_type(DB_NDATA);
        // An inverted input that already has a source or is tied to a constant keeps it, and the
        // new pad is then not connected to the input buffer.
        if (bar->get_source() == nullptr && !bar->is_vcc_or_gnd())
            complement->get_output_term_by_type(DB_PAD_OUT)->insert_fanout(bar);
    }
    if (obuf != nullptr) {
        KRB_ATOM_OTERM* bar = obuf->create_oterm_by_type(DB_BUFFER_OUT_BAR);
        // A terminal that already has a name keeps it; an unnamed one is called after the buffer's
        // path with (n) appended.
        if (bar->get_string_hpath().empty()) bar->set_instance_name(obuf->get_string_hpath() + "(n)");
        bar->insert_fanout(complement->create_iterm_by_type(DB_PAD_IN));
    }
    return complement;
}

// An input buffer is judged by the atoms that drive its two data inputs, an output buffer by the
// pads its two outputs load. A null atom or one of another type gives false without any message.
bool HEP_ATOM_IO::check_legality_for_true_diff(const KRB_ATOM_NODE* buffer, bool post) const
{
    if (buffer == nullptr) return false;
    const KRB_ATOM_NODE* p = nullptr;
    const KRB_ATOM_NODE* n = nullptr;
    if (buffer->is_io_ibuf()) {
        p = hep_pairs_source_atom(buffer, DB_DATA);
        n = hep_pairs_source_atom(buffer, DB_NDATA);
    } else if (buffer->is_io_obuf()) {
        p = hep_pairs_load(buffer, DB_BUFFER_OUT, false);
        n = hep_pairs_load(buffer, DB_BUFFER_OUT_BAR, false);
    } else {
        return false;
    }
    return hep_pairs_check(buffer, p, n, HEP_MSG_TRUE_DIFF_BAD_PAIR,
                           "True differential I/O buffer \"%1!s!\" must connect a proper pair of pins, not \"%2!s!\" "
                           "and \"%3!s!\"/EHEP_TRUE_DIFF_BAD_PAIR",
                           post);
}

// Each splitter output is followed through an output buffer to its pad. If either step fails, that
// half is passed on as null and hep_pairs_check reports it as (none).
bool HEP_ATOM_IO::check_legality_for_pseudo_diff_out(const KRB_ATOM_NODE* pseudo_diff, bool post) const
{
    if (pseudo_diff == nullptr || !pseudo_diff->is_pseudo_diff_out()) return false;
    const KRB_ATOM_NODE* op = hep_pairs_load(pseudo_diff, DB_BUFFER_OUT, true);
    const KRB_ATOM_NODE* on = hep_pairs_load(pseudo_diff, DB_BUFFER_OUT_BAR, true);
    return hep_pairs_check(pseudo_diff, op != nullptr ? get_pad_from_buffer(op, true) : nullptr,
                           on != nullptr ? get_pad_from_buffer(on, true) : nullptr, HEP_MSG_PSEUDO_DIFF_BAD_PAIR,
                           "PSEUDO_DIFF_OUT primitive \"%1!s!\" must drive a proper pair of pins, not \"%2!s!\" and "
                           "\"%3!s!\"/EHEP_PSEUDO_DIFF_BAD_PAIR",
                           post);
}
