#pragma once
// The state of one running batch (or of one of its file workers), shared
// without locks by whoever shows it and the engine threads. Each flag and
// counter has one writer, but for the batch counters, which every worker's
// encoder adds to atomically; readers may see a value one block old.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "engine/BatchReporter.h"
#include "engine/StageThread.h"

struct ConvJob {
    BatchReporter* reporter = nullptr;
    // Set on the job of one of a batch's file workers: the batch's job, whose
    // stop and pause apply to every worker and which adds up the batch's
    // counters. A worker's own m_running only says that its file goes on.
    ConvJob* batch = nullptr;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};
    // The current file failed (a stop by the user is no failure).
    std::atomic<bool> m_failed{false};

    std::atomic<uint64_t> m_batchSamplesDone{0};
    std::atomic<uint64_t> m_fileSamplesDone{0};
    uint64_t m_batchSamplesTotal = 0;
    std::atomic<float> m_batchSeconds{0.0f};
    std::atomic<float> m_fileSeconds{0.0f};

    ThreadSlot m_batchThread;
    ThreadSlot m_encoderThread;
    ThreadSlot m_resamplerThread;

    std::atomic<int> m_taskIndex{0};
    // On a file worker's job: the task it converts (from 1; 0 for none), whose
    // progress goes to the batch's TaskChanged as well.
    std::atomic<int> m_taskNumber{0};
    std::atomic<uint32_t> m_batchStartTick{0};
    std::atomic<uint32_t> m_fileStartTick{0};

    ConvJob& Batch() { return batch ? *batch : *this; }
    const ConvJob& Batch() const { return batch ? *batch : *this; }
    // The current file goes on: neither it failed nor the batch was stopped.
    bool Running() const { return m_running && (!batch || batch->m_running); }
    bool Paused() const { return Batch().m_paused; }

    void PostLog(const std::string& text, LogStatus status = LogStatus::Info) const
    {
        if (status == LogStatus::Error)
            KeepFirstError(text);
        if (reporter)
            reporter->Log(text, status);
    }
    void PostError(const std::string& text) const { PostLog(text, LogStatus::Error); }

    // Reports the given percentages with the counters and clocks as they are now.
    void ReportProgress(float filePercent, float batchPercent, bool final) const;

    // Counters of one encoded block; only the encoder thread calls this (one
    // per worker for the batch's counters).
    void AddEncoded(uint64_t samples, float seconds)
    {
        m_fileSamplesDone.fetch_add(samples, std::memory_order_relaxed);
        ConvJob& b = Batch();
        b.m_batchSamplesDone.fetch_add(samples, std::memory_order_relaxed);
        // Workers add up concurrently: a compare-exchange loses no second.
        float old = b.m_batchSeconds.load(std::memory_order_relaxed);
        while (!b.m_batchSeconds.compare_exchange_weak(old, old + seconds, std::memory_order_relaxed)) {}
        m_fileSeconds.store(m_fileSeconds.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
    }

    // Before a new file: its counters at zero, no failure, its clock started.
    void StartFile();

    // True the first time this batch's job is asked about `what`: a notice
    // that would be the same for every file is logged once. Any thread.
    bool FirstNotice(const std::string& what);
    void ClearNotices();

    // The first error line since the last ForgetErrors: why a file failed.
    std::string FirstError() const;
    void ForgetErrors();

private:
    void KeepFirstError(const std::string& text) const;

    std::mutex m_noticeMutex;
    std::set<std::string> m_notices;
    mutable std::mutex m_errorMutex;
    mutable std::string m_firstError;
};
