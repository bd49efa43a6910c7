/*
 * Works out two foundry ids for one font. The vendor tag is looked up in the known list and, when
 * missing, inserted into foundries_known and read back. Unless the tag's entry switches them off,
 * the rules then run in list order and the first match gives the system foundry.
 */
#include "service/indexing/foundrydetector.h"

#include "service/fontfiles/postscriptinformation.h"

namespace service {

TFoundryDetector::TFoundryDetector(TDBConnection& aConn) : fConn(aConn) {
    fExpressions.LoadFromDatabase(fConn);
    // The rules are loaded against fExpressions, so the expressions must be loaded first.
    fRules.LoadFromDatabase(fExpressions, fConn);
    fKnown.LoadFromDatabase(fConn);
    fNewFoundry = fConn.NewQuery();
    if (!fNewFoundry->Prepare(std::string_view("INSERT INTO foundries_known (signature, tag, name, process, "
                                               "origin) VALUES (?, ?, ?, \"Y\", 2)")))
        Raise("Create: Failed to prepare query (TFoundryDetector.fNewFoundry)");
}

TFoundryDetector::~TFoundryDetector() {
    delete fNewFoundry;
}

void TFoundryDetector::CalculateFoundry(const TFontFormatInformation& aFontInformation, int32_t& aFileFoundry,
                                        int32_t& aSysFoundry) {
    aFileFoundry = 1;
    aSysFoundry = -1;
    // PostScript fonts skip the tag lookup: they keep file foundry 1 and go straight to the rules.
    if (aFontInformation.fFontType != ftPostScript &&
        !dynamic_cast<const TPostScriptFontInformation*>(&aFontInformation)) {
        std::string tag = aFontInformation.fFoundry.substr(0, 4);
        // A short tag is padded with spaces, so "AB" is looked up and stored with two blanks after
        // it.
        tag.resize(4, ' ');
        const uint32_t signature = FoundrySignature(tag);
        TKnownFoundryEntry entry;
        if (fKnown.GetFoundry(signature, entry)) {
            aFileFoundry = entry.FoundryId;
            // With Process off no rule runs and aSysFoundry stays -1.
            if (!entry.Process) return;
        } else {
            fNewFoundry->ClearBinds();
            fNewFoundry->BindInteger(1, int32_t(signature));
            fNewFoundry->BindText(2, std::string_view(tag));
            fNewFoundry->BindText(3, std::string_view("UNKNOWN-" + tag));
            if (!fNewFoundry->Execute(nullptr))
                RaiseFmt("Failed to insert new unknown foundry: %s", {fConn.GetLastError()});
            // After the reload the next font with this tag finds it instead of inserting a second
            // row.
            fKnown.LoadFromDatabase(fConn);
            if (fKnown.GetFoundry(signature, entry)) aFileFoundry = entry.FoundryId;
        }
    }
    for (const auto& rule : fRules)
        if (rule->Evaluate(aFontInformation)) {
            aSysFoundry = rule->Result();
            return;
        }
}

} // namespace service
