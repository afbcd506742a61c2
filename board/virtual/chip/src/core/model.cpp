/*
 * Tracks the living models, which enter and leave the list in their constructor and destructor, so
 * that a power-up can reset them in order of construction. It also supplies the default register
 * behaviour of peripherals, plain storage.
 */
#include "vmcu/model.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "vmcu/mcu.h"

namespace vmcu {

namespace {
std::vector<Model*>& registry() {
    static std::vector<Model*> models;
    return models;
}
}  // namespace

Model::Model() {
    registry().push_back(this);
}

Model::~Model() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void resetAllModels() {
    for (Model* m : registry()) m->reset();
}

std::uint32_t Peripheral::onRead(unsigned, Reg32& reg) {
    return reg.value;
}

void Peripheral::onWrite(unsigned, Reg32& reg, std::uint32_t value) {
    reg.value = value;
}

// Goes through onRead() and onWrite(), so a peripheral overriding those sees a single-bit write as
// a read followed by a full write.
void Peripheral::onBitWrite(unsigned index, Reg32& reg, unsigned bit, bool set) {
    std::uint32_t v = onRead(index, reg);
    onWrite(index, reg, set ? (v | (1u << bit)) : (v & ~(1u << bit)));
}

}  // namespace vmcu
