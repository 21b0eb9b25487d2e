#pragma once
// The library text format (described at the top of werbo_library_reader.cpp).
#include <string>

class WERBO_WAVSIM_LIBRARY;

// Reads text into library. On an error returns false with "source:line: what"
// in error; what was read before the error stays in the library.
bool werbo_read_library_text(const std::string& text, const std::string& source, WERBO_WAVSIM_LIBRARY& library,
                             bool verbose, bool allow_redefinition, std::string& error);

// The whole library as text; reading it back gives an equal library.
std::string werbo_write_library_text(const WERBO_WAVSIM_LIBRARY& library);
