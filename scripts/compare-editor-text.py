#!/usr/bin/env python3
"""Compares the text of two editors as tests/editor/snapshot/EditorSnapshot.cpp lists it (a Linux
and a Windows build): the embedded typeface on both, the same labels, a sample line of the face and
each label's ink within 5 % of the first's size (or within one pixel of the doubled drawing, for the
shortest texts)."""
import sys

def read(path):
    face, labels = None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "typeface":
                face = rest
            elif kind == "label":
                index, width, height, text = rest.split(" ", 3)
                labels.append((text, int(width), int(height)))
    return face, labels

def main():
    (face_a, a), (face_b, b) = read(sys.argv[1]), read(sys.argv[2])
    problems = []
    # One face, the embedded one; FreeType names it by its family, GDI by its full name.
    if not (face_a or "").startswith('"League Spartan') or not (face_b or "").startswith('"League Spartan'):
        problems.append(f"typeface {face_b} where the first has {face_a}: not the embedded face")
    if [t for t, _, _ in a] != [t for t, _, _ in b]:
        problems.append("the labels differ: " + repr([t for t, _, _ in a]) + " / " + repr([t for t, _, _ in b]))
    worst = 0.0
    for (text, wa, ha), (_, wb, hb) in zip(a, b):
        for what, x, y in (("width", wa, wb), ("height", ha, hb)):
            if x == 0 and y == 0:
                continue
            share = abs(y - x) / max(x, 1)
            worst = max(worst, share if abs(y - x) > 1 else 0.0)
            if share > 0.05 and abs(y - x) > 1:
                problems.append(f"{text}: {what} {y} px where the first has {x} px ({100 * share:.1f} %)")
    total_a = sum(h for _, _, h in a)
    total_b = sum(h for _, _, h in b)
    print(f"{len(a)} labels in {face_a}; text heights {total_b} px against {total_a} px "
          f"({100 * (total_b - total_a) / max(total_a, 1):+.1f} %), the largest difference of one "
          f"label {100 * worst:.1f} %")
    for p in problems:
        print("  " + p)
    return 1 if problems else 0

if __name__ == "__main__":
    sys.exit(main())
