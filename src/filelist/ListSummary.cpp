/*
 * Formats the list and selection totals for the status bar, each with its own empty text when the
 * count is zero.
 */
#include "filelist/ListSummary.h"

#include "base/Strings.h"
#include "base/TimeText.h"

namespace {
// Seconds shown as whole seconds: truncated, the low 32 bits taken as unsigned.
long long ShownSeconds(double seconds) { return (long long)uint32_t(uint64_t(int64_t(seconds))); }
} // namespace

std::string ListSummaryText(const FileTotals& t)
{
    if (t.fileCount == 0)
        return "No file";
    // Example: 3725.9 seconds are shown as 3725 whole seconds.
    return StrFormat("%d file(s)   %.2f MB   ", t.fileCount, t.totalMB) + FormatHms(ShownSeconds(t.totalSeconds));
}

std::string SelectionSummaryText(const SelectionTotals& s)
{
    if (s.count == 0)
        return "No file selected";
    return StrFormat("%d file(s) selected, %.2f MB   ", s.count, s.megabytes) + FormatHms(ShownSeconds(s.seconds));
}
