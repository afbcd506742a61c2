// Where reports appear in what the firmware sent.
#pragma once
#include <string>
#include <vector>

namespace t60_test {

// Where `parts` occur in `text` one after the other; the position of each, or -1 from the first one missing.
inline std::vector<long> findInOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::vector<long> positions;
    std::size_t from = 0;
    bool lost = false;
    for (const auto& part : parts) {
        std::size_t at = lost ? std::string::npos : text.find(part, from);
        lost = at == std::string::npos;
        positions.push_back(lost ? -1 : static_cast<long>(at));
        if (!lost) from = at + part.size();
    }
    return positions;
}

}  // namespace t60_test
