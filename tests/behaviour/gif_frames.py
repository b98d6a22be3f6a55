#!/usr/bin/env python3
"""Frames of a recorded GIF, coalesced as a viewer shows them (python3-pil).

  gif_frames.py info GIF               prints frames, size, loop and length
                                       in milliseconds, one "name value" a line
  gif_frames.py same GIF WHEN PNG [D]  the frame WHEN against a snapshot,
                                       pixel by pixel; WHEN is @MS (the frame
                                       shown at that time) or #K (frame K); D
                                       the largest difference of a channel
                                       allowed (0); exit 1 when they differ
"""
import sys

from PIL import Image, ImageChops


def frames(gif):
    im = Image.open(gif)
    start = 0
    for k in range(im.n_frames):
        im.seek(k)
        yield k, start, im
        start += im.info['duration']


def main():
    kind, gif = sys.argv[1], sys.argv[2]
    if kind == 'info':
        im = Image.open(gif)
        length = sum(d for d in (f.info['duration'] for _, _, f in frames(gif)))
        print('frames', im.n_frames)
        print('size %dx%d' % im.size)
        print('loop', im.info.get('loop', 'none'))
        print('length', length)
        return 0
    when, png = sys.argv[3], sys.argv[4]
    allowed = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    chosen = None
    for k, start, im in frames(gif):
        if (when[0] == '#' and k == int(when[1:])) or (when[0] == '@' and start <= int(when[1:])):
            chosen = im.convert('RGB')
        if when[0] == '#' and chosen is not None:
            break
    if chosen is None:
        print('no frame', when, file=sys.stderr)
        return 1
    shot = Image.open(png).convert('RGB')
    if shot.size != chosen.size:
        print('sizes differ: %s and %s' % (chosen.size, shot.size), file=sys.stderr)
        return 1
    diff = ImageChops.difference(chosen, shot)
    worst = max(hi for _, hi in diff.getextrema())
    if worst > allowed:
        box = diff.point(lambda v: 255 if v > allowed else 0).getbbox()
        print('frame %s differs from %s by up to %d in %s' % (when, png, worst, box), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
