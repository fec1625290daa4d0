#include "filelist/FileEntryReader.h"

#include <charconv>
#include <cmath>
#include <sys/stat.h>

#include "base/Files.h"
#include "base/Numbers.h"
#include "base/Strings.h"
#include "base/TimeText.h"
#include "engine/Formats.h"
#include "filelist/FolderScan.h"
#include "tags/TagReader.h"

namespace {

// "-6.52 dB" as every ReplayGain scanner writes it, with a point in any locale.
void SetGainCell(const std::optional<double>& gain, float& value, std::string& cell)
{
    if (!gain || !std::isfinite(*gain))
        return;
    value = float(*gain);
    cell = FixedText(*gain, 2) + " dB";
}

// Fixed two decimals whatever the process locale says about the decimal point.
std::string TwoDecimals(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

} // namespace

const std::map<std::string, AudioFormat>& ExtensionTypes()
{
    static const std::map<std::string, AudioFormat> table = [] {
        std::map<std::string, AudioFormat> t;
        for (const SourceFormat* f : SourceFormats())
            for (const std::string& e : f->Extensions())
                t.emplace(e, f->Format());
        return t;
    }();
    return table;
}

FileSearchEntry StatSearchEntry(const std::string& path)
{
    FileSearchEntry f;
    f.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        f.size = uint64_t(st.st_size);
        f.lastWrite = st.st_mtime;
    }
    return f;
}

void ParseTrackText(const std::string& text, AudioFileInfo& info)
{
    info.tags.track = text;
    const size_t slash = text.find('/');
    if (!text.empty() && slash != std::string::npos) {
        info.trackTotal = uint8_t(LeadingDecimal(text.substr(slash + 1)));
        info.trackNumber = uint8_t(LeadingDecimal(text.substr(0, slash)));
    } else {
        info.trackNumber = uint8_t(LeadingDecimal(text));
    }
}

void ApplyTagFields(const TagFields& fields, FileRow& row)
{
    for (size_t i = 0; i < kTagFields.size(); ++i)
        row.cells[size_t(kColArtist) + i] = FieldText(fields, kTagFields[i]);
    row.info.tags = fields;
    row.info.trackNumber = 0;
    row.info.trackTotal = 0;
    if (!fields.track.empty())
        ParseTrackText(fields.track, row.info);
}

void SetStreamCells(FileRow& row)
{
    const AudioFileInfo& info = row.info;
    const long long s = static_cast<long long>(info.duration);
    if (s != 0)
        row.cells[kColDuration] = FormatHms(s);
    if (info.channels == 1)
        row.cells[kColChannel] = "1 (Mono)";
    else if (info.channels == 2)
        row.cells[kColChannel] = "2 (Stereo)";
    else
        row.cells[kColChannel] = StrFormat("%u", info.channels);
    const SourceFormat* format = FindSourceFormat(info.type);
    if (info.sampleRate != 0 && (!format || format->RateCellFromStream()))
        row.cells[kColFrequency] = StrFormat("%u Hz", info.sampleRate);
}

bool ReadFileDetails(ProbeContext& ctx, const std::string& path, FileRow& row, FileTotals& totals)
{
    AudioFileInfo& info = row.info;
    for (int c = kColTag; c <= kColComment; ++c)
        row.cells[size_t(c)].clear();

    // Only a regular file is ever handed to a reader: a FIFO would block it.
    const bool opens = ReadableFileProblem(path).empty();
    if (!opens) {
        info.unreadable = 1;
    } else {
        if (const SourceFormat* format = FindSourceFormat(info.type)) {
            const SourceDetails d = format->ReadDetails(ctx, path);
            if (d.streamOk) {
                info.channels = d.channels;
                info.sampleRate = d.sampleRate;
                info.totalSamples = d.totalSamples;
                info.duration = d.duration;
                totals.totalSeconds += d.duration;
            } else {
                info.unreadable = 1;
            }
            row.cells[kColTag] = d.tags.label;
            info.tagKinds |= d.tags.kinds;
            ApplyTagFields(d.tags.fields, row);
            if (d.tags.propertiesRate)
                row.cells[kColFrequency] = StrFormat("%d Hz", *d.tags.propertiesRate);
            SetGainCell(d.tags.trackGain, info.trackGain, row.cells[kColTrackGain]);
            SetGainCell(d.tags.albumGain, info.albumGain, row.cells[kColAlbumGain]);
        }
        if (info.channels == 0 || info.sampleRate == 0 || info.totalSamples == 0)
            info.unreadable = 1;
    }

    if (info.unreadable) {
        row.cells[kColType] = "Unknown";
        row.typeCellRed = true;
        return opens;
    }
    SetStreamCells(row);
    return opens;
}

void FillFileEntry(ProbeContext& ctx, const FileSearchEntry& file, FileRow& row, FileTotals& totals)
{
    AudioFileInfo& info = row.info;
    totals.fileCount += 1;

    const std::string name = NameOf(file.path);
    row.cells[kColName] = name;
    row.cells[kColPath] = FolderOf(file.path);

    info.sizeMB = double(file.size) / 1048576.0;
    row.cells[kColSize] = TwoDecimals(info.sizeMB);
    totals.totalMB += info.sizeMB;

    const std::string extension = UpperExtension(name);
    const auto type = ExtensionTypes().find(extension);
    info.type = type == ExtensionTypes().end() ? AudioFormat::None : type->second;
    // "AIF" files show the type they are: "AIFF".
    const SourceFormat* format = FindSourceFormat(info.type);
    row.cells[kColType] = format ? format->TypeName() : extension;

    row.cells[kColModified] = LocalDateTimeText(file.lastWrite);

    const bool opens = ReadFileDetails(ctx, file.path, row, totals);

    if (const int kbps = opens ? ReadBitrateKbps(file.path) : 0; kbps != 0) {
        info.bitrate = kbps;
        row.cells[kColBitrate] = StrFormat("%d kbps", info.bitrate);
    }
}

FileRow ReadFileEntry(ProbeContext& ctx, const std::string& path, FileTotals& totals)
{
    FileRow row;
    FillFileEntry(ctx, StatSearchEntry(path), row, totals);
    return row;
}

std::string UnreadableReason(const FileRow& row)
{
    const std::string problem = ReadableFileProblem(row.FilePath());
    if (!problem.empty())
        return problem;
    if (const SourceFormat* format = FindSourceFormat(row.info.type))
        return StrFormat("not a readable %s file", format->TypeName());
    return "not an audio file of a type this program reads";
}
