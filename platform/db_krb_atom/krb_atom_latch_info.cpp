/*
 * Exchanges two input ports in a latch's role fields, changing each field at most once.
 */
#include "db_krb_atom/krb_atom_latch_info.h"

void KRB_ATOM_LATCH_INFO::swap_input_ports(DB_INPUT_PORT_TYPE a, DB_INPUT_PORT_TYPE b)
{
    for (DB_INPUT_PORT_TYPE* role : {&feedback, &clear, &preset, &enable, &tail}) {
        if (*role == a) *role = b;
        else if (*role == b) *role = a;
    }
}
