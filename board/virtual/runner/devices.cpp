#include "devices.h"

namespace vboard {

std::unique_ptr<Devices> makeDevices(const std::string& product) {
    (void)product;
    return std::make_unique<Devices>();
}

}  // namespace vboard
