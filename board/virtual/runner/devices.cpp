#include "devices.h"

#include <vector>

#include "remote_devices.h"

namespace vboard {

namespace {

// Several groups of devices on one board, each told of everything in the order they were added.
class DeviceSet final : public Devices {
  public:
    void add(std::unique_ptr<Devices> d) { parts_.push_back(std::move(d)); }

    std::string prepare(const Options& opt) override {
        for (auto& d : parts_)
            if (std::string error = d->prepare(opt); !error.empty()) return error;
        return {};
    }
    void attach(const InputState& in) override {
        for (auto& d : parts_) d->attach(in);
    }
    void input(const ScenarioEvent& e, const InputState& in) override {
        for (auto& d : parts_) d->input(e, in);
    }
    void finish() override {
        for (auto& d : parts_) d->finish();
    }
    bool benchSupply() const override { return bench_; }
    void setBenchSupply(bool on) { bench_ = on; }

  private:
    std::vector<std::unique_ptr<Devices>> parts_;
    bool bench_ = false;
};

}  // namespace

std::unique_ptr<Devices> makeDevices(const std::string& product) {
    auto set = std::make_unique<DeviceSet>();
    if (product == "t60") set->add(makeRemoteDevices());
    // The demonstration firmware holds no power latch: its board runs from a bench supply.
    if (product == "demo") set->setBenchSupply(true);
    return set;
}

}  // namespace vboard
