/*
 * Checks the folder scan and the copy into a playlist folder against real files below a fresh
 * temporary directory. The scan tests compare names, joined paths and error texts. The copy tests
 * go through a fixture that keeps sources in src and hands the data folder to the code under test,
 * then list and read the disk to see what is there. That folder is not made in advance, so a test
 * can also show that a refused call created nothing. Failure tests look at the leftovers as well
 * as the error text.
 */
#include "app/local_files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Owns a directory for as long as the object lives. Copying is deleted because two owners of one
// path would both remove the same tree.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    // The random number keeps test processes that run at the same time from working in one
    // directory.
    path_ = fs::temp_directory_path() / ("pavix-files-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  // remove_all deletes a symbolic link itself, not what it points to, so the links made by the
  // tests are removed without following them.
  ~TempDir() { fs::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// line can already read the file. An existing file is replaced. Inside this namespace the name
// hides the system call, which is why that one is written with a leading "::" below.
void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text, so a
// match with non-empty content also shows that the file exists.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Keeps the order of the entries, so comparing the names checks the sorting too.
std::vector<std::string> names_of(const std::vector<app::AudioFileEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// Sorted because directory iteration has no defined order. A missing folder throws, so an empty
// list means that the folder exists and holds nothing.
std::vector<std::string> dir_listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().native());
  std::sort(out.begin(), out.end());
  return out;
}

// ---- folder scan ----

TEST(ReadAudioFilesInDir, KeepsMediaFilesSortedByBytes) {
  TempDir dir;
  const auto& d = dir.path();
  // The names probe the extension rule: letter case is ignored, only the last extension counts,
  // and a name that is just ".mp3" or "mp3" has none. Names with bytes that are not valid UTF-8
  // are left out, even when the extension itself is readable.
  for (const char* name : {"B.mp3", "a.MP3", "10.flac", "2.ogg", "notes.txt", ".mp3", "mp3", "mix.tar.mp3",
                           ".hidden.ogg", "song.", "clip.M\xE2\x84\xAAV", "x.\xC3\xA4mp3", "bad\xFF.mp3",
                           "ext.mp\xFF", "all.WEBM", "z.aiff"}) {
    write(d / name, "x");
  }
  // A folder with a media name must not be listed, and inner.mp3 shows that the scan does not go
  // down into subfolders.
  fs::create_directory(d / "live.mp3");
  fs::create_directory(d / "sub");
  write(d / "sub/inner.mp3", "x");
  // Links are judged by their target: the one to a regular file is kept under its own name, while
  // the dangling one and the one to a folder are dropped.
  fs::create_symlink(d / "B.mp3", d / "x.mp3");
  fs::create_symlink(d / "gone.mp3", d / "broken.mp3");
  fs::create_symlink(d / "sub", d / "dirlink.mp3");

  const auto result = app::read_audio_files_in_dir(d.native());
  ASSERT_TRUE(result.ok()) << result.error();
  // Upper case sorts before lower case; "10" before "2"; the Kelvin sign
  // lower-cases to "k", so "M\u212AV" is "mkv".
  EXPECT_EQ(names_of(result.value()),
            (std::vector<std::string>{".hidden.ogg", "10.flac", "2.ogg", "B.mp3", "a.MP3", "all.WEBM",
                                      "clip.M\xE2\x84\xAAV", "mix.tar.mp3", "x.mp3", "z.aiff"}));
  for (const auto& entry : result.value()) EXPECT_EQ(entry.path, d.native() + "/" + entry.name);
}

TEST(ReadAudioFilesInDir, JoinsTheFolderTextAsGiven) {
  TempDir dir;
  write(dir.path() / "a.mp3", "x");
  struct Case {
    std::string dir;
    std::string path;
  };
  const std::string d = dir.path().native();
  // A slash is added only when the text does not end in one, and nothing is normalised: "/./"
  // stays in the path, and a double slash stays double.
  const Case cases[] = {{d, d + "/a.mp3"}, {d + "/", d + "/a.mp3"}, {d + "/./", d + "/./a.mp3"},
                        {d + "//", d + "//a.mp3"}};
  for (const auto& c : cases) {
    const auto result = app::read_audio_files_in_dir(c.dir);
    ASSERT_TRUE(result.ok()) << c.dir;
    ASSERT_EQ(result.value().size(), 1U);
    EXPECT_EQ(result.value()[0].path, c.path);
  }
  // The link lies in the folder it points to, so the scan through it also meets "link" itself,
  // which must not be listed.
  fs::create_symlink(dir.path(), dir.path() / "link");
  const auto through_link = app::read_audio_files_in_dir(d + "/link");
  ASSERT_TRUE(through_link.ok());
  EXPECT_EQ(names_of(through_link.value()), std::vector<std::string>{"a.mp3"});
}

TEST(ReadAudioFilesInDir, RefusesWhatIsNotAFolder) {
  TempDir dir;
  write(dir.path() / "file.mp3", "x");
  fs::create_directory(dir.path() / "empty");
  const std::string d = dir.path().native();
  // The last path holds a NUL byte. Read as a C string it would end after the existing folder and
  // succeed, so the whole text has to be looked at.
  for (const std::string& path : {d + "/file.mp3", d + "/missing", std::string(), d + "/file.mp3/",
                                  d + std::string(1, '\0') + "/x"}) {
    const auto result = app::read_audio_files_in_dir(path);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error(), "Not a directory");
  }
  // An empty folder is a success with no entries, and its JSON is an empty array, not null.
  const auto empty = app::read_audio_files_in_dir(d + "/empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(app::to_json(empty.value()).dump(), "[]");
}

TEST(ReadAudioFilesInDir, JsonHoldsNameThenPath) {
  const std::vector<app::AudioFileEntry> entries = {{"a.mp3", "/m/a.mp3"}, {"b.ogg", "/m/b.ogg"}};
  // Compares the dumped text, so the order of keys and entries counts as well as the values.
  EXPECT_EQ(app::to_json(entries).dump(),
            R"([{"name":"a.mp3","path":"/m/a.mp3"},{"name":"b.ogg","path":"/m/b.ogg"}])");
}

// ---- copy into playlist folder ----

class CopyTest : public ::testing::Test {
 protected:
  fs::path data() const { return tmp_.path() / "data"; }
  fs::path folder(const std::string& id = "pl1") const { return data() / "playlists" / id; }
  fs::path src(const std::string& name) const { return tmp_.path() / "src" / name; }
  // Makes only src. The data folder is left to the code under test, which
  // RefusesIdsThatAreNotOneFolderName relies on.
  void SetUp() override { fs::create_directories(tmp_.path() / "src"); }

  shell::Result<std::vector<app::CopyResult>> copy(const std::vector<std::string>& files,
                                                   const std::string& id = "pl1") const {
    // The data folder is passed as a Result because the function also accepts a failed lookup of
    // it; ReportsFailuresWithTheirTexts passes such a failure.
    return app::copy_files_to_playlist_dir(shell::Result<fs::path>(data()), id, files);
  }

  // googletest builds a new fixture object for each test, so no test sees the files of another.
  TempDir tmp_;
};

TEST_F(CopyTest, NumbersRepeatedNamesAndKeepsInputOrder) {
  write(src("song.mp3"), "song");
  write(src("other.ogg"), "other");
  const std::string s = src("song.mp3").native();
  // The same source appears twice in one call, so its second copy must be numbered against the
  // first: song.mp3, then song_1.mp3. The later call finds both on disk and takes song_2.mp3.
  const auto first = copy({s, src("other.ogg").native(), s});
  ASSERT_TRUE(first.ok()) << first.error();
  const auto second = copy({s});
  ASSERT_TRUE(second.ok()) << second.error();

  ASSERT_EQ(first.value().size(), 3U);
  EXPECT_EQ(first.value()[0].dest_path, (folder() / "song.mp3").native());
  EXPECT_EQ(first.value()[1].dest_path, (folder() / "other.ogg").native());
  EXPECT_EQ(first.value()[2].dest_path, (folder() / "song_1.mp3").native());
  EXPECT_EQ(second.value()[0].dest_path, (folder() / "song_2.mp3").native());
  for (const auto& r : first.value()) EXPECT_EQ(read(r.dest_path), read(r.src_path));
  EXPECT_EQ(first.value()[1].src_path, src("other.ogg").native());

  EXPECT_EQ(app::to_json(second.value()).dump(),
            R"([{"destPath":")" + (folder() / "song_2.mp3").native() + R"(","srcPath":")" + s + R"("}])");
}

TEST_F(CopyTest, TakesTheFirstFreeNameAndNeverOverwrites) {
  struct Case {
    std::string source;
    std::vector<std::string> present;
    std::string expected;
  };
  // The number goes before the last extension and counting starts at 1, so a gap is filled: with
  // song.mp3 and song_2.mp3 present the copy is song_1.mp3. A leading dot does not start an
  // extension, and "song." loses its bare dot once numbered. With a.mp3 and a_1 to a_9 present,
  // the next name is a_10.mp3.
  const Case cases[] = {
      {"song.mp3", {"song.mp3", "song_2.mp3"}, "song_1.mp3"},
      {"song.mp3", {"song_1.mp3"}, "song.mp3"},
      {"README", {"README"}, "README_1"},
      {"song.", {"song."}, "song_1"},
      {".hidden", {".hidden"}, ".hidden_1"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar_1.gz"},
      {"Song.MP3", {"Song.MP3"}, "Song_1.MP3"},
      {"a.mp3", {"a.mp3", "a_1.mp3", "a_2.mp3", "a_3.mp3", "a_4.mp3", "a_5.mp3", "a_6.mp3", "a_7.mp3", "a_8.mp3",
                 "a_9.mp3"},
       "a_10.mp3"},
  };
  int round = 0;
  for (const auto& c : cases) {
    // A folder of its own for each case, so the copies of one do not use up names in the next.
    const std::string id = "case" + std::to_string(round++);
    fs::create_directories(folder(id));
    for (const auto& name : c.present) write(folder(id) / name, "old");
    write(src(c.source), "new");
    const auto result = copy({src(c.source).native()}, id);
    ASSERT_TRUE(result.ok()) << c.source << ": " << result.error();
    EXPECT_EQ(result.value()[0].dest_path, (folder(id) / c.expected).native()) << c.source;
    // The files that were there must keep their old content, which a check of the returned path
    // alone would not show.
    for (const auto& name : c.present) EXPECT_EQ(read(folder(id) / name), "old") << name;
    EXPECT_EQ(read(folder(id) / c.expected), "new");
  }
}

TEST_F(CopyTest, ConcurrentCallsNeverShareADestination) {
  const std::string payload(200000, 'p');
  write(src("song.mp3"), payload);
  constexpr int kCalls = 8;
  // The slots start as failures, so one that no thread filled fails the test. Each thread assigns
  // only its own element, so no lock is needed.
  std::vector<shell::Result<std::vector<app::CopyResult>>> results(kCalls, shell::fail("not run"));
  {
    // A jthread joins when destroyed, so the block ends only after the calls have finished and the
    // results can be read without a race.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kCalls; ++i) {
      threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = copy({src("song.mp3").native()}); });
    }
  }
  std::set<std::string> destinations;
  for (const auto& result : results) {
    ASSERT_TRUE(result.ok()) << result.error();
    destinations.insert(result.value()[0].dest_path);
  }
  // The set drops duplicates, so eight entries mean eight different destinations.
  EXPECT_EQ(destinations.size(), static_cast<std::size_t>(kCalls));
  for (const auto& dest : destinations) EXPECT_EQ(read(dest), payload) << dest;
}

TEST_F(CopyTest, NeverWritesThroughALinkAtTheDestination) {
  write(src("song.mp3"), "new");
  fs::create_directories(folder());
  const fs::path outside = tmp_.path() / "outside.mp3";
  fs::create_symlink(outside, folder() / "song.mp3");  // dangling
  const auto result = copy({src("song.mp3").native()});
  ASSERT_TRUE(result.ok()) << result.error();
  // A check that follows links would see the dangling one as a free name. The link itself has to
  // count as taken, which moves the copy on to song_1.mp3.
  EXPECT_EQ(result.value()[0].dest_path, (folder() / "song_1.mp3").native());
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(CopyTest, RefusesIdsThatAreNotOneFolderName) {
  write(src("a.mp3"), "x");
  // The last id is given its length of 3 because a literal alone would end at the NUL byte.
  // Backslashes and drive prefixes are refused too, although this platform allows them in names.
  for (const std::string& id : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                std::string("a/b"), std::string("a\\b"), std::string("C:x"), std::string("/abs"),
                                std::string("a\0b", 3)}) {
    const auto result = copy({src("a.mp3").native()}, id);
    ASSERT_FALSE(result.ok()) << id;
    EXPECT_EQ(result.error(), "Invalid playlist id");
  }
  // The id is checked before a folder is made: neither the data folder nor anything outside it
  // appears.
  EXPECT_FALSE(fs::exists(data()));
  EXPECT_EQ(dir_listing(tmp_.path()), std::vector<std::string>{"src"});
  // Dots and other characters inside one name are fine.
  EXPECT_TRUE(copy({}, "...").ok());
  EXPECT_TRUE(copy({}, "a b.c").ok());
}

TEST_F(CopyTest, ReportsFailuresWithTheirTexts) {
  write(src("a.mp3"), "x");
  // Besides the folder, a named pipe is made as a source. Opening one for reading normally waits
  // for a writer, so a copy that did not look at the file type could hang here.
  fs::create_directories(src("folder"));
  ::mkfifo(src("pipe.mp3").c_str(), 0600);
  struct Case {
    std::vector<std::string> files;
    std::string error;
  };
  // Several cases put this valid file before the bad one, so the cleanup check also covers a call
  // whose first file was fine.
  const std::string a = src("a.mp3").native();
  const Case cases[] = {
      {{a, ""}, "No filename: "},
      {{"/"}, "No filename: /"},
      {{"."}, "No filename: ."},
      {{a, src("x/..").native()}, "No filename: " + src("x/..").native()},
      {{a, src("missing.mp3").native()}, "No such file or directory"},
      {{src("folder").native()}, "Is a directory"},
      {{src("pipe.mp3").native()}, "the source is not a regular file"},
  };
  int round = 0;
  for (const auto& c : cases) {
    const std::string id = "f" + std::to_string(round++);
    const auto result = copy(c.files, id);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // Nothing of a failed call is left: neither the copies made before the
    // failure nor a half-made one.
    EXPECT_EQ(dir_listing(folder(id)), std::vector<std::string>()) << c.error;
  }

  // A failed lookup of the data folder is passed on with a prefix that names the step.
  const auto no_dir = app::copy_files_to_playlist_dir(shell::fail("no home folder"), "pl1", {a});
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), "app_data_dir: no home folder");

  const fs::path file_as_data = tmp_.path() / "plain-file";
  write(file_as_data, "a file where the data folder should be");
  const auto blocked = app::copy_files_to_playlist_dir(shell::Result<fs::path>(file_as_data), "pl1", {a});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Not a directory");
}

TEST_F(CopyTest, EmptyListCreatesTheFolder) {
  const auto result = copy({});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.value().empty());
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(app::to_json(result.value()).dump(), "[]");
}

TEST_F(CopyTest, SourceNamesAreTakenFromTheLastComponent) {
  write(src("a.mp3"), "x");
  const std::string a = src("a.mp3").native();
  // The first source is enough to fail the call, although its last component without the slash is
  // a usable name.
  const auto result = copy({a + "/", src("./a.mp3").native(), a + "/."});
  // "a.mp3/" names a folder to the system: the copy fails rather than guessing.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Not a directory");

  const auto plain = copy({src("./a.mp3").native()}, "dots");
  ASSERT_TRUE(plain.ok());
  // The destination uses only the last component, while src_path repeats the source text as given,
  // "./" included.
  EXPECT_EQ(plain.value()[0].dest_path, (folder("dots") / "a.mp3").native());
  EXPECT_EQ(plain.value()[0].src_path, src("./a.mp3").native());
}

TEST_F(CopyTest, DestinationTextIsMadeValidUtf8) {
  // The byte FF is never valid UTF-8. The folder on disk keeps it, while the returned text has
  // U+FFFD, the bytes EF BF BD, in its place.
  const fs::path odd = tmp_.path() / "data\xFF";
  write(src("a.mp3"), "x");
  const auto result = app::copy_files_to_playlist_dir(shell::Result<fs::path>(odd), "pl1", {src("a.mp3").native()});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value()[0].dest_path, tmp_.path().native() + "/data\xEF\xBF\xBD/playlists/pl1/a.mp3");
  EXPECT_TRUE(fs::exists(odd / "playlists/pl1/a.mp3"));
  // By default the JSON library throws when it dumps text that is not valid UTF-8, so the repaired
  // path is what lets this pass.
  EXPECT_NO_THROW((void)app::to_json(result.value()).dump());
}

// A disk that fills up while a call copies: the call answers the system's
// error and leaves none of its copies; what earlier calls copied stays.
TEST_F(CopyTest, AFullDiskLeavesNothingOfTheCall) {
  // The sizes fit both cases. On 5 MiB one file of 3 MiB fits but two need 6 MiB; under a 2 MiB
  // file limit the 1 MiB file passes and the 3 MiB one is cut off.
  write(src("one.mp3"), std::string(1 << 20, '1'));
  write(src("three.mp3"), std::string(3 << 20, '3'));
  write(src("three-b.mp3"), std::string(3 << 20, 'b'));
  write(src("small.mp3"), "earlier");

  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::string error;
    // Runs the call against the full disk; the result, or why it could not run.
    std::function<shell::Result<std::vector<app::CopyResult>>(const std::vector<std::string>&)> run;
  };
  const fs::path small_disk = tmp_.path() / "small-disk";
  fs::create_directories(small_disk);
  const auto data_on = [](const fs::path& dir) { return shell::Result<fs::path>(dir); };
  const Case cases[] = {
      // Two 3 MB files onto a file system with 5 MB: the second runs out of space.
      {"tmpfs",
       {src("three.mp3").native(), src("three-b.mp3").native()},
       "No space left on device",
       [&](const std::vector<std::string>& files) -> shell::Result<std::vector<app::CopyResult>> {
         // Mounting needs privileges that a test run may lack. The loop below matches this exact
         // error text to skip the case, so the two must stay the same.
         if (::mount("tmpfs", small_disk.c_str(), "tmpfs", 0, "size=5m") != 0) {
           return shell::fail("cannot mount a tmpfs here");
         }
         // An earlier call's copy on the same disk.
         const auto earlier = app::copy_files_to_playlist_dir(data_on(small_disk), "pl1", {src("small.mp3").native()});
         auto result = app::copy_files_to_playlist_dir(data_on(small_disk), "pl1", files);
         // Listed before the unmount, after which the path shows the empty folder beneath. The
         // checks do not end the function, so the unmount still runs when one fails.
         const auto listing = dir_listing(small_disk / "playlists/pl1");
         EXPECT_TRUE(earlier.ok());
         EXPECT_EQ(listing, std::vector<std::string>{"small.mp3"});
         ::umount2(small_disk.c_str(), MNT_DETACH);
         return result;
       }},
      // A writer that may not make files over 2 MB (as a full disk, it
      // refuses bytes part-way): the second file fails after the first is made.
      {"file size limit",
       {src("one.mp3").native(), src("three.mp3").native()},
       "File too large",
       [&](const std::vector<std::string>& files) -> shell::Result<std::vector<app::CopyResult>> {
         EXPECT_TRUE(copy({src("small.mp3").native()}).ok());
         int answer[2];
         if (::pipe(answer) != 0) return shell::fail("no pipe");
         // The limit is set in a child process because it holds for the whole process and an
         // unprivileged one cannot raise its hard limit again.
         const pid_t child = ::fork();
         if (child == 0) {
           ::signal(SIGXFSZ, SIG_IGN);
           // With SIGXFSZ ignored, a write beyond 2 MiB returns an error instead of killing the
           // child. The child leaves through _exit, so no destructor runs in it and the parent's
           // temporary directory stays.
           const rlimit limit{2 << 20, 2 << 20};
           ::setrlimit(RLIMIT_FSIZE, &limit);
           const auto result = copy(files);
           const std::string text = result.ok() ? "ok" : result.error();
           (void)!::write(answer[1], text.data(), text.size());
           ::_exit(0);
         }
         ::close(answer[1]);
         std::string text;
         char buffer[256];
         // read returns 0 only when no write end is open any more, so the parent had to close its
         // own copy first or this loop would not end.
         for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
         ::close(answer[0]);
         ::waitpid(child, nullptr, 0);
         EXPECT_EQ(dir_listing(folder()), std::vector<std::string>{"small.mp3"});
         // An unexpected success is returned as one, so the check in the loop below fails for this
         // case.
         if (text == "ok") return std::vector<app::CopyResult>{};
         return shell::fail(text);
       }},
  };
  for (const auto& c : cases) {
    const auto result = c.run(c.files);
    if (!result.ok() && result.error() == "cannot mount a tmpfs here") {
      std::cout << "skipped the " << c.name << " case: " << result.error() << "\n";
      continue;
    }
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

}  // namespace
