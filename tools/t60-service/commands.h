// The service tool's commands on an open link.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service_link.h"

namespace t60svc {

struct Settings {
    std::string port;
    unsigned baud = 115200;
    double timeoutSeconds = 2.0;
    bool json = false;
    std::string output;  // -o FILE
    int area = 1;        // --area
};

// A command's result for the user: text lines, or one JSON object.
class Report {
  public:
    void add(const std::string& key, const std::string& value);  // a text value
    void addNumber(const std::string& key, double value);
    void addFlag(const std::string& key, bool value);
    void line(const std::string& text) { lines_ += text + "\n"; }
    std::string text(bool json) const;

  private:
    std::string fields_;
    std::string lines_;
};

std::string jsonString(const std::string& s);

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Command = std::function<Report(ServiceLink&)>;

// The command that `words` (a command and its arguments) name, checked before any port is opened: wrong
// arguments throw UsageError. Running it throws ServiceError when the unit or the port fails it.
Command parseCommand(const std::vector<std::string>& words, const Settings& settings);

}  // namespace t60svc
