#pragma once
// Ties the atom netlist's instance-name texts to hierarchy names: a path
// "top|u1|q" names the name "u1|q" below the namespace root "top" (a path
// that does not start with the root's text is read below the root as it
// stands); a name below the root gets the text without the root, "u1|q",
// the text the design file gives its atoms.
#include "db_krb_atom/krb_instance_name.h"

#include <string>

class ZOF_NAME_BINDER : public KRB_INSTANCE_NAME_BINDER {
public:
    ZAL_INSTANCE_NAME* get_instance_name(ZAL_NAMESPACE* name_space, const std::string& hpath) override;
    std::string get_hpath(const ZAL_INSTANCE_NAME* name) override;

    // The binder the compiler installs; installing twice is harmless.
    static void install();
};
