#pragma once
// A library run of the console: the sources below the given paths found,
// read and made into tasks one folder at a time while the batch converts, so
// that what is held does not grow with the library.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchDriver.h"
#include "filelist/AudioFileInfo.h"
#include "settings/AppSettings.h"

class Platform;

// What a library run converts: files and folders, and which shard of them.
struct LibraryRequest {
    std::vector<std::string> paths;
    bool recursive = false;
    unsigned shardIndex = 0, shardCount = 0; // shard K (from 1) of N; N = 0: every source
};

// Calls `found` with each source of the request in the order of a scan (a
// folder's files together, then its subfolders) and the scan root it was
// found below ("" for a file given by itself). The outputs' own folder is
// never entered. Stops when `keepGoing` says false.
void ForEachSource(const LibraryRequest& request, const AppSettings& settings,
                   const std::function<void(const std::string& path, const std::string& root)>& found,
                   const std::function<bool()>& keepGoing);

// The tasks of the sources of a request, found while the batch runs: a
// thread of its own reads each source and makes its task a little ahead of
// the workers, a folder at a time (a whole folder when album gains or album
// normalising need it whole), and stops with the batch. Sources that cannot
// be read are passed over: the run has named them before.
class LibraryFeed : public TaskFeed {
public:
    // `count` and `samples`: what the run found before it started.
    // `running`: the batch's flag; the scan ends when it is cleared.
    LibraryFeed(LibraryRequest request, const AppSettings& settings, Platform& platform, int count, uint64_t samples,
                const std::atomic<bool>& running);
    ~LibraryFeed() override;
    LibraryFeed(const LibraryFeed&) = delete;
    LibraryFeed& operator=(const LibraryFeed&) = delete;

    std::vector<CConversionTask> Next() override;
    int Count() const override { return m_count; }
    uint64_t Samples() const override { return m_samples; }

    // Tasks read at most this far ahead of the batch (a folder that needs
    // to stay whole is let through whole).
    static constexpr size_t kAhead = 256;

private:
    void Scan();
    bool Going() const { return !m_stop && m_running; }
    // Queues a group; waits while the queue is full.
    void Push(std::vector<CConversionTask>& group);

    const LibraryRequest m_request;
    const AppSettings m_settings;
    Platform& m_platform;
    const int m_count;
    const uint64_t m_samples;
    const std::atomic<bool>& m_running;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<CConversionTask>> m_ready;
    size_t m_queued = 0; // tasks in m_ready
    bool m_ended = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
