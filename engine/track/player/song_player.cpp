/*
 * Plays the songs of a program through a sink and carries the music from one to the next. Entering
 * a song renders it, builds its mixer and keeps the controlling side here: the shared mix, the
 * feeds and the senders. From then on the regular update does the work: it frees retired mixers,
 * wakes the feeds, finishes a reload, applies bindings, takes jumps at positions, and chooses,
 * prepares and takes over the next song. A prepared follower or a reload goes into the running
 * mixer and keeps the sink, while a direct entry replaces it.
 */
#include "engine/track/player/song_player.hpp"

#include <algorithm>
#include <utility>

#include "common/frame_rate.hpp"
#include "engine/system/output_mixer.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/feed_pool.hpp"
#include "engine/track/player/song_timing.hpp"

namespace track::player {
namespace {

// The preparation of the next song starts this many frames (half a second) before the end.
constexpr std::uint64_t preparation_lead = common::frame_rate / 2;

// On a real-time output a reload's mixer starts this far (50 ms) ahead of the position, so that
// its first blocks are rendered and it is received before the old mixer gets there.
constexpr std::uint64_t reload_lead = common::frame_rate / 20;

float seconds_of(common::Duration time) {
    return static_cast<float>(common::to_seconds(time));
}

float seconds_of_frames(std::uint64_t frames) {
    return static_cast<float>(common::frames_to_seconds(frames));
}

// The first of two steps' errors, if any.
std::expected<void, common::AnyError> first_error(std::optional<PlayerError> first,
                                                  std::expected<void, PlayerError> second) {
    // When both steps failed, only the first error is told and the second is dropped.
    if (first) return std::unexpected(common::AnyError(std::move(*first)));
    if (!second) return std::unexpected(common::AnyError(std::move(second.error())));
    return {};
}

}  // namespace

SongPlayer::SongPlayer(std::shared_ptr<const engine::system::SampleLoader> samples)
    : samples_(std::move(samples)) {
    // The sender goes to each mixer built here, and the receiver is drained in follow, so replaced
    // mixers and finished stingers are freed on the thread that updates the player.
    auto [sender, receiver] = common::retire_channel();
    retire_sender_ = std::move(sender);
    retire_receiver_.emplace(std::move(receiver));
}

SongPlayer::SongPlayer(SongPlayer&&) noexcept = default;

SongPlayer& SongPlayer::operator=(SongPlayer&& other) noexcept {
    // Without this test, assigning a player to itself would stop it and lose its song.
    if (this != &other) {
        stop();
        stinger_sender_ = std::move(other.stinger_sender_);
        follower_sender_ = std::move(other.follower_sender_);
        reload_sender_ = std::move(other.reload_sender_);
        entry_change_ = std::move(other.entry_change_);
        entry_leaving_ = other.entry_leaving_;
        rng_before_choice_ = other.rng_before_choice_;
        last_reload_ = other.last_reload_;
        next_song_ = std::move(other.next_song_);
        layer_slots_ = std::move(other.layer_slots_);
        volume_bindings_ = std::move(other.volume_bindings_);
        subtitles_ = std::move(other.subtitles_);
        tempo_binding_ = std::move(other.tempo_binding_);
        playback_ = std::move(other.playback_);
        output_latency_ = other.output_latency_;
        sink_ = std::move(other.sink_);
        shared_ = std::move(other.shared_);
        feeds_ = std::move(other.feeds_);
        starvation_reported_ = other.starvation_reported_;
        failure_noted_ = other.failure_noted_;
        failure_ = std::move(other.failure_);
        song_params_ = std::move(other.song_params_);
        live_params_ = std::move(other.live_params_);
        master_volume_ = other.master_volume_;
        tempo_ = other.tempo_;
        beats_per_bar_ = other.beats_per_bar_;
        honour_mute_solo_ = other.honour_mute_solo_;
        real_time_ = other.real_time_;
        speed_ = other.speed_;
        song_tap_ = std::move(other.song_tap_);
        samples_ = std::move(other.samples_);
        retire_sender_ = std::move(other.retire_sender_);
        retire_receiver_ = std::move(other.retire_receiver_);
        preparations_ = std::move(other.preparations_);
    }
    return *this;
}

SongPlayer::~SongPlayer() {
    stop();
}

// Playing and stopping.

std::expected<void, PlayerError> SongPlayer::play(engine::system::SoundSystem& sound,
                                                  std::shared_ptr<const SongProgram> program) {
    return play_at(sound, std::move(program), 0.0f);
}

std::expected<void, PlayerError> SongPlayer::play(engine::system::SoundSystem& sound,
                                                  SongProgram program) {
    return play(sound, std::make_shared<const SongProgram>(std::move(program)));
}

std::expected<void, PlayerError> SongPlayer::play_at(engine::system::SoundSystem& sound,
                                                     std::shared_ptr<const SongProgram> program,
                                                     float start_beat) {
    // Copied before the program is moved away in the call below. A null program gives an empty
    // name here and is rejected in play_song_at.
    std::string entry = program ? program->entry : std::string();
    return play_song_at(sound, std::move(program), entry, start_beat);
}

std::expected<void, PlayerError> SongPlayer::play_song_at(
    engine::system::SoundSystem& sound, std::shared_ptr<const SongProgram> program,
    const std::string& song, float start_beat) {
    stop();
    // A fresh start returns to full volume, while the speed and the live parameters set earlier
    // stay in force.
    master_volume_ = 1.0f;
    output_latency_ = sound.output_latency();
    if (program == nullptr) return std::unexpected(PlayerError::UnknownSong{song});
    Playback playback;
    playback.song = song;
    // Read before the next line moves the program.
    playback.base_directory = program->base_dir;
    playback.program = std::move(program);
    playback_.emplace(std::move(playback));
    starvation_reported_ = false;
    // A failure noted by the stop above belongs to the program that was playing, so it is not
    // reported against the new one.
    failure_.reset();
    auto entered = enter_song(sound, song, start_beat, std::monostate{});
    // A program that could not start leaves the player idle.
    if (!entered) stop();
    return entered;
}

// Works in two stages. Here the new program's song is rendered and its mixer built and kept as
// pending, while the old one plays on. Offline, the pending mixer is sent at once; in real time,
// follow_reload sends it from a later update when its first blocks are ready. An error up to that
// point leaves the old program playing.
std::expected<ReloadStart, PlayerError> SongPlayer::reload(
    engine::system::SoundSystem& sound, std::shared_ptr<const SongProgram> program) {
    // A reload still waiting for its blocks is overtaken by this one.
    pending_reload_.reset();
    if (program == nullptr) return std::unexpected(PlayerError::UnknownSong{""});
    // With no running mixer to send into, the program simply starts at its entry song.
    if (!playback_ || !sink_ || !reload_sender_) {
        const std::string entry = program->entry;
        auto played = play_song_at(sound, std::move(program), entry, 0.0f);
        if (!played) return std::unexpected(std::move(played.error()));
        return ReloadStart{entry, 0.0f, false};
    }
    const auto& sections = program->document.sections;
    // The song that plays is looked for by name in the new program. If it is gone, the new entry
    // song starts at beat 0 instead.
    ReloadStart start{playback_->song, 0.0f, true};
    const multisong::Song* song = multisong::resolve_song(sections, start.song);
    if (song == nullptr) {
        start = ReloadStart{program->entry, 0.0f, false};
        song = multisong::resolve_song(sections, start.song);
        if (song == nullptr) return std::unexpected(PlayerError::UnknownSong{start.song});
    }
    // Entered as the song was; the song that plays goes on until the new one has rendered.
    const multisong::JumpTempo change = start.same_song ? entry_change_ : multisong::JumpTempo{};
    // Uses the tempo this song was entered from, not the one it plays in. A factor of 1.5 on a
    // song left at 100 BPM gives 150 again; applied to the current 150 it would give 225.
    auto rendered = render_song(*program, start.song, change, entry_leaving_, live_params_,
                                program->base_dir, *samples_, honour_mute_solo_);
    if (!rendered) return std::unexpected(std::move(rendered.error()));

    const auto output = sound.mixer();
    const bool real_time = output && output->real_time();
    const std::uint64_t at = reload_frame(real_time);
    // The beat the old song will have reached at the crossfade, so that the new version goes on
    // from the same place.
    if (start.same_song) start.beat = tempo_.beat_at(seconds_of_frames(at));
    SongMixer built = build_song_mixer(*program, start.song, *song, std::move(*rendered),
                                       start.beat, live_params_, master_volume_, retire_sender_);
    built.mix.set_waits_for_blocks(!real_time);
    built.mix.prepare_crossfade(at);
    // The song pointer stays valid because the pending reload also holds the program it points
    // into. The raw shared pointer serves only to tell later whether the same mix still plays.
    pending_reload_.emplace(
        PendingReload{std::move(built), start, std::move(program), song, at, shared_.get()});
    if (!real_time) return send_reload(sound);
    // Sent by `update` once every layer has its first block, so that the window's thread does
    // not wait meanwhile (a changed layer with an echo, far into a song, renders from its start).
    FeedPool::shared().set_scouting(pending_reload_->built.state.feeds, true);
    return pending_reload_->start;
}

// The mixer frame at which the new mixer should take over. In real time, a position of 10 s gives
// 10.05 s, or later if an earlier reload's crossfade has to finish first.
std::uint64_t SongPlayer::reload_frame(bool real_time) const {
    std::uint64_t at = mixer_frames() + (real_time ? reload_lead : 0);
    // The mixer of an earlier reload may not have taken over yet: this one follows its crossfade.
    if (last_reload_ && last_reload_->shared == shared_.get())
        at = std::max(at, last_reload_->start + mixer::MasterMix::crossfade_frames);
    return at;
}

std::expected<void, common::AnyError> SongPlayer::follow_reload(
    engine::system::SoundSystem& sound) {
    PendingReload& pending = *pending_reload_;
    // A hand-over replaces shared_, so a different pointer means that another song plays now. The
    // program moves into reload's parameter before reload clears the pending entry that `pending`
    // refers to.
    if (pending.over != shared_.get()) {
        // The song it was made for has handed over meanwhile: made again for the one that plays.
        auto again = reload(sound, std::move(pending.program));
        // reload has cleared or replaced the pending entry by now, so `pending` must not be used
        // on this path any more.
        if (!again) return std::unexpected(common::AnyError(std::move(again.error())));
        return {};
    }
    // Not an error: the next update asks again, and the old mixer plays on meanwhile.
    if (!FeedPool::shared().ready(pending.built.state.feeds, 1)) return {};
    // The wait may have outlasted the lead: aim again from where the music is now, so that it
    // goes on at the same beat rather than repeat what played meanwhile. The feeds then have
    // only a little more to render.
    for (int again = 0;
         again < 3 && pending.start.same_song && mixer_frames() + reload_lead / 2 > pending.at;
         ++again) {
        // Aimed again when less than half the lead is left: for a target at 1000 ms, position 970
        // ms is still in time, while 980 ms gives a new target of 1030 ms. Waiting for the blocks
        // takes time too, so the check repeats, but at most three times. A different song starts
        // at beat 0 and needs none of this.
        pending.at = reload_frame(true);
        pending.start.beat = tempo_.beat_at(seconds_of_frames(pending.at));
        // The beat was read in the old tempo but is placed in the new one, which the reload may
        // have changed: beat 8 lies at 4 seconds in a steady 120 BPM.
        const std::uint64_t frame =
            common::seconds_to_frames(pending.built.state.tempo.seconds_at(pending.start.beat));
        (void)pending.built.mix.try_seek(common::frames_to_duration(frame));
        // Must follow the seek, since send_reload takes the start of the crossfade from it.
        pending.built.state.start_frame = frame;
        pending.built.mix.prepare_crossfade(pending.at);
        FeedPool::shared().await(pending.built.state.feeds, 1);
    }
    auto sent = send_reload(sound);
    if (!sent) return std::unexpected(common::AnyError(std::move(sent.error())));
    return {};
}

std::expected<ReloadStart, PlayerError> SongPlayer::send_reload(
    engine::system::SoundSystem& sound) {
    // Taken out first, so that no path below leaves a pending reload behind and `start` and `song`
    // outlive the stop inside play_song_at.
    PendingReload pending = std::move(*pending_reload_);
    pending_reload_.reset();
    SongMixer& built = pending.built;
    ReloadStart& start = pending.start;
    const multisong::Song* song = pending.song;
    // Offline, the first blocks are waited for here.
    FeedPool::shared().await(built.state.feeds, 1);

    // The jumps at positions already handled that the new song still has, by place and target.
    std::vector<bool> fired(song->jump_ats.size(), false);
    // Indices can shift between programs: with a jump inserted in front, the mark of old jump 0
    // belongs to new jump 1.
    if (const multisong::Song* old_song = current_song(); old_song != nullptr && start.same_song) {
        for (std::size_t i = 0; i < fired.size(); ++i)
            for (std::size_t j = 0; j < old_song->jump_ats.size() && j < playback_->fired.size();
                 ++j)
                if (playback_->fired[j] && old_song->jump_ats[j].at == song->jump_ats[i].at &&
                    old_song->jump_ats[j].jump.target == song->jump_ats[i].jump.target)
                    fired[i] = true;
    }
    // A next song already chosen is chosen again in the new program: its play is not counted yet.
    if (next_song_) {
        // Undoes choose_next_song, which counts the play and may draw random numbers: a count of 3
        // goes back to 2, and the new choice sees 3 again. The test keeps the unsigned count from
        // wrapping at 0.
        std::uint32_t& count = playback_->plays[playback_->song];
        if (count > 0) --count;
        playback_->rng = rng_before_choice_;
        next_song_.reset();
    }
    if (!reload_sender_->send(std::move(built.mix))) {
        // The mixer is gone: start the new program afresh.
        auto played = play_song_at(sound, std::move(pending.program), start.song, start.beat);
        if (!played) return std::unexpected(std::move(played.error()));
        return start;
    }
    // Read before take_state replaces the binding.
    const bool was_bound = tempo_binding_.has_value();
    // A different song is entered without a tempo change, and a later reload of it must not apply
    // the old song's change.
    if (!start.same_song) entry_change_ = multisong::JumpTempo{};
    playback_->program = pending.program;
    playback_->base_directory = pending.program->base_dir;
    // Recorded before the state is moved. The address stays the same when take_state takes over
    // the shared pointer, so reload_frame can compare it.
    last_reload_ = LastReload{built.state.shared.get(), built.state.start_frame};
    take_state(std::move(built.state));
    // Has to come after take_state, which clears all marks. Without them, jumps at positions
    // already passed would be taken again.
    playback_->fired = std::move(fired);
    // The same song goes on with its random sequence; only a newly entered one starts from its
    // seed.
    if (!start.same_song && song->seed) playback_->rng = *song->seed;
    // The old binding's last speed would otherwise stay on the sink. With a new binding, the next
    // update sets the speed.
    if (was_bound && !tempo_binding_ && sink_) sink_->set_speed(speed_);
    return start;
}

void SongPlayer::stop() {
    // Comes first because it needs the feeds and the song's name, both cleared below. The failure
    // itself is kept, so a later update can still report it.
    note_failed_feeds();
    failure_noted_ = false;
    pending_reload_.reset();
    sink_.reset();  // stops the sound; the mixer is freed here
    shared_.reset();
    feeds_.clear();
    layer_slots_.clear();
    volume_bindings_.clear();
    tempo_binding_.reset();
    playback_.reset();
    subtitles_ = {};
    stinger_sender_.reset();
    follower_sender_.reset();
    reload_sender_.reset();
    next_song_.reset();
}

void SongPlayer::pause() {
    if (sink_) sink_->pause();
}

void SongPlayer::resume() {
    if (sink_) sink_->play();
}

bool SongPlayer::is_paused() const {
    return sink_ && sink_->is_paused();
}

bool SongPlayer::is_playing() const {
    return sink_ && !sink_->empty();
}

// Controls and queries.

std::expected<void, common::TextError> SongPlayer::seek(common::Duration time) {
    // Seeking with nothing playing counts as success and does nothing.
    if (!sink_) return {};
    auto sought = sink_->try_seek(time);
    // The feeds start over at the new place.
    FeedPool::shared().wake();
    return sought;
}

void SongPlayer::set_speed(float factor) {
    // Kept even without a sink, since enter_song applies it to the next one. While a tempo binding
    // is active, the next update overrides it on the sink.
    speed_ = factor;
    if (sink_) sink_->set_speed(factor);
}

void SongPlayer::set_master_volume(float volume) {
    master_volume_ = volume > 0.0f ? volume : 0.0f;  // NaN too
    if (shared_) shared_->set_master_volume(master_volume_);
}

void SongPlayer::set_layer_volume(std::size_t layer, float volume) {
    // `layer` counts the song's layers, and the slot list translates it to the mixer's own
    // numbering. Layers without a slot are ignored. For a layer with a volume binding, the value
    // lasts only until the next update.
    if (!shared_ || layer >= layer_slots_.size() || !layer_slots_[layer]) return;
    shared_->set_layer_volume(*layer_slots_[layer], volume > 0.0f ? volume : 0.0f);
}

std::vector<mixer::Levels> SongPlayer::layer_levels() const {
    std::vector<mixer::Levels> levels;
    if (!shared_) return levels;
    levels.reserve(layer_slots_.size());
    // A layer without a slot still gets an entry, so the result can be indexed by song layer.
    for (const std::optional<std::size_t>& slot : layer_slots_)
        levels.push_back(slot ? shared_->layer_levels(*slot) : mixer::Levels{});
    return levels;
}

mixer::Levels SongPlayer::master_levels() const {
    return shared_ ? shared_->master_levels() : mixer::Levels{};
}

common::Duration SongPlayer::position() const {
    if (!shared_) return common::Duration::zero();
    // What is heard lags behind what is mixed: 500 ms mixed with 80 ms of latency gives 420 ms,
    // and 50 ms gives zero rather than a negative time.
    const common::Duration mixed = shared_->position();
    return mixed > output_latency_ ? mixed - output_latency_ : common::Duration::zero();
}

std::optional<float> SongPlayer::current_song_beat() const {
    if (!playback_) return std::nullopt;
    if (!shared_) return 0.0f;
    return tempo_.beat_at(seconds_of(position()));
}

std::optional<std::string> SongPlayer::current_subtitle() const {
    return active_subtitle(subtitles_, tempo_.beat_at(seconds_of(position())));
}

std::optional<std::string> SongPlayer::current_song_name() const {
    if (!playback_) return std::nullopt;
    return playback_->song;
}

bool SongPlayer::apply_snapshot(const std::string& name) {
    if (!playback_) return false;
    const multisong::Snapshot* snapshot =
        multisong::resolve_snapshot(playback_->program->document.sections, name);
    if (snapshot == nullptr) return false;
    // Parameters the snapshot does not name keep their live values. Bindings pick up the new ones
    // at the next update.
    for (const auto& [param, value] : snapshot->values) live_params_.insert_or_assign(param, value);
    return true;
}

// Entering songs.

std::uint64_t SongPlayer::mixer_frames() const {
    // The mixing position, not reduced by the output latency as position() is: jumps, reloads and
    // song ends are timed against what is mixed.
    return shared_ ? shared_->position_frames() : 0;
}

const multisong::Song* SongPlayer::current_song() const {
    if (!playback_) return nullptr;
    return multisong::resolve_song(playback_->program->document.sections, playback_->song);
}

// Makes a song's state the player's current one. A playback must exist, since its song name, marks
// and end are overwritten. Callers read whatever they need of the old song, such as its tempo or
// binding, beforehand.
void SongPlayer::take_state(SongState state) {
    // A failure of the song that leaves is still told.
    note_failed_feeds();
    // Cleared for the new feeds, after the old ones have been checked above.
    failure_noted_ = false;
    shared_ = std::move(state.shared);
    // The volume may have changed since this mixer was built, as a follower is made ahead of its
    // hand-over.
    shared_->set_master_volume(master_volume_);
    feeds_ = std::move(state.feeds);
    stinger_sender_ = std::move(state.stinger_sender);
    follower_sender_ = std::move(state.follower_sender);
    layer_slots_ = std::move(state.layer_slots);
    volume_bindings_ = std::move(state.volume_bindings);
    subtitles_ = std::move(state.subtitles);
    tempo_binding_ = std::move(state.tempo_binding);
    song_params_ = std::move(state.song_params);
    tempo_ = state.tempo;
    beats_per_bar_ = state.beats_per_bar;
    playback_->song = std::move(state.name);
    playback_->fired.assign(state.jump_at_count, false);
    playback_->song_end = state.end_frame;
}

void SongPlayer::show_to_tap(SongMixer& built, const multisong::Song& song) {
    // Has to happen while the mixer is still in `built`, before it is moved into a channel or a
    // sink.
    if (!song_tap_) return;
    song_tap_->song_built(*built.state.shared, built.state.name, song.layers,
                          built.state.layer_slots);
    built.mix.set_layer_tap(song_tap_.get());
}

void SongPlayer::send_transition(std::vector<float> transition, std::uint64_t start_frame) {
    if (transition.empty() || !stinger_sender_) return;
    // A mixer that is gone no longer needs it.
    (void)stinger_sender_->send(mixer::PendingStinger{std::move(transition), start_frame});
}

std::expected<std::vector<float>, PlayerError> SongPlayer::render_transition(
    const multisong::Jump& jump) const {
    // An empty buffer stands for no transition, and the senders skip it.
    if (!jump.via || !playback_) return std::vector<float>{};
    const DocumentBank bank(playback_->program->document.sections, *samples_);
    // Uses the tempo of the song being left, so callers render the transition before they enter
    // the next song.
    return render_motif(bank, jump.via->motif, jump.via->sound, tempo_, playback_->base_directory);
}

// Renders and builds the song first, then gives up the old sink and starts a new one. Until the
// sink is reset, an error leaves the current song untouched.
std::expected<void, PlayerError> SongPlayer::enter_song(engine::system::SoundSystem& sound,
                                                        const std::string& name, float start_beat,
                                                        const multisong::JumpTempo& change,
                                                        std::vector<float> transition) {
    if (!playback_) return {};
    // Holds the program for the whole call, since `song` points into it.
    const std::shared_ptr<const SongProgram> program = playback_->program;
    const multisong::Song* song = multisong::resolve_song(program->document.sections, name);
    if (song == nullptr) return std::unexpected(PlayerError::UnknownSong{name});
    // Until the new song has rendered, the one playing goes on untouched.
    auto rendered = render_song(*program, name, change, tempo_, live_params_,
                                playback_->base_directory, *samples_, honour_mute_solo_);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    SongMixer built = build_song_mixer(*program, name, *song, std::move(*rendered), start_beat,
                                       live_params_, master_volume_, retire_sender_);
    show_to_tap(built, *song);

    sink_.reset();
    next_song_.reset();
    // Both are kept so that a reload can enter the song again in the same way. The tempo must be
    // saved before take_state overwrites it.
    entry_change_ = change;
    entry_leaving_ = tempo_;
    // Made anew with each sink. Taking over a prepared follower or a reload leaves this sender in
    // place.
    auto [reload_sender, reload_receiver] = common::mpsc_channel<mixer::MasterMix>();
    built.mix.set_reload_receiver(std::move(reload_receiver));
    reload_sender_.emplace(std::move(reload_sender));
    // Copied out because the state is moved away two lines further down.
    const std::uint64_t start_frame = built.state.start_frame;
    const std::optional<std::uint64_t> end_frame = built.state.end_frame;
    take_state(std::move(built.state));
    // Held back until the sink plays: if no sink can be created, update must not run on to the end
    // of a song that makes no sound.
    playback_->song_end.reset();
    if (song->seed) playback_->rng = *song->seed;

    std::optional<engine::system::Sink> sink = sound.create_sink();
    if (!sink) return std::unexpected(PlayerError::CouldNotCreateSink{});
    // A caller faster than real time waits for blocks rather than hear silence in their place.
    const auto output = sound.mixer();
    real_time_ = output && output->real_time();
    // Must be set before the mixer is moved into the sink.
    if (output) built.mix.set_waits_for_blocks(!real_time_);
    if (real_time_) FeedPool::shared().set_scouting(feeds_, true);
    // The sound starts once every layer has its first block.
    FeedPool::shared().await(feeds_, 1);
    // Queued before the mixer is appended, so that the transition is there from the first frame.
    send_transition(std::move(transition), start_frame);
    sink->set_speed(speed_);
    sink->append(std::make_unique<mixer::MasterMix>(std::move(built.mix)));
    sink_.emplace(std::move(*sink));
    playback_->song_end = end_frame;
    return {};
}

// Takes the jump whatever its condition says. Its transition is rendered first, and if that fails,
// the current song plays on and no jump is made, unlike jumps at positions or at a song's end.
std::expected<void, PlayerError> SongPlayer::trigger_jump(engine::system::SoundSystem& sound,
                                                          std::size_t index) {
    if (!playback_) return {};
    const multisong::Song* song = current_song();
    if (song == nullptr) return std::unexpected(PlayerError::UnknownSong{playback_->song});
    if (index >= song->jumps.size()) return std::unexpected(PlayerError::NoJump{index});
    const multisong::Jump jump = song->jumps[index];
    auto transition = render_transition(jump);
    if (!transition) return std::unexpected(std::move(transition.error()));
    return enter_song(sound, jump.target, jump.skip, jump.tempo, std::move(*transition));
}

// Stingers.

std::expected<void, PlayerError> SongPlayer::play_stinger(
    const SongProgram& program, const std::string& motif, const std::string& sound,
    StingerAlignment alignment, const std::optional<std::filesystem::path>& base_directory) {
    return play_stinger_transposed(program, motif, sound, alignment, base_directory, 0.0f);
}

std::expected<void, PlayerError> SongPlayer::play_stinger_transposed(
    const SongProgram& program, const std::string& motif, const std::string& sound,
    StingerAlignment alignment, const std::optional<std::filesystem::path>& base_directory,
    float transpose) {
    // With no song playing, the stinger is dropped without an error.
    if (!shared_ || !stinger_sender_) return {};
    const DocumentBank bank(program.document.sections, *samples_);
    auto buffer = render_motif(bank, motif, sound, tempo_, base_directory, transpose);
    if (!buffer) return std::unexpected(std::move(buffer.error()));
    if (buffer->empty()) return {};
    // The motif was rendered in the playing song's tempo, and its start is aligned on that song's
    // beats and bars, counted from the mixing position.
    const std::uint64_t start =
        stinger_start_frame(shared_->position_frames(), tempo_, alignment, beats_per_bar_);
    (void)stinger_sender_->send(mixer::PendingStinger{std::move(*buffer), start});
    return {};
}

// The per-frame step.

std::expected<void, common::AnyError> SongPlayer::update(engine::system::SoundSystem& sound) {
    // An error from this step is returned first; a failure of the feeds stays stored and is told
    // by a later update.
    auto updated = follow(sound);
    if (!updated) return updated;
    if (std::optional<PlayerError> failure = take_failure())
        return std::unexpected(common::AnyError(std::move(*failure)));
    // Told once per started program: the flag is cleared in play_song_at, not when songs change.
    if (shared_ && shared_->starved_count() > 0 && !starvation_reported_) {
        starvation_reported_ = true;
        return std::unexpected(common::AnyError(common::TextError("rendering cannot keep up")));
    }
    return updated;
}

std::optional<PlayerError> SongPlayer::take_failure() {
    note_failed_feeds();
    // Handing the failure out also clears it, so it is told once.
    return std::exchange(failure_, std::nullopt);
}

void SongPlayer::note_failed_feeds() {
    // A failed feed is still found failed at the next look, so without failure_noted_ the same
    // failure would be reported at every update. A failure not yet told is not overwritten by a
    // newer one.
    if (failure_noted_ || failure_ || !playback_) return;
    const bool failed = std::ranges::any_of(
        feeds_, [](const std::shared_ptr<mixer::LayerFeed>& feed) { return feed->failed(); });
    if (!failed) return;
    failure_noted_ = true;
    failure_ = PlayerError::OutOfMemory{"song '" + playback_->song + "'"};
}

std::expected<void, common::AnyError> SongPlayer::follow(engine::system::SoundSystem& sound) {
    if (retire_receiver_) retire_receiver_->drain();
    preparations_.reap();
    // What the mixers read since the last frame is rendered again ahead.
    FeedPool::shared().wake();
    // Done before the jumps and the end of the song, so that those are judged by the program that
    // plays after the reload.
    if (pending_reload_)
        if (auto followed = follow_reload(sound); !followed) return followed;

    if (shared_) {
        for (std::size_t i = 0; i < volume_bindings_.size() && i < layer_slots_.size(); ++i)
            if (volume_bindings_[i] && layer_slots_[i])
                shared_->set_layer_volume(
                    *layer_slots_[i],
                    eval_volume_binding(*volume_bindings_[i], live_params_, song_params_));
    }
    if (tempo_binding_ && sink_) {
        // A parameter of 0.8 with a scale of 1.25 gives normal speed. Negative and NaN results
        // become 0.
        const float speed =
            param_value(tempo_binding_->param, live_params_, song_params_) * tempo_binding_->scale;
        sink_->set_speed(speed > 0.0f ? speed : 0.0f);
    }
    if (!playback_) return {};

    bool jumped = false;
    auto at_positions = jumps_at_positions(sound, jumped);
    // After a jump, even one that failed, the end of the song is left to the next update, because
    // the state may already be that of another song.
    if (jumped || !at_positions) return at_positions;
    return end_of_song(sound);
}

// Takes at most one jump per call: the first in the song's list that has been reached, is not
// marked and passes its tests. `jumped` tells the caller that an entry was tried, whatever came of
// it.
std::expected<void, common::AnyError> SongPlayer::jumps_at_positions(
    engine::system::SoundSystem& sound, bool& jumped) {
    const multisong::Song* song = current_song();
    if (song == nullptr) return {};
    const float beat = tempo_.beat_at(seconds_of_frames(mixer_frames()));
    const auto& sections = playback_->program->document.sections;
    for (std::size_t i = 0; i < song->jump_ats.size() && i < playback_->fired.size(); ++i) {
        if (playback_->fired[i]) continue;
        const multisong::JumpAt& entry = song->jump_ats[i];
        float at = 0.0f;
        if (const float* fixed = std::get_if<float>(&entry.at)) {
            at = *fixed;
        } else {
            const std::string& marker = std::get<std::string>(entry.at);
            const auto found = std::ranges::find(song->markers, marker, &multisong::Marker::name);
            if (found == song->markers.end()) continue;  // never taken
            at = found->beat;
        }
        // Tests for reached or passed, since updates seldom fall exactly on the beat. A NaN
        // position is not reached.
        if (!(beat >= at)) continue;
        // Marked before the condition is tested, so the condition gets a single chance, at the
        // first update past the position. If it fails, the jump is not tried again in this pass.
        playback_->fired[i] = true;
        const multisong::Jump& jump = entry.jump;
        if (jump.condition &&
            !playback_->test_condition(*jump.condition, playback_->plays_of(playback_->song),
                                       live_params_, song_params_))
            continue;
        if (multisong::resolve_song(sections, jump.target) == nullptr) continue;
        jumped = true;
        const multisong::Jump taken = jump;  // `song` goes with the song being left
        // Like the jump at a song's end: a transition that cannot be rendered is reported, and
        // the jump is still made.
        std::optional<PlayerError> transition_error;
        std::vector<float> transition;
        if (auto rendered = render_transition(taken))
            transition = std::move(*rendered);
        else
            transition_error.emplace(std::move(rendered.error()));
        return first_error(
            std::move(transition_error),
            enter_song(sound, taken.target, taken.skip, taken.tempo, std::move(transition)));
    }
    return {};
}

// The end of a song: choosing, preparing and taking over the next one.

std::expected<void, common::AnyError> SongPlayer::end_of_song(engine::system::SoundSystem& sound) {
    // There is no end while a song loops by itself, or after end_without_follower has cleared it.
    if (!playback_ || !playback_->song_end) return {};
    const std::uint64_t position = mixer_frames();
    const std::uint64_t end = *playback_->song_end;
    const bool ended = position >= end;
    // The subtraction is reached only when the position lies before the end, so it cannot wrap. At
    // 0.4 s before the end the choice is made; at 0.6 s it is not yet.
    if (!next_song_ && (ended || end - position <= preparation_lead)) choose_next_song();
    if (next_song_ && std::holds_alternative<next_song::Rendering>(*next_song_)) {
        // Before the end this only polls. Once the end is reached it waits for the result, as
        // there is no time left.
        auto taken = take_result(ended);
        if (!taken) return taken;
    }
    if (ended && next_song_) return hand_over(sound);
    return {};
}

void SongPlayer::choose_next_song() {
    // Saved before the conditions can draw from it, so that a reload can take the choice back.
    rng_before_choice_ = playback_->rng;
    // Counted before the conditions are tested, so they see the pass that is ending included.
    const std::uint32_t count = ++playback_->plays[playback_->song];
    const multisong::Song* song = current_song();
    const multisong::Jump* chosen = nullptr;
    if (song != nullptr) {
        for (const multisong::Jump& jump : song->jumps) {
            if (!jump.condition ||
                playback_->test_condition(*jump.condition, count, live_params_, song_params_)) {
                // The first match wins, so jumps listed after one without a condition are not
                // reached.
                chosen = &jump;
                break;
            }
        }
    }
    // A jump to a song that does not exist ends the music just as having no jump does. The search
    // does not go on to a later jump.
    if (chosen == nullptr ||
        multisong::resolve_song(playback_->program->document.sections, chosen->target) == nullptr) {
        next_song_.emplace(next_song::Finished{});
        // No follower will come: the mixer may end with its content.
        if (shared_) shared_->set_expects_follower(false);
        return;
    }
    if (!follower_sender_) {
        // With no channel into the mixer, the next song is entered directly once this one has
        // ended.
        next_song_.emplace(next_song::Direct{*chosen});
        return;
    }
    PreparationRequest request{
        .program = playback_->program,
        .jump = *chosen,
        .leaving_tempo = tempo_,
        .live_params = live_params_,
        .base_directory = playback_->base_directory,
        .samples = samples_,
        .honour_mute_solo = honour_mute_solo_,
    };
    // A copy apart from the request, needed whether or not the preparation starts: if it does not,
    // the song is rendered at the hand-over.
    multisong::Jump jump = *chosen;
    if (auto receiver = preparations_.start(std::move(request)))
        next_song_.emplace(next_song::Rendering{std::move(*receiver), std::move(jump)});
    else
        next_song_.emplace(next_song::Direct{std::move(jump)});
}

// Clearing the end keeps end_of_song from choosing and failing again at each update. The playback
// stays, so the song's name can still be asked for.
void SongPlayer::end_without_follower() {
    next_song_.reset();
    if (playback_) playback_->song_end.reset();
    if (shared_) shared_->set_expects_follower(false);
}

std::expected<void, common::AnyError> SongPlayer::take_result(bool wait) {
    // Callers make sure that a preparation is under way; std::get would throw otherwise.
    auto& rendering = std::get<next_song::Rendering>(*next_song_);
    std::optional<PreparationResult> result;
    const auto status =
        wait ? rendering.result.receive(result) : rendering.result.try_receive(result);
    using Status = OneShotReceiver<PreparationResult>::Status;
    if (status == Status::Pending) return {};
    // Moved out now, because both outcomes below replace next_song_ and destroy `rendering` with
    // it.
    multisong::Jump jump = std::move(rendering.jump);
    if (status == Status::Closed) {
        end_without_follower();
        return std::unexpected(common::AnyError(
            common::TextError("the next song's preparation ended without a result")));
    }
    if (!*result) {
        end_without_follower();
        return std::unexpected(common::AnyError(std::move(result->error())));
    }
    follower_ready(std::move(**result), std::move(jump));
    return {};
}

// Builds the prepared song's mixer and sends it to the one that plays. Success leaves the state
// waiting as Ready. If the target or the channel is missing, or the send fails, it falls back to
// Direct, which renders the song again at the hand-over.
void SongPlayer::follower_ready(PreparedSong prepared, multisong::Jump jump) {
    const std::shared_ptr<const SongProgram> program = playback_->program;
    const multisong::Song* song = multisong::resolve_song(program->document.sections, jump.target);
    if (song == nullptr || !follower_sender_) {
        next_song_.emplace(next_song::Direct{std::move(jump)});
        return;
    }
    SongMixer built = build_song_mixer(*program, jump.target, *song, std::move(prepared.song),
                                       jump.skip, live_params_, master_volume_, retire_sender_);
    show_to_tap(built, *song);
    // Queued before the follower plays its first frame, so that the transition starts exactly
    // there.
    if (!prepared.transition.empty() && built.state.stinger_sender)
        (void)built.state.stinger_sender->send(
            mixer::PendingStinger{std::move(prepared.transition), built.state.start_frame});
    if (real_time_) FeedPool::shared().set_scouting(built.state.feeds, true);
    if (!follower_sender_->send(std::move(built.mix))) {
        next_song_.emplace(next_song::Direct{std::move(jump)});
        return;
    }
    // A transition that failed to render is kept with the follower and told when the song changes,
    // not now.
    next_song_.emplace(next_song::Ready{std::move(built.state), std::move(jump),
                                        std::move(prepared.transition_error)});
}

std::expected<void, common::AnyError> SongPlayer::hand_over(engine::system::SoundSystem& sound) {
    // Taken out before anything else, because enter_song clears next_song_ while the jump in
    // `next` is still needed.
    NextSong next = std::move(*next_song_);
    next_song_.reset();
    if (auto* ready = std::get_if<next_song::Ready>(&next)) {
        // The mixer already plays the follower; the sink stays. A speed the song left bound to a
        // parameter does not outlive it.
        const bool was_bound = tempo_binding_.has_value();
        // The change and the tempo being left are saved before take_state replaces the tempo, as a
        // later reload needs both.
        entry_change_ = ready->jump.tempo;
        entry_leaving_ = tempo_;
        take_state(std::move(ready->follower));
        if (was_bound && !tempo_binding_ && sink_) sink_->set_speed(speed_);
        if (ready->transition_error)
            return std::unexpected(common::AnyError(std::move(*ready->transition_error)));
        return {};
    }
    if (auto* direct = std::get_if<next_song::Direct>(&next)) {
        const multisong::Jump jump = std::move(direct->jump);
        std::optional<PlayerError> transition_error;
        std::vector<float> transition;
        if (auto rendered = render_transition(jump))
            transition = std::move(*rendered);
        else
            transition_error.emplace(std::move(rendered.error()));
        auto entered = enter_song(sound, jump.target, jump.skip, jump.tempo, std::move(transition));
        // The song that ended stays over: it may end with its content.
        if (!entered) end_without_follower();
        return first_error(std::move(transition_error), std::move(entered));
    }
    if (std::holds_alternative<next_song::Finished>(next)) {
        if (shared_) shared_->set_expects_follower(false);
        // The program is over: the player no longer names a song, while the sink is left to play
        // out what it holds.
        playback_.reset();
    }
    return {};
}

std::optional<std::uint64_t> SongPlayer::frames_to_song_end() const {
    if (!playback_ || !playback_->song_end) return std::nullopt;
    const std::uint64_t position = mixer_frames();
    // Past the end the answer is 0 and not a wrapped number: position 900 of 1000 gives 100,
    // position 1000 gives 0.
    return *playback_->song_end > position ? *playback_->song_end - position : 0;
}

bool SongPlayer::is_preparing() const {
    return next_song_ && std::holds_alternative<next_song::Rendering>(*next_song_);
}

// Blocks until the preparation is done, so that a caller running faster than real time can have
// the follower in place before the end. Returns at once when nothing is being prepared.
std::expected<void, common::AnyError> SongPlayer::await_next_song() {
    if (!is_preparing()) return {};
    return take_result(true);
}

}  // namespace track::player

namespace track::player {

void SongPlayer::await_blocks(std::uint64_t frames) {
    FeedPool& pool = FeedPool::shared();
    // A follower that is ready may start within these frames, so its feeds are waited for as well.
    pool.await(feeds_, frames, true);
    if (next_song_)
        if (const auto* ready = std::get_if<next_song::Ready>(&*next_song_))
            pool.await(ready->follower.feeds, frames, true);
}

}  // namespace track::player
