#include "vboard/board.h"

#include <cmath>
#include <cstdlib>

namespace vboard {

void Board::addFileOption(const std::string& name, const std::string& help, std::string& into) {
    addOption({name, "FILE", help, [&into](const std::string& v) {
                   into = v;
                   return std::string{};
               }});
}

bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

bool parseOnOff(const std::vector<std::string>& args, bool& out) {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return false;
    out = args[0] == "on";
    return true;
}

}  // namespace vboard
