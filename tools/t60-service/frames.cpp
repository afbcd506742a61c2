/*
 * Builds request frames as byte vectors and finds the answers to them in a received byte stream,
 * for two separate protocols. Both decoders work alike: they search for an answer's head from a
 * given index, skip candidates that belong to something else, and report Incomplete until enough
 * bytes are there. They keep no state between calls, so the same stream can be decoded again after
 * more bytes were appended. Once an answer is judged, end gives the index where the next search
 * can begin.
 */
#include "frames.h"

#include <algorithm>
#include <cstring>

namespace t60svc {

namespace {

constexpr std::uint8_t kRequestHead[] = {0xAA, 0x75};
constexpr std::uint8_t kReplyHead[] = {0x55, 0x7A};
constexpr std::uint8_t kUploadHead[] = {'G', 'I', 'A', 'P'};
constexpr std::size_t kMaintHeadLength = 6;
constexpr std::size_t kErrorReplyLength = 5;
// The sum itself sits in bytes 4 to 7 and covers everything from here on.
constexpr std::size_t kSumOffset = 8;
constexpr std::size_t kStatusLength = upload::kHeaderLength + 2;  // "OK" or "ER"

void putLe16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened before its shift: 0x80 or more shifted by 24 would not fit a signed
    // int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Index of the next `head` in `stream` at or after `from`, or stream.size().
template <std::size_t N>
std::size_t findHead(const Bytes& stream, std::size_t from, const std::uint8_t (&head)[N]) {
    // The decoders resume at p + 1, which can equal the size; an iterator beyond the end must not
    // be formed.
    if (from >= stream.size()) return stream.size();
    auto it = std::search(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end(), head, head + N);
    return static_cast<std::size_t>(it - stream.begin());
}

}  // namespace

namespace maint {

Request framRead(std::uint16_t addr, std::uint16_t length) {
    return Request{kCmdMemory, 'S', 'R', 0, addr, length, {}};
}

Request framWrite(std::uint16_t addr, const Bytes& data) {
    return Request{kCmdMemory, 'S', 'W', 0, addr, static_cast<std::uint16_t>(data.size()), data};
}

Request norStatus() {
    return Request{kCmdNor, 'F', 'R', 'S', 0, 0, {}};
}

Request norReadPage(std::uint16_t page) {
    return Request{kCmdNor, 'F', 'R', 'D', page, 0, {}};
}

Request norProgramPage(std::uint16_t page, const Bytes& data) {
    // length stays 0 here; the data count travels only in the frame head, as 8 + 256 = 264 for one
    // page.
    return Request{kCmdNor, 'F', 'W', 0, page, 0, data};
}

Request norEraseBlock(std::uint16_t block) {
    return Request{kCmdNor, 'F', 'E', 0, block, 0, {}};
}

Bytes encode(const Request& request) {
    // Eight bytes of access record, from type to length, come before the data. framRead(0x10, 4)
    // gives AA 75 28 00 08 00 53 00 52 00 10 00 04 00 EA: the block length is big-endian, address
    // and length are little-endian.
    const std::size_t blockLength = 8 + request.data.size();
    Bytes out{kRequestHead[0],
              kRequestHead[1],
              request.command,
              static_cast<std::uint8_t>(blockLength >> 8),
              static_cast<std::uint8_t>(blockLength),
              0x00};
    out.push_back(request.type);
    out.push_back(0x00);  // page length, not evaluated
    out.push_back(request.rw);
    out.push_back(request.ds);
    putLe16(out, request.addr);
    putLe16(out, request.length);
    out.insert(out.end(), request.data.begin(), request.data.end());
    std::uint8_t check = 0;
    // The check covers the whole frame so far, head included, so it has to be appended last.
    for (std::uint8_t b : out) check ^= b;
    out.push_back(check);
    return out;
}

std::size_t replyLength(const Request& request) {
    if (request.command == kCmdMemory && request.rw == 'R' && (request.type == 'S' || request.type == 'I'))
        return request.length;
    if (request.command == kCmdNor && request.type == 'F' && request.rw == 'R') {
        if (request.ds == 'D') return kPageSize;
        if (request.ds == 'S') return kStatusReplyLength;
    }
    return 0;
}

std::size_t norSizeOf(std::uint8_t capacityCode) {
    constexpr std::uint8_t kSmallest = 0x10, kLargest = 0x1F, kAddressable = 24;
    // Code 0x15 gives 1 << 21, or 2 MiB; 0x19 is capped at 24 and gives 16 MiB.
    if (capacityCode < kSmallest || capacityCode > kLargest) return 2 * 1024 * 1024;
    return std::size_t{1} << std::min(capacityCode, kAddressable);
}

Bytes errorReply(std::uint8_t code) {
    return {kReplyHead[0], kReplyHead[1], code, 0x00,
            static_cast<std::uint8_t>(kReplyHead[0] ^ kReplyHead[1] ^ code)};
}

Decoded decodeReply(const Bytes& stream, std::size_t from, std::uint8_t command, std::size_t length) {
    Decoded d;
    for (std::size_t p = findHead(stream, from, kReplyHead); p < stream.size();
         p = findHead(stream, p + 1, kReplyHead)) {
        const std::size_t left = stream.size() - p;
        if (left < 3) return d;
        const std::uint8_t code = stream[p + 2];
        // Error codes stand where the command would, so they are tested before the command
        // comparison, which would skip them.
        if (code == kErrorUpLoad || code == kErrorDownLoad) {
            if (left < kErrorReplyLength) return d;
            if (stream[p + 3] != 0x00 || stream[p + 4] != (kReplyHead[0] ^ kReplyHead[1] ^ code)) {
                d.outcome = Outcome::Invalid;
                d.problem = "error reply with a wrong check byte";
            } else {
                d.outcome = Outcome::Error;
                d.errorCode = code;
            }
            d.end = p + kErrorReplyLength;
            return d;
        }
        if (code != command) continue;  // not an answer of ours: keep looking
        if (left < kMaintHeadLength) return d;
        const std::size_t got = static_cast<std::size_t>(stream[p + 3] << 8 | stream[p + 4]);
        if (got != length || stream[p + 5] != 0x00) {
            d.outcome = Outcome::Invalid;
            d.problem = "reply of " + std::to_string(got) + " data bytes, expected " + std::to_string(length);
            // The head is not the expected one, so end stops right behind it instead of using its
            // count to find the frame's end.
            d.end = p + kMaintHeadLength;
            return d;
        }
        if (left < kMaintHeadLength + length) return d;
        d.outcome = Outcome::Reply;
        d.data.assign(stream.begin() + static_cast<std::ptrdiff_t>(p + kMaintHeadLength),
                      stream.begin() + static_cast<std::ptrdiff_t>(p + kMaintHeadLength + length));
        d.end = p + kMaintHeadLength + length;
        return d;
    }
    return d;
}

}  // namespace maint

namespace upload {

std::uint32_t addingSum32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; i++) sum += p[i];
    return sum;
}

Bytes encode(const Header& header, const Bytes& data) {
    Bytes out(kUploadHead, kUploadHead + 4);
    // Leaves four zero bytes as room for the sum, which can only be computed once the rest is in
    // place.
    out.resize(kSumOffset);
    out.push_back(header.cmd);
    out.push_back(header.image);
    putLe16(out, header.bagNumber);
    putLe16(out, header.bagSum);
    putLe16(out, header.dataLen);
    out.insert(out.end(), data.begin(), data.end());
    const std::uint32_t sum = addingSum32(out.data() + kSumOffset, out.size() - kSumOffset);
    // Least significant byte first: a handshake 1 for area 1 with zero bag fields and no data sums
    // to 0x31 + 0x31 = 0x62, stored as 62 00 00 00.
    for (int i = 0; i < 4; i++) out[4 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    return out;
}

Bytes request(std::uint8_t cmd, std::uint8_t image, std::uint16_t bag, std::uint16_t bagSum,
              const Bytes& data) {
    return encode(Header{cmd, image, bag, bagSum, static_cast<std::uint16_t>(data.size())}, data);
}

namespace {

// A complete answer of `length` bytes at p whose sum holds.
bool sumHolds(const Bytes& stream, std::size_t p, std::size_t length) {
    return addingSum32(stream.data() + p + kSumOffset, length - kSumOffset) == le32(stream.data() + p + 4);
}

// Needs at least kStatusLength bytes from p on; decodeReply checks that first.
bool isEr(const Bytes& stream, std::size_t p) {
    return stream[p + kHeaderLength] == 'E' && stream[p + kHeaderLength + 1] == 'R';
}

}  // namespace

Decoded decodeReply(const Bytes& stream, std::size_t from, const Header& sent, Expect expect) {
    Decoded d;
    for (std::size_t p = findHead(stream, from, kUploadHead); p < stream.size();
         p = findHead(stream, p + 1, kUploadHead)) {
        const std::size_t left = stream.size() - p;
        if (left < kHeaderLength) return d;
        const std::uint8_t* h = stream.data() + p;
        Header got{h[8], h[9], le16(h + 10), le16(h + 12), le16(h + 14)};
        // The echo of another request is a late answer to an earlier frame: skip it.
        if (got.cmd != sent.cmd || got.image != sent.image || got.bagNumber != sent.bagNumber ||
            got.bagSum != sent.bagSum)
            continue;
        d.header = got;

        // "ER" answers are 18 bytes; a read-back reply says 1024 data bytes, every other answer echoes the
        // request's count.
        std::size_t length = kStatusLength;
        if (expect == Expect::Handshake) length = kHeaderLength + kVersionLength;
        // A packet is recognised by a count of 1024 that differs from the request's own; had the
        // request sent 1024 too, an echo would look the same.
        const bool readBack =
            expect == Expect::ReadBack && got.dataLen == kPacketSize && sent.dataLen != kPacketSize;
        if (readBack) length = kHeaderLength + kPacketSize;
        if (left < kStatusLength) return d;
        // An "ER" answer is shorter than the 44 bytes of a handshake answer, so it is tested
        // before waiting for the full length. The sum must hold over just these 18 bytes, which
        // tells it from a longer answer that merely begins with the same letters. Read-back
        // packets are left out because their data may begin with any bytes.
        if (!readBack && isEr(stream, p) && sumHolds(stream, p, kStatusLength)) {
            d.outcome = Outcome::Error;
            d.data.assign(h + kHeaderLength, h + kStatusLength);
            d.end = p + kStatusLength;
            return d;
        }
        if (left < length) return d;
        d.end = p + length;
        if (!sumHolds(stream, p, length)) {
            d.outcome = Outcome::Invalid;
            d.problem = "answer with a wrong sum";
            return d;
        }
        d.data.assign(h + kHeaderLength, h + length);
        // A status answer is cut at 18 bytes, so data holds exactly two bytes here.
        if (expect == Expect::Status && !(d.data[0] == 'O' && d.data[1] == 'K')) {
            d.outcome = Outcome::Invalid;
            d.problem = "answer neither \"OK\" nor \"ER\"";
            return d;
        }
        d.outcome = Outcome::Reply;
        return d;
    }
    return d;
}

}  // namespace upload

}  // namespace t60svc
