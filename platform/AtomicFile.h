// AtomicFile: writing a file whole or not at all. WriteFileAtomically writes
// `data` to a temporary file beside `path` (same folder, so the same file
// system), flushes it to disk and renames it over `path`: a reader, or a
// crash, sees either the old file or the whole new one, never half of it.
// On any failure the temporary file is removed, `path` is left as it was, and
// EOSError is raised with the system's error. The file is made readable by
// others (0644), as a saved document usually is. `path` is a file name in the
// local encoding.
#pragma once

#include <string>

namespace Platform {

void WriteFileAtomically(const std::string& path, const std::string& data);

}  // namespace Platform
