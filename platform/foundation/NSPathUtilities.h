// The user's standard folders.
#pragma once

#include <string>
#include <vector>

enum NSSearchPathDirectory : unsigned long { NSDocumentDirectory = 9 };
enum NSSearchPathDomainMask : unsigned long { NSUserDomainMask = 1 };

// The documents directory is $XDG_DOCUMENTS_DIR (the environment, else the user's user-dirs.dirs), else
// ~/Documents when it exists, else the home directory. Without expandTilde a path inside the home directory is
// given as "~/...". Other directories and domains give an empty list.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask, bool expandTilde);

// "~" and "~/x" become the home directory and a path inside it; other texts are returned as they are.
std::string NSStringByExpandingTildeInPath(const std::string& path);

// $HOME, else the password database's entry for the current user; empty when neither is known.
std::string NSHomeDirectory();
