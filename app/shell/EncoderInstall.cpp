/*
 * Checks that a dropped file or zip entry is a LAME library built for this machine and places it
 * in the program's folder. Both public install functions read the bytes into memory and pass them
 * to Install, which runs CheckLameLibrary before PlaceLibrary writes anything. The check parses
 * the ELF tables itself instead of loading the library, so none of the library's code runs.
 * Results travel as an Outcome, which OutcomeMessage turns into the text for the user.
 */
#include "EncoderInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace lame_install {
namespace {

// LAME's library is about 300 kB; anything far larger is not it (and is not read into memory).
constexpr qint64 kLargestLibrary = 64 * 1024 * 1024;
// The helper may ask for a password: give the user time, but do not wait for ever.
constexpr int kHelperTimeoutMs = 5 * 60 * 1000;

// The entry points the engine's MP3 encoder resolves.
const char* const kEntryPoints[] = {"lame_init",
                                    "lame_close",
                                    "lame_set_num_channels",
                                    "lame_set_in_samplerate",
                                    "lame_set_out_samplerate",
                                    "lame_set_brate",
                                    "lame_set_mode",
                                    "lame_set_VBR",
                                    "lame_set_bWriteVbrTag",
                                    "lame_init_params",
                                    "lame_get_brate",
                                    "lame_get_out_samplerate",
                                    "lame_encode_buffer",
                                    "lame_encode_buffer_interleaved",
                                    "lame_encode_flush"};

// This program's own ELF identity: class, byte order and machine.
struct Identity {
    unsigned char elfClass = 0;
    unsigned char byteOrder = 0;
    quint16 machine = 0;
};

std::optional<Identity> IdentityOf(const QByteArray& header) {
    // EI_NIDENT is 16, so 20 bytes are needed: the type at offset 16 and the machine at 18. Both
    // lie at the same place in 32-bit and 64-bit headers, so they can be read before the class is
    // known.
    if (header.size() < EI_NIDENT + 4 || std::memcmp(header.constData(), ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    Identity identity;
    identity.elfClass = static_cast<unsigned char>(header[EI_CLASS]);
    identity.byteOrder = static_cast<unsigned char>(header[EI_DATA]);
    std::memcpy(&identity.machine, header.constData() + EI_NIDENT + 2, sizeof identity.machine);
    return identity;
}

const std::optional<Identity>& OwnIdentity() {
    // Read once, on the first call; a failure is kept as well, and CheckLameLibrary then reports
    // NotElf for every file.
    static const std::optional<Identity> own = [] {
        QFile self(QStringLiteral("/proc/self/exe"));
        return self.open(QIODevice::ReadOnly) ? IdentityOf(self.read(64)) : std::nullopt;
    }();
    return own;
}

bool InBounds(quint64 offset, quint64 length, quint64 size) {
    // Subtracting avoids overflow. With offset 10, length 2^64 - 5 and size 100, the sum would
    // wrap to 5 and pass, while here the length is compared with 90 and fails.
    return offset <= size && length <= size - offset;
}

// The names of the symbols a shared library defines in its dynamic symbol table. The byte order
// and class were checked to be this machine's, so the records can be copied as they are.
template <class Ehdr, class Shdr, class Sym> QSet<QByteArray> DefinedDynamicSymbols(const QByteArray& bytes) {
    // A malformed file yields an empty or partial set, which the caller reports as missing entry
    // points.
    QSet<QByteArray> names;
    const auto size = static_cast<quint64>(bytes.size());
    const char* data = bytes.constData();
    Ehdr header;
    if (size < sizeof header)
        return names;
    std::memcpy(&header, data, sizeof header);
    // This proves that the whole section table lies inside the file. The lambda below relies on it
    // and checks nothing itself, so its index must stay below e_shnum.
    if (header.e_shentsize != sizeof(Shdr) ||
        !InBounds(header.e_shoff, quint64(header.e_shnum) * sizeof(Shdr), size))
        return names;
    const auto section = [&](unsigned index) {
        Shdr entry;
        std::memcpy(&entry, data + header.e_shoff + quint64(index) * sizeof(Shdr), sizeof entry);
        return entry;
    };
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Sym) ||
            symbols.sh_link >= header.e_shnum)
            continue;
        // For a symbol table, sh_link is the index of the string table that holds its names.
        const Shdr strings = section(symbols.sh_link);
        if (!InBounds(symbols.sh_offset, symbols.sh_size, size) ||
            !InBounds(strings.sh_offset, strings.sh_size, size))
            continue;
        const char* text = data + strings.sh_offset;
        // A partial record at the end is ignored: with 24-byte records and a size of 50, those at
        // 0 and 24 are read, and 48 is not, because 72 exceeds 50.
        for (quint64 at = 0; at + sizeof(Sym) <= symbols.sh_size; at += sizeof(Sym)) {
            Sym symbol;
            std::memcpy(&symbol, data + symbols.sh_offset + at, sizeof symbol);
            // Undefined symbols are imports. A program that merely calls lame_init lists the name
            // too, but doesn't provide it.
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size)
                continue;
            // The name may run only to the end of its string table, so a missing terminator can't
            // lead the read past it.
            const auto room = static_cast<size_t>(strings.sh_size - symbol.st_name);
            const char* name = text + symbol.st_name;
            names.insert(QByteArray(name, static_cast<qsizetype>(qstrnlen(name, room))));
        }
    }
    return names;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an existing library as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Writes the checked library as `folder`/libmp3lame.so.0; where this user may not write, through
// the helper Quellcopy beside the program, which copies a staged file with the rights it needs.
bool PlaceLibrary(const QByteArray& library, const QString& folder) {
    const QString target = QDir(folder).filePath(QLatin1String(kLibraryName));
    if (WriteFile(target, library))
        return true;
    // The folder is deleted when this function returns, so the helper has to be waited for; it
    // would otherwise lose its source file.
    QTemporaryDir staging;
    const QString staged = staging.filePath(QLatin1String(kLibraryName));
    // The staged file is written from the bytes already checked in memory, not copied from the
    // file the user dropped.
    if (!staging.isValid() || !WriteFile(staged, library))
        return false;
    QProcess helper;
    helper.setProgram(QDir(folder).filePath(QStringLiteral("Quellcopy")));
    // The paths are passed as separate arguments without a shell, so spaces in them need no
    // quoting.
    helper.setArguments({staged, target});
    helper.start();
    // Failure to start, a timeout, a crash and a nonzero exit code all count as a failed copy. The
    // caller is blocked while the helper runs.
    return helper.waitForStarted() && helper.waitForFinished(kHelperTimeoutMs) &&
           helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}

Outcome Install(const QByteArray& library, const QString& folder) {
    // The precise LibraryCheck reason is dropped here; each failure becomes NotALameLibrary.
    if (CheckLameLibrary(library) != LibraryCheck::Lame)
        return Outcome::NotALameLibrary;
    return PlaceLibrary(library, folder) ? Outcome::Installed : Outcome::CopyFailed;
}

struct ZipCloser {
    // The archive is only read, so it is released without writing anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// A name that would leave the extraction folder if it were used as a path.
bool UnsafeName(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() > 1 && name[1] == QLatin1Char(':')))
        return true;
    // Only a whole ".." part counts: "a/../b" is refused, "a..b" is not. Both kinds of slash
    // separate parts, since archives made on Windows may hold backslashes.
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return parts.contains(QStringLiteral(".."));
}

bool IsLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // For entries made on Unix the upper 16 bits hold the file mode. For example 0xA1FF0000 shifts
    // to 0xA1FF, and masking with S_IFMT leaves 0xA000, which is S_IFLNK.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

QString BaseName(const QString& name) {
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // Without a slash both searches give -1, so the whole name is returned. A folder entry such as
    // "lib/" gives an empty name, which matches no library.
    return name.mid(slash + 1);
}

} // namespace

LibraryCheck CheckLameLibrary(const QByteArray& bytes) {
    const std::optional<Identity> identity = IdentityOf(bytes);
    const std::optional<Identity>& own = OwnIdentity();
    if (!identity || !own)
        return LibraryCheck::NotElf;
    // This has to precede the symbol check, which copies records in this machine's own layout and
    // byte order.
    if (identity->elfClass != own->elfClass || identity->byteOrder != own->byteOrder ||
        identity->machine != own->machine)
        return LibraryCheck::OtherMachine;
    quint16 type = 0;
    std::memcpy(&type, bytes.constData() + EI_NIDENT, sizeof type);
    // Position-independent programs are ET_DYN too, so this only narrows the choice; the symbol
    // names decide.
    if (type != ET_DYN)
        return LibraryCheck::NotSharedLibrary;
    const QSet<QByteArray> defined = identity->elfClass == ELFCLASS64
                                         ? DefinedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(bytes)
                                         : DefinedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(bytes);
    // One missing name is enough to refuse the library; additional symbols don't matter.
    for (const char* entry : kEntryPoints)
        if (!defined.contains(QByteArray(entry)))
            return LibraryCheck::MissingEntryPoints;
    return LibraryCheck::Lame;
}

Outcome InstallLibraryFile(const QString& path, const QString& programFolder) {
    QFile file(path);
    // The size is tested before readAll so that a huge file is never loaded. A file that can't be
    // opened gets the same outcome.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestLibrary)
        return Outcome::NotALameLibrary;
    return Install(file.readAll(), programFolder);
}

Outcome InstallFromArchive(const QString& path, const QString& programFolder) {
    int error = 0;
    const std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        return Outcome::NotAZipArchive;

    std::optional<zip_uint64_t> chosen;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // The loop doesn't stop at a match, because one unsafe name or link anywhere refuses the whole
    // archive. If "libmp3lame.so.0.0.0" is entry 0 and "libmp3lame.so.0" entry 1, the choice moves
    // from 0 to 1; in the reverse order the exact name stays chosen.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            return Outcome::NotAZipArchive;
        const QString name = QString::fromUtf8(raw);
        if (UnsafeName(name) || IsLink(archive.get(), zip_uint64_t(i)))
            return Outcome::UnsafeArchive;
        const QString base = BaseName(name);
        // The exact name wins over a versioned file name ("libmp3lame.so.0.0.0").
        if (base.compare(QLatin1String(kLibraryName), Qt::CaseInsensitive) == 0 ||
            (!chosen && base.startsWith(QLatin1String(kLibraryName), Qt::CaseInsensitive)))
            chosen = zip_uint64_t(i);
    }
    if (!chosen)
        return Outcome::ArchiveWithoutLibrary;

    zip_stat_t stat;
    zip_stat_init(&stat);
    // The valid bits say which fields libzip filled in, so the size is used only if its bit is
    // set. The limit must hold before the buffer is allocated from that size.
    if (zip_stat_index(archive.get(), *chosen, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > zip_uint64_t(kLargestLibrary))
        return Outcome::ExtractionFailed;
    // Declared after the archive and therefore closed before it, as the entry reads from the open
    // archive.
    const std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), *chosen, 0));
    if (!entry)
        return Outcome::ExtractionFailed;
    QByteArray library(qsizetype(stat.size), Qt::Uninitialized);
    // An error (-1) or a short read fails the comparison, so the uninitialized buffer is never
    // passed on partly filled.
    if (zip_fread(entry.get(), library.data(), stat.size) != zip_int64_t(stat.size))
        return Outcome::ExtractionFailed;
    return Install(library, programFolder);
}

QString OutcomeMessage(Outcome outcome) {
    // There is no default case, so compilers can warn when a new Outcome has no message.
    switch (outcome) {
    case Outcome::Installed:
        return QStringLiteral("Lame Encoder file copied successfully.");
    case Outcome::CopyFailed:
        return QStringLiteral("Error: Can not copy the libmp3lame.so.0 file.");
    case Outcome::NotALameLibrary:
        return QStringLiteral("Error: The dropped file is not a Lame Encoder library for this computer. "
                              "Nothing was installed.");
    case Outcome::NotAZipArchive:
        return QStringLiteral("Error: Dropped file is not a valid zip archive.");
    case Outcome::ArchiveWithoutLibrary:
        return QStringLiteral("Error: Dropped zip archive does not contain Lame Encoder file.");
    case Outcome::UnsafeArchive:
        return QStringLiteral("Error: Dropped zip archive holds entries outside its own folder or links. "
                              "Nothing was installed.");
    case Outcome::ExtractionFailed:
        return QStringLiteral("Error: Can not extract the Lame Encoder file.");
    }
    return {};
}

} // namespace lame_install
