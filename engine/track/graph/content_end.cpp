#include "engine/track/graph/content_end.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace track {

namespace {

using song::note::Layer;

// max(a, b) where a NaN operand does not count.
float max_ignoring_nan(float a, float b) {
    if (std::isnan(b)) return a;
    if (std::isnan(a)) return b;
    return std::max(a, b);
}

// One content-end computation, depth first without recursion so that long chains of sub-layers
// need no deep stack.
//
// A placed layer whose walk never met a layer already on the path has an acyclic subtree, so its
// end does not depend on the path and is remembered: a layer placed many times over many levels
// is then walked once instead of once per route to it. Layers caught in cycles are walked per
// route, up to a budget: a web of layers placing each other has exponentially many routes, and
// such a song fails to render anyway, so its length need not be exact, but computing it must not
// hang.
class ContentEnd {
public:
    explicit ContentEnd(const multisong::TrackSections& sections) : sections_(sections) {
        // The first layer of each name, as a lookup by name finds it, without a scan per lookup.
        for (const auto& item : sections.layers.items) layers_.try_emplace(item.name, &item.value);
    }

    float walk(const Layer& root, std::vector<std::string>& path) {
        std::unordered_map<std::string, std::size_t> on_path;
        for (const std::string& name : path) ++on_path[name];

        std::vector<Frame> frames{{&root, 0, own_end(root), false}};
        while (true) {
            Frame& frame = frames.back();
            if (frame.next < frame.layer->subtracks.size()) {
                const auto& placed = frame.layer->subtracks[frame.next++];
                if (const auto found = on_path.find(placed.name);
                    found != on_path.end() && found->second > 0) {
                    frame.met_path = true;
                    continue;
                }
                const auto named = layers_.find(placed.name);
                if (named == layers_.end()) continue;
                const Layer* inner = named->second;
                if (const auto known = acyclic_.find(inner); known != acyclic_.end()) {
                    frame.end = max_ignoring_nan(frame.end, placed.start + known->second);
                    continue;
                }
                if (walks_left_ == 0) {
                    frame.met_path = true;
                    continue;
                }
                --walks_left_;
                path.push_back(placed.name);
                ++on_path[placed.name];
                frames.push_back({inner, 0, own_end(*inner), false});
                continue;
            }
            const Frame done = frame;
            frames.pop_back();
            if (frames.empty()) return done.end;
            --on_path[path.back()];
            path.pop_back();
            Frame& parent = frames.back();
            if (done.met_path)
                parent.met_path = true;
            else
                acyclic_.emplace(done.layer, done.end);
            const float start = parent.layer->subtracks[parent.next - 1].start;
            parent.end = max_ignoring_nan(parent.end, start + done.end);
        }
    }

private:
    struct Frame {
        const Layer* layer;
        std::size_t next;  // the next sub-layer placement to follow
        float end;
        bool met_path;  // a placement was cut because its layer was on the path
    };

    // The end of the layer's notes and motif placements.
    float own_end(const Layer& layer) const {
        float end = 0;
        for (const auto& note : layer.notes)
            end = max_ignoring_nan(end, note.start + note.duration());
        for (const auto& placed : layer.motifs) {
            const multisong::Motif* motif = sections_.motifs.get(placed.name);
            end = max_ignoring_nan(end, placed.start + (motif ? motif_content_end(*motif) : 0.0f));
        }
        return end;
    }

    const multisong::TrackSections& sections_;
    std::unordered_map<std::string_view, const Layer*> layers_;
    std::unordered_map<const Layer*, float> acyclic_;
    std::size_t walks_left_ = std::size_t{1} << 20;
};

}  // namespace

float motif_content_end(const multisong::Motif& motif) {
    float end = 0;
    for (const auto& note : motif.notes) end = max_ignoring_nan(end, note.start + note.duration());
    return end;
}

float layer_content_end_recursive(const multisong::TrackSections& sections, const Layer& layer,
                                  std::vector<std::string>& path) {
    return ContentEnd(sections).walk(layer, path);
}

float song_length(const multisong::TrackSections& sections, const multisong::Song& song,
                  std::span<const Layer* const> layers) {
    if (song.length) return *song.length;
    ContentEnd content(sections);
    float end = 0;
    std::vector<std::string> path;
    for (const Layer* layer : layers) end = max_ignoring_nan(end, content.walk(*layer, path));
    return end;
}

}  // namespace track
