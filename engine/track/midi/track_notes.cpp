/*
 * Replays the events of one track in order and builds each note at the moment it ends. A struck
 * key waits in held_, moves to sustained_ when it is released with the pedal down, and leaves
 * through build(), which appends it to the result. Strikes, releases, pedal moves and controller
 * resets all share now_, the tick of the current event, as the end of the notes they finish.
 * finish() must come last, because it ends whatever still sounds and moves the result out.
 */
#include "engine/track/midi/track_notes.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/track/midi/build_note.hpp"
#include "engine/track/midi/meta_name.hpp"

namespace track::midi {
namespace {

constexpr std::uint8_t data_entry = 6;
constexpr std::uint8_t volume_controller = 7;
constexpr std::uint8_t pan_controller = 10;
constexpr std::uint8_t expression_controller = 11;
constexpr std::uint8_t data_entry_fine = 38;
constexpr std::uint8_t sustain_controller = 64;
constexpr std::uint8_t nrpn_fine = 98;
constexpr std::uint8_t nrpn_coarse = 99;
constexpr std::uint8_t rpn_fine = 100;
constexpr std::uint8_t rpn_coarse = 101;
constexpr std::uint8_t reset_controllers = 121;
constexpr std::uint8_t pedal_threshold = 64;
constexpr std::uint8_t no_parameter = 127;

// Squaring makes the gain fall faster than the controller value: 64 gives about 0.25, not 0.5.
float squared_share(std::uint8_t value) {
    const float share = static_cast<float>(value) / 127.0f;
    return share * share;
}

struct ChannelState {
    std::uint8_t program = 0;
    bool pedal_down = false;
    // Kept in event order and never thinned, so a note built later also finds the bends from
    // before its start.
    std::vector<PitchBend> bends;
    std::uint8_t volume = 100;
    std::uint8_t expression = 127;
    std::uint8_t pan = 64;
    // The registered parameter that data entry sets (127, 127: none).
    std::uint8_t parameter_coarse = no_parameter;
    std::uint8_t parameter_fine = no_parameter;
    std::uint8_t bend_semitones = 2;
    std::uint8_t bend_cents = 0;

    float level() const { return squared_share(volume) * squared_share(expression); }
    float pan_position() const {
        // 64 is the centre; the left half has one step more than the right.
        const float offset = static_cast<float>(static_cast<int>(pan) - 64);
        // Dividing each side by its own step count reaches both ends exactly: 0 gives -64 / 64 =
        // -1 and 127 gives 63 / 63 = 1.
        return offset < 0 ? offset / 64.0f : offset / 63.0f;
    }
    // For example, 2 semitones and 50 cents make a range of 2.5 semitones.
    float bend_range() const {
        return static_cast<float>(bend_semitones) + static_cast<float>(bend_cents) / 100.0f;
    }
    bool bend_range_selected() const { return parameter_coarse == 0 && parameter_fine == 0; }
};

// A channel's mix when a note was struck.
struct Mix {
    float level = 1;
    float pan = 0;
};

// A key that is down. The mix is copied at the strike, so volume, expression or pan moves during
// the note do not alter it.
struct Held {
    std::uint64_t start = 0;
    std::uint64_t strike = 0;  // order of the strikes, for the notes never released
    std::uint8_t velocity = 0;
    Mix mix;
};

// A note whose key is up but which the pedal keeps sounding. It carries its channel and key
// because sustained_ is a plain list, while held_ gives both by index. One key cannot have two
// entries, since a new strike ends the old one first.
struct Sustained {
    std::uint64_t start = 0;
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    Mix mix;
};

class TrackState {
public:
    explicit TrackState(const NoteTiming& timing) : timing_(timing) {}

    // Room for the notes of that many strikes (each strike builds at most one note).
    void reserve(std::size_t strikes) { result_.notes.reserve(strikes); }

    void event(const MidiEvent& e) {
        // Set before anything is dispatched, because build() ends notes at this tick.
        now_ = e.tick;
        if (e.kind == EventKind::Meta) {
            // Once a name is set, later name events are ignored. A name that arrives after some
            // notes were built does not reach those notes.
            if ((e.status == meta_track_name || e.status == meta_instrument_name) && !result_.name)
                result_.name = meta_name(e.payload);
            return;
        }
        if (e.kind != EventKind::Channel) return;
        const std::uint8_t channel = e.channel();
        switch (e.message()) {
            case 0x90:
                if (e.data2 > 0) {
                    strike(channel, e.data1, e.data2);
                    break;
                }
                [[fallthrough]];
            case 0x80:
                release(channel, e.data1);
                break;
            case 0xB0:
                controller(channel, e.data1, e.data2);
                break;
            case 0xC0:
                channels_[channel].program = e.data1;
                break;
            case 0xE0:
                // The two data bytes form a 14-bit value, low seven bits first: 0 and 64 give 64
                // << 7 = 8192, the centre. The range is applied as the bend arrives, so a later
                // range change leaves earlier bends as they were.
                channels_[channel].bends.push_back(
                    {now_, bend_semitones(static_cast<std::uint16_t>(e.data1 | e.data2 << 7),
                                          channels_[channel].bend_range())});
                break;
            default:
                break;  // pressure and aftertouch play no part
        }
    }

    TrackNotes finish() {
        // now_ still holds the tick of the last event, so everything left over ends there.
        for (const Sustained& s : sustained_) build(s.channel, s.key, s.velocity, s.start, s.mix);
        sustained_.clear();
        struct Unreleased {
            Held held;
            std::uint8_t channel;
            std::uint8_t key;
        };
        std::vector<Unreleased> unreleased;
        // The index is taken apart the way held() puts it together: 300 is channel 2, key 44.
        for (std::size_t i = 0; i < held_.size(); ++i)
            if (held_[i])
                unreleased.push_back({*held_[i], static_cast<std::uint8_t>(i / 128),
                                      static_cast<std::uint8_t>(i % 128)});
        // held_ yields its notes by channel and key, so the strike numbers restore the order of
        // playing. They are unique, so the sort need not be stable.
        std::ranges::sort(unreleased, {}, [](const Unreleased& u) { return u.held.strike; });
        for (const Unreleased& u : unreleased)
            build(u.channel, u.key, u.held.velocity, u.held.start, u.held.mix);
        return std::move(result_);
    }

private:
    // Channel 9, key 36 is slot 9 * 128 + 36 = 1188. The mask keeps the key below 128, and the
    // channel must be below 16.
    std::optional<Held>& held(std::uint8_t channel, std::uint8_t key) {
        return held_[channel * 128u + (key & 0x7Fu)];
    }

    void build(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint64_t start,
               Mix mix) {
        // The program is read now, not at the strike, so a program change while a key is held
        // applies to the whole note.
        const ChannelState& state = channels_[channel];
        NoteContext context;
        context.channel = channel;
        context.timing = timing_;
        context.program = state.program;
        // This view points into result_.name, which must not change while the note is being built.
        if (result_.name) context.track_name = std::string_view(*result_.name);
        context.bends = state.bends;
        result_.notes.push_back(
            {build_note(context, key, velocity, start, now_), channel, mix.level, mix.pan});
    }

    void controller(std::uint8_t channel, std::uint8_t number, std::uint8_t value) {
        ChannelState& state = channels_[channel];
        switch (number) {
            case sustain_controller:
                pedal(channel, value);
                break;
            case volume_controller:
                state.volume = value;
                break;
            case expression_controller:
                state.expression = value;
                break;
            case pan_controller:
                state.pan = value;
                break;
            case rpn_coarse:
                state.parameter_coarse = value;
                break;
            case rpn_fine:
                state.parameter_fine = value;
                break;
            case nrpn_coarse:
            case nrpn_fine:
                // Data entry now belongs to a non-registered parameter.
                state.parameter_coarse = state.parameter_fine = no_parameter;
                break;
            case data_entry:
                // Data entry serves whichever parameter is selected, so it is ignored unless that
                // is parameter 0, the bend range.
                if (state.bend_range_selected()) state.bend_semitones = value;
                break;
            case data_entry_fine:
                if (state.bend_range_selected()) state.bend_cents = value;
                break;
            case reset_controllers:
                // Volume, pan, program and bend range keep their values through a reset.
                state.expression = 127;
                state.parameter_coarse = state.parameter_fine = no_parameter;
                // A zero bend is added only when the last one is not already zero. This comes
                // before the pedal is lifted, so the sustained notes ended by that are built with
                // the reset bend in their list.
                if (!state.bends.empty() && state.bends.back().semitones != 0.0f)
                    state.bends.push_back({now_, 0.0f});
                pedal(channel, 0);
                break;
            default:
                break;
        }
    }

    // Builds the sustained notes that match, in list order, and removes them from the list.
    template <class Match>
    void end_sustained(const Match& match) {
        // `kept` never runs ahead of `i`, so moving an entry down cannot overwrite one that is
        // still to be read.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < sustained_.size(); ++i) {
            const Sustained s = sustained_[i];
            if (match(s))
                build(s.channel, s.key, s.velocity, s.start, s.mix);
            else
                sustained_[kept++] = s;
        }
        sustained_.resize(kept);
    }

    void strike(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
        // A key struck again ends its sustained note.
        end_sustained([&](const Sustained& s) { return s.channel == channel && s.key == key; });
        std::optional<Held>& slot = held(channel, key);
        // The earlier note ends at this tick whether or not the pedal is down. One struck on the
        // same tick would have no length, so it is not built and the new strike takes its slot.
        if (slot && slot->start < now_) build(channel, key, slot->velocity, slot->start, slot->mix);
        const ChannelState& state = channels_[channel];
        slot = Held{now_, strikes_++, velocity, {state.level(), state.pan_position()}};
    }

    void release(std::uint8_t channel, std::uint8_t key) {
        std::optional<Held>& slot = held(channel, key);
        // A release without a held note, such as a second note off for one key, has no effect.
        if (!slot) return;
        const Held note = *slot;
        slot.reset();
        if (channels_[channel].pedal_down)
            sustained_.push_back({note.start, channel, key, note.velocity, note.mix});
        else
            build(channel, key, note.velocity, note.start, note.mix);
    }

    void pedal(std::uint8_t channel, std::uint8_t value) {
        ChannelState& state = channels_[channel];
        // Only the step from down to up ends notes: 64 holds the pedal, 63 lifts it, and a further
        // low value finds it already up.
        if (value < pedal_threshold && state.pedal_down)
            end_sustained([&](const Sustained& s) { return s.channel == channel; });
        state.pedal_down = value >= pedal_threshold;
    }

    NoteTiming timing_;
    std::uint64_t now_ = 0;
    std::uint64_t strikes_ = 0;
    std::array<ChannelState, 16> channels_;
    // One slot per channel and key, so the same key can sound on two channels at once but is held
    // only once on each.
    std::array<std::optional<Held>, 16 * 128> held_;
    std::vector<Sustained> sustained_;
    TrackNotes result_;
};

}  // namespace

TrackNotes collect_track_notes(const MidiTrack& track, const NoteTiming& timing) {
    TrackState state(timing);
    state.reserve(
        static_cast<std::size_t>(std::ranges::count_if(track.events, [](const MidiEvent& e) {
            return e.kind == EventKind::Channel && e.message() == 0x90 && e.data2 > 0;
        })));
    for (const MidiEvent& event : track.events) state.event(event);
    // The track ends at the tick of its last event; `now` already stands there.
    return state.finish();
}

}  // namespace track::midi
