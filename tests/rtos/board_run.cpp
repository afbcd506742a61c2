/*
 * Boots a firmware in a forked child and carries what it observed back to the parent. The child
 * parks the function in g_firmware for firmwareMain to call, and note() appends to a list that
 * exists separately in each process. After the run the child writes the stop reason, the processor
 * time and the notes to a pipe as raw bytes, while printf output goes to a temporary file that
 * both processes hold open. The parent empties the pipe before it waits for the child, and sets
 * childOk only once the exit status and the byte count agree.
 */
#include "board_run.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FreeRTOS.h"
#include "stm32f4xx.h"
#include "task.h"
#include "vmcu/cpu.h"

// What the firmware provides to the kernel, as the real firmware does.
extern "C" {
// Has to stay equal to the clock that runOnBoard sets on the virtual core.
uint32_t SystemCoreClock = 100000000;

// Ticks that come before the scheduler starts are dropped, since the kernel has no running task to
// account them to yet.
void SysTick_Handler(void) {
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) xPortSysTickHandler();
}

// The time of this note gives a test its zero point for kernel ticks, free of the time spent on
// set-up.
void ConfigureTimeForRunTimeStats(void) {
    rtos_test::note(rtos_test::kSchedulerStarted, xTaskGetTickCount());
}
}

namespace rtos_test {

namespace {

std::vector<Note>& notes() {
    static std::vector<Note> n;
    return n;
}

const std::function<void()>* g_firmware = nullptr;

int firmwareMain() {
    (*g_firmware)();
    return 0;
}

// A pipe may take only part of a large block, so this goes on from where the last write ended.
bool writeAll(int fd, const void* data, std::size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Processor time of this process: the figure a busy host does not inflate.
double processSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The child's output moved the file position that both processes share, hence the rewind.
std::string readFile(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

}  // namespace

void note(int tag, std::int64_t value) {
    notes().push_back({tag, value, vmcu::now()});
}

// The NOP is what moves virtual time on; an empty loop would not end. A time already past returns
// at once.
void workUntil(vmcu::Ticks when) {
    while (vmcu::now() < when) __NOP();
}

// The end is fixed on entry, so time taken by interrupts or other tasks counts as well: if they
// use 3 of 10 units, this code spins for only 7.
void work(vmcu::Ticks duration) {
    workUntil(vmcu::now() + duration);
}

std::vector<Note> RunResult::with(int tag) const {
    std::vector<Note> out;
    for (const Note& n : notes)
        if (n.tag == tag) out.push_back(n);
    return out;
}

std::vector<std::int64_t> RunResult::values(int tag) const {
    std::vector<std::int64_t> out;
    for (const Note& n : notes)
        if (n.tag == tag) out.push_back(n.value);
    return out;
}

vmcu::Ticks RunResult::firstTime(int tag) const {
    for (const Note& n : notes)
        if (n.tag == tag) return n.time;
    return vmcu::kNever;
}

RunResult runOnBoard(const std::function<void()>& firmware, vmcu::Ticks until) {
    RunResult result;
    std::FILE* console = std::tmpfile();
    int pipeFds[2];
    if (!console || ::pipe(pipeFds) != 0) return result;
    // Text still buffered here would be copied by the fork and turn up in the child's console too.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::dup2(::fileno(console), STDOUT_FILENO);
        ::alarm(60);  // a kernel that hangs the host fails the test instead of blocking it
        g_firmware = &firmware;
        notes().reserve(4096);
        vmcu::BootConfig cfg;
        cfg.until = until;
        vmcu::mcu().powerUp(cfg);
        vmcu::setCoreClockHz(100'000'000);  // as after the firmware's clock set-up
        const double begin = processSeconds();
        vmcu::StopReason stop = vmcu::mcu().run(nullptr, &firmwareMain);
        const double hostSeconds = processSeconds() - begin;
        // _exit does not flush stdio, so printf text still in the buffer would be lost.
        std::fflush(stdout);
        auto count = static_cast<std::uint64_t>(notes().size());
        // The order and types must match the memcpy calls in the parent.
        bool ok = writeAll(pipeFds[1], &stop, sizeof stop) &&
                  writeAll(pipeFds[1], &hostSeconds, sizeof hostSeconds) &&
                  writeAll(pipeFds[1], &count, sizeof count) &&
                  writeAll(pipeFds[1], notes().data(), notes().size() * sizeof(Note));
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    // Reading comes before waitpid because a child with more notes than the pipe holds blocks
    // until someone reads.
    std::string data;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.console = readFile(console);
    std::fclose(console);

    std::uint64_t count = 0;
    const std::size_t head = sizeof result.stop + sizeof result.hostSeconds + sizeof count;
    // A child killed by the alarm ends up here: the console is kept for diagnosis, but childOk
    // stays false.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || data.size() < head) return result;
    std::memcpy(&result.stop, data.data(), sizeof result.stop);
    std::memcpy(&result.hostSeconds, data.data() + sizeof result.stop, sizeof result.hostSeconds);
    std::memcpy(&count, data.data() + sizeof result.stop + sizeof result.hostSeconds, sizeof count);
    if (data.size() != head + count * sizeof(Note)) return result;
    result.notes.resize(count);
    std::memcpy(result.notes.data(), data.data() + head, count * sizeof(Note));
    result.childOk = true;
    return result;
}

}  // namespace rtos_test
