/*
 * Writes the level changes of chosen pins to a stream as a VCD dump. The constructor writes the
 * optional header and the starting levels, then registers one Probe per pin; from then on each
 * pinChanged call goes through change(), which stamps the time if needed and writes the new level
 * under the probe's code. The destructor unregisters the probes before the stream is closed or
 * flushed.
 */
#include "vboard/vcd.h"

#include <cinttypes>

#include "vmcu/cpu.h"

namespace vboard {

using vmcu::now;
using vmcu::pins;
using vmcu::PinWatcher;

struct VcdWriter::Probe final : PinWatcher {
    VcdWriter* writer = nullptr;
    Pin pin;
    std::string id;
    void pinChanged(Pin, bool level, Ticks when) override { writer->change(*this, level, when); }
};

namespace {
// Identifier codes: printable characters '!'..'~', as many as needed.
std::string idFor(std::size_t index) {
    // Base 94 with the lowest digit first: index 0 gives !, 93 gives ~, and 94 gives two
    // characters, ! then ".
    std::string id;
    do {
        id.push_back(static_cast<char>('!' + index % 94));
        index /= 94;
    } while (index);
    return id;
}
}  // namespace

VcdWriter::VcdWriter(std::FILE* out, std::vector<Pin> traced, bool writeHeader) : out_(out) {
    for (std::size_t i = 0; i < traced.size(); ++i) {
        auto probe = std::make_unique<Probe>();
        probe->writer = this;
        probe->pin = traced[i];
        probe->id = idFor(i);
        // pins() is handed a reference to each probe, so probes live on the heap, where growth of
        // the vector does not move them.
        probes_.push_back(std::move(probe));
    }
    if (writeHeader) {
        std::fputs("$version vmcu virtual board $end\n$timescale 10 ns $end\n$scope module mcu $end\n", out_);
        for (const auto& p : probes_)
            std::fprintf(out_, "$var wire 1 %s %s $end\n", p->id.c_str(), p->pin.name().c_str());
        std::fputs("$upscope $end\n$enddefinitions $end\n", out_);
    }
    stamp(now());
    if (writeHeader) std::fputs("$dumpvars\n", out_);
    for (const auto& p : probes_)
        std::fprintf(out_, "%c%s\n", pins().level(p->pin) ? '1' : '0', p->id.c_str());
    if (writeHeader) std::fputs("$end\n", out_);
    // Watching starts after the starting levels are written, so no change can come before them in
    // the dump.
    for (auto& p : probes_) pins().watch(p->pin, *p);
}

std::unique_ptr<VcdWriter> VcdWriter::open(const std::string& path, std::vector<Pin> traced) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return nullptr;
    auto writer = std::make_unique<VcdWriter>(f, std::move(traced), true);
    // Only a writer made here closes its stream; one built on a caller's stream just flushes it.
    writer->owned_ = true;
    return writer;
}

VcdWriter::~VcdWriter() {
    for (auto& p : probes_) pins().unwatch(p->pin, *p);
    if (owned_)
        std::fclose(out_);
    else
        std::fflush(out_);
}

// One unknown name rejects the whole list. An empty list gives no pins, and a comma at the end is
// accepted.
std::optional<std::vector<Pin>> VcdWriter::parsePins(std::string_view list) {
    std::vector<Pin> result;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        auto pin = Pin::parse(name);
        if (!pin) return std::nullopt;
        result.push_back(*pin);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return result;
}

void VcdWriter::flush() {
    std::fflush(out_);
}

void VcdWriter::stamp(Ticks when) {
    // Changes at the same tick share one time line.
    if (stamped_ && when <= last_) return;  // times never go back in a dump
    last_ = when;
    stamped_ = true;
    std::fprintf(out_, "#%" PRIu64 "\n", static_cast<std::uint64_t>(when));
}

void VcdWriter::change(const Probe& probe, bool level, Ticks when) {
    stamp(when);
    std::fprintf(out_, "%c%s\n", level ? '1' : '0', probe.id.c_str());
}

}  // namespace vboard
