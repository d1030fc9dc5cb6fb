#pragma once

// Installing the MP3 encoder that the user drops on the main window: LAME's library
// "libmp3lame.so.0", dropped as the file itself or inside a zip archive, is copied into the
// program's folder, where the engine looks for it first. A folder the user cannot write to is
// reached through the helper program `Quellcopy` beside the program (arguments: source, target;
// exit code 0 on success).
//
// Nothing is installed unless it is an ELF shared library of this machine's architecture that
// exports LAME's encoding entry points (read from its dynamic symbol table; it is never loaded to
// find out). From an archive only that one entry is read, into memory: no name from inside the
// archive is ever used as a path, and an archive with entries that climb out of it, absolute
// names or links is refused whole.

#include <QByteArray>
#include <QString>

namespace lame_install {

// The name the engine looks for in its folder.
inline constexpr char kLibraryName[] = "libmp3lame.so.0";

enum class Outcome {
    Installed,
    CopyFailed,      // the library could not be written into the program's folder
    NotALameLibrary, // not an ELF shared library of this machine exporting LAME's entry points
    NotAZipArchive,
    ArchiveWithoutLibrary,
    UnsafeArchive, // entries leaving the archive's folder, absolute names or links
    ExtractionFailed,
};

enum class LibraryCheck { Lame, NotElf, OtherMachine, NotSharedLibrary, MissingEntryPoints };

// Judges the bytes of a dropped file as LAME's library for this machine.
LibraryCheck CheckLameLibrary(const QByteArray& bytes);

// Installs the library file `path` into `programFolder`.
Outcome InstallLibraryFile(const QString& path, const QString& programFolder);
// Installs the library held in the zip archive `path` into `programFolder`.
Outcome InstallFromArchive(const QString& path, const QString& programFolder);

// The message the user sees for an outcome.
QString OutcomeMessage(Outcome outcome);

} // namespace lame_install
