/*
 * Runs pactl, pacat, paplay and sox as child processes and reads their text output, which gives
 * tests a view of the sound server and of recorded files from outside the program. Server queries
 * go through Pactl, whose empty result on failure becomes an empty list or -1 in the functions
 * that parse it. Two classes hold resources for as long as they live: one loads a second pair of
 * devices and unloads it in reverse order, the other plays a tone until it is destroyed.
 */
#include "SoundServerDevices.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>

// A failed call and a call that prints nothing look the same to the caller. Trimming matters for
// load-module: the printed module number is later passed back as an argument and must not carry a
// line break.
QString Pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

namespace {

// (index, description, is monitor) of every entry of `pactl list sources|sinks`.
struct Listed {
    int index;
    QString description;
    bool monitor;
};

// Splits the listing at blank lines and takes one entry from each block. Blocks without a number
// or a description are skipped, so a failed query gives an empty list. The patterns match pactl's
// English labels only.
QList<Listed> List(const QString& kind) {
    QList<Listed> entries;
    const QString text = Pactl({QStringLiteral("list"), kind});
    for (const QString& block : text.split(QRegularExpression(QStringLiteral("\n\\s*\n")))) {
        const auto index = QRegularExpression(QStringLiteral("#(\\d+)")).match(block);
        const auto description = QRegularExpression(QStringLiteral("Description: ([^\n]*)")).match(block);
        if (!index.hasMatch() || !description.hasMatch())
            continue;
        // Ordinary sources say "Monitor of Sink: n/a", which the lookahead rejects; a source that
        // names a sink there is a monitor. Sink listings do not have this label, so their entries
        // get false.
        const bool monitor =
            QRegularExpression(QStringLiteral("Monitor of Sink: (?!n/a)")).match(block).hasMatch();
        entries.append({index.captured(1).toInt(), description.captured(1).trimmed(), monitor});
    }
    // The order is by server index, so callers can compare lists without depending on the order of
    // the printed text.
    std::sort(entries.begin(), entries.end(),
              [](const Listed& a, const Listed& b) { return a.index < b.index; });
    return entries;
}

} // namespace

QStringList PactlInputDescriptions() {
    QStringList names;
    for (const Listed& entry : List(QStringLiteral("sources")))
        if (!entry.monitor)
            names << entry.description;
    return names;
}

QStringList PactlOutputDescriptions() {
    QStringList names;
    for (const Listed& entry : List(QStringLiteral("sinks")))
        names << entry.description;
    return names;
}

SecondDevicePair::SecondDevicePair() {
    const QString sink = Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                QStringLiteral("sink_name=%1").arg(QLatin1String(kSink)),
                                QStringLiteral("sink_properties=device.description=KR_Second_Speakers")});
    // With nothing loaded, modules_ stays empty and the destructor has nothing to unload.
    if (sink.isEmpty())
        return;
    modules_ << sink;
    // The source is made from the monitor of the new sink, so the sink must be loaded first, and
    // what is played into it can be heard on the source.
    const QString source =
        Pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
               QStringLiteral("source_name=%1").arg(QLatin1String(kSource)),
               QStringLiteral("master=%1.monitor").arg(QLatin1String(kSink)),
               QStringLiteral("source_properties=device.description=KR_Second_Microphone")});
    if (source.isEmpty()) {
        // Takes the sink away again, so that half a pair is never left on the server.
        Unload();
        return;
    }
    modules_ << source;
    reader_ = std::make_unique<QProcess>();
    // The recorded data is thrown away; without this it would pile up in the QProcess buffer.
    reader_->setStandardOutputFile(QProcess::nullDevice());
    reader_->start(QStringLiteral("pacat"), {QStringLiteral("--record"), QStringLiteral("--latency-msec=20"),
                                             QStringLiteral("-d"), QStringLiteral("%1.monitor").arg(kSink)});
    reader_->waitForStarted();
}

SecondDevicePair::~SecondDevicePair() {
    Unload();
}

void SecondDevicePair::Unload() {
    if (reader_) {
        // The reader records from the sink's monitor, so it is ended before the modules go.
        reader_->kill();
        reader_->waitForFinished();
        reader_.reset();
    }
    // Last in, first out: the source depends on the sink and is unloaded before it.
    while (!modules_.isEmpty())
        Pactl({QStringLiteral("unload-module"), modules_.takeLast()});
}

TonePlayer::TonePlayer(const QString& sink, int hertz, double volume) {
    const QString file = folder_.filePath(QStringLiteral("tone.wav"));
    // Blocks until the file is complete, so paplay below never meets half a file. The peak is set
    // in decibels below full scale: a volume of 0.5 gives 20 * log10(0.5) = -6.02. The volume must
    // be above 0, as the logarithm has no finite value there. The tone ends by itself after 120
    // seconds.
    QProcess::execute(QStringLiteral("sox"),
                      {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                       QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                       file, QStringLiteral("synth"), QStringLiteral("120"), QStringLiteral("sine"),
                       QString::number(hertz), QStringLiteral("gain"), QStringLiteral("-n"),
                       QString::number(20 * std::log10(volume), 'f', 2)});
    player_.start(QStringLiteral("paplay"), {QStringLiteral("--device=%1").arg(sink), file});
    player_.waitForStarted();
}

TonePlayer::~TonePlayer() {
    player_.kill();
    player_.waitForFinished();
}

double DominantFrequency(const QString& path) {
    QProcess sox;
    // The first channel alone: sox estimates the frequency of a stereo file from both channels in turn.
    sox.start(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("remix"),
                                      QStringLiteral("1"), QStringLiteral("stat")});
    if (!sox.waitForFinished(20000))
        return 0;
    // The stat effect writes its report to standard error, not to standard output. A timeout or a
    // report without the line gives 0.
    const QString report = QString::fromUtf8(sox.readAllStandardError());
    const auto match = QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s+(\\d+)")).match(report);
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

int SourceVolumePercent(const QString& source) {
    const QString text = Pactl({QStringLiteral("get-source-volume"), source});
    // Takes the first percentage in the text, which is that of the first channel; -1 means that
    // none was found.
    const auto match = QRegularExpression(QStringLiteral("(\\d+)%")).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The list of captures names its source by number, so the source's name is first turned into its
// index. The result is the index of the first capture on that source, or -1 if there is none.
int CaptureOnSource(const QString& source) {
    const QString sourceIndex = [&] {
        for (const QString& line :
             Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                 .split('\n')) {
            const QStringList fields = line.split('\t');
            if (fields.size() > 1 && fields[1] == source)
                return fields[0];
        }
        return QString();
    }();
    for (const QString& line :
         Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
             .split('\n')) {
        const QStringList fields = line.split('\t');
        if (fields.size() > 1 && fields[1] == sourceIndex)
            return fields[0].toInt();
    }
    return -1;
}
