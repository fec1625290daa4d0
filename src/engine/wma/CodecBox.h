#pragma once
// The Windows Media audio component: reads and writes WMA (ASF container,
// WMA version 2) files on FFmpeg's libraries. One thread at a time uses an
// instance. Its own failures are thrown as CodecBoxError, FFmpeg's as
// FfmpegError (which CodecBoxError is one of), each with a readable message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/wma/WmaProfiles.h"

class AudioReader;
class AsfWriter;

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
    // WriteSamples per block, Close. The file is created new (never over an
    // existing entry), or `fd` is an empty file made for it, which the
    // component then owns.
    void OpenForWriting(const std::string& path, int fd = -1);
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
    // A loaded profile's description, selecting nothing; throws as SelectProfile.
    std::string ProfileDescription(long number) const;

    // The loaded profiles, in file order.
    const std::vector<WmaProfile>& Profiles() const { return m_profiles; }

private:
    AudioReader& OpenReader();
    // Index of a loaded profile; throws when there is none of that number.
    size_t FindProfile(long number) const;

    std::vector<WmaProfile> m_profiles;
    int m_selected = -1; // index into m_profiles
    long m_pcmRate = 44100;
    long m_pcmChannels = 2;
    std::unique_ptr<AudioReader> m_reader;
    std::unique_ptr<AsfWriter> m_writer;
};
