// Base of the peripheral models: a peripheral that returns to its reset state at every power-up or reset.
#pragma once
#include "vmcu/reg.h"

namespace vmcu {

class Model : public Peripheral {
  public:
    Model();
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    // Restores the reset values of the registers and forgets all internal state.
    virtual void reset() = 0;
};

// Every model, in construction order; reset together at each boot.
void resetAllModels();

}  // namespace vmcu
