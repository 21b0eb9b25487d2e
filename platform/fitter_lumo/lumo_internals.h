#pragma once
// The fitter's internal tb2 records: the record set of a compile (status
// code, desired user slack, fit-attempt count, thread count) and one record
// per fitter phase (clustering, placement, routing). A record is a row of
// 32-bit fields addressed by position, each an integer or a float; the
// layout is:
//
//   every phase record   0 phase, 1 time, 2-4 times per module, 5 peak
//                        regional wire, 6-8 wire use, 9-11 slacks
//   clustering record    12-14 atom, ALM and LAB counts, 15-18 chain
//                        counts, 19-21 (float) inputs, global inputs and
//                        outputs per LAB; and its LAB constraints
//   placement record     its auto-fit points
//   routing record       12 early exit count
//
// Nothing here interprets the values: the library only keeps them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class LUMO_INT_PHASE_COMMON {
public:
    explicit LUMO_INT_PHASE_COMMON(int field_count = 13) : m_fields(static_cast<std::size_t>(field_count), 0) {}
    virtual ~LUMO_INT_PHASE_COMMON() = default;

    int get_field_count() const { return static_cast<int>(m_fields.size()); }
    // A field out of range reads 0 and is not written.
    std::int32_t get_int(int field) const;
    void set_int(int field, std::int32_t value);
    float get_float(int field) const;
    void set_float(int field, float value);

private:
    std::vector<std::uint32_t> m_fields;
};

struct LUMO_INT_CLUSTER_CONSTRAINT {
    std::string name;
    std::string value;
};

class LUMO_INT_CLUSTER : public LUMO_INT_PHASE_COMMON {
public:
    LUMO_INT_CLUSTER() : LUMO_INT_PHASE_COMMON(22) {}
    std::vector<LUMO_INT_CLUSTER_CONSTRAINT>& get_constraints() { return m_constraints; }

private:
    std::vector<LUMO_INT_CLUSTER_CONSTRAINT> m_constraints;
};

class LUMO_INT_PLACE : public LUMO_INT_PHASE_COMMON {
public:
    // (point, value) pairs in the order given.
    std::vector<std::pair<int, unsigned>>& get_auto_fit_points() { return m_auto_fit_points; }

private:
    std::vector<std::pair<int, unsigned>> m_auto_fit_points;
};

class LUMO_INT_ROUTE : public LUMO_INT_PHASE_COMMON {};

class LUMO_INTERNALS {
public:
    // Made on first call, kept for the process.
    static LUMO_INTERNALS* get_instance();

    std::int32_t get_status_code() const { return m_status_code; }
    void set_status_code(std::int32_t code) { m_status_code = code; }
    std::int32_t get_desired_user_slack() const { return m_desired_user_slack; }
    void set_desired_user_slack(std::int32_t slack) { m_desired_user_slack = slack; }
    std::int32_t get_fit_attempts() const { return m_fit_attempts; }
    void set_fit_attempts(std::int32_t count) { m_fit_attempts = count; }
    std::int32_t get_thread_count() const { return m_thread_count; }
    void set_thread_count(std::int32_t count) { m_thread_count = count; }

    LUMO_INT_CLUSTER* get_clustering() { return &m_clustering; }
    LUMO_INT_PLACE* get_placing() { return &m_placing; }
    LUMO_INT_ROUTE* get_routing() { return &m_routing; }

    // Empties every record. For tests.
    void reset_for_test();

private:
    LUMO_INTERNALS() = default;
    std::int32_t m_status_code = 0;
    std::int32_t m_desired_user_slack = 0;
    std::int32_t m_fit_attempts = 0;
    std::int32_t m_thread_count = 0;
    LUMO_INT_CLUSTER m_clustering;
    LUMO_INT_PLACE m_placing;
    LUMO_INT_ROUTE m_routing;
};
