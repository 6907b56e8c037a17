#!/usr/bin/python3
"""Makes and reads media files with programs other than ours, for the media
model's tests: ffmpeg, lame, oggenc and eyeD3 write them, mutagen writes and
reads their tags, ffprobe and ffmpeg read them back.

  media_fixture.py audio KIND OUT [SECONDS]   encode a tone (KIND below)
  media_fixture.py cover OUT                  a JPEG of about 900 KB
  media_fixture.py tag RECIPE FILE [COVER]    write a tag set (RECIPE in tag() below)
  media_fixture.py dump FILE                  every tag, as "key<TAB>value" lines

Run with Debian's /usr/bin/python3, which sees the python3-mutagen package.
"""
import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import zlib

from mutagen import id3
from mutagen.asf import (ASF, ASFBoolAttribute, ASFByteArrayAttribute, ASFDWordAttribute,
                         ASFGUIDAttribute, ASFQWordAttribute, ASFUnicodeAttribute, ASFWordAttribute)
from mutagen.flac import Picture
from mutagen.oggvorbis import OggVorbis


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


# ---- audio ------------------------------------------------------------------

def tone(path, seconds, rate=44100, channels=2):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"sine=f=440:d={seconds}:r={rate}",
        "-ac", str(channels), "-ar", str(rate), path)


def audio(kind, out, seconds="4"):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "tone.wav")
        if kind == "mp3-vbr":
            tone(wav, seconds)
            run("lame", "--quiet", "-V", "2", wav, out)
        elif kind == "mp3-cbr":
            tone(wav, seconds)
            run("lame", "--quiet", "-b", "128", wav, out)
        elif kind == "ogg":
            tone(wav, seconds)
            run("oggenc", "--quiet", "-q", "3", "-o", out, wav)
        elif kind == "wma":
            run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"sine=f=440:d={seconds}", "-ac", "2",
                "-ar", "44100", "-c:a", "wmav2", "-b:a", "128k",
                "-metadata", "title=WMA Title", "-metadata", "artist=WMA Artist",
                "-metadata", "album=WMA Album", "-metadata", "genre=Blues", "-metadata", "track=6",
                "-metadata", "comment=WMA comment", "-metadata", "composer=WMA Composer",
                "-metadata", "copyright=(c) WMA", out)
        elif kind.startswith("wav-"):
            # wav-<codec>-<channels>-<rate>: a tone stored by ffmpeg's WAVE muxer
            _, codec, channels, rate = kind.split("-")
            run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"sine=f=440:d={seconds}:r={rate}",
                "-ac", channels, "-ar", rate, "-c:a", "pcm_" + codec, "-metadata", "title=WAV Title", out)
        else:
            sys.exit("unknown audio kind " + kind)


def cover(out):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "nullsrc=s=920x920,geq=random(1)*255:random(1)*255:random(1)*255", "-frames:v", "1", "-q:v", "2", out)


# ---- tags -------------------------------------------------------------------

LYRICS = "first line\nsecond line"


def id3_mutagen(path, version, cover_path):
    """The frames mutagen-based taggers write, with a cover and both kinds of lyrics."""
    enc = 3 if version == 4 else 1
    t = id3.ID3()
    t.add(id3.TIT2(encoding=enc, text="Mutagen Title"))
    t.add(id3.TPE1(encoding=enc, text="아티스트 Artist"))
    t.add(id3.TALB(encoding=enc, text="Mutagen Album"))
    # The year frame of 2.4, in a 2.3 tag too, as mutagen leaves it there.
    t.add(id3.TDRC(encoding=enc, text="2004"))
    t.add(id3.TCON(encoding=enc, text="Rock"))
    t.add(id3.TRCK(encoding=enc, text="3/12"))
    t.add(id3.COMM(encoding=enc, lang="eng", desc="", text="A comment"))
    t.add(id3.COMM(encoding=enc, lang="eng", desc="iTunNORM", text=" 00000280 0000027C"))
    t.add(id3.TCOM(encoding=enc, text="Composer M"))
    t.add(id3.TCOP(encoding=enc, text="(c) M"))
    t.add(id3.WCOM(url="http://shop.example/m"))
    t.add(id3.TENC(encoding=enc, text="Encoder M"))
    t.add(id3.TSSE(encoding=enc, text="LAME 3.100"))
    if version == 4:
        t.add(id3.TDRL(encoding=enc, text="2004-05-06"))
    t.add(id3.TXXX(encoding=enc, desc="REPLAYGAIN_TRACK_GAIN", text="-3.10 dB"))
    t.add(id3.PRIV(owner="example.org", data=b"\x00\x01\x02"))
    with open(cover_path, "rb") as f:
        t.add(id3.APIC(encoding=enc, mime="image/jpeg", type=3, desc="cover", data=f.read()))
    t.add(id3.USLT(encoding=enc, lang="eng", desc="", text=LYRICS))
    t.add(id3.SYLT(encoding=enc, lang="eng", format=2, type=1, desc="",
                   text=[("first line", 0), ("second line", 1500)]))
    t.save(path, v2_version=version)


def id3_eyed3(path, version, cover_path):
    """What eyeD3 writes from its command line, and synchronised lyrics beside."""
    with tempfile.TemporaryDirectory() as tmp:
        lyrics = os.path.join(tmp, "lyrics.txt")
        with open(lyrics, "w") as f:
            f.write(LYRICS)
        run("eyeD3", "--no-config", "-Q", "--to-v2.%d" % version, "-t", "eyeD3 Title",
            "-a", "Künstler Artist", "-A", "eyeD3 Album", "-n", "3", "-N", "12", "-G", "Jazz",
            "--recording-date", "2011", "-c", "eyeD3 comment", "--composer", "Composer E",
            "--text-frame", "TCOP:(c) E", "--text-frame", "TSSE:LAME 3.100",
            "--add-image", cover_path + ":FRONT_COVER:cover", "--add-lyrics", lyrics,
            "--user-text-frame", "MOOD:calm", path)
    t = id3.ID3(path, translate=False)
    enc = 3 if version == 4 else 1
    t.add(id3.SYLT(encoding=enc, lang="eng", format=2, type=1, desc="",
                   text=[("first line", 0), ("second line", 1500)]))
    t.save(path, v2_version=version, padding=lambda info: 1024)


def vorbis_mutagen(path, cover_path):
    f = OggVorbis(path)
    f.tags.clear()
    f.tags["TITLE"] = "Ogg Title"
    f.tags["ARTIST"] = ["First Artist", "Second Artist"]
    f.tags["ALBUM"] = "Ogg Album"
    f.tags["GENRE"] = "Ambient"
    f.tags["DATE"] = "2007"
    f.tags["TRACKNUMBER"] = "3"
    f.tags["TRACKTOTAL"] = "12"
    f.tags["COMMENT"] = "Ogg comment"
    f.tags["REPLAYGAIN_TRACK_GAIN"] = "-3.10 dB"
    pic = Picture()
    with open(cover_path, "rb") as c:
        pic.data = c.read()
    pic.type = 3
    pic.mime = "image/jpeg"
    pic.desc = "cover"
    f.tags["METADATA_BLOCK_PICTURE"] = base64.b64encode(pic.write()).decode("ascii")
    f.save()


def asf_mutagen(path, cover_path):
    """Attributes of every type, in each of the header's three attribute objects."""
    f = ASF(path)
    f.tags["WM/TrackNumber"] = [ASFWordAttribute(6)]
    f.tags["WM/Year"] = [ASFUnicodeAttribute("2001")]
    f.tags["WM/Mood"] = [ASFUnicodeAttribute("calm", language=1)]          # Metadata Library
    f.tags["WM/SharedUserRating"] = [ASFDWordAttribute(50, stream=1)]      # Metadata
    f.tags["WM/MediaClassPrimaryID"] = [ASFGUIDAttribute(bytes(range(16)))]
    f.tags["WM/IsCompilation"] = [ASFBoolAttribute(True)]
    f.tags["WM/EncodingTime"] = [ASFQWordAttribute(123456789)]
    f.tags["WM/Unrelated"] = [ASFByteArrayAttribute(b"\x01\x02\x03")]
    with open(cover_path, "rb") as c:
        data = c.read()[:60000]  # an Extended Content Description value holds at most 64 KB
    mime, desc = "image/jpeg".encode("utf-16-le") + b"\0\0", b"\0\0"
    picture = bytes([3]) + len(data).to_bytes(4, "little") + mime + desc + data
    f.tags["WM/Picture"] = [ASFByteArrayAttribute(picture)]
    f.save()


def id3_small(path, version, padding, v1):
    """Title, artist, album, year and track frames, with this much padding."""
    enc = 3 if version == 4 else 1
    t = id3.ID3()
    t.add(id3.TIT2(encoding=enc, text="Small Title"))
    t.add(id3.TPE1(encoding=enc, text="Small Artist"))
    t.add(id3.TALB(encoding=enc, text="Small Album"))
    t.add(id3.TDRC(encoding=enc, text="1999"))
    t.add(id3.TRCK(encoding=enc, text="4/9"))
    t.save(path, v2_version=version, v1=2 if v1 else 0, padding=lambda info: padding)


def id3_picture(path, kilobytes):
    """A title and a picture of this many kilobytes: a tag of about that size."""
    t = id3.ID3()
    t.add(id3.TIT2(encoding=3, text="Picture Title"))
    if kilobytes:
        t.add(id3.APIC(encoding=3, mime="image/jpeg", type=3, desc="cover", data=os.urandom(kilobytes * 1024)))
    t.save(path, v2_version=4)


def unsynch(data):
    """ID3v2 unsynchronisation: a zero after every 0xFF that comes before
    0xE0 or more, before a zero, or at the end."""
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def syncsafe(n, groups=4):
    return bytes((n >> (7 * i)) & 0x7F for i in reversed(range(groups)))


def id3_coded(path, version, unsynchronised, extended, padding=512):
    """mutagen's frames (among them bytes that need unsynchronisation),
    stored unsynchronised or behind an extended header with a CRC-32, as
    ID3v2 allows and few writers do. (mutagen reads either, but not both at
    once: with an extended header it reads as many bytes past the tag.)"""
    enc = 3 if version == 4 else 1
    t = id3.ID3()
    t.add(id3.TIT2(encoding=enc, text="Coded Title"))
    t.add(id3.TPE1(encoding=enc, text="가수 Artist"))
    t.add(id3.TALB(encoding=enc, text="Coded Album"))
    t.add(id3.PRIV(owner="example.org", data=b"\xff\xe0\xff\x00\xff\xfb\x90\xff"))
    t.add(id3.APIC(encoding=enc, mime="image/jpeg", type=3, desc="cover", data=b"\xff\xd8\xff\xe0" + os.urandom(3000)))
    t.save(path, v2_version=version, padding=lambda info: 0)
    with open(path, "rb") as f:
        data = f.read()
    size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
    body, audio = data[10:10 + size], data[10 + size:]
    frames = bytearray()
    pos = 0
    while pos + 10 <= len(body) and body[pos] != 0:
        b = body[pos + 4:pos + 8]
        n = ((b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]) if version == 4 else int.from_bytes(b, "big")
        header, content = body[pos:pos + 10], body[pos + 10:pos + 10 + n]
        if version == 4 and unsynchronised:
            # Each frame unsynchronised on its own, and marked so.
            content = unsynch(content)
            flags = int.from_bytes(header[8:10], "big") | 0x0002
            header = header[:4] + syncsafe(len(content)) + flags.to_bytes(2, "big")
        frames += header + content
        pos += 10 + n
    frames = bytes(frames)
    ext = b""
    if extended and version == 3:
        ext = (10).to_bytes(4, "big") + (0x8000).to_bytes(2, "big") + padding.to_bytes(4, "big")
        ext += (zlib.crc32(frames) & 0xFFFFFFFF).to_bytes(4, "big")
    elif extended:
        crc = zlib.crc32(frames + bytes(padding)) & 0xFFFFFFFF
        ext = syncsafe(12) + bytes([1, 0x20, 5]) + syncsafe(crc, 5)
    stored = ext + frames
    if unsynchronised and version == 3:
        stored = unsynch(stored)  # the whole tag after its header
    stored += bytes(padding)
    flags = (0x80 if unsynchronised else 0) | (0x40 if extended else 0)
    head = b"ID3" + bytes([version, 0, flags]) + syncsafe(len(stored))
    with open(path, "wb") as f:
        f.write(head + stored + audio)


def tag(recipe, path, cover_path=None):
    if recipe.startswith("id3-small-"):
        # id3-small-<version>-<padding>[-v1]
        parts = recipe.split("-")
        id3_small(path, int(parts[2]), int(parts[3]), len(parts) > 4)
    elif recipe.startswith("id3-picture-"):
        id3_picture(path, int(recipe.split("-")[2]))
    elif recipe.startswith("id3-unsync-") or recipe.startswith("id3-ext-"):
        # id3-unsync-23, id3-ext-24, ...
        id3_coded(path, int(recipe[-1]), "unsync" in recipe, "ext" in recipe)
    elif recipe in ("id3-mutagen-23", "id3-mutagen-24"):
        id3_mutagen(path, int(recipe[-1]), cover_path)
    elif recipe in ("id3-eyed3-23", "id3-eyed3-24"):
        id3_eyed3(path, int(recipe[-1]), cover_path)
    elif recipe == "vorbis-mutagen":
        vorbis_mutagen(path, cover_path)
    elif recipe == "asf-mutagen":
        asf_mutagen(path, cover_path)
    else:
        sys.exit("unknown recipe " + recipe)


# ---- reading back -------------------------------------------------------------

def short(value):
    """A value as one line; long ones as their digest."""
    text = value if isinstance(value, str) else repr(value)
    text = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")
    return text if len(text) <= 300 else "sha256:" + hashlib.sha256(text.encode()).hexdigest()


def raw_id3_frames(data):
    """The frames of the ID3v2 tag at the start of the file, as stored."""
    out = {}
    if data[:3] != b"ID3" or data[3] not in (3, 4):
        return out
    version = data[3]
    size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
    pos, end = 10, 10 + size
    counts = {}
    while pos + 10 <= end and data[pos] != 0:
        fid = data[pos:pos + 4].decode("latin-1")
        b = data[pos + 4:pos + 8]
        n = ((b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]) if version == 4 else int.from_bytes(b, "big")
        whole = data[pos + 8:pos + 10 + n]  # flags and content
        k = counts.get(fid, 0)
        counts[fid] = k + 1
        out["raw:%s#%d" % (fid, k)] = hashlib.sha256(whole).hexdigest()
        pos += 10 + n
    return out


def dump(path):
    lines = {}
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".mp3"):
        try:
            t = id3.ID3(path, translate=False)
            lines["id3:version"] = "%d.%d.%d" % t.version
            for frame in t.values():
                if isinstance(frame, id3.APIC):
                    value = "%s %d %s %s" % (frame.mime, frame.type, frame.desc, hashlib.sha256(frame.data).hexdigest())
                else:
                    value = repr(frame)
                lines["id3:" + frame.HashKey] = short(value)
        except id3.ID3NoHeaderError:
            pass
        lines.update(raw_id3_frames(data))
        if data[-128:-125] == b"TAG":
            lines["id3v1"] = data[-128:].hex()
    elif path.endswith(".ogg"):
        f = OggVorbis(path)
        lines["vorbis:vendor"] = f.tags.vendor
        counts = {}
        for key, value in f.tags:
            k = counts.get(key.lower(), 0)
            counts[key.lower()] = k + 1
            lines["vorbis:%s#%d" % (key.lower(), k)] = short(value)
    elif path.endswith(".wma"):
        f = ASF(path)
        for name, values in f.tags.items():
            for i, v in enumerate(values):
                lines["asf:%s#%d" % (name, i)] = short("%s %r stream=%r language=%r" % (
                    type(v).__name__, v.value, v.stream, v.language))
    probe = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", path],
        check=True, capture_output=True).stdout)
    places = [("format", probe.get("format", {}))]
    places += [("stream%d" % i, s) for i, s in enumerate(probe.get("streams", []))]
    for name, where in places:
        for key, value in where.get("tags", {}).items():
            lines["ffprobe:%s:%s" % (name, key.lower())] = short(value)
    md5 = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"],
                         check=True, capture_output=True).stdout.decode().strip()
    lines["audio:decoded"] = md5
    for key in sorted(lines):
        print("%s\t%s" % (key, lines[key]))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    command, args = sys.argv[1], sys.argv[2:]
    if command == "audio":
        audio(*args)
    elif command == "cover":
        cover(*args)
    elif command == "tag":
        tag(*args)
    elif command == "dump":
        dump(*args)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
