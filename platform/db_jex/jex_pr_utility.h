#pragma once
// The partial-reconfiguration facts of the current revision that the
// preserved routing asks: whether the revision's routing is bound hard
// (a partial-reconfiguration flow, where routing that crosses into a
// reconfigurable region may not move) and whether it is an aggregate
// revision. Made on request; tests and the host set the two facts.
class JEX_PR_UTILITY {
public:
    // The instance; with CREATE made when there is none, else null then.
    static JEX_PR_UTILITY* get_instance(bool create);
    // Drops the instance.
    static void reset();

    bool is_pr_flow() const { return m_pr_flow; }
    bool is_aggregate_revision() const { return m_aggregate; }
    void set_pr_flow(bool on) { m_pr_flow = on; }
    void set_aggregate_revision(bool on) { m_aggregate = on; }

private:
    bool m_pr_flow = false;
    bool m_aggregate = false;
};
