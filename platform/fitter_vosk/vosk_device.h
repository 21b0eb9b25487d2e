#pragma once
// The fitter-operations library's view of the device: the hub's device view
// with the questions the operations ask of the whole grid.
#include "fitter/gande/gande_device.h"

#include <map>

class VOSK_DEVICE : public GANDE_DEVICE {
public:
    explicit VOSK_DEVICE(const GANDE_ENV* env);
    ~VOSK_DEVICE() override;

    VOSK_DEVICE* cast_to_vosk_device() override { return this; }
    // Whether some location of the grid has an element of the type; the
    // answer is found once per type and kept.
    bool has_at_least_one_element_of_type(int element) const;

private:
    mutable std::map<int, bool> m_has_element;
};
