/*
 * Joins the remote control's board model and its two memory images to the scenario and to the RF
 * output files. prepare runs once in the board process and opens everything; each boot is a forked
 * child that inherits those open files, calls attach to wire the models to the MCU, then input for
 * each change and finish at the end. The memories exist only after a successful prepare, so attach
 * and input must not come before it.
 */
#include "remote_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vmcu/devices/fram.h"
#include "vmcu/periph/pins.h"
#include "vmcu/devices/nor_flash.h"
#include "vmcu/devices/remote/remote_board.h"

namespace vboard {

namespace {

// write() may take fewer bytes than asked, so the loop continues from where it stopped. An error
// ends it quietly and the rest of the text is dropped.
void writeText(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// An output file shared by every boot: opened once in the board process, written unbuffered by each boot.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::string open(const std::string& path) {
        // An empty path means the option wasn't given: that is no error, and write() then does
        // nothing.
        if (path.empty()) return {};
        // O_TRUNC empties the file, so opening it again in each boot would lose what earlier boots
        // wrote. Forked boots share the descriptor's file offset, and their output follows on.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fd_ < 0 ? path + ": " + std::strerror(errno) : std::string{};
    }
    bool isOpen() const { return fd_ >= 0; }
    void write(const std::string& text) const {
        if (fd_ >= 0) writeText(fd_, text);
    }

  private:
    int fd_ = -1;
};

class RemoteDevices final : public Devices {
  public:
    // Each step runs only while `error` is still empty, so the first failure is the one reported.
    std::string prepare(const Options& opt) override {
        std::string error = rfLog_.open(opt.rfLog);
        if (error.empty()) error = rfPulses_.open(opt.rfPulses);
        // Written here rather than in attach, so a run with several boots gets one header.
        if (error.empty()) rfPulses_.write(vmcu::remote::OokPulseRecorder::header());
        if (error.empty()) nor_ = vmcu::NorFlash::open(opt.nor, error);
        if (error.empty()) fram_ = vmcu::Fram::open(opt.fram, error);
        return error;
    }

    void attach(const InputState& in) override {
        vmcu::remote::RfLink::TextSink frames, pulses;
        if (rfLog_.isOpen()) frames = [this](const std::string& line) { rfLog_.write(line); };
        if (rfPulses_.isOpen()) pulses = [this](const std::string& text) { rfPulses_.write(text); };
        board_.attach(std::move(frames), std::move(pulses));
        nor_->supply(in.supply);
        fram_->supply(in.supply);
        nor_->attach();
        fram_->attach();
        // Pull-ups keep both memories deselected while the MCU's chip-select pins still float after a reset.
        vmcu::pins().drive(*vmcu::Pin::parse("PB6"), vmcu::DeviceDrive::WeakHigh, this);
        vmcu::pins().drive(*vmcu::Pin::parse("PB7"), vmcu::DeviceDrive::WeakHigh, this);
        // Scenario events at or before the boot's start are not replayed, so the models must be
        // given the current levels here.
        apply(in);
    }

    // `in` already includes the change when this is called. The memories need only supply changes;
    // the board model gets all its levels again, whichever one changed.
    void input(const ScenarioEvent& e, const InputState& in) override {
        if (e.kind == ScenarioEvent::Kind::Supply) {
            nor_->supply(in.supply);
            fram_->supply(in.supply);
        }
        apply(in);
    }

    void finish() override { board_.detach(); }

  private:
    void apply(const InputState& in) {
        // One index serves both the matrix and in.keys, so the order of Key must match the
        // matrix's numbering, and kKeys must not exceed kKeyCount.
        for (int k = 0; k < vmcu::remote::KeyMatrix::kKeys; ++k) board_.setKey(k, in.keys[k]);
        board_.setBattery(in.batteryMv);
        board_.setTemperature(in.temperatureC);
    }

    // The sinks given to board_ write to these files. Members are destroyed in reverse order, so
    // declaring the files first keeps them open until board_ is gone.
    OutputFile rfLog_, rfPulses_;
    vmcu::remote::RemoteBoard board_;
    std::unique_ptr<vmcu::NorFlash> nor_;
    std::unique_ptr<vmcu::Fram> fram_;
};

}  // namespace

std::unique_ptr<Devices> makeRemoteDevices() {
    return std::make_unique<RemoteDevices>();
}

}  // namespace vboard
