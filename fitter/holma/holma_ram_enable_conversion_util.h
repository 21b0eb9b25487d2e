#pragma once
// The RAM-enable conversion utility of this fitter, installed as the
// fitter-operations library's singleton.
#include "fitter/holma/holma_export.h"
#include "fitter_vosk/vosk_utility_bodies.h"

class HOLMA_EXPORT HOLMA_RAM_ENABLE_CONVERSION_UTIL : public VOSK_RAM_ENABLE_CONVERSION_UTIL {
public:
    // Makes the singleton and registers it with the placer library; one
    // that exists is the internal error "s_utility == NULL".
    static void create_utility();
    ~HOLMA_RAM_ENABLE_CONVERSION_UTIL() override;

private:
    HOLMA_RAM_ENABLE_CONVERSION_UTIL() = default;
};
