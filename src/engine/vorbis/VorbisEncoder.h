#pragma once
// Ogg Vorbis encoding on libvorbis and libogg. The output format itself (its
// extension, tags, reading back) is in libav/LibavOutputs.cpp with the other
// outputs whose tags live in their container.

#include <memory>

class Encoder;
class PipelineRun;

// Opens the encoder on the run's output file; throws when it cannot.
std::unique_ptr<Encoder> OpenVorbisEncoder(PipelineRun& run);
