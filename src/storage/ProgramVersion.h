#pragma once
// The version of this program. A file records the version of the program that last opened
// it; a program refuses files of a newer major.minor.

namespace kv {

constexpr int kProgramVersionMajor = 2;
constexpr int kProgramVersionMinor = 5;
constexpr int kProgramVersionRevision = 17;

} // namespace kv
