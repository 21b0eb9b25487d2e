#pragma once
// The embedded logic analyser's side of a compile: whether the design
// carries an analyser whose probes are bound after the fit, and the facade
// that answers which design signal each of its ports observes.
//
// A design asks for a probe with a POST_FIT_TAP assignment
// (WOB_VARIABLE_POST_FIT_TAP) on a boundary port of the analyser's logic,
// whose value is the short hierarchical path of the signal to observe.
class CMP_FACADE;
class GLOR_FACADE_IF;
class ZAL_NAMESPACE;

class GLOR_FACTORY {
public:
    GLOR_FACTORY();
    ~GLOR_FACTORY();
    GLOR_FACTORY(const GLOR_FACTORY&) = delete;
    GLOR_FACTORY& operator=(const GLOR_FACTORY&) = delete;

    // The compile's namespace holds at least one probe assignment.
    static bool is_glor_needed(const CMP_FACADE* cmp);
    // The analyser (or the multi-tap variant) is in use: the same test, since
    // a probe assignment is what puts an analyser in the design.
    static bool wavetrap_or_multitap_enabled(const CMP_FACADE* cmp);

    // The facade over the probe assignments of NS (the compile's namespace
    // when null); the factory owns it and destroys it with itself. Null
    // without a compile or a namespace, or when a facade exists already.
    GLOR_FACADE_IF* create_facade(ZAL_NAMESPACE* ns, const CMP_FACADE* cmp);

private:
    GLOR_FACADE_IF* m_facade = nullptr;
};
