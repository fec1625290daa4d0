/*
 * Implements ConvJob's out-of-line members. Progress reports combine the job's own file counters
 * with the batch job's counters and clocks, and a file worker's reports also feed the batch's
 * per-task display. The rest covers the per-file reset, the result and summary texts, and two
 * mutex-guarded records: the set of notices already logged and the first error text.
 */
#include "engine/ConvJob.h"

#include "engine/BatchReporter.h"

#include "base/TimeText.h"

void ConvJob::ReportProgress(float filePercent, float batchPercent, bool final) const
{
    if (!reporter)
        return;
    ProgressSnapshot s;
    s.filePercent = filePercent;
    s.batchPercent = batchPercent;
    s.fileSeconds = m_fileSeconds;
    s.batchSeconds = Batch().m_batchSeconds;
    s.now = TickCount();
    s.fileStartTick = m_fileStartTick;
    s.batchStartTick = Batch().m_batchStartTick;
    s.final = final;
    reporter->Progress(s);
    // Only a file worker's job has a task number above 0, and its file percentage also goes to the
    // batch reporter's TaskChanged.
    if (const int number = m_taskNumber.load(); number > 0 && Batch().reporter) {
        TaskState state;
        state.number = number;
        state.percent = filePercent;
        Batch().reporter->TaskChanged(state);
    }
}

void ConvJob::StartFile()
{
    m_fileSamplesDone = 0;
    m_fileSeconds = 0.0f;
    m_failed = false;
    m_fileStartTick = TickCount();
}

const char* ResultText(FileResult result)
{
    switch (result) {
    case FileResult::Converted:
        return "Converted";
    case FileResult::Failed:
        return "Failed";
    case FileResult::Skipped:
        return "Skipped";
    case FileResult::Stopped:
        return "Stopped";
    }
    // Reached only for a value that none of the four cases matches, which gives an empty text.
    return "";
}

std::string FinishedLine(int failedFiles)
{
    if (failedFiles <= 0)
        return "Finished converting, all done ^_^";
    // For example, 3 gives "Finished converting, 3 file(s) failed."
    return "Finished converting, " + std::to_string(failedFiles) + " file(s) failed.";
}

bool ConvJob::FirstNotice(const std::string& what)
{
    std::lock_guard<std::mutex> lock(m_noticeMutex);
    // The second member of insert's result is true only when the text was not yet in the set, so
    // each text returns true once until ClearNotices.
    return m_notices.insert(what).second;
}

void ConvJob::ClearNotices()
{
    std::lock_guard<std::mutex> lock(m_noticeMutex);
    m_notices.clear();
}

void ConvJob::KeepFirstError(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    // Later errors are dropped, so the text stays the first one since the last ForgetErrors.
    if (m_firstError.empty())
        m_firstError = text;
}

std::string ConvJob::FirstError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_firstError;
}

void ConvJob::ForgetErrors()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_firstError.clear();
}
