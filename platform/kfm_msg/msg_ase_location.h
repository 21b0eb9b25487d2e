#pragma once
// Assignment-editor location: the instance names whose assignments a message
// is about.
#include "kfm_msg/msg_location_schema.h"

#include <string>
#include <vector>

class MSG_ASE_LOCATION_SCHEMA : public MSG_LOCATION_SCHEMA {
public:
    // mode is kept as given (callers pass 1 for a node-assignment location).
    explicit MSG_ASE_LOCATION_SCHEMA(int mode);

    int get_location_type() const override { return MSG_LOCATION_ASSIGNMENT_EDITOR; }
    MSG_LOCATION_SCHEMA* clone() const override;
    std::string describe() const override; // "Assignment Editor: a, b"

    void add_iname(const std::string& name, int flags);
    size_t get_iname_count() const { return m_inames.size(); }
    const std::string& get_iname(size_t i) const { return m_inames.at(i); }
    int get_mode() const { return m_mode; }

private:
    int m_mode;
    std::vector<std::string> m_inames;
    std::vector<int> m_flags;
};
