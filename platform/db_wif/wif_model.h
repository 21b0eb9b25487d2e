#pragma once
// Models of the compilation database: objects stored in a snapshot, each of
// a model type whose handler makes, reads and writes them. The manager
// (WIF_MANAGER) keeps the handlers and the open models.
#include "db_wif/wif_path.h"

#include <string>

class WIF_MODEL_HEADER {
public:
    const std::string& get_type() const { return m_type; }
    void set_type(const std::string& type) { m_type = type; }
    const WIF_PATH& get_path() const { return m_path; }
    void set_path(const WIF_PATH& path) { m_path = path; }
    // A model of a database opened read-only: it is never saved.
    bool is_read_only() const { return m_read_only; }
    void set_read_only(bool read_only) { m_read_only = read_only; }

private:
    std::string m_type;
    WIF_PATH m_path;
    bool m_read_only = false;
};

class WIF_MODEL {
public:
    virtual ~WIF_MODEL() = default;
    WIF_MODEL_HEADER& get_header() { return m_header; }
    const WIF_MODEL_HEADER& get_header() const { return m_header; }
    const std::string& get_type() const { return m_header.get_type(); }
    // The model's name in its database: the item of its path.
    const std::string& get_name() const { return m_header.get_path().get_model(); }
    void set_path(const WIF_PATH& path) { m_header.set_path(path); }
    bool is_read_only() const { return m_header.is_read_only(); }

private:
    WIF_MODEL_HEADER m_header;
};

// The file of one model on disk.
class WIF_FILE {
public:
    explicit WIF_FILE(std::string full_path) : m_full_path(std::move(full_path)) {}
    const std::string& get_full_path() const { return m_full_path; }
    bool exists() const;
    // The full path without its last extension.
    std::string get_full_path_without_extension() const;

private:
    std::string m_full_path;
};

class WIF_MODEL_HANDLER {
public:
    virtual ~WIF_MODEL_HANDLER() = default;
    virtual std::string name_of_handled_type() const = 0;
    // The extension of the models' files (without the dot).
    virtual std::string get_type_extension() const = 0;
    virtual WIF_MODEL* create_new_model(const WIF_PATH& path) = 0;
    // Null when the model can't be read.
    virtual WIF_MODEL* read_model_from_file(const WIF_PATH& path, const WIF_FILE& file) = 0;
    virtual bool write_model_to_file(WIF_MODEL* model, const WIF_FILE& file, bool flag) = 0;
    // Removes a model's files: its own file and the files beside it that
    // share its base name ("<base>.<anything>"). True when none is left.
    virtual bool delete_model_files(const WIF_FILE& file);
    // Whether the handler keeps a backup beside a model's file, and its
    // suffix: none unless a handler says so.
    virtual bool has_bak_support() const { return false; }
    virtual std::string get_bak_suffix() const { return std::string(); }
};
