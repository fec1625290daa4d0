#pragma once
// What reading files for the list needs: the formats' own objects for
// reading (their library handles) and where a message box goes. Used by one
// loading thread at a time.

#include "engine/FormatStates.h"

class Platform;

class ProbeContext {
public:
    explicit ProbeContext(Platform& p) : platform(p) {}
    ProbeContext(const ProbeContext&) = delete;
    ProbeContext& operator=(const ProbeContext&) = delete;

    FormatStates formats;
    Platform& platform;
};
