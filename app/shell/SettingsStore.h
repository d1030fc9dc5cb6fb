#pragma once

// The settings store: the user's preferences and remembered choices, one group per section in
// the file "$XDG_CONFIG_HOME/Velmora Audio/Kelvra Record Trial.conf". Every operation opens and
// releases the store on its own and answers a result code that is also the number of the
// message a caller shows for it.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

enum SettingResult : int {
    SettingOk = 0,
    SettingOpenFailed = 21,  // the store cannot be opened (unreadable, or damaged for writing)
    SettingReadFailed = 22,  // the value is missing or not of the kind asked for
    SettingWriteFailed = 23, // the value could not be written
};

// On any result but SettingOk the destination keeps its value: set the default, then read.
int ReadSettingString(const QString& section, const QString& name, QString& value);
int ReadSettingInteger(const QString& section, const QString& name, std::int32_t& value);
int ReadSettingBool(const QString& section, const QString& name, bool& value);
int ReadSettingFloat(const QString& section, const QString& name, double& value);

int WriteSettingString(const QString& section, const QString& name, const QString& value);
int WriteSettingInteger(const QString& section, const QString& name, std::int32_t value);
int WriteSettingBool(const QString& section, const QString& name, bool value);
int WriteSettingFloat(const QString& section, const QString& name, double value);

// Appends every value of `section`, read as text, in natural order of the value names
// ("URL 2" before "URL 10"). 22 when the section is missing or empty.
int ReadSettingSectionValues(const QString& section, QStringList& list);
// Writes item i as "URL <i>"; values with higher numbers stay as they are.
int WriteSettingUrlList(const QString& section, const QStringList& list);

// Health of the store file as a whole.
enum class SettingsStoreState {
    Usable,     // missing (a fresh user) or readable
    Unreadable, // present but cannot be read
    Damaged,    // present but not well-formed; reads return what could be parsed, writes 21
};
SettingsStoreState CheckSettingsStore();
QString SettingsFilePath();
// Moves a damaged or unreadable store aside (to "<file>.damaged") so the program can go on with
// defaults and save into a fresh file; true when no damaged file stays in place.
bool SetAsideSettingsStore();

// Folders.
QString DefaultRecordingFolder(); // music folder + "Kelvra Record Trial Files/", created on demand
QString AppDataFolder();          // the user's data folder ($XDG_DATA_HOME), with a trailing '/'
QString RecordedFilesFolder();    // "Recorded File Path" when it is an existing folder, else the default
QString SystemTempFolder();       // with a trailing '/'
QString ProgramFolder();          // the folder of the running program, with a trailing '/'
QString WithTrailingSlash(const QString& path);
// Free bytes available to the user on the file system holding `path`; -1 when it cannot be asked.
qint64 DiskFreeOfPath(const QString& path);
// A unique "TMP…" file in `folder` (the system temporary folder when empty). The file is created
// and, unless `keep`, deleted again so that only its name is handed out.
bool TemporaryFileName(const QString& folder, bool keep, QString& fileName);

// Start with the desktop: the autostart entry "~/.config/autostart/VMNewKelvraRecord.desktop"
// that starts `programPath` with the word STARTUP.
int WriteLoadOnStartupEntry(bool enabled, const QString& programPath);
bool LoadOnStartupEntryExists();
QString LoadOnStartupEntryPath();

// Section and value names.
namespace settings {
inline const QString kRootSection;
inline const QString kNotFirstRun = QStringLiteral("not first run");

inline const QString kFileSavePathSection = QStringLiteral("File Save Path Section");
inline const QString kRecordedFilePath = QStringLiteral("Recorded File Path");
inline const QString kTempFilePath = QStringLiteral("Temp File Path");

inline const QString kOtherSection = QStringLiteral("Other Section");
inline const QString kTimeFormat = QStringLiteral("Time Format");
inline const QString kProgramLeadMinutes = QStringLiteral("Time in Minutes To Execute Program");
inline const QString kShutdownCommand = QStringLiteral("Shutdown Command");

inline const QString kStartupSection = QStringLiteral("Startup Section");
inline const QString kAddToStartup = QStringLiteral("Add to Startup");

inline const QString kAutoGainSection = QStringLiteral("KR_Automatic Gain Control Section");
inline const QString kAutoGainState = QStringLiteral("KR_Automatic Gain Control State");

inline const QString kEncoderFormatsSection = QStringLiteral("Startup load encoder formats Section");
inline const QString kStartupLoadEncoderFormats = QStringLiteral("Startup load encoder formats");

inline const QString kMinimizeToTraySection = QStringLiteral("KR Minimize To System Tray Section");
inline const QString kMinimizeToTray = QStringLiteral("KR Minimize To System tray");

inline const QString kMessagesSection = QStringLiteral("Messages");
inline const QString kShowMinimizeOnClose = QStringLiteral("Show minimize to system tray on close");
inline const QString kWarnPendingOnClose =
    QStringLiteral("Show warning if schedules are pending at the time of close");
inline const QString kWarnMixSourceVolume =
    QStringLiteral("Show warning if output volume is changed and current record source is a mix source");

inline const QString kMixerSection = QStringLiteral("Mixer Settings Section");
inline const QString kLastInputDevice = QStringLiteral("Last Input Device Selected");
inline const QString kLastOutputDevice = QStringLiteral("Last Output Device Selected");
inline const QString kLastInputDeviceName = QStringLiteral("Last Input Device Name");
inline const QString kLastOutputDeviceName = QStringLiteral("Last Output Device Name");

inline const QString kRecordSettingSection = QStringLiteral("Record Setting Section");
inline const QString kRecSource = QStringLiteral("Rec Source");
inline const QString kRecQuality = QStringLiteral("Rec Quality");
inline const QString kRecStereo = QStringLiteral("Rec stereo");
inline const QString kRecProgramPath = QStringLiteral("Rec Prgpath");
inline const QString kRecPreAction = QStringLiteral("Rec Browse_Prg_Donothing_Setting");
inline const QString kStopInstantAfter = QStringLiteral("Stop Instant rec after");
inline const QString kInstantAutoStop = QStringLiteral("Instant rec Auto Stop");

inline const QString kRecordAsSection = QStringLiteral("Record As Section");
inline const QString kRecordAsWav = QStringLiteral("Record as wav");
inline const QString kRecordAsMp3 = QStringLiteral("Record as mp3");
inline const QString kRecordAsWma = QStringLiteral("Record as wma");
inline const QString kEncoderSection = QStringLiteral("Encoder Section");
inline const QString kEncoderName = QStringLiteral("Encoder Name");
inline const QString kSelectedFormat = QStringLiteral("Selected Format");

inline const QString kSongGrabberSection = QStringLiteral("Song Grabber");
inline const QString kSongGrabberEnabled = QStringLiteral("Enabled");
inline const QString kGrabDuration = QStringLiteral("SGREC Duration");
inline const QString kGrabRecordAsWav = QStringLiteral("SG Record as wav");
inline const QString kGrabRecordAsMp3 = QStringLiteral("SG Record as mp3");
inline const QString kGrabRecordAsWma = QStringLiteral("SG Record as wma");
inline const QString kGrabEncoderName = QStringLiteral("SG Encoder Name");
inline const QString kGrabSelectedFormat = QStringLiteral("SG Selected Format");
inline const QString kGrabQuality = QStringLiteral("SGREC Quality");
inline const QString kGrabStereo = QStringLiteral("SGREC Stereo");
inline const QString kGrabRecSource = QStringLiteral("SGREC Rec Source");

inline const QString kUrlSection = QStringLiteral("URL Section");
inline const QString kITunesUrlSection = QStringLiteral("iTunes URL Section");

inline const QString kHelpSection = QStringLiteral("Help Section");
inline const QString kShowHelpTips = QStringLiteral("SHOW_HELP_TIPS");
inline const QString kLastTipIndex = QStringLiteral("LAST_TIP_INDEX");

enum class Kind { String, Integer, Boolean, Float };

// One row of the settings table. `missing` is what readers use when the value cannot be read;
// it is invalid where the default comes from the running program (a folder, the mixer's source)
// or where there is none.
struct Definition {
    QString section;
    QString name;
    Kind kind;
    QVariant missing;
};
const std::vector<Definition>& Table();

// Reads a value of the table with its default and the table's rules for stored values
// (a lead time above 60 reads as 2, a grab length below 5 as 5, an empty grab quality as "CD",
// a negative pre-recording action as 0, a missing device name resets its device to -1).
QVariant ReadWithDefault(const QString& section, const QString& name);
} // namespace settings
