#pragma once
// Where things are in the text of a JSON description, for messages that
// point the user at a line: the line of a byte offset (what a syntax error
// reports) and the line where the value at a JSON pointer ("/pads/3/int")
// starts. Both count lines from 1; 0 means "not found".
#include <cstddef>
#include <string>

class DEV_JSON_SOURCE {
public:
    static int line_of_offset(const std::string& text, size_t offset);
    // The text must be valid JSON. For a pointer whose last step does not
    // exist, the line of the deepest existing value on the way.
    static int line_of_pointer(const std::string& text, const std::string& pointer);
    // "/a~1b" for the member "a/b": the escaped form of one pointer step.
    static std::string escape_step(const std::string& step);
};
