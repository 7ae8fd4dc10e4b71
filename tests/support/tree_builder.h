// Folder trees for file-system tests, built in a fresh temporary folder that is removed again.
// Paths given here are host paths (UTF-8, "/"); `engine()` gives the CP932 form that the engine
// uses.
#pragma once
#include <string>
#include <vector>

class TempDir {
 public:
  explicit TempDir(const char* tag = "velmar");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // no trailing "/"
  std::string engine() const;                        // CP932
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

struct TreeFile {
  std::string rel;   // UTF-8, "/" separated; a trailing "/" makes an empty folder
  std::string data;
};

// Writes every file (making its folders) below root and tells the host layer that files changed.
void tree_build(const std::string& root, const std::vector<TreeFile>& files);
void tree_write(const std::string& root, const std::string& rel, const std::string& data);
void tree_remove(const std::string& root, const std::string& rel);

// A data folder below "data/" that shows the indexing rules, with the engine names (CP932) by which
// its indexed files are found and their contents:
//  - "[bg]/01.png" (found as "bg01.png"), "[ev]/x[a]y/01.png" ("eva01.png"), "Sys/Start.VLO",
//    "日本語.png", "noext", "readme.txt" twice (two folders, no duplicate box;
//    the one in "more/" is indexed first), "sub.d/z.png";
//  - never indexed: ".hidden.png", "desktop.ini", "Thumbs.db", ".git/", "debuginfo/", "MDB/",
//    "OldBackUp/", "BACKUP/", "run.bat", "tool.EXE", "a.lnk", "b.log", "c.db".
struct TreeName {
  std::string name;  // engine name
  std::string data;
};
std::vector<TreeFile> tree_rules_files();
std::vector<TreeName> tree_rules_names();    // what must be found
std::vector<TreeName> tree_rules_hidden();   // names that must not be found
// A folder (relative to its own root) with only never-indexed files.
std::vector<TreeFile> tree_skipped_only_files();
// "pic.png" in two folders and "note.txt" in two folders: one duplicate box, for the picture.
std::vector<TreeFile> tree_duplicate_files();
