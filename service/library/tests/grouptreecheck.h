// Checks that table groups holds a sound nested set: every finding as one line, none when sound.
#pragma once

#include "service/nodes/testing/servicehost.h"

#include <string>
#include <vector>

namespace grouptest {

inline std::vector<std::string> NestedSetFaults(service::testing::TTestServiceHost& aHost) {
    struct TCheck {
        const char* What;
        const char* SQL; // counts the offending rows
    };
    static const TCheck kChecks[] = {
        {"a group whose left bound is not below its right",
         "SELECT COUNT(*) FROM groups WHERE tree_l >= tree_r"},
        {"a bound used twice",
         "SELECT COUNT(*) - COUNT(DISTINCT b) FROM (SELECT tree_l AS b FROM groups UNION ALL "
         "SELECT tree_r FROM groups)"},
        {"the root not spanning 0 .. 2n-1",
         "SELECT COUNT(*) FROM groups WHERE id = 0 AND (tree_l <> 0 OR tree_r <> 2 * (SELECT COUNT(*) FROM "
         "groups) - 1 OR parent_id <> 0)"},
        {"two groups that overlap without nesting",
         "SELECT COUNT(*) FROM groups A, groups B WHERE A.tree_l < B.tree_l AND B.tree_l < A.tree_r AND "
         "A.tree_r < B.tree_r"},
        {"a group outside its parent",
         "SELECT COUNT(*) FROM groups C LEFT JOIN groups P ON P.id = C.parent_id WHERE C.id <> 0 AND "
         "(P.id IS NULL OR NOT (P.tree_l < C.tree_l AND C.tree_r < P.tree_r))"},
        {"a group whose parent is not the nearest group around it",
         "SELECT COUNT(*) FROM groups C, groups P, groups G WHERE C.id <> 0 AND P.id = C.parent_id AND "
         "G.tree_l > P.tree_l AND G.tree_l < C.tree_l AND G.tree_r > C.tree_r"},
        {"a width that does not match the number of groups inside",
         "SELECT COUNT(*) FROM groups A WHERE (A.tree_r - A.tree_l + 1) / 2 <> (SELECT COUNT(*) FROM groups "
         "G "
         "WHERE G.tree_l BETWEEN A.tree_l AND A.tree_r)"},
        {"a count that differs from the group's fonts",
         "SELECT COUNT(*) FROM groups A WHERE A.count <> (SELECT COUNT(*) FROM groups_fonts F WHERE "
         "F.group_id = "
         "A.id)"},
    };
    std::vector<std::string> faults;
    for (const TCheck& check : kChecks) {
        const std::string count = aHost.Scalar(check.SQL);
        if (count != "0") faults.push_back(std::string(check.What) + " (" + count + ")");
    }
    return faults;
}

} // namespace grouptest
