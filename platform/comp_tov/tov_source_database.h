#pragma once
// The design's source database: files the design sources carry along (such
// as a transceiver's reconfiguration settings), stored per hierarchical
// instance name and model name. A model has a type text and holds named
// files as bytes; `get_file_stream` hands a stored file out as a seekable
// Boost.Iostreams input stream over the model's own copy.
//
// Filled while the design is read (tests fill it directly); read-only during
// a compile, so any number of threads may read it.
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>

// The stream a stored file is read through.
using TOV_SOURCE_STREAM = boost::iostreams::filtering_stream<boost::iostreams::input_seekable>;

class TOV_SOURCE_DATABASE_MODEL {
public:
    // The model name under which transceiver reconfiguration settings are kept.
    static const std::string s_hssi_dynamic_reconfig_model_name;
    // The type text of models this library writes.
    static const std::string s_model_type_string;

    TOV_SOURCE_DATABASE_MODEL(std::string name, std::string type) : m_name(std::move(name)), m_type(std::move(type)) {}

    const std::string& get_name() const { return m_name; }
    const std::string& get_type() const { return m_type; }

    void add_file(const std::string& file_name, std::string bytes) { m_files[file_name] = std::move(bytes); }
    // Points the stream (emptied first) at the stored file and rewinds it;
    // false, with the stream left empty, when the model holds no such file.
    // The stream reads the model's bytes: the model must outlive the read.
    bool get_file_stream(const std::string& file_name, TOV_SOURCE_STREAM& stream) const;

private:
    std::string m_name;
    std::string m_type;
    std::map<std::string, std::string> m_files;
};

class TOV_SOURCE_DATABASE {
public:
    // Adds (or replaces) the model of that name for the instance.
    TOV_SOURCE_DATABASE_MODEL* add_model(const std::string& instance_name, const std::string& model_name,
                                         const std::string& type);
    // Null when the instance has no model of that name.
    const TOV_SOURCE_DATABASE_MODEL* get_model(const std::string& instance_name, const std::string& model_name) const;

private:
    std::map<std::pair<std::string, std::string>, std::unique_ptr<TOV_SOURCE_DATABASE_MODEL>> m_models;
};
