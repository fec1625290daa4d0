/*
 * Builds test inputs and references for the WMA tests: a two-tone PCM signal, WAV files written
 * byte by byte, decoding through the ffmpeg command line, and a set of damaged .wma files.
 * DecodeWithFfmpeg turns ffmpeg's raw 16-bit output into samples, and DecodedFrames divides that
 * count by the channel count ProbeAudio reports. MakeBadWmaFiles writes each damaged file into the
 * given TempDir and returns its name with its path, taking the good source from the
 * stereo44k_3s.wma fixture.
 */
#include "WmaTestSupport.h"

#include <cmath>
#include <cstring>
#include <random>

std::vector<int16_t> TonePcm(double seconds, int rate, int channels)
{
    // The frame count is rounded, not truncated. For example, 3 s at 44100 Hz stereo gives 132300
    // frames and 264600 samples.
    const size_t frames = size_t(std::lround(seconds * rate));
    std::vector<int16_t> pcm(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Channel 0 carries 440 Hz and every other channel 660 Hz, so channels can be told
            // apart after decoding.
            const double f = c == 0 ? 440.0 : 660.0;
            pcm[i * size_t(channels) + size_t(c)] = int16_t(16000 * std::sin(2 * M_PI * f * double(i) / rate));
        }
    return pcm;
}

std::vector<int16_t> DecodeWithFfmpeg(const std::string& path, int channels)
{
    // With channels 0 no -ac option is passed, and ffmpeg keeps the file's own channel count.
    const std::string ac = channels > 0 ? " -ac " + std::to_string(channels) : "";
    const std::string raw =
        RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) + ac + " -f s16le - 2>/dev/null");
    // ffmpeg's error output is discarded, and an odd trailing byte is dropped by the division by
    // 2.
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

long DecodedFrames(const std::string& path)
{
    const int channels = ProbeAudio(path).channels;
    // Returns -1 when ProbeAudio finds no channels, before any decode is tried.
    if (channels <= 0)
        return -1;
    // Decodes at the file's own channel count, so dividing the interleaved sample count by the
    // channel count gives frames.
    return long(DecodeWithFfmpeg(path).size()) / channels;
}

namespace {

void Put16(std::string& s, uint16_t v)
{
    // Little-endian, low byte first, as RIFF requires.
    s += char(v & 0xFF);
    s += char(v >> 8);
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, uint16_t(v & 0xFFFF));
    Put16(s, uint16_t(v >> 16));
}

} // namespace

void WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string s = "RIFF";
    // The RIFF size counts everything after its own eight bytes: the 36 bytes of format header
    // plus the data.
    Put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1); // PCM
    Put16(s, uint16_t(channels));
    Put32(s, uint32_t(rate));
    // Byte rate and block align for 16-bit samples. 44100 Hz stereo gives 176400 bytes per second
    // and 4 bytes per frame.
    Put32(s, uint32_t(rate * channels * 2));
    Put16(s, uint16_t(channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, dataBytes);
    for (int16_t v : samples)
        Put16(s, uint16_t(v));
    WriteFileBytes(path, s);
}

std::vector<BadWma> MakeBadWmaFiles(const TempDir& dir)
{
    std::vector<BadWma> out;
    auto add = [&](const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name + ".wma");
        WriteFileBytes(path, bytes);
        out.push_back({name, path});
    };

    // A fixed seed, so the random file has the same bytes on every run.
    std::mt19937 rng(20240611);
    std::string random(40000, '\0');
    for (auto& c : random)
        c = char(rng() & 0xFF);
    add("random_bytes", random);
    add("empty", "");

    const auto good = ReadFileBytes(Fixture("stereo44k_3s.wma"));
    const std::string wma(good.begin(), good.end());
    // The header object's GUID stays; what follows it (sizes, the file and
    // stream properties) is scrambled.
    std::string scrambled = wma;
    // Bytes 0 to 29 stay. Each byte from 30 up to 399 maps to 7x + 13 modulo 256, and since 6x +
    // 13 is odd it never equals x, so every byte in that range changes.
    for (size_t i = 30; i < 400 && i < scrambled.size(); ++i)
        scrambled[i] = char((uint8_t(scrambled[i]) * 7 + 13) & 0xFF);
    add("broken_header", scrambled);
    // 300 bytes ends inside the header; half the file ends in the audio.
    add("cut_in_header", wma.substr(0, 300));
    add("cut_in_audio", wma.substr(0, wma.size() / 2));
    return out;
}
