#pragma once
// Building blocks of the file jobs (Save As, the conversions): an output that appears under its
// name only once it is complete, the test whether two names are the same file, and the copy.

#include <QString>

#include <atomic>
#include <cstdint>

// A file written under a temporary name in the target's folder and renamed to the target when
// complete. A job that fails or is cancelled leaves nothing: the temporary file goes with the
// object unless committed.
class StagedFile {
  public:
    explicit StagedFile(const QString& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file. False (with Error()) when the folder cannot take it, or when
    // the target exists and is write-protected.
    bool Create();
    // Writes all of `bytes`; false on a short write (a full disk).
    bool Write(const void* bytes, std::size_t size);
    // Closes the temporary file, for a library that writes it by name.
    void Close();
    // Puts the complete file in place of the target.
    bool Commit();

    QString TemporaryPath() const { return temporary_; }
    // The system's error number of the last failure.
    int Error() const { return error_; }

  private:
    QString target_;
    QString temporary_;
    int fd_ = -1;
    bool committed_ = false;
    int error_ = 0;
};

// True when both names reach the same existing file (after links).
bool SameFile(const QString& a, const QString& b);

// The system's text for an error number.
QString SystemErrorText(int error);

// Copies `source` to `destination` through a staged file, in chunks, with `progress` in percent;
// a set `cancel` stops it. Returns 0, else the system's error number (ECANCELED when cancelled).
int CopyFileStaged(const QString& source, const QString& destination,
                   const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress);
