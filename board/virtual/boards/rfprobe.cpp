// The radio demonstration's board: its options and scenario words (its wiring and part list are in the
// header).
#include "vboard/rfprobe.h"

#include <cstdio>

#include "hex_bytes.h"

namespace vboard::rfprobe {

namespace {

// Turns scenario text into packets for the transceiver, and the transceiver's own packets into log
// lines. The constructor registers the options and the word `radio`. When such a line is read,
// parsePacket() checks it and a step is queued that calls fromAir() at the line's time, so a bad
// line is reported at once and not when its packet is due. prepare() opens the log under the name
// its option filled in, so it has to come after the options are read.
constexpr unsigned kMaxChannel = 127;
constexpr std::size_t kMaxPayload = 32;

// Hex digits, two per byte; false on anything else or an odd count.
bool appendHex(const std::string& text, std::vector<std::uint8_t>& out) {
    const auto bytes = hexbytes::parse(text);
    if (!bytes) return false;
    out.insert(out.end(), bytes->begin(), bytes->end());
    return true;
}

// The arguments of the scenario word `radio`: payload bytes in hex (blanks allowed), then optionally the
// channel and the address. Returns an error text, or "".
std::string parsePacket(const std::vector<std::string>& args, vdev::AirPacket& packet) {
    // The payload runs up to the first keyword, and its bytes may be spread over several
    // arguments: `01 02ff channel 5` gives the payload 01 02 ff and leaves i at `channel`.
    std::size_t i = 0;
    for (; i < args.size() && args[i] != "channel" && args[i] != "address"; ++i)
        if (!appendHex(args[i], packet.payload)) return "radio: '" + args[i] + "' is no hex bytes";
    if (packet.payload.empty() || packet.payload.size() > kMaxPayload)
        return "radio takes 1 to 32 payload bytes in hex";
    // From here the arguments go in pairs of keyword and value, in either order; a keyword given
    // twice keeps its last value.
    for (; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return "radio: " + args[i] + " needs a value";
        if (args[i] == "channel") {
            double n = 0;
            // The range is checked before the cast, and comparing with the cast value turns away
            // fractions such as 2.5.
            if (!parseNumber(args[i + 1], n) || n < 0 || n > kMaxChannel || n != static_cast<int>(n))
                return "radio: the channel is a number from 0 to 127";
            packet.channel = static_cast<std::uint8_t>(n);
        } else if (args[i] == "address") {
            // The packet comes in holding the default address, which a given one replaces rather
            // than extends.
            packet.address.clear();
            if (!appendHex(args[i + 1], packet.address) || packet.address.size() < 3 ||
                packet.address.size() > 5)
                return "radio: the address is 3 to 5 bytes in hex";
        } else {
            return "radio: unexpected '" + args[i] + "'";
        }
    }
    return {};
}

std::string jsonLine(const vdev::AirPacket& p, vmcu::Ticks when) {
    char t[32];
    std::snprintf(t, sizeof t, "%.6f", vmcu::toSeconds(when));
    return std::string("{\"t\":") + t + ",\"channel\":" + std::to_string(p.channel) + ",\"address\":\"" +
           vdev::toHex(p.address) + "\",\"payload\":\"" + vdev::toHex(p.payload) + "\"}\n";
}

}  // namespace

Board::Board() {
    addFileOption("--radio-log", "every packet the transceiver sends, one JSON object a line", radioLogFile);
    addOption({"--radio-cal-mismatch", "",
               "a transceiver whose baseband calibration register does not keep what is written to it",
               [this](const std::string&) {
                   radio.setOptions({/*calibrationMismatch=*/true});
                   return std::string();
               }});
    addScenarioWords();
}

Board::~Board() {
    // Has to happen here: radioLog_, which the transmit callback writes to, is gone by the time
    // the base class's destructor runs.
    detach();
}

void Board::addScenarioWords() {
    addScenarioWord({"radio", "<hex bytes> [channel <n>] [address <hex>]",
                     "a packet from another radio (default: channel 0, address cccccccccc)",
                     [this](const std::vector<std::string>& args, vmcu::Ticks at, std::vector<Step>& out) {
                         vdev::AirPacket packet{kPeerChannel, kPeerAddress, {}};
                         std::string error = parsePacket(args, packet);
                         // The step runs after this parser has returned, so it holds its own copy
                         // of the packet.
                         if (error.empty()) out.push_back({at, 0, [this, packet] { fromAir(packet); }});
                         return error;
                     }});
}

bool Board::fromAir(const vdev::AirPacket& packet) {
    return radio.receive(packet);
}

std::string Board::prepare() {
    std::string error = radioLog_.open(radioLogFile);
    if (radioLog_.isOpen())
        radio.onTransmit(
            [this](const vdev::AirPacket& p, vmcu::Ticks when) { radioLog_.write(jsonLine(p, when)); });
    return error;
}

}  // namespace vboard::rfprobe
