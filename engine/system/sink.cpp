/*
 * Controls a queue of sources from the owning thread while the output mixer plays it through the
 * shared state. Volume, speed and pause are plain atomic stores; whatever changes the queue takes
 * the mutex, and a seek or stop first has the state render a fade-out of what was playing. Sources
 * taken from the queue are kept in vectors declared before the lock, so they die after it is
 * released. A sink that was moved from has no state, and its methods then do nothing or return a
 * neutral value.
 */
#include "engine/system/sink.hpp"

#include <cmath>
#include <utility>

#include "engine/system/buffered_source.hpp"
#include "engine/system/output_mixer.hpp"
#include "engine/system/sink_state.hpp"

namespace engine::system {

namespace {

// Takes the finished sources out of the queue so that they are destroyed on this thread, after
// the lock is released.
std::vector<std::unique_ptr<QueuedSource>> take_finished(SinkState& state) {
    // The caller must hold the mutex. `current` is also the number of finished entries: with three
    // sources queued and `current` at 2, two are returned and the third moves to index 0.
    std::vector<std::unique_ptr<QueuedSource>> done;
    const auto end = state.queue.begin() + static_cast<std::ptrdiff_t>(state.current);
    done.insert(done.end(), std::make_move_iterator(state.queue.begin()),
                std::make_move_iterator(end));
    state.queue.erase(state.queue.begin(), end);
    state.current = 0;
    return done;
}

}  // namespace

Sink::Sink(std::shared_ptr<OutputMixer> mixer, std::shared_ptr<SinkState> state)
    : mixer_(std::move(mixer)), state_(std::move(state)) {}

Sink::Sink(Sink&& other) noexcept
    : mixer_(std::move(other.mixer_)), state_(std::move(other.state_)) {}

Sink& Sink::operator=(Sink&& other) noexcept {
    if (this != &other) {
        release();
        mixer_ = std::move(other.mixer_);
        state_ = std::move(other.state_);
    }
    return *this;
}

Sink::~Sink() {
    release();
}

// Does nothing without a state, so it can run again, and the destructor of a moved-from sink
// passes through it. `closed` is set only after stop() has made the fade-out, since a closed state
// may be dropped once no fade-out is left.
void Sink::release() {
    if (state_ == nullptr) return;
    // Stopped first, so that the mixer can keep the state until its fade-out has been heard.
    stop();
    state_->closed.store(true);
    if (mixer_ != nullptr) mixer_->disconnect(state_.get());
    state_.reset();
    mixer_.reset();
}

void Sink::append(std::unique_ptr<SampleSource> source) {
    if (state_ == nullptr || source == nullptr) return;
    if (source->channels() == 0 || source->sample_rate() == 0) return;
    if (!source->real_time_safe()) {
        source = std::make_unique<BufferedSource>(
            std::move(source),
            state_->real_time ? BufferedSource::Underrun::Silence : BufferedSource::Underrun::Wait);
    }
    // Wrapping and converting happen before the lock is taken, so the audio thread, which only
    // try_locks, is kept out just for the queue change. A source that cannot be set up is dropped
    // without an error.
    auto queued =
        QueuedSource::create(std::move(source), state_->device_rate, state_->device_channels,
                             OutputMixer::max_block_frames, state_->converters);
    if (!queued) return;

    std::vector<std::unique_ptr<QueuedSource>> finished;
    {
        std::lock_guard lock(state_->mutex);
        finished = take_finished(*state_);
        state_->queue.push_back(std::move(*queued));
        // Counts the sources from `current` onwards; empty() reads it without the mutex, so each
        // queue change must keep it in step.
        state_->unfinished.fetch_add(1);
    }
}

void Sink::play() {
    if (state_ != nullptr) state_->paused.store(false);
}

void Sink::pause() {
    if (state_ != nullptr) state_->paused.store(true);
}

bool Sink::is_paused() const {
    return state_ != nullptr && state_->paused.load();
}

void Sink::set_volume(float volume) {
    // The comparison is false for NaN, which therefore becomes 0 like a negative value.
    if (state_ != nullptr) state_->volume.store(volume > 0.0f ? volume : 0.0f);
}

float Sink::volume() const {
    return state_ != nullptr ? state_->volume.load() : 0.0f;
}

void Sink::set_speed(float speed) {
    // Negative speeds are stored as given and read back by speed(); rendering treats them as a
    // hold.
    if (state_ != nullptr) state_->speed.store(std::isnan(speed) ? 0.0f : speed);
}

float Sink::speed() const {
    return state_ != nullptr ? state_->speed.load() : 1.0f;
}

std::expected<void, common::TextError> Sink::try_seek(common::Duration position) {
    if (state_ == nullptr) return std::unexpected(common::TextError("nothing is playing"));
    if (position < common::Duration::zero()) position = common::Duration::zero();
    std::vector<std::unique_ptr<QueuedSource>> finished;
    std::expected<void, common::TextError> result;
    {
        std::lock_guard lock(state_->mutex);
        finished = take_finished(*state_);
        if (state_->queue.empty()) return std::unexpected(common::TextError("nothing is playing"));
        QueuedSource& source = *state_->queue.front();
        // Must come before the seek, because it renders the next frames from the old position.
        state_->fade_out_for_change();
        result = source.seek(position);
        if (result) {
            // The fade-out may have played the source to its end; the seek opens it again.
            if (state_->current > 0) {
                state_->current = 0;
                state_->unfinished.fetch_add(1);
            }
            // Stored here because a paused sink renders nothing that would update it, and
            // position() should show the new time at once.
            state_->position_ns.store(source.position().count());
        }
    }
    return result;
}

void Sink::stop() {
    if (state_ == nullptr) return;
    std::vector<std::unique_ptr<QueuedSource>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        // Needs the queue still in place, as the fade-out is rendered from its sources.
        state_->fade_out_for_change();
        dropped = std::move(state_->queue);
        state_->queue.clear();
        state_->current = 0;
        state_->unfinished.store(0);
        state_->position_ns.store(0);
    }
}

bool Sink::empty() const {
    return state_ == nullptr || state_->unfinished.load() == 0;
}

common::Duration Sink::position() const {
    if (state_ == nullptr) return common::Duration::zero();
    return common::Duration(state_->position_ns.load());
}

}  // namespace engine::system
