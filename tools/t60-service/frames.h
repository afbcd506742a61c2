// The two frame dialects of the T60 service port, encoded and decoded on the host: maintenance frames
// (AA 75 ... answered by 55 7A ...) that read and write the FRAM and the NOR flash, and upload frames
// ("GIAP") that store a firmware image in the NOR flash. Shared by the service tool and the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace t60svc {

using Bytes = std::vector<std::uint8_t>;

// What a decoder found in the received bytes.
enum class Outcome {
    Incomplete,  // no complete answer yet: read more
    Reply,       // a well-formed answer
    Error,       // the unit's error answer
    Invalid,     // an answer with a wrong length or sum
};

namespace maint {

constexpr std::uint8_t kCmdMemory = 0x28;  // FRAM ("S") and the empty types "I" and "E"
constexpr std::uint8_t kCmdNor = 0x2A;     // NOR flash ("F")
constexpr std::uint8_t kErrorUpLoad = 0xFA;
constexpr std::uint8_t kErrorDownLoad = 0xFB;
constexpr std::size_t kPageSize = 256;
constexpr std::size_t kMaxReplyData = 262;  // the most data one reply carries
constexpr std::size_t kMaxWriteData = 256;  // the most data one write request carries
constexpr std::size_t kStatusReplyLength = 5;
constexpr std::size_t kFramSize = 1024;
constexpr std::size_t kBlockSize = 65536;

// The NOR flash's size as the unit takes it from the capacity byte of its identity: the byte is log2 of the
// size in bytes, three address bytes reach the first 16 MiB, and a byte that is no such code leaves the
// 2 MiB the unit's own layout needs.
std::size_t norSizeOf(std::uint8_t capacityCode);

struct Request {
    std::uint8_t command = kCmdMemory;
    std::uint8_t type = 'S';
    std::uint8_t rw = 'R';
    std::uint8_t ds = 0;
    std::uint16_t addr = 0;
    std::uint16_t length = 0;
    Bytes data;
};

Request framRead(std::uint16_t addr, std::uint16_t length);
Request framWrite(std::uint16_t addr, const Bytes& data);
Request norStatus();
Request norReadPage(std::uint16_t page);
Request norProgramPage(std::uint16_t page, const Bytes& data);  // data: one page
Request norEraseBlock(std::uint16_t block);

// AA 75, command, data length (big-endian), reserved, the access record, XOR check byte.
Bytes encode(const Request& request);
// The data length the unit answers a request with.
std::size_t replyLength(const Request& request);
// The unit's 5-byte error answer with the given code.
Bytes errorReply(std::uint8_t code);

struct Decoded {
    Outcome outcome = Outcome::Incomplete;
    std::size_t end = 0;  // index behind the answer in the stream
    Bytes data;
    std::uint8_t errorCode = 0;
    std::string problem;
};

// The answer to a request with `command` expecting `length` data bytes, searched from `from` on. Bytes before
// its head (start-up text, other output) are skipped.
Decoded decodeReply(const Bytes& stream, std::size_t from, std::uint8_t command, std::size_t length);

}  // namespace maint

namespace upload {

constexpr std::uint8_t kHandshake1 = '1';
constexpr std::uint8_t kHandshake2 = '2';
constexpr std::uint8_t kStore = '3';
constexpr std::uint8_t kReadBack = '4';
constexpr std::uint8_t kArea1 = '1';
constexpr std::uint8_t kArea2 = '2';
constexpr std::size_t kHeaderLength = 16;
constexpr std::size_t kPacketSize = 1024;
constexpr std::size_t kVersionLength = 28;
constexpr std::size_t kMaxPackets = 2048;
constexpr std::uint32_t kArea1Offset = 0x000000;
constexpr std::uint32_t kArea2Offset = 0x080000;
constexpr std::size_t kArea1Size = 0x80000;   // ends where area 2 begins
constexpr std::size_t kArea2Size = 0x100000;  // the largest image

struct Header {
    std::uint8_t cmd = kHandshake1;
    std::uint8_t image = kArea1;
    std::uint16_t bagNumber = 0;
    std::uint16_t bagSum = 0;
    std::uint16_t dataLen = 0;
};

// Sum of the bytes modulo 2^32, as the frames carry it.
std::uint32_t addingSum32(const std::uint8_t* p, std::size_t n);
// "GIAP", the sum over everything behind it, the header fields and the data. The header's dataLen is taken as
// given (a test may lie about it).
Bytes encode(const Header& header, const Bytes& data);
// A request whose dataLen is the data's length.
Bytes request(std::uint8_t cmd, std::uint8_t image, std::uint16_t bag, std::uint16_t bagSum,
              const Bytes& data);

enum class Expect { Handshake, Status, ReadBack };

struct Decoded {
    Outcome outcome = Outcome::Incomplete;
    std::size_t end = 0;
    Header header;
    Bytes data;  // the version text (28 bytes), "OK", or the read-back packet
    std::string problem;
};

// The answer to `sent` (the request's header fields are echoed, which tells it from a late answer to an
// earlier request), searched from `from` on. "ER" answers give Outcome::Error.
Decoded decodeReply(const Bytes& stream, std::size_t from, const Header& sent, Expect expect);

}  // namespace upload

}  // namespace t60svc
