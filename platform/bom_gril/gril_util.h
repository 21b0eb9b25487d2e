#pragma once
// The EDA tool settings of a project: the netlist writer (EDA category 2)
// reads its output directory and netlist type from the project options
// EDA_NETLIST_WRITER_OUTPUT_DIR (default "simulation") and
// EDA_NETLIST_WRITER_NETLIST_TYPE (default 0, none; 2 VHDL, 3 Verilog,
// 4 SystemVerilog). Other categories have no tool here.
#include <memory>
#include <string>

class ZAL_NAMESPACE;

class GRIL_TOOL {
public:
    GRIL_TOOL(std::string output_dir, int netlist_type) : m_output_dir(std::move(output_dir)), m_netlist_type(netlist_type) {}
    const std::string& output_dir() const { return m_output_dir; }
    int get_eda_netlist_type() const { return m_netlist_type; }

private:
    std::string m_output_dir;
    int m_netlist_type;
};

class GRIL_UTIL {
public:
    static constexpr int EDA_CATEGORY_NETLIST_WRITER = 2;
    static constexpr int VARIABLE_OUTPUT_DIR = 2501;
    static constexpr int VARIABLE_NETLIST_TYPE = 2502;

    // Over a project's namespace (may be null: the defaults apply).
    explicit GRIL_UTIL(const ZAL_NAMESPACE* ns) : m_ns(ns) {}
    // The tool of a category; null for a category without one. The tool
    // lives as long as this utility.
    const GRIL_TOOL* get_tool(int category);

private:
    const ZAL_NAMESPACE* m_ns;
    std::unique_ptr<GRIL_TOOL> m_tool;
};
