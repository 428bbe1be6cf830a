// Reading a boss library's file: bounded, regular files only, and complete.
#pragma once

#include <string>
#include <vector>

bool ReadBossFile(const std::string& path, std::vector<char>* bytes, std::string* error);
bool CheckCompleteSharedObject(const std::vector<char>& bytes, std::string* error);
