// The window's own texts: control labels, dialog captions, the About box and
// the system menu, in UTF-8. A "&" marks the mnemonic letter; "&&" shows one "&".
#ifndef KARTOWNIK_RES_UI_TEXTS_H_
#define KARTOWNIK_RES_UI_TEXTS_H_

#include "platform/build_info.h"

namespace kartownik::ui_texts {

// Main window.
inline constexpr char kFilesGroup[] = "Pliki do konwersji";
inline constexpr char kTemplateGroup[] = "Szablon";
inline constexpr char kTemplateDescription[] = "Tu sie pojawi opis wzorca";
// The mnemonics of the main window's labels are W, D, U, Z, O and L, each used once; a new label
// needs another letter to keep Alt with a letter picking one control.
inline constexpr char kLoadTemplate[] = "&Wczytaj szablon";
inline constexpr char kConvert[] = "Konwertuj";
inline constexpr char kAddFiles[] = "&Dodaj pliki";
inline constexpr char kRemoveSelected[] = "&Usuń zaznaczone";
inline constexpr char kClearList[] = "Czyść listę";
inline constexpr char kSelectAll[] = "&Zaznacz Wszystko";
inline constexpr char kInvertSelection[] = "&Odwróc Zaznaczenie";
inline constexpr char kSaveList[] = "Zapisz &liste";
inline constexpr char kSettings[] = "USTAWIENIA";
inline constexpr char kMore[] = "Więcej >>>";
inline constexpr char kLess[] = "Mniej <<<";
inline constexpr char kExtraGroup[] = "Ustawienia dodatkowe";
inline constexpr char kSaveOptions[] = "Zapisz te ustawienia w pliku listy";
inline constexpr char kOptIso2[] = "Konwersja do ISO-8859-2";
// N is the character's number: the euro sign, U+20AC, is missing from ISO-8859-2 and so becomes
// &#8364;.
inline constexpr char kOptIso2Tip[] =
    "Sekcja ISO2 pliku makro. Z zaznaczonym Strony w UTF-8 strona jest zapisywana\n"
    "w ISO-8859-2 z rozpoznanego tekstu źródeł, a znaki spoza ISO-8859-2 jako &#N;.";
// Of the Polish letters ISO-8859-1 holds only ó, so the others, such as ą and ł, cannot be kept as
// they are.
inline constexpr char kOptIso1[] = "Konwersja do ISO-8859-1 (usuwanie polskich znakow)";
// The doubled "&&" shows as "&nbsp"; a single one would vanish and make n a mnemonic.
inline constexpr char kOptNbsp[] = "Dostawienie &&nbsp; po słowie jednoliterowym";
inline constexpr char kOptEmail[] = "Zamiana adresów e-mail na postać jan(at)serwer.pl";
inline constexpr char kOptReplaceFile[] = "Wykonaj podmianę zapisaną w:";
// The tip lists by name the sections left out of the choice, so it has to change when an option
// gains a section of its own.
inline constexpr char kOptReplaceFileTip[] =
    "Po sekcjach zaznaczonych opcji stosuje wybraną własną sekcję pliku makro\n"
    "(lista: sekcje pliku inne niż EMAIL, ISO2, ISO1, NBSP, UTF8 i UTF8-ISO2, w kolejności w pliku).";
inline constexpr char kOptUtf8[] = "Strony w UTF-8";
// By the rule told here plain ASCII counts as Windows-1250, which loses nothing, since both
// encodings give it the same bytes. A lone byte 0xB9 is not valid UTF-8, so a text with it is
// Windows-1250 too. kOptIso2Tip tells of the same pair of options, so the two texts must agree.
inline constexpr char kOptUtf8Tip[] =
    "Strony są zapisywane w UTF-8. Każdy wzorzec, plik danych i plik makro jest rozpoznawany\n"
    "osobno: poprawny UTF-8 ze znakiem wielobajtowym to UTF-8, każdy inny tekst to Windows-1250.\n"
    "Po sekcjach opcji stosowana jest sekcja UTF8 pliku makro (etykiety kodowania strony).\n"
    "Razem z Konwersją do ISO-8859-2: strona jest zapisywana w ISO-8859-2 z tak rozpoznanego\n"
    "tekstu, znaki spoza ISO-8859-2 jako &#N;, a zamiast sekcji UTF8 stosowana jest\n"
    "sekcja UTF8-ISO2 (etykiety kodowania na iso-8859-2).";
inline constexpr char kReserved[] = "Jeszcze nie wymyślone";

// File dialogs: the name of each file type and its pattern.
inline constexpr char kTemplateFiles[] = "Wzorzec strony HTML (*.twz)";
inline constexpr char kDataFiles[] = "Dane dla wzorca HTML (*.tda)";
inline constexpr char kListFiles[] = "Lista plików z danymi (*.tls)";

// System menu.
inline constexpr char kSysMinimise[] = "Mi&nimalizuj";
// The tab parts the label from the shortcut shown beside it; the text alone binds no key.
inline constexpr char kSysClose[] = "&Zamknij\tAlt+F4";
inline constexpr char kSysAbout[] = "&About Kartownik...";

// Settings dialog.
inline constexpr char kSettingsCaption[] = "Ustawienia kartownika";
inline constexpr char kFilterLists[] = "Pliki list (*.tls)";
inline constexpr char kFilterData[] = "Pliki danych (*.tda)";
inline constexpr char kDateAlways[] = "Generuj wszystkie wybrane pliki";
// A data file put back with a date older than its page's is passed over by this rule, while
// kDateDifferent asks only whether the dates differ.
inline constexpr char kDateNewer[] = "Generuj jeśli data pliku danych jest nowsza niż pliku html";
inline constexpr char kDateDifferent[] = "Generuj pliki o dacie innej niż data ostatniej generacji";
inline constexpr char kDirsRemember[] = "Pamiętaj katalogi";
inline constexpr char kDirsForget[] = "Zapomnij o nich";
inline constexpr char kOk[] = "OK";
inline constexpr char kCancel[] = "Cancel";
inline constexpr char kDefaultFilesGroup[] = "Domyślnie przeszukiwane pliki:";
inline constexpr char kDateGroup[] = "Sprawdzanie daty ostatniej aktualizacji pliku html";
inline constexpr char kDirsGroup[] = "Katalogi";
inline constexpr char kDrivesGroup[] = "Dyski list plików z Windows";
inline constexpr char kRemoveDrive[] = "Usuń dysk";
inline constexpr char kListGroup[] = "Lista plików";
inline constexpr char kListClear[] = "Po konwersji czyść listę";
inline constexpr char kListKeep[] = "Po konwersji zachowaj listę";

// About box.
inline constexpr char kAboutCaption[] = "About Kartownik";
// KARTOWNIK_VERSION_FOUR has to expand to a string literal, as only literals join with their
// neighbours.
inline constexpr char kAboutText[] =
    "Kartownik stron WWW - wersja " KARTOWNIK_VERSION_FOUR " :)\n"
    "Program do generacji serwisów WWW\n"
    "na podstawie plików z danymi i pliku wzorca";
inline constexpr char kAboutLine[] = "Wydanie dla Qt 6";

}  // namespace kartownik::ui_texts

#endif  // KARTOWNIK_RES_UI_TEXTS_H_
