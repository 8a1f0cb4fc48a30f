// tallowhorn-cli: the engine's document tools on the command line.

#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.hpp"

namespace {

constexpr std::string_view help_text =
    "usage: tallowhorn-cli COMMAND [FILE]\n"
    "\n"
    "Commands:\n"
    "  check FILE    load FILE with its imports as the player does; print\n"
    "                \"ok: entry song '<name>'\", or the error that stops it (exit 1).\n"
    "                Warnings on stderr (exit status unchanged): layers that place\n"
    "                themselves through subtracks, jumps at markers the song does not\n"
    "                define, jumps to songs that do not exist.\n"
    "  fmt FILE      print FILE alone (imports not followed) in the canonical layout.\n"
    "  midi FILE     convert a Standard MIDI File (.mid, .midi) as the player does\n"
    "                and print the track document it becomes; the conversion's\n"
    "                warnings on stderr.\n"
    "  upgrade FILE  print FILE rewritten from the syntax before 0.20: one-line sounds\n"
    "                become blocks, top-of-file song directives become a song named\n"
    "                after the file; unchanged text and \"nothing to upgrade\" when\n"
    "                there is nothing old in it.\n"
    "  render FILE -o OUT.wav [--song NAME] [--seconds S]\n"
    "                play FILE as the player does, following its jumps from song\n"
    "                to song from the entry song (or from NAME), and write what it\n"
    "                plays as a 32-bit float stereo WAV file at 44100 Hz. Stops\n"
    "                when the program ends or after S seconds (default 600).\n"
    "  --help        print this text.\n"
    "  --version     print the version.\n"
    "\n"
    "FILE may also name a built-in library such as std:drums. check and render\n"
    "take .mid and .midi files too, converted as by midi.\n"
    "Exit status: 0 success, 1 the document fails, 2 usage error.\n";

int usage(const std::string& message) {
    cli::print_error("tallowhorn-cli: " + message + " (see tallowhorn-cli --help)");
    return cli::exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        if (argc > 2) return usage("--help takes no argument");
        cli::print_out(help_text);
        return cli::exit_ok;
    }
    if (command == "--version") {
        if (argc > 2) return usage("--version takes no argument");
        cli::print_out("tallowhorn-cli " TALLOWHORN_VERSION "\n");
        return cli::exit_ok;
    }
    if (command == "render")
        return cli::render(std::vector<std::string_view>(argv + 2, argv + argc));
    using Command = int (*)(const std::filesystem::path&);
    Command run = nullptr;
    if (command == "check")
        run = cli::check;
    else if (command == "fmt")
        run = cli::fmt;
    else if (command == "upgrade")
        run = cli::upgrade;
    else if (command == "midi")
        run = cli::midi;
    else
        return usage("unknown command '" + std::string(command) + "'");
    if (argc != 3) return usage(std::string(command) + " needs exactly one FILE");
    return run(argv[2]);
}
