/*
 * The writer owns m_write and each reader owns its m_read slot. After copying, each side publishes
 * its position with a release store, and it reads the other side's position with an acquire load,
 * so the samples are in place before the other side sees the new position. One slot always stays
 * empty: equal positions mean empty, and a full ring holds Capacity() - 1 elements. FreeSpace, and
 * therefore Write, looks only at reader 0.
 */
#pragma once
// Fixed-capacity single-producer/single-consumer sample ring. It never blocks:
// a side that cannot proceed gets a short count back and polls.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

template <typename T, unsigned N>
class RingBuffer {
public:
    explicit RingBuffer(uint32_t size)
    {
        // One spare slot keeps full apart from empty, so kSampleRingSize 1048575 gives 1048576
        // slots of 4 bytes, which is 4 MiB, well under the 32-bit byte limit checked next.
        const uint64_t cap = uint64_t(size) + 1;
        if (cap * sizeof(T) > UINT32_MAX)
            throw std::bad_alloc();
        m_data = new T[cap];
        m_capacity = uint32_t(cap);
        for (auto& r : m_read)
            r.store(0, std::memory_order_relaxed);
    }
    virtual ~RingBuffer() { delete[] m_data; }

    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    uint32_t Capacity() const { return m_capacity; }

    uint32_t Available(unsigned reader = 0) const
    {
        const uint32_t w = m_write.load(std::memory_order_acquire);
        const uint32_t r = m_read[reader].load(std::memory_order_relaxed);
        if (w > r)
            return w - r;
        // This is the wrapped case. With capacity 8, r = 6 and w = 2, it gives (8 - 6 + 2) % 8 =
        // 4; equal positions give 0.
        return (m_capacity - r + w) % m_capacity;
    }

    uint32_t FreeSpace() const
    {
        const uint32_t r = m_read[0].load(std::memory_order_acquire);
        const uint32_t w = m_write.load(std::memory_order_relaxed);
        // With capacity 8, r = 2 and w = 6, this gives (2 + 8 - 6 - 1) % 8 = 3, and Available
        // gives 4, so together they make 7 = capacity - 1.
        return (r + m_capacity - w - 1) % m_capacity;
    }

    uint32_t Write(const T* src, uint32_t count)
    {
        // A short write stores what fits and returns that count; the caller polls for the rest.
        const uint32_t n = std::min(count, FreeSpace());
        if (n == 0)
            return 0;
        const uint32_t w = m_write.load(std::memory_order_relaxed);
        const uint32_t tail = m_capacity - w;
        // When n runs past the end of the array, the copy splits: `tail` elements go at w and the
        // rest go at index 0.
        if (tail >= n) {
            std::memcpy(m_data + w, src, n * sizeof(T));
        } else {
            std::memcpy(m_data + w, src, tail * sizeof(T));
            std::memcpy(m_data, src + tail, (n - tail) * sizeof(T));
        }
        m_write.store((w + n) % m_capacity, std::memory_order_release);
        return n;
    }

    // The destination must hold `count` elements: whatever the ring cannot
    // supply is zero-filled.
    uint32_t Read(T* dst, uint32_t count, unsigned reader = 0)
    {
        // The return value is the number taken from the ring, not `count`; the zero-filled tail is
        // not counted.
        const uint32_t a = Available(reader);
        if (count > a) {
            std::fill(dst + a, dst + count, T());
            count = a;
        }
        if (count == 0)
            return 0;
        const uint32_t r = m_read[reader].load(std::memory_order_relaxed);
        const uint32_t tail = m_capacity - r;
        if (tail >= count) {
            std::memcpy(dst, m_data + r, count * sizeof(T));
        } else {
            std::memcpy(dst, m_data + r, tail * sizeof(T));
            std::memcpy(dst + tail, m_data, (count - tail) * sizeof(T));
        }
        // The release store frees the slots only after they have been copied out, so the writer
        // cannot overwrite them mid-copy.
        m_read[reader].store((r + count) % m_capacity, std::memory_order_release);
        return count;
    }

    // Only while neither side is in use (between files).
    void Reset()
    {
        m_write.store(0, std::memory_order_release);
        for (auto& r : m_read)
            r.store(0, std::memory_order_release);
    }

    uint32_t WritePosition() const { return m_write.load(std::memory_order_acquire); }

    // Test hook: place both positions anywhere, as a ring in long use would be.
    void SetPositionsForTest(uint32_t write, uint32_t read)
    {
        m_write.store(write % m_capacity, std::memory_order_release);
        m_read[0].store(read % m_capacity, std::memory_order_release);
    }

private:
    T* m_data = nullptr;
    std::atomic<uint32_t> m_write{0};
    std::atomic<uint32_t> m_read[N];
    uint32_t m_capacity = 0;
};

// The pipeline's one instantiation: 32-bit samples, one reader.
using SampleRing = RingBuffer<int, 1>;
// The size is one less than a power of two, so the capacity is exactly 2^20 slots.
constexpr uint32_t kSampleRingSize = 1048575;
