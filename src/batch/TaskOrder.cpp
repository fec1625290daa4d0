/*
 * Keeps concurrent tasks' reports in task order. Post shows the head task's events at once and
 * buffers other tasks' events per task in m_held. Done moves m_head past finished tasks and
 * replays their buffered events in task order. Both run under m_mutex, so a replay never
 * interleaves with a live report.
 */
#include "batch/TaskOrder.h"

void TaskOrder::Post(int task, Event event, bool droppable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_out)
        return;
    // Only the head reports live. A non-head droppable event, meaning a non-final progress
    // snapshot, is discarded rather than held.
    if (task == m_head)
        event(*m_out);
    else if (!droppable)
        m_held[task].events.push_back(std::move(event));
}

void TaskOrder::Done(int task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (task != m_head) {
        m_held[task].done = true;
        return;
    }
    // Release the tasks after it, up to the first that still runs: from
    // then on that one reports live.
    for (++m_head;; ++m_head) {
        auto it = m_held.find(m_head);
        if (it == m_held.end())
            break;
        const bool done = it->second.done;
        if (m_out)
            for (const Event& e : it->second.events)
                e(*m_out);
        m_held.erase(it);
        if (!done)
            break;
    }
}

void TaskOrder::Port::BatchStarted()
{
    m_order.Post(m_task, [](BatchReporter& r) { r.BatchStarted(); });
}

void TaskOrder::Port::TaskAnnounced(int number, int count)
{
    m_order.Post(m_task, [=](BatchReporter& r) { r.TaskAnnounced(number, count); });
}

void TaskOrder::Port::FileStarted(const FileStart& file)
{
    m_order.Post(m_task, [file](BatchReporter& r) { r.FileStarted(file); });
}

void TaskOrder::Port::Progress(const ProgressSnapshot& snapshot)
{
    m_order.Post(
        m_task, [snapshot](BatchReporter& r) { r.Progress(snapshot); }, !snapshot.final);
}

void TaskOrder::Port::Log(const std::string& text, LogStatus status)
{
    m_order.Post(m_task, [text, status](BatchReporter& r) { r.Log(text, status); });
}

void TaskOrder::Port::Finished()
{
    m_order.Post(m_task, [](BatchReporter& r) { r.Finished(); });
}

void TaskOrder::Port::FileFinished(const FileEnd& file)
{
    m_order.Post(m_task, [file](BatchReporter& r) { r.FileFinished(file); });
}
