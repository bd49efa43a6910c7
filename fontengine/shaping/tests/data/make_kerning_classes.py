"""Writes kerning_classes.txt, the kerning class file the kerning class tests read: classes by
characters, "$" code points and "@" classes, comments, blank lines and one fault of each kind the
reader reports. Run: python3 make_kerning_classes.py > kerning_classes.txt"""
lines = [
    "# Kerning classes of the test font",
    "",
    "A;l;A a $00C1;left round",          # three glyphs, left
    "V;r;V,W, Y;",                       # three glyphs, commas and spaces both split
    "   ",
    "T;L;@A T;",                         # a sub-class and one glyph
    "Single;b;B;",                       # one glyph: dropped
    "Missing;r;@Nowhere A V;",           # first member names nothing: the rest is not read
    "Hex;x;$ZZ A V;",                    # a bad "$" member is reported and skipped
    "Short;l;A V",                       # three fields
    "Gaps;l;A,,V;",                      # an empty member between two commas
    "Empty;r;;",                         # no members at all: kept, empty
    "\"Quoted;Name\";R;\",\" A;",         # a quoted name with a ";" and a quoted comma member
]
print("\n".join(lines))
