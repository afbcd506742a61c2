/*
 * Keeps a run's tallies, written files and failures in one block of shared memory, so that what a
 * forked child records is still there for the parent to read. The free functions in the record
 * namespace write to the block of the current record and do nothing when there is none. The record
 * must therefore exist before the fork, and its accessors copy the entries out.
 */
#include "vboard/run_record.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vboard {

// Fixed-size tables, so that the block can live in shared memory; what does not fit is dropped (the summary
// is short by design).
struct RunRecord::Block {
    struct Entry {
        char kind[32];
        char name[112];
        std::uint64_t count;
    };
    static constexpr int kEntries = 192;
    static constexpr int kFiles = 32;
    static constexpr int kFailures = 16;
    static constexpr std::size_t kText = 256;
    Entry entries[kEntries];
    int entryCount = 0;
    char files[kFiles][kText];
    int fileCount = 0;
    char failures[kFailures][kText];
    int failureCount = 0;
    int failuresDropped = 0;
};

namespace {

RunRecord::Block* g_current = nullptr;

// Cuts the text to fit and always terminates it: a 300-character path in a 256-byte slot keeps its
// first 255.
void copy(char* to, std::size_t size, const std::string& from) {
    const std::size_t n = std::min(size - 1, from.size());
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

// An anonymous shared mapping stays common to parent and child after a fork, where heap memory
// would be duplicated.
RunRecord::RunRecord() {
    void* p = mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    block_ = new (p) Block{};
    g_current = block_;
}

RunRecord::~RunRecord() {
    if (!block_) return;
    // A record created later may have become the current one, and must stay so.
    if (g_current == block_) g_current = nullptr;
    block_->~Block();
    munmap(block_, sizeof(Block));
}

std::vector<RunRecord::Count> RunRecord::counts() const {
    std::vector<Count> out;
    if (!block_) return out;
    for (int i = 0; i < block_->entryCount; ++i)
        out.push_back({block_->entries[i].kind, block_->entries[i].name, block_->entries[i].count});
    return out;
}

std::vector<std::string> RunRecord::files() const {
    std::vector<std::string> out;
    if (block_)
        for (int i = 0; i < block_->fileCount; ++i) out.emplace_back(block_->files[i]);
    return out;
}

std::vector<std::string> RunRecord::failures() const {
    std::vector<std::string> out;
    if (!block_) return out;
    for (int i = 0; i < block_->failureCount; ++i) out.emplace_back(block_->failures[i]);
    // With 20 failures, the 16 stored ones are followed by "and 4 more failure(s)".
    if (block_->failuresDropped > 0)
        out.push_back("and " + std::to_string(block_->failuresDropped) + " more failure(s)");
    return out;
}

namespace record {

void count(const std::string& kind, const std::string& name, std::uint64_t n) {
    RunRecord::Block* b = g_current;
    if (!b) return;
    for (int i = 0; i < b->entryCount; ++i) {
        auto& e = b->entries[i];
        // Stored text may have been cut, so only as much of the argument as a slot holds is
        // compared. Names that agree in their first 111 characters share one entry.
        if (kind.compare(0, sizeof e.kind - 1, e.kind) == 0 &&
            name.compare(0, sizeof e.name - 1, e.name) == 0) {
            e.count += n;
            return;
        }
    }
    // A full table turns away new names, while those already in it keep counting.
    if (b->entryCount == RunRecord::Block::kEntries) return;
    auto& e = b->entries[b->entryCount++];
    copy(e.kind, sizeof e.kind, kind);
    copy(e.name, sizeof e.name, name);
    e.count = n;
}

void fileWritten(const std::string& path) {
    RunRecord::Block* b = g_current;
    if (!b || path.empty()) return;
    // A path given twice is listed once, at its first position.
    for (int i = 0; i < b->fileCount; ++i)
        if (path.compare(0, RunRecord::Block::kText - 1, b->files[i]) == 0) return;
    if (b->fileCount < RunRecord::Block::kFiles)
        copy(b->files[b->fileCount++], RunRecord::Block::kText, path);
}

void failure(const std::string& what) {
    RunRecord::Block* b = g_current;
    if (!b) return;
    if (b->failureCount < RunRecord::Block::kFailures)
        copy(b->failures[b->failureCount++], RunRecord::Block::kText, what);
    else
        ++b->failuresDropped;
}

}  // namespace record

}  // namespace vboard
