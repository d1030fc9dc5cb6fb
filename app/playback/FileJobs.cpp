/*
 * Builds an output under a hidden temporary name in the target's folder, then syncs it and renames
 * it over the target, so the target name does not show a half-written file. The order is Create(),
 * Write() as often as needed, then Commit(); unless Commit() succeeds, the destructor deletes the
 * temporary file. CopyFileStaged() drives this sequence and reports failures as errno numbers.
 */
#include "FileJobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

StagedFile::StagedFile(const QString& target) : target_(target) {}

StagedFile::~StagedFile() {
    Close();
    if (!committed_ && !temporary_.isEmpty())
        ::unlink(QFile::encodeName(temporary_).constData());
}

bool StagedFile::Create() {
    const QFileInfo target(target_);
    const QByteArray name = QFile::encodeName(target_);
    // A rename needs write permission on the folder, not on the file it replaces, so a
    // write-protected target has to be refused here.
    if (target.exists() && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0) {
        error_ = EACCES;
        return false;
    }
    QByteArray pattern = QFile::encodeName(
        target.dir().filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX")));
    // mkstemp() replaces the X's in place, so pattern then holds the real name, such as
    // ".song.wav.a1B2c3" for song.wav.
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    temporary_ = QFile::decodeName(pattern);
    // mkstemp gives 0600; the result gets the permissions any new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    return true;
}

bool StagedFile::Write(const void* bytes, std::size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // write() may take only a part: if 600 of 1000 bytes go out, the next round sends the
        // other 400. A call interrupted by a signal is repeated.
        const ssize_t written = ::write(fd_, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error_ = written < 0 ? errno : ENOSPC;
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void StagedFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool StagedFile::Commit() {
    // The sync comes before the rename so that the target name does not point to data still
    // missing on disk. EINVAL means the file does not support syncing and is no failure. After an
    // earlier Close() the sync is skipped.
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) {
        error_ = errno;
        return false;
    }
    Close();
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    return true;
}

bool SameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int CopyFileStaged(const QString& source, const QString& destination,
                   const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress) {
    if (SameFile(source, destination))
        return EEXIST;
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat info {};
    ::fstat(in, &info);
    const auto total = static_cast<double>(info.st_size);
    StagedFile out(destination);
    int result = 0;
    if (!out.Create()) {
        result = out.Error();
    } else {
        std::vector<char> chunk(1 << 20);
        double copied = 0;
        for (;;) {
            // Looked at before each read of up to 1 MiB. The partial copy is removed when `out` is
            // destroyed.
            if (cancel.load()) {
                result = ECANCELED;
                break;
            }
            const ssize_t got = ::read(in, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result = errno;
                break;
            }
            if (got == 0)
                break;
            if (!out.Write(chunk.data(), static_cast<std::size_t>(got))) {
                result = out.Error();
                break;
            }
            copied += static_cast<double>(got);
            // For a 3 MiB file the first full chunk gives 33 and the second 67.
            progress = total > 0 ? static_cast<int>(std::nearbyint(copied / total * 100.0)) : 100;
        }
        if (result == 0 && !out.Commit())
            result = out.Error();
    }
    ::close(in);
    if (result == 0)
        progress = 100;
    return result;
}
