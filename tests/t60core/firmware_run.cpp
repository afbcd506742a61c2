#include "firmware_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace t60_test {

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<BoardEvent> parseBoardLog(const std::string& text) {
    std::vector<BoardEvent> events;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        BoardEvent e;
        if (!(fields >> e.time)) continue;
        std::getline(fields >> std::ws, e.text);
        events.push_back(e);
    }
    return events;
}

}  // namespace

double FirmwareRun::timeOf(const std::string& prefix) const {
    for (const auto& e : board)
        if (e.text.compare(0, prefix.size(), prefix) == 0) return e.time;
    return -1;
}

FirmwareRun runFirmware(const std::string& program, const RunSpec& spec) {
    char dirTemplate[] = "/tmp/t60core_XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::string serial = dir + "/serial.bin";
    const std::string board = dir + "/board.log";
    std::string command = spec.environment + " '" + program + "' " + spec.args + " --quiet --serial-log " +
                          serial + " --board-log " + board;
    if (!spec.scenario.empty()) {
        std::ofstream(dir + "/scenario.txt") << spec.scenario;
        command += " --script " + dir + "/scenario.txt";
    }
    command += " > " + dir + "/out.txt 2>&1";
    FirmwareRun run;
    int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.serial = readAll(serial);
    run.board = parseBoardLog(readAll(board));
    std::system(("rm -rf '" + dir + "'").c_str());
    return run;
}

std::vector<long> findInOrder(const std::string& text, const std::vector<std::string>& parts) {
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
