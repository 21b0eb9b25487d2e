#pragma once
// Duplicating the driver of an output terminal, for netlist editors that do
// not know the device family. The flow library installs one implementation
// per hub (GANDE_ENV::set_atom_dup_util).
#include "db_krb_atom/krb_port_type.h"
#include "fitter/gande/gande_export.h"

class KRB_ATOM_NODE;
class ZAL_INSTANCE_NAME;

class GANDE_EXPORT GANDE_ATOM_DUP_UTILITY {
public:
    GANDE_ATOM_DUP_UTILITY() = default;
    virtual bool is_legal_to_duplicate(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) = 0;
    // A copy of `atom`, named `atom_name`, in the netlist of `atom`, with
    // the output `port` named `oterm_name` and no fan-out; with `copy_fanin`
    // each of its inputs is driven as the original's is.
    virtual KRB_ATOM_NODE* duplicate(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, ZAL_INSTANCE_NAME* atom_name,
                                     ZAL_INSTANCE_NAME* oterm_name, bool copy_fanin) = 0;
    virtual ~GANDE_ATOM_DUP_UTILITY();
};
