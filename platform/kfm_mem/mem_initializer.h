#pragma once
// Each library that uses the memory manager holds one static initialiser,
// named by its module token, for as long as it is loaded.
#include <string>

class MEM_INITIALIZER {
public:
    explicit MEM_INITIALIZER(const char* module);
    ~MEM_INITIALIZER();
    MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
    MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;

    const std::string& module() const { return m_module; }

    // True while at least one initialiser of the module lives.
    static bool is_initialized(const char* module);

private:
    std::string m_module;
};
