// Long texts cut to their place with "…", measured with the window's own fonts.

#include "app/fitted_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/window_setup.hpp"
#include "tests/gui/headless_frames.hpp"
#include "workbench/fonts.hpp"

namespace app {
namespace {

class FittedText : public gui_test::HeadlessFrames {
protected:
    static void SetUpTestSuite() { bake_atlas(font_request()); }
    void SetUp() override { create_context({440, 280}, configure_style); }

    static const ImFont& font() { return *atlas_->Fonts[0]; }
    static float width(const std::string& text) {
        return const_cast<ImFont&>(font())
            .CalcTextSizeA(font().FontSize, FLT_MAX, 0, text.c_str())
            .x;
    }
    static std::string fit(const std::string& text, float room) {
        return fit_text(font(), font().FontSize, text, room);
    }
};

TEST_F(FittedText, WhatFitsStaysAndTheRestEndsWithAnEllipsis) {
    const std::string name = "A rather long recording of the harbour at night.flac";
    const float whole = width(name);
    // Room for all of it, to the point: unchanged.
    EXPECT_EQ(fit(name, whole), name);
    EXPECT_EQ(fit(name, whole + 50), name);
    for (const float room : {whole - 1, whole * 0.5f, 60.0f, 20.0f}) {
        SCOPED_TRACE(room);
        const std::string fitted = fit(name, room);
        ASSERT_GE(fitted.size(), 3u);
        EXPECT_EQ(fitted.substr(fitted.size() - 3), "\u2026");
        EXPECT_LE(width(fitted), room);
        const std::string start = fitted.substr(0, fitted.size() - 3);
        EXPECT_EQ(name.substr(0, start.size()), start);
        EXPECT_NE(start.back(), ' ');  // no space before the ellipsis
        // The longest such start: one more character would not fit (unless it is a space that
        // was dropped).
        const std::string longer = name.substr(0, start.size() + 1) + "\u2026";
        if (name[start.size()] != ' ') {
            EXPECT_GT(width(longer), room);
        }
    }
}

TEST_F(FittedText, CutsOnlyBetweenWholeCharacters) {
    // Two- and three-byte characters: a cut inside one would leave broken UTF-8.
    for (const std::string& name : {std::string("Ελληνικά τραγούδια της θάλασσας.flac"),
                                    std::string("Привет мир, длинное имя файла.ogg")}) {
        const float whole = width(name);
        for (const float room : {whole * 0.7f, whole * 0.33f}) {
            const std::string fitted = fit(name, room);
            const std::string start = fitted.substr(0, fitted.size() - 3);
            ASSERT_EQ(name.substr(0, start.size()), start);
            EXPECT_LE(width(fitted), room);
            // The next byte of the name starts a character.
            EXPECT_NE(static_cast<unsigned char>(name[start.size()]) & 0xC0, 0x80) << fitted;
        }
    }
}

TEST_F(FittedText, NoRoomLeavesTheEllipsisAlone) {
    EXPECT_EQ(fit("name.wav", 3), "\u2026");
    EXPECT_EQ(fit("name.wav", 0), "\u2026");
    EXPECT_EQ(fit("", 0), "");
}

}  // namespace
}  // namespace app
