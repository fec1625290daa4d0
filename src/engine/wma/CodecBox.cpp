/*
 * Keeps one WMA session at a time: an AudioReader on an opened file or an AsfWriter being written.
 * It also holds a loaded list of WMA profiles with an optional selection, and the PCM format used
 * for both reading and writing. Each open call first Closes the previous file, and Close finishes
 * a writer so that its trailer is written. A profile must be selected before OpenForWriting.
 * Errors are thrown as CodecBoxError.
 */
#include "engine/wma/CodecBox.h"

#include <unistd.h>

#include "engine/ffmpeg/AudioReader.h"
#include "engine/wma/AsfWriter.h"

namespace {
constexpr int kMaxPcmChannels = 8;
// Upper limits that SetPcmFormat accepts for the caller's PCM format.
constexpr long kMaxPcmRate = 768000;
} // namespace

CodecBox::CodecBox() { ffmpeg::SilenceLogging(); }

CodecBox::~CodecBox()
{
    try {
        // Close can throw from the writer's Finish, and a destructor must not let that escape.
        Close();
    } catch (...) {
        // Nobody is left to tell; the file stays as far as it got.
    }
}

AudioReader& CodecBox::OpenReader()
{
    if (!m_reader)
        throw CodecBoxError("No file is open for reading");
    return *m_reader;
}

void CodecBox::OpenForReading(const std::string& path)
{
    Close();
    m_reader = std::make_unique<AudioReader>(path);
}

void CodecBox::Close()
{
    ffmpeg::ClearLastError();
    m_reader.reset();
    if (m_writer) {
        // Moved out first, so m_writer is already empty if Finish throws, and the writer is
        // destroyed when it leaves scope.
        std::unique_ptr<AsfWriter> w = std::move(m_writer);
        w->Finish(); // the writer is released either way
    }
}

void CodecBox::OpenForWriting(const std::string& path, int fd)
{
    Close();
    if (m_selected < 0) {
        // No writer will take ownership of the descriptor, so it is closed here.
        if (fd >= 0)
            ::close(fd);
        throw CodecBoxError("No WMA profile is selected");
    }
    m_writer =
        std::make_unique<AsfWriter>(path, fd, m_profiles[size_t(m_selected)], int(m_pcmRate), int(m_pcmChannels));
}

void CodecBox::WriteSamples(const int16_t* samples, size_t count)
{
    if (!m_writer)
        throw CodecBoxError("No file is open for writing");
    // A count of 0 with null samples is accepted and does nothing.
    if (count && !samples)
        throw CodecBoxError("No samples to write");
    ffmpeg::ClearLastError();
    m_writer->Write(samples, count);
}

void CodecBox::ReadSamples(long frames, std::vector<int16_t>& out)
{
    AudioReader& r = OpenReader();
    if (frames <= 0)
        throw CodecBoxError("The frame count to read must be positive");
    ffmpeg::ClearLastError();
    r.Read(frames, int(m_pcmRate), int(m_pcmChannels), out);
}

void CodecBox::SetPcmFormat(long sampleRate, long channels)
{
    if (sampleRate <= 0 || sampleRate > kMaxPcmRate)
        throw CodecBoxError("Unsupported PCM sample rate " + std::to_string(sampleRate) + " Hz");
    if (channels <= 0 || channels > kMaxPcmChannels)
        throw CodecBoxError("Unsupported PCM channel count " + std::to_string(channels));
    // Setting the same format again while writing is allowed.
    if (m_writer && (sampleRate != m_pcmRate || channels != m_pcmChannels))
        throw CodecBoxError("The PCM format cannot change while a file is being written");
    m_pcmRate = sampleRate;
    m_pcmChannels = channels;
}

void CodecBox::LoadProfileFile(const std::string& path)
{
    // Read before any state changes, so a file that fails to load leaves the old list and
    // selection in place.
    std::vector<WmaProfile> loaded = ReadWmaProfileFile(path);
    // Keep the selection when the new file still has that number.
    const int selectedNumber = m_selected >= 0 ? m_profiles[size_t(m_selected)].number : -1;
    m_profiles = std::move(loaded);
    m_selected = -1;
    for (size_t i = 0; i < m_profiles.size(); ++i)
        if (m_profiles[i].number == selectedNumber)
            m_selected = int(i);
}

long CodecBox::GetSampleCount()
{
    AudioReader& r = OpenReader();
    // Rounded to the nearest sample; for example 2.5 s at 44100 Hz gives 110250.
    return long(r.DurationSeconds() * r.SampleRate() + 0.5);
}

long CodecBox::GetChannels() { return OpenReader().Channels(); }

// Rounded to the nearest millisecond; for example 2.5 s gives 2500.
long CodecBox::GetDurationMs() { return long(OpenReader().DurationSeconds() * 1000.0 + 0.5); }

long CodecBox::GetSampleRate() { return OpenReader().SampleRate(); }

bool CodecBox::IsOpen() { return m_reader || m_writer; }

size_t CodecBox::FindProfile(long number) const
{
    for (size_t i = 0; i < m_profiles.size(); ++i)
        if (m_profiles[i].number == number)
            return i;
    // The message says whether the list is empty or only lacks that number.
    throw CodecBoxError(m_profiles.empty() ? "No WMA profiles are loaded"
                                           : "There is no WMA profile " + std::to_string(number));
}

void CodecBox::SelectProfile(long number) { m_selected = int(FindProfile(number)); }

// FindProfile throws before the index is used, so an unknown number never reads past the list.
std::string CodecBox::ProfileDescription(long number) const { return m_profiles[FindProfile(number)].description; }

std::string CodecBox::GetProfileDescription()
{
    if (m_selected < 0)
        throw CodecBoxError("No WMA profile is selected");
    return m_profiles[size_t(m_selected)].description;
}
