// The remote's analogue front end: the battery through its divider to PC0 (the firmware multiplies the pin
// voltage by 1.274) and a 10 kOhm NTC (B 3950) to ground with 10 kOhm to the 3.3 V reference on PC2.
#pragma once

namespace vmcu::remote {

inline constexpr double kAdcReference = 3.3;
inline constexpr double kBatteryDivider = 1.274;

double batteryPinVolts(double batteryMillivolts);
double ntcPinVolts(double celsius);

}  // namespace vmcu::remote
