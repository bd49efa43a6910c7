#!/usr/bin/env python3
"""The layering check on small trees: it passes a tree that keeps to its allow-list and names every
include that does not."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import checklayers  # noqa: E402

ALLOW = """
platform
foundation        platform
service/db        foundation platform
service/host      foundation platform service/db
service/*/tests   service/nodes
service/nodes     foundation service/db service/host
fontengine/*      foundation fontengine/*
"""

CLEAN = {
    "platform/pipe.h": "#include <sys/socket.h>\n",
    "foundation/stream.h": '#include "platform/pipe.h"\n#include "foundation/other.h"\n',
    "foundation/other.h": "",
    "service/db/db.h": '#include "foundation/stream.h"\n',
    "service/db/tests/dbfixture.h": '#include "service/db/db.h"\n',
    "service/host/host.cpp": '#include "service/db/db.h"\n#include "generated/scripts.h"\n',
    "service/host/tests/host_tests.cpp": (
        '#include "service/db/tests/dbfixture.h"\n#include "../fuzz/host_fuzz.cpp"\n'
        '#include "service/nodes/testing/servicehost.h"\n'
    ),
    "service/host/fuzz/host_fuzz.cpp": '#include "service/host/host.cpp"\n',
    "service/nodes/testing/servicehost.h": '#include "service/host/tests/host_tests.cpp"\n',
    "fontengine/model/model.h": '#include "fontengine/charmap/cmap.h"\n',
    "fontengine/charmap/cmap.h": '#include "foundation/stream.h"\n',
    "build/service/db/dbscripts.cpp": '#include "fontengine/model/model.h"\n',
}


class CheckLayers(unittest.TestCase):
    def run_check(self, extra):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**CLEAN, **extra}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            allow = os.path.join(root, "cmake", "layers.txt")
            os.makedirs(os.path.dirname(allow))
            with open(allow, "w") as f:
                f.write(ALLOW)
            return checklayers.check(root, allow)

    def test_a_tree_that_keeps_to_its_rows_passes(self):
        self.assertEqual(self.run_check({}), [])

    def test_every_wrong_include_is_named(self):
        cases = [
            ("platform/sync.h", '#include "foundation/stream.h"\n', "platform may not include foundation"),
            ("service/db/db.cpp", '#include "service/host/host.cpp"\n', "service/db may not include service/host"),
            ("service/db/grid.h", '#include "fontengine/model/model.h"\n',
             "service/db may not include fontengine/model"),
            ("fontengine/model/font.h", '#include "service/db/db.h"\n',
             "fontengine/model may not include service/db"),
            ("service/db/tests/db_tests.cpp", '#include "service/host/host.cpp"\n',
             "service/db may not include service/host"),
            ("service/host/settings.h", '#include "service/db/tests/dbfixture.h"\n',
             "service/host includes test code of service/db"),
            ("clientlib/client.h", '#include "foundation/stream.h"\n', "folder clientlib has no row"),
        ]
        for path, text, why in cases:
            with self.subTest(path=path):
                faults = self.run_check({path: text})
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(path, faults[0])
                self.assertIn(why, faults[0])

    def test_the_command_fails_on_a_wrong_include_and_passes_on_the_tree(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "platform"))
            os.makedirs(os.path.join(root, "foundation"))
            with open(os.path.join(root, "foundation", "a.h"), "w") as f:
                f.write("")
            with open(os.path.join(root, "platform", "b.h"), "w") as f:
                f.write('#include "foundation/a.h"\n')
            allow = os.path.join(root, "layers.txt")
            with open(allow, "w") as f:
                f.write("platform\nfoundation platform\n")
            self.assertEqual(checklayers.main(["--root", root, "--allow", allow]), 1)
            with open(allow, "w") as f:
                f.write("platform foundation\nfoundation platform\n")
            self.assertEqual(checklayers.main(["--root", root, "--allow", allow]), 0)

    def test_the_engines_own_rows_refuse_an_upward_include(self):
        """The project's allow-list on a small engine tree: each include below passes, and the same
        include turned upwards fails."""
        real = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layers.txt")
        tree = {
            "fontengine/base/streamhelpers.h": "",
            "fontengine/geometry/contour.h": '#include "fontengine/base/streamhelpers.h"\n',
            "fontengine/layouttags/opentypetags.h": '#include "fontengine/base/streamhelpers.h"\n',
            "fontengine/charmap/tablecmap.h": '#include "fontengine/geometry/contour.h"\n',
            "fontengine/variations/fontmasters.h": '#include "fontengine/charmap/tablecmap.h"\n',
            "fontengine/outlines/glyphlayers.h": '#include "fontengine/variations/fontmasters.h"\n',
            "fontengine/model/tables/tablehead.h": '#include "fontengine/outlines/glyphlayers.h"\n',
            "fontengine/model/fontcontainer.h": (
                '#include "fontengine/charmap/tablecmap.h"\n#include "fontengine/model/tables/tablehead.h"\n'
            ),
            "fontengine/model/colorglyphs.h": "",
            "fontengine/model/featuresetlink.h": "",
            "fontengine/shaping/shaper.h": '#include "fontengine/model/fontcontainer.h"\n',
        }
        upward = [
            ("fontengine/geometry/bezier.h", "fontengine/model/fontcontainer.h"),
            ("fontengine/base/tablebase.h", "fontengine/geometry/contour.h"),
            ("fontengine/layouttags/tagnames.cpp", "fontengine/charmap/tablecmap.h"),
            ("fontengine/charmap/cmapformat4.cpp", "fontengine/shaping/shaper.h"),
            ("fontengine/model/glyphs.cpp", "fontengine/shaping/shaper.h"),
            # The knot the glyph layers and the CFF code once made with the font container.
            ("fontengine/charmap/cffwriter.cpp", "fontengine/outlines/glyphlayers.h"),
            ("fontengine/charmap/cffcharstrings.cpp", "fontengine/model/fontcontainer.h"),
            ("fontengine/variations/axes.cpp", "fontengine/outlines/glyphlayers.h"),
            ("fontengine/outlines/glyphlayerpen.h", "fontengine/model/fontcontainer.h"),
            ("fontengine/model/tables/tablehmtx.cpp", "fontengine/model/fontcontainer.h"),
            # The glyph layers reach their glyph and its font through the host interface only.
            ("fontengine/outlines/glyphlayers.cpp", "fontengine/model/fontcontainer.h"),
            ("fontengine/outlines/glyphlayers.cpp", "fontengine/model/colorglyphs.h"),
            ("fontengine/outlines/outlinebase.cpp", "fontengine/model/featuresetlink.h"),
            ("fontengine/outlines/layerselection.cpp", "fontengine/model/fontcontainer.h"),
            ("fontengine/outlines/outlinestreams.cpp", "fontengine/model/fontcontainer.h"),
            ("fontengine/outlines/glyphlayerset.cpp", "fontengine/model/fontcontainer.h"),
        ]
        self.assert_each_upward_include_fails(real, tree, upward)

    def test_the_engine_has_no_named_upward_exception(self):
        """Every engine include keeps to its folder's row: no exception row names an engine file."""
        real = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layers.txt")
        _, exceptions = checklayers.read_allow_list_and_exceptions(real)
        self.assertEqual([e for e in exceptions if e[0].startswith("fontengine/")], [])

    def test_an_exception_row_needs_a_reason_and_an_include_that_uses_it(self):
        rows = ALLOW + "fontengine/charmap/cmap.h -> fontengine/model/model.h  # %s\n"
        cases = [
            # A named exception lets the one upward include through.
            ("the CFF reader fills glyphs", '#include "fontengine/model/model.h"\n', None),
            ("", '#include "fontengine/model/model.h"\n', "gives no reason"),
            ("no longer needed", "", "matches no upward include"),
        ]
        for reason, text, why in cases:
            with self.subTest(why=why):
                with tempfile.TemporaryDirectory() as root:
                    files = dict(CLEAN)
                    files["fontengine/model/model.h"] = ""
                    files["fontengine/charmap/cmap.h"] = text
                    for path, body in files.items():
                        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                        with open(os.path.join(root, path), "w") as f:
                            f.write(body)
                    allow = os.path.join(root, "layers.txt")
                    with open(allow, "w") as f:
                        f.write(rows.replace("fontengine/*      foundation fontengine/*",
                                             "fontengine/charmap foundation\nfontengine/model foundation fontengine/charmap")
                                % reason)
                    faults = checklayers.check(root, allow)
                    if why is None:
                        self.assertEqual(faults, [])
                    else:
                        self.assertEqual(len(faults), 1, faults)
                        self.assertIn(why, faults[0])


    def test_the_desktop_programs_rows_refuse_an_upward_include(self):
        """The project's allow-list on a small tree of the desktop program: each include down its
        folders passes, and an include up them (or across to a folder beside it) fails."""
        real = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layers.txt")
        tree = {
            "app/preview/previewline.h": "",
            "app/fontlist/fonttreemodel.h": '#include "app/preview/previewline.h"\n',
            "app/fontlist/fontcachetypes.h": "",
            "app/client/fontcache.h": '#include "app/fontlist/fontcachetypes.h"\n',
            "app/ui/main.h": '#include "app/client/fontcache.h"\n',
            "app/export/htmlgenerator.h": '#include "app/ui/main.h"\n',
            "app/print/printcommands.h": '#include "app/export/htmlgenerator.h"\n',
            "app/fontlist/panel/fontviewframe.h": '#include "app/print/printcommands.h"\n',
            "app/preview/panels/sampleframe.h": '#include "app/print/printcommands.h"\n',
            "app/program/lettrixprogram.h": '#include "app/fontlist/panel/fontviewframe.h"\n'
                                            '#include "app/preview/panels/sampleframe.h"\n',
            "app/lettrix.cpp": '#include "app/program/lettrixprogram.h"\n',
        }
        upward = [
            ("app/preview/facedata.cpp", "app/fontlist/fonttreemodel.h"),
            ("app/fontlist/fontcachequery.h", "app/client/fontcache.h"),
            ("app/client/viewgenerator.h", "app/ui/main.h"),
            ("app/ui/viewspanel.cpp", "app/fontlist/panel/fontviewframe.h"),
            ("app/export/placeholders.cpp", "app/print/printcommands.h"),
            ("app/print/printfonts.cpp", "app/preview/panels/sampleframe.h"),
            ("app/preview/panels/fontlistdrag.cpp", "app/fontlist/panel/fontviewframe.h"),
            ("app/fontlist/panel/fontviewcontroller.h", "app/program/lettrixprogram.h"),
            ("app/fontlist/tests/treeorder_tests.cpp", "app/fontlist/panel/fontviewframe.h"),
        ]
        self.assert_each_upward_include_fails(real, tree, upward)

    def assert_each_upward_include_fails(self, real, tree, upward):
        """The tree keeps to the allow-list; each planted (source, target) include is its one fault."""
        with tempfile.TemporaryDirectory() as root:
            for path, text in tree.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            self.assertEqual(checklayers.check(root, real, unused_exceptions_fail=False), [])
            for source, target in upward:
                with self.subTest(source=source):
                    os.makedirs(os.path.join(root, os.path.dirname(source)), exist_ok=True)
                    with open(os.path.join(root, source), "w") as f:
                        f.write('#include "%s"\n' % target)
                    faults = checklayers.check(root, real, unused_exceptions_fail=False)
                    os.remove(os.path.join(root, source))
                    self.assertEqual(len(faults), 1, faults)
                    self.assertIn(source, faults[0])
                    self.assertIn("may not include", faults[0])


if __name__ == "__main__":
    unittest.main()
