#pragma once
// The report database of one compile: a main folder with the compile's
// report sections, a current folder that the running stage writes to, and
// the report files written from it.
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_table_object.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>

// Report types (kub_report_type_to_string).
enum KUB_REPORT_TYPE : int {
    KUB_REPORT_TYPE_UNKNOWN = 0,
    KUB_REPORT_TYPE_COMPILATION = 1,
    KUB_REPORT_TYPE_SYNTHESIS = 2,
    KUB_REPORT_TYPE_TIMING = 3,
    KUB_REPORT_TYPE_ASSEMBLER = 4,
    KUB_REPORT_TYPE_POWER = 5,
    KUB_REPORT_TYPE_FITTER = 8,
};

class KUB_REPORT {
public:
    // A report whose main folder carries the name.
    explicit KUB_REPORT(const std::string& name = "Compilation Report");

    KUB_FOLDER_OBJECT* get_main_folder_r() const { return m_main.get(); }
    // The folder the running stage writes to: the main folder until set.
    KUB_FOLDER_OBJECT* get_current_folder() const { return m_current ? m_current : m_main.get(); }
    void set_current_folder(KUB_FOLDER_OBJECT* folder) { m_current = folder; }
    // The folder of that name in the main folder, made when missing, made
    // current.
    KUB_FOLDER_OBJECT* open_section(const std::string& name);

    // The whole report as text.
    void render(std::ostream& out) const { m_main->render(out); }
    // Writes the report as text to "<dir>/<name>.<type>.rpt" (type by
    // kub_report_type_to_string, lower case, blanks as '_'); false when the
    // file cannot be written.
    bool write_report(const std::string& name, int report_type) const;
    void set_output_directory(const std::string& dir) { m_dir = dir; }
    const std::string& get_output_directory() const { return m_dir; }

private:
    std::unique_ptr<KUB_FOLDER_OBJECT> m_main;
    KUB_FOLDER_OBJECT* m_current = nullptr;
    std::string m_dir = ".";
};

// Exclusive access to a named report of the process (by name and type):
// lock it, then load it to work on it; release gives it back.
class KUB_CONCURRENT_ACCESS {
public:
    KUB_CONCURRENT_ACCESS() = default;
    ~KUB_CONCURRENT_ACCESS() { release(); }
    KUB_CONCURRENT_ACCESS(const KUB_CONCURRENT_ACCESS&) = delete;
    KUB_CONCURRENT_ACCESS& operator=(const KUB_CONCURRENT_ACCESS&) = delete;

    // False when another accessor holds the report.
    bool lock(const std::string& name, int report_type);
    // The locked report (made on first use); false when not locked.
    bool load();
    KUB_REPORT* get_report() const { return m_report; }
    void release();

private:
    std::string m_key;
    bool m_locked = false;
    KUB_REPORT* m_report = nullptr;
};

std::string kub_report_type_to_string(int report_type);
