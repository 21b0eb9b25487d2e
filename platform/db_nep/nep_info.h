#pragma once
// Primitive (WYSIWYG) cell information: the primitives that atoms of each
// WYSIWYG type stand for, their names per family, their port maps and which
// of their output ports a probe may tap. DSP blocks carry three cascade
// port pairs besides their ordered ports: inputs 2, 244 and 543 with outputs
// 0, 223 and 800, of widths 1, 2 and 1.
#include <string>
#include <vector>

struct NEP_PORT_MAP_ENTRY {
    int port_type = 0;
    int direction = 0; // 0 input, 1 output
    int size = 0;      // bus width
    std::string name;  // the primitive's port name ("clk", "q")
    bool tappable = false;
};

using NEP_PORT_MAP = std::vector<NEP_PORT_MAP_ENTRY>;

class NEP_INFO {
public:
    // "<family>_<primitive>" in lower case ("miradonte_io_pad", "ff"); ""
    // for an unknown type. The generic name when the family is 0.
    static std::string get_wysiwyg_string_name(int wysiwyg_type, int family);
    // The primitive's name without family ("ff", "io_pad").
    static std::string get_string_name(int wysiwyg_type, int physical_implementation = 1);
    // A name as above (with or without family) back to the WYSIWYG type;
    // -1 when unknown.
    static int get_wysiwyg_type_for_string(const std::string& name);
    // Whether the family may use the primitive: generic primitives in every
    // family, family primitives in their own families.
    static bool is_wysiwyg_family_legal(int wysiwyg_type, int family);

    // The port map; null for an unknown type.
    static const NEP_PORT_MAP* get_port_map(int wysiwyg_type, int physical_implementation = 1);
    // The entry of a port; an entry of size 0 when the primitive lacks it.
    static NEP_PORT_MAP_ENTRY get_input_port_map_value(int wysiwyg_type, int port_type, int physical_implementation = 1);
    static NEP_PORT_MAP_ENTRY get_output_port_map_value(int wysiwyg_type, int port_type, int physical_implementation = 1);
    // Output ports of logic primitives can be tapped; pads, boundary ports
    // and hierarchy boxes cannot.
    static bool is_port_tappable(int wysiwyg_type, int port_type, int physical_implementation = 1);
};
