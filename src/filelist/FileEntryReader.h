#pragma once
// Reading one found audio file into a list row: size and date from the file
// system, stream values and tags through the file's source format, and
// whether the file is readable at all.

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "engine/ProbeContext.h"
#include "filelist/AudioFileInfo.h"

// Upper-case extension to source type: the extensions of the source formats
// ("MP3", "WMA", "FLAC", ..., "AIFF", "AIF").
const std::map<std::string, AudioFormat>& ExtensionTypes();

// What a file search tells of one found file.
struct FileSearchEntry {
    std::string path; // full path
    uint64_t size = 0;
    std::time_t lastWrite = 0;
};

// Size and last-write time from the file system; zeros when it cannot tell.
FileSearchEntry StatSearchEntry(const std::string& path);

// Fills a fresh row from one found file and adds it to the list's totals:
// everything of a list entry except creating the row and its icon.
void FillFileEntry(ProbeContext& ctx, const FileSearchEntry& file, FileRow& row, FileTotals& totals);

// The same for a path alone (size and date from the file system): a new row.
FileRow ReadFileEntry(ProbeContext& ctx, const std::string& path, FileTotals& totals);

// The stream and tag part of FillFileEntry, on the row being filled. False
// when the file is no regular file that opens for reading.
bool ReadFileDetails(ProbeContext& ctx, const std::string& path, FileRow& row, FileTotals& totals);

// The record's tag texts (the Artist … Comment cells) and track numbers.
void ApplyTagFields(const TagFields& fields, FileRow& row);

// Why an unreadable row cannot be converted, as a user reads it: why the
// file does not open ("Not a regular file"), that its type is not one the
// program reads, or that its stream of that type cannot be read.
std::string UnreadableReason(const FileRow& row);

// Sets track, trackNumber and trackTotal from a track text such as "3/12".
void ParseTrackText(const std::string& text, AudioFileInfo& info);

// The Frequency cell of a readable row from its record, where its format
// takes the rate from the stream.
void SetStreamCells(FileRow& row);
