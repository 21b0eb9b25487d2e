#pragma once
// Whether the chip's routing lives in the routing-element routing (on) or
// in the three per-kind routing-element networks of the chip entry (off,
// the default). Process-wide.
class KRB_RE_ROUTING_INI {
public:
    static bool use_krb_re_routing();
    static void set_use_krb_re_routing(bool on);
    // Back to the default (tests).
    static void reset_for_test() { set_use_krb_re_routing(false); }
};
