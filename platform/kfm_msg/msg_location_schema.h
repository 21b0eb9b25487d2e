#pragma once
// Where a message points: the base schema is a place in a source file (file
// and, when known, line); the assignment-editor, pin-planner and generated
// schemas derive from it. A message stores its own copies (clone).
#include "kfm_msg/msg_identifier.h"

#include <memory>
#include <string>

enum MSG_LOCATION_TYPE : int {
    MSG_LOCATION_SOURCE_FILE = 1,
    MSG_LOCATION_ASSIGNMENT_EDITOR = 5,
    MSG_LOCATION_PIN_PLANNER = 6,
    MSG_LOCATION_GENERATED = 10,
};

class MSG_LOCATION_SCHEMA {
public:
    // A place in a source file; line 0 when only the file is known.
    explicit MSG_LOCATION_SCHEMA(const std::string& source_file, int line = 0);
    virtual ~MSG_LOCATION_SCHEMA();

    virtual int get_location_type() const { return MSG_LOCATION_SOURCE_FILE; }
    virtual MSG_LOCATION_SCHEMA* clone() const;
    // One readable line, e.g. "top.v(12)" or "Pin Planner top.ppl: clk".
    virtual std::string describe() const;

    // The source this location points into, as the user named it.
    const MSG_IDENTIFIER& get_unmodified_source() const { return m_source; }
    int get_line() const { return m_line; }

protected:
    MSG_LOCATION_SCHEMA(const MSG_LOCATION_SCHEMA&) = default;
    MSG_LOCATION_SCHEMA& operator=(const MSG_LOCATION_SCHEMA&) = default;

private:
    MSG_IDENTIFIER m_source;
    int m_line = 0;
};

// A location that travels on its own: the source identifier it is filed
// under and a copy of its schema.
class MSG_LOCATION {
public:
    MSG_LOCATION(const MSG_IDENTIFIER& source, const MSG_LOCATION_SCHEMA& schema);
    MSG_LOCATION(const MSG_LOCATION& other);
    MSG_LOCATION& operator=(const MSG_LOCATION& other);
    MSG_LOCATION(MSG_LOCATION&&) noexcept = default;
    MSG_LOCATION& operator=(MSG_LOCATION&&) noexcept = default;
    ~MSG_LOCATION();

    const MSG_IDENTIFIER& get_source() const { return m_source; }
    const MSG_LOCATION_SCHEMA& get_schema() const { return *m_schema; }

private:
    MSG_IDENTIFIER m_source;
    std::unique_ptr<MSG_LOCATION_SCHEMA> m_schema;
};
