#pragma once
// The delay an I/O delay chain adds to its buffer's edge: the chain's
// setting on the buffer's pad (the pad's unsigned atom attribute of the
// chain's kind) looked up in the device timing model's delay-chain node.
#include <cstdint>

class KRB_ATOM_NODE;

// The kind of the chain on the buffer edge that starts at the input port
// type: an input buffer's data input (10) carries the input chain (446), an
// output buffer's data input (9) the output chain (430) and its output
// enable (22) the output-enable chain (431); 0 for any other edge.
std::uint32_t dax_io_delay_chain_kind(const KRB_ATOM_NODE* buffer, int input_port_type);
// The delay in ps at the chain's setting on the buffer's pad, in the timing
// model of a model kind (0 slow, 1 fast, 2 fastest slow) at the loaded
// corner and speed grade; on a horizontal pad (left or right side) the
// model's horizontal delay, else the vertical one. 0 without a pad, a
// setting, or model data for it.
int dax_io_delay_chain_delay(const KRB_ATOM_NODE* buffer, std::uint32_t kind, int model_kind);
