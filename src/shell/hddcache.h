// The archive cache: copies of archives kept in the fast-read folder.
#pragma once

// Keeps the copy of the archive name + ".arc" in the fast-read folder up to date (clear: the
// copy is discarded first).
void hdd_cache_sync(const char* name, const char* fast_folder, bool clear);

