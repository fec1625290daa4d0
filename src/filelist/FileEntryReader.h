#pragma once
// Reading one found audio file into a list row: size and date from the file
// system, stream properties through mpg123 (MP3) or the WMA component (WMA),
// tags through TagLib, and whether the file is readable at all.

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "filelist/AudioFileInfo.h"

class CodecBox;
typedef struct mpg123_handle_struct mpg123_handle;

namespace TagLib {
namespace ID3v1 { class Tag; }
namespace ID3v2 { class Tag; }
namespace APE { class Tag; }
namespace ASF { class Tag; }
} // namespace TagLib

// Upper-case extension to source type code: exactly "MP3" → 2 and "WMA" → 3.
const std::map<std::string, uint8_t>& ExtensionTypes();

// What a file search tells of one found file.
struct FileSearchEntry {
    std::string path; // full path
    uint64_t size = 0;
    std::time_t lastWrite = 0;
};

// Size and last-write time from the file system; zeros when it cannot tell.
FileSearchEntry StatSearchEntry(const std::string& path);

// What the list reads files with: its own mpg123 handle, the WMA component
// it shares with the conversion engine (never used by both at once), and
// where a message box goes. Used by one loading thread at a time.
class ListReadContext {
public:
    explicit ListReadContext(CodecBox& wmaReader);
    ~ListReadContext();
    ListReadContext(const ListReadContext&) = delete;
    ListReadContext& operator=(const ListReadContext&) = delete;

    mpg123_handle* ListMp3Handle = nullptr;
    CodecBox& WmaReader;
    // An error box of the reading thread; defaults to ShowMessageBox.
    std::function<void(const std::string& text)> MessageBox;
};

// Fills a fresh row from one found file and adds it to the list's totals:
// everything of a list entry except creating the row and its icon.
void FillFileEntry(ListReadContext& ctx, const FileSearchEntry& file, FileRow& row, FileTotals& totals);

// The same for a path alone (size and date from the file system): a new row.
FileRow ReadFileEntry(ListReadContext& ctx, const std::string& path, FileTotals& totals);

// The steps of FillFileEntry, each on the row being filled.
void ReadFileDetails(ListReadContext& ctx, const std::string& path, FileRow& row, FileTotals& totals);
void ReadMp3Details(ListReadContext& ctx, const std::string& path, FileRow& row, FileTotals& totals);
void ReadWmaDetails(ListReadContext& ctx, const std::string& path, FileRow& row, FileTotals& totals);

// Fill the tag cells (Artist … Comment) of the row from one tag; each only
// touches cells that are still empty.
void ReadId3v2Fields(const TagLib::ID3v2::Tag& tag, FileRow& row);
void ReadApeFields(const TagLib::APE::Tag& tag, FileRow& row);
void ReadId3v1Fields(const TagLib::ID3v1::Tag& tag, FileRow& row);
void ReadAsfFields(const TagLib::ASF::Tag& tag, FileRow& row);

// Sets track, trackNumber and trackTotal from a track text such as "3/12".
void ParseTrackText(const std::string& text, AudioFileInfo& info);

// The Duration, Channel and Frequency cells of a readable row from its record.
void SetStreamCells(FileRow& row);
