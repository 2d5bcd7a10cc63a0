#pragma once
// Column storage of MemDataSet. Filters and sorting read this stored representation directly
// (UTF-8 bytes, 64-bit numbers), so a pass over a million rows costs about what a plain loop
// over the values does.
#include "data/MemDataSet.h"

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace memds {

// Big blocks are anonymous mappings grown with mremap: a growing column never holds its old and
// new copy at once and leaves no freed holes in the heap, either of which would raise the peak
// resident size of a large load. Small blocks use malloc. Untouched pages cost nothing.
void* rawGrow(void* p, std::size_t oldBytes, std::size_t newBytes);
void rawFree(void* p, std::size_t bytes);

// A temporary array (sorting, indexes). Large ones are mappings that ask for transparent huge
// pages: the first touch of fresh 4 KB pages otherwise costs more than the sorting itself.
template <typename T> class Scratch {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit Scratch(std::size_t n);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T* get() const { return p_; }
    T& operator[](std::size_t i) const { return p_[i]; }

private:
    T* p_;
    void* base_;
    std::size_t bytes_;
};
void* scratchAlloc(std::size_t bytes, void** base, std::size_t* mapped);
void scratchFree(void* base, std::size_t mapped);
template <typename T> Scratch<T>::Scratch(std::size_t n) : p_(nullptr), base_(nullptr), bytes_(0) {
    p_ = static_cast<T*>(scratchAlloc(n * sizeof(T), &base_, &bytes_));
}
template <typename T> Scratch<T>::~Scratch() {
    scratchFree(base_, bytes_);
}

// A vector of trivially copyable values on raw storage.
template <typename T> class PodVec {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodVec() = default;
    ~PodVec() { release(); }
    PodVec(const PodVec&) = delete;
    PodVec& operator=(const PodVec&) = delete;
    PodVec(PodVec&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_) {
        o.data_ = nullptr;
        o.size_ = o.cap_ = 0;
    }
    PodVec& operator=(PodVec&& o) noexcept {
        if (this != &o) {
            release();
            data_ = o.data_;
            size_ = o.size_;
            cap_ = o.cap_;
            o.data_ = nullptr;
            o.size_ = o.cap_ = 0;
        }
        return *this;
    }

    std::size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    void push_back(T v) {
        if (size_ == cap_) reallocTo(cap_ ? cap_ * 2 : 64);
        data_[size_++] = v;
    }
    void reserve(std::size_t n) {
        if (n > cap_) reallocTo(n);
    }
    void release() {
        rawFree(data_, cap_ * sizeof(T));
        data_ = nullptr;
        size_ = cap_ = 0;
    }

private:
    void reallocTo(std::size_t n) {
        data_ = static_cast<T*>(rawGrow(data_, cap_ * sizeof(T), n * sizeof(T)));
        cap_ = n;
    }
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

// UTF-8 (or raw) bytes of one column in chunks. A cell refers to its bytes with 8 bytes: chunk
// index (20 bits), offset (22 bits) and length (22 bits). Chunks grow from 4 KB to 4 MB so small
// sets stay small; a value over 1 MB gets a chunk of its own and the length field then says "the
// whole chunk". Rewritten values are appended; their old bytes stay until the set is closed.
class TextArena {
public:
    TextArena() = default;
    ~TextArena() { clear(); }
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    TextArena(TextArena&& o) noexcept;
    TextArena& operator=(TextArena&& o) noexcept;

    std::uint64_t store(const char* p, std::size_t len) {
        if (len == 0) return 0;
        if (len <= room_ && len <= kOwnChunk) {
            Chunk& c = chunks_.back();
            std::memcpy(c.data + c.used, p, len);
            const std::uint64_t ref = (std::uint64_t(chunks_.size() - 1) << 44) |
                                      (std::uint64_t(c.used) << 22) | std::uint64_t(len);
            c.used += len;
            room_ -= len;
            return ref;
        }
        return storeSlow(p, len);
    }
    std::string_view get(std::uint64_t ref) const {
        const std::size_t len = std::size_t(ref & kLenMask);
        if (len == 0) return {};
        const Chunk& c = chunks_[std::size_t(ref >> 44)];
        if (len == kLenMask) return {c.data, c.used};
        return {c.data + ((ref >> 22) & kOffMask), len};
    }
    void clear();

private:
    static constexpr std::uint64_t kLenMask = (1u << 22) - 1;
    static constexpr std::uint64_t kOffMask = (1u << 22) - 1;
    static constexpr std::size_t kOwnChunk = std::size_t(1) << 20;
    struct Chunk {
        char* data;
        std::size_t used;
        std::size_t cap;
    };
    std::uint64_t storeSlow(const char* p, std::size_t len);
    std::vector<Chunk> chunks_;
    std::size_t room_ = 0;    // free bytes in chunks_.back() when that is the chunk being filled
    std::size_t lastCap_ = 0; // capacity of the last shared chunk, for the growth
};

enum class Store { Words, Bytes, Vars };
inline Store storeOf(FieldKind k) {
    switch (k) {
    case FieldKind::Boolean:
        return Store::Bytes;
    case FieldKind::Variant:
        return Store::Vars;
    default:
        return Store::Words;
    }
}
inline bool isTextKind(FieldKind k) {
    return k == FieldKind::Text || k == FieldKind::WideText || k == FieldKind::LongText ||
           k == FieldKind::Blob;
}

// One column: Integer and DateTime as int64, Float as the bits of a double, texts as arena refs
// (all in words), Boolean as bytes, Variant as QVariants; a bit per row says "not null".
struct Column {
    FieldKind kind = FieldKind::Integer;
    Store store = Store::Words;
    PodVec<std::uint64_t> present;
    PodVec<std::uint64_t> words;
    PodVec<std::uint8_t> bytes;
    std::vector<QVariant> vars;
    TextArena text;

    bool isNull(std::size_t r) const { return !((present[r >> 6] >> (r & 63)) & 1); }
    void setPresent(std::size_t r, bool on) {
        const std::uint64_t bit = std::uint64_t(1) << (r & 63);
        if (on)
            present[r >> 6] |= bit;
        else
            present[r >> 6] &= ~bit;
    }
    std::string_view textAt(std::size_t r) const { return text.get(words[r]); }
    void clear();
};

// A cell read from a column or from the edit buffer.
struct CellRef {
    bool null = true;
    std::uint64_t word = 0; // int64, double bits, msecs or 0/1
    std::string_view bytes; // texts
    const QVariant* var = nullptr;
};
CellRef cellAt(const Column& c, std::size_t row);

inline std::int64_t asInt(std::uint64_t w) {
    return std::int64_t(w);
}
inline double asDouble(std::uint64_t w) {
    double d;
    std::memcpy(&d, &w, sizeof d);
    return d;
}
inline std::uint64_t doubleBits(double d) {
    std::uint64_t w;
    std::memcpy(&w, &d, sizeof w);
    return w;
}

} // namespace memds
