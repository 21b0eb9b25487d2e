#pragma once
// The managers' per-query pins: made from an atom by the body's oracle for
// one query and freed when it returns.
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_manager.h"

#include <memory>

template <typename QUERY>
auto ZEB_MANAGER_BODY::with_pin(KRB_ATOM_NODE* atom, QUERY query)
{
    PAK_ORACLE* oracle = get_oracle();
    PAK_PIN* made = oracle->create_valid_pak_pin(atom);
    if (made == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", error_source());
    const auto release = [oracle](PAK_PIN* pin) { oracle->destroy_pak_pin(pin); };
    std::unique_ptr<PAK_PIN, decltype(release)> pin(made, release);
    return query(static_cast<const PAK_PIN*>(pin.get()));
}
