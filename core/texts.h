// The program's own texts, in UTF-8. Messages are a fixed opening, a name and
// a fixed ending joined without anything between them.
#ifndef KARTOWNIK_CORE_TEXTS_H_
#define KARTOWNIK_CORE_TEXTS_H_

namespace kartownik::texts {

inline constexpr char kCaptionWarning[] = "Uwaga!";
inline constexpr char kCaptionSuccess[] = "Sukces!";

inline constexpr char kTitle[] = "Kartownik stron WWW";
inline constexpr char kTitleListPrefix[] = "Kartownik stron WWW - ";
inline constexpr char kTitleConverting[] = "...Trwa konwersja...";

inline constexpr char kEndStop[] = "\nPrzerywam działanie";
inline constexpr char kEndSkip[] = "\nOmijam plik";
inline constexpr char kEndSkipThis[] = "\nOmijam ten plik";

inline constexpr char kCannotOpenTemplate[] = "Nie mogę otworzyć pliku wzorca ";
inline constexpr char kCannotOpenData[] = "Nie mogę otworzyć pliku danych ";
inline constexpr char kCannotOpenHtml[] = "Nie mogę otworzyć pliku HTML ";
inline constexpr char kCannotOpenHtmlLower[] = "Nie mogę otworzyć pliku html ";
inline constexpr char kCannotWriteHtml[] = "Nie mogę zapisać pliku HTML ";
inline constexpr char kCannotWriteHtmlLower[] = "Nie mogę zapisać pliku html ";
inline constexpr char kNoMemoryForHtml[] = "Za mało pamięci, by zbudować plik HTML ";
// Between the page's name and the ending: the data file's size in MB.
inline constexpr char kDataSizeOpening[] = " (plik danych ma ";
inline constexpr char kDataSizeEnding[] = " MB)";
inline constexpr char kCannotSyncFolder[] = "Nie mogę utrwalić na dysku zmian w folderze ";
// A replaced page whose new file could not be given the old one's owner,
// group, permissions or attributes: opening, the first such page, ending.
inline constexpr char kMetadataNotKept[] =
    "Nie mogę zachować właściciela, grupy, uprawnień lub atrybutów pliku HTML ";
inline constexpr char kMetadataNotKeptEnd[] =
    "\nTaka strona ma to, co dostaje nowy plik w jej folderze";
inline constexpr char kCannotOpenList[] = "Nie mogę otworzyć pliku listy ";
inline constexpr char kCannotWriteList[] = "Nie mogę zapisać pliku listy ";
inline constexpr char kCannotWriteSettings[] = "Nie mogę zapisać pliku ustawień ";
inline constexpr char kMacroFileFailed[] =
    "Nie powiodło się wczytanie pliku makro\n"
    "dalsze przetwarzanie odbędzie się bez uwzględnienia poleceń makra!";
// A source met sections written in the other encoding (without UTF8): the
// opening, the path, the middle of its kind, the section names, the ending of
// the sections' kind, the advice of the front end.
inline constexpr char kMixedTextOpening[] = "Plik ";
inline constexpr char kUtf8SourceMiddle[] =
    " jest zapisany w UTF-8, a polecenia makra zaznaczonej opcji (sekcja ";
inline constexpr char kCp1250SourceMiddle[] =
    " jest zapisany w Windows-1250, a polecenia makra zaznaczonej opcji (sekcja ";
inline constexpr char kCp1250SectionsEnding[] =
    ") zamieniają znaki Windows-1250 i mogą uszkodzić jego tekst.\n"
    "Strony zapisuję jak dotąd; aby przekształcić je poprawnie, ";
inline constexpr char kUtf8SectionsEnding[] =
    ") zamieniają znaki UTF-8 i mogą uszkodzić jego tekst.\n"
    "Strony zapisuję jak dotąd; aby przekształcić je poprawnie, ";
// The advice that ends it: the window's box, the command line's option.
inline constexpr char kTickUtf8Box[] = "zaznacz Strony w UTF-8";
inline constexpr char kGiveUtf8Option[] =
    "dodaj opcję --option UTF8 (w pliku listy: wiersz $UTF8)";
// A path on a drive that the settings file maps to no folder: "\nDysk C: ...
// settings set C:=...", between the path and the ending of a message.
inline constexpr char kDriveNotMapped1[] = "\nDysk ";
inline constexpr char kDriveNotMapped2[] =
    ": nie jest przypisany do żadnego katalogu. Przypisz go poleceniem:\n"
    "kartownik-cli settings set ";
inline constexpr char kDriveNotMapped3[] = ":=/ścieżka/katalogu";
// The same in a window: "\nDysk C: ..." with what to do there.
inline constexpr char kDriveNotMappedWindow[] =
    ": nie jest przypisany do żadnego katalogu. Wczytaj listę ponownie przyciskiem\n"
    "Dodaj pliki i wskaż katalog, który zastępuje ten dysk";
// The question of the folder dialog for a drive: opening, the letter, ending.
inline constexpr char kWhichFolderForDrive1[] = "Który katalog zastępuje dysk ";
inline constexpr char kWhichFolderForDrive2[] = ":\\ listy z Windows?";
inline constexpr char kCannotWriteTimes[] = "Nie mogę zapisać czasów zapisu stron w pliku ";
inline constexpr char kEndTimesLost[] =
    "\nStrony zapisane teraz zostaną przy następnej konwersji zbudowane ponownie";
inline constexpr char kAllUpToDate[] =
    "Wszystkie strony są aktualne\nŻadnej nie trzeba było budować ponownie";
inline constexpr char kListOfListsDone[] = "Zakończono przetwarzanie listy list";
inline constexpr char kListOfListsDescription[] = "Konwersja grupy list. Opis niedostępny";

}  // namespace kartownik::texts

#endif  // KARTOWNIK_CORE_TEXTS_H_
