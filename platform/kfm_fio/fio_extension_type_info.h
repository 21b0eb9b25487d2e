#pragma once
// File-name extensions of the tool chain's file kinds, looked up by kind
// number. Each extension carries its leading dot, so that it can be appended
// to a name directly.

// The kinds known to this library.
enum FIO_EXTENSION_TYPE : int {
    FIO_EXTENSION_COMPILE_DATABASE = 84,     // exported compile database of a revision
    FIO_EXTENSION_PR_BLOCK = 92,             // reconfigurable-block database
    FIO_EXTENSION_ROUTING_CONSTRAINTS = 152, // routing-constraint file
};

class FIO_EXTENSION_TYPE_INFO {
public:
    // The extension of the kind, e.g. ".kwf". An unknown kind is an internal
    // error.
    static const char* get_extension_string(int type);
    static bool is_known(int type);
};

const char* fio_get_extension_string(int type);
