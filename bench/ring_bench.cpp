// Samples per second through the pipeline's ring, producer and consumer on two threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/RingBuffer.h"

// The calling thread reads while a second thread writes 50 million samples per iteration. Each
// side yields when the ring is full or empty, and both count only what Write or Read returned.
static void BM_RingTwoThreads(benchmark::State& state)
{
    const uint32_t block = uint32_t(state.range(0));
    constexpr uint64_t kSamples = 50'000'000;
    for (auto _ : state) {
        SampleRing ring(kSampleRingSize);
        std::thread producer([&] {
            std::vector<int> buf(block, 1);
            uint64_t sent = 0;
            while (sent < kSamples) {
                // min caps the last write at what is left: with a block of 88200, 566 full blocks
                // leave 78,800 samples.
                const uint32_t n = ring.Write(buf.data(), uint32_t(std::min<uint64_t>(block, kSamples - sent)));
                if (n == 0)
                    std::this_thread::yield();
                sent += n;
            }
        });
        std::vector<int> buf(block);
        uint64_t got = 0;
        while (got < kSamples) {
            const uint32_t n = ring.Read(buf.data(), block);
            if (n == 0)
                std::this_thread::yield();
            got += n;
        }
        producer.join();
        benchmark::DoNotOptimize(buf.data());
    }
    // The items are samples, so the report shows samples per second.
    state.SetItemsProcessed(int64_t(state.iterations() * kSamples));
}
BENCHMARK(BM_RingTwoThreads)->Arg(256)->Arg(1152)->Arg(4608)->Arg(88200)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
