// The files the driver writes by itself (call trace, long-query log) are its own: created 0600,
// never reached through a planted link, never appended to when someone else owns them; and a
// long-query log switched on without a file lands in the user's state folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/settings/PrivateFile.h"
#include "framework/handles/Statement.h"
#include "framework/trace/TraceStream.h"
#include "harness/ConnectionTestSupport.h"
#include "harness/OdbcSandbox.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) { return fs::exists(path) ? test::readFile(path) : std::string(); }

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

struct Writer {
  const char* name;
  // Writes one line to `path` the way the driver does; the text must then be in the file.
  std::function<void(const fs::path& path, const std::string& text)> write;
};

TEST(PrivateFile, TraceAndQueryLogOpenOnlyFilesOfTheirOwn) {
  auto env = std::unique_ptr<Environment>(createEnvironment());
  const Writer writers[] = {
      {"trace",
       [](const fs::path& path, const std::string& text) {
         TraceStream trace;
         if (trace.openFile(path.string())) trace.writeLine(text);
       }},
      {"query log",
       [&](const fs::path& path, const std::string& text) {
         test::TestConnection connection(env.get());
         connection.setQueryLog(0, path.string());
         connection.writeQueryLog(0, text);
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    const fs::path dir = test::makeTempDir("privatefile");

    // A new file: created private to the user and written.
    const fs::path fresh = dir / "fresh.log";
    writer.write(fresh, "first line");
    EXPECT_NE(contentOf(fresh).find("first line"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A file of the user's own that others may read (made with umask 022) becomes the user's alone
    // before the first line reaches it: the lines hold statement texts.
    const fs::path shared = dir / "shared.log";
    writeFile(shared, "earlier\n");
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    writer.write(shared, "appended");
    EXPECT_NE(contentOf(shared).find("earlier\n"), std::string::npos);
    EXPECT_NE(contentOf(shared).find("appended"), std::string::npos);
    ASSERT_EQ(::stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted under the name: neither the link's target nor the link is written through.
    const fs::path target = dir / "victim";
    writeFile(target, "untouched\n");
    const fs::path link = dir / "link.log";
    fs::create_symlink(target, link);
    writer.write(link, "through the link");
    EXPECT_EQ(contentOf(target), "untouched\n");

    // A link to a folder anywhere on the way: whoever controls the link would choose the file.
    const fs::path folder = dir / "folder";
    fs::create_directories(folder / "deeper");
    fs::create_symlink(folder, dir / "dirlink");
    for (const fs::path& through : {dir / "dirlink" / "t.log", dir / "dirlink" / "deeper" / "t.log"}) {
      writer.write(through, "through a folder link");
      EXPECT_FALSE(fs::exists(folder / "t.log")) << through;
      EXPECT_FALSE(fs::exists(folder / "deeper" / "t.log")) << through;
    }

    // A FIFO under the name: opening it would wait for a reader forever; it is skipped at once.
    const fs::path fifo = dir / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writer.write(fifo, "into the pipe");

    // A file someone else owns is left alone (only root can hand a file to another user here).
    if (::geteuid() == 0) {
      const fs::path foreign = dir / "foreign.log";
      writeFile(foreign, "theirs\n");
      ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
      writer.write(foreign, "ours");
      EXPECT_EQ(contentOf(foreign), "theirs\n");
    }
    fs::remove_all(dir);
  }
}

TEST(PrivateFile, FoldersMadeOnTheWayAreReportedAndTakenBack) {
  const fs::path dir = test::makeTempDir("privatefile");
  const fs::path file = dir / "a" / "b" / "t.log";
  MadeOnDisk made;
  const int fd = openPrivateAppendFile(file.string(), true, &made);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(made.folders, (std::vector<std::string>{(dir / "a").string(), (dir / "a" / "b").string()}));
  EXPECT_TRUE(made.file);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "a" / "b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Opened again, nothing is new.
  MadeOnDisk again;
  const int second = openPrivateAppendFile(file.string(), true, &again);
  ASSERT_GE(second, 0);
  ::close(second);
  EXPECT_TRUE(again.folders.empty());
  EXPECT_FALSE(again.file);

  removeMadeOnDisk(file.string(), made);
  EXPECT_FALSE(fs::exists(dir / "a"));

  // Folders are not made through a link either.
  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real", dir / "link");
  MadeOnDisk none;
  EXPECT_LT(openPrivateAppendFile((dir / "link" / "new" / "t.log").string(), true, &none), 0);
  EXPECT_FALSE(fs::exists(dir / "real" / "new"));
  EXPECT_TRUE(none.folders.empty());
  EXPECT_FALSE(makePrivateFolders((dir / "link" / "new").string()));
  EXPECT_FALSE(fs::exists(dir / "real" / "new"));
  fs::remove_all(dir);
}

class StateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeTempDir("statehome");
    const char* saved = std::getenv("XDG_STATE_HOME");
    hadSaved_ = saved != nullptr;
    if (hadSaved_) saved_ = saved;
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  void TearDown() override {
    if (hadSaved_)
      ::setenv("XDG_STATE_HOME", saved_.c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string saved_;
  bool hadSaved_ = false;
};

TEST_F(StateFolder, QueryLogWithoutAFileGoesToTheStateFolder) {
  EXPECT_EQ(defaultQueryLogFile(), (dir_ / "state" / "vantrelo" / "Query.log").string());
  auto env = std::unique_ptr<Environment>(createEnvironment());
  struct Case {
    const char* on;
    bool logged;
  };
  const Case cases[] = {{"yes", true}, {"YES", true}, {"No", false}, {"", false}, {"Y", false}};
  for (const auto& c : cases) {
    test::TestConnection connection(env.get());
    connection.applyQueryLogSettings(c.on, "0", "");
    EXPECT_EQ(connection.isQueryLogOn(), c.logged) << c.on;
  }
  test::TestConnection connection(env.get());
  connection.applyQueryLogSettings("Yes", "0", "");
  ASSERT_EQ(connection.getQueryLogFile(), defaultQueryLogFile());
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "state" / "vantrelo").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The statement's timing: threshold 0 logs every text; a threshold out of reach logs none.
  test::ServerlessStatement statement(&connection);
  statement.startQueryTimer();
  statement.logLongQuery("select 1");
  test::TestConnection slow(env.get());
  slow.applyQueryLogSettings("Yes", "3600000", "");
  test::ServerlessStatement another(&slow);
  another.startQueryTimer();
  another.logLongQuery("select 2");
  const std::string log = contentOf(defaultQueryLogFile());
  EXPECT_NE(log.find("\tselect 1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("select 2"), std::string::npos) << log;
  ASSERT_EQ(::stat(defaultQueryLogFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tarnwell
