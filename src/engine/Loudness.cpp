#include "engine/Loudness.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <ebur128.h>

#include "base/Numbers.h"
#include "base/Strings.h"
#include "tags/TagBundle.h"

namespace {

constexpr double kR128Reference = -23.0;

bool IsGainField(const std::string& key)
{
    // Custom names arrive in upper case; the tag map's keys are upper case too.
    return key.rfind("REPLAYGAIN_", 0) == 0 || key.rfind("R128_", 0) == 0;
}

LoudnessValues Values(ebur128_state** states, size_t count, double peak)
{
    LoudnessValues v;
    v.peak = peak;
    double lufs = 0;
    if (count > 0 && ebur128_loudness_global_multiple(states, count, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) {
        v.lufs = lufs;
        v.measured = true;
    }
    return v;
}

double TruePeak(ebur128_state* st, unsigned channels)
{
    double most = 0;
    for (unsigned c = 0; c < channels; ++c) {
        double p = 0;
        if (ebur128_true_peak(st, c, &p) == EBUR128_SUCCESS)
            most = std::max(most, p);
    }
    return most;
}

} // namespace

struct LoudnessMeter::State {
    explicit State(ebur128_state* s) : st(s) {}
    ~State() { ebur128_destroy(&st); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* st;
};

LoudnessMeter::LoudnessMeter(int rate, int channels) : m_channels(unsigned(std::max(0, channels)))
{
    // The histogram keeps a meter's memory fixed however long the source.
    ebur128_state* st = nullptr;
    if (rate > 0 && channels > 0)
        st = ebur128_init(m_channels, static_cast<unsigned long>(rate),
                          EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
    if (!st)
        throw std::runtime_error(StrFormat("cannot measure loudness of %d channels at %d Hz", channels, rate));
    // Mono counts once, as BS.1770 has it and as other ReplayGain 2.0
    // scanners measure it.
    m_state = std::make_unique<State>(st);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const int32_t* samples, uint32_t count)
{
    static_assert(sizeof(int) == sizeof(int32_t));
    if (!m_partial.empty()) {
        while (count > 0 && m_partial.size() < m_channels) {
            m_partial.push_back(*samples++);
            --count;
        }
        if (m_partial.size() < m_channels)
            return;
        ebur128_add_frames_int(m_state->st, m_partial.data(), 1);
        m_partial.clear();
    }
    const size_t frames = count / m_channels;
    if (frames > 0)
        ebur128_add_frames_int(m_state->st, reinterpret_cast<const int*>(samples), frames);
    m_partial.assign(samples + frames * m_channels, samples + count);
}

LoudnessValues LoudnessMeter::Result() const
{
    ebur128_state* st = m_state->st;
    return Values(&st, 1, TruePeak(st, m_channels));
}

LoudnessValues LoudnessMeter::Album(const std::vector<const LoudnessMeter*>& tracks)
{
    std::vector<ebur128_state*> states;
    double peak = 0;
    for (const LoudnessMeter* t : tracks)
        if (t) {
            states.push_back(t->m_state->st);
            peak = std::max(peak, TruePeak(t->m_state->st, t->m_channels));
        }
    return Values(states.data(), states.size(), peak);
}

LoudnessValues LoudnessValues::Shifted(double db) const
{
    LoudnessValues v = *this;
    if (measured) {
        v.lufs += db;
        v.peak *= std::pow(10.0, db / 20.0);
    }
    return v;
}

double LoudnessValues::NormalizingGain() const
{
    if (!measured)
        return 0.0;
    const double gain = Gain();
    if (peak <= 0)
        return gain;
    return std::min(gain, kPeakCeiling - 20.0 * std::log10(peak));
}

// Tags are read everywhere: a point, never the desktop locale's comma.
std::string GainText(double db) { return FixedText(db, 2) + " dB"; }

std::string PeakText(double linear) { return FixedText(linear, 6); }

std::string R128Text(double lufs)
{
    const double q78 = std::round((kR128Reference - lufs) * 256.0);
    return StrFormat("%d", int(std::clamp(q78, -32768.0, 32767.0)));
}

void SetGainFields(TagBundle& bundle, GainStyle style, const LoudnessValues& track, const LoudnessValues* album)
{
    bundle.RemoveFields(IsGainField);
    const bool withAlbum = album && album->measured;
    if (!track.measured)
        return;
    if (style == GainStyle::R128) {
        bundle.Add("R128_TRACK_GAIN", R128Text(track.lufs));
        if (withAlbum)
            bundle.Add("R128_ALBUM_GAIN", R128Text(album->lufs));
        return;
    }
    bundle.Add("REPLAYGAIN_TRACK_GAIN", GainText(track.Gain()));
    bundle.Add("REPLAYGAIN_TRACK_PEAK", PeakText(track.peak));
    if (withAlbum) {
        bundle.Add("REPLAYGAIN_ALBUM_GAIN", GainText(album->Gain()));
        bundle.Add("REPLAYGAIN_ALBUM_PEAK", PeakText(album->peak));
    }
}
