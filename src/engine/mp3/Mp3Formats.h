#pragma once
// MP3 as a source (decoded with mpg123) and as an output (LAME, constant
// bitrate, no bit reservoir, quality 9, with the information header written
// into the finished file).

#include <cstdint>

class SourceFormat;
class OutputFormat;
class FormatStates;
typedef struct mpg123_handle_struct mpg123_handle;

const SourceFormat& Mp3Source();
const OutputFormat& Mp3Output();

// The rate an automatic MP3 output gets: the first rate MP3 has at or above
// the source's, 48000 above that.
uint32_t AutoSampleRate(uint32_t sourceRate);

// The mpg123 handle an engine or a list reading decodes with, made on first
// use; null when mpg123 could not make one.
mpg123_handle* Mp3Handle(FormatStates& states);
