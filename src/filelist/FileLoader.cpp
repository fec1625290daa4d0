/*
 * Runs one load at a time on a worker thread: Run reads rows through ReadOne, directly or through
 * folder scans, and appends them with their totals to m_out under m_mutex. Post calls the wake
 * callback once until Take empties the outbox, and Take joins the worker and clears m_active once
 * it sees ended, so Start may follow. Stop only clears m_going, which the loops check between
 * files.
 */
#include "filelist/FileLoader.h"

#include <exception>
#include <sys/stat.h>

#include "base/Files.h"
#include "filelist/FileEntryReader.h"
#include "filelist/FolderScan.h"

FileLoader::FileLoader(Platform& platform, Wake wake)
    : m_probe(platform), m_wake(std::move(wake))
{
}

FileLoader::~FileLoader()
{
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool FileLoader::Start(LoadRequest request)
{
    // A run whose end has not been taken keeps m_active true, so a second run is refused rather
    // than queued.
    if (m_active)
        return false;
    // Assigning to a joinable std::thread terminates the program, so any earlier thread is joined
    // first.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out = LoadOutput{};
        m_woken = false;
        m_workerEnded = false;
    }
    m_active = true;
    m_going.store(true, std::memory_order_release);
    m_thread = std::thread([this, r = std::move(request)]() mutable { Run(std::move(r)); });
    return true;
}

LoadOutput FileLoader::Take()
{
    LoadOutput out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        out = std::move(m_out);
        m_out = LoadOutput{};
        // Cleared with the outbox, so the next output the worker adds calls the wake again.
        m_woken = false;
    }
    if (out.ended) {
        // The worker set ended as its last step under the lock, so this join waits only for it to
        // return.
        if (m_thread.joinable())
            m_thread.join();
        m_active = false;
    }
    return out;
}

bool FileLoader::WaitForEnd(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_endedCv.wait_for(lock, limit, [this] { return m_workerEnded; });
}

void FileLoader::Post()
{
    if (m_woken || !m_wake)
        return;
    m_woken = true;
    m_wake();
}

void FileLoader::SetCaption(std::string caption)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out.caption = std::move(caption);
    Post();
}

void FileLoader::ReadOne(const std::string& path, const std::string& scanRoot)
{
    // The probe runs outside the lock, so Take is not held up while a file is read.
    SetCaption("Reading  " + path);
    FileTotals share;
    FileRow row = ReadFileEntry(m_probe, path, share);
    row.info.scanRoot = scanRoot;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out.rows.push_back(std::move(row));
    m_out.totals.fileCount += share.fileCount;
    m_out.totals.totalMB += share.totalMB;
    m_out.totals.totalSeconds += share.totalSeconds;
    Post();
}

void FileLoader::Scan(const std::string& folder, bool withSubfolders, const LoadRequest& request)
{
    ScanFolder(
        folder, withSubfolders, request.extensions,
        [this, root = ScanRootOf(folder)](const std::string& path) { ReadOne(path, root); }, [this] { return Going(); },
        [this](const std::string& entered) { SetCaption("Scanning  " + entered); }, request.outputFolder);
}

void FileLoader::Run(LoadRequest request)
{
    bool failed = false;
    try {
        // A tree folder must still be a folder; otherwise the run does nothing at all.
        const bool found = request.kind != LoadKind::TreeFolder ||
                           (request.paths.size() == 1 && IsDirectory(request.paths.front()));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_out.started = found;
            Post();
        }
        if (!found)
            request.paths.clear();
        switch (request.kind) {
        case LoadKind::TreeFolder:
        case LoadKind::ChosenFolder:
            for (const std::string& folder : request.paths)
                Scan(folder, request.withSubfolders, request);
            break;
        case LoadKind::ChosenFiles:
            // Every chosen file becomes a row, whatever its type.
            for (const std::string& path : request.paths) {
                if (!Going())
                    break;
                if (EntryExists(path))
                    ReadOne(path);
            }
            break;
        case LoadKind::DroppedPaths:
            // Folders with all their subfolders; files only of the audio types.
            for (const std::string& path : request.paths) {
                if (!Going())
                    break;
                // A path that cannot be stat'ed is skipped; stat follows links, so a link to a
                // folder scans as a folder.
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0)
                    continue;
                // Dropped folders always scan with subfolders, whatever withSubfolders says; a
                // path without '/' is matched whole, as npos + 1 wraps to 0.
                if (S_ISDIR(st.st_mode))
                    Scan(path, true, request);
                else if (ExtensionTypes().count(UpperExtension(path.substr(path.rfind('/') + 1))))
                    ReadOne(path);
            }
            break;
        }
    } catch (const std::exception&) {
        // Any std::exception ends the run early; rows already handed over stay.
        failed = true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out.ended = true;
    m_out.failed = failed;
    m_workerEnded = true;
    m_endedCv.notify_all();
    m_woken = false; // the end always wakes the taker
    Post();
}
