#pragma once
// Enumerations of the atom netlist: traversal modes, atom bits, node flags,
// global types of input terminals and connect states.
#include <cstdint>

// How far an operation that walks atoms or terminals looks.
//   LOCAL: one netlist only.
//   HIERARCHICAL: through blackboxes into their child netlists; a blackbox
//     whose child netlist is not empty is not visited itself, its contents
//     are; boundary ports are visited in the netlist the walk starts in only.
//     A terminal's driver or fan-out is found on the far side of a blackbox
//     boundary.
//   FULL_HIERARCHICAL: every atom at every level, the blackbox before the
//     atoms of its child netlist, child-netlist ports included. Terminal
//     walks treat it as HIERARCHICAL.
enum class KRB_TRAVERSE : int { LOCAL = 0, HIERARCHICAL = 1, FULL_HIERARCHICAL = 2 };

// Atom bits (0 to 55). Which bits an atom may carry depends on its type
// (KRB_ATOM_NODE::bit_is_legal).
enum KRB_ATOM_BITS_ENUM : int {
    KRB_ATOM_BITS_QFBK_MODE = 3,
    KRB_ATOM_BITS_INPUT_PIN = 4,
    KRB_ATOM_BITS_OUTPUT_PIN = 5,
    KRB_ATOM_BITS_BIDIR_PIN = 6,
    KRB_ATOM_BITS_OPEN_DRAIN = 7,
    KRB_ATOM_BITS_DDIO_INPUT = 24,
    KRB_ATOM_BITS_DDIO_OUTPUT = 25,
    KRB_ATOM_BITS_DDIO_BIDIR = 26,
    KRB_ATOM_BITS_VIRTUAL_IO = 41,
    KRB_ATOM_BITS_DONT_TOUCH = 42,
    KRB_ATOM_BITS_POST_FIT_ATOM = 46,
    // A register the pipelining of the device's routing took over.
    KRB_ATOM_BITS_UTPL_MARKED = 47,
    // An atom signal probing created (a probe pin and its buffers).
    KRB_ATOM_BITS_NETSOUNDER_ATOM = 48,
    KRB_ATOM_BITS_ROUTER_CREATED_ATOM = 50,
    // A register the pipelining fabric reports as bypassed (its data input
    // passes straight through).
    KRB_ATOM_BITS_FF_BYPASSED = 51,
    // A register that powers up high (KRB_ATOM_NODE::powers_up).
    KRB_ATOM_BITS_POWERS_UP = 52,
    KRB_ATOM_BITS_NUM = 56,
};

// Node flag bits (KRB_ATOM_NODE::set_flags): free for the tools' own marks,
// except the deletion mark that KRB_ATOM_NETLIST::delete_flagged_nodes reads.
enum : std::uint32_t {
    KRB_ATOM_FLAG_GROUND_CELL = 16,
    KRB_ATOM_FLAG_DELETE = 1024,
};

// Location types of the I/O atoms: the device element an I/O atom of that
// kind is placed on (KRB_ATOM_NODE::set_location).
enum KRB_ATOM_LOCATION_TYPE_ENUM : int {
    KRB_ATOM_LOCATION_TYPE_TERMINATION = 595,
    KRB_ATOM_LOCATION_TYPE_IO_IBUF = 646,
    KRB_ATOM_LOCATION_TYPE_IO_OBUF = 647,
    KRB_ATOM_LOCATION_TYPE_IO_PAD = 649,
    KRB_ATOM_LOCATION_TYPE_TERMINATION_LOGIC = 672,
    KRB_ATOM_LOCATION_TYPE_PSEUDO_DIFF_OUT = 722,
};

// Global-network type of an input terminal; NONE means not global.
enum KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM : int {
    KRB_ATOM_ITERM_GLOBAL_TYPE_NONE = 0,
    KRB_ATOM_ITERM_GLOBAL_TYPE_GLOBAL = 1,
    KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK = 3,
    KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK = 5,
    KRB_ATOM_ITERM_GLOBAL_TYPE_RCLK = 6,
    KRB_ATOM_ITERM_GLOBAL_TYPE_FCLK = 7,
    KRB_ATOM_ITERM_GLOBAL_TYPE_STITCHED_FCLK = 9,
    KRB_ATOM_ITERM_GLOBAL_TYPE_PCLK = 11,
};

// What becomes of an input terminal that loses its driver.
struct KRB_NET_ITERM {
    enum CONNECT_STATE : int {
        CONNECTED = 0,   // not used as a target state
        DISCONNECT = 1,  // left without driver
        GND = 2,         // tied to ground
        VCC = 3,         // tied to VCC
    };
};

// Reserved-pin kinds of I/O atoms.
enum KRB_IO_RESERVED_TYPE_ENUM : int {
    KRB_ATOM_IO_NOT_RESERVED = 0,
    KRB_ATOM_IO_RESERVED_USER_PIN = 1,
    KRB_ATOM_IO_RESERVED_PROGRAMMING_PIN = 2,
    KRB_ATOM_IO_RESERVED_JTAG_PIN = 4,
    KRB_IO_RESERVED_TYPE_INVALID = -1,
};

// A delay value that no delay can have.
inline constexpr int KRB_ILLEGAL_VRL_DELAY = static_cast<int>(0x80000001u);

// The location index of an atom that is not placed.
inline constexpr std::uint32_t KRB_ATOM_NO_LOCATION = 0xFFFFFFFFu;
