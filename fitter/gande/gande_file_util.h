#pragma once
#include <string>

// Writes TEXT to PATH (replacing the file or appending to it) through the
// atomic writer, so a failed write leaves the old file whole; refuses a
// symbolic link at PATH. False when the file cannot be written.
bool gande_write_file_without_following_links(const std::string &path,
                                              const std::string &text,
                                              bool truncate);
