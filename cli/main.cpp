// tallowhorn-cli: the engine's document tools on the command line.

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.hpp"
#include "common/malloc_arenas.hpp"

namespace {

// The views own nothing: they point at the string literals of the table below, which last as long
// as the process.
struct CommandHelp {
    std::string_view name;
    // The command's line in the overview and the first line of its own help.
    std::string_view usage;
    // What it does, indented under the usage.
    std::string_view text;
};

// The first line of each text starts with exactly 16 spaces, because overview() cuts that many
// characters off when the usage shares the line. Each text ends with a newline, since what follows
// is appended directly. The array size has to grow with the table, and a new name also needs its
// own branch in run_command().
constexpr std::array<CommandHelp, 5> commands = {{
    {"check", "check FILE",
     "                load FILE with its imports as the player does; print\n"
     "                \"ok: entry song '<name>'\", or the error that stops it (exit 1).\n"
     "                Warnings on stderr (exit status unchanged): layers that place\n"
     "                themselves through subtracks, jumps at markers the song does not\n"
     "                define, jumps to songs that do not exist.\n"},
    {"fmt", "fmt [-w | --check] FILE...",
     "                print each FILE alone (imports not followed) in the canonical\n"
     "                layout; - reads standard input. -w rewrites each file that is\n"
     "                not canonical in place (atomically, keeping a backup of the\n"
     "                old text); --check lists the files that are not canonical and\n"
     "                exits 1 when there is one. A file that does not parse is left\n"
     "                as it is, with its error.\n"},
    {"midi", "midi FILE",
     "                convert a Standard MIDI File (.mid, .midi) as the player does\n"
     "                and print the track document it becomes; the conversion's\n"
     "                warnings on stderr.\n"},
    {"upgrade", "upgrade FILE",
     "                print FILE rewritten from the syntax before 0.20: one-line sounds\n"
     "                become blocks, top-of-file song directives become a song named\n"
     "                after the file; unchanged text and \"nothing to upgrade\" when\n"
     "                there is nothing old in it.\n"},
    {"render", "render FILE -o OUT [--stems DIR] [--song NAME] [--seconds S]",
     "                play FILE as the player does, following its jumps from song\n"
     "                to song from the entry song (or from NAME), and write what it\n"
     "                plays, stereo, in the format OUT's extension names (any case):\n"
     "                  .wav   32-bit float, 44100 Hz\n"
     "                  .flac  24-bit, 44100 Hz\n"
     "                  .ogg   Ogg Vorbis, 44100 Hz\n"
     "                  .opus  Opus, resampled to 48000 Hz\n"
     "                  .mp3   MP3, 44100 Hz\n"
     "                Stops when the program ends or after S seconds (default 600).\n"
     "                --stems DIR also writes, in that format, DIR/mix and one file\n"
     "                per layer of each song played, DIR/SONG.LAYER (characters that\n"
     "                are unsafe in a file name become '_'; a repeated name gets -2,\n"
     "                -3, ...). Each is as long as the mix and silent where its song\n"
     "                does not play; a stem is its layer before the layer's volume,\n"
     "                so the stems scaled by their volumes add up to the mix.\n"},
}};

// Shown by overview() alone; command_help() leaves these lines out.
constexpr std::string_view general_options =
    "  --help        print this text; COMMAND --help prints that command's.\n"
    "  --version     print the version.\n";

// The leading newline makes the blank line that separates this from the text before it, in the
// overview and in each command's help.
constexpr std::string_view closing =
    "\n"
    "FILE may also name a built-in library such as std:drums. check and render\n"
    "take .mid and .midi files too, converted as by midi.\n"
    "Exit status: 0 success, 1 the document fails, 2 usage error.\n";

// Descriptions start at column 16: two spaces of indent, then the usage padded to 14. "check FILE"
// has 10 characters and gets 4 spaces; "upgrade FILE" has 12 and gets 2, the narrowest gap
// allowed. A longer usage, such as fmt's, stands alone and its text follows on the next line with
// its indent kept. The limit of 12 also keeps the unsigned subtraction from wrapping.
std::string overview() {
    std::string text = "usage: tallowhorn-cli COMMAND [FILE]\n\nCommands:\n";
    for (const CommandHelp& command : commands) {
        text += "  ";
        text += command.usage;
        // A short usage shares its line with the text.
        if (command.usage.size() <= 12)
            text +=
                std::string(14 - command.usage.size(), ' ') + std::string(command.text.substr(16));
        else
            text += "\n" + std::string(command.text);
    }
    return text + std::string(general_options) + std::string(closing);
}

std::string command_help(const CommandHelp& command) {
    return "usage: tallowhorn-cli " + std::string(command.usage) + "\n\n" +
           std::string(command.text) + std::string(closing);
}

// Hands back the status so that a caller can report and leave in one statement.
int usage(const std::string& message) {
    cli::print_error("tallowhorn-cli: " + message + " (see tallowhorn-cli --help)");
    return cli::exit_usage;
}

bool asks_help(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

// Settles what to run in a fixed order: the general options, the lookup in the table, help for the
// command found, then the command itself. An unknown command is therefore reported even when
// --help follows it.
int run_command(int argc, char** argv) {
    // Has to come before argv[1] is read as a command.
    if (argc < 2) return usage("no command given");
    const std::string_view command = argv[1];
    if (asks_help(command) || command == "help") {
        if (argc > 2) return usage("--help takes no argument");
        cli::print_out(overview());
        return cli::exit_ok;
    }
    if (command == "--version") {
        if (argc > 2) return usage("--version takes no argument");
        // The pieces join at compile time, so TALLOWHORN_VERSION has to be a string literal.
        cli::print_out("tallowhorn-cli " TALLOWHORN_VERSION "\n");
        return cli::exit_ok;
    }
    const auto known = std::find_if(commands.begin(), commands.end(),
                                    [&](const CommandHelp& c) { return c.name == command; });
    // Past this line `known` can be dereferenced, and `command` is one of the table's names.
    if (known == commands.end()) return usage("unknown command '" + std::string(command) + "'");
    // Empty when the command stands alone. The views point into argv, which outlives the command.
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    // Help wins wherever it stands and before the command parses anything: "fmt --bogus --help"
    // prints fmt's help and succeeds.
    if (std::any_of(args.begin(), args.end(), asks_help)) {
        cli::print_out(command_help(*known));
        return cli::exit_ok;
    }
    // These two take the whole list and check it themselves; the commands below share one
    // signature and one count check.
    if (command == "render") return cli::render(args);
    if (command == "fmt") return cli::fmt(args);
    using Command = int (*)(const std::filesystem::path&);
    Command run = nullptr;
    // The last branch needs no comparison, as the lookup and the returns above leave only midi. A
    // table entry without a branch here would run as midi.
    if (command == "check")
        run = cli::check;
    else if (command == "upgrade")
        run = cli::upgrade;
    else
        run = cli::midi;
    // Also keeps front() below from being called on an empty list.
    if (args.size() != 1) return usage(std::string(command) + " needs exactly one FILE");
    return run(args.front());
}

}  // namespace

int main(int argc, char** argv) {
    common::bound_malloc_arenas();
    // The commands report the allocations that input drives; this catches any other that
    // fails, so that the process ends with a line rather than an abort.
    try {
        return run_command(argc, argv);
    } catch (const std::bad_alloc&) {
        // A plain literal is passed, so reporting the failure builds no string and needs no
        // further memory here.
        cli::print_error("tallowhorn-cli: out of memory");
        return cli::exit_failed;
    }
}
