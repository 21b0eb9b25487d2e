#pragma once
// Registers a library's message ids with their kinds in the default message
// index while it lives: a library keeps one as a static, so its ids are known
// from load to unload. Registering an id with two different kinds is an
// internal error.
#include "kfm_msg/msg_types.h"

#include <string>
#include <vector>

class MSG_ID_REGISTRAR {
public:
    // ids and types are parallel arrays of count entries. module names the
    // registering library ("GANDE"); it only groups the ids for queries.
    MSG_ID_REGISTRAR(const unsigned int* ids, const MSG_POST_TYPE* types, int count, const char* module = "");
    ~MSG_ID_REGISTRAR();
    MSG_ID_REGISTRAR(const MSG_ID_REGISTRAR&) = delete;
    MSG_ID_REGISTRAR& operator=(const MSG_ID_REGISTRAR&) = delete;

    // Entries this registrar registered.
    int get_count() const { return static_cast<int>(m_ids.size()); }

    // Lookups in the default index.
    static bool is_registered(unsigned int id);
    static bool get_type(unsigned int id, MSG_POST_TYPE& type);
    static int get_registered_count(const std::string& module);

private:
    std::vector<unsigned int> m_ids;
    std::string m_module;
};
