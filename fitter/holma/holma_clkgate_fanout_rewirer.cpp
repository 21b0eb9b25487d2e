#include "fitter/holma/holma_clkgate_fanout_rewirer.h"

HOLMA_CLKGATE_FANOUT_REWIRER::~HOLMA_CLKGATE_FANOUT_REWIRER() = default;

HOLMA_CLKGATE_FANOUT_REWIRER::HOLMA_CLKGATE_FANOUT_REWIRER(const HOLMA_CLKGATE_FANOUT_REWIRER& other)
    : BOXAL_CLKGATE_FANOUT_REWIRER(), m_env(other.m_env)
{
}

HOLMA_CLKGATE_FANOUT_REWIRER& HOLMA_CLKGATE_FANOUT_REWIRER::operator=(const HOLMA_CLKGATE_FANOUT_REWIRER& other)
{
    m_env = other.m_env;
    return *this;
}
