/*
 * Builds a report in named sections, writes it to a text file and hands out shared reports to one
 * holder at a time. The accessors use one store, guarded by its mutex: lock claims a key, load
 * finds or makes the report for it, and release drops the claim but leaves the report stored, so
 * the next holder sees the earlier content.
 */
#include "db_kub/kub_report.h"

#include "kfm_fio/fio_atomic_file.h"

#include <cctype>
#include <mutex>
#include <set>

KUB_REPORT::KUB_REPORT(const std::string& name) : m_main(std::make_unique<KUB_FOLDER_OBJECT>(name)) {}

KUB_FOLDER_OBJECT* KUB_REPORT::open_section(const std::string& name)
{
    KUB_FOLDER_OBJECT* f = dynamic_cast_to_KUB_FOLDER_OBJECT(m_main->find_object(name));
    if (!f) {
        f = new KUB_FOLDER_OBJECT(name);
        m_main->add_object_to_list(f);
    }
    m_current = f;
    return f;
}

bool KUB_REPORT::write_report(const std::string& name, int report_type) const
{
    std::string type = kub_report_type_to_string(report_type);
    // tolower is undefined for negative char values, hence the cast to unsigned char. Type 3,
    // "Timing Analyzer", becomes "timing_analyzer".
    for (char& c : type) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FIO_ATOMIC_FILE file(m_dir + "/" + name + "." + type + ".rpt");
    if (!file.open()) return false;
    render(file.stream());
    return file.commit();
}

std::string kub_report_type_to_string(int report_type)
{
    switch (report_type) {
    case KUB_REPORT_TYPE_COMPILATION: return "Compilation";
    case KUB_REPORT_TYPE_SYNTHESIS: return "Synthesis";
    case KUB_REPORT_TYPE_TIMING: return "Timing Analyzer";
    case KUB_REPORT_TYPE_ASSEMBLER: return "Assembler";
    case KUB_REPORT_TYPE_POWER: return "Power Analyzer";
    case KUB_REPORT_TYPE_FITTER: return "Fitter";
    default: return "Unknown";
    }
}

namespace {

struct REPORT_STORE {
    std::mutex mutex;
    std::set<std::string> locked;
    std::map<std::string, std::unique_ptr<KUB_REPORT>> reports;
};

REPORT_STORE& store()
{
    static REPORT_STORE s;
    return s;
}

} // namespace

bool KUB_CONCURRENT_ACCESS::lock(const std::string& name, int report_type)
{
    // Must come before the guard below: release takes the same mutex, which is not recursive. An
    // earlier claim is given up even when the new one fails.
    release();
    std::string key = name + "\n" + std::to_string(report_type);
    std::lock_guard<std::mutex> guard(store().mutex);
    if (!store().locked.insert(key).second) return false;
    m_key = key;
    m_locked = true;
    return true;
}

bool KUB_CONCURRENT_ACCESS::load()
{
    if (!m_locked) return false;
    std::lock_guard<std::mutex> guard(store().mutex);
    auto& slot = store().reports[m_key];
    // The key is name, newline, type, so cutting at the newline gives back the name.
    if (!slot) slot = std::make_unique<KUB_REPORT>(m_key.substr(0, m_key.find('\n')));
    m_report = slot.get();
    return true;
}

void KUB_CONCURRENT_ACCESS::release()
{
    if (!m_locked) return;
    std::lock_guard<std::mutex> guard(store().mutex);
    store().locked.erase(m_key);
    m_locked = false;
    m_report = nullptr;
    m_key.clear();
}
