// Scratch directories and files, data lines, and running the built program.
#include "test_support.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "text/datetime.hpp"
#include "text/temperature_format.hpp"

namespace test_support {

TempDir::TempDir() {
  // mkdtemp overwrites the six X in place, so the pattern must be a writable string and afterwards
  // holds the real name.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "varnok-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Readable by an unprivileged user, for tests that drop root.
  std::filesystem::permissions(path_, std::filesystem::perms::all);
}

// Every call here takes the error code instead of throwing, because a destructor must not let an
// exception out.
TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions that tests took away so that removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so links are left out to keep the permission change from
    // reaching a target outside the tree. The change is made while the iterator stands on the
    // directory, before the increment opens it.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
  // remove_all clears the code when it succeeds, so an error left over from the walk does not lead
  // here.
  if (ignored) {
    // Deep trees can exceed what remove_all manages; rm copes.
    const std::string command = "rm -rf '" + path_.string() + "'";
    [[maybe_unused]] const int status = std::system(command.c_str());
  }
}

void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The time comes before the date in the parameters but after it in the line: (1, "21.5",
// "00:00:01", "05.03.2024") gives "T1MBH 21.5 C OK 05.03.2024 00:00:01" and a line feed.
std::string sensor_line(int sensor, std::string_view temp, std::string_view time,
                        std::string_view date) {
  std::ostringstream line;
  line << 'T' << sensor << "MBH " << temp << " C OK " << date << ' ' << time << '\n';
  return line.str();
}

std::string gzip_of(std::string_view text) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The whole text is compressed by one deflate call, which reports Z_STREAM_END only if all the
  // output fits, hence a buffer of the upper bound.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string zstd_of(std::string_view text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  // The result is either a length or an error code in the same type, so it must pass ZSTD_isError
  // before it is used as a size.
  const std::size_t size =
      ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress");
  out.resize(size);
  return out;
}

std::string xz_of(std::string_view text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  // Serves as the write position: the encoder starts at this offset in the buffer and leaves the
  // end of the output in it.
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(text.data()),
                              text.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                              &size, out.size()) != LZMA_OK)
    throw std::runtime_error("lzma_easy_buffer_encode");
  out.resize(size);
  return out;
}

// Makes a valid xz file whose header announces another dictionary size than the one it was
// compressed with. Only the property byte and the header's checksum change; the compressed data
// stays as it was.
std::string xz_asking_for_dictionary(std::string_view text, unsigned char dictionary) {
  std::string xz = xz_of(text);
  // The block header follows the 12-byte stream header: its size, flags,
  // the sizes the flags announce, then the LZMA2 filter's id, the size of
  // its properties and the one property byte, the dictionary's size.
  constexpr std::size_t kBlock = 12;
  // The header stores its size in units of four bytes, less one: a stored 2 means 12 bytes.
  const std::size_t header_size =
      (std::size_t{static_cast<unsigned char>(xz[kBlock])} + 1) * 4;
  const auto flags = static_cast<unsigned char>(xz[kBlock + 1]);
  std::size_t at = kBlock + 2;
  // Sizes are stored seven bits to a byte, and a set high bit says that another byte follows. The
  // loop steps past the last byte too, so `at` ends on the next field.
  const auto skip_number = [&] {
    while ((static_cast<unsigned char>(xz[at++]) & 0x80) != 0) {
    }
  };
  // Bit 0x40 announces the compressed size and 0x80 the uncompressed one, in that order; either
  // may be absent.
  if ((flags & 0x40) != 0) skip_number();
  if ((flags & 0x80) != 0) skip_number();
  // The two low bits hold the number of filters less one, so zero means a single filter. Anything
  // but a lone LZMA2 filter with one property byte would put the patch in the wrong place.
  if ((flags & 0x03) != 0 || xz[at] != 0x21 || xz[at + 1] != 0x01)
    throw std::runtime_error("xz block header of another shape");
  xz[at + 2] = static_cast<char>(dictionary);
  // The last four bytes of the header are the CRC32 of those before it. It has to be computed
  // after the patch, or a decoder would reject the header as damaged before looking at the
  // dictionary size.
  const std::size_t checked = header_size - 4;
  const auto check = static_cast<std::uint32_t>(crc32(
      0, reinterpret_cast<const Bytef*>(xz.data() + kBlock), static_cast<uInt>(checked)));
  // The checksum is stored with its lowest byte first, whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i)
    xz[kBlock + checked + static_cast<std::size_t>(i)] =
        static_cast<char>(check >> (8 * i) & 0xFF);
  return xz;
}

std::string bzip2_of(std::string_view text) {
  // Capacity on the way in, compressed length on the way out. One percent and 600 bytes more than
  // the input is enough even for text that does not compress.
  auto size = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
  std::string out(size, '\0');
  // The library takes its input through a non-const pointer, hence the copy.
  std::string in(text);
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, in.data(),
                               static_cast<unsigned>(in.size()), 1, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzBuffToBuffCompress");
  out.resize(size);
  return out;
}

// Adding 100 and dropping the first digit pads to two places: 75 gives 101 and 115, hence
// "00:01:15". The hour is fixed, so seconds from 0 to 3599 give real times.
std::string clock_time(int second) {
  const std::string minutes = std::to_string(100 + second / 60).substr(1);
  const std::string seconds = std::to_string(100 + second % 60).substr(1);
  return "00:" + minutes + ":" + seconds;
}

// Names in the order the file system hands them out, which is not sorted and may differ between
// directories with the same names.
std::vector<std::string> listing_order(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) throw std::runtime_error("cannot list " + directory);
  while (const dirent* entry = ::readdir(dir)) {
    // Copied at once, since the next readdir may reuse the entry.
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::vector<std::string> sorted_names(const std::string& directory) {
  std::vector<std::string> names = listing_order(directory);
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // For an empty file this sets the fail bit on `content`, which does no harm: its string is still
  // the empty text.
  content << in.rdbuf();
  return content.str();
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, not its target, so a dangling symbolic link counts as existing.
  return std::filesystem::symlink_status(path, ignored).type() !=
         std::filesystem::file_type::not_found;
}

std::string varnok_path() { return VARNOK_EXECUTABLE; }
std::string source_dir() { return VARNOK_SOURCE_DIR; }
// The effective user decides, as it does for the kernel's permission checks.
bool running_as_root() { return ::geteuid() == 0; }

// Leading zeros are possible, and a count of 0 gives an empty text.
std::string digits(Random& random, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
  return text;
}

namespace {

// A number in 1 or 2 digits (or the width the text asks for), with or
// without a leading zero.
std::string number(Random& random, unsigned value) {
  std::string text = std::to_string(value);
  // 7 comes out as "7" or "07"; a value of two digits stays as it is.
  if (text.size() == 1 && random() % 2 == 0) text = "0" + text;
  return text;
}

}  // namespace

// Date and time texts across what the reader accepts: days and months in
// one or two digits, years of 1 to 4 digits and signed or wide ones, the
// leap second, fractions of 0 to 20 digits.
Text random_text(Random& random) {
  // Day and month are drawn independently, so a draw may be no real date. The parser is the judge:
  // what it declines is thrown away and drawn anew.
  for (;;) {
    Text t;
    t.date = number(random, 1 + random() % 31);
    t.date += '.';
    t.date += number(random, 1 + random() % 12);
    t.date += '.';
    // One draw in six has an unsigned year of 1 to 4 digits and one in six a signed year of up to
    // 6; the other four have a year from 1900 to 2099.
    switch (random() % 6) {
      case 0:
        t.date += digits(random, 1 + random() % 4);
        break;
      case 1:
        t.date += random() % 2 == 0 ? '+' : '-';
        t.date += digits(random, 1 + random() % 6);
        break;
      default:
        t.date += std::to_string(1900 + random() % 200);
    }
    // Second 60 would be rare in an even draw, so one time in eight asks for it outright.
    const unsigned second = random() % 8 == 0 ? 60 : random() % 60;
    t.time = number(random, random() % 24);
    t.time += ':';
    t.time += number(random, random() % 60);
    t.time += ':';
    t.time += number(random, second);
    // 0 leaves out the point as well as the digits. 21 is cut to 20, which makes the longest
    // fraction twice as likely as any other length.
    if (const unsigned fraction = random() % 22; fraction > 0) {
      t.time += '.';
      t.time += digits(random, std::min(fraction, 20u));
    }
    // Also fills in the timestamp, so the texts and the number in the result agree.
    if (!zrk_tm_temp::parse_date_and_time(t.date, t.time, t.timestamp).ok()) continue;
    // Eighths from 0 to 124.875, all of which a float holds exactly.
    t.temp = static_cast<float>(random() % 1000) / 8.0f;
    return t;
  }
}

// The time text is not checked against the timestamp, so tests can pass a label such as "a1" and
// follow a reading by it.
zrk_tm_temp::TMtemp reading(std::string_view time, std::int64_t timestamp, float temp) {
  return zrk_tm_temp::TMtemp{"05.03.2024", time, timestamp, temp};
}

std::string temperature_text(float value) {
  char text[zrk_tm_temp::kMaxTemperatureText];
  return std::string(text, zrk_tm_temp::format_temperature(value, text));
}

namespace {

// Collects what the child writes until both pipes close. Past the
// deadline the child is killed, which closes them.
bool drain(pid_t child, int out_fd, int err_fd, int timeout_seconds, std::string& out,
           std::string& err) {
  // One deadline for the whole run, on a clock that does not jump when the system time is set.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  bool timed_out = false;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  // poll skips negative descriptors, so an absent or finished stream can keep its place in the
  // array.
  if (out_fd < 0) fds[0].fd = -1;
  char buffer[65536];
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The wait is held at 0 or more, because a negative one means no limit to poll. That is wanted
    // only after the kill, when the pipes are about to close by themselves.
    const int ready = ::poll(
        fds, 2, timed_out ? -1 : static_cast<int>(std::max<long>(0, left.count())));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The child has not been waited for yet, so its process id cannot have passed to another
    // process. The loop goes on to collect what was written before the kill.
    if (ready == 0) {
      timed_out = true;
      ::kill(child, SIGKILL);
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report only a hang-up, and
      // the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      // End of file and errors both finish the stream; a terminal whose other side has closed
      // reports an error rather than an end.
      if (got <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  return timed_out;
}

}  // namespace

// Forks a child that arranges its streams, limits and user as the options say and then becomes the
// program, while the parent collects the output and waits for its end. Exit status 126 means the
// child's preparation failed, 127 that the program could not be executed.
RunResult run_varnok(const std::vector<std::string>& args, const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  const std::string executable = varnok_path();
  std::vector<std::string> argv_text;
  // Only the name the program sees; the file executed is always `executable`.
  argv_text.push_back(options.argv0.value_or(executable));
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These point into the strings of argv_text, which must not be changed or resized from here on.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int terminal = -1;
  std::string terminal_name;
  if (options.stdout_terminal) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test runner.
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
      throw std::runtime_error("pseudo-terminal");
    terminal_name = ::ptsname(terminal);
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    if (!options.working_directory.empty() &&
        ::chdir(options.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::dup2(err_pipe[1], STDERR_FILENO);
    // A process of its own feeds the input: this one is about to become the program, and input
    // larger than the pipe's buffer would block a writer until somebody reads.
    if (options.stdin_bytes && !options.stdin_terminal) {
      int in_pipe[2];
      if (::pipe(in_pipe) != 0) ::_exit(126);
      const pid_t feeder = ::fork();
      if (feeder < 0) ::_exit(126);
      if (feeder == 0) {
        // Writes what it can; a reader that stops early ends it with EPIPE.
        ::signal(SIGPIPE, SIG_DFL);
        // It holds no end of the test's pipes, whose readers wait for their
        // writers to close them.
        const auto writer = static_cast<unsigned>(in_pipe[1]);
        ::close_range(0, writer - 1, 0);
        ::close_range(writer + 1, ~0U, 0);
        const std::string& bytes = *options.stdin_bytes;
        // A write to a pipe may take only part of the bytes, so the loop goes on from where it
        // stopped.
        for (std::size_t at = 0; at < bytes.size();) {
          const ssize_t n = ::write(in_pipe[1], bytes.data() + at, bytes.size() - at);
          if (n <= 0) ::_exit(0);
          at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
      }
      ::dup2(in_pipe[0], STDIN_FILENO);
      ::close(in_pipe[0]);
      ::close(in_pipe[1]);
    }
    if (options.close_stdin) ::close(STDIN_FILENO);
    // The choices for standard output exclude each other; if several are set, the first in this
    // chain wins.
    if (options.close_stdout) {
      ::close(STDOUT_FILENO);
    } else if (options.stdout_broken_pipe) {
      // With the reading end closed before the program starts, its first write already meets a
      // broken pipe.
      int broken[2];
      if (::pipe(broken) != 0) ::_exit(126);
      ::close(broken[0]);
      ::dup2(broken[1], STDOUT_FILENO);
      ::close(broken[1]);
    } else if (options.stdout_full) {
      // Every write to /dev/full fails as if the disk had no space left.
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0) ::_exit(126);
      ::dup2(full, STDOUT_FILENO);
    } else if (options.stdout_terminal) {
      const int slave = ::open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
      termios settings{};
      if (slave < 0 || ::tcgetattr(slave, &settings) != 0) ::_exit(126);
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // line feeds as they are
      if (::tcsetattr(slave, TCSANOW, &settings) != 0) ::_exit(126);
      ::dup2(slave, STDOUT_FILENO);
      // What goes to the terminal through standard error arrives in the result's `out`, mixed with
      // standard output. This option and stdin_terminal take effect only together with
      // stdout_terminal.
      if (options.stderr_terminal) ::dup2(slave, STDERR_FILENO);
      if (options.stdin_terminal) ::dup2(slave, STDIN_FILENO);
    } else {
      ::dup2(out_pipe[1], STDOUT_FILENO);
    }
    // Only the standard three are handed on: what the test runner leaves
    // open would count against the open-file limits that tests set.
    ::close_range(3, ~0U, 0);
    // The limits come after the streams are set up, so that they weigh on the program and not on
    // that work. Soft and hard limit are equal, so an unprivileged program cannot raise its own.
    if (options.open_file_limit) {
      const rlimit limit{static_cast<rlim_t>(*options.open_file_limit),
                         static_cast<rlim_t>(*options.open_file_limit)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    if (options.data_limit) {
      const rlimit limit{static_cast<rlim_t>(*options.data_limit),
                         static_cast<rlim_t>(*options.data_limit)};
      if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(126);
    }
    if (options.address_space_limit) {
      const rlimit limit{static_cast<rlim_t>(*options.address_space_limit),
                         static_cast<rlim_t>(*options.address_space_limit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    // A write beyond this size raises SIGXFSZ, or fails with EFBIG where that signal is ignored.
    if (options.file_size_limit) {
      const rlimit limit{static_cast<rlim_t>(*options.file_size_limit),
                         static_cast<rlim_t>(*options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.as_nobody) {
      // The checkout may lie below a directory only its owner may enter,
      // such as a home directory: the program is opened while the path can
      // still be followed, and run from that descriptor.
      const int program = ::open(executable.c_str(), O_RDONLY | O_CLOEXEC);
      // Groups go first and the user last, since giving up root also gives up the right to change
      // groups. Clearing the groups needs root, so a test run by another user ends with 126 here.
      if (program < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
          ::setuid(65534) != 0) {
        ::_exit(126);
      }
      ::fexecve(program, argv.data(), environ);
      ::_exit(127);
    }
    ::execv(executable.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (terminal >= 0) {
    // The program's output comes from the terminal's other side, which
    // reports an error once the program has closed it.
    ::close(out_pipe[0]);
    // Takes the place of the pipe's reading end, so that drain treats both alike and closes it.
    out_pipe[0] = terminal;
    if (options.stdin_terminal) {
      // Ctrl-D, which a terminal turns into end of input when it comes at the start of a line.
      const std::string typed = options.stdin_bytes.value_or("") + "\x04";
      if (::write(terminal, typed.data(), typed.size()) < 0)
        throw std::runtime_error("typing at the terminal");
    }
  }
  RunResult result;
  // Reading comes before waiting: a program that fills a pipe nobody reads would never exit. The
  // parent's own writing ends are closed by now, or the pipes would never report their end.
  result.timed_out = drain(child, out_pipe[0], err_pipe[0], options.timeout_seconds,
                           result.out, result.err);
  int status = 0;
  // A signal to the test runner can interrupt the wait, which is then simply taken up again.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::uint32_t random_fraction_code(std::mt19937& random) {
  // 0 to 3 digits with a value of 0 to 2, which fits even a single digit. So few values make equal
  // instants common, which tests of a stable order need.
  const std::uint32_t digits = random() % 4;
  const std::uint32_t leap = random() % 16 == 0 ? zrk_tm_temp::kLeapCodeBit : 0;
  return zrk_tm_temp::kUsualFormCode | leap |
         digits << zrk_tm_temp::kFractionDigitsShift |
         (digits == 0 ? 0u : static_cast<std::uint32_t>(random() % 3))
             << zrk_tm_temp::kFractionShift;
}

// The expected result for tests of sort_run. It works on its own copy, so the caller's readings
// keep their order.
std::vector<zrk_tm_temp::StoredReading> stably_sorted(
    std::vector<zrk_tm_temp::StoredReading> readings, zrk_tm_temp::ReadingOrder order) {
  const auto key = [order](const zrk_tm_temp::StoredReading& r) {
    // By second the other half of the key is always 0, so readings of the same second compare
    // equal and keep their order whatever their fractions.
    return std::pair(r.timestamp, order == zrk_tm_temp::ReadingOrder::by_instant
                                      ? zrk_tm_temp::within_second(r.code)
                                      : 0u);
  };
  std::stable_sort(readings.begin(), readings.end(),
                   [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return readings;
}

}  // namespace test_support
