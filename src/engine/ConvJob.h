#pragma once
// The state of one running batch, shared without locks by whoever shows it
// and the engine threads. Each flag and counter has one writer; readers may
// see a value one block old.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ConvReporter.h"
#include "engine/ConversionTask.h"
#include "engine/StageThread.h"

struct ConvJob {
    ConvReporter* reporter = nullptr;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};

    std::atomic<uint64_t> m_batchSamplesDone{0};
    std::atomic<uint64_t> m_fileSamplesDone{0};
    uint64_t m_batchSamplesTotal = 0;
    std::atomic<float> m_batchSeconds{0.0f};
    std::atomic<float> m_fileSeconds{0.0f};

    ThreadSlot m_batchThread;
    ThreadSlot m_encoderThread;
    ThreadSlot m_resamplerThread;

    // Batch driver state.
    std::vector<CConversionTask> m_tasks;
    std::atomic<int> m_taskIndex{0};
    std::atomic<uint32_t> m_batchStartTick{0};
    std::atomic<uint32_t> m_fileStartTick{0};

    void PostLog(const std::string& text, int status = 0) const
    {
        if (reporter)
            reporter->ConvLog(text, status);
    }
    void PostError(const std::string& text) const { PostLog(text, 2); }
    void ReportProgress(float filePercent, float totalPercent, bool final) const
    {
        if (reporter)
            reporter->ConvProgress(filePercent, totalPercent, final);
    }

    // Counters of one encoded block; only the encoder thread calls this.
    void AddEncoded(uint64_t samples, float seconds)
    {
        m_fileSamplesDone.fetch_add(samples, std::memory_order_relaxed);
        m_batchSamplesDone.fetch_add(samples, std::memory_order_relaxed);
        m_batchSeconds.store(m_batchSeconds.load(std::memory_order_relaxed) + seconds,
                             std::memory_order_relaxed);
        m_fileSeconds.store(m_fileSeconds.load(std::memory_order_relaxed) + seconds,
                            std::memory_order_relaxed);
    }
};
