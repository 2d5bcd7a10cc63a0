// Raw blocks, text arenas and columns of the data set.
#include "data/MemStorage_p.h"

#include "data/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace memds {

namespace {
// Sizes from this up are anonymous mappings, smaller ones malloc blocks; rawGrow and rawFree
// decide by size alone.
constexpr std::size_t kMapMin = std::size_t(256) << 10;
constexpr std::size_t kChunkMin = std::size_t(4) << 10;
constexpr std::size_t kChunkMax = std::size_t(4) << 20;
// Matches the 20 bits of chunk index in a reference.
constexpr std::size_t kMaxChunks = std::size_t(1) << 20;

// Rounds up to a multiple of 4096, e.g. 4097 to 8192.
std::size_t pageRound(std::size_t b) {
    return (b + 4095) & ~std::size_t(4095);
}
} // namespace

// Under 256 KB the block is realloc'd. If it was already mapped, mremap resizes it and may move
// it. On first crossing 256 KB, a new mapping gets a copy of the old bytes and the malloc block is
// freed. Failures throw std::bad_alloc.
void* rawGrow(void* p, std::size_t oldBytes, std::size_t newBytes) {
    if (newBytes < kMapMin) {
        void* q = std::realloc(p, newBytes);
        if (!q) throw std::bad_alloc();
        return q;
    }
    if (oldBytes >= kMapMin) {
        void* q = mremap(p, pageRound(oldBytes), pageRound(newBytes), MREMAP_MAYMOVE);
        if (q == MAP_FAILED) throw std::bad_alloc();
        return q;
    }
    void* q = mmap(nullptr, pageRound(newBytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (q == MAP_FAILED) throw std::bad_alloc();
    if (oldBytes) std::memcpy(q, p, oldBytes);
    std::free(p);
    return q;
}

// bytes must be the block's last size given to rawGrow, since that size alone picks munmap or
// free.
void rawFree(void* p, std::size_t bytes) {
    if (!p) return;
    if (bytes >= kMapMin)
        munmap(p, pageRound(bytes));
    else
        std::free(p);
}

void* scratchAlloc(std::size_t bytes, void** base, std::size_t* mapped) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (bytes < kHuge) {
        // At least one byte is allocated, so a null result can only mean failure.
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        *base = p;
        *mapped = 0;
        return p;
    }
    // Over-map by one huge page so the array can start on a huge-page boundary.
    const std::size_t len = pageRound(bytes) + kHuge;
    void* m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    // Rounds the start up to a 2 MB boundary. The extra 2 MB mapped keeps pageRound(bytes) bytes
    // available after it, and base keeps the mapping start for munmap.
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(m) + kHuge - 1) &
                                            ~std::uintptr_t(kHuge - 1));
    madvise(aligned, pageRound(bytes), MADV_HUGEPAGE); // only a hint; fine if refused
    *base = m;
    *mapped = len;
    return aligned;
}

void scratchFree(void* base, std::size_t mapped) {
    if (!base) return;
    if (mapped)
        munmap(base, mapped);
    else
        std::free(base);
}

TextArena::TextArena(TextArena&& o) noexcept
    : chunks_(std::move(o.chunks_)), room_(o.room_), lastCap_(o.lastCap_) {
    o.chunks_.clear();
    o.room_ = o.lastCap_ = 0;
}

TextArena& TextArena::operator=(TextArena&& o) noexcept {
    if (this != &o) {
        clear();
        chunks_ = std::move(o.chunks_);
        room_ = o.room_;
        lastCap_ = o.lastCap_;
        o.chunks_.clear();
        o.room_ = o.lastCap_ = 0;
    }
    return *this;
}

void TextArena::clear() {
    for (const Chunk& c : chunks_)
        rawFree(c.data, c.cap);
    std::vector<Chunk>().swap(chunks_);
    room_ = lastCap_ = 0;
}

std::uint64_t TextArena::storeSlow(const char* p, std::size_t len) {
    if (chunks_.size() >= kMaxChunks)
        throw AppError(QStringLiteral("Too much text in one column of the data set."));
    if (len > kOwnChunk) {
        char* d = static_cast<char*>(rawGrow(nullptr, 0, len));
        std::memcpy(d, p, len);
        chunks_.push_back({d, len, len});
        // store writes into the last chunk, so zero room sends the next value to a fresh shared
        // chunk.
        room_ = 0; // the shared chunk is no longer the last one
        // An all-ones length tells get to return the chunk's whole used size.
        return (std::uint64_t(chunks_.size() - 1) << 44) | kLenMask;
    }
    // Shared chunks double from 4 KB to at most 4 MB, which keeps offsets within 22 bits; after a
    // 4 KB chunk, a 20 KB value gets 32 KB.
    std::size_t cap = lastCap_ ? std::min(kChunkMax, lastCap_ * 2) : kChunkMin;
    while (cap < len)
        cap *= 2;
    char* d = static_cast<char*>(rawGrow(nullptr, 0, cap));
    chunks_.push_back({d, 0, cap});
    lastCap_ = cap;
    room_ = cap;
    return store(p, len);
}

void Column::clear() {
    present.release();
    words.release();
    bytes.release();
    std::vector<QVariant>().swap(vars);
    text.clear();
}

CellRef cellAt(const Column& c, std::size_t r) {
    CellRef x;
    if (c.isNull(r)) return x;
    x.null = false;
    switch (c.store) {
    case Store::Words:
        x.word = c.words[r];
        if (isTextKind(c.kind)) x.bytes = c.text.get(x.word);
        break;
    case Store::Bytes:
        x.word = c.bytes[r];
        break;
    case Store::Vars:
        // Valid only until vars reallocates.
        x.var = &c.vars[r];
        break;
    }
    return x;
}

} // namespace memds
