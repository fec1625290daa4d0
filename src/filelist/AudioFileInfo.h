#pragma once
// The record behind every row of the file list, and the row itself as the
// core sees it: the file's path, its record and what the reading found out.
// The cells are not stored: ListCells formats them from the row when shown.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "base/Types.h"
#include "engine/BatchReporter.h"
#include "tags/TagFields.h"

struct AudioFileInfo {
    int32_t unreadable = 0; // failed the read test or has no stream properties
    AudioFormat type = AudioFormat::None;
    uint8_t tagKinds = 0;    // TagKind bits
    uint8_t trackNumber = 0; // low 8 bits of the parsed track text
    uint8_t trackTotal = 0;  // the part after "/", 0 when none
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint64_t totalSamples = 0; // frames × channels
    int32_t bitrate = 0;       // kbit/s, 0 when unknown
    double sizeMB = 0;
    double duration = 0; // seconds
    TagFields tags;
    // ReplayGain gains the tags give, dB; -infinity when they give none.
    double trackGain = -HUGE_VAL;
    double albumGain = -HUGE_VAL;
    // The folder a folder scan found the file below, ending in "/"; empty
    // for a file added by itself. Outputs that keep the folder structure
    // go to the same folders below the output folder.
    std::string scanRoot;
};

// Running totals of the whole list.
struct FileTotals {
    int32_t fileCount = 0;
    double totalMB = 0;
    double totalSeconds = 0;
};

enum FileColumn : int {
    kColName = 0,
    kColPath,
    kColType,
    kColTag,
    kColArtist,
    kColAlbumArtist,
    kColAlbum,
    kColTrack,
    kColTitle,
    kColGenre,
    kColDate,
    kColComment,
    kColSize,
    kColModified,
    kColDuration,
    kColFrequency,
    kColChannel,
    kColBitrate,
    kColTrackGain,
    kColAlbumGain,
    kColStatus, // how the row's last conversion ended; the desktop list's own
    kColumnCount
};

// One list row: the file, its record, what its cells are made from, and its
// selection. An unreadable row's Type cell is drawn in red.
struct FileRow {
    std::string path; // the file's full path: the Path cell, then the Name cell
    AudioFileInfo info;
    std::time_t lastWrite = 0;             // the Last Modified cell
    const std::string* tagLabel = nullptr; // the Tag cell ("ID3v2.4  ID3v1"); shared, never freed
    uint32_t shownRate = 0;                // the Frequency cell, Hz; 0 leaves it empty
    bool selected = false;
    std::optional<FileResult> status;      // the Status cell: the last conversion's end, if any

    const std::string& FilePath() const { return path; }
    // The Name cell: the path after its last "/".
    std::string_view NameView() const { return std::string_view(path).substr(NameStart()); }
    std::string Name() const { return std::string(NameView()); }
    // The Path cell: the folder, ending in "/".
    std::string_view FolderView() const { return std::string_view(path).substr(0, NameStart()); }
    std::string Folder() const { return std::string(FolderView()); }

private:
    // memrchr rather than rfind: sorting asks for it in every comparison.
    size_t NameStart() const
    {
        const void* slash = memrchr(path.data(), '/', path.size());
        return slash ? size_t(static_cast<const char*>(slash) - path.data()) + 1 : 0;
    }
};
