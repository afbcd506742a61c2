// Pictures a person asks for while a run goes on (the scenario's screenshot, the window's F12), written as
// PNG: the board log says which file was written; one that cannot be written is said on standard error, quiet
// or not, and fails the run.
#pragma once
#include <functional>
#include <string>

#include "vboard/picture_files.h"

namespace vboard {

// Writes `picture` to `path`, telling `boardLog` (may be empty) what happened; true when written.
bool saveScreenshot(const std::string& path, const RgbPicture& picture,
                    const std::function<void(const std::string&)>& boardLog);

}  // namespace vboard
