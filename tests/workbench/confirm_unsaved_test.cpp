/*
 * Drives the question about unsaved changes through simulated frames and checks the answer it
 * gives in each. Tests write keys, modifiers and the mouse into ImGui's input state, run a frame,
 * then read the choice that the frame left behind. An answer lasts for one frame, so a test has to
 * look at it before running the next. Positions for the layout checks and for clicks come from the
 * text drawn in an earlier frame.
 */
#include "workbench/confirm_unsaved.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>

#include "tests/workbench/frames.hpp"

namespace workbench {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UnsavedChoice and outside the unnamed one. The names are indexed by enumerator value and have to
// follow that order.
void PrintTo(UnsavedChoice c, std::ostream* os) {
    constexpr const char* names[] = {"Save", "Discard", "Cancel"};
    *os << names[static_cast<int>(c)];
}

namespace {

using gui_test::find_text;
using gui_test::TextRun;

struct Modifiers {
    bool ctrl = false, shift = false, alt = false, super = false;
};

class ConfirmUnsaved : public DressedFrames {
protected:
    std::optional<UnsavedChoice> choice;  // of the last frame
    static constexpr const char* message = "Save the changes to song.track?";

    // The frame contents: it asks the question and overwrites the choice, so a frame without an
    // answer resets it to empty.
    std::function<void()> body() {
        return [this] { choice = confirm_unsaved(context_, message); };
    }
    // Runs the question and returns the text of the last frame. The default is two because ImGui
    // has to lay out a new window once before its size is known, and centring depends on that
    // size.
    std::vector<TextRun> frames(int count = 2) {
        std::vector<TextRun> runs;
        for (int i = 0; i < count; ++i) runs = frame(body());
        return runs;
    }
    // Changes the input for the frames that follow. Keys stay down until released by a second
    // call, which also clears all four modifiers whatever mods says.
    static void hold(std::initializer_list<int> keys, bool down, Modifiers mods = {}) {
        ImGuiIO& io = ImGui::GetIO();
        for (int key : keys) io.KeysDown[key] = down;
        io.KeyCtrl = down && mods.ctrl;
        io.KeyShift = down && mods.shift;
        io.KeyAlt = down && mods.alt;
        io.KeySuper = down && mods.super;
    }
    static ImGuiWindow* question() { return ImGui::FindWindowByName(unsaved_title); }
};

constexpr int esc = SDL_SCANCODE_ESCAPE, s = SDL_SCANCODE_S, d = SDL_SCANCODE_D;

// The combined cases fix the order of precedence: without modifiers D beats S, and S beats Escape.
// A modifier rules out S and D but not Escape, so Shift with all three keys cancels.
TEST_F(ConfirmUnsaved, KeysAnswerEscapeWhateverTheModifiersSAndDOnlyBare) {
    const struct {
        const char* what;
        std::initializer_list<int> keys;
        Modifiers mods;
        std::optional<UnsavedChoice> choice;
    } cases[] = {
        {"Escape", {esc}, {}, UnsavedChoice::Cancel},
        {"Ctrl+Escape", {esc}, {.ctrl = true}, UnsavedChoice::Cancel},
        {"Shift+Alt+Super+Escape", {esc}, {false, true, true, true}, UnsavedChoice::Cancel},
        {"S", {s}, {}, UnsavedChoice::Save},
        {"D", {d}, {}, UnsavedChoice::Discard},
        {"S and D", {s, d}, {}, UnsavedChoice::Discard},
        {"Escape and S", {esc, s}, {}, UnsavedChoice::Save},
        {"Escape and D", {esc, d}, {}, UnsavedChoice::Discard},
        {"Shift+S", {s}, {.shift = true}, std::nullopt},
        {"Ctrl+D", {d}, {.ctrl = true}, std::nullopt},
        {"Alt+S", {s}, {.alt = true}, std::nullopt},
        {"Super+D", {d}, {.super = true}, std::nullopt},
        {"Shift with S, D and Escape", {s, d, esc}, {.shift = true}, UnsavedChoice::Cancel},
        {"another key", {SDL_SCANCODE_A}, {}, std::nullopt},
        {"nothing", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        hold(c.keys, true, c.mods);
        frames(1);
        EXPECT_EQ(choice, c.choice) << c.what;
        // The keys must go up for a frame, or the next case using the same key would see it as
        // held instead of newly pressed. The same frame shows that the answer does not linger.
        hold(c.keys, false);
        frames(1);
        EXPECT_EQ(choice, std::nullopt) << "after " << c.what;
    }
}

TEST_F(ConfirmUnsaved, AKeyHeldDownAnswersOnlyInTheFrameItWentDown) {
    hold({s}, true);
    frames(1);
    EXPECT_EQ(choice, UnsavedChoice::Save);
    // Well past ImGui's key repeat delay.
    for (int i = 0; i < 60; ++i) {
        frames(1);
        ASSERT_EQ(choice, std::nullopt) << "frame " << i;
    }
    hold({s}, false);
}

TEST_F(ConfirmUnsaved, AFixedWindowInTheCentreAsksWithThreeButtons) {
    const std::vector<TextRun> runs = frames();
    const auto title = find_text(runs, "Unsaved changes");
    const auto text = find_text(runs, message);
    const auto cancel = find_text(runs, "Cancel (Esc)");
    const auto save = find_text(runs, "Save (S)");
    const auto discard = find_text(runs, "Discard (D)");
    // An assertion, because the lines below dereference all five results.
    ASSERT_TRUE(title && text && cancel && save && discard);
    EXPECT_LT(title->max.y, text->min.y);
    EXPECT_LT(text->max.y, cancel->min.y);
    EXPECT_LT(cancel->max.x, save->min.x);
    EXPECT_LT(save->max.x, discard->min.x);
    EXPECT_FLOAT_EQ(save->centre().y, cancel->centre().y);

    ImGuiWindow* window = question();
    ASSERT_TRUE(window);
    const ImVec2 centre{window->Pos.x + window->Size.x / 2, window->Pos.y + window->Size.y / 2};
    // The centre of a 640 by 400 display, with half a pixel allowed for rounding.
    EXPECT_NEAR(centre.x, 320, 0.5f);
    EXPECT_NEAR(centre.y, 200, 0.5f);
    EXPECT_FALSE(window->HasCloseButton);
    EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoCollapse);
    EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoResize);

    // Dragging the title bar or double-clicking it changes nothing.
    const ImVec2 before = window->Pos;
    ImGuiIO& io = ImGui::GetIO();
    // The press lands on the title bar just left of its text. Five moves of (20, 10) then carry
    // the mouse 100 to the right and 50 down, far more than ImGui needs to start a drag.
    io.MousePos = {title->min.x - 4, title->centre().y};
    io.MouseDown[0] = true;
    frames(1);
    for (int i = 1; i <= 5; ++i) {
        io.MousePos.x += 20;
        io.MousePos.y += 10;
        frames(1);
    }
    io.MouseDown[0] = false;
    frames(1);
    click(io.MousePos, body());
    click(io.MousePos, body());
    EXPECT_EQ(window->Pos.x, before.x);
    EXPECT_EQ(window->Pos.y, before.y);
    EXPECT_FALSE(window->Collapsed);
    EXPECT_EQ(choice, std::nullopt);

    // A different display keeps it in the centre.
    io.DisplaySize = {300, 900};
    // Half of 300 by 900 is (150, 450). The window is the same as before, so it must be centred
    // again rather than just when it first appears.
    frames();
    EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 150, 0.5f);
    EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 450, 0.5f);
}

// ImGui buttons answer when the mouse is released over them, so a click takes two frames: the
// first must give nothing, the second the choice. Keys go down in the second frame to compete with
// the click, and the button wins even over a key that means something else.
TEST_F(ConfirmUnsaved, AClickAnswersAndWinsOverAKeyOfTheSameFrame) {
    // One set of positions serves all the cases, as the window stays where it is.
    const std::vector<TextRun> runs = frames();
    const struct {
        const char* button;
        std::initializer_list<int> keys;  // pressed in the frame the click ends
        UnsavedChoice choice;
    } cases[] = {
        {"Cancel (Esc)", {}, UnsavedChoice::Cancel},
        {"Save (S)", {}, UnsavedChoice::Save},
        {"Discard (D)", {}, UnsavedChoice::Discard},
        {"Cancel (Esc)", {s}, UnsavedChoice::Cancel},
        {"Cancel (Esc)", {d}, UnsavedChoice::Cancel},
        {"Save (S)", {d}, UnsavedChoice::Save},
        {"Save (S)", {esc}, UnsavedChoice::Save},
        {"Discard (D)", {s, esc}, UnsavedChoice::Discard},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& c : cases) {
        const auto button = find_text(runs, c.button);
        ASSERT_TRUE(button) << c.button;
        io.MousePos = button->centre();
        io.MouseDown[0] = true;
        frames(1);
        EXPECT_EQ(choice, std::nullopt) << c.button << ": pressed, not yet clicked";
        io.MouseDown[0] = false;
        hold(c.keys, true);
        frames(1);
        EXPECT_EQ(choice, c.choice) << c.button;
        // Releases the keys and runs an idle frame, so the next case starts from a clean input
        // state.
        hold(c.keys, false);
        frames(1);
    }
}

}  // namespace
}  // namespace workbench
