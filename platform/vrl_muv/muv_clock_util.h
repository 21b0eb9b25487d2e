#pragma once
// The compile's clocks as the timing-driven compile knows them: an id per
// clock, its name and the timing-netlist nodes it starts from. The utility
// also tells which timing node stands for which atom output terminal.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KRB_ATOM_OTERM;
class ROZ_NODE;

class MUV_CLOCK_UTIL {
public:
    // Adds a clock and answers its id (ids count up from 0).
    int add_clock(const std::string& name, std::vector<const ROZ_NODE*> nodes);
    std::vector<int> get_clock_ids() const;
    // Empty name and no nodes for an id that names no clock.
    const std::string& get_clock_name(int id) const;
    const std::vector<const ROZ_NODE*>& get_clock_roz_nodes(int id) const;

    void set_node_oterm(const ROZ_NODE* node, KRB_ATOM_OTERM* oterm);
    // Null when the node stands for no output terminal.
    KRB_ATOM_OTERM* get_node_oterm(const ROZ_NODE* node) const;
    // Whether a node is a source node of one of the clocks (the flag
    // selects nothing here).
    bool is_clock(const ROZ_NODE* node, int flag) const;

private:
    struct CLOCK {
        std::string name;
        std::vector<const ROZ_NODE*> nodes;
    };
    const CLOCK* find(int id) const;
    std::vector<CLOCK> m_clocks;
    std::unordered_map<const ROZ_NODE*, KRB_ATOM_OTERM*> m_node_oterms;
};

// The clock utility of the current compile; null until one is installed.
MUV_CLOCK_UTIL* muv_get_clock_util();
// Installs (or with null drops) the current compile's clock utility.
void muv_set_clock_util(std::unique_ptr<MUV_CLOCK_UTIL> util);
