/*
 * Builds a sound from the lines of its block. parse_sound sends lines that start with "@" to
 * apply_sound_directive and the others to apply_harmonic_line, and both write into the same Sound.
 * The apply functions split the text into tokens and store the result, while parse_envelope,
 * parse_lfo and parse_arpeggio return values and leave storing to the caller. Single settings are
 * overwritten by later lines, whereas harmonics and samples accumulate in written order. The first
 * error ends the parse and no sound is returned.
 */
#include "engine/track/format/sounds.hpp"

#include <fmt/format.h>

#include <utility>

#include "common/text.hpp"
#include "engine/track/format/curves.hpp"
#include "engine/track/format/directives.hpp"
#include "engine/track/format/note_options.hpp"
#include "engine/track/format/scalars.hpp"

namespace track::format {

namespace {

using song::sound::CurvedTime;
using song::sound::Harmonic;
using song::sound::Modulation;
using song::sound::SampleZone;
using song::sound::Sound;
using song::sound::VoiceOverride;
using song::sound::VoiceParam;

using Applied = std::expected<void, ParseError>;

// The returned unexpected converts to an expected of another value type with the same error, so
// functions with different results can share this helper.
std::unexpected<ParseError> fail(std::size_t line, std::string message) {
    return std::unexpected(err(line, std::move(message)));
}

// The short names a plain harmonic line may use, and what they stand for without a multiplier.
struct HarmonicAlias {
    // Compared with the part of the first token before "@".
    std::string_view written;
    std::string_view wave;     // wave without "@"
    float multiplier;          // multiplier without "@"
    std::string_view wave_at;  // wave with "@" (the multiplier is the written one)
};
// The same short name can mean two waves: "sub 0.5" plays triangle at multiplier 0.5, while "sub@2
// 0.5" uses the wave named sub at multiplier 2.
constexpr HarmonicAlias harmonic_aliases[] = {
    {"sub", "triangle", 0.5f, "sub"},
    {"tri", "triangle", 1.0f, "triangle"},
    {"fifth", "sine", 1.5f, "fifth"},
    {"octave", "sine", 2.0f, "octave"},
    {"square", "soft_square", 1.0f, "soft_square"},
};

// The pointer refers to the constant table and stays valid for the whole run. Null means the
// written name is itself the wave name.
const HarmonicAlias* find_alias(std::string_view name) {
    for (const HarmonicAlias& alias : harmonic_aliases)
        if (alias.written == name) return &alias;
    return nullptr;
}

// The document-wave form: "wave[@m] <name> <weight>"; later tokens are not read.
Applied apply_document_wave(Sound& sound, std::string_view head, Tokens& tokens, std::size_t line) {
    // The caller passes either "wave" or a token starting with "wave@". The first keeps multiplier
    // 1. For the second, five characters are skipped, and a bare "wave@" fails because an empty
    // text is no number.
    float multiplier = 1.0f;
    if (head != "wave") {
        const auto m = parse_float(head.substr(5), line, "multiplier");
        if (!m) return std::unexpected(m.error());
        multiplier = *m;
    }
    const auto name = tokens.next();
    if (!name) return fail(line, "wave needs <name> <weight>");
    const auto weight = parse_next_float(tokens, line, "wave weight");
    if (!weight) return std::unexpected(weight.error());
    // Appended only once name, multiplier and weight have been read, so a failing line adds
    // nothing.
    sound.harmonics.push_back(Harmonic{std::string(*name), multiplier, *weight, 0.0f});
    return {};
}

Applied apply_sample(Sound& sound, std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    const auto first = tokens.next();
    if (!first || !first->starts_with('"'))
        return fail(line, "sample needs a quoted file: sample \"kick.wav\"");
    // The reader gets the text after the opening quote together with the stream. Whatever it
    // leaves in the stream is then read as the optional range.
    auto path = clips::read_quoted(first->substr(1), tokens, line);
    if (!path) return std::unexpected(path.error());

    // Without a range the zone keeps its default bounds.
    SampleZone zone;
    zone.path = std::move(*path);
    if (const auto marker = tokens.next()) {
        if (!marker->starts_with('@'))
            return fail(line, fmt::format("unexpected sample token '{}'", *marker));
        // The range may touch the "@" or follow it as the next token: "@36..48" and "@ 36..48"
        // mean the same. Spaces inside the range are not accepted, because only one token is
        // examined.
        std::string_view range = marker->substr(1);
        if (range.empty()) {
            const auto after = tokens.next();
            if (!after) return fail(line, "sample range needs '<low>..<high>' after '@'");
            range = *after;
        }
        // Searching for two dots lets the bounds have fractions: "1.5..3" splits into 1.5 and 3.
        // Both bounds are required, so "36.." fails on its empty high end.
        const auto dots = range.find("..");
        if (dots == std::string_view::npos)
            return fail(line, "sample range must be '<low>..<high>'");
        const auto low = parse_float(range.substr(0, dots), line, "sample range low");
        if (!low) return std::unexpected(low.error());
        const auto high = parse_float(range.substr(dots + 2), line, "sample range high");
        if (!high) return std::unexpected(high.error());
        zone.low = *low;
        zone.high = *high;
    }
    sound.samples.push_back(std::move(zone));
    return {};
}

// The spellings come from voice_param_name, so they are kept in one place. A new kind must also be
// added to this list before a voice line accepts it.
std::optional<VoiceParam> voice_param(std::string_view word) {
    for (VoiceParam kind :
         {VoiceParam::FormantShift, VoiceParam::Tilt, VoiceParam::Breathiness, VoiceParam::Vibrato})
        if (song::sound::voice_param_name(kind) == word) return kind;
    return std::nullopt;
}

Applied apply_voice(Sound& sound, std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    const auto preset = tokens.next();
    if (!preset) return fail(line, "voice needs a preset name");
    // The preset is stored before the words after it are checked, so a failure further on leaves
    // the sound partly changed. parse_sound then drops the sound, but a direct caller of
    // apply_sound_directive still holds it.
    sound.voice = std::string(*preset);
    // Each round takes a word and then its value, so the words may come in varying order.
    // Repeating a parameter appends another override, while repeating "ensemble" replaces the
    // count.
    while (const auto word = tokens.next()) {
        if (const auto kind = voice_param(*word)) {
            const auto value = parse_next_float(tokens, line, *word);
            if (!value) return std::unexpected(value.error());
            sound.voice_params.push_back(VoiceOverride{*kind, *value});
        } else if (*word == "ensemble") {
            const auto count = tokens.next();
            if (!count) return fail(line, "voice 'ensemble' needs a singer count");
            const auto singers = read_whole_usize(*count);
            if (!singers) return fail(line, fmt::format("invalid ensemble count '{}'", *count));
            // The limit itself is allowed. The count is read as an unsigned whole number, so
            // negative or fractional counts have already failed above.
            if (*singers > song::sound::max_ensemble)
                return fail(line, fmt::format("ensemble of {} singers: at most {}", *count,
                                              song::sound::max_ensemble));
            sound.ensemble = *singers;
        } else {
            return fail(line, fmt::format("unknown voice parameter '{}'", *word));
        }
    }
    return {};
}

// Shared by attack, decay and release. The stage name is used only in the message, and the target
// changes only after the time and the curve have both been read.
Applied apply_envelope(CurvedTime& target, std::string_view stage, std::string_view rest,
                       std::size_t line) {
    Tokens tokens(rest);
    const auto time = tokens.next();
    if (!time) return fail(line, fmt::format("{} needs a duration", stage));
    // The time was taken in an earlier statement, so next() here yields the optional curve, or
    // nothing if the line ends.
    const auto envelope = parse_envelope(*time, tokens.next(), line);
    if (!envelope) return std::unexpected(envelope.error());
    target = *envelope;
    return {};
}

// Reads the first token and ignores later ones. No range is enforced, so negative values and
// infinity reach the target.
Applied apply_number(float& target, std::string_view rest, std::string_view what,
                     std::size_t line) {
    Tokens tokens(rest);
    const auto value = parse_next_float(tokens, line, what);
    if (!value) return std::unexpected(value.error());
    target = *value;
    return {};
}

Applied apply_filter(Sound& sound, std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    const auto cutoff = parse_next_float(tokens, line, "filter cutoff");
    if (!cutoff) return std::unexpected(cutoff.error());
    // The amount and time start from defaults and are stored even when the line omits them. A
    // later "filter 800" therefore clears the envelope set by an earlier "filter 800 400 0.2".
    float amount = 0.0f;
    CurvedTime time;
    if (const auto token = tokens.next()) {
        const auto env = parse_float(*token, line, "filter env");
        if (!env) return std::unexpected(env.error());
        amount = *env;
        if (const auto time_token = tokens.next()) {
            const auto envelope = parse_envelope(*time_token, tokens.next(), line);
            if (!envelope) return std::unexpected(envelope.error());
            time = *envelope;
        }
    }
    // The three fields are written together at the end, so a bad optional token leaves the
    // previous filter untouched.
    sound.filter_cutoff = *cutoff;
    sound.filter_env_amount = amount;
    sound.filter_env_time = time;
    return {};
}

// Serves vibrato and tremolo. The directive name is passed on so that errors about the rate or
// depth say which one was meant.
Applied apply_modulation(Modulation& target, std::string_view directive, std::string_view rest,
                         std::size_t line) {
    Tokens tokens(rest);
    const auto first = tokens.next();
    if (!first) return fail(line, fmt::format("{} needs <rate> <depth>", directive));
    auto modulation = parse_lfo(*first, tokens, line, directive);
    if (!modulation) return std::unexpected(modulation.error());
    target = std::move(*modulation);
    return {};
}

}  // namespace

std::expected<Sound, sectioned::ParseError> parse_sound(std::span<const std::string> lines) {
    Sound sound;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Counted from 1 and including blank lines, so that errors match the block as written.
        const std::size_t line = i + 1;
        const std::string_view text = common::trim(lines[i]);
        if (text.empty()) continue;
        Applied applied;
        // front() needs a character, which the check for empty text above ensures.
        if (text.front() == '@') {
            const auto [name, rest] = split_head(text.substr(1));
            applied = apply_sound_directive(sound, name, rest, line);
        } else {
            applied = apply_harmonic_line(sound, text, line);
        }
        if (!applied)
            return std::unexpected(sectioned::ParseError::section_at(line, applied.error()));
    }
    return sound;
}

// parse_sound numbers lines from the start of the block. Here the instance's own line is handed
// over with the error, so that it can be placed in the enclosing text.
std::expected<Sound, sectioned::ParseError> parse_sound_nested(
    const sectioned::Instance& instance) {
    auto sound = parse_sound(instance.lines);
    if (!sound)
        return std::unexpected(
            sectioned::ParseError::shifted(std::move(sound.error()), instance.line));
    return sound;
}

Applied apply_harmonic_line(Sound& sound, std::string_view line, std::size_t line_number) {
    Tokens tokens(line);
    const auto head = tokens.next();
    if (!head) return fail(line_number, "empty harmonic line");
    // Only "wave" itself or the prefix "wave@" selects this form, so a wave called "wavetable" is
    // still read as an ordinary name.
    if (*head == "wave" || head->starts_with("wave@"))
        return apply_document_wave(sound, *head, tokens, line_number);

    Harmonic harmonic;
    // Without "@" the position is npos, and substr then returns the whole token as the name.
    const auto at = head->find('@');
    const std::string_view name = head->substr(0, at);
    const HarmonicAlias* alias = find_alias(name);
    if (at == std::string_view::npos) {
        harmonic.wave = alias ? alias->wave : name;
        harmonic.multiplier = alias ? alias->multiplier : 1.0f;
    } else {
        // Only the first "@" splits the token: "saw@2@3" leaves "2@3", which is no number. The
        // written multiplier replaces the one in the alias table, so "fifth@3" uses 3 and not 1.5.
        const auto multiplier = parse_float(head->substr(at + 1), line_number, "multiplier");
        if (!multiplier) return std::unexpected(multiplier.error());
        harmonic.wave = alias ? alias->wave_at : name;
        harmonic.multiplier = *multiplier;
    }

    const auto weight_token = tokens.next();
    if (!weight_token) return fail(line_number, fmt::format("missing weight for '{}'", *head));
    // The first token serves as the label here, so a bad weight is reported as "invalid number for
    // sub@2: 'x'".
    const auto weight = parse_float(*weight_token, line_number, *head);
    if (!weight) return std::unexpected(weight.error());
    harmonic.weight = *weight;

    if (const auto option = tokens.next()) {
        if (*option != "duty")
            return fail(
                line_number,
                fmt::format("unexpected harmonic token '{}' (only 'duty <width>')", *option));
        const auto duty = parse_next_float(tokens, line_number, "duty");
        if (!duty) return std::unexpected(duty.error());
        // Written as a negated range check because nan fails both comparisons and is refused this
        // way. Testing for below 0 or above 1 would let it through.
        if (!(*duty >= 0.0f && *duty <= 1.0f)) return fail(line_number, "duty must be within 0..1");
        harmonic.duty = *duty;
    }
    // Reached only when the whole line was valid, so a failed line leaves the list of harmonics
    // unchanged.
    sound.harmonics.push_back(std::move(harmonic));
    return {};
}

// The name is matched exactly and without its "@". It is also passed to the envelope and
// modulation helpers as the label for their errors.
Applied apply_sound_directive(Sound& sound, std::string_view name, std::string_view rest,
                              std::size_t line_number) {
    if (name == "attack") return apply_envelope(sound.attack, name, rest, line_number);
    if (name == "decay") return apply_envelope(sound.decay, name, rest, line_number);
    if (name == "release") return apply_envelope(sound.release, name, rest, line_number);
    if (name == "sustain") return apply_number(sound.sustain, rest, "sustain", line_number);
    if (name == "noise") return apply_number(sound.noise, rest, "noise", line_number);
    if (name == "volume") return apply_number(sound.volume, rest, "volume", line_number);
    if (name == "detune") return apply_number(sound.detune, rest, "detune", line_number);
    if (name == "vol-jitter")
        return apply_number(sound.vol_jitter, rest, "vol-jitter", line_number);
    if (name == "distortion")
        return apply_number(sound.distortion, rest, "distortion", line_number);
    if (name == "duty_sweep")
        return apply_number(sound.duty_sweep, rest, "duty_sweep", line_number);
    if (name == "steps") {
        Tokens tokens(rest);
        const auto token = tokens.next();
        if (!token) return fail(line_number, "steps needs a value");
        // Read as a whole number, so "8.0" and "-8" are errors even though the other numeric
        // settings accept them.
        const auto steps = read_whole_u32(*token);
        if (!steps) return fail(line_number, fmt::format("invalid steps count '{}'", *token));
        sound.steps = *steps;
        return {};
    }
    if (name == "slide") {
        Tokens tokens(rest);
        const auto amount = parse_next_float(tokens, line_number, "slide amount");
        if (!amount) return std::unexpected(amount.error());
        // Both values are required and read before either is stored, so a missing time does not
        // leave a new amount beside an old time.
        const auto time = parse_next_float(tokens, line_number, "slide time");
        if (!time) return std::unexpected(time.error());
        sound.slide_amount = *amount;
        sound.slide_time = *time;
        return {};
    }
    if (name == "filter") return apply_filter(sound, rest, line_number);
    if (name == "vibrato") return apply_modulation(sound.vibrato, name, rest, line_number);
    if (name == "tremolo") return apply_modulation(sound.tremolo, name, rest, line_number);
    if (name == "arpeggio") {
        Tokens tokens(rest);
        const auto first = tokens.next();
        if (!first) return fail(line_number, "arpeggio needs offsets");
        // The first offset is taken here so that an empty directive gets its own message. The
        // parser reads the others from the same stream.
        auto arpeggio = parse_arpeggio(*first, tokens, line_number);
        if (!arpeggio) return std::unexpected(arpeggio.error());
        // Replaces the offsets of an earlier arpeggio line instead of adding to them.
        sound.arpeggio = std::move(arpeggio->offsets);
        sound.arpeggio_rate = arpeggio->rate;
        return {};
    }
    if (name == "sample") return apply_sample(sound, rest, line_number);
    if (name == "voice") return apply_voice(sound, rest, line_number);
    return fail(line_number, fmt::format("unknown sound directive '{}'", name));
}

// The curve is optional: without one, the ease values keep the defaults of CurvedTime. Negative
// durations are not refused here.
std::expected<CurvedTime, ParseError> parse_envelope(std::string_view time,
                                                     std::optional<std::string_view> curve,
                                                     std::size_t line_number) {
    const auto seconds = parse_float(time, line_number, "duration");
    if (!seconds) return std::unexpected(seconds.error());
    CurvedTime result;
    result.time = *seconds;
    if (curve) {
        const auto shape = parse_curve(*curve, line_number);
        if (!shape) return std::unexpected(shape.error());
        result.ease_in = shape->ease_in;
        result.ease_out = shape->ease_out;
    }
    return result;
}

// The caller has already taken the rate from the stream, which must stand at the depth. A wave
// name may follow, and tokens after that remain in the stream.
std::expected<Modulation, ParseError> parse_lfo(std::string_view first, Tokens& tokens,
                                                std::size_t line_number,
                                                std::string_view directive) {
    const auto rate = parse_float(first, line_number, directive);
    if (!rate) return std::unexpected(rate.error());
    const auto depth_token = tokens.next();
    if (!depth_token) return fail(line_number, fmt::format("{} needs <rate> <depth>", directive));
    const auto depth = parse_float(*depth_token, line_number, directive);
    if (!depth) return std::unexpected(depth.error());
    Modulation modulation;
    modulation.rate = *rate;
    modulation.depth = *depth;
    // Two short names are translated, "square" to "soft_square" and "tri" to "triangle". Other
    // names are stored as written without a lookup, and with no token the default wave of
    // Modulation stays.
    if (const auto wave = tokens.next()) {
        if (*wave == "square")
            modulation.wave = "soft_square";
        else if (*wave == "tri")
            modulation.wave = "triangle";
        else
            modulation.wave = std::string(*wave);
    }
    return modulation;
}

// Reads offsets until the word "rate" and then the rate: "0 4 7 rate 8" gives offsets 0, 4 and 7
// at rate 8. At least one offset is required, because the first token is always parsed as a number
// and "rate" in its place fails.
std::expected<Arpeggio, ParseError> parse_arpeggio(std::string_view first, Tokens& tokens,
                                                   std::size_t line_number) {
    constexpr std::string_view needs_rate = "arpeggio needs 'rate <steps per second>'";
    Arpeggio arpeggio;
    const auto offset = parse_float(first, line_number, "arpeggio offset");
    if (!offset) return std::unexpected(offset.error());
    arpeggio.offsets.push_back(*offset);
    while (true) {
        const auto token = tokens.next();
        // The list has no other end mark, so running out of tokens means the rate was left out.
        if (!token) return fail(line_number, std::string(needs_rate));
        // Checked before the number is parsed, since parse_float would reject the word.
        if (*token == "rate") break;
        const auto next = parse_float(*token, line_number, "arpeggio offset");
        if (!next) return std::unexpected(next.error());
        arpeggio.offsets.push_back(*next);
    }
    const auto rate = parse_next_float(tokens, line_number, "arpeggio rate");
    if (!rate) return std::unexpected(rate.error());
    // The negated comparison refuses zero, negative values and nan alike.
    if (!(*rate > 0.0f)) return fail(line_number, std::string(needs_rate));
    arpeggio.rate = *rate;
    return arpeggio;
}

}  // namespace track::format
