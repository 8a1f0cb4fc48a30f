/*
 * Renders a layer block by block through two cursors over start-ordered notes and phrases: `admit`
 * moves what starts before the block's end into the sounding lists, `mix` adds the notes, the
 * phrases follow, and the effect chain runs over the sum. What has ended leaves the lists, and
 * `position_` moves on last. Checkpoints save that state, except for the cursors, which `restore`
 * works out from the position. `skip_to` picks the cheapest way to a frame: a checkpoint, a
 * rewind, running voices alone, or rendering frames and dropping them.
 */
#include "engine/track/player/layer_stream.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/frame_rate.hpp"
#include "engine/track/player/stereo_mix.hpp"

namespace track::player {
namespace {

// Mono samples pulled from a voice or sampler note at a time.
constexpr std::size_t chunk = 256;
// Frames rendered at a time when frames are rendered only to be dropped.
constexpr std::size_t skip_block = 4096;

// Indices 0 .. count - 1 ordered by their first frame, ties in index order.
template <class StartOf>
std::vector<std::size_t> by_start(std::size_t count, StartOf start_of) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    // Stability is what keeps ties in index order: starts 500, 0, 500 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return start_of(a) < start_of(b); });
    return order;
}

// Runs a voice `frames` frames on without using its samples.
void run_voice(synth::Voice& voice, std::uint64_t frames) {
    std::array<float, chunk> dropped;
    while (frames > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, frames));
        // A short count means the voice has ended, so the remaining frames need no calls.
        if (voice.render(std::span<float>(dropped.data(), want)) < want) return;
        frames -= want;
    }
}

}  // namespace

std::expected<LayerStream, PlayerError> LayerStream::create(
    const song::note::Layer& layer, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
    const Params& params) {
    // The plan keeps no reference to the bank it was planned with: the recording can go after.
    RecordingBank recording(bank);
    auto plan = plan_layer(layer, recording, base_directory, tempo);
    if (!plan) return std::unexpected(std::move(plan.error()));
    // Goes through the same recording bank as the plan, so an edit to something only an effect
    // looks up also changes the source.
    auto effects = prepare_layer_effects(layer.effects, recording, tempo);
    if (!effects) return std::unexpected(std::move(effects.error()));
    LayerStream stream(std::make_shared<const LayerPlan>(std::move(*plan)), *effects, params);
    // `take` empties the recording, so it has to come after both planning and effect preparation.
    stream.source_ = std::make_shared<const LayerSource>(
        LayerSource{tempo, params, base_directory, recording.take(), layer});
    return stream;
}

// Members are initialised in the order the class declares them: `plan_` must stay ahead of
// everything read from it, and `frames_` ahead of `effects_`, which takes it as an argument.
LayerStream::LayerStream(std::shared_ptr<const LayerPlan> plan,
                         std::span<const song::note::Effect> effects, const Params& params)
    : plan_(std::move(plan)),
      frames_(plan_->frames()),
      pan_(plan_->pan()),
      notes_by_start_(
          by_start(plan_->note_count(), [&](std::size_t i) { return plan_->note_span(i).start; })),
      phrases_by_start_(by_start(plan_->phrase_count(),
                                 [&](std::size_t k) { return plan_->phrase_span(k).start; })),
      effects_(effects, common::frame_rate, params, frames_) {}

LayerStream::Sounding LayerStream::start_note(std::size_t i) const {
    const LayerPlan::Span span = plan_->note_span(i);
    if (plan_->note_is_voice(i)) return {i, span.start, span.end, plan_->note_voice(i)};
    return {i, span.start, span.end, plan_->note_samples(i)};
}

// Sings the whole phrase at once, even when a block needs only its first frames. The samples are
// shared and const, so checkpoints can hold them without a copy.
LayerStream::SoundingPhrase LayerStream::start_phrase(std::size_t k) const {
    const LayerPlan::Span span = plan_->phrase_span(k);
    return {k, span.start, span.end,
            std::make_shared<const std::vector<float>>(plan_->sing_phrase(k))};
}

// The cursors only move forward here, so each note or phrase is admitted once per pass. `end` is
// exclusive: a note starting exactly there waits for the next block.
void LayerStream::admit(std::uint64_t end) {
    // Kept in plan order: that is the order in which the whole render adds them to a frame.
    while (next_note_ < notes_by_start_.size() &&
           plan_->note_span(notes_by_start_[next_note_]).start < end) {
        const std::size_t i = notes_by_start_[next_note_++];
        const LayerPlan::Span span = plan_->note_span(i);
        // An empty span is passed over for good, since the cursor has already moved beyond it.
        if (span.end <= span.start) continue;
        // Notes arrive by start but are listed by index: with 0 and 4 sounding, note 2 goes
        // between them. Float addition depends on order, so appending instead could change the
        // last bits of the sum.
        const auto at =
            std::upper_bound(sounding_.begin(), sounding_.end(), i,
                             [](std::size_t n, const Sounding& s) { return n < s.note; });
        sounding_.insert(at, start_note(i));
    }
    while (next_phrase_ < phrases_by_start_.size() &&
           plan_->phrase_span(phrases_by_start_[next_phrase_]).start < end) {
        const std::size_t k = phrases_by_start_[next_phrase_++];
        const LayerPlan::Span span = plan_->phrase_span(k);
        if (span.end <= span.start) continue;
        const auto at =
            std::upper_bound(phrases_.begin(), phrases_.end(), k,
                             [](std::size_t n, const SoundingPhrase& p) { return n < p.phrase; });
        phrases_.insert(at, start_phrase(k));
    }
}

// Clips the note to the block, then adds it in chunks. For a block of 512 frames at 1000 and a
// note spanning 1200 to 3000, `from` is 1200 and `to` 1512: 312 frames, taken as 256 and 56, the
// first written at sample 2 * 200 = 400.
void LayerStream::mix(Sounding& s, std::span<float> block, std::uint64_t first,
                      voices::PanGains pan) {
    const std::uint64_t last = first + block.size() / 2;
    const std::uint64_t from = std::max(s.start, first);
    const std::uint64_t to = std::min(s.end, last);
    if (from >= to) return;
    std::array<float, chunk> mono;
    std::uint64_t done = 0;
    while (from + done < to) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk, to - from - done));
        std::span<float> part(mono.data(), want);
        std::size_t got = want;
        // A voice continues from where its last call stopped, so its frames must be asked for in
        // order and without gaps. A sampler note is told its place within the note on each call.
        if (auto* voice = std::get_if<synth::Voice>(&s.source)) {
            got = voice->render(part);
        } else {
            std::get<ResampledNote>(s.source).render(from + done - s.start, part);
        }
        voices::add_mono(block.subspan(2 * (from + done - first)), part.first(got), pan.left,
                         pan.right);
        done += got;
        // The voice finished before its span did. Marking it lets `render` drop it rather than ask
        // it again in the next block.
        if (got < want) {
            s.ended = true;
            return;
        }
    }
}

std::size_t LayerStream::render(std::span<float> out) {
    // `position_` never exceeds `frames_`, so the subtraction cannot wrap. An odd last sample in
    // `out` is left untouched.
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size() / 2, frames_ - position_));
    if (count == 0) return 0;
    const std::span<float> block = out.first(2 * count);
    std::fill(block.begin(), block.end(), 0.0f);
    const std::uint64_t first = position_;
    const std::uint64_t last = first + count;
    // Has to run before mixing, so that notes starting inside this block are heard from their
    // first frame.
    admit(last);

    for (Sounding& s : sounding_) mix(s, block, first, pan_);
    std::erase_if(sounding_, [&](const Sounding& s) { return s.ended || s.end <= last; });

    // Phrases after every note, up to their ends (cut by a loop's end).
    for (const SoundingPhrase& p : phrases_) {
        // A phrase that began in an earlier block is read from `from - p.start`, so its samples
        // need no cursor of their own.
        const std::uint64_t from = std::max(p.start, first);
        const std::uint64_t to = std::min(p.end, last);
        if (from >= to) continue;
        voices::add_mono(block.subspan(2 * (from - first)),
                         std::span<const float>(*p.samples).subspan(from - p.start, to - from),
                         pan_.left, pan_.right);
    }
    std::erase_if(phrases_, [&](const SoundingPhrase& p) { return p.end <= last; });

    // The chain works in place on the finished sum and carries state between blocks, so it must
    // see each frame once and in order.
    effects_.process(block);
    position_ = last;
    return count;
}

LayerStream::Checkpoint LayerStream::checkpoint() const {
    Checkpoint saved(effects_);
    saved.position_ = position_;
    saved.notes_.reserve(sounding_.size());
    for (const Sounding& s : sounding_) {
        // An empty `voice` marks a sampler note.
        Checkpoint::Note note{s.note, std::nullopt};
        if (const auto* voice = std::get_if<synth::Voice>(&s.source))
            note.voice = voice->progress();
        saved.notes_.push_back(note);
    }
    saved.phrases_.reserve(phrases_.size());
    for (const SoundingPhrase& p : phrases_) saved.phrases_.push_back({p.phrase, p.samples});
    return saved;
}

void LayerStream::restore(const Checkpoint& saved) {
    position_ = saved.position_;
    effects_ = saved.effects_;
    sounding_.clear();
    for (const Checkpoint::Note& note : saved.notes_) {
        // A voice is made afresh from the plan and then moved to its saved progress, so the
        // checkpoint's note indices have meaning only for an equal plan.
        Sounding s = start_note(note.note);
        if (note.voice) std::get<synth::Voice>(s.source).resume(*note.voice);
        sounding_.push_back(std::move(s));
    }
    phrases_.clear();
    for (const Checkpoint::Phrase& phrase : saved.phrases_) {
        const LayerPlan::Span span = plan_->phrase_span(phrase.phrase);
        // Reuses the sung samples, so going back does not sing the phrase again.
        phrases_.push_back({phrase.phrase, span.start, span.end, phrase.samples});
    }
    // Whatever starts before the position has been admitted.
    next_note_ = static_cast<std::size_t>(
        std::partition_point(notes_by_start_.begin(), notes_by_start_.end(),
                             [&](std::size_t i) { return plan_->note_span(i).start < position_; }) -
        notes_by_start_.begin());
    next_phrase_ = static_cast<std::size_t>(
        std::partition_point(
            phrases_by_start_.begin(), phrases_by_start_.end(),
            [&](std::size_t k) { return plan_->phrase_span(k).start < position_; }) -
        phrases_by_start_.begin());
}

void LayerStream::rewind() {
    position_ = 0;
    next_note_ = 0;
    next_phrase_ = 0;
    sounding_.clear();
    phrases_.clear();
    effects_.reset();
}

void LayerStream::skip_sounding_to(std::uint64_t frame) {
    // Only what still sounds at `frame` matters; voices are run up to it.
    const std::uint64_t from = position_;
    // Ended notes go first, so no voice is run for nothing. The rest have already been rendered up
    // to `from` and need only the difference.
    std::erase_if(sounding_, [&](const Sounding& s) { return s.end <= frame; });
    for (Sounding& s : sounding_)
        if (auto* voice = std::get_if<synth::Voice>(&s.source)) run_voice(*voice, frame - from);
    while (next_note_ < notes_by_start_.size() &&
           plan_->note_span(notes_by_start_[next_note_]).start < frame) {
        const std::size_t i = notes_by_start_[next_note_++];
        const LayerPlan::Span span = plan_->note_span(i);
        // Tested before `start_note`, so a note that lies wholly in the skipped stretch costs no
        // voice. Empty spans are dropped here too.
        if (span.end <= frame) continue;
        Sounding s = start_note(i);
        // This voice is new, so it runs from its own start: a note starting at 3000 runs 2000
        // frames for a skip to 5000.
        if (auto* voice = std::get_if<synth::Voice>(&s.source)) run_voice(*voice, frame - s.start);
        const auto at =
            std::upper_bound(sounding_.begin(), sounding_.end(), i,
                             [](std::size_t n, const Sounding& x) { return n < x.note; });
        sounding_.insert(at, std::move(s));
    }
    std::erase_if(phrases_, [&](const SoundingPhrase& p) { return p.end <= frame; });
    while (next_phrase_ < phrases_by_start_.size() &&
           plan_->phrase_span(phrases_by_start_[next_phrase_]).start < frame) {
        const std::size_t k = phrases_by_start_[next_phrase_++];
        // Checked before `start_phrase`, which would otherwise sing a phrase that is never heard.
        if (plan_->phrase_span(k).end <= frame) continue;
        const auto at =
            std::upper_bound(phrases_.begin(), phrases_.end(), k,
                             [](std::size_t n, const SoundingPhrase& p) { return n < p.phrase; });
        phrases_.insert(at, start_phrase(k));
    }
    // The chain moves on by the same number of frames as the stream. `skip_to` comes here only
    // when the effects are free of history.
    effects_.skip(frame - from);
    position_ = frame;
}

void LayerStream::skip_to(std::uint64_t frame, const Checkpoint* from) {
    const std::uint64_t target = std::min(frame, frames_);
    // The checkpoint is used when it lies nearer the target than the stream does, or when the
    // stream is already past it. For target 9000 and position 5000, a checkpoint at 7000 is
    // restored and one at 3000 ignored; from position 10000 either would serve.
    if (from != nullptr && from->position_ <= target &&
        (from->position_ > position_ || position_ > target)) {
        restore(*from);
    } else if (position_ > target) {
        rewind();
    }
    if (position_ == target) return;
    if (effects_.history_free()) {
        skip_sounding_to(target);
        return;
    }
    // The effects need every frame before the target.
    std::vector<float> dropped(2 * skip_block);
    // The target is capped at `frames_`, so each call renders exactly `count` frames and the loop
    // ends on the target.
    while (position_ < target) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(skip_block, target - position_));
        render(std::span<float>(dropped).first(2 * count));
    }
}

std::size_t LayerStream::Checkpoint::bytes() const {
    // Capacities rather than sizes, since they are what is allocated. The chain object is already
    // part of `sizeof(*this)`, so its size is taken off again.
    return sizeof(*this) + notes_.capacity() * sizeof(Note) + phrases_.capacity() * sizeof(Phrase) +
           effects_.state_bytes() - sizeof(effects_);
}

std::size_t LayerStream::Checkpoint::phrase_bytes() const {
    std::size_t bytes = 0;
    // Phrases shared between checkpoints count in full for each, so totals over several can exceed
    // the memory really held.
    for (const Phrase& phrase : phrases_) bytes += phrase.samples->size() * sizeof(float);
    return bytes;
}

}  // namespace track::player
