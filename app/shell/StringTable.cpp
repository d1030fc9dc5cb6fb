// The program's string table: every numbered user text, as the product ships it.
// Messages are addressed by number; "%s" and "%d" are filled by the message helpers.
#include "StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

// A plain aggregate without constructors, so the whole table can be a compile-time constant: it
// needs no set-up when the program starts, and the order check below can read it during the build.
// The entries are brace-initialised by position, number first and text second, so the order of the
// two fields must match the way the rows are written.
struct StringEntry {
    // The key by which the rest of the program asks for a text, so it is a fixed contract and not
    // a position in the array. The results of the settings store rely on it: SettingOpenFailed is
    // 21, SettingReadFailed 22 and SettingWriteFailed 23, and a caller shows the message with that
    // same number. Giving one of these texts another number would make such a caller show the
    // wrong message or none. Gaps are allowed, as between 8 and 10, so a text can be dropped
    // without renumbering its neighbours.
    int number;
    // Points to a string literal, which lives as long as the program, so nothing has to free it.
    // Long texts are written as several adjacent literals that the compiler joins without adding
    // anything between them; that is why a piece broken between two words ends with a space, as in
    // "Please " followed by "close other applications". The placeholders in a text are part of its
    // contract too: number 113 has one "%d", number 181 has two "%s", and changing their count,
    // kind or order means changing whoever supplies the values.
    const char* text;
};

// Sorted by number; ResourceString() relies on it.
constexpr StringEntry kStrings[] = {
    {1, "An error occurred while loading application settings. %s can still continue. Continue anyway?"},
    {2, "Error: Could not allocate enough memory. Your system might be low on resources. Please "
        "close other applications and try again."},
    {3, "Error: Schedule Record file path and name are too big in length. Please choose a shorter "
        "name or path."},
    {4, "Error: Unable to convert Date/Time to System time. Please make sure your system is "
        "working properly. If the problem persists, please contact Velmora Audio technical support."},
    {5, "Please select a non empty item from the list and try again."},
    {6, "No scheduled items are present in the list. Please add a schedule item in the list and "
        "then try again."},
    {7, "This item is currently being recorded. Program can not change settings for this item. "
        "Please try again with another schedule item."},
    {8, "Error: Failed to retrieve schedule item properties from the list. Please try again and if "
        "problem persists, contact Velmora Audio technical support."},
    {10, "Your computer's date format or separator has been changed.\nNo schedule will be recorded "
         "until you restart %s.\nPlease restart the application now."},
    {11, "Error : Mixer settings have been changed.  Please check the recording source."},
    {12, "Error: An operation failed because of low memory. Your system might be low on resources. "
         "Please close other applications and try again."},
    {13, "Error: Invalid Output folder location %s.\n%s will store the recorded file at 'Windows "
         "Default my document location.' To change this setting please open File->Preferences->Save "
         "Location."},
    {14, "Error: Invalid Temporary file location %s.\n%s will store the temporary files at 'Windows "
         "Default temporary location.' To change this setting please open File->Preferences->Save "
         "Location."},
    {15, "Error: Could not add the schedule item to the list. Please contact Velmora Audio "
         "technical support."},
    {16, "Error: Could not load your schedules from the schedule file. %s can not continue with "
         "this error.\nPlease contact Velmora Audio technical support."},
    {17, "Error: An error occurred while loading application preferences.\n%s can not continue. "
         "Please contact Velmora Audio technical support."},
    {18, "Error: An error occurred intializing Mixer. Some of the application features may not "
         "work.\nPlease check the device settings in the File->Preferences->Devices. If problem "
         "persists, contact Velmora Audio technical support."},
    {19, "Error: An error occurred while selecting directory. Please try again and if problem "
         "persists, contact Velmora Audio technical support."},
    {20, "Error: Can't write in either A or B drive. Please change drive and try again."},
    {21, "Error : Cannot open registry. The system might be low on resources.\nPlease close other "
         "applications and try again.  If problem persists, contact Velmora Audio technical support."},
    {22, "Error Cannot read data from registry. The system might be low on resources.\nPlease close "
         "other applications and try again.  If problem persists, contact Velmora Audio technical "
         "support."},
    {23, "Error Cannot write data in registry. The system might be low on resources.\nPlease close "
         "other applications and try again.  If problem persists, contact Velmora Audio technical "
         "support."},
    {25, "Error: Kelvra record could not detect a sound card for playback/recording. Please make "
         "sure a sound blaster compatible sound card is installed on your system."},
    {26, "Error: Kelvra record could not detect a sound card for playback/recording. Please make "
         "sure a sound blaster compatible sound card is installed on your system."},
    {27, "%s could not load preferences completely. Please restart application and if problem "
         "persists, contact Velmora Audio technical support."},
    {28, "Error : File does not exists %s. Please check the path and file name and try again."},
    {29, "Error: Program file path and name are too big in lengthlong; that is, they have too many "
         "characters. (item %s). Please choose a shorter name."},
    {30, "Error: Total recording time should be less then 24 hours if frequency is Daily (item: "
         "%s).\nPlease remove or modify the schedule if you don't want to see this message again. "},
    {31, "Error: Item Number is not present in one of the schedule item.\nSchedule properties are "
         "not saved properly into the file. Please remove this item and try again and if problem "
         "persists, contact Velmora Audio technical support."},
    {32, "Error: Schedule is not specified (item %s). Please enter schedule name and try again"},
    {33, "Error: Schedule name contains special characters such as ampersands, dashes, etc.(item "
         "%s). Please modify the program name by removing any special characters."},
    {34, "File with same name already exists (item %s). Please change the name of file or Schedule."},
    {35, "Error: Starting date and time is not present (item %s). Please specify start date and "
         "time. Please try again and if problem persists, contact Velmora Audio technical support."},
    {36, "Error: Stop date time is not present (item %s). Please specify stop date and time. Please "
         "try again and if problem persists, contact Velmora Audio technical support."},
    {37, "Error: Frequency information is not present (item %s). Please specify frequency. Please "
         "try again and if problem persists, contact Velmora Audio technical support."},
    {38, "Error: Days for frequency not specified (item %s). Please select at least one week day."},
    {43, "Error:  Codec Name setting for mp3 recording is not present (item %s). Please specify "
         "Codec Name and try again."},
    {44, "Error: Bitrate setting for mp3 recording is not present (item %s. Please specify bitrate "
         "and  try again."},
    {45, "Error: Recording option wav/mp3 is not selected (item %s). Please select an option "
         "(wav/mp3).  Note that by default it will select wav."},
    {46, "Error : An Internal setting code [5] is not present (item %s). Please try again and if "
         "problem persists, please contact Velmora Audio technical support."},
    {47, "Error: Schedule name already exists (item %s). Please change the schedule name and try again."},
    {48, "Error: Stop date must be later than Start date (item %s). Please change it and try again !"},
    {49, "Error: Stop time must be later than start time (item %s). Please change time and try again !"},
    {50, "Error: Frequency stop date is sooner than start date (%s). Please change the date and try again."},
    {51, "Error: The total recording time for a schedule must be less then 1000 hours."},
    {54, "Error : Path for the program you want to execute is not specified (item %s). Please "
         "specify the path and then try again."},
    {55, "Error : Specified program does not exists (item %s). Please check the path and file name "
         "and try again."},
    {56, "Error: URL is not specified (item %s). Please specify URL try again."},
    {57, "Error : No option is selected for Program URL (item %s). Please select an option. It will "
         "select [Do Nothing Special] by default."},
    {58, "Error: The total time should be less then 168 hours if frequency is Weekly (item %s)."},
    {59, "Error: Your computer's date format or separator has been changed. Please restart the %s."},
    {60, "Error: Mixer is not initialized.\nPlease check whether your audio device supports this "
         "feature and if problem persists, please contact Velmora Audio technical support."},
    {61, "Error: Failed to delete item from list. Please contact Velmora Audio technical support."},
    {62, "Error: Failed to delete item from schedule file. Please contact Velmora Audio technical support."},
    {63, "Error: No recording source found in recording device. The recording mixer functionality "
         "will be disabled."},
    {64, "Error: Application settings could not be saved. Please contact Velmora Audio technical support."},
    {66, "Error : Insufficient disk space for recording. Please delete some files from the disk "
         "used by the current output directory or select a directory on different disk as the "
         "output directory.\nApplication need %s free space on the disk."},
    {68, "Error: Schedule settings file does not exist. Please restart the program and try again. "
         "Please contact Velmora Audio technical support for help. "},
    {72, "Error: Failed to retrieve recording Instance handle for item %s. If problem persists, "
         "contact Velmora Audio technical support."},
    {73, "Error: Invalid recording Instance handle for item %s. If problem persists, contact "
         "Velmora Audio technical support."},
    {74, "Error: Invalid recording Instance handle. Could not start Recording successfully. Please "
         "contact Velmora Audio technical support."},
    {75, "Error: Could not set recording Instance handle for item %s. If problem persists, contact "
         "Velmora Audio technical support."},
    {76, "Error: Failed to launch program or URL. Cause: The operating system is out of memory or "
         "resources."},
    {77, "Error: Failed to launch program or URL. Cause: The specified file was not found."},
    {78, "Error: Failed to launch program or URL. Cause: The specified path was not found."},
    {79, "Error: Failed to launch program or URL. Cause: The .EXE file is invalid (non-Win32 .EXE "
         "or error in .EXE image)."},
    {80, "Error: Failed to launch program or URL. Cause: The operating system denied access to the "
         "specified file."},
    {81, "Error: Failed to launch program or URL. Cause: The filename association is incomplete or invalid."},
    {82, "Error: Failed to launch program or URL. Cause: The DDE transaction could not be completed "
         "because other DDE transactions were being processed."},
    {83, "Error: Failed to launch program or URL. Cause: The DDE transaction failed."},
    {84, "Error: Failed to launch program or URL. Cause: The DDE transaction could not be completed "
         "because the request timed out."},
    {85, "Error: Failed to launch program or URL. Cause: The specified dynamic-link library was not found."},
    {86, "Error: Failed to launch program or URL. Cause: There is no application associated with "
         "the given filename extension."},
    {87, "Error: Failed to launch program or URL. Cause: A sharing violation occurred."},
    {88, "Error: Failed to launch program or URL. Cause: Unknown error has occurred."},
    {89, "Instant recording is already in progress. Please stop the recording and then try again."},
    {90, "Error: %s failed to save the file with following error message: %s."},
    {91, "Error: Can not save a file which is being recorded. Please stop this recording and try again."},
    {92, "Error: Can not save a schedule which is still pending. Please let it record something and "
         "then try again."},
    {93, "Error: Recorded file %s does not exists.\nIt is possible that it was deleted by you or by "
         "another program. Please try again with a different recorded file. If this problem "
         "persists, contact Velmora Audio technical support."},
    {94, "An unsaved recording exists. Do you want to save it now ?"},
    {95, "No instant recording is in progress. Please start recording and then try again."},
    {96, "Error: Instant recording is in progress.  File cannot be saved. Please stop the recording "
         "and then try again."},
    {97, "There is no recorded file present to be saved. Please record a file first or make a "
         "schedule for recording."},
    {98, "Error: Device information for this schedule recording is not valid and therefore Kelvra "
         "Record cannot start recording for this schedule. Please contact Velmora Audio technical "
         "support."},
    {99, "Error: Device information is not applicable for this schedule. System devices are "
         "changed.\nPlease try changing the device setting and again schedule this recording and if "
         "this problem persists contact Velmora Audio technical support."},
    {100, "Error: No device information is available. Cannot start recording. Please make sure your "
          "audio device is properly installed and working."},
    {101, "Warning: Recording device setting for this schedule does not match the currently "
          "available device. If you apply changes, your old device setting will be changed to the "
          "currently selected device."},
    {102, "Warning: No encoder is found for formats recording formats.\nRecording in formats other "
          "than wave are disabled unless you install the required components.\nDo you want to "
          "download these components now?  Make sure you are connected to Internet before clicking "
          "Yes."},
    {106, "Error: An Unknown error has occurred while listing the available supported encoders. "
          "Please try again and if problem persists contact Velmora Audio technical support."},
    {107, "Error: An error has occurred due to Low Memory. Your system might be low on resources. "
          "Please close other applications and try again and if problem persists contact Velmora "
          "Audio technical support."},
    {109, "Error: Application failed to get a valid encoder format. Please try again and if this "
          "problem persists, contact Velmora Audio technical support."},
    {110, "No encoder formats available for this recording quality! Please change the recording "
          "quality and try again."},
    {111, "Do you want to change the save location for recorded files?"},
    {112, "No scheduled recording is currently active."},
    {113, "Error: Could not stop one or more recordings. Error occurred during stop recording "
          "operation : %d. If this problem persists contact Velmora Audio technical support."},
    {114, "Error: File %s is already open in some other application. Please close the file in other "
          "application and try again."},
    {115, "Error: Wave to mp3 conversion failed. Please check whether the required encoder is "
          "properly installed on your system. Please try again and if this problem persists contact "
          "Velmora Audio technical support."},
    {116, "Error: Wave to mp3 Input file read error. File %s  might be corrupt or unreadable. Please "
          "try again and if this problem persists, contact Velmora Audio technical support."},
    {117, "Error: Memory is not allocated. Your system might be running low on resources."},
    {118, "Error: Wave to mp3 Encoder failure. Please check whether the required encoder is properly "
          "installed on your system. Please try again and if this problem persists, contact Velmora "
          "Audio technical support."},
    {119, "Error: File %s is not a valid wave file. Cannot convert this file."},
    {120, "Error: Failed to create thread for Wave to mp3 conversion."},
    {121, "No recorded file exists which can be converted to other file format! Please record a file "
          "and try again."},
    {122, "Error: Application failed to load this dll: %s. \nPlease make sure application is "
          "properly installed. Try re-installing the application and if this problem persists "
          "contact Velmora Audio technical support."},
    {123, "Error: Application failed to successfully initialize this dll: %s. \nPlease make sure the "
          "dll is latest. Try re-installing the application and if this problem persists contact "
          "Velmora Audio technical support."},
    {124, "Error: Missing dll: %s. \nPlease make sure application is properly installed. Try "
          "re-installing the application and if this problem persists contact Velmora Audio "
          "technical support."},
    {125, "An unknown exception occurred. The current task is not completed. Please contact Velmora "
          "Audio technical support."},
    {126, "An unknown error has occurred in audio playback library. Please contact Velmora Audio "
          "technical support."},
    {127, "Error: Cannot uninitialize the audio playback library, Please contact Velmora Audio "
          "technical support."},
    {128, "Error: Cannot start the playback.  Please try again and if this problem persists, contact "
          "Velmora Audio technical support."},
    {129, "Error: Cannot stop the playback.  Please try again and if this problem persists, contact "
          "Velmora Audio technical support."},
    {130, "Error: Cannot pause the playback.  Please try again and if this problem persists, contact "
          "Velmora Audio technical support."},
    {131, "Error: Cannot resume the playback.  Please try again and if this problem persists, "
          "contact Velmora Audio technical support."},
    {132, "Error: Cannot get current playback position.  Please try again and if this problem "
          "persists, contact Velmora Audio technical support."},
    {133, "Error: Cannot get playback file info.  Please try again and if this problem persists, "
          "contact Velmora Audio technical support."},
    {134, "An error occurred in decoding playback.  Please try again and if this problem persists, "
          "contact Velmora Audio technical support."},
    {135, "Error: Unable create output file for playback. Please try again and if this problem "
          "persists, contact Velmora Audio technical support."},
    {136, "Error: Unable to open stream for playback. Please try again and if this problem persists, "
          "contact Velmora Audio technical support."},
    {137, "Error: Wave file size exceeds the 2GB limit. Please try again with a smaller file or "
          "contact Velmora Audio technical support for help."},
    {138, "Error: Invalid file format. Please make sure the file is not corrupt. Please try again "
          "and if this problem persists, contact Velmora Audio technical support."},
    {139, "Error: Could not create the playback set for WMA. Cannot play. Please try again and if "
          "this problem persits, contact Velmora Audio technical support."},
    {140, "Error: Failed to create thread for WMA to WAVE conversion."},
    {141, "Error: Failed to create thread for WAV to WMA conversion."},
    {142, "An unknown error has occurred in PCM to WMA conversion. Please contact Velmora Audio "
          "technical support. "},
    {143, "Error: Could not initialize PCM to WMA conversion. Please try again and if this problem "
          "persists, contact Velmora Audio technical support."},
    {144, "Error: Could not create file while PCM to WMA conversion. Please try again and if this "
          "problem persists, contact Velmora Audio technical support."},
    {145, "Error: Could not write in file while PCM to WMA conversion. Please try again and if this "
          "problem persists, contact Velmora Audio technical support."},
    {146, "Error: Could not allocate enough memory while PCM to WMA conversion. Your system might be "
          "low on resources, please close other applications and try again."},
    {147, "Error: No codec available for PCM to WMA conversion. Please contact Velmora Audio support "
          "for help."},
    {148, "Error: No codec format is available for PCM to WAV conversion. Please contact Velmora "
          "Audio support for help."},
    {149, "Error: Failed to open wave file %s.\nPlease make sure it is not being used by any other "
          "application."},
    {150, "Error: Could not read wave file %s.\nPlease make sure it is not being used by any other "
          "application."},
    {151, "Error: Not a PCM file %s."},
    {152, "Error: PCM format not supported file %s."},
    {153, "Error: Invalid PCM file %s."},
    {154, "Error: No output format found for WMA."},
    {155, "Recording is in progress! Do you really want to exit the application ?"},
    {156, "A file is already being recorded, can not open file. Please stop the recording and try again."},
    {157, "No conversion is available for this file type! Please try again with a different file."},
    {158, "Error: Encoder check failed. Cannot start recording. Please contact Velmora Audio "
          "technical support."},
    {159, "User aborted the conversion process."},
    {160, "Error: Could not mark/set the schedule item as being modified. The requested operation "
          "can not completed. Please try again and if this problem persists, contact Velmora Audio "
          "technical support."},
    {162, "Error: Could not get the schedule item information from schedule file. Please try again "
          "and if problem persists, contact Velmora Audio technical support."},
    {163, "Error: Could not locate the requested schedule item information in schedule file. Please "
          "try again and if problem persists, contact Velmora Audio technical support."},
    {164, "Error: An error occurred while writing schedule information into the schedule info file. "
          "Please restart the application and If problem persists, contact Velmora Audio technical "
          "support."},
    {165, "Error: An error occurred while reading schedule information from file. Please restart the "
          "application and If problem persists, contact Velmora Audio technical support."},
    {166, "Error: Failed to get the number of supported encoders. Please try again and if this "
          "problem persists, contact Velmora Audio technical support."},
    {167, "Error: Failed to get the information about the encoder for WMA conversion. Please try "
          "again and if this problem persists, contact Velmora Audio technical support."},
    {168, "Warning: This machine does not have the suitable component required to use MP3 save "
          "functionality. Do you want to download this component now?  \nPlease make sure you are "
          "connected to the Internet before pressing Yes."},
    {169, "Could not find any help information associated with this item."},
    {177, "WMA components are not installed on your system. Do you want to download the component "
          "now ? \nPlease make sure the internet is conected before clicking yes."},
    {178, "Warning: No audio data is recorded. Either the record duration is too short or an unknown "
          "error has occurred. Please try to record for a little longer duration and if this problem "
          "persists contact Velmora Audio technical support."},
    {179, "%s can be minimized to the system tray (at the lower right corner of most computer "
          "screens).\n\nIf you wish to minimize the program please click \"&Minimize To System "
          "Tray\".   If you wish to close the program completely, click \"&Close Program\"."},
    {180, "Do you want to close and restart the application now?"},
    {181, "This setting won't work until next time you start %s.\nDo you want to restart %s now ?\n"},
    {182, "Error: Cannot add schedule start time for date or time which has passed. Please enter a "
          "future time."},
    {183, "Error: Cannot add schedule end time for date or time which has passed. Please enter a "
          "future time."},
    {184, "Program not found. Please make sure program file path is correct."},
    {185, "Error: Cannot set schedule start time for date or time which has passed. Please enter a "
          "future time."},
    {186, "Error: Cannot set schedule end time for date or time which has passed. Please enter a "
          "future time."},
    {187, "An error has occurred. \nCan not show the details about requested item. Please contact "
          "Velmora Audio technical support.\nError description = %s.\n"},
    {188, "Error: Unrecognized file type. Please try again with a file which is recognized by %s."},
    {189, "Error: File does not exist. Please try again with another file and if this problem "
          "persists, contact Velmora Audio technical support."},
    {190, "Warning: Schedule %s start time is too close to this schedule. \nThis schedule may not "
          "start at the schedule time. Do you want to still add/save this schedule ? "},
    {191, "Recording is in progress for this schedule. Do you really want to remove this schedule ?"},
    {192, "Could not find the periodic recording file for this schedule. Either it is not yet been "
          "created or it is missing. File : %s."},
    {193, "No file exists for playback.\nfile name: %s\nPlease try again once recording for this "
          "schedule is complete."},
    {194, "Error: Schedule name is too long (contains too many characters). Please choose a shorter name."},
    {195, "This file is currently recording; please try again with a different file."},
    {196, "One or more schedules are being recorded currently.\nIf you shutdown, these schedules "
          "will be aborted.\n\nDo you want to abort these schedules ?"},
    {197, "A non-scheduled recording is currently in progress. If you shut down, this recording will "
          "be aborted.\nDo you want to abort this recording ?"},
    {198, "Warning: There are schedules which are still pending.\n\nNext Schedule:\n[name : "
          "%s]\n[Start Time : %s]\n\nDo you still want to close %s ?"},
    {199, "Cannot show recorded files for non-periodic schedules.\nPlease choose a periodic "
          "schedule. Periodic schedules are schedules with a frequency other than [One Time only]."},
    {200, "Error: Cannot write output file [song grabber recording]. Please try again and if this "
          "problem persists, contact Velmora Audio technical support."},
    {201, "An exception occurred while opening source file recorded using song grabber. Please try "
          "again and if this problem persists, contact Velmora Audio technical support."},
    {202, "Error: Could not allocate memory. Your system might be running low on resources. Please "
          "close other applications and try again and if this problem persists, contact Velmora "
          "Audio technical support."},
    {203, "Error: Source file read error [song grabber recorded file].\nPlease try again and if this "
          "problem persists contact Velmora Audio technical support."},
    {204, "Error: File write error [song grabber recording]. Please try again and if this problem "
          "persists, contact Velmora Audio technical support."},
    {205, "Song grabber can not start until instant recording is stopped.\nDo you want to stop "
          "instant recording now ?"},
    {206, "Do you want to save the unsaved instant recording ?"},
    {208, "Recording stop duration cannot be more than %d hrs for Instant recording."},
    {209, "Recording stop time invalid. Please correct the stop time. "},
    {210, "System is about to shutdown in %s\n\nPlease click OK button to shutdown now.\n\nYou can "
          "abort the shutdown process by pressing Cancel button."},
    {211, "Error: %s can not play this file. No decoder is available."},
    {212, "Warning:  Changing the volume level at this time will also change the volume of the recording."},
    {213, "Warning : Change of Record Source will change the Record Source of Song Graber. Do you "
          "want to change it?"},
    {214, "As Kelvra Record is currently recording, it will not allow you to change the Record "
          "Source.\nTo change the record source, please make sure that Kelvra Record is not "
          "recording, and try again."},
    {255, "Error: Could not allocate enough memory. Your system might be low on resources; please "
          "close other applications and try again."},
    {256, "Mixer Error: Could not get playback device description. Please contact Velmora Audio "
          "technical support."},
    {257, "Mixer Error: Invalid output device index. Please contact Velmora Audio technical support."},
    {258, "Mixer Error: No mixer found with the selected playback device."},
    {260, "Mixer Error: Could not open mixer of selected playback device. Please contact Velmora "
          "Audio technical support."},
    {261, "Mixer Error: No playback device selected."},
    {262, "Mixer Error: No mixer controls found in your selected recording or playback device. "
          "Please select different playback and recording device."},
    {263, "Internal Mixer Error: An unknown error has occurred while controling mixer. Please "
          "contact Velmora Audio technical support."},
    {264, "Internal Mixer Error: An unknown error has occurred while controling mixer. Please "
          "contact Velmora Audio technical support."},
    {265, "Mixer Error: Could not get recording device description. Please contact Velmora Audio "
          "technical support."},
    {266, "Mixer Error: Invalid input device index. Please try choosing some other recording device "
          "from File->Preferences menu item. If this does not help, please contact Velmora Audio "
          "technical support."},
    {267, "Mixer Error No mixer found with the selected recording device."},
    {268, "Mixer Error: Could not open mixer of selected recording device. Please contact Velmora "
          "Audio technical support."},
    {269, "Mixer Error: No recording device selected."},
    {270, "Mixer Error: Could not get minimum and maximum output volume. Please contact Velmora "
          "Audio technical support."},
    {271, "Mixer Error: Could not get minimum and maximum input volume. Please contact Velmora Audio "
          "technical support."},
    {272, "An unknown error has occured in VMREMix Dll. \nPlease contact Velmora Audio technical support."},
    {273, "Mixer Error: Could not get preferred output device index. Please contact Velmora Audio "
          "technical support."},
    {274, "Mixer Error: Could not get preferred input device index. Please contact Velmora Audio "
          "technical support."},
    {290, "Error: %s is the file being saved or converted; it cannot also receive the result. Please "
          "choose another name or folder."},
    {5001, "Error: Invalid parameters have been passed to recording engine. Please exit from "
           "application and try again. \nIf the problem persists, contact Velmora Audio technical "
           "support."},
    {5002, "Error: An unknown error has occured in recording engine. Please exit from application and "
           "try again. \nIf the problem persists, contact Velmora Audio technical support."},
    {5003, "Error: Could not allocate memory. Your system might be low on resources; please close "
           "other applications and try again."},
    {5004, "Error: Unable to create files for recording at specified recording directory. Please "
           "change the recording location and try again.  If the problem persists, contact Velmora "
           "Audio technical support."},
    {5005, "Error: Unable to delete files. Please contact Velmora Audio technical support."},
    {5006, "Error: Could not find recording location. Please make sure that the recording location "
           "specified is valid. You can specify the valid location in File -> Preferences dialog. "
           "Please change the recording location and try again."},
    {5007, "Error: Internal Error. Node data is invalid. Please exit from application and try again. "
           "If the problem persists, please contact Velmora Audio technical support."},
    {5008, "Error: Unable to queue next file for recording. Your system might be low on resources; "
           "please close other applications and try again."},
    {5009, "Error: The drive used to store recording files has inadequate free space. Please make "
           "sure there is enough free space on the drive to hold recording files or change the "
           "location for recording files from the Preferences Menu."},
    {5010, "Error: Unable to start recording. Please try again by changing different bit rate, codec "
           "or device. If the problem persists, contact Velmora Audio technical support."},
    {5011, "Error: Internal Error.  Unable to stop recording. Please contact Velmora Audio technical "
           "support."},
    {5012, "Error: This machine does not have the suitable component required to do MP3 recording. Do "
           "you want to download this component now?  \nPlease make sure you are connected to the "
           "Internet before pressing Yes."},
    {5013, "Error: An error has occurred while initializing mp3 codec. The selected Codec cannot "
           "produce MP3 files at this bitrate. Please select another bitrate or a different codec and "
           "try again.\n"},
    {5014, "Error: An error has occurred while un-initializing mp3 codec. Please contact Velmora "
           "Audio technical support."},
    {5015, "Error: An error has occurred while producing mp3 files. Please select another bit-rate or "
           "a different codec and try again."},
    {5016, "Error: An error has occurred while retrieving number of destination formats supported. "
           "Please contact Velmora Audio technical support."},
    {5017, "Error: An error has occurred while retrieving destination format detail. Please contact "
           "Velmora Audio technical support."},
    {5201, "Error: An invalid recording device ID has been specified. Please exit from application "
           "and try again.\nIf the problem persists, contact Velmora Audio technical support."},
    {5202, "Error: Your sound driver seems to be disabled. Please make sure that your driver is enabled."},
    {5203, "Error: Unable to use the Record device. Please make sure that other applications are not "
           "using the sound recording device and try again."},
    {5204, "Error: An invalid handle has been specified for recording device. Please exit from "
           "application and try again.\nIf the problem persists, contact Velmora Audio technical "
           "support."},
    {5205, "Error: No recording device found. Please install a sound blaster compatible sound card "
           "and try again."},
    {5206, "Error: Your recording device is unable to record at the rate or mode you have selected.  "
           "Please make sure you have selected a supported format for recording."},
    {5207, "Error: A Strange error number returned. Errorcode out of range. Please exit from "
           "application and try again.\nIf the problem persists, contact Velmora Audio technical "
           "support."},
    {5208, "Error: An invalid flag has been specified. Please exit from application and try "
           "again.\nIf the problem persists, contact Velmora Audio technical support."},
    {5209, "Error: The recording device handle is in use on another thread. Please wait for few "
           "seconds and try again. \nIf the problem persists, contact Velmora Audio technical support."},
    {5210, "Error: Could not find specified file. Please make sure that the file is present and then "
           "try again."},
    {5211, "Error: An error has occurred while opening file. Please exit from application and try "
           "again. Make sure no other applications are using the file."},
    {5212, "Error: An error has occurred while closing file."},
    {5213, "Error: Cannot read DATA chunk. Either the file has no DATA chunk or it is invalid."},
    {5214, "Error: Cannot write data to file. Please make sure that there is enough room on disk for "
           "processing audio files. If the problem persists, contact Velmora Audio technical support."},
    {5215, "Error: An error occurred while incrementing the Wave file. Please close application and "
           "try again. \nIf the problem persists, contact Velmora Audio technical support."},
    {5216, "Error: Cannot expand wave file. Please close application and try again. \nIf the problem "
           "persists, contact Velmora Audio technical support."},
    {5217, "Error: Cannot read DATA chunk. Either the file has no DATA chunk or it is invalid. Please "
           "close application and try again. \nIf the problem persists, contact Velmora Audio "
           "technical support."},
    {5218, "Error: Unable to write data to file because file is unbuffered.  Please exit from "
           "application and try again."},
    {5219, "Error: Unable to write data to file because file seems to be write protected. Please exit "
           "from application and try again. Please check to make sure that the file is not write "
           "protected."},
    {5220, "Error: Unable to record files at specified recording directory. Please change the "
           "recording location and try again, If the problem persists, contact Velmora Audio "
           "technical support."},
    {5221, "Error: The file is being used by another application and is unavailable for recording. "
           "Please exit from application and try again. Please exit from application and try again. "
           "Make sure no other applications are using the file."},
    {5222, "Error: The network is not responding to the request to open file; please try again."},
    {5223, "Error: The number of files simultaneously open is at a maximum level. The system has run "
           "out of available file handles; please close other applications and try again."},
    {5224, "Error: An invalid file has been specified. Either the file has no DATA chunk or it is invalid."},
    {5225, "Error: Cannot Prepare recording buffers. Your system might be low on resources; please "
           "close other applications and try again."},
    {5226, "Error: Your recording device is unable to record at the rate or mode you have selected.  "
           "Please make sure you have selected a supported format for recording."},
    {5227, "Error: Not a PCM Wave file. Non-PCM wave files are not supported. Please choose a PCM "
           "format wave file. \nFor more information please contact Velmora Audio technical support."},
    {5228, "Error: An invalid file has been specified. Either the file has no DATA or it is invalid."},
    {6001, "Error: An unknown exception has occurred. Writing exception information to exception log file."},
    {6002, "Error: An exception has occurred while creating files. Writing exception information to "
           "exception log file."},
    {6010, "Error: An exception has occurred while starting recording. Writing exception information "
           "to exception log file."},
    {6011, "Error: An exception has occurred while stopping recording. Writing exception information "
           "to exception log file."},
    {6012, "Error: An exception has occurred while finding mp3 codec. Writing exception information "
           "to exception log file."},
    {6013, "Error: An exception has occurred while initializing mp3 codec. Writing exception "
           "information to exception log file."},
    {6014, "Error: An exception has occurred while uninitializing mp3 codec. Writing exception "
           "information to exception log file."},
    {6015, "Error: An exception has occurred while doing mp3 conversion. Writing exception "
           "information to exception log file."},
    {6016, "Error:  An exception has occurred while adding data to recording link list. Writing "
           "exception information to exception log file."},
    {6017, "Error: An exception has occurred while extracting data from recording link list. Writing "
           "exception information to exception log file."},
    {6018, "Error: An exception has occurred while getting recording status. Writing exception "
           "information to exception log file."},
    {6030, "Error: An exception has occurred while getting recording level. Writing exception "
           "information to exception log file."},
    {6031, "Error: An exception has occurred while opending recording device. Writing exception "
           "information to exception log file."},
    {6032, "Error: An exception has occurred while closing recording device. Writing exception "
           "information to exception log file."},
    {6033, "Error: An exception has occurred while preparing header information for recording device. "
           "Writing exception information to exception log file."},
    {6034, "Error : An exception has occurred while unpreparing header information from recording "
           "device. Writing exception information to exception log file."},
    {6035, "Error: An exception has occurred while adding header information to recording device. "
           "Writing exception information to exception log file."},
    {6036, "Error: An exception has occured while starting recording device. Writing exception "
           "information to exception log file."},
    {6037, "Error: An exception has occured while stopping recording device. Writing exception "
           "information to exception log file."},
    {6038, "Error:  An exception has occured while adding data to recording queue. Writing exception "
           "information to exception log file."},
    {6039, "Error: An exception has occured while creating file. Writing exception information to "
           "exception log file."},
    {6040, "Error: An exception has occured while flushing buffers to file. Writing exception "
           "information to exception log file."},
    {6041, "Error: An exception has occured while closing file. Writing exception information to "
           "exception log file."},
    {6042, "Error:  An exception has occured while deleting file. Writing exception information to "
           "exception log file."},
    {7001, "An unknown error has occured in SutrelDLL. \nPlease contact Velmora Audio technical support."},
    {7002, "Internal Error: No file name specified for playback. Please try again and if the problem "
           "persists, contact Velmora Audio technical support."},
    {7003, "Error: Playback is already going on.  Kelvra Record cannot play an already playing file."},
    {7004, "Error while opening wave file. Please exit from other application and try again. Make "
           "sure no other applications are using the file."},
    {7005, "Error: Could not allocate enough memory. Your system might be low on resources.  Please "
           "close other applications and try again."},
    {7006, "Sorry, format of wave file is not supported. Please choose other wave file."},
    {7007, "Error : Cannot Open Wave Output Device. Please make sure that other applications are not "
           "using the sound output device and try again."},
    {7008, "Error: Cannot Prepare Play Buffers. Your system might be low on resources.  Please close "
           "other applications and try again."},
    {7009, "Error: Not a valid wave file. Please choose a valid wave file."},
    {7010, "Error: Cannot read format chunk from file. Either the file has no format chunk or it is "
           "invalid. Please choose a another file."},
    {7011, "Error: Not a PCM Wave file. Non-PCM wave files are not supported. Please choose a PCM "
           "format wave file. \nFor more information please contact Velmora Audio technical support. "},
    {7012, "Error: Cannot read DATA chunk. Either the file has no DATA chunk or it is invalid. Please "
           "choose a valid wave file."},
    {7013, "Error: Cannot seek in wave file. Please close other applications and try again. \nIf the "
           "problem persists, contact Velmora Audio technical support."},
    {7014, "Error: Cannot ascend chunk. This could be due to a corruption or incomplete file. Try "
           "closing other applications and if problem persists contact Velmora Audio technical "
           "support."},
    {7015, "Error: No data to play in wave file. Please choose another file."},
    {7016, "Mixer Error: Could not get preferred output device index. Please contact Velmora Audio "
           "technical support."},
    {7017, "Mixer Error: Could not get preferred input device index. Please contact Velmora Audio "
           "technical support."},
    {7018, "Mixer Error: Invalid input device index. Please try choosing some other recording device "
           "from File->Preferences menu item. Please contact Velmora Audio technical support."},
    {7019, "Mixer Error: Could not get playback device description. Please contact Velmora Audio "
           "technical support."},
    {7020, "Mixer Error: Invalid output device index. Please contact Velmora Audio technical support."},
    {7021, "Mixer Error: Could not get recording device description. Please contact Velmora Audio "
           "technical support."},
};

// Being constexpr, this can be evaluated by the static_assert below, which in turn requires
// kStrings to be constexpr as well. It reads the array directly, so it has to stand after the
// table. It looks at the numbers only; the texts may repeat, as those of 25 and 26 do.
constexpr bool IsSortedByNumber() {
    // Starts at 1 because each step compares an entry with the one before it; a table with a
    // single entry would skip the loop and count as sorted. std::size takes the count from the
    // array type, so added rows are covered without a constant to update. The test uses >= and not
    // >, so it also rejects a number used twice. For example, 8 followed by 10 passes, while a row
    // 9 placed after row 10 fails because 10 >= 9, and a second row 10 fails because 10 >= 10.
    for (std::size_t i = 1; i < std::size(kStrings); ++i)
        if (kStrings[i - 1].number >= kStrings[i].number)
            return false;
    // Comparing neighbours is enough: if each number is greater than the one before it, the whole
    // table rises and no number occurs twice.
    return true;
}
// Turns a misplaced or duplicate row into a build error. Without it the mistake would show only at
// run time and only for some numbers, because a binary search over unsorted rows can step past an
// entry that is there and report it as absent. The check costs nothing when the program runs. When
// it fails, move the new row to its place by number; the compiler message does not tell which row
// is wrong.
static_assert(IsSortedByNumber(), "the string table must stay sorted by number");

} // namespace

// Looks the number up by binary search and answers an empty string when the table has no such
// entry. No text in the table is empty, so a caller can take an empty result as a sure sign of an
// unknown number; nothing is logged here. The function only reads constant data and keeps no state
// between calls, so calls from several threads need no lock.
QString ResourceString(int number) {
    // Points one past the last row. It serves both as the end of the search range and as the
    // search's "nothing found" answer, and must not be dereferenced.
    const auto* end = std::end(kStrings);
    // Finds the first row whose number is not less than the one asked for, halving the range at
    // each step, so even with about three hundred rows it takes around nine comparisons. The
    // comparison takes a row on the left and a plain int on the right, which is the argument order
    // std::lower_bound uses; it spares building a dummy StringEntry to search with. The result is
    // only a candidate: asking for 10 lands on row 10, but asking for 9 lands on row 10 as well.
    const auto* it = std::lower_bound(std::begin(kStrings), end, number,
                                      [](const StringEntry& e, int n) { return e.number < n; });
    // The end test has to come first, since reading the number through the end pointer would go
    // past the array. It catches numbers above the last row: 8000 is greater than 7021, so the
    // search returns the end. The second test catches the gaps and numbers below the first row: 9
    // lands on row 10, 215 on row 255, and 0 or a negative number on row 1, and as the numbers
    // differ, each gives an empty string instead of a neighbour's text.
    if (it == end || it->number != number)
        return {};
    // Builds a new QString that the caller owns, so changing it leaves the table as it is. The
    // text is taken up to its terminating zero and decoded as UTF-8, so a row with characters
    // beyond ASCII must hold them in that encoding. Placeholders come out unfilled: number 198
    // still contains three "%s", for the schedule's name, its start time and the program to close,
    // in that order. Line breaks, and the "&" marks in number 179, are passed on unchanged too.
    return QString::fromUtf8(it->text);
}
