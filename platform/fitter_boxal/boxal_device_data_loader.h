#pragma once
// Loads and unloads the data sets of the current device's die that the
// placer needs (the die's numbering: 1 the global-id database, 2 routing,
// 4 placement). Each call asks the device manager for the current device.
class BOXAL_DEVICE_DATA_LOADER {
public:
    // True when the set is loaded afterwards; false without a current
    // device or die.
    static bool load_data(int data_part);
    static void destroy_data(int data_part);
    static bool is_data_loaded(int data_part);
};

