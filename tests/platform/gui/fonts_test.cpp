// Fallback fonts for characters of other scripts, baked into the atlas, and the box drawn for
// characters that no font has.

#include "platform/gui/fonts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform::gui {
namespace {

FontRequest two_sizes() {
    FontRequest request;
    request.faces = {{14, false, "proportional, 14px"}, {16, false, "proportional, 16px"}};
    return request;
}

const ImFontGlyph* visible_glyph(const ImFont& font, char32_t c) {
    const ImFontGlyph* glyph = font.FindGlyphNoFallback(static_cast<ImWchar>(c));
    return glyph != nullptr && glyph->Visible ? glyph : nullptr;
}

TEST(FallbackFonts, EachScriptComesFromAFontThatHasIt) {
    struct Case {
        const char* what;
        std::u32string characters;
        const char* file_part;  // of the font file expected for them
    };
    const Case cases[] = {
        {"Japanese", U"夜の海", "DroidSansFallback"}, {"Korean", U"한국어", "Nanum"},
        {"Devanagari", U"हिन्दी", "Lohit-Devanagari"}, {"Hebrew", U"עברית", "DejaVuSans"},
        {"Greek with accents", U"ἀῆ", "DejaVuSans"},
    };
    for (const Case& c : cases) {
        const std::vector<FallbackFont> fonts = fallback_fonts(c.characters);
        ASSERT_EQ(fonts.size(), 1u) << c.what;
        EXPECT_NE(fonts[0].file.find(c.file_part), std::string::npos)
            << c.what << ": " << fonts[0].file;
        EXPECT_EQ(fonts[0].characters, c.characters) << c.what;
    }
    // Scripts mixed in one name: one font per file, in order of first use, each character once.
    const std::vector<FallbackFont> mixed = fallback_fonts(U"夜हि夜한");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].characters, U"夜한");
    EXPECT_EQ(mixed[1].characters, U"हि");
    // What no installed font has, and what the atlas cannot name, is left out.
    EXPECT_TRUE(fallback_fonts(U"\U0001F600\u0378").empty());
}

TEST(FallbackFonts, ExtraCharactersAreBakedIntoEveryFaceAndTheRestDrawAsABox) {
    ImFontAtlas atlas;
    FontRequest request = two_sizes();
    request.extra = U"夜の海한";
    ASSERT_TRUE(bake_fonts(atlas, request));
    ASSERT_EQ(atlas.Fonts.size(), 2);
    for (const ImFont* font : atlas.Fonts) {
        SCOPED_TRACE(font->GetDebugName());
        for (char32_t c : request.extra) {
            const ImFontGlyph* glyph = visible_glyph(*font, c);
            ASSERT_NE(glyph, nullptr) << static_cast<unsigned>(c);
            // A CJK glyph is about as wide as the font is high, and sits within the line.
            EXPECT_GT(glyph->AdvanceX, font->FontSize * 0.6f);
            EXPECT_GE(glyph->Y0, -1.0f);
            EXPECT_LE(glyph->Y1, font->FontSize * 1.3f);
        }
        // Not asked for: not baked. Whatever is missing draws as the box, never as '?'.
        EXPECT_EQ(font->FindGlyphNoFallback(u'語'), nullptr);
        EXPECT_EQ(font->FallbackChar, static_cast<ImWchar>(missing_glyph));
        EXPECT_EQ(font->FindGlyph(u'語'), font->FindGlyph(static_cast<ImWchar>(missing_glyph)));
        EXPECT_NE(font->FindGlyph(u'語'), font->FindGlyph(u'?'));
        EXPECT_EQ(font->GetCharAdvance(u'語'), visible_glyph(*font, missing_glyph)->AdvanceX);
    }
}

TEST(FallbackFonts, AScaledDesktopBakesMorePixelsForTheSamePoints) {
    for (const float scale : {1.0f, 2.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        ImFontAtlas atlas;
        FontRequest request = two_sizes();
        request.extra = U"夜";
        request.scale = scale;
        ASSERT_TRUE(bake_fonts(atlas, request));
        const ImFont& font = *atlas.Fonts[0];
        EXPECT_FLOAT_EQ(font.FontSize, 14 * scale);
        EXPECT_FLOAT_EQ(font.Scale, 1 / scale);
        const ImFontGlyph* glyph = visible_glyph(font, U'夜');
        ASSERT_NE(glyph, nullptr);
        // The glyph's bitmap in the atlas has the scaled size.
        const float texels = (glyph->V1 - glyph->V0) * static_cast<float>(atlas.TexHeight);
        EXPECT_NEAR(texels, glyph->Y1 - glyph->Y0, 1.0f);
        EXPECT_GE(texels, 9 * scale);
    }
}

}  // namespace
}  // namespace platform::gui
