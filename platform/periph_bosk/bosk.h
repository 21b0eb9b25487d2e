#pragma once
// The registry of periphery module factories by device family. The library
// that holds the modules registers its factories when it loads (a static
// BOSK_MODULE_REGISTRAR), so no platform library links it; the fitter's
// periphery adapter asks for the family's modules once per compile.
#include "vlg_dev/dev_enums.h"

#include <string>
#include <vector>

class JOV_MODULE;

class BOSK {
public:
    using FACTORY = JOV_MODULE* (*)();

    // Adds a factory for the family; the same factory twice for one family
    // is kept once.
    static void register_factory(DEV_FAMILY_ENUM family, FACTORY factory, const std::string& name);
    // Removes the factory from every family.
    static void unregister_factory(FACTORY factory);
    // The names of the family's factories, in registration order.
    static std::vector<std::string> get_factory_names(DEV_FAMILY_ENUM family);

    // Makes the family's modules, in registration order, and hands them to
    // the periphery environment (JOV_ENV), which owns them; a factory that
    // makes nothing is skipped. The number of modules made; none without an
    // environment.
    static int create_modules(DEV_FAMILY_ENUM family);
};

// Registers a factory while it lives.
class BOSK_MODULE_REGISTRAR {
public:
    BOSK_MODULE_REGISTRAR(DEV_FAMILY_ENUM family, BOSK::FACTORY factory, const std::string& name);
    ~BOSK_MODULE_REGISTRAR();
    BOSK_MODULE_REGISTRAR(const BOSK_MODULE_REGISTRAR&) = delete;
    BOSK_MODULE_REGISTRAR& operator=(const BOSK_MODULE_REGISTRAR&) = delete;

private:
    BOSK::FACTORY m_factory;
};
