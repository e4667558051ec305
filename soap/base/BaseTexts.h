// The fixed texts of the basics: aborted calls, time limits and local files. Texts with %s/%d are
// filled with soap::Format.
#pragma once

namespace soap::texts {

inline constexpr char OperationAborted[] = "Operation aborted";
inline constexpr char CallTimeLimit[] = "The call exceeded its time limit of %d s";
inline constexpr char CannotOpenFile[] = "Cannot open file \"%s\". %s";

// Local input files (WSDL documents, jobs): path, limit as text, in bytes.
inline constexpr char LocalFileTooLarge[] = "File \"%s\" is larger than the limit of %s (%s bytes) for local files";

// Local input files: path, what the file is ("a FIFO", "a directory", ...).
inline constexpr char NotARegularFile[] = "File \"%s\" is %s, not a regular file; only a regular file is read";

} // namespace soap::texts
