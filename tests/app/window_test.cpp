// What the window shows, read back from Dear ImGui's draw data of frames drawn without any
// backend.

#include "app/window.hpp"

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_setup.hpp"
#include "common/text.hpp"
#include "engine/system/offline_output.hpp"
#include "platform/gui/fonts.hpp"
#include "tests/app/offline_app.hpp"
#include "tests/app/song_files.hpp"
#include "tests/app/test_files.hpp"
#include "tests/gui/drawn_text.hpp"
#include "tests/gui/headless_frames.hpp"
#include "workbench/fonts.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_wav;

using gui_test::TextRun;

// Stands in for the file dialogs: each pick returns a copy of the field the test filled in
// beforehand. An unexpected string is a dialog that failed, an empty optional is one that was
// cancelled, and a value is the choice. A default-made Answers therefore cancels both dialogs.
class Answers final : public FileDialogs {
public:
    std::expected<std::optional<std::vector<std::filesystem::path>>, std::string> files;
    std::expected<std::optional<std::filesystem::path>, std::string> folder;
    std::expected<std::optional<std::vector<std::filesystem::path>>, std::string> pick_files()
        override {
        return files;
    }
    std::expected<std::optional<std::filesystem::path>, std::string> pick_folder() override {
        return folder;
    }
};

// GoogleTest builds a new fixture for each test, so the app, the WindowIo and the temporary folder
// start fresh. A test prepares app_ and io_, draws with frames(), then checks the text runs of the
// last frame or the state of the app.
class Window : public gui_test::HeadlessFrames {
protected:
    // The font atlas is baked once for the whole suite; shown_text() later uses it to turn drawn
    // glyphs back into text.
    static void SetUpTestSuite() { bake_atlas(font_request()); }

    void SetUp() override {
        create_context({440, 280}, configure_style);
        // key_event() sends SDL scancodes, while ImGui finds its named keys through this map.
        // Without the entries, Space and the arrows sent by a test would not be recognised as
        // such.
        ImGuiIO& io = ImGui::GetIO();
        // As the SDL backend maps them.
        io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
        io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
        io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
        io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
        io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    }
    void TearDown() override {
        // SDL keeps the modifier state for the whole process, so a Shift left down by one test
        // would otherwise reach the next.
        SDL_SetModState(KMOD_NONE);
        HeadlessFrames::TearDown();
    }

    // Replaces app_ by one that plays into an offline output, so it has to come before anything is
    // loaded or set on the app. Tests that call output_->render() need it, because output_ is null
    // until then.
    void use_device() {
        testing::OfflineApp made = testing::app_with_offline_output();
        output_ = made.output;
        app_ = std::move(made.app);
    }

    // Draws `count` frames and returns the text of the last one.
    std::vector<TextRun> frames(int count = 2) {
        // Dropped paths are cleared after each frame so that one drop is handled once, not again
        // by the next frame. The runs are read from ImGui's draw data after the last Render(), so
        // count has to be at least 1 for them to show the current state.
        for (int i = 0; i < count; ++i) {
            ImGui::NewFrame();
            draw_frame(*app_, io_);
            io_.dropped.clear();
            ImGui::Render();
        }
        return shown_text();
    }

    // A click at `at`: pressed in one frame, released in the next.
    void click(ImVec2 at) {
        // ImGui compares the button between frames, so a press and release within one frame would
        // go unseen. The pointer stays at the place afterwards, and two quick calls at the same
        // place count as a double-click.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        frames(1);
        io.MouseDown[0] = false;
        frames(1);
    }

    // Keyboard events as SDL hands them to the ImGui backend on a real keyboard: a modifier's own
    // key goes down first and SDL's modifier state follows it, then the key, then the text it
    // types in the layout (none for a control combination).
    static void key_event(Uint32 type, SDL_Scancode key) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        // The modifiers are read from SDL's state rather than passed in, so modifiers() has to
        // update that state before it sends its event.
        event.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
        ImGui_ImplSDL2_ProcessEvent(&event);
    }
    static void text_event(const char* text) {
        // A press that types nothing sends no text event at all, which is how the control
        // combinations are written in the tests.
        if (*text == '\0') return;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event holds a fixed array; snprintf cuts longer text to fit and still ends it with a
        // null.
        std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
        ImGui_ImplSDL2_ProcessEvent(&event);
    }
    // The order here is the order in which held modifiers go down and come up: Ctrl+Shift sends
    // Shift first, then Ctrl. A modifier missing from this table is silently ignored by
    // modifiers().
    static constexpr std::array<std::pair<SDL_Keymod, SDL_Scancode>, 3> modifier_keys{
        {{KMOD_LSHIFT, SDL_SCANCODE_LSHIFT},
         {KMOD_LCTRL, SDL_SCANCODE_LCTRL},
         {KMOD_RALT, SDL_SCANCODE_RALT}}};
    static void modifiers(Uint32 type, int held) {
        for (const auto& [mod, key] : modifier_keys) {
            if ((held & mod) == 0) continue;
            const int state = SDL_GetModState();
            // One bit is set or cleared at a time, so the other modifiers survive: releasing Shift
            // while Ctrl is down leaves Ctrl set. The event sent next already carries the new
            // state.
            SDL_SetModState(
                static_cast<SDL_Keymod>(type == SDL_KEYDOWN ? state | mod : state & ~mod));
            key_event(type, key);
        }
    }
    // One press: the modifiers, the key and its text seen by one frame, the release by the next.
    void press(SDL_Scancode key, int held = KMOD_NONE, const char* text = "") {
        // The modifiers go down before the key and come up after it, so both the key's press and
        // its release are sent with them held.
        modifiers(SDL_KEYDOWN, held);
        key_event(SDL_KEYDOWN, key);
        text_event(text);
        frames(1);
        key_event(SDL_KEYUP, key);
        modifiers(SDL_KEYUP, held);
        frames(1);
    }

    static std::vector<TextRun> shown_text() {
        return gui_test::drawn_text(*atlas_, *ImGui::GetDrawData());
    }

    // The text may be a part of a run: the ellipsis test finds a run by its beginning and then
    // looks at how the same run ends.
    static std::optional<TextRun> find(const std::vector<TextRun>& runs, const std::string& text) {
        return gui_test::find_text(runs, text);
    }

    // Unlike find(), this needs the whole run to be equal, so a name cut short with an ellipsis is
    // not counted.
    static long count(const std::vector<TextRun>& runs, const std::string& text) {
        return std::ranges::count_if(runs, [&](const TextRun& r) { return r.text == text; });
    }

    // Turns an icon constant into the string to look for among the drawn runs.
    static std::string g(const char* glyph) { return workbench::shown(glyph); }

    engine::system::OfflineOutput* output_ = nullptr;
    // Built on a bare SoundSystem, the app has no audio device; tests that leave out use_device()
    // rely on that, and see it reported as an error.
    std::unique_ptr<App> app_ = std::make_unique<App>(engine::system::SoundSystem());
    // Carries both directions: tests put in dropped paths and dialogs, and read back
    // repaint_after, which is empty when the window asks for no timed redraw.
    WindowIo io_;
    TempDir dir;
};

TEST_F(Window, StartsWithTheHintAndOnlyShuffleEnabled) {
    const std::vector<TextRun> runs = frames(3);
    ASSERT_TRUE(find(runs, "drop files or open some"));
    EXPECT_TRUE(find(runs, "Open\u2026"));
    EXPECT_TRUE(find(runs, "Open folder\u2026"));
    const auto error = find(runs, "no audio device available");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->colour, error_colour);
    for (const char* disabled : {glyph::stop, glyph::previous, glyph::play, glyph::next}) {
        const auto button = find(runs, g(disabled));
        ASSERT_TRUE(button) << disabled;
        // A disabled button is recognised by its faded glyph: any alpha below the full 255 counts.
        EXPECT_LT(button->alpha(), 255u) << disabled;
    }
    const auto shuffle = find(runs, g(glyph::shuffle));
    ASSERT_TRUE(shuffle);
    EXPECT_EQ(shuffle->alpha(), 255u);
    EXPECT_TRUE(find(runs, g(glyph::volume)));
    EXPECT_TRUE(find(runs, glyph::speed));
    EXPECT_TRUE(find(runs, "1.00\u00D7"));
    EXPECT_FALSE(find(runs, "0:00"));  // no progress row with nothing loaded
    // Nothing moves while nothing plays, so the window may rest until the next input.
    EXPECT_FALSE(io_.repaint_after.has_value());

    click(shuffle->centre());
    EXPECT_TRUE(app_->queue.shuffle());
}

TEST_F(Window, ShowsTheErrorInRedAndEachWarningInYellow) {
    app_->error = "something broke";
    app_->warnings = {"first warning", "second warning"};
    const std::vector<TextRun> runs = frames(3);
    const auto error = find(runs, "something broke");
    const auto first = find(runs, "first warning");
    const auto second = find(runs, "second warning");
    ASSERT_TRUE(error && first && second);
    EXPECT_EQ(error->colour, error_colour);
    EXPECT_EQ(first->colour, warning_colour);
    EXPECT_EQ(second->colour, warning_colour);
    // The error comes above the warnings, and the warnings keep the order in which the app lists
    // them.
    EXPECT_LT(error->min.y, first->min.y);
    EXPECT_LT(first->min.y, second->min.y);
}

TEST_F(Window, PlayingAFolderShowsTitleProgressButtonsAndRows) {
    use_device();
    write_wav(dir / "track 10.wav", 2);
    write_wav(dir / "track 2.wav", 3);
    app_->open_paths({dir.path()});
    std::vector<TextRun> runs = frames(3);
    // The numbers in the names are compared by value: 2 comes before 10, where a plain comparison
    // of characters would put "track 10" first because '1' is less than '2'.
    EXPECT_EQ(find(runs, "track 2.wav")->min.y < find(runs, "track 10.wav")->min.y, true);
    EXPECT_TRUE(find(runs, "0:03"));  // total of the first entry
    EXPECT_TRUE(find(runs, "0:00"));
    for (const char* enabled : {glyph::stop, glyph::previous, glyph::pause, glyph::next})
        EXPECT_EQ(find(runs, g(enabled))->alpha(), 255u) << enabled;
    EXPECT_FALSE(find(runs, g(glyph::play)));
    // While a file plays, the window asks to be drawn again after 100 ms, so that the elapsed time
    // moves without any input.
    EXPECT_EQ(io_.repaint_after, 100ms);

    // Choosing the second row plays it; the title follows.
    const auto row = find(runs, "track 10.wav");
    // The title still shows track 2, so the one run with this name is the row to click.
    ASSERT_TRUE(row);
    click(row->centre());
    EXPECT_EQ(app_->queue.position(), 1u);
    EXPECT_EQ(app_->current_path, dir / "track 10.wav");
    runs = frames();
    EXPECT_TRUE(find(runs, "0:02"));
    EXPECT_EQ(count(runs, "track 10.wav"), 2);  // the title and the row
    EXPECT_EQ(count(runs, "track 2.wav"), 1);

    // Pause: the play glyph, and no more timed repaints.
    click(find(runs, g(glyph::pause))->centre());
    runs = frames();
    EXPECT_TRUE(find(runs, g(glyph::play)));
    EXPECT_FALSE(io_.repaint_after.has_value());

    // Stop: nothing plays, but play stays enabled for the last file.
    click(find(runs, g(glyph::stop))->centre());
    runs = frames();
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app_->now_playing));
    EXPECT_LT(find(runs, g(glyph::stop))->alpha(), 255u);
    EXPECT_EQ(find(runs, g(glyph::play))->alpha(), 255u);
    EXPECT_TRUE(find(runs, "track 10.wav"));
}

TEST_F(Window, TheEndOfThePlaylistIsShownWithoutFurtherInput) {
    use_device();
    app_->open_paths({write_wav(dir / "a.wav", 0.1)});
    frames(2);
    // Two channels of 4410 frames, twice: 17640 samples, or 0.2 s at 44100 Hz, against a file of
    // 0.1 s.
    std::vector<float> block(2 * 4410 * 2);
    output_->render(block);  // past the end
    // Exactly one frame, because the test is about the frame that notices the end: it asks for
    // another at once, and the next one shows the faded stop button and asks for no more.
    std::vector<TextRun> runs = frames(1);
    EXPECT_TRUE(std::holds_alternative<now_playing::Nothing>(app_->now_playing));
    EXPECT_EQ(io_.repaint_after, 0ms);  // one more frame
    runs = frames(1);
    EXPECT_LT(find(runs, g(glyph::stop))->alpha(), 255u);
    EXPECT_FALSE(io_.repaint_after.has_value());
}

TEST_F(Window, ClickingTheBarSeeksToThatFraction) {
    use_device();
    app_->load(write_wav(dir / "a.wav", 10));
    std::vector<TextRun> runs = frames(3);
    const auto elapsed = find(runs, "0:00");
    const auto total = find(runs, "0:10");
    ASSERT_TRUE(elapsed && total);
    // The bar lies between the two labels, separated by the item spacing.
    const float left = elapsed->max.x + 8, right = total->min.x - 8;
    // Half-way along a 10 s file is 5 s. The tolerance of 0.5 s below allows for 5 % of the bar's
    // width, since its edges are worked out from the labels here.
    click({left + (right - left) * 0.5f, elapsed->centre().y});
    EXPECT_NEAR(common::to_seconds(app_->position()), 5.0, 0.5);
}

// The bar's track as drawn: the box of the vertices in the track colour between the two time
// labels, grown by the half point that anti-aliasing takes off a filled shape's inside.
std::optional<ImRect> bar_track(const TextRun& elapsed, const TextRun& total) {
    // Reads the draw data of the last rendered frame, so call it after frames() and while the
    // style is still the one that was drawn with; a different frame colour would match no vertex.
    const ImU32 track = ImGui::GetColorU32(ImGuiCol_FrameBg);
    std::optional<ImRect> box;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            // Other widgets may use the same colour, so vertices count only between the labels and
            // within 12 points of their centre line.
            if (v.col != track || v.pos.x < elapsed.max.x || v.pos.x > total.min.x ||
                std::fabs(v.pos.y - elapsed.centre().y) > 12)
                continue;
            // The box starts from the first vertex that matches: growing an empty ImRect would
            // pull in the point (0, 0). With no match the result stays empty, which the caller
            // asserts against.
            if (!box) box = ImRect(v.pos, v.pos);
            box->Add(v.pos);
        }
    if (box) box->Expand(0.5f);
    return box;
}

TEST_F(Window, TheBarIsAnEightPointStripThatSensesThePointerOnlyOverIt) {
    use_device();
    // The bar has to react to the pointer in the same way for both kinds of file, while a click
    // moves the position in the seekable one alone.
    struct Case {
        const char* what;
        std::function<void()> load;
        const char* total;
        bool seekable;
    };
    const Case cases[] = {
        {"an audio file", [&] { app_->load(write_wav(dir / "a.wav", 10)); }, "0:10", true},
        {"a program with jumps",
         [&] { app_->load(dir.write("two.track", testing::two_song_track)); }, "0:02", false},
    };
    // Pointer heights against the bar's top edge.
    const struct {
        // With a strip 8 points high, 0.5 to 7.5 lies on it, while -1 and 8.5 are just outside, so
        // a sensitive area larger than the drawn bar would be caught.
        float dy;
        bool over;
    } heights[] = {{-1.0f, false}, {0.5f, true}, {4.0f, true}, {7.5f, true}, {8.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.load();
        const std::vector<TextRun> runs = frames(3);
        const auto elapsed = find(runs, "0:00");
        const auto total = find(runs, c.total);
        ASSERT_TRUE(elapsed && total);
        const std::optional<ImRect> bar = bar_track(*elapsed, *total);
        ASSERT_TRUE(bar);
        EXPECT_NEAR(bar->GetHeight(), 8.0f, 0.01f);
        // Centred on the labels' line, to the point.
        EXPECT_NEAR(bar->GetCenter().y, elapsed->centre().y, 2.0f);
        for (const auto& h : heights) {
            SCOPED_TRACE(::testing::Message() << "pointer " << h.dy << " below the top");
            // Back to the start before each height, so that a seek made by the previous click is
            // not taken for one made by this click.
            app_->seek(0ms);
            ImGui::GetIO().MousePos = {bar->Min.x + bar->GetWidth() * 0.5f, bar->Min.y + h.dy};
            frames(1);
            // HoveredId is not zero when the frame just drawn found a widget under the pointer.
            EXPECT_EQ(ImGui::GetCurrentContext()->HoveredId != 0, h.over);
            click(ImGui::GetIO().MousePos);
            // The click is in the middle of the bar, about 5 s into the 10 s file, so 3 s
            // separates a seek from none with room to spare.
            const bool sought = app_->position() > 3s;
            EXPECT_EQ(sought, h.over && c.seekable);
        }
        // ImGui takes this position as no mouse at all, so the next file's first frames are drawn
        // without anything hovered.
        ImGui::GetIO().MousePos = {-FLT_MAX, -FLT_MAX};
    }
}

TEST_F(Window, KeysActOnlyWhileTheWindowIsActive) {
    use_device();
    app_->load(write_wav(dir / "a.wav", 10));
    press(SDL_SCANCODE_SPACE);  // pointer outside the window: ignored
    EXPECT_FALSE(app_->is_paused());

    // A point inside the 440 by 280 window, which is what makes it active for keys here.
    ImGui::GetIO().MousePos = {220, 100};
    press(SDL_SCANCODE_SPACE);
    EXPECT_TRUE(app_->is_paused());
    // Shift held over Right and ] in one frame; ] types "}" with Shift.
    modifiers(SDL_KEYDOWN, KMOD_LSHIFT);
    // Both keys go down before a frame is drawn, so a single frame has to handle the seek and the
    // speed step together, under the same Shift.
    key_event(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
    key_event(SDL_KEYDOWN, SDL_SCANCODE_RIGHTBRACKET);
    text_event("}");
    frames(1);
    key_event(SDL_KEYUP, SDL_SCANCODE_RIGHTBRACKET);
    key_event(SDL_KEYUP, SDL_SCANCODE_RIGHT);
    modifiers(SDL_KEYUP, KMOD_LSHIFT);
    EXPECT_FLOAT_EQ(app_->speed, 1.25f);
    EXPECT_EQ(app_->position(), 10s);  // Shift: 20 s, limited to the end
    const std::vector<TextRun> runs = frames();
    EXPECT_TRUE(find(runs, "1.25\u00D7"));
}

TEST_F(Window, EachPressOfASpeedKeyStepsOnceWhateverTheModifiers) {
    ImGui::GetIO().MousePos = {220, 100};
    // A step may come from the key or from the text it types, and must count once when both
    // arrive. Shift+] types "}" and still steps through its key, while "}" from another key does
    // nothing.
    struct Case {
        const char* what;
        int held;
        SDL_Scancode key;
        const char* text;  // what the press types
        float step;        // speed after one press from 1
    };
    const Case cases[] = {
        {"]", KMOD_NONE, SDL_SCANCODE_RIGHTBRACKET, "]", 1.25f},
        {"Shift+]", KMOD_LSHIFT, SDL_SCANCODE_RIGHTBRACKET, "}", 1.25f},
        {"Ctrl+]", KMOD_LCTRL, SDL_SCANCODE_RIGHTBRACKET, "", 1.25f},
        {"[", KMOD_NONE, SDL_SCANCODE_LEFTBRACKET, "[", 0.8f},
        {"Shift+[", KMOD_LSHIFT, SDL_SCANCODE_LEFTBRACKET, "{", 0.8f},
        {"Ctrl+Shift+[", KMOD_LCTRL | KMOD_LSHIFT, SDL_SCANCODE_LEFTBRACKET, "", 0.8f},
        // Layouts that type the brackets with other keys.
        {"AltGr+9 typing ]", KMOD_RALT, SDL_SCANCODE_9, "]", 1.25f},
        {"AltGr+8 typing [", KMOD_RALT, SDL_SCANCODE_8, "[", 0.8f},
        {"a key typing }", KMOD_LSHIFT, SDL_SCANCODE_0, "}", 1.0f},
    };
    for (const Case& c : cases) {
        app_->speed = 1.0f;
        // The speed is set directly, past the window, so it is applied here by hand before the
        // press is tried.
        app_->apply_speed();
        press(c.key, c.held, c.text);
        EXPECT_FLOAT_EQ(app_->speed, c.step) << c.what;
        press(c.key, c.held, c.text);
        // Steps multiply: two presses give 1.25 × 1.25 = 1.5625 upwards, or 0.8 × 0.8 = 0.64
        // downwards. A press counted twice would already fail the check before.
        EXPECT_FLOAT_EQ(app_->speed, c.step * c.step) << c.what << ", pressed twice";
    }

    // The text of the bracket key arriving a frame after the key went down is the same press.
    enum class Text { WhileHeld, WithTheRelease };
    for (const Text when : {Text::WhileHeld, Text::WithTheRelease}) {
        app_->speed = 1.0f;
        key_event(SDL_KEYDOWN, SDL_SCANCODE_RIGHTBRACKET);
        // This frame sees the key without its text and makes the step; the "]" that follows must
        // not add another, which would give 1.5625.
        frames(1);
        if (when == Text::WhileHeld) {
            text_event("]");
            frames(1);
            key_event(SDL_KEYUP, SDL_SCANCODE_RIGHTBRACKET);
        } else {
            key_event(SDL_KEYUP, SDL_SCANCODE_RIGHTBRACKET);
            // Here the release and the late text reach the same frame, so the key is no longer
            // down when its text is handled.
            text_event("]");
        }
        frames(2);
        EXPECT_FLOAT_EQ(app_->speed, 1.25f) << (when == Text::WhileHeld ? "held" : "released");
    }
}

TEST_F(Window, DroppedFoldersAndDialogsReplaceThePlaylist) {
    write_wav(dir / "x.wav", 1);
    write_wav(dir / "y.wav", 1);
    io_.dropped = {dir.path()};
    frames(1);
    EXPECT_EQ(app_->queue.size(), 2u);

    Answers answers;
    answers.files = std::optional<std::vector<std::filesystem::path>>({dir / "y.wav"});
    answers.folder = std::unexpected(std::string("cannot open a file dialog: GTK could not start"));
    // io_ keeps the address, not a copy, so changing answers later in the test changes what the
    // next click gets.
    io_.dialogs = &answers;
    std::vector<TextRun> runs = frames();
    click(find(runs, "Open\u2026")->centre());
    // The chosen file replaces the two dropped ones; were it added, there would be three entries.
    EXPECT_EQ(app_->queue.entries(), (std::vector<std::filesystem::path>{dir / "y.wav"}));
    runs = frames();
    click(find(runs, "Open folder\u2026")->centre());
    runs = frames();
    EXPECT_TRUE(find(runs, "cannot open a file dialog"));
    // A dialog that fails shows its message and leaves the playlist as it was.
    EXPECT_EQ(app_->queue.size(), 1u);

    answers.files = std::optional<std::vector<std::filesystem::path>>();  // cancelled
    click(find(runs, "Open\u2026")->centre());
    // Cancelling is not a choice of no files: the entry stays.
    EXPECT_EQ(app_->queue.size(), 1u);
}

TEST_F(Window, ASongWithJumpsShowsItsNameItsOwnProgressAndItsSubtitle) {
    use_device();
    app_->load(dir.write("two.track", testing::two_song_track));
    std::vector<TextRun> runs = frames(3);
    EXPECT_TRUE(find(runs, "intro"));
    EXPECT_FALSE(find(runs, "two.track"));
    EXPECT_TRUE(find(runs, "0:02"));  // the intro's length
    auto subtitle = find(runs, "hello");
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->colour, subtitle_text);
    EXPECT_EQ(io_.repaint_after, 100ms);

    // A click on the bar does not seek: the program has jumps.
    const auto elapsed = find(runs, "0:00");
    ASSERT_TRUE(elapsed);
    // 100 points right of the elapsed label lies on the bar. Nothing has been rendered yet, so the
    // position would exceed 100 ms only through a seek.
    click({elapsed->max.x + 100, elapsed->centre().y});
    EXPECT_LT(app_->position(), 100ms);

    // One block is 4410 stereo frames, 100 ms at 44100 Hz. Drawing after each block lets the
    // window follow the song step by step, as it would on screen.
    std::vector<float> block(2 * 4410);
    for (int i = 0; i < 12; ++i) {  // 1.2 s, a window frame every 100 ms
        output_->render(block);
        frames(1);
    }
    runs = frames(1);
    EXPECT_TRUE(find(runs, "world"));
    EXPECT_FALSE(find(runs, "hello"));
    EXPECT_TRUE(find(runs, "0:01"));

    // Another 1.0 s makes 2.2 s in all, past the 2 s of the intro, so the name and length now
    // belong to the verse.
    for (int i = 0; i < 10; ++i) {
        output_->render(block);
        frames(1);
    }
    runs = frames(1);
    EXPECT_TRUE(find(runs, "verse"));
    EXPECT_TRUE(find(runs, "second song"));
    EXPECT_TRUE(find(runs, "0:04"));  // the verse's length at its own tempo
}

// The box of the speed slider, found from the speed label right of it.
ImRect speed_slider(const std::vector<TextRun>& runs, const std::string& label) {
    // ASSERT cannot be used in a function that returns a value, so a missing label is reported by
    // EXPECT and gives an empty box.
    const auto text = gui_test::find_text(runs, label);
    EXPECT_TRUE(text);
    if (!text) return {};
    // The slider ends one item spacing left of its label. Its width of 70 points is taken as
    // known, not read from the drawing, so it has to follow any change to the window's layout.
    const float right = text->min.x - ImGui::GetStyle().ItemSpacing.x;
    const float y = text->centre().y;
    return ImRect({right - 70, y - 4}, {right, y + 4});
}

TEST_F(Window, LongTextsEndWithAnEllipsisAndShowWholeOnHover) {
    use_device();
    // 120 letters are wider than the 440 points of the window, so the name has to be cut wherever
    // it is shown.
    const std::string long_name(120, 'n');
    const std::string name = "A " + long_name + " end.wav";  // first in the list: it plays
    write_wav(dir / name, 2);
    write_wav(dir / "b.wav", 2);
    app_->open_paths({dir.path()});
    app_->error =
        "bad.track: line 3: the tempo must be a number of beats a minute, but reads "
        "as something else entirely, which ends here";
    std::vector<TextRun> runs = frames(3);
    // The name line, the row and the red line: each cut to the window with an ellipsis.
    const auto error = find(runs, "bad.track: line 3: the tempo");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->colour, error_colour);
    EXPECT_TRUE(error->text.ends_with("\u2026")) << error->text;
    EXPECT_LE(error->max.x, 440.0f);
    // The end of the message must be missing from the drawn text itself, not just hidden by
    // clipping.
    EXPECT_FALSE(find(runs, "ends here"));
    EXPECT_EQ(std::ranges::count_if(runs,
                                    [](const TextRun& r) {
                                        return r.text.find("A nnn") != std::string::npos &&
                                               r.text.ends_with("\u2026") && r.max.x <= 440;
                                    }),
              2);  // the name line and the row
    EXPECT_FALSE(find(runs, "end.wav"));

    // Hovering shows the whole text, wrapped within the window.
    ImGui::GetIO().MousePos = error->centre();
    // Several frames, because ImGui needs one to measure a new tooltip before it shows it.
    runs = frames(3);
    EXPECT_TRUE(find(runs, "ends here"));
    EXPECT_TRUE(find(runs, "bad.track: line 3:"));
    ImGui::GetIO().MousePos = {-FLT_MAX, -FLT_MAX};
    runs = frames(2);
    EXPECT_FALSE(find(runs, "ends here"));

    // Short texts are left as they are, with no tooltip.
    app_->error = "short";
    runs = frames(2);
    ASSERT_TRUE(find(runs, "short"));
    EXPECT_EQ(find(runs, "short")->text, "short");
    EXPECT_EQ(count(runs, "b.wav"), 1);
}

TEST_F(Window, ThePlaylistScrollsToTheEntryThatPlays) {
    use_device();
    for (int i = 1; i <= 11; ++i) write_wav(dir / fmt::format("entry {}.wav", i), 1);
    app_->open_paths({dir.path()});
    std::vector<TextRun> runs = frames(3);
    EXPECT_EQ(count(runs, "entry 1.wav"), 2);   // the name line and its row
    // A row outside the visible part of the list leaves no text in the draw data, which is how the
    // test tells whether it is in view.
    EXPECT_EQ(count(runs, "entry 11.wav"), 0);  // not yet in view
    for (int i = 2; i <= 11; ++i) {
        app_->next();
        // Two frames, because a scroll position requested in one ImGui frame shows in the next.
        runs = frames(2);
        const std::string name = fmt::format("entry {}.wav", i);
        EXPECT_EQ(count(runs, name), 2) << name << " is not in view";
    }
    // From the last entry back to the first.
    app_->next();
    // Ten calls of next() led from entry 1 to entry 11; this one wraps round, so the list has to
    // scroll all the way up.
    runs = frames(2);
    EXPECT_EQ(count(runs, "entry 1.wav"), 2);
}

TEST_F(Window, AllRowsThatFitShowNoScrollBar) {
    use_device();
    for (const int entries : {3, 30}) {
        SCOPED_TRACE(entries);
        // Each case gets its own folder, so that the second holds exactly 30 files and not those
        // of the first as well.
        TempDir folder;
        for (int i = 1; i <= entries; ++i) write_wav(folder / fmt::format("e{}.wav", i), 1);
        app_->open_paths({folder.path()});
        frames(3);
        const ImGuiWindow* list = nullptr;
        // ImGui builds a child window's name from its parent's and an id, so the list is found by
        // a part of its name.
        for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(window->Name).find("playlist_scroll") != std::string_view::npos)
                list = window;
        ASSERT_TRUE(list);
        // Three rows fit and must show no scroll bar; thirty do not fit and must show one, which
        // proves that the check can tell the difference.
        EXPECT_EQ(list->ScrollbarY, entries > 3);
    }
}

TEST_F(Window, AFailingEntryNamesItselfInTheRedLineAndTheNameLine) {
    use_device();
    const auto first = write_wav(dir / "short1.wav", 0.1);
    const auto bad = dir.write("bad.track", "# Song\n\n@tempo fast\n");
    const auto last = write_wav(dir / "short2.wav", 2);
    app_->open_paths({first, bad, last});
    std::vector<TextRun> runs = frames(2);
    EXPECT_TRUE(find(runs, "short1.wav"));
    // 0.2 s of sound against a first entry of 0.1 s: the playlist moves on by itself and meets the
    // broken file.
    std::vector<float> block(2 * 4410 * 2);
    output_->render(block);  // past the first entry's end
    runs = frames(3);
    // Asserted, because the next line reads through the optional.
    ASSERT_TRUE(app_->error);
    EXPECT_TRUE(app_->error->starts_with("bad.track: line ")) << *app_->error;
    const auto error = find(runs, "bad.track: line ");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->colour, error_colour);
    EXPECT_TRUE(find(runs, "bad.track (failed)"));
    EXPECT_EQ(count(runs, "short1.wav"), 1);  // only its row
    // The next load that works clears both.
    app_->next();
    // next() goes from the failed entry to the last one, whose name then stands in both the name
    // line and its row.
    runs = frames(2);
    EXPECT_FALSE(app_->error);
    EXPECT_FALSE(find(runs, "(failed)"));
    EXPECT_EQ(count(runs, "short2.wav"), 2);

    // A missing first file: its name, not the hint.
    app_->open_paths({dir / "missing.wav"});
    runs = frames(2);
    EXPECT_TRUE(find(runs, "missing.wav: No such file or directory"));
    EXPECT_TRUE(find(runs, "missing.wav (failed)"));
    EXPECT_FALSE(find(runs, "drop files or open some"));
}

TEST_F(Window, AnAudioFileShowsItsArtistAndTitleTags) {
    use_device();
    const auto plain = write_wav(dir / "plain.wav", 2);
    struct Case {
        const char* file;
        const char* tags;
        const char* shown;
    };
    // The artist is shown only together with a title: a title alone is enough, but an artist alone
    // falls back to the file name, as does a file without tags.
    const Case cases[] = {
        {"tagged.mp3", "-metadata title='Night Sea' -metadata artist='Ada Lovelace'",
         "Ada Lovelace \u2014 Night Sea"},
        {"tagged.ogg", "-metadata title='Only A Title'", "Only A Title"},
        {"artist.flac", "-metadata artist='Nobody Titled'", "artist.flac"},
        {"untagged.flac", "", "untagged.flac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The tags go into the shell command as written, so their own quotes keep "Night Sea" in
        // one piece. ffmpeg picks the format from the extension and has to be installed; if it
        // fails, the test stops at the assertion below.
        const std::string command =
            fmt::format("ffmpeg -nostdin -hide_banner -loglevel error -y -i '{}' {} '{}'",
                        plain.string(), c.tags, (dir / c.file).string());
        ASSERT_EQ(std::system(command.c_str()), 0);
        app_->load(dir / c.file);
        const std::vector<TextRun> runs = frames(2);
        EXPECT_TRUE(find(runs, c.shown));
    }
}

TEST_F(Window, WithoutADeviceEveryKindOfFileGivesTheSameMessage) {
    // No use_device() here: a song program and a sound file have to fail alike, with the file's
    // own name in front.
    for (const auto& path :
         {dir.write("two.track", testing::two_song_track), write_wav(dir / "a.wav", 1)}) {
        app_->load(path);
        EXPECT_EQ(app_->error, path.filename().string() + ": no audio device available");
    }
}

TEST(SpeedSlider, SnapsToOneWithinThreePercent) {
    const struct {
        // The limits belong to the snapping range: 1.03 and 0.97 become 1, while 1.031 and 0.969
        // are kept, as are the far values 0.25 and 4.
        float set, kept;
    } cases[] = {{1.0f, 1.0f},     {1.02f, 1.0f},    {0.975f, 1.0f}, {1.03f, 1.0f}, {0.97f, 1.0f},
                 {1.031f, 1.031f}, {0.969f, 0.969f}, {0.25f, 0.25f}, {4.0f, 4.0f},  {1.25f, 1.25f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(snapped_speed(c.set), c.kept) << c.set;
}

TEST_F(Window, TheSpeedSliderFindsOneAgainAndADoubleClickResetsIt) {
    use_device();
    app_->load(write_wav(dir / "a.wav", 10));
    std::vector<TextRun> runs = frames(3);
    const ImRect slider = speed_slider(runs, "1.00\u00D7");
    // Most of the way right: fast.
    const ImVec2 fast{slider.Min.x + slider.GetWidth() * 0.85f, slider.GetCenter().y};
    click(fast);
    EXPECT_GT(app_->speed, 2.0f);
    EXPECT_FLOAT_EQ(app_->applied_speed, app_->speed);
    // Clicks across the middle: within 3 % of 1× the speed is exactly 1×.
    int at_one = 0;
    // 25 clicks a quarter point apart, up to 3 points either side of the middle, which is about 4
    // % of the slider's 70 points each way.
    for (float dx = -3.0f; dx <= 3.0f; dx += 0.25f) {
        frames(30);  // no double-click with the last click
        click({slider.GetCenter().x + dx, slider.GetCenter().y});
        // The speed is either exactly 1 or more than 3 % away from it; a value such as 1.01 would
        // mean that the slider missed the snap.
        EXPECT_TRUE(app_->speed == 1.0f || std::fabs(app_->speed - 1.0f) > 0.03f)
            << dx << ": " << app_->speed;
        EXPECT_EQ(app_->applied_speed, app_->speed);
        at_one += app_->speed == 1.0f ? 1 : 0;
    }
    // Without this, the loop would also pass if no click had reached exactly 1.
    EXPECT_GT(at_one, 0);
    frames(30);
    click({slider.GetCenter().x, slider.GetCenter().y});
    ASSERT_EQ(app_->speed, 1.0f);
    // Keys step from there as usual.
    ImGui::GetIO().MousePos = {220, 100};
    press(SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, "]");
    EXPECT_FLOAT_EQ(app_->speed, 1.25f);
    // A double-click anywhere on it: back to 1×, applied.
    frames(30);
    // The first click alone sets a speed above 2, as seen earlier; the second follows at once in
    // the same place, makes it a double-click and brings back 1.
    click(fast);
    click(fast);
    EXPECT_EQ(app_->speed, 1.0f);
    EXPECT_EQ(app_->applied_speed, 1.0f);
    runs = frames(2);
    EXPECT_TRUE(find(runs, "1.00\u00D7"));
}

TEST_F(Window, StoppedTheProgressRowKeepsItsPlace) {
    use_device();
    app_->load(write_wav(dir / "a.wav", 10));
    std::vector<TextRun> runs = frames(3);
    // The height of the buttons while the progress row is shown, to compare with after the stop:
    // the row's labels go but its space stays, so the buttons do not move under the pointer.
    const float buttons = find(runs, g(glyph::stop))->min.y;
    app_->stop();
    runs = frames(2);
    EXPECT_FLOAT_EQ(find(runs, g(glyph::stop))->min.y, buttons);
    EXPECT_FALSE(find(runs, "0:00"));
}

}  // namespace
}  // namespace app
