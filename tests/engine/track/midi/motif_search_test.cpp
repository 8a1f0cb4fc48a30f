// Repeated phrases of a track folded into motifs.

#include "engine/track/midi/motif_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace track::midi {
namespace {

using song::note::MotifInstance;
using song::note::Note;
using song::note::NoteSegment;

Note make(std::string sound, float start, float pitch, float length = 0.5f, float volume = 1) {
    Note note;
    note.sound = std::move(sound);
    note.start = start;
    note.pitch = pitch;
    note.last_segment = NoteSegment::hold(length);
    note.volume = volume;
    return note;
}

MotifInstance placement(std::string name, float start, std::string sound, float transpose) {
    MotifInstance p;
    p.name = std::move(name);
    p.start = start;
    p.sound = std::move(sound);
    p.transpose = transpose;
    return p;
}

// The notes a folded track plays: its free notes and every placement's motif notes placed.
std::vector<Note> played(const FoldedTrack& folded) {
    std::vector<Note> out = folded.notes;
    for (const MotifInstance& placement : folded.placements) {
        const auto motif = std::ranges::find(folded.motifs, placement.name,
                                             &std::pair<std::string, multisong::Motif>::first);
        EXPECT_NE(motif, folded.motifs.end()) << placement.name;
        if (motif == folded.motifs.end()) continue;
        for (Note note : motif->second.notes) {
            EXPECT_EQ(note.sound, "");
            note.sound = placement.sound;
            note.start += placement.start;
            note.pitch += placement.transpose;
            out.push_back(std::move(note));
        }
    }
    std::ranges::stable_sort(out, [](const Note& a, const Note& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    return out;
}

std::vector<Note> sorted(std::vector<Note> notes) {
    std::ranges::stable_sort(notes, [](const Note& a, const Note& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    return notes;
}

TEST(MotifSearch, APhraseRepeatedAFifthHigherBecomesOneMotifPlacedTwice) {
    const std::vector<Note> phrase = {make("flute", 0, -9), make("flute", 0.5f, -7, 0.25f),
                                      make("flute", 1, -5, 0.5f, 0.79f), make("flute", 1.5f, -4)};
    std::vector<Note> notes = phrase;
    for (Note note : phrase) {
        note.start += 4;
        note.pitch += 7;
        notes.push_back(note);
    }
    const FoldedTrack folded = fold_motifs(notes, 3);
    EXPECT_TRUE(folded.notes.empty());
    ASSERT_EQ(folded.motifs.size(), 1u);
    EXPECT_EQ(folded.motifs[0].first, "midi_track3_motif1");
    const std::vector<Note> motif = {make("", 0, 0), make("", 0.5f, 2, 0.25f),
                                     make("", 1, 4, 0.5f, 0.79f), make("", 1.5f, 5)};
    EXPECT_EQ(folded.motifs[0].second.notes, motif);
    ASSERT_EQ(folded.placements.size(), 2u);
    EXPECT_EQ(folded.placements[0], placement("midi_track3_motif1", 0, "flute", -9));
    EXPECT_EQ(folded.placements[1], placement("midi_track3_motif1", 4, "flute", -2));
    EXPECT_EQ(folded.placements[1].transpose - folded.placements[0].transpose, 7);
    EXPECT_EQ(played(folded), notes);
}

TEST(MotifSearch, WhatCountsAsTheSamePhrase) {
    // Eight notes: two windows of four, the second changed in one respect.
    struct Case {
        std::string change;
        void (*apply)(Note&);
        bool folded;
    };
    const Case cases[] = {
        {"nothing", [](Note&) {}, true},
        {"transposed as a whole", [](Note& n) { n.pitch -= 12; }, true},
        {"one note's pitch", [](Note& n) { n.pitch += n.start == 6.5f ? 1 : 0; }, false},
        {"one note's timing", [](Note& n) { n.start += n.start == 7 ? 0.25f : 0; }, false},
        {"one note's volume", [](Note& n) { n.volume = n.start == 6 ? 0.5f : 1; }, false},
        {"one note's length", [](Note& n) { n.last_segment.duration = n.start == 7.5f ? 1 : 0.5f; },
         false},
        {"one note's pitch path",
         [](Note& n) {
             if (n.start == 7) n.segments = {{1, 0, false, false}};
         },
         false},
        {"the sound of all", [](Note& n) { n.sound = "reed"; }, false},
    };
    for (const Case& c : cases) {
        std::vector<Note> notes;
        for (float start : {0.0f, 0.5f, 1.0f, 1.5f}) notes.push_back(make("pad", start, start * 2));
        for (float start : {6.0f, 6.5f, 7.0f, 7.5f}) {
            Note note = make("pad", start, (start - 6) * 2 + 3);
            c.apply(note);
            notes.push_back(note);
        }
        const FoldedTrack folded = fold_motifs(notes, 1);
        EXPECT_EQ(folded.motifs.size(), c.folded ? 1u : 0u) << c.change;
        EXPECT_EQ(folded.notes.size(), c.folded ? 0u : 8u) << c.change;
        EXPECT_EQ(played(folded), sorted(notes)) << c.change;
    }
}

TEST(MotifSearch, WindowsFromSixteenDownToFour) {
    // A 17-note phrase played twice (34 notes): the longest window, 16, is tried first and
    // folds the first 16 notes of each; the 17th notes stay free.
    std::vector<Note> notes;
    for (int rep = 0; rep < 2; ++rep)
        for (int i = 0; i < 17; ++i)
            notes.push_back(make("piano", static_cast<float>(rep * 20 + i), (i * 5) % 12));
    FoldedTrack folded = fold_motifs(notes, 1);
    ASSERT_EQ(folded.motifs.size(), 1u);
    EXPECT_EQ(folded.motifs[0].second.notes.size(), 16u);
    EXPECT_EQ(folded.notes.size(), 2u);
    EXPECT_EQ(played(folded), notes);

    // Ten notes, a 5-note phrase twice: the window is n / 2 = 5. Eleven notes: still 5.
    for (std::size_t extra : {0u, 1u}) {
        std::vector<Note> ten;
        for (int rep = 0; rep < 2; ++rep)
            for (int i = 0; i < 5; ++i) ten.push_back(make("piano", rep * 8.0f + i, i * i));
        if (extra) ten.push_back(make("piano", 30, 0));
        folded = fold_motifs(ten, 1);
        ASSERT_EQ(folded.motifs.size(), 1u) << extra;
        EXPECT_EQ(folded.motifs[0].second.notes.size(), 5u);
        EXPECT_EQ(folded.notes.size(), extra);
    }

    // Nine notes, a 3-note phrase three times: windows under 4 are never tried.
    std::vector<Note> short_phrase;
    for (int rep = 0; rep < 3; ++rep)
        for (int i = 0; i < 3; ++i) short_phrase.push_back(make("piano", rep * 4.0f + i, i));
    EXPECT_TRUE(fold_motifs(short_phrase, 1).motifs.empty());
}

TEST(MotifSearch, OccurrencesDoNotOverlapAndFoldedNotesAreNotReused) {
    // Twelve notes of one shape a beat apart: the first window of 6 recurs at 6.
    std::vector<Note> even;
    for (int i = 0; i < 12; ++i) even.push_back(make("horn", static_cast<float>(i), 0));
    FoldedTrack folded = fold_motifs(even, 1);
    ASSERT_EQ(folded.motifs.size(), 1u);
    EXPECT_EQ(folded.motifs[0].second.notes.size(), 6u);
    ASSERT_EQ(folded.placements.size(), 2u);
    EXPECT_EQ(folded.placements[1].start, 6);

    // Thirteen: the window is still 6; its occurrence at 6 leaves one note free.
    even.push_back(make("horn", 12, 0));
    folded = fold_motifs(even, 1);
    ASSERT_EQ(folded.motifs.size(), 1u);
    EXPECT_EQ(folded.placements.size(), 2u);
    EXPECT_EQ(folded.notes.size(), 1u);

    // A phrase A (8 notes) at 0 and 20, and a phrase B (4 notes) at 10 and 15: A is found with
    // window 8, B later with window 4 (A's notes are taken by then); the placements come out
    // sorted by start, the motifs numbered in the order found.
    std::vector<Note> notes;
    for (int i = 0; i < 8; ++i) notes.push_back(make("sax", i * 0.5f, i));
    for (int i = 0; i < 4; ++i) notes.push_back(make("sax", 10 + i * 0.25f, -i));
    for (int i = 0; i < 4; ++i) notes.push_back(make("sax", 15 + i * 0.25f, 5 - i));
    for (int i = 0; i < 8; ++i) notes.push_back(make("sax", 20 + i * 0.5f, i + 1));
    folded = fold_motifs(notes, 12);
    ASSERT_EQ(folded.motifs.size(), 2u);
    EXPECT_EQ(folded.motifs[0].first, "midi_track12_motif1");
    EXPECT_EQ(folded.motifs[0].second.notes.size(), 8u);
    EXPECT_EQ(folded.motifs[1].first, "midi_track12_motif2");
    EXPECT_EQ(folded.motifs[1].second.notes.size(), 4u);
    std::vector<float> starts;
    for (const MotifInstance& p : folded.placements) starts.push_back(p.start);
    EXPECT_EQ(starts, (std::vector<float>{0, 10, 15, 20}));
    EXPECT_TRUE(folded.notes.empty());
    EXPECT_EQ(played(folded), notes);
}

TEST(MotifSearch, PhrasesOfSeveralSoundsStayNotes) {
    // A drum pattern of kick, hihat, snare, hihat, twice: a placement plays one sound, so
    // folding it would turn every hit into a kick. It stays as notes.
    std::vector<Note> drums;
    for (int bar = 0; bar < 2; ++bar)
        for (const auto& [offset, sound] :
             {std::pair{0.0f, "kick"}, {0.5f, "hihat"}, {1.0f, "snare"}, {1.5f, "hihat"}})
            drums.push_back(make(sound, bar * 2 + offset, 0, 0.25f));
    const FoldedTrack folded = fold_motifs(drums, 1);
    EXPECT_TRUE(folded.motifs.empty());
    EXPECT_EQ(folded.notes, drums);

    // The kicks alone, when they repeat in a run of their own, still fold.
    std::vector<Note> kicks;
    for (int i = 0; i < 8; ++i) kicks.push_back(make("kick", i * 0.5f, 0, 0.25f));
    EXPECT_EQ(fold_motifs(kicks, 1).motifs.size(), 1u);
}

TEST(MotifSearch, OnlyTracksOfEightTo1500NotesAreSearched) {
    for (const auto& [count, searched] :
         {std::pair{std::size_t{1500}, true}, std::pair{std::size_t{1501}, false}}) {
        std::vector<Note> notes;
        for (std::size_t i = 0; i < count; ++i)
            notes.push_back(make("bass", static_cast<float>(i), static_cast<float>(i % 4)));
        const FoldedTrack folded = fold_motifs(notes, 1);
        EXPECT_EQ(folded.motifs.empty(), !searched) << count;
        EXPECT_EQ(played(folded), notes) << count;
    }
}

}  // namespace
}  // namespace track::midi
