/*
 * Builds folder trees on the real disk for tests and supplies fixed sets of files to put in them.
 * A TempDir owns a fresh folder and deletes it when it goes out of scope, while the tree functions
 * write or remove paths below a given root. Their changes end with hostfs_invalidate(), so that
 * the host layer learns that the disk changed.
 */
#include "support/tree_builder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "host/cp932.h"
#include "host/fs.h"

namespace sfs = std::filesystem;

TempDir::TempDir(const char* tag) {
  std::string tmpl = (sfs::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
  // mkdtemp writes the final name over the six X's, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  sfs::remove_all(path_, ec);
  hostfs_invalidate();
}

std::string TempDir::engine() const { return utf8_to_cp932(path_); }

// Leaves the invalidation to its callers, so that a whole tree needs just one.
static void write_one(const std::string& root, const std::string& rel, const std::string& data) {
  sfs::path p = sfs::path(root) / rel;
  if (!rel.empty() && rel.back() == '/') {
    sfs::create_directories(p);
    return;
  }
  sfs::create_directories(p.parent_path());
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + p.string());
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first so that the file is closed even after a short write; it also reports errors
  // from flushing the buffer.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + p.string());
}

void tree_build(const std::string& root, const std::vector<TreeFile>& files) {
  for (const TreeFile& f : files) write_one(root, f.rel, f.data);
  hostfs_invalidate();
}

void tree_write(const std::string& root, const std::string& rel, const std::string& data) {
  write_one(root, rel, data);
  hostfs_invalidate();
}

void tree_remove(const std::string& root, const std::string& rel) {
  std::error_code ec;
  // Takes a file or a whole folder; a path that does not exist is no error.
  sfs::remove_all(sfs::path(root) / rel, ec);
  hostfs_invalidate();
}

std::vector<TreeFile> tree_rules_files() {
  return {
      {"data/[bg]/01.png", "bg 01"},
      {"data/[ev]/x[a]y/01.png", "ev a 01"},
      {"data/Sys/Start.VLO", "start object"},
      {"data/日本語.png", "japanese"},
      {"data/noext", "no extension"},
      {"data/readme.txt", "readme one"},
      {"data/more/readme.txt", "readme two"},
      {"data/sub.d/z.png", "in a dotted folder"},
      {"data/.hidden.png", "hidden"},
      {"data/desktop.ini", "hidden"},
      {"data/Thumbs.db", "hidden"},
      {"data/.git/obj.png", "hidden folder"},
      {"data/debuginfo/dbg.png", "skipped folder"},
      {"data/MDB/mdb.png", "skipped folder"},
      {"data/OldBackUp/old.png", "skipped folder"},
      {"data/BACKUP/bak.png", "skipped folder"},
      {"data/run.bat", "skipped"},
      {"data/tool.EXE", "skipped"},
      {"data/a.lnk", "skipped"},
      {"data/b.log", "skipped"},
      {"data/c.db", "skipped"},
  };
}

// Bracketed parts of folder names are joined before the file name and the rest is dropped:
// "[ev]/x[a]y/01.png" gives "ev" + "a" + "01.png".
std::vector<TreeName> tree_rules_names() {
  return {
      {"bg01.png", "bg 01"},
      {"eva01.png", "ev a 01"},
      {"start.vlo", "start object"},
      {"START.VLO", "start object"},
      {utf8_to_cp932("日本語.png"), "japanese"},
      {utf8_to_cp932("日本語.PNG"), "japanese"},
      {"noext", "no extension"},
      {"readme.txt", "readme two"},  // "more" lists before "readme.txt" and is walked there
      {"z.png", "in a dotted folder"},
  };
}

// "y01.png" and "ev01.png" are wrong joins of "eva01.png": one takes a letter from outside the
// brackets, the other misses the inner folder. "01.png" lacks the prefix altogether.
std::vector<TreeName> tree_rules_hidden() {
  return {{"01.png", ""},     {".hidden.png", ""}, {"desktop.ini", ""}, {"Thumbs.db", ""},
          {"obj.png", ""},    {"dbg.png", ""},     {"mdb.png", ""},     {"old.png", ""},
          {"bak.png", ""},    {"run.bat", ""},     {"tool.exe", ""},    {"a.lnk", ""},
          {"b.log", ""},      {"c.db", ""},        {"y01.png", ""},     {"ev01.png", ""}};
}

std::vector<TreeFile> tree_skipped_only_files() {
  return {{".hidden.png", "h"},     {"run.bat", "b"},       {"Backup/x.png", "x"},
          {"debuginfo/y.png", "y"}, {"empty/", ""},         {"Thumbs.db", "t"}};
}

// Contents differ so that the copy that was picked can be told.
std::vector<TreeFile> tree_duplicate_files() {
  return {{"one/pic.png", "first"},
          {"two/pic.png", "second"},
          {"one/note.txt", "note one"},
          {"two/note.txt", "note two"}};
}
