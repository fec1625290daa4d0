#pragma once
// The Windows Media audio component: reads and writes WMA (ASF container,
// WMA version 2) files on FFmpeg's libraries. One thread at a time uses an
// instance. Every failure is thrown as CodecBoxError with a readable message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CodecBoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One encoding profile of the profile file.
struct WmaProfile {
    int number = 0;      // 12 to 55
    int sampleRate = 0;  // Hz
    int channels = 0;
    int bitrate = 0;     // bit/s actually encoded
    std::string description;
};

class CodecBox {
public:
    CodecBox();
    ~CodecBox();
    CodecBox(const CodecBox&) = delete;
    CodecBox& operator=(const CodecBox&) = delete;

    // Decoding: SetPcmFormat (rate, channels), OpenForReading, ReadSamples
    // until empty, Close.
    void OpenForReading(const std::string& path);
    // Finishes whatever is open (a file being written gets its trailer).
    void Close();
    // Encoding: SetPcmFormat, OpenForWriting (with the selected profile),
    // WriteSamples per block, Close.
    void OpenForWriting(const std::string& path);
    // Interleaved signed 16-bit samples in the SetPcmFormat format; all encoded.
    void WriteSamples(const int16_t* samples, size_t count);
    // At most frames × channels interleaved samples in the SetPcmFormat
    // format into `out` (resized to what was read); empty at the end.
    void ReadSamples(long frames, std::vector<int16_t>& out);
    // Format of the following reads or writes.
    void SetPcmFormat(long sampleRate, long channels);
    // Reads the profile file; its profiles become selectable.
    void LoadProfileFile(const std::string& path);

    // Of the file open for reading.
    long GetSampleCount(); // samples per channel
    long GetChannels();
    long GetDurationMs();
    long GetSampleRate();
    bool IsOpen();

    void SelectProfile(long number);
    std::string GetProfileDescription();

    // The loaded profiles, in file order.
    const std::vector<WmaProfile>& Profiles() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Where the program finds Wavorin.prx (and Help.html): the executable's
// folder first, then <prefix>/share/wavorin. Empty when found in neither.
std::string FindProgramFile(const std::string& name);
