/*
 * Draws the player's window anew in each frame and turns clicks, keys and dropped paths into calls
 * on App. draw_frame opens the root window and reaches tallowhorn_ui through Main; that function
 * advances playback, takes input, lays out toolbar, transport and playlist, and finally says how
 * soon the next frame is due. App is the shared state: the panels read and change it while they
 * are drawn, so a later part of the frame sees what an earlier one did.
 */
#include "app/window.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/fitted_text.hpp"
#include "app/playlist.hpp"
#include "app/time_label.hpp"
#include "common/text.hpp"
#include "platform/gui/keys.hpp"
#include "workbench/edge_panel.hpp"
#include "workbench/fonts.hpp"
#include "workbench/is_active.hpp"
#include "workbench/root_window.hpp"
#include "workbench/style.hpp"

namespace app {
namespace {

constexpr std::chrono::milliseconds repaint_interval{100};
constexpr std::chrono::milliseconds reload_interval{10};
constexpr float glyph_size = 16.0f;
constexpr float transport_button = 36.0f;
constexpr float interaction_height = 24.0f;
constexpr float bar_height = 8.0f;  // the progress bar, its corner radius half of it

void coloured_line(ImU32 colour, const std::string& text) {
    fitted_label(workbench::shown(text), colour);
}

// A label centred vertically on a row of interaction height.
void row_label_text(const std::string& text) {
    // With a 14-pixel text line the label moves down (24 - 14) / 2 = 5 pixels; a line taller than
    // the row would give a negative offset, hence the clamp below.
    const float offset = (interaction_height - ImGui::GetTextLineHeight()) * 0.5f;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(offset, 0.0f));
    fitted_label(workbench::shown(text), ImGui::GetColorU32(ImGuiCol_Text));
}

// Reports a dialog that could not be opened in the error line.
void open_files(App& app, WindowIo& io) {
    if (io.dialogs == nullptr) {
        app.error = "cannot open a file dialog";
        return;
    }
    auto picked = io.dialogs->pick_files();
    // A failure goes to the error line, a choice is opened, and a result without a choice leaves
    // App as it was.
    if (!picked)
        app.error = picked.error();
    else if (*picked)
        app.open_paths(**picked);
}

void open_folder(App& app, WindowIo& io) {
    if (io.dialogs == nullptr) {
        app.error = "cannot open a file dialog";
        return;
    }
    auto picked = io.dialogs->pick_folder();
    if (!picked)
        app.error = picked.error();
    else if (*picked)
        app.open_paths({**picked});
}

void toolbar_ui(App& app, WindowIo& io) {
    if (ImGui::Button("Open\u2026", {0, interaction_height})) open_files(app, io);
    ImGui::SameLine();
    if (ImGui::Button("Open folder\u2026", {0, interaction_height})) open_folder(app, io);
    ImGui::SameLine();
    row_label_text(title_text(app));
}

void progress_ui(App& app) {
    const Progress progress = progress_of(app);
    switch (progress.kind) {
        case Progress::Kind::Empty:
            // The row keeps its place, so that the buttons do not move when playing stops.
            ImGui::Dummy({0, ImGui::GetTextLineHeight()});
            return;
        case Progress::Kind::Label:
            ImGui::TextUnformatted(format_time(common::to_seconds(app.position())).c_str());
            return;
        case Progress::Kind::Bar:
            break;
    }
    ImGui::TextUnformatted(format_time(progress.elapsed).c_str());
    ImGui::SameLine();
    // The 48 pixels are left for the total's label on the right. With 300 pixels available the bar
    // is 252 wide; with 90 it would be 42 and is held at 60.
    const float width = std::max(ImGui::GetContentRegionAvail().x - 48.0f, 60.0f);
    // The bar is a strip of its own height, centred on the labels' line: only the strip reacts to
    // the pointer.
    const float row_y = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(row_y + std::floor((ImGui::GetTextLineHeight() - bar_height) * 0.5f));
    // Captured before the item below moves the cursor: hit area, seek position and both rectangles
    // are measured from this corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size{width, bar_height};
    if (progress.seekable) {
        ImGui::InvisibleButton("progress", size);
        // The button stays active while the mouse is held, so a drag seeks in each frame, even
        // with the pointer outside the strip; hence the clamp. 50 pixels into a 200-pixel bar of a
        // 240-second piece gives 0.25 and seeks to 60 seconds.
        if (ImGui::IsItemActive()) {
            const float x = (ImGui::GetIO().MousePos.x - at.x) / width;
            app.seek(common::from_seconds(std::clamp(x, 0.0f, 1.0f) * progress.total));
        }
    } else {
        // Hovering only: the pointer is over the bar, but clicks and drags pass it by.
        const ImRect strip(at, {at.x + size.x, at.y + size.y});
        const ImGuiID id = ImGui::GetID("progress");
        // ItemSize advances the layout as the invisible button does, so the SameLine for the
        // total's label works in both cases.
        ImGui::ItemSize(size);
        if (ImGui::ItemAdd(strip, id)) ImGui::ItemHoverable(strip, id);
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(at, {at.x + width, at.y + bar_height}, workbench::extreme_background(),
                        bar_height * 0.5f);
    if (progress.fraction > 0)
        draw->AddRectFilled(at, {at.x + progress.fraction * width, at.y + bar_height},
                            workbench::selection_fill(), bar_height * 0.5f);
    ImGui::SameLine();
    ImGui::SetCursorPosY(row_y);
    ImGui::TextUnformatted(format_time(progress.total).c_str());
}

// Whether the last item lies wholly inside the scroll area's visible part.
bool row_in_view() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect visible = window->InnerClipRect;
    return ImGui::GetItemRectMin().y >= visible.Min.y && ImGui::GetItemRectMax().y <= visible.Max.y;
}

bool glyph_button(const char* glyph, const char* id, bool enabled, bool selected = false,
                  float rounding = -1) {
    const std::string label = workbench::shown(glyph) + "##" + id;
    ImGui::BeginDisabled(!enabled);
    if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_Header));
    // A negative rounding means the style's own. Each push has a pop under the same condition
    // below; an unequal count would unbalance ImGui's style stack.
    if (rounding >= 0) ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
    const bool clicked = ImGui::Button(label.c_str(), {transport_button, transport_button});
    if (rounding >= 0) ImGui::PopStyleVar();
    if (selected) ImGui::PopStyleColor();
    ImGui::EndDisabled();
    return clicked;
}

void transport_ui(App& app, bool was_playing) {
    // The group's width is known only once it is laid out, so centring uses the width an earlier
    // frame stored. With 400 pixels available and a stored 220, the buttons start 90 pixels in.
    const float space = std::floor((ImGui::GetContentRegionAvail().x - app.transport_width) * 0.5f);
    if (space > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + space);
    ImGui::BeginGroup();
    ImGui::PushFont(workbench::font_of_size(glyph_size));
    const bool several = app.queue.size() >= 2;
    if (glyph_button(glyph::stop, "stop", was_playing)) app.stop();
    ImGui::SameLine();
    if (glyph_button(glyph::previous, "previous", several)) app.previous();
    ImGui::SameLine();
    const bool playing =
        !std::holds_alternative<now_playing::Nothing>(app.now_playing) && !app.is_paused();
    if (glyph_button(playing ? glyph::pause : glyph::play, "play", app.current_path.has_value(),
                     false, transport_button * 0.5f))
        app.toggle_play_pause();
    ImGui::SameLine();
    if (glyph_button(glyph::next, "next", several)) app.next();
    ImGui::SameLine();
    if (glyph_button(glyph::shuffle, "shuffle", true, app.queue.shuffle())) app.toggle_shuffle();
    ImGui::PopFont();
    ImGui::EndGroup();
    const float width = ImGui::GetItemRectSize().x;
    if (std::fabs(width - app.transport_width) > 0.5f) app.transport_width = width;
}

// The volume and speed labels, at the size of the transport's glyphs.
void row_glyph(const char* glyph) {
    ImGui::AlignTextToFramePadding();
    // The body height is read before the glyph font is pushed; the glyph is then raised by half
    // the difference, so 16 pixels beside 13-pixel text go up 1.5. A body font larger than the
    // glyph leaves it in place.
    const float body = ImGui::GetTextLineHeight();
    ImGui::PushFont(workbench::font_of_size(glyph_size));
    const float lift = std::max((ImGui::GetTextLineHeight() - body) * 0.5f, 0.0f);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - lift);
    ImGui::TextUnformatted(workbench::shown(glyph).c_str());
    ImGui::PopFont();
    ImGui::SameLine();
}

void volume_speed_ui(App& app) {
    row_glyph(glyph::volume);
    // Sliders show no number of their own (nor turn into a number field on Ctrl+click).
    ImGui::SetNextItemWidth(70);
    if (ImGui::SliderFloat("##volume", &app.volume, 0.0f, 1.0f, "",
                           ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_NoInput))
        app.apply_volume();
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    row_glyph(glyph::speed);
    ImGui::SetNextItemWidth(70);
    // On the logarithmic scale 1 sits in the middle of the track, since 0.25 and 4 are each a
    // factor of 4 away.
    const bool changed = ImGui::SliderFloat(
        "##speed", &app.speed, 0.25f, 4.0f, "",
        ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_NoInput);
    // The way back to normal speed: the slider holds at 1× near it, and a double-click resets it.
    if (changed) app.speed = snapped_speed(app.speed);
    // A drag applies the speed when it ends; a click or key step at once.
    if (ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive()))
        app.apply_speed();
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        app.speed = 1.0f;
        app.apply_speed();
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(fmt::format("{:.2f}\u00D7", app.speed).c_str());
}

void transport_panel_ui(App& app, bool was_playing) {
    if (app.error) coloured_line(error_colour, *app.error);
    for (const std::string& warning : app.warnings) coloured_line(warning_colour, warning);
    progress_ui(app);
    transport_ui(app, was_playing);
    volume_speed_ui(app);
    ImGui::Dummy({0, 4});
}

void playlist_ui(App& app) {
    const std::vector<std::filesystem::path>& playlist = app.queue.entries();
    // A list of one is not shown, and playlist_follow is not asked either, so its memory stays as
    // it was.
    if (playlist.size() < 2) return;
    // The entry that plays (or would play).
    const std::size_t current = app.queue.current().value_or(playlist.size());
    // A click is noted here and acted on after the loop, so that choose_row cannot change the
    // queue while its rows are walked.
    std::optional<std::size_t> chosen;
    // The scroll bar only when the rows do not fit.
    const float line = ImGui::GetTextLineHeight();
    // Ten rows of 16 pixels with a spacing of 4 need 160 + 9 * 4 = 196 pixels. The early return
    // above guarantees two rows or more, so the subtraction cannot wrap.
    const float rows_height =
        static_cast<float>(playlist.size()) * line +
        static_cast<float>(playlist.size() - 1) * ImGui::GetStyle().ItemSpacing.y;
    const bool fits = rows_height <= ImGui::GetContentRegionAvail().y;
    ImGui::BeginChild("playlist_scroll", {0, 0}, false,
                      fits ? ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse : 0);
    // Asked inside the child, because GetScrollY reads the current window, and in each frame the
    // list is drawn, because the user's scrolling is recognised by the offset changing between
    // calls. When it returns true it has forgotten the expected offset, so the jump made below is
    // not mistaken for the user's.
    const bool follow = app.playlist_follow.follow(app.queue.current(), ImGui::GetScrollY(),
                                                   PlaylistFollow::Clock::now());
    for (std::size_t i = 0; i < playlist.size(); ++i) {
        // The rows share the label ##row; the index keeps their IDs distinct, even when the same
        // file is listed twice.
        ImGui::PushID(static_cast<int>(i));
        // The name is drawn beside the selectable, not as its label, so that "##" in a file name
        // is shown as it is.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        if (ImGui::Selectable("##row", current == i, 0, {0, line})) chosen = i;
        const std::string label = workbench::shown(row_label(playlist[i]));
        const std::string fitted = fit_text(*ImGui::GetFont(), ImGui::GetFontSize(), label, width);
        ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), fitted.c_str());
        if (fitted != label) whole_text_tooltip(label);
        if (follow && current == i && !row_in_view()) ImGui::SetScrollHereY(0.5f);
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (chosen) app.choose_row(*chosen);
}

void subtitle_overlay(const App& app, const ImRect& transport) {
    const std::optional<std::string> text = app.player.current_subtitle();
    if (!text) return;
    const std::string shown = workbench::shown(*text);
    ImFont* font = workbench::font_of_size(glyph_size);
    // Measured with the font and size it is drawn with, since that font is not pushed here; a wrap
    // width of 0 leaves lines unwrapped.
    const ImVec2 size = font->CalcTextSizeA(glyph_size, FLT_MAX, 0.0f, shown.c_str());
    const ImVec2 margin{10, 4};
    const ImVec2 box{size.x + 2 * margin.x, size.y + 2 * margin.y};
    // The pivot makes this point the box's bottom centre, so a larger box grows upwards and to
    // both sides from 8 pixels above the transport.
    ImGui::SetNextWindowPos({transport.GetCenter().x, transport.Min.y - 8.0f}, ImGuiCond_Always,
                            {0.5f, 1.0f});
    ImGui::SetNextWindowSize(box);
    // The margins are already part of the box: 100 by 16 pixels of text make it 120 by 24. The
    // window must add no padding or border of its own.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("subtitle_overlay", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar(2);
    const ImVec2 at = ImGui::GetWindowPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(at, {at.x + box.x, at.y + box.y}, subtitle_fill, 6.0f);
    draw->AddText(font, glyph_size, {at.x + margin.x, at.y + margin.y}, subtitle_text,
                  shown.c_str());
    ImGui::End();
}

// A speed key acts on its own key, whatever the modifiers (Shift+] types "}", Ctrl+] types
// nothing), and on its character typed by another key (layouts that put the brackets elsewhere).
// The character the bracket key types itself belongs to the same press; it may come with the
// press or a frame later, so it is ignored while the key is down or was down in the last frame.
bool bracket_pressed(int key, ImWchar bracket) {
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsKeyPressed(key)) return true;
    // A key that is up has a negative duration, so 0 or more means down; the previous value covers
    // the frame in which it is released.
    if (io.KeysDownDuration[key] >= 0.0f || io.KeysDownDurationPrev[key] >= 0.0f) return false;
    return std::find(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end(), bracket) !=
           io.InputQueueCharacters.end();
}

KeyPresses read_keys() {
    const ImGuiIO& io = ImGui::GetIO();
    const auto pressed = [](ImGuiKey key) {
        const int index = ImGui::GetKeyIndex(key);
        // GetKeyIndex gives -1 for a key that is not mapped; it counts as not pressed and must not
        // reach IsKeyPressed.
        return index >= 0 && ImGui::IsKeyPressed(index);
    };
    KeyPresses keys;
    keys.space = pressed(ImGuiKey_Space);
    keys.left = pressed(ImGuiKey_LeftArrow);
    keys.right = pressed(ImGuiKey_RightArrow);
    keys.up = pressed(ImGuiKey_UpArrow);
    keys.down = pressed(ImGuiKey_DownArrow);
    keys.open_bracket = bracket_pressed(platform::gui::key::left_bracket, '[');
    keys.close_bracket = bracket_pressed(platform::gui::key::right_bracket, ']');
    keys.shift = io.KeyShift;
    keys.command = io.KeyCtrl;
    return keys;
}

// An active item, such as a slider being dragged, keeps the player's shortcuts off just as text
// entry does.
bool keyboard_taken() {
    return ImGui::GetIO().WantTextInput || ImGui::GetActiveID() != 0;
}

}  // namespace

namespace {

// The first case that applies wins: a failed path, the song name of a program with jumps, a file's
// tagged title, the current file name, then the hint. A program with jumps but no current song
// name falls through to the file name, and an author without a title is ignored.
std::string plain_title_text(const App& app) {
    if (app.failed_path) return row_label(*app.failed_path) + " (failed)";
    if (const auto* song = std::get_if<now_playing::Song>(&app.now_playing);
        song && song->has_jumps)
        if (std::optional<std::string> name = app.player.current_song_name()) return *name;
    if (std::holds_alternative<now_playing::AudioFile>(app.now_playing) && app.meta.title) {
        if (app.meta.author) return *app.meta.author + " \u2014 " + *app.meta.title;
        return *app.meta.title;
    }
    if (app.current_path && app.current_path->has_filename())
        return file_name_text(*app.current_path);
    return "drop files or open some";
}

}  // namespace

std::string title_text(const App& app) {
    std::string text = plain_title_text(app);
    if (app.shows_reloaded(LiveReload::Clock::now())) text += " \u00B7 reloaded";
    return text;
}

// The row starts as Empty, becomes Label once something plays, and becomes Bar when the length is
// known too. An early return hands back the stage reached so far.
Progress progress_of(const App& app) {
    Progress progress;
    if (std::holds_alternative<now_playing::Nothing>(app.now_playing)) return progress;
    progress.kind = Progress::Kind::Label;
    if (const auto* song = std::get_if<now_playing::Song>(&app.now_playing)) {
        const std::optional<std::string> name = app.player.current_song_name();
        // Having no current name is treated like a name without a known length: both give end()
        // and leave just the elapsed label.
        const auto length = name ? app.song_lengths.find(*name) : app.song_lengths.end();
        const std::optional<float> beat = app.player.current_song_beat();
        if (length == app.song_lengths.end() || !beat) return progress;
        const song::Tempo& tempo = length->second.second;
        progress.elapsed = tempo.seconds_at(*beat);
        progress.total = tempo.seconds_at(length->second.first);
        progress.seekable = !song->has_jumps;
    } else if (const auto* file = std::get_if<now_playing::AudioFile>(&app.now_playing)) {
        if (!file->total_duration) return progress;
        progress.elapsed = common::to_seconds(app.position());
        progress.total = common::to_seconds(*file->total_duration);
        progress.seekable = true;
    }
    progress.kind = Progress::Kind::Bar;
    // 30 of 120 seconds fills 0.25. The floor of 0.001 avoids dividing by zero, and the cap keeps
    // a position past the end from overrunning the bar.
    progress.fraction =
        static_cast<float>(std::min(progress.elapsed / std::max(progress.total, 0.001), 1.0));
    return progress;
}

// 0.98 becomes 1 while 1.05 stays, so the slider cannot rest on a speed that is almost but not
// quite normal.
float snapped_speed(float speed) {
    return std::fabs(speed - 1.0f) <= 0.03f ? 1.0f : speed;
}

// A path such as "music/" or "/" has no file name; it is shown whole rather than as an empty row.
std::string row_label(const std::filesystem::path& path) {
    if (path.has_filename()) return file_name_text(path);
    return common::lossy_utf8(path.string());
}

void tallowhorn_ui(App& app, workbench::Area& root, WindowIo& io) {
    // Taken before advance, which can end playback; the comparison after it detects that within
    // the same frame.
    const bool was_playing = !std::holds_alternative<now_playing::Nothing>(app.now_playing);
    app.advance();
    const bool advance_stopped =
        was_playing && std::holds_alternative<now_playing::Nothing>(app.now_playing);
    if (!io.dropped.empty()) app.open_paths(io.dropped);
    if (workbench::is_active(root) && !keyboard_taken()) app.handle_keys(read_keys());

    workbench::top(root, "toolbar").show(root, [&] { toolbar_ui(app, io); });
    const ImRect transport = workbench::bottom(root, "transport").show(root, [&] {
        transport_panel_ui(app, was_playing);
    });
    workbench::central(root, "playlist", [&] { playlist_ui(app); });
    subtitle_overlay(app, transport);

    // Cleared first, so a delay from an earlier frame cannot linger when no branch below sets one.
    // The reload is tested first because its 10 ms must win over the 100 ms of ordinary
    // repainting.
    io.repaint_after.reset();
    // A changed document is loaded and taken over within a few frames of its quiet time.
    if (app.live && app.live->busy())
        io.repaint_after = reload_interval;
    else if (app.wants_repaint())
        io.repaint_after = repaint_interval;
    // The stop button was drawn for what played when the frame began; when the end of the
    // playlist was reached in this frame, one more frame shows it disabled.
    else if (advance_stopped)
        io.repaint_after = std::chrono::milliseconds(0);
}

void draw_frame(App& app, WindowIo& io) {
    workbench::root_window("Tallowhorn", ImGuiWindowFlags_NoScrollWithMouse,
                           [&](workbench::Area& root) { Main(app, io).ui(root); });
}

}  // namespace app
