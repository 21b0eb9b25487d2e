/*
 * Writes a forest as text through an atomic file and returns the result of the commit; a null
 * network still opens and commits the file, with no lines.
 */
#include "db_hep/hep_re_network_dump.h"

#include "kfm_fio/fio_atomic_file.h"

#include <ostream>

bool hep_dump_re_network(const FOM::FOREST<int, int>* network, const std::string& file_name)
{
    FIO_ATOMIC_FILE file(file_name);
    if (!file.open()) return false;
    std::ostream& out = file.stream();
    if (network != nullptr) {
        for (int id : *network) {
            const auto& node = network->node(id);
            out << "node " << id << " value " << node.data << " parent " << node.parent << "\n";
        }
    }
    return file.commit();
}
