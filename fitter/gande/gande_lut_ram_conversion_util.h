#pragma once
// RAM-to-LUTRAM conversion rules of the current device: how wide a LUTRAM
// address may be, which LUTRAM input (and buried register output) each RAM
// input becomes, which LUTRAM inputs are registered inside the LUTRAM, and
// whether a RAM's registered data output stays packable once converted. The
// atom creation itself and the duplication of a data-input register belong
// to a subclass; here they are internal errors. The flow library installs one
// subclass per hub (GANDE_ENV::set_lut_ram_conversion_util).
#include "fitter/gande/gande_export.h"

#include "db_krb_atom/krb_port_type.h"

class DEV_ELEMENT_DESC;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_LUT_RAM_CONVERSION_UTIL {
public:
    // Port usage arrays hold at most this many entries.
    static constexpr int MAX_PORT_USAGE = 3;
    // RAM mode flags (HEP_RAM_UTIL::ram_mode_is).
    enum RAM_FLAG : int {
        RAM_FLAG_READ_ONLY = 1,
        RAM_FLAG_SINGLE_PORT = 4,
        RAM_FLAG_OUTPUT_REGISTERED = 9,
        RAM_FLAG_OUTPUT_CLEAR_FIRST = 21,
        RAM_FLAG_OUTPUT_CLEAR_SECOND = 22,
        RAM_FLAG_OUTPUT_CLOCK1 = 27,
        RAM_FLAG_OUTPUT_CLEAR1 = 28,
        RAM_FLAG_OUTPUT_CE_FIRST = 75,
        RAM_FLAG_OUTPUT_CE_SECOND = 76,
    };

    // Reads the current hub's device (internal errors "dev_device" and
    // "basic_info" without them); a device without a LUTRAM element gets a
    // debug warning and rules that fail where they need it.
    GANDE_LUT_RAM_CONVERSION_UTIL();
    virtual ~GANDE_LUT_RAM_CONVERSION_UTIL();
    GANDE_LUT_RAM_CONVERSION_UTIL(const GANDE_LUT_RAM_CONVERSION_UTIL&) = delete;
    GANDE_LUT_RAM_CONVERSION_UTIL& operator=(const GANDE_LUT_RAM_CONVERSION_UTIL&) = delete;

    // Builds the LUTRAM of a RAM slice; FIRST, SECOND and GROUP_KEY come from
    // the placer. Internal error "Unimplemented" here.
    virtual bool create_new_lutram_atom_from_ram_slice(KRB_ATOM_NODE* ram_atom, int* first, int second,
                                                       int group_key);
    // A copy of FF_ATOM that drives only LUTRAM_ATOM's data input. Internal
    // error "Unimplemented" here.
    virtual KRB_ATOM_NODE* duplicate_lutram_datain_register(KRB_ATOM_NODE* lutram_atom, KRB_ATOM_NODE* ff_atom);
    // The LUTRAM element's maximum address width (read-write and read-only
    // use); internal errors without the element or its datum.
    virtual unsigned short get_max_lutram_addr_width(const KRB_ATOM_NODE* ram_atom) const;
    virtual unsigned short get_max_lutrom_addr_width(const KRB_ATOM_NODE* ram_atom) const;
    virtual bool is_lutram_byteena_usable() const { return true; }
    virtual bool lutram_can_have_dataout_registered() const { return true; }
    // Whether the RAM's registered data output can stay registered in a
    // LUTRAM: the address must fit, and the LAB must offer the control
    // signals the output register needs.
    virtual bool is_lutram_dataout_registered_packable(KRB_ATOM_NODE* ram_atom) const;
    // The LUTRAM inputs (and buried register outputs) that RAM_ITERM
    // becomes, NUM_PORT_USAGE of them; false when the RAM can't be converted
    // with this terminal. Null arguments are internal errors.
    virtual bool get_lutram_iterm_port_usage(KRB_ATOM_NODE* ram_atom, KRB_ATOM_ITERM* ram_iterm,
                                             KRB_ATOM_NODE* lutram_atom, DB_INPUT_PORT_TYPE* lutram_iterm_types,
                                             DB_OUTPUT_PORT_TYPE* buried_oterm_types, int* num_port_usage) const;
    // Whether a LUTRAM input of this usage is registered inside the LUTRAM.
    virtual bool lutram_iterm_port_is_internal_registered(DB_INPUT_PORT_TYPE usage) const;

    const DEV_ELEMENT_DESC* get_lutram_desc() const { return m_lutram_desc; }
    // Registered outputs are cleared by inputs 6 and 30 (else 39 and 40).
    bool has_first_clear_pair() const { return m_first_clear_pair; }
    // The port-A data input is registered outside the LUTRAM.
    bool is_data_in_outside() const { return m_data_in_outside; }
    // Whether the RAM is read-only, and its output port (0 A, 1 B).
    static bool is_read_only(const KRB_ATOM_NODE* ram_atom);
    static int get_output_port(const KRB_ATOM_NODE* ram_atom);

protected:
    // Each fills LUTRAM_ITERM_TYPES and answers how many it filled.
    virtual int perform_lutram_clock_port_map(KRB_ATOM_NODE* ram_atom, KRB_ATOM_NODE* lutram_atom,
                                              KRB_ATOM_ITERM* ram_iterm, DB_INPUT_PORT_TYPE* lutram_iterm_types) const;
    virtual int perform_lutram_clear_port_map(KRB_ATOM_NODE* ram_atom, KRB_ATOM_NODE* lutram_atom,
                                              KRB_ATOM_ITERM* ram_iterm, DB_INPUT_PORT_TYPE* lutram_iterm_types) const;
    virtual int perform_lutram_clock_enable_port_map(KRB_ATOM_NODE* ram_atom, KRB_ATOM_NODE* lutram_atom,
                                                     KRB_ATOM_ITERM* ram_iterm,
                                                     DB_INPUT_PORT_TYPE* lutram_iterm_types) const;

private:
    // W: the read-only or the read-write limit, as the RAM is.
    unsigned short max_addr_width_for(const KRB_ATOM_NODE* ram_atom) const;

    const DEV_ELEMENT_DESC* m_lutram_desc = nullptr;
    bool m_first_clear_pair = false;
    bool m_data_in_outside = false;
};
