// The kernel services: the settings store, private files, locks, the clock
// and the fault traps.
#include "platform/kernel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/kernel/locks.h"
#include "support/clock_backend.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// The name the tests pass to the store. SetUp points ORVALE_INI at a file in the test's directory,
// and the store goes there instead.
constexpr const char* ini = "control.ini";
constexpr const char* section = "Screen Saver.Orvale";

// Binary mode hands back line ends as they stand, which the CR and CRLF cases compare byte for
// byte. A missing file reads as an empty string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes through a symlink and replaces the old content, the way an outside editor would, without
// going through the store.
void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// The mask keeps the set-id and sticky bits next to the permissions. A missing file gives -1,
// which equals no mode; a symlink gives the mode of its target.
int mode_of(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Each test gets its own directory and its own settings file in it.
class KernelTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name into the array, so this can't be a pointer to a literal. The
  // directory it makes has mode 0700, which the lock tests need: a runtime directory open to
  // others is turned down.
  void SetUp() override {
    char pattern[] = "/tmp/orvale-kernel-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ini_ = dir_ / "control.ini";
    ::setenv("ORVALE_INI", ini_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  // A test may leave the directory without write permission, and then its files could not be
  // removed; the owner's rights come back first. Errors go into ec, so cleaning up doesn't throw.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // Reads one setting through the store and checks on each call that the returned count is the
  // length of the text without its NUL. The buffer is filled with 0x7f, so a terminator found
  // there was written by the store and is no leftover zero.
  std::string get(const char* key, const char* def = "(default)", int size = 256, const char* sec = section) {
    std::vector<char> buffer(std::size_t(size > 0 ? size : 1), '\x7f');
    int n = get_private_profile_string(sec, key, def, buffer.data(), size, ini);
    EXPECT_EQ(std::size_t(n), std::strlen(buffer.data()));
    return buffer.data();
  }

  fs::path dir_;
  fs::path ini_;
};

// The section the tests ask for stands here twice, in different case and with different values of
// trace, which shows which one is used. Around it are padded values, quotes that protect blanks,
// an empty value and a key inside a comment.
constexpr const char* sample =
    "; settings of the desktop\n"
    "[Desktop]\n"
    "Wallpaper = tiles.bmp\n"
    "\n"
    "[screen saver.ORVALE]\n"
    "trace=yes\n"
    "Hide Mouse =  no  \n"
    "quoted=\"  two words \"\n"
    "empty=\n"
    "; a comment that looks like a key\n"
    ";password=00\n"
    "version=1.0.6.2\n"
    "\n"
    "[Screen Saver.Orvale]\n"
    "trace=no\n";

// An empty value is a value: "empty" gives "", while a key that is absent or commented out gives
// the default. Quotes are taken off but the blanks inside them stay.
TEST_F(KernelTest, LookupIgnoresCaseTrimsAndFallsBack) {
  write_text(ini_, sample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {section, "trace", "yes"},  // the first section of a name wins
      {"SCREEN SAVER.orvale", "TRACE", "yes"},
      {section, "hide mouse", "no"},
      {section, "quoted", "  two words "},
      {section, "empty", ""},
      {section, "password", "(default)"},  // commented out
      {section, "stay on top", "(default)"},
      {"Desktop", "wallpaper", "tiles.bmp"},
      {"Nowhere", "trace", "(default)"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.key, "(default)", 256, c.section), c.expected) << c.key;

  EXPECT_EQ(get("version", "", 4), "1.0");  // cut to the buffer, NUL-terminated
  EXPECT_EQ(get("version", "", 1), "");
  // A null default acts as an empty one.
  EXPECT_EQ(get("missing", nullptr), "");

  // A null key asks for the names of the section's keys, each ended by a NUL, with one more NUL
  // after the last. "Wallpaper" and its NUL make the count 10, and list[10] is the closing one.
  // The expected string needs its explicit length, or it would end at the first NUL.
  char list[64];
  int n = get_private_profile_string("desktop", nullptr, "", list, sizeof list, ini);
  EXPECT_EQ(std::string(list, std::size_t(n)), std::string("Wallpaper\0", 10));
  EXPECT_EQ(list[n], '\0');
}

TEST_F(KernelTest, WritesChangeOnlyTheirOwnLines) {
  // Each row is a whole file before and after one write to section A, compared byte for byte. In
  // "the first line end decides" the file opens with CRLF: the new line gets CRLF, and so does the
  // unfinished y=2 before it, but x=1 keeps its bare LF. A value that is already right leaves even
  // its odd blanks alone.
  struct Case {
    const char* name;
    const char* before;
    const char* key;    // null: delete the section
    const char* value;  // null: delete the key
    const char* after;
  } cases[] = {
      {"replace", "; top\n[A]\nx = 1 ; not a comment\ny=2\n\n[B]\nx=3\n", "X", "9",
       "; top\n[A]\nx=9\ny=2\n\n[B]\nx=3\n"},
      {"add key after the last key", "[A]\nx=1\n\n; about B\n[B]\n", "new", "v",
       "[A]\nx=1\nnew=v\n\n; about B\n[B]\n"},
      {"keep CRLF", "[A]\r\nx=1\r\n", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"keep bare CR", "[A]\rx=1\r", "y", "2", "[A]\rx=1\ry=2\r"},
      {"replace between bare CRs", "[A]\rx=1\ry=2\r", "x", "3", "[A]\rx=3\ry=2\r"},
      {"the first line end decides", "[A]\r\nx=1\ny=2", "z", "3", "[A]\r\nx=1\ny=2\r\nz=3\r\n"},
      {"add section, no final line end", "[B]\nz=1", "x", "1", "[B]\nz=1\n\n[A]\nx=1\n"},
      {"create", "", "x", "1", "[A]\nx=1\n"},
      {"delete key, every copy", "[A]\nx=1\ny=2\nX=3\n[B]\nx=4\n", "x", nullptr, "[A]\ny=2\n[B]\nx=4\n"},
      {"delete section, every copy", "; c\n[a]\nx=1\n; inside\n[B]\ny=2\n[A]\nz=3\n", nullptr, nullptr,
       "; c\n[B]\ny=2\n"},
      {"unchanged value", "[A]\nx = 1  \n", "x", "1", "[A]\nx = 1  \n"},
      {"binary-looking bytes kept", "\xEF\xBB\xBF[A]\nx=\xE9t\xE9\n", "y", "2",
       "\xEF\xBB\xBF[A]\nx=\xE9t\xE9\ny=2\n"},
  };
  // Names match without regard to case here too, which is why writing to "A" also reaches [a] and
  // a delete of x takes X with it.
  for (const Case& c : cases) {
    write_text(ini_, c.before);
    EXPECT_TRUE(write_private_profile_string("A", c.key, c.value, ini)) << c.name;
    EXPECT_EQ(read_text(ini_), c.after) << c.name;
  }
  // With the file gone there is nothing to delete, which counts as success.
  fs::remove(ini_);
  EXPECT_TRUE(write_private_profile_string("A", "x", nullptr, ini));
  EXPECT_FALSE(fs::exists(ini_)) << "deleting from no file makes none";
}

// Deleting one key must leave its neighbour in the same section, and the key then reads as its
// default again.
TEST_F(KernelTest, WriteThenReadBack) {
  EXPECT_TRUE(write_private_profile_string(section, "password", "6b 0e 51", ini));
  EXPECT_TRUE(write_private_profile_string(section, "trace", "yes", ini));
  EXPECT_EQ(get("PASSWORD"), "6b 0e 51");
  EXPECT_TRUE(write_private_profile_string(section, "password", nullptr, ini));
  EXPECT_EQ(get("password"), "(default)");
  EXPECT_EQ(get("trace"), "yes");
}

TEST_F(KernelTest, FlushRereadsAnOutsideEdit) {
  write_text(ini_, "[Screen Saver.Orvale]\ntrace=no\n");
  EXPECT_EQ(get("trace"), "no");
  // Changes the file behind the store's back, after the store has already read it once.
  write_text(ini_, "[Screen Saver.Orvale]\ntrace=yes\n");
  // Three nulls write nothing; they ask the store to drop what it remembers, so that the next read
  // sees the file as it is now.
  EXPECT_TRUE(write_private_profile_string(nullptr, nullptr, nullptr, ini));
  EXPECT_EQ(get("trace"), "yes");
}

TEST_F(KernelTest, NewFilesAreTheOwnersOnly) {
  ::umask(022);
  // Under the umask 022 an ordinary new file would come out as 0644. The 0600 below therefore has
  // to come from the mode the store asks for itself.
  EXPECT_TRUE(write_private_profile_string(section, "trace", "yes", ini));
  EXPECT_EQ(mode_of(ini_), 0600);

  // Without ORVALE_INI the file lives under XDG_CONFIG_HOME, in a private
  // directory made for it; other names share that directory.
  ::unsetenv("ORVALE_INI");
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  // The name is given in capitals but the file made is control.ini, so names are put into lower
  // case on their way to the disk.
  EXPECT_TRUE(write_private_profile_string(section, "trace", "yes", "CONTROL.INI"));
  EXPECT_TRUE(write_private_profile_string("Desktop", "x", "1", "win.ini"));
  EXPECT_EQ(mode_of(dir_ / "config" / "orvale"), 0700);
  EXPECT_EQ(mode_of(dir_ / "config" / "orvale" / "control.ini"), 0600);
  EXPECT_EQ(read_text(dir_ / "config" / "orvale" / "win.ini"), "[Desktop]\nx=1\n");
  // A name with a path in it could reach outside the private directory, so the write is refused.
  EXPECT_FALSE(write_private_profile_string("A", "x", "1", "../escape.ini"));
  ::unsetenv("XDG_CONFIG_HOME");
}

// The store must replace the file the link leads to. A rename onto the link itself would turn it
// into a plain file and leave real.ini with the old value. The mode 0640 also has to survive,
// though new files get 0600.
TEST_F(KernelTest, ExistingModeAndSymlinkAreKept) {
  write_text(dir_ / "real.ini", "[A]\nx=1\n");
  fs::permissions(dir_ / "real.ini", fs::perms(0640));
  fs::create_symlink(dir_ / "real.ini", ini_);
  EXPECT_TRUE(write_private_profile_string("A", "x", "2", ini));
  EXPECT_TRUE(fs::is_symlink(ini_));
  EXPECT_EQ(read_text(dir_ / "real.ini"), "[A]\nx=2\n");
  EXPECT_EQ(mode_of(dir_ / "real.ini"), 0640);
}

// Files the store must not rewrite: each is still read (it may hold the
// password), refuses the write with its reason and is left exactly as it was.
TEST_F(KernelTest, FilesThatMustNotBeRewrittenAreReadAndStayWhole) {
  // The key stands at the top and the padding pushes the file past 1 MiB, so a reader that takes
  // just the first part still finds it.
  std::string huge = "[Screen Saver.Orvale]\ntrace=yes\n";
  while (huge.size() <= (1u << 20)) huge += "; padding padding padding padding padding padding\n";
  // The texts are std::string because two of them hold NUL bytes; their explicit lengths keep the
  // literal from ending at the first one.
  struct Case {
    const char* name;
    std::string text;
    int mode;
    const char* reads;
    const char* reason;
  } cases[] = {
      {"binary", std::string("[Screen Saver.Orvale]\ntrace=yes\n\0\x01\x02", 34), 0600, "yes",
       "it holds a NUL byte, so it is no text file"},
      {"NUL before the key", std::string("\0\n[Screen Saver.Orvale]\ntrace=yes\n", 33), 0600, "yes",
       "it holds a NUL byte, so it is no text file"},
      {"huge", huge, 0600, "yes", "it is over 1 MiB, more than a settings file holds, and would lose the rest"},
      {"read-only", "[Screen Saver.Orvale]\ntrace=maybe\n", 0400, "maybe", "it is read-only"},
  };
  // The read-only row is not skipped for the superuser, whom mode 0400 would not stop. The refusal
  // must therefore come from looking at the mode, not from a failed open.
  for (const Case& c : cases) {
    fs::remove(ini_);
    write_text(ini_, c.text);
    fs::permissions(ini_, fs::perms(c.mode));
    EXPECT_EQ(get("trace"), c.reads) << c.name;
    // Readable and writable are separate answers: these files can be read, so this says true while
    // the write right after it fails. Null pointers are fine when the path and reason are not
    // wanted.
    EXPECT_TRUE(profile_readable(ini, nullptr, nullptr)) << c.name;
    EXPECT_FALSE(write_private_profile_string(section, "trace", "no", ini)) << c.name;
    std::string path, reason;
    // Tells of the latest write, so it has to be asked before the next one.
    EXPECT_TRUE(profile_write_failure(&path, &reason)) << c.name;
    EXPECT_EQ(path, ini_.string()) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    // Deleting the section would rewrite the file as well, so it is refused just like a changed
    // value.
    EXPECT_FALSE(write_private_profile_string(section, nullptr, nullptr, ini)) << c.name;
    EXPECT_EQ(read_text(ini_), c.text) << c.name;
    // Only the settings file itself may be in the directory after two refused writes.
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path());
    EXPECT_EQ(left.size(), 1u) << c.name << ": a temporary file was left behind";
  }
  // The flush counts as a write that succeeded, and that clears the failure left by the last row.
  EXPECT_TRUE(write_private_profile_string(nullptr, nullptr, nullptr, ini));
  EXPECT_FALSE(profile_write_failure(nullptr, nullptr)) << "a write that did not fail leaves no failure";
}

// A store that cannot be read at all reads as empty, says why, and is never
// written; one that is missing is no such store.
TEST_F(KernelTest, StoresThatCannotBeReadSaySo) {
  // Each row makes something at the settings path that is no regular file. The lambdas capture
  // nothing, which lets them be plain function pointers.
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    const char* reason;
  } cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, "it is a directory"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    fs::remove_all(ini_);
    c.make(ini_);
    // Opening a FIFO for reading normally waits for a writer, and none comes here. The read has to
    // return the default instead of hanging.
    EXPECT_EQ(get("trace"), "(default)") << c.name;
    std::string path, reason;
    EXPECT_FALSE(profile_readable(ini, &path, &reason)) << c.name;
    EXPECT_EQ(path, ini_.string()) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    // The write fails for the same reason the read did, and the reason is reported again through
    // the write's own call.
    EXPECT_FALSE(write_private_profile_string(section, "trace", "no", ini)) << c.name;
    EXPECT_TRUE(profile_write_failure(nullptr, &reason)) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
  // A missing file is the normal state before the first write, so it counts as readable. So does
  // an empty file, which can also be written.
  fs::remove_all(ini_);
  EXPECT_TRUE(profile_readable(ini, nullptr, nullptr));

  write_text(dir_ / "empty.ini", "");
  ::setenv("ORVALE_INI", (dir_ / "empty.ini").c_str(), 1);
  EXPECT_EQ(get("trace"), "(default)");
  EXPECT_TRUE(write_private_profile_string(section, "trace", "no", ini));
}

// Every line end counts as one: a file of bare CRs is no single line.
TEST_F(KernelTest, EveryLineEndCounts) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    // The wanted section comes second, behind one with its own trace. If some line end were
    // missed, lines would run together and the password, or the right trace, would not be found.
    std::string text = std::string("[Other]") + eol + "trace=no" + eol + "[Screen Saver.Orvale]" + eol +
                       "password=3f 05 e7" + eol + "trace=yes" + eol;
    write_text(ini_, text);
    // For the one-character line ends eol[1] is the terminating NUL and prints as 0.
    EXPECT_EQ(get("password"), "3f 05 e7") << int(eol[0]) << int(eol[1]);
    EXPECT_EQ(get("trace"), "yes") << int(eol[0]) << int(eol[1]);
  }
}

// What a writer killed between naming its temporary file and the rename
// leaves goes with the next write; a temporary another writer still holds
// stays, and so does anything that is not ours to remove.
TEST_F(KernelTest, StaleTemporariesOfKilledWritersGo) {
  write_text(ini_, "[A]\nx=1\n");
  // The first two names have the form of the store's temporaries: a dot, the file name and six
  // letters or digits. The ending "bak" is too short for that, so the third file must be left
  // alone even though nobody holds it.
  const fs::path stale = dir_ / ".control.ini.Ab3dE9";
  const fs::path held = dir_ / ".control.ini.Zz0Zz0";
  const fs::path other = dir_ / ".control.ini.bak";
  for (const fs::path& p : {stale, held, other}) write_text(p, "[A]\nx=0\npassword=secret\n");
  // A flock belongs to the open file, not to the process. A lock taken here therefore keeps the
  // store out although both run in the same process, and no child is needed.
  int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_TRUE(write_private_profile_string("A", "x", "2", ini));
  ::close(holder);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(read_text(ini_), "[A]\nx=2\n");
  // The lock ended when the descriptor was closed, so this write finds the file abandoned and
  // removes it.
  EXPECT_TRUE(write_private_profile_string("A", "x", "3", ini));
  EXPECT_FALSE(fs::exists(held)) << "its holder has let go";
}

TEST_F(KernelTest, FailedWriteReportsFalse) {
  // No temporary file can be made beside this one, whoever we are.
  ::setenv("ORVALE_INI", "/proc/self/control.ini", 1);
  // Nobody can create files in /proc/self, not even the superuser, so this test needs no skip.
  EXPECT_FALSE(write_private_profile_string(section, "trace", "yes", ini));
  std::string path, reason;
  EXPECT_TRUE(profile_write_failure(&path, &reason));
  EXPECT_EQ(path, "/proc/self/control.ini");
  // The wording depends on the system's error, so it is enough that there is one.
  EXPECT_FALSE(reason.empty());
}

TEST_F(KernelTest, ReadOnlyDirectoryKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only directories";
  write_text(ini_, "[A]\nx=1\n");
  // The file itself is still writable; what is missing is the right to add a name to the
  // directory. The write has to fail rather than fall back to overwriting the old file in place.
  fs::permissions(dir_, fs::perms(0500));
  EXPECT_FALSE(write_private_profile_string("A", "x", "2", ini));
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(read_text(ini_), "[A]\nx=1\n");
}

// Names and values go into the file as text. The first value would otherwise end its line and
// start a section B with a key y, and the third call would do the same through the section name.
// An empty key is an error, unlike a null one, which deletes the section.
TEST_F(KernelTest, NamesAndValuesCannotAddLines) {
  write_text(ini_, "[A]\nx=1\n");
  EXPECT_FALSE(write_private_profile_string("A", "x", "2\n[B]\ny=3", ini));
  EXPECT_FALSE(write_private_profile_string("A", "k=v", "1", ini));
  EXPECT_FALSE(write_private_profile_string("A]\n[B", "x", "1", ini));
  EXPECT_FALSE(write_private_profile_string("A", "", "1", ini));
  EXPECT_EQ(read_text(ini_), "[A]\nx=1\n");
}

TEST_F(KernelTest, PrivateFileAppendsAndRefusesWhatIsNotOurs) {
  fs::path log = dir_ / "trace.txt";
  // The length counts bytes, CR and LF included, and no NUL is written. The first call makes the
  // file and the second adds to it.
  EXPECT_TRUE(append_to_private_file(log.c_str(), "one\r\n", 5));
  EXPECT_TRUE(append_to_private_file(log.c_str(), "two\r\n", 5));
  EXPECT_EQ(read_text(log), "one\r\ntwo\r\n");
  EXPECT_EQ(mode_of(log), 0600);

  fs::path target = dir_ / "elsewhere.txt";
  write_text(target, "keep");
  fs::create_symlink(target, dir_ / "link.txt");
  // Unlike the settings store, this one doesn't follow a link: the line would land in a file that
  // someone else chose.
  EXPECT_FALSE(append_to_private_file((dir_ / "link.txt").c_str(), "x", 1));
  EXPECT_EQ(read_text(target), "keep");
  // A dangling link is a case of its own, since an open that creates files would follow it and
  // make the target.
  fs::create_symlink(dir_ / "nothing.txt", dir_ / "dangling.txt");
  EXPECT_FALSE(append_to_private_file((dir_ / "dangling.txt").c_str(), "x", 1));
  EXPECT_FALSE(fs::exists(dir_ / "nothing.txt"));

  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // Opening a FIFO for writing waits until someone reads it, which would hang the program.
  EXPECT_FALSE(append_to_private_file((dir_ / "fifo").c_str(), "x", 1));  // and does not block
  EXPECT_FALSE(append_to_private_file((dir_ / "no" / "such" / "dir").c_str(), "x", 1));
}

TEST_F(KernelTest, FileHelpers) {
  fs::path a = dir_ / "a", b = dir_ / "b";
  // Deleting what is already gone succeeds, but renaming it fails, since then there is no file
  // under the new name either. A directory is not deleted as a file.
  EXPECT_FALSE(file_exists(a.c_str()));
  EXPECT_TRUE(file_delete(a.c_str())) << "a missing file is no error";
  write_text(a, "x");
  EXPECT_TRUE(file_exists(a.c_str()));
  EXPECT_TRUE(file_rename(a.c_str(), b.c_str()));
  EXPECT_FALSE(file_exists(a.c_str()));
  EXPECT_FALSE(file_rename(a.c_str(), b.c_str()));
  EXPECT_TRUE(file_delete(b.c_str()));
  EXPECT_FALSE(file_exists(b.c_str()));
  EXPECT_FALSE(file_delete(dir_.c_str()));
  ::setenv("ORVALE_KERNEL_TEST", "", 1);
  ASSERT_NE(get_env("ORVALE_KERNEL_TEST"), nullptr);
  // A variable that is set but empty must stay apart from one that is not set, which gives null.
  EXPECT_STREQ(get_env("ORVALE_KERNEL_TEST"), "");
  ::unsetenv("ORVALE_KERNEL_TEST");
  EXPECT_EQ(get_env("ORVALE_KERNEL_TEST"), nullptr);
}

// A lock is what the kernel holds, not the file that carries its name. A killed holder leaves the
// file behind, yet the lock is free at once; a normal release or exit takes the file away too.
TEST_F(KernelTest, LockHeldByAnotherProcessIsSeenUntilItDies) {
  // The child reports through this pipe. The parent's read waits until the lock has been tried, so
  // the checks after it don't race with the child.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A failed check inside the child would not reach the parent's results, so the outcome is sent
    // as a letter.
    char ok = internal::hold_lock("saver") >= 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_TRUE(internal::lock_held_elsewhere("saver"));
  EXPECT_FALSE(internal::lock_held_elsewhere("another"));
  // The answer -1 means that someone else has the lock. Good tokens are zero or more.
  EXPECT_EQ(internal::hold_lock("saver"), -1);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(fs::exists(dir_ / "orvale-saver.lock")) << "the stale file is left";
  // SIGKILL ran no cleanup in the child, so the file is still there; asking must try the lock and
  // not just look for the file.
  EXPECT_FALSE(internal::lock_held_elsewhere("saver"));

  // Our own lock is not someone else's.
  int token = internal::hold_lock("saver");
  ASSERT_GE(token, 0);
  EXPECT_FALSE(internal::lock_held_elsewhere("saver"));
  // Holding a lock twice fails even within one process.
  EXPECT_EQ(internal::hold_lock("saver"), -1);
  pid_t probe = ::fork();
  // _exit skips the exit handlers the child inherited. The answer travels as the exit status: 1
  // for held.
  if (probe == 0) ::_exit(internal::lock_held_elsewhere("saver") ? 1 : 0);
  int status = 0;
  ::waitpid(probe, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "another process sees our lock";
  internal::release_lock(token);
  EXPECT_FALSE(fs::exists(dir_ / "orvale-saver.lock")) << "a released lock leaves its file";
  EXPECT_GE(token = internal::hold_lock("saver"), 0);
  internal::release_lock(token);

  // A lock still held when its process ends goes with it; the locks the
  // process only inherited stay.
  token = internal::hold_lock("saver");
  ASSERT_GE(token, 0);
  // The child below ends through std::exit, which flushes stdio. Output still buffered at the fork
  // would then be printed by both processes.
  std::fflush(nullptr);
  pid_t holder = ::fork();
  // std::exit instead of _exit is the point here: the cleanup at exit has to run. It must remove
  // the child's own file for "left" and pass over "saver", which the child knows of only because
  // it was forked from the holder.
  if (holder == 0) std::exit(internal::hold_lock("left") >= 0 ? 0 : 1);
  ::waitpid(holder, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(dir_ / "orvale-left.lock")) << "an ended process leaves its lock file";
  EXPECT_TRUE(fs::exists(dir_ / "orvale-saver.lock")) << "a child took its parent's lock file away";
  internal::release_lock(token);
}

// Slashes and blanks in a name turn into underscores while dots stay, so "../../etc/x y" becomes
// the plain file name ".._.._etc_x_y" and can't leave the runtime directory.
TEST_F(KernelTest, LockNamesStayInTheirDirectory) {
  int token = internal::hold_lock("../../etc/x y");
  ASSERT_GE(token, 0);
  EXPECT_TRUE(fs::exists(dir_ / "orvale-.._.._etc_x_y.lock"));
  EXPECT_EQ(mode_of(dir_ / "orvale-.._.._etc_x_y.lock"), 0600);
  internal::release_lock(token);
}

// Runs without the fixture, since it needs the variable unset, and therefore puts the old value
// back itself.
TEST(KernelLocks, WithoutARuntimeDirectoryAPrivateOneIsUsed) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  // The fallback directory is shared by all runs of this user; the process id keeps two test runs
  // from meeting on one lock.
  std::string name = "kernel-test-" + std::to_string(::getpid());
  int token = internal::hold_lock(name.c_str());
  ASSERT_GE(token, 0);
  fs::path dir = "/tmp/orvale-" + std::to_string(::getuid());
  struct stat st;
  // lstat doesn't follow links, so a link in this place would not pass as a directory.
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  fs::path file = dir / ("orvale-" + name + ".lock");
  EXPECT_TRUE(fs::exists(file));
  internal::release_lock(token);
  fs::remove(file);
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// A runtime directory that is missing, not a directory, shared (with all or
// with its group) or someone else's holds no locks: another user could hold
// them there, and two copies pointed at it would not see each other. The
// private one under /tmp serves.
TEST_F(KernelTest, AnUnusableRuntimeDirectoryFallsBackToThePrivateOne) {
  const fs::path missing = dir_ / "missing";
  const fs::path file = dir_ / "a-file";
  const fs::path shared = dir_ / "shared";
  const fs::path group = dir_ / "group";
  const fs::path foreign = dir_ / "foreign";
  write_text(file, "");
  fs::create_directory(shared);
  // The sticky bit keeps users from deleting each other's files but still lets anyone create them,
  // so this directory must be turned down as well.
  fs::permissions(shared, fs::perms(01777));
  fs::create_directory(group);
  fs::permissions(group, fs::perms(0770));
  fs::create_directory(foreign);
  fs::permissions(foreign, fs::perms(0700));
  // Another user's directory: as the superuser, one of nobody's; otherwise
  // the root directory is not ours.
  const fs::path others = ::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0 ? foreign : "/";
  const fs::path fallback = "/tmp/orvale-" + std::to_string(::getuid());
  const std::string name = "kernel-test-" + std::to_string(::getpid());
  // Each entry fails a different test: it does not exist, is no directory, is open to all, is open
  // to its group, or has another owner.
  for (const fs::path& runtime : {missing, file, shared, group, others}) {
    SCOPED_TRACE(runtime.string());
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int token = internal::hold_lock(name.c_str());
    ASSERT_GE(token, 0);
    EXPECT_TRUE(fs::exists(fallback / ("orvale-" + name + ".lock")));
    // Finding the lock in the fallback is not enough; nothing may have been left in the directory
    // that was turned down.
    EXPECT_FALSE(fs::exists(runtime / ("orvale-" + name + ".lock")));
    // A second copy pointed at the same directory sees the first.
    pid_t probe = ::fork();
    // The probe has the same variable set, so it must choose the same fallback and fail there. It
    // leaves through _exit, so no inherited cleanup touches the parent's lock.
    if (probe == 0) ::_exit(internal::hold_lock(name.c_str()) < 0 ? 1 : 0);
    int status = 0;
    ::waitpid(probe, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the second copy got the lock";
    internal::release_lock(token);
  }
  fs::remove(fallback / ("orvale-" + name + ".lock"));
}

TEST_F(KernelTest, RunningWithoutALockIsSaidOnce) {
  // A directory in the lock file's place makes opening it fail for the superuser too.
  fs::create_directory(dir_ / "orvale-blocked.lock");  // no lock file can be made
  ::testing::internal::CaptureStderr();
  // A token of zero or more comes back although nothing is locked, so callers carry on as usual.
  // That differs from -1, which means another holder.
  int first = internal::hold_lock("blocked");
  int second = internal::hold_lock("blocked-too");
  // A second blocked name, made after the first was reported. The captured text must still hold
  // one line, the one about the first.
  fs::create_directory(dir_ / "orvale-blocked-again.lock");
  int third = internal::hold_lock("blocked-again");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(first, 0) << "the saver still runs";
  EXPECT_EQ(said,
            "orvale: cannot lock " + (dir_ / "orvale-blocked.lock").string() + "; running without locks\n");
  // Tokens handed out without a lock are given back in the same way as real ones.
  for (int token : {first, second, third}) internal::release_lock(token);
}

// The times are points on the backend's clock, not steps to add up: 54,945 and 54,946 together
// would already give two ticks. A tick lasts 1/18.2 s, about 54,945.05 us, so the first falls
// between those two rows. Ten minutes give 600 * 18.2 = 10,920 exactly, and one microsecond less
// still gives 10,919, so the result is cut and not rounded.
TEST(KernelClock, TicksAtEighteenPointTwoAHertz) {
  set_backend(std::make_unique<HeadlessBackend>(std::vector<ScriptAction>{}));
  struct Case {
    std::uint64_t us;
    std::uint32_t ticks;
  } cases[] = {{0, 0},
               {54'945, 0},
               {54'946, 1},
               {1'000'000, 18},
               {10'000'000, 182},
               {599'999'999, 10'919},
               {600'000'000, 10'920}};
  for (const Case& c : cases) {
    backend().wait(c.us);
    EXPECT_EQ(clock_ticks(), c.ticks) << c.us;
  }
  // The backend is global, so it is taken out again before other tests run.
  set_backend(nullptr);
}

TEST(KernelFigures, VersionAndResources) {
  // The major number is in the low byte and the minor number in the next, so version 3.10 reads as
  // 0x0A03 in the low 16 bits.
  EXPECT_EQ(get_version() & 0xFF, 3u);
  EXPECT_EQ(get_version() >> 8 & 0xFF, 10u);
  EXPECT_GT(get_free_space(), 0u);
  // The figures are percentages, so just their range is checked, not a value that depends on the
  // machine.
  for (int kind : {GFSR_SYSTEMRESOURCES, GFSR_GDIRESOURCES, GFSR_USERRESOURCES}) {
    EXPECT_GE(get_free_system_resources(kind), 0);
    EXPECT_LE(get_free_system_resources(kind), 100);
  }
  EXPECT_EQ(path_separator(), '/');
}

// An array and not a pointer, so that sizeof gives the length at compile time; the 1 taken off
// below is the NUL. The handler then has nothing to compute or format inside the signal.
constexpr char fault_line[] = "fault noted\n";
void note_fault(int) { fault_append(fault_line, sizeof fault_line - 1); }
// Notes the fault and then causes another one while the first is still being handled. The second
// must end the program without a second note.
void fault_again(int) {
  note_fault(0);
  ::raise(SIGSEGV);
}

// A backend whose shutdown shows: the fault path must not call it, since
// giving back a window talks to the X server from inside the signal.
class TellingBackend final : public test_support::ClockBackend {
 public:
  // Text on stderr is how a call shows: the death test below wants stderr empty, so a single call
  // makes it fail.
  void shutdown() override { std::fputs("backend shut down\n", stderr); }
};

using KernelFaultTest = KernelTest;

TEST_F(KernelFaultTest, HandlerRunsOnceInTheSignalThenTheProgramEndsWithZero) {
  const fs::path notes = dir_ / "faults.txt";
  // A row names the fault, the handler set for it and the code that causes it. SIGSEGV and SIGBUS
  // both come under Fault::memory.
  struct Case {
    const char* name;
    Fault fault;
    FaultHandler handler;
    void (*raise_it)();
    const char* notes;
  };
  const Case cases[] = {
      {"SIGFPE", Fault::arithmetic, note_fault, [] { ::raise(SIGFPE); }, "fault noted\n"},
      // A real fault, not one the sanitizers would report first.
      {"a write to a read-only page", Fault::memory, note_fault,
       [] {
         // The page can be read but not written, so the store raises a real signal from the
         // processor. volatile keeps the compiler from dropping a write that nobody reads.
         void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(page) = 1;
       },
       "fault noted\n"},
      {"SIGBUS from outside", Fault::memory, note_fault, [] { ::kill(::getpid(), SIGBUS); }, "fault noted\n"},
      {"a fault inside the handler", Fault::memory, fault_again, [] { ::raise(SIGBUS); }, "fault noted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Notes are appended, so what the row before wrote has to go first.
    fs::remove(notes);
    // The block runs in a child process, which keeps the backend, the handler and the crash away
    // from the other tests. If the fault doesn't end the child, abort does, and that is no exit
    // with code 0.
    EXPECT_EXIT(
        {
          set_backend(std::make_unique<TellingBackend>());
          set_fault_file(notes.c_str());
          set_fault_handler(c.fault, c.handler);
          c.raise_it();
          std::abort();
        },
        ::testing::ExitedWithCode(0), "^$");
    // The child is gone but its file remains. Exactly one line proves that the handler ran, and
    // that it ran once.
    EXPECT_EQ(read_text(notes), c.notes);
  }
}

TEST_F(KernelFaultTest, FaultFileFollowsItsNameAndRefusesALink) {
  const fs::path notes = dir_ / "faults.txt";
  set_fault_file(notes.c_str());
  fault_append("one\n", 4);
  // Renamed away meanwhile, as a trace is kept: the next line starts a new file.
  fs::rename(notes, dir_ / "kept.txt");
  // The name has to be opened afresh at this point. A descriptor kept from the first line would
  // still lead to the renamed file, and "two" would end up in kept.txt.
  fault_append("two\n", 4);
  EXPECT_EQ(read_text(dir_ / "kept.txt"), "one\n");
  EXPECT_EQ(read_text(notes), "two\n");
  fs::remove(notes);
  fs::create_symlink(dir_ / "kept.txt", notes);
  // The link stands where the fault file should be; the line is dropped rather than written
  // through it.
  fault_append("three\n", 6);
  EXPECT_EQ(read_text(dir_ / "kept.txt"), "one\n");
  // Null switches the notes off.
  set_fault_file(nullptr);
  fault_append("four\n", 5);  // nowhere to go, and no harm
}

}  // namespace
}  // namespace plat
