#pragma once
// What the placer and router ask of the compile's timing facade: slack of a
// connection, addressed by its destination atom, input port type and index.
#include "db_krb_atom/krb_port_type.h"

class KRB_ATOM_NODE;

class MUV_UTILITY {
public:
    virtual ~MUV_UTILITY() = default;
    virtual bool perform_timing_analysis(bool flag) = 0;
    virtual int get_figure_of_merit_from_tvz() = 0;
    virtual int get_slack_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                        unsigned short index) = 0;
    virtual double get_slack_ratio_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                                 unsigned short index) = 0;
    virtual void set_reset_roz_netlist_on_deletion(bool reset) = 0;
};
