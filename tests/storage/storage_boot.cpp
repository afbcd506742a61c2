#include "storage_board.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "Clock.h"
#include "FreeRTOS.h"
#include "SPI.h"
#include "task.h"

namespace storage_test {

namespace {

std::vector<Note>& notes() {
    static std::vector<Note> n;
    return n;
}

const Boot* g_boot = nullptr;

void taskEntry(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    if (arg == &g_boot->body) endBoot();
    for (;;) vTaskDelay(1000);
}

int firmwareMain() {
    HSI_Init(16, 200, 2, 7);
    SPI.Init();
    if (!g_boot->inTask) {
        g_boot->body();
        return 0;
    }
    xTaskCreate(taskEntry, "test", 512, const_cast<std::function<void()>*>(&g_boot->body), 2, nullptr);
    for (const auto& [priority, body] : g_boot->otherTasks)
        xTaskCreate(taskEntry, "other", 512, const_cast<std::function<void()>*>(&body), priority, nullptr);
    vTaskStartScheduler();
    return 0;
}

// A flat byte stream for the way back from the child.
class Writer {
  public:
    template <typename T>
    void put(const T& v) {
        auto* p = reinterpret_cast<const char*>(&v);
        data_.append(p, sizeof v);
    }
    void bytes(const void* p, std::size_t n) {
        put(static_cast<std::uint64_t>(n));
        data_.append(static_cast<const char*>(p), n);
    }
    void frames(const std::vector<vdev::SpiChip::Frame>& fs) {
        put(static_cast<std::uint64_t>(fs.size()));
        for (const auto& f : fs) {
            put(f.at);
            bytes(f.mosi.data(), f.mosi.size());
            bytes(f.miso.data(), f.miso.size());
        }
    }
    const std::string& data() const { return data_; }

  private:
    std::string data_;
};

class Reader {
  public:
    explicit Reader(const std::string& d) : data_(d) {}
    template <typename T>
    bool get(T& v) {
        if (pos_ + sizeof v > data_.size()) return false;
        std::memcpy(&v, data_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool bytes(std::string& out) {
        std::uint64_t n = 0;
        if (!get(n) || pos_ + n > data_.size()) return false;
        out.assign(data_, pos_, n);
        pos_ += n;
        return true;
    }
    bool bytes(std::vector<std::uint8_t>& out) {
        std::string s;
        if (!bytes(s)) return false;
        out.assign(s.begin(), s.end());
        return true;
    }
    bool frames(std::vector<vdev::SpiChip::Frame>& fs) {
        std::uint64_t n = 0;
        if (!get(n)) return false;
        fs.resize(n);
        for (auto& f : fs)
            if (!get(f.at) || !bytes(f.mosi) || !bytes(f.miso)) return false;
        return true;
    }
    bool done() const { return pos_ == data_.size(); }

  private:
    const std::string& data_;
    std::size_t pos_ = 0;
};

bool writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Chips Chips::inMemory() {
    std::string error;
    Chips c;
    c.nor = vdev::NorFlash::open("", error);
    c.fram = vdev::Fram::open("", error);
    return c;
}

void note(int tag, std::int64_t value) {
    notes().push_back({tag, value, vmcu::now()});
}

void endBoot() {
    vmcu::mcu().stop(vmcu::StopReason::FirmwareExited);
}

std::vector<Note> BootResult::with(int tag) const {
    std::vector<Note> out;
    for (const Note& n : notes)
        if (n.tag == tag) out.push_back(n);
    return out;
}

std::vector<std::int64_t> BootResult::values(int tag) const {
    std::vector<std::int64_t> out;
    for (const Note& n : notes)
        if (n.tag == tag) out.push_back(n.value);
    return out;
}

std::int64_t BootResult::value(int tag) const {
    auto v = values(tag);
    return v.empty() ? -1 : v.back();
}

std::vector<std::vector<std::uint8_t>> mosiOf(const std::vector<vdev::SpiChip::Frame>& frames) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& f : frames) out.push_back(f.mosi);
    return out;
}

BootResult runBoot(Chips& chips, const Boot& boot) {
    BootResult result;
    int fds[2];
    if (::pipe(fds) != 0) return result;
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(60);  // a hang fails the test instead of blocking it
        vmcu::BootConfig cfg;
        cfg.until = boot.until;
        vmcu::mcu().powerUp(cfg);
        chips.nor->connect(vmcu::spiBus(1), {'B', 7});
        chips.fram->connect(vmcu::spiBus(1), {'B', 6});
        chips.nor->recordFrames(true);
        chips.fram->recordFrames(true);
        if (boot.board) boot.board(chips);
        g_boot = &boot;
        notes().reserve(1024);
        vmcu::StopReason stop = vmcu::mcu().run(nullptr, &firmwareMain);
        Writer w;
        w.put(stop);
        const std::string serial = firmwareSerial();
        w.bytes(serial.data(), serial.size());
        w.frames(chips.nor->frames());
        w.frames(chips.fram->frames());
        w.put(static_cast<std::uint64_t>(notes().size()));
        for (const Note& n : notes()) w.put(n);
        ::_exit(writeAll(fds[1], w.data()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string data;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;

    Reader r(data);
    std::uint64_t count = 0;
    if (!r.get(result.stop) || !r.bytes(result.serial) || !r.frames(result.norFrames) ||
        !r.frames(result.framFrames) || !r.get(count))
        return result;
    result.notes.resize(count);
    for (Note& note : result.notes)
        if (!r.get(note)) return result;
    result.childOk = r.done();
    return result;
}

}  // namespace storage_test
