/*
 * Fills and shows the two-column details sheet for a schedule item or a recorded file. Both ways
 * of filling it empty the grid, append label and value rows and then set the column widths again;
 * an item's rows end with those of its recorded file. Facts about WAVE files are read here from
 * the file's header, while those for MP3 and WMA come from the playback library in sources_.
 * During a recording these facts are not looked up, and their rows hold a fixed notice instead.
 */
#include "ScheduleInfoForm.h"

#include "KelvraSkin.h"
#include "LibraryBindings.h"
#include "ScheduleLine.h"
#include "SchedulerDevices.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>

namespace kr::schedules {

namespace {

// A date that cannot be decoded gives a blank cell. The value 0.0 can be decoded and shows as 30
// December 1899.
QString DateText(TDateTime dt) {
    const auto parts = DecodeDateTime(dt);
    if (!parts)
        return {};
    return QLocale::system().toString(QDate(parts->year, parts->month, parts->day), QLocale::ShortFormat);
}

// The name keeps its own spelling and case. Whatever is not CD or FM Radio, an empty name
// included, gets the 8-bit text.
QString QualityText(const QString& quality) {
    if (quality.compare(QLatin1String("CD"), Qt::CaseInsensitive) == 0)
        return quality + QStringLiteral(" [16 Bits, 44100 Hz]");
    if (quality.compare(QLatin1String("FM Radio"), Qt::CaseInsensitive) == 0)
        return quality + QStringLiteral(" [16 Bits, 22050 Hz]");
    return quality + QStringLiteral(" [8 Bits, 11025 Hz]");
}

// Unknown codes count as WAVE, the same grouping RecordedFileExtension uses for file names.
QString RecordTypeText(int recordAs) {
    switch (recordAs) {
    case 1:
        return QStringLiteral("Mp3");
    case 2:
        return QStringLiteral("WMA (Windows Media Audio)");
    default:
        return QStringLiteral("WAVE");
    }
}

// Channels, bits and rate of a WAVE file's format chunk; empty when the file is no WAVE file.
struct WaveFacts {
    int channels = 0;
    int bits = 0;
    int rate = 0;
    qint64 durationMs = 0;
};
// Walks the chunks in the first 4096 bytes, starting after the 12-byte RIFF header, and stops at
// the data chunk, whose size gives the duration. The format chunk has to come earlier for that.
std::optional<WaveFacts> ReadWaveFacts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(4096);
    if (head.size() < 44 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    // Values are little-endian; the uchar casts keep bytes above 127 from turning negative.
    const auto u16 = [&head](int at) { return quint16(uchar(head[at])) | quint16(uchar(head[at + 1])) << 8; };
    const auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    WaveFacts facts;
    int at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = u32(at + 4);
        if (id == "fmt " && at + 24 <= head.size()) {
            facts.channels = u16(at + 10);
            facts.rate = int(u32(at + 12));
            facts.bits = u16(at + 22);
        } else if (id == "data") {
            // 44100 Hz, 2 channels and 16 bits make 176,400 bytes a second, so 1,764,000 data
            // bytes last 10,000 ms.
            const quint32 perSecond = facts.rate * facts.channels * facts.bits / 8;
            if (perSecond > 0)
                facts.durationMs = qint64(size) * 1000 / perSecond;
            return facts;
        }
        at += 8 + int(size + (size & 1));
    }
    // Without a data chunk in the part read, the format facts are returned with a duration of 0.
    return facts.rate > 0 ? std::optional<WaveFacts>(facts) : std::nullopt;
}

} // namespace

TScheduleInfoForm::TScheduleInfoForm(QWidget* parent, ScheduleInfoSources sources)
    : QDialog(parent), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("ScheduleInfoForm"));
    setWindowTitle(QStringLiteral("View Details"));
    setSizeGripEnabled(true);
    setPalette(KelvraSkin::darkPalette());
    setAutoFillBackground(true);
    // The dialog owns the grid as its parent. The grid must exist before resizeEvent runs, since
    // that method uses it without a null test.
    InfoGrid = new QTableWidget(0, 2, this);
    InfoGrid->setObjectName(QStringLiteral("InfoGrid"));
    InfoGrid->setAccessibleName(QStringLiteral("Details"));
    InfoGrid->horizontalHeader()->hide();
    InfoGrid->verticalHeader()->hide();
    InfoGrid->verticalHeader()->setDefaultSectionSize(20);
    InfoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InfoGrid->setSelectionMode(QAbstractItemView::NoSelection);
    InfoGrid->setStyleSheet(
        QStringLiteral("QTableWidget { background: #16191d; color: #e6e9ed; gridline-color: "
                       "#2c3138; font-family: Arial; font-size: 12px; }"));
    // The ampersand makes Alt+K press the button, and as the default button it answers Enter too.
    OKButton = new QPushButton(QStringLiteral("O&K"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InfoGrid, 1);
    layout->addWidget(OKButton, 0, Qt::AlignRight);
    resize(520, 640);
}

// Appends one row. A label starting with "<" makes a section bar: the mark is cut off, the value
// is ignored and no item is put in column 1.
void TScheduleInfoForm::AddRow(const QString& label, const QString& value) {
    const int row = InfoGrid->rowCount();
    InfoGrid->insertRow(row);
    if (label.startsWith(u'<')) {
        // A section bar across both columns.
        auto* bar = new QTableWidgetItem(label.mid(1));
        QFont bold = bar->font();
        bold.setBold(true);
        bar->setFont(bold);
        bar->setBackground(QColor(0x3a, 0x41, 0x4b));
        InfoGrid->setItem(row, 0, bar);
        InfoGrid->setSpan(row, 0, 1, 2);
        return;
    }
    InfoGrid->setItem(row, 0, new QTableWidgetItem(label));
    InfoGrid->setItem(row, 1, new QTableWidgetItem(value));
}

// Compares the full label text, colon included, and takes the first match from the top. After
// FillFromItem "Duration:" can be there twice, and the planned length of the schedule is found
// before the length of the file. Section bars are passed over because they have no item in column
// 1.
QString TScheduleInfoForm::ValueOf(const QString& label) const {
    for (int row = 0; row < InfoGrid->rowCount(); ++row)
        if (InfoGrid->item(row, 0) && InfoGrid->item(row, 0)->text() == label && InfoGrid->item(row, 1))
            return InfoGrid->item(row, 1)->text();
    return {};
}

// The two times arrive as ready text, whereas the dates and the other item values are taken from
// the line. Clearing the rows first lets the same window be filled again.
void TScheduleInfoForm::FillFromItem(const QString& line, bool recording, const QString& startTime,
                                     const QString& stopTime) {
    setWindowTitle(QStringLiteral("Schedule Details"));
    InfoGrid->setRowCount(0);
    const TScheduleRecord r = ScheduleRecordFromLine(line);
    const int status = StatusFromListField(FieldOf(Field::Status, line));
    QString frequency = r.Frequency;
    if (FrequencyOf(frequency) == Frequency::WeekDays)
        frequency += QStringLiteral(" ( ") + WeekDayNames(r.WeekDays) + QStringLiteral(")");
    AddRow(QStringLiteral("<Schedule Status"));
    AddRow(QStringLiteral("Status:"), recording ? QStringLiteral("Recording") : StatusText(status));
    // Stop comes first so that the span is positive; SecondsBetween gives seconds and
    // FormatElapsed wants milliseconds.
    AddRow(QStringLiteral("Duration:"),
           FormatElapsed(SecondsBetween(r.StopDateTime, r.StartDateTime) * 1000));
    AddRow(QStringLiteral("Schedule:"), r.ScheduleName);
    AddRow(QStringLiteral("<Schedule Timing"));
    AddRow(QStringLiteral("Start Date:"), DateText(r.StartDateTime));
    AddRow(QStringLiteral("Start Time:"), startTime);
    AddRow(QStringLiteral("End Date:"), DateText(r.StopDateTime));
    AddRow(QStringLiteral("End Time:"), stopTime);
    AddRow(QStringLiteral("Frequency:"), frequency);
    AddRow(QStringLiteral("Frequency End Date:"), DateText(r.FrequencyStopDate));
    AddRow(QStringLiteral("<Recording Information"));
    const QString source = RecordSourceName(r.DeviceName, r.RecordSourceIndex);
    AddRow(QStringLiteral("Recording Source:"), source.isEmpty() ? QStringLiteral("Not Available") : source);
    AddRow(QStringLiteral("Recording Type:"), RecordTypeText(r.RecordAs));
    AddRow(QStringLiteral("Recording Quality:"), QualityText(r.Quality));
    // Codes other than 1 and 2 show as no action.
    AddRow(QStringLiteral("Action Before Recording:"), r.LaunchAction == 2 ? QStringLiteral("Open a Program")
                                                       : r.LaunchAction == 1
                                                           ? QStringLiteral("Open a web site in Browser")
                                                           : QStringLiteral("Do nothing special"));
    AddRow(QStringLiteral("Action After Recording:"), r.AfterRecordAction == 1
                                                          ? QStringLiteral("System Shutdown")
                                                          : QStringLiteral("Do nothing special"));
    AddRow(QStringLiteral("Device Name:"), r.DeviceName);
    AddRow(QStringLiteral("Encoder Name:"), r.EncoderName);
    QString formatText;
    // WAVE items (code 0) leave the format blank. With no encoderFormatText callback set, the bare
    // format index is shown.
    if (r.RecordAs != 0)
        formatText = sources_.encoderFormatText
                         ? sources_.encoderFormatText(r.EncoderName, r.RecordAs, r.Quality, r.Stereo,
                                                      r.EncoderFormatIndex)
                         : QString::number(r.EncoderFormatIndex);
    AddRow(QStringLiteral("Encoder Format:"), formatText);
    AddRow(QStringLiteral("Stereo:"), r.Stereo ? QStringLiteral("Yes") : QStringLiteral("No"));
    AddRow(QStringLiteral("<Actions"));
    AddRow(QStringLiteral("URL to be launched:"), r.LaunchUrl);
    AddRow(QStringLiteral("Program to be launched:"), r.LaunchProgram);
    AddFileRows(r.RecordedFile, recording);
    // Null means there is no real event; the call only sets the column widths for the newly filled
    // grid.
    resizeEvent(nullptr);
}

// The window title is left as it is, unlike in FillFromItem.
void TScheduleInfoForm::FillFromFile(const QString& path, bool recording) {
    InfoGrid->setRowCount(0);
    AddFileRows(path, recording);
    resizeEvent(nullptr);
}

void TScheduleInfoForm::AddFileRows(const QString& path, bool recording) {
    const QFileInfo info(path);
    const bool exists = !path.isEmpty() && info.exists();
    AddRow(QStringLiteral("<File Information"));
    // path() is the folder without the file name, which has its own row and appears even if the
    // file is missing.
    AddRow(QStringLiteral("File path:"), exists ? info.path() : QStringLiteral("Does not exist"));
    AddRow(QStringLiteral("File name:"), info.fileName());
    const qint64 size = exists ? info.size() : 0;
    // Whole kilobytes, rounded down: 1535 bytes show as "1 kb".
    AddRow(QStringLiteral("File Size:"), size < 1024 ? QString::number(size) + QStringLiteral(" bytes")
                                                     : QString::number(size / 1024) + QStringLiteral(" kb"));
    const QString suffix = info.suffix().toUpper();
    if (suffix == QLatin1String("MP3") || suffix == QLatin1String("WMA")) {
        // An empty path makes AddCompressedFileRows skip the lookup but still add its rows.
        AddCompressedFileRows(exists && size > 0 ? path : QString(), recording);
        return;
    }
    const QString busy = QStringLiteral("[Not available, file is being recorded]");
    const auto wave = exists && size > 0 && !recording ? ReadWaveFacts(path) : std::nullopt;
    const auto value = [&](const QString& text) { return recording ? busy : text; };
    AddRow(QStringLiteral("Duration:"), value(wave ? FormatElapsed(wave->durationMs) : QString()));
    AddRow(QStringLiteral("Channels:"), value(wave ? QString::number(wave->channels) : QString()));
    AddRow(QStringLiteral("Bits per Sample:"), value(wave ? QString::number(wave->bits) : QString()));
    AddRow(QStringLiteral("Sampling rate:"),
           value(wave ? QString::number(wave->rate) + QStringLiteral(" Hz") : QString()));
}

void TScheduleInfoForm::AddCompressedFileRows(const QString& path, bool recording) {
    const QString busy = QStringLiteral("[Not available, file is being recorded]");
    // Zeroed because the row texts below are built from facts even when the lookup was skipped,
    // before value() drops them.
    MirvaneFileInfo facts{};
    bool known = false;
    if (!recording && !path.isEmpty() && sources_.playback && sources_.playback->IsLoaded()) {
        const QByteArray name = path.toUtf8();
        // Copying at most one byte less than the field holds leaves the last zero in place as
        // terminator; a longer path is cut.
        std::strncpy(facts.fileName, name.constData(), sizeof(facts.fileName) - 1);
        known = sources_.playback->GetFileInfo(&facts) == 0;
    }
    const auto value = [&](const QString& text) { return recording ? busy : known ? text : QString(); };
    AddRow(QStringLiteral("Duration:"), value(FormatElapsed(static_cast<std::int64_t>(facts.lengthMs))));
    // A bitRate of 128000 shows as "128 kbps".
    AddRow(QStringLiteral("Bitrate:"),
           value(QString::number(facts.bitRate / 1000) + QStringLiteral(" kbps")));
    AddRow(QStringLiteral("Codec:"), value(QString::fromUtf8(facts.codec)));
    AddRow(QStringLiteral("Format Description:"), value(QString::fromUtf8(facts.formatDescription)));
}

// Accepts null, which the fill methods pass; the base class is then not called.
void TScheduleInfoForm::resizeEvent(QResizeEvent* event) {
    if (event)
        QDialog::resizeEvent(event);
    InfoGrid->setColumnWidth(0, 150);
    // The value column takes what the 150-pixel label column leaves, less 20: a 500-pixel viewport
    // gives 330. It never drops below 100.
    InfoGrid->setColumnWidth(1, std::max(100, InfoGrid->viewport()->width() - 150 - 20));
}

} // namespace kr::schedules
