#pragma once
// Libraries of sub-circuits and of library entries. An entry belongs to one
// sub-circuit by name and supplies named parameters and piecewise-linear
// tables to the instances made with it (a buffer's model data, a recorded
// waveform). Libraries are read by many threads at once once loaded; nothing
// in them changes while netlists are built from them.
#include "vrl_werbo/werbo_element.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class WERBO_WAVSIM_SUB_CIRCUIT;

class WERBO_WAVSIM_LIBRARY_ENTRY {
public:
    WERBO_WAVSIM_LIBRARY_ENTRY(std::string name, std::string sub_circuit_name);

    const std::string& get_name() const { return m_name; }
    const std::string& get_sub_circuit_name() const { return m_sub_circuit_name; }

    void set_parameter(const std::string& name, double value);
    bool find_parameter(const std::string& name, double& value) const;
    const std::vector<std::pair<std::string, double>>& get_parameters() const { return m_parameters; }

    // x strictly increasing, finite, as many y as x. False otherwise.
    bool set_table(const std::string& name, const std::vector<double>& x, const std::vector<double>& y);
    std::shared_ptr<const WERBO_PWL_TABLE> get_table(const std::string& name) const;
    const std::vector<std::pair<std::string, std::shared_ptr<const WERBO_PWL_TABLE>>>& get_tables() const
    {
        return m_tables;
    }

private:
    std::string m_name;
    std::string m_sub_circuit_name;
    std::vector<std::pair<std::string, double>> m_parameters;
    std::vector<std::pair<std::string, std::shared_ptr<const WERBO_PWL_TABLE>>> m_tables;
    // Name -> place in the lists above.
    std::unordered_map<std::string, std::size_t> m_parameter_index;
    std::unordered_map<std::string, std::size_t> m_table_index;
};

class WERBO_WAVSIM_LIBRARY {
public:
    WERBO_WAVSIM_LIBRARY();
    ~WERBO_WAVSIM_LIBRARY();
    WERBO_WAVSIM_LIBRARY(const WERBO_WAVSIM_LIBRARY&) = delete;
    WERBO_WAVSIM_LIBRARY& operator=(const WERBO_WAVSIM_LIBRARY&) = delete;

    // Null when the name is empty or taken.
    WERBO_WAVSIM_SUB_CIRCUIT* create_sub_circuit(const std::string& name);
    WERBO_WAVSIM_SUB_CIRCUIT* get_sub_circuit(const std::string& name) const;
    bool remove_sub_circuit(const std::string& name);
    int get_number_of_sub_circuits() const { return static_cast<int>(m_sub_circuits.size()); }
    WERBO_WAVSIM_SUB_CIRCUIT* get_sub_circuit_by_index(int index) const;

    WERBO_WAVSIM_LIBRARY_ENTRY* create_entry(const std::string& name, const std::string& sub_circuit_name);
    WERBO_WAVSIM_LIBRARY_ENTRY* get_entry(const std::string& name) const;
    bool remove_entry(const std::string& name);
    int get_number_of_entries() const { return static_cast<int>(m_entries.size()); }
    WERBO_WAVSIM_LIBRARY_ENTRY* get_entry_by_index(int index) const;

private:
    std::vector<std::unique_ptr<WERBO_WAVSIM_SUB_CIRCUIT>> m_sub_circuits;
    std::map<std::string, WERBO_WAVSIM_SUB_CIRCUIT*> m_sub_circuit_index;
    std::vector<std::unique_ptr<WERBO_WAVSIM_LIBRARY_ENTRY>> m_entries;
    std::map<std::string, WERBO_WAVSIM_LIBRARY_ENTRY*> m_entry_index;
};

// A new empty library; the caller deletes it with werbo_wavsim_delete_library.
WERBO_WAVSIM_LIBRARY* werbo_create_wavsim_library();
void werbo_wavsim_delete_library(WERBO_WAVSIM_LIBRARY* library);

// Loads a library archive: the path as given, then with ".yem" and ".wlb"
// appended; a relative path is also looked for in the engine's data folder.
// An archive holds the library text (werbo_library_text.h), deflated (gzip)
// or plain. Null when no file is found or it does not read.
WERBO_WAVSIM_LIBRARY* werbo_wavsim_load_library_from_yem(const std::string& path);

// Loads a library text file into add_to (a new library when null); returns
// the library, or null when the file cannot be read or holds an error (a new
// library is then deleted; add_to keeps what was read before the error).
// verbose writes a debug line per sub-circuit and entry read; with
// allow_redefinition a later definition replaces an earlier one of the same
// name instead of being an error.
WERBO_WAVSIM_LIBRARY* werbo_wavsim_load_library_from_ascii(const std::string& file, WERBO_WAVSIM_LIBRARY* add_to,
                                                           bool verbose, bool allow_redefinition);

// Writes the library in its text format; false when the file cannot be written.
bool werbo_wavsim_dump_library(const WERBO_WAVSIM_LIBRARY* library, const std::string& file);

// The named sub-circuit or entry, null when absent (or no library).
WERBO_WAVSIM_SUB_CIRCUIT* werbo_wavsim_get_sub_circuit(const WERBO_WAVSIM_LIBRARY* library,
                                                       const std::string& name);
WERBO_WAVSIM_LIBRARY_ENTRY* werbo_wavsim_get_library_entry(const WERBO_WAVSIM_LIBRARY* library,
                                                           const std::string& name);
WERBO_WAVSIM_SUB_CIRCUIT* werbo_wavsim_create_sub_circuit(WERBO_WAVSIM_LIBRARY* library, const std::string& name);

// A new library holding one entry named entry_name for the sub-circuit
// sub_circuit_name of device_library, whose table data_name is the
// piecewise-linear curve (times, values). Null when an argument is missing,
// the sub-circuit does not exist or takes no table of that name, the lengths
// differ or the times do not increase. Empty vectors give a flat 0 curve.
WERBO_WAVSIM_LIBRARY* werbo_wavsim_create_pwl_lib_entry(const std::vector<double>* times,
                                                        const std::vector<double>* values,
                                                        const WERBO_WAVSIM_LIBRARY* device_library,
                                                        const std::string& entry_name,
                                                        const std::string& sub_circuit_name,
                                                        const std::string& data_name);
