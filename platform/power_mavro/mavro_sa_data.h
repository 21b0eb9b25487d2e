#pragma once
// A signal-activity table: for each atom output terminal, its toggle rate
// (millions of transitions per second) and its static probability (the
// share of time the signal is high). The table only stores what its maker
// put in it.
#include <unordered_map>

class KRB_ATOM_OTERM;

struct MAVRO_SIGNAL_DATA {
    float toggle_rate = 0.0f;
    float static_probability = 0.0f;
};

class MAVRO_SA_DATA {
public:
    MAVRO_SA_DATA() = default;
    MAVRO_SA_DATA(const MAVRO_SA_DATA&) = delete;
    MAVRO_SA_DATA& operator=(const MAVRO_SA_DATA&) = delete;

    // Adds or replaces the data of a terminal (a null terminal is ignored).
    void set_output_signal_data(const KRB_ATOM_OTERM* oterm, float toggle_rate, float static_probability);
    // The data of a terminal; null when the table has none for it.
    const MAVRO_SIGNAL_DATA* get_output_signal_data(const KRB_ATOM_OTERM* oterm) const;
    int size() const { return static_cast<int>(m_data.size()); }

private:
    std::unordered_map<const KRB_ATOM_OTERM*, MAVRO_SIGNAL_DATA> m_data;
};
