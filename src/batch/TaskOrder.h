#pragma once
// Keeps the reports of files converted side by side in task order: the
// lowest unfinished task reports live, later ones are held until every task
// before them has ended, then released together.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "engine/BatchReporter.h"

class TaskOrder {
public:
    // `out` may be null (nothing is shown).
    explicit TaskOrder(BatchReporter* out) : m_out(out) {}

    // One worker's reporter: what it is told goes out under its current task.
    class Port : public BatchReporter {
    public:
        explicit Port(TaskOrder& order) : m_order(order) {}
        // The worker's next task (from 0); reports until End belong to it.
        void Begin(int task) { m_task = task; }
        void End() { m_order.Done(m_task); }

        void BatchStarted() override;
        void TaskAnnounced(int number, int count) override;
        void FileStarted(const FileStart& file) override;
        void Progress(const ProgressSnapshot& snapshot) override;
        void Log(const std::string& text, LogStatus status) override;
        void Finished() override;
        void FileFinished(const FileEnd& file) override;

    private:
        TaskOrder& m_order;
        std::atomic<int> m_task{0};
    };

private:
    using Event = std::function<void(BatchReporter&)>;
    // A progress report of a file that waits its turn is dropped (the
    // file's final one is kept): it would only be shown stale.
    void Post(int task, Event event, bool droppable = false);
    void Done(int task);

    struct Held {
        std::vector<Event> events;
        bool done = false;
    };
    std::mutex m_mutex;
    BatchReporter* const m_out;
    int m_head = 0; // the lowest task not yet ended
    std::map<int, Held> m_held;
};
