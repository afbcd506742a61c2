// A 25-series serial NOR flash of 16 Mbit: 2 MiB in 4 KiB sectors, 64 KiB blocks
// and 256-byte pages, decoded from the byte stream the chip sees.
//
// Command set: 06 write enable, 04 write disable, 05 read status, 01 write status, 03 read, 0B fast read,
// 02 page program, 20 sector erase, D8 block erase, C7/60 chip erase, 9F JEDEC identity, 90 manufacturer
// and device identity, B9 power down, AB release power down (with device identity). Anything else is ignored.
//
// Behaviour a driver relies on: the write-enable latch (WEL) is set by 06 and cleared by 04 and when an
// erase, program or status write ends; those commands are ignored without it and execute on the rising chip
// select after a whole command. While the chip is busy (status bit 0) only the status read is answered. A
// page program wraps within its page and can only clear bits; an erase sets bytes to 0xFF. The status
// register's block-protect bits BP2..0 protect the top 1/32 .. 1/2 of the array or all of it (chip erase is
// refused while any block is protected).
//
// Persistence: the array lives in the image file (or in anonymous shared memory), the rest of the chip's
// state (latch, status bits, an operation in progress, injected faults) in a shared page, so everything
// survives a reset of the MCU, which does not power-cycle the chip. An erase or program completes at its end
// time even if the MCU was reset meanwhile; virtual time continues across boots. Only a supply cut
// (`supply(false)`) interrupts it, leaving its region as an undefined mix of old and new bytes. The status
// register is kept for the run only (the image file holds exactly the array).
//
// Every erase, program and status write is numbered from 1 over the run (across boots); a listener is told
// of each as it begins, so that a board can cut the supply at a chosen one.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vdev/shared_memory.h"
#include "vdev/spi_chip.h"
#include "vdev/device.h"

namespace vdev {

class NorFlash final : public SpiChip {
  public:
    static constexpr std::uint32_t kSize = 2u * 1024 * 1024;
    static constexpr std::uint32_t kPageSize = 256;
    static constexpr std::uint32_t kSectorSize = 4096;
    static constexpr std::uint32_t kBlockSize = 65536;
    // An erase, page program or status write as the chip begins it.
    struct Operation {
        enum class Kind : std::uint8_t { Program, Erase, WriteStatus };
        Kind kind;
        std::uint32_t number;   // 1 for the first of the run
        std::uint32_t address;  // first byte of the region (0 for a status write)
        std::uint32_t length;
        Ticks start;
        Ticks end;  // when it completes, unless the supply is cut first
    };
    using OperationListener = std::function<void(const Operation&)>;

    // Made-up identity: manufacturer 0x56 has even parity, so it is no real vendor's code; memory type 0x40,
    // capacity code 0x15 (2^21 bytes).
    static constexpr std::array<std::uint8_t, 3> kJedecId{0x56, 0x40, 0x15};
    static constexpr std::uint32_t kAlways = 0xFFFFFFFFu;
    static constexpr std::uint32_t kAnyPage = 0xFFFFFFFFu;

    struct Timing {
        Ticks pageProgram = 700 * kTicksPerUs;
        Ticks sectorErase = 45 * kTicksPerMs;
        Ticks blockErase = 150 * kTicksPerMs;
        Ticks chipErase = 5 * kTicksPerSecond;
        Ticks writeStatus = 10 * kTicksPerMs;
    };

    // The chip with its array in the image file `path` (created erased when missing); an empty path keeps
    // the array in memory for this run only. On failure returns null and `error` names the file.
    static std::unique_ptr<NorFlash> open(const std::string& path, std::string& error);
    ~NorFlash() override;

    // Board side. The array as it stands: an erase or program still running shows once it has completed
    // (at the first access of the chip at or after its end time, or when the owning process ends).
    std::uint8_t* data() { return array_.data(); }
    const std::uint8_t* data() const { return array_.data(); }
    void setTiming(const Timing& timing) { timing_ = timing; }
    const Timing& timing() const { return timing_; }
    void setJedecId(const std::array<std::uint8_t, 3>& id) { id_ = id; }
    // The supply of the chip (the board's battery), switched at the current virtual time.
    void supply(bool on);
    bool powered() const { return state().powered; }
    // True while an erase, program or status write is in progress (or the chip is stuck busy).
    bool busy();
    std::uint8_t status();
    // Told of each operation as it begins, in the boot it begins in. The listener may cut the chip's supply;
    // the operation then never starts.
    void onOperation(OperationListener listener) { listener_ = std::move(listener); }
    // Operations begun so far in this run.
    std::uint32_t operations() const { return state().operations; }
    // Status register readings that found the chip busy so far in this run, and the waits they make up: a
    // wait is a run of busy readings each at most kWaitGap after the one before.
    std::uint32_t busyReadings() const { return state().busyReadings; }
    std::uint32_t busyWaits() const { return state().busyWaits; }
    static constexpr Ticks kWaitGap = 2 * kTicksPerMs;

    // Fault injection. The next `times` programs of `page` (kAnyPage: every page) leave the bits of
    // `stuckBits` unprogrammed; a newer fault for the same page replaces the older one.
    void injectProgramFault(std::uint32_t page, std::uint8_t stuckBits, std::uint32_t times = kAlways);
    // The chip reports busy forever and ignores every command but the status read.
    void setStuckBusy(bool on) { state().stuckBusy = on; }
    void clearFaults();

  private:
    struct ProgramFault {
        std::uint32_t page;
        std::uint32_t remaining;
        std::uint8_t stuckBits;
    };
    enum class Op : std::uint8_t { None, Program, Erase, WriteStatus };
    // Everything but the array that outlives a boot.
    struct State {
        bool powered;
        bool wel;
        bool poweredDown;
        bool stuckBusy;
        std::uint8_t statusBits;  // BP2..0 and SRWD as last written
        Op op;
        std::uint8_t opStatus;    // status value a status write installs
        std::uint32_t opAddress;  // first byte of the region
        std::uint32_t opLength;
        Ticks opStart;
        Ticks opEnd;
        std::array<std::uint8_t, kPageSize> opData;  // a program's page image (0xFF where not programmed)
        std::array<ProgramFault, 8> faults;
        std::uint32_t operations;
        std::uint32_t busyReadings;
        std::uint32_t busyWaits;
        Ticks lastBusyReading;
    };

    NorFlash(SharedMemory array, SharedMemory state);
    State& state() const { return state_.as<State>(); }

    void beginFrame() override;
    std::uint8_t onByte(std::size_t position, std::uint8_t mosi) override;
    void endFrame(std::size_t length) override;

    void settle();  // completes an operation whose time is up
    void start(Op op, std::uint32_t address, std::uint32_t length, Ticks duration);
    void complete();
    void interrupt();
    bool protectedRange(std::uint32_t address, std::uint32_t length) const;
    std::uint8_t stuckBitsFor(std::uint32_t page);

    SharedMemory array_;
    SharedMemory state_;
    Timing timing_;
    OperationListener listener_;
    std::array<std::uint8_t, 3> id_ = kJedecId;
    int ownerPid_;

    // The frame in progress (a frame never outlives a boot).
    std::uint8_t command_ = 0;
    bool ignored_ = false;
    std::uint32_t address_ = 0;
    std::array<std::uint8_t, kPageSize> pageBuffer_{};
    std::size_t dataBytes_ = 0;
};

}  // namespace vdev
