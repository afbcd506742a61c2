/*
 * Holds the fixed texts that OverlayFont and SetDiyModeHelp put into labels. A run such as #FF701B
 * text# is recolour markup, which those labels switch on.
 */
#include "gui_app.h"

/* Row n is the description of the displayed mode number n. */
const char constModeDescribe[18][38] = {
    "Mode Describe.",
    "Single Flash.",
    "Double Flash.",
    "Triple Flash.",
    "Single flash Alt. \nLeft&Right Half.",
    "Arrow anti-clockwise slow.",
    "Arrow Clockwise slow.",
    "Arrow anti-clockwise fast.",
    "Arrow Clockwise fast.",
    "Arrow Clockwise.",
    "Cruise1.",
    "Cruise2.",
    "Center Arrow.",
    "Left Arrow.",
    "Right Arrow.",
    "SOS!",
    "LIGHTBAR turned off",
    "",
};

// The bound must match the declaration in the header and leave room for the terminator, so a
// longer text needs both changed.
const char constModeSettingHelpText[151] =
    "\n#FF701B      DIY mode setting help #\n"
    "\n"
    "  Press and hold the DIY key for\n"
    "  more than 3 seconds to store\n"
    "  the current mode.\n"
    "\n"
    "  Press mode key to exit.";

const char constModeSettingOkText[78] =
    "\n\n#FF701B     DIY mode set successfully. #\n\n    Now release the key to exit.";

const char constUploadFirmware[66] = "\n\n#FF701B          Upload firmware. #\n\n          Please waiting.";
