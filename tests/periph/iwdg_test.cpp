// Independent watchdog: expiry time from prescaler and reload, reloading, and that nothing stops it.
#include "periph_fixture.h"
#include "vmcu/periph/system.h"

namespace periph_test {
namespace {

using vmcu::Ticks;

// Runs small firmware-style functions on the simulated MCU until the watchdog resets it, then
// compares the virtual time since the last reload with the expected expiry. The functions take no
// arguments, so a test sets prescaler and reload in these globals before the run, and arm() writes
// them to the registers. The time of the last kick comes back the same way and is read once the
// run has stopped.
std::uint32_t g_prescaler = 0;
std::uint32_t g_reload = 0;
Ticks g_lastKick = 0;

// The key order matters: 0x5555 opens PR and RLR for writing, 0xAAAA reloads the counter and
// closes them again, 0xCCCC starts the count. The time is taken last because the tests compare the
// expiry from it exactly.
void arm() {
    IWDG->KR = 0x5555;
    IWDG->PR = g_prescaler;
    IWDG->RLR = g_reload;
    IWDG->KR = 0xAAAA;
    IWDG->KR = 0xCCCC;
    g_lastKick = vmcu::now();
}

int armAndSleep() {
    arm();
    for (;;) __WFI();
}

// Each 50 ms wait is half the 100 ms timeout its test sets, so five feeds carry the run to 250 ms
// before the hang lets it expire.
int feedThenHang() {
    arm();
    for (int i = 0; i < 5; ++i) {
        spinUntil(vmcu::now() + 50 * vmcu::kTicksPerMs);
        IWDG->KR = 0xAAAA;
        g_lastKick = vmcu::now();
    }
    for (;;) __WFI();
}

// If the late PR and RLR writes took effect, the expiry would move from 100 ms to 32.768 s, which
// the test's exact time check would show.
int tryToStop() {
    arm();
    IWDG->KR = 0x0000;  // no key stops it
    IWDG->PR = 6;       // write-protected again after the reload key
    IWDG->RLR = 0xFFF;
    RCC->CSR &= ~RCC_CSR_LSION;
    for (;;) __WFI();
}

class IwdgTest : public BoardTest {};

struct ExpiryCase {
    const char* name;
    std::uint32_t prescaler;  // PR: divider 4 << PR
    std::uint32_t reload;
    // (reload + 1) * divider / 32 kHz. PR 7 would give 512 by the formula but stays at 256: 100 *
    // 256 / 32000 = 0.8 s.
    Ticks expiry;
};
void PrintTo(const ExpiryCase& c, std::ostream* os) {
    *os << c.name;
}

class WatchdogExpiry : public IwdgTest, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(WatchdogExpiry, ResetsAfterReloadPlusOneDividedLsiPeriods) {
    const ExpiryCase& c = GetParam();
    g_prescaler = c.prescaler;
    g_reload = c.reload;
    EXPECT_EQ(vmcu::mcu().run(nullptr, armAndSleep), vmcu::StopReason::WatchdogReset);
    EXPECT_EQ(vmcu::now() - g_lastKick, c.expiry);
}

INSTANTIATE_TEST_SUITE_P(Table, WatchdogExpiry,
                         ::testing::Values(
                             // The firmware's setting: /32, 0xFFF: 4096 * 32 / 32 kHz = 4.096 s.
                             ExpiryCase{"Firmware", 3, 0xFFF, vmcu::seconds(4.096)},
                             ExpiryCase{"Shortest", 0, 0, 125 * vmcu::kTicksPerUs},
                             ExpiryCase{"Longest", 6, 0xFFF, vmcu::seconds(32.768)},
                             ExpiryCase{"DividerCapsAt256", 7, 99, vmcu::seconds(0.8)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IwdgTest, EachReloadRestartsTheCount) {
    g_prescaler = 0;
    g_reload = 799;  // 100 ms
    EXPECT_EQ(vmcu::mcu().run(nullptr, feedThenHang), vmcu::StopReason::WatchdogReset);
    EXPECT_GE(g_lastKick, 250 * vmcu::kTicksPerMs);
    EXPECT_EQ(vmcu::now() - g_lastKick, 100 * vmcu::kTicksPerMs);
}

TEST_F(IwdgTest, NothingStopsItOnceStarted) {
    g_prescaler = 3;
    g_reload = 99;  // 100 ms
    EXPECT_EQ(vmcu::mcu().run(nullptr, tryToStop), vmcu::StopReason::WatchdogReset);
    EXPECT_EQ(vmcu::now() - g_lastKick, 100 * vmcu::kTicksPerMs);
    EXPECT_TRUE(logged("IWDG: PR/RLR written without the 0x5555 key"));
}

TEST_F(IwdgTest, RegisterUpdatesShowInTheStatusRegister) {
    IWDG->KR = 0x5555;
    IWDG->PR = 3;
    EXPECT_EQ(IWDG->SR, IWDG_SR_PVU);
    IWDG->RLR = 0x123;
    EXPECT_EQ(IWDG->SR, IWDG_SR_PVU | IWDG_SR_RVU);
    // Five periods of 31.25 us are 156.25 us, so 200 us leaves both update flags time to clear.
    spinUntil(vmcu::now() + 200 * vmcu::kTicksPerUs);  // five LSI periods
    EXPECT_EQ(IWDG->SR, 0u);
    EXPECT_EQ(IWDG->RLR, 0x123u);
    // The 0x5555 key only unlocks the registers; without 0xCCCC there is no expiry.
    EXPECT_FALSE(vmcu::watchdog().started());
    EXPECT_EQ(vmcu::watchdog().expiry(), vmcu::kNever);
}

TEST_F(IwdgTest, ResetStopsIt) {
    g_prescaler = 0;
    // Differs from the reset value, so reading 0xFFF after power-up shows that RLR was really
    // restored.
    g_reload = 0;
    EXPECT_EQ(vmcu::mcu().run(nullptr, armAndSleep), vmcu::StopReason::WatchdogReset);
    vmcu::mcu().powerUp({});
    EXPECT_FALSE(vmcu::watchdog().started());
    EXPECT_EQ(IWDG->RLR, 0xFFFu);
}

}  // namespace
}  // namespace periph_test
