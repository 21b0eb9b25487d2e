#pragma once
// Configuration of a block's delay-calculation netlist from the design's
// configuration bits (MIRADONTE families): the attributes of the block
// instances below the block's top-level instance are copied onto the
// matching netlist instances, at once or, through a lazy callback, as the
// netlist asks for them. I/O sub-blocks and transceiver tiles keep some
// instances' settings on a parent instance under flattened names.
#include "h/vek_bool_vector.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_export.h"

#include <string>
#include <vector>

class DAX_EXPORT DAX_LAZY_CONFIG_CALLBACK : public VIRSK_TIMING_NETLIST::LAZY_CONFIG_CALLBACK {
public:
    DAX_LAZY_CONFIG_CALLBACK(std::string block_type, const WAPL_INSTANCE& instance, std::string bcm_path,
                             std::string top_level_path, int family, int device, bool debug);
    ~DAX_LAZY_CONFIG_CALLBACK() override;

    // Configures the block instances on the way from the top-level instance
    // down to the requested netlist instance that the netlist reports
    // unconfigured. False, configuring nothing, for an instance outside the
    // top-level path; true otherwise (also when the walk stops early at a
    // name the configuration bits do not know).
    bool on_instance_config_request(VIRSK_TIMING_NETLIST* netlist, VIRSK_INSTANCE_ID id) override;

    // One instance, with its "Configuring" debug line.
    void configure_one(const WAPL_INSTANCE& instance, const std::string& path, VIRSK_TIMING_NETLIST* netlist) const;
    // The instance and everything below it.
    void configure_subtree(VIRSK_TIMING_NETLIST* netlist, const WAPL_INSTANCE& instance, const std::string& path) const;
    // The instance's own attributes, with the family's renames and
    // redirections.
    void configure_bcm_instance(const WAPL_INSTANCE& instance, const std::string& path,
                                VIRSK_TIMING_NETLIST* netlist) const;
    // A timing molecule: its attributes, or its flattened settings when its
    // block has children.
    void configure_timing_molecule(const WAPL_INSTANCE& instance, const std::string& path,
                                   VIRSK_TIMING_NETLIST* netlist) const;

    const std::string& get_block_type() const { return m_block_type; }
    const std::string& get_bcm_path() const { return m_bcm_path; }
    const std::string& get_top_level_path() const { return m_top_level_path; }

private:
    void configure_by_family(const WAPL_INSTANCE& instance, const std::string& path,
                             VIRSK_TIMING_NETLIST* netlist) const;

    std::string m_block_type;
    WAPL_INSTANCE m_instance;
    std::string m_bcm_path;
    std::string m_top_level_path;
    int m_family;
    int m_device;
    bool m_debug;
};

// Sets a symbolic attribute on a netlist instance; the netlist's answer.
// With "dax_dump_attributes" on and the BCM path equal to
// "dax_dump_attributes_loc", prints "-add_setting <instance>/<attr>/<value>"
// on standard output first.
DAX_EXPORT bool dax_mz_set_virsk_attribute(VIRSK_TIMING_NETLIST* netlist, BLIX attribute, BLIX value,
                                           VIRSK_INSTANCE_ID instance, const std::string& bcm_path);
// Sets a bit vector as its low 64 bits (a wider one after a once-only
// banner); the netlist's answer.
DAX_EXPORT bool dax_mz_set_virsk_bitvec_attribute(VIRSK_TIMING_NETLIST* netlist, VIRSK_INSTANCE_ID instance,
                                                  BLIX attribute, const VEK_BOOL_VECTOR& bits, bool debug);
// Rewrites path, attribute and value of a setting below an I/O sub-block
// instance onto that instance.
DAX_EXPORT void dax_mz_flatten_io_subblock_attribute(const std::string& path, std::string& target_path,
                                                     std::string& attribute, std::string& value);
// The same for the transceiver tile's flattened instances.
DAX_EXPORT void dax_mz_flatten_hssi_attribute(const std::string& path, std::string& target_path,
                                              std::string& attribute, std::string& value);
// Sets the setting on every instance the I/O attribute table redirects it
// to.
DAX_EXPORT void dax_mz_redirect_io_attribute(VIRSK_TIMING_NETLIST* netlist, const std::string& path,
                                             const std::string& attribute, const std::string& value,
                                             const std::string& bcm_path);
DAX_EXPORT void dax_mz_rename_cdr_fbclk_path(const std::string& path, std::string& renamed);
DAX_EXPORT void dax_mz_rename_io48_lvds_path(const std::string& path, std::string& renamed,
                                             const std::string& block_type);
// "FREQ_800" -> "FREQ_08GHZ" and so on; "NULL" stays; anything else is the
// internal error "Unexpected attribute value: <value>".
DAX_EXPORT void dax_mz_convert_phase_alignment_frequency(std::string& value);
DAX_EXPORT void dax_mz_add_jtag_prefix(std::string& value);
DAX_EXPORT bool dax_mz_is_hssi_tile(const std::string& block_type);
DAX_EXPORT bool dax_mz_is_io48_lvds_tile(const std::string& block_type);
DAX_EXPORT std::string dax_wapl_tree_path_to_string(const std::vector<BLIX>& path);
// The transceiver tile's flattened instance paths (386).
DAX_EXPORT const std::vector<std::string>& dax_mz_hssi_attribute_instances();
// Reads the configuration switches again (tests).
DAX_EXPORT void dax_mz_config_reload_switches();
