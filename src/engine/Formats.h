#pragma once
// The seams through which audio formats come into the engine. A source
// format reads a file's stream values and tags for the list and opens a
// decoder; an output format names its extension, opens an encoder and writes
// the tags. Each format registers under its format code.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Types.h"
#include "engine/Loudness.h"
#include "tags/TagReader.h"

struct CConversionTask;
struct TagBundle;
struct TagCount;
class PipelineRun;
class ProbeContext;

// Hands out the decoded samples of one source file.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Most samples (all channels) one Read gives.
    virtual uint32_t BlockSamples() const = 0;
    // Up to BlockSamples() samples, full-scale 32-bit values (a 16-bit
    // source's in the top half of the slot). False once the stream has
    // ended; what it gave still counts.
    virtual bool Read(int32_t* out, uint32_t& count) = 0;
    // Significant bits of the samples Read gives: 16, 24 or 32 (the rest of
    // each slot is zero); 0 when they come from floating point, as a lossy
    // codec's do. Known once the decoder is open.
    virtual int SampleBits() const = 0;
    // Whether the source holds exactly what was recorded.
    virtual bool Lossless() const = 0;
    // After the last Read, or when the batch stopped; may fail like Read.
    virtual void Finish() {}
    // Whether the length the file's headers give is exact, so that a decode
    // that ends clearly short of it means damage (an MP3 without an
    // information header only has an estimate).
    virtual bool LengthIsExact() const { return true; }
};

// Encodes the samples of one output file.
class Encoder {
public:
    virtual ~Encoder() = default;
    // Samples (all channels) of one Encode call; the last call may give fewer.
    virtual uint32_t BlockSamples() const = 0;
    // Bits of each sample the encoder takes (16, 24 or 32): the pipeline
    // reduces what has more, with dither, and leaves the rest of each slot zero.
    virtual int SampleBits() const = 0;
    virtual void Encode(const int32_t* samples, uint32_t count) = 0;
    // Flushes and closes the file, also after a stop.
    virtual void Finish() = 0;
};

// What a source file's reading for the list gives.
struct SourceDetails {
    bool streamOk = false; // the decoder library read the stream's values
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint64_t totalSamples = 0; // frames × channels
    double duration = 0;       // seconds
    FileTags tags;
};

class SourceFormat {
public:
    virtual ~SourceFormat() = default;
    virtual AudioFormat Format() const = 0;
    // The upper-case extension of its files, shown as the row's Type ("MP3").
    virtual const char* TypeName() const = 0;
    // Upper-case extensions of its files, the type name among them ("AIF").
    virtual std::vector<std::string> Extensions() const { return {TypeName()}; }
    // Stream values and tags of a file that opens for reading.
    virtual SourceDetails ReadDetails(ProbeContext& ctx, const std::string& path) const = 0;
    // Whether the Frequency cell shows the stream's rate (otherwise the
    // reading of the tags sets it).
    virtual bool RateCellFromStream() const { return true; }
    // Null after the decoder has logged why it cannot start; a failure may
    // also be thrown.
    virtual std::unique_ptr<Decoder> OpenDecoder(PipelineRun& run) const = 0;
};

class OutputFormat {
public:
    virtual ~OutputFormat() = default;
    virtual AudioFormat Format() const = 0;
    // The extension of its files, without the dot ("mp3").
    virtual const char* Extension() const = 0;
    // The source format its files are read back as (ALAC's are M4A).
    virtual AudioFormat ReadBackFormat() const { return Format(); }
    // Whether it keeps every sample as it was decoded.
    virtual bool Lossless() const { return false; }
    // Sets the task's output rate and channels from its source's and its
    // encoder choice (m_encoder).
    virtual void Shape(CConversionTask& task) const = 0;
    // Null after the encoder has logged why and stopped the batch; a failure
    // may also be thrown.
    virtual std::unique_ptr<Encoder> OpenEncoder(PipelineRun& run) const = 0;
    // The task's tags into the finished file, with `all` (every field and
    // picture of the source) when given; false when it cannot be saved.
    // `written` gets what the saved tags hold.
    virtual bool WriteTags(const CConversionTask& task, const TagBundle* all, TagCount* written) const = 0;
    // What the tags of a file of this format hold, read from the file; false
    // when they cannot be read.
    virtual bool CountTags(const std::string& path, TagCount& count) const = 0;
    // Whether its tag is ID3v2, which takes the source's ID3v2 frames as they are.
    virtual bool TakesId3v2Frames() const { return false; }
    // How its tag carries loudness gains.
    virtual GainStyle Gains() const { return GainStyle::ReplayGain; }
    // How many tag values the output's tag holds besides the eight texts and
    // the pictures (ASF counts its attributes in 16 bits).
    virtual size_t MaxTagValues() const { return SIZE_MAX; }
    // Makes sure a file of this format carries the program's encoded-by text,
    // so that a partial file kept after a stop is known as this program's.
    virtual void MarkAsOurs(const std::string&) const {}
    // The length a file of this format gives in its headers, in seconds;
    // negative when it cannot be read. No full decode.
    virtual double HeaderSeconds(const std::string& path) const;
    // The sample rate a finished file of this format holds, for a task whose
    // output rate is `taskRate` (a WMA profile may pick its own).
    virtual int FileRate(const std::string&, int taskRate) const { return taskRate; }
    // Samples per channel of one encoded frame at `rate`: how far a complete
    // file's decoded length may stray from what was encoded.
    virtual uint32_t FrameSamples(int rate) const = 0;
};

// Null for a code without a format.
const SourceFormat* FindSourceFormat(AudioFormat format);
const OutputFormat* FindOutputFormat(AudioFormat format);
// Every source format, in format-code order.
const std::vector<const SourceFormat*>& SourceFormats();
