// The words of the commands that korvan-db prints for pasting, table by
// table: each read back by a real POSIX shell as the very text, and a plain
// word left as it is.
#include "tools/korvan_db/shell_word.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What /bin/sh makes of `word` as the one argument of printf, or
// "<failed>" when the shell cannot run the line.
std::string AsTheShellReadsIt(const std::string& word) {
  const std::string line = "printf '%s' " + word;
  int out[2];
  if (pipe(out) != 0) return "<failed>";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (chdir("/") != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "<failed>";
}

TEST(ShellWord, APlainWordStandsAsItIs) {
  for (const char* word : {"Brightwater", "Acme-2", "O_K", "1.5", "/srv/korvan/cgi-bin/Dev2.udl", "a:b,c+d=e@f%g",
                           "-1", "www-data"})
    EXPECT_EQ(korvan_db::ShellWord(word), word);
}

TEST(ShellWord, EveryOtherWordIsQuotedAndReadBackWhole) {
  const struct {
    std::string word;
    std::string written;  // "" : not compared, only read back
  } cases[] = {
      {"", "''"},
      {"a'b", "'a'\\''b'"},
      {"'", "''\\'''"},
      {"two words", "'two words'"},
      {"$(touch pwned)", "'$(touch pwned)'"},
      {"`touch pwned`", ""},
      {"${HOME}", ""},
      {"Evil\"><img src=x onerror=alert(1)>", ""},
      {"*", ""},
      {"?", ""},
      {"[ab]", ""},
      {"~root", ""},
      {"#x", ""},
      {"!x", ""},
      {"{a,b}", ""},
      {"a;b&c|d", ""},
      {"back\\slash", ""},
      {"tab\tand\nline", ""},
      {"M\xC3\xBCller", "'M\xC3\xBCller'"},
      {"\\x1b[2J", ""},
  };
  for (const auto& c : cases) {
    const std::string written = korvan_db::ShellWord(c.word);
    if (!c.written.empty()) EXPECT_EQ(written, c.written);
    EXPECT_EQ(written.front(), '\'') << c.word;
    EXPECT_EQ(AsTheShellReadsIt(written), c.word) << written;
  }
}

}  // namespace
