// ADC1 and the ADC common registers.
#include "adc_model.h"

#include <algorithm>
#include <cmath>

#include "gpio_port.h"
#include "rcc_model.h"
#include "vmcu/periph/analog.h"

namespace vmcu {

// ---- AnalogInputs ---------------------------------------------------------------------------------------

namespace {
// Indexed by channel number: channels 0 to 7 are PA0 to PA7, 8 and 9 are PB0 and PB1, 10 to 15 are
// PC0 to PC5.
constexpr Pin kChannelPins[16] = {{'A', 0}, {'A', 1}, {'A', 2}, {'A', 3}, {'A', 4}, {'A', 5},
                                  {'A', 6}, {'A', 7}, {'B', 0}, {'B', 1}, {'C', 0}, {'C', 1},
                                  {'C', 2}, {'C', 3}, {'C', 4}, {'C', 5}};
}

// A channel beyond the stored voltages is ignored here and reads as 0 V in voltage().
void AnalogInputs::setVoltage(unsigned channel, double volts) {
    if (channel < volts_.size()) volts_[channel] = volts;
}

double AnalogInputs::voltage(unsigned channel) const {
    return channel < volts_.size() ? volts_[channel] : 0.0;
}

std::optional<unsigned> AnalogInputs::channelOf(Pin pin) {
    for (unsigned ch = 0; ch < 16; ++ch)
        if (kChannelPins[ch] == pin) return ch;
    return std::nullopt;
}

Pin AnalogInputs::pinOf(unsigned channel) {
    // The mask keeps the index inside the table but folds 16 onto channel 0, so callers must rule
    // out the internal channels first, as inputVoltage does.
    return kChannelPins[channel & 15u];
}

// Returns false and stores nothing when the pin has no ADC channel.
bool AnalogInputs::setPinVoltage(Pin pin, double volts) {
    auto ch = channelOf(pin);
    if (ch) setVoltage(*ch, volts);
    return ch.has_value();
}

// One shared set of inputs, built on first use: voltages set through it are what AdcModel
// converts.
AnalogInputs& analog() {
    static AnalogInputs inputs;
    return inputs;
}

// ---- AdcModel -------------------------------------------------------------------------------------------

namespace {
// Register indices, compared with the `index` that onRead and onWrite receive.
constexpr unsigned kSr = VMCU_REG(ADC_TypeDef, SR);
constexpr unsigned kCr1 = VMCU_REG(ADC_TypeDef, CR1);
constexpr unsigned kCr2 = VMCU_REG(ADC_TypeDef, CR2);
constexpr unsigned kHtr = VMCU_REG(ADC_TypeDef, HTR);
constexpr unsigned kDr = VMCU_REG(ADC_TypeDef, DR);
constexpr unsigned kJdr1 = VMCU_REG(ADC_TypeDef, JDR1);
constexpr unsigned kJdr4 = VMCU_REG(ADC_TypeDef, JDR4);
constexpr unsigned kCsr = VMCU_REG(ADC_Common_TypeDef, CSR);
constexpr unsigned kCcr = VMCU_REG(ADC_Common_TypeDef, CCR);

// Sampling time in ADC clock cycles, indexed by a channel's three-bit field in SMPR1 or SMPR2.
constexpr std::uint32_t kSampleCycles[8] = {3, 15, 28, 56, 84, 112, 144, 480};

// Each key stands for one kind of note. The channel notes start at 8, clear of the fixed keys, and
// take 8 to 23 for channels 0 to 15.
enum NoteKey : unsigned {
    kNoteInjected,
    kNoteExternal,
    kNoteOff,
    kNoteWatchdog,
    kNoteSensorOff,
    kNoteDma,
    kNoteReadOnly,
    kNoteChannelNotAnalog = 8,  // + channel
};
}  // namespace

// The event's callback holds `this`, so the model must stay at one address while a conversion is
// pending.
AdcModel::AdcModel() : PeriphModel(stm32f412::kAdc1.name, stm32f412::kAdc1.gate), done_([this] { conversionDone(); }) {
    bindRegisters((*ADC1), this);
    reset();
}

void AdcModel::reset() {
    forgetNotes();
    // A conversion still pending would otherwise finish after the reset and set EOC in the cleared
    // registers.
    done_.cancel();
    clearRegisters((*ADC1));
    (*ADC1).HTR.value = 0xFFF;
    converting_ = false;
    position_ = 0;
}

unsigned AdcModel::sequenceChannel(unsigned position) const {
    // SQ1..SQ6 in SQR3, SQ7..SQ12 in SQR2, SQ13..SQ16 in SQR1; five bits each.
    const Reg32& sqr = position < 6 ? (*ADC1).SQR3 : position < 12 ? (*ADC1).SQR2 : (*ADC1).SQR1;
    // Position 7, the eighth conversion, is the second field of SQR2: 7 % 6 = 1, so the shift is
    // 5.
    return (sqr.value >> (5 * (position % 6))) & 0x1Fu;
}

// Without SCAN only the first position is converted, whatever L holds. With it, L counts from
// zero: 0 means one conversion, 15 means sixteen.
unsigned AdcModel::sequenceLength() const {
    if (!((*ADC1).CR1.value & ADC_CR1_SCAN)) return 1;
    return (((*ADC1).SQR1.value & ADC_SQR1_L) >> ADC_SQR1_L_Pos) + 1;
}

unsigned AdcModel::resolutionBits() const {
    // RES 0, 1, 2 and 3 give 12, 10, 8 and 6 bits.
    return 12 - 2 * (((*ADC1).CR1.value & ADC_CR1_RES) >> ADC_CR1_RES_Pos);
}

std::uint32_t AdcModel::sampleCycles(unsigned channel) const {
    // SMPR2 holds channels 0 to 9 and SMPR1 those from 10 up, three bits each: channel 12 is at
    // bit 6 of SMPR1.
    const std::uint32_t smpr = channel >= 10 ? (*ADC1).SMPR1.value : (*ADC1).SMPR2.value;
    return kSampleCycles[(smpr >> (3 * (channel % 10))) & 7u];
}

double AdcModel::inputVoltage(unsigned channel) {
    const std::uint32_t ccr = (*ADC).CCR.value;
    if (channel < 16) {
        // A wrong pin mode only leaves a note; the voltage set for the channel is converted all
        // the same.
        if (gpioPort(AnalogInputs::pinOf(channel).port)->mode(AnalogInputs::pinOf(channel).number) !=
            PinMode::Analog)
            noteOnce(kNoteChannelNotAnalog + channel,
                     "channel " + std::to_string(channel) + " converted while " +
                         AnalogInputs::pinOf(channel).name() + " is not in analog mode");
        return analog().voltage(channel);
    }
    // Tested before the sensor because both share channel 18: with VBATE set the battery wins,
    // even if TSVREFE is set too.
    if (channel == 18 && (ccr & ADC_CCR_VBATE)) return analog().vbat() / 4.0;  // the bridge halves it twice
    if (channel > 18 || !(ccr & ADC_CCR_TSVREFE)) {
        noteOnce(kNoteSensorOff,
                 "internal channel " + std::to_string(channel) + " converted with TSVREFE off");
        return 0.0;
    }
    return channel == 17 ? AnalogInputs::kVrefint : analog().sensorVoltage();
}

// Times the conversion at `position_` and leaves the result to conversionDone. The input is
// therefore sampled when the event fires, not here.
void AdcModel::startConversion() {
    const unsigned channel = sequenceChannel(position_);
    // ADCPRE 0 to 3 divides PCLK2 by 2, 4, 6 or 8.
    const std::uint32_t prescaler = 2 * ((((*ADC).CCR.value & ADC_CCR_ADCPRE) >> ADC_CCR_ADCPRE_Pos) + 1);
    // One cycle per result bit follows the sampling. With 3 sampling cycles, 12 bits and a
    // prescaler of 4, that is 15 ADC cycles or 60 of PCLK2.
    const std::uint64_t cycles = sampleCycles(channel) + resolutionBits();
    converting_ = true;
    done_.scheduleIn(cyclesToTicks(cycles * prescaler, busClocks().pclk2));
}

void AdcModel::conversionDone() {
    const unsigned channel = sequenceChannel(position_);
    const unsigned bits = resolutionBits();
    const double v = inputVoltage(channel);
    // An ideal converter: codes centred on multiples of one LSB (VREF / 2^bits).
    const double scaled = std::round(v / AnalogInputs::kVref * static_cast<double>(1u << bits));
    // Half of kVref at 12 bits gives 2048. The full kVref scales to 4096, one past the largest
    // code, so the clamp brings it to 4095; negative voltages become 0.
    const std::uint32_t code = static_cast<std::uint32_t>(std::clamp(scaled, 0.0, double((1u << bits) - 1)));
    // Left alignment moves the top bit of the result to bit 15, a 12-bit code going up by 4. A
    // 6-bit code is aligned within the low byte instead: 0x3F becomes 0xFC.
    const bool left = (*ADC1).CR2.value & ADC_CR2_ALIGN;
    (*ADC1).DR.value = left ? (bits == 6 ? code << 2 : code << (16 - bits)) : code;

    const std::uint32_t cr2 = (*ADC1).CR2.value;
    const bool eachConversion = cr2 & ADC_CR2_EOCS;
    const bool lastOfSequence = position_ + 1 >= sequenceLength();
    // Overrun is detected only with EOCS or DMA set; otherwise an unread result is simply
    // replaced. Returning here starts no further conversion, so a new SWSTART is needed.
    if (((*ADC1).SR.value & ADC_SR_EOC) && (eachConversion || (cr2 & ADC_CR2_DMA))) {
        // The previous result was not read: overrun stops the regular conversions.
        (*ADC1).SR.value |= ADC_SR_OVR;
        converting_ = false;
        raiseInterrupts();
        return;
    }
    // Without EOCS, EOC appears only once the whole sequence is done.
    if (eachConversion || lastOfSequence) (*ADC1).SR.value |= ADC_SR_EOC;
    // Must come before startConversion, which picks its channel from `position_`. A three-step
    // sequence runs 0, 1, 2 and returns to 0, where it goes on only if CONT is set.
    position_ = lastOfSequence ? 0 : position_ + 1;
    converting_ = false;
    if (!lastOfSequence || (cr2 & ADC_CR2_CONT)) startConversion();
    raiseInterrupts();
}

// Called after flags or enable bits change, so enabling EOCIE while EOC is already set raises the
// interrupt at once.
void AdcModel::raiseInterrupts() {
    const std::uint32_t sr = (*ADC1).SR.value;
    const std::uint32_t cr1 = (*ADC1).CR1.value;
    if (((sr & ADC_SR_EOC) && (cr1 & ADC_CR1_EOCIE)) || ((sr & ADC_SR_OVR) && (cr1 & ADC_CR1_OVRIE)) ||
        ((sr & ADC_SR_JEOC) && (cr1 & ADC_CR1_JEOCIE)) || ((sr & ADC_SR_AWD) && (cr1 & ADC_CR1_AWDIE)))
        raise(ADC_IRQn);
}

std::uint32_t AdcModel::onRead(unsigned index, Reg32& reg) {
    // Reading the result acknowledges it; this is what keeps the next conversion from counting as
    // an overrun.
    if (index == kDr) (*ADC1).SR.value &= ~ADC_SR_EOC;
    return reg.value;
}

void AdcModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    checkClock();
    switch (index) {
        case kSr:
            reg.value &= value;  // every flag clears by writing 0
            return;
        case kCr1:
            if (value & (ADC_CR1_AWDIE | (1u << 22) | (1u << 23)))
                noteOnce(kNoteWatchdog, "the analog watchdog is not modelled");
            reg.value = value & 0x07C0FFFFu;
            raiseInterrupts();
            return;
        case kCr2: {
            // Taken before the register is overwritten, because SWSTART counts only if the ADC was
            // on before this write. Setting ADON and SWSTART together powers it up but starts
            // nothing.
            const bool wasOn = reg.value & ADC_CR2_ADON;
            // The start bits are set by software and cleared by the hardware as the conversion starts.
            reg.value = value & ~(ADC_CR2_SWSTART | ADC_CR2_JSWSTART) & 0x7F7F0F03u;
            if (value & (ADC_CR2_DMA)) noteOnce(kNoteDma, "DMA requests are not modelled");
            if (value & (ADC_CR2_EXTEN | (3u << 20)))
                noteOnce(kNoteExternal, "external triggers are not modelled");
            if (value & ADC_CR2_JSWSTART) noteOnce(kNoteInjected, "injected conversions are not modelled");
            if (!(reg.value & ADC_CR2_ADON)) {
                done_.cancel();  // powering down abandons a conversion
                converting_ = false;
            }
            if (value & ADC_CR2_SWSTART) {
                if (!(reg.value & ADC_CR2_ADON) || !wasOn) {
                    // The start is dropped, not kept for later: the firmware has to write SWSTART
                    // again once ADON is set.
                    noteOnce(kNoteOff, "SWSTART ignored: the ADC is off");
                } else if (!converting_) {
                    (*ADC1).SR.value |= ADC_SR_STRT;
                    position_ = 0;
                    startConversion();
                }
            }
            return;
        }
        case kHtr:
            reg.value = value & 0xFFFu;
            return;
        case kDr:
            noteOnce(kNoteReadOnly, "write to a read-only data register ignored");
            return;
        default:
            // Covers JDR1 to JDR4 as one range, which relies on their indices being consecutive.
            if (index >= kJdr1 && index <= kJdr4) {
                noteOnce(kNoteReadOnly, "write to a read-only data register ignored");
                return;
            }
            reg.value = value;
    }
}

// ---- AdcCommonModel -------------------------------------------------------------------------------------

AdcCommonModel::AdcCommonModel() : PeriphModel(stm32f412::kAdcCommon.name, stm32f412::kAdcCommon.gate) {
    bindRegisters((*ADC), this);
    reset();
}

void AdcCommonModel::reset() {
    forgetNotes();
    clearRegisters((*ADC));
}

std::uint32_t AdcCommonModel::onRead(unsigned index, Reg32& reg) {
    // Worked out on each read from ADC1's SR, so the two cannot drift apart and CSR needs no
    // stored copy.
    if (index == kCsr) return (*ADC1).SR.value & 0x3Fu;  // ADC1's flags, mirrored
    return reg.value;
}

void AdcCommonModel::onWrite(unsigned index, Reg32& reg, std::uint32_t value) {
    checkClock();
    // Only CCR takes writes, and only the bits in the mask are kept; a write to another common
    // register changes nothing.
    if (index == kCcr) reg.value = value & 0x00C3EF1Fu;
}

}  // namespace vmcu
