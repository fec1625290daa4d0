/*
 * Finds a request's sources and turns them into tasks on a thread of the feed's own while the
 * batch converts. ForEachSource walks the paths and drops files of other shards. Scan reads each
 * file, builds its task and gathers tasks into groups that Push queues under m_mutex. Next starts
 * that thread on its first call and hands out one group per call, waking a waiting Push through
 * m_changed. The destructor sets m_stop and joins, so the thread does not outlive the members it
 * uses.
 */
#include "batch/LibraryScan.h"

#include <chrono>

#include "base/Files.h"
#include "batch/TaskBuilder.h"
#include "engine/Loudness.h"
#include "engine/ProbeContext.h"
#include "filelist/FileEntryReader.h"
#include "filelist/FolderScan.h"

void ForEachSource(const LibraryRequest& request, const AppSettings& settings,
                   const std::function<void(const std::string& path, const std::string& root)>& found,
                   const std::function<bool()>& keepGoing)
{
    // A file of another shard is not even read.
    const auto inShard = [&](const std::string& path, const std::string& root) {
        // shardIndex counts from 1 and ShardOfKey from 0, hence the - 1: shard 2 of 3 takes the
        // keys whose ShardOfKey is 1. With shardCount 0 every source passes.
        return request.shardCount == 0 ||
               ShardOfKey(ShardKey(FolderOf(path), NameOf(path), root, settings), request.shardCount) ==
                   request.shardIndex - 1;
    };
    const std::vector<std::string> extensions = ScanExtensionsFromFilter(settings.Filter);
    // Empty when outputs go next to their sources; otherwise the output folder goes to ScanFolder
    // so the scan keeps out of it.
    const std::string outputFolder = settings.SameAsSrc ? std::string() : settings.DesDir;
    for (const std::string& p : request.paths) {
        // Checked between paths too, so a stop ends the run before the next path is looked at.
        if (keepGoing && !keepGoing())
            return;
        if (IsDirectory(p)) {
            // Every file found below this folder gets the same root, which the shard key and the
            // mirrored output folders are measured from.
            const std::string root = ScanRootOf(p);
            ScanFolder(
                p, request.recursive, extensions,
                [&](const std::string& file) {
                    if (inShard(file, root))
                        found(file, root);
                },
                keepGoing, nullptr, outputFolder);
        } else if (inShard(p, {})) {
            found(p, {});
        }
    }
}

LibraryFeed::LibraryFeed(LibraryRequest request, const AppSettings& settings, Platform& platform, int count,
                         uint64_t samples, const std::atomic<bool>& running)
    : m_request(std::move(request)), m_settings(settings), m_platform(platform), m_count(count), m_samples(samples),
      m_running(running)
{
}

LibraryFeed::~LibraryFeed()
{
    // m_stop makes Going false, so a Push waiting for room and the scan's keepGoing check give up;
    // the notify wakes a wait at once instead of after its 50 ms.
    m_stop = true;
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<CConversionTask> LibraryFeed::Next()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Started by the batch's first question: its flag is set by then.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Scan(); });
    // A stop only clears a flag: look at it now and then.
    while (m_ready.empty() && !m_ended && Going())
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
    // Empty here means the scan ended with nothing left or the batch stopped.
    if (m_ready.empty())
        return {};
    std::vector<CConversionTask> group = std::move(m_ready.front());
    m_ready.pop_front();
    // Taking a group frees room, and the notify lets a Push waiting at kAhead go on.
    m_queued -= group.size();
    m_changed.notify_all();
    return group;
}

// The group is taken by reference and left empty, so Scan keeps filling the same vector.
void LibraryFeed::Push(std::vector<CConversionTask>& group)
{
    if (group.empty())
        return;
    // Album ids start at 0 in each group and are set before the lock is taken; with wholeFolders a
    // folder is never split between groups, so neither is an album.
    AssignAlbums(group);
    std::unique_lock<std::mutex> lock(m_mutex);
    // The limit is checked only before adding, so one group may take m_queued past kAhead: with
    // 250 queued, a 40-task folder still goes in, making 290.
    while (m_queued >= kAhead && Going())
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
    m_queued += group.size();
    m_ready.push_back(std::move(group));
    group.clear();
    m_changed.notify_all();
}

void LibraryFeed::Scan()
{
    ProbeContext reader(m_platform);
    FileTotals totals;
    // Album gains and album normalising measure a folder's files together.
    const bool wholeFolders = LoudnessTags(m_settings.LoudnessTags) == LoudnessTags::Album ||
                              LoudnessTags(m_settings.Normalize) == LoudnessTags::Album;
    constexpr size_t kGroup = 32;
    std::vector<CConversionTask> group;
    std::string folder;
    ForEachSource(
        m_request, m_settings,
        [&](const std::string& path, const std::string& root) {
            // A folder's files come together: the next folder ends its group.
            if (FolderOf(path) != folder || (!wholeFolders && group.size() >= kGroup)) {
                Push(group);
                folder = FolderOf(path);
            }
            FileRow row = ReadFileEntry(reader, path, totals);
            // An unreadable source gets no task; the current folder stays as it is.
            if (row.info.unreadable)
                return;
            row.info.scanRoot = root;
            group.push_back(BuildTask(row, m_settings));
        },
        [this] { return Going(); });
    // After a stop the last, partial group is not queued.
    if (Going())
        Push(group);
    // m_ended is set under the mutex, so a Next waiting on an empty queue sees it and returns
    // empty.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}
