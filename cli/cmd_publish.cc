// kartownik-cli publish: builds as build does, then sends to a web server
// the site's files that changed since the last publish to it.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "cli/build_command.h"
#include "cli/commands.h"
#include "cli/publish_credentials.h"
#include "cli/publish_manifest.h"
#include "cli/publish_remote.h"
#include "cli/publish_site.h"
#include "cli/polish_cli.h"
#include "cli/run_inputs.h"
#include "platform/file_io.h"

namespace kartownik {
namespace {

// Builds a site and brings a server folder up to date with it. RunPublish takes the pages from
// RunBuild, selects the site's files, hashes them into a local manifest and compares that with the
// manifest fetched from the server. The resulting plan names the files to send and, with --delete,
// those to remove. Each confirmed change is entered in a copy of the server's manifest, which is
// written back now and then and at the end. An interrupt sets g_stop, which the retries, the
// Remote and the transfer loop share.
struct PublishArgs {
  BuildArgs build;
  std::string target;
  std::string root;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  bool dry_run = false;
  bool remove = false;
  bool insecure = false;
  std::string ca_file;
  std::string known_hosts;
};

// Set by the interrupt callback and not cleared again, so it holds for the rest of the process.
// Remote receives its address.
std::atomic<bool> g_stop{false};


/// Attempts of a request whose connection dropped, and the waits between them.
constexpr int kAttempts = 4;
// The wait doubles each time: four attempts are separated by 500, 1000 and 2000 ms, 3.5 s in all.
constexpr std::chrono::milliseconds kFirstWait{500};

// Messages go to stderr, so that stdout carries only the lists of a dry run.
void Note(const std::string& text) { std::fprintf(stderr, "kartownik-cli publish: %s\n", text.c_str()); }

// Works on the text alone: "/www/a/../b.html" becomes "/www/b.html", and symbolic links are not
// resolved. Pages and root both pass through it, so SelectSite gets them in the same form.
std::string Normal(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

// Keeps the slash: "img/a.png" gives "img/", and a bare name gives an empty string. FolderPart
// followed by NamePart is therefore the whole path again.
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The part after the last slash, or the whole path when it has none.
std::string NamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An unset HOME gives an empty string, since a std::string must not be built from a null pointer.
std::string Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

// Sizes for people, in steps of 1024. A unit starts at ten of its own, so small sizes stay exact:
// 10239 gives "10239 B" and 10240 gives "10.0 kB".
std::string Bytes(std::uint64_t n) {
  char text[64];
  if (n < 10 * 1024) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(n));
  } else if (n < 10ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(n) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / (1024 * 1024));
  }
  return text;
}

/// One line of progress on a terminal, rewritten in place.
class ProgressLine {
 public:
  // Descriptor 2 is stderr, where the line is written. Redirected to a file, it would fill the
  // file with carriage returns, so it is turned off there.
  explicit ProgressLine(bool on) : on_(on && ::isatty(2) != 0) {}
  void Show(std::size_t files, std::size_t total, std::uint64_t bytes, std::uint64_t all_bytes,
            bool force) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most ten updates a second, as the upload callback may come far more often. The caller
    // forces the last one so that the final count is seen.
    if (!force && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // The carriage return goes back to the start of the line, and the trailing spaces cover what a
    // slightly longer text left behind.
    std::fprintf(stderr, "\rWysyłanie: %zu/%zu plików, %s z %s   ", files, total, Bytes(bytes).c_str(),
                 Bytes(all_bytes).c_str());
    shown_ = true;
  }
  void End() {
    // The newline is written only after a line was shown, so calling End again does nothing.
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
  }

 private:
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

/// Runs a request, again after a wait while its connection drops.
template <typename Request>
RemoteResult WithRetries(Request request) {
  // Makes the first attempt in every case, even after an interrupt; only the repeats depend on
  // g_stop.
  auto wait = kFirstWait;
  RemoteResult result = request();
  // Only a dropped connection is worth repeating. A refused login or a missing file would give the
  // same answer, so those results return at once.
  for (int attempt = 1; attempt < kAttempts && result == RemoteResult::kDropped && !g_stop; ++attempt) {
    std::this_thread::sleep_for(wait);
    wait *= 2;
    result = request();
  }
  return result;
}

// The order of the paths is the order of preference. With the error code, a path that cannot be
// examined counts as absent instead of throwing; when none exists the result is empty.
std::string FirstExisting(const std::vector<std::string>& paths) {
  std::error_code ec;
  for (const std::string& p : paths) {
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return {};
}

// Goes through the stages in a fixed order: arguments, build, selection, login, plan, transfers.
// Warnings raise status to 1 and the work goes on, while failures that leave the server behind the
// site return kExitStopped.
int RunPublish(const PublishArgs& args) {
  const auto start = std::chrono::steady_clock::now();
  Target target;
  std::string error;
  if (!ParseTarget(args.target, target, error)) return UsageError(error);
  // An option that does not fit the protocol is refused rather than ignored, and before the build,
  // so that a mistyped command changes no pages.
  if ((args.insecure || !args.ca_file.empty()) && target.protocol != Protocol::kFtps) {
    return UsageError("--insecure i --cacert dotyczą tylko adresów ftps://");
  }
  if (!args.known_hosts.empty() && target.protocol != Protocol::kSftp) {
    return UsageError("--known-hosts dotyczy tylko adresów sftp://");
  }
  if (args.insecure && target.protocol == Protocol::kFtps) {
    Note("UWAGA: --insecure: certyfikat serwera nie jest sprawdzany; ktoś po drodze może "
         "podszyć się pod serwer i przejąć hasło");
  }

  // The pages, as the build made them. A dry run builds too: what would be
  // sent depends on the pages' text.
  std::vector<std::string> pages;
  // The page hook also lists pages found up to date. They are needed here, because an unchanged
  // page still belongs to the site and its links lead to further files.
  BuildHooks hooks;
  hooks.pages = &pages;
  const int built = RunBuild(args.build, hooks);
  for (std::string& page : pages) page = Normal(page);
  // A build with warnings (1) still publishes; only a stopped one ends here.
  if (built >= kExitStopped) {
    Note("budowanie stron zostało przerwane; niczego nie wysyłam");
    return built;
  }
  int status = built;

  // The site folder and what of it goes to the server.
  std::error_code ec;
  std::string root = args.root.empty() ? SiteFolder(args.build.inputs)
                                       : std::filesystem::absolute(args.root, ec).string();
  root = Normal(root);
  // Relative names are appended to root directly below, so "/www" has to become "/www/".
  if (root.empty() || root.back() != '/') root += '/';
  PublishRules rules;
  std::string rules_text;
  // The rules file is optional: when it cannot be read, the rules begin empty and the command
  // line's patterns are added to them.
  if (ReadFileBytes(root + std::string(kRulesName), rules_text)) ParseRules(rules_text, rules);
  rules.include.insert(rules.include.end(), args.include.begin(), args.include.end());
  rules.exclude.insert(rules.exclude.end(), args.exclude.begin(), args.exclude.end());
  const SiteSelection site = SelectSite(root, pages, rules);
  for (const std::string& page : site.outside) {
    Note("strona " + page + " leży poza katalogiem witryny " + root + "; nie wysyłam jej (--root)");
    // max keeps a higher status that the build already gave.
    status = std::max(status, 1);
  }
  for (const std::string& missing : site.missing) {
    Note("brak pliku " + missing + ", do którego prowadzi odnośnik na stronie");
    status = std::max(status, 1);
  }
  Manifest local;
  for (const std::string& relative : site.files) {
    ManifestEntry entry;
    // Only files that could be read enter the local manifest, and the plan is made from that
    // manifest.
    if (HashFile(root + relative, entry)) {
      local[relative] = std::move(entry);
    } else {
      Note("nie mogę przeczytać pliku " + root + relative + "; nie wysyłam go");
      status = std::max(status, 1);
    }
  }

  // Login.
  RemoteOptions options;
  options.insecure = args.insecure;
  options.ca_file = args.ca_file;
  options.user = target.user;
  const std::string home = Home();
  // The path given on the command line replaces the one in the home folder.
  options.known_hosts = !args.known_hosts.empty() ? args.known_hosts : home + "/.ssh/known_hosts";
  if (target.protocol == Protocol::kSftp) {
    options.private_key = FirstExisting(
        {home + "/.ssh/id_ed25519", home + "/.ssh/id_ecdsa", home + "/.ssh/id_rsa"});
  }
  // False with an empty error means that no entry was found, and the other sources are tried.
  // False with a text is a real failure and stops the run. The call may also fill in the user,
  // which the next steps test.
  if (!NetrcCredentials(target.host, options.user, options.password, error) && !error.empty()) {
    Note(error);
    return kExitStopped;
  }
  const char* protocol_word = target.protocol == Protocol::kSftp ? "sftp" : "ftp";
  // The desktop's password store is asked only when no password was found yet and the user is
  // known. Its result is ignored, because an empty password is dealt with below.
  if (options.password.empty() && !options.user.empty()) {
    (void)SecretServicePassword(protocol_word, target.host, target.port, options.user,
                                options.password);
  }
  bool asked = false;
  // Asks at most once a run and returns true only when a new password was entered, so the caller
  // knows whether another login makes sense.
  auto ask = [&]() {
    if (asked) return false;
    asked = true;
    const std::string who = (options.user.empty() ? std::string() : options.user + "@") + target.host;
    std::string password;
    if (!AskPassword("Hasło dla " + who + ": ", password)) return false;
    options.password = password;
    return true;
  };
  // FTP always logs in with a password; SFTP first with keys and the agent.
  if (options.password.empty() && !options.user.empty() && target.protocol != Protocol::kSftp) {
    (void)ask();
  }

  if (target.protocol == Protocol::kFtp && !options.password.empty() && !args.build.quiet) {
    Note("ftp:// przesyła hasło i pliki bez szyfrowania; gdy serwer to umożliwia, użyj "
         "ftps:// albo sftp://");
  }
  // The Remote comes after the password sources, as it receives the options here; a password typed
  // later has to be handed over with SetPassword.
  auto remote = std::make_unique<Remote>(target, options, &g_stop);
  std::string manifest_text;
  RemoteResult got = WithRetries([&] { return remote->Fetch(std::string(kManifestName), manifest_text); });
  // This is where SFTP comes to a password, after the login with keys was refused. It also gives a
  // second chance when a stored password was wrong. If the question was already asked above, ask
  // returns false and the refusal is reported below.
  if (got == RemoteResult::kLoginDenied && ask()) {
    remote->SetPassword(options.password);
    got = WithRetries([&] { return remote->Fetch(std::string(kManifestName), manifest_text); });
  }
  Manifest server;
  // A missing manifest is no error: it means a first publish, with server left empty and every
  // local file new to it.
  if (got == RemoteResult::kOk) {
    if (ManifestVersion(manifest_text) > 1) {
      // Rewritten by this version, it would lose what the newer one keeps.
      Note("spis " + std::string(kManifestName) +
           " na serwerze zapisała nowsza wersja programu; wyślij stronę nią albo "
           "zaktualizuj kartownik-cli");
      return kExitStopped;
    }
    if (!ParseManifest(manifest_text, server)) {
      Note("nie rozumiem pliku " + std::string(kManifestName) +
           " na serwerze; wysyłam wszystkie pliki i niczego nie usuwam");
    }
  } else if (got != RemoteResult::kMissing) {
    Note(remote->Error());
    if (got == RemoteResult::kLoginDenied) {
      Note("hasło bierze się z ~/.netrc, z bazy haseł pulpitu albo z pytania na terminalu");
    }
    return kExitStopped;
  }

  const PublishPlan plan = PlanPublish(local, server, args.remove);
  // A dry run ends here, after reading the server's manifest but before any upload or removal.
  if (args.dry_run) {
    for (const std::string& path : plan.send) {
      std::printf("do wysłania: %s (%s)\n", path.c_str(), Bytes(local[path].size).c_str());
    }
    for (const std::string& path : plan.remove) std::printf("do usunięcia: %s\n", path.c_str());
    std::fprintf(stderr, "Do wysłania plików: %zu (%s), do usunięcia: %zu, bez zmian: %zu\n",
                 plan.send.size(), Bytes(plan.send_bytes).c_str(), plan.remove.size(),
                 plan.unchanged);
    return status;
  }

  // The transfers. Ctrl-C stops the upload under way (the server keeps the
  // old file) and the server's manifest is brought up to what arrived.
  CatchNextInterrupt([] { g_stop = true; });
  ProgressLine progress(!args.build.quiet);
  std::size_t sent = 0, removed = 0;
  std::uint64_t sent_bytes = 0;
  std::vector<std::string> not_sent;
  bool broken = false;  // the connection is gone, or the login refused
  // Starts from the server's entries, not the local ones, so that files not yet sent keep their
  // old entry and files not removed stay listed.
  Manifest updated = server;
  bool changed = false;
  // Writes the whole updated manifest. changed is cleared only on success, so a failed write
  // during the uploads is tried again at the end.
  auto flush = [&]() {
    const RemoteResult r =
        WithRetries([&] { return remote->PutBytes(FormatManifest(updated), std::string(kManifestName)); });
    if (r != RemoteResult::kOk) {
      Note(remote->Error());
      Note("nie udało się zapisać spisu plików na serwerze; następna publikacja wyśle "
           "te pliki jeszcze raz");
      return false;
    }
    changed = false;
    return true;
  };
  auto last_flush = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < plan.send.size(); ++i) {
    const std::string& path = plan.send[i];
    // The loop runs on without sending, so that not_sent names every file left over and not just
    // the first.
    if (g_stop || broken) {
      not_sent.push_back(path);
      continue;
    }
    const RemoteResult r = WithRetries([&] {
      // now counts within the current file, so the bytes of the finished files are added to it.
      return remote->PutFile(root + path, path, true, [&](std::uint64_t now) {
        progress.Show(sent, plan.send.size(), sent_bytes + now, plan.send_bytes, false);
      });
    });
    if (r == RemoteResult::kOk) {
      ++sent;
      sent_bytes += local[path].size;
      // The entry is replaced only after the upload succeeded. A file that failed keeps its old
      // entry or none, and the next publish finds the difference and sends it.
      updated[path] = local[path];
      changed = true;
      progress.Show(sent, plan.send.size(), sent_bytes, plan.send_bytes, i + 1 == plan.send.size());
      // Now and then the manifest too, so that a connection lost for good
      // costs little to send again.
      if (std::chrono::steady_clock::now() - last_flush > std::chrono::seconds(30)) {
        (void)flush();
        // The interval starts anew even when the write failed, so a server that refuses the
        // manifest is not asked again after each file.
        last_flush = std::chrono::steady_clock::now();
      }
      continue;
    }
    not_sent.push_back(path);
    if (r == RemoteResult::kInterrupted) {
      // The part sent stays under its temporary name; the server's file is
      // the old one.
      (void)remote->Remove(FolderPart(path) + TemporaryRemoteName(NamePart(path)));
      continue;
    }
    // Ends the progress line so that the error starts on a line of its own.
    progress.End();
    Note(remote->Error());
    // A drop that outlasted the retries, or a refused login, would meet the remaining files too.
    // Other errors concern this file alone, and the loop goes on with the next.
    if (r == RemoteResult::kDropped || r == RemoteResult::kLoginDenied) broken = true;
  }
  // Removals follow the uploads, so the new pages have had their turn before files they no longer
  // use disappear. They are left out after an interrupt or a lost connection.
  if (args.remove && !g_stop && !broken) {
    for (const std::string& path : plan.remove) {
      const RemoteResult r = WithRetries([&] { return remote->Remove(path); });
      if (r == RemoteResult::kOk) {
        ++removed;
        // Erased only once the server confirmed the removal; otherwise the entry stays and a later
        // --delete can plan it again.
        updated.erase(path);
        changed = true;
      } else {
        Note(remote->Error());
        // Without the break, each remaining path would go through all its retries and waits on a
        // lost connection.
        if (r == RemoteResult::kDropped) break;
      }
    }
  }
  progress.End();
  bool saved = true;
  // Nothing is written when nothing changed since the last flush. After an interrupt this still
  // gets one attempt, so that the files that did arrive are recorded.
  if (changed) saved = flush();
  CatchNextInterrupt(nullptr);

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!not_sent.empty()) {
    Note(g_stop ? "przerwano; nie wysłano plików:" : "nie wysłano plików:");
    for (const std::string& path : not_sent) std::fprintf(stderr, "  %s\n", path.c_str());
  }
  // --quiet hides the summary only when every planned file was sent.
  if (!args.build.quiet || !not_sent.empty()) {
    std::fprintf(stderr, "Wysłano plików: %zu (%s), usunięto: %zu, bez zmian: %zu, nie wysłano: %zu, "
                         "czas: %.2f s\n",
                 sent, Bytes(sent_bytes).c_str(), removed, plan.unchanged, not_sent.size(), seconds);
  }
  // An unsaved manifest counts as a failure even when all files arrived, because the server's list
  // no longer matches its files.
  if (!not_sent.empty() || !saved || g_stop) return kExitStopped;
  // Three removals planned and two done also end as stopped, not as a mere warning.
  if (removed < plan.remove.size()) return kExitStopped;
  return status;
}

}  // namespace

Command AddPublishCommand(CLI::App& parent) {
  // The options below write into this object during parsing, and the returned action keeps it
  // alive until it runs.
  auto args = std::make_shared<PublishArgs>();
  CLI::App* app = parent.add_subcommand(
      "publish", "Buduje strony i wysyła na serwer WWW (FTP, FTPS, SFTP) to, co się zmieniło");
  app->footer(
      "Wysyłane są strony, pliki, do których prowadzą ich odnośniki (obrazki, style, skrypty,\n"
      "inne strony) oraz pliki wskazane regułami; nigdy *.twz, *.tda, *.tls, pliki makro,\n"
      "plik ustawień ani pliki tymczasowe. Reguły: plik .kartownik-publikuj w katalogu\n"
      "witryny, wiersz na wzorzec (\"+ WZORZEC\" lub \"WZORZEC\" dołącza, \"- WZORZEC\" wyklucza;\n"
      "* i ? w obrębie nazwy, ** przez katalogi), oraz --include i --exclude.\n"
      "Na serwerze, w katalogu CEL, plik .kartownik-manifest spisuje wysłane pliki (rozmiar\n"
      "i SHA-256): wysyłane są tylko pliki nowe i zmienione, także z innego komputera.\n"
      "Każdy plik trafia na serwer pod nazwą tymczasową i dopiero cały zastępuje stary.\n"
      "Hasło: z ~/.netrc, z bazy haseł pulpitu (libsecret) albo z pytania na terminalu;\n"
      "nigdy w adresie. SFTP loguje się kluczem (~/.ssh, agent) lub hasłem, a klucz serwera\n"
      "musi być w ~/.ssh/known_hosts.\n"
      "Kody wyjścia: 0 bez ostrzeżeń, 1 z ostrzeżeniami, 2 przerwane działanie lub pliki\n"
      "niewysłane, 64 błędne wywołanie.");
  // CEL first: the files of AddRunInputs come after it.
  app->add_option("CEL", args->target,
                  "Adres katalogu na serwerze: ftp://[UŻYTKOWNIK@]SERWER[:PORT]/KATALOG/,\n"
                  "ftps://... (FTP z szyfrowaniem TLS) lub sftp://... (/~/ to katalog domowy)")
      ->required();
  // The inputs, and the build flags below, go into the nested BuildArgs that RunPublish hands to
  // RunBuild unchanged.
  AddRunInputs(*app, args->build.inputs);
  app->add_flag("-q,--quiet", args->build.quiet, "Bez wierszy postępu i podsumowań");
  app->add_option("-j,--jobs", args->build.jobs,
                  "Liczba wątków przygotowujących strony (domyślnie: liczba procesorów)")
      ->check(PositiveInteger())
      ->type_name("N");
  CLI::Option* changed = app->add_flag(
      "--changed-only", args->build.changed_only,
      "Zapisuje tylko strony brakujące lub starsze od swoich plików (jak build)");
  app->add_flag("-a,--all", args->build.all, "Zapisuje wszystkie strony (jak build)")->excludes(changed);
  app->add_flag("--no-sync", args->build.no_sync,
                "Nie czeka, aż strony trafią na dysk, przed wysłaniem ich na serwer");
  // Bound to the publish's own dry_run and not to build.dry_run, so the pages are really written
  // and can be hashed for the comparison.
  app->add_flag("-n,--dry-run", args->dry_run,
                "Buduje strony, ale niczego nie wysyła ani nie usuwa z serwera; wypisuje,\n"
                "co zostałoby wysłane i usunięte");
  app->add_flag("--delete", args->remove,
                "Usuwa z serwera pliki wysłane wcześniej, których nie ma już w witrynie");
  app->add_option("--root", args->root,
                  "Katalog witryny, odpowiadający katalogowi CEL (domyślnie: katalog\n"
                  "pierwszego PLIKU)")
      ->type_name("KATALOG");
  app->add_option("--include", args->include, "Wysyła też pliki pasujące do WZORCA; można powtarzać")
      ->type_name("WZORZEC");
  app->add_option("--exclude", args->exclude, "Nie wysyła plików pasujących do WZORCA; można powtarzać")
      ->type_name("WZORZEC");
  app->add_option("--cacert", args->ca_file,
                  "FTPS: sprawdza certyfikat serwera względem certyfikatów z PLIKU\n"
                  "(domyślnie: certyfikaty systemu)")
      ->type_name("PLIK");
  app->add_flag("--insecure", args->insecure,
                "FTPS: nie sprawdza certyfikatu serwera (niebezpieczne: ostrzega)");
  app->add_option("--known-hosts", args->known_hosts,
                  "SFTP: plik znanych kluczy serwerów (domyślnie ~/.ssh/known_hosts)")
      ->type_name("PLIK");
  return {app, [args] { return RunPublish(*args); }};
}

}  // namespace kartownik
