#pragma once
// One conversion engine: the two sample rings of a file's pipeline and what
// each format keeps from file to file. The front end's engine lives from
// start-up to exit; a batch makes more for its further workers.

#include <memory>

#include "engine/FormatStates.h"
#include "engine/RingBuffer.h"

typedef struct mpg123_handle_struct mpg123_handle;

// mpg123 and libsox each need one process-wide set-up before first use.
// A call sets them up unless they are; every call returns mpg123's answer
// to the set-up (MPG123_OK or its error code).
int InitAudioLibraries();

// A front end's hold on the audio libraries: set up when it is made (if they
// are not yet), shut down when the last one goes, which must be after the
// last conversion, so it is made before any engine or batch.
class AudioLibraries {
public:
    AudioLibraries();
    ~AudioLibraries();
    AudioLibraries(const AudioLibraries&) = delete;
    AudioLibraries& operator=(const AudioLibraries&) = delete;

    int Mpg123Status() const { return m_mpg123Status; }

private:
    int m_mpg123Status = 0;
};

struct EngineObjects {
    // Sets up the audio libraries the pipeline uses, once per process.
    EngineObjects() { InitAudioLibraries(); }
    EngineObjects(const EngineObjects&) = delete;
    EngineObjects& operator=(const EngineObjects&) = delete;

    SampleRing DecodedRing{kSampleRingSize};
    SampleRing EncoderRing{kSampleRingSize};
    // The formats' own objects (the mpg123 decoder, the WMA component).
    FormatStates formats;
};

struct Mpg123Delete {
    void operator()(mpg123_handle* h) const;
};
using Mp3HandlePtr = std::unique_ptr<mpg123_handle, Mpg123Delete>;

// An mpg123 handle that prints nothing on its own; null on failure.
Mp3HandlePtr NewQuietMp3Handle();
