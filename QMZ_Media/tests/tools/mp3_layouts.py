#!/usr/bin/python3
"""MPEG audio files laid out in the many ways other programs leave them, for
the tests of the MP3 item's read: lame, ffmpeg and twolame encode the audio;
mutagen and eyeD3 write ID3v2.3, ID3v2.4, ID3v1 and APE tags; a few files
have the odd or broken layouts found in the wild, put together here from
those programs' output (an ID3v2.2 tag, a Lyrics3 tag, padding or junk
between tag and audio, two tags in a row, a VBRI header, cut-off files).

  mp3_layouts.py DIR      writes the files into DIR, one line per file on
                          standard output: its name

Run with Debian's /usr/bin/python3, which sees the python3-mutagen package.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

from mutagen import apev2, id3

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media_fixture  # noqa: E402  (its unsynchronised and extended-header tags)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def tone(path, seconds=3, rate=44100, channels=2):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"sine=f=440:d={seconds}:r={rate}",
        "-ac", str(channels), "-ar", str(rate), path)


def encodings(tmp):
    """The untagged audio of each encoder setting, by name."""
    wav = os.path.join(tmp, "tone.wav")
    tone(wav)
    out = {}

    def lame(name, *args):
        out[name] = os.path.join(tmp, name + ".mp3")
        run("lame", "--quiet", *args, wav, out[name])

    lame("lame-cbr128", "-b", "128")             # an Info header
    lame("lame-vbr", "-V", "2")                  # a Xing header
    lame("lame-abr", "--abr", "96")
    lame("lame-mono-22k", "-m", "m", "--resample", "22.05", "-b", "48")  # MPEG-2
    lame("lame-8k", "--resample", "8", "-b", "16")                      # MPEG-2.5
    lame("lame-crc", "-p", "-b", "160")          # frames with checksums
    lame("lame-notag", "-t", "-b", "192")        # no Info header at all
    mp3 = ["-f", "mp3", "-id3v2_version", "0"]
    for name, args in (("ffmpeg-cbr", ["-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"] + mp3),
                       ("ffmpeg-vbr", ["-c:a", "libmp3lame", "-q:a", "4"] + mp3),
                       ("ffmpeg-mp2", ["-c:a", "mp2", "-b:a", "192k", "-f", "mp2"]),
                       ("twolame-mp2", ["-c:a", "libtwolame", "-b:a", "160k", "-f", "mp2"])):
        out[name] = os.path.join(tmp, name + ".mp3")
        run("ffmpeg", "-v", "error", "-y", "-i", wav, *args, out[name])
    # A VBRI header (as Fraunhofer's encoder writes it) in the first frame of
    # ffmpeg's stream, 32 bytes after the frame header.
    data = bytearray(open(out["ffmpeg-cbr"], "rb").read())
    frames = data.count(b"\xff\xfb")
    vbri = b"VBRI" + (1).to_bytes(2, "big") + (0).to_bytes(2, "big") + (75).to_bytes(2, "big")
    vbri += len(data).to_bytes(4, "big") + frames.to_bytes(4, "big")
    data[36:36 + len(vbri)] = vbri
    out["vbri"] = os.path.join(tmp, "vbri.mp3")
    open(out["vbri"], "wb").write(bytes(data))
    return out


def mutagen_tag(path, version, v1=0, extra=()):
    enc = 3 if version == 4 else 1
    t = id3.ID3()
    t.add(id3.TIT2(encoding=enc, text="Title \u00e9 \uac00"))
    t.add(id3.TPE1(encoding=0, text="Artist"))
    t.add(id3.TALB(encoding=enc, text="Album"))
    t.add(id3.TDRC(encoding=enc, text="2004"))
    t.add(id3.TCON(encoding=0, text="(17)"))
    t.add(id3.TRCK(encoding=0, text="3/12"))
    t.add(id3.COMM(encoding=enc, lang="eng", desc="note", text="described"))
    t.add(id3.COMM(encoding=enc, lang="eng", desc="", text="plain comment"))
    t.add(id3.TCOM(encoding=enc, text="Composer"))
    t.add(id3.TCOP(encoding=0, text="(c) 2004"))
    t.add(id3.WCOM(url="http://example.org/buy"))
    t.add(id3.TENC(encoding=0, text="lame"))
    for frame in extra:
        t.add(frame)
    t.save(path, v2_version=version, v1=v1)


def v1_only(path):
    """mutagen's ID3v1 tag alone (it writes one beside the ID3v2 tag, which
    is then taken away again)."""
    t = id3.ID3()
    t.add(id3.TIT2(encoding=0, text="V1 Title"))
    t.add(id3.TPE1(encoding=0, text="V1 Artist"))
    t.add(id3.TALB(encoding=0, text="V1 Album"))
    t.add(id3.TDRC(encoding=0, text="1987"))
    t.add(id3.TCON(encoding=0, text="Rock"))
    t.add(id3.TRCK(encoding=0, text="7"))
    t.add(id3.COMM(encoding=0, lang="eng", desc="", text="v1 comment"))
    t.save(path, v2_version=3, v1=2)
    id3.delete(path, delete_v1=False, delete_v2=True)


def v22(title):
    """An ID3v2.2 tag (three-letter frames), as old taggers wrote them."""
    def frame(fid, text):
        body = b"\x00" + text.encode("latin-1")
        return fid + len(body).to_bytes(3, "big") + body
    frames = frame(b"TT2", title) + frame(b"TP1", "Old Artist") + frame(b"TAL", "Old Album") + bytes(64)
    return b"ID3\x02\x00\x00" + media_fixture.syncsafe(len(frames)) + frames


def lyrics3(data):
    """A Lyrics3 v2 tag in front of the file's ID3v1 tag."""
    fields = b"IND0000210" + b"LYR00011" + b"[00:01]la"
    block = b"LYRICSBEGIN" + fields
    tag = block + str(len(block)).zfill(6).encode() + b"LYRICS200"
    return data[:-128] + tag + data[-128:]


def picture(kilobytes):
    return id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="cover", data=os.urandom(kilobytes * 1024))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    random.seed(7)
    names = []
    with tempfile.TemporaryDirectory() as tmp:
        bases = encodings(tmp)

        def put(name, source=None, data=None):
            path = os.path.join(folder, name + ".mp3")
            if data is not None:
                open(path, "wb").write(data)
            else:
                shutil.copyfile(source, path)
            names.append(name + ".mp3")
            return path

        # Every encoding: untagged, with each ID3v2 version, with ID3v1 too.
        for base, source in sorted(bases.items()):
            put(base + "-untagged", source)
            mutagen_tag(put(base + "-v23", source), 3)
            mutagen_tag(put(base + "-v24", source), 4)
            mutagen_tag(put(base + "-v23-v1", source), 3, v1=2)
            v1_only(put(base + "-v1", source))

        cbr, vbr = bases["lame-cbr128"], bases["lame-vbr"]
        audio = open(cbr, "rb").read()
        # eyeD3's tags.
        for version in ("2.3", "2.4"):
            path = put("eyed3-v" + version.replace(".", ""), cbr)
            run("eyeD3", "--quiet", "--to-v" + version, "-t", "Eye Title", "-a", "Eye Artist", "-A", "Eye Album",
                "-n", "5", "-N", "10", "-G", "Jazz", "-Y", "1999", "-c", "eye comment", path)
        # APE tags, alone and beside ID3 tags.
        ape = put("ape-only", cbr)
        apev2.APEv2File(ape).add_tags()
        t = apev2.APEv2(); t["Title"] = "Ape Title"; t["Artist"] = "Ape Artist"; t.save(ape)
        ape = put("ape-v23-v1", cbr)
        mutagen_tag(ape, 3, v1=2)
        t = apev2.APEv2(); t["Title"] = "Ape Title"; t.save(ape)
        # Unsynchronised tags and extended headers.
        for recipe in ("unsync-23", "unsync-24", "ext-23", "ext-24", "unsync-ext-23"):
            path = put("coded-" + recipe, vbr)
            media_fixture.id3_coded(path, int(recipe[-1]), "unsync" in recipe, "ext" in recipe)
        # Covers: a tag larger than the rest of the file, and a usual one.
        mutagen_tag(put("cover-larger-than-audio", cbr), 4, extra=[picture(200)])
        mutagen_tag(put("cover-usual-vbr", vbr), 3, extra=[picture(40)])
        mutagen_tag(put("cover-usual-v1", vbr), 4, v1=2, extra=[picture(40)])
        # Frames the item takes but that hold no text, and an artist only as
        # band (ID3v1 then fills the lead artist).
        empty = put("empty-title-frame", cbr)
        mutagen_tag(empty, 3)
        data = bytearray(open(empty, "rb").read())
        at = data.index(b"TIT2")
        size = int.from_bytes(data[at + 4:at + 8], "big")
        data[at + 4:at + 8] = (1).to_bytes(4, "big")
        del data[at + 11:at + 10 + size]
        data[6:10] = media_fixture.syncsafe(((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]) - (size - 1))
        open(empty, "wb").write(bytes(data))
        # A text frame in an encoding ID3v2 does not define, and a comment
        # too short to hold its language.
        odd = put("undefined-encoding", cbr)
        t = id3.ID3(); t.add(id3.TIT2(encoding=0, text="Odd Title")); t.add(id3.TPE1(encoding=0, text="Odd Artist"))
        t.add(id3.COMM(encoding=0, lang="eng", desc="", text="x"))
        t.save(odd, v2_version=3, v1=0)
        data = bytearray(open(odd, "rb").read())
        data[data.index(b"TPE1") + 10] = 4
        at = data.index(b"COMM")
        data[at + 4:at + 8] = (3).to_bytes(4, "big")
        data[at + 10:at + 13] = b"eng"
        open(odd, "wb").write(bytes(data))
        band = put("band-only-v1", cbr)
        t = id3.ID3(); t.add(id3.TPE2(encoding=0, text="The Band")); t.add(id3.TIT2(encoding=0, text="Band Song"))
        t.save(band, v2_version=3, v1=0)
        with open(band, "ab") as f:
            f.write(b"TAG" + b"V1 Song".ljust(30, b"\0") + b"V1 Lead".ljust(30, b"\0") + bytes(30) + b"2001"
                    + bytes(28) + b"\0\x04" + b"\x11")
        # Layouts between the tag and the audio.
        tagged = os.path.join(tmp, "tagged.mp3")
        shutil.copyfile(cbr, tagged)
        mutagen_tag(tagged, 3)
        data = open(tagged, "rb").read()
        size = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
        head, body = data[:size], data[size:]
        put("zero-padding-after-tag", data=head + bytes(700) + body)
        put("junk-after-tag", data=head + bytes(random.randrange(1, 0xFF) for _ in range(300)) + body)
        put("ff-junk-after-tag", data=head + b"\xff\x00\x00\x00\x00" + body)
        put("two-tags", data=head + v22("Second Tag") + body)
        put("v22", data=v22("Old Title") + audio)
        put("v22-v1", data=v22("Old Title") + open(os.path.join(folder, "lame-cbr128-v1.mp3"), "rb").read())
        put("lyrics3-v1", data=lyrics3(open(os.path.join(folder, "lame-cbr128-v23-v1.mp3"), "rb").read()))
        put("riff-wrapped", data=b"RIFF" + (len(audio) + 4).to_bytes(4, "little") + b"WAVE" + audio)
        # A Xing frame followed by no other frame, behind a tag larger than
        # the rest of the file.
        xing = open(vbr, "rb").read()
        first = xing[:417 if xing[2] >> 4 == 9 else 1044]
        lone = os.path.join(tmp, "lone.mp3")
        open(lone, "wb").write(first + bytes(random.randrange(0, 0xFF) for _ in range(3000)))
        mutagen_tag(lone, 3, extra=[picture(20)])
        put("xing-frame-then-junk", lone)
        # Cut-off and broken files.
        put("cut-in-tag", data=data[:size // 2])
        put("cut-after-tag", data=head)
        put("cut-after-one-frame", data=head + body[:500])
        put("tag-size-past-end", data=data[:6] + media_fixture.syncsafe(len(data) * 2) + data[10:])
        broken = bytearray(data)
        broken[10:14] = b"t!t2"
        put("bad-frame-id", data=bytes(broken))
        put("empty", data=b"")
        put("three-bytes", data=b"\xff\xfb\x90")
        put("no-audio", data=bytes(random.randrange(0, 256) for _ in range(5000)))
        put("text-file", data=b"not music at all\n" * 50)
    for name in names:
        print(name)


if __name__ == "__main__":
    main()
