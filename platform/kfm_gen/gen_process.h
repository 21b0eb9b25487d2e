#pragma once
// Facts about the running program, and notes it leaves on the debug output.
#include <cstdint>
#include <string>

// True in release builds (compiled with NDEBUG): developer-only checks stay off.
bool gen_debug_is_customer_build();

// True when the host is the graphical front end; this host never is.
bool gen_get_is_qt();

// Full path of the running program's file, empty when it cannot be found.
std::string gen_get_module_filename();

// Debug line (module "GEN", level 2) "Netlist cookie of <description>: <cookie>".
void gen_log_cookie(const char* description, uint64_t cookie);

// The four-line banner of a temporary code path, written once per process for
// each (source, line) site, as debug lines of module "GEN" at level 0 so that
// it shows whenever debug output is on:
//   "****** HACK WARNING ******"
//   "\t<source>(<line>) contains a hack by <owner> and is tracked by case <case>"
//   "\tDescription: <description>."
//   "**** END HACK WARNING ****"
// Returns true when this call wrote it.
bool gen_hack_warning(const char* source_path, int line, const char* owner, int case_number,
                      const char* description);
// Forgets which banners were written. For tests only.
void gen_reset_hack_warnings_for_test();
