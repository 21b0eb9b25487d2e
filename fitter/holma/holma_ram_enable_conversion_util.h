#pragma once
// The RAM-enable conversion utility of this fitter, installed as the
// fitter-operations library's singleton: it makes the enable gates the
// conversion asks for, as six-input logic cells of fixed masks named after
// the RAM.
#include "fitter/holma/holma_export.h"
#include "fitter_vosk/vosk_utility_bodies.h"

class HOLMA_EXPORT HOLMA_RAM_ENABLE_CONVERSION_UTIL : public VOSK_RAM_ENABLE_CONVERSION_UTIL {
public:
    // Makes the singleton and registers it with the placer library; one
    // that exists is the internal error "s_utility == NULL".
    static void create_utility();
    ~HOLMA_RAM_ENABLE_CONVERSION_UTIL() override;

    // Each makes a new gate for the RAM atom ("atom != NULL"), on internal
    // families 15 and 47 only ("Unsupported family"): named after the RAM
    // with the suffix RAM_ENABLE_OR / _AND / _DUAL, recorded in the report
    // table, put in the RAM's partition and in the design.
    KRB_ATOM_NODE* create_ram_enable_or_lcell(KRB_ATOM_NODE* ram) override;
    KRB_ATOM_NODE* create_ram_enable_and_lcell(KRB_ATOM_NODE* ram) override;
    KRB_ATOM_NODE* create_ram_enable_dual_lcell(KRB_ATOM_NODE* ram) override;

private:
    HOLMA_RAM_ENABLE_CONVERSION_UTIL() = default;
    KRB_ATOM_NODE* create_gate(KRB_ATOM_NODE* ram, const char* suffix, std::uint64_t mask);
};
