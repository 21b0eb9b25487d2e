#pragma once
// Propagates location assignments along chains of logic cells. The family
// supplies the two chain rules (which cell starts a chain, which atom
// follows one). work walks every chain from its start; when a member has an
// exact locked constraint, every member without a constraint gets one on
// the same element and coordinate, its sub-location offset by its distance
// in the chain (members that would fall below sub-location 0 get none).
// A chain is walked at most as many steps as the netlist has atoms.
class GANDE_ENV;
class KRB_ATOM_NODE;

class VOSK_CHAIN_LOC_PROPAGATE_OP {
public:
    explicit VOSK_CHAIN_LOC_PROPAGATE_OP(GANDE_ENV* env) : m_env(env) {}
    virtual ~VOSK_CHAIN_LOC_PROPAGATE_OP();
    VOSK_CHAIN_LOC_PROPAGATE_OP(const VOSK_CHAIN_LOC_PROPAGATE_OP&) = delete;
    VOSK_CHAIN_LOC_PROPAGATE_OP& operator=(const VOSK_CHAIN_LOC_PROPAGATE_OP&) = delete;

    virtual bool is_chain_start(KRB_ATOM_NODE* atom) = 0;
    virtual KRB_ATOM_NODE* get_next_chain_atom(KRB_ATOM_NODE* atom) = 0;
    // False without an environment; the number of constraints added is
    // get_propagated_count.
    bool work();
    int get_propagated_count() const { return m_propagated; }

protected:
    GANDE_ENV* get_env() const { return m_env; }

private:
    GANDE_ENV* m_env;
    int m_propagated = 0;
};
