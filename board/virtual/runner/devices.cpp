#include "devices.h"

#include "remote_devices.h"

namespace vboard {

std::unique_ptr<Devices> makeDevices(const std::string& product) {
    if (product == "t60") return makeRemoteDevices();
    return std::make_unique<Devices>();
}

}  // namespace vboard
