#pragma once
// The delay-calculation library's cache of loaded cell timing models, by
// model name. Common models (shared by every corner and part) may be kept
// when the others are unloaded. One cache per process.
#include <cstddef>
#include <string>

class VIRSK_TIMING_NETLIST_MANAGER {
public:
    // Loading a model that is loaded already changes nothing.
    static void load_cell_model(const std::string& name, bool common);
    static bool is_cell_model_loaded(const std::string& name);
    static std::size_t get_num_loaded_cell_models();
    // Drops every model, or every model but the common ones.
    static void unload_cell_models(bool keep_common_models);
};
