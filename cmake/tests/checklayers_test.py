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


if __name__ == "__main__":
    unittest.main()
