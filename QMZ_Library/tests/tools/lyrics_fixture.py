#!/usr/bin/python3
"""Lyrics files for the lyrics dialogs' tests, as other programs write them.

  lyrics_fixture.py folder DIR OUTSIDE   the lyrics folder DIR:
      "Ana Blue - Night Train.lrc"   no tags: artist and title from the name
      "tagged.lrc"                   [ar:Ana Blue] [ti:Morning Song], CRLF lines, BOM
      "korean.lrc"                   [ar:김하늘] [ti:바람의 노래] in the Korean code page
      "sep.lrc"                      [ar:Bad@#Name] [ti:Night Train]: left out
      "untimed.lrc"                  [ar:Ana Blue] [ti:Night Owl]: no timed line
      "linked.lrc"                   a symbolic link to OUTSIDE/stolen.lrc
      "sub/inner.lrc"                in a subfolder
  The file OUTSIDE/stolen.lrc ([ar:Ana Blue] [ti:Night Thief]) is made too.
"""
import os
import sys


def write(path, text, encoding="utf-8", bom=False):
    with open(path, "wb") as f:
        if bom:
            f.write(b"\xef\xbb\xbf")
        f.write(text.encode(encoding))


def folder(d, outside):
    os.makedirs(os.path.join(d, "sub"), exist_ok=True)
    os.makedirs(outside, exist_ok=True)
    write(os.path.join(d, "Ana Blue - Night Train.lrc"),
          "[00:01.00]Lights go by\n[00:03.50]The night train sings\n")
    write(os.path.join(d, "tagged.lrc"),
          "[ar:Ana Blue]\r\n[ti:Morning Song]\r\n[00:00.50]Wake up\r\n[00:02.00]Morning comes\r\n", bom=True)
    write(os.path.join(d, "korean.lrc"),
          "[ar:김하늘]\n[ti:바람의 노래]\n[00:01.00]바람이 분다\n[00:02.00]노래가 된다\n", encoding="cp949")
    write(os.path.join(d, "sep.lrc"), "[ar:Bad@#Name]\n[ti:Night Train]\n[00:01.00]x\n")
    write(os.path.join(d, "untimed.lrc"), "[ar:Ana Blue]\n[ti:Night Owl]\nno time here\n")
    write(os.path.join(outside, "stolen.lrc"), "[ar:Ana Blue]\n[ti:Night Thief]\n[00:01.00]not yours\n")
    link = os.path.join(d, "linked.lrc")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.path.join(outside, "stolen.lrc"), link)
    write(os.path.join(d, "sub", "inner.lrc"), "[ar:Ana Blue]\n[ti:Night Inner]\n[00:01.00]deep\n")


if __name__ == "__main__":
    if sys.argv[1] == "folder":
        folder(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + sys.argv[1])
