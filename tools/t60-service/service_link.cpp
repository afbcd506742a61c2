/*
 * Sends a request frame and collects the answer in rx_, decoding the whole buffer again after new
 * bytes until the answer is complete or the deadline passes. Each send first empties rx_, so
 * leftovers in it cannot pass for the new answer. Maintenance requests turn failure into a
 * ServiceError, while upload exchanges hand the decoded outcome back, which lets a retry be
 * decided on it.
 */
#include "service_link.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace t60svc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kQuietBeforeRetry{200};

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

}  // namespace

std::string describe(const upload::Decoded& d) {
    switch (d.outcome) {
        case Outcome::Incomplete:
            return "no answer";
        case Outcome::Error:
            return "\"ER\"";
        case Outcome::Invalid:
            return d.problem;
        case Outcome::Reply:
            return "\"OK\"";
    }
    return "?";
}

Bytes ServiceLink::maintenance(const maint::Request& request) {
    rx_.clear();
    port_.write(maint::encode(request));
    const std::size_t length = maint::replyLength(request);
    auto deadline = Clock::now() + timeout_;
    for (;;) {
        auto d = maint::decodeReply(rx_, 0, request.command, length);
        if (d.outcome == Outcome::Reply) {
            // From now on one time-out is final: the resending below is only for a unit that has
            // not answered yet.
            answered_ = true;
            return d.data;
        }
        if (d.outcome == Outcome::Error)
            throw ServiceError("the unit refused the request (error reply " + hex2(d.errorCode) + ")");
        if (d.outcome == Outcome::Invalid) throw ServiceError("malformed answer from the unit: " + d.problem);
        if (port_.readSome(rx_, deadline)) continue;
        // Checked only after a full time-out, so the last attempt may end up to about one timeout_
        // past patientUntil_.
        if (!answered_ && Clock::now() < patientUntil_) {
            rx_.clear();
            port_.write(maint::encode(request));
            deadline = Clock::now() + timeout_;
            continue;
        }
        throw ServiceError("no answer from the unit within " + std::to_string(timeout_.count()) +
                           " ms: is it switched on? It switches itself off after two minutes without a key "
                           "press, on the charger too");
    }
}

upload::Decoded ServiceLink::awaitUpload(const upload::Header& header, upload::Expect expect,
                                         Clock::time_point deadline) {
    for (;;) {
        auto d = upload::decodeReply(rx_, 0, header, expect);
        if (d.outcome != Outcome::Incomplete) return d;
        // rx_ keeps a partial answer, so a further call can complete it.
        if (!port_.readSome(rx_, deadline)) return d;
    }
}

upload::Decoded ServiceLink::exchange(const upload::Header& header, const Bytes& data,
                                      upload::Expect expect) {
    rx_.clear();
    port_.write(upload::encode(header, data));
    return awaitUpload(header, expect, Clock::now() + timeout_);
}

upload::Decoded ServiceLink::exchangeWithRetry(const upload::Header& header, const Bytes& data,
                                               upload::Expect expect, int retries,
                                               const std::function<void(const std::string&)>& onRetry) {
    auto d = exchange(header, data, expect);
    // With retries at 2 the frame goes out at most three times; at 0 the first result stands.
    for (int attempt = 0; attempt < retries && d.outcome != Outcome::Reply; attempt++) {
        if (d.outcome == Outcome::Incomplete) {
            // The unit may still be busy with the frame: a late answer to it is as good as any.
            auto late = awaitUpload(header, expect, Clock::now() + kQuietBeforeRetry);
            // Another late outcome is dropped, and onRetry hears of the first failure.
            if (late.outcome == Outcome::Reply) return late;
        }
        // Resending is safe: a packet that starts a sector erases it again before its own pages, later
        // packets of the sector are not stored yet, and the same data programmed twice stay the same.
        if (onRetry) onRetry(describe(d));
        // Also eats stray bytes, which could otherwise be taken for the answer to the resent
        // frame.
        pause(kQuietBeforeRetry);
        d = exchange(header, data, expect);
    }
    return d;
}

bool ServiceLink::waitForText(const std::string& text) {
    const auto deadline = Clock::now() + timeout_;
    for (;;) {
        // rx_ is not emptied first, so text that arrived right behind the previous answer counts,
        // as does text split over several reads.
        if (std::search(rx_.begin(), rx_.end(), text.begin(), text.end()) != rx_.end()) return true;
        if (!port_.readSome(rx_, deadline)) return false;
    }
}

void ServiceLink::pause(std::chrono::milliseconds pause) {
    // Whatever comes meanwhile is of no interest.
    const auto deadline = Clock::now() + pause;
    // readSome returns as soon as bytes come, hence the loop; they go to a local buffer and rx_
    // stays as it was.
    Bytes dropped;
    while (port_.readSome(dropped, deadline)) dropped.clear();
}

}  // namespace t60svc
