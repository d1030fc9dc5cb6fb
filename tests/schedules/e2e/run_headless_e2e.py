#!/usr/bin/env python3
"""The scheduler without windows, end to end, with no display at all and the test sound server:

  --list-schedules prints the list;
  --headless records a one-time WAVE item 10 s ahead and a daily item, writes the list and the
  occurrence file as the windowed program does and prints one line per start and stop; an item
  added to the list file while it waits records too; SIGTERM during a recording leaves a complete
  file and the item "User Aborted"; a windowed start while it runs ends with the message, and a
  second scheduler while the window runs ends likewise.

Usage: run_headless_e2e.py <program>   (under scripts/with-test-sound-server.sh)
"""
import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import schedule_list as sl  # noqa: E402
from run_e2e import check, duration_of, fields, rms_of, FAILURES  # noqa: E402


def main():
    program = sys.argv[1]
    home = tempfile.mkdtemp(prefix="kr-headless-e2e.")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    data = home + "/data/Velmora Audio Kelvra Record"
    os.makedirs(data)
    os.makedirs(home + "/config/Velmora Audio")
    recordings = home + "/recordings"
    os.makedirs(recordings)
    with open(home + "/config/Velmora Audio/Kelvra Record Trial.conf", "w") as settings:
        settings.write("[General]\nnot%20first%20run=true\n\n")
        settings.write("[File%20Save%20Path%20Section]\nRecorded%20File%20Path=" + recordings + "/\n")

    now = datetime.datetime.now().replace(microsecond=0)
    at = lambda seconds: now + datetime.timedelta(seconds=seconds)  # noqa: E731
    today = now.replace(hour=0, minute=0, second=0)
    list_path = data + "/KRNewScheduleList.txt"
    sl.write(list_path, [
        sl.line(1, "Once", at(10), at(14)),
        sl.line(2, "Every Day", at(16), at(19), frequency="Daily", frequency_stop=today + datetime.timedelta(days=5)),
        sl.line(3, "Long", at(27), at(90)),
    ])

    listing = subprocess.run([program, "--list-schedules"], env=env, capture_output=True, text=True, timeout=20)
    rows = [text.split("\t") for text in listing.stdout.splitlines()[1:]]
    check(listing.returncode == 0 and len(rows) == 3, "--list-schedules prints every item")
    check(rows and rows[0][:4] == ["1", "Once", "One Time Only", "Pending"] and
          rows[0][4] == at(10).strftime("%Y-%m-%d %H:%M:%S"), "the listing gives number, name, frequency, status, start")

    tone = home + "/tone.wav"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "45", "sine", "440",
                    "vol", "0.5"], check=True)
    player = subprocess.Popen(["paplay", "-d", "kr_speakers", tone])
    runner = subprocess.Popen([program, "--headless"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True)
    windowed = None
    try:
        time.sleep(3)
        check(runner.poll() is None, "the scheduler runs without a display")
        # An item added while it waits.
        with open(list_path, "a", encoding="utf-8", newline="") as out:
            out.write(sl.line(4, "Added", at(21), at(24)) + "\r\n")
        windowed = subprocess.Popen([program], env=dict(env, QT_QPA_PLATFORM="offscreen"),
                                    stderr=subprocess.PIPE, text=True)
        time.sleep(26)  # item 3 records from 27 s
        runner.send_signal(signal.SIGTERM)
        out, err = runner.communicate(timeout=30)
        window_err = windowed.communicate(timeout=20)[1]
    finally:
        for process in (runner, windowed, player):
            if process and process.poll() is None:
                process.kill()

    check(runner.returncode == 0, "SIGTERM ends the scheduler cleanly")
    check(windowed.returncode == 2 and "scheduler is running in the background" in window_err,
          "a windowed start while the scheduler runs ends with the message")
    check("windowed start was refused" in err, "the scheduler notes the refused windowed start")
    lines = fields(list_path)
    for number, name in (("1", "Once"), ("2", "Every Day"), ("4", "Added"), ("3", "Long")):
        check('Started item %s "%s"' % (number, name) in out, "a line for the start of item " + number)
        check('Stopped item %s "%s"' % (number, name) in out, "a line for the stop of item " + number)
    check(lines[0][7] == "TRUE" and lines[0][20] == "Recorded Successfully", "the one-time item ends done")
    check(os.path.exists(lines[0][2]) and 3.5 <= duration_of(lines[0][2]) <= 4.5 and rms_of(lines[0][2]) > 0.1,
          "the one-time item's file holds 4 s of the tone")
    check(lines[1][7] == "PARTIALY_RECORDED", "the daily item ends partially recorded")
    occurrences = data + "/Every Day.TXT"
    check(os.path.exists(occurrences) and fields(occurrences)[0][3] == "Recorded Successfully",
          "the daily item's occurrence list says Recorded Successfully")
    check(lines[3][20] == "Recorded Successfully" and os.path.exists(lines[3][2]), "the added item recorded")
    check(lines[2][20] == "User Aborted" and lines[2][7] == "TRUE", "SIGTERM leaves the running item User Aborted")
    long_file = lines[2][2]
    check(os.path.exists(long_file) and 1.0 <= duration_of(long_file) <= 6.0 and rms_of(long_file) > 0.1,
          "SIGTERM leaves a complete, readable file")

    # The reverse: the window runs, a scheduler start ends with the message.
    windowed = subprocess.Popen([program], env=dict(env, QT_QPA_PLATFORM="offscreen"))
    try:
        time.sleep(4)
        second = subprocess.run([program, "--headless"], env=env, capture_output=True, text=True, timeout=20)
        check(second.returncode == 2 and "window is running" in second.stderr,
              "a scheduler start while the window runs ends with the message")
    finally:
        windowed.send_signal(signal.SIGTERM)
        try:
            windowed.wait(20)
        except subprocess.TimeoutExpired:
            windowed.kill()

    shutil.rmtree(home, ignore_errors=True)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        print(out)
        print(err)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
