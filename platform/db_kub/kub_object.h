#pragma once
// Objects of the report database: folders hold objects, tables hold rows of
// cells. Every object has a name, the module that made it and an optional
// footer text.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class KUB_FOLDER_OBJECT;
class KUB_TABLE_OBJECT;
class ZAL_INSTANCE_NAME;

class KUB_OBJECT {
public:
    explicit KUB_OBJECT(std::string name) : m_name(std::move(name)) {}
    virtual ~KUB_OBJECT() = default;
    KUB_OBJECT(const KUB_OBJECT&) = delete;
    KUB_OBJECT& operator=(const KUB_OBJECT&) = delete;

    const std::string& get_name() const { return m_name; }
    void set_name(const std::string& name) { m_name = name; }
    const std::string& get_creator_module() const { return m_creator; }
    void set_creator_module(const std::string& module) { m_creator = module; }
    const std::string& get_footer() const { return m_footer; }
    void set_footer(const std::string& footer) { m_footer = footer; }
    KUB_FOLDER_OBJECT* get_parent() const { return m_parent; }
    void set_parent(KUB_FOLDER_OBJECT* parent) { m_parent = parent; }

    // Plain text for a person to read.
    virtual void render(std::ostream& out) const = 0;

private:
    std::string m_name;
    std::string m_creator;
    std::string m_footer;
    KUB_FOLDER_OBJECT* m_parent = nullptr;
};

// One cell.
class KUB_TABLE_ELEMENT {
public:
    virtual ~KUB_TABLE_ELEMENT() = default;
    virtual std::string get_text() const = 0;
};

class KUB_TABLE_STRING_ELEMENT : public KUB_TABLE_ELEMENT {
public:
    explicit KUB_TABLE_STRING_ELEMENT(std::string text) : m_text(std::move(text)) {}
    std::string get_text() const override { return m_text; }

private:
    std::string m_text;
};

// A cell that names a node of the design: shows its short hierarchical path
// and keeps the name id so that a viewer can find the node.
class KUB_TABLE_INAME_ELEMENT : public KUB_TABLE_ELEMENT {
public:
    explicit KUB_TABLE_INAME_ELEMENT(const ZAL_INSTANCE_NAME* name);
    std::string get_text() const override { return m_text; }
    unsigned get_name_id() const { return m_name_id; }

private:
    std::string m_text;
    unsigned m_name_id;
};

// A row: owns its cells.
class KUB_TABLE_ROW {
public:
    KUB_TABLE_ROW() = default;
    // Takes the cells over.
    explicit KUB_TABLE_ROW(const std::vector<KUB_TABLE_ELEMENT*>& cells);
    void add_element(KUB_TABLE_ELEMENT* cell) { m_cells.emplace_back(cell); }
    size_t size() const { return m_cells.size(); }
    const KUB_TABLE_ELEMENT* get_element(size_t i) const { return i < m_cells.size() ? m_cells[i].get() : nullptr; }
    std::vector<std::string> get_texts() const;

private:
    std::vector<std::unique_ptr<KUB_TABLE_ELEMENT>> m_cells;
};

// A link to another report (shown as its name and the report type).
class KUB_LINK_OBJECT : public KUB_OBJECT {
public:
    using KUB_OBJECT::KUB_OBJECT;
    void set_target(const std::string& report_name, const std::string& report_type)
    {
        m_report = report_name;
        m_type = report_type;
    }
    const std::string& get_target_report() const { return m_report; }
    const std::string& get_target_type() const { return m_type; }
    void render(std::ostream& out) const override;

private:
    std::string m_report;
    std::string m_type;
};
