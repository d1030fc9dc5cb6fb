// kr_convert mp3|wma|wav INPUT OUTPUT [SEGMENTS]: runs one of the program's conversion routines,
// so that a benchmark can time it as a whole process beside the peer tools.
#include "Conversions.h"
#include "WaveToMp3.h"

#include <QCoreApplication>

#include <cstdio>

// The exit status tells the caller where a run ended: 0 for a finished conversion, 1 for one that
// failed, 2 for missing arguments and 3 when a library could not be made ready.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: kr_convert mp3|wma|wav INPUT OUTPUT [SEGMENTS]\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString input = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    const QString folder = qEnvironmentVariable("KR_BIN_DIR");
    std::atomic<std::uint32_t> cancel{0};
    std::atomic<int> progress{0};
    int failure = 0;
    ConversionOutcome outcome;
    if (kind == QLatin1String("mp3")) {
        // Without the fourth argument the segment count passed on is 0.
        outcome = ConvertWaveToMp3File({input, output, 128, argc > 4 ? std::atoi(argv[4]) : 0, folder},
                                       cancel, progress);
    } else if (kind == QLatin1String("wma")) {
        WmaLibrary wma;
        char name[260] = {};
        // The order of the two tests matters: the encoder is asked for its name only after the
        // library has loaded. The first encoder, index 0, supplies the name for the job below.
        if (!LoadWmaLibrary(wma, failure, folder) || wma.GetEncoderDetail(0, name) != 0)
            return 3;
        outcome = ConvertWaveToWmaFile(wma, {input, output, 0, QString::fromUtf8(name)}, cancel, progress);
    } else {
        // Each kind other than mp3 and wma takes this branch.
        PlaybackLibrary playback;
        if (!LoadPlaybackLibrary(playback, failure, folder))
            return 3;
        outcome = ConvertWmaToWaveFile(playback, input, output, cancel, progress);
    }
    if (outcome.message != 0)
        std::fprintf(stderr, "conversion failed: message %d\n", outcome.message);
    return outcome.message == 0 ? 0 : 1;
}
