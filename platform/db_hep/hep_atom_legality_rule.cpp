/*
 * Checks how an atom's input ports are driven and turns each violation into a posted message.
 * process lends the rule a checker and calls the virtual check, which picks terminals by port and
 * index, looks at their sources and calls report. Because report answers true for an error, the
 * checks accumulate with ok = !report(...) && ok: the call comes first so that it still runs once
 * ok is false, and one pass reports all violations. Checks must be entered through process, since
 * report uses the checker it sets.
 */
#include "db_hep/hep_atom_legality_rule.h"

#include "db_hep/hep_atom_legality.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "kfm_msg/msg.h"

#include <memory>

namespace {

constexpr const char* HEP_RULE_SOURCE = "platform/db_hep/hep_atom_legality_rule";

// Ids and types are parallel arrays handed over with the literal count 9. A new id needs a type at
// the same position and a higher count.
const unsigned k_hep_legality_ids[] = {
    HEP_MSG_PORT_DRIVEN_BY_ILLEGAL_SOURCE, HEP_MSG_PORT_MUST_BE_DRIVEN, HEP_MSG_PORT_MUST_NOT_BE_CONNECTED,
    HEP_MSG_PORTS_NEED_COMMON_SOURCE,      HEP_MSG_TRUE_DIFF_BAD_PAIR,  HEP_MSG_PSEUDO_DIFF_BAD_PAIR,
    HEP_MSG_ASSIGNMENT_NO_SUCH_PIN,        HEP_MSG_ASSIGNMENT_BAD_VALUE, HEP_MSG_BAD_CRC_CLOCK_DIVISOR,
};
const MSG_POST_TYPE k_hep_legality_types[] = {MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_ERROR,
                                              MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_ERROR,
                                              MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_ERROR};
const MSG_ID_REGISTRAR s_hep_legality_registrar(k_hep_legality_ids, k_hep_legality_types, 9, "HEP");

// Shared by three checks, which pass either a bare port name or one with an index as the first
// argument.
constexpr const char* k_hep_must_be_driven = "Port %1!s! of atom \"%2!s!\" must be driven/EHEP_ATOM_LEGALITY_PORT_MUST_BE_DRIVEN";

const std::string& hep_rule_atom_name(const KRB_ATOM_NODE* atom) { return atom->get_string_hpath(); }

} // namespace

bool HEP_ATOM_LEGALITY_RULE::process(HEP_ATOM_LEGALITY* legality, const KRB_ATOM_NODE* atom)
{
    if (legality == nullptr) MSG_INTERNAL_ERROR::report("legality != NULL", "HEP", HEP_RULE_SOURCE, __LINE__);
    if (atom == nullptr) MSG_INTERNAL_ERROR::report("atom != NULL", "HEP", HEP_RULE_SOURCE, __LINE__);
    // The checker is borrowed for this one call and cleared afterwards, so the rule keeps no
    // pointer to it between calls.
    m_legality = legality;
    const bool ok = check(atom);
    m_legality = nullptr;
    return ok;
}

std::vector<KRB_ATOM_ITERM*> HEP_ATOM_LEGALITY_RULE::terminals(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const
{
    std::vector<KRB_ATOM_ITERM*> out;
    for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
        // A terminal also counts when it is merely used as the port, so its own port type may
        // differ from the one asked for.
        if (iterm->get_port_type() != port && !iterm->is_used_as(port)) continue;
        const unsigned index = iterm->get_literal_index();
        // Both bounds are inclusive: a range of 2 to 4 keeps indexes 2, 3 and 4.
        if (index >= m_low_index && index <= m_high_index) out.push_back(iterm);
    }
    return out;
}

std::string HEP_ATOM_LEGALITY_RULE::port_text(DB_INPUT_PORT_TYPE port, unsigned index)
{
    return krb_input_port_type_name(port) + "[" + std::to_string(index) + "]";
}

// The template body lives in this source file, so a rule defined in another one cannot instantiate
// it from the header alone.
template <typename... ARGS>
bool HEP_ATOM_LEGALITY_RULE::report(const KRB_ATOM_NODE* atom, unsigned id, const char* format,
                                    const ARGS&... args) const
{
    std::unique_ptr<MSG_POST> msg;
    // Any kind other than warning or info becomes an error message, including the default 0.
    if (m_message_kind == MSG_POST_WARNING) msg = std::make_unique<MSG_W>();
    else if (m_message_kind == MSG_POST_INFO) msg = std::make_unique<MSG_I>();
    else msg = std::make_unique<MSG_E>();
    msg->fill_args(format, args...);
    msg->set_id(id);
    krb_add_msg_location(msg.get(), atom, false);
    // The type of the built message decides, not m_message_kind. Warnings and infos are posted
    // directly and answer false, which leaves the caller's ok untouched.
    if (msg->get_type() != MSG_POST_ERROR) {
        msg->post();
        return false;
    }
    // The checker posts a copy, so the message can be freed when this function returns.
    m_legality->report_error(msg.get());
    return true;
}

void HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE::add_legal_source(int basic_type, DB_OUTPUT_PORT_TYPE oport,
                                                                          unsigned low_index, unsigned high_index)
{
    m_sources.push_back({basic_type, oport, low_index, high_index});
}

// Expects a connected terminal, as the source is used without a null test; check skips unconnected
// ones first.
bool HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE::is_legal_source(const KRB_ATOM_ITERM* iterm) const
{
    const KRB_ATOM_OTERM* source = iterm->get_source();
    const int basic_type = source->get_node()->get_basic_type();
    bool type_named = false;
    for (const HEP_LEGAL_SOURCE& legal : m_sources) {
        if (legal.basic_type != basic_type) continue;
        // Noted before the port and index are compared, so a named type with the wrong port or
        // index is illegal in both composite rules. The loop goes on because one type may be
        // listed several times with different ports or ranges.
        type_named = true;
        const unsigned index = source->get_literal_index();
        if ((source->get_port_type() == legal.oport || source->is_used_as(legal.oport)) && index >= legal.low_index &&
            index <= legal.high_index)
            return true;
    }
    // With only type 5, indexes 0 to 3 listed, a type 5 source at index 7 gives false under either
    // rule. A type 6 source gives false where other types are illegal and true in the derived rule
    // that allows them.
    return !type_named && !other_types_illegal();
}

bool HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE::check(const KRB_ATOM_NODE* atom)
{
    bool ok = true;
    bool driven = false;
    for (KRB_ATOM_ITERM* iterm : terminals(atom, m_port)) {
        if (iterm->get_source() == nullptr) continue;
        // Set before the legality test, so a port driven only by an illegal source is not also
        // reported as undriven.
        driven = true;
        if (is_legal_source(iterm)) continue;
        const KRB_ATOM_OTERM* source = iterm->get_source();
        ok = !report(atom, HEP_MSG_PORT_DRIVEN_BY_ILLEGAL_SOURCE,
                     "Port %1!s! of atom \"%2!s!\" is driven by port %3!s! of atom \"%4!s!\", which may not drive "
                     "it/EHEP_ATOM_LEGALITY_PORT_DRIVEN_BY_ILLEGAL_SOURCE",
                     port_text(m_port, iterm->get_literal_index()), hep_rule_atom_name(atom),
                     krb_output_port_type_name(source->get_port_type()), source->get_node()->get_string_hpath()) &&
             ok;
    }
    // Also reached when the atom has no terminal of the port in range, which is why the message
    // names the port without an index.
    if (!driven && must_be_driven())
        ok = !report(atom, HEP_MSG_PORT_MUST_BE_DRIVEN, k_hep_must_be_driven, krb_input_port_type_name(m_port),
                     hep_rule_atom_name(atom)) &&
             ok;
    return ok;
}

bool HEP_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE::check(const KRB_ATOM_NODE* atom)
{
    const std::vector<KRB_ATOM_ITERM*> iterms = terminals(atom, m_port);
    bool ok = true;
    auto missing = [&](const std::string& port) {
        ok = !report(atom, HEP_MSG_PORT_MUST_BE_DRIVEN, k_hep_must_be_driven, port, hep_rule_atom_name(atom)) && ok;
    };
    // An empty list gives one message for the whole port, and the loop below then does nothing.
    // With terminals 0 to 2 and only 0 driven, the loop gives two messages, for indexes 1 and 2.
    if (iterms.empty()) missing(krb_input_port_type_name(m_port));
    for (KRB_ATOM_ITERM* iterm : iterms)
        if (iterm->get_source() == nullptr) missing(port_text(m_port, iterm->get_literal_index()));
    return ok;
}

bool HEP_ATOM_IPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE::check(const KRB_ATOM_NODE* atom)
{
    bool ok = true;
    // An atom without such terminals passes.
    for (KRB_ATOM_ITERM* iterm : terminals(atom, m_port))
        if (iterm->get_source() != nullptr)
            ok = !report(atom, HEP_MSG_PORT_MUST_NOT_BE_CONNECTED,
                         "Port %1!s! of atom \"%2!s!\" must not be connected/EHEP_ATOM_LEGALITY_PORT_MUST_NOT_BE_CONNECTED",
                         port_text(m_port, iterm->get_literal_index()), hep_rule_atom_name(atom)) &&
                 ok;
    return ok;
}

void HEP_ATOM_IPORTS_MUST_BE_DRIVEN_BY_COMMON_SOURCE_LEGALITY_RULE::add_port_type_to_check(DB_INPUT_PORT_TYPE port,
                                                                                          bool skip_unconnected)
{
    // The order of adding matters: the first connected terminal of the earliest port sets the
    // source that the others are compared with.
    m_ports.emplace_back(port, skip_unconnected);
}

bool HEP_ATOM_IPORTS_MUST_BE_DRIVEN_BY_COMMON_SOURCE_LEGALITY_RULE::check(const KRB_ATOM_NODE* atom)
{
    // Kept across all ports, unlike any, which starts again for each port.
    const KRB_ATOM_NODE* common = nullptr;
    std::string first_port;
    bool ok = true;
    for (const auto& [port, skip_unconnected] : m_ports) {
        std::vector<KRB_ATOM_ITERM*> iterms = terminals(atom, port);
        bool any = false;
        for (KRB_ATOM_ITERM* iterm : iterms) {
            if (iterm->get_source() == nullptr) continue;
            any = true;
            // Atoms are compared, not output terminals, so two different outputs of one atom count
            // as a common source.
            const KRB_ATOM_NODE* source = iterm->get_source()->get_node();
            const std::string text = port_text(port, iterm->get_literal_index());
            // The reference is the first source found, not the most frequent. Sources A, B, B give
            // two messages, both naming A and first_port.
            if (common == nullptr) {
                common = source;
                first_port = text;
            } else if (source != common) {
                ok = !report(atom, HEP_MSG_PORTS_NEED_COMMON_SOURCE,
                             "Ports %1!s! and %2!s! of atom \"%3!s!\" must be driven by the same source, but are driven "
                             "by \"%4!s!\" and \"%5!s!\"/EHEP_ATOM_LEGALITY_PORTS_NEED_COMMON_SOURCE",
                             first_port, text, hep_rule_atom_name(atom), common->get_string_hpath(),
                             source->get_string_hpath()) &&
                     ok;
            }
        }
        // One connected terminal is enough for the port; its unconnected neighbours are passed
        // over silently.
        if (!any && !skip_unconnected)
            ok = !report(atom, HEP_MSG_PORT_MUST_BE_DRIVEN, k_hep_must_be_driven, krb_input_port_type_name(port),
                         hep_rule_atom_name(atom)) &&
                 ok;
    }
    return ok;
}
