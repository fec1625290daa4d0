#pragma once
// Writing side of the WMA component: an ASF file with one WMA version 2
// stream in the format of a profile, fed interleaved signed 16-bit samples.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ffmpeg/Ffmpeg.h"
#include "engine/wma/WmaProfiles.h"

class AsfWriter {
public:
    // Writes the header into `fd` (an empty file at `path` made for this
    // output; the writer owns and closes it), or into a file it creates when
    // `fd` is -1 (never over an existing entry). Throws CodecBoxError, leaving
    // no file behind, when that fails.
    AsfWriter(const std::string& path, int fd, const WmaProfile& profile, int pcmRate, int pcmChannels);
    ~AsfWriter();

    // Interleaved samples in the PCM format given at opening; a count that is
    // not a whole number of frames keeps its rest for the next call.
    void Write(const int16_t* samples, size_t count);
    // Flushes everything and writes the trailer.
    void Finish();

private:
    void Open(const WmaProfile& profile, int pcmRate, int pcmChannels);
    void AttachFile();
    void CloseFile();
    void Convert(const int16_t* in, int frames);
    void WritePackets();
    void WriteHeld();
    void PutLeadIn();
    void EncodeFrame(int available);
    void EncodeFullFrames();

    std::string m_path;
    int m_fd; // until the I/O context takes it
    ffmpeg::OutputPtr m_oc;
    ffmpeg::FdOutput m_io;
    ffmpeg::CodecPtr m_enc;
    AVStream* m_st = nullptr; // owned by m_oc
    ffmpeg::SwrPtr m_swr;
    ffmpeg::FifoPtr m_fifo;
    ffmpeg::FramePtr m_frame;
    ffmpeg::PacketPtr m_pkt;
    ffmpeg::PacketPtr m_held; // the last packet, written when the next one comes
    ffmpeg::SampleBuffers m_conv;
    int m_inChannels = 0;
    int64_t m_nextPts = 0;        // of the next frame, lead-in included, at the encoder's rate
    int64_t m_audioSamples = 0;   // of the source, at the encoder's rate
    std::vector<int16_t> m_carry; // an incomplete frame of the last Write
};

// TagLib rewrites the ASF header without updating the file size recorded in
// its File Properties object; players that trust that field then misjudge
// the duration of short files. Puts the real size back.
void RefreshAsfFileSize(const std::string& path);
