#pragma once
// Paths of the compilation database: "<dir>/<revision>.<snapshot>" for a
// snapshot, with ".<iteration>" after the snapshot for one iteration of it,
// and "/<item>" after that for one item stored in it.
#include <string>

class WIF_PATH {
public:
    // The snapshot named by a database path: the text after the last '.' of
    // its last component; "" when that component has no '.'.
    static std::string get_snapshot(const std::string& db_path);

    WIF_PATH() = default;
    // Splits a path of the form above; a text without a directory leaves
    // the directory empty (see resolve).
    explicit WIF_PATH(const std::string& text);

    const std::string& get_dir() const { return m_dir; }
    const std::string& get_revision() const { return m_revision; }
    const std::string& get_snapshot() const { return m_snapshot; }
    const std::string& get_iteration() const { return m_iteration; }
    const std::string& get_item() const { return m_item; }
    void set_dir(const std::string& dir) { m_dir = dir; }
    void set_revision(const std::string& revision) { m_revision = revision; }
    void set_snapshot(const std::string& snapshot) { m_snapshot = snapshot; }
    void set_iteration(const std::string& iteration) { m_iteration = iteration; }
    void set_item(const std::string& item) { m_item = item; }
    // A model of the snapshot is one of its items.
    const std::string& get_model() const { return m_item; }
    void set_model(const std::string& model) { m_item = model; }
    std::string as_string() const;

private:
    std::string m_dir;
    std::string m_revision;
    std::string m_snapshot;
    std::string m_iteration;
    std::string m_item;
};
