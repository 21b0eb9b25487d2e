#pragma once
// Names from a user's file (design, revision, partition names) that become
// part of a file name. Such a name must stay one plain name inside the
// folder it is put in: no folder separators, no NUL or other control
// characters, neither "." nor ".." and not empty. Readers refuse an unfit
// name with veltrim_file_name_fault; whatever builds a file name from one
// passes it through veltrim_file_name, so that no name can lead a file
// outside its folder even when it came by another way.
#include <string>
#include <string_view>

// Why the name cannot stand as a file name, or empty when it can.
inline std::string veltrim_file_name_fault(std::string_view name)
{
    if (name.empty()) return "it is empty";
    if (name == "." || name == "..") return "it names a folder";
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') return "it holds a folder separator";
        if (byte == 0) return "it holds a NUL character";
        if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
    }
    return std::string();
}

// The name as a file name: a fit name as it is; in an unfit one every
// separator and control character becomes '_', and an empty name, "." and
// ".." become "_", "_." and "_..".
inline std::string veltrim_file_name(std::string_view name)
{
    if (veltrim_file_name_fault(name).empty()) return std::string(name);
    std::string out;
    out.reserve(name.size() + 1);
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        out += c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c;
    }
    if (out.empty() || out == "." || out == "..") out.insert(out.begin(), '_');
    return out;
}
