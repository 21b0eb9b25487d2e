#pragma once
// Shared helpers of the engine's tests: a temporary folder, paths of the
// fixture libraries, and a transient run that returns sampled node voltages.
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class WERBO_TEMP_DIR {
public:
    WERBO_TEMP_DIR();
    ~WERBO_TEMP_DIR();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The netlist's node of that name, made on first use.
inline WERBO_NODE* N(WERBO_WAVSIM_NETLIST& n, const char* name)
{
    return n.get_node_by_name(name, true);
}

// A file of platform/data/werbo.
std::string werbo_data_file(const std::string& name);

struct WERBO_LIBRARY_DELETER {
    void operator()(WERBO_WAVSIM_LIBRARY* library) const { werbo_wavsim_delete_library(library); }
};
using WERBO_LIBRARY_PTR = std::unique_ptr<WERBO_WAVSIM_LIBRARY, WERBO_LIBRARY_DELETER>;

// A library read from text (the test fails on a read error).
WERBO_LIBRARY_PTR werbo_library_from_text(const std::string& text);

struct WERBO_RUN {
    t_werbo_error_code code = WERBO_OK;
    std::vector<double> time;
    std::map<std::string, std::vector<double>> v;
    std::string message;

    // Linear interpolation of a node's voltage.
    double at(const std::string& node, double t) const;
};

// A transient run that traces the given nodes ("i(NAME)": the current of
// source NAME from plus through the source to minus).
WERBO_RUN werbo_transient(WERBO_WAVSIM_NETLIST& netlist, double end_time, const std::vector<std::string>& nodes,
                          int method = WERBO_METHOD_TRAPEZOIDAL, double reltol = 1e-3);
