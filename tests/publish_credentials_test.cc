// Looking a server up in a netrc file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "cli/publish_credentials.h"
#include "fakes/temp_dir.h"
#include "fakes/test_env.h"

namespace kartownik {
namespace {

// Checks how a login and password are found for a server, first in netrc text held in memory, then
// in a .netrc file on disk. One table of hosts runs against a single text through NetrcLookup,
// which takes the wanted login and writes the found pair into the same variables. The other test
// calls NetrcCredentials twice on one file, changing only the file's mode between the calls.
TEST(PublishCredentials, NetrcLookup) {
  // The macdef body runs up to the blank line, so "machine udawany" belongs to the macro and that
  // host falls through to the default entry.
  const std::string netrc =
      "machine ftp.example.org login jan password \"tajne hasło\"\n"
      "machine ftp.example.org login ewa password ewy\n"
      "macdef init\n"
      "cd /www\n"
      "machine udawany login zły password zły\n"
      "\n"
      "machine ::1 login anna password ipv6\n"
      "default login anonymous password gość\n";
  struct Row {
    const char* name;
    const char* host;
    const char* login;     // as the URL gives it
    const char* found_login;
    const char* password;  // null: no entry counts
  };
  const Row rows[] = {
      {"first entry of the host", "ftp.example.org", "", "jan", "tajne hasło"},
      {"entry of the login", "ftp.example.org", "ewa", "ewa", "ewy"},
      {"a macro's lines are no entries", "udawany", "", "anonymous", "gość"},
      {"bracketed IPv6 address", "[::1]", "", "anna", "ipv6"},
      {"default entry", "inny.example.org", "", "anonymous", "gość"},
      {"default with another login", "inny.example.org", "piotr", nullptr, nullptr},
  };
  for (const Row& row : rows) {
    // "przed" is a marker: after a miss it must still be there.
    std::string login = row.login, password = "przed";
    const bool found = NetrcLookup(netrc, row.host, login, password);
    EXPECT_EQ(found, row.password != nullptr) << row.name;
    if (found) {
      EXPECT_EQ(login, row.found_login) << row.name;
      EXPECT_EQ(password, row.password) << row.name;
    } else {
      EXPECT_EQ(password, "przed") << row.name;
    }
  }
}

TEST(PublishCredentials, NetrcOthersMayReadIsRefused) {
  ScopedTempDir home;
  const std::string path = home.Write(".netrc", "machine serwer login jan password tajne\n");
  // NetrcCredentials is given no path, so HOME has to name the temporary folder before the call.
  SetEnv("HOME", home.path().c_str());
  std::string login, password, error;
  ::chmod(path.c_str(), 0644);
  EXPECT_FALSE(NetrcCredentials("serwer", login, password, error));
  EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
  EXPECT_EQ(password, "");
  ::chmod(path.c_str(), 0600);
  // Drops the refusal's text, so that a failure of the second call prints only its own message.
  error.clear();
  EXPECT_TRUE(NetrcCredentials("serwer", login, password, error)) << error;
  EXPECT_EQ(login, "jan");
  EXPECT_EQ(password, "tajne");
  SetEnv("HOME", nullptr);
}

}  // namespace
}  // namespace kartownik
