#pragma once
// MP3 as a source (decoded with mpg123) and as an output (LAME, constant
// bitrate, no bit reservoir, quality 9, with the information header written
// into the finished file).

class SourceFormat;
class OutputFormat;

const SourceFormat& Mp3Source();
const OutputFormat& Mp3Output();
