/*
 * Gives test programs temporary directories, a way to run another program and capture what it
 * writes, and small databases to open. A run forks a child whose output goes to files in a
 * TempDir, and the parent reads them back once the child has ended. Fixture databases are written
 * to disk first and then opened, either through the library's global state, which the tests of one
 * process share, or as a session object.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testing_support {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "lexora-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {
// Reads until end of file or the first error; a descriptor of -1 from a failed open gives an empty
// string.
std::string drain(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}
}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      unsigned timeout_seconds) {
  // Output goes to temporary files so that large outputs cannot block the child.
  TempDir tmp;
  std::string outp = tmp.file("out"), errp = tmp.file("err");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& e : env) {
      // Splits at the first '=' only, so "A=b=c" sets A to "b=c"; this runs after the fork and
      // leaves the parent's environment alone.
      size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    alarm(timeout_seconds);  // survives exec: a hung program is ended
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails; _exit keeps the child from flushing stdio buffers copied from
    // the parent.
    _exit(127);
  }
  RunResult r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int fo = open(outp.c_str(), O_RDONLY), fe = open(errp.c_str(), O_RDONLY);
  r.out = drain(fo);
  r.err = drain(fe);
  close(fo);
  close(fe);
  return r;
}

std::string notice_1738() {
  std::string notice;
  while (notice.size() < 1738) notice += "  test notice line of the fixture database\n";
  // Lines of 43 bytes are added until 41 of them make 1763; cutting to 1737 and ending with a
  // newline gives exactly 1738.
  notice.resize(1737);
  notice += '\n';
  return notice;
}

void write_minimal_database(const std::string& dir, const std::vector<std::string>& name_lines) {
  std::filesystem::create_directories(dir);
  auto put = [&dir](const std::string& name, const std::string& content) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << content;
  };
  std::string noun = notice_1738();
  for (const std::string& line : name_lines) noun += line + "\n";
  noun += "00001800 03 n 01 thing 0 000 | a fixture synset\n";
  put("noun.dat", noun);
  for (const char* f :
       {"verb.dat", "adj.dat", "adv.dat", "noun.idx", "verb.idx", "adj.idx", "adv.idx", "sense.idx",
        "cousin.tps", "cousin.exc", "noun.exc", "verb.exc", "adj.exc", "adv.exc"})
    put(f, "");
}

int16_t open_database(const std::string& dir) {
  setenv("LXSEARCHDIR", dir.c_str(), 1);
  static bool opened = false;
  if (!opened) {
    // Set before lxinit runs, so even after a failed first open the next call goes to re_lxinit.
    opened = true;
    return lxinit();
  }
  return re_lxinit();
}

std::unique_ptr<lexora::Database> open_session(const std::string& dir) {
  std::string error;
  std::unique_ptr<lexora::Database> db = lexora::Database::Open(dir, &error);
  // EXPECT lets the function go on and return null, so callers must check the result before using
  // it.
  EXPECT_NE(db, nullptr) << error;
  return db;
}

}  // namespace testing_support
