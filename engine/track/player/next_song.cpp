/*
 * Renders the next song and its transition on a background thread and hands the result over
 * through a one-shot channel. `start` first reaps finished workers, then launches a thread that
 * sends its result, releases its request and sets a flag; `reap` reads that flag to join without a
 * long wait.
 */
#include "engine/track/player/next_song.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/render_pool.hpp"
#include "engine/track/player/transitions.hpp"

namespace track::player {

PreparationResult prepare_next_song(const PreparationRequest& request) {
    const SongProgram& program = *request.program;
    auto song = render_song(program, request.jump.target, request.jump.tempo, request.leaving_tempo,
                            request.live_params, request.base_directory, *request.samples,
                            request.honour_mute_solo);
    // A failed song ends the preparation, whereas a failed transition is only recorded beside the
    // song.
    if (!song) return std::unexpected(std::move(song.error()));
    PreparedSong prepared{std::move(*song), {}, std::nullopt};
    if (const auto& via = request.jump.via) {
        const DocumentBank bank(program.document.sections, *request.samples);
        // On the pool like the song's layers: this thread only waits.
        std::optional<std::expected<std::vector<float>, PlayerError>> transition;
        // `run` has to return before `transition` is read, and the lambda borrows locals of this
        // function.
        RenderPool::shared().run(1, [&](std::size_t) {
            transition.emplace(render_motif(bank, via->motif, via->sound, request.leaving_tempo,
                                            request.base_directory));
        });
        if (*transition)
            prepared.transition = std::move(**transition);
        else
            prepared.transition_error.emplace(std::move(transition->error()));
    }
    return prepared;
}

PreparationThreads& PreparationThreads::operator=(PreparationThreads&& other) noexcept {
    if (this != &other) {
        // Blocks until the threads held so far have finished: a jthread's stop request has no
        // effect on work that takes no stop token.
        workers_.clear();  // joins
        workers_ = std::move(other.workers_);
    }
    return *this;
}

PreparationThreads::~PreparationThreads() = default;  // each jthread joins

std::optional<OneShotReceiver<PreparationResult>> PreparationThreads::start(
    PreparationRequest request) {
    reap();
    auto [sender, receiver] = one_shot_channel<PreparationResult>();
    // Shared by worker and thread, so the flag stays valid whichever lets go first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::jthread thread(
            [request = std::move(request), sender = std::move(sender), done]() mutable {
                try {
                    sender.send(prepare_next_song(request));
                } catch (...) {
                    // Out of memory and the like: the receiver sees the thread end without a
                    // result.
                }
                // What the request held is released before the thread counts as done.
                request = PreparationRequest{};
                // The release store pairs with the acquire load in `reap`: whoever sees true also
                // sees the request already released.
                done->store(true, std::memory_order_release);
            });
        workers_.push_back(Worker{std::move(done), std::move(thread)});
    } catch (const std::system_error&) {
        // No worker was added, so the caller gets no receiver and nothing is left to join.
        return std::nullopt;
    }
    return std::move(receiver);
}

void PreparationThreads::reap() {
    std::erase_if(workers_, [](Worker& worker) {
        return worker.done->load(std::memory_order_acquire);  // the jthread joins as it goes
    });
}

}  // namespace track::player
