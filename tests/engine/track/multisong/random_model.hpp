/*
 * Builds random track documents from a seed, for tests that write a model out and read it back.
 * document() fills the section lists one after another, and the private methods below it build
 * each item from smaller random pieces, down to single numbers and names. They all draw from one
 * generator, so the order of the draws is part of what a seed means: adding, removing or moving a
 * draw changes everything drawn after it. Names that refer to other items are drawn afresh, so a
 * model's references need not point at anything it contains.
 */
#pragma once
// Random track models within the reach of the grammar: every value is one the writer spells so
// that the reader gives it back exactly (notes sorted by start, pitch paths built the way the
// reader builds them, defaults that the writer leaves out held at their defaults, names that no
// keyword or number could be mistaken for).

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/track/format/float_order.hpp"
#include "engine/track/multisong/track_sections.hpp"

namespace track::testing {

// The generator is the only state. A second call of document() on the same object goes on from
// where the first stopped and gives a different document, so a test that wants to repeat a model
// must build a new object from the same seed.
class RandomModel {
public:
    explicit RandomModel(std::uint32_t seed) : rng_(seed) {}

    multisong::TrackDocument document() {
        multisong::TrackDocument doc;
        // A blank line ends the preamble, as the writer's separator would add one.
        if (chance(0.3)) doc.preamble = {"@import std:drums", "", "@import other.track as o", ""};
        // Author, description and tags are drawn only together with a title, so a model has either
        // a title or no metadata at all. The description holds a blank line to check that
        // paragraphs survive.
        if (chance(0.3)) {
            doc.meta.title = words();
            if (chance(0.5)) doc.meta.author = words();
            if (chance(0.5)) doc.meta.description = words() + "\n\n" + words();
            if (chance(0.5)) doc.meta.tags = {name(), name()};
        }
        auto& s = doc.sections;
        fill(s.songs, [&] { return song(); });
        // Layers do not go through fill() because the layer stores its own name too. The same
        // string must be given to the list item and to layer(), or the two would disagree.
        for (int i = count(3); i > 0; --i) {
            std::string n = name();
            s.layers.items.push_back({n, layer(n), std::nullopt});
        }
        // The blank line stands between two lines of text, not at the end, where it could not be
        // told from a separator.
        if (chance(0.2)) s.layers.preamble = {"kept text", "", "more"};
        fill(s.sounds, [&] { return sound(); });
        fill(s.tunings, [&] { return tuning(); });
        fill(s.waves, [&] { return wave(); });
        fill(s.subtitles, [&] { return subtitles(); });
        fill(s.motifs, [&] { return motif(); });
        fill(s.snapshots, [&] { return snapshot(); });
        fill(s.reverb, [&] { return reverb(); });
        // A section of a kind the model has no list for, with a block nested in a block and a
        // blank line inside the outer one, so that text kept as it stands is covered too.
        if (chance(0.2)) {
            sectioned::Instance inner{"inner", {"deep line"}, {}, 0};
            doc.unknown.push_back({"Notes",
                                   {"free text"},
                                   {sectioned::Instance{"block", {"a", "", "b"}, {inner}, 0}}});
        }
        return doc;
    }

private:
    std::mt19937 rng_;

    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    // Both ends are included, so a loop that starts at count(3) and runs while i > 0 makes none to
    // three items.
    int count(int most) { return std::uniform_int_distribution<int>(0, most)(rng_); }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        // The list must not be empty, since size() - 1 would wrap round. The result refers into
        // the list, so a caller that passes a temporary list must copy the element within the same
        // expression, as the callers below do.
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng_)];
    }

    template <class List, class Make>
    void fill(List& list, Make make) {
        // The braces evaluate left to right, so the name is drawn before the value.
        for (int i = count(3); i > 0; --i) list.items.push_back({name(), make(), std::nullopt});
    }

    // Starts with "q": never a keyword, never a number.
    std::string name() {
        static const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789_-";
        std::string n = "q";
        // The loop runs down to and including 0, so it adds one to six characters and a name is
        // never just the first letter.
        for (int i = count(5); i >= 0; --i) n += letters[count(int(letters.size()) - 1)];
        // Now and then a letter outside ASCII, so that names are also tested with a character that
        // takes more than one byte in UTF-8.
        if (chance(0.05)) n += "\u00e9";
        return n;
    }

    // One to three names joined by single spaces, with no space at either end that trimming could
    // remove.
    std::string words() {
        std::string text = name();
        for (int i = count(2); i > 0; --i) text += " " + name();
        return text;
    }

    // Quarters over a wide range, with now and then an awkward value.
    float value() {
        // Values that are hard to spell: no exact binary form, very large or small exponents, or
        // no finite decimal form. They show whether the writer gives enough digits to get the same
        // float back.
        static const std::vector<float> odd = {0.1f,  1e-5f,  123456.78f, 3.0e9f,
                                               -0.3f, 1e-30f, 0.0f,       7.0f / 3.0f};
        if (chance(0.15)) return pick(odd);
        // Steps of 0.25 from -1000 to 1000 are exact as floats and need two decimals at most.
        return float(std::uniform_int_distribution<int>(-4000, 4000)(rng_)) / 4.0f;
    }
    // From 0.125 to 500 and never 0. Callers for which 0 is also valid choose it on purpose beside
    // this call.
    float positive() { return float(std::uniform_int_distribution<int>(1, 4000)(rng_)) / 8.0f; }
    // Sixteenths from 0 to 1, both ends included.
    float unit() { return float(count(16)) / 16.0f; }
    std::uint32_t whole() { return std::uniform_int_distribution<std::uint32_t>()(rng_); }

    song::CurveShape shape() {
        return pick(std::vector<song::CurveShape>{
            {false, false}, {true, false}, {false, true}, {true, true}});
    }
    song::WavePoint point(float x, float y) {
        const auto s = shape();
        return {x, y, s.ease_in, s.ease_out};
    }
    std::vector<song::WavePoint> points(int at_least) {
        std::vector<song::WavePoint> out;
        // Gives at_least to at_least + 2 points. Their x values are not sorted and not held
        // between 0 and 1.
        for (int i = at_least + count(2); i > 0; --i) out.push_back(point(value(), value()));
        return out;
    }

    // Sorted stably by the total order, as the reader keeps them.
    template <class T, class Key>
    static void sort_by(std::vector<T>& items, Key key) {
        // Stable, so items with equal keys keep the order in which they were drawn. An unstable
        // sort could swap two notes with the same start, and the model would then differ from what
        // is read back.
        std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
            return format::total_order_less(key(a), key(b));
        });
    }

    multisong::Jump jump() {
        multisong::Jump j;
        j.target = name();
        if (chance(0.4)) j.skip = value();
        // Three equal chances: the tempo left alone, a tempo set, or a tempo carried over.
        switch (count(2)) {
            case 1:
                j.tempo = multisong::TempoSet{value()};
                break;
            case 2:
                j.tempo = multisong::TempoCarry{value()};
                break;
            default:
                break;
        }
        if (chance(0.3)) j.via = multisong::JumpTransition{name(), name()};
        if (chance(0.4)) {
            multisong::Condition c;
            // Relies on the comparisons being numbered from 0 to 5 without gaps. A new one is not
            // drawn until this bound is raised.
            c.comparison = static_cast<multisong::Comparison>(count(5));
            switch (count(2)) {
                case 0:
                    c.source = multisong::PlaysSource{};
                    // A number of plays is compared with a whole number from 0 to 1000, while the
                    // other two sources take any value().
                    c.value = float(count(1000));
                    break;
                case 1:
                    c.source = multisong::RandomSource{};
                    c.value = value();
                    break;
                default:
                    c.source = multisong::ParamSource{name()};
                    c.value = value();
                    break;
            }
            j.condition = c;
        }
        return j;
    }

    multisong::Song song() {
        multisong::Song s;
        if (chance(0.2)) {
            // The factor is exactly 1 half of the time, because value() would hardly ever hit it.
            // A song with a binding gets no tempo or end ratio of its own.
            s.tempo_binding = multisong::TempoBinding{name(), chance(0.5) ? 1.0f : value()};
        } else {
            s.tempo = positive();
            // Powers of two keep end / start exact.
            s.end_ratio = pick(std::vector<float>{1, 1, 0.5f, 2, 4, 0.25f});
        }
        if (chance(0.3)) {
            // One to twelve beats, over a unit of 1, 2, 4, 8 or 16.
            s.beats_per_bar = 1 + count(11);
            s.beat_unit = 1u << count(4);
        }
        if (chance(0.3)) s.seed = whole();
        for (int i = count(2); i > 0; --i) s.params[name()] = value();
        if (chance(0.3)) s.length = value();
        for (int i = count(3); i > 0; --i) s.layers.push_back(name());
        // The loop number at the end makes the marker names in a song distinct: at most three are
        // made, so each ends in a different digit.
        for (int i = count(3); i > 0; --i)
            s.markers.push_back({name() + std::to_string(i), value()});
        sort_by(s.markers, [](const multisong::Marker& m) { return m.beat; });
        for (int i = count(2); i > 0; --i) s.jumps.push_back(jump());
        for (int i = count(2); i > 0; --i) {
            // The place is either a beat or a name. The name is not taken from the song's markers,
            // so it need not match one.
            multisong::JumpAt at;
            if (chance(0.5))
                at.at = value();
            else
                at.at = name();
            at.jump = jump();
            s.jump_ats.push_back(std::move(at));
        }
        return s;
    }

    // A pitch path as the reader builds it: a flat path of a dyadic duration, a glide, or a
    // curve over dyadic fractions with at least one non-zero step.
    void pitch_path(song::note::Note& note) {
        // Quarters from 0.25 to 4; a draw of 5, for example, gives 1.5. The old segments are
        // cleared and the whole length is put in one hold, which is the flat path the default case
        // keeps and the other cases start from.
        const float duration = float(1 + count(15)) / 4.0f;
        note.segments.clear();
        note.last_segment = song::note::NoteSegment::hold(duration);
        switch (count(2)) {
            case 1: {
                const auto s = shape();
                // The glide goes 1 to 12 up, never 0, which would be no glide at all.
                note.set_pitch_curve(song::ramp_curve(float(1 + count(11)), s.ease_in, s.ease_out));
                break;
            }
            case 2: {
                std::vector<song::WavePoint> curve;
                // Starts at 0, 0.25 or 0.5 and moves on by 0.25 or 0.5 while x is at most 1. Since
                // the start is never above 1, at least one point is made and back() below is
                // valid.
                float x = float(count(2)) / 4.0f;
                while (x <= 1.0f) {
                    curve.push_back(point(x, float(count(12) - 6)));
                    x += float(1 + count(1)) / 4.0f;
                }
                // The other heights lie between -6 and 6, so 7 is a real step even when all of
                // them came out as 0.
                curve.back().y = 7;
                note.set_pitch_curve(curve);
                break;
            }
            default:
                break;
        }
    }

    std::string text() {
        std::string t = words();
        // Two spaces in a row check that spacing inside a text is not squeezed into one.
        return chance(0.2) ? t + "  " + name() : t;
    }

    song::note::Note note(bool in_motif) {
        song::note::Note n;
        // A note in a motif gets no sound, since the motif's own lines do not name one.
        if (!in_motif) n.sound = name();
        n.start = value();
        n.pitch = value();
        pitch_path(n);
        if (chance(0.3)) n.volume = value();
        switch (count(3)) {
            case 1: {
                const auto s = shape();
                n.volume_curve = song::volume_ramp(value() + 1.5f, s.ease_in, s.ease_out);
                // A value() of -0.5 makes the target 1. A two-point curve that ends at 1 is
                // dropped here, so the note then has no volume curve, the same as if no ramp had
                // been drawn.
                if (n.volume_curve.size() == 2 && n.volume_curve[1].y == 1) n.volume_curve.clear();
                break;
            }
            case 2:
                // Three to five points, so this never has the two-point shape of the ramp above.
                n.volume_curve = points(3);
                break;
            default:
                break;
        }
        if (chance(0.2)) {
            n.text = words();
            if (chance(0.3)) n.text += " " + name();
        }
        if (chance(0.1)) n.text_apostrophe = true;
        if (chance(0.2)) {
            for (int i = 1 + count(3); i > 0; --i) n.arpeggio.push_back(value());
            n.arpeggio_rate = positive();
        }
        // One draw sets both repeats, so they are always equal. The range is 2 to 8 and leaves out
        // 1, which would repeat nothing.
        if (chance(0.2)) n.pitch_repeat = n.volume_repeat = 2 + count(6);
        return n;
    }

    std::vector<song::note::NoteOverride> overrides() {
        std::vector<song::note::NoteOverride> out;
        for (int i = count(2); i > 0; --i) {
            song::note::NoteOverride o;
            // The index is not checked against the motif's notes, and the same index may turn up
            // twice; the list stays in the order drawn.
            o.index = std::size_t(count(20));
            o.skip = chance(0.3);
            if (chance(0.4)) o.pitch = value();
            if (chance(0.4)) o.start = value();
            if (chance(0.4)) o.duration = value();
            if (chance(0.4)) o.glide = value();
            if (chance(0.4)) o.volume = value();
            // An empty text that is set is not the same as no text override, and both must survive
            // the trip.
            if (chance(0.3)) o.text = chance(0.2) ? std::string() : words();
            if (chance(0.3)) o.pitch_curve = points(1);
            out.push_back(std::move(o));
        }
        return out;
    }

    std::optional<song::note::Trim> trim() {
        if (!chance(0.3)) return std::nullopt;
        // The two numbers are drawn apart, so the second may be the smaller one.
        return song::note::Trim{std::size_t(count(9)), std::size_t(count(9))};
    }

    song::note::Effect effect() {
        using namespace song::note::effect;
        // Numbers 0 to 10 have their own case and 11 falls to the default. A new effect needs its
        // own case and a higher bound here, or it is never drawn.
        switch (count(11)) {
            case 0:
                return Lowpass{value()};
            case 1:
                return Highpass{value()};
            case 2:
                return LowpassParam{name(), value(), value()};
            case 3:
                return HighpassParam{name(), value(), value()};
            case 4:
                return Echo{value(), value(), value()};
            case 5:
                return Tremolo{value(), value()};
            case 6:
                return Bitcrusher{std::uint8_t(1 + count(15))};
            case 7:
                // The ratio is at least 1.125. The two times are 0 in one draw out of five, as
                // positive() cannot give 0.
                return Compressor{unit(), 1.0f + positive(), chance(0.2) ? 0.0f : positive(),
                                  chance(0.2) ? 0.0f : positive()};
            case 8:
                return Eq{value(), value(), 1.0f + positive(), 1.0f + positive()};
            case 9:
                return DelaySync{positive(), value(), value()};
            case 10:
                return Reverb{unit(), unit(), unit(), chance(0.2) ? 0.0f : positive()};
            default:
                return PresetReverb{name()};
        }
    }

    song::note::Layer layer(const std::string& block_name) {
        auto l = song::note::Layer::make(block_name);
        for (int i = count(4); i > 0; --i) l.notes.push_back(note(false));
        // Only the notes are sorted. Motif and subtrack instances stay in the order drawn.
        sort_by(l.notes, [](const song::note::Note& n) { return n.start; });
        for (int i = count(2); i > 0; --i) {
            song::note::MotifInstance m;
            m.name = name();
            m.start = value();
            m.sound = name();
            if (chance(0.4)) m.transpose = value();
            if (chance(0.3)) m.tuning = name();
            m.overrides = overrides();
            m.trim = trim();
            l.motifs.push_back(std::move(m));
        }
        for (int i = count(2); i > 0; --i) {
            song::note::SubtrackInstance s;
            s.name = name();
            s.start = value();
            // A subtrack may go without a sound, while a motif instance above is always given one.
            if (chance(0.5)) s.sound = name();
            if (chance(0.4)) s.transpose = value();
            if (chance(0.3)) s.tuning = name();
            s.overrides = overrides();
            s.trim = trim();
            l.subtracks.push_back(std::move(s));
        }
        for (int i = count(3); i > 0; --i) l.effects.push_back(effect());
        // A bound volume and a plain one exclude each other. About a fifth of the layers are
        // bound, two fifths have a plain volume and the rest keep the default.
        if (chance(0.2))
            l.volume_binding = song::note::VolumeBinding{name(), chance(0.5) ? 1.0f : value()};
        else if (chance(0.5))
            l.volume = value();
        if (chance(0.4)) l.pan = value();
        l.mute = chance(0.2);
        l.solo = chance(0.2);
        if (chance(0.3)) {
            l.loop_length = value();
            // A skip is drawn only for a layer that loops.
            if (chance(0.5)) l.loop_skip = value();
        }
        if (chance(0.3)) l.tuning = name();
        if (chance(0.3)) l.root = positive();
        return l;
    }

    song::sound::CurvedTime curved_time() {
        if (chance(0.5)) return {};
        const auto s = shape();
        return {positive(), s.ease_in, s.ease_out};
    }

    song::sound::Modulation modulation() {
        if (chance(0.5)) return {};
        // Building the list calls name() each time, so the generator moves on even when another
        // wave is picked.
        return {pick(std::vector<std::string>{"", "saw", "triangle", "hill", name()}), value(),
                positive()};
    }

    song::sound::Sound sound() {
        song::sound::Sound s;
        static const std::vector<std::string> waves = {"sine", "saw",         "triangle",
                                                       "hill", "hard_square", "soft_square"};
        for (int i = count(3); i > 0; --i) {
            song::sound::Harmonic h;
            h.wave = chance(0.7) ? pick(waves) : name();
            // At least 1.625, so a multiplier that is drawn is never 1.
            if (chance(0.4)) h.multiplier = positive() + 1.5f;
            h.weight = value();
            // From 1/16 to 1, never 0.
            if (chance(0.2)) h.duty = float(1 + count(15)) / 16.0f;
            s.harmonics.push_back(std::move(h));
        }
        for (int i = count(2); i > 0; --i) {
            song::sound::SampleZone zone;
            zone.path = words() + ".wav";
            // The two ends are drawn apart and may come out in either order. An upper end of
            // infinity covers a zone that is open above.
            if (chance(0.6)) {
                zone.low = value();
                zone.high = chance(0.2) ? std::numeric_limits<float>::infinity() : value();
            }
            s.samples.push_back(std::move(zone));
        }
        if (chance(0.3)) {
            s.voice = name();
            // Parameters stay in the order drawn and the same kind may come twice. The cast relies
            // on the kinds being numbered from 0 to 3.
            for (int i = count(3); i > 0; --i)
                s.voice_params.push_back({static_cast<song::sound::VoiceParam>(count(3)), value()});
            if (chance(0.5)) s.ensemble = std::size_t(2 + count(6));
        }
        if (chance(0.2)) {
            for (int i = 1 + count(3); i > 0; --i) s.arpeggio.push_back(value());
            s.arpeggio_rate = positive();
        }
        if (chance(0.3)) s.distortion = value();
        if (chance(0.3)) s.detune = value();
        if (chance(0.3)) s.vol_jitter = value();
        if (chance(0.3)) s.steps = whole();
        s.attack = curved_time();
        s.decay = curved_time();
        s.release = curved_time();
        if (chance(0.3)) s.sustain = value();
        if (chance(0.3)) s.noise = value();
        s.vibrato = modulation();
        s.tremolo = modulation();
        if (chance(0.3)) {
            s.slide_amount = value();
            s.slide_time = positive();
        }
        if (chance(0.3)) {
            s.filter_cutoff = positive();
            // The envelope is drawn only with a cutoff. Its time may still be left at the default,
            // because curved_time() returns that half of the time.
            if (chance(0.6)) {
                s.filter_env_amount = positive();
                s.filter_env_time = curved_time();
            }
        }
        if (chance(0.3)) s.duty_sweep = value();
        if (chance(0.3)) s.volume = value();
        return s;
    }

    song::Tuning tuning() {
        song::Tuning t;
        if (chance(0.4)) {
            t = song::Tuning::equal(std::size_t(2 + count(22)));
        } else {
            // The ratios begin with 1, followed by up to six that are each above 1. They are not
            // sorted, and positive() / 16 is a multiple of 1/128, so the sums are exact floats.
            t.ratios = {1};
            for (int i = count(6); i > 0; --i) t.ratios.push_back(1.0f + positive() / 16.0f);
        }
        if (chance(0.3)) t.period = pick(std::vector<float>{3, 1.5f, 4, 2.25f});
        return t;
    }

    multisong::Wave wave() {
        multisong::Wave w;
        float x = 0;
        for (int i = count(4); i > 0; --i) {
            // x never falls and stops at 1: from 0.75 a step of 0.5 gives 1.25, which is cut to 1.
            // A step of 0 puts two points at the same x.
            x = std::min(1.0f, x + float(count(4)) / 8.0f);
            w.points.push_back(point(x, value()));
        }
        return w;
    }

    multisong::SubtitleTrack subtitles() {
        multisong::SubtitleTrack t;
        for (int i = count(4); i > 0; --i)
            t.subtitles.push_back({chance(0.2) ? std::string() : text(), value()});
        sort_by(t.subtitles, [](const multisong::Subtitle& s) { return s.beat; });
        return t;
    }

    multisong::Motif motif() {
        multisong::Motif m;
        // Unlike a layer's notes, these are not sorted, so their order must survive as drawn.
        for (int i = count(4); i > 0; --i) m.notes.push_back(note(true));
        return m;
    }

    multisong::Snapshot snapshot() {
        multisong::Snapshot s;
        // The values are keyed by name, so a name drawn twice keeps only the later value.
        for (int i = count(4); i > 0; --i) s.values[name()] = value();
        return s;
    }

    multisong::ReverbPreset reverb() {
        return {unit(), unit(), unit(), chance(0.2) ? 0.0f : positive()};
    }
};

}  // namespace track::testing
