/*
 * Measures the loudness of tasks' sources on worker threads and reports them in task order on the
 * calling thread. Workers take the next index from a shared counter under one mutex, measure with
 * a log and job of their own, and store the result in that index's slot. The calling thread waits
 * for slot 0, then 1, and so on, woken by ready. An album's meters are kept until its last task is
 * reported, then combined into the album's values and let go.
 */
#include "batch/LoudnessScan.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/Files.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/Pipeline.h"

namespace {

// The last error line says why a file cannot be measured.
std::string LastError(const LogRecorder& log)
{
    // Searched from the end, so the latest error line wins; with none, the fixed text is returned.
    for (auto it = log.lines.rbegin(); it != log.lines.rend(); ++it)
        if (it->second == LogStatus::Error)
            return it->first;
    return "cannot be measured";
}

struct Measured {
    MeasuredTrack track;
    std::shared_ptr<LoudnessMeter> meter; // kept until the album is done
};

} // namespace

int ScanLoudness(const std::vector<CConversionTask>& tasks, unsigned workers,
                 const std::function<std::unique_ptr<EngineObjects>()>& makeEngine, const std::atomic<bool>& stop,
                 const LoudnessScanCalls& calls)
{
    const size_t count = tasks.size();
    std::mutex mutex;
    std::condition_variable ready;
    // One slot per task: a worker fills it and the reporting loop empties it, both under the
    // mutex.
    std::vector<std::optional<Measured>> results(count);
    size_t next = 0;

    auto work = [&](EngineObjects& engine) {
        for (;;) {
            size_t i;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A stop ends the handing out of tasks; a task already taken still runs to its
                // result.
                if (next >= count || stop)
                    return;
                i = next++;
            }
            LogRecorder log;
            ConvJob job;
            job.reporter = &log;
            job.m_running = true;
            Measured m;
            m.track.index = int(i);
            m.track.path = tasks[i].m_sourcePath;
            // A null meter means the file could not be measured; the reason then comes from the
            // job's log.
            m.meter = MeasureLoudness(tasks[i], job, engine);
            m.track.ok = m.meter != nullptr;
            if (m.track.ok)
                m.track.values = m.meter->Result();
            else
                m.track.error = LastError(log);
            {
                std::lock_guard<std::mutex> lock(mutex);
                results[i] = std::move(m);
            }
            ready.notify_all();
        }
    };

    std::vector<std::unique_ptr<EngineObjects>> engines;
    std::vector<std::thread> threads;
    // At least one worker, and never more workers than tasks: with no tasks no thread starts.
    for (unsigned w = 0; w < std::max(1u, workers) && w < count; ++w) {
        std::unique_ptr<EngineObjects> engine = makeEngine();
        // Workers already started carry on alone; with none started, nothing is measured.
        if (!engine)
            break;
        engines.push_back(std::move(engine));
        // The engine stays owned by engines, which outlives the threads since they are joined
        // below.
        threads.emplace_back([&work, e = engines.back().get()] { work(*e); });
    }

    // An album's tracks left to report, and the meters of those reported.
    std::map<int, int> left;
    // Counts each album's tasks so the last one reported can be told.
    for (const CConversionTask& t : tasks)
        ++left[t.m_album];
    std::map<int, std::vector<std::shared_ptr<LoudnessMeter>>> albumMeters;
    int failed = 0;
    for (size_t i = 0; i < count && !threads.empty(); ++i) {
        Measured m;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // A stop only sets a flag: look at it now and then.
            while (!results[i].has_value() && !(stop && next <= i))
                ready.wait_for(lock, std::chrono::milliseconds(100));
            // Results are awaited in task order, so a slow early file holds back later reports
            // while workers keep measuring. An empty slot here means the stop came before task i
            // was taken: it and the tasks after it, and their albums, are not reported.
            if (!results[i])
                break;
            m = std::move(*results[i]);
            results[i].reset();
        }
        if (!m.track.ok)
            ++failed;
        if (calls.track)
            calls.track(m.track);
        const int id = tasks[i].m_album;
        // A failed track adds no meter, so the album's file count holds only measured tracks.
        if (m.meter)
            albumMeters[id].push_back(std::move(m.meter));
        // The album is reported when its count reaches zero, after its last task by task order,
        // even when its tasks are not next to each other.
        if (--left[id] > 0)
            continue;
        std::vector<const LoudnessMeter*> meters;
        for (const auto& meter : albumMeters[id])
            meters.push_back(meter.get());
        // Folder and tag come from the album's last task.
        MeasuredAlbum album{FolderOf(tasks[i].m_sourcePath), tasks[i].m_tags.album, int(meters.size()),
                            LoudnessMeter::Album(meters)};
        albumMeters.erase(id);
        if (calls.album)
            calls.album(album);
    }
    // After a stop, each worker ends once its current file is done.
    for (std::thread& t : threads)
        t.join();
    // No engine could be made: nothing was measured.
    return threads.empty() ? int(count) : failed;
}
