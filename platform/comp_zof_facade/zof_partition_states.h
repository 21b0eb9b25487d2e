#pragma once
// The database states the loader gives the partitions of a design: a
// partition preserved with its placement and routing whose netlist may not
// be modified is a finished compile, so its active state lies at the
// "final" snapshot and holds its netlist, routing and directive models. Its
// netlist model can be read again from the design file, as a database reads
// a stored model anew.
#include <string>
#include <vector>

class KRB_ATOM_NETLIST;
class TOV_PARTITION;

struct ZOF_PRESERVED_PARTITION {
    TOV_PARTITION* partition;
    KRB_ATOM_NETLIST* netlist;
    std::string netlist_name; // its name in the design file
};

// Gives each partition its final state; DESIGN_FILE is where the netlists
// are read again from.
void zof_give_preserved_partitions_final_states(const std::vector<ZOF_PRESERVED_PARTITION>& partitions,
                                                const std::string& design_file, const std::string& database_dir,
                                                const std::string& revision);
// Gives each partition compiled now a netlist model in its "current"
// state, at the design's snapshot: its netlist, not owned (the compile's
// results are stored beside it).
void zof_give_compiled_partitions_netlist_models(const std::vector<ZOF_PRESERVED_PARTITION>& partitions,
                                                 const std::string& database_dir, const std::string& revision,
                                                 const std::string& snapshot);
// Forgets the design file (the compile is gone).
void zof_forget_partition_states();
