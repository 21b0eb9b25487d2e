#pragma once
// The transceiver library's legality check of core-clock connections.
class KRB_ATOM_NETLIST;

namespace HSSI {

// Every clock input of a transceiver atom of NETLIST (all levels) that is
// present has a driver: a transceiver whose core clock was left undriven
// cannot be programmed. True for a null netlist or one without
// transceivers.
bool hssi_legality_checker_are_coreclk_connections_valid(const KRB_ATOM_NETLIST* netlist);

} // namespace HSSI
