/*
 * Reads and writes the user's settings as text, and supplies the folders, free-space figures,
 * temporary names and autostart entry that go with them. Each access opens its own QSettings
 * object: typed readers go through ReadStored and convert the text, typed writers go through
 * WriteStored, which checks the file's health first and syncs at once. Failures come back as
 * result codes, and a single-value reader then leaves its output untouched. ReadWithDefault sits
 * on top: it finds the setting's row in Table, reads it by its kind, and puts in a default or
 * corrects a value out of range.
 */
#include "SettingsStore.h"

#include "AppConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/statvfs.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Values are stored as text in every kind, so that what a reader sees does not depend on whether
// the store was just written by this process or read back from the file.
std::unique_ptr<QSettings> OpenStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kr::kOrganisationName,
                                       kr::kApplicationName);
}

// QSettings shares one parse of a file among all its objects and reports a parse failure only to
// the object that parsed, so the health of the file is judged on a private copy of it.
SettingsStoreState StoreFileHealth(const QString& path) {
    // A file that does not exist yet is usable, which lets a first run read defaults and write its
    // first entry.
    const QFileInfo info(path);
    if (!info.exists())
        return SettingsStoreState::Usable;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return SettingsStoreState::Unreadable;
    QTemporaryFile copy;
    if (!copy.open() || copy.write(file.readAll()) < 0 || !copy.flush())
        return SettingsStoreState::Usable; // cannot judge without a copy; the file did open
    QSettings parsed(copy.fileName(), QSettings::IniFormat);
    parsed.childGroups();
    return parsed.status() == QSettings::NoError ? SettingsStoreState::Usable : SettingsStoreState::Damaged;
}

// Readers ask only whether the file opens. Damage is left to StoreFileHealth, so entries that
// could still be parsed stay readable, while WriteStored refuses the same file.
bool StoreFileReadable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    QFile file(path);
    return !info.isDir() && file.open(QIODevice::ReadOnly);
}

void EnterSection(QSettings& store, const QString& section) {
    if (!section.isEmpty())
        store.beginGroup(section);
}

// The stored value, or 21/22.
int ReadStored(const QString& section, const QString& name, QVariant& value) {
    const auto store = OpenStore();
    if (!StoreFileReadable(store->fileName()))
        return SettingOpenFailed;
    EnterSection(*store, section);
    // Tells a missing entry from one stored as empty text: only the missing one is a read failure.
    if (!store->contains(name))
        return SettingReadFailed;
    value = store->value(name);
    return SettingOk;
}

using NamedText = std::pair<QString, QString>;

// Sets all entries of the group first and writes them out with one sync, so the group has one
// result.
int WriteStored(const QString& section, const std::vector<NamedText>& values) {
    const auto store = OpenStore();
    // A damaged file is not rewritten from the part of it that could be parsed.
    if (StoreFileHealth(store->fileName()) != SettingsStoreState::Usable)
        return SettingOpenFailed;
    EnterSection(*store, section);
    // An empty optional marks an entry that did not exist, so that the rollback removes it instead
    // of storing an empty value.
    std::vector<std::optional<QVariant>> previous;
    for (const auto& [name, text] : values) {
        previous.push_back(store->contains(name) ? std::optional<QVariant>(store->value(name))
                                                 : std::nullopt);
        store->setValue(name, text);
    }
    // Forces the write now, so that the status below tells whether it worked.
    store->sync();
    if (store->status() == QSettings::NoError)
        return SettingOk;
    // QSettings keeps unsaved values in its shared cache; put back what the file still holds so
    // that readers do not see a value that was never stored.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (previous[i])
            store->setValue(values[i].first, *previous[i]);
        else
            store->remove(values[i].first);
    }
    return SettingWriteFailed;
}

int WriteStored(const QString& section, const QString& name, const QString& text) {
    return WriteStored(section, {{name, text}});
}

// "URL 2" before "URL 10": runs of digits compare by their value.
bool NaturalLess(const QString& a, const QString& b) {
    // Walks both texts together. In "URL 2" and "URL 10" the first four characters match, then the
    // digit runs have lengths 1 and 2, so the first is less. Equal texts give false, as std::sort
    // requires.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!a[i].isDigit() || !b[j].isDigit()) {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
            continue;
        }
        // Leading zeros carry no value: "URL 007" compares as 7 and so comes before "URL 10".
        while (i < a.size() && a[i] == u'0')
            ++i;
        while (j < b.size() && b[j] == u'0')
            ++j;
        qsizetype endA = i, endB = j;
        while (endA < a.size() && a[endA].isDigit())
            ++endA;
        while (endB < b.size() && b[endB].isDigit())
            ++endB;
        // Without leading zeros the longer run is the larger number, so nothing is converted and
        // no run is too long to compare.
        if (endA - i != endB - j)
            return endA - i < endB - j;
        for (; i < endA; ++i, ++j)
            if (a[i] != b[j])
                return a[i] < b[j];
    }
    // At least one text is used up here; the one with less left comes first, as "URL 1" does
    // before "URL 1a".
    return a.size() - i < b.size() - j;
}

bool StoredText(const QVariant& value, QString& text) {
    if (value.typeId() == QMetaType::QString) {
        text = value.toString();
        return true;
    }
    // An unquoted text with commas reads back as a list.
    if (value.typeId() == QMetaType::QStringList) {
        text = value.toStringList().join(QStringLiteral(", "));
        return true;
    }
    return false;
}

// Takes decimal whole numbers only, with blanks around them allowed: " 12 " gives 12, while "1.5",
// "0x10" or a number beyond 32 bits fails and leaves number as it was.
bool StoredInteger(const QVariant& value, std::int32_t& number) {
    QString text;
    if (!StoredText(value, text))
        return false;
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok)
        number = parsed;
    return ok;
}

} // namespace

int ReadSettingString(const QString& section, const QString& name, QString& value) {
    QVariant stored;
    if (const int result = ReadStored(section, name, stored); result != SettingOk)
        return result;
    return StoredText(stored, value) ? SettingOk : SettingReadFailed;
}

int ReadSettingInteger(const QString& section, const QString& name, std::int32_t& value) {
    QVariant stored;
    if (const int result = ReadStored(section, name, stored); result != SettingOk)
        return result;
    return StoredInteger(stored, value) ? SettingOk : SettingReadFailed;
}

// Booleans go through the integer reader, so any number but 0 is true. A word such as "true" is
// not a number and gives SettingReadFailed.
int ReadSettingBool(const QString& section, const QString& name, bool& value) {
    std::int32_t number = 0;
    if (const int result = ReadSettingInteger(section, name, number); result != SettingOk)
        return result;
    value = number != 0;
    return SettingOk;
}

int ReadSettingFloat(const QString& section, const QString& name, double& value) {
    QVariant stored;
    if (const int result = ReadStored(section, name, stored); result != SettingOk)
        return result;
    QString text;
    if (!StoredText(stored, text))
        return SettingReadFailed;
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok)
        return SettingReadFailed;
    value = parsed;
    return SettingOk;
}

int WriteSettingString(const QString& section, const QString& name, const QString& value) {
    return WriteStored(section, name, value);
}

int WriteSettingInteger(const QString& section, const QString& name, std::int32_t value) {
    return WriteStored(section, name, QString::number(value));
}

int WriteSettingBool(const QString& section, const QString& name, bool value) {
    return WriteStored(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int WriteSettingFloat(const QString& section, const QString& name, double value) {
    // 17 significant digits are enough for a double to read back exactly.
    return WriteStored(section, name, QString::number(value, 'g', 17));
}

// Appends to list, so the caller clears it first if it wants this section alone. A section without
// entries is SettingReadFailed, and a value that is not text ends the reading with the earlier
// ones already appended.
int ReadSettingSectionValues(const QString& section, QStringList& list) {
    const auto store = OpenStore();
    if (!StoreFileReadable(store->fileName()))
        return SettingOpenFailed;
    EnterSection(*store, section);
    QStringList names = store->childKeys();
    if (names.isEmpty())
        return SettingReadFailed;
    // Plain text order would put "URL 10" before "URL 2".
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const QString& name : names) {
        QString text;
        if (!StoredText(store->value(name), text))
            return SettingReadFailed;
        list.append(text);
    }
    return SettingOk;
}

int WriteSettingUrlList(const QString& section, const QStringList& list) {
    std::vector<NamedText> values;
    // The position goes into the name, counted from 0: the third entry becomes "URL 2".
    for (qsizetype i = 0; i < list.size(); ++i)
        values.emplace_back(QStringLiteral("URL %1").arg(i), list.at(i));
    return WriteStored(section, values);
}

QString SettingsFilePath() {
    return OpenStore()->fileName();
}

SettingsStoreState CheckSettingsStore() {
    return StoreFileHealth(SettingsFilePath());
}

bool SetAsideSettingsStore() {
    const QString path = SettingsFilePath();
    if (!QFileInfo::exists(path))
        return true;
    const QString aside = path + QStringLiteral(".damaged");
    // QFile::rename does not overwrite, so an older copy has to go first; only the latest damaged
    // file is kept.
    QFile::remove(aside);
    return QFile::rename(path, aside);
}

// ---------------------------------------------------------------------------------------------

QString WithTrailingSlash(const QString& path) {
    // An empty path would become "/", the root folder, so AppDataFolder, for one, puts in a
    // fallback before calling this.
    if (path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QString ProgramFolder() {
    // applicationDirPath needs a QCoreApplication object. Before one exists the running program is
    // found through /proc, and the last path part, the file name, is cut off: "/opt/app/run" gives
    // "/opt/app/".
    if (QCoreApplication::instance())
        return WithTrailingSlash(QCoreApplication::applicationDirPath());
    return WithTrailingSlash(
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2));
}

// The first non-empty one of the music, documents and home locations is the base, with the program
// folder as the last resort. The call also has a side effect: it makes the folder if it is
// missing.
QString DefaultRecordingFolder() {
    QString base;
    for (const auto location :
         {QStandardPaths::MusicLocation, QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation}) {
        base = QStandardPaths::writableLocation(location);
        if (!base.isEmpty())
            break;
    }
    if (base.isEmpty())
        base = ProgramFolder();
    const QString folder = WithTrailingSlash(base) + QStringLiteral("Kelvra Record Trial Files/");
    QDir().mkpath(folder); // a folder that cannot be made shows up later as a failed recording start
    return folder;
}

QString AppDataFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        folder = ProgramFolder();
    return WithTrailingSlash(folder);
}

// Reads the store on each call, so a changed setting counts at once. A missing, blank or vanished
// folder gives the default one, without changing the stored entry.
QString RecordedFilesFolder() {
    QString path;
    ReadSettingString(settings::kFileSavePathSection, settings::kRecordedFilePath, path);
    path = path.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        path = DefaultRecordingFolder();
    return WithTrailingSlash(path);
}

QString SystemTempFolder() {
    return WithTrailingSlash(QDir::tempPath());
}

qint64 DiskFreeOfPath(const QString& path) {
    // An empty path means the current folder. encodeName gives the bytes the file system uses,
    // which statvfs expects.
    const QByteArray target = QFile::encodeName(path.isEmpty() ? QStringLiteral(".") : path);
    struct statvfs info {};
    if (statvfs(target.constData(), &info) != 0)
        return -1;
    // f_bavail counts the blocks an ordinary user may still fill, in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000. The casts keep the product in 64 bits.
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

bool TemporaryFileName(const QString& folder, bool keep, QString& fileName) {
    const QString base = folder.isEmpty() ? SystemTempFolder() : WithTrailingSlash(folder);
    // The run of X is replaced by a unique part, and open creates the file but no folders, so the
    // folder must already exist.
    QTemporaryFile file(base + QStringLiteral("TMPXXXXXX.tmp"));
    // Otherwise the QTemporaryFile destructor would delete a file that keep asks to leave.
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    const QString name = file.fileName();
    file.close();
    if (!keep && !QFile::remove(name))
        return false;
    fileName = name;
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// An Exec= argument: quoted for the desktop entry's own quoting, then its backslashes escaped
// once more for the string value the line is.
QString DesktopExecArgument(const QString& argument) {
    // A dollar sign shows both passes: a$b becomes a\$b in the loop and a\\$b after the replace. A
    // percent sign is doubled because a single one starts a field code in Exec.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

} // namespace

QString LoadOnStartupEntryPath() {
    return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
           QStringLiteral("autostart/VMNewKelvraRecord.desktop");
}

bool LoadOnStartupEntryExists() {
    return QFileInfo::exists(LoadOnStartupEntryPath());
}

int WriteLoadOnStartupEntry(bool enabled, const QString& programPath) {
    const QString path = LoadOnStartupEntryPath();
    if (!enabled)
        return QFile::exists(path) && !QFile::remove(path) ? SettingWriteFailed : SettingOk;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return SettingOpenFailed;
    // QSaveFile writes beside the target and swaps the result in on commit, so a failed write
    // leaves an older entry in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return SettingOpenFailed;
    // The two-argument arg fills both places in one pass, so a %1 or %2 inside the program path is
    // not taken for a place to fill.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2 STARTUP\n"
                                         "Icon=kelvrarecord\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(kr::kApplicationName, DesktopExecArgument(programPath));
    // A failed write is remembered and makes commit return false, so the result need not be tested
    // here.
    file.write(entry.toUtf8());
    return file.commit() ? SettingOk : SettingWriteFailed;
}

// ---------------------------------------------------------------------------------------------

namespace settings {

// One row per setting, ending with the value ReadWithDefault gives when nothing readable is
// stored. A {} there is an invalid QVariant; for the two folder rows MissingValue works the
// default out at run time instead. The rows are built on the first call and shared after that.
const std::vector<Definition>& Table() {
    using K = Kind;
    static const std::vector<Definition> table = {
        {kRootSection, kNotFirstRun, K::Boolean, false},
        {kFileSavePathSection, kRecordedFilePath, K::String, {}},
        {kFileSavePathSection, kTempFilePath, K::String, {}},
        {kOtherSection, kTimeFormat, K::String, QStringLiteral("24 Hours")},
        {kOtherSection, kProgramLeadMinutes, K::Integer, 2},
        {kOtherSection, kShutdownCommand, K::String, QString()},
        {kStartupSection, kAddToStartup, K::Integer, 0},
        {kAutoGainSection, kAutoGainState, K::Boolean, true},
        {kEncoderFormatsSection, kStartupLoadEncoderFormats, K::Boolean, false},
        {kMinimizeToTraySection, kMinimizeToTray, K::Boolean, true},
        {kMessagesSection, kShowMinimizeOnClose, K::Boolean, true},
        {kMessagesSection, kWarnPendingOnClose, K::Boolean, true},
        {kMessagesSection, kWarnMixSourceVolume, K::Boolean, true},
        {kMixerSection, kLastInputDevice, K::Integer, -1},
        {kMixerSection, kLastOutputDevice, K::Integer, -1},
        {kMixerSection, kLastInputDeviceName, K::String, QStringLiteral("Default Recording Device")},
        {kMixerSection, kLastOutputDeviceName, K::String, QStringLiteral("Default Playback Device")},
        {kRecordSettingSection, kRecSource, K::Integer, {}},
        {kRecordSettingSection, kRecQuality, K::String, QStringLiteral("CD")},
        {kRecordSettingSection, kRecStereo, K::Boolean, true},
        {kRecordSettingSection, kRecProgramPath, K::String, QString()},
        {kRecordSettingSection, kRecPreAction, K::Integer, 0},
        {kRecordSettingSection, kStopInstantAfter, K::Float, {}},
        {kRecordSettingSection, kInstantAutoStop, K::Boolean, false},
        {kRecordAsSection, kRecordAsWav, K::Integer, 0},
        {kRecordAsSection, kRecordAsMp3, K::Integer, 0},
        {kRecordAsSection, kRecordAsWma, K::Integer, 0},
        {kEncoderSection, kEncoderName, K::String, QString()},
        {kEncoderSection, kSelectedFormat, K::Integer, 0},
        {kSongGrabberSection, kSongGrabberEnabled, K::Boolean, false},
        {kSongGrabberSection, kGrabDuration, K::Integer, 5},
        {kSongGrabberSection, kGrabRecordAsWav, K::Integer, 0},
        {kSongGrabberSection, kGrabRecordAsMp3, K::Integer, 0},
        {kSongGrabberSection, kGrabRecordAsWma, K::Integer, 0},
        {kSongGrabberSection, kGrabEncoderName, K::String, QString()},
        {kSongGrabberSection, kGrabSelectedFormat, K::Integer, 0},
        {kSongGrabberSection, kGrabQuality, K::String, QStringLiteral("CD")},
        {kSongGrabberSection, kGrabStereo, K::Boolean, false},
        {kSongGrabberSection, kGrabRecSource, K::Integer, {}},
        {kHelpSection, kShowHelpTips, K::Integer, 1},
        {kHelpSection, kLastTipIndex, K::Integer, {}},
    };
    return table;
}

namespace {

const Definition* Find(const QString& section, const QString& name) {
    for (const Definition& row : Table())
        if (row.section == section && row.name == name)
            return &row;
    return nullptr;
}

// value is set even on failure, to empty text, 0 or false, so the caller has to go by the result.
bool ReadKind(const Definition& row, QVariant& value) {
    switch (row.kind) {
    case Kind::String: {
        QString text;
        const bool ok = ReadSettingString(row.section, row.name, text) == SettingOk;
        value = text;
        return ok;
    }
    case Kind::Integer: {
        std::int32_t number = 0;
        const bool ok = ReadSettingInteger(row.section, row.name, number) == SettingOk;
        value = number;
        return ok;
    }
    case Kind::Boolean: {
        bool flag = false;
        const bool ok = ReadSettingBool(row.section, row.name, flag) == SettingOk;
        value = flag;
        return ok;
    }
    case Kind::Float: {
        double number = 0;
        const bool ok = ReadSettingFloat(row.section, row.name, number) == SettingOk;
        value = number;
        return ok;
    }
    }
    return false;
}

QVariant MissingValue(const Definition& row) {
    if (row.name == kRecordedFilePath)
        return DefaultRecordingFolder();
    if (row.name == kTempFilePath)
        return SystemTempFolder();
    return row.missing;
}

// The table's rules for stored values that are out of their range.
QVariant Normalised(const Definition& row, const QVariant& value) {
    // 0 and 60 are both allowed; 61 or -1 gives 2, the default in the table.
    if (row.name == kProgramLeadMinutes && (value.toInt() > 60 || value.toInt() < 0))
        return 2;
    if (row.name == kGrabDuration && value.toInt() < 5)
        return 5;
    if (row.name == kGrabQuality && value.toString().isEmpty())
        return QStringLiteral("CD");
    if (row.name == kRecPreAction && value.toInt() < 0)
        return 0;
    return value;
}

} // namespace

QVariant ReadWithDefault(const QString& section, const QString& name) {
    // A pair that is not in the table gives an invalid QVariant, which converts to 0, false or
    // empty text.
    const Definition* row = Find(section, name);
    if (!row)
        return {};
    QVariant value;
    // Missing and unparsable entries both end here with the default; only a value that was really
    // read goes on to the range rules.
    if (!ReadKind(*row, value))
        return MissingValue(*row);
    // A device whose name is gone is the default device again.
    if (section == kMixerSection && (name == kLastInputDevice || name == kLastOutputDevice)) {
        QString deviceName;
        const QString& nameValue = name == kLastInputDevice ? kLastInputDeviceName : kLastOutputDeviceName;
        if (ReadSettingString(kMixerSection, nameValue, deviceName) != SettingOk)
            return -1;
    }
    return Normalised(*row, value);
}

} // namespace settings
