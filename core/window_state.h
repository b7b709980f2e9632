// The main window's state and the operations that act on it, without any
// window system: the Qt dialog owns one, the command-line front end owns one,
// and the tests drive one through a recording window. Everything the
// operations show goes through WindowOps.
#ifndef KARTOWNIK_CORE_WINDOW_STATE_H_
#define KARTOWNIK_CORE_WINDOW_STATE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_check.h"
#include "core/macros.h"
#include "core/texts.h"
#include "core/page_builder.h"
#include "core/window_ops.h"
#include "files/list_paths.h"
#include "files/settings_file.h"

namespace kartownik {

/// What the last conversion run did, for summaries.
struct RunReport {
  std::size_t pages_written = 0;  ///< written, or in a dry run to be written
  std::size_t up_to_date = 0;     ///< pages the date check left as they were
  std::size_t skipped = 0;        ///< data files that could not be opened
  std::size_t warnings = 0;       ///< other warnings the run went on past (a missing macro file)
  /// A source met sections written in the other encoding (UTF-8 text and
  /// Windows-1250 sections, or the reverse) without UTF8 ticked (warned once
  /// per run; the pages are written as always).
  bool utf8_sources = false;
  bool stopped = false;           ///< ended by a "Przerywam działanie" message
  /// A replaced page could not keep its own owner, group, permissions or
  /// attributes (warned once per run).
  bool metadata_not_kept = false;
  /// The run found every page up to date and wrote none.
  bool AllUpToDate() const {
    return up_to_date > 0 && pages_written == 0 && skipped == 0 && !stopped;
  }
};

class WindowState {
 public:
  /// Paths default to the files of the fixed directory.
  explicit WindowState(WindowOps& window);

  // The state, with the members' start-up values.
  int m_bTemplateLoaded = 0;       ///< the template opened at its last reading
  std::string m_szTemplateLine;    ///< its first line, at most 1023 bytes
  std::string m_strTemplatePath;
  int m_nMaxPageSize = 100000;     ///< bytes reserved for each page text
  int m_nDateMode = 0;             ///< settings DATA: 0 KAZDA, 1 ROZNA, 2 NOWSZA
  int m_bDataFilesFirst = 0;       ///< settings PLIKI: 1 data files first
  int m_bRememberDirs = 0;         ///< settings KATALOGI: 1 remember the dialogs' folders
  int m_bClearAfter = 1;           ///< settings LISTA: remove converted entries
  int m_bListOfLists = 0;          ///< the entries are list files
  MacroList m_macros;              ///< the commands of the current conversion

  std::string m_strMacroFile;      ///< the macro file
  std::string m_strSettingsFile;   ///< the settings file
  /// How the user ticks UTF8, ending the warning of text the sections would
  /// damage: the window's box, or a front end's own option.
  std::string m_strUtf8Advice = texts::kTickUtf8Box;
  std::string m_strListFile;       ///< the list file loaded last (full), an input of its pages
  DriveMap m_drives;               ///< the settings file's drive map, for lists made on Windows
  std::string m_strTimesFolder;    ///< the record of input times (ROZNA), files/page_times.h
  BuildOptions m_build;            ///< threads and dry runs; its date_mode is set by the runs
  /// The date check of the runs when set (a command line's --all or
  /// --changed-only), else that of m_nDateMode. The record of times is kept
  /// whenever m_nDateMode is ROZNA, so that it stays true after such runs.
  std::optional<DateMode> m_runDateMode;
  DialogDirs m_dirs;               ///< the settings file's dialog folders (KATALOGI)
  /// The state belongs to a window: its runs end, when every page was up to
  /// date, with a message saying so (a command line prints its own
  /// summary), and messages say what to do in the window where they would
  /// name a kartownik-cli command.
  bool m_bWindow = false;

  // Conversion runs.
  /// Convert: the list-of-lists run in list-of-lists mode, else the ordinary run.
  void OnConvert();
  /// The ordinary run over the data files of the file list.
  void ConvertList();
  /// The run over the list files of the file list.
  void ConvertListOfLists();
  const RunReport& LastRun() const { return report_; }
  /// The exit status of the last run for a command line: 2 stopped, 1 went on
  /// past a warning, 0 clean.
  int LastRunStatus() const {
    return report_.stopped ? 2
           : (report_.skipped > 0 || report_.warnings > 0 || report_.utf8_sources) ? 1
                                                                                   : 0;
  }

  /// Loads the sections of the ticked option boxes into m_macros, in the
  /// order EMAIL, ISO2, ISO1, NBSP, UTF8, then the user's own section (after
  /// emptying it), and sets how the pages are read and written.
  void LoadTickedMacros();
  /// True when any option box is ticked, the user's own section included.
  bool AnyOptionTicked() const;
  /// Ticks the option box of a list-file word; any other word does nothing.
  void TickOption(std::string_view word);
  /// Ticks the user's own section (1034) and names it in 1035.
  void ChooseUserSection(const std::string& name);
  /// The user's own section to load: the name in 1035 when 1034 is ticked,
  /// else empty.
  std::string UserSection() const;
  /// Fills 1035 with the user's own sections of the macro file, in file
  /// order; an unreadable macro file gives none.
  void FillUserSections();

  // Template.
  /// Reads the template at m_strTemplatePath: sets m_bTemplateLoaded and
  /// m_szTemplateLine, shows the description, enables or disables Convert.
  void LoadTemplateDescription();
  /// The typed template name was left: rereads the template when it changed.
  /// A relative name is taken from the folder of the list loaded last, or
  /// from the current folder when none was loaded.
  void OnKillFocusTemplateName();
  /// What loading a template does: the path becomes the template, its file
  /// name the typed name, and the description is read.
  void SetTemplatePath(const std::string& path);

  // List files.
  /// Reads a list file into the window. Its template and entries are held
  /// full, relative ones taken from the list file's folder (ResolveListPath).
  /// When it cannot be opened, shows "Nie mogę otworzyć pliku listy " + path,
  /// changes nothing, returns false.
  bool LoadListFile(const std::string& path);
  /// Writes the current list as a list file, replacing it atomically: the
  /// template and entries full, on a drive's form when they lie in a mapped
  /// drive's folder (ListPathForFile). False (nothing changed on disk) when
  /// it cannot be written.
  bool SaveListFile(const std::string& path);

  // Settings.
  /// Reads the settings file into the five settings members, the drive map
  /// and the dialog folders; a missing file leaves them as they are.
  void ReadSettings();

  // A window's file dialogs and drives.
  enum class Dialog { kAddFiles, kLoadTemplate, kSaveList };
  /// The folder a file dialog opens in: with KATALOGI=PAMIETAJ the folder it
  /// was last used in, while that exists; else empty (the current folder).
  std::string DialogFolder(Dialog which) const;
  /// A file was chosen in a dialog: with KATALOGI=PAMIETAJ its folder is
  /// remembered for that dialog and stored with the settings.
  void RememberDialogFolder(Dialog which, const std::string& chosen);
  /// The drives (upper-case letters, in the order met) that a list file's
  /// template and entries, and for a list of lists those of its lists, name
  /// without a folder in the drive map; none where drives are native or the
  /// list cannot be read.
  std::vector<char> UnmappedDrives(const std::string& list_path) const;
  /// Maps drive to folder (full) and stores the map with the settings, as
  /// "kartownik-cli settings set X:=FOLDER" does. False when the settings
  /// file could not be written (the map in memory holds the drive anyway).
  bool MapDrive(char drive, const std::string& folder);

  // Commands on the file list.
  /// What Add files does with the chosen paths, each made full against the
  /// current folder: one path whose extension is
  /// exactly "tls" is read as a list file, anything else is added as data
  /// files; then repeated entries are removed. False when the list file could
  /// not be opened.
  bool AddFiles(const std::vector<std::string>& paths);
  /// Files named when the window starts: the last "*.twz" among them is
  /// loaded as Load template loads a chosen file (made full), the others go
  /// to AddFiles together. False when a list file could not be opened.
  bool OpenFiles(const std::vector<std::string>& paths);
  /// Adds data files: leaves list-of-lists mode, sets the plain title, adds
  /// each path at its sorted place and removes repeated entries.
  void AddDataFiles(const std::vector<std::string>& paths);
  /// Removes repeated neighbouring entries (byte-for-byte equal).
  void RemoveDuplicateEntries();
  void OnRemoveSelected();
  void OnClearList();
  void OnSelectAll();
  void OnInvertSelection();

 private:
  /// Clears the option boxes and Save options, in save order.
  void ClearOptionBoxes();
  /// What an option line does: ticks Save options and the word's box.
  void TickOptionLine(const std::string& word);
  /// One list of a run: the ordinary run's file list, or one member of a
  /// list of lists.
  struct ListRun {
    std::string template_path;
    std::string list_path;  ///< the list file, an input of the pages ("" for none)
    bool member = false;    ///< a member of a list of lists (its messages' wording)
    /// Once the template is prepared: fills the jobs, in the run's order,
    /// and readies the window.
    std::function<void(PageJobs&)> begin;
    std::function<void(std::size_t)> before;   ///< before job k
    std::function<void(std::size_t)> job_done;  ///< job k is done and the run goes on
    /// The run stops: shows the message, puts the window back as it was.
    std::function<void(const std::string&)> stop;
  };
  /// The pages of one list: reads and prepares its template, builds the
  /// jobs' pages, counting and reporting each as it comes, then syncs the
  /// folders and saves the times. False when the run stopped (its message
  /// shown through list.stop).
  bool RunList(const ListRun& list);
  /// Handles one page's outcome as a run does; false when the run stops.
  bool CountPage(const PageJob& job, PageOutcome& outcome);
  /// The date check the runs apply.
  DateMode RunDateMode() const { return m_runDateMode.value_or(DateModeOf(m_nDateMode)); }
  /// Before a run's pages: when the settings keep the record of times, reads
  /// it for the folders of jobs and points options at it.
  void LoadTimesFor(const PageJobs& jobs, BuildOptions& options);
  /// After a run's pages: writes the times of the pages written; warns when
  /// that failed.
  void SaveTimes();
  /// The closing note of a run that found every page up to date, when asked.
  void TellUpToDate();
  /// At the end of a run's pages: tells what the run's page store reported
  /// (a page that could not keep its own metadata, a folder whose entries
  /// could not be put on the device). A failed sync of the folders stops
  /// the run: its message goes to stop.
  void SyncRunFolders(const StoreReport& store, const std::function<void(const std::string&)>& stop);
  SharedInputs InputsFor(const std::string& template_path, const std::string& list_path) const;
  /// The template's programs for the pages (byte_program: see
  /// PageEncoding) and the run's build options; warns when the template is
  /// UTF-8 text the loaded sections would damage.
  BuildOptions PrepareTemplate(const std::string& path, std::string text, TemplateProgram& program,
                               TemplateProgram& byte_program);
  /// Warns, once per run, that path is text the sections damage.
  void WarnUtf8Source(const std::string& path);
  /// The folder relative paths of lists and typed template names are taken
  /// from: that of the list loaded last, else the current folder.
  std::string ListFolder() const;

  WindowOps& window_;
  RunReport report_;
  std::unique_ptr<RunTimes> times_;     ///< the record of the run under way, when kept
  PageEncoding encoding_;               ///< of the macros loaded last
  std::vector<std::string> damaging_;   ///< their sections that damage UTF-8 sources
  MacroList byte_macros_;               ///< m_macros as Windows-1250 text, with UTF8
  MacroProgram byte_macro_program_;     ///< byte_macros_ compiled, for the run's pages
  bool byte_macros_ok_ = false;
};

/// The page's name: the entry without its last three bytes, then "html".
std::string MakeOutputName(const std::string& entry);

/// A message naming a path: opening + path + ending; for a path on a drive
/// the drive map does not know, a line saying how to map it (in the window
/// when in_window, else with kartownik-cli) comes before the ending.
std::string PathMessage(const char* opening, const std::string& path, const char* ending,
                        bool in_window = false);

/// The last path component (after the last '/' or '\').
std::string FileNameOf(const std::string& path);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_WINDOW_STATE_H_
