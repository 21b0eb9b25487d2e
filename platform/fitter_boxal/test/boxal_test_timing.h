#pragma once
// A small timing model for placement and routing tests and benchmarks:
// registers launch and capture, logic cells take a fixed delay, and a
// connection takes a fixed delay plus so much a tile of its length (or, once
// routed, so much per unit of its route's cost). Its criticalities are each
// connection's longest path against the critical path, as a timing analyser
// with the period at the critical path would give them.
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_timing.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

class BOXAL_TEST_TIMING : public BOXAL_TIMING_HOOK {
public:
    static constexpr int CELL_PS = 150;
    static constexpr int CLOCK_TO_OUT_PS = 60;
    static constexpr int CONNECTION_PS = 40;
    static constexpr int TILE_PS = 30;

    int estimate_delay(int dx, int dy) override { return CONNECTION_PS + TILE_PS * (dx + dy); }

    // The critical path in ps with each connection's delay from DELAY (net,
    // sink); per net, per sink, each connection's longest path through it
    // in THROUGH when given.
    long analyse(const std::vector<KRB_ATOM_NODE*>& atoms, const std::vector<BOXAL_NET>& nets,
                 const std::function<long(std::size_t, std::size_t)>& delay,
                 std::vector<std::vector<long>>* through = nullptr) const
    {
        const std::size_t n = atoms.size();
        std::vector<char> reg(n, 0);
        for (std::size_t a = 0; a < n; ++a) reg[a] = atoms[a]->is_ff() ? 1 : 0;
        // Per atom its fan-in connections; logic cells in an order where
        // every driver comes first (the designs' logic has no loops).
        std::vector<std::vector<std::pair<std::size_t, std::size_t>>> fanin(n);
        for (std::size_t k = 0; k < nets.size(); ++k)
            for (std::size_t s = 0; s < nets[k].sinks.size(); ++s)
                fanin[std::size_t(nets[k].sinks[s].first)].emplace_back(k, s);
        std::vector<long> out(n, -1); // arrival at each atom's output
        std::vector<std::size_t> order;
        std::vector<int> state(n, 0);
        for (std::size_t a = 0; a < n; ++a) {
            if (reg[a] != 0) out[a] = CLOCK_TO_OUT_PS;
            if (state[a] != 0) continue;
            std::vector<std::pair<std::size_t, std::size_t>> stack{{a, 0}};
            while (!stack.empty()) {
                auto& [atom, next] = stack.back();
                state[atom] = 1;
                if (reg[atom] == 0 && next < fanin[atom].size()) {
                    const std::size_t driver = std::size_t(nets[fanin[atom][next++].first].driver);
                    if (state[driver] == 0) stack.push_back({driver, 0});
                    continue;
                }
                state[atom] = 2;
                order.push_back(atom);
                stack.pop_back();
            }
        }
        long critical = 0;
        for (std::size_t a : order) {
            long at = 0;
            for (auto [k, s] : fanin[a]) {
                const long from = out[std::size_t(nets[k].driver)];
                if (from >= 0) at = std::max(at, from + delay(k, s));
            }
            if (reg[a] != 0) critical = std::max(critical, at);
            else out[a] = at + CELL_PS;
        }
        if (through != nullptr) {
            // The longest tail from each atom's input to a register.
            std::vector<long> tail(n, 0);
            std::vector<std::vector<std::pair<std::size_t, std::size_t>>> fanout(n);
            for (std::size_t k = 0; k < nets.size(); ++k)
                for (std::size_t s = 0; s < nets[k].sinks.size(); ++s)
                    fanout[std::size_t(nets[k].driver)].emplace_back(k, s);
            for (auto it = order.rbegin(); it != order.rend(); ++it) {
                const std::size_t a = *it;
                if (reg[a] != 0) continue;
                long most = 0;
                for (auto [k, s] : fanout[a]) {
                    const std::size_t sink = std::size_t(nets[k].sinks[s].first);
                    most = std::max(most, delay(k, s) + (reg[sink] != 0 ? 0 : tail[sink]));
                }
                tail[a] = CELL_PS + most;
            }
            through->assign(nets.size(), {});
            for (std::size_t k = 0; k < nets.size(); ++k) {
                (*through)[k].assign(nets[k].sinks.size(), 0);
                const long from = out[std::size_t(nets[k].driver)];
                for (std::size_t s = 0; s < nets[k].sinks.size(); ++s) {
                    const std::size_t sink = std::size_t(nets[k].sinks[s].first);
                    if (from >= 0) (*through)[k][s] = from + delay(k, s) + (reg[sink] != 0 ? 0 : tail[sink]);
                }
            }
        }
        return critical;
    }

    // The critical path with the placement's estimated connection delays.
    long placed_critical_path(const std::vector<KRB_ATOM_NODE*>& atoms, const std::vector<BOXAL_NET>& nets,
                              const std::vector<MOLP_GID>& site_of_atom, const BOXAL_FABRIC& fabric,
                              std::vector<std::vector<long>>* through = nullptr)
    {
        return analyse(atoms, nets, [&](std::size_t k, std::size_t s) {
            const MOLP_GID a = site_of_atom[std::size_t(nets[k].driver)];
            const MOLP_GID b = site_of_atom[std::size_t(nets[k].sinks[s].first)];
            return long(estimate_delay(std::abs(fabric.get_x(a) - fabric.get_x(b)),
                                       std::abs(fabric.get_y(a) - fabric.get_y(b))));
        }, through);
    }

    bool criticalities(const std::vector<KRB_ATOM_NODE*>& atoms, const std::vector<BOXAL_NET>& nets,
                       const std::vector<MOLP_GID>& site_of_atom, const BOXAL_FABRIC& fabric,
                       std::vector<std::vector<float>>& criticality) override
    {
        ++refreshes;
        std::vector<std::vector<long>> through;
        const long critical = placed_critical_path(atoms, nets, site_of_atom, fabric, &through);
        criticality.assign(nets.size(), {});
        for (std::size_t k = 0; k < nets.size(); ++k) {
            criticality[k].assign(nets[k].sinks.size(), 0.0f);
            for (std::size_t s = 0; s < nets[k].sinks.size(); ++s)
                criticality[k][s] = critical > 0 ? float(double(through[k][s]) / double(critical)) : 0.0f;
        }
        return true;
    }

    int refreshes = 0;
};
