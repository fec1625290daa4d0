#pragma once
// WMA as a source (decoded by the WMA component) and as an output (encoded
// with the selected profile).

class SourceFormat;
class OutputFormat;

const SourceFormat& WmaSource();
const OutputFormat& WmaOutput();
