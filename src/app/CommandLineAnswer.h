#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The command lines that the application answers on standard output and ends at once, without
/// starting: `--help` and `--version`, each as the only argument. Every other command line keeps its
/// meaning (`-minimized` starts minimised, anything else starts normally).
class CommandLineAnswer {
  public:
    static constexpr std::string_view kUsage =
        "Usage: yarrowspamfilter [-minimized]\n"
        "Starts Yarrow Spam Filter: the spam filter for the mail your e-mail programs fetch over POP3.\n"
        "\n"
        "  -minimized   start without showing the main window (as the autostart entry does)\n"
        "  --help       show this text and exit\n"
        "  --version    show the version and exit\n"
        "\n"
        "One copy runs per user. SIGTERM or SIGINT end it\n"
        "cleanly, as its Shutdown command does.\n";

    /// The text to print for `arguments` (argv, the program name first), or nothing when the program
    /// is to start.
    static std::optional<std::string> forArguments(const std::vector<std::string>& arguments,
                                                   std::string_view version);
};
