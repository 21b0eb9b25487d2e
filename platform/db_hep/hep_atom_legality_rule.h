#pragma once
// Port rules of the per-atom legality checker: built on the stack, filled,
// processed once on an atom with the running checker, then dropped. Each
// rule looks at the atom's input terminals of one or more port types
// (literal indexes within the rule's range) and reports every violation it
// finds: errors (message kind 0) through the checker, which marks the check
// illegal; warnings (kind 2) and infos (kind 1) are posted and leave the
// check legal. The messages carry the atom as their location.
#include "db_krb_atom/krb_port_type.h"

#include <cstdint>
#include <string>
#include <vector>

class HEP_ATOM_LEGALITY;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;

enum HEP_LEGALITY_MSG_ID : unsigned int {
    HEP_MSG_PORT_DRIVEN_BY_ILLEGAL_SOURCE = 291001,
    HEP_MSG_PORT_MUST_BE_DRIVEN = 291002,
    HEP_MSG_PORT_MUST_NOT_BE_CONNECTED = 291003,
    HEP_MSG_PORTS_NEED_COMMON_SOURCE = 291004,
    HEP_MSG_TRUE_DIFF_BAD_PAIR = 291005,
    HEP_MSG_PSEUDO_DIFF_BAD_PAIR = 291006,
    HEP_MSG_ASSIGNMENT_NO_SUCH_PIN = 291007,
    HEP_MSG_ASSIGNMENT_BAD_VALUE = 291008,
    HEP_MSG_BAD_CRC_CLOCK_DIVISOR = 291009,
};

class HEP_ATOM_LEGALITY_RULE {
public:
    virtual ~HEP_ATOM_LEGALITY_RULE() = default;
    // Checks the atom; true when the rule found nothing to report as an
    // error. A null checker or atom is an internal error.
    bool process(HEP_ATOM_LEGALITY* legality, const KRB_ATOM_NODE* atom);

protected:
    HEP_ATOM_LEGALITY_RULE(int message_kind, unsigned low_index, unsigned high_index)
        : m_message_kind(message_kind), m_low_index(low_index), m_high_index(high_index)
    {
    }
    virtual bool check(const KRB_ATOM_NODE* atom) = 0;
    // The atom's input terminals of the port type (by port type or usage)
    // whose literal index lies in the rule's range, in terminal order.
    std::vector<KRB_ATOM_ITERM*> terminals(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
    // Reports the message (format with its mnemonic, and its arguments) of
    // the id with the rule's message kind; answers whether it counts as an
    // error.
    template <typename... ARGS>
    bool report(const KRB_ATOM_NODE* atom, unsigned id, const char* format, const ARGS&... args) const;
    static std::string port_text(DB_INPUT_PORT_TYPE port, unsigned index);

    HEP_ATOM_LEGALITY* m_legality = nullptr;
    int m_message_kind;
    unsigned m_low_index;
    unsigned m_high_index;
};

// A legal source of a composite rule: an atom of the basic type driving
// from the output port type, literal index within [low, high].
struct HEP_LEGAL_SOURCE {
    int basic_type;
    DB_OUTPUT_PORT_TYPE oport;
    unsigned low_index;
    unsigned high_index;
};

// The port's sources must be legal sources: a connected terminal of the
// port driven by anything else is reported; so is a port of the atom with
// no connected terminal (it must be driven).
class HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE : public HEP_ATOM_LEGALITY_RULE {
public:
    // `options` travels with the rule for its callers; the rule does not
    // read it.
    HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE(DB_INPUT_PORT_TYPE port, int message_kind, int options)
        : HEP_ATOM_LEGALITY_RULE(message_kind, 0, 0xFFFF), m_port(port), m_options(options)
    {
    }
    void add_legal_source(int basic_type, DB_OUTPUT_PORT_TYPE oport, unsigned low_index, unsigned high_index);
    int get_options() const { return m_options; }

protected:
    bool check(const KRB_ATOM_NODE* atom) override;
    bool is_legal_source(const KRB_ATOM_ITERM* iterm) const;
    // Whether the rule also asks that the port be driven at all.
    virtual bool must_be_driven() const { return true; }
    // Whether a source of a basic type that no legal source names is
    // reported.
    virtual bool other_types_illegal() const { return true; }

    DB_INPUT_PORT_TYPE m_port;
    int m_options;
    std::vector<HEP_LEGAL_SOURCE> m_sources;
};

// The port may be driven by the legal sources: a source whose atom is of a
// basic type that a legal source names must be one of the legal sources;
// sources of other basic types, and an undriven port, are fine.
class HEP_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE : public HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE {
public:
    using HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE::HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE;

protected:
    bool must_be_driven() const override { return false; }
    bool other_types_illegal() const override { return false; }
};

// Every terminal of the port in the range must have a source, and the atom
// must have at least one such terminal.
class HEP_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE : public HEP_ATOM_LEGALITY_RULE {
public:
    HEP_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE(DB_INPUT_PORT_TYPE port, int message_kind, unsigned low_index,
                                                unsigned high_index)
        : HEP_ATOM_LEGALITY_RULE(message_kind, low_index, high_index), m_port(port)
    {
    }

protected:
    bool check(const KRB_ATOM_NODE* atom) override;
    DB_INPUT_PORT_TYPE m_port;
};

// No terminal of the port in the range may have a source.
class HEP_ATOM_IPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE : public HEP_ATOM_LEGALITY_RULE {
public:
    HEP_ATOM_IPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE(DB_INPUT_PORT_TYPE port, int message_kind, unsigned low_index,
                                                       unsigned high_index)
        : HEP_ATOM_LEGALITY_RULE(message_kind, low_index, high_index), m_port(port)
    {
    }

protected:
    bool check(const KRB_ATOM_NODE* atom) override;
    DB_INPUT_PORT_TYPE m_port;
};

// The terminals of the listed ports must all be driven by one source atom.
// A port added with `skip_unconnected` set may be left unconnected; one
// added without it must be connected.
class HEP_ATOM_IPORTS_MUST_BE_DRIVEN_BY_COMMON_SOURCE_LEGALITY_RULE : public HEP_ATOM_LEGALITY_RULE {
public:
    HEP_ATOM_IPORTS_MUST_BE_DRIVEN_BY_COMMON_SOURCE_LEGALITY_RULE() : HEP_ATOM_LEGALITY_RULE(0, 0, 0xFFFF) {}
    void add_port_type_to_check(DB_INPUT_PORT_TYPE port, bool skip_unconnected);

protected:
    bool check(const KRB_ATOM_NODE* atom) override;
    std::vector<std::pair<DB_INPUT_PORT_TYPE, bool>> m_ports;
};
