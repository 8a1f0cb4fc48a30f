/*
 * Turns a track document, read from disk or held in memory, into a checked program and answers
 * questions about it. Both ways in follow the same path: parse the entry text, merge its imports
 * through a loader of their own, then hand the document to from_document, which checks it and
 * picks the entry song. Imports must be merged before that step, because the checks and the choice
 * of song look at the merged sections. The queries afterwards only read the document and look
 * names up afresh, and the search for cyclic placements works on a graph built for that one call.
 */
#include "engine/track/graph/song_program.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/source.hpp"
#include "engine/track/graph/content_end.hpp"
#include "engine/track/graph/read_source.hpp"

namespace track {

namespace {

using multisong::TrackDocument;

sectioned::ParseError line_zero(std::string message) {
    return sectioned::ParseError::section(format::err(0, std::move(message)));
}

// A bare file name has no parent part, so it yields no directory instead of an empty path.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path) {
    if (!path.has_parent_path()) return std::nullopt;
    return path.parent_path();
}

// The layer names that lie on a cycle of sub-layer placements (a placement of itself included):
// exactly the names a depth-first walk from every layer would meet again on its own path, found
// with one strongly-connected-components pass instead of a walk per route, so that a layer placed
// many times over many levels costs nothing extra. Iterative, so deep chains need no stack.
std::vector<std::string> layers_on_cycles(const multisong::TrackSections& sections) {
    std::vector<std::string_view> names;
    std::unordered_map<std::string_view, std::size_t> index;
    // Numbers names densely in order of first sight and returns the old number for a repeated
    // name. The views borrow from the document's strings, so nothing here may outlive or change
    // the sections.
    const auto node = [&](std::string_view name) {
        const auto [found, added] = index.try_emplace(name, names.size());
        if (added) names.push_back(name);
        return found->second;
    };
    // The first layer of each name is the one a lookup finds.
    std::vector<const song::note::Layer*> layers;
    // Names and layers grow in step here, so the number equals the layer count only for a new
    // name. With A, B, A the numbers are 0, 1, 0; the last is compared with 2 and that layer is
    // passed over.
    for (const auto& item : sections.layers.items)
        if (node(item.name) == layers.size()) layers.push_back(&item.value);
    std::vector<std::vector<std::size_t>> edges;
    // The bound is read again on each turn because node() may append names that are placed but
    // defined by no layer. Those get numbers past the end of layers and an empty edge list, so
    // edges ends up with one entry per name.
    for (std::size_t at = 0; at < names.size(); ++at) {
        std::vector<std::size_t> out;
        if (at < layers.size())
            for (const auto& placed : layers[at]->subtracks) out.push_back(node(placed.name));
        edges.push_back(std::move(out));
    }

    constexpr std::size_t unvisited = static_cast<std::size_t>(-1);
    // order is the number a node got when first reached; low is the smallest such number found so
    // far that it can get back to among nodes still on the stack.
    std::vector<std::size_t> order(names.size(), unvisited), low(names.size(), 0);
    std::vector<bool> on_stack(names.size(), false);
    std::vector<std::size_t> stack;
    std::vector<std::string> cyclic;
    std::size_t counter = 0;
    // Stands in for a recursive call: the node being walked and the edge to resume at once a child
    // is finished.
    struct Frame {
        std::size_t node;
        std::size_t next_edge;
    };
    for (std::size_t root = 0; root < names.size(); ++root) {
        if (order[root] != unvisited) continue;
        std::vector<Frame> frames{{root, 0}};
        order[root] = low[root] = counter++;
        stack.push_back(root);
        on_stack[root] = true;
        while (!frames.empty()) {
            Frame& frame = frames.back();
            // Copied out, and the edge index below is advanced before the push, because pushing a
            // frame may reallocate and leave the reference dangling.
            const std::size_t v = frame.node;
            if (frame.next_edge < edges[v].size()) {
                const std::size_t w = edges[v][frame.next_edge++];
                if (order[w] == unvisited) {
                    order[w] = low[w] = counter++;
                    stack.push_back(w);
                    on_stack[w] = true;
                    frames.push_back({w, 0});
                } else if (on_stack[w]) {
                    // A node already off the stack belongs to a finished component and cannot lead
                    // back to v, so only nodes still on it lower the value.
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            // Nothing below v reaches an older node, so v and what lies above it on the stack form
            // one component. If A (0) places B (1) and B places A, B's low drops to 0, so B stays
            // on the stack until A closes the pair.
            if (low[v] == order[v]) {
                std::vector<std::size_t> component;
                std::size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on_stack[w] = false;
                    component.push_back(w);
                } while (w != v);
                // A component of one node is a cycle only when the layer places itself directly.
                const bool self_placed =
                    std::find(edges[v].begin(), edges[v].end(), v) != edges[v].end();
                if (component.size() > 1 || self_placed)
                    for (std::size_t member : component) cyclic.emplace_back(names[member]);
            }
            frames.pop_back();
            if (!frames.empty()) {
                // Passing low up on return lets an ancestor learn of a way back found deeper down.
                const std::size_t parent = frames.back().node;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    std::sort(cyclic.begin(), cyclic.end());
    cyclic.erase(std::unique(cyclic.begin(), cyclic.end()), cyclic.end());
    return cyclic;
}

}  // namespace

std::expected<SongProgram, sectioned::ParseError> SongProgram::load(
    const std::filesystem::path& path, bool refresh) {
    auto text = read_source(path);
    if (!text) return std::unexpected(std::move(text.error()));
    auto document = TrackDocument::parse_with(*text, false);
    if (!document) return std::unexpected(std::move(document.error()));

    // Only unknown "std:" names are worth reporting; other unreadable imports are skipped. The
    // first one waits until the whole tree has loaded, so a real parse error elsewhere wins.
    std::optional<format::ParseError> deferred;
    std::vector<std::filesystem::path> imported;
    const sectioned::Loader loader = [&deferred, &imported](const std::filesystem::path& resolved,
                                                            bool) -> std::optional<std::string> {
        // Recorded before the read, so a file that fails to open is listed too, and one asked for
        // repeatedly is listed once.
        if (!format::source::is_std_path(resolved) &&
            std::ranges::find(imported, resolved) == imported.end())
            imported.push_back(resolved);
        auto source = format::source::read_source(resolved);
        if (source) return std::move(*source);
        if (format::source::is_std_path(resolved) && !deferred)
            deferred = std::move(source.error());
        return std::nullopt;
    };
    const auto base_dir = parent_of(path);
    auto resolved =
        TrackDocument::resolve_imports_with_strictness(*document, base_dir, refresh, false, loader);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    if (deferred) return std::unexpected(sectioned::ParseError::section(std::move(*deferred)));
    auto program = from_document(std::move(*document), base_dir);
    // Filled in last, since from_document always leaves the list empty.
    if (program) program->imported_files = std::move(imported);
    return program;
}

std::expected<SongProgram, sectioned::ParseError> SongProgram::from_sources(
    std::string_view entry, std::span<const std::pair<std::string, std::string>> sources) {
    // The transparent comparison lets the entry be looked up by view without building a string.
    std::map<std::string, std::string, std::less<>> texts;
    for (const auto& [name, text] : sources) texts.insert_or_assign(name, text);
    const auto found = texts.find(entry);
    if (found == texts.end())
        return std::unexpected(
            line_zero(fmt::format("entry '{}' is not among the given sources", entry)));
    auto document = TrackDocument::parse_with(found->second, false);
    if (!document) return std::unexpected(std::move(document.error()));

    const sectioned::Loader loader = [&texts](const std::filesystem::path& resolved,
                                              bool) -> std::optional<std::string> {
        // Built-in libraries are asked first, so a source cannot replace one. Otherwise only the
        // last path component counts: an import of "lib/kit" finds the source named "kit".
        if (const auto library = format::source::std_import(resolved)) return std::string(*library);
        if (const auto source = texts.find(resolved.filename().native()); source != texts.end())
            return source->second;
        return std::nullopt;
    };
    auto resolved = TrackDocument::resolve_imports_with_strictness(*document, std::nullopt, false,
                                                                   false, loader);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return from_document(std::move(*document), std::nullopt);
}

std::expected<SongProgram, sectioned::ParseError> SongProgram::from_document(
    multisong::TrackDocument document, std::optional<std::filesystem::path> base_dir) {
    if (auto checked = multisong::check_meta_directives(document); !checked)
        return std::unexpected(std::move(checked.error()));
    if (auto checked = multisong::check_section_preambles(document); !checked)
        return std::unexpected(std::move(checked.error()));
    if (document.sections.songs.items.empty())
        return std::unexpected(line_zero("the entry document defines no song"));
    // Copied before the document is moved into the result; the emptiness test above is what makes
    // front() valid.
    std::string entry = document.sections.songs.items.front().name;
    return SongProgram{std::move(document), std::move(entry), std::move(base_dir), {}};
}

const multisong::Song* SongProgram::entry_song() const {
    return multisong::resolve_song(document, entry);
}

std::optional<float> SongProgram::song_length(std::string_view name) const {
    const multisong::Song* song = multisong::resolve_song(document, name);
    if (!song) return std::nullopt;
    std::vector<const song::note::Layer*> layers;
    // Names that resolve to no layer are left out and so add nothing to the length.
    for (const std::string& layer_name : song->layers)
        if (const auto* layer = multisong::resolve_layer(document, layer_name))
            layers.push_back(layer);
    return track::song_length(document.sections, *song, layers);
}

std::vector<std::string> SongProgram::cyclic_subtracks() const {
    return layers_on_cycles(document.sections);
}

std::vector<std::string> SongProgram::unresolved_jump_markers() const {
    std::vector<std::string> missing;
    for (const auto& item : document.sections.songs.items) {
        const multisong::Song& song = item.value;
        // A set, not a search per jump: songs may hold a marker and a jump for every bar.
        std::unordered_set<std::string_view> markers;
        for (const multisong::Marker& marker : song.markers) markers.insert(marker.name);
        for (const multisong::JumpAt& jump : song.jump_ats) {
            // Only a jump placed by name holds a string here; other positions have no marker to
            // look up.
            const auto* marker = std::get_if<std::string>(&jump.at);
            if (marker && !markers.contains(*marker)) missing.push_back(item.name + "::" + *marker);
        }
    }
    return missing;
}

std::vector<std::string> SongProgram::unresolved_jump_targets() const {
    std::vector<std::string> missing;
    // Targets are looked up in the whole merged document, so a song that came from an import
    // counts as found.
    const auto check = [&](const std::string& target) {
        if (!multisong::resolve_jump(document, target)) missing.push_back(target);
    };
    for (const auto& item : document.sections.songs.items) {
        // Within a song, plain jumps are reported before those placed at a position.
        for (const multisong::Jump& jump : item.value.jumps) check(jump.target);
        for (const multisong::JumpAt& jump : item.value.jump_ats) check(jump.jump.target);
    }
    return missing;
}

}  // namespace track
