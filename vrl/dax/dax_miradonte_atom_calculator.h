#pragma once
// The I/O delays of one timing corner: the board trace delay of each I/O
// pin from the device's package data, and the simulated timing (AIOT) of
// input and output buffers, stored in the corner's delay cache with the
// buffers' clock uncertainty. One calculator per corner and annotation
// pass; its compute operations may run on several worker threads at once.
#include "vrl/dax/dax_bcm_work_object.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_timing_model.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DAX_PHYSICAL_TIMING_API;
class DAX_PHYSICAL_TIMING_DELAY_CACHE;
class DEV_PAD;
class DEV_PKG_INFO;
class HEP_ATOM_IO;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class MSG_POST;

class DAX_EXPORT DAX_MIRADONTE_ATOM_CALCULATOR : public DAX_BCM_ATOM_CALCULATOR {
public:
    // With "enable_bcm_aiot" on, the corner's simulation manager is loaded
    // at once.
    DAX_MIRADONTE_ATOM_CALCULATOR(const ROZ_TIMING_MODEL& model, DAX_PHYSICAL_TIMING_DELAY_CACHE* delay_cache,
                                  KRB_ATOM_NETLIST* atom_netlist);
    ~DAX_MIRADONTE_ATOM_CALCULATOR() override;
    DAX_MIRADONTE_ATOM_CALCULATOR(const DAX_MIRADONTE_ATOM_CALCULATOR&) = delete;
    DAX_MIRADONTE_ATOM_CALCULATOR& operator=(const DAX_MIRADONTE_ATOM_CALCULATOR&) = delete;

    // Board trace delay of an I/O pin atom in picoseconds (0 for a pin
    // without pad or with "dax_ignore_per_pin_delay" on).
    int get_pin_delay(const KRB_ATOM_NODE* atom) const;
    // Build, fill and store the buffer's record and set its clock
    // uncertainty; nothing without advanced I/O analysis.
    void compute_ibuf_aiot_delays(KRB_ATOM_NODE* atom) override;
    void compute_obuf_aiot_delays(KRB_ATOM_NODE* atom) override;
    // Loads (once) and unloads the corner's simulation manager.
    void ensure_process_model() override;
    void release_process_model();

    bool is_process_model_loaded() const;
    bool are_simulations_run() const;
    // Messages made while filling output-buffer records, kept (not posted)
    // until the calculator goes.
    std::size_t get_num_deferred_messages() const;

private:
    void fill_obuf_aiot_delays(KRB_ATOM_NODE* atom, std::int32_t& pin_delay, bool& output_enable);
    // The pin delay of a buffer's pad: 39 ps with the fixed-delay
    // assignment, else the pad's pin delay.
    int pad_pin_delay(const KRB_ATOM_NODE* pad) const;

    ROZ_TIMING_MODEL m_model;
    DAX_PHYSICAL_TIMING_DELAY_CACHE* m_delay_cache;
    KRB_ATOM_NETLIST* m_atom_netlist;
    HEP_ATOM_IO* m_io_util = nullptr;
    std::vector<MSG_POST*> m_deferred_messages;
    bool m_simulations_run = false;
    bool m_process_model_loaded = false;
    mutable std::mutex m_mutex;
};

// The trace delay of a pad from the package's "TRACE_D" parasitics, in
// whole picoseconds: 0 on a part whose trace delays are zero (part trait
// 39), the value read (0 when the read fails, with a debug line) otherwise.
DAX_EXPORT int dax_mz_get_trace_delay(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info);
DAX_EXPORT int dax_mz_trace_delay_of(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info, bool zero_trace_part);
// The pin delay of a pad from the package: the trace delay with parasitics,
// else the pin's integer data 9; rounded toward zero to 10 ps. A package
// without either is the internal error "Illegal trace delay for pin
// <instance> (<pad>)".
DAX_EXPORT int dax_mz_package_pin_delay(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info,
                                        const std::string& instance_name);
// Boolean assignment 301 on the atom's instance: the pin takes 39 ps.
DAX_EXPORT bool dax_mz_has_fixed_pin_delay(const KRB_ATOM_NODE* pad);
// With "enable_bcm_aiot" on: the records and uncertainty of a block
// group's I/O buffers in every corner that has a calculator (input buffers,
// then output buffers, atom by atom). Nothing with the switch off: the pass
// computed them when it made the calculators.
DAX_EXPORT void dax_mz_compute_bcm_aiot_delays(const DAX_PHYSICAL_TIMING_API& api,
                                               const std::map<int, KRB_ATOM_NODE*>& atoms);
// Reads the calculator switches again (tests).
DAX_EXPORT void dax_miradonte_atom_calculator_reload_switches();
