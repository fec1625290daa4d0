#pragma once
// The record behind every row of the file list, and the row itself as the
// core sees it (cell texts, the Type cell's colour, the record).

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/Types.h"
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
    float trackGain = -HUGE_VALF;
    float albumGain = -HUGE_VALF;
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
    kColumnCount
};

// One list row: its cell texts, whether the Type cell is drawn in red,
// its record and its selection.
struct FileRow {
    std::array<std::string, kColumnCount> cells;
    bool typeCellRed = false;
    AudioFileInfo info;
    bool selected = false;

    // A row's file path is always its Path cell followed by its Name cell.
    std::string FilePath() const { return cells[kColPath] + cells[kColName]; }
};
