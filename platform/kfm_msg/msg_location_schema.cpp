/*
 * Builds, copies and describes message locations; copying goes through the virtual clone(), so a
 * MSG_LOCATION keeps the derived kind of schema it was given.
 */
#include "kfm_msg/msg_location_schema.h"

MSG_LOCATION_SCHEMA::MSG_LOCATION_SCHEMA(const std::string& source_file, int line)
    : m_source(source_file), m_line(line)
{
}

MSG_LOCATION_SCHEMA::~MSG_LOCATION_SCHEMA() = default;

MSG_LOCATION_SCHEMA* MSG_LOCATION_SCHEMA::clone() const { return new MSG_LOCATION_SCHEMA(*this); }

std::string MSG_LOCATION_SCHEMA::describe() const
{
    std::string text = m_source.get_string();
    if (m_line > 0) text += "(" + std::to_string(m_line) + ")";
    return text;
}

MSG_LOCATION::MSG_LOCATION(const MSG_IDENTIFIER& source, const MSG_LOCATION_SCHEMA& schema)
    : m_source(source), m_schema(schema.clone())
{
}

MSG_LOCATION::MSG_LOCATION(const MSG_LOCATION& other) : m_source(other.m_source), m_schema(other.m_schema->clone()) {}

MSG_LOCATION& MSG_LOCATION::operator=(const MSG_LOCATION& other)
{
    if (this != &other) {
        m_source = other.m_source;
        // clone() finishes before reset() frees the old schema.
        m_schema.reset(other.m_schema->clone());
    }
    return *this;
}

MSG_LOCATION::~MSG_LOCATION() = default;
