/*
 * Keeps the list of live peripheral models and writes their board-log lines. A model joins the
 * list in the base constructor and leaves it in the destructor, so the order is that of
 * construction. The constructor also resolves the clock gate to an enable word and a mask, which
 * checkClock() tests before it calls noteUnclocked().
 */
#include "periph_model.h"

#include <algorithm>

#include "vmcu/mcu.h"

namespace vmcu {

namespace {
// Created on first use, since models are built during static initialisation.
std::vector<PeriphModel*>& registry() {
    static std::vector<PeriphModel*> models;
    return models;
}
}  // namespace

const std::vector<PeriphModel*>& periphModels() {
    return registry();
}

namespace {
// All ones, so a model without a bus gate passes each clock check.
const std::uint32_t kAlwaysOn = ~0u;

const std::uint32_t* enableWord(Bus bus) {
    switch (bus) {
        case Bus::Ahb1:
            return &RCC->AHB1ENR.value;
        case Bus::Apb1:
            return &RCC->APB1ENR.value;
        case Bus::Apb2:
            return &RCC->APB2ENR.value;
        case Bus::None:
            break;
    }
    return &kAlwaysOn;
}
}  // namespace

PeriphModel::PeriphModel(const char* name, ClockGate gate)
    : name_(name), gate_(gate), enableRegister_(enableWord(gate.bus)), enableMask_(1u << gate.bit) {
    registry().push_back(this);
}

PeriphModel::~PeriphModel() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void PeriphModel::note(const std::string& what) const {
    boardLog(std::string(name_) + ": " + what);
}

void PeriphModel::noteOnce(unsigned key, const std::string& what) {
    const std::uint64_t bit = std::uint64_t{1} << (key & 63u);
    if (noted_ & bit) return;
    noted_ |= bit;
    note(what);
}

void PeriphModel::noteUnclocked() {
    notedUnclocked_ = true;
    note("configured while its clock is off (RCC enable bit clear); the chip would ignore these writes");
}

}  // namespace vmcu
