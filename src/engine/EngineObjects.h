#pragma once
// The process-wide objects of the conversion engine, created once at start-up
// and alive until exit: the two sample rings, the decoder's mpg123 handle and
// the two instances of the WMA component.

#include "engine/RingBuffer.h"
#include "engine/wma/CodecBox.h"

typedef struct mpg123_handle_struct mpg123_handle;

// mpg123 and libsox each need one process-wide set-up before first use;
// safe to call more than once.
void InitAudioLibraries();
// At exit, after the last conversion.
void ShutdownAudioLibraries();

struct EngineObjects {
    EngineObjects();
    ~EngineObjects();
    EngineObjects(const EngineObjects&) = delete;
    EngineObjects& operator=(const EngineObjects&) = delete;

    SampleRing DecodedRing{kSampleRingSize};
    SampleRing EncoderRing{kSampleRingSize};
    mpg123_handle* DecoderMp3Handle = nullptr;
    CodecBox WmaReader; // decoding WMA sources (and reading their properties for the list)
    CodecBox WmaWriter; // encoding WMA outputs with the selected profile
};

// An mpg123 handle that prints nothing on its own; null on failure.
mpg123_handle* NewQuietMp3Handle();
