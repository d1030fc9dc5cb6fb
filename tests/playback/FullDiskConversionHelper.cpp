// Runs one conversion or copy into a folder covered by a tmpfs of the given size, then reports
// the outcome's message and how many files the folder still holds. Runs in a user and mount
// namespace of its own (unshare -Urm), so the small disk is the helper's alone.
//   fulldisk_conversion_helper KB FOLDER KIND INPUT LIBRARY_FOLDER
// KIND is mp3, wma (both from a WAVE file), wave (from a WMA file) or copy.
// Exit 0 with "message=<n> left=<n>" on stdout; 77 when the tmpfs cannot be mounted; 2 on bad use.
#include "Conversions.h"
#include "FileJobs.h"
#include "LibraryBindings.h"

#include <QDir>
#include <QString>

#include <sys/mount.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

ConversionOutcome Run(const QString& kind, const QString& input, const QString& folder,
                      const QString& libraries) {
    std::atomic<std::uint32_t> cancel{0};
    std::atomic<int> progress{0};
    int failure = 0;
    if (kind == QLatin1String("mp3"))
        return ConvertWaveToMp3File({input, folder + QStringLiteral("/out.mp3"), 128, 0, libraries}, cancel,
                                    progress);
    if (kind == QLatin1String("wma")) {
        WmaLibrary wma;
        if (!LoadWmaLibrary(wma, failure, libraries))
            return {-1, {}};
        char encoder[260] = {};
        wma.GetEncoderDetail(0, encoder);
        return ConvertWaveToWmaFile(wma, {input, folder + QStringLiteral("/out.wma"), 0, QString::fromUtf8(encoder)},
                                    cancel, progress);
    }
    if (kind == QLatin1String("wave")) {
        PlaybackLibrary playback;
        if (!LoadPlaybackLibrary(playback, failure, libraries))
            return {-1, {}};
        return ConvertWmaToWaveFile(playback, input, folder + QStringLiteral("/out.wav"), cancel, progress);
    }
    const int error = CopyFileStaged(input, folder + QStringLiteral("/copy.wav"), cancel, progress);
    return {error, {}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: fulldisk_conversion_helper KB FOLDER KIND INPUT LIBRARY_FOLDER\n");
        return 2;
    }
    const std::string options = "size=" + std::string(argv[1]) + "k";
    if (mount("tmpfs", argv[2], "tmpfs", 0, options.c_str()) != 0) {
        std::perror("mount");
        return 77;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const ConversionOutcome outcome = Run(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                                          folder, QString::fromLocal8Bit(argv[5]));
    const auto left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size();
    std::printf("message=%d left=%d\n", outcome.message, static_cast<int>(left));
    return 0;
}
