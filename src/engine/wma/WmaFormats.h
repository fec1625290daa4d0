#pragma once
// WMA as a source (decoded by the WMA component) and as an output (encoded
// with the task's profile).

class SourceFormat;
class OutputFormat;
class FormatStates;
class CodecBox;

const SourceFormat& WmaSource();
const OutputFormat& WmaOutput();

// The component instances an engine (or a list reading) decodes and encodes
// with, made on first use. The writer holds the loaded profiles.
CodecBox& WmaReader(FormatStates& states);
CodecBox& WmaWriter(FormatStates& states);
