#pragma once
#include <string>

// Writes TEXT to PATH (truncating or appending) without following a
// symbolic link at PATH. False when the file cannot be written.
bool gande_write_file_without_following_links(const std::string &path,
                                              const std::string &text,
                                              bool truncate);
