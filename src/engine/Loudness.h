#pragma once
// Loudness by EBU R128 / ITU-R BS.1770 (libebur128), measured on the samples
// a conversion decodes anyway, and the gain tags made of it: ReplayGain 2.0
// (reference -18 LUFS) and, for Opus, R128 gains in Q7.8 (reference -23 LUFS).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TagBundle;

// What is measured: off, each file, or each file and its album.
enum class LoudnessTags : int { Off = 0, Track = 1, Album = 2 };

// Integrated loudness and true peak of a track or an album.
struct LoudnessValues {
    double lufs = 0;       // integrated loudness, LUFS
    double peak = 0;       // true peak, linear (1.0 = full scale), measured or not
    bool measured = false; // the loudness: false for silence or less than 0.4 s of audio
    // ReplayGain 2.0 gain, dB.
    double Gain() const { return kReplayGainReference - lufs; }
    // The same audio scaled by `db`.
    LoudnessValues Shifted(double db) const;
    // The gain that brings it to its ReplayGain level, lowered so that its
    // true peak stays at kPeakCeiling; 0 when not measured.
    double NormalizingGain() const;
    static constexpr double kPeakCeiling = -1.0; // dBTP
    static constexpr double kReplayGainReference = -18.0;
};

// The true peak of interleaved samples, by the interpolation libebur128
// uses (a 49-tap windowed sinc, 4 times below 96 kHz, twice below 192 kHz,
// the samples themselves above), computed in chunks and only for chunks whose
// samples could raise the peak found so far: the same value at a fraction of
// the cost.
class TruePeakMeter {
public:
    TruePeakMeter(int rate, unsigned channels);
    // Whole frames of full-scale 32-bit samples.
    void Add(const int32_t* samples, size_t frames);
    double Peak() const; // linear, the highest of every channel

private:
    unsigned m_channels;
    unsigned m_factor;                       // output samples per input sample
    unsigned m_taps;                         // of each phase
    std::vector<std::vector<float>> m_phase; // coefficient of x[n - t], per phase
    float m_reach = 1;                       // the most one output exceeds its inputs' largest
    std::vector<float> m_peak;               // per channel
    std::vector<float> m_tail;               // each channel's last m_taps samples
    std::vector<float> m_work;
};

// One source's meter, fed the decoded samples in order.
class LoudnessMeter {
public:
    // Throws std::runtime_error when libebur128 cannot measure that layout.
    LoudnessMeter(int rate, int channels);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Interleaved full-scale 32-bit samples, `count` of all channels; a part
    // frame is kept for the next call.
    void Add(const int32_t* samples, uint32_t count);
    LoudnessValues Result() const;

    // Several meters as one album: loudness of all their blocks together, the
    // highest peak. Null entries are passed over.
    static LoudnessValues Album(const std::vector<const LoudnessMeter*>& tracks);

private:
    struct State; // libebur128's, freed with the meter
    std::unique_ptr<State> m_state;
    unsigned m_channels;
    TruePeakMeter m_truePeak;
    std::vector<int32_t> m_partial; // samples of a frame not yet whole
};

// "-6.52 dB" and "0.988831", as ReplayGain scanners write them.
std::string GainText(double db);
std::string PeakText(double linear);
// An Opus R128 gain: Q7.8 dB to reach -23 LUFS, within 16 bits.
std::string R128Text(double lufs);

// How an output's tag carries gains.
enum class GainStyle { ReplayGain, R128 };

// Replaces every gain field of `bundle` (ReplayGain and R128, the source's
// own included) with the measured ones; an album not given or not measured
// leaves the album fields out.
void SetGainFields(TagBundle& bundle, GainStyle style, const LoudnessValues& track, const LoudnessValues* album);
