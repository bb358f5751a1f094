// ScenarioSources: the scenarios' own source files, as this program was
// compiled from them, so a view can show the code its threads run with each
// thread on its line. The text is embedded at build time from the very files
// the scenarios' library compiles (cmake/EmbedFiles.cmake, run by the build
// whenever one of them changes), so it cannot drift from the code that runs.
//
// Path: the file's path from the source tree's root ("scenarios/uWorkerThread.cpp").
// Text: its bytes, exactly. Both live for the whole program.
//
// A place the compiler recorded (std::source_location::file_name(): the path
// it was given, absolute or relative) names an embedded file when it ends
// with that file's Path. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace uScenarioSources {

struct TEmbeddedFile {
    std::string_view Path;
    std::string_view Text;
};

// Defined in the generated source (ScenarioSources.cpp in the build tree).
extern const TEmbeddedFile kFiles[];
extern const std::size_t kFileCount;

inline std::span<const TEmbeddedFile> Files() noexcept { return {kFiles, kFileCount}; }

// The embedded file the compiler's path names, or nullptr.
inline const TEmbeddedFile* FileOf(std::string_view compilerPath) noexcept {
    for (const TEmbeddedFile& file : Files()) {
        if (compilerPath == file.Path) return &file;
        if (compilerPath.size() > file.Path.size() && compilerPath.ends_with(file.Path) &&
            compilerPath[compilerPath.size() - file.Path.size() - 1] == '/')
            return &file;
    }
    return nullptr;
}

// The file's name without its folders ("uWorkerThread.cpp").
inline std::string_view BaseName(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace uScenarioSources
