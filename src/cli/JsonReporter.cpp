/*
 * Turns batch events into JSON Lines on a stream, one object per line, and passes each
 * BatchReporter call on to the optional human reporter before doing its own part. FileStarted,
 * Progress, FileFinished, BatchEnded and Planned each format one event while holding m_mutex,
 * because worker threads call in. m_current ties progress events to the file started last and is
 * reset to 0 when that file finishes, so progress outside a running file is dropped. JsonString
 * escapes quotes, backslashes and control bytes, and turns any byte that is not part of
 * well-formed UTF-8 into U+FFFD, so every line stays valid JSON.
 */
#include "cli/JsonReporter.h"

#include <cctype>

#include "base/Strings.h"

namespace {

// The status word of the events: the list's status text in lower case.
std::string ResultWord(FileResult r)
{
    // ResultText gives, for example, "Converted", which becomes "converted". The cast to unsigned
    // char keeps tolower defined for bytes above 0x7F.
    std::string word = ResultText(r);
    for (char& c : word)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// Length of the well-formed UTF-8 sequence at `i` (2 to 4 bytes), 0 when the
// bytes there are no such sequence.
size_t Utf8SequenceAt(const std::string& t, size_t i)
{
    // Past the end, at() reads 0, which is outside every allowed range, so a sequence cut off at
    // the end of the string yields 0 instead of reading beyond it.
    const auto at = [&](size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0u; };
    const unsigned b = at(i);
    size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF; // the second byte's range
    // Lead bytes C0 and C1 could only start overlong forms, and bytes above F4 would go beyond
    // U+10FFFF, so they fall through to the final return 0.
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        lo = b == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        hi = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // The second byte has its own range. For example, after E0 only A0..BF is allowed, and after
    // F4 only 80..8F.
    if (at(i + 1) < lo || at(i + 1) > hi)
        return 0;
    // Every byte after the second must be a plain continuation byte, 80..BF.
    for (size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    return n;
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string s = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (u < 0x20 || u == 0x7f) {
            s += StrFormat("\\u%04x", unsigned(u));
        } else if (u < 0x80) {
            s += c;
        } else if (const size_t n = Utf8SequenceAt(text, i)) {
            s.append(text, i, n);
            i += n - 1;
        } else {
            // A file name that is not UTF-8 must not make the line invalid JSON.
            s += "\\ufffd";
        }
    }
    return s + "\"";
}

JsonReporter::JsonReporter(std::FILE* out, std::shared_ptr<BatchReporter> human) : m_out(out), m_human(std::move(human))
{
}

// Callers hold m_mutex, so lines from different threads never mix. Flushing after every line lets
// a script reading a pipe see each event as it happens.
void JsonReporter::Write(const std::string& line)
{
    std::fputs(line.c_str(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

void JsonReporter::BatchStarted()
{
    if (m_human)
        m_human->BatchStarted();
}

void JsonReporter::TaskAnnounced(int number, int count)
{
    if (m_human)
        m_human->TaskAnnounced(number, count);
}

void JsonReporter::FileStarted(const FileStart& file)
{
    if (m_human)
        m_human->FileStarted(file);
    // The lock is taken only after the human reporter has had the call, so that reporter never
    // runs under this mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_current = file.number;
    Write(StrFormat("{\"event\":\"file_started\",\"number\":%d,\"count\":%d,\"source\":%s,\"destination\":%s}",
                    file.number, file.count, JsonString(file.source).c_str(), JsonString(file.destination).c_str()));
}

void JsonReporter::Progress(const ProgressSnapshot& snapshot)
{
    if (m_human)
        m_human->Progress(snapshot);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Progress events belong to a running file; the batch's last word
    // after a skipped or failed file is batch_finished.
    if (m_current == 0)
        return;
    // A snapshot that comes too soon after the last one written is dropped. The very first one
    // always passes, because m_anyProgress starts false. Both values are uint32_t, so the
    // difference stays correct when the clock wraps.
    if (m_anyProgress && snapshot.now - m_lastProgress < 100)
        return;
    m_anyProgress = true;
    m_lastProgress = snapshot.now;
    Write(StrFormat("{\"event\":\"progress\",\"number\":%d,\"file_percent\":%.1f,\"batch_percent\":%.1f}", m_current,
                    double(snapshot.filePercent), double(snapshot.batchPercent)));
}

void JsonReporter::Log(const std::string& text, LogStatus status)
{
    if (m_human)
        m_human->Log(text, status);
}

void JsonReporter::Finished()
{
    if (m_human)
        m_human->Finished();
}

void JsonReporter::FileFinished(const FileEnd& file)
{
    if (m_human)
        m_human->FileFinished(file);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the file now running is cleared. A finish that arrives for another number leaves the
    // running file's progress events alone.
    if (file.number == m_current)
        m_current = 0;
    // The output's length is known once it was read back (or skipped as complete).
    const std::string duration = file.seconds >= 0 ? StrFormat("%.3f", file.seconds) : std::string("null");
    Write(StrFormat("{\"event\":\"file_finished\",\"number\":%d,\"source\":%s,\"output\":%s,\"status\":\"%s\","
                    "\"verified\":%s,\"duration\":%s}",
                    file.number, JsonString(file.source).c_str(), JsonString(file.destination).c_str(),
                    ResultWord(file.result).c_str(), file.verified ? "true" : "false", duration.c_str()));
}

void JsonReporter::BatchEnded(const BatchCounts& c)
{
    if (m_human)
        m_human->BatchEnded(c);
    std::lock_guard<std::mutex> lock(m_mutex);
    Write(StrFormat("{\"event\":\"batch_finished\",\"converted\":%d,\"failed\":%d,\"skipped\":%d,\"not_done\":%d,"
                    "\"not_started\":%d,\"not_readable\":%d,\"stopped\":%s}",
                    c.converted, c.failed, c.skipped, c.notDone, c.notStarted, c.notReadable,
                    c.stopped ? "true" : "false"));
}

// Planned is not passed on to the human reporter. In a dry run, these lines are the only output
// for each file.
void JsonReporter::Planned(const std::string& source, const std::string& destination, bool skip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Write(StrFormat("{\"event\":\"planned\",\"source\":%s,\"destination\":%s,\"skip\":%s}", JsonString(source).c_str(),
                    JsonString(destination).c_str(), skip ? "true" : "false"));
}
