/*
 * Runs a loudness scan over the tasks and prints one line per file and per album as ScanLoudness
 * calls back, in TSV or JSON Lines. Each line is flushed at once, so a reader of `out` sees
 * results as they arrive.
 */
#include "cli/Analyze.h"

#include <cmath>
#include <string>

#include "base/Strings.h"
#include "batch/LoudnessScan.h"
#include "cli/JsonReporter.h"
#include "engine/EngineObjects.h"
#include "engine/mp3/Mp3Formats.h"

namespace {

// E.g. a peak of 0.5 gives about -6.02 dBTP; a zero or negative peak maps straight to -HUGE_VAL
// instead of reaching log10.
double Dbtp(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -HUGE_VAL; }

// The measured columns: loudness, true peak (linear and dBTP), gain; "-"
// (TSV) or null (JSON) for what was not measured.
std::string Columns(const LoudnessValues& v, bool json)
{
    // All four fields come or go together, so measured and unmeasured rows have the same number of
    // columns.
    if (!v.measured)
        return json ? "\"loudness\":null,\"true_peak\":null,\"true_peak_dbtp\":null,\"gain\":null" : "-\t-\t-\t-";
    if (json)
        return StrFormat("\"loudness\":%.2f,\"true_peak\":%.6f,\"true_peak_dbtp\":%.2f,\"gain\":%.2f", v.lufs, v.peak,
                         Dbtp(v.peak), v.Gain());
    return StrFormat("%.2f\t%.6f\t%.2f\t%.2f", v.lufs, v.peak, Dbtp(v.peak), v.Gain());
}

// A tab or line break in a name would break the TSV's columns.
std::string TsvField(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

int AnalyzeLoudness(const std::vector<CConversionTask>& tasks, unsigned jobs, bool json, std::FILE* out,
                    const std::atomic<bool>& stop, bool header)
{
    if (!json && header)
        std::fputs("Kind\tPath\tAlbum\tLoudness_LUFS\tTrue_Peak\tTrue_Peak_dBTP\tGain_dB\n", out);
    LoudnessScanCalls calls;
    calls.track = [&](const MeasuredTrack& t) {
        // t.index must be a valid position in `tasks`; it supplies the album tag printed next to
        // the path.
        const std::string& album = tasks[size_t(t.index)].m_tags.album;
        // A failed file is reported on standard error and still gets a row, with its values shown
        // as not measured.
        if (!t.ok)
            std::fprintf(stderr, "wavorin-cli: %s: %s\n", t.path.c_str(), t.error.c_str());
        if (json)
            std::fprintf(out, "{\"event\":\"track\",\"path\":%s,\"album\":%s,\"measured\":%s,%s}\n",
                         JsonString(t.path).c_str(), JsonString(album).c_str(), t.ok ? "true" : "false",
                         Columns(t.values, true).c_str());
        else
            std::fprintf(out, "track\t%s\t%s\t%s\n", TsvField(t.path).c_str(), TsvField(album).c_str(),
                         Columns(t.values, false).c_str());
        std::fflush(out);
    };
    calls.album = [&](const MeasuredAlbum& a) {
        if (json)
            std::fprintf(out, "{\"event\":\"album\",\"folder\":%s,\"album\":%s,\"files\":%d,%s}\n",
                         JsonString(a.folder).c_str(), JsonString(a.album).c_str(), a.files,
                         Columns(a.values, true).c_str());
        else
            std::fprintf(out, "album\t%s\t%s\t%s\n", TsvField(a.folder).c_str(), TsvField(a.album).c_str(),
                         Columns(a.values, false).c_str());
        std::fflush(out);
    };
    // Builds an engine for the scan; when Mp3Handle(engine->formats) is false, null is handed back
    // instead.
    auto makeEngine = []() -> std::unique_ptr<EngineObjects> {
        auto engine = std::make_unique<EngineObjects>();
        return Mp3Handle(engine->formats) ? std::move(engine) : nullptr;
    };
    // ScanLoudness's result is returned unchanged.
    return ScanLoudness(tasks, jobs, makeEngine, stop, calls);
}
