#pragma once
// The interface description of an instance (a partition's root, an IP):
// the interface types it offers, each with its port records and parameter
// records, kept as a JSON document per instance name. An editor reads the
// stored document (init), changes it (add_type) and writes it back (apply).
//
// Document: {"interfaces": [{"type": T, "ports": [{"name": N, "role": R,
// "signal": S}, ...], "parameters": [{"name": N, "value": V}, ...]}, ...]}
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZAL_INSTANCE_NAME;

class ZAL_IF_JSON {
public:
    // One port of an interface type: its name, its role in the interface
    // and the name of the signal that carries it.
    struct PORT_PROPERTIES {
        std::string name;
        std::string role;
        std::string signal;
    };
    struct PARAMETER_PROPERTIES {
        std::string name;
        std::string value;
    };

    explicit ZAL_IF_JSON(const ZAL_INSTANCE_NAME* instance);
    ~ZAL_IF_JSON();
    ZAL_IF_JSON(const ZAL_IF_JSON&) = delete;
    ZAL_IF_JSON& operator=(const ZAL_IF_JSON&) = delete;

    // Reads the instance's stored description; false (and an empty one)
    // when the instance has none or there is no instance.
    bool init();
    // Adds an interface type; a type already described gains the ports and
    // parameters whose names it lacks.
    void add_type(const std::string& type, const std::vector<PORT_PROPERTIES>& ports,
                  const std::vector<PARAMETER_PROPERTIES>& parameters);
    // Stores the description as the instance's; false without an instance.
    bool apply() const;
    // The description as JSON text.
    std::string get_text() const;

    // The stored description of an instance; "" when none.
    static std::string get_stored_text(const ZAL_INSTANCE_NAME* instance);
    // Forgets every stored description (tests; the compile's teardown).
    static void reset();

private:
    struct DOCUMENT;
    const ZAL_INSTANCE_NAME* m_instance;
    std::unique_ptr<DOCUMENT> m_document;
};
