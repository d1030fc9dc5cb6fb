#!/usr/bin/env python3
"""The scheduler end to end through the real program: a schedule list and a settings file are
written before start-up, a tone plays into the test sound server's speakers, and the program
records what its list says. One program run holds every case so the suite stays short:

  1 one-time WAVE item        records the tone; field 3 gets the full path; done
  2 one-time MP3 item (LAME)  records the tone as MP3; done
  3 daily item with a launch  writes its occurrence list, ends partially recorded, starts its
                              program (no shell) right after its start (lead 0)
  4 past one-time item        reconciled to "Not Recorded"
  5 ended daily item          reconciled to "Recorded Successfully"
  6 bad line (stop < start)   erroneous, never started
and a second start of the program hands over to the first one and ends.

Usage: run_e2e.py <program>   (under Xvfb and scripts/with-test-sound-server.sh)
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

LIST_FOLDER = "Velmora Audio Kelvra Record"
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)


def fields(path):
    with open(path, encoding="utf-8", newline="") as source:
        return [text.strip()[1:-1].split('","') for text in source.read().split("\r\n") if text.strip()]


def duration_of(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                         capture_output=True, text=True)
    try:
        return float(out.stdout.strip())
    except ValueError:
        return 0.0


def rms_of(path):
    out = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    for text in out.stderr.splitlines():
        if text.startswith("RMS     amplitude"):
            return float(text.split(":")[1])
    return 0.0


def main():
    program = sys.argv[1]
    home = tempfile.mkdtemp(prefix="kr-schedule-e2e.")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache", XDG_MUSIC_DIR=home + "/Music", QT_QPA_PLATFORM="xcb")
    # The sound server's runtime folder stays where the test server put it; the single-instance
    # socket follows XDG_RUNTIME_DIR, which the server script made private for this run.
    data = home + "/data/" + LIST_FOLDER
    os.makedirs(data)
    os.makedirs(home + "/config/Velmora Audio")
    recordings = home + "/recordings"
    os.makedirs(recordings)
    marker = home + "/launched marker"
    with open(home + "/config/Velmora Audio/Kelvra Record Trial.conf", "w") as settings:
        settings.write("[General]\nnot%20first%20run=true\n\n")
        settings.write("[File%20Save%20Path%20Section]\nRecorded%20File%20Path=" + recordings + "/\n\n")
        settings.write("[Other%20Section]\nTime%20in%20Minutes%20To%20Execute%20Program=0\n\n")
        settings.write("[Messages]\nShow%20minimize%20to%20system%20tray%20on%20close=false\n")

    now = datetime.datetime.now().replace(microsecond=0)
    at = lambda seconds: now + datetime.timedelta(seconds=seconds)  # noqa: E731
    today = now.replace(hour=0, minute=0, second=0)
    sl.write(data + "/KRNewScheduleList.txt", [
        sl.line(1, "Wave Item", at(12), at(17)),
        sl.line(2, "Mp3 Item", at(19), at(24), record_as=1, encoder="Lame Encoder", format_index=2),
        sl.line(3, "Daily Item", at(26), at(30), frequency="Daily", frequency_stop=today + datetime.timedelta(days=5),
                launch_action=2, program='touch "%s"' % marker),
        sl.line(4, "Past Item", at(-7200), at(-3600)),
        sl.line(5, "Ended Daily", at(-20 * 86400), at(-20 * 86400 + 600), frequency="Daily",
                frequency_stop=today - datetime.timedelta(days=10)),
        sl.line(6, "Bad Item", at(14), at(13)),
    ])

    tone = home + "/tone.wav"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "45", "sine", "440",
                    "vol", "0.5"], check=True)
    player = subprocess.Popen(["paplay", "-d", "kr_speakers", tone])
    first = subprocess.Popen([program], env=env)
    try:
        time.sleep(6)
        check(first.poll() is None, "the program runs")
        second = subprocess.run([program], env=env, timeout=20, capture_output=True)
        check(second.returncode == 0, "a second start hands over to the first and ends")
        check(first.poll() is None, "the first instance still runs after the hand-over")

        start_line = fields(data + "/KRNewScheduleList.txt")
        check(start_line[3][20] == "Not Recorded" and start_line[3][7] == "NOT_RECORDED",
              "past one-time item reconciled to Not Recorded")
        check(start_line[4][20] == "Recorded Successfully", "ended daily item reconciled to Recorded Successfully")

        time.sleep(9.5)  # item 1 runs from 12 s to 17 s
        during = fields(data + "/KRNewScheduleList.txt")
        check(during[0][20] == "Recording", "the WAVE item's line says Recording while it records")
        deadline = time.time() + 40
        while time.time() < deadline:
            lines = fields(data + "/KRNewScheduleList.txt")
            if lines[2][7] == "PARTIALY_RECORDED":
                break
            time.sleep(0.5)
        lines = fields(data + "/KRNewScheduleList.txt")
    finally:
        first.send_signal(signal.SIGTERM)
        try:
            first.wait(20)
        except subprocess.TimeoutExpired:
            first.kill()
        player.kill()

    wave = recordings + "/Wave Item - %s_%s.WAV" % (at(12).strftime("D%Y%m%d_H%H%M"), at(17).strftime("D%Y%m%d_H%H%M"))
    check(lines[0][2] == wave, "field 3 of the WAVE item holds the full path")
    check(lines[0][7] == "TRUE" and lines[0][20] == "Recorded Successfully", "the WAVE item ends Recorded Successfully")
    check(os.path.exists(wave) and 4.5 <= duration_of(wave) <= 5.5, "the WAVE file lasts the item's 5 s")
    check(os.path.exists(wave) and rms_of(wave) > 0.1, "the WAVE file holds the tone")
    mp3 = lines[1][2]
    check(mp3.endswith(".MP3") and os.path.exists(mp3), "the MP3 item wrote its file")
    check(os.path.exists(mp3) and 4.3 <= duration_of(mp3) <= 5.7, "the MP3 file lasts about 5 s")
    check(lines[1][20] == "Recorded Successfully", "the MP3 item ends Recorded Successfully")
    check(lines[2][7] == "PARTIALY_RECORDED", "the daily item ends partially recorded")
    occurrences = data + "/Daily Item.TXT"
    check(os.path.exists(occurrences) and fields(occurrences)[0][3] == "Recorded Successfully",
          "the daily item's occurrence list says Recorded Successfully")
    check(os.path.exists(marker), "the daily item's program was started (a path with a blank, no shell)")
    check(not any(name.startswith("Bad Item") for name in os.listdir(recordings)), "the bad line was never started")
    check(lines[5][20] != "Recording", "the bad line's status never says Recording")

    shutil.rmtree(home, ignore_errors=True)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
