// kartownik-cli serve: the watch loop with a preview server of the site's
// folder whose pages reload after every build.
#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
// POSIX leaves this declaration to the program. OpenInBrowser passes it on so that the browser
// inherits this process's environment.
extern char** environ;
#endif

#include <cstdio>
#include <memory>
#include <thread>

#include "cli/commands.h"
#include "cli/site_loop.h"
#include "cli/site_server.h"

namespace kartownik {
namespace {

// The help texts in AddServeCommand spell out 8000 as well, so a change here needs the same change
// there.
constexpr int kDefaultPort = 8000;

struct ServeArgs {
  SiteLoop loop;
  std::string host = "127.0.0.1";
  int port = kDefaultPort;
  bool open = false;
  bool log = false;
};

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// The desktop's browser, without waiting for it.
#ifdef _WIN32
void OpenInBrowser(const std::string& url) {
  // The address is ASCII: the shell's open of it starts the user's browser
  // (which it may do through COM).
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring wide(url.begin(), url.end());
  const auto done = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success as a value above 32. A failure only warns, since the address is
  // already printed and the server goes on without a browser.
  if (done <= 32) std::fputs("Uwaga: nie mogę uruchomić przeglądarki\n", stderr);
}
#else
void OpenInBrowser(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid;
  // posix_spawnp searches PATH and returns the error number itself, 0 meaning success. After a
  // failure there is no child to wait for, so the function returns before the thread is made.
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fputs("Uwaga: nie mogę uruchomić przeglądarki (xdg-open)\n", stderr);
    return;
  }
  // xdg-open hands the address to the browser and ends; its end is
  // collected on a thread of its own, not to hold up the loop.
  std::thread([pid] {
    int status;
    ::waitpid(pid, &status, 0);
  }).detach();
}
#endif

int RunServe(ServeArgs& args) {
  if (!IsLoopback(args.host)) {
    std::fprintf(stderr,
                 "Uwaga: serwer na adresie %s jest dostępny dla innych komputerów sieci; "
                 "pokazuje każdy plik katalogu witryny\n",
                 args.host.c_str());
  }
  std::string error;
  const std::unique_ptr<SiteServer> made = MakeSiteServer(SiteFolder(args.loop.build.inputs), args.log, error);
  if (made == nullptr) {
    std::fprintf(stderr, "kartownik-cli serve: %s\n", error.c_str());
    return kExitStopped;
  }
  SiteServer& server = *made;
  // A host or port that cannot be bound ends as a usage error (64), while a server that could not
  // be made ends with kExitStopped (2).
  if (!server.Bind(args.host, args.port, error)) return UsageError(error);
  const std::string shown_host =
      args.host.find(':') != std::string::npos ? "[" + args.host + "]" : args.host;
  // The port is asked of the server after Bind, because with --port 0 args.port would put 0 into
  // the address.
  const std::string url = "http://" + shown_host + ":" + std::to_string(server.Port()) + "/";
  server.Start();
  std::printf("Serwer: %s\n", url.c_str());
  // A redirected stdout is buffered in blocks, and the loop runs until Ctrl-C, so a reader of a
  // pipe would otherwise wait for the address.
  std::fflush(stdout);
  // The hooks go into a copy. on_built refers to the local server, which args outlives, while this
  // copy is destroyed before it.
  SiteLoop loop = args.loop;
  loop.on_built = [&server](int, const RunReport& run) {
    // A build that wrote no page leaves the open pages as they are.
    if (run.pages_written > 0) server.NotifyBuilt();
  };
  if (args.open) loop.on_ready = [url] { OpenInBrowser(url); };
  const int status = RunSiteLoop(loop);
  server.Stop();
  return status;
}

}  // namespace

Command AddServeCommand(CLI::App& parent) {
  // The options write into these fields while the command line is parsed, and the returned
  // function reads them later; its copy of the pointer keeps them alive after this function
  // returns.
  auto args = std::make_shared<ServeArgs>();
  CLI::App* app = parent.add_subcommand(
      "serve", "Pokazuje witrynę pod http://127.0.0.1 i odświeża strony po każdym zapisie");
  app->footer(
      "Robi to, co \"watch\", i udostępnia katalog pierwszej listy lub pliku danych pod\n"
      "adresem, który wypisuje (\"Serwer: http://127.0.0.1:8000/\"). Strona HTML dostaje\n"
      "w wysyłanych bajtach (nie na dysku) skrypt, który ją odświeża po każdej budowie\n"
      "(zdarzenia /__kartownik/events). Adres katalogu pokazuje jego index.html.\n"
      "Ścieżki poza katalog, pliki ukryte i dowiązania na zewnątrz są odrzucane.\n"
      "Kody wyjścia: 0 po Ctrl-C, 2 brak modułu serwera, 64 błędne wywołanie lub zajęty\n"
      "port.");
  AddLoopBuildOptions(*app, args->loop.build);
  app->add_option("--port", args->port, "Port serwera (domyślnie 8000; 0: wolny port)")
      ->check(CLI::Range(0, 65535))
      ->type_name("N");
  app->add_option("--host", args->host,
                  "Adres, na którym serwer nasłuchuje (domyślnie 127.0.0.1; inny udostępnia\n"
                  "witrynę w sieci)")
      ->type_name("ADRES");
  app->add_flag("--open", args->open,
                "Otwiera stronę w przeglądarce (xdg-open, w Windows przeglądarka systemu)");
  app->add_flag("--log", args->log, "Wypisuje każde żądanie na standardowe wyjście błędów");
  return {app, [args] { return RunServe(*args); }};
}

}  // namespace kartownik
