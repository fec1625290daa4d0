#pragma once
// The resampling stage's chain of libsox effects.

#include <string>
#include <vector>

// The effects of a resampling chain in order, with the single numeric option
// of "channels" and "rate": input, [channels N], [rate HZ], output.
struct ResampleEffect {
    std::string name;
    int value;
    bool operator==(const ResampleEffect&) const = default;
};
std::vector<ResampleEffect> ResampleChainPlan(int sourceRate, int sourceChannels, int outputRate, int outputChannels);
