// Request and answer over the service port: one frame out, the unit's answer back, checked.
#pragma once
#include <chrono>
#include <functional>

#include "frames.h"
#include "serial_port.h"

namespace t60svc {

class ServiceLink {
  public:
    ServiceLink(SerialPort& port, std::chrono::milliseconds timeout) : port_(port), timeout_(timeout) {}

    // A maintenance request; its answer's data. An error reply, a malformed answer or none: ServiceError.
    Bytes maintenance(const maint::Request& request);

    // Until the unit has answered once, a maintenance request without an answer is sent again until
    // `until` (a unit just switched on is not listening yet).
    void awaitFirstAnswerUntil(std::chrono::steady_clock::time_point until) { patientUntil_ = until; }

    // An upload frame. The answer as decoded; Outcome::Incomplete when none came in time.
    upload::Decoded exchange(const upload::Header& header, const Bytes& data, upload::Expect expect);

    // The same, sent again after an "ER", a malformed answer or none, up to `retries` more times. Before each
    // retry the line is left to go quiet, and a late answer to the frame still counts. `onRetry` hears why.
    upload::Decoded exchangeWithRetry(const upload::Header& header, const Bytes& data, upload::Expect expect,
                                      int retries, const std::function<void(const std::string&)>& onRetry);

    // Waits up to the time-out for `text` on the line; true when it came.
    bool waitForText(const std::string& text);

    // Lets the line rest for `pause` (the unit sets its port up afresh after the first handshake).
    void pause(std::chrono::milliseconds pause);

  private:
    upload::Decoded awaitUpload(const upload::Header& header, upload::Expect expect,
                                std::chrono::steady_clock::time_point deadline);
    SerialPort& port_;
    std::chrono::milliseconds timeout_;
    Bytes rx_;
    std::chrono::steady_clock::time_point patientUntil_{};
    bool answered_ = false;
};

std::string describe(const upload::Decoded& d);

}  // namespace t60svc
