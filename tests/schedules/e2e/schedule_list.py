"""Writes schedule list files the way the program stores them, for the end-to-end tests."""
import datetime

EPOCH_1601 = datetime.datetime(1601, 1, 1)


def file_time(moment):
    """Local wall-clock time as 100-ns units since 1 January 1601, without a zone shift."""
    delta = moment - EPOCH_1601
    return str((delta.days * 86400 + delta.seconds) * 10_000_000 + delta.microseconds * 10)


def line(number, name, start, stop, frequency="One Time Only", frequency_stop=None, record_as=0,
         encoder="", format_index=0, launch_action=0, url="", program="", after=0, quality="CD",
         stereo=True, device_index=0, device_name="KR_Microphone", status="FALSE", result="Scheduled",
         recorded_file=""):
    frequency_stop = frequency_stop or stop.replace(hour=0, minute=0, second=0, microsecond=0)
    fields = [str(number), name, recorded_file, file_time(start), file_time(stop), file_time(frequency_stop),
              frequency, status, "0", quality, "TRUE" if stereo else "FALSE", str(launch_action), url, program,
              str(record_as), encoder, str(format_index), "127", str(device_index), device_name, result, str(after)]
    return '"' + '","'.join(fields) + '"'


def write(path, lines):
    with open(path, "w", encoding="utf-8", newline="") as out:
        for text in lines:
            out.write(text + "\r\n")
