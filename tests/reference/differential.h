// Compares the program's merge, macro loader and macro commands with the
// plain reference implementation on the same bytes. Shared by the
// differential test and the differential fuzz target.
#ifndef KARTOWNIK_TESTS_REFERENCE_DIFFERENTIAL_H_
#define KARTOWNIK_TESTS_REFERENCE_DIFFERENTIAL_H_

#include <string>
#include <vector>

namespace kartownik::reference {

/// One case: raw file bytes as they lie on disk, and the macro sections to
/// load, in order.
struct DiffCase {
  std::string template_bytes;
  std::string data_bytes;
  std::string macro_bytes;
  std::vector<std::string> sections;
};

/// Empty when the program and the reference agree on every step (line-end
/// folding, the merge on streams and from the parsed template, a second merge
/// on the same template stream, the loaded commands, the page after the
/// commands); otherwise a description of the first difference.
std::string CompareWithReference(const DiffCase& c);

/// Splits fuzz input into a case: template, data, macro file and a list of
/// section names (one a line) separated by lines "=====". Missing parts are
/// empty; without a section part the four option sections are loaded.
DiffCase SplitFuzzInput(const std::string& bytes);

/// The reverse of SplitFuzzInput, for writing seed files.
std::string JoinFuzzInput(const DiffCase& c);

}  // namespace kartownik::reference

#endif  // KARTOWNIK_TESTS_REFERENCE_DIFFERENTIAL_H_
