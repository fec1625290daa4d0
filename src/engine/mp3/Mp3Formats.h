#pragma once
// MP3 as a source (decoded with mpg123) and as an output (LAME, constant
// bitrate, no bit reservoir, quality 9, with the information header written
// into the finished file).

class SourceFormat;
class OutputFormat;
class FormatStates;
typedef struct mpg123_handle_struct mpg123_handle;

const SourceFormat& Mp3Source();
const OutputFormat& Mp3Output();

// The mpg123 handle an engine or a list reading decodes with, made on first
// use; null when mpg123 could not make one.
mpg123_handle* Mp3Handle(FormatStates& states);
