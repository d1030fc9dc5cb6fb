#include "SoundServerDevices.h"

#include <QProcess>
#include <QRegularExpression>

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

QList<Listed> List(const QString& kind) {
    QList<Listed> entries;
    const QString text = Pactl({QStringLiteral("list"), kind});
    for (const QString& block : text.split(QRegularExpression(QStringLiteral("\n\\s*\n")))) {
        const auto index = QRegularExpression(QStringLiteral("#(\\d+)")).match(block);
        const auto description = QRegularExpression(QStringLiteral("Description: ([^\n]*)")).match(block);
        if (!index.hasMatch() || !description.hasMatch())
            continue;
        const bool monitor =
            QRegularExpression(QStringLiteral("Monitor of Sink: (?!n/a)")).match(block).hasMatch();
        entries.append({index.captured(1).toInt(), description.captured(1).trimmed(), monitor});
    }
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
    if (sink.isEmpty())
        return;
    modules_ << sink;
    const QString source =
        Pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
               QStringLiteral("source_name=%1").arg(QLatin1String(kSource)),
               QStringLiteral("master=%1.monitor").arg(QLatin1String(kSink)),
               QStringLiteral("source_properties=device.description=KR_Second_Microphone")});
    if (source.isEmpty()) {
        Unload();
        return;
    }
    modules_ << source;
}

SecondDevicePair::~SecondDevicePair() {
    Unload();
}

void SecondDevicePair::Unload() {
    while (!modules_.isEmpty())
        Pactl({QStringLiteral("unload-module"), modules_.takeLast()});
}
