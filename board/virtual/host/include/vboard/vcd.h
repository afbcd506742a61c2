// Pin traces in Value Change Dump format (IEEE 1364), readable by GTKWave and sigrok: one 1-bit wire per pin,
// 10 ns timescale (one tick), a value change written as it happens.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vmcu/periph/pins.h"

namespace vboard {

using vmcu::Pin;
using vmcu::Ticks;

class VcdWriter {
  public:
    // Traces the pins into `out`, which stays the caller's. The header is written when `writeHeader` is set
    // (the first of several boots appending to one file); then the current levels at the present virtual
    // time.
    VcdWriter(std::FILE* out, std::vector<Pin> traced, bool writeHeader = true);
    // Opens (truncates) `path` and owns it; nullptr when the file cannot be created.
    static std::unique_ptr<VcdWriter> open(const std::string& path, std::vector<Pin> traced);
    ~VcdWriter();
    VcdWriter(const VcdWriter&) = delete;
    VcdWriter& operator=(const VcdWriter&) = delete;

    // "PB8,PC9" (blanks allowed around names); nullopt if a name is no pin.
    static std::optional<std::vector<Pin>> parsePins(std::string_view list);

    void flush();

  private:
    struct Probe;
    void change(const Probe& probe, bool level, Ticks when);
    void stamp(Ticks when);

    std::FILE* out_;
    bool owned_ = false;
    std::vector<std::unique_ptr<Probe>> probes_;
    Ticks last_ = 0;
    bool stamped_ = false;
};

}  // namespace vboard
