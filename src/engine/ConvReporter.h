#pragma once
// What the engine and the batch driver tell whoever shows a batch (the
// progress window, the console). Called from worker threads; an implementation
// hands the calls over to its own thread as it sees fit.

#include <string>

class ConvReporter {
public:
    virtual ~ConvReporter() = default;

    // A log line; status 0 information, 2 error.
    virtual void ConvLog(const std::string& text, int status) = 0;
    // File and batch percentages. A final report (the last of a file) must
    // be handled before the call returns, so the display is complete before
    // the batch goes on; others may be delivered later.
    virtual void ConvProgress(float filePercent, float totalPercent, bool final) = 0;
    // The batch ran to its end.
    virtual void ConvFinished() = 0;

    virtual void SetTitleText(const std::string& text) = 0;
    virtual void SetSourceText(const std::string& text) = 0;
    virtual void SetDestinationText(const std::string& text) = 0;
    // The batch has started; the window sizes its log column periodically from now on.
    virtual void BatchStarted() {}
};
