#pragma once
// A sink: a queue of sample sources played one after the other through the output mixer, with
// its own volume, speed (tape-like: a faster speed raises the pitch), pause state and position.
// The caller owns the handle; the output mixer shares its state. Dropping the handle (or `stop`)
// silences it. All methods are for the owning (window) thread; the audio thread never waits for
// them.

#include <expected>
#include <memory>

#include "common/duration.hpp"
#include "common/error.hpp"
#include "engine/system/sample_source.hpp"

namespace engine::system {

class OutputMixer;
class SinkState;

class Sink {
public:
    Sink(Sink&& other) noexcept;
    Sink& operator=(Sink&& other) noexcept;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    // Stops the sound and disconnects from the mixer.
    ~Sink();

    // Queues a source; it plays after the ones already queued (at once when the sink is empty and
    // not paused). A source with no channels or no rate is dropped. Sources that cannot produce
    // samples on the audio thread (`real_time_safe() == false`, decoders) are fed through a
    // producer thread of their own.
    void append(std::unique_ptr<SampleSource> source);

    void play();
    void pause();
    bool is_paused() const;

    // Linear gain; negative and NaN are taken as 0.
    void set_volume(float volume);
    float volume() const;

    // Playback rate factor: 2 plays twice as fast an octave higher. 0 (or less, or NaN) holds the
    // sound silent where it is.
    void set_speed(float speed);
    float speed() const;

    // Moves the current source to a time from its start; error when nothing is queued or the
    // source cannot seek.
    std::expected<void, common::TextError> try_seek(common::Duration position);

    // Drops every queued source; the sink is empty afterwards and can be used again.
    void stop();

    // True when no source is left to play (a paused sink with a source is not empty).
    bool empty() const;

    // Time into the current source, in the source's own time (speed does not distort it); zero
    // when empty.
    common::Duration position() const;

private:
    friend class OutputMixer;
    Sink(std::shared_ptr<OutputMixer> mixer, std::shared_ptr<SinkState> state);
    void release();

    std::shared_ptr<OutputMixer> mixer_;
    std::shared_ptr<SinkState> state_;
};

}  // namespace engine::system
