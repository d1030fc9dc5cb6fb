/*
 * Carries out Save As, Edit and Convert for scheduled, instant and opened recordings, which are
 * handled as bits of one mask. A click works out the kinds on offer, asks for one, lets
 * ChosenRecordingPath turn it into a path or show the refusal, and then copies, converts or starts
 * an editor. Copies and conversions are wrapped in a ConversionJob, whose worker starts as soon as
 * it is built; a TFileJobProgressForm then takes the job and returns its outcome, where message 0
 * means success.
 */
#include "FileJobFlows.h"

#include "RecordingHeaderFiles.h"

#include "AppConstants.h"
#include "Conversions.h"
#include "CustomMessageUnit.h"
#include "FileJobWindows.h"
#include "FileJobs.h"
#include "KelvraButton.h"
#include "PlaybackControl.h"
#include "PlaybackPanel.h"
#include "RecordingFileNames.h"
#include "SettingsStore.h"
#include "SkinWidgets.h"
#include "Varnenc.h"
#include "WaveToMp3.h"
#include "WhatToSaveForm.h"
#include "WmaHeaderMerge.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

namespace {

// In kbps. Callers of RunWaveToMp3Conversion pass positions in this table, so reordering it
// changes what they get: index 0 is 32 and index 8 is 128.
constexpr int kMp3BitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

bool NotFirstRun() {
    bool marker = false;
    ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, marker);
    return marker;
}

QString TemporaryFolder() {
    QString folder;
    ReadSettingString(settings::kFileSavePathSection, settings::kTempFilePath, folder);
    return folder;
}

bool IsConvertibleType(const QString& path) {
    const AudioFileType type = AudioFileTypeOf(path);
    return type == AudioFileType::Wave || type == AudioFileType::Wma;
}

// The copy as a job outcome: the system's reason in message 90, 159 when cancelled.
ConversionOutcome CopyOutcome(int error, const QString& destination) {
    // 0 gives the empty outcome, whose message 0 counts as success. EEXIST shares message 290 with
    // a conversion whose output is its own input.
    if (error == 0)
        return {};
    if (error == ECANCELED)
        return {159, {}};
    if (error == EEXIST)
        return {290, {destination}};
    return {90, {kr::kApplicationName, SystemErrorText(error)}};
}

// The entry's values in its [Desktop Entry] group.
QMap<QString, QString> ReadDesktopEntry(const QString& path) {
    // Stays empty when the file cannot be opened. A key that occurs twice in the group keeps its
    // last value.
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Desktop files can hold further groups, such as the actions, with a Name and Exec of
            // their own; without this flag those would replace the values of the main entry.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // The first '=' splits the line, so "Exec=app --mode=x %f" gives the key Exec and the
        // value "app --mode=x %f". Lines without '=' or with nothing before it are dropped, and a
        // translated "Name[de]" stays a key apart from Name.
        const int equals = line.indexOf(QLatin1Char('='));
        if (inEntry && equals > 0)
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

// The program of an Exec line: its first word, without the field codes that follow.
QString ProgramOf(const QString& exec) {
    // Double quotes are respected: "/opt/my editor/ed" %f in quotes yields the whole path with its
    // space. A bare name is looked up in PATH and comes back empty when it isn't there, which
    // makes FindInstalledEditors skip the entry.
    const QStringList words = QProcess::splitCommand(exec);
    if (words.isEmpty())
        return {};
    const QString program = words.first();
    return QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
}

} // namespace

// The setting, when present, takes the place of the built-in list. Fragments are upper case
// because FindInstalledEditors compares them with upper-cased names.
QStringList KnownEditorFragments() {
    QString known = QStringLiteral("AUDACITY;TENACITY;OCENAUDIO;SWEEP");
    ReadSettingString(QStringLiteral("Editor Section"), QStringLiteral("Known Editors"), known);
    QStringList fragments;
    // Empty parts, as in "A;;B", are skipped because an empty fragment is contained in every name
    // and would match every application.
    for (const QString& fragment : known.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fragments << fragment.trimmed().toUpper();
    return fragments;
}

// The fragments form the outer loop, so their order decides the order of the result: a match for
// the first fragment in any folder comes before the matches for the second. EditButtonClick relies
// on this when it takes the first editor. An entry that matches two fragments is listed twice.
QList<InstalledEditor> FindInstalledEditors(const QStringList& fragments) {
    QList<InstalledEditor> found;
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& fragment : fragments) {
        for (const QString& folder : folders) {
            const QDir dir(folder);
            for (const QString& file :
                 dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
                const QMap<QString, QString> entry = ReadDesktopEntry(dir.filePath(file));
                const QString name = entry.value(QStringLiteral("Name"));
                // An entry without a Type counts as an application. The file name is searched as
                // well as the Name, so an editor whose displayed name lacks the fragment is still
                // found.
                if (entry.value(QStringLiteral("Type"), QStringLiteral("Application")) !=
                        QLatin1String("Application") ||
                    entry.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
                    (!name.toUpper().contains(fragment) && !file.toUpper().contains(fragment)))
                    continue;
                const QString program = ProgramOf(entry.value(QStringLiteral("Exec")));
                // A desktop entry may outlast its program, so only one that can be executed now is
                // offered.
                if (!program.isEmpty() && QFileInfo(program).isExecutable())
                    found.append({name, program});
            }
        }
    }
    return found;
}

TFileJobs::TFileJobs(const PlaybackLibrary& library, PlaybackControl& playback, const QString& programFolder,
                     QWidget* parent)
    : QObject(parent), library_(library), playback_(playback), programFolder_(programFolder),
      window_(parent) {
    using namespace KelvraSkin;
    SaveAsButton = MakeButton(parent, QStringLiteral("&Save As .."), "SaveAsButton", Glyph::Save);
    EditButton = MakeButton(parent, QStringLiteral("&Edit      "), "EditButton", Glyph::Change);
    ConversionButton = MakeButton(parent, QStringLiteral("C&onvert .."), "ConversionButton", Glyph::Convert);
    connect(SaveAsButton, &TKelvraButton::OnClick, this, &TFileJobs::SaveAsButtonClick);
    connect(EditButton, &TKelvraButton::OnClick, this, &TFileJobs::EditButtonClick);
    connect(ConversionButton, &TKelvraButton::OnClick, this, &TFileJobs::ConversionButtonClick);
}

// Gives the mask of recordings that can be saved or edited. A scheduled one counts only when
// recorded and one-time, an instant one only when it has stopped. Whether the file still exists is
// left to ChosenRecordingPath, which can tell the user why it refuses.
int TFileJobs::AvailableKinds() const {
    int kinds = 0;
    const SelectedScheduleRecording schedule = sources_.Schedule();
    if (schedule.state == SelectedScheduleRecording::State::Recorded && schedule.oneTime)
        kinds |= RecordingSchedule;
    if (!sources_.InstantRunning() && !sources_.InstantClip().isEmpty())
        kinds |= RecordingInstant;
    if (!playback_.OpenedFilePath().isEmpty())
        kinds |= RecordingOpened;
    return kinds;
}

// Stricter than AvailableKinds for scheduled and instant recordings, which must be WAVE or WMA
// here. An opened file is offered whatever its type; ConvertFile answers an unsuitable one with
// message 157.
int TFileJobs::ConvertibleKinds() const {
    int kinds = 0;
    const SelectedScheduleRecording schedule = sources_.Schedule();
    if (schedule.state == SelectedScheduleRecording::State::Recorded && schedule.oneTime &&
        QFileInfo::exists(schedule.path) && IsConvertibleType(schedule.path))
        kinds |= RecordingSchedule;
    if (!sources_.InstantRunning() && IsConvertibleType(sources_.InstantClip()))
        kinds |= RecordingInstant;
    if (!playback_.OpenedFilePath().isEmpty())
        kinds |= RecordingOpened;
    return kinds;
}

// The states are a snapshot of the moment of the call. The click handlers work out their masks
// afresh, since a recording can start or end between this call and the click.
void TFileJobs::UpdateButtons() {
    const bool available = AvailableKinds() != 0;
    SaveAsButton->setEnabled(available);
    EditButton->setEnabled(available);
    ConversionButton->setEnabled(ConvertibleKinds() != 0);
}

// Returns false after showing the reason itself, so callers just stop without a message of their
// own. `path` may be filled even then, for example with a missing file, so only the return value
// tells whether it may be used.
bool TFileJobs::ChosenRecordingPath(int choice, QString& path) const {
    using State = SelectedScheduleRecording::State;
    // Each branch only notes its refusal; the one place at the end shows it, so at most one
    // message appears.
    std::optional<UserMessage> refused;
    if (choice == RecordingSchedule) {
        const SelectedScheduleRecording schedule = sources_.Schedule();
        switch (schedule.state) {
        case State::NoItems:
            refused = UserMessage::Warning(6);
            break;
        case State::NoSelection:
            refused = UserMessage::Warning(5);
            break;
        case State::Unreadable:
            refused = UserMessage::Error(8);
            break;
        case State::Recording:
            refused = UserMessage::Warning(91, {}, true);
            break;
        case State::Pending:
            refused = UserMessage::Warning(92, {}, true);
            break;
        case State::Recorded:
            if (!QFileInfo::exists(schedule.path))
                refused = UserMessage::Error(93, {schedule.path}, false);
            path = schedule.path;
            break;
        }
    } else if (choice == RecordingInstant) {
        path = sources_.InstantClip();
        if (sources_.InstantRunning())
            refused = UserMessage::Error(96, {}, false);
        else if (path.isEmpty())
            refused = UserMessage::Error(97);
        else if (!QFileInfo::exists(path))
            refused = UserMessage::Error(93, {path});
    } else {
        // Any choice other than the scheduled or instant one lands here, which is why callers must
        // sort out RecordingNone first. The opened path is passed on without a check that the file
        // exists.
        path = playback_.OpenedFilePath();
    }
    if (refused)
        ShowUserMessage(*refused);
    return !refused;
}

// `extension` includes its dot and may be in either case. The result is empty when the user
// cancels, and callers treat that as a quiet end. An extension other than the three known ones
// gets no filter but still serves as the default suffix.
QString TFileJobs::AskSavePath(const QString& extension) const {
    QFileDialog dialog(window_);
    dialog.setObjectName(QStringLiteral("FileSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    const QString upper = extension.toUpper();
    if (upper == QLatin1String(".MP3"))
        dialog.setNameFilter(QStringLiteral("MP3 files (*.mp3 *.MP3)"));
    else if (upper == QLatin1String(".WMA"))
        dialog.setNameFilter(QStringLiteral("Windows Media Audio files (*.wma *.WMA)"));
    else if (upper == QLatin1String(".WAV"))
        dialog.setNameFilter(QStringLiteral("WAVE files (*.wav *.WAV)"));
    // ".mp3" becomes the suffix "MP3", so a typed "song" is returned as "song.MP3". For a file
    // without a suffix the callers pass just ".", and mid(1) then leaves an empty suffix, so
    // nothing is appended.
    if (!upper.isEmpty())
        dialog.setDefaultSuffix(upper.mid(1));
    // The recordings folder is suggested only until the first-run marker is set; after that the
    // dialog starts in its own default folder.
    if (!NotFirstRun())
        dialog.setDirectory(RecordedFilesFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TFileJobs::SaveAsButtonClick() {
    const int offered = AvailableKinds();
    if (offered == 0) {
        ShowUserMessage(UserMessage::Warning(97));
        return;
    }
    const int choice = AskRecordedFileChoice(
        offered, QStringLiteral("Please select the type of recorded file, you want to Save..."),
        QStringLiteral("SaveAs.."), window_);
    if (choice != RecordingNone)
        SaveRecordingAs(choice);
}

// Returns 1 when the file was saved and 0 when it was refused, cancelled or failed. An opened file
// is copied as it is; the program's own recordings go through SaveRecordingFileAs, which merges a
// WMA with its header file first.
int TFileJobs::SaveRecordingAs(int choice) {
    QString path;
    if (!ChosenRecordingPath(choice, path))
        return 0;
    if (choice == RecordingOpened)
        return SaveFileAs(path) ? 1 : 0;
    return SaveRecordingFileAs(path) ? 1 : 0;
}

bool TFileJobs::SaveRecordingFileAs(const QString& recording) {
    if (AudioFileTypeOf(recording) != AudioFileType::Wma)
        return SaveFileAs(recording);
    const QString destination = AskSavePath(QLatin1Char('.') + QFileInfo(recording).suffix());
    if (destination.isEmpty())
        return false;
    // The copy comes from a merged file elsewhere, so the copy routine cannot see that the
    // target is the recording itself.
    if (QFileInfo(destination).canonicalFilePath() == QFileInfo(recording).canonicalFilePath()) {
        ShowUserMessage(UserMessage::Error(290, {destination}));
        return false;
    }
    // Must stay in scope until the copy is over, because the worker reads from its Path().
    // CopyWithProgress returns only with the job's outcome, so the block's end is late enough.
    const ReadableRecording readable(recording, TemporaryFolder());
    if (!readable.Ok()) {
        ShowUserMessage(UserMessage::Error(
            90, {kr::kApplicationName, QStringLiteral("The recording could not be merged with its header file.")}));
        return false;
    }
    return CopyWithProgress(readable.Path(), destination);
}

bool TFileJobs::SaveFileAs(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString destination = AskSavePath(QLatin1Char('.') + QFileInfo(path).suffix());
    return !destination.isEmpty() && CopyWithProgress(path, destination);
}

bool TFileJobs::CopyWithProgress(const QString& path, const QString& destination) {
    // The lambda holds its own copies of both paths because it runs on the worker thread. Copying
    // begins here, before the progress form is built.
    auto job = std::make_unique<ConversionJob>(
        [path, destination](const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress) {
            return CopyOutcome(CopyFileStaged(path, destination, cancel, progress), destination);
        });
    TFileJobProgressForm form(QStringLiteral("Save Progress"), "SaveFileAsDialog", true, window_);
    return form.Run(std::move(job), destination, false).message == 0;
}

// A negative `bitRateIndex` asks the user for the rate and an empty `output` asks for the file
// name. The encoder is looked for first, so nobody picks a name for a conversion that cannot run.
bool TFileJobs::RunWaveToMp3Conversion(const QString& input, QString output, int bitRateIndex,
                                       bool closeWhenDone) {
    const QByteArray folder = QFile::encodeName(programFolder_);
    if (FindLAMEEncoder(folder.constData()) != VARNENC_OK) {
        // Yes opens the page for the encoder; either answer ends this conversion, which has to be
        // started again once the encoder is there.
        if (ShowResourceMessage(168, {}, mb::ResultNo, false, kr::kApplicationTitle,
                                mb::YesNo | mb::IconQuestion) == mb::ResultYes)
            ReportShellExecuteError(OpenWebAddress(kr::kEncoderComponentsWebPage));
        return false;
    }
    if (output.isEmpty())
        output = AskSavePath(QStringLiteral(".MP3"));
    if (output.isEmpty())
        return false;
    WaveFileInfo wave;
    // The result is itself the number of the message to show, with 0 for a readable wave.
    if (const int failure = ReadWaveFileInfo(input, wave)) {
        ShowUserMessage(UserMessage::Error(failure, {input}));
        return false;
    }
    // The encoder is asked about every rate of the table for this wave's format, so the dialog
    // lists only rates it accepts for this input.
    QList<int> rates;
    for (const int rate : kMp3BitRates) {
        const VarnencBitRate candidate{static_cast<std::uint32_t>(rate), {0, 0}};
        if (LAMEIsBitRateSupportedForThisFormat(&candidate, &wave.format) == VARNENC_OK)
            rates << rate;
    }
    int kbps = 0;
    if (bitRateIndex < 0) {
        if (!AskMp3Bitrate(rates, kbps, window_))
            return false;
    } else if (bitRateIndex < static_cast<int>(std::size(kMp3BitRates))) {
        kbps = kMp3BitRates[bitRateIndex];
    }
    const Mp3Conversion conversion{input, output, kbps, 0, programFolder_};
    auto job = std::make_unique<ConversionJob>(
        [conversion](const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress) {
            return ConvertWaveToMp3File(conversion, cancel, progress);
        });
    TFileJobProgressForm form(QStringLiteral("Wave to Mp3 conversion"), "waveToMp3ConversionForm", false,
                              window_);
    return form.Run(std::move(job), output, closeWhenDone).message == 0;
}

// With a negative `formatIndex` the dialog supplies both the encoder and the format; otherwise the
// caller's pair is used as given. An empty `output` asks for the name.
bool TFileJobs::RunWaveToWmaConversion(const QString& input, QString output, QString encoderName,
                                       bool closeWhenDone, int formatIndex) {
    // The worker uses this local by reference. It is declared before the form that takes the job
    // and so is destroyed after it, and the job's destructor joins the worker; moving it into a
    // smaller scope would leave the thread with a dead library.
    WmaLibrary wma;
    int failure = 0;
    if (!LoadWmaLibrary(wma, failure, programFolder_))
        return false;
    if (output.isEmpty())
        output = AskSavePath(QStringLiteral(".WMA"));
    if (output.isEmpty())
        return false;
    WaveFileInfo wave;
    if (const int readFailure = ReadWaveFileInfo(input, wave)) {
        ShowUserMessage(UserMessage::Error(readFailure, {input}));
        return false;
    }
    // Lists the formats an encoder offers for this wave, and is also handed to the dialog, which
    // can call it for whichever encoder is chosen. A failed count gives an empty list, the same as
    // an encoder with no formats.
    const auto formatsOf = [&](const QString& encoder) {
        QStringList formats;
        const QByteArray name = encoder.toUtf8();
        std::uint32_t count = 0;
        if (wma.GetNumDestFormatsSupported(name.constData(), &wave.format, &count) != 0)
            return formats;
        for (std::uint32_t i = 0; i < count; ++i) {
            char text[261] = {};
            // Stops at the first failure instead of skipping it, so a text's position in the list
            // stays equal to its format index. Skipping index 2 would put format 3 at position 2.
            if (wma.GetDestFormatDetail(name.constData(), &wave.format, static_cast<std::int32_t>(i), text) !=
                0)
                break;
            formats << QString::fromUtf8(text);
        }
        return formats;
    };
    std::uint32_t encoders = 0;
    if (wma.GetNumEncodersSupported(&encoders) != 0) {
        ShowUserMessage(UserMessage::Error(166, {}, false));
        return false;
    }
    if (encoders == 0) {
        ShowUserMessage(UserMessage::Error(147));
        return false;
    }
    QStringList names;
    for (std::uint32_t i = 0; i < encoders; ++i) {
        char name[261] = {};
        if (wma.GetEncoderDetail(static_cast<std::int32_t>(i), name) != 0) {
            ShowUserMessage(UserMessage::Error(167));
            return false;
        }
        // An encoder with no format for this wave is left out, so the dialog doesn't offer a
        // choice that leads nowhere. If that removes all of them, message 154 follows.
        if (!formatsOf(QString::fromUtf8(name)).isEmpty())
            names << QString::fromUtf8(name);
    }
    if (names.isEmpty()) {
        ShowUserMessage(UserMessage::Error(154));
        return false;
    }
    // The dialog runs only for a negative index, and cancelling it ends the conversion before a
    // job is made.
    if (formatIndex < 0 && !AskWmaFormat(names, formatsOf, encoderName, formatIndex, window_))
        return false;
    const WmaConversion conversion{input, output, formatIndex, encoderName};
    auto job = std::make_unique<ConversionJob>(
        [&wma, conversion](const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress) {
            return ConvertWaveToWmaFile(wma, conversion, cancel, progress);
        });
    TFileJobProgressForm form(QStringLiteral("WAV to WMA Conversion"), "WAVToWMAConversionForm", false,
                              window_);
    return form.Run(std::move(job), output, closeWhenDone).message == 0;
}

bool TFileJobs::RunWmaToWaveConversion(const QString& input) {
    const QString output = AskSavePath(QStringLiteral(".WAV"));
    if (output.isEmpty())
        return false;
    // A named reference lets the lambda capture the library alone instead of `this`; the library
    // must stay loaded until the form returns.
    const PlaybackLibrary& library = library_;
    auto job = std::make_unique<ConversionJob>(
        [&library, input, output](const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress) {
            return ConvertWmaToWaveFile(library, input, output, cancel, progress);
        });
    TFileJobProgressForm form(QStringLiteral("WMA to WAV Conversion"), "WMAToWavConversionForm", false,
                              window_);
    return form.Run(std::move(job), output, false).message == 0;
}

// The mask is computed again here because the button's enabled state may be out of date by the
// time of the click.
void TFileJobs::ConversionButtonClick() {
    const int offered = ConvertibleKinds();
    if (offered == 0) {
        ShowUserMessage(UserMessage::Warning(121));
        return;
    }
    const int choice = AskRecordedFileChoice(
        offered, QStringLiteral("Please select the type of recorded file, you want to Convert..."),
        QStringLiteral("Convert.."), window_);
    if (choice == RecordingNone)
        return;
    QString path;
    if (ChosenRecordingPath(choice, path))
        ConvertFile(path);
}

void TFileJobs::ConvertFile(const QString& path) {
    // The type of the file itself: a record-as choice changed after recording would mislead.
    const AudioFileType type = AudioFileTypeOf(path);
    // Target bits: 2 is MP3, 8 is WMA and 4 is WAVE. A WAVE file therefore offers 2 | 8 = 10, a
    // WMA file only 4, and 0 means there is nothing to convert to.
    const int targets = type == AudioFileType::Wave ? (2 | 8) : type == AudioFileType::Wma ? 4 : 0;
    if (targets == 0) {
        ShowUserMessage(UserMessage::Warning(157));
        return;
    }
    // The answer is a single one of the offered bits; anything else, such as a cancelled dialog,
    // falls to the default and does nothing.
    switch (AskConversionType(targets, window_)) {
    case 2:
        // The empty output and the -1 make the routine ask for the file name and the bit rate.
        RunWaveToMp3Conversion(path, QString(), -1, false);
        break;
    case 8:
        RunWaveToWmaConversion(path, QString(), QString(), false, -1);
        break;
    case 4: {
        // Gives the playback library a file that is readable on its own, merged with its header
        // where needed. It has to live through the whole conversion, which the block ensures
        // because the call below waits for the outcome.
        const ReadableRecording readable(path, TemporaryFolder());
        if (readable.Ok())
            RunWmaToWaveConversion(readable.Path());
        break;
    }
    default:
        break;
    }
}

void TFileJobs::EditButtonClick() {
    const int offered = AvailableKinds();
    if (offered == 0) {
        ShowUserMessage(UserMessage::Warning(97));
        return;
    }
    const int choice = AskRecordedFileChoice(
        offered, QStringLiteral("Please select the type of recorded file, you want to Edit..."),
        QStringLiteral("Edit File.."), window_);
    QString path;
    if (choice == RecordingNone || !ChosenRecordingPath(choice, path))
        return;
    // The search runs at every click, so an editor installed while the program is open, or a
    // changed setting, is picked up the next time.
    const QList<InstalledEditor> editors = FindInstalledEditors(KnownEditorFragments());
    // The recording is one argument; no shell sees it.
    if (!editors.isEmpty() && QProcess::startDetached(editors.first().program, {path}))
        return;
    // Reached both when no editor was found and when the first one could not be started.
    QMessageBox needed(
        QMessageBox::Information, kr::kApplicationTitle,
        QStringLiteral("Editing a recording needs a wave editor. Please install one (for example "
                       "Audacity or ocenaudio) from your system's software centre and try again."),
        QMessageBox::Ok, window_);
    needed.setObjectName(QStringLiteral("VMPurchaseForm"));
    needed.exec();
}
