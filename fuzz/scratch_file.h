// One scratch file per fuzz target, rewritten for every input, for the
// readers that take a path.
#ifndef KARTOWNIK_FUZZ_SCRATCH_FILE_H_
#define KARTOWNIK_FUZZ_SCRATCH_FILE_H_

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kartownik::fuzz {

// Makes a private temporary directory on construction and names one file in it; the file itself
// appears only with the first Put, and the destructor removes both.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kartownik-fuzz-XXXXXX";
    // mkdtemp overwrites the six X's in dir_ in place, so path_ can be built only after it.
    if (::mkdtemp(dir_.data()) == nullptr) std::abort();
    path_ = dir_ + "/" + name;
  }
  ~ScratchFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& Path() const { return path_; }
  const std::string& Dir() const { return dir_; }
  /// Replaces the file's bytes.
  void Put(const std::string& bytes) const { Write(path_, bytes); }
  static void Write(const std::string& path, const std::string& bytes) {
    // O_TRUNC keeps the tail of a longer earlier input out of a shorter one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      // write may take fewer bytes than asked: if 6 of 10 go out, the next call starts at offset 6
      // with 4 left.
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace kartownik::fuzz

#endif  // KARTOWNIK_FUZZ_SCRATCH_FILE_H_
