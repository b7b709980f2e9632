// kartownik-cli: builds pages from templates and data files without the
// window. Subcommands: merge (one page to standard output), build (what Add
// files and Convert do), settings (show or change the settings file), check
// (what is wrong with a site, without writing).
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#endif

#include "cli/commands.h"
#include "cli/polish_cli.h"
#include "core/options.h"
#include "platform/build_info.h"
#include "platform/date.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"
#include "platform/threads.h"
#ifdef _WIN32
#include "platform/win32/utf16.h"
#include "platform/win32/wide_path.h"
#endif

namespace kartownik {

const std::vector<std::string>& OptionWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> all;
    for (const OptionInfo& option : kOptions) all.emplace_back(option.word);
    return all;
  }();
  return words;
}

int WithOutputChecked(int status) {
  // What could not be written (a full disk, a closed pipe) is lost: the run
  // is not the clean one its status says.
  const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  if (out_failed) std::fputs("kartownik-cli: błąd zapisu na standardowe wyjście\n", stderr);
  if ((out_failed || err_failed) && status < kExitStopped) return kExitStopped;
  return status;
}

int UsageError(const std::string& message, const std::string& command) {
  const std::string help = command.empty() ? "kartownik-cli --help" : "kartownik-cli " + command + " --help";
  std::fprintf(stderr, "kartownik-cli: %s\nSpróbuj: %s\n", message.c_str(), help.c_str());
  return kExitUsage;
}

std::string ParsedCommand(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) {
    const std::string inner = ParsedCommand(*sub);
    return inner.empty() ? sub->get_name() : sub->get_name() + " " + inner;
  }
  return {};
}

}  // namespace kartownik

#ifdef _WIN32
namespace {

// The program holds text and paths in UTF-8: the arguments are taken from the
// wide command line (the 8-bit argv is in the ANSI code page and loses any
// character it lacks), and a console is asked to show UTF-8.
std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return out;
  for (int i = 0; i < count; ++i) out.push_back(kartownik::Utf16ToUtf8(wide[i]));
  ::LocalFree(wide);
  return out;
}

UINT g_console_output_cp = 0;

void UseUtf8Console() {
  DWORD mode;
  const bool console = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                       ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode);
  if (!console) return;  // a file or a pipe gets the bytes as they are
  g_console_output_cp = ::GetConsoleOutputCP();
  if (::SetConsoleOutputCP(CP_UTF8)) {
    std::atexit([] { ::SetConsoleOutputCP(g_console_output_cp); });
  }
}

// Whether the console was made for this process alone: the program was
// started from Explorer (a file dropped on it, a shortcut), not from a
// command prompt, and the window closes as soon as the program ends.
bool OwnsConsole() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

// Keeps a console window of the program's own open until the user has read it.
void WaitForEnter() {
  std::fputs("\nNaciśnij Enter, aby zamknąć to okno.\n", stderr);
  std::fflush(stderr);
  for (int c = std::getchar(); c != EOF && c != '\n' && c != '\r'; c = std::getchar()) {
  }
}

// Whether a UTF-8 path names an existing file (not a folder).
bool IsExistingFile(const std::string& path) {
  const std::wstring wide = kartownik::WidePath(path);
  if (wide.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Files named with no command before them (a list dropped on the program, a
// file type opened with it) are built as "build" builds them. Only an
// existing file counts, so that a mistyped command is still reported.
void BuildWhenOnlyFiles(std::vector<std::string>& arguments, const CLI::App& app) {
  if (arguments.size() < 2) return;
  const std::string& first = arguments[1];
  if (first.empty() || first[0] == '-') return;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->get_name() == first) return;
  }
  if (!IsExistingFile(first)) return;
  arguments.insert(arguments.begin() + 1, "build");
}

}  // namespace
#endif

namespace {

int RunCommandLine(int argc, char** argv) {
  using namespace kartownik;
#ifdef _WIN32
  std::vector<std::string> arguments = Utf8Arguments();
#endif
  CLI::App app{
      "Kartownik stron WWW: łączy wzorzec strony (*.twz) z plikami danych (*.tda)\n"
      "w strony HTML i stosuje polecenia makra z pliku default.makro.\n"
#ifdef _WIN32
      "Katalog z plikami default.makro i kartownik.conf: c:\\etc, a gdy ustawiona\n"
      "jest zmienna KARTOWNIK_ETC, katalog, który ona wskazuje. Gdy w c:\\etc nie ma\n"
      "pliku makro, używany jest default.makro z katalogu programu.\n"
      "Pliki podane bez polecenia (np. lista upuszczona na program) są budowane\n"
      "tak jak przez build.",
#else
      "Katalog z plikami default.makro i kartownik.conf: $KARTOWNIK_ETC, a gdy nie\n"
      "jest ustawiona, $XDG_CONFIG_HOME/kartownik (~/.config/kartownik). Gdy nie ma\n"
      "w nim pliku makro, używany jest pierwszy z $XDG_CONFIG_DIRS/kartownik\n"
      "i dołączony do programu (share/kartownik).",
#endif
      "kartownik-cli"};
  PrepareApp(app, "kartownik-cli (Kartownik stron WWW) " KARTOWNIK_VERSION);
  app.require_subcommand(1);
  app.footer("Pomoc polecenia: kartownik-cli POLECENIE --help");
  std::vector<Command> commands = {AddMergeCommand(app), AddBuildCommand(app),
                                   AddSettingsCommand(app), AddCheckCommand(app)};
  commands.push_back(AddWatchCommand(app));
#ifdef KARTOWNIK_HAVE_SERVE
  commands.push_back(AddServeCommand(app));
#endif
#ifdef KARTOWNIK_HAVE_PUBLISH
  commands.push_back(AddPublishCommand(app));
#endif
  NameGroups(app);
#ifdef _WIN32
  BuildWhenOnlyFiles(arguments, app);
  std::vector<char*> pointers;
  for (std::string& arg : arguments) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  if (!arguments.empty()) {
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
  }
#endif
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return WithOutputChecked(0);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return WithOutputChecked(0);
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return WithOutputChecked(0);
  } catch (const CLI::ParseError& e) {
    // A subcommand's own --help is reported through the parent.
    if (e.get_exit_code() == 0) {
      for (const Command& c : commands) {
        if (c.app->parsed()) std::fputs(c.app->help().c_str(), stdout);
      }
      return WithOutputChecked(0);
    }
    return UsageError(PolishError(e, std::vector<std::string>(argv + 1, argv + argc), app),
                      ParsedCommand(app));
  }
  std::string epoch_error;
  if (!CheckSourceDateEpoch(epoch_error)) return UsageError(epoch_error);
  // serve's server (cpp-httplib) matches each request's path with std::regex,
  // whose matching goes a call deeper for each character: its threads keep
  // the system's stacks.
  if (ParsedCommand(app).rfind("serve", 0) != 0) UseModestThreadStacks();
  // Ctrl-C, a closed pipe or a full disk in the middle of a build leave no
  // temporary page behind.
  InstallSignalProtection();
  for (const Command& c : commands) {
    if (!c.app->parsed()) continue;
    try {
      return WithOutputChecked(c.run());
    } catch (const std::bad_alloc&) {
      // Unwound: the replacements under way removed their temporary files.
      std::fputs("kartownik-cli: za mało pamięci\n", stderr);
      return kExitStopped;
    }
  }
  return UsageError("brak polecenia");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The C run-time buffers standard error when it is a file or a pipe;
  // messages go out as they are written, as on other systems (a watch or
  // serve loop shows each build's as it ends).
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  UseUtf8Console();
  const bool own_console = OwnsConsole();
  const int status = RunCommandLine(argc, argv);
  if (own_console) WaitForEnter();
  return status;
#else
  return RunCommandLine(argc, argv);
#endif
}
