#pragma once

// How the incremental-compile toolkit keeps the databases of a compile.
class JEX_DB_UTIL {
public:
    // Whether the project keeps its compile databases (the map database's
    // routing constraints among them) as archives rather than as text
    // files: the project assignment USE_YEM_DATABASES of the running
    // compile, off when it is not set or no compile runs.
    static bool use_yem_databases();
};
