// The reports of the two annotation profilers.
#include "vrl/dax/dax_bcm_annotation_profiler.h"
#include "kfm_fio/fio_atomic_file.h"
#include "vrl/dax/dax_re_annotation_profiler.h"

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/zeb/zeb_debug.h"

#include <tbb/enumerable_thread_specific.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#define DAX_PROFILER_REPORTS_SOURCE "vrl/dax/dax_annotation_profiler_reports"

namespace {

// Ticks are nanoseconds of the steady clock.
constexpr double DAX_APR_TICKS_PER_US = 1000.0;
constexpr int DAX_APR_BINS = 50;

// The kind decides where a column's extremes start and how its histogram bins are sized: tick and
// integer columns get a bin width rounded up to a whole number, float columns do not.
enum DAX_APR_KIND { DAX_APR_TICKS, DAX_APR_INT, DAX_APR_FLOAT };

// A stored value divided by scale gives the unit named in the title: 2500 ticks become 2.5 us, and
// a slope stored as 0.05 with scale 0.001 becomes 50 ps.
struct DAX_APR_COLUMN_DEF {
    const char* name;
    DAX_APR_KIND kind;
    double scale;
};

// The position in this table is the column index shared with dax_apr_values and
// DAX_APR_AGGREGATE::columns, so the three must keep the same order. The size 9 is also written
// out in the loops that walk the columns.
const DAX_APR_COLUMN_DEF dax_apr_columns[9] = {
    {"Time (us)", DAX_APR_TICKS, DAX_APR_TICKS_PER_US},
    {"DC iters", DAX_APR_INT, 1.0},
    {"Tran iters", DAX_APR_INT, 1.0},
    {"Time Steps", DAX_APR_INT, 1.0},
    {"Rejected Time Steps", DAX_APR_INT, 1.0},
    {"Max Delay (ps)", DAX_APR_FLOAT, 1e-12},
    {"Input Slope (ps)", DAX_APR_FLOAT, 0.001},
    {"Fanout", DAX_APR_INT, 1.0},
    {"Parasitic Loads", DAX_APR_INT, 1.0},
};

// The running figures of one column, kept in stored units; the scale is applied when they are
// printed. Each GID belongs to the record that last moved the extreme beside it.
struct DAX_APR_COLUMN {
    double total = 0.0;
    double min = 0.0;
    double max = 0.0;
    unsigned min_gid = 0;
    unsigned max_gid = 0;
    unsigned bins[DAX_APR_BINS] = {};
    // Negative until the histogram pass works the width out from the final min and max.
    double width = -1.0;
};

// One line of the report: the records that share both element and parent element. The same element
// under two parents gives two lines.
struct DAX_APR_AGGREGATE {
    std::uint16_t elem = 0;
    std::uint16_t parent = 0;
    int count = 0;
    DAX_APR_COLUMN columns[9];
};

void dax_apr_values(const DAX_RE_ANNOTATION_PROFILER_STATS& r, double out[9])
{
    // A double holds whole nanoseconds exactly up to 2^53, about 104 days, so nothing is lost for
    // a single record.
    out[0] = static_cast<double>(static_cast<std::uint64_t>(r.m_time));
    out[1] = r.m_vune_stats.m_num_dc_iterations;
    out[2] = r.m_vune_stats.m_num_tran_iterations;
    out[3] = r.m_vune_stats.m_num_time_steps;
    out[4] = r.m_vune_stats.m_num_rejected_time_steps;
    out[5] = r.m_max_delay;
    out[6] = r.m_input_slope;
    out[7] = r.m_fanout;
    out[8] = r.m_num_para_loads;
}

// Starts min at the top of the column's numeric type, so that the first smaller value replaces it
// and brings its GID along. This must run before the first record is counted: the 0.0 the struct
// starts with would otherwise stand as the minimum of a column of positive values.
void dax_apr_start(DAX_APR_AGGREGATE& a)
{
    for (int c = 0; c < 9; ++c) {
        switch (dax_apr_columns[c].kind) {
        case DAX_APR_TICKS:
            a.columns[c].min = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
            a.columns[c].max = 0.0;
            break;
        case DAX_APR_INT:
            a.columns[c].min = std::numeric_limits<int>::max();
            a.columns[c].max = std::numeric_limits<int>::min();
            break;
        case DAX_APR_FLOAT:
            a.columns[c].min = std::numeric_limits<float>::max();
            a.columns[c].max = std::numeric_limits<float>::min();
            break;
        }
    }
}

// Codes 0, 3489 and 3490 get fixed names here and do not reach kolv_get_debug_string. An element
// for which that call gives null is shown as its number.
std::string dax_apr_elem_text(std::uint16_t elem)
{
    if (elem == 0) return "INVALID";
    if (elem == 3489) return "BCM_LOAD";
    if (elem == 3490) return "NLDM_TABLE_BUILD";
    const char* name = kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(elem));
    return name != nullptr ? std::string(name) : std::to_string(elem);
}

// The parent is shown in brackets and left out when it is 0, so "INVALID" can appear as an element
// but not as a parent.
std::string dax_apr_key_text(const DAX_APR_AGGREGATE& a)
{
    std::string text = dax_apr_elem_text(a.elem);
    if (a.parent != 0) text += " (" + dax_apr_elem_text(a.parent) + ")";
    return text;
}

// The result is width + 2 characters long because of the brackets. An odd remainder goes to the
// right: "Fanout" in 49 leaves 43 blanks, 21 before and 22 after. A title as wide as the field or
// wider is bracketed without being cut.
std::string dax_apr_centred(const char* title, int width)
{
    std::string s(title);
    const int pad = width - static_cast<int>(s.size());
    if (pad <= 0) return "[" + s + "]";
    return "[" + std::string(static_cast<std::size_t>(pad / 2), ' ') + s +
           std::string(static_cast<std::size_t>(pad - pad / 2), ' ') + "]";
}

// The stream's default format gives six significant digits, so 1234567 becomes 1.23457e+06. The
// CSV cells and the histogram bounds go through here; the text table has its own formats.
std::string dax_apr_number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Follows the chain from the current device to its route info and raises an internal error at the
// first null link. Each pointer is tested before the next call goes through it, so the order
// cannot change. Nothing found here is handed on to the report.
void dax_apr_require_device()
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("curr_device", DAX_PROFILER_REPORTS_SOURCE);
    DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) DAX_INTERNAL_ERROR("die_info", DAX_PROFILER_REPORTS_SOURCE);
    MOLP_DIE_INFO* molp = die->get_molp_die_info();
    if (molp == nullptr) DAX_INTERNAL_ERROR("molp_die_info", DAX_PROFILER_REPORTS_SOURCE);
    if (molp->get_route_info() == nullptr) DAX_INTERNAL_ERROR("route_info", DAX_PROFILER_REPORTS_SOURCE);
}

// A report file; closing it writes it, and one that cannot be written is
// a debug line.
struct DAX_APR_FILE {
    explicit DAX_APR_FILE(const std::string& name) : path(name), f(fio_fopen_atomically(name, false)) {}
    // Closing happens here so that the early returns of the report writers also finish the file.
    // The path is kept for the message about a failed close.
    ~DAX_APR_FILE()
    {
        if (f != nullptr && std::fclose(f) != 0) dax_debug_printf("Can't write %s", path.c_str());
    }
    // A copy would close the same FILE a second time.
    DAX_APR_FILE(const DAX_APR_FILE&) = delete;
    DAX_APR_FILE& operator=(const DAX_APR_FILE&) = delete;
    std::string path;
    FILE* f;
};

} // namespace

// Groups the finished records by element and parent in one pass, fills the histograms in a second,
// and then writes one table line per group, a total line and, if asked for, the histograms. The
// groups keep the order in which they first turn up in the records.
void DAX_RE_ANNOTATION_PROFILER::write_report(const std::string& name) const
{
    if (!m_enabled) DAX_INTERNAL_ERROR("m_enabled", DAX_PROFILER_REPORTS_SOURCE);
    dax_apr_require_device();

    // One copy serves both passes, so the second finds the same records and no value falls outside
    // the min and max of the first.
    const std::vector<DAX_RE_ANNOTATION_PROFILER_STATS> records = get_finished_records();
    std::vector<DAX_APR_AGGREGATE> results;
    // A linear search by the pair of element and parent. The iterator it returns holds only until
    // the next push_back into results.
    auto find = [&results](const DAX_RE_ANNOTATION_PROFILER_STATS& r) {
        for (auto it = results.begin(); it != results.end(); ++it)
            if (it->elem == r.m_elem && it->parent == r.m_parent_elem) return it;
        return results.end();
    };
    double total_ticks = 0.0;
    for (const auto& r : records) {
        auto it = find(r);
        if (it == results.end()) {
            DAX_APR_AGGREGATE fresh;
            fresh.elem = r.m_elem;
            fresh.parent = r.m_parent_elem;
            dax_apr_start(fresh);
            results.push_back(fresh);
            // push_back may have moved the storage, so the iterator is taken again instead of
            // being reused.
            it = results.end() - 1;
        }
        double values[9];
        dax_apr_values(r, values);
        ++it->count;
        for (int c = 0; c < 9; ++c) {
            DAX_APR_COLUMN& col = it->columns[c];
            // The comparison is strict, so of several records with the same value the first keeps
            // its GID.
            if (values[c] < col.min) col.min = values[c], col.min_gid = static_cast<unsigned>(r.m_gid);
            if (values[c] > col.max) col.max = values[c], col.max_gid = static_cast<unsigned>(r.m_gid);
            col.total += values[c];
        }
        total_ticks += values[0];
    }
    // Bin edges depend on the final min and max, which is why this cannot be folded into the first
    // pass.
    if (m_histograms) {
        for (const auto& r : records) {
            auto it = find(r);
            if (it == results.end()) DAX_INTERNAL_ERROR("it != results.end()", DAX_PROFILER_REPORTS_SOURCE);
            double values[9];
            dax_apr_values(r, values);
            for (int c = 0; c < 9; ++c) {
                DAX_APR_COLUMN& col = it->columns[c];
                // Worked out once per group and column, at the group's first record in this pass.
                if (col.width < 0.0) {
                    col.width = (col.max - col.min) / DAX_APR_BINS;
                    // Whole-number columns get whole-number bins: min 3 and max 120 give 117 / 50
                    // = 2.34, rounded up to 3, so the value 120 lands in bin 39 and the bins above
                    // it stay empty.
                    if (dax_apr_columns[c].kind != DAX_APR_FLOAT) col.width = std::ceil(col.width);
                    // A column whose values are all equal has no spread; a width of 1 avoids the
                    // division by zero and puts each record in bin 0.
                    if (col.width == 0.0) col.width = 1.0;
                }
                long bin = static_cast<long>(std::floor((values[c] - col.min) / col.width));
                // The maximum can fall exactly on the upper edge: with min 0, max 100 and width 2
                // the value 100 gives 50, which belongs in the last bin, 49.
                if (bin == DAX_APR_BINS) bin = DAX_APR_BINS - 1;
                if (bin < 0 || bin >= DAX_APR_BINS)
                    DAX_INTERNAL_ERROR("bin >= 0 && bin < max_bins", DAX_PROFILER_REPORTS_SOURCE);
                ++col.bins[bin];
            }
        }
    }

    DAX_APR_FILE file("re_annotation_" + name + (m_csv ? ".csv" : ".txt"));
    // The file is opened before this test, so a run without records leaves it without a table.
    // Past this point results and records are not empty, and the averages below can divide by
    // their counts.
    if (file.f == nullptr || results.empty()) return;
    FILE* f = file.f;
    const auto ms = [](double ticks) { return ticks / DAX_APR_TICKS_PER_US / 1000.0; };

    if (!m_csv) {
        std::string titles, heads;
        for (const auto& def : dax_apr_columns) {
            // 49 is the inner width of the four sub-columns below: four fields of 10 and three
            // gaps of 3. With brackets, the title, heading and value cells are each 51 characters
            // wide, which keeps the table aligned.
            titles += dax_apr_centred(def.name, 49);
            char cell[64];
            std::snprintf(cell, sizeof cell, "[%10s   %10s   %10s   %10s]", "Min", "Average", "Max", "GID of Max");
            heads += cell;
        }
        std::fprintf(f, "%29s %10s %10s %s\n", "Element Type", "Calls", "Total Time", titles.c_str());
        std::fprintf(f, "%29s %10s %10s %s\n", "", "", "(ms)", heads.c_str());
        for (const auto& a : results) {
            std::string cells;
            for (int c = 0; c < 9; ++c) {
                const DAX_APR_COLUMN& col = a.columns[c];
                const double scale = dax_apr_columns[c].scale;
                char cell[128];
                std::snprintf(cell, sizeof cell, "[%10.0f | %10.1f | %10.0f | %10u]", col.min / scale,
                              col.total / a.count / scale, col.max / scale, col.max_gid);
                cells += cell;
            }
            std::fprintf(f, "%29s %10d %10.1f %s\n", dax_apr_key_text(a).c_str(), a.count, ms(a.columns[0].total),
                         cells.c_str());
        }
        std::fprintf(f, "%29s %10d %10.1f (Average %.1fus)\n", "TOTAL", static_cast<int>(records.size()),
                     ms(total_ticks), total_ticks / DAX_APR_TICKS_PER_US / static_cast<double>(records.size()));
    } else {
        std::string titles, heads;
        for (const auto& def : dax_apr_columns) {
            // Four commas per column, to match the four values below it; the title ends up above
            // Average. A change in the number of values needs the same change here and in the
            // heads.
            titles += std::string(",,") + def.name + ",,";
            heads += ",Min,Average,Max,GID of Max";
        }
        std::fprintf(f, "%s,%s,%s%s\n", "Element Type", "Calls", "Total Time", titles.c_str());
        std::fprintf(f, "%s,%s,%s%s\n", "", "", "(ms)", heads.c_str());
        for (const auto& a : results) {
            std::string cells;
            for (int c = 0; c < 9; ++c) {
                const DAX_APR_COLUMN& col = a.columns[c];
                const double scale = dax_apr_columns[c].scale;
                cells += "," + dax_apr_number(col.min / scale) + "," + dax_apr_number(col.total / a.count / scale) +
                         "," + dax_apr_number(col.max / scale) + "," + std::to_string(col.max_gid);
            }
            std::fprintf(f, "%s,%d,%f%s\n", dax_apr_key_text(a).c_str(), a.count, ms(a.columns[0].total),
                         cells.c_str());
        }
    }
    if (!m_histograms) return;
    for (const auto& a : results) {
        for (int c = 0; c < 9; ++c) {
            const DAX_APR_COLUMN& col = a.columns[c];
            const double scale = dax_apr_columns[c].scale;
            std::fprintf(f, "Histogram for %s : %s\n", dax_apr_key_text(a).c_str(), dax_apr_columns[c].name);
            int last = 0;
            // Finds the last bin in use so that the empty tail is not printed. Empty bins before
            // it are printed, which keeps the ranges continuous.
            for (int b = 0; b < DAX_APR_BINS; ++b)
                if (col.bins[b] != 0) last = b;
            for (int b = 0; b <= last; ++b) {
                // The edges are computed in stored units and scaled afterwards, since col.min and
                // col.width are both unscaled.
                const std::string lo = dax_apr_number((col.min + b * col.width) / scale);
                const std::string hi = dax_apr_number((col.min + (b + 1) * col.width) / scale);
                if (m_csv)
                    std::fprintf(f, "%s,%s,%u\n", lo.c_str(), hi.c_str(), col.bins[b]);
                else
                    std::fprintf(f, "%d (%s - %s): %u\n", b, lo.c_str(), hi.c_str(), col.bins[b]);
            }
        }
    }
}

// ---- BCM profiler ----------------------------------------------------------------

struct DAX_BCM_ANNOTATION_PROFILER::STORES {
    // Each thread appends to its own list, so recording needs no lock. Walking or clearing the
    // lists from one thread while another still appends is a data race, so the recording must have
    // come to rest first.
    tbb::enumerable_thread_specific<std::vector<DAX_BCM_ANNOTATION_PROFILER_STATS>> finished;
    // The netlist a thread is timing now. There is one slot per thread, so timings on one thread
    // cannot be nested.
    tbb::enumerable_thread_specific<DAX_BCM_ANNOTATION_PROFILER_STATS> current;
};

// The stores are made even when profiling is off. Neither begin_netlist nor end_netlist tests
// m_enabled; write_report does.
DAX_BCM_ANNOTATION_PROFILER::DAX_BCM_ANNOTATION_PROFILER(bool enabled)
    : m_enabled(enabled), m_stores(std::make_unique<STORES>())
{
}

// Defined here, where STORES is a complete type, as the unique_ptr needs it to delete the stores.
DAX_BCM_ANNOTATION_PROFILER::~DAX_BCM_ANNOTATION_PROFILER() = default;

namespace {
std::uint64_t dax_bcm_profiler_tick()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}
} // namespace

void DAX_BCM_ANNOTATION_PROFILER::begin_netlist(const std::string& netlist_type, int num_atoms)
{
    DAX_BCM_ANNOTATION_PROFILER_STATS& r = m_stores->current.local();
    r.m_netlist_type = netlist_type;
    r.m_num_atoms = num_atoms;
    // Holds the negated start, so that adding the end tick leaves the elapsed time. Unsigned
    // wrap-around makes this exact: start 5000 and end 12700 give 7700.
    r.m_time = 0 - dax_bcm_profiler_tick();
}

// Must run on the thread that called begin_netlist, because the open record is local to that
// thread. The record is copied into the finished list, and the slot is reused by the next
// begin_netlist.
void DAX_BCM_ANNOTATION_PROFILER::end_netlist(const std::string& unique_id)
{
    DAX_BCM_ANNOTATION_PROFILER_STATS& r = m_stores->current.local();
    const std::uint64_t ticks = r.m_time + dax_bcm_profiler_tick();
    r.m_time = ticks / 1000u; // nanoseconds to microseconds, truncated
    r.m_unique_id = unique_id;
    m_stores->finished.local().push_back(r);
}

// Joins the lists thread by thread, so the result is not in order of time across threads.
std::vector<DAX_BCM_ANNOTATION_PROFILER_STATS> DAX_BCM_ANNOTATION_PROFILER::get_finished_records() const
{
    std::vector<DAX_BCM_ANNOTATION_PROFILER_STATS> all;
    for (const auto& list : m_stores->finished) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// Empties the finished lists and leaves the records still being timed as they are.
void DAX_BCM_ANNOTATION_PROFILER::clear_finished_records()
{
    for (auto& list : m_stores->finished) list.clear();
}

// Sums the records per netlist type and writes one CSV line for each, then a total line.
// num_corners is only printed in the total's label and does not enter the figures. Times are
// already in microseconds here, and the averages are whole-number divisions: 7 us over 2 calls
// prints 3.
void DAX_BCM_ANNOTATION_PROFILER::write_report(int num_corners) const
{
    if (!m_enabled) DAX_INTERNAL_ERROR("m_enabled", DAX_PROFILER_REPORTS_SOURCE);
    struct ROW {
        std::string type;
        int calls = 0;
        long long atoms = 0;
        unsigned long long total = 0;
        unsigned long long max = 0;
        std::string max_uid;
        // Starts at the top of the range so that the first smaller time sets both min and min_uid.
        unsigned long long min = std::numeric_limits<unsigned long long>::max();
        std::string min_uid;
    };
    std::vector<ROW> rows;
    int calls = 0;
    long long atoms = 0;
    unsigned long long total = 0;
    for (const auto& r : get_finished_records()) {
        auto it = rows.begin();
        while (it != rows.end() && it->type != r.m_netlist_type) ++it;
        if (it == rows.end()) {
            rows.emplace_back();
            rows.back().type = r.m_netlist_type;
            it = rows.end() - 1;
        }
        ++it->calls;
        it->atoms += r.m_num_atoms;
        it->total += r.m_time;
        // Strict comparisons, so the first of several equal times keeps its id.
        if (r.m_time > it->max) it->max = r.m_time, it->max_uid = r.m_unique_id;
        if (r.m_time < it->min) it->min = r.m_time, it->min_uid = r.m_unique_id;
        ++calls;
        atoms += r.m_num_atoms;
        total += r.m_time;
    }
    DAX_APR_FILE file("dax_bcm_annotation_profile.csv");
    if (file.f == nullptr) return;
    std::fprintf(file.f, "netlist type,calls,atom count,total time (us),average time (us),max time (us),max uid,"
                         "min time (us),min uid\n");
    for (const ROW& row : rows)
        std::fprintf(file.f, "%s,%d,%d,%llu,%llu,%llu,%s,%llu,%s\n", row.type.c_str(), row.calls,
                     static_cast<int>(row.atoms), row.total, row.total / static_cast<unsigned long long>(row.calls),
                     row.max, row.max_uid.c_str(), row.min, row.min_uid.c_str());
    // Without records the average is 0.
    std::fprintf(file.f, "total (corners:%d),%d,%d,%llu,%llu\n", num_corners, calls, static_cast<int>(atoms), total,
                 calls == 0 ? 0ull : total / static_cast<unsigned long long>(calls));
}
