#!/usr/bin/python3
"""Songs for the tag editor tests, made by other programs.

  tagedit_fixture.py make <kind> <out> <cover.jpg>

kinds:
  mp3-23  LAME's MP3, tagged by the id3v2 tool (ID3v2.3 and ID3v1: a coded
          genre "(17)", track "7/12") and by mutagen beside it (a date frame,
          described comments, a picture, lyrics, replay gain, private frames)
  mp3-24  LAME's MP3 tagged by mutagen as ID3v2.4 with an ID3v1 tag: date
          "2003-05-12", genre "17", Korean texts and the frames above
  ogg     oggenc's Ogg Vorbis with mutagen's comments: "7/12", a full date,
          a picture, lyrics, replay gain and keys nobody maps
  wma     ffmpeg's Windows Media audio with mutagen's attributes of every type
"""
import base64
import os
import subprocess
import sys
import tempfile

from mutagen import id3
from mutagen.asf import ASF, ASFByteArrayAttribute, ASFDWordAttribute, ASFUnicodeAttribute, ASFBoolAttribute
from mutagen.flac import Picture
from mutagen.oggvorbis import OggVorbis

LYRICS = "First line\r\nSecond line\r\n"


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def tone(wav):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=3", "-ac", "2", "-ar", "44100", wav)


def id3_extras(t, enc, cover):
    t.add(id3.COMM(encoding=enc, lang="eng", desc="iTunNORM", text=" 00000280 0000027C"))
    t.add(id3.COMM(encoding=enc, lang="kor", desc="note", text="설명 있는 코멘트"))
    t.add(id3.TCOM(encoding=enc, text="Composer"))
    t.add(id3.TCOP(encoding=enc, text="(c) 2003"))
    t.add(id3.TXXX(encoding=enc, desc="REPLAYGAIN_TRACK_GAIN", text="-3.10 dB"))
    t.add(id3.PRIV(owner="example.org", data=b"\x00\x01\x02"))
    t.add(id3.MCDI(data=b"\x01\x02\x03\x04"))
    with open(cover, "rb") as f:
        t.add(id3.APIC(encoding=enc, mime="image/jpeg", type=3, desc="cover", data=f.read()))
    t.add(id3.USLT(encoding=enc, lang="eng", desc="", text=LYRICS))


def mp3_23(out, cover):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "tone.wav")
        tone(wav)
        run("lame", "--quiet", "-b", "128", wav, out)
    run("id3v2", "-t", "Old Title", "-a", "The Artist", "-A", "The Album", "-y", "2003", "-g", "17",
        "-T", "7/12", "-c", "A comment  ", out)
    t = id3.ID3(out, translate=False)
    t.add(id3.TDAT(encoding=0, text="1205"))
    id3_extras(t, 1, cover)
    t.save(out, v2_version=3, v1=1)


def mp3_24(out, cover):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "tone.wav")
        tone(wav)
        run("lame", "--quiet", "-V", "4", wav, out)
    t = id3.ID3()
    t.add(id3.TIT2(encoding=3, text="옛 제목 Old Title"))
    t.add(id3.TPE1(encoding=3, text="아티스트 Artist"))
    t.add(id3.TALB(encoding=3, text="앨범 Album"))
    t.add(id3.TDRC(encoding=3, text="2003-05-12"))
    t.add(id3.TCON(encoding=3, text="17"))
    t.add(id3.TRCK(encoding=3, text="7/12"))
    t.add(id3.COMM(encoding=3, lang="eng", desc="", text="Line one\nLine two  "))
    id3_extras(t, 3, cover)
    t.add(id3.RVA2(desc="track", channel=1, gain=-3.1, peak=0.9))
    t.save(out, v2_version=4, v1=2)


def ogg(out, cover):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "tone.wav")
        tone(wav)
        run("oggenc", "--quiet", "-q", "2", "-o", out, wav)
    f = OggVorbis(out)
    f.tags.clear()
    f.tags["TITLE"] = "Old Title"
    f.tags["ARTIST"] = "아티스트 Artist"
    f.tags["ALBUM"] = "The Album"
    f.tags["DATE"] = "2003-05-12"
    f.tags["TRACKNUMBER"] = "7/12"
    f.tags["GENRE"] = "Rock"
    f.tags["COMMENT"] = "A comment"
    f.tags["DESCRIPTION"] = "A description"
    f.tags["LYRICS"] = LYRICS
    f.tags["REPLAYGAIN_TRACK_GAIN"] = "-3.10 dB"
    f.tags["QMZTEST_UNMAPPED"] = ["one", "two"]
    pic = Picture()
    with open(cover, "rb") as c:
        pic.data = c.read()
    pic.type, pic.mime, pic.desc = 3, "image/jpeg", "cover"
    f.tags["METADATA_BLOCK_PICTURE"] = base64.b64encode(pic.write()).decode("ascii")
    f.save()


def wma(out, cover):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=3", "-ac", "2", "-ar", "44100",
        "-c:a", "wmav2", "-b:a", "128k", "-metadata", "title=Old Title", "-metadata", "artist=The Artist", out)
    f = ASF(out)
    f.tags["WM/AlbumTitle"] = [ASFUnicodeAttribute("The Album")]
    f.tags["WM/Year"] = [ASFUnicodeAttribute("2003")]
    f.tags["WM/TrackNumber"] = [ASFDWordAttribute(7)]
    f.tags["WM/Genre"] = [ASFUnicodeAttribute("Rock")]
    f.tags["WM/Composer"] = [ASFUnicodeAttribute("Composer")]
    f.tags["WM/Lyrics"] = [ASFUnicodeAttribute(LYRICS)]
    f.tags["replaygain_track_gain"] = [ASFUnicodeAttribute("-3.10 dB")]
    f.tags["WM/IsCompilation"] = [ASFBoolAttribute(True)]
    f.tags["WM/Unrelated"] = [ASFByteArrayAttribute(b"\x01\x02\x03")]
    with open(cover, "rb") as c:
        data = c.read()[:60000]
    mime, desc = "image/jpeg".encode("utf-16-le") + b"\0\0", b"\0\0"
    f.tags["WM/Picture"] = [ASFByteArrayAttribute(bytes([3]) + len(data).to_bytes(4, "little") + mime + desc + data)]
    f.save()


def main():
    if len(sys.argv) != 5 or sys.argv[1] != "make":
        sys.exit(__doc__)
    kind, out, cover = sys.argv[2:]
    {"mp3-23": mp3_23, "mp3-24": mp3_24, "ogg": ogg, "wma": wma}[kind](out, cover)


if __name__ == "__main__":
    main()
