/*
 * Answers lookups by scanning the kOptions table and derives the save order from it.
 */
#include "core/options.h"

namespace kartownik {

std::array<const OptionInfo*, kOptions.size()> OptionsInSaveOrder() {
  std::array<const OptionInfo*, kOptions.size()> order{};
  // The save_order values must be 0 to 4, each used once: a duplicate would leave a null entry in
  // order.
  for (const OptionInfo& option : kOptions) order[static_cast<std::size_t>(option.save_order)] = &option;
  return order;
}

const OptionInfo* OptionForWord(std::string_view word) {
  for (const OptionInfo& option : kOptions) {
    if (option.word == word) return &option;
  }
  return nullptr;
}

bool IsOptionSection(std::string_view section) {
  // No row of kOptions has this section, so the loop would miss it.
  if (section == kUtf8Iso2Section) return true;
  for (const OptionInfo& option : kOptions) {
    if (option.section == section) return true;
  }
  return false;
}

int OptionBoxForWord(std::string_view word) {
  const OptionInfo* option = OptionForWord(word);
  return option == nullptr ? 0 : option->box;
}

}  // namespace kartownik
