#include "engine/Loudness.h"

#include <algorithm>
#include <cmath>
#include <mutex>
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

// libebur128 fills shared tables in every ebur128_init without a lock.
std::mutex& InitMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

TruePeakMeter::TruePeakMeter(int rate, unsigned channels)
    : m_channels(channels), m_factor(rate < 96000 ? 4 : rate < 192000 ? 2 : 1), m_peak(channels, 0.0f)
{
    // libebur128's filter: a sinc over 49 taps in a Hann window, split into
    // one phase per output sample.
    constexpr int kTaps = 49;
    m_taps = (kTaps + m_factor - 1) / m_factor;
    m_phase.assign(m_factor, std::vector<float>(m_taps, 0.0f));
    if (m_factor == 1) {
        m_phase[0][0] = 1.0f;
    } else {
        for (int j = 0; j < kTaps; ++j) {
            const double m = double(j) - double(kTaps - 1) / 2.0;
            double c = 1.0;
            if (std::fabs(m) > 1e-9)
                c = std::sin(m * M_PI / m_factor) / (m * M_PI / m_factor);
            c *= 0.5 * (1 - std::cos(2 * M_PI * j / (kTaps - 1)));
            m_phase[size_t(j) % m_factor][size_t(j) / m_factor] = float(c);
        }
    }
    for (const std::vector<float>& phase : m_phase) {
        float sum = 0;
        for (float c : phase)
            sum += std::fabs(c);
        m_reach = std::max(m_reach, sum);
    }
    m_tail.assign(size_t(m_taps) * channels, 0.0f);
}

void TruePeakMeter::Add(const int32_t* samples, size_t frames)
{
    constexpr float kScale = 1.0f / 2147483648.0f;
    constexpr size_t kChunk = 64; // frames computed together, or passed over together
    const size_t taps = m_taps;
    m_work.resize(taps + frames);
    float out[kChunk];
    for (unsigned c = 0; c < m_channels; ++c) {
        // The channel's samples after its tail: the output at frame i is made
        // of x[i + 1] ... x[taps + i].
        float* x = m_work.data();
        std::copy_n(m_tail.data() + c * taps, taps, x);
        for (size_t i = 0; i < frames; ++i)
            x[taps + i] = float(samples[i * m_channels + c]) * kScale;
        float peak = m_peak[c];
        for (size_t first = 0; first < frames; first += kChunk) {
            const size_t n = std::min(kChunk, frames - first);
            // An output is at most m_reach times the largest input it is made
            // of: a chunk whose inputs all stay under peak / m_reach cannot
            // raise the peak found so far.
            float loudest = 0;
            for (size_t k = first + 1; k <= first + n - 1 + taps; ++k)
                loudest = std::max(loudest, std::fabs(x[k]));
            if (loudest * m_reach <= peak)
                continue;
            for (const std::vector<float>& phase : m_phase) {
                std::fill_n(out, n, 0.0f);
                for (size_t t = 0; t < taps; ++t) {
                    const float coefficient = phase[t];
                    const float* in = x + taps + first - t;
                    for (size_t j = 0; j < n; ++j)
                        out[j] += coefficient * in[j];
                }
                for (size_t j = 0; j < n; ++j)
                    peak = std::max(peak, std::fabs(out[j]));
            }
        }
        m_peak[c] = peak;
        std::copy_n(x + frames, taps, m_tail.data() + c * taps);
    }
}

double TruePeakMeter::Peak() const
{
    float most = 0;
    for (float p : m_peak)
        most = std::max(most, p);
    return double(most);
}

struct LoudnessMeter::State {
    explicit State(ebur128_state* s) : st(s) {}
    ~State() { ebur128_destroy(&st); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* st;
};

LoudnessMeter::LoudnessMeter(int rate, int channels)
    : m_channels(unsigned(std::max(0, channels))), m_truePeak(rate, m_channels)
{
    // The histogram keeps a meter's memory fixed however long the source.
    // libebur128's own true peak costs four times its loudness: ours is
    // TruePeakMeter.
    ebur128_state* st = nullptr;
    if (rate > 0 && channels > 0) {
        std::lock_guard<std::mutex> lock(InitMutex());
        st = ebur128_init(m_channels, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    }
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
        m_truePeak.Add(m_partial.data(), 1);
        m_partial.clear();
    }
    const size_t frames = count / m_channels;
    if (frames > 0) {
        ebur128_add_frames_int(m_state->st, reinterpret_cast<const int*>(samples), frames);
        m_truePeak.Add(samples, frames);
    }
    m_partial.assign(samples + frames * m_channels, samples + count);
}

LoudnessValues LoudnessMeter::Result() const
{
    ebur128_state* st = m_state->st;
    return Values(&st, 1, m_truePeak.Peak());
}

LoudnessValues LoudnessMeter::Album(const std::vector<const LoudnessMeter*>& tracks)
{
    std::vector<ebur128_state*> states;
    double peak = 0;
    for (const LoudnessMeter* t : tracks)
        if (t) {
            states.push_back(t->m_state->st);
            peak = std::max(peak, t->m_truePeak.Peak());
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
