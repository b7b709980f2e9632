// Setting and clearing environment variables in tests, on either system.
#ifndef KARTOWNIK_TESTS_FAKES_TEST_ENV_H_
#define KARTOWNIK_TESTS_FAKES_TEST_ENV_H_

#include <cstdlib>

namespace kartownik {

/// Sets name to value, or removes it when value is null.
inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value ? value : "");  // an empty value removes it
#else
  if (value) ::setenv(name, value, 1); else ::unsetenv(name);
#endif
}

}  // namespace kartownik

#endif  // KARTOWNIK_TESTS_FAKES_TEST_ENV_H_
