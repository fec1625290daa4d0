/*
 * Encodes interleaved 32-bit integer samples into an Ogg Vorbis file, written straight to the
 * run's output descriptor. OpenVorbisEncoder builds the encoder and calls Open, which sets up
 * libvorbis in VBR mode and writes and flushes the three header packets. Encode then feeds whole
 * frames and calls Drain, which turns finished blocks into packets and pages. Finish marks the end
 * of the stream, drains and flushes what is left, and closes the descriptor. m_open tells the
 * destructor which libvorbis state exists, and m_finished makes Finish run once.
 */
#include "engine/vorbis/VorbisEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ogg/ogg.h>
#include <stdexcept>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include "base/Strings.h"
#include "engine/ConvJob.h"
#include "engine/ConversionTask.h"
#include "engine/Formats.h"
#include "engine/Pipeline.h"

namespace {

// libvorbis straight, not through FFmpeg: FFmpeg's wrapper hands it 64
// samples at a time and costs a third more than the encoding itself.
class VorbisEncoder : public Encoder {
public:
    explicit VorbisEncoder(PipelineRun& run) : m_run(run), m_path(run.Task().m_outputPath) {}
    // The DSP, block and stream state are cleared only once Open got far enough to set m_open;
    // info and comment are set up at the top of Open.
    ~VorbisEncoder() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_open) {
            ogg_stream_clear(&m_os);
            vorbis_block_clear(&m_vb);
            vorbis_dsp_clear(&m_vd);
        }
        vorbis_comment_clear(&m_vc);
        vorbis_info_clear(&m_vi);
    }

    void Open()
    {
        const CConversionTask& t = m_run.Task();
        m_channels = std::max(1, t.m_outputChannels);
        vorbis_info_init(&m_vi);
        vorbis_comment_init(&m_vc);
        // The user quality -1..10 maps onto libvorbis's -0.1..1.0 scale; for example 5 gives 0.5,
        // and 14 is clamped to 10, giving 1.0.
        const float quality = float(std::clamp(t.m_encoder.vorbisQuality, -1, 10)) / 10.0f;
        if (vorbis_encode_init_vbr(&m_vi, m_channels, t.m_outputRate, quality) != 0)
            throw std::runtime_error(StrFormat("The Vorbis encoder does not take %d channels at %d Hz", m_channels,
                                               t.m_outputRate));
        vorbis_analysis_init(&m_vd, &m_vi);
        vorbis_block_init(&m_vd, &m_vb);
        // The same serial number for every file: equal inputs give equal bytes.
        ogg_stream_init(&m_os, 0x57617600);
        m_open = true;

        // m_open is already set, so a failure to get the descriptor still lets the destructor
        // clear the libvorbis state.
        m_fd = m_run.TakeOutputFd();
        if (m_fd < 0)
            throw std::runtime_error("Cannot create " + m_path + ": " + std::strerror(errno));
        ogg_packet id, comments, codebooks;
        vorbis_analysis_headerout(&m_vd, &m_vc, &id, &comments, &codebooks);
        ogg_stream_packetin(&m_os, &id);
        ogg_stream_packetin(&m_os, &comments);
        ogg_stream_packetin(&m_os, &codebooks);
        // The audio starts on a page of its own, as the format asks.
        ogg_page page;
        while (ogg_stream_flush(&m_os, &page) != 0)
            WritePage(page);
    }

    // Blocks of 4096 frames; for stereo that is 8192 interleaved samples.
    uint32_t BlockSamples() const override { return 4096u * uint32_t(m_channels); }
    int SampleBits() const override { return 32; }

    void Encode(const int32_t* samples, uint32_t count) override
    {
        // Only whole frames are encoded; for example 8192 stereo samples give 4096 frames per
        // channel.
        const int frames = int(count / uint32_t(m_channels));
        if (frames == 0)
            return;
        float** buffer = vorbis_analysis_buffer(&m_vd, frames);
        for (int c = 0; c < m_channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer[c][i] = float(samples[size_t(i) * size_t(m_channels) + size_t(c)]) * (1.0f / 2147483648.0f);
        vorbis_analysis_wrote(&m_vd, frames);
        Drain();
    }

    void Finish() override
    {
        if (m_finished || !m_open)
            return;
        m_finished = true;
        // Writing zero frames signals the end of the stream, so Drain's blockout loop also returns
        // the final, partial blocks.
        vorbis_analysis_wrote(&m_vd, 0);
        Drain();
        const int fd = m_fd;
        m_fd = -1;
        // A close error is reported only while the job is still running.
        if (::close(fd) != 0 && m_run.Job().Running())
            m_run.Fail("Output file write error");
    }

private:
    void Drain()
    {
        ogg_packet packet;
        ogg_page page;
        // Each finished block is analysed and handed to the bitrate manager; every packet that
        // comes out goes into the Ogg stream, and each page that fills is written at once.
        while (vorbis_analysis_blockout(&m_vd, &m_vb) == 1) {
            vorbis_analysis(&m_vb, nullptr);
            vorbis_bitrate_addblock(&m_vb);
            while (vorbis_bitrate_flushpacket(&m_vd, &packet)) {
                ogg_stream_packetin(&m_os, &packet);
                while (ogg_stream_pageout(&m_os, &page) != 0)
                    WritePage(page);
            }
        }
        // ogg_stream_pageout holds back a page that is not full; after the end of the stream,
        // flush forces that last page out.
        if (m_finished)
            while (ogg_stream_flush(&m_os, &page) != 0)
                WritePage(page);
    }

    void WritePage(const ogg_page& page)
    {
        // Writes the page header and then its body, each in full: an interrupted write is retried,
        // and a failed or zero-length write throws.
        for (const auto& [data, size] : {std::pair{page.header, page.header_len}, std::pair{page.body, page.body_len}}) {
            long done = 0;
            while (done < size) {
                const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw std::runtime_error("Output file write error: " + std::string(std::strerror(errno)));
                done += n;
            }
        }
    }

    PipelineRun& m_run;
    const std::string m_path;
    vorbis_info m_vi{};
    vorbis_comment m_vc{};
    vorbis_dsp_state m_vd{};
    vorbis_block m_vb{};
    ogg_stream_state m_os{};
    bool m_open = false;
    bool m_finished = false;
    int m_fd = -1;
    int m_channels = 2;
};

} // namespace

// If Open throws, the unique_ptr destroys the partly opened encoder and the exception reaches the
// caller.
std::unique_ptr<Encoder> OpenVorbisEncoder(PipelineRun& run)
{
    auto encoder = std::make_unique<VorbisEncoder>(run);
    encoder->Open();
    return encoder;
}
