/*
 * Reads the process's own figures from /proc at the moment of each call and keeps no state between
 * calls.
 */
#include "ProcessProbe.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace korvane::test {

namespace {

// Entries of a /proc directory, without "." and "..".
int countEntries(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) {
    // A directory that cannot be opened gives -1, which stays distinct from a count of zero.
    return -1;
  }
  int n = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') {
      ++n;
    }
  }
  closedir(dir);
  return n;
}

}  // namespace

uint64_t ProcessProbe::residentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  // The first two fields of statm are total and resident size, counted in pages: 2500 resident
  // pages of 4096 bytes are 10240000 bytes. An unreadable file leaves 0.
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

int ProcessProbe::threads() { return countEntries("/proc/self/task"); }

std::string ProcessProbe::threadNames() {
  std::string names;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) {
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    // A thread may end between the listing and this read; its line then has the id and an empty
    // name.
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names += std::string(entry->d_name) + " " + name + "\n";
  }
  closedir(dir);
  return names;
}

// The count includes the descriptor that opendir itself holds while counting.
int ProcessProbe::descriptors() { return countEntries("/proc/self/fd"); }

}  // namespace korvane::test
