#pragma once
// The ".kwf" routing-constraint file. A text file, one record a line;
// tokens are separated by spaces or tabs, blank lines and lines starting
// with "#" are ignored:
//
//   kwf 1                          first record: the format and its version
//   options <kind> <level>         what the constraints preserve (integers)
//   net <port type> <name> <atom> [<gid>]
//                                  a net: its terminal's port type (-1 or
//                                  more), its name, its atom's name and
//                                  where that atom stood
//   step <gid> [<gid> ...]         a routing step of the net above: the
//                                  global ids (0x and up to 8 hex digits)
//                                  of the routing elements it may use
//   flags <n>                      the flags of the step above (a number)
//   dest <name> <gid or -> <0|1>   a destination of the net above: a name,
//                                  where it stood ("-": unknown), its value
//   end <nets>                     last record: the number of nets
//
// In names, bytes below 0x21, 0x7F and "%" are written "%XX" (two hex
// digits); an empty name is written "%". Names are unique.
//
// Limits: a file of at most 1 GiB, a line of at most 1 MiB, 10 million
// nets, 100000 steps and 100000 destinations a net and 4096 choices a step. Anything else (an unknown record, a missing or
// repeated header, a step before any net, a bad number, a repeated net, a
// file ending before "end", text after it, an "end" count that is not the
// number of nets) is an error at its line; nothing of a bad file is kept.
#include "modules/db_kwf/kwf_interface_wrapper.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct KWF_TEXT_CONTENT {
    int kind = 0;
    int level = 0;
    std::vector<KWF_NET> nets;
};

std::string kwf_format_text(const KWF_TEXT_CONTENT& content, const KRB_ATOM_NETLIST* netlist);

// Reads TEXT (named SOURCE in messages). A malformed text posts the user
// error "Can't read routing constraints SOURCE, line N: REASON" and answers
// nothing.
std::optional<KWF_TEXT_CONTENT> kwf_parse_text(std::string_view text, const std::string& source);

// Reads the file at PATH: a path that is no regular file or can't be read
// posts "Can't read routing constraints PATH: REASON"; then as
// kwf_parse_text. QUIET posts nothing.
std::optional<KWF_TEXT_CONTENT> kwf_read_file(const std::string& path, bool quiet = false);
