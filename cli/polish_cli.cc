/*
 * Turns CLI11's English into Polish in two ways: labels and groups are set on the application
 * around the adding of its subcommands, and parse errors are reworded afterwards. PolishError
 * picks a branch by the exception's type, then recognises the message by fixed pieces of its text
 * and cuts names and values out by position. The offsets are therefore tied to the exact English
 * wording. A message that matches no pattern comes back unchanged.
 */
#include "cli/polish_cli.h"

#include <climits>
#include <memory>

namespace kartownik {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The size test comes first, as the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "name: rest" split at the first ": ", or false.
bool SplitName(const std::string& text, std::string& name, std::string& rest) {
  const std::size_t colon = text.find(": ");
  if (colon == std::string::npos) return false;
  name = text.substr(0, colon);
  rest = text.substr(colon + 2);
  return true;
}

// The names of the subcommands of app, joined "a, b albo c".
std::string CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // The filter that accepts everything is needed: without a filter CLI11 gives only the
  // subcommands that were parsed.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " albo " : ", ";
    text += names[i];
  }
  return text;
}

// The validators' and converters' own texts.
std::string PolishDetail(const std::string& detail) {
  const std::size_t not_in = detail.find(" not in {");
  if (not_in != std::string::npos && EndsWith(detail, "}")) {
    // The offset 8 is one less than the length of the searched text, which keeps the opening
    // brace: "X not in {A,B}" becomes "wartość X nie należy do {A,B}".
    return "wartość " + detail.substr(0, not_in) + " nie należy do " + detail.substr(not_in + 8);
  }
  if (StartsWith(detail, "Value ")) {
    const std::size_t range = detail.find(" not in range ");
    if (range != std::string::npos) {
      // Takes what stands between the two fixed parts: in "Value 9 not in range ..." the second
      // part starts at 7, so one character from 6 is cut, "9". The limits themselves are dropped.
      return "wartość " + detail.substr(6, range - 6) + " jest poza zakresem";
    }
  }
  return detail;
}

}  // namespace

void PrepareApp(CLI::App& app, const std::string& version_line) {
  auto formatter = std::make_shared<CLI::Formatter>();
  formatter->label("Usage", "Użycie");
  formatter->label("OPTIONS", "OPCJE");
  formatter->label("SUBCOMMAND", "POLECENIE");
  formatter->label("SUBCOMMANDS", "POLECENIA");
  formatter->label("Positionals", "Argumenty");
  formatter->label("REQUIRED", "(wymagany)");
  formatter->label("TEXT", "TEKST");
  formatter->label("INT", "LICZBA");
  formatter->label("Needs", "Wymaga");
  formatter->label("Excludes", "Wyklucza");
  formatter->label("Env", "Zmienna");
  app.formatter(formatter);
  // Set before the help and version flags are made, since an option copies the defaults at the
  // time it is added.
  app.option_defaults()->group("Opcje");
  app.set_help_flag("-h,--help", "Wypisuje tę pomoc i kończy działanie");
  app.set_version_flag("--version", version_line, "Wypisuje wersję programu i kończy działanie");
}

// get_options gives only this application's own options, hence the recursion into each subcommand.
// Only the default group is renamed; an option put in another group keeps it.
void NameGroups(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    if (option->get_group() == "Options") option->group("Opcje");
    // A positional's name says what it holds; the type name adds nothing.
    if (option->get_positional()) option->type_name("");
  }
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    sub->group("Polecenia");
    NameGroups(*sub);
  }
}

std::string PolishError(const CLI::ParseError& error, const std::vector<std::string>& arguments,
                        const CLI::App& app) {
  const std::string text = error.what();
  std::string name;
  std::string rest;
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // Words are searched in two passes, so a plain word wins over an option wherever it stands:
    // "--x foo" reports foo as an unknown command. Only when nothing but "--" or no word at all
    // was given are the commands listed.
    if (text == "A subcommand is required") {
      // An unknown word is taken for a missing subcommand: say which it was.
      for (const std::string& word : arguments) {
        if (!word.empty() && word[0] != '-') return "nieznane polecenie: " + word;
      }
      for (const std::string& word : arguments) {
        if (word != "--") return "nieznana opcja: " + word;
      }
      return "podaj polecenie: " + CommandNames(app);
    }
    if (EndsWith(text, " is required")) {
      // 12 is the length of " is required". "--option is required" gives "brak opcji --option",
      // while "WZORZEC is required" gives "brak argumentu WZORZEC".
      name = text.substr(0, text.size() - 12);
      return (StartsWith(name, "-") ? "brak opcji " : "brak argumentu ") + name;
    }
  } else if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::size_t colon = text.find(": ");
    if (colon != std::string::npos) {
      // CLI11 lists the words last first.
      std::vector<std::string> list;
      std::string words = text.substr(colon + 2);
      // Inserting each word at the front restores the typed order: "c b a" becomes "a b c". After
      // the last word pos is one past the size, which ends the loop.
      for (std::size_t pos = 0; pos <= words.size();) {
        std::size_t blank = words.find(' ', pos);
        if (blank == std::string::npos) blank = words.size();
        list.insert(list.begin(), words.substr(pos, blank - pos));
        pos = blank + 1;
      }
      words.clear();
      for (const std::string& word : list) words += (words.empty() ? "" : " ") + word;
      const bool several = text.find("arguments were") != std::string::npos;
      // Only a single leftover word that starts with a dash is called an unknown option; several
      // are listed together as surplus arguments.
      if (StartsWith(words, "-") && !several) return "nieznana opcja: " + words;
      return (several ? "nadmiarowe argumenty: " : "nadmiarowy argument: ") + words;
    }
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    if (StartsWith(text, "Expected ")) {
      const std::size_t to = text.find(" arguments to ");
      const std::size_t got = text.rfind(", got ");
      // The test that got lies after to keeps the length below from wrapping. "Expected 2
      // arguments to --pair, got 1" becomes "--pair: zła liczba wartości (1)".
      if (to != std::string::npos && got != std::string::npos && got > to) {
        return text.substr(to + 14, got - to - 14) + ": zła liczba wartości (" +
               text.substr(got + 6) + ")";
      }
    }
    if (SplitName(text, name, rest)) {
      if (EndsWith(rest, " missing")) return name + ": brak wartości";
      if (StartsWith(rest, "At least ")) return name + ": za mało wartości";
      if (StartsWith(rest, "At Most ")) return name + ": za dużo wartości";
    }
    if (EndsWith(text, " was given a disallowed flag override")) {
      return text.substr(0, text.size() - 38) + ": ta opcja nie przyjmuje wartości";
    }
  } else if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    if (StartsWith(text, "Could not convert: ")) {
      // 19 is the length of the prefix: "Could not convert: --n = x" leaves "--n = x", shown as
      // "--n: nieprawidłowa wartość x".
      const std::string what = text.substr(19);
      const std::size_t eq = what.find(" = ");
      if (eq != std::string::npos) {
        return what.substr(0, eq) + ": nieprawidłowa wartość " + what.substr(eq + 3);
      }
    }
    if (SplitName(text, name, rest)) {
      if (rest == "too many inputs for a flag") return name + ": ta opcja nie przyjmuje wartości";
      if (rest == "Should be true/false or a number") {
        return name + ": oczekiwano true, false albo liczby";
      }
    }
  } else if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    if (SplitName(text, name, rest)) return name + ": " + PolishDetail(rest);
  }
  return text;
}

// An empty result means the input is accepted; any other text is the error shown.
CLI::Validator PositiveInteger() {
  return CLI::Validator(
      [](std::string& input) -> std::string {
        long long value = 0;
        // Ten digits are enough for INT_MAX and cannot overflow a long long, so the range test
        // below works on an exact value: 2147483648 is read in full and then refused. Signs and
        // blanks fail the digit test, and leading zeros count towards the ten.
        bool ok = !input.empty() && input.size() <= 10;
        for (char c : input) {
          if (c < '0' || c > '9') ok = false;
          if (ok) value = value * 10 + (c - '0');
        }
        if (ok && value >= 1 && value <= INT_MAX) return {};
        return "oczekiwano liczby całkowitej większej od zera, podano: " + input;
      },
      "");
}

}  // namespace kartownik
