/*
 * Writes one audio file per layer beside the file of the mix. song_built() records which layer
 * each slot of a mixer carries; run() must then come before the slot_samples() calls of that mix,
 * because it fills current_ with the writers those samples go to. tapped_frames_ adds up the
 * frames of all runs and so gives the position a stem must have reached before new samples join
 * it. The first file that fails to start is kept in failure_, which leaves current_ empty in later
 * runs and makes finish() fail. commit() belongs after a successful finish().
 */
#include "cli/stem_writer.hpp"

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "filekeep/io_error.hpp"

namespace cli {

StemWriter::StemWriter(std::filesystem::path dir, platform::encode::AudioFormat format)
    : dir_(std::move(dir)), format_(format) {}

std::expected<std::unique_ptr<StemWriter>, StemFailure> StemWriter::open(
    const std::filesystem::path& dir, platform::encode::AudioFormat format) {
    std::unique_ptr<StemWriter> writer(new StemWriter(dir, format));
    // The mix must be opened before any stem: push_mix() and finish() take stems_.front() to be
    // it.
    if (writer->open_stem("mix") == nullptr) return std::unexpected(*writer->failure_);
    return writer;
}

StemWriter::Stem* StemWriter::open_stem(const std::string& file_name) {
    const std::filesystem::path path =
        dir_ / names_.take(file_name, platform::encode::extension(format_));
    try {
        // stems_ does not yet hold the new file, so the mix sees 0 and the sixteenth file 15; from
        // the seventeenth on, no thread is asked for.
        auto writer = AudioWriter::open(path, format_, stems_.size() < max_threaded_files);
        if (!writer) {
            if (!failure_) failure_.emplace(StemFailure{path, writer.error()});
            return nullptr;
        }
        stems_.push_back(Stem{path, std::move(*writer)});
        return &stems_.back();
    } catch (const std::bad_alloc&) {
        // Each stem holds an encoder and its buffers: many layers can run a small machine out.
        if (!failure_)
            failure_.emplace(
                StemFailure{path, common::AnyError(common::TextError("out of memory"))});
        return nullptr;
    }
}

void StemWriter::song_built(const track::mixer::SharedMix& mix, const std::string& song,
                            std::span<const std::string> layers,
                            std::span<const std::optional<std::size_t>> slots) {
    Song& entry = songs_[song];
    // The layers of the first build stay. Song::stems runs parallel to this list, so replacing it
    // after the stems are open would pair layers with the wrong files.
    if (entry.layers.empty()) entry.layers.assign(layers.begin(), layers.end());
    Mixer mixer{song, {}};
    for (std::size_t layer = 0; layer < slots.size() && layer < entry.layers.size(); ++layer) {
        if (!slots[layer]) continue;
        // Slots that no layer claims hold the layer count, an index past the end that run() turns
        // into null. With three layers and slots {1, none, 0}, layer 0 makes the list {3, 0} and
        // layer 2 then makes it {2, 0}.
        if (mixer.slot_layers.size() <= *slots[layer])
            mixer.slot_layers.resize(*slots[layer] + 1, entry.layers.size());
        mixer.slot_layers[*slots[layer]] = layer;
    }
    // The key is the mix's address, so a later mix built at the same address replaces the entry.
    mixers_[&mix] = std::move(mixer);
}

bool StemWriter::start_stems(Song& song, const std::string& name) {
    if (!song.stems.empty() || song.layers.empty()) return true;
    const std::string song_part = file_name_part(name);
    for (const std::string& layer : song.layers) {
        // file_name_part() leaves no dot in either part, so this one alone divides song from
        // layer: "a.b" with "c" gives "a_b.c", while "a" with "b.c" gives "a.b_c". Names that
        // still coincide are numbered by names_.
        if (open_stem(song_part + "." + file_name_part(layer)) == nullptr) return false;
        song.stems.push_back(stems_.size() - 1);
    }
    return true;
}

void StemWriter::run(const track::mixer::SharedMix& mix, std::size_t frames) {
    // Cleared before the early returns, so that samples of a mix not known here are dropped and do
    // not reach the previous mix's stems.
    current_.clear();
    const std::uint64_t start = tapped_frames_;
    // Counted even when nothing is tapped, since the position has to move on during runs that have
    // no stems.
    tapped_frames_ += frames;
    const auto found = mixers_.find(&mix);
    if (failure_ || found == mixers_.end()) return;
    const Mixer& mixer = found->second;
    Song& song = songs_[mixer.song];
    if (!start_stems(song, mixer.song)) return;
    // The song's stems catch up with the mix: silence while it did not play.
    for (const std::size_t stem : song.stems) {
        AudioWriter& writer = *stems_[stem].writer;
        // A song first played after 88200 frames gets that much silence first; one that played in
        // the run just before is already at start and gets none.
        if (writer.frames() < start) writer.push_silence(start - writer.frames());
    }
    for (const std::size_t layer : mixer.slot_layers)
        current_.push_back(layer < song.stems.size() ? stems_[song.stems[layer]].writer.get()
                                                     : nullptr);
}

void StemWriter::slot_samples(std::size_t slot, std::span<const float> samples) {
    if (slot < current_.size() && current_[slot] != nullptr) current_[slot]->push(samples);
}

void StemWriter::push_mix(std::span<const float> samples) {
    stems_.front().writer->push(samples);
}

std::expected<void, StemFailure> StemWriter::finish() {
    if (failure_) return std::unexpected(*failure_);
    const std::uint64_t length = stems_.front().writer->frames();
    for (Stem& stem : stems_) {
        // Covers songs that stopped before the end; the mix itself is never shorter than length.
        if (stem.writer->frames() < length)
            stem.writer->push_silence(length - stem.writer->frames());
        if (auto finished = stem.writer->finish(); !finished)
            return std::unexpected(StemFailure{stem.path, finished.error()});
    }
    return {};
}

std::expected<void, StemFailure> StemWriter::commit() {
    // A name taken by a folder would fail its rename half-way through: found before any stem
    // replaces a file, so that the files already there stay as they were.
    for (const Stem& stem : stems_) {
        std::error_code error;
        if (std::filesystem::is_directory(stem.path, error))
            return std::unexpected(
                StemFailure{stem.path, common::AnyError(filekeep::IoError::from_errno(EISDIR))});
    }
    for (Stem& stem : stems_) {
        if (auto committed = stem.writer->commit(); !committed) {
            remove_committed();
            return std::unexpected(StemFailure{stem.path, committed.error()});
        }
        // Noted only after success, so that remove_committed() does not delete what stands at a
        // path whose commit failed.
        committed_.push_back(stem.path);
    }
    return {};
}

void StemWriter::remove_committed() {
    for (const std::filesystem::path& path : committed_) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    committed_.clear();
}

}  // namespace cli
