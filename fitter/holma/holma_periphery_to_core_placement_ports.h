#pragma once
// LAB port names and LAB cells of periphery/core transfers: the LAB cell
// output port behind a LAB output routing element, and the LAB cell input
// behind a LAB input routing element.
#include "fitter/holma/holma_export.h"

#include <string>

// The usable LAB output routing elements of a LAB (element code 282):
// HOLMA_P2C_LAB_OUTPUTS indices from 94 on base family 45, from 90 on the
// others.
constexpr int HOLMA_P2C_LAB_OUTPUTS = 40;
constexpr int holma_p2c_first_lab_output_index(int family) { return family == 45 ? 94 : 90; }
// The LAB's register inputs (LEIM*, element code 282): the routing
// element of register input n (0 to 79: n % 8 picks the input of the
// register pair, n / 8 the pair) has index 134 + n. The indices below the
// outputs are the LAB's ordinary port bits (LAB_OUT/LABOUT, LAB_COUT,
// carry), so the inputs follow the outputs; both are late ports of the
// device data.
constexpr int HOLMA_P2C_FIRST_LEIM_INDEX = 134;
constexpr int HOLMA_P2C_LEIM_INPUTS = 80;

// The LAB cell a LAB output routing element (index FIRST_OUTPUT to
// FIRST_OUTPUT + 39) leaves from: its sub-location, its half of the LAB
// cell and the cell output port ("b<half>leout[<n>]"). CELLS and HALVES
// are the device's LAB cell counts (basic-info integers 34 and 33; 4 and 2
// by default).
struct HOLMA_EXPORT HOLMA_P2C_LAB_CELL_OUTPUT {
    int sub_location = -1;
    int half = 0;
    std::string port;

    static HOLMA_P2C_LAB_CELL_OUTPUT of_element_index(int index, int cells = 4, int halves = 2, int first_output = 94);
};

// "LABOUTT[5]" -> "b0leout[1]": the LAB output port behind a LAB output
// routing element's block port; a name without "LABOUT", or with a number
// of 20 or more, is an internal error.
HOLMA_EXPORT std::string holma_p2c_labout_to_leout_port_name(const std::string& name);

// "LEIMF0[3]" -> "leimf0_" on base family 47, "LEIMA[1]" -> "leima" on 45:
// the LAB cell input behind a LAB input routing element; any other name or
// family is an internal error.
HOLMA_EXPORT std::string holma_p2c_leim_to_lab_input_port_name(int base_family_code, const std::string& name);
