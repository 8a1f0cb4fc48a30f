#pragma once
// A small track document for the player's tests: an intro of two seconds that jumps to a verse
// of four, each with subtitles.

#include <string>

namespace app::testing {

inline const std::string two_song_track = R"(# Songs

## intro

@layer la
@jump verse

## verse

@tempo 60
@layer lb

# Layers

## la

tone 0 0 4

## lb

tone 0 7 4

# Sounds

## tone

sine 1
@volume 0.5

# Subtitles

## intro

0 hello
2 world

## verse

0 second song
)";

}  // namespace app::testing
