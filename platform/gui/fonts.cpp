/*
 * Finds installed fonts through fontconfig and bakes them into an ImGui atlas at the desktop's
 * pixel size. bake_fonts picks the text, monospace and symbol files first, then adds each face
 * followed by the fonts merged into it, and builds the atlas last. Characters above U+FFFF take a
 * separate path: a rectangle is reserved for each before the build, and rasterise draws into it
 * afterwards, when its position is known. Glyph ranges and fallback font data live in function
 * statics because the atlas refers to them by pointer. Missing fonts are collected along the way
 * and reported only once the atlas has been built.
 */
#include "platform/gui/fonts.hpp"

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <utility>

#include "common/read_file.hpp"

namespace platform::gui {
namespace {

// Text fonts cover Latin, Greek, Cyrillic and the common punctuation and symbols, and the box
// drawn for characters no font has.
constexpr ImWchar text_ranges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0,
    0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF, 0x25A1, 0x25A1, 0,
};

// Glyph ranges must outlive the atlas build; ranges made at run time are kept here.
std::list<std::vector<ImWchar>>& kept_ranges() {
    // A list never moves its elements when it grows, so pointers handed out earlier stay good.
    static std::list<std::vector<ImWchar>> ranges;
    return ranges;
}

// Writes each character as a range of one, first and last being equal: U+3042 alone gives {0x3042,
// 0x3042, 0}. Moving the vector into the list keeps its buffer, so the returned pointer lasts as
// long as the program.
const ImWchar* ranges_of(const std::u32string& characters) {
    std::vector<ImWchar> ranges;
    for (char32_t c : characters) {
        // Zero ends a range list, so a zero character would cut off those after it; values above
        // U+FFFF do not fit ImGui's 16-bit characters.
        if (c > 0xFFFF || c == 0) continue;
        ranges.push_back(static_cast<ImWchar>(c));
        ranges.push_back(static_cast<ImWchar>(c));
    }
    ranges.push_back(0);
    return kept_ranges().emplace_back(std::move(ranges)).data();
}

std::optional<std::vector<unsigned char>> read_font_file(const std::string& path) {
    auto bytes = common::read_file(path);
    if (!bytes) return std::nullopt;
    return std::vector<unsigned char>(bytes->begin(), bytes->end());
}

// Lets unique_ptr own either fontconfig type, so every early return below releases what was
// created.
struct FcDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};

// A font collection holds several faces in one file, so the path alone does not identify a font;
// index says which face is meant.
struct FontFile {
    std::string file;
    int index = 0;
};

// The best installed monochrome outline font of `family` that covers every character of
// `characters`.
std::optional<FontFile> match_font(const std::string& family, const std::u32string& characters,
                                   bool monospace) {
    if (!FcInit()) return std::nullopt;
    std::unique_ptr<FcCharSet, FcDeleter> charset(FcCharSetCreate());
    for (char32_t c : characters) FcCharSetAddChar(charset.get(), c);
    std::unique_ptr<FcPattern, FcDeleter> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
    FcPatternAddBool(pattern.get(), FC_COLOR, FcFalse);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    if (monospace) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    // Substitution applies the user's configuration and then the defaults. Fontconfig expects both
    // before a match, and they add to the pattern the families to try when the requested one is
    // absent.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, FcDeleter> match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match || result != FcResultMatch) return std::nullopt;

    // The best match may still lack characters: accept it only when it covers all of them, and
    // only outline fonts in one colour, which the atlas can bake.
    FcCharSet* covered = nullptr;
    // The charset and the file string are owned by the matched pattern: they are not freed here,
    // and the path is copied before the pattern goes.
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &covered) != FcResultMatch ||
        !FcCharSetIsSubset(charset.get(), covered))
        return std::nullopt;
    FcBool colour = FcFalse;
    if (FcPatternGetBool(match.get(), FC_COLOR, 0, &colour) == FcResultMatch && colour)
        return std::nullopt;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return FontFile{std::string(reinterpret_cast<const char*>(file)), index};
}

// Fallback fonts are merged into every face of every build: each file is read once and kept.
std::vector<unsigned char>* cached_font_data(const std::string& path) {
    static std::map<std::string, std::vector<unsigned char>> cache;
    if (auto found = cache.find(path); found != cache.end()) return &found->second;
    std::optional<std::vector<unsigned char>> bytes = read_font_file(path);
    if (!bytes || bytes->empty()) return nullptr;
    // Map nodes stay put when others are added, so the returned pointer remains valid. The atlas
    // depends on this, as it is given these bytes without owning them.
    return &cache.emplace(path, std::move(*bytes)).first->second;
}

// One glyph above U+FFFF reserved in a font, rasterised after the atlas is built.
struct PendingGlyph {
    ImFont* font;
    int rect;
    float scale;
    char32_t codepoint;
    ImWchar slot;
    // Offset of the bitmap's top left corner from the pen position on the baseline, with y growing
    // downwards: a glyph rising 10 pixels above the baseline has y0 = -10.
    int x0, y0;
};

// Draws one reserved glyph into the finished texture and then corrects its quad. It needs a built
// atlas, since both the rectangle's position and the font's ascent come from the build.
void rasterise(ImFontAtlas& atlas, const stbtt_fontinfo& info, const PendingGlyph& glyph) {
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(glyph.rect);
    if (rect == nullptr || !rect->IsPacked() || rect->Width == 0 || rect->Height == 0) return;
    unsigned char* alpha = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    // The bitmap is written straight into its place in the atlas, with the atlas width as the row
    // stride: in a texture 512 wide, a rectangle at X 10, Y 2 starts at byte 2 * 512 + 10 = 1034.
    stbtt_MakeCodepointBitmap(&info, alpha + rect->Y * width + rect->X, rect->Width, rect->Height,
                              width, glyph.scale, glyph.scale, static_cast<int>(glyph.codepoint));
    // If a 32-bit copy of the texture already exists it was made before this glyph was drawn, so
    // the same pixels are repeated there as white with the glyph's alpha.
    if (atlas.TexPixelsRGBA32 != nullptr) {
        for (int y = 0; y < rect->Height; ++y)
            for (int x = 0; x < rect->Width; ++x) {
                const std::size_t at = static_cast<std::size_t>(rect->Y + y) * width + rect->X + x;
                atlas.TexPixelsRGBA32[at] = IM_COL32(255, 255, 255, alpha[at]);
            }
    }
    // The glyph's vertical place depends on the font's ascent, known only after the build.
    for (ImFontGlyph& g : glyph.font->Glyphs) {
        if (g.Codepoint != glyph.slot) continue;
        // ImGui measures glyphs from the top of the line, stb_truetype from the baseline. With an
        // ascent of 12.6 and y0 = -10, the top is 13 - 10 = 3.
        const float top = std::round(glyph.font->Ascent) + static_cast<float>(glyph.y0);
        g.X0 = static_cast<float>(glyph.x0);
        g.X1 = g.X0 + rect->Width;
        g.Y0 = top;
        g.Y1 = top + rect->Height;
    }
}

}  // namespace

std::optional<std::string> find_font_file(const std::string& family,
                                          const std::u32string& characters, bool monospace) {
    std::optional<FontFile> found = match_font(family, characters, monospace);
    if (!found) return std::nullopt;
    return found->file;
}

namespace {

// The font for one character beyond the text font, among the monochrome outline fonts that have
// it: the one that has most of the other characters asked for, then most of the characters around
// it (its block), then the first in fontconfig's order for a sans-serif text. So a Japanese name
// is drawn in one font, although fontconfig ranks Symbola first for kana.
std::optional<FontFile> fallback_for(char32_t c, const std::u32string& all) {
    if (!FcInit()) return std::nullopt;
    std::unique_ptr<FcCharSet, FcDeleter> charset(FcCharSetCreate());
    FcCharSetAddChar(charset.get(), c);
    std::unique_ptr<FcPattern, FcDeleter> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off: otherwise fontconfig would drop fonts that add no characters to
    // those before them, and they could not be scored.
    FcFontSet* sorted = FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result);
    if (sorted == nullptr) return std::nullopt;
    std::optional<FontFile> best;
    // Lower than any real score, so the first font that passes the checks is taken even if it
    // scores nothing.
    std::pair<int, int> best_score{-1, -1};
    for (int i = 0; i < sorted->nfont; ++i) {
        const FcPattern* font = sorted->fonts[i];
        FcCharSet* covered = nullptr;
        FcBool flag = FcFalse;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &covered) != FcResultMatch ||
            !FcCharSetHasChar(covered, c))
            continue;
        // A font that does not state the property passes this check and the next; only an explicit
        // colour or non-scalable font is skipped.
        if (FcPatternGetBool(font, FC_COLOR, 0, &flag) == FcResultMatch && flag) continue;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &flag) == FcResultMatch && !flag) continue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
            continue;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        std::pair<int, int> score{0, 0};
        for (char32_t other : all) score.first += FcCharSetHasChar(covered, other) ? 1 : 0;
        // The block is the 256 characters sharing the upper bits: U+3042 gives 0x3000, so U+3000
        // to U+30FF are counted, which takes in both hiragana and katakana.
        const char32_t page = c & ~char32_t{0xFF};
        for (char32_t near = page; near < page + 0x100; ++near)
            score.second += FcCharSetHasChar(covered, near) ? 1 : 0;
        // Pairs compare the requested characters first and the block second. A tie keeps the
        // earlier font, which preserves fontconfig's order.
        if (score <= best_score) continue;
        best_score = score;
        best = FontFile{std::string(reinterpret_cast<const char*>(file)), index};
    }
    FcFontSetDestroy(sorted);
    return best;
}

}  // namespace

// Chooses a font for each character, scored against the whole request, and groups the characters
// by font so that each font is merged once per face. A repeated character is listed once.
std::vector<FallbackFont> fallback_fonts(const std::u32string& characters) {
    std::vector<FallbackFont> fonts;
    for (char32_t c : characters) {
        if (c == 0 || c > 0xFFFF) continue;
        const std::optional<FontFile> found = fallback_for(c, characters);
        if (!found) continue;
        auto same = std::ranges::find_if(fonts, [&](const FallbackFont& f) {
            return f.file == found->file && f.index == found->index;
        });
        if (same == fonts.end()) same = fonts.insert(fonts.end(), {found->file, found->index, {}});
        if (same->characters.find(c) == std::u32string::npos) same->characters.push_back(c);
    }
    return fonts;
}

std::expected<void, common::TextError> bake_fonts(ImFontAtlas& atlas, const FontRequest& request) {
    std::vector<std::string> missing;
    // A font qualifies only if it covers this whole sample, including the multiplication sign and
    // the ellipsis, not just letters and digits.
    const std::u32string sample = U"Tallowhorn 0123456789 \u00D7\u2026";
    const std::optional<std::string> text_file = find_font_file("sans-serif", sample, false);
    const std::optional<std::string> mono_file = find_font_file("monospace", sample, true);
    if (!text_file) missing.push_back("a sans-serif text font");
    if (!mono_file) missing.push_back("a monospace font");

    // The symbols and the astral characters must come from one file, so the search asks for both
    // sets together; a font lacking a single one of them is refused.
    std::u32string all_symbols = request.symbols;
    for (const AstralSlot& a : request.astral) all_symbols.push_back(a.codepoint);
    std::optional<std::string> symbol_file;
    if (!all_symbols.empty()) {
        symbol_file = find_font_file("Symbola", all_symbols, false);
        if (!symbol_file) missing.push_back("a font with the player's symbols");
    }
    std::optional<std::vector<unsigned char>> symbol_bytes;
    stbtt_fontinfo symbol_info{};
    if (symbol_file) {
        // symbol_info keeps pointing into these bytes, so they have to stay alive until the last
        // rasterise call.
        symbol_bytes = read_font_file(*symbol_file);
        if (!symbol_bytes ||
            !stbtt_InitFont(&symbol_info, symbol_bytes->data(),
                            stbtt_GetFontOffsetForIndex(symbol_bytes->data(), 0))) {
            // Clearing the bytes makes the face loop skip the astral glyphs, so nothing is queued
            // for a font that could not be parsed.
            symbol_bytes.reset();
            missing.push_back(fmt::format("a readable {}", *symbol_file));
        }
    }

    const std::vector<FallbackFont> fallbacks = fallback_fonts(request.extra);

    atlas.Clear();
    std::vector<PendingGlyph> pending;
    const float scale = request.scale > 0 ? request.scale : 1.0f;
    for (const FontFace& face : request.faces) {
        // A 14 point face at scale 1.5 is baked at 21 pixels; the font scale of 1/1.5 set after
        // the build brings it back to 14 points in the layout.
        const float pixels = face.size * scale;
        ImFontConfig config;
        config.SizePixels = pixels;
        std::snprintf(config.Name, sizeof config.Name, "%s", face.name.c_str());
        const std::optional<std::string>& file = face.monospace ? mono_file : text_file;
        ImFont* font = nullptr;
        if (file) font = atlas.AddFontFromFileTTF(file->c_str(), pixels, &config, text_ranges);
        // Every face yields a font even without a usable file, so the merges below have a target
        // and the faces keep their order in the atlas.
        if (font == nullptr) font = atlas.AddFontDefault(&config);
        for (const FallbackFont& fallback : fallbacks) {
            std::vector<unsigned char>* data = cached_font_data(fallback.file);
            if (data == nullptr) continue;
            ImFontConfig merge;
            // Merging adds glyphs to the font added last, so these calls must come before the next
            // face is added.
            merge.MergeMode = true;
            // The cached bytes are shared by all faces and by later builds; an owning atlas would
            // free them when cleared.
            merge.FontDataOwnedByAtlas = false;
            merge.FontNo = fallback.index;
            merge.SizePixels = pixels;
            atlas.AddFontFromMemoryTTF(data->data(), static_cast<int>(data->size()), pixels, &merge,
                                       ranges_of(fallback.characters));
        }
        // Monospace faces get the fallback fonts but neither the symbols nor the astral glyphs.
        if (face.monospace || !symbol_file) continue;

        ImFontConfig merge;
        merge.MergeMode = true;
        merge.SizePixels = pixels;
        if (!request.symbols.empty())
            atlas.AddFontFromFileTTF(symbol_file->c_str(), pixels, &merge,
                                     ranges_of(request.symbols));
        if (!symbol_bytes) continue;
        const float glyph_scale = stbtt_ScaleForPixelHeight(&symbol_info, pixels);
        for (const AstralSlot& a : request.astral) {
            const int cp = static_cast<int>(a.codepoint);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0, bearing = 0;
            stbtt_GetCodepointBitmapBox(&symbol_info, cp, glyph_scale, glyph_scale, &x0, &y0, &x1,
                                        &y1);
            stbtt_GetCodepointHMetrics(&symbol_info, cp, &advance, &bearing);
            // The space must be reserved before the build, which is when rectangles are packed.
            // The size comes from the bitmap box, while the advance is converted from font units:
            // 2048 units at a scale of 0.01 give 20.48, rounded to 20 pixels.
            const int rect = atlas.AddCustomRectFontGlyph(font, a.slot, x1 - x0, y1 - y0,
                                                          std::round(advance * glyph_scale));
            pending.push_back({font, rect, glyph_scale, a.codepoint, a.slot, x0, y0});
        }
    }
    // A request without faces still gets one font to draw with.
    if (atlas.Fonts.empty()) atlas.AddFontDefault();
    if (!atlas.Build()) return std::unexpected(common::TextError("could not build the font atlas"));
    for (const PendingGlyph& glyph : pending) rasterise(atlas, symbol_info, glyph);
    // A box rather than ImGui's '?' for what no font has: a name is not a question.
    for (ImFont* font : atlas.Fonts) {
        font->Scale = 1.0f / scale;
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(missing_glyph)) == nullptr) continue;
        font->FallbackChar = static_cast<ImWchar>(missing_glyph);
        // The lookup table also holds the resolved fallback glyph, so changing FallbackChar has no
        // effect until it is rebuilt.
        font->BuildLookupTable();
    }

    // Reported last so that the atlas is complete even when this returns an error. Two absent
    // fonts read "missing fonts: a sans-serif text font, a monospace font".
    if (!missing.empty()) {
        std::string text = "missing fonts: ";
        for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
        return std::unexpected(common::TextError(text));
    }
    return {};
}

}  // namespace platform::gui
