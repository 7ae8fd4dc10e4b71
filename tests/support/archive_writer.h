// Writes archives of versions 1, 2 and 3 for tests, benchmarks and the packer tool: a 28-byte
// header, the index sorted by key (unsigned; version 3 by the high word, then the low word),
// then the files' bytes in index order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ArcFile {
  std::string name;  // CP932; the key is taken from the lower-cased last component
  std::string data;
};

// The archive's bytes in `out`. False with a message in `err` when the version is unknown,
// two names give one key, or the archive would not stay below 2 GiB.
bool arc_build(int version, const std::vector<ArcFile>& files, std::string& out, std::string* err = nullptr);
// Builds and writes the archive to a host path (UTF-8). False with a message on failure.
bool arc_write(const std::string& host_path, int version, const std::vector<ArcFile>& files,
               std::string* err = nullptr);

