/*
 * Loads one small document through the shared fixture and reads its blocks back through the sound
 * bank that comes with it, once by the right name and then by near misses.
 */
#include "engine/track/player/document_bank.hpp"

#include <gtest/gtest.h>

#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

TEST(DocumentBank, LooksUpEveryKindByExactName) {
    const auto doc = player_test::load(
        "# Songs\n## s\n@layer lead\n"
        "# Layers\n## lead\n@root 220\n"
        "# Sounds\n## bell\nsine 1\n@volume 0.5\n"
        "# Tunings\n## five\nequal 5\n"
        "# Waves\n## ramp\n0 0\n1 1\n"
        "# Motifs\n## riff\n0 0 1\n1 2 1\n"
        "# Reverb\n## hall\nmix 0.25\n");
    // The bank is reached through the loaded fixture, so doc has to stay in scope for as long as
    // this reference is used.
    const track::player::SoundBank& bank = *doc.bank;
    // Each lookup gives a null pointer for an unknown name, so it is asserted before anything is
    // read through it.
    ASSERT_NE(bank.layer("lead"), nullptr);
    EXPECT_EQ(bank.layer("lead")->root, 220);
    ASSERT_NE(bank.sound("bell"), nullptr);
    EXPECT_EQ(bank.sound("bell")->volume, 0.5f);
    ASSERT_NE(bank.tuning("five"), nullptr);
    EXPECT_EQ(bank.tuning("five")->ratios.size(), 5u);
    ASSERT_NE(bank.wave("ramp"), nullptr);
    EXPECT_EQ(bank.wave("ramp")->size(), 2u);
    ASSERT_NE(bank.motif("riff"), nullptr);
    EXPECT_EQ(bank.motif("riff")->size(), 2u);
    ASSERT_NE(bank.reverb_preset("hall"), nullptr);
    EXPECT_EQ(bank.reverb_preset("hall")->mix, 0.25f);
    // Names compare exactly.
    for (const char* name : {"Lead", "bell ", "", "hal"}) {
        EXPECT_EQ(bank.layer(name), nullptr);
        EXPECT_EQ(bank.sound(name), nullptr);
        EXPECT_EQ(bank.reverb_preset(name), nullptr);
    }
}

}  // namespace
