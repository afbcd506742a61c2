// Speed of the radio demonstration on the virtual board:
//   rfprobe.speed_ratio  virtual seconds per host second (processor time) while it listens: the program run
//                        as a user runs it, polling the tick counter in 10 ms waits and the chip's status
//                        over the bit-banged bus between them
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr double kVirtualSeconds = 30.0;

double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the program to its time limit; the processor time it (and its boots) used, or a negative value when it
// failed or stopped early (the board log then says why).
double runListening() {
    const std::string until = std::to_string(kVirtualSeconds);
    char boardLog[] = "/tmp/rfprobe_bench.XXXXXX";
    const int fd = mkstemp(boardLog);
    if (fd < 0) return -1;
    const double before = childCpuSeconds();
    pid_t pid = fork();
    if (pid == 0) {
        execl(RFPROBE_PATH, RFPROBE_PATH, "--until", until.c_str(), "--board-log", boardLog,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    const bool ran =
        pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double seconds = childCpuSeconds() - before;
    std::ifstream log(boardLog);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ::close(fd);
    ::unlink(boardLog);
    return ran && text.find("stop:") == std::string::npos ? seconds : -1;
}

void BM_RfProbeListening(benchmark::State& state) {
    double host = 0, simulated = 0;
    for (auto _ : state) {
        const double seconds = runListening();
        if (seconds < 0) {
            state.SkipWithError("the run did not reach its time limit");
            return;
        }
        state.SetIterationTime(seconds);
        host += seconds;
        simulated += kVirtualSeconds;
    }
    state.counters["rfprobe.speed_ratio"] = simulated / host;
}
BENCHMARK(BM_RfProbeListening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
