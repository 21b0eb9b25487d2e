#pragma once
// Filling of message texts.
//
// A message text holds insert sequences in the style the whole tool chain
// uses: "%N!spec!" where N (1 to 99) numbers the argument and spec is a
// printf conversion without the percent sign ("s", "d", "u", "x", "c", "f",
// "lld", "llu", "08x", "-12s", "I64u", ...); a bare "%N" means "%N!s!".
// Rules:
//  - placeholders may come in any order and repeat; each names its argument;
//  - an argument is inserted once and never scanned again, so a user text
//    that itself contains "%1!s!" or "%d" appears exactly as given;
//  - a placeholder whose argument is missing stays in the text as written,
//    so the gap is visible;
//  - an argument whose kind does not suit the conversion (a text for "d", a
//    number for "s") is shown in its natural form instead of being
//    reinterpreted;
//  - escapes: "%%" percent, "%n" line break, "%r" carriage return, "%t" tab;
//  - any other percent sign is kept as it stands ("50% of" stays as it is).
//
// A stored message text may end in a tail after its last slash: the severity
// letter and the mnemonic, as in "Can't fit design/EGANDE_GANDE_FAIL". The
// tail names the message and is not shown.
#include "kfm_msg/msg_arg.h"

#include <string>
#include <string_view>
#include <vector>

class MSG_FORMAT {
public:
    // The text with its placeholders filled from args (args[0] is %1).
    static std::string fill(std::string_view format, const std::vector<MSG_ARG>& args);

    // Splits "text/EMOD_MNEMONIC" into the text and the tail
    // ("EMOD_MNEMONIC"). A text without such a tail comes back whole, with an
    // empty mnemonic. The tail is a severity letter (E, W, I) followed by
    // upper-case letters, digits and underscores, at least one underscore.
    static void split_mnemonic(std::string_view stored, std::string& text, std::string& mnemonic);

    // One argument rendered under one conversion ("s", "08x", "llu", ...).
    // Returns false when the conversion is not one this filler knows.
    static bool convert(const MSG_ARG& arg, std::string_view spec, std::string& out);
};
