#include "engine/CodecBox.h"

// Placeholder until the FFmpeg implementation lands: every operation fails.
struct CodecBox::Impl {
    std::vector<WmaProfile> profiles;
};

CodecBox::CodecBox() : d(std::make_unique<Impl>()) {}
CodecBox::~CodecBox() = default;

namespace {
[[noreturn]] void Unavailable() { throw CodecBoxError("WMA support is not available"); }
} // namespace

void CodecBox::OpenForReading(const std::string&) { Unavailable(); }
void CodecBox::Close() {}
void CodecBox::OpenForWriting(const std::string&) { Unavailable(); }
void CodecBox::WriteSamples(const int16_t*, size_t) { Unavailable(); }
void CodecBox::ReadSamples(long, std::vector<int16_t>&) { Unavailable(); }
void CodecBox::SetPcmFormat(long, long) {}
void CodecBox::LoadProfileFile(const std::string&) { Unavailable(); }
long CodecBox::GetSampleCount() { Unavailable(); }
long CodecBox::GetChannels() { Unavailable(); }
long CodecBox::GetDurationMs() { Unavailable(); }
long CodecBox::GetSampleRate() { Unavailable(); }
bool CodecBox::IsOpen() { return false; }
void CodecBox::SelectProfile(long) { Unavailable(); }
std::string CodecBox::GetProfileDescription() { Unavailable(); }
const std::vector<WmaProfile>& CodecBox::Profiles() const { return d->profiles; }
std::string FindProgramFile(const std::string&) { return ""; }
