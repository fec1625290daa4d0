#pragma once
// Reading files into list entries for the console, exactly as the list does.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "filelist/AudioFileInfo.h"

class CodecBox;

class EntryReader {
public:
    explicit EntryReader(CodecBox& wmaReader);
    ~EntryReader();
    FileRow Read(const std::string& path, FileTotals& totals);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The 18 list columns: a header line, then one tab-separated line per row.
void PrintRows(const std::vector<FileRow>& rows, std::FILE* out);
