#pragma once
// The family's chain rules for the outside chain-location propagation: a
// chain starts at a logic cell that drives a chain output and whose chain
// inputs are free; the next atom is the first load of the chain output
// (type 0, else type 252).
#include "fitter/holma/holma_export.h"
#include "fitter_vosk/vosk_chain_loc_propagate_op.h"

class HOLMA_EXPORT HOLMA_CHAIN_LOC_PROPAGATE_OP : public VOSK_CHAIN_LOC_PROPAGATE_OP {
public:
    explicit HOLMA_CHAIN_LOC_PROPAGATE_OP(GANDE_ENV* env) : VOSK_CHAIN_LOC_PROPAGATE_OP(env) {}
    bool is_chain_start(KRB_ATOM_NODE* atom) override;
    // Null when the atom drives no chain (internal error "atom != 0" for a
    // null atom).
    KRB_ATOM_NODE* get_next_chain_atom(KRB_ATOM_NODE* atom) override;
};

// The flow step "Propagate Chain Assignments": runs the propagation once.
HOLMA_EXPORT bool holma_propagate_chain_assignments(GANDE_ENV* env);
