#pragma once
// Loading runs: finding and reading files into list rows on a worker thread
// of their own, one run at a time. The worker hands its rows over in batches
// through an outbox; whoever shows them takes the batch when woken.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/ProbeContext.h"
#include "engine/mp3/Mp3Formats.h"
#include "filelist/AudioFileInfo.h"

class CodecBox;
class Platform;

enum class LoadKind {
    TreeFolder,   // one folder, with or without its subfolders
    ChosenFiles,  // files picked by the user: every one becomes a row
    ChosenFolder, // one folder, with or without its subfolders
    DroppedPaths, // files (audio types only) and folders (always with subfolders)
};

struct LoadRequest {
    LoadKind kind = LoadKind::TreeFolder;
    std::vector<std::string> paths;
    bool withSubfolders = false;
    // The extension words folder scans look for, in scan order.
    std::vector<std::string> extensions;
    // Where outputs go: folder scans never descend into it ("" for none).
    std::string outputFolder;
};

// What a run produced since it was last asked.
struct LoadOutput {
    std::vector<FileRow> rows;
    FileTotals totals;   // the share of these rows
    std::string caption; // the loading dialog's latest caption; empty when unchanged
    bool started = false; // the run found what it was asked to load (a tree folder: the folder exists)
    bool ended = false;  // the run is over: nothing more will come
    bool failed = false; // it ended on an error
};

class FileLoader {
public:
    // Called on the worker whenever output starts waiting, and at the end;
    // not again until the output is taken.
    using Wake = std::function<void()>;

    FileLoader(Platform& platform, Wake wake);
    // Stops a run and waits for it.
    ~FileLoader();
    FileLoader(const FileLoader&) = delete;
    FileLoader& operator=(const FileLoader&) = delete;

    // The list's own mpg123 handle; null when mpg123 could not make one.
    mpg123_handle* Mp3Handle() { return ::Mp3Handle(m_probe.formats); }

    // False while a run is going or its end has not been taken yet.
    bool Start(LoadRequest request);
    // Asks the run to stop adding files; it stops at its next file.
    void Stop() { m_going.store(false, std::memory_order_release); }
    bool Going() const { return m_going.load(std::memory_order_acquire); }
    // A run was started and its end has not been taken yet.
    bool Active() const { return m_active; }
    // Takes the waiting output; once it says `ended`, the run is over and a
    // new one may start.
    LoadOutput Take();
    // Waits at most `limit` for the worker to end; true when it has.
    bool WaitForEnd(std::chrono::milliseconds limit);

private:
    void Run(LoadRequest request);
    void ReadOne(const std::string& path, const std::string& scanRoot = {});
    void Scan(const std::string& folder, bool withSubfolders, const LoadRequest& request);
    void SetCaption(std::string caption);
    void Post(); // under m_mutex: wakes the taker once

    ProbeContext m_probe;
    Wake m_wake;
    std::atomic<bool> m_going{false};
    bool m_active = false; // the owner's view: only the owning thread touches it
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_endedCv;
    LoadOutput m_out;
    bool m_woken = false;
    bool m_workerEnded = false;
};
