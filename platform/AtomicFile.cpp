#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Exceptions.h"

namespace Platform {

namespace {

// Closes the file and removes it on every way out but a successful rename.
class TTemporaryFile {
public:
    explicit TTemporaryFile(std::string pathTemplate) : FPath(std::move(pathTemplate)) {
        FFd = ::mkstemp(FPath.data());
        if (FFd < 0) throw EOSError(errno);
    }
    ~TTemporaryFile() {
        if (FFd >= 0) ::close(FFd);
        if (!FRenamed) ::unlink(FPath.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    void Write(const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(FFd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EOSError(errno);
            done += static_cast<std::size_t>(n);
        }
    }

    void RenameTo(const std::string& path) {
        // Readable by others as a file saved by a program usually is (mkstemp makes it private).
        if (::fchmod(FFd, 0644) != 0 || ::fsync(FFd) != 0) throw EOSError(errno);
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) != 0) throw EOSError(errno);
        if (::rename(FPath.c_str(), path.c_str()) != 0) throw EOSError(errno);
        FRenamed = true;
    }

private:
    std::string FPath;
    int FFd = -1;
    bool FRenamed = false;
};

}  // namespace

void WriteFileAtomically(const std::string& path, const std::string& data) {
    TTemporaryFile file(path + ".tmp-XXXXXX");
    file.Write(data);
    file.RenameTo(path);
}

}  // namespace Platform
