#include "platform/decode/decoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "common/frame_rate.hpp"
#include "common/read_file.hpp"
#include "common/system_error.hpp"

namespace platform::decode {

namespace {

constexpr int io_buffer_bytes = 64 * 1024;
// A seek starts decoding this far before its target, so that the decoder has settled (overlap,
// bit reservoir) and a demuxer that lands a little late still lands before the target.
constexpr double seek_preroll_seconds = 0.5;
// A sampler's file is held whole at the engine's rate: at most an hour of it, so that a small file
// claiming a rate of a few hertz cannot ask for gigabytes once resampled.
constexpr std::uint64_t max_mono_seconds = 3600;
// The highest sample rate a file may have.
constexpr int max_sample_rate = 768000;
// Consecutive undecodable packets after which the stream counts as ended.
constexpr int max_bad_packets = 1000;
// Frames without a timestamp after a seek that are dropped before the stream is taken to have
// none at all.
constexpr int max_unplaced_frames = 200;

// The most FFmpeg may allocate at once. No audio packet or tag comes near it, but a corrupt header
// can claim gigabytes (an ID3 frame's uncompressed size) and FFmpeg would allocate them.
constexpr std::size_t max_ffmpeg_allocation = std::size_t{128} << 20;

void set_up_ffmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(max_ffmpeg_allocation);
    });
}

int read_file(void* opaque, std::uint8_t* buffer, int size) {
    auto* file = static_cast<std::FILE*>(opaque);
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), file);
    if (got > 0) return static_cast<int>(got);
    return std::ferror(file) ? AVERROR(EIO) : AVERROR_EOF;
}

std::int64_t seek_file(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        const off_t here = ftello(file);
        if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return AVERROR(EIO);
        const off_t size = ftello(file);
        fseeko(file, here, SEEK_SET);
        return size;
    }
    if (fseeko(file, static_cast<off_t>(offset), whence) != 0) return AVERROR(EIO);
    return ftello(file);
}

// A file's content must not make the demuxer open other files or addresses (playlists,
// references): only the file itself is read.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// FFmpeg reads the format tag of a big-endian WAV (RIFX) but hands its samples to the
// little-endian PCM decoders, which turns a tone into full-scale noise: such samples go to the
// big-endian decoder of the same layout instead.
AVCodecID played_codec(AVCodecID id, bool big_endian_wav) {
    if (!big_endian_wav) return id;
    switch (id) {
        case AV_CODEC_ID_PCM_S16LE:
            return AV_CODEC_ID_PCM_S16BE;
        case AV_CODEC_ID_PCM_S24LE:
            return AV_CODEC_ID_PCM_S24BE;
        case AV_CODEC_ID_PCM_S32LE:
            return AV_CODEC_ID_PCM_S32BE;
        case AV_CODEC_ID_PCM_F32LE:
            return AV_CODEC_ID_PCM_F32BE;
        case AV_CODEC_ID_PCM_F64LE:
            return AV_CODEC_ID_PCM_F64BE;
        default:
            return id;
    }
}

// Whether the file is a big-endian WAV; leaves the file at its start.
bool is_rifx(std::FILE* file) {
    char magic[4] = {};
    const bool rifx = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "RIFX", 4) == 0;
    std::rewind(file);
    return rifx;
}

std::int64_t samples_at(common::Duration position, unsigned rate) {
    const __int128 ns = position.count() < 0 ? 0 : position.count();
    return static_cast<std::int64_t>((ns * rate + 500'000'000) / 1'000'000'000);
}

}  // namespace

struct Decoder::Impl {
    std::FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVStream* stream = nullptr;
    int stream_index = -1;
    bool rifx = false;
    unsigned channels = 0;
    unsigned rate = 0;
    AVChannelLayout out_layout{};
    // What swr is set up to convert from.
    AVSampleFormat swr_format = AV_SAMPLE_FMT_NONE;
    int swr_rate = 0;
    AVChannelLayout swr_layout{};
    std::optional<common::Duration> total;
    Tags tags;

    std::vector<float> pending;  // converted samples of the last frame
    std::size_t pending_at = 0;
    bool demux_done = false;
    bool decode_done = false;
    // Timestamp (stream time base) of the first sample the file plays: time zero.
    std::optional<std::int64_t> origin_pts;
    std::int64_t next_sample = 0;             // index of the sample after `pending`
    std::int64_t frame_start = 0;             // index of the first sample of the last frame
    std::optional<std::int64_t> drop_before;  // after a seek: samples before it are dropped
    // False after a seek until a frame with a timestamp tells where the demuxer landed.
    bool placed = true;
    int unplaced_frames = 0;

    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        av_channel_layout_uninit(&out_layout);
        av_channel_layout_uninit(&swr_layout);
        if (file != nullptr) std::fclose(file);
    }

    // Sets swr up for the current frame when its format differs from the last one.
    // Opens the demuxer over the file from its start (again).
    std::expected<void, common::TextError> open_demuxer() {
        using common::TextError;
        avformat_close_input(&format);  // custom I/O: leaves `io` open
        if (avio_seek(io, 0, SEEK_SET) < 0)
            return std::unexpected(TextError("could not read file"));
        format = avformat_alloc_context();
        if (format == nullptr) return std::unexpected(TextError("out of memory"));
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->io_open = &refuse_nested_open;
        // No name: the format is recognised from the content alone.
        if (const int opened = avformat_open_input(&format, "", nullptr, nullptr); opened < 0) {
            format = nullptr;  // freed by FFmpeg
            if (opened == AVERROR(EIO)) return std::unexpected(TextError("could not read file"));
            // Recognised, but a variant FFmpeg cannot read (a big-endian extensible WAV).
            if (opened == AVERROR_PATCHWELCOME)
                return std::unexpected(TextError("unsupported audio format"));
            return std::unexpected(TextError("not an audio file"));
        }
        if (avformat_find_stream_info(format, nullptr) < 0)
            return std::unexpected(TextError("not an audio file"));
        if (stream_index >= 0) {
            // Reopened for a seek: the same file must show the same stream.
            if (stream_index >= static_cast<int>(format->nb_streams) ||
                played_codec(format->streams[stream_index]->codecpar->codec_id, rifx) !=
                    codec->codec_id)
                return std::unexpected(TextError("could not read file"));
            select_stream(stream_index);
        }
        return {};
    }

    void select_stream(int index) {
        stream_index = index;
        stream = format->streams[index];
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
    }

    bool prepare_converter() {
        const AVChannelLayout& in_layout =
            frame->ch_layout.nb_channels > 0 ? frame->ch_layout : codec->ch_layout;
        const auto in_format = static_cast<AVSampleFormat>(frame->format);
        const int in_rate = frame->sample_rate > 0 ? frame->sample_rate : codec->sample_rate;
        if (swr != nullptr && in_format == swr_format && in_rate == swr_rate &&
            av_channel_layout_compare(&in_layout, &swr_layout) == 0)
            return true;
        swr_free(&swr);
        AVChannelLayout layout{};
        if (in_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, in_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &in_layout);
        const int made =
            swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_FLT, static_cast<int>(rate),
                                &layout, in_format, in_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (made < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            return false;
        }
        swr_format = in_format;
        swr_rate = in_rate;
        av_channel_layout_uninit(&swr_layout);
        av_channel_layout_copy(&swr_layout, &in_layout);
        return true;
    }

    // Converts the decoded frame into `pending`, dropping what lies before a seek target.
    void take_frame() {
        pending.clear();
        pending_at = 0;
        std::int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        if (!origin_pts) origin_pts = pts != AV_NOPTS_VALUE ? pts : 0;
        if (pts != AV_NOPTS_VALUE) {
            frame_start = av_rescale_q_rnd(pts - *origin_pts, stream->time_base,
                                           AVRational{1, static_cast<int>(rate)},
                                           static_cast<AVRounding>(AV_ROUND_NEAR_INF));
            placed = true;
        } else if (placed || ++unplaced_frames > max_unplaced_frames) {
            // Counting on from the last placed frame (or, for a stream without any
            // timestamps, from where the seek asked to land).
            frame_start = next_sample;
            placed = true;
        } else {
            // Somewhere before the target (Ogg lands up to a second early): where exactly
            // is unknown, so it cannot be played.
            return;
        }
        if (!prepare_converter()) return;
        const int capacity = swr_get_out_samples(swr, frame->nb_samples);
        if (capacity <= 0) return;
        pending.resize(static_cast<std::size_t>(capacity) * channels);
        auto* out = reinterpret_cast<std::uint8_t*>(pending.data());
        const int got =
            swr_convert(swr, &out, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        pending.resize(got > 0 ? static_cast<std::size_t>(got) * channels : 0);
        const auto frames = static_cast<std::int64_t>(pending.size() / channels);
        next_sample = frame_start + frames;
        if (drop_before) {
            const std::int64_t drop =
                std::clamp<std::int64_t>(*drop_before - frame_start, 0, frames);
            pending_at = static_cast<std::size_t>(drop) * channels;
            if (next_sample >= *drop_before) drop_before.reset();
        }
    }

    // Decodes the next frame into `pending`; false at the end of the stream.
    bool next_frame() {
        int bad = 0;
        while (!decode_done) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                take_frame();
                av_frame_unref(frame);
                return true;
            }
            if (received == AVERROR_EOF) {
                decode_done = true;
                break;
            }
            if (received != AVERROR(EAGAIN) && ++bad > max_bad_packets) {
                decode_done = true;
                break;
            }
            if (demux_done) {
                // The drain packet was refused: nothing more will come.
                if (received == AVERROR(EAGAIN)) decode_done = true;
                continue;
            }
            if (av_read_frame(format, packet) < 0) {
                demux_done = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream_index) {
                if (avcodec_send_packet(codec, packet) < 0 && ++bad > max_bad_packets)
                    decode_done = true;
            }
            av_packet_unref(packet);
        }
        return false;
    }

    std::size_t fill(std::span<float> out) {
        const std::size_t want = out.size() - out.size() % channels;
        std::size_t done = 0;
        while (done < want) {
            if (pending_at < pending.size()) {
                const std::size_t n = std::min(want - done, pending.size() - pending_at);
                std::copy_n(pending.data() + pending_at, n, out.data() + done);
                pending_at += n;
                done += n;
                continue;
            }
            if (!next_frame()) break;
        }
        return done;
    }

    void restart_decoding() {
        avcodec_flush_buffers(codec);
        swr_free(&swr);  // set up again for the next frame: no tail of the old position
        pending.clear();
        pending_at = 0;
        demux_done = false;
        decode_done = false;
    }

    std::expected<void, common::TextError> seek(common::Duration position) {
        const std::int64_t target = samples_at(position, rate);
        const AVRational sample_base{1, static_cast<int>(rate)};
        const std::int64_t origin = origin_pts.value_or(0);
        const auto first_preroll = static_cast<std::int64_t>(seek_preroll_seconds * rate);
        // The pre-roll may reach before time zero: a file's first packets can be priming that
        // the decoder needs (AAC) although they play nothing.
        // FFmpeg's Ogg demuxer keeps timestamp state across seeks: after reading or seeking
        // further into the file, a seek back hands out packets whose timestamps are off by
        // whole packets. A freshly opened demuxer seeks exactly, so every seek starts from one.
        if (auto reopened = open_demuxer(); !reopened) {
            decode_done = demux_done = true;  // nothing sensible left to play
            return std::unexpected(common::TextError("the file cannot seek"));
        }
        for (std::int64_t preroll = first_preroll;; preroll *= 4) {
            const std::int64_t start = target - preroll;
            const std::int64_t timestamp =
                origin + av_rescale_q(start, sample_base, stream->time_base);
            // Some demuxers refuse a time before their first packet: then the nearest one.
            if (av_seek_frame(format, stream_index, timestamp, AVSEEK_FLAG_BACKWARD) < 0 &&
                avformat_seek_file(format, stream_index, INT64_MIN, timestamp, INT64_MAX, 0) < 0)
                return std::unexpected(common::TextError("the file cannot seek"));
            restart_decoding();
            drop_before = target;
            next_sample = start;
            placed = false;
            unplaced_frames = 0;
            do {
                if (!next_frame()) return {};  // at or beyond the end
            } while (!placed);
            // Landed after the target: go back further, unless that already asked for a time
            // before the start of the file.
            if (frame_start <= target || start < -first_preroll) return {};
        }
    }
};

namespace {

// Containers keep tags for the whole file (ID3, FLAC) or for the stream (Ogg): the file's first.
std::optional<std::string> tag(const AVFormatContext* format, const AVStream* stream,
                               const char* key) {
    for (const AVDictionary* tags : {format->metadata, stream->metadata}) {
        const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
        if (entry != nullptr && entry->value != nullptr && *entry->value != '\0')
            return std::string(entry->value);
    }
    return std::nullopt;
}

Tags read_tags(const AVFormatContext* format, const AVStream* stream) {
    return Tags{tag(format, stream, "title"), tag(format, stream, "artist")};
}

}  // namespace

Decoder::Decoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

const Tags& Decoder::tags() const {
    return impl_->tags;
}
Decoder::~Decoder() = default;

std::expected<std::unique_ptr<Decoder>, common::TextError> Decoder::try_create(
    const std::filesystem::path& path) {
    set_up_ffmpeg();
    using common::TextError;
    // FFmpeg would open a FIFO blocking and read a device forever: only a regular file is handed
    // to it.
    auto fd = common::open_regular_file(path);
    if (!fd) return std::unexpected(TextError(fd.error().message()));
    auto impl = std::make_unique<Impl>();
    impl->file = ::fdopen(*fd, "rb");
    if (impl->file == nullptr) {
        const int code = errno;
        ::close(*fd);
        return std::unexpected(TextError(common::system_error_text(code)));
    }
    impl->rifx = is_rifx(impl->file);

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(io_buffer_bytes));
    if (buffer == nullptr) return std::unexpected(TextError("out of memory"));
    impl->io =
        avio_alloc_context(buffer, io_buffer_bytes, 0, impl->file, &read_file, nullptr, &seek_file);
    if (impl->io == nullptr) {
        av_free(buffer);
        return std::unexpected(TextError("out of memory"));
    }
    if (auto opened = impl->open_demuxer(); !opened) return std::unexpected(opened.error());

    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index == AVERROR_DECODER_NOT_FOUND)
        return std::unexpected(TextError("unsupported audio codec"));
    if (index < 0 || codec == nullptr) return std::unexpected(TextError("no audio stream"));
    impl->select_stream(index);
    impl->tags = read_tags(impl->format, impl->stream);
    const AVCodecID played = played_codec(impl->stream->codecpar->codec_id, impl->rifx);
    if (played != codec->id) codec = avcodec_find_decoder(played);
    if (codec == nullptr) return std::unexpected(TextError("unsupported audio codec"));

    impl->codec = avcodec_alloc_context3(codec);
    if (impl->codec == nullptr) return std::unexpected(TextError("out of memory"));
    if (avcodec_parameters_to_context(impl->codec, impl->stream->codecpar) < 0)
        return std::unexpected(TextError("unsupported audio codec"));
    impl->codec->codec_id = codec->id;
    impl->codec->pkt_timebase = impl->stream->time_base;
    if (avcodec_open2(impl->codec, codec, nullptr) < 0)
        return std::unexpected(TextError("could not open the audio decoder"));
    const int channels = impl->codec->ch_layout.nb_channels;
    const int rate = impl->codec->sample_rate;
    if (channels <= 0 || rate <= 0) return std::unexpected(TextError("unsupported audio format"));
    // Beyond what any recording uses; resampling a rate of millions would take gigabytes of
    // filter tables.
    if (rate > max_sample_rate) return std::unexpected(TextError("unsupported sample rate"));
    impl->channels = static_cast<unsigned>(channels);
    impl->rate = static_cast<unsigned>(rate);
    if (impl->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&impl->out_layout, channels);
    else
        av_channel_layout_copy(&impl->out_layout, &impl->codec->ch_layout);

    if (impl->stream->duration != AV_NOPTS_VALUE && impl->stream->duration > 0) {
        impl->total = common::from_seconds(static_cast<double>(impl->stream->duration) *
                                           av_q2d(impl->stream->time_base));
    } else if (impl->format->duration != AV_NOPTS_VALUE && impl->format->duration > 0) {
        impl->total =
            common::from_seconds(static_cast<double>(impl->format->duration) / AV_TIME_BASE);
    }

    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (impl->packet == nullptr || impl->frame == nullptr)
        return std::unexpected(TextError("out of memory"));
    // The first frame fixes time zero for seeking (its timestamp is not always 0).
    impl->next_frame();
    return std::unique_ptr<Decoder>(new Decoder(std::move(impl)));
}

unsigned Decoder::channels() const {
    return impl_->channels;
}
unsigned Decoder::sample_rate() const {
    return impl_->rate;
}
std::size_t Decoder::fill(std::span<float> out) {
    return impl_->fill(out);
}
std::optional<common::Duration> Decoder::total_duration() const {
    return impl_->total;
}
std::expected<void, common::TextError> Decoder::try_seek(common::Duration position) {
    return impl_->seek(position);
}

std::expected<std::vector<float>, common::TextError> decode_mono(
    const std::filesystem::path& path) {
    auto decoder = Decoder::try_create(path);
    if (!decoder) return std::unexpected(decoder.error());
    const unsigned channels = (*decoder)->channels();
    const unsigned rate = (*decoder)->sample_rate();

    std::vector<float> mono;
    std::vector<float> block(4096 * channels);
    const std::uint64_t max_frames = max_mono_seconds * rate;
    for (;;) {
        if (mono.size() > max_frames)
            return std::unexpected(common::TextError("longer than an hour"));
        const std::size_t got = (*decoder)->fill(block);
        for (std::size_t f = 0; f < got / channels; ++f) {
            float sum = 0.0f;
            for (unsigned c = 0; c < channels; ++c) sum += block[f * channels + c];
            mono.push_back(sum / static_cast<float>(channels));
        }
        if (got < block.size()) break;
    }
    if (mono.size() > max_frames) return std::unexpected(common::TextError("longer than an hour"));
    if (rate == common::frame_rate || mono.empty()) return mono;

    SwrContext* swr = nullptr;
    AVChannelLayout layout = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, common::frame_rate, &layout,
                            AV_SAMPLE_FMT_FLT, static_cast<int>(rate), 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return std::unexpected(common::TextError("could not convert the sample rate"));
    }
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(av_rescale_rnd(static_cast<std::int64_t>(mono.size()),
                                                        common::frame_rate, rate, AV_ROUND_UP)));
    std::vector<float> piece;
    constexpr std::size_t piece_samples = 1 << 16;
    // In pieces (swr counts in int); the last call, without input, drains the resampler.
    for (std::size_t at = 0;; at += piece_samples) {
        const std::size_t n = at < mono.size() ? std::min(piece_samples, mono.size() - at) : 0;
        piece.resize(static_cast<std::size_t>(swr_get_out_samples(swr, static_cast<int>(n))) + 16);
        auto* out_ptr = reinterpret_cast<std::uint8_t*>(piece.data());
        const auto* in_ptr = reinterpret_cast<const std::uint8_t*>(mono.data() + at);
        const int got = swr_convert(swr, &out_ptr, static_cast<int>(piece.size()),
                                    n > 0 ? &in_ptr : nullptr, static_cast<int>(n));
        if (got > 0) out.insert(out.end(), piece.begin(), piece.begin() + got);
        if (n == 0) break;
    }
    swr_free(&swr);
    return out;
}

}  // namespace platform::decode
