#pragma once
// The message index: which ids the loaded libraries registered, with their
// kind and registering module, and which ids the user suppressed. Factories
// of warnings and informations ask is_suppressed before building a message;
// errors are never suppressed, so their factories never ask.
// Thread-safe: queries may run on worker threads.
#include "kfm_msg/msg_types.h"

#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

class MSG_INDEX {
public:
    static MSG_INDEX* get_default_index();

    MSG_INDEX();
    virtual ~MSG_INDEX();
    MSG_INDEX(const MSG_INDEX&) = delete;
    MSG_INDEX& operator=(const MSG_INDEX&) = delete;

    // Suppression marks (kept whatever kind the id has; the factories decide
    // which kinds ask).
    virtual bool is_suppressed(unsigned int id) const;
    void set_suppressed(unsigned int id, bool suppressed);
    void clear_suppressions();

    // Registration. Registering an id again with the same kind is harmless;
    // with another kind it is an internal error. Each registration is undone
    // by one unregister_id.
    void register_id(unsigned int id, MSG_POST_TYPE type, const std::string& module);
    void unregister_id(unsigned int id, const std::string& module);
    bool is_registered(unsigned int id) const;
    // False when the id is not registered.
    bool get_registered_type(unsigned int id, MSG_POST_TYPE& type) const;
    // Distinct registered ids, in all or of one module.
    int get_registered_count() const;
    int get_registered_count(const std::string& module) const;
    std::vector<unsigned int> get_registered_ids(const std::string& module) const;

private:
    struct ENTRY {
        MSG_POST_TYPE type;
        std::multiset<std::string> modules;
    };

    mutable std::shared_mutex m_mutex;
    std::set<unsigned int> m_suppressed;
    std::map<unsigned int, ENTRY> m_registered;
};
