#include "vboard/screenshot.h"

#include <cstdio>

#include "vboard/run_record.h"

namespace vboard {

bool saveScreenshot(const std::string& path, const RgbPicture& picture,
                    const std::function<void(const std::string&)>& boardLog) {
    const std::string error = writePng(path, picture);
    if (error.empty()) {
        if (boardLog) boardLog("screenshot " + path + " written");
        record::fileWritten(path);
        return true;
    }
    // Told at once, quiet or not; the run goes on and ends with a failure.
    if (boardLog) boardLog("screenshot not written: " + error);
    std::fprintf(stderr, "error: screenshot not written: %s\n", error.c_str());
    record::failure("screenshot not written: " + error);
    return false;
}

}  // namespace vboard
