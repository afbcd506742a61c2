// Whatever comes back on the serial line, as the service tool decodes it: an answer is found only inside the
// received bytes, a reply carries exactly the data it announced, and the decoder always moves forward.
//
// Input: one control byte (which request the answer is decoded for), then the received stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frames.h"

namespace {

using t60svc::Bytes;
using t60svc::Outcome;

void checkEnd(Outcome outcome, std::size_t end, const Bytes& stream) {
    if (outcome != Outcome::Incomplete && end > stream.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const Bytes stream(data + 1, data + size);

    namespace maint = t60svc::maint;
    static const maint::Request requests[] = {maint::framRead(0x10, 4),
                                              maint::framRead(0, 262),
                                              maint::norStatus(),
                                              maint::norReadPage(3),
                                              maint::framWrite(0x20, Bytes{1, 2}),
                                              maint::norEraseBlock(1)};
    const auto& request = requests[control % std::size(requests)];
    const std::size_t length = maint::replyLength(request);
    for (std::size_t from = 0; from <= stream.size(); from += 1 + stream.size() / 4) {
        auto d = maint::decodeReply(stream, from, request.command, length);
        checkEnd(d.outcome, d.end, stream);
        if (d.outcome == Outcome::Reply && d.data.size() != length) std::abort();
    }

    namespace upload = t60svc::upload;
    upload::Header sent;
    sent.cmd = static_cast<std::uint8_t>('1' + (control >> 4) % 4);
    sent.image = (control & 0x08) ? upload::kArea2 : upload::kArea1;
    sent.bagNumber = control;
    const upload::Expect expect = sent.cmd == upload::kReadBack ? upload::Expect::ReadBack
                                  : sent.cmd == upload::kStore  ? upload::Expect::Status
                                                                : upload::Expect::Handshake;
    auto d = upload::decodeReply(stream, 0, sent, expect);
    checkEnd(d.outcome, d.end, stream);
    return 0;
}
