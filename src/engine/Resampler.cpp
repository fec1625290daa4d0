// The resampling stage: a libsox effects chain from DecodedRing to EncoderRing
// that changes the channel count and then the sample rate.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sox.h>
#include <stdexcept>
#include <thread>

#include "base/Strings.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/Pipeline.h"
#include "engine/Resampler.h"

// The chain's two ends, with access to the file's run that owns the chain.
class ResampleChain {
public:
    static PipelineRun* RunOf(sox_effect_t* effp) { return *static_cast<PipelineRun**>(effp->priv); }

    // "input": hands libsox what the decoder left in DecodedRing.
    static int InputDrain(sox_effect_t* effp, sox_sample_t* obuf, size_t* osamp)
    {
        PipelineRun* run = RunOf(effp);
        ConvJob& job = run->m_job;
        SampleRing& ring = run->m_engine.DecodedRing;
        const size_t channels = effp->out_signal.channels ? effp->out_signal.channels : 1;
        const uint32_t want = uint32_t(*osamp - *osamp % channels);
        while (job.Running()) {
            // Read the decoder's flag before the ring: once it has ended,
            // everything it wrote is visible.
            const bool decoderEnded = !run->m_decoderActive;
            if (ring.Available() >= want || decoderEnded) {
                const uint32_t n = ring.Read(obuf, want);
                *osamp = n;
                return n ? SOX_SUCCESS : SOX_EOF;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        *osamp = 0;
        return SOX_EOF;
    }

    // "output": hands whatever reaches the end of the chain to EncoderRing.
    static int OutputFlow(sox_effect_t* effp, const sox_sample_t* ibuf, sox_sample_t*, size_t* isamp, size_t* osamp)
    {
        PipelineRun* run = RunOf(effp);
        ConvJob& job = run->m_job;
        SampleRing& ring = run->m_engine.EncoderRing;
        const uint32_t count = uint32_t(*isamp);
        while (job.Running()) {
            if (ring.FreeSpace() >= count) {
                if (ring.Write(ibuf, count) < count)
                    return SOX_EOF;
                *osamp = 0;
                return SOX_SUCCESS;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return SOX_EOF;
    }
};

namespace {

sox_effect_handler_t InputHandler()
{
    sox_effect_handler_t h{};
    h.name = "input";
    h.flags = SOX_EFF_MCHAN;
    h.drain = ResampleChain::InputDrain;
    h.priv_size = sizeof(PipelineRun*);
    return h;
}

sox_effect_handler_t OutputHandler()
{
    sox_effect_handler_t h{};
    h.name = "output";
    h.flags = SOX_EFF_MCHAN;
    h.flow = ResampleChain::OutputFlow;
    h.priv_size = sizeof(PipelineRun*);
    return h;
}

const sox_effect_handler_t kInputHandler = InputHandler();
const sox_effect_handler_t kOutputHandler = OutputHandler();

// Owns an effect until libsox has taken it into the chain: libsox copies the
// effect but keeps its private data, so after a successful add only the shell
// is freed. An effect that never made it in goes with its private data
// (sox_delete_effect frees that only for effects in a chain).
class EffectHolder {
public:
    EffectHolder(const sox_effect_handler_t* handler, const char* name)
        : effect(handler ? sox_create_effect(handler) : nullptr), m_name(name)
    {
        if (!effect)
            throw std::runtime_error(std::string("libsox has no \"") + name + "\" effect");
    }
    ~EffectHolder()
    {
        if (!m_added)
            std::free(effect->priv);
        std::free(effect);
    }
    EffectHolder(const EffectHolder&) = delete;
    EffectHolder& operator=(const EffectHolder&) = delete;

    void AddTo(sox_effects_chain_t* chain, sox_signalinfo_t* current, const sox_signalinfo_t* out)
    {
        if (sox_add_effect(chain, effect, current, out) != SOX_SUCCESS)
            throw std::runtime_error(std::string("libsox refused the \"") + m_name + "\" effect");
        m_added = true;
    }

    sox_effect_t* effect;

private:
    const char* m_name;
    bool m_added = false;
};

void AddNumericEffect(sox_effects_chain_t* chain, const char* name, int value, sox_signalinfo_t* current,
                      const sox_signalinfo_t* out)
{
    EffectHolder e(sox_find_effect(name), name);
    char option[16];
    std::snprintf(option, sizeof option, "%d", value);
    char* argv[] = {option};
    if (sox_effect_options(e.effect, 1, argv) != SOX_SUCCESS)
        throw std::runtime_error(std::string("libsox refused ") + option + " for the \"" + name + "\" effect");
    e.AddTo(chain, current, out);
}

// libsox fills its table of effects on first use without a lock (a race of
// two first uses overruns a buffer): chains are set up and taken down one
// at a time, however many files are resampled at once.
std::mutex& SoxChainMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct ChainDelete {
    void operator()(sox_effects_chain_t* chain) const
    {
        std::lock_guard<std::mutex> lock(SoxChainMutex());
        sox_delete_effects_chain(chain);
    }
};
using ChainPtr = std::unique_ptr<sox_effects_chain_t, ChainDelete>;

} // namespace

std::vector<ResampleEffect> ResampleChainPlan(int sourceRate, int sourceChannels, int outputRate, int outputChannels)
{
    // Channels change before the rate, so the rate effect works on fewer
    // channels when mixing down.
    std::vector<ResampleEffect> plan = {{"input", 0}};
    if (outputChannels != sourceChannels)
        plan.push_back({"channels", outputChannels});
    if (outputRate != sourceRate)
        plan.push_back({"rate", outputRate});
    plan.push_back({"output", 0});
    return plan;
}

bool PipelineRun::ResampleStage()
{
    m_resamplerActive = true;
    try {
        sox_encodinginfo_t encoding{};
        encoding.encoding = SOX_ENCODING_SIGN2;
        encoding.bits_per_sample = 32;
        encoding.compression = 0;
        encoding.reverse_bytes = sox_option_no;
        encoding.reverse_nibbles = sox_option_no;
        encoding.reverse_bits = sox_option_no;
        encoding.opposite_endian = sox_false;

        sox_signalinfo_t current{};
        current.rate = double(unsigned(m_task.m_sourceRate));
        current.channels = unsigned(m_task.m_sourceChannels);
        current.precision = 32;
        current.length = SOX_UNKNOWN_LEN;
        current.mult = nullptr;
        const sox_signalinfo_t requested = current;

        ChainPtr owner;
        {
            std::lock_guard<std::mutex> lock(SoxChainMutex());
            owner.reset(sox_create_effects_chain(&encoding, &encoding));
            if (!owner)
                throw std::runtime_error("libsox made no effects chain");
            sox_effects_chain_t* chain = owner.get();

            PipelineRun* self = this;
            for (const ResampleEffect& step : ResampleChainPlan(m_task.m_sourceRate, m_task.m_sourceChannels,
                                                                m_task.m_outputRate, m_task.m_outputChannels)) {
                if (step.name == "input" || step.name == "output") {
                    const bool input = step.name == "input";
                    EffectHolder e(input ? &kInputHandler : &kOutputHandler, input ? "input" : "output");
                    *static_cast<PipelineRun**>(e.effect->priv) = self;
                    e.AddTo(chain, &current, input ? &current : &requested);
                } else {
                    AddNumericEffect(chain, step.name.c_str(), step.value, &current, &requested);
                }
            }
        }

        StartEncoderThread();
        sox_flow_effects(owner.get(), nullptr, nullptr);
        owner.reset();
        m_resamplerActive = false;
        return true;
    } catch (const std::exception& e) {
        Fail("An error occurred while processing audio data");
        // The line above is the one people and scripts know; the cause follows it.
        m_job.PostLog(StrFormat("The resampler said: %s.", e.what()), LogStatus::Warning);
    } catch (...) {
        Fail("An error occurred while processing audio data");
    }
    m_resamplerActive = false;
    return false;
}
