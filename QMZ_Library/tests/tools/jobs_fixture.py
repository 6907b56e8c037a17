#!/usr/bin/python3
"""Songs for the library jobs' tests, made by other programs: ffmpeg encodes
the audio, mutagen writes the tags; and a raw reader of ID3v2 frames to
compare files byte for byte.

  jobs_fixture.py songs DIR N [VERSION]   N MP3 songs "song0001.mp3".. with ID3v2
                                          (TIT2 "Song <i>", TPE1 "Artist <i % 7>")
  jobs_fixture.py oggs DIR N              N Ogg Vorbis songs "song0001.ogg"..
  jobs_fixture.py mixed DIR N             N songs, odd numbers MP3, even Ogg Vorbis
  jobs_fixture.py rich FILE VERSION       one MP3 with many frames (3 or 4)
  jobs_fixture.py frames FILE             the tag's frames: "ID flags hex" lines,
                                          then "audio <sha256>" of the bytes after it

Run with Debian's /usr/bin/python3, which sees the python3-mutagen package.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

from mutagen import id3
from mutagen.oggvorbis import OggVorbis


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def encode(out, codec_args):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=1:r=44100", "-ac", "2",
        *codec_args, out)


def songs(folder, n, version=3):
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.mp3")
        encode(base, ["-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"])
        for i in range(1, n + 1):
            path = os.path.join(folder, "song%04d.mp3" % i)
            shutil.copyfile(base, path)
            tag = id3.ID3()
            tag.add(id3.TIT2(encoding=3, text="Song %d" % i))
            tag.add(id3.TPE1(encoding=3, text="Artist %d" % (i % 7)))
            tag.add(id3.TALB(encoding=3, text="Album"))
            tag.add(id3.TRCK(encoding=3, text=str(i % 20 + 1)))
            tag.save(path, v2_version=version)


def oggs(folder, n):
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.ogg")
        encode(base, ["-c:a", "libvorbis", "-q:a", "2"])
        for i in range(1, n + 1):
            path = os.path.join(folder, "song%04d.ogg" % i)
            shutil.copyfile(base, path)
            tag = OggVorbis(path)
            tag["title"] = "Song %d" % i
            tag["artist"] = "Artist %d" % (i % 7)
            tag.save()


def mixed(folder, n):
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        mp3 = os.path.join(tmp, "base.mp3")
        ogg = os.path.join(tmp, "base.ogg")
        encode(mp3, ["-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"])
        encode(ogg, ["-c:a", "libvorbis", "-q:a", "2"])
        for i in range(1, n + 1):
            if i % 2:
                path = os.path.join(folder, "song%04d.mp3" % i)
                shutil.copyfile(mp3, path)
                tag = id3.ID3()
                tag.add(id3.TIT2(encoding=3, text="Song %d" % i))
                tag.add(id3.TPE1(encoding=3, text="Artist %d" % (i % 7)))
                tag.save(path, v2_version=3)
            else:
                path = os.path.join(folder, "song%04d.ogg" % i)
                shutil.copyfile(ogg, path)
                tag = OggVorbis(path)
                tag["title"] = "Song %d" % i
                tag["artist"] = "Artist %d" % (i % 7)
                tag.save()


def rich(path, version):
    encode(path, ["-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"])
    tag = id3.ID3()
    tag.add(id3.TIT2(encoding=1, text="Sunday Morning"))
    tag.add(id3.TPE1(encoding=3 if version == 4 else 1, text="The Quiet Band"))
    tag.add(id3.TALB(encoding=0, text="Lakes"))
    tag.add(id3.COMM(encoding=1, lang="eng", desc="", text="recorded live"))
    tag.add(id3.TXXX(encoding=3 if version == 4 else 1, desc="MOOD", text="calm"))
    tag.add(id3.APIC(encoding=0, mime="image/png", type=3, desc="front", data=b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8))
    tag.add(id3.PRIV(owner="example.org", data=bytes(range(64))))
    tag.save(path, v2_version=version, padding=lambda info: 64)


def syncsafe(b):
    return (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]


def frames(path):
    data = open(path, "rb").read()
    if data[:3] != b"ID3":
        print("audio", hashlib.sha256(data).hexdigest())
        return
    version, flags = data[3], data[5]
    size = syncsafe(data[6:10])
    end = 10 + size + (10 if flags & 0x10 else 0)
    pos = 10
    if flags & 0x40:  # extended header
        pos += syncsafe(data[10:14]) if version == 4 else 4 + int.from_bytes(data[10:14], "big")
    out = []
    while pos + 10 <= 10 + size and data[pos] != 0:
        fid = data[pos:pos + 4].decode("latin-1")
        fsize = syncsafe(data[pos + 4:pos + 8]) if version == 4 else int.from_bytes(data[pos + 4:pos + 8], "big")
        body = data[pos + 10:pos + 10 + fsize]
        out.append("%s %s %s" % (fid, data[pos + 8:pos + 10].hex(), body.hex()))
        pos += 10 + fsize
    for line in sorted(out):
        print(line)
    print("version", version)
    print("audio", hashlib.sha256(data[end:]).hexdigest())


def main():
    cmd = sys.argv[1]
    if cmd == "songs":
        songs(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 3)
    elif cmd == "oggs":
        oggs(sys.argv[2], int(sys.argv[3]))
    elif cmd == "mixed":
        mixed(sys.argv[2], int(sys.argv[3]))
    elif cmd == "rich":
        rich(sys.argv[2], int(sys.argv[3]))
    elif cmd == "frames":
        frames(sys.argv[2])
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
