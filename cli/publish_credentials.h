// Where publish takes a server's password from, never keeping one itself:
// the user's netrc file, the desktop's secret service (where the program was
// built with libsecret and a session bus is there), or a question on the
// terminal that shows nothing typed.
#ifndef KARTOWNIK_CLI_PUBLISH_CREDENTIALS_H_
#define KARTOWNIK_CLI_PUBLISH_CREDENTIALS_H_

#include <string>
#include <string_view>

namespace kartownik {

/// Looks host up in a netrc text: the first "machine host" entry, else the
/// "default" entry. When login is given, an entry with another login does
/// not count; when it is empty, it gets the entry's login. False when no
/// entry counts (login and password then as they were).
bool NetrcLookup(std::string_view text, const std::string& host, std::string& login,
                 std::string& password);

/// The netrc file: $HOME/.netrc; on Windows %HOME%\_netrc, else
/// %USERPROFILE%\_netrc. Empty when there is no home folder.
std::string NetrcPath();

/// NetrcLookup on the netrc file. False when it has no entry or does not
/// exist; false with error set when it holds the host's password but others
/// than its owner may read it.
bool NetrcCredentials(const std::string& host, std::string& login, std::string& password,
                      std::string& error);

/// The password the desktop's secret service keeps for a network login (the
/// schema file managers use: user, server, protocol, port). False when none
/// is kept, or the program has no secret service support, or no session bus
/// is there.
bool SecretServicePassword(const std::string& protocol, const std::string& host, long port,
                           const std::string& user, std::string& password);

/// Asks for a password on the terminal (not standard input), without
/// showing what is typed. False when there is no terminal.
bool AskPassword(const std::string& prompt, std::string& password);

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_PUBLISH_CREDENTIALS_H_
